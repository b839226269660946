/*
 * Creates, registers, binds, resolves and destroys the Direct3D 11 textures and views behind
 * render surfaces. The Init functions turn a surface record's size, format, dimension and flags
 * into a texture and its views, and the platform Create methods then enter those objects in the
 * texture table under the surface's texture id. SetRenderTargetsImpl looks the target views up by
 * a packed key of face, sRGB mode, mip and slice, binds them and remembers both the requested
 * surfaces and the applied views, which Clear and later target changes read. The device's own
 * back-buffer records stand for whichever back buffer is current, so code that compares or copies
 * handles has to translate between the two. A surface must leave the active targets and the
 * texture table before its objects are released, which is the order DestroyRenderSurfacePlatform
 * follows.
 */
#include "Runtime/GfxDevice/d3d/d3d11/D3D11RenderSurfaces.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Caps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/GfxDevice/d3d/d3d11/GfxDeviceD3D11.h"
#include "Runtime/ObjectModel/Interfaces/VRModuleInterface.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
#include "Runtime/GfxDevice/d3d/d3d11/D3D11BlitPrograms.inc"
} // namespace

// Picks three formats that must agree: one for the texture, one for the depth view and one for the
// shader view. From level 10.0 the texture is typeless, because a texture created with a depth
// format cannot also carry a shader view. For example depthFormat 1 at level 11.0 gives
// R16_TYPELESS, D16_UNORM and R16_UNORM, while at level 9.3 all three are D16_UNORM.
DepthSurfaceFormatsD3D11 GetDepthSurfaceFormatsD3D11(int32_t depthFormat, bool shadowMap, bool sixteenBitShadows,
                                                     int32_t featureLevel)
{
    const bool level10 = featureLevel >= d3d11::kFeatureLevel10_0;
    // Zero means no depth buffer. InitD3D11RenderDepthSurface tests depthFormat itself as well, so
    // these zero formats do not reach the device from there.
    if (depthFormat == 0)
        return {0, 0, 0};
    if (shadowMap)
    {
        // Shadow maps ignore depthFormat beyond its being non-zero: they get 16 bits when asked
        // for or below level 10.0, and 32-bit float otherwise. Neither choice has stencil.
        if (sixteenBitShadows || !level10)
            return {d3d11::kFormatR16Typeless, d3d11::kFormatD16Unorm, d3d11::kFormatR16Unorm};
        return {d3d11::kFormatR32Typeless, d3d11::kFormatD32Float, d3d11::kFormatR32Float};
    }
    if (depthFormat == 1)
        return level10
                   ? DepthSurfaceFormatsD3D11{d3d11::kFormatR16Typeless, d3d11::kFormatD16Unorm, d3d11::kFormatR16Unorm}
                   : DepthSurfaceFormatsD3D11{d3d11::kFormatD16Unorm, d3d11::kFormatD16Unorm, d3d11::kFormatD16Unorm};
    // Any other depth format carries stencil: 32-bit float depth with 8-bit stencil from level
    // 10.0, 24-bit depth with 8-bit stencil below it.
    return level10 ? DepthSurfaceFormatsD3D11{d3d11::kFormatR32G8X24Typeless, d3d11::kFormatD32FloatS8X24Uint,
                                              d3d11::kFormatR32FloatX8X24Typeless}
                   : DepthSurfaceFormatsD3D11{d3d11::kFormatD24UnormS8Uint, d3d11::kFormatD24UnormS8Uint,
                                              d3d11::kFormatD24UnormS8Uint};
}

// The answer goes into GetDepthSurfaceFormatsD3D11, where it matters for shadow maps alone. It is
// asked for again when a surface is registered, so it has to stay the same between making the
// texture and registering it, or the recorded format differs from the real one. Without a VR
// module the answer is false.
bool VRWantsSixteenBitDepthD3D11()
{
    VRModuleInterface* vr = GetVRModuleInterface();
    return vr != nullptr && vr->GetDepthBufferFormat() == 1;
}

// Halves the request until the device reports at least one quality level for the format. A request
// of 8 on hardware that stops at 4 tries 8, then 4, and returns 4; a request of 6 tries 6 and 3
// and then falls to 1. A null device also gives 1.
uint32_t ChooseSampleCountD3D11(d3d11::Device* device, uint32_t format, uint32_t requested)
{
    for (uint32_t samples = requested; samples > 1 && device != nullptr; samples /= 2)
    {
        uint32_t levels = 0;
        // The call can succeed and still report zero levels, which is how Direct3D says that the
        // combination is unsupported, so both results are tested.
        if (d3d11::Succeeded(device->CheckMultisampleQualityLevels(format, samples, &levels)) && levels > 0)
            return samples;
    }
    return 1;
}

// Makes the texture for 2D, array, cube and cube-array surfaces, colour and depth alike. The
// caller owns the returned reference; null means no device or a failed creation. The granted
// sample count may be below surface.samples and is not written back here, so callers read it from
// the texture's description before they choose view dimensions.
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
    // A single cube has six array slices whatever `slices` says. A cube array takes its slice
    // count as given, counted in faces: 12 slices make two cubes.
    const bool cube = surface.dimension == kSurfaceDimensionCube;
    const bool cubes = cube || surface.dimension == kSurfaceDimensionCubeArray;
    d3d11::Texture2DDesc desc;
    // Negative sizes become 0 instead of wrapping to huge unsigned values, which leaves the device
    // to refuse the texture.
    desc.width = static_cast<uint32_t>(surface.width > 0 ? surface.width : 0);
    desc.height = static_cast<uint32_t>(surface.height > 0 ? surface.height : 0);
    desc.mipLevels = static_cast<uint32_t>(mips > 0 ? mips : 1);
    desc.arraySize = cube ? 6u : static_cast<uint32_t>(slices > 0 ? slices : 1);
    desc.format = format;
    desc.sampleCount = granted;
    desc.usage = d3d11::kUsageDefault;
    desc.bindFlags = bindFlags;
    // The mip-generation flag has to be set at creation for GenerateMips to work on the texture
    // later, so it follows from the mip count here.
    desc.miscFlags = (cubes ? d3d11::kMiscTextureCube : 0u) | (mips > 1 ? d3d11::kMiscGenerateMips : 0u);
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

// Returns true on every path, including those that make no texture, so a caller must look at
// surface.texture to learn whether anything exists. Whatever the surface held before is released
// first. The surface's dimension may be rewritten to 2D on the way.
bool InitD3D11RenderDepthSurface(RenderDepthSurfaceD3D11& surface, bool sampleOnly)
{
    ReleaseD3D11RenderDepthSurface(surface);
    const int32_t level = GetD3D11Globals().featureLevel;
    const bool level10 = level >= d3d11::kFeatureLevel10_0;
    const DepthSurfaceFormatsD3D11 formats = GetDepthSurfaceFormatsD3D11(
        surface.depthFormat, (surface.flags & kSurfaceFlagShadowMap) != 0, VRWantsSixteenBitDepthD3D11(), level);
    const bool cube = surface.dimension == kSurfaceDimensionCube;
    // A surface without depth, or a cube below level 10.0, stays empty and counts as done.
    if (surface.depthFormat == 0 || (cube && !level10))
        return true;
    // A cube depth surface stays a cube only at level 10.0.
    if (surface.dimension != kSurfaceDimension2D && surface.dimension != kSurfaceDimension2DArray &&
        !(cube && level == d3d11::kFeatureLevel10_0))
        surface.dimension = kSurfaceDimension2D;

    // A sample-only surface goes without a depth view below level 11.0. At level 10.0 with a
    // texture id it is bound as a shader resource alone; from 11.0 on it gets the depth view like
    // any other.
    const bool makeView = !(sampleOnly && level < d3d11::kFeatureLevel11_0);
    uint32_t bindFlags = makeView ? d3d11::kBindDepthStencil : 0u;
    if (surface.textureId != 0 && level10)
        bindFlags |= d3d11::kBindShaderResource;
    // Reached with no flags for a sample-only surface that has no texture id or lies below level
    // 10.0: nothing could use the texture, so none is made.
    if (bindFlags == 0)
        return true;
    const bool array = surface.dimension == kSurfaceDimension2DArray;
    const int32_t slices = array ? surface.depthSlices : 1;
    surface.texture = CreateRenderTexture2DD3D11(surface, slices, 1, formats.texture, bindFlags);
    if (surface.texture == nullptr)
        return true;
    // The description is read back because the sample count may have been lowered at creation. A
    // view of a multisampled dimension on a single-sampled texture, or the reverse, would be
    // refused.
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
        // A view that fails is left null and the surface keeps its texture. DepthViewOf then
        // returns null and binding the surface binds no depth.
        if (!d3d11::Succeeded(device->CreateDepthStencilView(surface.texture, &desc, &surface.depthView)))
            d3d11::ReleaseAndNull(surface.depthView);
    }
    // The same condition that added the shader-resource bind flag above; without that flag the
    // device would refuse this view.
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

// The views go before the texture they were made from. The pointers end up null, which lets
// InitD3D11RenderDepthSurface start from an empty record.
void ReleaseD3D11RenderDepthSurface(RenderDepthSurfaceD3D11& surface)
{
    d3d11::ReleaseAndNull(surface.depthView);
    d3d11::ReleaseAndNull(surface.view);
    d3d11::ReleaseAndNull(surface.texture);
}

// --- Colour surfaces ---------------------------------------------------------

namespace
{
// Colour texture formats from level 10.0, by render-texture format.
const int32_t kColorTextureFormats[kRenderTextureFormatCount] = {27, 44, 9,  53, 85, 115, 86, -1, 23, -1, 9,  1,
                                                                 15, 33, 39, 53, 60, 1,   15, 39, 90, -1, 26, 33};

int32_t FeatureLevel()
{
    return GetD3D11Globals().featureLevel;
}

// Creates one target view and appends it with its key. The view comes first, so a failed creation
// leaves the array as it was. The entry owns the view's reference until
// ReleaseD3D11RenderColorSurface gives it up.
bool AddTargetView(RenderColorSurfaceD3D11& surface, uint32_t key, const d3d11::RenderTargetViewDesc& desc)
{
    d3d11::RenderTargetView* view = nullptr;
    if (!d3d11::Succeeded(GetD3D11Device()->CreateRenderTargetView(surface.texture, &desc, &view)) || view == nullptr)
        return false;
    // The array grows by exactly one entry each time, so its capacity equals targetViewCount and
    // there is no spare room to write into.
    RenderTargetViewEntryD3D11* grown = static_cast<RenderTargetViewEntryD3D11*>(
        ORVEX_MALLOC(kMemDynamicArray, sizeof(RenderTargetViewEntryD3D11) * (surface.targetViewCount + 1)));
    if (surface.targetViewCount > 0)
        std::copy(surface.targetViews, surface.targetViews + surface.targetViewCount, grown);
    ORVEX_FREE(kMemDynamicArray, surface.targetViews);
    surface.targetViews = grown;
    surface.targetViews[surface.targetViewCount++] = {key, view};
    return true;
}

// The pair of views (sRGB-capable first, then linear with key bit 3) of
// one target.
bool AddTargetViewPair(RenderColorSurfaceD3D11& surface, int32_t face, int32_t mip, int32_t slice,
                       d3d11::RenderTargetViewDesc desc)
{
    const int32_t level = FeatureLevel();
    // On a surface without the sRGB flag, or below level 10.0, both views get the same format.
    // Both keys are still entered, so a lookup succeeds whichever way sRGB writing is set.
    const bool sRGB = (surface.flags & kSurfaceFlagSRGB) != 0 && level >= d3d11::kFeatureLevel10_0;
    desc.format = static_cast<uint32_t>(GetRenderTextureDXGIFormat(surface.format, sRGB));
    if (!AddTargetView(surface, RenderTargetViewKeyD3D11(face, false, mip, slice), desc))
        return false;
    desc.format = static_cast<uint32_t>(GetRenderTextureDXGIFormat(surface.format, false));
    return AddTargetView(surface, RenderTargetViewKeyD3D11(face, true, mip, slice), desc);
}

// Fills the view array for the first `mips` levels. Volumes, arrays and cubes get a pair covering
// the whole level, keyed with slice 0xFFFF, and then a pair for each slice or face. A cube
// therefore has 7 pairs, 14 views, per level. On failure the views made so far remain for the
// caller to release.
bool CreateTargetViews(RenderColorSurfaceD3D11& surface, int32_t mips)
{
    const bool multisampled = surface.samples > 1;
    for (int32_t mip = 0; mip < mips; ++mip)
    {
        // A new descriptor for each level, because the slice and face loops below leave
        // firstArraySlice at their last index and the next whole-level view must not inherit it.
        d3d11::RenderTargetViewDesc desc;
        desc.mipSlice = static_cast<uint32_t>(mip);
        switch (surface.dimension)
        {
        case kSurfaceDimension3D:
        {
            // A volume's depth halves with each level and stops at 1. With 4 slices and 3 levels
            // the depths are 4, 2 and 1, which makes 5 + 3 + 2 = 10 pairs.
            const int32_t depth = std::max(1, surface.depthSlices >> mip);
            desc.viewDimension = d3d11::kRtvDimensionTexture3D;
            desc.arraySize = static_cast<uint32_t>(depth);
            if (!AddTargetViewPair(surface, 0, mip, 0xFFFF, desc))
                return false;
            for (int32_t slice = 0; slice < depth; ++slice)
            {
                desc.firstArraySlice = static_cast<uint32_t>(slice);
                desc.arraySize = 1;
                if (!AddTargetViewPair(surface, 0, mip, slice, desc))
                    return false;
            }
            break;
        }
        case kSurfaceDimensionCube:
            desc.viewDimension =
                multisampled ? d3d11::kRtvDimensionTexture2DMSArray : d3d11::kRtvDimensionTexture2DArray;
            desc.arraySize = 6;
            if (!AddTargetViewPair(surface, 0, mip, 0xFFFF, desc))
                return false;
            for (int32_t face = 0; face < 6; ++face)
            {
                // Cube faces are told apart by the key's face field with slice 0, whereas array
                // slices below use the slice field with face 0. The binder's key must follow the
                // same split or the lookup finds nothing.
                desc.firstArraySlice = static_cast<uint32_t>(face);
                desc.arraySize = 1;
                if (!AddTargetViewPair(surface, face, mip, 0, desc))
                    return false;
            }
            break;
        case kSurfaceDimension2DArray:
        case kSurfaceDimensionCubeArray:
        {
            // For a cube array depthSlices counts faces, so one face of one cube is addressed by
            // slice: face 2 of the second cube is slice 8.
            const int32_t slices = std::max(1, surface.depthSlices);
            desc.viewDimension = d3d11::kRtvDimensionTexture2DArray;
            desc.arraySize = static_cast<uint32_t>(slices);
            if (!AddTargetViewPair(surface, 0, mip, 0xFFFF, desc))
                return false;
            for (int32_t slice = 0; slice < slices; ++slice)
            {
                desc.firstArraySlice = static_cast<uint32_t>(slice);
                desc.arraySize = 1;
                if (!AddTargetViewPair(surface, 0, mip, slice, desc))
                    return false;
            }
            break;
        }
        default:
            desc.viewDimension = multisampled ? d3d11::kRtvDimensionTexture2DMS : d3d11::kRtvDimensionTexture2D;
            if (!AddTargetViewPair(surface, 0, mip, 0, desc))
                return false;
            break;
        }
    }
    return true;
}

// Reads surface.samples, so it has to run after InitD3D11RenderColorSurface has stored the sample
// count the texture really got. A multisampled cube is viewed as a 2D array because Direct3D 11
// has no multisampled cube view.
uint32_t ShaderViewDimension(const RenderColorSurfaceD3D11& surface)
{
    const bool multisampled = surface.samples > 1;
    switch (surface.dimension)
    {
    case kSurfaceDimension3D:
        return d3d11::kSrvDimensionTexture3D;
    case kSurfaceDimensionCube:
        return multisampled ? d3d11::kSrvDimensionTexture2DMSArray : d3d11::kSrvDimensionTextureCube;
    case kSurfaceDimension2DArray:
        return d3d11::kSrvDimensionTexture2DArray;
    case kSurfaceDimensionCubeArray:
        return d3d11::kSrvDimensionTextureCubeArray;
    default:
        return multisampled ? d3d11::kSrvDimensionTexture2DMS : d3d11::kSrvDimensionTexture2D;
    }
}
} // namespace

// Packs face into bits 0-2, linear into bit 3, mip into bits 4-7 and slice into bits 8-23. Face 2,
// linear, mip 3, slice 5 gives 2 + 8 + 48 + 1280 = 1338 (0x53A). A slice of -1 is masked to 0xFFFF
// and so matches the whole-level views. A mip above 15 would wrap onto a lower one.
uint32_t RenderTargetViewKeyD3D11(int32_t face, bool linear, int32_t mip, int32_t slice)
{
    return (static_cast<uint32_t>(face) & 7u) | (linear ? 8u : 0u) | ((static_cast<uint32_t>(mip) & 15u) << 4) |
           ((static_cast<uint32_t>(slice) & 0xFFFFu) << 8);
}

// The format the texture itself is made with, which can differ from the formats of its views.
// Returns -1 for a number outside the table, and callers treat any negative result as a format
// they cannot create.
int32_t GetColorTextureFormatD3D11(int32_t renderTextureFormat, int32_t featureLevel)
{
    if (renderTextureFormat < 0 || renderTextureFormat >= kRenderTextureFormatCount)
        return -1;
    return featureLevel >= d3d11::kFeatureLevel10_0 ? kColorTextureFormats[renderTextureFormat]
                                                    : GetRenderTextureDXGIFormat(renderTextureFormat, false);
}

// The format a shader view of the surface uses. Formats 1 and 3 have fixed answers in which sRGB
// plays no part. For the others sRGB is dropped below level 10.0, the same rule AddTargetViewPair
// applies to target views.
int32_t GetRenderTextureViewFormat(int32_t renderTextureFormat, bool sRGB, int32_t featureLevel)
{
    if (renderTextureFormat == 1)
        // R24_UNORM_X8_TYPELESS below level 10.0.
        return featureLevel < d3d11::kFeatureLevel10_0 ? 46 : static_cast<int32_t>(d3d11::kFormatR32FloatX8X24Typeless);
    if (renderTextureFormat == 3)
        return d3d11::kFormatR16Unorm;
    return GetRenderTextureDXGIFormat(renderTextureFormat, sRGB && featureLevel >= d3d11::kFeatureLevel10_0);
}

// A linear search by exact key. The returned view still belongs to the surface, so the caller must
// not release it. Null means that no view was made for that face, mip and slice, as for mip 1 of a
// surface with automatic mips.
d3d11::RenderTargetView* FindRenderTargetViewD3D11(const RenderColorSurfaceD3D11& surface, uint32_t key)
{
    for (uint32_t i = 0; i < surface.targetViewCount; ++i)
    {
        if (surface.targetViews[i].key == key)
            return surface.targetViews[i].view;
    }
    return nullptr;
}

// Builds the texture and the views its flags call for, in an order where later steps depend on
// earlier ones: bind flags, mip count, texture, real sample count, then views. The old contents
// are released first, and a failure leaves the surface without objects. True with no texture is
// possible for a depth format that has neither a texture id nor random writes.
bool InitD3D11RenderColorSurface(RenderColorSurfaceD3D11& surface)
{
    ReleaseD3D11RenderColorSurface(surface);
    d3d11::Device* device = GetD3D11Device();
    if (device == nullptr)
        return false;
    const int32_t level = FeatureLevel();
    const bool depthFormat = IsDepthRTFormat(surface.format);
    // Depth formats are not bound as render targets, and accordingly get no target views below.
    uint32_t bindFlags = depthFormat ? 0u : static_cast<uint32_t>(d3d11::kBindRenderTarget);
    if (surface.textureId != 0)
        bindFlags |= d3d11::kBindShaderResource;
    // Below level 11.0 the random-write request is dropped without an error, and the surface is
    // made without an unordered access view.
    const bool randomWrite = (surface.flags & kSurfaceFlagRandomWrite) != 0 && level >= d3d11::kFeatureLevel11_0;
    if (randomWrite)
        bindFlags |= d3d11::kBindUnorderedAccess;
    const bool volume = surface.dimension == kSurfaceDimension3D;
    int32_t mips = 1;
    // A volume's depth takes part in the mip count; for other dimensions the slices do not shrink,
    // so 1 is passed.
    if ((surface.flags & kSurfaceFlagMipMaps) != 0 && !depthFormat)
        mips = CalculateMipMapCount3D(surface.width, surface.height, volume ? surface.depthSlices : 1);
    if (volume && level < d3d11::kFeatureLevel10_0)
        mips = 1;
    const int32_t textureFormat = GetColorTextureFormatD3D11(surface.format, level);
    // With no bind flags there is nothing to make and the call succeeds. With flags but no usable
    // format it fails.
    if (bindFlags == 0 || textureFormat < 0)
        return bindFlags == 0;
    // The VR runtime may supply the eye texture itself. When there is no VR module, or it
    // declines, vrMade stays false and the ordinary 2D path below makes the texture.
    bool vrMade = false;
    if ((surface.flags & kSurfaceFlagVREyeTexture) != 0 && !volume)
    {
        if (VRModuleInterface* vr = GetVRModuleInterface())
        {
            bool flag = false;
            // The surface's own texture slot: a runtime that keeps it reads
            // the texture the engine makes when the runtime makes none.
            surface.texture = nullptr;
            vrMade = vr->CreateEyeRenderSurface(device, &surface, &flag, reinterpret_cast<void**>(&surface.texture));
        }
    }
    if (vrMade)
    {
        // The runtime's word is not enough: the code below calls GetDesc on the texture, so a null
        // one has to end the call here.
        if (surface.texture == nullptr)
        {
            ORVEX_WARNING("InitD3D11RenderColorSurface: VRDevice said it created a texture, but the texture is NULL. "
                          "VR platform drivers may be running with elevated privileges.");
            return false;
        }
    }
    else if (volume)
    {
        d3d11::Texture3DDesc desc;
        desc.width = static_cast<uint32_t>(std::max(0, surface.width));
        desc.height = static_cast<uint32_t>(std::max(0, surface.height));
        desc.depth = static_cast<uint32_t>(std::max(1, surface.depthSlices));
        desc.mipLevels = static_cast<uint32_t>(mips);
        desc.format = static_cast<uint32_t>(textureFormat);
        desc.usage = d3d11::kUsageDefault;
        desc.bindFlags = bindFlags;
        desc.miscFlags = mips > 1 ? d3d11::kMiscGenerateMips : 0u;
        d3d11::Texture3D* texture = nullptr;
        if (!d3d11::Succeeded(device->CreateTexture3D(&desc, nullptr, &texture)))
            d3d11::ReleaseAndNull(texture);
        SetD3D11DebugName(texture, "RenderTexture-3D-%dx%dx%d", surface.width, surface.height, surface.depthSlices);
        surface.texture = texture;
    }
    else
        surface.texture = CreateRenderTexture2DD3D11(surface, surface.depthSlices, mips,
                                                     static_cast<uint32_t>(textureFormat), bindFlags);
    if (surface.texture == nullptr)
        return false;
    d3d11::Texture2DDesc made;
    // The cast to a 2D texture holds because volumes are excluded. The sample count is stored back
    // since the hardware or the VR runtime may have chosen another one, and both CreateTargetViews
    // and ShaderViewDimension decide by it.
    if (!volume)
    {
        static_cast<d3d11::Texture2D*>(surface.texture)->GetDesc(&made);
        surface.samples = static_cast<int32_t>(made.sampleCount);
    }
    const bool autoMips = (surface.flags & kSurfaceFlagAutoMips) != 0;
    // With automatic mips the lower levels are filled by GenerateMips, so target views are made
    // for level 0 alone. Otherwise each level can be a target and gets its own.
    bool complete = depthFormat || CreateTargetViews(surface, autoMips ? 1 : mips);
    const uint32_t slices = static_cast<uint32_t>(std::max(1, surface.depthSlices));
    if (complete && surface.textureId != 0)
    {
        d3d11::ShaderResourceViewDesc desc;
        desc.format = static_cast<uint32_t>(
            GetRenderTextureViewFormat(surface.format, (surface.flags & kSurfaceFlagSRGB) != 0, level));
        desc.viewDimension = ShaderViewDimension(surface);
        desc.mipLevels = static_cast<uint32_t>(mips);
        // A cube-array view counts cubes, not faces: 12 slices give 2. Fewer than six slices would
        // give 0, so the count is held at 1 or more.
        desc.arraySize = surface.dimension == kSurfaceDimensionCubeArray ? std::max(1u, slices / 6) : slices;
        complete = d3d11::Succeeded(device->CreateShaderResourceView(surface.texture, &desc, &surface.view));
        SetD3D11DebugName(surface.view, "RenderTexture-SRV-%d-color-%dx%d", surface.textureId, surface.width,
                          surface.height);
        // A second view in the linear format, made when there is a mip chain. The GenerateMips
        // calls in this file go through it, and a null mipView is how they recognise a surface
        // with nothing to generate.
        if (complete && mips > 1)
        {
            desc.format = static_cast<uint32_t>(GetRenderTextureViewFormat(surface.format, false, level));
            complete = d3d11::Succeeded(device->CreateShaderResourceView(surface.texture, &desc, &surface.mipView));
            SetD3D11DebugName(surface.mipView, "RenderTexture-SRV-%d-color-%dx%d-mips", surface.textureId,
                              surface.width, surface.height);
        }
    }
    if (complete && randomWrite)
    {
        d3d11::UnorderedAccessViewDesc desc;
        // The linear format is used even for an sRGB surface, because Direct3D 11 does not allow
        // sRGB formats in unordered access views.
        desc.format = static_cast<uint32_t>(GetRenderTextureViewFormat(surface.format, false, level));
        desc.viewDimension =
            volume ? d3d11::kUavDimensionTexture3D
            : surface.dimension == kSurfaceDimension2DArray || surface.dimension == kSurfaceDimensionCubeArray
                ? d3d11::kUavDimensionTexture2DArray
                : d3d11::kUavDimensionTexture2D;
        desc.arraySize = volume ? static_cast<uint32_t>(std::max(1, surface.depthSlices)) : slices;
        complete = d3d11::Succeeded(device->CreateUnorderedAccessView(surface.texture, &desc, &surface.uav));
        SetD3D11DebugName(surface.uav, "RenderTexture-UAV-%d-color-%dx%d", surface.textureId, surface.width,
                          surface.height);
    }
    // A missing view fails the whole surface, so callers do not meet one that has a texture but
    // lacks a view it asked for.
    if (!complete)
    {
        ReleaseD3D11RenderColorSurface(surface);
        return false;
    }
    return true;
}

// Gives up the surface's reference to each object, then the array that held the target views.
// Pointers and count are reset, so initialising the record again starts clean and a second call
// has nothing left to release. It must run before the record itself is freed, since
// DeallocRenderSurface frees the array without releasing its views.
void ReleaseD3D11RenderColorSurface(RenderColorSurfaceD3D11& surface)
{
    for (uint32_t i = 0; i < surface.targetViewCount; ++i)
        d3d11::ReleaseAndNull(surface.targetViews[i].view);
    ORVEX_FREE(kMemDynamicArray, surface.targetViews);
    surface.targetViews = nullptr;
    surface.targetViewCount = 0;
    d3d11::ReleaseAndNull(surface.texture);
    d3d11::ReleaseAndNull(surface.view);
    d3d11::ReleaseAndNull(surface.mipView);
    d3d11::ReleaseAndNull(surface.uav);
}

// --- Device operations -------------------------------------------------------

size_t GfxDeviceD3D11::RenderSurfaceStructMemorySize(bool color) const
{
    // The static casts from RenderSurfaceHandle in this file rely on records of these sizes: the
    // colour record where colorSurface is set, the depth record where it is not.
    return color ? sizeof(RenderColorSurfaceD3D11) : sizeof(RenderDepthSurfaceD3D11);
}

// Makes the two records that stand for the back buffer. Both the fixed and the current pointers
// start at them; binding a real back buffer later moves the current pointers, while these records
// keep their identity.
void GfxDeviceD3D11::CreateOwnBackBuffers()
{
    m_OwnBackBufferColor = AllocRenderSurface(true);
    m_OwnBackBufferDepth = AllocRenderSurface(false);
    for (RenderSurfaceHandle surface : {m_OwnBackBufferColor, m_OwnBackBufferDepth})
    {
        // This mark makes DestroyRenderSurfacePlatform and UpdateRenderSurfacePlatform leave the
        // records alone, and makes SetRenderTargetsImpl treat them as the back buffer.
        surface->backBuffer = 1;
        surface->dimension = kSurfaceDimension2D;
    }
    m_BackBufferColor = m_CurrentBackBufferColor = m_OwnBackBufferColor;
    m_BackBufferDepth = m_CurrentBackBufferDepth = m_OwnBackBufferDepth;
}

void GfxDeviceD3D11::DestroyOwnBackBuffers()
{
    DeallocRenderSurface(m_OwnBackBufferColor);
    DeallocRenderSurface(m_OwnBackBufferDepth);
    m_OwnBackBufferColor = m_OwnBackBufferDepth = nullptr;
    m_BackBufferColor = m_BackBufferDepth = nullptr;
}

// The current pointers go back to the device's own records, so a back buffer remembered from an
// earlier bind is no longer substituted for them.
void GfxDeviceD3D11::SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
    m_CurrentBackBufferColor = m_OwnBackBufferColor;
    m_CurrentBackBufferDepth = m_OwnBackBufferDepth;
}

// Enters a surface's objects in the texture table so that shaders can sample it by id. A surface
// without an id or a texture is skipped. An earlier record under the id is released first, so
// registering again replaces it.
void GfxDeviceD3D11::RegisterSurfaceTextureD3D11(TextureID id, d3d11::Unknown* texture, d3d11::ShaderResourceView* view,
                                                 d3d11::UnorderedAccessView* uav, uint32_t format, bool comparison)
{
    if (id == 0 || texture == nullptr)
        return;
    ReleaseTextureRecord(id, FindTextureD3D11(id));
    TextureD3D11* record = RegisterTextureD3D11(id, texture, view, format);
    if (record == nullptr)
        return;
    // The objects are the surface's.
    record->native = true;
    record->uav = uav;
    if (comparison)
        record->sampler.flags = static_cast<uint8_t>(record->sampler.flags | 2u);
    ComputeTextureD3D11 compute;
    compute.view = view;
    compute.uav = uav;
    SetComputeTextureD3D11(id, compute);
}

// Takes the surface out of the texture table. It has to run before the surface's objects are
// released, because the record is recognised by its texture pointer, and the release sets that
// pointer to null.
void GfxDeviceD3D11::DropSurfaceTexture(RenderSurfaceHandle surface, d3d11::Unknown* texture)
{
    if (surface->textureId == 0)
        return;
    UnbindTexture(surface->textureId);
    TextureD3D11* record = FindTextureD3D11(surface->textureId);
    // The record is removed only if it still names this texture. If the id has since been
    // registered for another one, that newer record stays.
    if (record != nullptr && record->native && record->texture == texture)
        ReleaseTextureRecord(surface->textureId, record);
}

bool GfxDeviceD3D11::CreateColorRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format)
{
    // The range test must come before the caps lookup, which uses the format as an array index.
    if (surface == nullptr || surface->colorSurface == 0 || format < 0 || format >= kRenderTextureFormatCount ||
        !GetGraphicsCaps().supportsRenderTextureFormat[format])
        return false;
    RenderColorSurfaceD3D11& color = *static_cast<RenderColorSurfaceD3D11*>(surface);
    // Stored before the init call, which reads the format from the record.
    color.format = format;
    if (!InitD3D11RenderColorSurface(color))
        return false;
    RegisterSurfaceTextureD3D11(color.textureId, color.texture, color.view, color.uav,
                                static_cast<uint32_t>(GetColorTextureFormatD3D11(format, FeatureLevel())), false);
    // The registration call has no parameter for the mip view, so it is added to the record
    // afterwards. GenerateMips by texture id depends on it.
    if (TextureD3D11* record = FindTextureD3D11(color.textureId))
        record->mipView = color.mipView;
    return true;
}

// The result comes from InitD3D11RenderDepthSurface, which reports true even when no texture
// exists, so registration depends on the texture pointer instead.
bool GfxDeviceD3D11::CreateDepthRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format)
{
    if (surface == nullptr || surface->colorSurface != 0)
        return false;
    RenderDepthSurfaceD3D11& depth = *static_cast<RenderDepthSurfaceD3D11*>(surface);
    depth.depthFormat = format;
    const bool made = InitD3D11RenderDepthSurface(depth, (surface->flags & kSurfaceFlagSampleOnly) != 0);
    if (depth.texture != nullptr)
    {
        // The formats are worked out again from the same inputs the init call used, to record the
        // format the texture was created with. A shadow map is also registered with the comparison
        // flag.
        const DepthSurfaceFormatsD3D11 formats = GetDepthSurfaceFormatsD3D11(
            format, (surface->flags & kSurfaceFlagShadowMap) != 0, VRWantsSixteenBitDepthD3D11(), FeatureLevel());
        RegisterSurfaceTextureD3D11(depth.textureId, depth.texture, depth.view, nullptr, formats.texture,
                                    (surface->flags & kSurfaceFlagShadowMap) != 0);
    }
    return made;
}

// Releases the surface's objects but not the record, which DeallocRenderSurface frees. The order
// matters: unbind from the output, leave the texture table, tell the VR module, then release.
// Back-buffer records are ignored.
void GfxDeviceD3D11::DestroyRenderSurfacePlatform(RenderSurfaceHandle surface)
{
    if (surface == nullptr || surface->backBuffer != 0)
        return;
    // Nothing stays bound to a surface that goes.
    if (surface == m_ActiveDepth || std::find(m_ActiveColors, m_ActiveColors + 8, surface) != m_ActiveColors + 8)
    {
        ORVEX_ERROR("RenderTexture warning: Destroying active render texture. Switching to backbuffer.");
        // The bind is forced so that the skip test cannot keep the old targets. Afterwards the
        // active lists and applied views no longer refer to the surface about to go.
        RenderSurfaceHandle back = m_BackBufferColor;
        SetRenderTargetsImpl(1, &back, m_BackBufferDepth, 0, 0, true);
    }
    if (surface->colorSurface != 0)
    {
        RenderColorSurfaceD3D11& color = *static_cast<RenderColorSurfaceD3D11*>(surface);
        DropSurfaceTexture(surface, color.texture);
        // The VR module is called while the texture and views are still in the record, because the
        // release on the next step sets them to null.
        VRModuleInterface* vr = GetVRModuleInterface();
        if ((color.flags & kSurfaceFlagVREyeTexture) != 0 && color.texture != nullptr && vr != nullptr)
            vr->DestroyEyeRenderSurface(GetD3D11Device(), surface);
        ReleaseD3D11RenderColorSurface(color);
        return;
    }
    RenderDepthSurfaceD3D11& depth = *static_cast<RenderDepthSurfaceD3D11*>(surface);
    DropSurfaceTexture(surface, depth.texture);
    ReleaseD3D11RenderDepthSurface(depth);
}

// The view array is a separate allocation and would be lost with the record. Only its memory is
// freed here; the references its entries hold are given up by ReleaseD3D11RenderColorSurface.
void GfxDeviceD3D11::DeallocRenderSurface(RenderSurfaceHandle surface)
{
    if (surface == nullptr)
        return;
    if (surface->colorSurface != 0)
    {
        RenderColorSurfaceD3D11& color = *static_cast<RenderColorSurfaceD3D11*>(surface);
        ORVEX_FREE(kMemDynamicArray, color.targetViews);
        color.targetViews = nullptr;
        color.targetViewCount = 0;
    }
    GfxDevice::DeallocRenderSurface(surface);
}

// Makes the destination record describe the same objects as the source. No reference is taken
// here: UpdateRenderSurfacePlatform adds them for a copy that is to live on its own.
void GfxDeviceD3D11::CopyRenderSurfaceHandle(RenderSurfaceHandle destination, RenderSurfaceHandle source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    // The device's own records are placeholders, so the back buffer currently behind them is
    // copied instead.
    if (source == m_OwnBackBufferColor)
        source = m_CurrentBackBufferColor;
    else if (source == m_OwnBackBufferDepth)
        source = m_CurrentBackBufferDepth;
    // The kinds must match because colour and depth records are different types. The identity test
    // is repeated since the substitution above may have turned the source into the destination.
    if (destination == source || destination->colorSurface != source->colorSurface)
        return;
    if (source->colorSurface == 0)
    {
        GfxDevice::CopyRenderSurfaceHandle(destination, source);
        return;
    }
    // The copy gets its own view array with the same views.
    RenderColorSurfaceD3D11& to = *static_cast<RenderColorSurfaceD3D11*>(destination);
    const RenderColorSurfaceD3D11& from = *static_cast<RenderColorSurfaceD3D11*>(source);
    // The destination's old array is freed before the base copy can overwrite the pointer to it.
    ORVEX_FREE(kMemDynamicArray, to.targetViews);
    GfxDevice::CopyRenderSurfaceHandle(destination, source);
    // Cleared after the base copy so that the two records cannot end up with one array between
    // them, which both would later free. With no views in the source it stays null.
    to.targetViews = nullptr;
    if (from.targetViewCount > 0)
    {
        to.targetViews = static_cast<RenderTargetViewEntryD3D11*>(
            ORVEX_MALLOC(kMemDynamicArray, sizeof(RenderTargetViewEntryD3D11) * from.targetViewCount));
        std::copy(from.targetViews, from.targetViews + from.targetViewCount, to.targetViews);
    }
}

// Adds one reference for each object in the record, matching the one release each that the release
// functions perform. Destroying either the copy or the original then leaves the other's objects
// alive. The surface is registered under the id in its own record; the id passed in is not used.
void GfxDeviceD3D11::UpdateRenderSurfacePlatform(RenderSurfaceHandle surface, TextureID)
{
    if (surface == nullptr || surface->backBuffer != 0)
        return;
    // A copy under a new texture id holds its own references.
    const auto hold = [](d3d11::Unknown* object)
    {
        if (object != nullptr)
            object->AddRef();
    };
    if (surface->colorSurface != 0)
    {
        RenderColorSurfaceD3D11& color = *static_cast<RenderColorSurfaceD3D11*>(surface);
        hold(color.texture);
        hold(color.view);
        hold(color.mipView);
        hold(color.uav);
        // The copied view array holds plain pointers, so each target view needs its own reference
        // as well.
        for (uint32_t i = 0; i < color.targetViewCount; ++i)
            hold(color.targetViews[i].view);
        RegisterSurfaceTextureD3D11(color.textureId, color.texture, color.view, color.uav,
                                    static_cast<uint32_t>(GetColorTextureFormatD3D11(color.format, FeatureLevel())),
                                    false);
        if (TextureD3D11* record = FindTextureD3D11(color.textureId))
            record->mipView = color.mipView;
        return;
    }
    RenderDepthSurfaceD3D11& depth = *static_cast<RenderDepthSurfaceD3D11*>(surface);
    hold(depth.texture);
    hold(depth.view);
    hold(depth.depthView);
    const DepthSurfaceFormatsD3D11 formats =
        GetDepthSurfaceFormatsD3D11(depth.depthFormat, (surface->flags & kSurfaceFlagShadowMap) != 0,
                                    VRWantsSixteenBitDepthD3D11(), FeatureLevel());
    RegisterSurfaceTextureD3D11(depth.textureId, depth.texture, depth.view, nullptr, formats.texture, false);
}

// Copies one colour surface into another, averaging samples if either is multisampled. Dimension,
// format and size must agree; a mismatch is logged and nothing is copied.
void GfxDeviceD3D11::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    d3d11::DeviceContext* context = GetD3D11Globals().context;
    if (source == nullptr || destination == nullptr || context == nullptr)
        return;
    if (source->colorSurface == 0 || destination->colorSurface == 0)
    {
        ORVEX_WARNING("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const RenderColorSurfaceD3D11& from = *static_cast<RenderColorSurfaceD3D11*>(source);
    RenderColorSurfaceD3D11& to = *static_cast<RenderColorSurfaceD3D11*>(destination);
    if (from.dimension != to.dimension)
    {
        ORVEX_WARNING("RenderTexture: Resolving surfaces of different types.");
        return;
    }
    if (from.format != to.format)
    {
        ORVEX_WARNING("RenderTexture: Resolving surfaces of different formats.");
        return;
    }
    if (from.width != to.width || from.height != to.height)
    {
        ORVEX_WARNING("RenderTexture: Resolving surfaces of different sizes.");
        return;
    }
    // With no multisampling on either side the whole resource is copied, including its mips and
    // slices, so the steps after the resolve are not needed.
    if (from.samples < 2 && to.samples < 2)
    {
        context->CopyResource(to.texture, from.texture);
        return;
    }
    if (to.texture == nullptr)
    {
        ORVEX_WARNING("RenderTexture: Resolving a destination texture that is NULL.");
        return;
    }
    // Resolves subresource 0 alone, the top level of the first slice. The format is named
    // explicitly because the textures may have been created typeless, and a resolve needs a
    // concrete format.
    context->ResolveSubresource(to.texture, 0, from.texture, 0,
                                static_cast<uint32_t>(GetRenderTextureDXGIFormat(from.format, false)));
    // The resolve changed level 0 only, so the lower levels would still show the old picture
    // unless they are generated again.
    if ((to.flags & kSurfaceFlagMipMaps) != 0 && (to.flags & kSurfaceFlagAutoMips) != 0 && to.mipView != nullptr)
        context->GenerateMips(to.mipView);
}

// Returns a cached texture and shader view of the given size and format, making them if needed.
// Each call raises m_ResolveUses, and the entry handed out takes that number as its stamp. The
// cache keeps ownership, and a later call may release the entry to reuse its place, so the pointer
// is for immediate use. Null means that creation failed or the arguments were unusable.
const ResolveTextureD3D11* GfxDeviceD3D11::GetResolveTextureD3D11(int32_t width, int32_t height, int32_t format,
                                                                  bool sRGB)
{
    ++m_ResolveUses;
    ResolveTextureD3D11* chosen = nullptr;
    for (ResolveTextureD3D11& entry : m_ResolveTextures)
    {
        if (entry.texture != nullptr && entry.width == width && entry.height == height && entry.format == format &&
            entry.sRGB == sRGB)
        {
            entry.stamp = m_ResolveUses;
            return &entry;
        }
    }
    // Takes the first empty entry, or else the one with the lowest stamp. With stamps 5, 3 and 9
    // the entry stamped 3 is replaced, as the least recently used.
    for (ResolveTextureD3D11& entry : m_ResolveTextures)
    {
        if (entry.texture == nullptr)
        {
            chosen = &entry;
            break;
        }
        if (chosen == nullptr || entry.stamp < chosen->stamp)
            chosen = &entry;
    }
    d3d11::ReleaseAndNull(chosen->view);
    d3d11::ReleaseAndNull(chosen->texture);
    *chosen = ResolveTextureD3D11();
    d3d11::Device* device = GetD3D11Device();
    const int32_t level = FeatureLevel();
    const int32_t textureFormat = GetColorTextureFormatD3D11(format, level);
    if (device == nullptr || textureFormat < 0 || width <= 0 || height <= 0)
        return nullptr;
    d3d11::Texture2DDesc desc;
    desc.width = static_cast<uint32_t>(width);
    desc.height = static_cast<uint32_t>(height);
    desc.format = static_cast<uint32_t>(textureFormat);
    desc.usage = d3d11::kUsageDefault;
    desc.bindFlags = d3d11::kBindShaderResource | (level < d3d11::kFeatureLevel10_0 ? d3d11::kBindRenderTarget : 0u);
    // On failure the entry goes back to having no texture, so it does not match a later request
    // and is picked first as an empty place.
    if (!d3d11::Succeeded(device->CreateTexture2D(&desc, nullptr, &chosen->texture)) || chosen->texture == nullptr)
    {
        d3d11::ReleaseAndNull(chosen->texture);
        return nullptr;
    }
    SetD3D11DebugName(chosen->texture, "ResolveTexture2D-%dx%d", width, height);
    d3d11::ShaderResourceViewDesc viewDesc;
    // sRGB affects the view and not the texture, yet it is part of the match above because an
    // entry holds a single view.
    viewDesc.format = static_cast<uint32_t>(GetRenderTextureViewFormat(format, sRGB, level));
    viewDesc.viewDimension = d3d11::kSrvDimensionTexture2D;
    if (!d3d11::Succeeded(device->CreateShaderResourceView(chosen->texture, &viewDesc, &chosen->view)))
    {
        d3d11::ReleaseAndNull(chosen->view);
        d3d11::ReleaseAndNull(chosen->texture);
        return nullptr;
    }
    SetD3D11DebugName(chosen->view, "ResolveTexture2D-SRV-%dx%d", width, height);
    chosen->width = width;
    chosen->height = height;
    chosen->format = format;
    chosen->sRGB = sRGB;
    chosen->stamp = m_ResolveUses;
    return chosen;
}

// Empties the entries as well as releasing them, so the next GetResolveTextureD3D11 call makes its
// texture anew.
void GfxDeviceD3D11::ReleaseResolveTextures()
{
    for (ResolveTextureD3D11& entry : m_ResolveTextures)
    {
        d3d11::ReleaseAndNull(entry.view);
        d3d11::ReleaseAndNull(entry.texture);
        entry = ResolveTextureD3D11();
    }
}

// --- Render targets ----------------------------------------------------------

namespace
{
// The depth-stencil view of a depth surface (every depth record this device
// sees is its own, the back buffers' included).
d3d11::DepthStencilView* DepthViewOf(RenderSurfaceHandle surface)
{
    // Null stands for no depth buffer. A colour surface passed as depth is turned away too,
    // because the cast below would read a record of the wrong type.
    if (surface == nullptr || surface->colorSurface != 0)
        return nullptr;
    return static_cast<RenderDepthSurfaceD3D11*>(surface)->depthView;
}
} // namespace

// An empty slot and an index outside 0 to 7 both answer with the back buffer's colour record.
// Asking for index 3 with one target bound therefore does not give null.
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
    // Another sRGB-write request first binds the active targets again with
    // it.
    if (m_TargetsBound && m_TargetsSRGB != m_SRGBWrite)
    {
        // After this forced bind m_TargetsSRGB equals m_SRGBWrite again, so the call below can
        // still be skipped if it asks for the targets already active.
        RenderSurfaceHandle active[8];
        std::copy(m_ActiveColors, m_ActiveColors + 8, active);
        SetRenderTargetsImpl(m_ActiveColorCount, active, m_ActiveDepth, m_ActiveMip, m_ActiveFace, true);
    }
    // Bit 16 of flags forces the bind even when nothing differs. The result is false when the bind
    // was skipped or there is no context, and the blend and stereo state is then left alone.
    if (SetRenderTargetsImpl(colorCount, colors, depth, mipLevel, cubeFace, (flags & 16u) != 0))
    {
        // The output merger changed: the next blend state is set again.
        m_CurrentBlend = nullptr;
        if (m_SinglePassStereoMode != 0)
            ApplySinglePassStereoMode(m_SinglePassStereoMode);
    }
}

// Binds the targets and records them. It works with two lists: `requested` holds the handles the
// caller passed and feeds the skip test, while `bound` holds the surfaces actually used once the
// back buffer has been substituted. Returns false if nothing was bound.
bool GfxDeviceD3D11::SetRenderTargetsImpl(int32_t colorCount, const RenderSurfaceHandle* colors,
                                          RenderSurfaceHandle depth, int32_t mipLevel, int32_t cubeFace, bool force)
{
    d3d11::DeviceContext* context = GetD3D11Globals().context;
    if (context == nullptr)
        return false;
    // Counts outside 0 to 8 and faces outside 0 to 5 are clamped: 12 targets become 8. Slots
    // without a handle stay null and are bound as empty.
    const int32_t count = colorCount < 0 ? 0 : colorCount > 8 ? 8 : colorCount;
    const int32_t face = cubeFace < 0 ? 0 : cubeFace > 5 ? 5 : cubeFace;
    const int32_t slice = GetActiveSlice();
    RenderSurfaceHandle requested[8] = {};
    for (int32_t i = 0; i < count && colors != nullptr; ++i)
        requested[i] = colors[i];
    // Skips the bind when everything that selects a view is unchanged, including the slice and the
    // sRGB mode, since either of those leads to other views of the same surfaces.
    if (!force && m_TargetsBound && count == m_ActiveColorCount && m_TargetsSRGB == m_SRGBWrite &&
        depth == m_ActiveDepth && mipLevel == m_ActiveMip && face == m_ActiveFace && slice == m_ActiveTargetSlice &&
        std::equal(requested, requested + count, m_ActiveColors))
        return false;

    // The device's own back-buffer records stand for the current back
    // buffer.
    RenderSurfaceHandle bound[8] = {};
    std::copy(requested, requested + 8, bound);
    // Slot 0 alone decides whether this is a back-buffer bind. Such binds are not counted as
    // render-target changes in the frame statistics.
    const bool backBuffer = bound[0] != nullptr && bound[0]->backBuffer != 0;
    if (!backBuffer && m_FrameStats.recording)
        ++m_FrameStats.counters.renderTargetChanges;
    if (backBuffer && bound[0] == m_OwnBackBufferColor)
        bound[0] = m_CurrentBackBufferColor;
    RenderSurfaceHandle boundDepth = depth;
    if (boundDepth != nullptr && boundDepth->backBuffer != 0 && boundDepth == m_OwnBackBufferDepth)
        boundDepth = m_CurrentBackBufferDepth;

    // No target is also a shader input.
    if (bound[0] != nullptr)
    {
        if (boundDepth != nullptr && boundDepth->textureId != 0)
            UnbindTexture(boundDepth->textureId);
        for (int32_t i = 0; i < count; ++i)
        {
            if (bound[i] != nullptr && bound[i]->textureId != 0)
                UnbindTexture(bound[i]->textureId);
        }
    }
    d3d11::RenderTargetView* views[8] = {};
    // One key serves all the targets, so they share face, mip and slice. Face 2, mip 1, slice 0
    // with sRGB writing off gives 2 + 8 + 16 = 26. A surface that has no view under the key leaves
    // its slot empty.
    const uint32_t key = RenderTargetViewKeyD3D11(face, !m_SRGBWrite, mipLevel, slice);
    for (int32_t i = 0; i < count; ++i)
    {
        if (bound[i] != nullptr && bound[i]->colorSurface != 0)
            views[i] = FindRenderTargetViewD3D11(*static_cast<RenderColorSurfaceD3D11*>(bound[i]), key);
    }
    d3d11::DepthStencilView* depthView = DepthViewOf(boundDepth);
    // Render targets and random-write views share one range of output slots, so the random-write
    // views start after the last target. With 2 targets and a highest slot of 4, slots 2, 3 and 4
    // are bound, 3 in all. A view registered for a slot below the target count is not bound.
    if (m_RandomWriteHighest >= count)
    {
        d3d11::UnorderedAccessView* uavs[kRandomWriteSlotsD3D11] = {};
        uint32_t counts[kRandomWriteSlotsD3D11];
        const int32_t uavCount = m_RandomWriteHighest - count + 1;
        for (int32_t at = count; at <= m_RandomWriteHighest; ++at)
        {
            // Leaves the hidden counter of an append or counter buffer as it is, so changing
            // targets does not reset it.
            counts[at - count] = d3d11::kKeepUavCounter;
            // A buffer in a slot takes precedence over a texture in the same slot. An id that is
            // not found leaves the slot null.
            if (m_RandomWriteBuffers[at] != 0)
            {
                auto found = m_ComputeBuffers.find(m_RandomWriteBuffers[at]);
                uavs[at - count] = found != m_ComputeBuffers.end() ? found->second.uav : nullptr;
            }
            else
            {
                auto found = m_ComputeTextures.find(m_RandomWriteTextures[at]);
                uavs[at - count] = found != m_ComputeTextures.end() ? found->second.uav : nullptr;
            }
        }
        context->OMSetRenderTargetsAndUnorderedAccessViews(static_cast<uint32_t>(count), views, depthView,
                                                           static_cast<uint32_t>(count),
                                                           static_cast<uint32_t>(uavCount), uavs, counts);
    }
    else
        context->OMSetRenderTargets(static_cast<uint32_t>(count), views, depthView);

    // A surface with automatic mips that stops being a target gets them.
    for (int32_t i = 0; i < m_ActiveColorCount; ++i)
    {
        // This loop reads m_ActiveColors, so it has to run before the new targets are stored
        // there. It also runs after the new bind, when the surface is no longer an output and can
        // be read to make its mips. Surfaces that are still among the requested ones are passed
        // over.
        RenderSurfaceHandle left = m_ActiveColors[i];
        if (left == nullptr || left->colorSurface == 0 || left->backBuffer != 0 ||
            std::find(requested, requested + count, left) != requested + count)
            continue;
        const RenderColorSurfaceD3D11& color = *static_cast<RenderColorSurfaceD3D11*>(left);
        if ((color.flags & kSurfaceFlagMipMaps) != 0 && (color.flags & kSurfaceFlagAutoMips) != 0 &&
            color.mipView != nullptr)
            context->GenerateMips(color.mipView);
    }

    // The applied views are kept for Clear, which then clears exactly what is bound. They are
    // plain pointers without references of their own, which is one reason a surface is unbound
    // before it is destroyed.
    std::copy(views, views + 8, m_AppliedViews);
    m_AppliedViewCount = count;
    m_AppliedDepthView = depthView;
    std::copy(requested, requested + 8, m_ActiveColors);
    m_ActiveColorCount = count;
    m_ActiveDepth = depth;
    m_ActiveMip = mipLevel;
    m_ActiveFace = face;
    m_ActiveTargetSlice = slice;
    if (backBuffer)
    {
        // The back buffer actually bound becomes the current one; the own
        // records stand for it.
        m_CurrentBackBufferColor = bound[0];
        // With the own record stored here, a later request for it matches the skip test, and
        // otherwise resolves to the same real surface through m_CurrentBackBufferColor. Passing
        // the real surface's handle again does not match and binds again.
        m_ActiveColors[0] = m_OwnBackBufferColor;
        // A depth surface that is not a back buffer can be paired with back-buffer colour; it then
        // stays active under its own handle and the current back-buffer depth is unchanged.
        if (boundDepth != nullptr && boundDepth->backBuffer != 0)
        {
            m_CurrentBackBufferDepth = boundDepth;
            m_ActiveDepth = m_OwnBackBufferDepth;
        }
    }
    m_TargetsSRGB = m_SRGBWrite;
    m_TargetsBound = true;
    return true;
}

// Bit 1 of flags clears colour, bit 2 depth and bit 4 stencil, on the views SetRenderTargetsImpl
// applied last. Direct3D clears whole views, so viewport and scissor have no effect. Empty slots
// are passed over, and a null colour skips the colour clear.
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
    // With a reversed depth buffer the value is mirrored: a caller's far depth of 1.0 is cleared
    // as 0.0. The stencil value keeps its low 8 bits.
    if (clear != 0 && m_AppliedDepthView != nullptr)
        context->ClearDepthStencilView(m_AppliedDepthView, clear,
                                       GetGraphicsCaps().usesReversedZBuffer ? 1.0f - depth : depth,
                                       static_cast<uint8_t>(stencil));
}

// --- The internal blit ---------------------------------------------------------

bool GfxDeviceD3D11::BlitTextureD3D11(const float rect[4], d3d11::ShaderResourceView* view)
{
    d3d11::Device* device = GetD3D11Device();
    d3d11::DeviceContext* context = GetD3D11Globals().context;
    if (device == nullptr || context == nullptr || rect == nullptr)
        return false;
    // Opaque, no depth writes, everything passes; a zeroed raster state.
    BlendStateDesc blend;
    SetBlendState(CreateBlendState(blend));
    DepthStateDesc depth;
    depth.depthWrite = 0;
    depth.depthFunc = kGfxCompareAlways;
    SetDepthState(CreateDepthState(depth));
    RasterStateDesc raster;
    raster.cullMode = 0;
    SetRasterState(CreateRasterState(raster));
    // The shaders are made on the first blit and kept. Each is tested separately, so if the pixel
    // shader fails, the next call keeps the vertex shader and tries the other again.
    if (m_BlitVertexShader == nullptr)
    {
        const d3d11::HResult result =
            device->CreateVertexShader(kBlitVertexProgram, sizeof(kBlitVertexProgram), nullptr, &m_BlitVertexShader);
        if (!d3d11::Succeeded(result) || m_BlitVertexShader == nullptr)
        {
            d3d11::ReleaseAndNull(m_BlitVertexShader);
            ORVEX_ERROR("d3d11: failed to create internal blit vertex shader, HR=%x", static_cast<uint32_t>(result));
            return false;
        }
        SetD3D11DebugName(m_BlitVertexShader, "InternalBlit-VS");
        // The signature comes from the vertex program's own bytecode, because Direct3D matches an
        // input layout against the signature of the vertex shader it feeds.
        m_BlitSignature = InternInputSignature(
            std::vector<uint8_t>(kBlitVertexProgram, kBlitVertexProgram + sizeof(kBlitVertexProgram)));
    }
    if (m_BlitPixelShader == nullptr)
    {
        const d3d11::HResult result =
            device->CreatePixelShader(kBlitPixelProgram, sizeof(kBlitPixelProgram), nullptr, &m_BlitPixelShader);
        if (!d3d11::Succeeded(result) || m_BlitPixelShader == nullptr)
        {
            d3d11::ReleaseAndNull(m_BlitPixelShader);
            ORVEX_ERROR("d3d11: failed to create internal blit pixel shader, HR=%x", static_cast<uint32_t>(result));
            return false;
        }
        SetD3D11DebugName(m_BlitPixelShader, "InternalBlit-PS");
    }
    GpuProgram* const none[6] = {};
    const GpuProgramParamLayout* const noLayouts[6] = {};
    const dynamic_array<uint8_t>* const noValues[6] = {};
    // Clears the engine programs of all six stages, so that none of them takes part in the draw
    // beside the two fixed shaders.
    SetShaders(none, noLayouts, noValues);
    // In m_FixedShaders index 1 is the vertex and 2 the pixel stage, while in the binding caches
    // further down index 1 is the pixel stage.
    m_FixedShaders[1] = m_BlitVertexShader;
    m_FixedShaders[2] = m_BlitPixelShader;
    SetCurrentInputSignature(m_BlitSignature);

    // Pixel register 0 holds the view with the point-filtered, clamped
    // sampler; its binding caches start again.
    SamplerKeyD3D11 key;
    // Zeroes the padding along with the fields, so equal keys are also equal byte for byte.
    std::memset(&key, 0, sizeof(key));
    key.wrapMode = 1;
    key.anisoLevel = 1;
    d3d11::SamplerState* sampler = GetSamplerStateD3D11(key);
    // These calls go straight to the context, past the engine's binding caches. The caches for
    // pixel slot 0 are therefore set to -1, or a later bind of the texture they still name could
    // be taken for already done.
    context->PSSetShaderResources(0, 1, &view);
    context->PSSetSamplers(0, 1, &sampler);
    m_BoundTextures[1][0] = -1;
    m_BoundSamplers[1][0] = -1;
    m_StageSamplers[1][0] = sampler;

    const float left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
    // The quad (-1, -1), (-1, 1), (1, 1), (1, -1) as a strip of two
    // triangles, which every device draws without index emulation.
    ImmediateBegin(kPrimitiveTriangleStrip, 1 | 8);
    // Each texture coordinate is set before the vertex it belongs to. With rect {0, 0, 1, 1} the
    // corner (-1, -1) gets (0, 0) and the corner (1, 1) gets (1, 1).
    ImmediateTexCoord(0, left, top, 0.0f);
    ImmediateVertex(-1.0f, -1.0f, 0.1f);
    ImmediateTexCoord(0, left, bottom, 0.0f);
    ImmediateVertex(-1.0f, 1.0f, 0.1f);
    ImmediateTexCoord(0, right, top, 0.0f);
    ImmediateVertex(1.0f, -1.0f, 0.1f);
    ImmediateTexCoord(0, right, bottom, 0.0f);
    ImmediateVertex(1.0f, 1.0f, 0.1f);
    ImmediateEnd();

    // The view is taken off the slot after the draw, because a texture still bound as a shader
    // input cannot be bound as a target. The sampler stays, which m_StageSamplers records.
    d3d11::ShaderResourceView* nothing = nullptr;
    context->PSSetShaderResources(0, 1, &nothing);
    // The fixed shaders and their signature apply to this draw alone; left in place they would
    // carry over into later draws.
    m_FixedShaders[1] = m_FixedShaders[2] = nullptr;
    SetCurrentInputSignature(nullptr);
    return true;
}

// --- Mips, names and depth copies of surfaces -------------------------------------

void GfxDeviceD3D11::GenerateMips(TextureID id)
{
    const TextureD3D11* record = FindTextureD3D11(id);
    d3d11::DeviceContext* context = GetD3D11Globals().context;
    if (record != nullptr && record->mipView != nullptr && context != nullptr)
        context->GenerateMips(record->mipView);
}

// Takes the mip view from the surface itself, so it needs no texture record. The automatic-mips
// flag is not asked for, which lets a caller fill the chain of a surface without it.
void GfxDeviceD3D11::GenerateMipsD3D11(RenderSurfaceHandle surface)
{
    d3d11::DeviceContext* context = GetD3D11Globals().context;
    if (surface == nullptr || surface->colorSurface == 0 || context == nullptr)
        return;
    const RenderColorSurfaceD3D11& color = *static_cast<const RenderColorSurfaceD3D11*>(surface);
    if (color.mipView != nullptr)
        context->GenerateMips(color.mipView);
}

void GfxDeviceD3D11::SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name)
{
    if (surface == nullptr || name == nullptr)
        return;
    d3d11::Unknown* texture = surface->colorSurface != 0 ? static_cast<RenderColorSurfaceD3D11*>(surface)->texture
                                                         : static_cast<RenderDepthSurfaceD3D11*>(surface)->texture;
    // The name is passed as an argument and not as the format, so a percent sign in it is printed
    // as it stands.
    SetD3D11DebugName(texture, "%s", name);
}

// Copies the depth buffer that is active now into the texture with the given id; the two surface
// arguments are ignored. If the active depth is the device's own record, the back-buffer depth
// currently behind it is used.
void GfxDeviceD3D11::ResolveDepthIntoTextureD3D11(RenderSurfaceHandle, RenderSurfaceHandle, TextureID id)
{
    d3d11::DeviceContext* context = GetD3D11Globals().context;
    RenderSurfaceHandle active = m_ActiveDepth == m_OwnBackBufferDepth ? m_CurrentBackBufferDepth : m_ActiveDepth;
    if (context == nullptr || active == nullptr || active->colorSurface != 0)
        return;
    d3d11::Unknown* from = static_cast<RenderDepthSurfaceD3D11*>(active)->texture;
    const TextureD3D11* record = FindTextureD3D11(id);
    d3d11::Unknown* to = record != nullptr ? record->texture : nullptr;
    // A resource cannot be copied onto itself, so the case where the active depth is already the
    // destination texture is left out along with the null ones.
    if (from == nullptr || to == nullptr || from == to)
        return;
    // Copies the whole resource without conversion, so the two textures must agree in size and
    // sample count and have compatible formats.
    context->CopyResource(to, from);
}

// Here `depth` is the destination: its texture id names the texture to fill, while the source is
// again the active depth buffer.
void GfxDeviceD3D11::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (depth != nullptr)
        ResolveDepthIntoTextureD3D11(color, depth, depth->textureId);
}
