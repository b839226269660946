#pragma once

// The Direct3D back end (orvex_gfxdevice_d3d, Runtime/GfxDevice/d3d) includes
// no kit: it loads "d3d11.dll", "dxgi.dll" and "d3d9.dll" through the module
// hooks the shell fills (d3d11/D3D11Modules.h), over interfaces in standalone
// headers of its own folder (d3d11/D3D11Interfaces.h, d3d9/D3D9Interfaces.h)
// that the kits implement: the one include of a kit upward. Only tests and kit
// harnesses register the kits' modules; in a real run the load fails and the
// device selection moves on. Runtime/GfxDevice/GfxDevice.h says where the back
// end's pieces live.
//
// Its one wiring entry ("d3d" in the player's wiring list): it registers the
// Direct3D 9, 11 and 12 device factories with the device layer and hands the
// plug-in tables their Direct3D getters, the program factories and the screen
// code's entries (InstallD3DGfxDeviceFactories, D3DDeviceFactories.h, called
// only from here). Uninstalling restores the device layer's built-in answers.
//
// Threading: main thread, before and after any device exists.

void InstallD3DWiring();
void UninstallD3DWiring();
