#pragma once

// The graphics device layer's one wiring entry ("gfxdevice" in the player's
// wiring list): it points the core's plug-in hooks (GfxDevicePluginHooks,
// Runtime/Core/CoreHooks.h) at this layer: the renderer the plug-in tables
// report (the main device's, else the one recorded at the last initialise
// event), the Direct3D 9 object and device getters, and the Direct3D 12
// answers of GfxDeviceServices.h. Uninstalling restores the core's defaults.
//
// Threading: main thread, outside any frame.

void InstallGfxDeviceWiring();
void UninstallGfxDeviceWiring();
