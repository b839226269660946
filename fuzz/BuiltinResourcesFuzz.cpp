// The built-in resource manager's look-ups and the on-demand loads behind
// them, over a default resource file made of the input ("Library/orvex
// default resources" of a data folder in memory), with the player's engine
// and classes (PlayerFuzzSupport.h). Each input registers the table again,
// then looks every row up by its class and name, twice. Properties: a
// look-up answers null or an object of the row's class (or one derived from
// it), the second look-up the same object as the first, and a name outside
// the table nothing; the resources are destroyed again before the next
// input.

#include <string>
#include <vector>

#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "fuzz/PlayerFuzzSupport.h"

namespace
{
const char* const kDataFolder = "mem:/fuzz";

void Setup()
{
    fuzzplayer::Initialize();
    SetFileSystemCurrentDirectory(kDataFolder);
    LoadDefaultResources(kDataFolder);
    InitializeBuiltinResourceManager();
}
} // namespace

FUZZ_INITIALIZER(Setup())

FUZZ_PLAYER_LEAK_SUPPRESSIONS()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = std::string(kDataFolder) + "/" + kBuiltinResourceFilePath;
    if (!fuzzplayer::WriteFile(path.c_str(), data, size))
        return 0;
    BuiltinResourceManager& manager = *GetBuiltinResourceManager();
    manager.RegisterBuiltinResources();
    const std::set<int32_t> before = fuzzplayer::LiveIDs();

    struct Row
    {
        const RuntimeTypeRecord* type;
        CoreString name;
    };
    std::vector<Row> rows;
    for (const BuiltinResourceEntry& entry : manager.GetEntries())
        rows.push_back(Row{entry.type, CoreString(entry.name)});
    for (const Row& row : rows)
    {
        Object* found = manager.GetResource(row.type, row.name);
        FUZZ_CHECK(found == nullptr || (row.type != nullptr && found->IsDerivedFrom(*row.type)));
        FUZZ_CHECK(manager.GetResource(row.type, row.name) == found);
        if (row.type != nullptr)
            FUZZ_CHECK(manager.GetResource(row.type, CoreString("no such resource")) == nullptr);
    }

    manager.DestroyAllResources();
    fuzzplayer::DestroyWhatTheLoadMade(before);
    PlayerPersistentObjectStore& store = *GetPlayerPersistentObjectStore();
    const CoreString stored = GetFileSystem()->ToAbsolutePath(kBuiltinResourceFilePath);
    store.UnloadStream(stored.c_str(), true);
    store.ForgetFileInstanceIDs(stored.c_str());
    store.UnloadStream(kBuiltinResourceFilePath, true);
    store.ForgetFileInstanceIDs(kBuiltinResourceFilePath);
    GetFileSystem()->DeletePath(path.c_str(), false);
    return 0;
}
