#pragma once

// What scene loading asks of the layers above the object model. The scene
// manager (Runtime/ObjectModel/Transform/Scene.h) and the load operations
// (Runtime/Serialization/Store/Loading) call through this one record; the
// store, the player loop and the scripting runtime fill their members at
// start-up. Every member may stay null; the safe default is named beside it,
// so scene loading runs alone (tests, a player without the module).
//
// Threading: installed on the main thread before the first load; every hook
// is called on the main thread unless its comment says otherwise.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/HookMembers.h"

class AsyncOperation;
class Scene;

struct SceneLoadingHooks
{
    // --- The store's load operations and preload queue --------------------------
    // A new operation holding its own reference to the scene; null makes the
    // load fail (default).
    AsyncOperation* (*createSceneLoadOperation)(Scene* scene, const char* levelFile, int32_t mode,
                                                bool mustCompleteImmediately) = nullptr;
    // Default null: the unload is refused.
    AsyncOperation* (*createSceneUnloadOperation)(int32_t sceneHandle) = nullptr;
    // Default null: no collection is queued.
    AsyncOperation* (*createUnloadUnusedAssetsOperation)() = nullptr;
    // Takes its own reference. Default: the operation is not run.
    void (*queueOperation)(AsyncOperation* operation) = nullptr;
    // Runs every queued operation to completion. Default: nothing.
    void (*waitForAllAsyncOperations)() = nullptr;
    // Whether the store loaded the file at `path` from memory. Default false.
    bool (*isStreamFromMemory)(const char* path) = nullptr;

    // --- Asset bundles ---------------------------------------------------------
    // The full scene path and the scene's serialized file inside a loaded
    // scene bundle. Default false: no bundle holds the scene.
    bool (*getScenePathInBundle)(const char* name, CoreString& scenePath, CoreString& levelFile) = nullptr;

    // --- The build settings' scene list ------------------------------------------
    // The index of a scene name or path in the list, -1 when absent (default).
    int32_t (*getSceneIndex)(const char* name) = nullptr;
    // Default 0.
    uint32_t (*getSceneCount)() = nullptr;
    // The scene path and level file ("level%d") of an index. Default false.
    bool (*getScene)(int32_t index, CoreString& scenePath, CoreString& levelFile) = nullptr;

    // --- The load-time methods --------------------------------------------------------
    // The end of a load's main-thread integration (after the scene was
    // activated) with its load mode; runs the "after" load-time methods for
    // modes 2 and 4. Default: nothing.
    void (*executeLoadTimeMethods)(int32_t loadMode) = nullptr;

    // --- The scripts' scene notifications ------------------------------------------
    // "Internal_SceneLoaded", "Internal_SceneUnloaded" and
    // "Internal_ActiveSceneChanged" (0 for no scene). Default: nothing.
    void (*scriptsSceneLoaded)(int32_t sceneHandle, int32_t mode) = nullptr;
    void (*scriptsSceneUnloaded)(int32_t sceneHandle) = nullptr;
    void (*scriptsActiveSceneChanged)(int32_t previousHandle, int32_t newHandle) = nullptr;
};

void SetSceneLoadingHooks(const SceneLoadingHooks& hooks);
const SceneLoadingHooks& GetSceneLoadingHooks();
ORVEX_HOOK_PROVIDERS(SceneLoadingHooks,
                     "the store's scene loading (orvex_store) and the scene services (orvex_playerloop)",
                     "scriptsSceneLoaded scriptsSceneUnloaded scriptsActiveSceneChanged: the scene bindings' script "
                     "events (orvex_bindings)")
ORVEX_HOOK_MEMBERS(SceneLoadingHooks, createSceneLoadOperation, createSceneUnloadOperation,
                   createUnloadUnusedAssetsOperation, queueOperation, waitForAllAsyncOperations, isStreamFromMemory,
                   getScenePathInBundle, getSceneIndex, getSceneCount, getScene, executeLoadTimeMethods,
                   scriptsSceneLoaded, scriptsSceneUnloaded, scriptsActiveSceneChanged)
