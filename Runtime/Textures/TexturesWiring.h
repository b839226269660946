#pragma once

// The texture library's one wiring entry ("textures" in the player's wiring
// list): it fills the device layer's texture entries (GfxDeviceHooks: the
// reload of every texture and the re-creation of every render texture after
// a device reset, the texture-id table, the streamed upload's steps on the
// device that runs them, the back buffer made active) and the loader's
// texture members (LoadingHooks: the upload budget re-applied, a texture's
// pending upload and whether it finished). The device entries stay when
// uninstalled (the device layer is gone by then); the loader's members go
// back to their defaults.
//
// Threading: main thread, outside any frame.

void InstallTexturesWiring();
void UninstallTexturesWiring();
