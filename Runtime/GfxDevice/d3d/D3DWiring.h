#pragma once

// The Direct3D back end's one wiring entry ("d3d" in the player's wiring
// list): it registers the Direct3D 9, 11 and 12 device factories with the
// device layer and hands the plug-in tables their Direct3D getters, the
// program factories and the screen code's entries
// (InstallD3DGfxDeviceFactories, D3DDeviceFactories.h, called only from
// here). Uninstalling restores the device layer's built-in answers.
//
// Threading: main thread, before and after any device exists.

void InstallD3DWiring();
void UninstallD3DWiring();
