// Texture and sampler operations of the API layer: storage by the format
// record, image copies, mipmap generation and sampler objects. Every
// operation that binds keeps the texture-unit cache true: the active unit
// gets its previous texture back afterwards (the cache skips both binds when
// nothing changes).

#include <algorithm>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

using namespace gles;

namespace
{
constexpr GLenum kTextureMinFilter = 0x2801;
constexpr GLenum kTextureMagFilter = 0x2800;
constexpr GLenum kTextureWrapS = 0x2802;
constexpr GLenum kTextureWrapT = 0x2803;
constexpr GLenum kTextureWrapR = 0x8072;
constexpr GLenum kTextureBaseLevel = 0x813C;
constexpr GLenum kTextureMaxLevel = 0x813D;
constexpr GLenum kTextureImmutableFormat = 0x912F;
constexpr GLenum kTextureMaxAnisotropy = 0x84FE;
constexpr GLint kNearest = 0x2600;
constexpr GLint kLinear = 0x2601;
constexpr GLint kNearestMipmapNearest = 0x2700;
constexpr GLint kLinearMipmapNearest = 0x2701;
constexpr GLint kLinearMipmapLinear = 0x2703;
constexpr GLint kMirroredRepeat = 0x8370;
constexpr GLenum kTextureLodBias = 0x8501;
constexpr GLenum kTextureCompareMode = 0x884C;
constexpr GLenum kTextureCompareFunc = 0x884D;
constexpr GLint kCompareRefToTexture = 0x884E;
constexpr GLint kLessOrEqual = 0x0203;
// The swizzle parameters for red, green, blue and alpha have consecutive values, 0x8E42 to 0x8E45,
// so SetTextureSwizzle reaches each channel by adding its index.
constexpr GLenum kTextureSwizzleR = 0x8E42;
constexpr GLenum kTextureSRGBDecode = 0x8A48;
constexpr GLint kDecode = 0x8A49;
constexpr GLint kSkipDecode = 0x8A4A;
constexpr GLint kRepeat = 0x2901;
constexpr GLint kClampToEdge = 0x812F;
// The faces are numbered from here in the order +X, -X, +Y, -Y, +Z, -Z, so a face index can be
// added: face 3 gives 0x8518, negative Y.
constexpr GLenum kCubeFacePositiveX = 0x8515;
constexpr GLenum kTextureBuffer = 0x8C2A;
constexpr GLenum kVirtualPageSizeX = 0x9195;
constexpr GLenum kVirtualPageSizeY = 0x9196;
constexpr GLenum kTextureSparse = 0x91A6;
constexpr GLenum kNumSparseLevels = 0x91AA;
constexpr int32_t kDimension3D = 3;
constexpr int32_t kDimensionCube = 4;

// True for the dimensions whose storage calls take a depth: volumes (3) and the two array kinds (5
// and 6). Cubes (4) are left out because GL specifies their faces as 2D images.
bool IsLayered(int32_t dimension)
{
    return dimension == 3 || dimension == 5 || dimension == 6;
}

// Whether textures of this record get immutable storage (glTexStorage)
// from CreateTextureStorage; uploads choose sub-images by the same test.
bool HasImmutableStorage(const GLFunctions& gl, const GLFormatRecord& record, int32_t dimension)
{
    // A layered dimension also needs glTexStorage3D; without it the texture gets mutable storage
    // even if the 2D function exists. The answer rests on the record, the dimension and the
    // context, so an upload can repeat the test without asking GL about the texture.
    return (record.flags & kGLFormatImmutable) != 0 && GetGraphicsCaps().gl.hasTextureStorage &&
           gl.glTexStorage2D != nullptr && (!IsLayered(dimension) || gl.glTexStorage3D != nullptr);
}

} // namespace

// Works out how many mip levels remain once the smallest are dropped. It counts from the end of
// the chain and does not see the texture's size, so the minimum sizes below hold for a chain that
// runs down to 1x1. CreateTextureStorage allocates this many levels and returns the number to its
// caller.
int32_t KeptTextureLevelsGLES(int32_t formatIndex, uint32_t formatFlags, int32_t dimension, int32_t mipCount)
{
    // Level 0 is kept in every case: a count of 1, 0 or less returns 1.
    if (mipCount <= 1)
        return std::max(mipCount, 1);
    int32_t minimum = 1;
    if (formatIndex >= 48 && formatIndex <= 55)
    {
        const bool fourBits = formatIndex == 50 || formatIndex == 51 || formatIndex == 54 || formatIndex == 55;
        minimum = fourBits && dimension == 2 ? 8 : 16;
    }
    else if ((formatFlags & kGLFormatNoSmallMips) != 0)
    {
        minimum = 4;
    }
    // The loop finds the base-2 logarithm of the minimum, which is the number of sizes below it. A
    // minimum of 4 drops two levels (2 and 1), so the 10 levels of a 512 texture become 8, ending
    // at 4. A minimum of 16 drops four and leaves 6.
    int32_t dropped = 0;
    while ((1 << (dropped + 1)) <= minimum)
        ++dropped;
    // A chain no longer than the number dropped, such as 3 levels with 4 to drop, still keeps its
    // base level.
    return mipCount > dropped ? mipCount - dropped : 1;
}

// GL reserves just a name here. The texture gets its type from the first target it is bound to,
// which for CreateTexture happens in CreateTextureStorage.
GLuint ApiGLES::GenTexture()
{
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    return name;
}

int32_t ApiGLES::CreateTextureStorage(GLuint name, GLenum target, int32_t formatIndex, int32_t mipCount,
                                      GLsizei width, GLsizei height, GLsizei depth)
{
    const GLFormatRecord& record = m_Translate->GetFormatRecord(formatIndex);
    const int32_t dimension = m_Translate->GetDimension(target);
    const int32_t kept = KeptTextureLevelsGLES(formatIndex, record.flags, dimension, mipCount);
    // The name and target are read before the bind below changes them. Both are needed for the
    // restore, because GL lets a texture be bound again only to the target it was first bound to.
    const GLuint previous = BoundTexture(static_cast<GLuint>(std::max<GLint>(m_ActiveUnit, 0)));
    const GLenum previousTarget = m_TextureTargets[std::clamp<GLint>(m_ActiveUnit, 0, kMaxTextureUnits - 1)];
    BindTexture(name, target);
    const GLCaps& caps = GetGraphicsCaps().gl;
    bool allocated = false;
    if (caps.hasTextureStorage && gl.glGetTexParameteriv != nullptr)
    {
        // Immutable storage cannot be specified twice, so a name that already has it skips the
        // allocation and keeps its parameters. The variable starts at 0 so that a failed query
        // counts as not allocated.
        GLint immutable = 0;
        gl.glGetTexParameteriv(target, kTextureImmutableFormat, &immutable);
        allocated = immutable == 1;
    }
    if (!allocated)
    {
        // GL's default minification filter reads mip levels, which can leave a texture with a
        // single level incomplete. Plain nearest filtering avoids that until
        // SetTextureSamplerParameters chooses the real filters.
        gl.glTexParameteri(target, kTextureMinFilter, mipCount < 2 ? kNearest : kNearestMipmapNearest);
        gl.glTexParameteri(target, kTextureMagFilter, kNearest);
        if (caps.hasTextureMaxLevel)
        {
            // Levels from kept onwards will not exist. Without this limit GL expects a mutable
            // chain to run down to 1x1 and treats a shorter one as incomplete. With 8 levels kept,
            // the maximum is 7.
            gl.glTexParameteri(target, kTextureBaseLevel, 0);
            gl.glTexParameteri(target, kTextureMaxLevel, kept - 1);
        }
        const bool compressed = (record.flags & kGLFormatCompressed) != 0;
        if (HasImmutableStorage(gl, record, dimension))
        {
            // One glTexStorage2D call on a cube target allocates all six faces, so the face loop
            // is needed just for mutable storage.
            if (IsLayered(dimension))
                gl.glTexStorage3D(target, kept, record.internalFormat, width, height, depth);
            else
                gl.glTexStorage2D(target, kept, record.internalFormat, width, height);
        }
        else
        {
            const int32_t faces = dimension == kDimensionCube ? 6 : 1;
            for (int32_t face = 0; face < faces; ++face)
            {
                const GLenum at = faces == 6 ? kCubeFacePositiveX + static_cast<GLenum>(face) : target;
                if (IsLayered(dimension))
                {
                    // A layered dimension is not a cube, so faces is 1 here and the call runs once
                    // on the texture's own target.
                    if (compressed)
                        gl.glCompressedTexImage3D(target, 0, record.internalFormat, width, height, depth, 0, 0,
                                                  nullptr);
                    else
                        gl.glTexImage3D(target, 0, static_cast<GLint>(record.internalFormat), width, height, depth, 0,
                                        record.format, record.type, nullptr);
                }
                else if (compressed)
                {
                    gl.glCompressedTexImage2D(at, 0, record.internalFormat, width, height, 0, 0, nullptr);
                }
                else
                {
                    gl.glTexImage2D(at, 0, static_cast<GLint>(record.internalFormat), width, height, 0,
                                    record.format, record.type, nullptr);
                }
            }
            // Only level 0 has been specified so far. Generating mipmaps creates the levels below
            // it, up to the maximum level where that was set; their contents mean nothing until
            // uploads replace them.
            if (mipCount > 1)
                gl.glGenerateMipmap(target);
        }
    }
    // If nothing was bound before, name 0 goes to the target just used, so the texture does not
    // stay bound there. The other operations that bind end by the same rule.
    BindTexture(previous, previous != 0 ? previousTarget : target);
    return kept;
}

GLuint ApiGLES::CreateTexture(GLenum target, int32_t formatIndex, int32_t mipCount, GLsizei width, GLsizei height,
                              GLsizei depth, int32_t* keptLevels)
{
    const GLuint name = GenTexture();
    const int32_t kept = CreateTextureStorage(name, target, formatIndex, mipCount, width, height, depth);
    // The kept count is optional, but a caller that uploads mips needs it to know which levels
    // have storage.
    if (keptLevels != nullptr)
        *keptLevels = kept;
    return name;
}

// Both 0 and -1 count as no texture. The variable is left at -1, so a second call with it does
// nothing.
void ApiGLES::DeleteTexture(GLuint& name)
{
    if (name == 0 || name == static_cast<GLuint>(-1))
        return;
    const GLint active = m_ActiveUnit;
    bool unbound = false;
    // GL drops a deleted texture from the current context's units by itself, but the cache would
    // go on holding the name. GL may hand the same name out again, and the cache would then skip a
    // bind that is needed.
    for (GLuint unit = 0; unit < static_cast<GLuint>(kMaxTextureUnits); ++unit)
    {
        if (m_Textures[unit] != name)
            continue;
        BindTextureOnUnit(unit, 0, m_TextureTargets[unit]);
        unbound = true;
    }
    // Unbinding on other units can move the active unit, so the earlier one is selected again. A
    // negative value names no unit and is not restored.
    if (unbound && active >= 0)
        ActiveTexture(static_cast<GLuint>(active));
    gl.glDeleteTextures(1, &name);
    name = static_cast<GLuint>(-1);
}

// Fills one level of a texture. faceOrLayer is the face of a cube or the first layer of an array,
// and is ignored for other dimensions. Arrays and immutable textures need their storage from
// CreateTextureStorage first; for the rest this call specifies the level itself.
void ApiGLES::UploadTexture(GLuint name, GLenum target, int32_t faceOrLayer, int32_t formatIndex, GLint level,
                            GLsizei width, GLsizei height, GLsizei depth, GLsizei imageSize, const void* data)
{
    const GLFormatRecord& record = m_Translate->GetFormatRecord(formatIndex);
    const int32_t dimension = m_Translate->GetDimension(target);
    const bool compressed = (record.flags & kGLFormatCompressed) != 0;
    // This has to agree with the choice made at creation. GL rejects a glTexImage call on
    // immutable storage, and rejects a sub-image call on a level that was not specified.
    const bool immutable = HasImmutableStorage(gl, record, dimension);
    const GLint unit = std::clamp<GLint>(m_ActiveUnit, 0, kMaxTextureUnits - 1);
    const GLuint previous = m_Textures[unit];
    const GLenum previousTarget = m_TextureTargets[unit];
    BindTexture(name, target);
    const bool array = dimension == 5 || dimension == 6;
    const GLenum at = dimension == kDimensionCube ? kCubeFacePositiveX + static_cast<GLenum>(faceOrLayer) : target;
    if (array)
    {
        // Arrays get their storage first whatever the record: each layer is
        // a sub-image.
        if (compressed)
            gl.glCompressedTexSubImage3D(target, level, 0, 0, faceOrLayer, width, height, depth,
                                         record.internalFormat, imageSize, data);
        else
            gl.glTexSubImage3D(target, level, 0, 0, faceOrLayer, width, height, depth, record.format, record.type,
                               data);
    }
    else if (dimension == kDimension3D)
    {
        // The sub-image calls start at offset 0 and must fit the level's existing size. The
        // full-image calls define the level anew with the size given here.
        if (immutable && compressed)
            gl.glCompressedTexSubImage3D(target, level, 0, 0, 0, width, height, depth, record.internalFormat,
                                         imageSize, data);
        else if (immutable)
            gl.glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, record.format, record.type, data);
        else if (compressed)
            gl.glCompressedTexImage3D(target, level, record.internalFormat, width, height, depth, 0, imageSize, data);
        else
            gl.glTexImage3D(target, level, static_cast<GLint>(record.internalFormat), width, height, depth, 0,
                            record.format, record.type, data);
    }
    else if (immutable && compressed)
    {
        // Compressed calls are told the byte count through imageSize. For other formats GL derives
        // it from the dimensions, format, type and unpack settings, so imageSize goes unused
        // there.
        gl.glCompressedTexSubImage2D(at, level, 0, 0, width, height, record.internalFormat, imageSize, data);
    }
    else if (immutable)
    {
        gl.glTexSubImage2D(at, level, 0, 0, width, height, record.format, record.type, data);
    }
    else if (compressed)
    {
        gl.glCompressedTexImage2D(at, level, record.internalFormat, width, height, 0, imageSize, data);
    }
    else
    {
        gl.glTexImage2D(at, level, static_cast<GLint>(record.internalFormat), width, height, 0, record.format,
                        record.type, data);
    }
    BindTexture(previous, previous != 0 ? previousTarget : target);
}

// Replaces part of a level that already has storage, since sub-image calls create none. z and
// depth count just for uncompressed 3D textures.
void ApiGLES::UploadTextureSubImage(GLuint name, GLenum target, int32_t formatIndex, GLint level, GLint x, GLint y,
                                    GLint z, GLsizei width, GLsizei height, GLsizei depth, GLsizei imageSize,
                                    const void* data)
{
    const GLFormatRecord& record = m_Translate->GetFormatRecord(formatIndex);
    const GLint unit = std::clamp<GLint>(m_ActiveUnit, 0, kMaxTextureUnits - 1);
    const GLuint previous = m_Textures[unit];
    const GLenum previousTarget = m_TextureTargets[unit];
    BindTexture(name, target);
    if ((record.flags & kGLFormatCompressed) != 0)
        gl.glCompressedTexSubImage2D(target, level, x, y, width, height, record.internalFormat, imageSize, data);
    else if (m_Translate->GetDimension(target) == kDimension3D)
        gl.glTexSubImage3D(target, level, x, y, z, width, height, depth, record.format, record.type, data);
    else
        gl.glTexSubImage2D(target, level, x, y, width, height, record.format, record.type, data);
    BindTexture(previous, previous != 0 ? previousTarget : target);
}

// Copies between textures by name, so nothing is bound and the unit cache stays as it is. False
// means that nothing was copied and the caller needs another way. The size is that of the first
// mip; width and height halve at each later one, down to 1. With no layers or no mips it copies
// nothing and returns true.
bool ApiGLES::CopyTextureImage(const TextureImagePlace& source, const TextureImagePlace& destination,
                               int32_t layers, int32_t mips, GLsizei width, GLsizei height, GLsizei depth)
{
    if (!GetGraphicsCaps().gl.hasCopyImage || gl.glCopyImageSubData == nullptr)
        return false;
    const bool destination3D = m_Translate->GetDimension(destination.target) == kDimension3D;
    for (int32_t layer = 0; layer < layers; ++layer)
    {
        for (int32_t mip = 0; mip < mips; ++mip)
        {
            // A volume loses depth with each mip, while the layers of an array do not: a depth of
            // 8 at mip 2 becomes 2 for a 3D destination and stays 8 for another.
            const GLsizei levelDepth = destination3D ? std::max(depth >> mip, 1) : depth;
            gl.glCopyImageSubData(source.name, source.target, source.level + mip, source.x, source.y,
                                  source.z + layer, destination.name, destination.target, destination.level + mip,
                                  destination.x, destination.y, destination.z + layer, std::max(width >> mip, 1),
                                  std::max(height >> mip, 1), levelDepth);
        }
    }
    return true;
}

// The base level must hold its final contents before this call, because the smaller levels are
// computed from it now and do not follow later uploads.
void ApiGLES::GenerateMipmap(GLuint name, GLenum target)
{
    const GLint unit = std::clamp<GLint>(m_ActiveUnit, 0, kMaxTextureUnits - 1);
    const GLuint previous = m_Textures[unit];
    const GLenum previousTarget = m_TextureTargets[unit];
    BindTexture(name, target);
    gl.glGenerateMipmap(target);
    BindTexture(previous, previous != 0 ? previousTarget : target);
}

// Makes the texture a view of the buffer: shaders read texels straight from the buffer's storage,
// interpreted by the record's internal format, and nothing is copied. False means no support, with
// nothing changed.
bool ApiGLES::TexBuffer(GLuint texture, int32_t formatIndex, GLuint buffer)
{
    if (!GetGraphicsCaps().gl.hasTextureBuffer || gl.glTexBuffer == nullptr)
        return false;
    const GLint unit = std::clamp<GLint>(m_ActiveUnit, 0, kMaxTextureUnits - 1);
    const GLuint previous = m_Textures[unit];
    const GLenum previousTarget = m_TextureTargets[unit];
    BindTexture(texture, kTextureBuffer);
    gl.glTexBuffer(kTextureBuffer, m_Translate->GetFormatRecord(formatIndex).internalFormat, buffer);
    BindTexture(previous, previous != 0 ? previousTarget : kTextureBuffer);
    return true;
}

// Changes the texture bound to the target on the active unit. It binds nothing itself, so the
// caller must bind the texture first.
void ApiGLES::SetTextureSwizzle(GLenum target, int32_t swizzle)
{
    // An index outside 0 to 8 leaves the current swizzle in place.
    if (swizzle < 0 || swizzle >= 9)
        return;
    for (GLenum c = 0; c < 4; ++c)
        gl.glTexParameteri(target, kTextureSwizzleR + c, static_cast<GLint>(kSwizzles[swizzle][c]));
}

// Like SetTextureSwizzle, this works on the texture already bound. A sampler object bound to the
// same unit overrides the filter and wrap values set here.
void ApiGLES::SetTextureSamplerParameters(const TextureSamplerSettings& settings)
{
    const GLenum target = settings.target;
    const int32_t filter = settings.filter;
    const GLint magnify = filter == 0 ? kNearest : kLinear;
    // hasMipmaps is tested first because a mip filter on a texture without its mips can make it
    // incomplete. With mips, filter 1 blends texels within the nearest level, and values above 1
    // also blend between two levels.
    const GLint minify = !settings.hasMipmaps ? magnify
                         : filter == 0        ? kNearestMipmapNearest
                         : filter == 1        ? kLinearMipmapNearest
                                              : kLinearMipmapLinear;
    gl.glTexParameteri(target, kTextureMagFilter, magnify);
    gl.glTexParameteri(target, kTextureMinFilter, minify);
    const GLenum axes[3] = {kTextureWrapS, kTextureWrapT, kTextureWrapR};
    for (int32_t a = 0; a < 3; ++a)
    {
        const int32_t mode = settings.wrap[a];
        // Mode 3 gets the same edge clamp as mode 1, and a mode without a case of its own repeats.
        const GLint value = mode == 1 || mode == 3 ? kClampToEdge : mode == 2 ? kMirroredRepeat : kRepeat;
        gl.glTexParameteri(target, axes[a], value);
    }
    // Set at every call, 1 included: a texture whose settings drop the
    // anisotropy (a pooled render texture given to another use) must not
    // keep sampling with the earlier one.
    if (HasExtension("GL_EXT_texture_filter_anisotropic"))
        gl.glTexParameterf(target, kTextureMaxAnisotropy, static_cast<float>(std::max(settings.anisotropy, 1)));
    if (!GetGraphicsCaps().gl.isESLevel && settings.lodBias != 0.0f)
        gl.glTexParameterf(target, kTextureLodBias, settings.lodBias);
    // Depth comparison exists from ES 3.0 and on every core level.
    if (GetGraphicsCaps().hasShadows && (settings.shadowCompare == 0 || settings.shadowCompare == 1))
    {
        // Value 0 makes shadow lookups pass when the reference is less than or equal to the stored
        // depth; value 1 returns the texture to plain depth reads. Other values leave the
        // comparison state alone.
        gl.glTexParameteri(target, kTextureCompareMode, settings.shadowCompare == 0 ? kCompareRefToTexture : 0);
        if (settings.shadowCompare == 0)
            gl.glTexParameteri(target, kTextureCompareFunc, kLessOrEqual);
    }
    if (GetGraphicsCaps().gl.hasSRGBDecode && (settings.srgbDecode == 0 || settings.srgbDecode == 1))
        gl.glTexParameteri(target, kTextureSRGBDecode, settings.srgbDecode == 0 ? kDecode : kSkipDecode);
}

// Returns 0 where sampler objects do not exist. That is also the name that unbinds a sampler, and
// DeleteSampler ignores it.
GLuint ApiGLES::CreateSampler(int32_t filter, int32_t wrap, int32_t anisotropy)
{
    if (gl.glGenSamplers == nullptr)
        return 0;
    GLuint sampler = 0;
    gl.glGenSamplers(1, &sampler);
    const GLint mode = wrap == 1 ? kClampToEdge : kRepeat;
    gl.glSamplerParameteri(sampler, kTextureWrapS, mode);
    gl.glSamplerParameteri(sampler, kTextureWrapT, mode);
    if (GetGraphicsCaps().supports3DTextures)
        gl.glSamplerParameteri(sampler, kTextureWrapR, mode);
    const GLint magnify = filter == 0 ? kNearest : kLinear;
    gl.glSamplerParameteri(sampler, kTextureMagFilter, magnify);
    // Minification uses the magnification filter, which has no mip part, so a texture sampled
    // through this object is read at its base level even if it has more.
    gl.glSamplerParameteri(sampler, kTextureMinFilter, magnify);
    const int32_t maximum = GetGraphicsCaps().maxAnisotropy;
    // The request is capped by the device: 16 with a maximum of 8 sets 8. A request of zero or
    // less leaves GL's default of 1.
    if (HasExtension("GL_EXT_texture_filter_anisotropic") && anisotropy > 0 && maximum > 0)
        gl.glSamplerParameteri(sampler, kTextureMaxAnisotropy, std::min(anisotropy, maximum));
    return sampler;
}

void ApiGLES::DeleteSampler(GLuint& sampler)
{
    if (sampler == 0 || sampler == static_cast<GLuint>(-1))
        return;
    // The units are cleared before the name is deleted, for the same reason as in DeleteTexture: a
    // reused name must not match a stale cache entry.
    for (GLuint unit = 0; unit < static_cast<GLuint>(kMaxTextureUnits); ++unit)
        if (m_Samplers[unit] == static_cast<GLint>(sampler))
            BindSampler(unit, 0);
    gl.glDeleteSamplers(1, &sampler);
    sampler = static_cast<GLuint>(-1);
}

// Gives the texture sparse storage if its size is a whole number of pages. On false it has no new
// storage, pagedLevels is 0 and the tile sizes hold what the driver reported.
bool ApiGLES::CreateSparseTexture(GLuint name, GLenum target, int32_t formatIndex, int32_t mipCount, GLsizei width,
                                  GLsizei height, GLint& tileWidth, GLint& tileHeight, GLint& pagedLevels)
{
    const GLFormatRecord& record = m_Translate->GetFormatRecord(formatIndex);
    const GLint unit = std::clamp<GLint>(m_ActiveUnit, 0, kMaxTextureUnits - 1);
    const GLuint previous = m_Textures[unit];
    const GLenum previousTarget = m_TextureTargets[unit];
    BindTexture(name, target);
    // Zero stands for no page size when the query is absent or fails. The condition below tests
    // for it before taking remainders, which keeps it from dividing by zero.
    tileWidth = 0;
    tileHeight = 0;
    pagedLevels = 0;
    if (gl.glGetInternalformativ != nullptr)
    {
        gl.glGetInternalformativ(target, record.internalFormat, kVirtualPageSizeX, 1, &tileWidth);
        gl.glGetInternalformativ(target, record.internalFormat, kVirtualPageSizeY, 1, &tileHeight);
    }
    // A driver without a page size for the format makes no sparse texture.
    const bool whole = tileWidth > 0 && tileHeight > 0 && width % tileWidth == 0 && height % tileHeight == 0;
    if (whole)
    {
        const int32_t levels = std::max(mipCount, 1);
        // The sparse flag must come before glTexStorage2D, because GL reads it when it allocates
        // and does not let it change on immutable storage.
        gl.glTexParameteri(target, kTextureSparse, 1);
        gl.glTexStorage2D(target, levels, record.internalFormat, width, height);
        gl.glGetTexParameteriv(target, kNumSparseLevels, &pagedLevels);
        // Levels from pagedLevels on form the mip tail, which GL commits as one unit, so a single
        // call on its first level backs them all. A 1024 wide texture with 3 paged levels commits
        // level 3 at width 128. The larger levels have no memory until TexPageCommitment is called
        // for them.
        if (pagedLevels < levels)
            TexPageCommitment(target, pagedLevels, 0, 0, 0, std::max(width >> pagedLevels, 1),
                              std::max(height >> pagedLevels, 1), 1, true);
    }
    else
    {
        ORVEX_ERROR("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; "
                    "trying to create texture of size %ix%i",
                    tileWidth, tileHeight, width, height);
    }
    BindTexture(previous, previous != 0 ? previousTarget : target);
    return whole;
}

// Backs a region of the bound texture with memory, or releases it when commit is false. GL wants
// the region aligned to the page size or reaching the level's edge. Without the extension's
// function the call does nothing.
void ApiGLES::TexPageCommitment(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height,
                                GLsizei depth, bool commit)
{
    if (gl.glTexPageCommitmentARB != nullptr)
        gl.glTexPageCommitmentARB(target, level, x, y, z, width, height, depth, commit ? 1 : 0);
}
