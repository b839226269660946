// A serialized file loaded by the player's object store the two ways the
// player loads one, with every class the player registers (the engine is
// started as the player starts it, with the system's scripting runtime and
// the null graphics device: PlayerFuzzSupport.h):
// - bit 0 of the first byte clear: the whole file (LoadFileCompletely: every
//   object read, integrated and awoken);
// - set: the level file of a scene loaded synchronously (the scene load
//   operation: preallocated ids, the scene's activation queue and its awake),
//   additively, or as a single load when bit 1 is set too.
// The rest of the input is the file. Properties: no crash, no hang
// (libFuzzer's -timeout), and every object of the file whose class the
// player can make is live after the load unless the load logged an error;
// the store sees the objects the bytes hold (no input is read through an
// earlier one's file). Everything the load made is destroyed again before
// the next input.

#include <cstring>
#include <set>

#include "Runtime/Serialization/Store/SerializedObjectReader.h"
#include "fuzz/PlayerFuzzSupport.h"

namespace
{
const char* const kLevelPath = "mem:/fuzz/level";
const uint8_t kNoIdentifier[16] = {};
} // namespace

FUZZ_INITIALIZER(fuzzplayer::Initialize())

FUZZ_PLAYER_LEAK_SUPPRESSIONS()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t way = input.Take<uint8_t>();
    const std::vector<uint8_t> bytes = input.TakeRest();
    if (!fuzzplayer::WriteFile(kLevelPath, bytes.data(), bytes.size()))
        return 0;
    PlayerPersistentObjectStore& store = *GetPlayerPersistentObjectStore();
    const std::set<int32_t> before = fuzzplayer::LiveIDs();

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

    fuzzplayer::g_Errors = 0;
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
    if (fuzzplayer::g_Errors == 0)
        for (int32_t id : loaded)
            FUZZ_CHECK(FindObjectInInstanceIDMap(id) != nullptr);

    fuzzplayer::DestroyWhatTheLoadMade(before);
    store.UnloadStream(kLevelPath, true);
    store.ForgetFileInstanceIDs(kLevelPath);
    GetFileSystem()->DeletePath(kLevelPath, false);
    return 0;
}
