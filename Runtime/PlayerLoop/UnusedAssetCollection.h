#pragma once

// The unused-asset collection: a mark-and-sweep pass over every loaded
// object. A snapshot of the instance-id map is taken; the live scene
// hierarchy (game objects and Transforms that were not loaded from files)
// and asset bundle objects leave it; components of the scene, objects with
// hide flag 32, the global managers, the objects that asset bundles hold and
// whatever the root-marking list (GlobalCallbacks::unusedAssetRootMarking)
// marks are the roots. Marking walks object references depth first (per
// class: a Transform's game object, parent and children; a persistent game
// object's components; everything else through its reference-remapping
// transfer), never into leaf classes (textures, meshes, scripts, asset
// bundles). Everything left unmarked is destroyed through the batch
// deletion.
//
// Script objects: with managed references the scripting runtime's liveness
// walk decides which script objects are reachable (UnusedAssetCollectionHooks).
// Without that walk installed the collection errs on "reachable": every
// script object is a root.
//
// Threading: main thread, with no script running; the object lock is held
// around the snapshot and around the deletion.
//
// Its asks of asset bundles and the scripting runtime go through
// UnusedAssetCollectionHooks; without the scripting runtime's liveness walk
// every script object counts as reachable. The unload of replaced scenes'
// game objects is SceneObjectUnload.h.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/HookMembers.h"

class Object;
struct UnusedAssetRootMarker;

// What the collection asks of the asset-bundle and scripting modules. Each
// may stay null.
struct UnusedAssetCollectionHooks
{
    // Appends the instance ids that loaded asset bundles' operations hold.
    void (*collectAssetBundleHeldObjects)(dynamic_array<int32_t>& out);
    // Marks the engine objects behind the managed objects reachable from
    // managed statics and from the managed wrappers of marked behaviours.
    void (*markManagedReferences)(const UnusedAssetRootMarker& marker);
    // The scripting layer's step before a behaviour is destroyed.
    void (*prepareBehaviourForDestruction)(Object& behaviour);
};
// Null removes the hooks.
void SetUnusedAssetCollectionHooks(const UnusedAssetCollectionHooks* hooks);
// Null when none are set.
const UnusedAssetCollectionHooks* GetUnusedAssetCollectionHooks();
ORVEX_HOOK_PROVIDERS(UnusedAssetCollectionHooks, "the scripting runtime (orvex_mono)",
                     "collectAssetBundleHeldObjects: the asset bundles' operations (orvex_assetbundles)")
ORVEX_HOOK_MEMBERS(UnusedAssetCollectionHooks, collectAssetBundleHeldObjects, markManagedReferences,
                   prepareBehaviourForDestruction)

// One whole collection, synchronously; prints the unloading line and the
// timing line.
void UnloadUnusedAssets(bool includeManagedReferences);
