#pragma once

// The unload of the game objects of replaced scenes: when a scene replaces
// the loaded ones, every game object that is neither loaded from a file nor
// marked to be kept (hide-flag value 4, set by the scene load before the call
// and cleared after it) is destroyed in one pass, roots first so that each
// hierarchy goes with its root, then whatever is left (children of kept
// roots, objects re-parented meanwhile). The scene manager then finishes
// unloading its scenes, GlobalCallbacks::levelUnloaded is raised and
// "UnloadTime: %f ms\n" is printed, also when nothing was destroyed. Game
// objects created during the pass are not touched.
//
// Threading: main thread.

void UnloadSceneGameObjects();
