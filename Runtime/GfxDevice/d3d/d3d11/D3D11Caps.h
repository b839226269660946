#pragma once

// The Direct3D 11 device's capabilities: PrintD3D11Caps fills the global
// GraphicsCaps record from the device, its adapter and its feature level,
// and prints the renderer description. Every other part of this back end
// branches on the feature-level class it records (0..6 for 9.1 .. 11.1; a
// level outside the table is class 0).
//
// Threading: main thread, once per device creation.

#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"

struct GraphicsCaps;

int32_t GetD3D11FeatureLevelClass(int32_t featureLevel);

// What a feature-level class allows, shared by the Direct3D 11 and 12
// devices: classes 0..8 are 9.1, 9.2, 9.3, 10.0, 10.1, 11.0, 11.1, 12.0 and
// 12.1 (a class outside the table reads class 0).
constexpr int32_t kD3DFeatureLevelClassCount = 9;
struct D3DFeatureLevelClassLimits
{
    int32_t maxTextureSize;
    int32_t maxCubemapSize;
    int32_t maxAnisotropy;
    int32_t renderTargets;
    int32_t shaderLevel;
};
const D3DFeatureLevelClassLimits& GetD3DFeatureLevelClassLimits(int32_t featureLevelClass);
// The least class a render-texture format renders at (-1 for the default
// formats 7 and 9, 9 for a format no class renders to).
int32_t GetRenderTextureMinimumClass(int32_t renderTextureFormat);
// Megabytes of an adapter's memory: the dedicated video memory (plus half
// the shared memory below 512 MB), else the dedicated system memory, else
// the shared memory.
float ComputeDXGIAdapterMemoryMB(const d3d11::AdapterDesc& desc);
// Bit s of the result for each sample count s of 2, 4 and 8 that
// `levels(format, s)` answers with at least one quality level (0 for a
// format of -1): the sample masks of both Direct3D devices.
template<class LevelsQuery>
uint32_t CollectSampleCountBits(int32_t format, LevelsQuery levels)
{
    uint32_t bits = 0;
    for (uint32_t samples = 2; format >= 0 && samples <= 8; samples *= 2)
        if (levels(static_cast<uint32_t>(format), samples) > 0)
            bits |= 1u << samples;
    return bits;
}
// The adapter's description in UTF-8 (at most 1023 bytes, the 128
// characters terminated).
std::string GetDXGIAdapterName(const d3d11::AdapterDesc& desc);
// "Unknown (ID=%x)" for a vendor outside the table.
void GetD3D11VendorName(uint32_t vendorId, char* out, size_t size);
// ComputeDXGIAdapterMemoryMB, at least 128.
float ComputeD3D11VideoMemoryMB(const d3d11::AdapterDesc& desc);
// The DXGI format of a render-texture format, linear or sRGB; -1 for none.
int32_t GetRenderTextureDXGIFormat(int32_t renderTextureFormat, bool sRGB);
bool SupportsTextureFormatD3D11(d3d11::Device* device, int32_t featureLevelClass, int32_t textureFormat);

void PrintD3D11Caps(d3d11::Device* device, d3d11::DxgiFactory2* factory2, GraphicsCaps& caps);
