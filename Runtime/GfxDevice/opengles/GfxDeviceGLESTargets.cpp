// The OpenGL device's render targets: render surfaces, the framebuffers of
// each context, resolve, read-back and grab.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Textures/TextureFormat.h"

using namespace gles;

namespace
{
constexpr int32_t kDimensionCube = 4;
// Colour attachment names are consecutive, so attachment i is this value plus i: attachment 2 is
// 0x8CE2.
constexpr GLenum kColorAttachment0 = 0x8CE0;
constexpr GLenum kDepthAttachment = 0x8D00;
constexpr GLenum kStencilAttachment = 0x8D20;
// The default framebuffer has buffers instead of attachments, so InvalidateAttachments uses these
// three names for it and the attachment names above for framebuffer objects.
constexpr GLenum kDefaultColor = 0x1800;
constexpr GLenum kDefaultDepth = 0x1801;
constexpr GLenum kDefaultStencil = 0x1802;
constexpr GLenum kAlphaBits = 0x0D55;
// Surface flags 2 and 0x80: a mip chain, generated after rendering.
constexpr uint32_t kAutoMipmaps = 0x82;
// Surface flag 4: an sRGB colour format.
constexpr uint32_t kSurfaceSRGB = 0x4;
// SetRenderTargets flag 0x10: bind the setup at once.
constexpr uint32_t kApplyAtOnce = 0x10;

bool IsBackBufferSurface(RenderSurfaceHandle surface)
{
    // A null surface counts as the back buffer, so callers can pass null for "the window's" and
    // need no record of it.
    return surface == nullptr || surface->backBuffer != 0;
}
} // namespace

// --- The requested and applied setups of a context ---

bool FrameBufferGLES::IsRequested(const FramebufferKeyGLES& key) const
{
    // The key type gives an ordering, so two keys are equal when neither sorts before the other.
    // The comparison is with the requested setup, so one that is still pending already counts as
    // asked for.
    return !(key < m_RequestedKey) && !(m_RequestedKey < key);
}

// Records a setup without touching GL. Draws see it once ApplyPendingRenderTargets runs, so
// several switches in a row cost one bind: a later request simply overwrites an earlier one that
// was not applied.
void FrameBufferGLES::SetPendingRenderTargets(const FramebufferKeyGLES& key, const ActiveRenderTargets& targets,
                                              ContextObjectHandle framebuffer, bool renderTexture)
{
    m_RequestedKey = key;
    m_Requested = targets;
    m_RequestedFramebuffer = framebuffer;
    m_RequestedRenderTexture = renderTexture;
    // A new target starts with a viewport and scissor of its whole first
    // surface (the depth of a depth-only one).
    const RenderSurfaceBase* first = &m_BackBufferColor;
    if (renderTexture)
        first = targets.colorCount > 0 && targets.colors[0] != nullptr ? targets.colors[0] : targets.depth;
    // A render texture setup may lack a first surface, which then gives an empty rectangle. A
    // 1920x1080 target gives {0, 0, 1920, 1080} for the viewport and the scissor alike.
    const int32_t whole[4] = {0, 0, first != nullptr ? first->width : 0, first != nullptr ? first->height : 0};
    std::memcpy(m_RequestedViewport, whole, sizeof(whole));
    std::memcpy(m_RequestedScissor, whole, sizeof(whole));
    m_Pending = true;
}

// Turns the requested setup into the bound one. The result tells BindActiveTarget whether the
// targets changed, which decides if mipmaps and load actions are due.
bool FrameBufferGLES::ApplyPendingRenderTargets()
{
    if (!m_Pending)
        return false;
    m_Pending = false;
    m_Applied = m_Requested;
    m_AppliedFramebuffer = m_RequestedFramebuffer;
    m_AppliedRenderTexture = m_RequestedRenderTexture;
    BindApplied();
    // The viewport and scissor were reset with the request, so they are issued together with the
    // bind; otherwise the new target would be drawn with the previous target's rectangles.
    IssueViewportAndScissor();
    return true;
}

// Binds what was last applied, ignoring any request still pending. That lets ApplyStoreActions
// reach the old targets after a new setup has been asked for.
void FrameBufferGLES::BindApplied()
{
    if (m_AppliedRenderTexture)
        m_Api->BindFramebuffer(true, m_AppliedFramebuffer);
    else
        ActivateBackBuffer();
}

bool FrameBufferGLES::AppliedUses(const RenderSurfaceBase* surface) const
{
    // Null is rejected first because unused slots hold null and would match it. An applied back
    // buffer uses no surface in this sense; ForgetSurface checks separately for one standing on a
    // texture.
    if (!m_AppliedRenderTexture || surface == nullptr)
        return false;
    if (m_Applied.depth == surface)
        return true;
    for (int32_t i = 0; i < m_Applied.colorCount && i < 8; ++i)
        if (m_Applied.colors[i] == surface)
            return true;
    return false;
}

// Drops this context's pointers to a surface about to be destroyed. Without this,
// ApplyStoreActions would later read the store action of a freed surface through the applied
// targets.
void FrameBufferGLES::ForgetSurface(const RenderSurfaceBase* surface)
{
    if (m_Applied.depth == surface)
        m_Applied.depth = nullptr;
    // The whole array is scanned, not just the first colorCount entries, so no stale pointer stays
    // in an unused slot.
    for (RenderSurfaceHandle& color : m_Applied.colors)
        if (color == surface)
            color = nullptr;
    // The back buffer stands on a texture when its target has a name, and the key kept with it
    // tells whether this surface is part of it.
    if (m_BackBufferTarget.name != 0 && surface != nullptr && m_BackBufferKey.Uses(surface))
        RestoreWindowBackBuffer();
}

void FrameBufferGLES::RestoreWindowBackBuffer()
{
    // The framebuffer goes with the cache's entry of its key.
    for (RenderSurfaceGLES* own : {&m_BackBufferColor, &m_BackBufferDepth})
    {
        // These records are copies of another surface's, made by SetBackBufferSurfaces, so the GL
        // names in them are dropped and not deleted; the surface they came from still owns them.
        own->references = nullptr;
        own->texture = 0;
        own->target = 0;
        own->renderbuffer = 0;
        own->stencilRenderbuffer = 0;
        own->textureId = 0;
        own->hasStencil = false;
    }
    m_BackBufferTarget = ContextObjectHandle{0, m_Default.context};
    m_BackBufferKey = FramebufferKeyGLES();
    // The copied record carried the texture's size, so the size remembered from before the
    // replacement is put back.
    SetBackBufferSize(m_WindowSize[0], m_WindowSize[1]);
    m_BoundDraw = -1;
}

// Makes the back buffer stand on the given surfaces, or on the window again when the framebuffer
// has no name. The surfaces' records are copied, so later changes to the originals do not show
// here.
void FrameBufferGLES::SetBackBufferSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth,
                                            const FramebufferKeyGLES& key, ContextObjectHandle framebuffer)
{
    if (m_BackBufferTarget.name == 0)
    {
        // The window's size is noted only while the back buffer is not on a texture. With a
        // 1280x720 window, moving to a 512x512 texture notes 1280x720, and moving on to a second
        // texture leaves that value alone, so a restore gives 1280x720 back.
        m_WindowSize[0] = m_BackBufferColor.width;
        m_WindowSize[1] = m_BackBufferColor.height;
    }
    else if (framebuffer.name == 0)
    {
        RestoreWindowBackBuffer();
    }
    // A caller may hand in the context's own record, which needs no copy. Null leaves the record
    // as it is.
    if (color != nullptr && color != &m_BackBufferColor)
        m_BackBufferColor = *AsRenderSurfaceGLES(color);
    if (depth != nullptr && depth != &m_BackBufferDepth)
        m_BackBufferDepth = *AsRenderSurfaceGLES(depth);
    // Set after the copies, since these bring along the original surfaces' zero. The mark makes
    // DestroyRenderSurfacePlatform and UpdateRenderSurfacePlatform pass over the records, which
    // borrow their storage.
    m_BackBufferColor.backBuffer = m_BackBufferDepth.backBuffer = 1;
    m_BackBufferColor.colorSurface = 1;
    m_BackBufferDepth.colorSurface = 0;
    if (framebuffer.name != 0)
    {
        m_BackBufferTarget = framebuffer;
        // The key is kept so that ForgetSurface can tell when a surface under the back buffer goes
        // away.
        m_BackBufferKey = key;
    }
    // The back buffer bound now is drawn into where it now stands.
    if (!m_Pending && !m_AppliedRenderTexture)
        ActivateBackBuffer();
}

// Returns the requested and the applied setup to the back buffer without any GL call. The applied
// framebuffer handle may stay stale, because BindApplied reads it only for a render texture.
void FrameBufferGLES::ResetTargetSetups()
{
    m_RequestedKey = BackBufferKey();
    m_Requested = ActiveRenderTargets();
    m_Applied = ActiveRenderTargets();
    m_RequestedRenderTexture = false;
    m_AppliedRenderTexture = false;
    m_Pending = false;
}

// --- Device slots ---

bool GfxDeviceGLES::CreateColorRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format)
{
    if (surface == nullptr)
        return false;
    return CreateColorRenderSurfaceGL(m_Api, m_Textures, *AsRenderSurfaceGLES(surface), format);
}

bool GfxDeviceGLES::CreateDepthRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format)
{
    if (surface == nullptr)
        return false;
    return CreateDepthRenderSurfaceGL(m_Api, m_Textures, *AsRenderSurfaceGLES(surface), format);
}

// The order matters throughout: queued work on the surface is dropped, the setups that use it are
// replaced, each context forgets it, and last its GL objects are deleted.
void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceHandle surface)
{
    if (surface == nullptr || surface->backBuffer != 0)
        return;
    // A queued surface would otherwise be dereferenced by GeneratePendingMipmaps, which can run
    // further down in this very method when the targets are rebound.
    m_PendingMipmaps.erase(std::remove(m_PendingMipmaps.begin(), m_PendingMipmaps.end(), surface),
                           m_PendingMipmaps.end());
    // The requested and the applied targets differ between a SetRenderTargets call and the next
    // bind, so the surface may be in either, both or neither, and each case is handled separately.
    bool requested = m_ActiveTargets.depth == surface;
    for (int32_t i = 0; i < m_ActiveTargets.colorCount && i < 8; ++i)
        requested = requested || m_ActiveTargets.colors[i] == surface;
    FrameBufferGLES* frameBuffer =
        m_Contexts != nullptr && m_Contexts->Current() != nullptr ? &m_Contexts->Current()->FrameBuffer() : nullptr;
    const bool applied = frameBuffer != nullptr && frameBuffer->AppliedUses(surface);
    // The bound targets' store actions go first, while their framebuffer
    // still exists; then the setups that use the surface fall back: the
    // back buffer takes the requested one's place (bound at once when it
    // was the bound one too), else the requested one is bound now.
    if (applied)
        ApplyStoreActions();
    if (requested)
    {
        ORVEX_WARNING("RenderTexture warning: Destroying active render texture. Switching to main context.");
        // One null colour and a null depth select the back buffer. If the surface was requested
        // but not yet bound, replacing the pending request is enough and the bind can wait.
        SetRenderTargets(1, nullptr, nullptr, 0, -1, applied ? kApplyAtOnce : 0);
    }
    else if (applied)
    {
        // The surface is bound but no longer asked for, so applying the pending setup is what
        // takes it out of GL's binding.
        BindActiveTarget();
    }
    if (m_Contexts != nullptr)
        m_Contexts->ForEach(
            [&](GfxContextGLES& context, bool current)
            {
                // Cached framebuffers belong to a context, so each context is visited. The
                // pointers go first, because forgetting the surface may also move the back buffer
                // off a framebuffer that the cache then drops.
                context.FrameBuffer().ForgetSurface(surface);
                context.Framebuffers().OnSurfaceDestroyed(m_Api, surface, current);
            });
    // A back buffer that stood on the surface is the window's again.
    if (frameBuffer != nullptr && !m_RenderTextureActive)
    {
        // ForgetSurface may have changed the default framebuffer, so the device's copy of the
        // handle is read again. It is rebound only if the back buffer is really the bound target;
        // a pending setup will bind itself.
        m_ActiveFramebuffer = frameBuffer->DefaultFramebuffer();
        if (!frameBuffer->IsPending() && !frameBuffer->AppliedIsRenderTexture())
            frameBuffer->ActivateBackBuffer();
    }
    // Comes last, since the store actions and framebuffer clean-up above still work with the
    // surface's GL objects.
    DestroyRenderSurfaceGL(m_Api, m_Textures, *AsRenderSurfaceGLES(surface));
}

void GfxDeviceGLES::SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (m_Contexts == nullptr || m_Contexts->Current() == nullptr)
    {
        GfxDevice::SetBackBufferColorDepthSurface(color, depth);
        return;
    }
    // The device's back-buffer records are the context's: the copy goes
    // there, with the framebuffer of a render texture's surfaces.
    GfxContextGLES& context = *m_Contexts->Current();
    // Tells whether a framebuffer can be built on the surface: it must be a created render surface
    // with a texture or renderbuffer of its own, not a back-buffer record.
    const auto hasStorage = [](RenderSurfaceHandle surface)
    {
        const RenderSurfaceGLES* own = AsRenderSurfaceGLES(surface);
        return surface != nullptr && surface->backBuffer == 0 &&
               (surface->flags & RenderSurfaceBase::kCreateFailed) == 0 &&
               (own->texture != 0 || own->renderbuffer != 0);
    };
    FramebufferKeyGLES key;
    // A name of 0 stands for the window's framebuffer, which SetBackBufferSurfaces takes as "no
    // replacement".
    ContextObjectHandle framebuffer{0, context.Handle()};
    if (hasStorage(color))
    {
        // The colour decides: without colour storage no framebuffer is made, even if the depth has
        // some. A depth without storage is left out of the key and the colour is used alone.
        key.colorCount = 1;
        key.colors[0] = color;
        key.depth = hasStorage(depth) ? depth : nullptr;
        framebuffer = context.Framebuffers().GetOrCreate(m_Api, context.Handle(), key);
    }
    context.FrameBuffer().SetBackBufferSurfaces(color, depth, key, framebuffer);
    // While the back buffer is the active target, the device's handle must follow it. An active
    // render texture keeps its own handle.
    if (!m_RenderTextureActive)
        m_ActiveFramebuffer = context.FrameBuffer().DefaultFramebuffer();
}

void GfxDeviceGLES::UpdateRenderSurfacePlatform(RenderSurfaceHandle surface, TextureID previousId)
{
    if (surface == nullptr || surface->backBuffer != 0)
        return;
    AliasRenderSurfaceGL(m_Textures, *AsRenderSurfaceGLES(surface), previousId);
}

// Asks for a new set of targets. The GL bind normally waits until BindActiveTarget, but the store
// actions of the old targets and the device's record of the active ones are dealt with here.
void GfxDeviceGLES::SetRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                     int32_t mipLevel, int32_t face, uint32_t flags)
{
    colorCount = std::clamp(colorCount, 0, 8);
    // One real surface among the colours and the depth is enough to make this a render texture
    // setup; the back buffer is meant only when they are all null or back-buffer records.
    bool backBuffer = IsBackBufferSurface(depth);
    for (int32_t i = 0; i < colorCount; ++i)
        backBuffer = backBuffer && IsBackBufferSurface(colors != nullptr ? colors[i] : nullptr);
    if (colorCount == 0 && depth == nullptr)
        backBuffer = true;
    if (m_Contexts == nullptr || m_Contexts->Current() == nullptr)
    {
        // Without a current context the targets are just recorded, with no framebuffer, key or
        // pending bind.
        m_ActiveTargets.Set(backBuffer ? 1 : colorCount, backBuffer ? nullptr : colors, backBuffer ? nullptr : depth);
        return;
    }
    GfxContextGLES& context = *m_Contexts->Current();
    FrameBufferGLES& frameBuffer = context.FrameBuffer();
    FramebufferKeyGLES key = FrameBufferGLES::BackBufferKey();
    if (!backBuffer)
    {
        key.colorCount = colorCount;
        for (int32_t i = 0; i < colorCount; ++i)
            key.colors[i] = colors[i];
        key.depth = depth;
        key.mipLevel = mipLevel;
        const RenderSurfaceBase* first = colorCount > 0 ? colors[0] : depth;
        // The face is part of the key only for cubes; others get -1, so that a stray face argument
        // does not make a second framebuffer for the same targets. Face 7 becomes 5 on a cube and
        // -1 on a surface of another dimension.
        key.face = first != nullptr && first->dimension == kDimensionCube ? std::clamp(face, 0, 5) : -1;
        // Likewise the active slice counts only for dimensions 3 to 6 and is 0 elsewhere, which
        // keeps keys of plain surfaces equal whatever slice is set.
        key.slice = first != nullptr && first->dimension >= 3 && first->dimension <= 6 ? GetActiveSlice() : 0;
    }
    // The setup already asked for: nothing to do, unless it is to be bound
    // at once.
    if ((flags & kApplyAtOnce) == 0 && frameBuffer.IsRequested(key))
        return;
    if (m_FrameStats.recording)
        ++m_FrameStats.counters.renderTargetChanges;
    // What the targets bound so far need not keep is invalidated first.
    ApplyStoreActions();
    // The back buffer is recorded as one null colour and a null depth. Readers such as
    // ActiveTargetSize then supply the device's back-buffer records in their place.
    m_ActiveTargets.Set(backBuffer ? 1 : colorCount, backBuffer ? nullptr : colors, backBuffer ? nullptr : depth);
    m_RenderTextureActive = !backBuffer;
    m_ActiveFramebuffer = backBuffer ? frameBuffer.DefaultFramebuffer()
                                     : context.Framebuffers().GetOrCreate(m_Api, context.Handle(), key);
    // Follows the active-target update because it copies m_ActiveTargets and the framebuffer
    // handle just chosen.
    frameBuffer.SetPendingRenderTargets(key, m_ActiveTargets, m_ActiveFramebuffer, !backBuffer);
    if ((flags & kApplyAtOnce) != 0)
        BindActiveTarget();
    UpdatePlaceholderFlags();
    // sRGB writes stay on for the back buffer and for targets with an sRGB
    // colour surface.
    m_TargetIsBackBuffer = backBuffer;
    // One sRGB colour surface is enough. The loop does not run for the back buffer, whose flag is
    // passed separately.
    m_TargetHasSRGB = false;
    for (int32_t i = 0; !backBuffer && i < colorCount; ++i)
        m_TargetHasSRGB = m_TargetHasSRGB || (colors[i] != nullptr && (colors[i]->flags & kSurfaceSRGB) != 0);
    m_State.SetSRGBWrite(m_State.srgbRequested, m_TargetIsBackBuffer, m_TargetHasSRGB);
    // Single-pass stereo starts again on the left eye in a new target.
    if (GetSinglePassStereo() != 0)
        ApplyStereoMode(GetSinglePassStereo());
}

// Marks the contents as not worth keeping. Nothing happens in GL yet: the store mark is used up by
// ApplyStoreActions when the targets are left, the load mark by ApplyLoadActions when the surface
// is next bound.
void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle& surface)
{
    if (surface == nullptr)
        return;
    const GLCaps& caps = GetGraphicsCaps().gl;
    bool active = m_ActiveTargets.depth == surface;
    for (int32_t i = 0; i < m_ActiveTargets.colorCount && i < 8; ++i)
        active = active || m_ActiveTargets.colors[i] == surface;
    // Only an active surface is marked for invalidation, as its framebuffer is the one
    // ApplyStoreActions will bind. For others the mark is cleared.
    surface->storeAction = caps.hasInvalidateFramebuffer && active ? 1 : 0;
    const bool tiled = caps.isPvrGpu || caps.isAdrenoGpu || caps.isMaliGpu || caps.isVivanteGpu;
    // 2 asks for a fresh start at the next bind, which spares a tile GPU from loading the old
    // contents into tile memory.
    surface->loadAction = tiled ? 2 : 0;
}

// Works on whatever framebuffer is bound, so callers bind the right one first. Bit i of the mask
// is colour i: mask 5 lists attachments 0x8CE0 and 0x8CE2. Without GL support it does nothing,
// since invalidation is just a hint.
void GfxDeviceGLES::InvalidateAttachments(bool defaultFramebuffer, uint32_t colorMask, bool depth,
                                          bool depthHasStencil)
{
    if (!GetGraphicsCaps().gl.hasInvalidateFramebuffer || m_Api.gl.glInvalidateFramebuffer == nullptr)
        return;
    // Room for the largest list: eight colours, a depth and a stencil.
    GLenum attachments[10];
    GLsizei count = 0;
    for (GLenum i = 0; i < 8; ++i)
        if ((colorMask & (1u << i)) != 0)
            attachments[count++] = defaultFramebuffer ? kDefaultColor : kColorAttachment0 + i;
    if (depth)
    {
        attachments[count++] = defaultFramebuffer ? kDefaultDepth : kDepthAttachment;
        // A framebuffer object lists its stencil along with the depth regardless of
        // depthHasStencil, as GL ignores attachments that are not there. The flag matters for the
        // default framebuffer alone.
        if (!defaultFramebuffer || depthHasStencil)
            attachments[count++] = defaultFramebuffer ? kDefaultStencil : kStencilAttachment;
    }
    if (count > 0)
        m_Api.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
}

// Invalidates the applied targets that were marked by DiscardContents. It looks at the applied
// targets, not the requested ones, because those are the ones drawn into so far.
void GfxDeviceGLES::ApplyStoreActions()
{
    if (m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return;
    FrameBufferGLES& frameBuffer = m_Contexts->Current()->FrameBuffer();
    const ActiveRenderTargets& applied = frameBuffer.AppliedTargets();
    uint32_t colors = 0;
    for (int32_t i = 0; i < applied.colorCount && i < 8; ++i)
    {
        RenderSurfaceHandle color = applied.colors[i];
        if (color != nullptr && color->storeAction == 1)
        {
            // The mark is used once. Clearing it means that a second call, as when a bound surface
            // is destroyed and the back buffer then requested, finds nothing to do.
            color->storeAction = 0;
            colors |= 1u << i;
        }
    }
    RenderSurfaceHandle depth = applied.depth;
    const bool invalidDepth = depth != nullptr && depth->storeAction == 1;
    if (invalidDepth)
        depth->storeAction = 0;
    // With no marks there is no bind either, which keeps the common switch of targets cheap.
    if (colors == 0 && !invalidDepth)
        return;
    // Another framebuffer may have been bound in between, for a blit or a read, and the
    // invalidation would then hit the wrong contents.
    frameBuffer.BindApplied();
    InvalidateAttachments(!frameBuffer.AppliedIsRenderTexture(), colors, invalidDepth,
                          invalidDepth && AsRenderSurfaceGLES(depth)->hasStencil);
}

void GfxDeviceGLES::ApplyLoadActions()
{
    // Contents not needed: tile GPUs start the targets afresh, by
    // invalidation (Adreno) or a clear (PowerVR and Mali).
    uint32_t colors = 0;
    // The render texture test sits in the loop condition, so load actions are skipped altogether
    // for the back buffer, as with the depth below.
    for (int32_t i = 0; m_RenderTextureActive && i < m_ActiveTargets.colorCount && i < 8; ++i)
    {
        RenderSurfaceHandle color = m_ActiveTargets.colors[i];
        if (color != nullptr && color->loadAction == 2)
        {
            // The mark goes even if neither branch below applies to the GPU, so it cannot take
            // effect at some later bind, after new contents were drawn.
            color->loadAction = 0;
            colors |= 1u << i;
        }
    }
    RenderSurfaceHandle depth = m_RenderTextureActive ? m_ActiveTargets.depth : nullptr;
    const bool freshDepth = depth != nullptr && depth->loadAction == 2;
    if (freshDepth)
        depth->loadAction = 0;
    if (colors == 0 && !freshDepth)
        return;
    const GLCaps& caps = GetGraphicsCaps().gl;
    if (caps.isAdrenoCopy)
    {
        InvalidateAttachments(false, colors, freshDepth, freshDepth && AsRenderSurfaceGLES(depth)->hasStencil);
    }
    else if (caps.isPvrOrMali)
    {
        static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // Colour 0 contributes 1 and a fresh depth contributes 6, so that both together clear with
        // 7. The depth is cleared to 1 and the stencil to 0.
        Clear(((colors & 1u) != 0 ? 1u : 0u) | (freshDepth ? 6u : 0u), kBlack, 1.0f, 0);
    }
}

// Runs when the targets change, when drawing into the queued surfaces is finished; generating
// earlier would build the chain from a half-drawn top level.
void GfxDeviceGLES::GeneratePendingMipmaps()
{
    for (RenderSurfaceHandle surface : m_PendingMipmaps)
    {
        const RenderSurfaceGLES* pending = AsRenderSurfaceGLES(surface);
        // A surface may have lost its texture since it was queued; it is then skipped.
        if (pending->texture != 0)
            m_Api.GenerateMipmap(pending->texture, pending->target);
    }
    m_PendingMipmaps.clear();
}

// Makes GL's bound framebuffer the one the device last asked for. Besides applying a pending
// setup, it is the way that the read, resolve and grab methods put the target back after binding
// framebuffers of their own.
void GfxDeviceGLES::BindActiveTarget()
{
    if (m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return;
    FrameBufferGLES& frameBuffer = m_Contexts->Current()->FrameBuffer();
    // With nothing pending this is a plain rebind: the same targets go on being drawn into, so
    // mipmaps and load actions must not run again.
    if (!frameBuffer.ApplyPendingRenderTargets())
    {
        frameBuffer.BindApplied();
        return;
    }
    // A switch of targets: the surfaces drawn into before it get their
    // mipmaps now, the new ones that want them are queued for the next
    // switch, and contents not needed start afresh.
    GeneratePendingMipmaps();
    for (int32_t i = 0; m_RenderTextureActive && i < m_ActiveTargets.colorCount && i < 8; ++i)
    {
        RenderSurfaceHandle color = m_ActiveTargets.colors[i];
        // Both bits of the mask are needed: flags of 0x80 alone give 0x80, not 0x82, and the
        // surface is not queued. The search keeps a surface from being queued twice.
        if (color != nullptr && color->backBuffer == 0 && (color->flags & kAutoMipmaps) == kAutoMipmaps &&
            AsRenderSurfaceGLES(color)->texture != 0 &&
            std::find(m_PendingMipmaps.begin(), m_PendingMipmaps.end(), color) == m_PendingMipmaps.end())
            m_PendingMipmaps.push_back(color);
    }
    // Comes after the new framebuffer is bound, since the invalidation or clear acts on the bound
    // one.
    ApplyLoadActions();
}

// Colour 0 gives the size, and the depth does when there is no colour. With neither, the size is
// 0x0, and the range checks in ReadbackImage and GrabIntoRenderTexture then refuse any rectangle.
void GfxDeviceGLES::ActiveTargetSize(int32_t& width, int32_t& height) const
{
    const RenderSurfaceHandle color = m_ActiveTargets.Color(0, m_BackBufferColor);
    const RenderSurfaceHandle surface = color != nullptr ? color : m_ActiveTargets.Depth(m_BackBufferDepth);
    width = surface != nullptr ? surface->width : 0;
    height = surface != nullptr ? surface->height : 0;
}

// Returns a framebuffer whose pixels can be read directly. The caller must have a current context
// and must pass the temporary to ReleaseTemporaryResolve afterwards, as this may leave the
// temporary framebuffer bound.
ContextObjectHandle GfxDeviceGLES::ActiveReadSource(TemporaryResolveGLES& temporary)
{
    GfxContextGLES& context = *m_Contexts->Current();
    const ContextObjectHandle source =
        m_RenderTextureActive ? m_ActiveFramebuffer : context.FrameBuffer().DefaultFramebuffer();
    int32_t width = 0;
    int32_t height = 0;
    ActiveTargetSize(width, height);
    const RenderSurfaceHandle color = m_ActiveTargets.Color(0, m_BackBufferColor);
    bool multisampled = false;
    int32_t formatIndex = 3;
    if (m_RenderTextureActive)
    {
        // Only multisampled renderbuffers need the copy. A texture rendered with several samples
        // has been resolved by GL and is read as it is.
        multisampled = color != nullptr && color->samples > 1 && AsRenderSurfaceGLES(color)->renderbuffer != 0;
        if (multisampled)
            formatIndex = m_Api.Translate().GetFormatIndexForRenderTextureFormat(AsRenderSurfaceGLES(color)->format,
                                                                                 false);
    }
    else
    {
        m_Api.BindFramebuffer(false, source);
        multisampled = m_Api.GetInteger(GL_SAMPLES) > 0;
    }
    // The temporary stays empty here. This also covers a format without a table row, for which no
    // texture could be made.
    if (!multisampled || width <= 0 || height <= 0 || formatIndex < 0)
        return source;
    // A multisampled target is read through a single-sampled copy.
    temporary.texture = m_Api.CreateTexture(GL_TEXTURE_2D, formatIndex, 1, width, height, 1);
    temporary.framebuffer = m_Api.GenFramebuffer();
    m_Api.BindFramebuffer(true, temporary.framebuffer);
    m_Api.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, kColorAttachment0, GL_TEXTURE_2D, temporary.texture, 0);
    // A blit from a multisampled to a single-sampled framebuffer averages the samples. It covers
    // the whole target, so rectangles keep their coordinates in the copy.
    m_Api.BlitFramebufferRect(source, 3, temporary.framebuffer, width, height, 0);
    return temporary.framebuffer;
}

// Also called with an empty temporary, when nothing is deleted but the active target is still
// bound again. Callers rely on that rebind in either case.
void GfxDeviceGLES::ReleaseTemporaryResolve(TemporaryResolveGLES& temporary)
{
    if (temporary.framebuffer.name != 0)
        m_Api.DeleteFramebuffer(temporary.framebuffer, ContextObjectHandle{0, temporary.framebuffer.context});
    if (temporary.texture != 0)
        m_Api.DeleteTexture(temporary.texture);
    // Clears the names, so that releasing the same temporary again deletes nothing.
    temporary = TemporaryResolveGLES();
    BindActiveTarget();
}

namespace
{
// Bytes per pixel of a read-back destination format; 0 for formats that are
// not read back.
int32_t ReadbackPixelBytes(int32_t format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        return 1;
    case kTexFormatRGB565:
        return 2;
    case kTexFormatRGB24:
        return 3;
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGRA32:
        return 4;
    case kTexFormatRGBAHalf:
        return 8;
    case kTexFormatARGBFloat:
    case kTexFormatRGBAFloat:
        return 16;
    default:
        return 0;
    }
}

// At ES levels, whether the read framebuffer bound gives its pixels in
// floats: the implementation's colour-read type is a float or half type
// (GL_RGBA with GL_FLOAT is then the pair ES always accepts). Desktop levels
// convert any pair.
bool ReadsFloatsGLES(const ApiGLES& api)
{
    const GLCaps& caps = GetGraphicsCaps().gl;
    if (caps.isDesktopLevel || !caps.hasReadFormatQuery)
        return false;
    constexpr GLenum kImplementationColorReadType = 0x8B9A;
    // The answer belongs to the read framebuffer bound at the moment, so callers bind their source
    // before asking.
    const GLint type = api.GetInteger(kImplementationColorReadType);
    return type == 0x1406 /* GL_FLOAT */ || type == 0x140B /* GL_HALF_FLOAT */ ||
           type == 0x8D61 /* GL_HALF_FLOAT_OES */;
}

bool IsFloatReadback(int32_t format)
{
    // These are the formats WriteFloatReadbackRow writes; the other supported ones go through
    // WriteReadbackRow.
    return format == kTexFormatRGBAHalf || format == kTexFormatARGBFloat || format == kTexFormatRGBAFloat;
}

// One row of 8-bit RGBA pixels into the destination format.
void WriteReadbackRow(const uint8_t* rgba, int32_t width, int32_t format, uint8_t* out)
{
    if (format == kTexFormatRGBA32)
    {
        std::memcpy(out, rgba, static_cast<size_t>(width) * 4);
        return;
    }
    for (int32_t x = 0; x < width; ++x)
    {
        const uint8_t* p = rgba + x * 4;
        switch (format)
        {
        case kTexFormatAlpha8:
            out[x] = p[3];
            break;
        case kTexFormatRGB565:
        {
            // Keeps the top 5, 6 and 5 bits. Red 255, green 128, blue 0 gives 31 << 11 | 32 << 5 |
            // 0, which is 0xFC00.
            const uint16_t packed = static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
            // Copied bytewise because the caller chooses the destination and its pitch, so the
            // address need not be aligned for 16-bit writes.
            std::memcpy(out + x * 2, &packed, 2);
            break;
        }
        case kTexFormatRGB24:
            std::memcpy(out + x * 3, p, 3);
            break;
        case kTexFormatARGB32:
        {
            const uint8_t argb[4] = {p[3], p[0], p[1], p[2]};
            std::memcpy(out + x * 4, argb, 4);
            break;
        }
        default:
        {
            // BGRA32 is what remains here: ReadbackImage has refused unsupported formats and sends
            // the float ones to the other writer.
            const uint8_t bgra[4] = {p[2], p[1], p[0], p[3]};
            std::memcpy(out + x * 4, bgra, 4);
            break;
        }
        }
    }
}

// One row of float RGBA pixels into a half or float destination format.
void WriteFloatReadbackRow(const float* rgba, int32_t width, int32_t format, uint8_t* out)
{
    for (int32_t x = 0; x < width; ++x)
    {
        const float* p = rgba + x * 4;
        if (format == kTexFormatRGBAHalf)
        {
            const Half half[4] = {FloatValueToHalf(p[0]), FloatValueToHalf(p[1]), FloatValueToHalf(p[2]),
                                  FloatValueToHalf(p[3])};
            std::memcpy(out + x * 8, half, sizeof(half));
        }
        else if (format == kTexFormatARGBFloat)
        {
            const float argb[4] = {p[3], p[0], p[1], p[2]};
            std::memcpy(out + x * 16, argb, sizeof(argb));
        }
        else
        {
            // RGBAFloat has the layout of the source pixels, so they are copied unchanged, without
            // clamping.
            std::memcpy(out + x * 16, p, 16);
        }
    }
}
} // namespace

// Reads a rectangle of the active target into the caller's memory, one row at a time through an
// RGBA buffer that is then converted. Returns false without writing anything when the format or
// the rectangle is refused.
bool GfxDeviceGLES::ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* destination,
                                  int32_t destinationPitch, int32_t format)
{
    if (destination == nullptr || m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return false;
    // 8-bit alpha, RGB, RGBA, ARGB, BGRA and 565 destinations, and half and
    // float RGBA (and float ARGB); other formats are not read back.
    const int32_t bytes = ReadbackPixelBytes(format);
    if (bytes == 0)
        return false;
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    ActiveTargetSize(targetWidth, targetHeight);
    // The rectangle must lie wholly inside the target: left 1900 with width 30 ends at 1930 and is
    // refused on a 1920-wide one. The pitch must hold a full row, so 100 RGB24 pixels need at
    // least 300 bytes.
    if (left < 0 || bottom < 0 || width <= 0 || height <= 0 || left + width > targetWidth ||
        bottom + height > targetHeight || destinationPitch < width * bytes)
    {
        ORVEX_ERROR("ReadPixels: the rectangle (%d, %d, %d, %d) lies outside the %dx%d render target", left, bottom,
                    width, height, targetWidth, targetHeight);
        return false;
    }
    // Applies a pending setup first, so that the pixels come from the targets last asked for and
    // m_ActiveFramebuffer is complete with its load actions.
    BindActiveTarget();
    // Half and float targets at ES levels are read in floats only (GL
    // refuses bytes there), narrowed here for 8-bit destinations; float
    // destinations read floats at every desktop level too, and widen bytes
    // of 8-bit targets at ES levels.
    bool floatTarget = false;
    const RenderSurfaceHandle color = m_ActiveTargets.Color(0, m_BackBufferColor);
    if (!GetGraphicsCaps().gl.isDesktopLevel && m_RenderTextureActive && color != nullptr)
    {
        const TranslateGLES& translate = m_Api.Translate();
        const int32_t index = translate.GetFormatIndexForRenderTextureFormat(AsRenderSurfaceGLES(color)->format, false);
        floatTarget = index >= 0 && (translate.GetFormatRecord(index).flags & (kGLFormatFloat | kGLFormatHalf)) != 0;
    }
    const bool wide = IsFloatReadback(format);
    TemporaryResolveGLES temporary;
    const ContextObjectHandle source = ActiveReadSource(temporary);
    m_Api.BindFramebuffer(false, source);
    // Evaluated after the source is bound, since ReadsFloatsGLES asks about the bound read
    // framebuffer. It may well be the temporary copy.
    const bool readFloats = floatTarget || (wide && GetGraphicsCaps().gl.isDesktopLevel) || ReadsFloatsGLES(m_Api);
    m_Api.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Rows come bottom first, as the engine's images keep them.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    // Needed for float reads and also for float destinations filled from bytes; otherwise it stays
    // empty.
    std::vector<float> floats(wide || readFloats ? static_cast<size_t>(width) * 4 : 0);
    for (int32_t y = 0; y < height; ++y)
    {
        // Computed in size_t because the product can exceed 32 bits: 20000 rows of 160000 bytes
        // are 3.2 billion bytes.
        uint8_t* out = destination + static_cast<size_t>(y) * static_cast<size_t>(destinationPitch);
        if (readFloats)
            m_Api.gl.glReadPixels(left, bottom + y, width, 1, GL_RGBA, GL_FLOAT, floats.data());
        else
            m_Api.gl.glReadPixels(left, bottom + y, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        if (wide)
        {
            // Widens bytes to the range 0 to 1: 0 gives 0.0, 51 gives 0.2 and 255 gives 1.0.
            if (!readFloats)
                for (size_t i = 0; i < row.size(); ++i)
                    floats[i] = static_cast<float>(row[i]) / 255.0f;
            WriteFloatReadbackRow(floats.data(), width, format, out);
            continue;
        }
        // Clamps before scaling, since a value over 1 would not fit a byte. 1.7 becomes 255, and
        // 0.5 becomes 127.5, rounded to 128.
        if (readFloats)
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = static_cast<uint8_t>(std::lround(std::clamp(floats[i], 0.0f, 1.0f) * 255.0f));
        WriteReadbackRow(row.data(), width, format, out);
    }
    ReleaseTemporaryResolve(temporary);
    return true;
}

// Copies one colour surface into another through two framebuffers, then returns to the active
// target. Either side may be the back buffer, which uses the default framebuffer instead of a
// cached one.
void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (source == nullptr || destination == nullptr || m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return;
    if (source->colorSurface == 0 || destination->colorSurface == 0)
    {
        ORVEX_ERROR("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    // A multisampled texture (rendered into multisampled, resolved by GL
    // on its own) is read like a renderbuffer.
    const RenderSurfaceGLES* sourceGL = AsRenderSurfaceGLES(source);
    // The source may have a renderbuffer or a texture, but the destination must have a texture,
    // unless it is the back buffer.
    if ((sourceGL->renderbuffer == 0 && sourceGL->texture == 0 && !IsBackBufferSurface(source)) ||
        (AsRenderSurfaceGLES(destination)->texture == 0 && !IsBackBufferSurface(destination)))
    {
        ORVEX_ERROR("RenderTexture: Resolving NULL buffers.");
        return;
    }
    // Earlier writes to the destination have to be finished before the blit draws into it.
    Barriers().IssueBarrierNow(m_Api, SurfaceWriteStamp(destination), kBarrierFramebuffer);
    BindActiveTarget();
    GfxContextGLES& context = *m_Contexts->Current();
    FramebufferKeyGLES from;
    from.colorCount = 1;
    from.colors[0] = source;
    FramebufferKeyGLES to = from;
    to.colors[0] = destination;
    const ContextObjectHandle read = IsBackBufferSurface(source)
                                         ? context.FrameBuffer().DefaultFramebuffer()
                                         : context.Framebuffers().GetOrCreate(m_Api, context.Handle(), from);
    const ContextObjectHandle draw = IsBackBufferSurface(destination)
                                         ? context.FrameBuffer().DefaultFramebuffer()
                                         : context.Framebuffers().GetOrCreate(m_Api, context.Handle(), to);
    // The common size is copied without scaling: a 1024x512 source and a 512x512 destination give
    // a 512x512 blit.
    const int32_t width = std::min(source->width, destination->width);
    const int32_t height = std::min(source->height, destination->height);
    // Read index 3: the source framebuffer's colour attachment 0.
    m_Api.BlitFramebufferRect(read, 3, draw, width, height, 0);
    BindActiveTarget();
}

// The source argument is ignored: the depth comes from the active target, which is the back
// buffer's when no render texture is active.
void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle destination)
{
    if (destination == nullptr || m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return;
    const RenderSurfaceGLES* target = AsRenderSurfaceGLES(destination);
    if (destination->colorSurface != 0 || target->texture == 0 || !GetGraphicsCaps().gl.hasFramebufferBlit)
    {
        ORVEX_ERROR("RenderTexture: the depth can only be resolved into a depth texture");
        return;
    }
    Barriers().IssueBarrierNow(m_Api, SurfaceWriteStamp(destination), kBarrierFramebuffer);
    // The current depth, blitted over the destination's size.
    BindActiveTarget();
    GfxContextGLES& context = *m_Contexts->Current();
    FramebufferKeyGLES to;
    to.depth = destination;
    const ContextObjectHandle read =
        m_RenderTextureActive ? m_ActiveFramebuffer : context.FrameBuffer().DefaultFramebuffer();
    const ContextObjectHandle draw = context.Framebuffers().GetOrCreate(m_Api, context.Handle(), to);
    // The destination's size serves for both sides, so the depth is copied one to one from the
    // source's lower left corner.
    m_Api.BlitFramebufferRect(read, 1, draw, destination->width, destination->height, 1);
    BindActiveTarget();
}

// Copies a rectangle of the active target to the lower left corner of a texture. The ways are
// tried in this order: a direct resolve, a draw with the copy program, a read and upload if GL can
// neither copy nor blit, a blit, and a plain copy. The second surface is ignored.
void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int32_t x, int32_t y,
                                          int32_t width, int32_t height)
{
    if (color == nullptr || m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return;
    const RenderSurfaceGLES* target = AsRenderSurfaceGLES(color);
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    ActiveTargetSize(sourceWidth, sourceHeight);
    // The rectangle must fit the source at its offset, and the texture from its origin.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > sourceWidth || y + height > sourceHeight ||
        width > target->width || height > target->height || target->texture == 0)
    {
        ORVEX_ERROR("GrabIntoRenderTexture: the rectangle (%d, %d, %d, %d) lies outside the %dx%d render target or "
                    "the texture",
                    x, y, width, height, sourceWidth, sourceHeight);
        return;
    }
    BindActiveTarget();
    // A multisampled source grabbed whole into a texture of its own size
    // and format resolves straight into it.
    const RenderSurfaceHandle active = m_ActiveTargets.Color(0, m_BackBufferColor);
    // Saves the temporary copy. All these conditions are needed because a multisampled blit can
    // neither scale nor convert between formats.
    if (m_RenderTextureActive && active != nullptr && active->samples > 1 &&
        AsRenderSurfaceGLES(active)->renderbuffer != 0 && x == 0 && y == 0 && width == sourceWidth &&
        height == sourceHeight && target->width == sourceWidth && target->height == sourceHeight &&
        AsRenderSurfaceGLES(active)->format == target->format)
    {
        GfxContextGLES& context = *m_Contexts->Current();
        FramebufferKeyGLES to;
        to.colorCount = 1;
        to.colors[0] = color;
        const ContextObjectHandle draw = context.Framebuffers().GetOrCreate(m_Api, context.Handle(), to);
        m_Api.BlitFramebufferRect(m_ActiveFramebuffer, 3, draw, width, height, 0);
        BindActiveTarget();
        return;
    }
    TemporaryResolveGLES temporary;
    const ContextObjectHandle source = ActiveReadSource(temporary);
    // The source's format row: the render texture's, or the back buffer's
    // 8-bit RGB(A).
    const TranslateGLES& translate = m_Api.Translate();
    const bool desktop = GetGraphicsCaps().gl.isDesktopLevel;
    int32_t sourceIndex = 3;
    if (m_RenderTextureActive && active != nullptr)
        sourceIndex = translate.GetFormatIndexForRenderTextureFormat(AsRenderSurfaceGLES(active)->format, false);
    else if (!desktop && m_Api.GetInteger(kAlphaBits) == 0)
        sourceIndex = 1;
    const int32_t targetIndex = translate.GetFormatIndexForRenderTextureFormat(target->format, false);
    const bool known = sourceIndex >= 0 && targetIndex >= 0;
    // When a format has no table row, the copy is attempted and GL decides; the draw and the blit
    // are ruled out, as they depend on knowing both rows.
    const bool copies =
        !known || CopyCompatibleGLES(translate.GetFormatRecord(sourceIndex), translate.GetFormatRecord(targetIndex), desktop);
    // The exclusive or leaves the integer bit set when just one side is an integer format, and GL
    // refuses such a blit. Two integer or two non-integer formats leave it 0.
    const bool blits = known && GetGraphicsCaps().gl.hasFramebufferBlit &&
                       ((translate.GetFormatRecord(sourceIndex).flags ^ translate.GetFormatRecord(targetIndex).flags) &
                        kGLFormatInteger) == 0;
    // A sampled 2D source of a non-integer format is drawn into the
    // destination with the copy program (it converts between any such
    // formats and keeps the alpha). sRGB surfaces are copied or blitted,
    // which keep their encoded values as they are.
    // A multisampled source is drawn from its single-sampled copy.
    const RenderSurfaceGLES* sourceSurface =
        m_RenderTextureActive && active != nullptr ? AsRenderSurfaceGLES(active) : nullptr;
    // The single-sampled copy comes first. A source that is neither copied nor a 2D texture gives
    // 0, which rules out the draw.
    const GLuint sourceTexture = temporary.texture != 0 ? temporary.texture
                                 : sourceSurface != nullptr && sourceSurface->target == GL_TEXTURE_2D
                                     ? sourceSurface->texture
                                     : 0;
    const bool draws = known && sourceSurface != nullptr && sourceTexture != 0 && target->target == GL_TEXTURE_2D &&
                       (translate.GetFormatRecord(sourceIndex).flags & kGLFormatInteger) == 0 &&
                       ((active->flags | color->flags) & kSurfaceSRGB) == 0;
    // If the copy program cannot be made, control falls through to the branches below, so the grab
    // still has a way to go on.
    if (draws && CreateBlitProgramGLES(m_Contexts->Current()->CopyProgram(), *this, m_Api, 1, 0))
    {
        GfxContextGLES& context = *m_Contexts->Current();
        FramebufferKeyGLES to;
        to.colorCount = 1;
        to.colors[0] = color;
        m_Api.BindFramebuffer(true, context.Framebuffers().GetOrCreate(m_Api, context.Handle(), to));
        // The source rectangle keeps its offset and the destination starts at 0: a 200x100 grab at
        // (100, 50) goes from {100, 50, 200, 100} into {0, 0, 200, 100}.
        const int32_t from[4] = {x, y, width, height};
        const int32_t into[4] = {0, 0, width, height};
        BlitTextureGLES(context.CopyProgram(), *this, m_Api, sourceWidth, sourceHeight, sourceTexture, GL_TEXTURE_2D,
                        from, into);
        BindActiveTarget();
    }
    else if (!copies && !blits)
    {
        // Neither a copy nor a blit: 8-bit RGBA pixels read and uploaded,
        // where the destination takes them.
        if (targetIndex == translate.GetFormatIndexForRenderTextureFormat(0, false))
        {
            std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
            // Bound before ReadsFloatsGLES is asked, since the answer depends on this framebuffer.
            m_Api.BindFramebuffer(false, source);
            m_Api.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
            if (ReadsFloatsGLES(m_Api))
            {
                // A float source at ES levels: read in floats, narrowed.
                std::vector<float> floats(pixels.size());
                m_Api.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_FLOAT, floats.data());
                for (size_t i = 0; i < pixels.size(); ++i)
                    pixels[i] = static_cast<uint8_t>(std::lround(std::clamp(floats[i], 0.0f, 1.0f) * 255.0f));
            }
            else
            {
                m_Api.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            }
            m_Api.BindTexture(target->texture, target->target);
            m_Api.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            m_Api.gl.glTexSubImage2D(target->target, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        }
        else
        {
            ORVEX_ERROR("Unsupported render texture format :%d", targetIndex);
        }
    }
    else if (!copies)
    {
        // GL cannot copy between the two: a blit converts.
        GfxContextGLES& context = *m_Contexts->Current();
        FramebufferKeyGLES to;
        to.colorCount = 1;
        to.colors[0] = color;
        const ContextObjectHandle draw = context.Framebuffers().GetOrCreate(m_Api, context.Handle(), to);
        const int32_t from[4] = {x, y, width, height};
        const int32_t into[4] = {0, 0, width, height};
        m_Api.BlitFramebuffer(source, 3, draw, ContextObjectHandle{0, context.Handle()}, from, into, 0);
    }
    else
    {
        m_Api.BindFramebuffer(false, source);
        m_Api.BindTexture(target->texture, target->target);
        // Copies from the bound read framebuffer into level 0 of the bound texture, so both binds
        // above must come first.
        m_Api.gl.glCopyTexSubImage2D(target->target, 0, 0, 0, x, y, width, height);
    }
    // Reached by each branch from the draw to the plain copy. It frees the temporary and rebinds
    // the active target, which the framebuffer binds above replaced.
    ReleaseTemporaryResolve(temporary);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name)
{
    // Surfaces whose creation failed have no object to label, and a back-buffer record may hold
    // names that belong to another surface.
    if (surface == nullptr || name == nullptr || surface->backBuffer != 0 ||
        (surface->flags & RenderSurfaceBase::kCreateFailed) != 0)
        return;
    // Label kinds 7 textures, 8 renderbuffers.
    const RenderSurfaceGLES* own = AsRenderSurfaceGLES(surface);
    // The texture is preferred, so a surface that has both a texture and a renderbuffer gets its
    // label on the texture.
    if (own->texture != 0)
        m_Api.ObjectLabel(7, own->texture, -1, name);
    else if (own->renderbuffer != 0)
        m_Api.ObjectLabel(8, own->renderbuffer, -1, name);
}
