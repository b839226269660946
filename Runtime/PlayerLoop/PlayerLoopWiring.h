#pragma once

// The player loop library's one wiring entry ("playerloop" in the player's
// wiring list, Runtime/PlayerLoop/Player/PlayerWiring.cpp): it fills the
// records of the libraries below that this library's managers answer. The
// time source of the delayed calls (DelayedCallTimeHooks) from the
// TimeManager; the add and destroy paths (ObjectLifecycleHooks) from
// ComponentCreation.h and DestroyObjectHighLevel.h; the steps of a single
// scene load (LoadingHooks: the unload of the replaced scenes' game objects,
// the unused-asset collection and the time manager's after-load reset,
// TimeManager::MarkLevelLoaded); the scene-list members of
// SceneLoadingHooks from the BuildSettings and their load-time-method member
// from the RuntimeInitializeOnLoadManager; the settings entries of
// GfxDeviceHooks (the build's graphics APIs, graphics jobs, the colour
// space) from the build and player settings, with the plug-in render events
// of the loaded native plug-ins and the device's frame sync, which goes into
// the loop's slot 69 while the main device lives; the asset bundles' services
// (AssetBundleServices.h); and the shader layer's built-in shaders
// (BuiltinShaderHooks) from the built-in resource table. It writes the
// native input system's four loop slots (36, 38, 49 and 54,
// NativeInputSystem.h). The device entries
// stay when uninstalled: without the managers they answer as the device
// layer's defaults, and with no plug-in loaded they list none. The libraries
// above (rendering, the player) call the managers directly.
//
// Threading: main thread, outside any frame; uninstalling restores the
// defaults (and stops the downloads, whose threads write into the cache).

void InstallPlayerLoopWiring();
void UninstallPlayerLoopWiring();
