#pragma once

// The shader layer's part in the graphics device's life: the device data it
// keeps (released by DestroyGfxDevice right after the device, with the global
// ShadingContext), and the
// device's view of the global ShadingContext's graphics-jobs flag (device work
// may then be split over job workers; false without a global context).
//
// Least form: no other device data is built yet; releases are counted.
//
// Threading: main thread.

#include <cstdint>

void ReleaseShaderDeviceData();
int32_t GetShaderDeviceDataReleaseCount();
