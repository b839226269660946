#pragma once

// The Direct3D back end: its device factories. This player runs where no
// Direct3D exists: each answers null, so a forced Direct3D renderer fails
// honestly and the selection falls through.
//
// The back end is a library of its own (orvex_gfxdevice_d3d); the device
// layer never includes it. InstallD3DGfxDeviceFactories registers the three
// factories with SetGfxDeviceFactory (the player's wiring list calls it);
// the uninstall restores the device layer's built-in ones.
//
// Threading: install and uninstall on the main thread, before and after any
// device exists.

#include <cstdint>

class GfxDevice;

GfxDevice* CreateD3D9GfxDevice(uint32_t flags);
GfxDevice* CreateD3D11GfxDevice();
GfxDevice* CreateD3D12GfxDevice();

void InstallD3DGfxDeviceFactories();
void UninstallD3DGfxDeviceFactories();
