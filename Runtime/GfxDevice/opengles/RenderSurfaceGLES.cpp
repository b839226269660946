/*
 * Makes, shares and frees the GL storage behind render surfaces, and caches the framebuffers that
 * draw into them. The two create functions choose between a texture, recorded under the surface's
 * id in the TextureIdMap, and a renderbuffer. FramebufferCacheGLES builds a framebuffer the first
 * time a key is asked for, attaching each surface through AttachTextureGLES. Surfaces that share
 * storage also share a reference counter, and DestroyRenderSurfaceGL frees the GL objects with the
 * last holder. Cached framebuffers are keyed by surface pointer, so the cache must be told when a
 * surface goes.
 */
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/ObjectModel/Interfaces/VRModuleInterface.h"

using namespace gles;

namespace
{
constexpr GLenum kMaxTextureSize = 0x0D33;
constexpr GLenum kMaxRenderbufferSize = 0x84E8;
// The colour attachment points are consecutive, so the index is added: colour 3 is 0x8CE3.
constexpr GLenum kColorAttachment0 = 0x8CE0;
constexpr GLenum kDepthAttachment = 0x8D00;
constexpr GLenum kStencilAttachment = 0x8D20;
// The format table's 8-bit stencil entry.
constexpr int32_t kStencilFormatIndex = 35;
// Object kinds of ApiGLES::ObjectLabel.
constexpr int32_t kLabelTexture = 7;
constexpr int32_t kLabelRenderbuffer = 8;
constexpr int32_t kLabelFramebuffer = 9;
constexpr GLsizei kFramebufferLabelLength = 256;
// The six face targets follow one another as +X, -X, +Y, -Y, +Z, -Z, so face 2 is 0x8517.
constexpr GLenum kCubeFacePositiveX = 0x8515;
constexpr GLenum kTextureMinFilter = 0x2801;
constexpr GLenum kTextureMagFilter = 0x2800;
constexpr GLenum kTextureWrapS = 0x2802;
constexpr GLenum kTextureWrapT = 0x2803;
constexpr GLint kLinear = 0x2601;
constexpr GLint kClampToEdge = 0x812F;
constexpr GLenum kTextureMaxLevel = 0x813D;
constexpr GLenum kRenderbuffer = 0x8D41;
constexpr GLenum kNone = 0;
constexpr int32_t kDimension3D = 3;
constexpr int32_t kDimensionCube = 4;
constexpr int32_t kDimension2DArray = 5;
constexpr int32_t kDimensionCubeArray = 6;
constexpr GLenum kTextureCompareMode = 0x884C;
constexpr GLenum kTextureCompareFunc = 0x884D;
constexpr GLint kCompareRefToTexture = 0x884E;
constexpr GLint kLessOrEqual = 0x0203;
// Surface flag 8: a shadow map, sampled with depth comparison.
constexpr uint32_t kSurfaceShadowMap = 8;
// Surface flag 2: the texture has its whole mip chain.
constexpr uint32_t kSurfaceMipMaps = 2;
// Surface flag 4: an sRGB colour format.
constexpr uint32_t kSurfaceSRGB = 0x4;
// Surface flag 0x400: an array drawn into all its layers as views.
constexpr uint32_t kSurfaceAllViews = 0x400;
// The same flag on a colour surface: an eye texture, whose GL texture the VR
// runtime may supply.
constexpr uint32_t kSurfaceEyeTexture = 0x400;

// The VR runtime's GL texture for an eye surface, or 0 when it supplies none
// (the surface then makes its own storage).
GLuint SuppliedEyeTexture(const RenderSurfaceGLES& surface)
{
    // The bit alone is not enough: on a depth surface the same 0x400 only asks for all layers as
    // views.
    if (surface.colorSurface == 0 || (surface.flags & kSurfaceEyeTexture) == 0)
        return 0;
    VRModuleInterface* vr = GetVRModuleInterface();
    void* texture = nullptr;
    if (vr == nullptr || !vr->CreateEyeRenderSurface(nullptr, const_cast<RenderSurfaceGLES*>(&surface), nullptr, &texture))
        return 0;
    // The pointer carries the GL name itself, not an address to read from.
    return static_cast<GLuint>(reinterpret_cast<uintptr_t>(texture));
}

bool FitsLimits(ApiGLES& api, const RenderSurfaceGLES& surface, bool texture)
{
    const GLint limit = api.GetInteger(texture ? kMaxTextureSize : kMaxRenderbufferSize);
    // A limit of 0 or less counts as unknown and lets any non-empty size through. With a limit of
    // 4096, 4096x4096 passes and 4097x16 fails.
    if (surface.width > 0 && surface.height > 0 && (limit <= 0 || (surface.width <= limit && surface.height <= limit)))
        return true;
    ORVEX_ERROR("RenderTexture: %dx%d is above the OpenGL limit of %d (or empty); the surface is not made",
                surface.width, surface.height, limit);
    return false;
}

// A texture of the surface's texture id in the given storage: each face of
// a cube, every layer of a 3D texture or an array; one level, or the whole
// chain with the mipmap flag.
bool MakeTexture(ApiGLES& api, TextureIdMap& textures, RenderSurfaceGLES& surface, int32_t formatIndex,
                 GLenum internal, GLenum format, GLenum type)
{
    // A dimension outside 2 to 6 is treated as 2D.
    const int32_t dimension = surface.dimension >= 2 && surface.dimension <= 6 ? surface.dimension : 2;
    TextureGLES* texture = GetOrCreateTextureGLES(api, textures, surface.textureId, dimension);
    if (texture->target == kInvalidEnum)
    {
        ORVEX_ERROR("RenderTexture: this context has no render textures of dimension %d; the surface is not made",
                    dimension);
        return false;
    }
    // A texture uploaded before (immutable) cannot be respecified.
    if (texture->immutable)
    {
        // Storage made immutable rejects glTexImage calls, so the record stays and gets a fresh GL
        // name.
        api.DeleteTexture(texture->texture);
        texture->texture = api.GenTexture();
        texture->immutable = false;
    }
    const bool layered = dimension == kDimension3D || dimension == kDimension2DArray || dimension == kDimensionCubeArray;
    int32_t depth = dimension == kDimensionCube ? 6 : layered ? std::max(surface.depthSlices, 1) : 1;
    // A cube array needs whole cubes, so its layers are rounded up to a multiple of six: 7 gives
    // 12, while 6 stays 6.
    if (dimension == kDimensionCubeArray)
        depth = (depth + 5) / 6 * 6;
    int32_t levels = 1;
    // Counts levels until the larger side shifts to zero: 256x64 gives 9, for sides 256 down to 1.
    if ((surface.flags & kSurfaceMipMaps) != 0)
        while ((std::max(surface.width, surface.height) >> levels) > 0)
            ++levels;
    // The texture record and the surface describe the storage made below
    // or supplied.
    const auto recordStorage = [&]() {
        // Captures by reference and reads the GL name when called, so it must run after that name
        // is final. It returns true so that both successful exits can return its result.
        texture->width = surface.width;
        texture->height = surface.height;
        texture->depth = depth;
        texture->mipCount = levels;
        texture->formatIndex = formatIndex;
        surface.texture = texture->texture;
        surface.target = texture->target;
        return true;
    };
    // An eye texture the runtime supplies replaces the surface's own, with
    // the runtime's storage.
    if (const GLuint supplied = SuppliedEyeTexture(surface))
    {
        // The surface's own name is freed before it is overwritten, since nothing else would still
        // hold it.
        api.DeleteTexture(texture->texture);
        texture->texture = supplied;
        texture->external = false;
        return recordStorage();
    }
    // Bound as an image (a random-write target) in its own format.
    texture->imageFormat = internal;
    api.BindTexture(texture->texture, texture->target);
    const int32_t faces = dimension == kDimensionCube ? 6 : 1;
    for (int32_t level = 0; level < levels; ++level)
    {
        // The shorter side reaches zero first and is held at 1: 256x64 at level 7 is 2x1.
        const GLsizei w = std::max(surface.width >> level, 1);
        const GLsizei h = std::max(surface.height >> level, 1);
        if (layered)
        {
            // Only a 3D texture shrinks in depth. With a depth of 8, level 2 has 2 slices, while
            // an array keeps its 8 layers at every level.
            const GLsizei d = dimension == kDimension3D ? std::max(depth >> level, 1) : depth;
            // The null pointer reserves the storage without filling it, so the contents are
            // undefined until something is drawn or cleared.
            api.gl.glTexImage3D(texture->target, level, static_cast<GLint>(internal), w, h, d, 0, format, type,
                                nullptr);
            continue;
        }
        for (int32_t face = 0; face < faces; ++face)
        {
            const GLenum target = faces == 6 ? kCubeFacePositiveX + static_cast<GLenum>(face) : texture->target;
            api.gl.glTexImage2D(target, level, static_cast<GLint>(internal), w, h, 0, format, type, nullptr);
        }
    }
    // This is the index of the last level, not a count: nine levels give 8 and a single level
    // gives 0.
    api.gl.glTexParameteri(texture->target, kTextureMaxLevel, levels - 1);
    api.gl.glTexParameteri(texture->target, kTextureMinFilter, kLinear);
    api.gl.glTexParameteri(texture->target, kTextureMagFilter, kLinear);
    api.gl.glTexParameteri(texture->target, kTextureWrapS, kClampToEdge);
    api.gl.glTexParameteri(texture->target, kTextureWrapT, kClampToEdge);
    return recordStorage();
}
} // namespace

// Works on whatever framebuffer is bound to GL_FRAMEBUFFER, so the caller binds its own first. A
// slice of -1 asks for all layers or faces at once, and a negative mip means level 0. A surface
// with neither a texture nor a renderbuffer leaves the attachment as it was.
void AttachTextureGLES(ApiGLES& api, GLenum attachment, const RenderSurfaceGLES& surface, int32_t mip, int32_t face,
                       int32_t slice)
{
    const GLenum target = GL_FRAMEBUFFER;
    GLFunctions& gl = api.gl;
    if (surface.texture == 0)
    {
        // A renderbuffer has one image, so mip, face and slice play no part here.
        if (surface.renderbuffer != 0)
            gl.glFramebufferRenderbuffer(target, attachment, kRenderbuffer, surface.renderbuffer);
        return;
    }
    const int32_t level = std::max(mip, 0);
    switch (surface.dimension)
    {
    case kDimension2DArray:
        // Multiview turns the layers into views, starting at layer 0 with depthSlices of them.
        // Without the extension the array is attached like the other layered kinds below.
        if (slice == -1 && (surface.flags & kSurfaceAllViews) != 0 && GetGraphicsCaps().gl.hasOVRMultiview &&
            gl.glFramebufferTextureMultiviewOVR != nullptr)
        {
            gl.glFramebufferTextureMultiviewOVR(target, attachment, surface.texture, level, 0, surface.depthSlices);
            return;
        }
        [[fallthrough]];
    case kDimension3D:
    case kDimensionCubeArray:
        if (slice == -1 && gl.glFramebufferTexture != nullptr)
            gl.glFramebufferTexture(target, attachment, surface.texture, level);
        else
            gl.glFramebufferTextureLayer(target, attachment, surface.texture, level, std::max(slice, 0));
        return;
    case kDimensionCube:
        // Any slice other than -1 selects the single face given by `face`, clamped to 0 to 5.
        if (slice == -1 && gl.glFramebufferTexture != nullptr)
            gl.glFramebufferTexture(target, attachment, surface.texture, level);
        else
            gl.glFramebufferTexture2D(target, attachment,
                                      kCubeFacePositiveX + static_cast<GLenum>(std::clamp(face, 0, 5)),
                                      surface.texture, level);
        return;
    default:
        // The texture itself has one sample per pixel: the driver renders with more and resolves
        // into it.
        if (surface.samples > 1 && GetGraphicsCaps().gl.hasMultisampleRenderToTexture &&
            gl.glFramebufferTexture2DMultisampleEXT != nullptr)
            gl.glFramebufferTexture2DMultisampleEXT(target, attachment, surface.target, surface.texture, level,
                                                    surface.samples);
        else
            gl.glFramebufferTexture2D(target, attachment, surface.target, surface.texture, level);
        return;
    }
}

// Orders keys by their raw bytes, which is enough for a lookup but means nothing else. Padding
// bytes and unused colour entries count too, so a key must be zeroed before it is filled, or equal
// keys would not match.
bool FramebufferKeyGLES::operator<(const FramebufferKeyGLES& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) < 0;
}

// Tells the cache which framebuffers a dying surface belongs to. The count is held to 8, the
// number of colour slots read elsewhere for a key.
bool FramebufferKeyGLES::Uses(const RenderSurfaceBase* surface) const
{
    if (depth == surface)
        return true;
    for (int32_t i = 0; i < colorCount && i < 8; ++i)
        if (colors[i] == surface)
            return true;
    return false;
}

// Gives the framebuffer the debug label its attachments have in common. Two attachments labelled
// "Main" give "Main", while "Main" and "Shadow" leave the framebuffer without a label. Back buffer
// surfaces are passed over.
void LabelFramebufferGLES(ApiGLES& api, GLuint framebuffer, const FramebufferKeyGLES& key)
{
    if (!GetGraphicsCaps().gl.hasDebugLabel)
        return;
    // Room for eight colours and one depth surface.
    const RenderSurfaceGLES* attached[9];
    int32_t count = 0;
    for (int32_t i = 0; i < key.colorCount && i < 8; ++i)
    {
        const RenderSurfaceGLES* color = static_cast<const RenderSurfaceGLES*>(key.colors[i]);
        if (color != nullptr && color->backBuffer == 0)
            attached[count++] = color;
    }
    if (const RenderSurfaceGLES* depth = static_cast<const RenderSurfaceGLES*>(key.depth))
        if (depth->backBuffer == 0)
            attached[count++] = depth;
    char first[kFramebufferLabelLength] = {};
    // -1 means that no attachment has been read yet. It differs from 0, an attachment without a
    // label, so an unlabelled first one still conflicts with a labelled second one.
    GLsizei firstLength = -1;
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderSurfaceGLES& surface = *attached[i];
        const bool texture = surface.renderbuffer == 0;
        const GLuint name = texture ? surface.texture : surface.renderbuffer;
        if (name == 0)
            continue;
        char label[kFramebufferLabelLength] = {};
        GLsizei length = 0;
        api.GetObjectLabel(texture ? kLabelTexture : kLabelRenderbuffer, name, kFramebufferLabelLength, &length, label);
        // A length that would not fit the buffer is treated as no label, which keeps the copy and
        // the comparison within bounds.
        if (length < 0 || length >= kFramebufferLabelLength)
            length = 0;
        if (firstLength < 0)
        {
            std::memcpy(first, label, size_t(length));
            firstLength = length;
        }
        else if (length != firstLength || std::memcmp(first, label, size_t(length)) != 0)
            return;
    }
    if (firstLength > 0)
        api.ObjectLabel(kLabelFramebuffer, framebuffer, firstLength, first);
}

// Looks up by key alone; the context is only stamped on the handle of a new framebuffer. The first
// request for a key pays for the GL calls, later ones return the stored handle.
ContextObjectHandle FramebufferCacheGLES::GetOrCreate(ApiGLES& api, uintptr_t context, const FramebufferKeyGLES& key)
{
    auto found = m_Framebuffers.find(key);
    if (found != m_Framebuffers.end())
        return found->second;
    // Made on its own binding; the one bound before is bound again after.
    const ContextObjectHandle previous = api.GetFramebufferBinding(0);
    ContextObjectHandle framebuffer = api.GenFramebuffer();
    framebuffer.context = context;
    api.BindFramebuffer(true, framebuffer);
    GLenum drawBuffers[8];
    int32_t count = 0;
    for (int32_t i = 0; i < key.colorCount && i < 8; ++i)
    {
        const RenderSurfaceGLES* color = static_cast<const RenderSurfaceGLES*>(key.colors[i]);
        drawBuffers[i] = kNone;
        if (color == nullptr || color->backBuffer != 0)
            continue;
        AttachTextureGLES(api, kColorAttachment0 + static_cast<GLenum>(i), *color, key.mipLevel, key.face,
                          key.slice);
        drawBuffers[i] = kColorAttachment0 + static_cast<GLenum>(i);
        // One past the last colour in use, so gaps keep their place. Colours in slots 0 and 2 give
        // a list of three: attachment 0, none, attachment 2.
        count = i + 1;
    }
    if (const RenderSurfaceGLES* depth = static_cast<const RenderSurfaceGLES*>(key.depth))
    {
        if (depth->backBuffer == 0)
        {
            AttachTextureGLES(api, kDepthAttachment, *depth, key.mipLevel, key.face, key.slice);
            if (depth->hasStencil)
            {
                // Stencil comes from its own renderbuffer when there is one. Otherwise the depth
                // surface's storage is packed and goes to both attachment points.
                if (depth->stencilRenderbuffer != 0)
                    api.gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, kStencilAttachment, kRenderbuffer,
                                                     depth->stencilRenderbuffer);
                else
                    AttachTextureGLES(api, kStencilAttachment, *depth, key.mipLevel, key.face, key.slice);
            }
        }
    }
    // A depth-only framebuffer draws no colour.
    if (count == 0)
    {
        // GL starts a new framebuffer with attachment 0 as its draw buffer, and here nothing is
        // attached to it.
        const GLenum none = kNone;
        if (api.gl.glDrawBuffers != nullptr)
            api.gl.glDrawBuffers(1, &none);
    }
    else if (api.gl.glDrawBuffers != nullptr)
    {
        api.gl.glDrawBuffers(count, drawBuffers);
    }
    LabelFramebufferGLES(api, static_cast<GLuint>(framebuffer.name), key);
    api.CheckFramebufferStatus(framebuffer, true);
    m_Framebuffers.emplace(key, framebuffer);
    api.BindFramebuffer(true, previous);
    return framebuffer;
}

// Drops every framebuffer that uses the surface. This must happen when a surface goes, because
// keys hold pointers: a new surface at the same address would otherwise find a framebuffer made
// for the old one. With `current` true the GL object is deleted at once, else its handle waits for
// ProcessQueuedDeletions.
void FramebufferCacheGLES::OnSurfaceDestroyed(ApiGLES& api, const RenderSurfaceBase* surface, bool current)
{
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        if (!it->first.Uses(surface))
        {
            ++it;
            continue;
        }
        if (current)
        {
            ContextObjectHandle framebuffer = it->second;
            api.DeleteFramebuffer(framebuffer, ContextObjectHandle{0, framebuffer.context});
        }
        else
        {
            m_Queued.push_back(it->second);
        }
        // erase returns the following entry, so the loop must not advance again after it.
        it = m_Framebuffers.erase(it);
    }
}

// Deletes what OnSurfaceDestroyed put aside. It makes GL calls, so the context that owns the
// framebuffers must be current.
void FramebufferCacheGLES::ProcessQueuedDeletions(ApiGLES& api)
{
    for (ContextObjectHandle& framebuffer : m_Queued)
        api.DeleteFramebuffer(framebuffer, ContextObjectHandle{0, framebuffer.context});
    m_Queued.clear();
}

// Drops all handles, queued ones included, without a GL call. It suits a context that is already
// gone; in a living one the framebuffers would stay allocated.
void FramebufferCacheGLES::Forget()
{
    m_Framebuffers.clear();
    m_Queued.clear();
}

namespace
{
// Starts the counter at 1 for the surface itself. An existing counter is kept, since other
// surfaces may be counted in it.
void HoldStorage(RenderSurfaceGLES& surface)
{
    if (surface.references == nullptr)
        surface.references = ORVEX_NEW(std::atomic<int32_t>, kMemGfxDevice, 1);
}

// No more samples than the context renders with.
void ClampSamples(RenderSurfaceGLES& surface)
{
    // The inner max keeps the upper bound from falling below 1, which std::clamp does not allow.
    // With a maximum of 4, a request for 8 gives 4 and a request for 0 gives 1.
    surface.samples = std::clamp(surface.samples, 1, std::max(GetGraphicsCaps().gl.maxSamples, 1));
}
} // namespace

// Sets up the counter and the sample count, chooses texture or renderbuffer, checks the size and
// resolves the format before any storage is made. A false result leaves the counter in place, and
// DestroyRenderSurfaceGL frees it.
bool CreateColorRenderSurfaceGL(ApiGLES& api, TextureIdMap& textures, RenderSurfaceGLES& surface, int32_t format)
{
    HoldStorage(surface);
    ClampSamples(surface);
    // Multisampled surfaces are textures only where GL resolves them on
    // its own (multisampled render to texture); else renderbuffers.
    const bool asTexture =
        surface.textureId != 0 && (surface.samples <= 1 || (GetGraphicsCaps().gl.hasMultisampleRenderToTexture &&
                                                            api.gl.glFramebufferTexture2DMultisampleEXT != nullptr));
    if (!FitsLimits(api, surface, asTexture))
        return false;
    const int32_t linear = api.Translate().GetFormatIndexForRenderTextureFormat(format, false);
    TranslateGLES::Format storage = api.Translate().RenderTextureFormat(format);
    if (linear < 0 || storage.internalFormat == 0)
    {
        ORVEX_ERROR("RenderTexture: format %d has no OpenGL form; the surface is not made", format);
        return false;
    }
    // Flag 4: the sRGB form of the format, where the format has one.
    int32_t index = linear;
    if ((surface.flags & kSurfaceSRGB) != 0)
    {
        index = api.Translate().GetFormatIndexForRenderTextureFormat(format, true);
        // Only the internal format changes; the pixel format and type stay those of the linear
        // form. An equal index means that the format has no separate sRGB form.
        if (index != linear)
            storage.internalFormat = api.Translate().GetFormatRecord(index).internalFormat;
    }
    surface.format = format;
    if (asTexture)
        return MakeTexture(api, textures, surface, index, storage.internalFormat, storage.format, storage.type);
    surface.renderbuffer = api.CreateRenderbuffer(surface.samples, index, surface.width, surface.height);
    return surface.renderbuffer != 0;
}

// Like the colour version, but a multisampled depth surface is a renderbuffer on every context, as
// is a format whose record has no pixel format.
bool CreateDepthRenderSurfaceGL(ApiGLES& api, TextureIdMap& textures, RenderSurfaceGLES& surface, int32_t format)
{
    HoldStorage(surface);
    ClampSamples(surface);
    surface.format = format;
    // No depth was asked for: this succeeds without storage, and AttachTextureGLES then attaches
    // nothing for the surface.
    if (format <= 0)
        return true;
    const bool asTexture = surface.textureId != 0 && surface.samples <= 1;
    if (!FitsLimits(api, surface, asTexture))
        return false;
    const int32_t index = api.Translate().GetDepthFormatIndex(format);
    const GLFormatRecord& record = api.Translate().GetFormatRecord(index);
    surface.hasStencil = (record.flags & kGLFormatStencil) != 0;
    if (asTexture && record.format != 0)
    {
        if (!MakeTexture(api, textures, surface, index, record.internalFormat, record.format, record.type))
            return false;
        // Lit where the point is no farther than the map's depth (GL's
        // depth runs from the near plane at 0).
        if ((surface.flags & kSurfaceShadowMap) != 0)
        {
            // These calls act on the bound texture, which MakeTexture has left bound to this
            // target. With less-or-equal, a reference depth of 0.4 against a stored 0.5 gives 1,
            // which means lit.
            api.gl.glTexParameteri(surface.target, kTextureCompareMode, kCompareRefToTexture);
            api.gl.glTexParameteri(surface.target, kTextureCompareFunc, kLessOrEqual);
        }
        return true;
    }
    surface.renderbuffer = api.CreateRenderbuffer(surface.samples, index, surface.width, surface.height);
    if (surface.renderbuffer == 0)
        return false;
    // Without packed depth-stencil storage the stencil bits live in a
    // renderbuffer of their own (8-bit stencil).
    const GLCaps& caps = GetGraphicsCaps().gl;
    if (surface.stencilRenderbuffer == 0 && surface.hasStencil && (record.flags & kGLFormatDepth) != 0 &&
        !caps.hasNoDepthCubeMaps && !caps.hasPackedDepthStencil)
    {
        surface.stencilRenderbuffer =
            api.CreateRenderbuffer(surface.samples, kStencilFormatIndex, surface.width, surface.height);
        // The depth renderbuffer stays recorded in the surface, so DestroyRenderSurfaceGL can
        // still free it after this failure.
        if (surface.stencilRenderbuffer == 0)
            return false;
    }
    return true;
}

// Adds a holder to storage the surface already names, so the surface must arrive with the GL names
// and the counter of the one it shares with. No GL object is made here.
void AliasRenderSurfaceGL(TextureIdMap& textures, RenderSurfaceGLES& surface, TextureID previousId)
{
    HoldStorage(surface);
    // Two holders make the count 2. The first destroy reads 2 and leaves the storage alone, the
    // second reads 1 and frees it.
    surface.references->fetch_add(1, std::memory_order_relaxed);
    if (surface.textureId == 0 || surface.textureId == previousId)
        return;
    const TextureGLES* shared = FindTextureGLES(textures, previousId);
    // Nothing is copied when the old id has no record, and a record already present under the new
    // id is not replaced.
    if (shared == nullptr || FindTextureGLES(textures, surface.textureId) != nullptr)
        return;
    // Each id gets a record of its own that names the same GL texture, so one id can be removed
    // without touching the other's record.
    TextureGLES* copy = ORVEX_NEW(TextureGLES, kMemGfxDevice, *shared);
    textures.Update(surface.textureId, copy);
}

// Gives up one hold on the storage. The last holder frees the GL objects and the counter, while an
// earlier one removes only its own texture record.
void DestroyRenderSurfaceGL(ApiGLES& api, TextureIdMap& textures, RenderSurfaceGLES& surface)
{
    // A surface without a counter has no sharers and counts as the last. The acquire-release order
    // lets the last holder see what the others did before they let go.
    const bool last = surface.references == nullptr || surface.references->fetch_sub(1, std::memory_order_acq_rel) <= 1;
    if (last)
    {
        if (surface.references != nullptr)
            ORVEX_DELETE(surface.references, kMemGfxDevice);
        // An eye texture goes back to the VR runtime first.
        if (surface.texture != 0 && surface.colorSurface != 0 && (surface.flags & kSurfaceEyeTexture) != 0)
            if (VRModuleInterface* vr = GetVRModuleInterface())
                vr->DestroyEyeRenderSurface(nullptr, &surface);
        if (surface.texture != 0 && surface.textureId != 0)
            DeleteTextureGLES(api, textures, surface.textureId);
        if (surface.renderbuffer != 0)
            api.DeleteRenderbuffer(surface.renderbuffer);
        if (surface.stencilRenderbuffer != 0)
            api.DeleteRenderbuffer(surface.stencilRenderbuffer);
    }
    else if (TextureGLES* record = FindTextureGLES(textures, surface.textureId))
    {
        // The storage lives on in the other surfaces: only this id goes.
        textures.Remove(surface.textureId);
        ORVEX_DELETE(record, kMemGfxDevice);
    }
    // Cleared on both paths, so a second destroy of the same surface finds no names and frees
    // nothing.
    surface.references = nullptr;
    surface.renderbuffer = 0;
    surface.stencilRenderbuffer = 0;
    surface.texture = 0;
}

namespace
{
// Counts the colour channels without alpha, which has its own flag: RGBA is 3 with alpha, and a
// pure alpha format is 0 with alpha.
struct Channels
{
    int32_t count = -1; // -1: not a format of the table
    bool alpha = false;
};

// Depth formats give 0 without alpha, which is a known format with no colour. That differs from
// the -1 of an unlisted one, though CopyCompatibleGLES turns both down.
Channels ChannelsOf(GLenum format)
{
    switch (format)
    {
    case 0x1902: // GL_DEPTH_COMPONENT
    case 0x84F9: // GL_DEPTH_STENCIL
        return {0, false};
    case 0x1903: // GL_RED
    case 0x8D94: // GL_RED_INTEGER
        return {1, false};
    case 0x8227: // GL_RG
    case 0x8228: // GL_RG_INTEGER
        return {2, false};
    case 0x1907: // GL_RGB
    case 0x8D98: // GL_RGB_INTEGER
        return {3, false};
    case 0x1908: // GL_RGBA
    case 0x8D99: // GL_RGBA_INTEGER
        return {3, true};
    case 0x1906: // GL_ALPHA
        return {0, true};
    default:
        return {};
    }
}
} // namespace

// Decides whether one format can be copied to another, from the strictest match to the loosest.
// Identical formats pass on every platform, depth and float ones included, and integer never mixes
// with non-integer. Desktop GL then accepts the rest, while otherwise the channels decide.
bool CopyCompatibleGLES(const GLFormatRecord& source, const GLFormatRecord& destination, bool desktop)
{
    if (source.internalFormat == destination.internalFormat && source.format == destination.format &&
        source.type == destination.type)
        return true;
    if ((source.flags & kGLFormatInteger) != (destination.flags & kGLFormatInteger))
        return false;
    if (desktop)
        return true;
    const uint32_t floats = kGLFormatFloat | kGLFormatHalf;
    // Off the desktop, a full or half float on either side passes only through the exact match
    // above.
    if ((source.flags & floats) != 0 || (destination.flags & floats) != 0)
        return false;
    const Channels from = ChannelsOf(source.format);
    const Channels to = ChannelsOf(destination.format);
    const bool empty = (from.count <= 0 && !from.alpha) || (to.count <= 0 && !to.alpha);
    if (from.count < 0 || to.count < 0 || empty)
        return false;
    // The source must supply each channel the destination has. RGBA to RGB passes (3 >= 3, no
    // alpha needed), RGB to RGBA fails for lack of alpha, and RG to RGB fails because 2 is less
    // than 3.
    return from.count >= to.count && (from.alpha || !to.alpha);
}
