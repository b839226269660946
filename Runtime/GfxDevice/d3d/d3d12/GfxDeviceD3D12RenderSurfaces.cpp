// Render surfaces of the Direct3D 12 device: the colour and depth resources
// of render textures, their texture records, and resolves between colour
// surfaces.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11FrameState.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Formats.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PageAllocators.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Textures.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "Runtime/Textures/TextureFormat.h"

using namespace d3d12backend;

namespace
{
constexpr uint32_t kComponentMapping = 0x1688;
constexpr uint32_t kSrvTexture2DMs = 6;
constexpr uint32_t kSrvTexture2DMsArray = 7;
constexpr uint32_t kSrvTexture2DArray = 5;

D3D12RenderSurface* Record(RenderSurfaceHandle surface)
{
    return static_cast<D3D12RenderSurface*>(surface);
}

// The typed view format of a render-texture format; with `srgb` its sRGB
// form where the format has one.
uint32_t GetRenderTextureViewFormat(int32_t renderTextureFormat, bool srgb)
{
    const int32_t format = GetRenderTextureClearFormat(renderTextureFormat);
    if (format < 0)
        return kDxgiUnknown;
    if (srgb)
    {
        if (format == 28) // R8G8B8A8_UNORM
            return 29;
        if (format == static_cast<int32_t>(kDxgiB8G8R8A8Unorm))
            return 91;
    }
    return static_cast<uint32_t>(format);
}

// Resource, depth-stencil view and shader-resource view formats of a depth
// surface.
struct DepthFormats
{
    uint32_t resource;
    uint32_t depthView;
    uint32_t shaderView;
};

DepthFormats GetDepthFormats(int32_t depthFormat, bool comparison)
{
    if (comparison)
        return {39, 40, 41}; // R32_TYPELESS, D32_FLOAT, R32_FLOAT
    if (depthFormat == 1)
        return {53, 55, 56}; // R16_TYPELESS, D16_UNORM, R16_UNORM
    return {19, 20, 21};     // R32G8X24_TYPELESS, D32_FLOAT_S8X24_UINT, R32_FLOAT_X8X24_TYPELESS
}

void ResetSurfaceHead(D3D12RenderSurface& surface, bool color)
{
    surface.textureId = 0;
    surface.width = surface.height = 0;
    surface.depthSlices = 0;
    surface.samples = 1;
    surface.dimension = 2;
    surface.colorSurface = color ? 1 : 0;
    surface.resource = nullptr;
    surface.mipLevel = 0;
    surface.cubeFace = surface.depthSlice = -1;
}
} // namespace

// A render-texture resource on the default heap in state COMMON, named by
// its dimension and sizes (null when the creation failed).
d3d12::Resource* CreateRenderTextureResource(int32_t width, int32_t height, int32_t depth, uint32_t flags,
                                             int32_t dimension, int32_t samples, const d3d12::ClearValue* clear,
                                             int32_t mips, uint32_t format)
{
    d3d12::Device* device = GetD3D12Device();
    if (device == nullptr)
        return nullptr;
    const bool volume = dimension == 3;
    d3d12::ResourceDesc desc = {};
    desc.dimension = volume ? d3d12::kDimensionTexture3D : d3d12::kDimensionTexture2D;
    desc.width = static_cast<uint64_t>(width);
    desc.height = static_cast<uint32_t>(height);
    desc.depthOrArraySize = static_cast<uint16_t>(depth < 1 ? 1 : depth);
    desc.mipLevels = static_cast<uint16_t>(mips < 1 ? 1 : mips);
    desc.format = format;
    desc.sampleDesc = {volume || samples < 1 ? 1u : static_cast<uint32_t>(samples), 0};
    desc.layout = d3d12::kLayoutUnknown;
    desc.flags = flags;
    const d3d12::HeapProperties heap = {d3d12::kHeapTypeDefault, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown, 1,
                                        1};
    void* made = nullptr;
    device->CreateCommittedResource(&heap, d3d12::kHeapFlagNone, &desc, d3d12::kStateCommon, clear, d3d12::kIidResource,
                                    &made);
    d3d12::Resource* resource = static_cast<d3d12::Resource*>(made);
    if (resource == nullptr)
        return nullptr;
    char name[96];
    if (volume)
        std::snprintf(name, sizeof name, "RenderTexture-3D-%dx%dx%d", width, height, depth);
    else
        std::snprintf(name, sizeof name, "RenderTexture-2D-%dx%d", width, height);
    SetD3D12ObjectName(resource, name);
    if (GfxDeviceD3D12* core = GetGfxDeviceD3D12())
        core->GetSubmissionQueue().SetResourceState(resource, kD3D12StateCommon);
    return resource;
}

bool GfxDeviceD3D12Base::CreateColorRenderSurfacePlatform(RenderSurfaceHandle handle, int32_t renderTextureFormat)
{
    if (handle == nullptr || renderTextureFormat < 0 || renderTextureFormat >= kRenderTextureFormatCount ||
        !GetGraphicsCaps().supportsRenderTextureFormat[renderTextureFormat] ||
        GetRenderTextureResourceFormat(renderTextureFormat) < 0)
        return false;
    D3D12RenderSurface& surface = *Record(handle);
    surface.renderTextureFormat = renderTextureFormat;
    surface.mipLevel = 0;
    surface.cubeFace = surface.depthSlice = -1;
    const bool cube = surface.dimension == 4;
    const int32_t slices = cube ? 6 : (surface.depthSlices < 1 ? 1 : surface.depthSlices);
    const bool depthOnly = IsDepthRTFormat(renderTextureFormat);
    uint32_t flags = depthOnly ? 0u : d3d12::kResourceFlagAllowRenderTarget;
    if ((surface.flags & kSurfaceFlagRandomWrite) != 0)
        flags |= d3d12::kResourceFlagAllowUnorderedAccess;
    int32_t mips = 1;
    if ((surface.flags & kSurfaceFlagMipMaps) != 0 && !depthOnly)
        mips = CalculateMipMapCount3D(surface.width, surface.height, surface.dimension == 3 ? slices : 1);
    const bool srgb = (surface.flags & kSurfaceFlagSRGB) != 0;
    const bool multisampled = surface.samples > 1 && surface.dimension != 3;
    if (surface.dimension == 3)
        surface.samples = 1;
    if (surface.resource == nullptr && flags != 0)
    {
        d3d12::ClearValue clear;
        std::memset(&clear, 0, sizeof clear);
        clear.format = static_cast<uint32_t>(GetRenderTextureClearFormat(renderTextureFormat));
        surface.resource = CreateRenderTextureResource(
            surface.width, surface.height, slices, flags, surface.dimension, surface.samples,
            (flags & d3d12::kResourceFlagAllowRenderTarget) != 0 ? &clear : nullptr, mips,
            static_cast<uint32_t>(GetRenderTextureResourceFormat(renderTextureFormat)));
    }
    if (!depthOnly)
    {
        surface.viewDimension = GetRenderTargetViewDimension(surface.dimension, multisampled);
        surface.format = GetRenderTextureViewFormat(renderTextureFormat, srgb);
        surface.linearFormat = GetRenderTextureViewFormat(renderTextureFormat, false);
        surface.srgbWrite = srgb ? 1 : 0;
    }
    if (surface.textureId != 0 && surface.resource != nullptr)
    {
        GfxDeviceD3D12* core = GetGfxDeviceD3D12();
        D3D12TextureRegistry* registry = core != nullptr ? core->GetTextureRegistry() : nullptr;
        if (registry != nullptr)
        {
            d3d12::ShaderResourceViewDesc view;
            std::memset(&view, 0, sizeof view);
            view.format = GetRenderTextureViewFormat(renderTextureFormat, srgb);
            view.viewDimension = GetShaderResourceViewDimension(surface.dimension, multisampled);
            view.shader4ComponentMapping = kComponentMapping;
            if (view.viewDimension == kSrvTexture2DMsArray)
                view.texture2DArray.mipLevels = static_cast<uint32_t>(slices); // the array size of that form
            else if (view.viewDimension != kSrvTexture2DMs)
            {
                view.texture2D.mipLevels = static_cast<uint32_t>(mips);
                if (view.viewDimension == kSrvTexture2DArray)
                    view.texture2DArray.arraySize = static_cast<uint32_t>(slices);
            }
            registry->RegisterSurfaceTexture(surface.textureId, surface.resource, view, D3D12SamplerKey{}, &surface);
        }
    }
    return true;
}

bool GfxDeviceD3D12Base::CreateDepthRenderSurfacePlatform(RenderSurfaceHandle handle, int32_t depthFormat)
{
    if (handle == nullptr)
        return false;
    D3D12RenderSurface& surface = *Record(handle);
    surface.depthFormat = depthFormat;
    const bool comparison = (surface.flags & kSurfaceFlagShadowMap) != 0;
    const DepthFormats formats = GetDepthFormats(depthFormat, comparison);
    surface.dimension = 2;
    surface.mipLevel = 0;
    surface.cubeFace = surface.depthSlice = -1;
    if (depthFormat == 0)
        return true;
    const bool multisampled = surface.samples > 1;
    if (surface.resource == nullptr)
    {
        d3d12::ClearValue clear;
        std::memset(&clear, 0, sizeof clear);
        clear.format = formats.depthView;
        uint32_t flags = d3d12::kResourceFlagAllowDepthStencil;
        if (surface.textureId == 0)
            flags |= d3d12::kResourceFlagDenyShaderResource;
        surface.resource = CreateRenderTextureResource(surface.width, surface.height, 1, flags, 2, surface.samples,
                                                       &clear, 1, formats.resource);
    }
    surface.format = surface.linearFormat = formats.depthView;
    surface.viewDimension = GetDepthStencilViewDimension(multisampled);
    if (surface.textureId != 0 && surface.resource != nullptr)
    {
        GfxDeviceD3D12* core = GetGfxDeviceD3D12();
        D3D12TextureRegistry* registry = core != nullptr ? core->GetTextureRegistry() : nullptr;
        if (registry != nullptr)
        {
            d3d12::ShaderResourceViewDesc view;
            std::memset(&view, 0, sizeof view);
            view.format = formats.shaderView;
            view.viewDimension = GetShaderResourceViewDimension(2, multisampled);
            view.shader4ComponentMapping = kComponentMapping;
            if (!multisampled)
                view.texture2D.mipLevels = 1;
            const D3D12SamplerKey key = MakeSamplerKey(0, 0, 0, 0.0f, comparison ? 2 : 0);
            registry->RegisterSurfaceTexture(surface.textureId, surface.resource, view, key, &surface);
        }
    }
    return true;
}

void GfxDeviceD3D12Base::DestroyRenderSurfacePlatform(RenderSurfaceHandle handle)
{
    if (handle == nullptr)
        return;
    D3D12RenderSurface& surface = *Record(handle);
    // No longer a target of this device.
    D3D12RenderTargetSet& set = m_State.wanted.targets;
    for (int32_t i = 0; i < set.colorCount; ++i)
        if (set.color[i] == handle)
        {
            set.color[i] = nullptr;
            m_State.wanted.incomplete = true;
        }
    if (set.depth == handle)
    {
        set.depth = nullptr;
        m_State.wanted.incomplete = true;
    }
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    if (surface.textureId != 0)
    {
        UnbindTexture(surface.textureId);
        if (core != nullptr && core->GetTextureRegistry() != nullptr)
        {
            TextureRecordD3D12* record = core->GetTextureRegistry()->Find(surface.textureId);
            if (record != nullptr && record->surface == &surface)
                core->GetTextureRegistry()->Delete(surface.textureId);
        }
    }
    if (surface.resource != nullptr)
    {
        if (core != nullptr)
            core->ReleaseAfterFrame(surface.resource);
        else
            surface.resource->Release();
    }
    ResetSurfaceHead(surface, surface.colorSurface != 0);
}

void GfxDeviceD3D12Base::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    const char* refusal = nullptr;
    D3D12RenderSurface* source = Record(sourceHandle);
    D3D12RenderSurface* destination = Record(destinationHandle);
    if (source == nullptr || destination == nullptr || source->colorSurface == 0 || destination->colorSurface == 0)
        refusal = "RenderTexture: Resolving non-color surfaces.";
    else if (source->dimension != destination->dimension)
        refusal = "RenderTexture: Resolving surfaces of different types.";
    else if (source->renderTextureFormat != destination->renderTextureFormat)
        refusal = "RenderTexture: Resolving surfaces of different formats.";
    else if (source->width != destination->width || source->height != destination->height)
        refusal = "RenderTexture: Resolving surfaces of different sizes.";
    if (refusal != nullptr)
    {
        LogMessage(refusal, 0, __FILE__, __LINE__, kLogModeWarning, 0, 0);
        return;
    }
    D3D12CommandList* list = m_CurrentList;
    if (list == nullptr || list->GetList() == nullptr || source->resource == nullptr ||
        destination->resource == nullptr)
        return;
    // The targets are re-recorded at the next draw or clear.
    list->GetRecordedPass().incomplete = true;
    if (source->samples < 2 && destination->samples < 2)
    {
        list->SetResourceState(source->resource, kD3D12StateCopySource);
        list->SetResourceState(destination->resource, kD3D12StateCopyDest);
        list->Begin()->CopyResource(destination->resource, source->resource);
        return;
    }
    list->SetResourceState(source->resource, d3d12::kStateResolveSource);
    list->SetResourceState(destination->resource, d3d12::kStateResolveDest);
    list->Begin()->ResolveSubresource(
        destination->resource, 0, source->resource, 0,
        static_cast<uint32_t>(GetRenderTextureClearFormat(destination->renderTextureFormat)));
}

// A single-sample texture a multisampled surface is resolved into before it
// is read, in state RESOLVE_DEST (null when the creation failed).
d3d12::Resource* CreateResolveTexture(int32_t width, int32_t height, uint32_t format)
{
    d3d12::Device* device = GetD3D12Device();
    if (device == nullptr)
        return nullptr;
    d3d12::ResourceDesc desc = {};
    desc.dimension = d3d12::kDimensionTexture2D;
    desc.width = static_cast<uint64_t>(width);
    desc.height = static_cast<uint32_t>(height);
    desc.depthOrArraySize = 1;
    desc.mipLevels = 1;
    desc.format = format;
    desc.sampleDesc = {1, 0};
    desc.layout = d3d12::kLayoutUnknown;
    const d3d12::HeapProperties heap = {d3d12::kHeapTypeDefault, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown, 1,
                                        1};
    void* made = nullptr;
    device->CreateCommittedResource(&heap, d3d12::kHeapFlagNone, &desc, d3d12::kStateResolveDest, nullptr,
                                    d3d12::kIidResource, &made);
    d3d12::Resource* resource = static_cast<d3d12::Resource*>(made);
    if (resource == nullptr)
        return nullptr;
    char name[64];
    std::snprintf(name, sizeof name, "ResolveTexture-%dx%d", width, height);
    SetD3D12ObjectName(resource, name);
    if (GfxDeviceD3D12* core = GetGfxDeviceD3D12())
        core->GetSubmissionQueue().SetResourceState(resource, d3d12::kStateResolveDest);
    return resource;
}

void GfxDeviceD3D12Base::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int32_t x, int32_t y,
                                               int32_t width, int32_t height)
{
    D3D12RenderSurface* destination = Record(color);
    const D3D12RenderTargetSet& set = m_State.wanted.targets;
    D3D12RenderSurface* source = set.colorCount > 0 ? Record(set.color[0]) : nullptr;
    D3D12CommandList* list = m_CurrentList;
    if (destination == nullptr || source == nullptr || destination->resource == nullptr ||
        source->resource == nullptr || list == nullptr || list->GetList() == nullptr)
        return;
    const d3d12::ResourceDesc from = source->resource->GetDesc();
    const d3d12::ResourceDesc into = destination->resource->GetDesc();
    if (GetDXGIFormatBitsPerPixel(from.format) != GetDXGIFormatBitsPerPixel(into.format))
    {
        Unsupported("GrabIntoRenderTexture between formats of different sizes");
        return;
    }
    // The rectangle inside both the target and the destination.
    const int32_t W = static_cast<int32_t>(from.width), H = static_cast<int32_t>(from.height);
    if (x < 0)
        width += x, x = 0;
    if (y < 0)
        height += y, y = 0;
    width = std::min({width, W - x, static_cast<int32_t>(into.width)});
    height = std::min({height, H - y, static_cast<int32_t>(into.height)});
    if (width <= 0 || height <= 0)
        return;
    d3d12::Resource* resolved = nullptr;
    d3d12::Resource* read = source->resource;
    if (from.sampleDesc.count > 1)
    {
        resolved = CreateResolveTexture(W, H, GetRenderTextureViewFormat(source->renderTextureFormat, false));
        if (resolved == nullptr)
            return;
        list->SetResourceState(source->resource, d3d12::kStateResolveSource);
        list->Begin()->ResolveSubresource(resolved, 0, source->resource, 0,
                                          GetRenderTextureViewFormat(source->renderTextureFormat, false));
        read = resolved;
    }
    list->SetResourceState(read, kD3D12StateCopySource);
    list->SetResourceState(destination->resource, kD3D12StateCopyDest);
    list->GetRecordedPass().incomplete = true;
    const d3d12::Box box = {static_cast<uint32_t>(x),         static_cast<uint32_t>(H - y - height), 0,
                            static_cast<uint32_t>(x + width), static_cast<uint32_t>(H - y),          1};
    d3d12::TextureCopyLocation to = {};
    to.resource = destination->resource;
    to.type = d3d12::kCopySubresourceIndex;
    to.subresourceIndex = 0;
    d3d12::TextureCopyLocation fromLocation = {};
    fromLocation.resource = read;
    fromLocation.type = d3d12::kCopySubresourceIndex;
    fromLocation.subresourceIndex = 0;
    list->Begin()->CopyTextureRegion(&to, 0, 0, 0, &fromLocation, &box);
    if (resolved != nullptr)
    {
        if (GfxDeviceD3D12* core = GetGfxDeviceD3D12())
            core->ReleaseAfterFrame(resolved);
        else
            resolved->Release();
    }
}

namespace
{
// The read-back form of a target's DXGI format: the buffer's format and
// the layout of its pixels; false for formats that are not read.
bool GetReadbackFormat(uint32_t format, uint32_t& readFormat, int32_t& kind)
{
    switch (format)
    {
    case 1: // R32G32B32A32 typeless, float
    case 2:
        readFormat = 2, kind = kReadbackSourceFloat4;
        return true;
    case 9: // R16G16B16A16 typeless, float
    case 10:
        readFormat = 10, kind = kReadbackSourceHalf4;
        return true;
    case 27: // R8G8B8A8 typeless, UNORM, UNORM_SRGB
    case 28:
    case 29:
        readFormat = format == 29 ? 29u : 28u, kind = kReadbackSourceRGBA8;
        return true;
    case 87: // B8G8R8A8 UNORM, typeless, UNORM_SRGB
    case 90:
    case 91:
        readFormat = format == 91 ? 91u : 87u, kind = kReadbackSourceBGRA8;
        return true;
    default:
        return false;
    }
}
} // namespace

bool GfxDeviceD3D12::ReadbackImage(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* destination,
                                   int32_t destinationPitch, int32_t format)
{
    const D3D12RenderTargetSet& set = GetStateBlock().wanted.targets;
    D3D12RenderSurface* target = set.colorCount > 0 ? Record(set.color[0]) : nullptr;
    D3D12CommandList* list = GetCurrentCommandList();
    d3d12::Device* device = GetD3D12Device();
    if (target == nullptr || target->resource == nullptr || destination == nullptr || list == nullptr ||
        list->GetList() == nullptr || device == nullptr)
        return false;
    const d3d12::ResourceDesc desc = target->resource->GetDesc();
    if (desc.dimension != d3d12::kDimensionTexture2D)
        return false;
    const int32_t W = static_cast<int32_t>(desc.width), H = static_cast<int32_t>(desc.height);
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > W || y + height > H)
    {
        LogMessageFormat(__FILE__, __LINE__, kLogModeError, 0,
                         "[d3d12] attempting to ReadPixels outside of RenderTexture bounds! Reading (%i, %i, %i, %i) "
                         "from (%i, %i)",
                         x, y, x + width, y + height, W, H);
        return false;
    }
    uint32_t readFormat = 0;
    int32_t kind = 0;
    if (!GetReadbackFormat(desc.format, readFormat, kind))
        return false;
    d3d12::Resource* resolved = nullptr;
    d3d12::Resource* read = target->resource;
    uint32_t subresource = 0;
    if (desc.sampleDesc.count > 1)
    {
        const uint32_t viewFormat =
            GetRenderTextureViewFormat(target->renderTextureFormat, readFormat == 29u || readFormat == 91u);
        resolved = CreateResolveTexture(W, H, viewFormat);
        if (resolved == nullptr)
            return false;
        list->SetResourceState(target->resource, d3d12::kStateResolveSource);
        list->Begin()->ResolveSubresource(resolved, 0, target->resource, 0, viewFormat);
        read = resolved;
    }
    else if (target->dimension == 4)
    {
        const int32_t face = target->cubeFace < 0 ? 0 : target->cubeFace > 5 ? 5 : target->cubeFace;
        subresource = static_cast<uint32_t>(face) * desc.mipLevels;
    }
    const uint32_t pixelBytes = kind == kReadbackSourceFloat4 ? 16u : kind == kReadbackSourceHalf4 ? 8u : 4u;
    const uint32_t pitch = (static_cast<uint32_t>(width) * pixelBytes + 255u) & ~255u;
    const uint64_t size = static_cast<uint64_t>(pitch) * static_cast<uint32_t>(height);
    d3d12::ResourceDesc bufferDesc = {};
    bufferDesc.dimension = d3d12::kDimensionBuffer;
    bufferDesc.width = size;
    bufferDesc.height = 1;
    bufferDesc.depthOrArraySize = 1;
    bufferDesc.mipLevels = 1;
    bufferDesc.sampleDesc = {1, 0};
    bufferDesc.layout = d3d12::kLayoutRowMajor;
    const d3d12::HeapProperties heap = {d3d12::kHeapTypeReadback, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown, 1,
                                        1};
    void* made = nullptr;
    device->CreateCommittedResource(&heap, d3d12::kHeapFlagNone, &bufferDesc, d3d12::kStateCopyDest, nullptr,
                                    d3d12::kIidResource, &made);
    d3d12::Resource* buffer = static_cast<d3d12::Resource*>(made);
    if (buffer == nullptr)
    {
        if (resolved != nullptr)
            resolved->Release();
        return false;
    }
    list->SetResourceState(read, kD3D12StateCopySource);
    list->GetRecordedPass().incomplete = true;
    const d3d12::Box box = {static_cast<uint32_t>(x),         static_cast<uint32_t>(H - y - height), 0,
                            static_cast<uint32_t>(x + width), static_cast<uint32_t>(H - y),          1};
    d3d12::TextureCopyLocation to = {};
    to.resource = buffer;
    to.type = d3d12::kCopyPlacedFootprint;
    to.placedFootprint = {0, {readFormat, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, pitch}};
    d3d12::TextureCopyLocation from = {};
    from.resource = read;
    from.type = d3d12::kCopySubresourceIndex;
    from.subresourceIndex = subresource;
    list->Begin()->CopyTextureRegion(&to, 0, 0, 0, &from, &box);
    FinishRendering();
    if (resolved != nullptr)
    {
        GetSubmissionQueue().ForgetResourceState(resolved);
        resolved->Release();
    }
    void* data = nullptr;
    const d3d12::Range range = {0, static_cast<size_t>(size)};
    const bool mapped = d3d12::Succeeded(buffer->Map(0, &range, &data)) && data != nullptr;
    if (mapped)
    {
        ReadbackRowsD3D11(static_cast<const uint8_t*>(data), static_cast<int32_t>(pitch), kind, width, height,
                          destination, destinationPitch, format, 0, 0);
        const d3d12::Range written = {0, 0};
        buffer->Unmap(0, &written);
    }
    buffer->Release();
    return mapped;
}
