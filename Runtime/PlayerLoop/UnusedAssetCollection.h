#pragma once

// The unused-asset collection: a mark-and-sweep pass over every loaded
// object. A snapshot of the instance-id map is taken; the live scene
// hierarchy (game objects and Transforms that were not loaded from files)
// and asset bundle objects leave it; components of the scene, objects with
// hide flag 32, the global managers and whatever the root-marking list
// (GlobalCallbacks::unusedAssetRootMarking) marks are the roots. Marking walks object references depth first (per
// class: a Transform's game object, parent and children; a persistent game
// object's components; everything else through its reference-remapping
// transfer), never into leaf classes (textures, meshes, scripts, asset
// bundles). Everything left unmarked is destroyed through the batch
// deletion.
//
// Script objects: with managed references the scripting runtime's liveness
// walk (Runtime/Mono/ScriptingQueries.h) decides which script objects are
// reachable: from the managed statics and from the script instances of the
// behaviours marked as roots, the engine objects behind the reachable
// managed objects are marked. Where the runtime cannot walk (this one: its
// walk does not begin) or none is loaded, the collection errs on
// "reachable": every script object is a root. Asset bundles hold no objects
// of their own beyond their bundle yet; the objects their operations hold
// join the roots, and the scripting layer's step before a collected
// behaviour goes runs, as direct calls once those subsystems provide them.
//
// Threading: main thread, with no script running; the object lock is held
// around the snapshot and around the deletion. The unload of replaced
// scenes' game objects is SceneObjectUnload.h.

// One whole collection, synchronously; prints the unloading line and the
// timing line.
void UnloadUnusedAssets(bool includeManagedReferences);
