// 1,000 graphs of 15 native playables (a root, two children, six leaves
// under each child; no scripts), playing in the update phase: one frame is
// the director's phase (the prepare walk of every graph) and its script
// output callback (the process walk), beside a plain loop over the same
// trees stored as index arrays doing the same time advance and weight
// products (the floor: the cost of the handles, ports and phase machinery;
// figure: within 4x). Frames per second, the ratio as a counter.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
constexpr int kGraphs = 1000;
constexpr int kChildren = 2;
constexpr int kLeaves = 6;

struct Graphs
{
    std::vector<PlayableGraph*> graphs;
    Graphs()
    {
        InitializeCore();
        DirectorManager& director = GetDirectorManager();
        director.GetFrameClock().SetTimes(1.0f / 60.0f, 1.0f / 60.0f, 1.0f);
        for (int g = 0; g < kGraphs; ++g)
        {
            PlayableGraph* graph = director.CreateGraph();
            graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
            Playable* root = ORVEX_NEW(Playable, kMemDirector);
            graph->AddPlayable(root);
            for (int c = 0; c < kChildren; ++c)
            {
                Playable* child = ORVEX_NEW(Playable, kMemDirector);
                graph->AddPlayable(child);
                graph->Connect(child, root, 0, -1);
                for (int l = 0; l < kLeaves; ++l)
                {
                    Playable* leaf = ORVEX_NEW(Playable, kMemDirector);
                    graph->AddPlayable(leaf);
                    graph->Connect(leaf, child, 0, -1);
                }
            }
            ScriptPlayableOutput* output = ORVEX_NEW(ScriptPlayableOutput, kMemDirector, 0u, graph);
            graph->AddOutput(output);
            output->SetSourcePlayable(root);
            graph->Play();
            graphs.push_back(graph);
        }
        director.BeginPhase();
    }
};

void BM_DirectorPhaseWalks(benchmark::State& state)
{
    static Graphs world;
    DirectorManager& director = GetDirectorManager();
    for (auto _ : state)
    {
        director.AdvanceFrameIDs(false);
        director.ProcessPhase(2);
        director.RunPhaseCallbacks(2);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DirectorPhaseWalks)->Unit(benchmark::kMicrosecond);

// The floor: the same trees as index arrays (node 0 the root, 1..2 the
// children, then six leaves per child), time advance and weight products.
void BM_PlainTreeLoop(benchmark::State& state)
{
    constexpr int kNodes = 1 + kChildren + kChildren * kLeaves;
    std::vector<double> time(size_t(kGraphs) * kNodes, 0.0);
    std::vector<float> weight(size_t(kGraphs) * kNodes, 1.0f);
    std::vector<float> effective(size_t(kGraphs) * kNodes, 0.0f);
    const double delta = 1.0 / 60.0;
    for (auto _ : state)
    {
        for (int g = 0; g < kGraphs; ++g)
        {
            double* t = &time[size_t(g) * kNodes];
            float* w = &weight[size_t(g) * kNodes];
            float* e = &effective[size_t(g) * kNodes];
            t[0] += delta;
            e[0] = 1.0f;
            for (int c = 0; c < kChildren; ++c)
            {
                const int child = 1 + c;
                t[child] += delta;
                e[child] = e[0] * w[child];
                for (int l = 0; l < kLeaves; ++l)
                {
                    const int leaf = 1 + kChildren + c * kLeaves + l;
                    t[leaf] += delta;
                    e[leaf] = e[child] * w[leaf];
                }
            }
        }
        benchmark::DoNotOptimize(time.data());
        benchmark::DoNotOptimize(effective.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PlainTreeLoop)->Unit(benchmark::kMicrosecond);
} // namespace
