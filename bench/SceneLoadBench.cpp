// Loading a scene-shaped serialized file through the player's store, beside
// its floor. The file holds N game objects, each with its Transform, in a
// tree of fan-out 8 (path ids 2i+1 and 2i+2), written by the serialized
// writer. Cases, per object pair (counter per_object, seconds), N = 1e3, 1e4
// and 1e5:
//   Load          - LoadFileCompletely of the file written without type
//                   trees, every object produced, read, its references
//                   resolved and awoken;
//   LoadTypeTrees - the same of the file written with type trees (compared
//                   with the classes' layouts once per type);
//   Floor         - read() of the whole file and a memcpy of its bytes.
// Run with --benchmark_enable_random_interleaving=true and repetitions so
// the two cases interleave.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "tools/serialized/SerializedFileWriter.h"

namespace
{
const int kFanOut = 8;
const char* const kComponents[] = {"Transform", nullptr};

PlayerPersistentObjectStore* s_Store = nullptr;
std::string s_Folder;

void Start()
{
    if (s_Store != nullptr)
        return;
    InitializeCore();
    SetCleanedLogFile(stderr);
    InitializeObjectModel();
    CreateFileSystem();
    InitializeAsyncReadManager();
    s_Store = CreatePlayerPersistentObjectStore();
    char folder[] = "/tmp/orvex-scene-bench-XXXXXX";
    s_Folder = mkdtemp(folder);
    // The scene files go with the process.
    std::atexit(
        []
        {
            for (const char* kind : {"/scene", "/scenetrees"})
                for (int count : {1000, 10000, 100000})
                    unlink((s_Folder + kind + std::to_string(count)).c_str());
            rmdir(s_Folder.c_str());
        });
}

// Object bytes carry a reference as (instance id, 0) when written without
// file references; each is turned into (0, the object's path id).
void PatchReferences(std::vector<uint8_t>& bytes, const std::unordered_map<int32_t, int64_t>& pathIDs)
{
    for (size_t at = 0; at + 12 <= bytes.size(); at += 4)
    {
        int32_t id;
        int64_t zero;
        std::memcpy(&id, &bytes[at], 4);
        std::memcpy(&zero, &bytes[at + 4], 8);
        auto found = pathIDs.find(id);
        if (id == 0 || zero != 0 || found == pathIDs.end())
            continue;
        const int32_t fileID = 0;
        std::memcpy(&bytes[at], &fileID, 4);
        std::memcpy(&bytes[at + 4], &found->second, 8);
        at += 8;
    }
}

std::vector<uint8_t> WriteBytes(Object& object)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    WriteObjectToMemory(data, object, 0);
    return std::vector<uint8_t>(data.begin(), data.end());
}

// The scene file of `count` pairs, with or without type trees; its path.
const std::string& SceneFile(int count, bool typeTrees = false)
{
    static std::map<std::pair<int, bool>, std::string> files;
    std::string& path = files[{count, typeTrees}];
    if (!path.empty())
        return path;
    std::vector<Transform*> nodes;
    std::unordered_map<int32_t, int64_t> pathIDs;
    for (int i = 0; i < count; ++i)
    {
        GameObject* gameObject = CreateGameObject(CoreString("node"), kComponents);
        Transform* transform = GetTransformFromObject(*gameObject);
        if (i > 0)
            transform->SetParent(nodes[(i - 1) / kFanOut], 0);
        nodes.push_back(transform);
        pathIDs[gameObject->GetInstanceID()] = 2 * i + 1;
        pathIDs[transform->GetInstanceID()] = 2 * i + 2;
    }
    SerializedFileWriter writer;
    writer.typeTrees = typeTrees;
    for (int i = 0; i < count; ++i)
    {
        Transform* transform = nodes[i];
        std::vector<uint8_t> gameObjectBytes = WriteBytes(*transform->GetGameObjectPtr());
        std::vector<uint8_t> transformBytes = WriteBytes(*transform);
        PatchReferences(gameObjectBytes, pathIDs);
        PatchReferences(transformBytes, pathIDs);
        if (typeTrees && i == 0)
        {
            // The first pair gives each class its record with the class's
            // tree; the raw objects after it share those records.
            writer.AddObject(*transform->GetGameObjectPtr(), 1);
            writer.objects.back().bytes = std::move(gameObjectBytes);
            writer.AddObject(*transform, 2);
            writer.objects.back().bytes = std::move(transformBytes);
            continue;
        }
        writer.AddRawObject(2 * i + 1, transform->GetGameObjectPtr()->GetType()->persistentTypeID,
                            std::move(gameObjectBytes));
        writer.AddRawObject(2 * i + 2, transform->GetType()->persistentTypeID, std::move(transformBytes));
    }
    DestroyObjectHighLevel(nodes[0]->GetGameObjectPtr(), true);
    path = s_Folder + (typeTrees ? "/scenetrees" : "/scene") + std::to_string(count);
    if (!writer.WriteToFile(path.c_str()))
        path.clear();
    return path;
}

typedef std::chrono::steady_clock Clock;

void SetPairTime(benchmark::State& state, Clock::time_point start, int count)
{
    std::chrono::duration<double> elapsed = Clock::now() - start;
    state.SetIterationTime(elapsed.count());
    state.counters["per_object"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void LoadRepeatedly(benchmark::State& state, bool typeTrees)
{
    Start();
    const int count = static_cast<int>(state.range(0));
    const std::string& path = SceneFile(count, typeTrees);
    if (path.empty())
    {
        state.SkipWithError("the scene file was not written");
        return;
    }
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        const int32_t result = s_Store->LoadFileCompletely(path.c_str());
        SetPairTime(state, start, count);
        GameObject* root = static_cast<GameObject*>(
            FindObjectInInstanceIDMap(s_Store->GetInstanceIDFromPathAndPathID(path.c_str(), 1)));
        if (result != 0 || root == nullptr || GetTransformFromObject(*root)->GetChildrenCount() == 0)
        {
            state.SkipWithError("the scene did not load");
            return;
        }
        DestroyObjectHighLevel(root, true);
        s_Store->UnloadStream(path.c_str(), true);
    }
}

void BM_Load(benchmark::State& state)
{
    LoadRepeatedly(state, false);
}

void BM_LoadTypeTrees(benchmark::State& state)
{
    LoadRepeatedly(state, true);
}

void BM_Floor(benchmark::State& state)
{
    Start();
    const int count = static_cast<int>(state.range(0));
    const std::string& path = SceneFile(count);
    std::vector<uint8_t> copy;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        const int file = open(path.c_str(), O_RDONLY);
        const off_t size = lseek(file, 0, SEEK_END);
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        ssize_t got = pread(file, bytes.data(), bytes.size(), 0);
        close(file);
        copy.resize(bytes.size());
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        SetPairTime(state, start, count);
        if (got != size)
        {
            state.SkipWithError("short read");
            return;
        }
    }
}
} // namespace

BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
BENCHMARK(BM_LoadTypeTrees)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
BENCHMARK(BM_Floor)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
