#pragma once

// The Direct3D back end: its device factories. Direct3D 11 starts on
// whatever "d3d11.dll" and "dxgi.dll" the shell's module hooks find
// (d3d11/D3D11Modules.h; none in a real run here, so it answers null and the
// selection falls through), Direct3D 9 on "d3d9.dll" found the same way
// (d3d9/GfxDeviceD3D9.h), Direct3D 12 on "d3d12.dll" and "dxgi.dll" the same
// way (d3d12/GfxDeviceD3D12.h).
//
// The back end is a library of its own (orvex_gfxdevice_d3d); the device
// layer never includes it. InstallD3DGfxDeviceFactories registers the three
// factories with SetGfxDeviceFactory (the player's wiring list calls it)
// and hands the plug-in tables their Direct3D 11 and 12 getters; the uninstall
// restores the device layer's built-in ones.
//
// Threading: install and uninstall on the main thread, before and after any
// device exists.

#include <cstdint>

void InstallD3DGfxDeviceFactories();
void UninstallD3DGfxDeviceFactories();
