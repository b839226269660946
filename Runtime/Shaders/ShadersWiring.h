#pragma once

// The shader library's one wiring entry ("shaders" in the player's wiring
// list): it fills the device layer's shader entries (GfxDeviceHooks: the
// shader device data released with the device, the global shading
// context's graphics-jobs flag, and the interning and texts of shader
// property names that the back ends' programs use). The entries stay: the
// device layer asks for them only while a device lives.
//
// Threading: main thread, outside any frame.

void InstallShadersWiring();
