#pragma once

// Fills the lower libraries' hooks that the player loop serves: the time
// source of the delayed calls (ObjectModelHooks.h) from the TimeManager, and
// the add and destroy paths (ObjectLifecycleHooks) from ComponentCreation.h
// and DestroyObjectHighLevel.h, the steps of a single scene load
// (LoadingHooks: the unload of the replaced scenes' game objects and the
// unused-asset collection), the scene-list members of SceneLoadingHooks from
// the BuildSettings and their load-time-method member from the
// RuntimeInitializeOnLoadManager, the settings entries of GfxDeviceHooks (the
// build's graphics APIs, graphics jobs, the colour space) from the build and
// player settings, the device layer's plug-in render events from the loaded
// native plug-ins, the shader layer's built-in shaders (BuiltinShaderHooks)
// from the built-in resource table, and the frame's pending-shader slot with
// the processing of unusable shaders, and the sorting groups' per-frame
// update and the skinned renderers' skinning pass in their slots of the
// loop's table (the camera services also answer the "gpuSkinning" setting). The device entries stay when
// uninstalled: without the managers they answer as the device layer's
// defaults, and with no plug-in loaded they list none.
// Called once at start-up by the player (and by tests that need it);
// uninstalling restores the defaults.

void InstallPlayerLoopHooks();
void UninstallPlayerLoopHooks();
