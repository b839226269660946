// How the object model's costs grow with the number of live objects: a tree
// of game objects (each with its Transform), fan-out 8, of N = 1e3, 1e4 and
// 1e5 nodes. Each case times one step over the whole tree and reports the
// time per node (counter per_node, seconds):
//   Create      - create and activate every node under its father;
//   SetParent   - parent N detached nodes into the tree shape;
//   Instantiate - clone the tree from its root;
//   Destroy     - destroy the tree from its root.
// Memory grows with N, so the heap holds more pools at the larger sizes.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Instantiation.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
const int kFanOut = 8;
const char* const kComponents[] = {"Transform", nullptr};

void StartObjectModel()
{
    static bool started = []
    {
        InitializeCore();
        return InitializeObjectModel();
    }();
    (void)started;
}

Transform* MakeNode(Transform* father)
{
    GameObject* gameObject = CreateGameObject(CoreString("node"), kComponents);
    Transform* transform = GetTransformFromObject(*gameObject);
    if (father != nullptr)
        transform->SetParent(father, 0);
    gameObject->Activate();
    return transform;
}

std::vector<Transform*> MakeTree(int count)
{
    std::vector<Transform*> nodes;
    nodes.reserve(count);
    for (int i = 0; i < count; ++i)
        nodes.push_back(MakeNode(i == 0 ? nullptr : nodes[(i - 1) / kFanOut]));
    return nodes;
}

void DestroyTree(Transform* root)
{
    DestroyObjectHighLevel(root->GetGameObjectPtr(), true);
}

typedef std::chrono::steady_clock Clock;

// The iteration's time is the whole step; the "per_node" counter divides it
// by the node count.
void SetNodeTime(benchmark::State& state, Clock::time_point start, int count)
{
    std::chrono::duration<double> elapsed = Clock::now() - start;
    state.SetIterationTime(elapsed.count());
    state.counters["per_node"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Create(benchmark::State& state)
{
    StartObjectModel();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        std::vector<Transform*> nodes = MakeTree(count);
        SetNodeTime(state, start, count);
        DestroyTree(nodes[0]);
    }
}

void BM_SetParent(benchmark::State& state)
{
    StartObjectModel();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        std::vector<Transform*> nodes;
        nodes.reserve(count);
        for (int i = 0; i < count; ++i)
            nodes.push_back(MakeNode(nullptr));
        Clock::time_point start = Clock::now();
        for (int i = 1; i < count; ++i)
            nodes[i]->SetParent(nodes[(i - 1) / kFanOut], 0);
        SetNodeTime(state, start, count);
        DestroyTree(nodes[0]);
    }
}

void BM_Instantiate(benchmark::State& state)
{
    StartObjectModel();
    const int count = static_cast<int>(state.range(0));
    std::vector<Transform*> nodes = MakeTree(count);
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        Object* clone = InstantiateObject(*nodes[0]->GetGameObjectPtr());
        SetNodeTime(state, start, count);
        if (Transform* cloneRoot = clone != nullptr ? GetTransformFromObject(*clone) : nullptr)
            DestroyTree(cloneRoot);
    }
    DestroyTree(nodes[0]);
}

void BM_Destroy(benchmark::State& state)
{
    StartObjectModel();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        std::vector<Transform*> nodes = MakeTree(count);
        Clock::time_point start = Clock::now();
        DestroyTree(nodes[0]);
        SetNodeTime(state, start, count);
    }
}
} // namespace

BENCHMARK(BM_Create)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
BENCHMARK(BM_SetParent)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
BENCHMARK(BM_Instantiate)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
BENCHMARK(BM_Destroy)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
