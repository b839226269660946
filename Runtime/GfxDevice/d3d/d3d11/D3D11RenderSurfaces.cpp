#include "Runtime/GfxDevice/d3d/d3d11/D3D11RenderSurfaces.h"

#include <algorithm>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/GfxDevice/d3d/d3d11/GfxDeviceD3D11.h"

DepthSurfaceFormatsD3D11 GetDepthSurfaceFormatsD3D11(int32_t depthFormat, bool shadowMap, bool sixteenBitShadows,
                                                     int32_t featureLevel)
{
    const bool level10 = featureLevel >= d3d11::kFeatureLevel10_0;
    if (depthFormat == 0)
        return {0, 0, 0};
    if (shadowMap)
    {
        if (sixteenBitShadows || !level10)
            return {d3d11::kFormatR16Typeless, d3d11::kFormatD16Unorm, d3d11::kFormatR16Unorm};
        return {d3d11::kFormatR32Typeless, d3d11::kFormatD32Float, d3d11::kFormatR32Float};
    }
    if (depthFormat == 1)
        return level10
                   ? DepthSurfaceFormatsD3D11{d3d11::kFormatR16Typeless, d3d11::kFormatD16Unorm, d3d11::kFormatR16Unorm}
                   : DepthSurfaceFormatsD3D11{d3d11::kFormatD16Unorm, d3d11::kFormatD16Unorm, d3d11::kFormatD16Unorm};
    return level10 ? DepthSurfaceFormatsD3D11{d3d11::kFormatR32G8X24Typeless, d3d11::kFormatD32FloatS8X24Uint,
                                              d3d11::kFormatR32FloatX8X24Typeless}
                   : DepthSurfaceFormatsD3D11{d3d11::kFormatD24UnormS8Uint, d3d11::kFormatD24UnormS8Uint,
                                              d3d11::kFormatD24UnormS8Uint};
}

uint32_t ChooseSampleCountD3D11(d3d11::Device* device, uint32_t format, uint32_t requested)
{
    for (uint32_t samples = requested; samples > 1 && device != nullptr; samples /= 2)
    {
        uint32_t levels = 0;
        if (d3d11::Succeeded(device->CheckMultisampleQualityLevels(format, samples, &levels)) && levels > 0)
            return samples;
    }
    return 1;
}

d3d11::Texture2D* CreateRenderTexture2DD3D11(const RenderSurfaceBase& surface, int32_t slices, int32_t mips,
                                             uint32_t format, uint32_t bindFlags)
{
    d3d11::Device* device = GetD3D11Device();
    if (device == nullptr)
        return nullptr;
    const uint32_t requested = surface.samples > 1 ? static_cast<uint32_t>(surface.samples) : 1u;
    const uint32_t granted = ChooseSampleCountD3D11(device, format, requested);
    if (granted != requested)
        ORVEX_WARNING("RenderTexture's (%d x %d) anti-aliasing changed from %d to %d due hardware limitations.",
                      surface.width, surface.height, static_cast<int32_t>(requested), static_cast<int32_t>(granted));
    const bool cube = surface.dimension == kSurfaceDimensionCube;
    d3d11::Texture2DDesc desc;
    desc.width = static_cast<uint32_t>(surface.width > 0 ? surface.width : 0);
    desc.height = static_cast<uint32_t>(surface.height > 0 ? surface.height : 0);
    desc.mipLevels = static_cast<uint32_t>(mips > 0 ? mips : 1);
    desc.arraySize = cube ? 6u : static_cast<uint32_t>(slices > 0 ? slices : 1);
    desc.format = format;
    desc.sampleCount = granted;
    desc.usage = d3d11::kUsageDefault;
    desc.bindFlags = bindFlags;
    desc.miscFlags = (cube ? d3d11::kMiscTextureCube : 0u) | (mips > 1 ? d3d11::kMiscGenerateMips : 0u);
    d3d11::Texture2D* texture = nullptr;
    const d3d11::HResult result = device->CreateTexture2D(&desc, nullptr, &texture);
    if (!d3d11::Succeeded(result))
    {
        d3d11::ReleaseAndNull(texture);
        ORVEX_WARNING("D3D11: Failed to create RenderTexture (%d x %d fmt %d aa %i), error 0x%x", surface.width,
                      surface.height, static_cast<int32_t>(format), static_cast<int32_t>(granted),
                      static_cast<uint32_t>(result));
        return nullptr;
    }
    SetD3D11DebugName(texture, "RenderTexture-2D-%dx%d", surface.width, surface.height);
    return texture;
}

bool InitD3D11RenderDepthSurface(RenderDepthSurfaceD3D11& surface, bool sampleOnly)
{
    ReleaseD3D11RenderDepthSurface(surface);
    const int32_t level = GetD3D11Globals().featureLevel;
    const bool level10 = level >= d3d11::kFeatureLevel10_0;
    const DepthSurfaceFormatsD3D11 formats =
        GetDepthSurfaceFormatsD3D11(surface.depthFormat, (surface.flags & kSurfaceFlagShadowMap) != 0, false, level);
    const bool cube = surface.dimension == kSurfaceDimensionCube;
    if (surface.depthFormat == 0 || (cube && !level10))
        return true;
    // A cube depth surface stays a cube only at level 10.0.
    if (surface.dimension != kSurfaceDimension2D && surface.dimension != kSurfaceDimension2DArray &&
        !(cube && level == d3d11::kFeatureLevel10_0))
        surface.dimension = kSurfaceDimension2D;

    const bool makeView = !(sampleOnly && level < d3d11::kFeatureLevel11_0);
    uint32_t bindFlags = makeView ? d3d11::kBindDepthStencil : 0u;
    if (surface.textureId != 0 && level10)
        bindFlags |= d3d11::kBindShaderResource;
    if (bindFlags == 0)
        return true;
    const bool array = surface.dimension == kSurfaceDimension2DArray;
    const int32_t slices = array ? surface.depthSlices : 1;
    surface.texture = CreateRenderTexture2DD3D11(surface, slices, 1, formats.texture, bindFlags);
    if (surface.texture == nullptr)
        return true;
    d3d11::Texture2DDesc made;
    surface.texture->GetDesc(&made);
    const bool multisampled = made.sampleCount >= 2;
    d3d11::Device* device = GetD3D11Device();
    if (makeView)
    {
        d3d11::DepthStencilViewDesc desc;
        desc.format = formats.depthView;
        desc.viewDimension =
            array ? (multisampled ? d3d11::kDsvDimensionTexture2DMSArray : d3d11::kDsvDimensionTexture2DArray)
                  : (multisampled ? d3d11::kDsvDimensionTexture2DMS : d3d11::kDsvDimensionTexture2D);
        desc.arraySize = static_cast<uint32_t>(slices > 0 ? slices : 1);
        if (!d3d11::Succeeded(device->CreateDepthStencilView(surface.texture, &desc, &surface.depthView)))
            d3d11::ReleaseAndNull(surface.depthView);
    }
    if (surface.textureId != 0 && level10)
    {
        d3d11::ShaderResourceViewDesc desc;
        desc.format = formats.shaderView;
        desc.viewDimension =
            array ? (multisampled ? d3d11::kSrvDimensionTexture2DMSArray : d3d11::kSrvDimensionTexture2DArray)
                  : (multisampled ? d3d11::kSrvDimensionTexture2DMS : d3d11::kSrvDimensionTexture2D);
        desc.mipLevels = 1;
        desc.arraySize = static_cast<uint32_t>(slices > 0 ? slices : 1);
        if (!d3d11::Succeeded(device->CreateShaderResourceView(surface.texture, &desc, &surface.view)))
            d3d11::ReleaseAndNull(surface.view);
        SetD3D11DebugName(surface.view, "RenderTexture-SRV-%d-depth-%dx%d", surface.textureId, surface.width,
                          surface.height);
    }
    return true;
}

void ReleaseD3D11RenderDepthSurface(RenderDepthSurfaceD3D11& surface)
{
    d3d11::ReleaseAndNull(surface.depthView);
    d3d11::ReleaseAndNull(surface.view);
    d3d11::ReleaseAndNull(surface.texture);
}

// --- Device operations -------------------------------------------------------

size_t GfxDeviceD3D11::RenderSurfaceStructMemorySize(bool color) const
{
    return color ? NullGfxDevice::RenderSurfaceStructMemorySize(true) : sizeof(RenderDepthSurfaceD3D11);
}

bool GfxDeviceD3D11::CreateDepthRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format)
{
    if (surface == nullptr || surface->colorSurface != 0)
        return false;
    RenderDepthSurfaceD3D11& depth = *static_cast<RenderDepthSurfaceD3D11*>(surface);
    depth.depthFormat = format;
    return InitD3D11RenderDepthSurface(depth, (surface->flags & kSurfaceFlagSampleOnly) != 0);
}

void GfxDeviceD3D11::DestroyRenderSurfacePlatform(RenderSurfaceHandle surface)
{
    if (surface == nullptr || surface->backBuffer != 0)
        return;
    // Nothing stays bound to a surface that goes.
    if (surface == m_ActiveDepth || std::find(m_ActiveColors, m_ActiveColors + 8, surface) != m_ActiveColors + 8)
    {
        ORVEX_ERROR("RenderTexture warning: Destroying active render texture. Switching to backbuffer.");
        RenderSurfaceHandle back = m_BackBufferColor;
        SetRenderTargetsImpl(1, &back, m_BackBufferDepth, 0, 0, true);
    }
    if (surface->colorSurface != 0)
        return;
    ReleaseD3D11RenderDepthSurface(*static_cast<RenderDepthSurfaceD3D11*>(surface));
}

// --- Render targets ----------------------------------------------------------

namespace
{
// The depth-stencil view of a depth surface this device made (back buffers
// hold the base's record, whose views the swap chain owns).
d3d11::DepthStencilView* DepthViewOf(RenderSurfaceHandle surface)
{
    if (surface == nullptr || surface->colorSurface != 0 || surface->backBuffer != 0)
        return nullptr;
    return static_cast<RenderDepthSurfaceD3D11*>(surface)->depthView;
}
} // namespace

RenderSurfaceHandle GfxDeviceD3D11::GetActiveRenderColorSurface(int32_t index) const
{
    RenderSurfaceHandle surface = index >= 0 && index < 8 ? m_ActiveColors[index] : nullptr;
    return surface != nullptr ? surface : m_BackBufferColor;
}

RenderSurfaceHandle GfxDeviceD3D11::GetActiveRenderDepthSurface() const
{
    return m_ActiveDepth != nullptr ? m_ActiveDepth : m_BackBufferDepth;
}

void GfxDeviceD3D11::SetRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                      int32_t mipLevel, int32_t cubeFace, uint32_t flags)
{
    if (SetRenderTargetsImpl(colorCount, colors, depth, mipLevel, cubeFace, (flags & 16u) != 0))
    {
        // The output merger changed: the next blend state is set again.
        m_CurrentBlend = nullptr;
        if (m_SinglePassStereoMode != 0)
            ApplySinglePassStereoMode(m_SinglePassStereoMode);
    }
}

bool GfxDeviceD3D11::SetRenderTargetsImpl(int32_t colorCount, const RenderSurfaceHandle* colors,
                                          RenderSurfaceHandle depth, int32_t mipLevel, int32_t cubeFace, bool force)
{
    d3d11::DeviceContext* context = GetD3D11Globals().context;
    if (context == nullptr)
        return false;
    const int32_t count = colorCount < 0 ? 0 : colorCount > 8 ? 8 : colorCount;
    const int32_t face = cubeFace < 0 ? 0 : cubeFace > 5 ? 5 : cubeFace;
    RenderSurfaceHandle requested[8] = {};
    for (int32_t i = 0; i < count && colors != nullptr; ++i)
        requested[i] = colors[i];
    if (!force && m_TargetsBound && count == m_ActiveColorCount && depth == m_ActiveDepth && mipLevel == m_ActiveMip &&
        face == m_ActiveFace && std::equal(requested, requested + count, m_ActiveColors))
        return false;

    // Colour surfaces get their target views with their render textures;
    // until then a colour slot binds no view.
    d3d11::RenderTargetView* views[8] = {};
    d3d11::DepthStencilView* depthView = DepthViewOf(depth);
    if (m_RandomWriteHighest >= count)
    {
        d3d11::UnorderedAccessView* uavs[kRandomWriteSlotsD3D11] = {};
        uint32_t counts[kRandomWriteSlotsD3D11];
        const int32_t uavCount = m_RandomWriteHighest - count + 1;
        for (int32_t slot = count; slot <= m_RandomWriteHighest; ++slot)
        {
            counts[slot - count] = d3d11::kKeepUavCounter;
            if (m_RandomWriteBuffers[slot] != 0)
            {
                auto found = m_ComputeBuffers.find(m_RandomWriteBuffers[slot]);
                uavs[slot - count] = found != m_ComputeBuffers.end() ? found->second.uav : nullptr;
            }
            else
            {
                auto found = m_ComputeTextures.find(m_RandomWriteTextures[slot]);
                uavs[slot - count] = found != m_ComputeTextures.end() ? found->second.uav : nullptr;
            }
        }
        context->OMSetRenderTargetsAndUnorderedAccessViews(static_cast<uint32_t>(count), views, depthView,
                                                           static_cast<uint32_t>(count),
                                                           static_cast<uint32_t>(uavCount), uavs, counts);
    }
    else
        context->OMSetRenderTargets(static_cast<uint32_t>(count), views, depthView);

    std::copy(views, views + 8, m_AppliedViews);
    m_AppliedViewCount = count;
    m_AppliedDepthView = depthView;
    std::copy(requested, requested + 8, m_ActiveColors);
    m_ActiveColorCount = count;
    m_ActiveDepth = depth;
    m_ActiveMip = mipLevel;
    m_ActiveFace = face;
    m_TargetsBound = true;
    return true;
}

void GfxDeviceD3D11::Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil)
{
    d3d11::DeviceContext* context = GetD3D11Globals().context;
    if (context == nullptr)
        return;
    for (int32_t i = 0; (flags & 1u) != 0 && color != nullptr && i < m_AppliedViewCount; ++i)
    {
        if (m_AppliedViews[i] != nullptr)
            context->ClearRenderTargetView(m_AppliedViews[i], color);
    }
    const uint32_t clear =
        ((flags & 2u) != 0 ? d3d11::kClearDepth : 0u) | ((flags & 4u) != 0 ? d3d11::kClearStencil : 0u);
    if (clear != 0 && m_AppliedDepthView != nullptr)
        context->ClearDepthStencilView(m_AppliedDepthView, clear,
                                       GetGraphicsCaps().usesReversedZBuffer ? 1.0f - depth : depth,
                                       static_cast<uint8_t>(stencil));
}
