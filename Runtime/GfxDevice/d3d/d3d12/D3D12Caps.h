#pragma once

// The Direct3D 12 device's capabilities: PrintD3D12Caps fills the global
// GraphicsCaps record from the start-up's adapter, device and feature level
// and prints the renderer's "Direct3D:" block to the console. It runs once
// per device creation, after the upload-format table is filled and before
// the core device is built.
//
// Threading: main thread.

#include <cstdint>

struct GraphicsCaps;

namespace d3d12backend
{
// Feature-level class: 5 for 11.0 and any unknown level, 6 for 11.1, 7 for
// 12.0, 8 for 12.1.
int32_t GetD3D12FeatureLevelClass(int32_t featureLevel);
void PrintD3D12Caps(GraphicsCaps& caps);
} // namespace d3d12backend
