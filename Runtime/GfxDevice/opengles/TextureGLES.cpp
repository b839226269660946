/*
 * Creates, fills, samples, copies and deletes the OpenGL textures behind the engine's texture ids.
 * A TextureIdMap leads from an id to a TextureGLES record, which holds the GL name, target, size,
 * kept mip count and the format really stored; that format can differ from the caller's, because
 * GetUploadFormatGL swaps formats the context cannot take. A full upload validates everything
 * first, settles the storage, sends each layer's mip chain and only then rewrites the record.
 * Sub-data uploads, sampler settings and copy checks read that record, so they depend on an
 * earlier upload or sparse creation. Sparse textures keep a second entry, in a map of their own,
 * with the page size and the paged levels.
 */
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureBlockDecoding.h"
#include "Runtime/Textures/TextureFormat.h"

using namespace gles;

namespace
{
constexpr GLenum kTextureMaxLevel = 0x813D;
// A format record with this swizzle value needs no swizzle call, so the upload skips it.
constexpr int32_t kIdentitySwizzle = 4;

const GLCaps& Caps()
{
    return GetGraphicsCaps().gl;
}

// An internal format of 0 in the translation table marks a format this context has no GL form for.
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

// Picks the format the pixels are stored in; a result other than the argument tells the upload
// code to decompress or convert. The results map to themselves: ARGB32 gives RGBA32, and RGBA32
// gives RGBA32 again. UploadTextureSubDataGL relies on this when it falls back to the texture's
// stored format as the source format.
int32_t GetUploadFormatGL(const TranslateGLES& translate, int32_t format)
{
    // A compressed format the context cannot sample (its capability off,
    // or no GL form) is decompressed.
    const bool compressed = IsAnyCompressedTextureFormat(static_cast<TextureFormat>(format));
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The range test comes first because the format indexes the capability table; a value outside
    // it counts as not sampled.
    const bool sampled = format >= 0 && format < kTextureFormatCount && caps.supportsTextureFormat[format];
    // BC6H holds half-float colours, so it goes to RGBAHalf where the context can sample that and
    // keeps values above 1. Other compressed formats, and BC6H without RGBAHalf, become RGBA32.
    if (compressed && (!sampled || !HasGLForm(translate, format)))
        return format == kTexFormatBC6H && caps.supportsTextureFormat[kTexFormatRGBAHalf] &&
                       HasGLForm(translate, kTexFormatRGBAHalf)
                   ? kTexFormatRGBAHalf
                   : kTexFormatRGBA32;
    // On desktop GL an alpha-only texture is kept only where the swizzle can be set on the
    // texture, the same level 2 that UploadTextureGL tests before it calls SetTextureSwizzle.
    // Elsewhere the texels are expanded to RGBA32.
    if (format == kTexFormatAlpha8 && Caps().isDesktopLevel && Caps().textureSwizzleSupport != 2)
        return kTexFormatRGBA32;
    // These uncompressed formats differ from their replacement in channel order alone, so the
    // caller converts them row by row and does not decode blocks.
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

// Null when the id has no record. The cast needs each record in this map to be a TextureGLES,
// which is what GetOrCreateTextureGLES stores.
TextureGLES* FindTextureGLES(TextureIdMap& textures, TextureID id)
{
    return static_cast<TextureGLES*>(textures.Find(id));
}

// The dimension counts only when the record is created; a record that already exists comes back
// with the dimension and target it has.
TextureGLES* GetOrCreateTextureGLES(ApiGLES& api, TextureIdMap& textures, TextureID id, int32_t dimension)
{
    TextureGLES* texture = FindTextureGLES(textures, id);
    if (texture != nullptr)
        return texture;
    texture = ORVEX_NEW(TextureGLES, kMemGfxDevice);
    texture->dimension = dimension;
    // The target can be invalid when the context lacks this dimension. The record is made all the
    // same, and UploadTextureGL checks the target before it uploads.
    texture->target = api.Translate().TextureTarget(dimension);
    texture->texture = api.GenTexture();
    textures.Update(id, texture);
    return texture;
}

// An unknown id is ignored, so deleting twice does nothing the second time. The id leaves the map
// before the record is freed, so a lookup cannot return a dangling pointer.
void DeleteTextureGLES(ApiGLES& api, TextureIdMap& textures, TextureID id)
{
    TextureGLES* texture = FindTextureGLES(textures, id);
    if (texture == nullptr)
        return;
    textures.Remove(id);
    // An external GL name is owned elsewhere; only the record around it goes.
    if (!texture->external && texture->texture != 0)
        api.DeleteTexture(texture->texture);
    ORVEX_DELETE(texture, kMemGfxDevice);
}

namespace
{
constexpr int32_t kDimension3D = 3;
constexpr int32_t kDimensionCube = 4;
constexpr int32_t kDimension2DArray = 5;
constexpr int32_t kDimensionCubeArray = 6;

bool IsArray(int32_t dimension)
{
    return dimension == kDimension2DArray || dimension == kDimensionCubeArray;
}

// The number of mip chains that follow one another in the upload data. A cube has 6, an array has
// its depth, and a cube array's depth is taken as the chain count as it stands. A 3D texture has
// 1, because its slices lie inside each level.
int32_t LayerCount(int32_t dimension, int32_t depth)
{
    if (dimension == kDimensionCube)
        return 6;
    return IsArray(dimension) ? depth : 1;
}

// A GL texture of a new name in place of an immutable one of another shape.
void RenewTextureName(ApiGLES& api, TextureGLES& texture)
{
    // An external name is dropped without being deleted, since its owner still uses it. The new
    // name belongs to this record, so the external flag is cleared and DeleteTextureGLES will free
    // it.
    if (!texture.external && texture.texture != 0)
        api.DeleteTexture(texture.texture);
    texture.texture = api.GenTexture();
    texture.external = false;
    texture.immutable = false;
}

// The settings of one upload and its work buffers. One object serves all the layers, so the
// vectors keep their capacity from level to level and from layer to layer.
struct ChainUpload
{
    int32_t format = 0;
    int32_t uploadFormat = 0;
    // 0 as it is, 1 decompressed, 2 converted row by row.
    int32_t mode = 0;
    int32_t formatIndex = 0;
    const GLFormatRecord* record = nullptr;
    // The pixels handed to GL in modes 1 and 2, rows tightly packed.
    std::vector<uint8_t> converted;
    // Mode 1 only: one slice decoded to whole blocks, before its padding is cut off.
    std::vector<uint8_t> scratch;
};

// Every level of one face or slice; the bytes uploaded (upload format).
int64_t UploadMipChainGL(ApiGLES& api, const TextureGLES& texture, ChainUpload& chain, const uint8_t* level,
                         int32_t layer, int32_t width, int32_t height, int32_t depth, int32_t mips)
{
    const TextureFormat source = static_cast<TextureFormat>(chain.format);
    const TextureFormat upload = static_cast<TextureFormat>(chain.uploadFormat);
    int64_t uploaded = 0;
    for (int32_t m = 0; m < mips; ++m)
    {
        // Sizes halve down to 1: a 10 x 3 texture has levels 10 x 3, 5 x 1, 2 x 1 and 1 x 1.
        const int32_t w = std::max(width >> m, 1);
        const int32_t h = std::max(height >> m, 1);
        // Only a 3D texture has more than one slice here; array layers and cube faces come in as
        // separate calls with their own layer number.
        const int32_t d = texture.dimension == kDimension3D ? std::max(depth >> m, 1) : 1;
        const int64_t sliceBytes = CalculateImageSize(w, h, source);
        const int64_t uploadSlice = CalculateImageSize(w, h, upload);
        const uint8_t* pixels = level;
        if (chain.mode == 1)
        {
            // Each slice decoded into whole blocks (the decoder's pitch
            // counts texels), then its w x h texels kept row by row.
            const int32_t paddedWidth = (w + 3) / 4 * 4;
            // Rounds up to whole 4-texel blocks: a 5 x 3 level is decoded as 8 x 4, and then 5
            // texels of each of the first 3 rows are kept.
            const int32_t paddedHeight = (h + 3) / 4 * 4;
            const size_t row = static_cast<size_t>(CalculateImageSize(w, 1, upload));
            const size_t paddedRow = static_cast<size_t>(CalculateImageSize(paddedWidth, 1, upload));
            chain.converted.resize(static_cast<size_t>(uploadSlice * d));
            chain.scratch.assign(paddedRow * static_cast<size_t>(paddedHeight), 0);
            for (int32_t z = 0; z < d; ++z)
            {
                DecompressNativeTextureFormatLevel(chain.format, chain.uploadFormat, w, h, m, level + sliceBytes * z,
                                                   paddedWidth, paddedHeight, chain.scratch.data());
                for (int32_t y = 0; y < h; ++y)
                    std::memcpy(chain.converted.data() + uploadSlice * z + row * static_cast<size_t>(y),
                                chain.scratch.data() + paddedRow * static_cast<size_t>(y), row);
            }
            pixels = chain.converted.data();
        }
        else if (chain.mode == 2)
        {
            // The slices' rows follow one another: one image of h x d rows.
            const int64_t fromRow = CalculateImageSize(w, 1, source);
            const int64_t toRow = CalculateImageSize(w, 1, upload);
            chain.converted.assign(static_cast<size_t>(toRow * h * d), 0);
            // The const_cast only satisfies the constructor; this image is the blit's source.
            const ImageReference from(w, h * d, static_cast<int32_t>(fromRow), source, const_cast<uint8_t*>(level));
            ImageReference to(w, h * d, static_cast<int32_t>(toRow), upload, chain.converted.data());
            to.BlitImage(from);
            pixels = chain.converted.data();
        }
        // GL is given the byte count of the upload format.
        const int64_t bytes = chain.mode == 0 ? sliceBytes * d : uploadSlice * d;
        api.UploadTexture(texture.texture, texture.target, layer, chain.formatIndex, m, w, h, d,
                          static_cast<GLsizei>(bytes), pixels);
        uploaded += bytes;
        // The read position moves by the source format's size, whatever was uploaded. Stepping by
        // the converted size would lose the start of the next level.
        level += sliceBytes * d;
    }
    return uploaded;
}
} // namespace

// Replaces the whole content of a texture. `data` holds the chains of all layers, `layerStride`
// bytes apart, or tightly packed when the stride is 0. Each failure returns before the first GL
// edit and before the record changes, so a rejected upload leaves the old texture usable.
bool UploadTextureGL(ApiGLES& api, TextureGLES& texture, const uint8_t* data, size_t size, size_t layerStride,
                     int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount, TextureID id)
{
    const int32_t mips = std::max(mipCount, 1);
    const int32_t dimension = texture.dimension;
    // A cube always has 6 faces, whatever depth the caller gave. Other kinds have at least 1,
    // which keeps `layers - 1` below from going negative.
    depth = dimension == kDimensionCube ? 6 : std::max(depth, 1);
    // At most 32 mips, so the level shifts stay below the width of a 32-bit integer.
    if (width <= 0 || height <= 0 || mips > 32 || (IsArray(dimension) && depth > 2048) || depth > 16384)
    {
        ORVEX_ERROR("OpenGL: texture id=%i: size %dx%dx%d with %d mips cannot be uploaded", id, width, height, depth,
                    mips);
        return false;
    }
    if (texture.target == kInvalidEnum || texture.target == 0)
    {
        ORVEX_ERROR("OpenGL: texture id=%i: this context has no textures of dimension %d; nothing is uploaded", id,
                    dimension);
        return false;
    }
    const int32_t layers = LayerCount(dimension, depth);
    // Layers do not shrink with the mips, so only a 3D texture's depth takes part in the sum
    // below.
    const int32_t volume = dimension == kDimension3D ? depth : 1;
    // The chain of one layer, checked against the data before any GL call.
    int64_t chain = 0;
    // At 4 bytes a texel, a 4 x 4 texture with 3 mips sums to 64 + 16 + 4 = 84 bytes.
    for (int32_t m = 0; m < mips; ++m)
        chain += CalculateImageSize(std::max(width >> m, 1), std::max(height >> m, 1),
                                    static_cast<TextureFormat>(format)) *
                 std::max(volume >> m, 1);
    const size_t stride = layerStride != 0 ? layerStride : static_cast<size_t>(chain);
    // The last layer needs no padding after it. Six cube faces of 84 bytes at a stride of 96 need
    // 5 x 96 + 84 = 564 bytes, not 576.
    if (chain <= 0 || data == nullptr || stride < static_cast<size_t>(chain) ||
        size < stride * static_cast<size_t>(layers - 1) + static_cast<size_t>(chain))
    {
        ORVEX_ERROR("OpenGL: texture id=%i: %zu bytes are shorter than its %d mips of format %d; nothing is uploaded",
                    id, size, mips, format);
        return false;
    }
    const TranslateGLES& translate = api.Translate();
    ChainUpload upload;
    upload.format = format;
    upload.uploadFormat = GetUploadFormatGL(translate, format);
    const int32_t formatIndex = translate.GetFormatIndexForTextureFormat(upload.uploadFormat, false);
    upload.formatIndex = formatIndex;
    upload.record = &translate.GetFormatRecord(formatIndex);
    const bool compressed = IsAnyCompressedTextureFormat(static_cast<TextureFormat>(format));
    // The same format goes up untouched. A changed format is decoded if its source was compressed
    // and converted by a blit otherwise.
    upload.mode = upload.uploadFormat == format ? 0 : compressed ? 1 : 2;
    if (upload.record->internalFormat == 0)
    {
        ORVEX_ERROR("OpenGL: texture id=%i: format %d has no OpenGL form; nothing is uploaded", id, format);
        return false;
    }
    if (upload.mode == 1)
        WarnTextureFormatDecompressed(static_cast<TextureFormat>(format));
    // Immutable storage for formats whose record asks for it and for the
    // array kinds; it stays while the shape stays.
    const bool wantsStorage = ((upload.record->flags & kGLFormatImmutable) != 0 || IsArray(dimension)) &&
                              Caps().hasTextureStorage && api.gl.glTexStorage2D != nullptr &&
                              (dimension == 2 || dimension == kDimensionCube || api.gl.glTexStorage3D != nullptr);
    // Compared with the record of the previous upload, so this must run before the fields are
    // rewritten at the end. The record stores the upload format, hence the comparison with that
    // and not with `format`.
    const bool sameShape = texture.width == width && texture.height == height && texture.depth == depth &&
                           texture.mipCount == mips && texture.format == upload.uploadFormat;
    // GL refuses to respecify immutable storage, so a new shape needs a new name. This comes
    // before the bind, which must see the new name, and it clears the immutable flag so that the
    // storage branch below runs.
    if (texture.immutable && (!sameShape || !wantsStorage))
        RenewTextureName(api, texture);
    BindForEdit(api, texture);
    // Rows are tightly packed. GL's default alignment of 4 would read a 3-texel RGB24 row, 9 bytes
    // long, as 12 and shear the image.
    api.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int32_t kept = mips;
    if (wantsStorage && !texture.immutable)
    {
        // The storage may hold fewer levels than asked for; `kept` is the count that the uploads
        // and the record go by.
        kept = api.CreateTextureStorage(texture.texture, texture.target, formatIndex, mips, width, height, depth);
        texture.immutable = true;
    }
    else if (texture.immutable)
    {
        // The storage from an earlier upload is reused, so the number of its levels is worked out
        // again without creating anything.
        kept = KeptTextureLevelsGLES(formatIndex, upload.record->flags, dimension, mips);
    }
    else if (IsArray(dimension))
    {
        // Arrays without immutable storage: level 0 made empty, the rest
        // generated, so that every layer is a sub-image.
        kept = api.CreateTextureStorage(texture.texture, texture.target, formatIndex, mips, width, height, depth);
    }
    // Each layer starts at its stride, so levels that were not kept are skipped in the data as
    // well.
    for (int32_t layer = 0; layer < layers; ++layer)
        UploadMipChainGL(api, texture, upload, data + stride * static_cast<size_t>(layer), layer, width, height, depth,
                         kept);
    // GL's default maximum level is 1000, and a mutable texture whose chain stops early would be
    // incomplete for mipmapped filtering. Immutable storage already limits the levels to those it
    // has.
    if (!texture.immutable)
        api.gl.glTexParameteri(texture.target, kTextureMaxLevel, kept - 1);
    // Swizzled formats: alpha, BGR and BGRA kept as they are and R16.
    const int32_t uploadFormat = upload.uploadFormat;
    const GLFormatRecord* record = upload.record;
    const bool swizzled = uploadFormat == kTexFormatAlpha8 || uploadFormat == kTexFormatBGR24 ||
                          uploadFormat == kTexFormatR16 || uploadFormat == kTexFormatBGRA32;
    // The swizzle is a parameter of the texture bound to the target, so this needs the texture
    // bound as above.
    if (swizzled && Caps().textureSwizzleSupport == 2 && record->swizzle != kIdentitySwizzle)
        api.SetTextureSwizzle(texture.target, record->swizzle);
    texture.format = uploadFormat;
    texture.formatIndex = formatIndex;
    texture.width = width;
    texture.height = height;
    texture.depth = depth;
    // The kept count, not the requested one: sub-data uploads and copies test their mip against it
    // and so cannot name a level that was never stored.
    texture.mipCount = kept;
    return true;
}

// Replaces a rectangle of one level of a 2D texture that already has storage. The data may be in
// another format than the texture, as long as GetUploadFormatGL turns it into the stored one:
// ARGB32 data fits a texture kept as RGBA32. `data` holds the rectangle alone, rows tightly
// packed.
bool UploadTextureSubDataGL(ApiGLES& api, TextureGLES& texture, const uint8_t* data, size_t size, int32_t mip,
                            int32_t x, int32_t y, int32_t width, int32_t height, int32_t format, TextureID id)
{
    // The data's format: the slot's, else what the texture was given.
    const int32_t source = format > 0 && format < kTextureFormatCount ? format : texture.format;
    const TextureFormat sourceFormat = static_cast<TextureFormat>(source);
    // The mip is clamped because this shift runs before the range check below, and a shift by a
    // negative count or by 32 or more is undefined.
    const int32_t levelWidth = std::max(texture.width >> std::clamp(mip, 0, 31), 1);
    const int32_t levelHeight = std::max(texture.height >> std::clamp(mip, 0, 31), 1);
    const int64_t bytes = CalculateImageSize(width, height, sourceFormat);
    const bool compressed = IsAnyCompressedTextureFormat(sourceFormat);
    // Blocks: the rectangle starts on a block and ends on one or at the
    // level's edge.
    const bool aligned = !compressed || (x % 4 == 0 && y % 4 == 0 && (width % 4 == 0 || x + width == levelWidth) &&
                                         (height % 4 == 0 || y + height == levelHeight));
    // The sums are made in 64 bits, so a huge offset cannot wrap round and pass. For block
    // formats, x = 8 with width 2 is accepted on a level 10 wide, since it ends at the edge; on a
    // level 16 wide it is refused.
    if (mip < 0 || mip >= texture.mipCount || x < 0 || y < 0 || width <= 0 || height <= 0 ||
        x + static_cast<int64_t>(width) > levelWidth || y + static_cast<int64_t>(height) > levelHeight ||
        data == nullptr || bytes <= 0 || size < static_cast<size_t>(bytes) || !aligned)
    {
        ORVEX_ERROR("OpenGL: texture id=%i: the rectangle (%d, %d, %d, %d) of mip %d lies outside the texture or its "
                    "data; nothing is uploaded",
                    id, x, y, width, height, mip);
        return false;
    }
    const int32_t upload = GetUploadFormatGL(api.Translate(), source);
    if (upload != texture.format || texture.dimension != 2)
    {
        ORVEX_ERROR("OpenGL: texture id=%i: sub-data of format %d does not go into its texture of format %d and "
                    "dimension %d; nothing is uploaded",
                    id, source, texture.format, texture.dimension);
        return false;
    }
    const GLFormatRecord& record = api.Translate().GetFormatRecord(texture.formatIndex);
    BindForEdit(api, texture);
    api.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The stored format is itself compressed, so the data already has that format and its blocks
    // go up unchanged.
    if ((record.flags & kGLFormatCompressed) != 0)
    {
        api.UploadTextureSubImage(texture.texture, texture.target, texture.formatIndex, mip, x, y, 0, width, height, 1,
                                  static_cast<GLsizei>(bytes), data);
        return true;
    }
    const uint8_t* pixels = data;
    std::vector<uint8_t> converted;
    const TextureFormat uploadFormat = static_cast<TextureFormat>(upload);
    const size_t row = static_cast<size_t>(CalculateImageSize(width, 1, uploadFormat));
    // The source is compressed but the texture holds plain texels, as when the whole texture was
    // decompressed on upload.
    if (upload != source && compressed)
    {
        // Decoded in whole blocks, the rectangle's rows kept.
        const int32_t paddedWidth = (width + 3) / 4 * 4;
        const int32_t paddedHeight = (height + 3) / 4 * 4;
        const size_t paddedRow = static_cast<size_t>(CalculateImageSize(paddedWidth, 1, uploadFormat));
        std::vector<uint8_t> scratch(paddedRow * static_cast<size_t>(paddedHeight));
        DecompressNativeTextureFormatLevel(source, upload, width, height, mip, data, paddedWidth, paddedHeight,
                                           scratch.data());
        converted.resize(row * static_cast<size_t>(height));
        for (int32_t r = 0; r < height; ++r)
            std::memcpy(converted.data() + row * static_cast<size_t>(r), scratch.data() + paddedRow * r, row);
        pixels = converted.data();
    }
    else if (upload != source)
    {
        converted.resize(row * static_cast<size_t>(height));
        const ImageReference from(width, height, static_cast<int32_t>(CalculateImageSize(width, 1, sourceFormat)),
                                  sourceFormat, const_cast<uint8_t*>(data));
        ImageReference to(width, height, static_cast<int32_t>(row), uploadFormat, converted.data());
        to.BlitImage(from);
        pixels = converted.data();
    }
    api.UploadTextureSubImage(texture.texture, texture.target, texture.formatIndex, mip, x, y, 0, width, height, 1,
                              static_cast<GLsizei>(row * static_cast<size_t>(height)), pixels);
    return true;
}

// Writes the sampler state into the texture object itself. Call it after the upload that sets the
// mip count, because the filter choice depends on it.
void SetTextureSamplerGL(ApiGLES& api, TextureGLES& texture, int32_t filter, const int32_t wrap[3], int32_t anisotropy,
                         float mipBias, int32_t shadowCompare)
{
    if (texture.texture == 0)
        return;
    BindForEdit(api, texture);
    ApiGLES::TextureSamplerSettings settings;
    settings.target = texture.target;
    settings.hasMipmaps = texture.mipCount > 1;
    // Trilinear filtering without mipmaps is bilinear.
    settings.filter = filter == 2 && !settings.hasMipmaps ? 1 : filter;
    // A null `wrap` gives mode 0 on all three axes.
    for (int32_t a = 0; a < 3; ++a)
        settings.wrap[a] = wrap != nullptr ? wrap[a] : 0;
    settings.anisotropy = anisotropy;
    settings.lodBias = mipBias;
    settings.shadowCompare = shadowCompare;
    settings.srgbDecode = 0;
    api.SetTextureSamplerParameters(settings);
}

// Tells whether a copy between two textures can be tried; it prints the reason when not. It looks
// at the textures alone, and CopyRegionFitsGLES checks the rectangle.
bool CopyTextureCheckGLES(const ApiGLES& api, const TextureGLES* source, const TextureGLES* destination)
{
    if (source == nullptr || source->texture == 0)
    {
        ORVEX_ERROR("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is "
                    "not created yet?");
        return false;
    }
    if (destination == nullptr || destination->texture == 0)
    {
        ORVEX_ERROR("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture "
                    "that is not created yet?");
        return false;
    }
    const GLFormatRecord& from = api.Translate().GetFormatRecord(source->formatIndex);
    const GLFormatRecord& to = api.Translate().GetFormatRecord(destination->formatIndex);
    // Only the byte sizes in the format records must agree. Two different internal formats pass
    // when a unit of each takes the same number of bytes, since a copy moves raw bits.
    if (from.bytes != to.bytes)
    {
        ORVEX_ERROR("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: "
                    "src=%i, blockSize=%i ; dst=%i, blockSize=%i)",
                    static_cast<int32_t>(from.internalFormat), static_cast<int32_t>(from.bytes),
                    static_cast<int32_t>(to.internalFormat), static_cast<int32_t>(to.bytes));
        return false;
    }
    return true;
}

// Checks one region against both textures. The same width and height apply to each side, while
// offset, mip and element are separate. The error names both sides, whichever of them failed.
bool CopyRegionFitsGLES(const TextureGLES& source, TextureID sourceId, int32_t sourceElement, int32_t sourceMip,
                        int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                        const TextureGLES& destination, TextureID destinationId, int32_t destinationElement,
                        int32_t destinationMip, int32_t destinationX, int32_t destinationY)
{
    // Each side: its level exists, the layer lies below the level's depth
    // (a 3D texture's depth halves with its levels), the rectangle inside.
    const auto fits = [&](const TextureGLES& texture, int32_t element, int32_t mip, int32_t x, int32_t y)
    {
        if (mip < 0 || mip >= texture.mipCount)
            return false;
        const int64_t levelWidth = std::max(texture.width >> mip, 1);
        const int64_t levelHeight = std::max(texture.height >> mip, 1);
        // A 3D texture of depth 8 has 2 slices at mip 2, so elements 0 and 1 are valid there.
        // UploadTextureGL stores depth 6 for a cube, so its elements 0 to 5 are the faces at each
        // mip.
        const int32_t levelDepth = texture.dimension == 3 ? std::max(texture.depth >> mip, 1) : texture.depth;
        return element >= 0 && element < levelDepth && x >= 0 && y >= 0 && width > 0 && height > 0 &&
               x + static_cast<int64_t>(width) <= levelWidth && y + static_cast<int64_t>(height) <= levelHeight;
    };
    if (fits(source, sourceElement, sourceMip, sourceX, sourceY) &&
        fits(destination, destinationElement, destinationMip, destinationX, destinationY))
        return true;
    ORVEX_ERROR("Graphics.CopyTexture: the region (%d, %d, %d, %d) of element %d mip %d of texture id=%i does not fit "
                "texture id=%i (element %d mip %d at %d, %d); nothing is copied",
                sourceX, sourceY, width, height, sourceElement, sourceMip, sourceId, destinationId, destinationElement,
                destinationMip, destinationX, destinationY);
    return false;
}

// Samplers are made on first use and then kept. An index outside the range, kNone included, gives
// 0, and in GL binding sampler 0 makes the texture's own parameters count again.
GLuint BuiltinSamplerGLES::Get(ApiGLES& api, int32_t index)
{
    if (index < 0 || index >= kNone)
        return 0;
    // The low bit of the index is the first argument and the second is 1 for indices 0 and 1:
    // index 1 passes (1, 1), index 2 passes (0, 0).
    if (samplers[index] == 0)
        samplers[index] = api.CreateSampler(index & 1, index < 2 ? 1 : 0, 0);
    return samplers[index];
}

// Binds a texture to a unit with one of the built-in samplers. A unit beyond the limit is ignored
// without a message.
void BindTextureUnitGLES(ApiGLES& api, DeviceStateGLES& state, GLuint name, GLenum target, GLuint unit,
                         int32_t samplerIndex)
{
    if (unit >= static_cast<GLuint>(ApiGLES::kMaxTextureUnits))
        return;
    // The unit is made active first because a texture bind acts on the active unit.
    api.ActiveTexture(unit);
    // A sampler object overrides the texture's parameters, so one is bound each time, even if it
    // is 0; otherwise the unit would keep the sampler of an earlier draw.
    if (Caps().hasSamplerObject)
        api.BindSampler(unit, state.builtinSamplers.Get(api, samplerIndex));
    api.BindTexture(name, target);
}

// Reserves a sparse 2D texture without giving it any pixels; tiles arrive later through
// UploadSparseTextureTileGL. The tile size returned is the GL page size, or 1 x 1 when no sparse
// texture was made.
void CreateSparseTextureGL(ApiGLES& api, TextureIdMap& textures, SparseTexturesGLES& sparse, TextureID id,
                           int32_t width, int32_t height, int32_t format, int32_t mipCount, int32_t& tileWidth,
                           int32_t& tileHeight)
{
    tileWidth = 1;
    tileHeight = 1;
    // The old entry goes before anything can fail, so after a failure the id has none and tile
    // uploads for it do nothing.
    sparse.erase(id);
    if (GetGraphicsCaps().supportsSparseTextures == 0 || width <= 0 || height <= 0)
        return;
    TextureGLES* texture = GetOrCreateTextureGLES(api, textures, id, 2);
    // Storage cannot be allocated twice on one immutable name.
    if (texture->immutable || texture->texture == 0)
        RenewTextureName(api, *texture);
    const int32_t mips = std::clamp(mipCount, 1, 32);
    const int32_t formatIndex = api.Translate().GetFormatIndexForTextureFormat(format, false);
    texture->format = format;
    texture->formatIndex = formatIndex;
    texture->width = width;
    texture->height = height;
    texture->depth = 1;
    texture->mipCount = mips;
    GLint pageWidth = 0;
    GLint pageHeight = 0;
    GLint paged = 0;
    if (!api.CreateSparseTexture(texture->texture, texture->target, formatIndex, mips, width, height, pageWidth,
                                 pageHeight, paged))
        return;
    // Set only once the storage exists. A later UploadTextureGL then knows that it cannot
    // respecify this name.
    texture->immutable = true;
    SparseTextureGLES entry;
    entry.width = width;
    entry.height = height;
    entry.format = format;
    entry.mipCount = mips;
    entry.tileWidth = pageWidth;
    entry.tileHeight = pageHeight;
    entry.pagedLevels = paged;
    sparse[id] = entry;
    tileWidth = pageWidth;
    tileHeight = pageHeight;
}

// Commits and fills one tile, or releases its memory when `data` is null. Tile coordinates count
// tiles within the given mip, not texels. An id without a sparse entry is ignored silently.
void UploadSparseTextureTileGL(ApiGLES& api, TextureIdMap& textures, const SparseTexturesGLES& sparse, TextureID id,
                               int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data, size_t size)
{
    const auto found = sparse.find(id);
    TextureGLES* texture = FindTextureGLES(textures, id);
    if (found == sparse.end() || texture == nullptr)
        return;
    const SparseTextureGLES& entry = found->second;
    const int32_t levelWidth = mip >= 0 && mip < 32 ? std::max(entry.width >> mip, 1) : 0;
    const int32_t levelHeight = mip >= 0 && mip < 32 ? std::max(entry.height >> mip, 1) : 0;
    // Multiplied in 64 bits so that a large tile index is caught by the range check and does not
    // wrap round. Passing that check also makes the narrowing casts below exact.
    const int64_t x = static_cast<int64_t>(tileX) * entry.tileWidth;
    const int64_t y = static_cast<int64_t>(tileY) * entry.tileHeight;
    if (mip < 0 || mip >= entry.mipCount || tileX < 0 || tileY < 0 || x >= levelWidth || y >= levelHeight)
    {
        ORVEX_WARNING("OpenGL: sparse texture id=%i has no tile (%d, %d) at mip %d; the tile is ignored", id, tileX,
                      tileY, mip);
        return;
    }
    // The tile's region, cut at the level's edge.
    const int32_t width = std::min(entry.tileWidth, levelWidth - static_cast<int32_t>(x));
    // With tiles 128 texels high on a level 300 high, tile 2 starts at 256 and is cut to 44 rows;
    // tile 3 would start at 384 and was refused above.
    const int32_t height = std::min(entry.tileHeight, levelHeight - static_cast<int32_t>(y));
    const int64_t bytes = CalculateImageSize(width, height, static_cast<TextureFormat>(entry.format));
    // A null pointer asks for a release and carries no bytes, so the size is not tested.
    if (data != nullptr && (bytes <= 0 || size < static_cast<size_t>(bytes)))
    {
        ORVEX_WARNING("OpenGL: sparse texture id=%i: %zu bytes are shorter than tile (%d, %d) at mip %d; the tile is "
                      "ignored",
                      id, size, tileX, tileY, mip);
        return;
    }
    // Only levels below `pagedLevels` have pages of their own to commit or release. The commit
    // comes before the upload because writes to uncommitted pages are lost. GL accepts a region
    // that is not a whole number of pages only where it ends at the level's edge, which is how the
    // region was cut.
    if (mip < entry.pagedLevels)
        api.TexPageCommitment(texture->target, mip, static_cast<GLint>(x), static_cast<GLint>(y), 0, width, height, 1,
                              data != nullptr);
    if (data == nullptr)
        return;
    BindForEdit(api, *texture);
    api.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    api.UploadTextureSubImage(texture->texture, texture->target, texture->formatIndex, mip, static_cast<GLint>(x),
                              static_cast<GLint>(y), 0, width, height, 1, static_cast<GLsizei>(bytes), data);
}

// Drops only the sparse entry. The GL texture and its record stay until DeleteTextureGLES is
// called for the id.
void DeleteSparseTextureGL(SparseTexturesGLES& sparse, TextureID id)
{
    sparse.erase(id);
}
