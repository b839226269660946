#pragma once

// The player's engine as the targets that load whole files through its
// object store start it: the player's core, the memory file system, the
// store, the system's scripting runtime (a MonoManager's awake loads its
// assemblies, here missing and refused with an error) and the null graphics
// device (a material's awake builds its passes on it), then the engine's
// modules and the scene loading (refused build settings do not end the
// process). Errors logged meanwhile are counted in g_Errors; asserts abort.
// WriteFile puts an input into a file; DestroyWhatTheLoadMade undoes a load:
// scenes, managers put in the table, then every object that was not live
// before.
//
// Threading: the fuzzing thread.

#include <cstdlib>
#include <set>

#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Serialization/Store/StoreHooks.h"
#include "fuzz/ObjectFuzzSupport.h"

// What the scripting runtime keeps of a refused assembly load is its own
// (one use per target; the replayer names it once for all, ReplayMain.cpp).
#ifdef ORVEX_FUZZ_REPLAY_NAME
#define FUZZ_PLAYER_LEAK_SUPPRESSIONS()
#else
#define FUZZ_PLAYER_LEAK_SUPPRESSIONS()                                                                                \
    extern "C" const char* __lsan_default_suppressions()                                                               \
    {                                                                                                                  \
        return "leak:libmonoboehm-2.0.so\n";                                                                           \
    }
#endif

namespace fuzzplayer
{
inline int g_Errors = 0;

inline void CountErrors(const LogEntry& entry)
{
    FuzzAbortOnAssert(entry);
    if (entry.mode & kLogModeAnyError)
        ++g_Errors;
}

inline void Initialize()
{
    FuzzInitialize();
    InitializePlayerCore();
    SetLogEntryListener(&CountErrors);
    GetFileSystem()->AcquireMemoryFileSystem();
    CreatePlayerPersistentObjectStore();
    // What the player has before it loads a file.
    dynamic_array<CoreString> assemblies;
    assemblies.push_back(CoreString(kSystemMonoAssemblyFolder));
    if (!LoadMono(assemblies, CoreString(kSystemMonoConfigFolder), CoreString(kSystemMonoLibraryName)))
        std::abort();
    GfxDevice* device = ORVEX_NEW(NullGfxDevice, kMemGfxDevice);
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    InitializeEngine();
    InstallSceneLoading();
    // Refused build settings end the player, not the fuzzing: their read
    // stops.
    SetBuildSettingsExitHandler([](int32_t) {});
}

// The input's file in memory; false when it cannot be made.
inline bool WriteFile(const char* path, const void* bytes, size_t size)
{
    FileAccessor file;
    if (!file.Open(path, kFileOpenWrite))
        return false;
    uint64_t put = 0;
    file.Write(size, bytes, &put);
    file.Close();
    return true;
}

inline std::set<int32_t> LiveIDs()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindAllObjectsWithInstanceIDs(Object::GetTypeStatic(), ids);
    return std::set<int32_t>(ids.begin(), ids.end());
}

// Scenes, managers the load put in the table, then every object it made.
inline void DestroyWhatTheLoadMade(const std::set<int32_t>& before)
{
    RuntimeSceneManager& manager = GetSceneManager();
    dynamic_array<Scene*> scenes(manager.GetScenes());
    for (Scene* scene : scenes)
    {
        manager.UnloadSceneInternal(scene);
        manager.RemoveScene(scene);
    }
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        if (Object* object = GetManagerFromTable(slot))
            if (before.count(object->GetInstanceID()) == 0)
                SetManagerInContext(slot, nullptr);
    const std::set<int32_t> after = LiveIDs();
    // As the player's shut-down does: root game objects with their
    // hierarchies, then whatever is left.
    for (int32_t id : after)
        if (before.count(id) == 0)
            if (GameObject* go = dynamic_cast<GameObject*>(FindObjectInInstanceIDMap(id)))
            {
                const Component* found = go->QueryComponentByType(Transform::GetTypeStatic());
                const Transform* transform = static_cast<const Transform*>(found);
                if (transform == nullptr || transform->GetParent() == nullptr)
                    DestroyObjectHighLevel(go, true);
            }
    for (int32_t id : after)
        if (before.count(id) == 0)
            if (Object* object = FindObjectInInstanceIDMap(id))
                DestroyAndFreeObject(object);
}
} // namespace fuzzplayer
