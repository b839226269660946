// The realtime GI manager's bookkeeping.
//
// DiffChanged: DiffHashedSets of two sets of 10,000 keys of which 1 %
// differ, both unsorted after their appends (the sort and the duplicate
// removal of the first read are part of the call), beside the standard
// library: std::sort of two std::vector<Hash128> and two
// std::set_difference. The "per_key" counter is the time of one key.
// Target: within 1.2x.
//
// DiffEqual: the same sets with equal content once their hashes are known,
// beside the floor of one 16-byte compare. Target: within 2x.
//
// ReloadScene: LoadSceneGIData of a scene already loaded (256 systems, 16
// probe sets over 48 light probes), beside the floor of its two
// DiffHashedSets alone (the requested sets built from the mapping and
// diffed against the registered ones). Target: within 1.5x.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HashedSet.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "bench/GIBenchSupport.h"
#include "tools/gi-data/GIDataWriter.h"

namespace
{
constexpr int32_t kKeys = 10000;
constexpr int32_t kChanged = kKeys / 100;

struct KeyLists
{
    std::vector<Hash128> current;
    std::vector<Hash128> requested;
};

// Random keys; the requested list replaces 1 % of them. Both shuffled.
const KeyLists& Lists()
{
    static KeyLists lists;
    if (lists.current.empty())
    {
        // A fixed seed gives repeated runs the same keys.
        std::mt19937_64 random(9);
        for (int32_t i = 0; i < kKeys; ++i)
            lists.current.push_back(Hash128(random(), random()));
        lists.requested = lists.current;
        // Indices 0, 100 and so on up to 9,900 get new keys, 100 in all. Each replacement makes
        // one addition and one removal, so a diff of the two lists finds 200 changes.
        for (int32_t i = 0; i < kChanged; ++i)
            lists.requested[size_t(i) * 100] = Hash128(random(), random());
        // Shuffled separately after the replacement, so that equal keys no longer share an index
        // and the changed ones are not evenly spaced.
        std::shuffle(lists.current.begin(), lists.current.end(), random);
        std::shuffle(lists.requested.begin(), lists.requested.end(), random);
    }
    return lists;
}

void Fill(HashedSet<HashedKey>& set, const std::vector<Hash128>& keys)
{
    set.Clear();
    for (const Hash128& key : keys)
        set.Append(key);
}

void BM_DiffChanged(benchmark::State& state)
{
    const KeyLists& lists = Lists();
    HashedSet<HashedKey> current;
    HashedSet<HashedKey> requested;
    dynamic_array<HashedKey> additions(kMemTempAlloc);
    dynamic_array<HashedKey> removals(kMemTempAlloc);
    size_t changes = 0;
    for (auto _ : state)
    {
        // The first diff sorts the sets in place, so without refilling them, later iterations
        // would time sets that are already sorted. The refill itself is not timed.
        state.PauseTiming();
        Fill(current, lists.current);
        Fill(requested, lists.requested);
        state.ResumeTiming();
        changes = DiffHashedSets(current, requested, additions, removals);
        benchmark::DoNotOptimize(changes);
    }
    // Checks the last iteration's result, so that a diff that finds too few or too many keys fails
    // instead of reporting a time.
    if (changes != size_t(2 * kChanged))
        state.SkipWithError("the difference is not the changed keys");
    // Both sets count: 20,000 keys an iteration. At 1 ms an iteration that is 20,000,000 keys a
    // second, inverted to 50 ns a key.
    state.counters["per_key"] = benchmark::Counter(double(state.iterations()) * 2 * kKeys,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DiffChanged);

void BM_DiffChanged_Peer(benchmark::State& state)
{
    const KeyLists& lists = Lists();
    std::vector<Hash128> current;
    std::vector<Hash128> requested;
    std::vector<Hash128> additions;
    std::vector<Hash128> removals;
    for (auto _ : state)
    {
        state.PauseTiming();
        // The copies undo the previous iteration's sort. Clearing the outputs keeps their
        // capacity, so after the first iteration the differences are written without growing them.
        current = lists.current;
        requested = lists.requested;
        additions.clear();
        removals.clear();
        state.ResumeTiming();
        std::sort(current.begin(), current.end(), HashedSetKeyLess);
        std::sort(requested.begin(), requested.end(), HashedSetKeyLess);
        // Keys in requested but not in current are the additions; the call below swaps the ranges
        // to get the removals. Both need the ranges sorted by the same comparison that is passed
        // here.
        std::set_difference(requested.begin(), requested.end(), current.begin(), current.end(),
                            std::back_inserter(additions), HashedSetKeyLess);
        std::set_difference(current.begin(), current.end(), requested.begin(), requested.end(),
                            std::back_inserter(removals), HashedSetKeyLess);
        benchmark::DoNotOptimize(additions.data());
        benchmark::DoNotOptimize(removals.data());
    }
    state.counters["per_key"] = benchmark::Counter(double(state.iterations()) * 2 * kKeys,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DiffChanged_Peer);

void BM_DiffEqual(benchmark::State& state)
{
    const KeyLists& lists = Lists();
    HashedSet<HashedKey> current;
    HashedSet<HashedKey> requested;
    Fill(current, lists.current);
    Fill(requested, lists.current);
    // Reading the hashes here moves the sort and the hashing out of the timed loop, which is then
    // left with comparing two sets whose hashes are known.
    current.GetContentHash();
    requested.GetContentHash();
    dynamic_array<HashedKey> additions(kMemTempAlloc);
    dynamic_array<HashedKey> removals(kMemTempAlloc);
    for (auto _ : state)
    {
        size_t changes = DiffHashedSets(current, requested, additions, removals);
        benchmark::DoNotOptimize(changes);
    }
}
BENCHMARK(BM_DiffEqual);

void BM_DiffEqual_Floor(benchmark::State& state)
{
    Hash128 a(1, 2);
    Hash128 b(1, 2);
    for (auto _ : state)
    {
        // Makes the compiler treat both values as unknown in each iteration; otherwise it could
        // work out the compare once, ahead of the loop.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        bool same = std::memcmp(&a, &b, sizeof(Hash128)) == 0;
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(BM_DiffEqual_Floor);

// ---- a loaded scene -----------------------------------------------------------

constexpr int32_t kSystems = 256;
constexpr int32_t kProbeSets = 16;
constexpr int32_t kProbesPerSet = 3;
const char* const kFolder = "mem:/bench/GI/Scene";

// Built once and kept until the process ends. A non-null manager tells that the scene is complete,
// so it is set last.
struct LoadedScene
{
    LightmapSettings* settings = nullptr;
    LightProbes* probes = nullptr;
    EnlightenRuntimeManager* manager = nullptr;
};

// Copies the bytes as they stand, so the hash matches the GUID under which the files were written.
Hash128 HashOf(const uint8_t bytes[16])
{
    Hash128 hash;
    std::memcpy(hash.hashData.bytes, bytes, 16);
    return hash;
}

LoadedScene& Scene()
{
    static LoadedScene scene;
    if (scene.manager != nullptr)
        return scene;
    scene.settings = gibench::StartEngine();
    scene.probes = static_cast<LightProbes*>(
        Object::Produce(&LightProbes::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    EnlightenSceneMapping& mapping = scene.settings->GetSceneMapping();
    for (int32_t n = 0; n < kSystems; ++n)
    {
        // The GUID takes the low byte of n and then the high one, so the 256 systems all differ.
        // Each has 8 x 8 output texels.
        const giwriter::SystemDescription d = gibench::Described(n, 8);
        gibench::PutSystemFiles(kFolder, d);
        EnlightenSystemInformation system;
        system.inputSystemHash = HashOf(d.systemGuid);
        system.radiositySystemHash = system.inputSystemHash;
        mapping.GetSystems().push_back(system);
    }
    LightProbeData data;
    for (int32_t n = 0; n < kProbeSets; ++n)
    {
        const giwriter::SystemDescription d = gibench::Described(n, 8);
        for (giwriter::Kind kind : {giwriter::Kind::kProbeSetCore, giwriter::Kind::kProbePositions})
            gibench::PutFile(std::string(kFolder) + "/" + giwriter::FileName(d.probeSetGuid, kind),
                             giwriter::Lay(giwriter::ContentOf(d, kind)).bytes);
        mapping.GetProbesets().push_back(HashOf(d.probeSetGuid));
        ProbeSetIndex entry;
        entry.m_Hash = HashOf(d.probeSetGuid);
        // Set n covers n * 3 to n * 3 + 2 of the positions, set 5 for example 15 to 17. The inner
        // loop below appends in that same order, so the two must change together.
        entry.m_Offset = n * kProbesPerSet;
        entry.m_Size = kProbesPerSet;
        data.m_ProbeSets.push_back(entry);
        for (int32_t p = 0; p < kProbesPerSet; ++p)
        {
            data.m_Positions.push_back(Vector3f(float(n), float(p), 0));
            data.m_Tetrahedralization.m_HullRays.push_back(Vector3f(0, 1, 0));
        }
    }
    dynamic_array<SphericalHarmonicsL2> baked(kMemTempAlloc);
    baked.resize_initialized(size_t(kProbeSets * kProbesPerSet));
    scene.probes->SetProbeData(data, baked, dynamic_array<LightProbeOcclusion>(kMemTempAlloc));
    scene.settings->SetLightProbes(scene.probes);
    // Comes last because loading puts the settings in their slot and reads the files and the
    // mapping filled above.
    scene.manager = gibench::LoadScene(scene.settings, kFolder);
    return scene;
}

void BM_ReloadScene(benchmark::State& state)
{
    // Fetching the scene before the loop keeps the first load out of the time. The mapping does
    // not change afterwards, so each reload asks for what is already registered.
    LoadedScene& scene = Scene();
    for (auto _ : state)
        scene.manager->LoadSceneGIData(CoreString(kFolder));
    // Without this check, a scene that registered nothing would show up as a very fast reload.
    if (scene.manager->GetRegisteredSystems().Size() != size_t(kSystems) ||
        scene.manager->GetRegisteredProbeSets().Size() != size_t(kProbeSets))
        state.SkipWithError("the scene did not register");
}
BENCHMARK(BM_ReloadScene)->Unit(benchmark::kMicrosecond);

void BM_ReloadScene_Floor(benchmark::State& state)
{
    LoadedScene& scene = Scene();
    const EnlightenSceneMapping& mapping = scene.settings->GetSceneMapping();
    dynamic_array<HashedKey> additions(kMemTempAlloc);
    // Additions come from the requested sets and removals from the registered ones, hence the two
    // element types.
    dynamic_array<HashedKeyWithGuid> removals(kMemTempAlloc);
    for (auto _ : state)
    {
        // Built inside the loop, since making the requested sets from the mapping is part of the
        // floor.
        HashedSet<HashedKey> systems(kMemTempAlloc);
        HashedSet<HashedKey> probeSets(kMemTempAlloc);
        for (const EnlightenSystemInformation& system : mapping.GetSystems())
            systems.Append(system.radiositySystemHash);
        for (const Hash128& probeSet : scene.settings->GetSceneMapping().GetProbesets())
            probeSets.Append(probeSet);
        size_t changes = DiffHashedSets(scene.manager->GetRegisteredSystems(), systems, additions, removals);
        changes += DiffHashedSets(scene.manager->GetRegisteredProbeSets(), probeSets, additions, removals);
        benchmark::DoNotOptimize(changes);
    }
}
BENCHMARK(BM_ReloadScene_Floor)->Unit(benchmark::kMicrosecond);
} // namespace
