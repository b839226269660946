#pragma once

// The mesh library's one wiring entry ("meshes" in the player's wiring
// list): it fills the device layer's mesh entries (GfxDeviceHooks: the
// memory dynamic-geometry buffer and its frame counter, the batch vertex
// transform, the warm-up vertex declaration) and the texture layer's sprite
// member (TextureHooks: every sprite's render data rebuilt after the
// textures reload). The entries stay: their callers need a device or a
// texture reload, which end before the wiring is undone.
//
// Threading: main thread, outside any frame.

void InstallMeshesWiring();
