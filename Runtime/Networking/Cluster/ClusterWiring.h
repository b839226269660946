#pragma once

// The cluster library's one wiring entry ("cluster" in the player's wiring
// list). Installing it fills what the modules' start-up made: the
// ClusterRendererModuleInterface slot and the frame hook at player-loop
// order 6 (PlayerLoopSlot::ClusterRendererSync) when the renderer module
// exists, the cluster input update at order 5
// (PlayerLoopSlot::ClusterInputUpdate) when the device registry exists;
// without the build settings' "hasClusterRendering" neither exists and the
// slots stay empty. Uninstalling empties all three. The modules' start-up
// (ClusterModules.h) installs it again once it made its objects, since it
// runs after the wiring list.
//
// Threading: main thread.

void InstallClusterWiring();
void UninstallClusterWiring();
