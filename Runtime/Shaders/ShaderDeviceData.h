#pragma once

// The shader layer's part in the graphics device's life: the device data it
// keeps (released by DestroyGfxDevice right after the device) and the
// shading context's flag, recorded at graphics start-up, that graphics jobs
// are on (device work may then be split over job workers).
//
// Least form: the device data is not built yet, so its release only counts.
//
// Threading: main thread.

#include <cstdint>

void ReleaseShaderDeviceData();
int32_t GetShaderDeviceDataReleaseCount();

void SetShadingContextGraphicsJobs(bool enabled);
bool GetShadingContextGraphicsJobs();

// Fills the device layer's shader entries (GfxDeviceHooks).
void InstallShaderDeviceHooks();
