// Render surfaces and render targets: colour surfaces as plain (possibly
// multisampled) targets, 2D or cube render textures; depth surfaces as
// depth-stencil surfaces or depth textures in the vendor formats (INTZ,
// DF16); the binding with a shadow of what is bound, the back-buffer
// placeholders, resolves and grabs.

#include <algorithm>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Caps.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"
#include "Runtime/GfxDevice/d3d/d3d9/GfxDeviceD3D9.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Two sets of bits share this enum. The kFlag values are tested against a surface's own flags,
// while kForceRebind belongs to the flags argument of SetRenderTargets.
enum : uint32_t
{
    kFlagMipMaps = 0x2,
    kFlagSRGB = 0x4,
    kFlagShadowMap = 0x8,
    kFlagNoColor = 0x40,
    kFlagAutoMips = 0x80,
    kForceRebind = 1u << 4,
};
// Written to the point size state at the end of ResolveDepthIntoTexture, where the driver takes it
// as a command to copy depth and not as a size.
constexpr uint32_t kRESZCode = 0x7FA05000u;

// An unchecked downcast: the handle must really be a RenderSurfaceD3D9. Null stays null.
RenderSurfaceD3D9* Own(RenderSurfaceHandle surface)
{
    return static_cast<RenderSurfaceD3D9*>(surface);
}

// Counts levels by halving the longer side down to 1: 256 by 64 gives 9, and 5 gives 3 (5, 2, 1).
// Sizes of 1 or less give 1.
int32_t FullMipCount(int32_t width, int32_t height)
{
    int32_t count = 1;
    for (int32_t size = std::max(width, height); size > 1; size /= 2)
        ++count;
    return count;
}

} // namespace

// Walks down from the wanted count to the first one the adapter supports for this format. If 8 is
// asked for and only 4 and 2 work, then 8, 7, 6 and 5 are refused and 4 is returned. A count of 1
// or less ends as no multisampling.
uint32_t GetD3D9BestMultisampleType(int32_t samples, uint32_t format)
{
    D3D9Globals& g = GetD3D9Globals();
    for (int32_t n = samples; n >= 1; --n)
    {
        if (n > 16)
            ORVEX_ERROR("Unknown sample count");
        // A count above 16 ends here at once with no multisampling; it is not lowered to 16.
        if (n > 16 || n < 2)
            return d3d9::kMultiSampleNone;
        if (g.d3d != nullptr &&
            d3d9::Succeeded(g.d3d->CheckDeviceMultiSampleType(
                g.adapter, g.deviceType, format, g.presentationWindowed ? 1 : 0, static_cast<uint32_t>(n), nullptr)))
            return static_cast<uint32_t>(n);
    }
    return d3d9::kMultiSampleNone;
}

// The two main records hold no surface of their own for this lookup: theirs is read from the
// globals on each call, so a replaced back buffer is picked up. The result is borrowed, with no
// reference added, and callers must not release it.
d3d9::Surface* GfxDeviceD3D9::NativeSurfaceOf(const RenderSurfaceD3D9* surface) const
{
    const D3D9BackBufferSurfaces& backBuffer = GetD3D9Globals().backBuffer;
    if (surface == &m_MainColor)
        return backBuffer.mainColor;
    if (surface == &m_MainDepth)
        return backBuffer.mainDepth;
    return surface != nullptr ? surface->surface : nullptr;
}

// Makes either a plain target or a texture that can be both drawn to and sampled. On failure it
// logs, where creation itself was refused, and returns false with the pointer it tried to fill set
// to null.
bool GfxDeviceD3D9::CreateColorRenderSurfacePlatform(RenderSurfaceHandle handle, int32_t format)
{
    d3d9::Device* device = GetD3D9Globals().device;
    // The range test has to stand before the lookup, because format indexes the capability table.
    if (device == nullptr || format < 0 || format >= kRenderTextureFormatCount ||
        !GetGraphicsCaps().supportsRenderTextureFormat[format])
        return false;
    RenderSurfaceD3D9* s = Own(handle);
    s->format = format;
    const uint32_t width = static_cast<uint32_t>(std::max(s->width, 1));
    const uint32_t height = static_cast<uint32_t>(std::max(s->height, 1));
    const D3D9TextureRecord* existing = FindTexture(s->textureId);
    // Without a texture id, or with an id that already has a native texture, the surface becomes a
    // plain target. Only this branch asks for multisampling, since Direct3D 9 textures cannot be
    // multisampled.
    if (s->textureId == 0 || (existing != nullptr && existing->texture != nullptr))
    {
        uint32_t d3dFormat = GetD3D9RenderTextureFormat(format);
        // Direct3D 9 wants a colour target bound even for depth-only drawing. The NULL format
        // fills that place without real storage; where it is not supported, an ordinary 32-bit
        // target does.
        if ((s->flags & kFlagNoColor) != 0)
            d3dFormat = GetD3D9CapsExtra().hasNULL ? d3d9::kFmtNULL : d3d9::kFmtA8R8G8B8;
        const d3d9::HResult result = device->CreateRenderTarget(
            width, height, d3dFormat, GetD3D9BestMultisampleType(s->samples, d3dFormat), 0, 0, &s->surface, nullptr);
        if (!d3d9::Succeeded(result))
        {
            s->surface = nullptr;
            ORVEX_ERROR("RenderTexture creation error: CreateRenderTarget failed [%s]", GetD3D9ErrorString(result));
            return false;
        }
        return true;
    }
    const uint32_t d3dFormat = GetD3D9RenderTextureFormat(format);
    uint32_t usage = d3d9::kUsageRenderTarget;
    // A full chain is made only when mips are wanted and the code fills them: 256 by 256 gets 9
    // levels. Without the mip flag, or for a depth format, there is one.
    int32_t mips = FullMipCount(s->width, s->height);
    if ((s->flags & kFlagMipMaps) == 0 || IsDepthRTFormat(format))
        mips = 1;
    else if ((s->flags & kFlagAutoMips) != 0)
    {
        // With automatic generation the driver keeps the lower levels itself, and Direct3D 9 does
        // not allow more than one level to be requested here.
        usage |= d3d9::kUsageAutoGenMipMap;
        mips = 1;
    }
    d3d9::HResult result = d3d9::kOk;
    if (s->dimension == 2)
    {
        // A 2D texture also keeps its level 0 surface. That surface holds a reference of its own,
        // which is why DestroyRenderSurfacePlatform releases both.
        result = device->CreateTexture(width, height, static_cast<uint32_t>(mips), usage, d3dFormat, d3d9::kPoolDefault,
                                       &s->texture, nullptr);
        if (d3d9::Succeeded(result))
            s->texture->GetSurfaceLevel(0, &s->surface);
        else
            ORVEX_ERROR("RenderTexture creation error: CreateTexture failed [%s]", GetD3D9ErrorString(result));
    }
    else if (s->dimension == 4)
    {
        // A cube has square faces, so only the width counts. No surface is kept; SetRenderTargets
        // fetches the wanted face and mip at each bind.
        result = device->CreateCubeTexture(width, static_cast<uint32_t>(mips), usage, d3dFormat, d3d9::kPoolDefault,
                                           &s->texture, nullptr);
        if (!d3d9::Succeeded(result))
            ORVEX_ERROR("RenderTexture creation error: CreateCubeTexture failed [%s]", GetD3D9ErrorString(result));
    }
    else
    {
        ORVEX_ERROR("RenderTexture creation error: D3D9 only supports 2D or CUBE textures");
        return false;
    }
    if (!d3d9::Succeeded(result))
    {
        s->texture = nullptr;
        return false;
    }
    // Ties the texture to its id so that it can be found by id for sampling; ForgetTexture undoes
    // this.
    if (s->textureId != 0)
        RegisterNativeTexture(s->textureId, s->texture);
    return true;
}

// Three outcomes: a texture id gives a depth texture that shaders can read, format 0 gives no
// surface, and anything else gives a plain depth-stencil surface.
bool GfxDeviceD3D9::CreateDepthRenderSurfacePlatform(RenderSurfaceHandle handle, int32_t depthFormat)
{
    d3d9::Device* device = GetD3D9Globals().device;
    if (device == nullptr)
        return false;
    RenderSurfaceD3D9* s = Own(handle);
    s->format = depthFormat;
    const uint32_t width = static_cast<uint32_t>(std::max(s->width, 1));
    const uint32_t height = static_cast<uint32_t>(std::max(s->height, 1));
    if (s->textureId != 0)
    {
        const D3D9CapsExtra& extra = GetD3D9CapsExtra();
        uint32_t format = 0;
        // Shadow maps take D16. Other depth textures prefer INTZ, which also has stencil, over
        // DF16, which has none.
        if ((s->flags & kFlagShadowMap) != 0)
            format = d3d9::kFmtD16;
        else if (extra.hasINTZ)
            format = d3d9::kFmtINTZ;
        else if (extra.hasDF16)
            format = d3d9::kFmtDF16;
        const d3d9::HResult result = device->CreateTexture(width, height, 1, d3d9::kUsageDepthStencil, format,
                                                           d3d9::kPoolDefault, &s->texture, nullptr);
        if (!d3d9::Succeeded(result))
        {
            s->texture = nullptr;
            ORVEX_ERROR("RenderTexture creation error: CreateTexture failed [%s]", GetD3D9ErrorString(result));
            return false;
        }
        // Kept because a depth bind goes through NativeSurfaceOf, which looks at surface and not
        // at texture.
        s->texture->GetSurfaceLevel(0, &s->surface);
        if (s->textureId != 0)
            RegisterNativeTexture(s->textureId, s->texture);
        return true;
    }
    // No depth was asked for, which counts as success; a later bind then finds no native surface
    // and unbinds depth.
    if (depthFormat == 0)
        return true;
    // Format 1 is 16-bit depth, and every other non-zero value gets 24 bits with stencil.
    const uint32_t format = depthFormat == 1 ? d3d9::kFmtD16 : d3d9::kFmtD24S8;
    // The sample type is looked up for the depth format itself. Direct3D 9 needs colour and depth
    // surfaces that are bound together to have the same sample type.
    const d3d9::HResult result = device->CreateDepthStencilSurface(
        width, height, format, GetD3D9BestMultisampleType(s->samples, format), 0, 1, &s->surface, nullptr);
    if (!d3d9::Succeeded(result))
    {
        s->surface = nullptr;
        ORVEX_ERROR("RenderTexture creation error: CreateDepthStencilSurface failed [%s]", GetD3D9ErrorString(result));
        return false;
    }
    return true;
}

// Takes a texture out of every sampler that holds it. SetRenderTargets calls this before binding
// the texture's surface, because sampling a texture while drawing into it is not allowed.
void GfxDeviceD3D9::UnbindTextureId(TextureID id)
{
    d3d9::Device* device = GetD3D9Globals().device;
    if (id == 0 || device == nullptr)
        return;
    for (int32_t i = 0; i < 36; ++i)
    {
        if (m_BoundTextures[i] != id)
            continue;
        // Slots 0 to 31 map straight to sampler numbers and 32 to 35 to the vertex samplers, so
        // slot 34 is vertex sampler 2.
        device->SetTexture(i < 32 ? static_cast<uint32_t>(i) : d3d9::kVertexTextureSampler0 + (i - 32), nullptr);
        // The slot is marked as holding no known texture, so the shadow no longer claims this id.
        m_BoundTextures[i] = -1;
    }
}

// Unlike UnbindTextureId this touches only the shadow and not the device. It then releases the
// texture and drops its record; an id with no record ends after the first loop.
void GfxDeviceD3D9::ForgetTexture(TextureID id)
{
    for (TextureID& bound : m_BoundTextures)
    {
        if (bound == id)
            bound = -1;
    }
    const auto it = m_Textures.find(id);
    if (it == m_Textures.end())
        return;
    d3d9::ReleaseAndNull(it->second->texture);
    m_TexturePool.Free(it->second);
    // Erased last, because the iterator is still used to release the texture and free the record.
    m_Textures.erase(it);
}

// Gives the handle from the shadow, which for the back buffer is the placeholder and not the real
// record. An index outside 0 to 7, or an unused slot, gives null.
RenderSurfaceHandle GfxDeviceD3D9::GetActiveRenderColorSurface(int32_t index) const
{
    return index >= 0 && index < 8 ? m_BoundColors[index] : nullptr;
}

// Order matters here: the shadow check, placeholders swapped for real records, colours, depth, the
// new shadow, then the sRGB write state that follows from the targets. The shadow keeps handles as
// callers passed them, except for the back buffer.
void GfxDeviceD3D9::SetRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                     int32_t mipLevel, int32_t cubeFace, uint32_t flags)
{
    D3D9Globals& g = GetD3D9Globals();
    colorCount = std::clamp(colorCount, 0, 8);
    // Compares handles, not native surfaces. With the back buffer recorded as placeholders,
    // BindBackBuffer ends here, while BindOwnBackBuffer passes the main records and goes on.
    // kForceRebind gets past this check.
    if ((flags & kForceRebind) == 0 && colorCount == m_BoundColorCount && depth == m_BoundDepth &&
        mipLevel == m_BoundMip && cubeFace == m_BoundFace && std::equal(colors, colors + colorCount, m_BoundColors))
        return;
    d3d9::Device* device = g.device;
    if (device == nullptr)
        return;
    // The first colour alone decides whether this counts as the back buffer.
    const bool toBackBuffer = colorCount > 0 && colors[0] != nullptr && colors[0]->backBuffer != 0;
    if (!toBackBuffer && m_FrameStats.recording)
        ++m_FrameStats.counters.renderTargetChanges;
    // The placeholders stand for the real back buffer.
    RenderSurfaceD3D9* bound[8] = {};
    for (int32_t i = 0; i < colorCount; ++i)
        bound[i] = IsPlaceholder(colors[i]) ? m_RealColor : Own(colors[i]);
    RenderSurfaceD3D9* boundDepth = IsPlaceholder(depth) ? m_RealDepth : Own(depth);

    // Slots left over from a larger earlier binding are emptied: going from 3 targets to 1 clears
    // slots 1 and 2.
    for (int32_t i = colorCount; i < m_BoundColorCount; ++i)
        device->SetRenderTarget(static_cast<uint32_t>(i), nullptr);
    for (int32_t i = 0; i < colorCount; ++i)
    {
        RenderSurfaceD3D9* s = bound[i];
        if (s == nullptr)
        {
            device->SetRenderTarget(static_cast<uint32_t>(i), nullptr);
            continue;
        }
        UnbindTextureId(s->textureId);
        d3d9::Surface* native = nullptr;
        d3d9::HResult result = d3d9::kOk;
        bool fromTexture = false;
        if (s->texture != nullptr)
        {
            const uint32_t mip = static_cast<uint32_t>(std::max(mipLevel, 0));
            // The clamp lets a face of -1, as the back buffer binds pass it, stand for face 0 when
            // the texture is a cube.
            result =
                s->texture->GetType() == d3d9::kRTypeCubeTexture
                    ? s->texture->GetCubeMapSurface(static_cast<uint32_t>(std::clamp(cubeFace, 0, 5)), mip, &native)
                    : s->texture->GetSurfaceLevel(mip, &native);
            // A surface fetched from a texture arrives with a reference that must be released
            // below, once the device holds its own. One from NativeSurfaceOf is only borrowed.
            fromTexture = true;
        }
        else
            native = NativeSurfaceOf(s);
        if (native == nullptr || !d3d9::Succeeded(result))
        {
            // A null surface behind a successful result would log as success, so it is reported as
            // an invalid call.
            ORVEX_ERROR(
                "RenderTexture error: failed to retrieve color surface [%s]",
                GetD3D9ErrorString(native == nullptr && d3d9::Succeeded(result) ? d3d9::kErrInvalidCall : result));
            continue;
        }
        result = device->SetRenderTarget(static_cast<uint32_t>(i), native);
        if (!d3d9::Succeeded(result))
            ORVEX_ERROR("RenderTexture error: failed to set render target [%s]", GetD3D9ErrorString(result));
        if (fromTexture)
            native->Release();
    }
    d3d9::Surface* nativeDepth = NativeSurfaceOf(boundDepth);
    // A non-null native surface implies a non-null boundDepth, so the record can be used without
    // another test.
    if (nativeDepth != nullptr)
    {
        UnbindTextureId(boundDepth->textureId);
        const d3d9::HResult result = device->SetDepthStencilSurface(nativeDepth);
        if (!d3d9::Succeeded(result))
            ORVEX_ERROR("RenderTexture error: failed to set depth stencil [%s]", GetD3D9ErrorString(result));
        g.depthSurfaceBound = true;
        d3d9::SurfaceDesc desc;
        // Clear reads this format to decide about stencil. If the description fails, D16 is
        // assumed, which has no stencil, so the stencil clear is dropped.
        g.boundDepthFormat = d3d9::Succeeded(nativeDepth->GetDesc(&desc)) ? desc.format : d3d9::kFmtD16;
    }
    else
    {
        device->SetDepthStencilSurface(nullptr);
        g.depthSurfaceBound = false;
        g.boundDepthFormat = 0;
    }

    // All eight slots are written, so no stale handle is left beyond colorCount.
    for (int32_t i = 0; i < 8; ++i)
        m_BoundColors[i] = i < colorCount ? colors[i] : nullptr;
    m_BoundColorCount = colorCount;
    m_BoundDepth = depth;
    m_BoundMip = mipLevel;
    m_BoundFace = cubeFace;
    if (toBackBuffer)
    {
        // What was just bound is the back buffer from now on.
        m_RealColor = bound[0];
        m_RealDepth = boundDepth;
        // The shadow now names the placeholders, and later calls that pass them are led back to
        // the two records just stored.
        m_BoundColors[0] = &m_ColorPlaceholder;
        m_BoundDepth = &m_DepthPlaceholder;
    }
    // The colour mask depends on the target.
    m_CurrentBlend = nullptr;

    bool anySRGB = false;
    for (int32_t i = 0; i < colorCount; ++i)
        anySRGB |= colors[i] != nullptr && (colors[i]->flags & kFlagSRGB) != 0;
    // sRGB encoding on write is applied only if it was requested and the target is the back buffer
    // or has the sRGB flag. With the request on, moving from a plain texture to the back buffer
    // changes the applied value from 0 to 1.
    m_State.linearRenderTarget = !anySRGB && !toBackBuffer;
    const int32_t applied = m_State.srgbWriteRequested && !m_State.linearRenderTarget ? 1 : 0;
    if (applied != m_State.srgbWriteApplied)
    {
        SetRS(d3d9::kRsSrgbWriteEnable, static_cast<uint32_t>(applied));
        m_State.srgbWriteApplied = applied;
    }
}

// Changes the shadow only and makes no device call, so the device must already have its own back
// buffer bound. Mip 0 and face -1 are the values BindBackBuffer passes, so a call to it straight
// after this has nothing to do.
void GfxDeviceD3D9::RecordBackBufferBound()
{
    std::fill(std::begin(m_BoundColors), std::end(m_BoundColors), nullptr);
    m_BoundColors[0] = &m_ColorPlaceholder;
    m_BoundColorCount = 1;
    m_BoundDepth = &m_DepthPlaceholder;
    m_BoundMip = 0;
    m_BoundFace = -1;
    m_RealColor = &m_MainColor;
    m_RealDepth = &m_MainDepth;
}

// Binds the device's own main surfaces, whichever records currently stand behind the placeholders.
void GfxDeviceD3D9::BindOwnBackBuffer()
{
    RenderSurfaceHandle color = &m_MainColor;
    SetRenderTargets(1, &color, &m_MainDepth, 0, -1, 0);
}

// Binds whatever m_RealColor and m_RealDepth refer to, which may be another display's surfaces.
void GfxDeviceD3D9::BindBackBuffer()
{
    RenderSurfaceHandle color = &m_ColorPlaceholder;
    SetRenderTargets(1, &color, &m_DepthPlaceholder, 0, -1, 0);
}

void GfxDeviceD3D9::SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
    // Null or a placeholder leaves the current record alone. Storing a placeholder would make it
    // stand for itself, and SetRenderTargets would find no real surface behind it. Nothing is
    // bound here.
    if (color != nullptr && !IsPlaceholder(color))
        m_RealColor = Own(color);
    if (depth != nullptr && !IsPlaceholder(depth))
        m_RealDepth = Own(depth);
}

// A placeholder source is swapped for the real record first, so the copy describes the actual
// surface.
void GfxDeviceD3D9::CopyRenderSurfaceHandle(RenderSurfaceHandle destination, RenderSurfaceHandle source)
{
    if (source == &m_ColorPlaceholder)
        source = m_RealColor;
    else if (source == &m_DepthPlaceholder)
        source = m_RealDepth;
    GfxDevice::CopyRenderSurfaceHandle(destination, source);
}

void GfxDeviceD3D9::DestroyRenderSurfacePlatform(RenderSurfaceHandle handle)
{
    RenderSurfaceD3D9* s = Own(handle);
    if (s == nullptr)
        return;
    const RenderSurfaceD3D9& placeholder = s->colorSurface != 0 ? m_ColorPlaceholder : m_DepthPlaceholder;
    // Catches the records behind the placeholders and also a record that matches a placeholder in
    // these four fields. The reset must come before BindBackBuffer below, or that call would bind
    // the very surface about to be released.
    if (s == m_RealColor || s == m_RealDepth ||
        (s->textureId == placeholder.textureId && s->backBuffer == placeholder.backBuffer &&
         s->colorSurface == placeholder.colorSurface && s->surface == placeholder.surface))
    {
        // The device's own back buffer takes the place of a display's.
        m_RealColor = &m_MainColor;
        m_RealDepth = &m_MainDepth;
    }
    // Compared by handle against the slots in use, so being bound through a placeholder does not
    // count.
    bool bound = handle == m_BoundDepth;
    for (int32_t i = 0; i < m_BoundColorCount; ++i)
        bound |= handle == m_BoundColors[i];
    if (bound)
    {
        ORVEX_WARNING("RenderTexture warning: Destroying active render texture. Switching to main context.");
        if (!(m_BoundColorCount == 1 && m_BoundColors[0] == &m_ColorPlaceholder &&
              m_BoundDepth == &m_DepthPlaceholder && m_BoundMip == 0 && m_BoundFace == -1))
            BindBackBuffer();
        // Whatever else happens, the record is forgotten by the binding.
        for (RenderSurfaceHandle& color : m_BoundColors)
            color = color == handle ? nullptr : color;
        if (m_BoundDepth == handle)
            m_BoundDepth = nullptr;
    }
    // Read before the release, which sets the pointer to null. It makes sure the id is forgotten
    // for any surface that had a texture.
    const bool hadTexture = s->texture != nullptr;
    d3d9::ReleaseAndNull(s->surface);
    d3d9::ReleaseAndNull(s->texture);
    if (hadTexture || s->textureId != 0)
        ForgetTexture(s->textureId);
}

// Copies one whole colour surface onto another; a multisampled source is resolved on the way. The
// first check that fails logs a warning and nothing is copied.
void GfxDeviceD3D9::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    RenderSurfaceD3D9* source = Own(sourceHandle);
    RenderSurfaceD3D9* destination = Own(destinationHandle);
    d3d9::Device* device = GetD3D9Globals().device;
    if (source == nullptr || destination == nullptr || source->colorSurface == 0 || destination->colorSurface == 0)
    {
        // Also reached when either handle is null.
        ORVEX_WARNING("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    d3d9::Surface* from = NativeSurfaceOf(source);
    d3d9::Surface* to = NativeSurfaceOf(destination);
    if (from == nullptr || to == nullptr || device == nullptr)
        ORVEX_WARNING("RenderTexture: Resolving NULL surfaces.");
    else if (source->dimension != destination->dimension)
        ORVEX_WARNING("RenderTexture: Resolving surfaces of different types.");
    else if (source->format != destination->format)
        ORVEX_WARNING("RenderTexture: Resolving surfaces of different formats.");
    else if (source->width != destination->width || source->height != destination->height)
        ORVEX_WARNING("RenderTexture: Resolving surfaces of different sizes.");
    else
        device->StretchRect(from, nullptr, to, nullptr, d3d9::kTexFilterNone);
}

// Uses the RESZ driver extension, which copies the depth surface bound at the time into the
// texture bound at sampler 0. The first handle is therefore ignored, and the source must still be
// bound when this is called.
void GfxDeviceD3D9::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depthHandle)
{
    RenderSurfaceD3D9* depth = Own(depthHandle);
    d3d9::Device* device = GetD3D9Globals().device;
    if (device == nullptr || depth == nullptr)
        return;
    // Cleared first so that the code written at the end is a real change of state.
    SetRS(d3d9::kRsPointSize, 0);
    const TextureBinding binding = {depth->textureId, 0, 0, 0};
    SetTextures(2, 1, &binding);
    uint32_t depthWrites = 0;
    // The current value is read from the device so that it can be put back after the draw.
    device->GetRenderState(d3d9::kRsZWriteEnable, &depthWrites);
    SetRS(d3d9::kRsZWriteEnable, 0);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    // One point at the origin, a vertex of 12 bytes. The draw makes the driver take up the texture
    // binding before the copy is triggered; depth writes are off so that the point leaves the
    // depth alone.
    device->DrawPrimitiveUP(d3d9::kPrimPointList, 1, origin, sizeof(origin));
    SetRS(d3d9::kRsZWriteEnable, depthWrites);
    SetRS(d3d9::kRsPointSize, kRESZCode);
}

// Copies a rectangle of the current target 0 into level 0 of the texture. The whole level is the
// destination, so a rectangle of another size is stretched. The depth handle is not used.
void GfxDeviceD3D9::GrabIntoRenderTexture(RenderSurfaceHandle colorHandle, RenderSurfaceHandle, int32_t x, int32_t y,
                                          int32_t width, int32_t height)
{
    RenderSurfaceD3D9* color = Own(colorHandle);
    d3d9::Device* device = GetD3D9Globals().device;
    if (device == nullptr || color == nullptr || color->texture == nullptr)
        return;
    d3d9::Surface* target = nullptr;
    if (!d3d9::Succeeded(device->GetRenderTarget(0, &target)) || target == nullptr)
        return;
    d3d9::Surface* level = nullptr;
    d3d9::SurfaceDesc desc;
    // The level is fetched only after the description succeeds, so its release belongs inside this
    // block, while target is released on both paths.
    if (d3d9::Succeeded(target->GetDesc(&desc)) && d3d9::Succeeded(color->texture->GetSurfaceLevel(0, &level)))
    {
        const int32_t h = static_cast<int32_t>(desc.height);
        // Flips the bottom-up y: with a target 480 high, y 10 and height 100 give rows 370 to 470.
        const d3d9::Rect rect = {x, h - y - height, x + width, h - y};
        device->StretchRect(target, &rect, level, nullptr, d3d9::kTexFilterNone);
        level->Release();
    }
    target->Release();
}
