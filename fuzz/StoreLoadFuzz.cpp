// A serialized file loaded by the player's object store the two ways the
// player loads one, with every class the player registers (the engine is
// started as the player starts it, without graphics):
// - bit 0 of the first byte clear: the whole file (LoadFileCompletely: every
//   object read, integrated and awoken);
// - set: the level file of a scene loaded synchronously (the scene load
//   operation: preallocated ids, the scene's activation queue and its awake),
//   additively, or as a single load when bit 1 is set too.
// The rest of the input is the file. The scripting runtime is the system's
// and the graphics device the null one, so the global managers and the
// built-in resources load as in the player. Properties: no crash, no hang (libFuzzer's
// -timeout), and every object of the file whose class the player can make is
// live after the load unless the load logged an error; the store sees the
// objects the bytes hold (no input is read through an earlier one's file).
// Everything the load made is destroyed again before the next input.

#include <cstdlib>
#include <cstring>
#include <set>

#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Serialization/Store/SerializedObjectReader.h"
#include "Runtime/Serialization/Store/StoreHooks.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
const char* const kLevelPath = "mem:/fuzz/level";
const uint8_t kNoIdentifier[16] = {};
int g_Errors = 0;

void CountErrors(const LogEntry& entry)
{
    FuzzAbortOnAssert(entry);
    if (entry.mode & kLogModeAnyError)
        ++g_Errors;
}

void Initialize()
{
    FuzzInitialize();
    InitializePlayerCore();
    SetLogEntryListener(&CountErrors);
    GetFileSystem()->AcquireMemoryFileSystem();
    CreatePlayerPersistentObjectStore();
    // What the player has before it loads a file: the scripting runtime (a
    // MonoManager's awake loads its assemblies, here missing and refused
    // with an error) and a graphics device (the device of batch mode: a
    // material's awake builds its passes on it).
    dynamic_array<CoreString> assemblies;
    assemblies.push_back(CoreString(kSystemMonoAssemblyFolder));
    if (!LoadMono(assemblies, CoreString(kSystemMonoConfigFolder), CoreString(kSystemMonoLibraryName)))
        std::abort();
    GfxDevice* device = ORVEX_NEW(NullGfxDevice, kMemGfxDevice);
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    InitializeEngine();
    InstallSceneLoading();
}

std::set<int32_t> LiveIDs()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindAllObjectsWithInstanceIDs(Object::GetTypeStatic(), ids);
    return std::set<int32_t>(ids.begin(), ids.end());
}

// Scenes, managers the load put in the table, then every object it made.
void DestroyWhatTheLoadMade(const std::set<int32_t>& before)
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
} // namespace

FUZZ_INITIALIZER(Initialize())

// What the scripting runtime keeps of a refused assembly load is its own.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonoboehm-2.0.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t way = input.Take<uint8_t>();
    const std::vector<uint8_t> bytes = input.TakeRest();
    {
        FileAccessor file;
        if (!file.Open(kLevelPath, kFileOpenWrite))
            return 0;
        uint64_t put = 0;
        file.Write(bytes.size(), bytes.data(), &put);
        file.Close();
    }
    PlayerPersistentObjectStore& store = *GetPlayerPersistentObjectStore();
    const std::set<int32_t> before = LiveIDs();

    // What the file holds, before the load (a scene load closes the file).
    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<const RuntimeTypeRecord*> types(kMemTempAlloc);
    store.Lock();
    store.GetPathIDsAndTypesInFile(kLevelPath, pathIDs, types);
    store.Unlock();
    // The store reads the file as it is now: the objects it can make are
    // those of the bytes opened from memory.
    {
        dynamic_array<uint8_t> copy = fuzzobjects::ToArray(bytes);
        SerializedFile* direct = ORVEX_NEW(SerializedFile, kMemSerialization, kMemSerialization);
        const bool opens = direct->OpenForRead(ORVEX_NEW(MemoryCacheReader, kMemSerialization, copy), nullptr, 0) ==
                           kSerializedFileOpened;
        dynamic_array<int64_t> producible(kMemTempAlloc);
        if (opens)
            GetProducibleObjectPathIDs(*direct, producible);
        FUZZ_CHECK(pathIDs.size() == producible.size());
        direct->Release();
    }

    g_Errors = 0;
    dynamic_array<int32_t> loaded(kMemTempAlloc);
    if ((way & 1) == 0)
    {
        store.LoadFileCompletely(kLevelPath);
        for (uint32_t i = 0; i < pathIDs.size(); ++i)
            if (types[i] != nullptr && types[i]->factory != nullptr)
                loaded.push_back(store.GetInstanceIDFromPathAndPathID(kLevelPath, pathIDs[i]));
    }
    else
    {
        const bool single = (way & 2) != 0;
        GetSceneManager().LoadSceneSync("Assets/Fuzz.scene", kLevelPath, "", kNoIdentifier, -1,
                                        single ? kSceneLoadSingle : kSceneLoadAdditive);
    }
    if (g_Errors == 0)
        for (int32_t id : loaded)
            FUZZ_CHECK(FindObjectInInstanceIDMap(id) != nullptr);

    DestroyWhatTheLoadMade(before);
    store.UnloadStream(kLevelPath, true);
    store.ForgetFileInstanceIDs(kLevelPath);
    GetFileSystem()->DeletePath(kLevelPath, false);
    return 0;
}
