/*
 * Adapts the load operations, the preload queue and the player's object store to the plain
 * function pointers of the scene loading hooks. Creating and queueing are separate steps: the
 * create functions only allocate an operation, and QueueOperation hands it to the preload manager.
 * Installation and cleanup handle the same six members, so a hook added to one belongs in the
 * other as well.
 */
#include "Runtime/Serialization/Store/StoreHooks.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"
#include "Runtime/Serialization/Store/Loading/LoadOperations.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"

namespace
{
// The flag the scene manager's collection passes.
const uint8_t kUnloadUnusedAssetsFlag = 1;

AsyncOperation* CreateSceneLoad(Scene* scene, const char* levelFile, int32_t mode, bool mustCompleteImmediately)
{
    // A null scene gives a null operation, and QueueOperation forwards its pointer without a
    // check.
    if (scene == nullptr)
        return nullptr;
    return ORVEX_NEW(SceneLoadOperation, kMemSceneLoad, scene, levelFile, mode, mustCompleteImmediately);
}

AsyncOperation* CreateSceneUnload(int32_t sceneHandle)
{
    return ORVEX_NEW(SceneUnloadOperation, kMemSceneManager, sceneHandle);
}

AsyncOperation* CreateUnusedAssetsCollection()
{
    return ORVEX_NEW(UnloadUnusedAssetsOperation, kMemSerialization, kUnloadUnusedAssetsFlag);
}

void QueueOperation(AsyncOperation* operation)
{
    GetPreloadManager().AddToQueue(operation);
}

void WaitForAllOperations()
{
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
}

bool IsStreamFromMemory(const char* path)
{
    // With no store or a null path the answer is false.
    PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore();
    return store != nullptr && path != nullptr && store->IsStreamFromMemory(path);
}
} // namespace

void InstallSceneLoading()
{
    // This is a local copy; the assignments take effect only through SetSceneLoadingHooks at the
    // end.
    SceneLoadingHooks hooks = GetSceneLoadingHooks();
    hooks.createSceneLoadOperation = &CreateSceneLoad;
    hooks.createSceneUnloadOperation = &CreateSceneUnload;
    hooks.createUnloadUnusedAssetsOperation = &CreateUnusedAssetsCollection;
    hooks.queueOperation = &QueueOperation;
    hooks.waitForAllAsyncOperations = &WaitForAllOperations;
    hooks.isStreamFromMemory = &IsStreamFromMemory;
    SetSceneLoadingHooks(hooks);
}

void CleanupSceneLoading()
{
    // Nothing may still integrate into a scene that is cleared below.
    ShutdownPreloadManager();
    GetSceneManager().ClearLoadingScenes();

    // The pointers are cleared last, so the hooks are still in place while the queue stops and the
    // loading scenes are removed.
    SceneLoadingHooks hooks = GetSceneLoadingHooks();
    hooks.createSceneLoadOperation = nullptr;
    hooks.createSceneUnloadOperation = nullptr;
    hooks.createUnloadUnusedAssetsOperation = nullptr;
    hooks.queueOperation = nullptr;
    hooks.waitForAllAsyncOperations = nullptr;
    hooks.isStreamFromMemory = nullptr;
    SetSceneLoadingHooks(hooks);
}
