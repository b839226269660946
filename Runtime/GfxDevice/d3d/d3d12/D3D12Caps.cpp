/*
 * Fills the engine's capability record for a Direct3D 12 device and logs a summary of the adapter.
 * Identity and memory come from the DXGI adapter, optional features from device queries, and size
 * and shader limits from a table chosen by the feature level's class. That class also decides
 * which render texture formats count as supported, and several depth and shadow flags are then
 * copied from those results, so the order of the steps matters. Many other entries are fixed
 * values that do not depend on the hardware.
 */
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Caps.h"

#include <cstdio>
#include <string>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Caps.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Formats.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"

namespace d3d12backend
{
namespace
{
// Vendor and device ID of WARP, the software rasterizer. Both must match for an adapter to be
// treated as WARP.
constexpr uint32_t kWarpVendor = 0x1414;
constexpr uint32_t kWarpDevice = 0x8C;
// DXGI depth formats of the depth formats 1..3: D16_UNORM, D24_UNORM_S8_UINT,
// D32_FLOAT_S8X24_UINT.
const uint32_t kDepthFormats[3] = {55, 45, 20};

// Gathers the sample counts that the device accepts for one DXGI format. The callback reports the
// number of quality levels, where 0 means that the combination is unsupported; a failed query is
// reported as 0 as well.
uint32_t SampleBits(d3d12::Device* device, int32_t format)
{
    return CollectSampleCountBits(format,
                                  [device](uint32_t dxgi, uint32_t samples)
                                  {
                                      d3d12::FeatureDataMultisampleQualityLevels query = {dxgi, samples, 0, 0};
                                      const bool answered = d3d12::Succeeded(device->CheckFeatureSupport(
                                          d3d12::kFeatureMultisampleQualityLevels, &query, sizeof(query)));
                                      return answered ? query.numQualityLevels : 0u;
                                  });
}
} // namespace

// Maps a feature level to the class number that indexes the shared limits and is compared with
// each render format's minimum class. Any value not listed, 11_0 included, gets class 5.
int32_t GetD3D12FeatureLevelClass(int32_t level)
{
    switch (level)
    {
    case d3d12::kFeatureLevel11_1:
        return 6;
    case d3d12::kFeatureLevel12_0:
        return 7;
    case d3d12::kFeatureLevel12_1:
        return 8;
    default:
        return 5;
    }
}

// Takes the device, adapter and feature level from the startup code, so it belongs after device
// creation. Without a device the feature queries and the sample masks are skipped.
void PrintD3D12Caps(GraphicsCaps& caps)
{
    d3d12::Device* device = GetD3D12Device();
    d3d11::DxgiAdapter3* adapter = GetDXGIAdapter();
    d3d11::AdapterDesc desc;
    if (adapter != nullptr)
        adapter->GetDesc(&desc);
    // The description array has 128 characters; ending it at the last one keeps the name
    // conversion inside the array even if the text fills it.
    desc.description[127] = 0;
    const std::string name = GetDXGIAdapterName(desc);
    caps.rendererString = name.c_str();
    char vendor[64];
    GetD3D11VendorName(desc.vendorId, vendor, sizeof(vendor));
    caps.vendorString = vendor;
    caps.vendorID = static_cast<int32_t>(desc.vendorId);
    caps.rendererID = static_cast<int32_t>(desc.deviceId);
    const bool warp = desc.vendorId == kWarpVendor && desc.deviceId == kWarpDevice;
    caps.driverVersionString = "";
    caps.driverString = "";

    const int32_t level = GetD3D12FeatureLevel();
    char version[64];
    // The level keeps its major number in bits 12 to 15 and its minor in bits 8 to 11: 0xC100
    // prints as 12.1 and 0xB000 as 11.0.
    std::snprintf(version, sizeof(version), "Direct3D 12 [level %i.%i]", (level >> 12) & 0xF, (level >> 8) & 0xF);
    caps.fullVersionString = version;
    caps.videoMemoryMB = ComputeDXGIAdapterMemoryMB(desc);

    // Unanswered queries leave their records zero.
    d3d12::FeatureDataArchitecture architecture = {};
    d3d12::FeatureDataOptions options = {};
    if (device != nullptr)
    {
        // A failed query may have left the record partly written, so it is reset. The features
        // read from it below then count as absent.
        if (!d3d12::Succeeded(
                device->CheckFeatureSupport(d3d12::kFeatureArchitecture, &architecture, sizeof(architecture))))
            architecture = {};
        if (!d3d12::Succeeded(device->CheckFeatureSupport(d3d12::kFeatureOptions, &options, sizeof(options))))
            options = {};
    }
    d3d11::VideoMemoryInfo memory;
    // The local segment group of node 0 is the memory closest to the GPU. The budget is what the
    // system currently grants this process, not the adapter's total, and a failed query falls back
    // to a default record.
    if (adapter == nullptr ||
        !d3d11::Succeeded(adapter->QueryVideoMemoryInfo(0, d3d11::kMemorySegmentGroupLocal, &memory)))
        memory = d3d11::VideoMemoryInfo();
    // The shell reports no driver version here.
    const std::string driver;

    ConsolePrintf("Direct3D:\n");
    ConsolePrintf("    Version:         %s\n", version);
    ConsolePrintf("    Renderer:        %s (ID=0x%x)\n", name.c_str(), desc.deviceId);
    ConsolePrintf("    Vendor:          %s\n", vendor);
    ConsolePrintf("    VRAM:            %i MB\n", static_cast<int32_t>(caps.videoMemoryMB));
    // The budget is in bytes; shifting by 20 gives mebibytes, so 4294967296 prints as 4096.
    ConsolePrintf("    App VRAM Budget: %i MB\n", static_cast<int32_t>(memory.budget >> 20));
    if (!warp && !driver.empty())
        ConsolePrintf("    Driver:          %s\n", driver.c_str());
    if (architecture.tileBasedRenderer != 0)
        ConsolePrintf("    Tile Based Renderer\n");
    if (architecture.uma != 0)
        ConsolePrintf("    Unified Memory Architecture\n");
    if (architecture.cacheCoherentUma != 0)
        ConsolePrintf("    Cache Coherent UMA\n");

    const int32_t c = GetD3D12FeatureLevelClass(level);
    const D3DFeatureLevelClassLimits& limits = GetD3DFeatureLevelClassLimits(c);
    caps.d3d11FeatureLevelClass = c;
    caps.d3d11BelowLevel10 = false;
    caps.d3d12UnifiedMemory = architecture.uma != 0;
    caps.d3d12TiledResources = options.tiledResourcesTier > 0;
    caps.usesReversedZBuffer = true;
    // AppendDefaultVertexStreams reads this as a channel bit mask. 142 sets bits 1, 2, 3 and 7, so
    // a missing stream for any other channel gets no default buffer.
    caps.vertexDeclarationChannels = 142;
    caps.maxTexCoords = 8;
    caps.maxComputeBufferInputs = 8;
    caps.maxRandomWriteTargets = 8;
    caps.supportsMipLevelRendering = true;
    caps.hasSRGBReadWrite = true;
    caps.usesSwappedVertexColors = false;
    caps.maxTextureImageUnits = 32;
    caps.maxTexturesPerProgram = 32;
    caps.maxSamplers = 32;
    caps.maxTextureArraySlices = 2048;
    caps.maxTextureSize = limits.maxTextureSize;
    caps.maxRenderTextureSize = limits.maxTextureSize;
    caps.maxCubeMapSize = limits.maxCubemapSize;
    caps.maxAnisotropy = limits.maxAnisotropy;
    // Capped at 8, whatever the table allows.
    caps.maxMRTs = limits.renderTargets > 8 ? 8 : limits.renderTargets;
    caps.shaderCaps = limits.shaderLevel;
    caps.hasAnisoFilter = true;
    caps.hasIndependentTargetBlend = true;
    caps.hasBlendLogicOps = options.outputMergerLogicOp != 0;
    caps.supports3DTextures = true;
    caps.supports2DArrayTextures = true;
    caps.supportsCubemapArrayTextures = true;
    caps.supports3DRenderTextures = true;
    caps.supportsComputeShaders = true;
    caps.supportsInstancing = true;
    caps.supportsRawShadowDepthSampling = false;
    caps.npotSupport = 2;
    caps.npotRenderTextureSupport = 2;
    // Tiers above 3 are reported as 3, and 0 means no support, which is also the result when the
    // options query failed.
    caps.supportsSparseTextures = options.tiledResourcesTier > 3 ? 3 : static_cast<int32_t>(options.tiledResourcesTier);
    caps.copyTextureSupport = 31;
    for (int32_t format = 0; format < kTextureFormatCount; ++format)
        caps.supportsTextureFormat[format] = IsTextureFormatSupportedD3D12(device, format);
    for (int32_t format = 0; format < kRenderTextureFormatCount; ++format)
    {
        // The entries of these two formats are not written here and keep the value they had on
        // entry.
        if (format == 7 || format == 9)
            continue;
        // A format is supported when the device's class reaches the format's minimum: one that
        // needs class 6 is off on an 11_0 device, which is class 5. The device itself is not
        // asked.
        caps.supportsRenderTextureFormat[format] = c >= GetRenderTextureMinimumClass(format);
    }
    // These four flags copy entries 1 and 3, so they have to follow the loop that fills the table.
    caps.hasDepthRenderTexture = caps.supportsRenderTextureFormat[1];
    caps.hasSampledDepthStencil = caps.supportsRenderTextureFormat[1];
    caps.hasShadowMapRenderTexture = caps.supportsRenderTextureFormat[3];
    caps.hasShadows = caps.supportsRenderTextureFormat[3];
    caps.clearHonorsPartialViewport = !warp;

    if (device != nullptr)
    {
        for (int32_t format = 0; format < kRenderTextureFormatCount; ++format)
        {
            // Linear and sRGB variants can map to different DXGI formats, so each gets its own
            // query and mask.
            caps.renderTextureSampleMask[format] = SampleBits(device, GetRenderTextureDXGIFormat(format, false));
            caps.renderTextureSampleMaskSRGB[format] = SampleBits(device, GetRenderTextureDXGIFormat(format, true));
        }
        // The mask index is the depth format number while the table starts at 0, so formats 1 and
        // 2 read entries 0 and 1. Format 3 has its mask in a separate field.
        caps.msaaDepthSampleBits[1] = SampleBits(device, static_cast<int32_t>(kDepthFormats[0]));
        caps.msaaDepthSampleBits[2] = SampleBits(device, static_cast<int32_t>(kDepthFormats[1]));
        caps.depthStencilSampleMask = SampleBits(device, static_cast<int32_t>(kDepthFormats[2]));
    }
    // Index 0 matches none of the three depth formats. With every bit set, combining it with a
    // colour mask rules out no sample count. It is set outside the device check, so it holds
    // without a device too.
    caps.msaaDepthSampleBits[0] = 0xFFFFFFFFu;

    // The flags every back end sets.
    caps.hasGpuSkinning = true;
    caps.hasTimerQuery = true;
    caps.supportsRenderTargetArrayIndex = true;
    caps.supportsRenderToCubemap = true;
    caps.hasSeparateAlphaBlend = true;
    caps.hasBlendSubtract = true;
    caps.hasBlendMinMax = true;
    caps.supportsDeferredShading = true;
    caps.hasWindowedStereo = false;
}
} // namespace d3d12backend
