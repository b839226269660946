#pragma once

// What the scene-loading harnesses share: the start over a data folder of
// two scenes ("Level0" in "level0", "Level1" in "level1"), frames run until
// an operation is done, and the end that unloads every scene and destroys
// every object.

#include <cstring>

#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Serialization/Store/StoreHooks.h"

inline void InstallTwoSceneList()
{
    SceneLoadingHooks hooks = GetSceneLoadingHooks();
    hooks.getSceneCount = []() -> uint32_t { return 2; };
    hooks.getSceneIndex = [](const char* name) -> int32_t {
        return std::strcmp(name, "Level0") == 0 ? 0 : std::strcmp(name, "Level1") == 0 ? 1 : -1;
    };
    hooks.getScene = [](int32_t index, CoreString& scenePath, CoreString& levelFile)
    {
        scenePath = index == 0 ? "Assets/Scenes/Level0.orvex" : "Assets/Scenes/Level1.orvex";
        levelFile = index == 0 ? "level0" : "level1";
        return true;
    };
    SetSceneLoadingHooks(hooks);
}

// Frames until the operation is done (at most about ten seconds), each
// calling `perFrame` (when not null) after the preload step.
inline bool RunFramesUntilDone(AsyncOperation& operation, void (*perFrame)(void*) = nullptr, void* userData = nullptr)
{
    for (int frame = 0; frame < 10000 && !operation.IsDone(); ++frame)
    {
        GetPreloadManager().UpdatePreloading();
        if (perFrame != nullptr)
            perFrame(userData);
        ThreadSleep(0.001);
    }
    return operation.IsDone();
}

inline void UnloadScenesAndDestroyObjects()
{
    RuntimeSceneManager& manager = GetSceneManager();
    dynamic_array<Scene*> scenes(manager.GetScenes());
    for (Scene* scene : scenes)
    {
        manager.UnloadSceneInternal(scene);
        manager.RemoveScene(scene);
    }
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindAllObjectsWithInstanceIDs(Object::GetTypeStatic(), ids);
    for (int32_t id : ids)
        DestroyAndFreeObject(FindObjectInInstanceIDMap(id));
}

// The folder as the current directory, the player's store, scene loading,
// the player loop's wiring entry and the two-scene list.
inline void StartSceneHarness(const char* folder)
{
    SetFileSystemCurrentDirectory(folder);
    CreatePlayerPersistentObjectStore();
    InstallSceneLoading();
    InstallPlayerWiringEntry("playerloop");
    InstallTwoSceneList();
}

inline void EndSceneHarness()
{
    CleanupSceneLoading();
    UnloadScenesAndDestroyObjects();
    DestroyPlayerPersistentObjectStore();
}
