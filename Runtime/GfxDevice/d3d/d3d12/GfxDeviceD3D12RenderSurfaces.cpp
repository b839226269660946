// Render surfaces of the Direct3D 12 device: the colour and depth resources
// of render textures, their texture records and per-mip views, resolves
// between colour surfaces, mip generation and grabs with the built-in blit,
// screenshots and read-back.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11FrameState.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Buffers.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Formats.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Memory.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PageAllocators.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Textures.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "Runtime/ObjectModel/Interfaces/VRModuleInterface.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
#include "Runtime/GfxDevice/d3d/d3d12/D3D12BlitPrograms.inc"
}

using namespace d3d12backend;

namespace
{
// Direct3D 12's default mapping, in which red, green, blue and alpha each read their own
// component. The view descriptions in these methods are zeroed before they are filled, so the
// mapping has to be written into each one.
constexpr uint32_t kComponentMapping = 0x1688;
constexpr uint32_t kSrvTexture2DMs = 6;
constexpr uint32_t kSrvTexture2DMsArray = 7;
constexpr uint32_t kSrvTexture2DArray = 5;

// An unchecked downcast from the general handle to this device's record. A null handle stays null,
// so callers test the result or the handle before they use it.
D3D12RenderSurface* Record(RenderSurfaceHandle surface)
{
    return static_cast<D3D12RenderSurface*>(surface);
}

// The typed view format of a render-texture format; with `srgb` its sRGB
// form where the format has one.
uint32_t GetRenderTextureViewFormat(int32_t renderTextureFormat, bool srgb)
{
    // The base is the clear format, which is a typed one, because the resource itself may be
    // typeless and a view may not. With `srgb`, 28 becomes 29 and the BGRA format becomes 91; a
    // format without such a pair, for example a float one, comes back unchanged.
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
    // The resource format is typeless so that the depth-stencil view and the shader view can each
    // read the same bits in a typed format of their own.
    uint32_t resource;
    uint32_t depthView;
    uint32_t shaderView;
};

// The three formats of one row belong to the same typeless family and have to be changed together,
// or one of the views could no longer be made on the resource.
DepthFormats GetDepthFormats(int32_t depthFormat, bool comparison)
{
    // Tested first, so a shadow map gets 32-bit float depth without stencil whatever `depthFormat`
    // asks for, even when it is 1.
    if (comparison)
        return {39, 40, 41}; // R32_TYPELESS, D32_FLOAT, R32_FLOAT
    if (depthFormat == 1)
        return {53, 55, 56}; // R16_TYPELESS, D16_UNORM, R16_UNORM
    // The fallback for the remaining values: 32-bit depth with stencil, whose shader view exposes
    // the depth part.
    return {19, 20, 21};     // R32G8X24_TYPELESS, D32_FLOAT_S8X24_UINT, R32_FLOAT_X8X24_TYPELESS
}

// The per-mip views go back to the view allocator and their array is freed.
void FreeMipViews(D3D12RenderSurface& surface)
{
    // Without a core device the descriptors cannot be handed back, but the array is still freed.
    // Entries without a chunk have nothing to return and are skipped. The pointer and count are
    // cleared at the end, which also lets CreateColorRenderSurfacePlatform build new views, since
    // it does so when the pointer is null.
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    if (core != nullptr && surface.mipViews != nullptr)
        for (int32_t i = 0; i < surface.mipViewCount; ++i)
            if (surface.mipViews[i].chunk != nullptr)
                core->GetViewDescriptorAllocator().Free(surface.mipViews[i]);
    ORVEX_FREE(kMemDynamicArray, surface.mipViews);
    surface.mipViews = nullptr;
    surface.mipViewCount = 0;
}

// One shader-resource view per level but the last, for each face of a cube
// and each slice of an array (every slice gets its mips), face-major.
void CreateMipViews(D3D12RenderSurface& surface, int32_t mips, int32_t slices)
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    d3d12::Device* device = GetD3D12Device();
    // A surface with a single level has nothing to read from when mips are generated. Its array
    // stays null, and both mip generators take that as a reason to return.
    if (core == nullptr || device == nullptr || surface.resource == nullptr || mips < 2)
        return;
    const int32_t faces = surface.dimension == 4 || surface.dimension == 5 || surface.dimension == 6 ? slices : 1;
    const bool sliced = surface.dimension == 4 || surface.dimension == 5 || surface.dimension == 6;
    // The last level is never a source, hence one view fewer than there are levels. A cube with 4
    // levels gets (4 - 1) * 6 = 18 views; a plain or volume texture with 4 levels gets 3.
    const int32_t count = (mips - 1) * faces;
    surface.mipViews = static_cast<ViewDescriptor*>(ORVEX_MALLOC(kMemDynamicArray, sizeof(ViewDescriptor) * count));
    surface.mipViewCount = count;
    for (int32_t face = 0; face < faces; ++face)
        for (int32_t level = 0; level + 1 < mips; ++level)
        {
            // Face 2, level 1 of a 4-level cube lands at 2 * 3 + 1 = 7. GenerateMipsForFace
            // computes the same index, so the two formulas must change together.
            ViewDescriptor& slot = surface.mipViews[face * (mips - 1) + level];
            slot = core->GetViewDescriptorAllocator().Allocate();
            // A slot whose allocation failed keeps its place in the array, so the indices of the
            // views after it still hold.
            if (slot.handle.ptr == 0)
                continue;
            d3d12::ShaderResourceViewDesc view;
            std::memset(&view, 0, sizeof view);
            view.format = GetRenderTextureViewFormat(surface.renderTextureFormat, false);
            view.shader4ComponentMapping = kComponentMapping;
            if (surface.dimension == 3)
            {
                view.viewDimension = 8; // TEXTURE3D
                // Each view is narrowed to exactly one level. That allows the level to be read
                // while the next one of the same resource is being drawn into.
                view.texture3D.mostDetailedMip = static_cast<uint32_t>(level);
                view.texture3D.mipLevels = 1;
            }
            else if (sliced)
            {
                view.viewDimension = kSrvTexture2DArray;
                view.texture2DArray.mostDetailedMip = static_cast<uint32_t>(level);
                view.texture2DArray.mipLevels = 1;
                view.texture2DArray.firstArraySlice = static_cast<uint32_t>(face);
                view.texture2DArray.arraySize = 1;
            }
            else
            {
                view.viewDimension = 4; // TEXTURE2D
                view.texture2D.mostDetailedMip = static_cast<uint32_t>(level);
                view.texture2D.mipLevels = 1;
            }
            device->CreateShaderResourceView(surface.resource, &view, slot.handle);
        }
}

// Puts the head of a record back to the defaults that AllocRenderSurface gives it, so the record
// can be created again. The resource pointer is dropped without a release, so the caller must have
// disposed of the resource before. Flags, formats and mip views are left as they are.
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
    // The caller owns the returned reference. `depth` is the depth of a volume and the slice count
    // of any other texture, and `clear` has to be null unless `flags` allows a render target or a
    // depth stencil, because Direct3D 12 refuses a clear value on other textures.
    d3d12::Device* device = GetD3D12Device();
    if (device == nullptr)
        return nullptr;
    const bool volume = dimension == 3;
    d3d12::ResourceDesc desc = {};
    desc.dimension = volume ? d3d12::kDimensionTexture3D : d3d12::kDimensionTexture2D;
    desc.width = static_cast<uint64_t>(width);
    desc.height = static_cast<uint32_t>(height);
    desc.depthOrArraySize = static_cast<uint16_t>(depth < 1 ? 1 : depth);
    // Zero would ask Direct3D 12 for a full mip chain, so values below 1 are raised to a single
    // level.
    desc.mipLevels = static_cast<uint16_t>(mips < 1 ? 1 : mips);
    desc.format = format;
    // Volume textures cannot be multisampled, so their count is forced to 1 whatever the caller
    // passes.
    desc.sampleDesc = {volume || samples < 1 ? 1u : static_cast<uint32_t>(samples), 0};
    desc.layout = d3d12::kLayoutUnknown;
    desc.flags = flags;
    const d3d12::HeapProperties heap = {d3d12::kHeapTypeDefault, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown, 1,
                                        1};
    // The result code is not looked at: the pointer starts out null, and one that is still null
    // after the call means that the creation failed.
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
    // The queue's record of the state must agree with the state the resource was created in, since
    // later transitions start from it.
    if (GfxDeviceD3D12* core = GetGfxDeviceD3D12())
        core->GetSubmissionQueue().SetResourceState(resource, kD3D12StateCommon);
    return resource;
}

// Fills the record for a colour format, makes the resource if there is none yet, then registers
// the shader view and builds the mip views for surfaces that have a texture id. Size, dimension,
// samples, flags and texture id must already be in the record.
bool GfxDeviceD3D12Base::CreateColorRenderSurfacePlatform(RenderSurfaceHandle handle, int32_t renderTextureFormat)
{
    // The range test comes before the capability lookup because the format is used as an index
    // into that table.
    if (handle == nullptr || renderTextureFormat < 0 || renderTextureFormat >= kRenderTextureFormatCount ||
        !GetGraphicsCaps().supportsRenderTextureFormat[renderTextureFormat] ||
        GetRenderTextureResourceFormat(renderTextureFormat) < 0)
        return false;
    D3D12RenderSurface& surface = *Record(handle);
    surface.renderTextureFormat = renderTextureFormat;
    surface.mipLevel = 0;
    surface.cubeFace = surface.depthSlice = -1;
    const bool cube = surface.dimension == 4;
    // A cube has 6 slices whatever `depthSlices` says. For the other kinds the value is the volume
    // depth or the array size, with 0 raised to 1.
    const int32_t slices = cube ? 6 : (surface.depthSlices < 1 ? 1 : surface.depthSlices);
    const bool depthOnly = IsDepthRTFormat(renderTextureFormat);
    // A depth format gets no render-target flag. Without random write its flags are then 0, and
    // the creation steps below are skipped: the method still returns true, but the surface has no
    // resource. Code that uses a surface must therefore test `resource`.
    uint32_t flags = depthOnly ? 0u : d3d12::kResourceFlagAllowRenderTarget;
    if ((surface.flags & kSurfaceFlagRandomWrite) != 0)
        flags |= d3d12::kResourceFlagAllowUnorderedAccess;
    int32_t mips = 1;
    // Just a volume passes its depth on, because its depth halves from level to level. The slices
    // of an array or cube keep their number on all levels and must not lengthen the chain.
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
        // The VR runtime makes its eye textures itself when it can.
        if ((surface.flags & kSurfaceFlagVREyeTexture) != 0)
            if (VRModuleInterface* vr = GetVRModuleInterface())
            {
                void* made = nullptr;
                // Success needs both a true result and a texture. In any other case `resource`
                // stays null and the ordinary creation below takes over.
                if (vr->CreateEyeRenderSurface(GetD3D12Device(), &surface, nullptr, &made) && made != nullptr)
                {
                    surface.resource = static_cast<d3d12::Resource*>(made);
                    if (GfxDeviceD3D12* core = GetGfxDeviceD3D12())
                        core->GetSubmissionQueue().SetResourceState(surface.resource, kD3D12StateCommon);
                }
            }
    }
    // A resource that is already there, from the VR runtime or from an earlier call, is kept.
    // Calling again then renews the formats and the registration without replacing the texture.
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
        // These describe how the surface is written as a target. `format` follows the sRGB flag
        // while `linearFormat` never does, so a target view can be made with or without the
        // conversion on write.
        surface.viewDimension = GetRenderTargetViewDimension(surface.dimension, multisampled);
        surface.format = GetRenderTextureViewFormat(renderTextureFormat, srgb);
        surface.linearFormat = GetRenderTextureViewFormat(renderTextureFormat, false);
        surface.srgbWrite = srgb ? 1 : 0;
    }
    // A texture id of 0 means that no shader will look the surface up, so neither a shader view
    // nor mip views are made for it.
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
            // The per-dimension parameters share storage. The multisampled array form holds first
            // slice and array size where the array form holds first mip and mip count, so writing
            // `mipLevels` here sets the array size.
            if (view.viewDimension == kSrvTexture2DMsArray)
                view.texture2DArray.mipLevels = static_cast<uint32_t>(slices); // the array size of that form
            else if (view.viewDimension != kSrvTexture2DMs)
            {
                // The mip count sits in the same place in the plain, volume, cube and array forms,
                // so one assignment serves them. A plain multisampled view has no parameters to
                // fill and is left out by the test above.
                view.texture2D.mipLevels = static_cast<uint32_t>(mips);
                if (view.viewDimension == kSrvTexture2DArray)
                    view.texture2DArray.arraySize = static_cast<uint32_t>(slices);
            }
            registry->RegisterSurfaceTexture(surface.textureId, surface.resource, view, D3D12SamplerKey{}, &surface);
        }
        // Views from an earlier call are kept, as the resource they describe is kept too.
        if (surface.mipViews == nullptr)
            CreateMipViews(surface, mips, slices);
    }
    return true;
}

// The depth counterpart of the colour method: typeless resource, typed target view, and a shader
// view when the surface has a texture id. Depth surfaces are plain 2D with one slice and one
// level, so the dimension is overwritten with 2.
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
    // Format 0 stands for no depth buffer at all. The record is valid and the call succeeds, but
    // there is no resource and no view format.
    if (depthFormat == 0)
        return true;
    const bool multisampled = surface.samples > 1;
    if (surface.resource == nullptr)
    {
        d3d12::ClearValue clear;
        std::memset(&clear, 0, sizeof clear);
        // The clear value takes the typed depth format, since Direct3D 12 does not accept a
        // typeless one there.
        clear.format = formats.depthView;
        uint32_t flags = d3d12::kResourceFlagAllowDepthStencil;
        // A surface without a texture id is never sampled, so shader access is denied outright.
        // This is fixed when the resource is made: a texture id given later needs a new resource
        // before a shader view can exist.
        if (surface.textureId == 0)
            flags |= d3d12::kResourceFlagDenyShaderResource;
        surface.resource = CreateRenderTextureResource(surface.width, surface.height, 1, flags, 2, surface.samples,
                                                       &clear, 1, formats.resource);
    }
    // Depth has no sRGB form, so both formats are the same.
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
            // The multisampled view form has no mip fields; the plain one would show no levels at
            // all if the zero from the memset stayed.
            if (!multisampled)
                view.texture2D.mipLevels = 1;
            const D3D12SamplerKey key = MakeSamplerKey(0, 0, 0, 0.0f, comparison ? 2 : 0);
            registry->RegisterSurfaceTexture(surface.textureId, surface.resource, view, key, &surface);
        }
    }
    return true;
}

// Takes the surface out of use from the outside in: first the wanted targets, then the texture
// binding and registry, then the mip views, and the resource last. The record itself survives with
// default values and is freed by DeallocRenderSurface.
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
            // The slot is emptied but `colorCount` stays, so the other targets keep their
            // positions. The incomplete mark makes the next draw record its targets anew instead
            // of relying on the old set.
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
            // The record is deleted only while it still points at this surface. If the id has
            // since been registered for another surface, that registration is left alone.
            if (record != nullptr && record->surface == &surface)
                core->GetTextureRegistry()->Delete(surface.textureId);
        }
    }
    if (surface.colorSurface != 0)
    {
        // The VR runtime is told while the record still holds the resource. It receives the
        // record's address, so the resource pointer is tested afresh afterwards before the
        // release.
        if ((surface.flags & kSurfaceFlagVREyeTexture) != 0 && surface.resource != nullptr)
            if (VRModuleInterface* vr = GetVRModuleInterface())
                vr->DestroyEyeRenderSurface(GetD3D12Device(), &surface);
        FreeMipViews(surface);
    }
    if (surface.resource != nullptr)
    {
        // Commands already recorded may still use the resource, so the release waits for the
        // frame. Without a core device there is no such queue and the reference is dropped at
        // once.
        if (core != nullptr)
            core->ReleaseAfterFrame(surface.resource);
        else
            surface.resource->Release();
    }
    // The kind is read before the call and handed back in, so a colour record stays a colour
    // record.
    ResetSurfaceHead(surface, surface.colorSurface != 0);
}

// Adds one reference to the resource, which whoever asked for it must release again. A surface
// without a resource is left untouched.
void GfxDeviceD3D12Base::RetainRenderSurfaceResource(RenderSurfaceHandle handle)
{
    if (handle != nullptr && Record(handle)->resource != nullptr)
        Record(handle)->resource->AddRef();
}

size_t GfxDeviceD3D12Base::RenderSurfaceStructMemorySize(bool) const
{
    ORVEX_ERROR("d3d12: RenderSurfaceStructMemorySize is not supported.");
    return 0;
}

// The record is raw zeroed memory and no constructor runs. A field whose default is not zero has
// to be set here, and in ResetSurfaceHead too if destroying the surface should restore it.
RenderSurfaceHandle GfxDeviceD3D12Base::AllocRenderSurface(bool color)
{
    void* memory = ORVEX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(D3D12RenderSurface), 16);
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(D3D12RenderSurface));
    D3D12RenderSurface& surface = *static_cast<D3D12RenderSurface*>(memory);
    surface.colorSurface = color ? 1 : 0;
    surface.samples = 1;
    surface.dimension = 2;
    surface.cubeFace = surface.depthSlice = -1;
    return &surface;
}

void GfxDeviceD3D12Base::DeallocRenderSurface(RenderSurfaceHandle handle)
{
    if (handle == nullptr)
        return;
    // The views belong to the surface's GPU objects (destroyed first); the
    // array is the record's own.
    ORVEX_FREE(kMemDynamicArray, Record(handle)->mipViews);
    // The base call comes last because the array's pointer is read out of the record just before.
    GfxDevice::DeallocRenderSurface(handle);
}

// Makes one record describe the same GPU objects as another. The resource pointer and the
// descriptors are copied as values, without a new reference or new descriptors;
// RetainRenderSurfaceResource is the call that adds a reference. Only the array holding the
// descriptors belongs to each record separately.
void GfxDeviceD3D12Base::CopyRenderSurfaceHandle(RenderSurfaceHandle destination, RenderSurfaceHandle source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    D3D12RenderSurface& to = *Record(destination);
    const D3D12RenderSurface& from = *Record(source);
    // Set aside before the memcpy, which would otherwise overwrite the pointer with the source's
    // array and leave two records freeing the same memory.
    ViewDescriptor* own = to.mipViews;
    const int32_t capacity = to.mipViewCount;
    std::memcpy(static_cast<void*>(&to), &from, sizeof to);
    to.mipViews = own;
    to.mipViewCount = 0;
    if (from.mipViewCount <= 0 || from.mipViews == nullptr)
        return;
    // The old array is reused when its last count was large enough. The count doubles as the
    // capacity, so after a copy of 3 views into an array of 6 it reads 3, and a later copy of 6
    // allocates afresh.
    if (own == nullptr || capacity < from.mipViewCount)
    {
        ORVEX_FREE(kMemDynamicArray, own);
        to.mipViews = static_cast<ViewDescriptor*>(
            ORVEX_MALLOC(kMemDynamicArray, sizeof(ViewDescriptor) * static_cast<size_t>(from.mipViewCount)));
    }
    std::copy(from.mipViews, from.mipViews + from.mipViewCount, to.mipViews);
    to.mipViewCount = from.mipViewCount;
}

// Copies or resolves the first level of one colour surface into another of the same dimension,
// format and size. A mismatch logs a warning and leaves both surfaces untouched.
void GfxDeviceD3D12Base::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    const char* refusal = nullptr;
    D3D12RenderSurface* source = Record(sourceHandle);
    D3D12RenderSurface* destination = Record(destinationHandle);
    // The null tests stand at the head of the chain, so the comparisons after them can use both
    // pointers.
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
    // ResolveSubresource needs a multisampled source, so two single-sampled surfaces are copied
    // instead.
    if (source->samples < 2 && destination->samples < 2)
    {
        list->SetResourceState(source->resource, kD3D12StateCopySource);
        list->SetResourceState(destination->resource, kD3D12StateCopyDest);
        // CopyResource copies all subresources and demands identical layouts, mip count included.
        if (source->resource->GetDesc().mipLevels == destination->resource->GetDesc().mipLevels)
        {
            list->Begin()->CopyResource(destination->resource, source->resource);
            return;
        }
        // Resources of different mip chains: the first level alone.
        d3d12::TextureCopyLocation to = {};
        to.resource = destination->resource;
        to.type = d3d12::kCopySubresourceIndex;
        d3d12::TextureCopyLocation from = {};
        from.resource = source->resource;
        from.type = d3d12::kCopySubresourceIndex;
        // The zeroed locations name subresource 0 on both sides, and the null box means the whole
        // of that level.
        list->Begin()->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        return;
    }
    list->SetResourceState(source->resource, d3d12::kStateResolveSource);
    list->SetResourceState(destination->resource, d3d12::kStateResolveDest);
    // The resolve needs a typed format because the resources may be typeless. It is the linear one
    // here, sRGB surfaces included.
    list->Begin()->ResolveSubresource(
        destination->resource, 0, source->resource, 0,
        static_cast<uint32_t>(GetRenderTextureClearFormat(destination->renderTextureFormat)));
    // Reached after a real resolve only, as both copy paths have returned by now. The surface must
    // have mips and ask for automatic ones; -1 is clamped to face 0.
    if ((destination->flags & kSurfaceFlagMipMaps) != 0 && (destination->flags & kSurfaceFlagAutoMips) != 0)
        GenerateMipsForFace(destination, -1);
}

// Makes a single-sampled, one-level texture that starts in the resolve-destination state, so a
// resolve can be recorded into it without a transition. The caller owns it and has to keep it
// alive until the GPU has run the commands that use it.
d3d12::Resource* GfxDeviceD3D12Base::CreateResolveTexture(int32_t width, int32_t height, int32_t renderTextureFormat)
{
    d3d12::Device* device = GetD3D12Device();
    const int32_t format = GetRenderTextureResourceFormat(renderTextureFormat);
    if (device == nullptr || format < 0)
        return nullptr;
    d3d12::ResourceDesc desc = {};
    desc.dimension = d3d12::kDimensionTexture2D;
    desc.width = static_cast<uint64_t>(width);
    desc.height = static_cast<uint32_t>(height);
    desc.depthOrArraySize = 1;
    desc.mipLevels = 1;
    desc.format = static_cast<uint32_t>(format);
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

// Takes a rectangle of the first bound colour target, with `y` counted from the bottom, into the
// destination's first level. A multisampled target is resolved first. Then the pixels are either
// copied or drawn with the blit, depending on the formats. The depth surface is ignored.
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
    // Pixels of equal size are copied as they are; for different sizes the blit shader reads and
    // rewrites them, which converts the format.
    const bool copy = GetDXGIFormatBitsPerPixel(from.format) == GetDXGIFormatBitsPerPixel(into.format);
    const bool srgb = (source->flags & kSurfaceFlagSRGB) != 0;
    // The rectangle inside the target (and, for a copy, the destination).
    const int32_t W = static_cast<int32_t>(from.width), H = static_cast<int32_t>(from.height);
    // The width shrinks by the part left of the edge before `x` is zeroed: x = -10 with width 100
    // becomes x = 0 with width 90. In the other order the amount to cut would be lost.
    if (x < 0)
        width += x, x = 0;
    if (y < 0)
        height += y, y = 0;
    width = std::min(width, W - x);
    height = std::min(height, H - y);
    if (copy)
    {
        // A copy writes pixel for pixel and cannot reach past the destination. The draw scales the
        // rectangle to the whole destination, so it needs no such limit.
        width = std::min(width, static_cast<int32_t>(into.width));
        height = std::min(height, static_cast<int32_t>(into.height));
    }
    if (width <= 0 || height <= 0)
        return;
    d3d12::Resource* resolved = nullptr;
    d3d12::Resource* read = source->resource;
    if (from.sampleDesc.count > 1)
    {
        resolved = CreateResolveTexture(W, H, source->renderTextureFormat);
        if (resolved == nullptr)
            return;
        list->SetResourceState(source->resource, d3d12::kStateResolveSource);
        list->Begin()->ResolveSubresource(resolved, 0, source->resource, 0,
                                          GetRenderTextureViewFormat(source->renderTextureFormat, srgb));
        read = resolved;
    }
    if (copy)
    {
        list->SetResourceState(read, kD3D12StateCopySource);
        list->SetResourceState(destination->resource, kD3D12StateCopyDest);
        list->GetRecordedPass().incomplete = true;
        // Texture rows count from the top, so the rectangle is flipped. With H = 100, y = 10 and
        // height = 30 the box runs from row 60 to row 90.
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
    }
    else if (GfxDeviceD3D12* core = GetGfxDeviceD3D12())
    {
        // A view of the (resolved) target in a temporary descriptor; the
        // draw copies it into the list's page, so it goes back at once.
        ViewDescriptor view = core->GetViewDescriptorAllocator().Allocate();
        if (view.handle.ptr != 0)
        {
            const d3d12::ResourceDesc readDesc = read->GetDesc();
            d3d12::ShaderResourceViewDesc desc;
            std::memset(&desc, 0, sizeof desc);
            desc.format = GetRenderTextureViewFormat(source->renderTextureFormat, srgb);
            desc.shader4ComponentMapping = kComponentMapping;
            desc.viewDimension = readDesc.sampleDesc.count > 1 ? kSrvTexture2DMs : 4u;
            if (readDesc.sampleDesc.count <= 1)
                desc.texture2D.mipLevels = readDesc.mipLevels;
            GetD3D12Device()->CreateShaderResourceView(read, &desc, view.handle);
            list->SetResourceState(read, d3d12::kStatePixelShaderResource);
            // The second pair is the vertical range with the bottom edge first. For H = 100, y =
            // 10 and height = 30 it goes from 0.9 to 0.6, which DrawBlitQuad puts on the lower and
            // upper corners in that order.
            const float rect[4] = {static_cast<float>(x) / W, static_cast<float>(H - y) / H,
                                   static_cast<float>(x + width) / W, static_cast<float>(H - y - height) / H};
            DrawBlitQuad(destination, rect, view.handle);
            core->GetViewDescriptorAllocator().Free(view);
        }
    }
    if (resolved != nullptr)
    {
        // The list still has to read this texture on the GPU, so it is not simply released here.
        ReleaseAfterFrameOrNow(resolved);
    }
}

// --- The built-in blit -------------------------------------------------------

GpuProgram* GfxDeviceD3D12::GetBlitProgram(int32_t program)
{
    // Context devices ask from job threads.
    Mutex::AutoLock lock(m_BlitProgramLock);
    // The flag is set before the attempt, so a failure is not repeated on each blit. Callers then
    // get null for the missing program and skip their pass.
    if (!m_BlitProgramsTried)
    {
        m_BlitProgramsTried = true;
        m_BlitPrograms[0] = CreateGpuProgram(16, kD3D12BlitVertexProgram, sizeof kD3D12BlitVertexProgram, nullptr);
        m_BlitPrograms[1] = CreateGpuProgram(18, kD3D12BlitPixelProgram, sizeof kD3D12BlitPixelProgram, nullptr);
        m_BlitPrograms[2] =
            CreateGpuProgram(18, kD3D12BlitArrayPixelProgram, sizeof kD3D12BlitArrayPixelProgram, nullptr);
        if (!CreateBlitQuadBuffers())
            ORVEX_ERROR("d3d12: the blit quad could not be made.");
    }
    return program >= 0 && program < 3 ? m_BlitPrograms[program] : nullptr;
}

// The tried flag stays set, so GetBlitProgram returns null from here on and does not build the
// programs again.
void GfxDeviceD3D12::DestroyBlitPrograms()
{
    for (GpuProgram*& program : m_BlitPrograms)
        if (program != nullptr)
        {
            DestroyGpuProgram(program);
            program = nullptr;
        }
}

namespace
{
// What a blit pass changes of a device, put back when it ends.
struct SavedDrawState
{
    // The whole state block is copied by value, so whatever a blit changes in it needs no separate
    // entry here. Programs, layouts and the active mip and face live outside the block and are
    // saved on their own.
    D3D12StateBlock state;
    GpuProgram* programs[6];
    const GpuProgramParamLayout* layouts[6];
    int32_t activeMip;
    int32_t activeFace;
};
} // namespace

// Saves the device's draw state and sets up the blit's programs and fixed states. False means that
// nothing was changed or saved, so EndBlitPass must be called after a true result and not after a
// false one. `arrayView` picks the pixel program that reads an array view.
bool GfxDeviceD3D12Base::BeginBlitPass(BlitPassState& saved, bool arrayView)
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    if (core == nullptr || m_CurrentList == nullptr || m_CurrentList->GetList() == nullptr)
        return false;
    GpuProgram* vertex = core->GetBlitProgram(0);
    GpuProgram* pixel = core->GetBlitProgram(arrayView ? 2 : 1);
    const BlitQuadViews& quad = GetBlitQuadViews();
    if (vertex == nullptr || pixel == nullptr || quad.vertices.bufferLocation == 0 || core->GetSamplerCache() == nullptr)
        return false;
    SavedDrawState* copy = ORVEX_NEW(SavedDrawState, kMemGfxDevice);
    copy->state = m_State;
    std::copy(m_Programs, m_Programs + 6, copy->programs);
    std::copy(m_Layouts, m_Layouts + 6, copy->layouts);
    copy->activeMip = m_ActiveMipLevel;
    copy->activeFace = m_ActiveFace;
    // The saved copy lives on the heap behind an untyped pointer, and EndBlitPass deletes it. A
    // pass that is not ended leaks the copy and leaves the blit's state on the device.
    saved.state = copy;
    saved.statsRecording = m_FrameStats.recording;
    // Blits are not the game's draws.
    m_FrameStats.recording = false;
    // Index 1 is the vertex program and 2 the pixel program. The remaining stages are cleared so
    // that none of the interrupted draw's programs takes part in the blit.
    GpuProgram* programs[6] = {nullptr, vertex, pixel, nullptr, nullptr, nullptr};
    SetShadersMainThread(programs, nullptr);
    m_State.blend = nullptr;
    m_State.raster = nullptr;
    m_State.depth = nullptr;
    m_State.stencil = nullptr;
    m_State.renderFlags = 0;
    m_State.rasterOverride = -1;
    m_State.depthBias = m_State.slopeDepthBias = 0.0f;
    m_State.wanted.flags = 0;
    // Goes into the same slot that DrawBlitQuadInto uses for its texture, so the blit does not
    // depend on the sampler left there by the last draw.
    m_State.samplers[1][0] = {-1, core->GetSamplerCache()->GetFixedSlot(1).handle};
    return true;
}

// Draws one quad over the whole of the given mip and face. It relies on the programs and states
// from BeginBlitPass and may run several times within one pass, as mip generation does.
void GfxDeviceD3D12Base::DrawBlitQuadInto(RenderSurfaceHandle target, int32_t mip, int32_t face, int32_t width,
                                          int32_t height, d3d12::CpuDescriptorHandle view,
                                          const d3d12::VertexBufferView& vertices)
{
    RenderSurfaceHandle colors[1] = {target};
    BindRenderTargets(1, colors, nullptr, mip, face);
    SetViewport(Rectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)));
    // The view is given directly as a descriptor, with -1 in place of a texture id, since a
    // single-level view has no id of its own.
    m_State.textures[1][0] = {-1, view, nullptr};
    VertexChannelsInfo layout{};
    ChannelInfo channels[kVertexChannelCount];
    BlitVertexLayout(channels);
    std::memcpy(layout.channels, channels, sizeof channels);
    DrawBufferRange range;
    range.topology = kPrimitiveTriangles;
    // Four corners shared by two triangles make six indices. The shared index buffer serves any
    // vertex buffer that lists its corners in the same order.
    range.indexCount = 6;
    range.vertexCount = 4;
    const BlitQuadViews& quad = GetBlitQuadViews();
    DrawWithBufferViews(&vertices, 1, &quad.indices, &range, 1, GetVertexDeclaration(layout));
    ++m_BlitDraws;
}

void GfxDeviceD3D12Base::EndBlitPass(BlitPassState& saved)
{
    SavedDrawState* copy = static_cast<SavedDrawState*>(saved.state);
    // The programs go back first and the state block after them, so the saved block has the last
    // word over anything that setting the programs changed in it.
    SetShadersMainThread(copy->programs, copy->layouts);
    m_State = copy->state;
    m_ActiveMipLevel = copy->activeMip;
    m_ActiveFace = copy->activeFace;
    m_FrameStats.recording = saved.statsRecording;
    ORVEX_DELETE(copy, kMemGfxDevice);
    saved.state = nullptr;
    // The list holds the blit's targets: the next draw records the wanted ones.
    m_State.wanted.incomplete = true;
    if (m_CurrentList != nullptr)
        m_CurrentList->GetRecordedPass().incomplete = true;
}

// Fills the levels of one face from the top down, each drawn from the level above, which was
// finished in the step before. Volumes and surfaces without mip views are left alone.
void GfxDeviceD3D12Base::GenerateMipsForFace(RenderSurfaceHandle handle, int32_t face)
{
    D3D12RenderSurface* surface = Record(handle);
    if (surface == nullptr || surface->colorSurface == 0 || surface->resource == nullptr ||
        surface->mipViews == nullptr || surface->dimension == 3)
        return;
    const int32_t n = CalculateMipMapCount3D(surface->width, surface->height, 1);
    if (n < 2)
        return;
    // A cube's face is clamped to 0..5, an array's slice to its slices.
    const int32_t last = surface->dimension == 4 ? 5 : surface->mipViewCount / (n - 1) - 1;
    const int32_t f = face < 0 ? 0 : face > last ? last : face;
    if (f < 0 || (f + 1) * (n - 1) > surface->mipViewCount)
        return;
    BlitPassState saved;
    if (!BeginBlitPass(saved, surface->dimension != 2))
        return;
    D3D12CommandList& list = *m_CurrentList;
    // The whole resource becomes a render target first. The loop then moves just the level being
    // read out of that state and back again, so all subresources end in the one state recorded for
    // the resource.
    list.SetResourceState(surface->resource, kD3D12StateRenderTarget);
    const BlitQuadViews& quad = GetBlitQuadViews();
    for (int32_t d = 1; d < n; ++d)
    {
        // Subresources count n levels per face but views only n - 1, hence the two different
        // strides. With n = 4, face 2 and d = 1 the subresource is 2 * 4 + 0 = 8 and the view is 2
        // * 3 + 0 = 6.
        const uint32_t above = static_cast<uint32_t>(f * n + (d - 1));
        const d3d12::CpuDescriptorHandle view = surface->mipViews[f * (n - 1) + (d - 1)].handle;
        list.TransitionSubresource(surface->resource, kD3D12StateRenderTarget, kD3D12StateGenericRead, above);
        // Halving can reach 0 on the short side of an oblong texture, so each side is held at 1 or
        // more: 8x2 at level 3 is 1x1.
        DrawBlitQuadInto(handle, d, f, std::max(surface->width >> d, 1),
                         std::max(surface->height >> d, 1), view, quad.vertices);
        list.TransitionSubresource(surface->resource, kD3D12StateGenericRead, kD3D12StateRenderTarget, above);
    }
    EndBlitPass(saved);
}

// Draws the part of `view` given by `rect` over the destination's whole first level. The view has
// to be a plain 2D one, because the pass is begun with the non-array program.
void GfxDeviceD3D12Base::DrawBlitQuad(RenderSurfaceHandle destination, const float rect[4],
                                      d3d12::CpuDescriptorHandle view)
{
    if (destination == nullptr || m_CurrentList == nullptr)
        return;
    // Four vertices of five floats are 80 bytes, 20 for each. The memory is taken before the pass
    // begins, so a failure here leaves no state to restore.
    const UploadAllocation upload = m_CurrentList->AllocateUpload(80, 16);
    if (upload.cpuAddress == nullptr)
        return;
    const float s0 = rect[0], t0 = rect[1], s1 = rect[2], t1 = rect[3];
    // Position and texture coordinate of the lower left, upper left, upper right and lower right
    // corners. The bottom corners take `t0` and the top ones `t1`, so a caller gives the bottom
    // edge first; the order must fit the shared index buffer.
    const float vertices[20] = {-1, -1, 0, s0, t0, -1, 1, 0, s0, t1, 1, 1, 0, s1, t1, 1, -1, 0, s1, t0};
    std::memcpy(upload.cpuAddress, vertices, sizeof vertices);
    BlitPassState saved;
    if (!BeginBlitPass(saved, false))
        return;
    const d3d12::VertexBufferView buffer = {upload.gpuAddress, 80, 20};
    DrawBlitQuadInto(destination, 0, -1, destination->width, destination->height, view, buffer);
    EndBlitPass(saved);
}

// Finds the surface through its texture record and regenerates its mips. Ids without a record,
// textures that are not render surfaces and surfaces without the mip flag are passed over
// silently.
void GfxDeviceD3D12Base::GenerateMips(TextureID id)
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    D3D12TextureRegistry* registry = core != nullptr ? core->GetTextureRegistry() : nullptr;
    const TextureRecordD3D12* record = registry != nullptr ? registry->Find(id) : nullptr;
    D3D12RenderSurface* surface = record != nullptr ? static_cast<D3D12RenderSurface*>(record->surface) : nullptr;
    if (surface == nullptr || surface->colorSurface == 0 || (surface->flags & kSurfaceFlagMipMaps) == 0 ||
        surface->mipViews == nullptr)
        return;
    // Every face of a cube and every slice of an array.
    const int32_t levels = CalculateMipMapCount3D(surface->width, surface->height, 1);
    // The test for more than one level also guards the division. A 4-level cube has 18 views, and
    // 18 / 3 gives its 6 faces.
    const int32_t faces = levels > 1 ? surface->mipViewCount / (levels - 1) : 0;
    if (surface->dimension == 2)
        GenerateMipsForFace(surface, -1);
    else
        for (int32_t face = 0; face < faces; ++face)
            GenerateMipsForFace(surface, face);
}

namespace
{
// The read-back form of a target's DXGI format: the buffer's format and
// the layout of its pixels; false for formats that are not read.
bool GetReadbackFormat(uint32_t format, uint32_t& readFormat, int32_t& kind)
{
    // Typeless formats are given a typed one, because the buffer's footprint is described with a
    // typed format. sRGB formats keep their sRGB form, and the outputs stay unset when the result
    // is false.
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

// Copies a rectangle of the first bound colour target into a new read-back buffer and waits for
// the GPU. `y` counts from the bottom. The caller gets a buffer that is ready to map and must
// release it; `pitch` and `kind` describe its rows. Null means that nothing could be read.
d3d12::Resource* GfxDeviceD3D12::CopyTargetRectangle(int32_t x, int32_t y, int32_t width, int32_t height,
                                                     bool screenshot, uint32_t& pitch, int32_t& kind)
{
    const D3D12RenderTargetSet& set = GetStateBlock().wanted.targets;
    D3D12RenderSurface* target = set.colorCount > 0 ? Record(set.color[0]) : nullptr;
    D3D12CommandList* list = GetCurrentCommandList();
    d3d12::Device* device = GetD3D12Device();
    if (target == nullptr || target->resource == nullptr || list == nullptr || list->GetList() == nullptr ||
        device == nullptr)
        return nullptr;
    const d3d12::ResourceDesc desc = target->resource->GetDesc();
    if (desc.dimension != d3d12::kDimensionTexture2D)
        return nullptr;
    // The bound mip level is the one read (and its size the bounds).
    const int32_t mip = set.mipLevel <= 0 || desc.sampleDesc.count > 1 ? 0
                        : set.mipLevel >= desc.mipLevels          ? desc.mipLevels - 1
                                                                  : set.mipLevel;
    const int32_t W = std::max(static_cast<int32_t>(desc.width >> mip), 1);
    const int32_t H = std::max(static_cast<int32_t>(desc.height >> mip), 1);
    // A rectangle that sticks out is refused with an error, not clipped as in
    // GrabIntoRenderTexture, since the caller's memory is laid out for the full size.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > W || y + height > H)
    {
        LogMessageFormat(__FILE__, __LINE__, kLogModeError, 0,
                         "[d3d12] attempting to ReadPixels outside of RenderTexture bounds! Reading (%i, %i, %i, %i) "
                         "from (%i, %i)",
                         x, y, x + width, y + height, W, H);
        return nullptr;
    }
    uint32_t readFormat = 0;
    if (!GetReadbackFormat(desc.format, readFormat, kind))
        return nullptr;
    // Screenshots take 8-bit targets only, sRGB ones read as they are stored.
    if (screenshot)
    {
        // Of the BGRA formats just 87 passes; the typeless and sRGB ones are refused. For RGBA the
        // three variants pass and are read as 28.
        if (kind != kReadbackSourceRGBA8 && !(kind == kReadbackSourceBGRA8 && desc.format == 87))
            return nullptr;
        readFormat = kind == kReadbackSourceRGBA8 ? 28u : 87u;
    }
    d3d12::Resource* resolved = nullptr;
    d3d12::Resource* read = target->resource;
    uint32_t subresource = 0;
    if (desc.sampleDesc.count > 1)
    {
        const uint32_t viewFormat = GetRenderTextureViewFormat(
            target->renderTextureFormat, !screenshot && (readFormat == 29u || readFormat == 91u));
        resolved = CreateResolveTexture(W, H, target->renderTextureFormat);
        if (resolved == nullptr)
            return nullptr;
        list->SetResourceState(target->resource, d3d12::kStateResolveSource);
        list->Begin()->ResolveSubresource(resolved, 0, target->resource, 0, viewFormat);
        read = resolved;
    }
    else
    {
        // A cube's face or an array's slice.
        const int32_t slice = target->dimension == 4 ? (set.face < 0 ? 0 : set.face > 5 ? 5 : set.face)
                              : set.face > 0 && set.face < desc.depthOrArraySize ? set.face
                                                                                 : 0;
        // Subresources run through the levels of one slice before the next: slice 2, level 1 of a
        // 4-level texture is 2 * 4 + 1 = 9.
        subresource = static_cast<uint32_t>(slice) * desc.mipLevels + static_cast<uint32_t>(mip);
    }
    const uint32_t pixelBytes = kind == kReadbackSourceFloat4 ? 16u : kind == kReadbackSourceHalf4 ? 8u : 4u;
    // Direct3D 12 wants the rows of a placed footprint on 256-byte steps. A row of 100 four-byte
    // pixels is 400 bytes and is padded to 512, so readers must step by `pitch` and not by the
    // width.
    pitch = (static_cast<uint32_t>(width) * pixelBytes + 255u) & ~255u;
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
    // A resource on a read-back heap has to be created in the copy-destination state and stays in
    // it, so no transition is recorded for the buffer.
    device->CreateCommittedResource(&heap, d3d12::kHeapFlagNone, &bufferDesc, d3d12::kStateCopyDest, nullptr,
                                    d3d12::kIidResource, &made);
    d3d12::Resource* buffer = static_cast<d3d12::Resource*>(made);
    if (buffer == nullptr)
    {
        if (resolved != nullptr)
        {
            GetSubmissionQueue().ForgetResourceState(resolved);
            resolved->Release();
        }
        return nullptr;
    }
    list->SetResourceState(read, kD3D12StateCopySource);
    list->GetRecordedPass().incomplete = true;
    // The same flip as in the grab, from rows counted at the bottom to rows counted at the top,
    // but with the height of the bound mip level.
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
    // The wait makes the buffer's contents valid for the CPU. It also means that the GPU is done
    // with the resolve texture, which can therefore be released right below. The price is a full
    // stall on each read.
    SubmitAndWaitForGpu();
    if (resolved != nullptr)
    {
        // Forgotten before the release, because a later resource could be given the same address
        // and would then inherit a state that is not its own.
        GetSubmissionQueue().ForgetResourceState(resolved);
        resolved->Release();
    }
    return buffer;
}

// Reads a rectangle through a temporary buffer and converts its rows into the caller's memory. It
// returns false, with `destination` unwritten, when the copy or the mapping fails.
bool GfxDeviceD3D12::ReadTargetRows(int32_t x, int32_t y, int32_t width, int32_t height, bool screenshot,
                                    uint8_t* destination, int32_t destinationPitch, int32_t format)
{
    if (destination == nullptr)
        return false;
    uint32_t pitch = 0;
    int32_t kind = 0;
    d3d12::Resource* buffer = CopyTargetRectangle(x, y, width, height, screenshot, pitch, kind);
    if (buffer == nullptr)
        return false;
    void* data = nullptr;
    const d3d12::Range range = {0, static_cast<size_t>(pitch) * static_cast<uint32_t>(height)};
    const bool mapped = d3d12::Succeeded(buffer->Map(0, &range, &data)) && data != nullptr;
    if (mapped)
    {
        // Rows arrive top first and are written from the image's bottom.
        ReadbackRowsD3D11(static_cast<const uint8_t*>(data), static_cast<int32_t>(pitch), kind, width, height,
                          destination, destinationPitch, format, 0, 0);
        // The empty range says that the CPU wrote nothing into the buffer.
        const d3d12::Range written = {0, 0};
        buffer->Unmap(0, &written);
    }
    buffer->Release();
    return mapped;
}

bool GfxDeviceD3D12::ReadbackImage(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* destination,
                                   int32_t destinationPitch, int32_t format)
{
    return ReadTargetRows(x, y, width, height, false, destination, destinationPitch, format);
}

// The caller supplies width * height * 4 bytes, since the rows are written without padding.
// Targets that are not 8-bit make it return false.
bool GfxDeviceD3D12::CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32)
{
    return ReadTargetRows(x, y, width, height, true, rgba32, width * 4, kTexFormatRGBA32);
}
