#pragma once

// The Direct3D 11 device's capabilities: PrintD3D11Caps fills the global
// GraphicsCaps record from the device, its adapter and its feature level,
// and prints the renderer description. Every other part of this back end
// branches on the feature-level class it records (0..6 for 9.1 .. 11.1; a
// level outside the table is class 0).
//
// Threading: main thread, once per device creation.

#include <cstdint>

#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"

struct GraphicsCaps;

int32_t GetD3D11FeatureLevelClass(int32_t featureLevel);
// "Unknown (ID=%x)" for a vendor outside the table.
void GetD3D11VendorName(uint32_t vendorId, char* out, size_t size);
// Megabytes of video memory as reported (at least 128).
float ComputeD3D11VideoMemoryMB(const d3d11::AdapterDesc& desc);
// The DXGI format of a render-texture format, linear or sRGB; -1 for none.
int32_t GetRenderTextureDXGIFormat(int32_t renderTextureFormat, bool sRGB);
bool SupportsTextureFormatD3D11(d3d11::Device* device, int32_t featureLevelClass, int32_t textureFormat);

void PrintD3D11Caps(d3d11::Device* device, d3d11::DxgiFactory2* factory2, GraphicsCaps& caps);
