#pragma once

// The Direct3D device factories. This player runs where no Direct3D exists:
// each answers null, so a forced Direct3D renderer fails honestly and the
// selection falls through.

#include <cstdint>

class GfxDevice;

GfxDevice* CreateD3D9GfxDevice(uint32_t flags);
GfxDevice* CreateD3D11GfxDevice();
GfxDevice* CreateD3D12GfxDevice();
