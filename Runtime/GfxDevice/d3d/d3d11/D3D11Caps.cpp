/*
 * Fills the engine's capability record from a Direct3D 11 device. PrintD3D11Caps reads the
 * adapter's description and the feature level, reduces the level to a small class number, and
 * takes limits and feature switches from tables and comparisons on that class. Where the class
 * can't decide, it asks the device itself: texture format support, sample counts, timer queries,
 * logic operations and tiled resources. The small functions before it are the separate steps, free
 * of shared state, and the tables they read are constant.
 */
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Caps.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// A PCI vendor number, or another number a driver reports in its place, with the name to show; one
// name may appear under several numbers.
struct VendorName
{
    uint32_t id;
    const char* name;
};

// Searched in order; the first match wins.
const VendorName kVendors[] = {
    {0x0000, "REFERENCE"}, {0x3D3D, "3dLabs"},     {0x102B, "Matrox"},    {0x5333, "S3"},
    {0x1039, "SIS"},       {0x18CA, "XGI"},        {0x8086, "Intel"},     {0x1002, "ATI"},
    {0x10DE, "NVIDIA"},    {0x1023, "Trident"},    {0x104A, "Imagination Technologies"},
    {0x1106, "VIA/S3"},    {0x121A, "3dfx"},       {0x1AB8, "Parallels"}, {0x1414, "Microsoft"},
    {0x15AD, "VMWare"},    {0x80EE, "VirtualBox"}, {0x4D4F4351, "Qualcomm"}, {0x4144564E, "NVIDIA"},
};

// Per feature-level class 0..8 (9.1 .. 12.1; the Direct3D 11 device reaches
// class 6).
const D3DFeatureLevelClassLimits kClassLimits[kD3DFeatureLevelClassCount] = {
    {2048, 512, 2, 1, 20},     {2048, 512, 16, 1, 20},    {4096, 4096, 16, 4, 20},
    {8192, 8192, 16, 8, 40},   {8192, 8192, 16, 8, 41},   {16384, 16384, 16, 8, 50},
    {16384, 16384, 16, 8, 50}, {16384, 16384, 16, 8, 50}, {16384, 16384, 16, 8, 50},
};

// Render-texture formats: the least class (-1 not set here, 9 never) and the
// DXGI formats, linear and sRGB (-1 none).
struct RenderTextureFormatRow
{
    // Compared with the class as `class >= minimumClass`, so 9 can't be reached, while -1 would
    // pass for any class and has to be skipped by the caller.
    int32_t minimumClass;
    int32_t linear;
    int32_t srgb;
};
// Indexed by the engine's render-texture format, so the order of the rows must match that
// numbering. Formats without a separate sRGB variant repeat the linear number.
const RenderTextureFormatRow kRenderTextureFormats[kRenderTextureFormatCount] = {
    {0, 28, 29},  {3, 45, 45}, {2, 10, 10}, {3, 55, 55}, {6, 85, 85},   {6, 115, 115}, {6, 86, 86}, {-1, -1, -1},
    {3, 24, 24},  {-1, -1, -1}, {4, 11, 11}, {3, 2, 2},   {3, 16, 16},   {3, 34, 34},   {3, 41, 41}, {3, 54, 54},
    {3, 61, 61},  {3, 4, 4},   {3, 18, 18}, {3, 43, 43}, {0, 87, 91},   {9, -1, -1},   {3, 26, 26}, {4, 35, 35},
};

// The linear DXGI format of texture formats 0..27 (0 unknown).
const uint32_t kTextureDXGIFormat[28] = {0,  65, 28, 28, 28, 28, 2,  28, 28, 56, 71, 74, 77, 28,
                                         0,  54, 34, 10, 41, 16, 2,  69, 67, 6,  95, 98, 80, 83};

// Converts until a zero unit or `length`, whichever comes first, so a text that fills its array
// needs no terminator. Earlier contents of `out` are dropped.
void Utf16ToUtf8(const char16_t* text, size_t length, std::string& out, size_t limit)
{
    out.clear();
    for (size_t i = 0; i < length && text[i] != 0; ++i)
    {
        uint32_t code = text[i];
        // Joins a surrogate pair into one code and steps over its second half. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The length is tested before the next unit is
        // read.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        char bytes[4];
        size_t count = 0;
        if (code < 0x80)
            bytes[count++] = static_cast<char>(code);
        else if (code < 0x800)
        {
            // The lead byte takes the top bits and each following byte takes 6: 0xE9 becomes C3
            // A9.
            bytes[count++] = static_cast<char>(0xC0 | (code >> 6));
            bytes[count++] = static_cast<char>(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            bytes[count++] = static_cast<char>(0xE0 | (code >> 12));
            bytes[count++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes[count++] = static_cast<char>(0x80 | (code & 0x3F));
        }
        else
        {
            bytes[count++] = static_cast<char>(0xF0 | (code >> 18));
            bytes[count++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            bytes[count++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes[count++] = static_cast<char>(0x80 | (code & 0x3F));
        }
        // Checked per character, so the text is never cut inside a multi-byte sequence. A limit of
        // 1024 yields at most 1023 bytes, leaving room for a terminator.
        if (out.size() + count >= limit)
            break;
        out.append(bytes, count);
    }
}

// True when the device can make both timestamp queries.
bool CanCreateTimerQueries(d3d11::Device* device)
{
    d3d11::QueryDesc disjoint = {d3d11::kQueryTimestampDisjoint, 0};
    d3d11::QueryDesc stamp = {d3d11::kQueryTimestamp, 0};
    d3d11::Query* first = nullptr;
    d3d11::Query* second = nullptr;
    // The second query is tried only if the first was made. Both pointers start as null, so the
    // releases below are right at whichever step this stops.
    const bool made = d3d11::Succeeded(device->CreateQuery(&disjoint, &first)) && first != nullptr &&
                      d3d11::Succeeded(device->CreateQuery(&stamp, &second)) && second != nullptr;
    if (first != nullptr)
        first->Release();
    if (second != nullptr)
        second->Release();
    return made;
}

// Passes each sample count that CollectSampleCountBits tries to the device. A failed check is
// reported as 0 quality levels, which in Direct3D means the count isn't supported.
uint32_t SampleBits(d3d11::Device* device, int32_t format)
{
    return CollectSampleCountBits(
        format,
        [device](uint32_t dxgi, uint32_t samples)
        {
            uint32_t levels = 0;
            return d3d11::Succeeded(device->CheckMultisampleQualityLevels(dxgi, samples, &levels)) ? levels : 0u;
        });
}
} // namespace

// The class is what the rest of the code compares: 3 and up means level 10.0 or better, 5 and up
// means 11.0 or better. A level not listed gets class 0, the lowest limits.
int32_t GetD3D11FeatureLevelClass(int32_t level)
{
    switch (level)
    {
        case d3d11::kFeatureLevel9_1: return 0;
        case d3d11::kFeatureLevel9_2: return 1;
        case d3d11::kFeatureLevel9_3: return 2;
        case d3d11::kFeatureLevel10_0: return 3;
        case d3d11::kFeatureLevel10_1: return 4;
        case d3d11::kFeatureLevel11_0: return 5;
        case d3d11::kFeatureLevel11_1: return 6;
        default: return 0;
    }
}

void GetD3D11VendorName(uint32_t vendorId, char* out, size_t size)
{
    for (const VendorName& vendor : kVendors)
    {
        if (vendor.id == vendorId)
        {
            std::snprintf(out, size, "%s", vendor.name);
            return;
        }
    }
    // An unlisted vendor is shown by its number in hexadecimal: 0x1234 gives "Unknown (ID=1234)".
    // The output is cut to `size` and stays terminated.
    std::snprintf(out, size, "Unknown (ID=%x)", vendorId);
}

// Works in whole megabytes and falls back from dedicated video memory to dedicated system memory
// to shared memory, taking the first that isn't 0.
float ComputeDXGIAdapterMemoryMB(const d3d11::AdapterDesc& desc)
{
    uint64_t megabytes = desc.dedicatedVideoMemory >> 20;
    // Small dedicated memory is topped up with half the shared memory; a shift by 21 is megabytes
    // divided by 2. With 256 MB dedicated and 2048 MB shared the result is 256 + 1024 = 1280. Zero
    // is left out, so that such adapters reach the fallbacks below.
    if (megabytes != 0 && megabytes < 512)
        megabytes += desc.sharedSystemMemory >> 21;
    if (megabytes == 0)
        megabytes = desc.dedicatedSystemMemory >> 20;
    if (megabytes == 0)
        megabytes = desc.sharedSystemMemory >> 20;
    return static_cast<float>(megabytes);
}

float ComputeD3D11VideoMemoryMB(const d3d11::AdapterDesc& desc)
{
    const float megabytes = ComputeDXGIAdapterMemoryMB(desc);
    // Never reports less than 128 MB, even when the description holds only zeros.
    return megabytes < 128.0f ? 128.0f : megabytes;
}

std::string GetDXGIAdapterName(const d3d11::AdapterDesc& desc)
{
    std::string name;
    Utf16ToUtf8(desc.description, sizeof(desc.description) / sizeof(desc.description[0]), name, 1024);
    return name;
}

// A class outside the table gets the limits of class 0, so the reference is valid for any
// argument.
const D3DFeatureLevelClassLimits& GetD3DFeatureLevelClassLimits(int32_t featureLevelClass)
{
    const bool inTable = featureLevelClass >= 0 && featureLevelClass < kD3DFeatureLevelClassCount;
    return kClassLimits[inTable ? featureLevelClass : 0];
}

// Returns -1 both for a format outside the table and for rows that hold -1, so the two cases can't
// be told apart by the result.
int32_t GetRenderTextureMinimumClass(int32_t format)
{
    return format >= 0 && format < kRenderTextureFormatCount ? kRenderTextureFormats[format].minimumClass : -1;
}

int32_t GetRenderTextureDXGIFormat(int32_t format, bool sRGB)
{
    if (format < 0 || format >= kRenderTextureFormatCount)
        return -1;
    return sRGB ? kRenderTextureFormats[format].srgb : kRenderTextureFormats[format].linear;
}

bool SupportsTextureFormatD3D11(d3d11::Device* device, int32_t featureLevelClass, int32_t format)
{
    // A format outside the table asks about 0, the unknown format.
    uint32_t dxgi = format >= 0 && format < 28 ? kTextureDXGIFormat[format] : 0;
    // On the lower classes formats 1 and 9 are judged by the substitute DXGI format 28, so true
    // there means that the substitute works.
    if (format == 1 && featureLevelClass < 3)
        dxgi = 28;
    if (format == 9 && featureLevelClass == 0)
        dxgi = 28;
    // The table holds 0 for this format, so its DXGI number is supplied here.
    if (format == 14)
        dxgi = 87;
    uint32_t support = 0;
    return d3d11::Succeeded(device->CheckFormatSupport(dxgi, &support)) &&
           (support & d3d11::kFormatSupportTexture2D) != 0;
}

// The device must not be null; the factory may be. Some fields are only ever set to true or only
// set for certain classes, so the record should arrive with its defaults in place.
void PrintD3D11Caps(d3d11::Device* device, d3d11::DxgiFactory2* factory2, GraphicsCaps& caps)
{
    d3d11::AdapterDesc desc;
    void* found = nullptr;
    if (d3d11::Succeeded(device->QueryInterface(d3d11::kIidDxgiDevice, &found)))
    {
        // The pointer from QueryInterface is taken as the base interface first and then cast down,
        // so that the compiler can adjust the address if the two differ.
        d3d11::DxgiDevice* dxgiDevice = static_cast<d3d11::DxgiDevice*>(static_cast<d3d11::Unknown*>(found));
        d3d11::DxgiAdapter* adapter = nullptr;
        if (d3d11::Succeeded(dxgiDevice->GetAdapter(&adapter)) && adapter != nullptr)
        {
            adapter->GetDesc(&desc);
            // GetAdapter and QueryInterface each hand over a reference, and both are given back
            // here. The description was copied, so it outlives them.
            adapter->Release();
        }
        dxgiDevice->Release();
    }
    std::string name;
    Utf16ToUtf8(desc.description, sizeof(desc.description) / sizeof(desc.description[0]), name, 1024);
    caps.rendererString = name.c_str();
    char vendor[64];
    GetD3D11VendorName(desc.vendorId, vendor, sizeof(vendor));
    caps.vendorString = vendor;
    caps.vendorID = static_cast<int32_t>(desc.vendorId);
    caps.rendererID = static_cast<int32_t>(desc.deviceId);
    caps.driverVersionString = "";
    caps.driverString = "";

    const int32_t level = device->GetFeatureLevel();
    const int32_t c = GetD3D11FeatureLevelClass(level);
    caps.d3d11FeatureLevelClass = c;
    char version[64];
    // The level keeps its major number in bits 12 to 15 and its minor number in bits 8 to 11:
    // 0xA100 prints as 10.1.
    std::snprintf(version, sizeof(version), "Direct3D 11.0 [level %i.%i]", (level >> 12) & 0xF, (level >> 8) & 0xF);
    caps.fullVersionString = version;
    caps.videoMemoryMB = ComputeD3D11VideoMemoryMB(desc);

    ConsolePrintf("Direct3D:\n");
    ConsolePrintf("    Version:  %s\n", version);
    ConsolePrintf("    Renderer: %s (ID=0x%x)\n", name.c_str(), desc.deviceId);
    ConsolePrintf("    Vendor:   %s\n", vendor);
    ConsolePrintf("    VRAM:     %i MB\n", static_cast<int32_t>(caps.videoMemoryMB));

    caps.usesReversedZBuffer = c >= 3;
    const D3DFeatureLevelClassLimits& limits = GetD3DFeatureLevelClassLimits(c);
    caps.maxAnisotropy = limits.maxAnisotropy;
    caps.maxTextureSize = limits.maxTextureSize;
    caps.maxRenderTextureSize = limits.maxTextureSize;
    caps.maxCubeMapSize = limits.maxCubemapSize;
    caps.shaderCaps = limits.shaderLevel;
    // Below class 3 one target is reported whatever the table says; above that the table's number
    // is capped at 8.
    caps.maxMRTs = c < 3 ? 1 : limits.renderTargets > 8 ? 8 : limits.renderTargets;
    caps.supports3DTextures = true;
    // Set but never cleared here, as with the cube map arrays below, so on a lower class the
    // record keeps its earlier value.
    if (c >= 3)
        caps.supports2DArrayTextures = true;
    if (c >= 4)
        caps.supportsCubemapArrayTextures = true;
    caps.supports3DRenderTextures = c >= 5;
    caps.supportsComputeShaders = c >= 5;
    caps.supportsInstancing = c >= 3;
    caps.npotSupport = c >= 3 ? 2 : 1;
    caps.npotRenderTextureSupport = caps.npotSupport;
    caps.maxRandomWriteTargets = c >= 5 ? 8 : c >= 3 ? 1 : 0;
    // The shader layer refuses programs that bind more textures than this.
    caps.maxTexturesPerProgram = c >= 3 ? 32 : 16;

    caps.hasBlendLogicOps = false;
    void* device1 = nullptr;
    if (d3d11::Succeeded(device->QueryInterface(d3d11::kIidDevice1, &device1)) && device1 != nullptr)
    {
        // Released at once because only its presence matters: the logic operation option is asked
        // for only on devices that offer this newer interface. Without it the value stays false.
        static_cast<d3d11::Unknown*>(device1)->Release();
        d3d11::FeatureDataOptions options;
        if (d3d11::Succeeded(device->CheckFeatureSupport(d3d11::kFeatureD3D11Options, &options, sizeof(options))))
            caps.hasBlendLogicOps = options.outputMergerLogicOp != 0;
    }

    for (int32_t format = 0; format < kTextureFormatCount; ++format)
        caps.supportsTextureFormat[format] = SupportsTextureFormatD3D11(device, c, format);
    // Overrides the device's answer from the loop, so it has to come after it.
    caps.supportsTextureFormat[9] = true;
    for (int32_t format = 0; format < kRenderTextureFormatCount; ++format)
    {
        // Their least class is -1, which the comparison below would pass on any device. Skipping
        // them leaves their entries as the caller set them.
        if (format == 7 || format == 9)
            continue;
        caps.supportsRenderTextureFormat[format] = c >= kRenderTextureFormats[format].minimumClass;
    }
    // Reads an entry filled by the loop above, so it can't move before it.
    caps.supportsRawShadowDepthSampling = caps.supportsRenderTextureFormat[3];
    if (c < 3)
        caps.activeTier = 0;

    caps.maxTexCoords = 8;
    caps.maxTextureImageUnits = 8;
    caps.maxSamplers = c < 3 ? 16 : 32;
    caps.hasIndependentTargetBlend = c >= 4;
    caps.hasGpuSkinning = c >= 3;
    caps.hasSRGBReadWrite = c >= 3;
    if (c >= 3)
        caps.singlePassStereoMode = 1;

    for (int32_t format = 0; format < kRenderTextureFormatCount; ++format)
    {
        caps.renderTextureSampleMask[format] = SampleBits(device, kRenderTextureFormats[format].linear);
        caps.renderTextureSampleMaskSRGB[format] = SampleBits(device, kRenderTextureFormats[format].srgb);
    }
    // The depth formats to probe differ below class 3. Entry 0 isn't probed and gets every bit
    // set.
    caps.msaaDepthSampleBits[1] = SampleBits(device, c < 3 ? 55 : 53);
    caps.msaaDepthSampleBits[2] = SampleBits(device, c < 3 ? 45 : 19);
    caps.msaaDepthSampleBits[0] = 0xFFFFFFFFu;

    // Below class 3 an adapter with this text in its name is ruled out before any query is tried;
    // other devices have to prove support by making the queries.
    caps.hasTimerQuery =
        !(c < 3 && name.find("Capture Adapter") != std::string::npos) && CanCreateTimerQueries(device);
    caps.hasWindowedStereo = factory2 != nullptr && factory2->IsWindowedStereoEnabled();
    caps.d3d11BelowLevel10 = c < 3;
    d3d11::FeatureDataOptions1 options1;
    // Set before the check, so a device that doesn't know this feature query ends with 0. Tiers
    // are held to 0 to 2, so a reported tier 3 is stored as 2.
    caps.supportsSparseTextures = 0;
    if (d3d11::Succeeded(device->CheckFeatureSupport(d3d11::kFeatureD3D11Options1, &options1, sizeof(options1))))
        caps.supportsSparseTextures = options1.tiledResourcesTier <= 0 ? 0 : options1.tiledResourcesTier == 1 ? 1 : 2;
    caps.copyTextureSupport = 31;
}
