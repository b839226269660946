#include "Runtime/GfxDevice/opengles/TextureGLES.h"

#include <algorithm>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureBlockDecoding.h"
#include "Runtime/Textures/TextureFormat.h"

using namespace gles;

namespace
{
constexpr GLenum kTextureMinFilter = 0x2801;
constexpr GLenum kTextureMagFilter = 0x2800;
constexpr GLenum kTextureWrapS = 0x2802;
constexpr GLenum kTextureWrapT = 0x2803;
constexpr GLenum kTextureWrapR = 0x8072;
constexpr GLint kNearest = 0x2600;
constexpr GLint kLinear = 0x2601;
constexpr GLint kLinearMipmapNearest = 0x2701;
constexpr GLint kNearestMipmapNearest = 0x2700;
constexpr GLint kLinearMipmapLinear = 0x2703;
constexpr GLint kRepeat = 0x2901;
constexpr GLint kClampToEdge = 0x812F;
constexpr GLint kMirroredRepeat = 0x8370;
constexpr GLenum kTextureMaxLevel = 0x813D;
constexpr GLenum kTextureMaxAnisotropy = 0x84FE;
constexpr GLenum kTextureLodBias = 0x8501;
constexpr GLenum kCubeFacePositiveX = 0x8515;
constexpr GLenum kSwizzleR = 0x8E42;
constexpr int32_t kIdentitySwizzle = 4;

const GLCaps& Caps()
{
    return GetGraphicsCaps().gl;
}

bool HasGLForm(const TranslateGLES& translate, int32_t format)
{
    return translate.GetFormatRecordForTextureFormat(format, false).internalFormat != 0;
}

// Binds the texture on the active unit for the calls that follow.
void BindForEdit(ApiGLES& api, const TextureGLES& texture)
{
    api.BindTexture(texture.texture, texture.target);
}
} // namespace

int32_t GetUploadFormatGL(const TranslateGLES& translate, int32_t format)
{
    const bool compressed = IsAnyCompressedTextureFormat(static_cast<TextureFormat>(format));
    if (compressed && !HasGLForm(translate, format))
        return format == kTexFormatBC6H && HasGLForm(translate, kTexFormatRGBAHalf) ? kTexFormatRGBAHalf
                                                                                    : kTexFormatRGBA32;
    if (format == kTexFormatAlpha8 && Caps().isDesktopLevel && Caps().textureSwizzleSupport != 2)
        return kTexFormatRGBA32;
    switch (format)
    {
    case kTexFormatARGB4444:
        return kTexFormatRGBA4444;
    case kTexFormatARGB32:
        return kTexFormatRGBA32;
    case kTexFormatBGR24:
        return kTexFormatRGB24;
    case kTexFormatBGRA32:
        return HasGLForm(translate, kTexFormatBGRA32) ? kTexFormatBGRA32 : kTexFormatRGBA32;
    default:
        return format;
    }
}

TextureGLES* FindTextureGLES(TextureIdMap& textures, TextureID id)
{
    return static_cast<TextureGLES*>(textures.Find(id));
}

TextureGLES* GetOrCreateTextureGLES(ApiGLES& api, TextureIdMap& textures, TextureID id, int32_t dimension)
{
    TextureGLES* texture = FindTextureGLES(textures, id);
    if (texture != nullptr)
        return texture;
    texture = ORVEX_NEW(TextureGLES, kMemGfxDevice);
    texture->dimension = dimension;
    texture->target = api.Translate().TextureTarget(dimension);
    api.gl.glGenTextures(1, &texture->texture);
    textures.Update(id, texture);
    return texture;
}

void DeleteTextureGLES(ApiGLES& api, TextureIdMap& textures, TextureID id)
{
    TextureGLES* texture = FindTextureGLES(textures, id);
    if (texture == nullptr)
        return;
    textures.Remove(id);
    if (!texture->external && texture->texture != 0)
    {
        // GL unbinds a deleted texture from every unit: the cache forgets it.
        api.ForgetTexture(texture->texture);
        api.gl.glDeleteTextures(1, &texture->texture);
    }
    ORVEX_DELETE(texture, kMemGfxDevice);
}

bool UploadTextureGL(ApiGLES& api, TextureGLES& texture, const uint8_t* data, size_t size, int32_t width,
                     int32_t height, int32_t format, int32_t mipCount, int32_t faces, size_t faceStride,
                     TextureID id)
{
    const int32_t mips = std::max(mipCount, 1);
    if (width <= 0 || height <= 0 || mips > 32)
    {
        ORVEX_ERROR("OpenGL: texture id=%i: size %dx%d with %d mips cannot be uploaded", id, width, height, mips);
        return false;
    }
    // The chain of one face, checked against the data before any GL call.
    int64_t chain = 0;
    for (int32_t m = 0; m < mips; ++m)
        chain += CalculateImageSize(std::max(width >> m, 1), std::max(height >> m, 1),
                                    static_cast<TextureFormat>(format));
    const size_t stride = faces > 1 ? faceStride : static_cast<size_t>(chain);
    if (chain <= 0 || data == nullptr || stride < static_cast<size_t>(chain) ||
        size < stride * static_cast<size_t>(faces - 1) + static_cast<size_t>(chain))
    {
        ORVEX_ERROR("OpenGL: texture id=%i: %zu bytes are shorter than its %d mips of format %d; nothing is uploaded",
                    id, size, mips, format);
        return false;
    }
    const TranslateGLES& translate = api.Translate();
    // Conversion mode 1 decompresses, 2 converts rows into the upload format.
    const int32_t uploadFormat = GetUploadFormatGL(translate, format);
    const GLFormatRecord* record = &translate.GetFormatRecordForTextureFormat(uploadFormat, false);
    const bool compressed = IsAnyCompressedTextureFormat(static_cast<TextureFormat>(format));
    const int32_t mode = uploadFormat == format ? 0 : compressed ? 1 : 2;
    std::vector<uint8_t> decoded;
    if (mode == 1)
        ORVEX_WARNING("OpenGL: texture id=%i: format %d is decompressed to format %d (the GPU cannot sample it)", id,
                      format, uploadFormat);
    if (record->internalFormat == 0)
    {
        ORVEX_ERROR("OpenGL: texture id=%i: format %d has no OpenGL form; nothing is uploaded", id, format);
        return false;
    }
    BindForEdit(api, texture);
    api.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int32_t face = 0; face < faces; ++face)
    {
        const uint8_t* level = data + stride * static_cast<size_t>(face);
        const GLenum target = faces == 6 ? kCubeFacePositiveX + static_cast<GLenum>(face) : texture.target;
        for (int32_t m = 0; m < mips; ++m)
        {
            const int32_t w = std::max(width >> m, 1);
            const int32_t h = std::max(height >> m, 1);
            const int64_t bytes = CalculateImageSize(w, h, static_cast<TextureFormat>(format));
            const uint8_t* pixels = level;
            const int64_t uploadBytes = CalculateImageSize(std::max(w, 4), std::max(h, 4),
                                                           static_cast<TextureFormat>(uploadFormat));
            if (mode == 1)
            {
                const int32_t pitch = static_cast<int32_t>(CalculateImageSize(w, 1, static_cast<TextureFormat>(uploadFormat)));
                decoded.assign(static_cast<size_t>(uploadBytes), 0);
                DecompressNativeTextureFormatLevel(format, uploadFormat, w, h, m, level, pitch, h, decoded.data());
                pixels = decoded.data();
            }
            else if (mode == 2)
            {
                const int64_t fromRow = CalculateImageSize(w, 1, static_cast<TextureFormat>(format));
                const int64_t toRow = CalculateImageSize(w, 1, static_cast<TextureFormat>(uploadFormat));
                decoded.assign(static_cast<size_t>(toRow * h), 0);
                const ImageReference source(w, h, static_cast<int32_t>(fromRow), static_cast<TextureFormat>(format),
                                            const_cast<uint8_t*>(level));
                ImageReference converted(w, h, static_cast<int32_t>(toRow), static_cast<TextureFormat>(uploadFormat),
                                         decoded.data());
                converted.BlitImage(source);
                pixels = decoded.data();
            }
            if ((record->flags & kGLFormatCompressed) != 0)
                api.gl.glCompressedTexImage2D(target, m, record->internalFormat, w, h, 0,
                                              static_cast<GLsizei>(bytes), pixels);
            else
                api.gl.glTexImage2D(target, m, static_cast<GLint>(record->internalFormat), w, h, 0, record->format,
                                    record->type, pixels);
            level += bytes;
        }
    }
    api.gl.glTexParameteri(texture.target, kTextureMaxLevel, mips - 1);
    // Swizzled formats: alpha, BGR and BGRA kept as they are and R16.
    const bool swizzled = uploadFormat == kTexFormatAlpha8 || uploadFormat == kTexFormatBGR24 ||
                          uploadFormat == kTexFormatR16 || uploadFormat == kTexFormatBGRA32;
    if (swizzled && Caps().textureSwizzleSupport == 2 && record->swizzle != kIdentitySwizzle && record->swizzle < 9)
    {
        for (int32_t c = 0; c < 4; ++c)
            api.gl.glTexParameteri(texture.target, kSwizzleR + static_cast<GLenum>(c),
                                   static_cast<GLint>(kSwizzles[record->swizzle][c]));
    }
    texture.format = uploadFormat;
    texture.width = width;
    texture.height = height;
    texture.mipCount = mips;
    return true;
}

bool UploadTextureSubDataGL(ApiGLES& api, TextureGLES& texture, const uint8_t* data, size_t size, int32_t mip,
                            int32_t x, int32_t y, int32_t width, int32_t height, TextureID id)
{
    const int32_t levelWidth = std::max(texture.width >> std::clamp(mip, 0, 31), 1);
    const int32_t levelHeight = std::max(texture.height >> std::clamp(mip, 0, 31), 1);
    const int64_t bytes = CalculateImageSize(width, height, static_cast<TextureFormat>(texture.format));
    if (mip < 0 || mip >= texture.mipCount || x < 0 || y < 0 || width <= 0 || height <= 0 ||
        x + width > levelWidth || y + height > levelHeight || data == nullptr || bytes <= 0 ||
        size < static_cast<size_t>(bytes))
    {
        ORVEX_ERROR("OpenGL: texture id=%i: the rectangle (%d, %d, %d, %d) of mip %d lies outside the texture or its "
                    "data; nothing is uploaded",
                    id, x, y, width, height, mip);
        return false;
    }
    const GLFormatRecord& record = api.Translate().GetFormatRecordForTextureFormat(texture.format, false);
    BindForEdit(api, texture);
    api.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if ((record.flags & kGLFormatCompressed) != 0)
        return false;
    api.gl.glTexSubImage2D(texture.target, mip, x, y, width, height, record.format, record.type, data);
    return true;
}

void SetTextureSamplerGL(ApiGLES& api, TextureGLES& texture, int32_t filter, const int32_t wrap[3],
                         int32_t anisotropy, float mipBias)
{
    if (texture.texture == 0)
        return;
    BindForEdit(api, texture);
    const bool mips = texture.mipCount > 1;
    if (filter == 2 && !mips)
        filter = 1;
    const GLint magnify = filter == 0 ? kNearest : kLinear;
    const GLint minify = !mips ? magnify
                         : filter == 0 ? kNearestMipmapNearest
                         : filter == 1 ? kLinearMipmapNearest
                                       : kLinearMipmapLinear;
    api.gl.glTexParameteri(texture.target, kTextureMagFilter, magnify);
    api.gl.glTexParameteri(texture.target, kTextureMinFilter, minify);
    const GLenum axes[3] = {kTextureWrapS, kTextureWrapT, kTextureWrapR};
    for (int32_t a = 0; a < 3; ++a)
    {
        const int32_t mode = wrap != nullptr ? wrap[a] : 0;
        const GLint value = mode == 1 || mode == 3 ? kClampToEdge : mode == 2 ? kMirroredRepeat : kRepeat;
        api.gl.glTexParameteri(texture.target, axes[a], value);
    }
    // Set at every call, 1 included: a texture whose settings drop the
    // anisotropy (a pooled render texture given to another use) must not
    // keep sampling with the earlier one.
    if (api.HasExtension("GL_EXT_texture_filter_anisotropic"))
        api.gl.glTexParameterf(texture.target, kTextureMaxAnisotropy, static_cast<float>(std::max(anisotropy, 1)));
    if (!Caps().isESLevel && mipBias != 0.0f)
        api.gl.glTexParameterf(texture.target, kTextureLodBias, mipBias);
}
