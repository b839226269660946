#pragma once

// The graphics device layer (orvex_gfxdevice, Runtime/GfxDevice without its
// back ends; GfxDevice.h tells the device interface and where its pieces
// live). A graphics back end is a library of its own above the device,
// texture, shader and mesh layers (orvex_gfxdevice_d3d first). This layer
// never includes a back end: back ends register their factories with
// SetGfxDeviceFactory from the wiring list, and fakes use the same seam. Every
// real device derives from the abstract GfxDevice, whose device operations are
// pure (GfxDevice.h says which shared ones keep a body); NullGfxDevice is
// their sibling, and only test devices derive from it. A back end takes the
// operations it lacks from the operation groups of UnsupportedOperations.h,
// named in its class head (each group's one answer, with the one-time warning
// where the work is dropped or the plain answer would claim success), never
// from bodies of its own.
//
// Depth conventions of the back ends are two capability flags and one derived
// answer, in GraphicsCaps.h: usesReversedZBuffer says what the depth buffer
// and shadow maps hold (1 at the near plane), so the matrices that read them
// (the shadow matrices, _ZBufferParams) are built for it; usesNativeDepthRange
// says the device keeps the engine's matrices (clip depth -1 to 1) and its
// programs map depth themselves, as every Vulkan program does after any offset
// it adds. A depth offset the render loops hand to a program (the shadow
// casters' bias) is in the clip depth the program sees, reversed only when
// UsesReversedClipDepth (a reversed buffer on a device that converts the
// matrices itself, Direct3D 11): the loops ask that function, never the buffer
// flag, for the offset's sign.
//
// The layer's one wiring entry ("gfxdevice" in the player's wiring list): it
// points the core's plug-in hooks (GfxDevicePluginHooks,
// Runtime/Core/CoreHooks.h) at this layer: the renderer the plug-in tables
// report (the main device's, else the one recorded at the last initialise
// event), the Direct3D 9 object and device getters, and the Direct3D 12
// answers of GfxDeviceServices.h. Uninstalling restores the core's defaults.
//
// Threading: main thread, outside any frame.

void InstallGfxDeviceWiring();
void UninstallGfxDeviceWiring();
