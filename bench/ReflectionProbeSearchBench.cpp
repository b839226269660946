// The reflection probe search of 10,000 renderer boxes among 100 probes on
// one core (target: under 2 ms for the 10,000), beside its floor, the overlap
// test of every box against every probe box as one plain loop.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeWeights.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"

namespace
{
// A scene built once supplies the same renderer boxes to the search and to its floor, while the
// probes live in the engine's global probe list. GetScene has to run before that list is used,
// because the scene's constructor starts the engine and creates the probes. The floor performs 100
// * 10,000 = 1,000,000 overlap tests per iteration, and both report renderers as items so the
// rates compare directly.
constexpr int32_t kProbes = 100;
constexpr int32_t kRenderers = 10000;

// Probes on a 10 x 10 grid 20 units apart with 24-unit boxes (neighbours
// overlap), importance 0..2; renderers of 1 to 4 units scattered over the
// grid.
struct Scene
{
    Scene()
    {
        InitializeCore();
        InitializeObjectModel();
        // A fixed seed makes the C library's generator repeat the same sequence, so runs against
        // the same library see the same boxes.
        std::srand(7);
        const char* const components[] = {"Transform", "ReflectionProbe", nullptr};
        for (int32_t i = 0; i < kProbes; ++i)
        {
            GameObject* gameObject = CreateGameObject(CoreString("Probe"), components);
            // Column is i % 10 and row is i / 10: probe 37 lands at x = 140, z = 60.
            static_cast<Transform*>(gameObject->QueryTransform())
                ->SetPosition(Vector3f(float(i % 10) * 20.0f, 0.0f, float(i / 10) * 20.0f));
            ReflectionProbe* probe =
                static_cast<ReflectionProbe*>(gameObject->QueryComponentByType(ReflectionProbe::GetTypeStatic()));
            probe->SetBoxSize(Vector3f(24.0f, 24.0f, 24.0f));
            probe->SetImportance(int16_t(i % 3));
        }
        // Comes after the loop so that the frame data is updated with every probe's position, box
        // size and importance already set.
        GetReflectionProbes()->UpdateFrameProbeData();
        // Gives -10 to 189.99 in steps of 0.01, reaching about half a grid step beyond the probe
        // centres at 0 to 180.
        const auto coordinate = [] { return float(std::rand() % 20000) * 0.01f - 10.0f; };
        for (int32_t i = 0; i < kRenderers; ++i)
        {
            // A half size of 0.5, 1, 1.5 or 2, hence boxes 1 to 4 units wide.
            const float extent = 0.5f + float(std::rand() % 4) * 0.5f;
            bounds.emplace_back(Vector3f(coordinate(), float(std::rand() % 10) - 5.0f, coordinate()),
                                Vector3f(extent, extent, extent));
        }
    }
    std::vector<AABB> bounds;
};

Scene& GetScene()
{
    static Scene* scene = new Scene();
    return *scene;
}

void BM_FindClosestProbes(benchmark::State& state)
{
    Scene& scene = GetScene();
    const ReflectionProbes& probes = *GetReflectionProbes();
    dynamic_array<ReflectionProbeBlendInfo> out(kMemTempAlloc);
    size_t found = 0;
    for (auto _ : state)
    {
        // Reset in each iteration so that the count left after the loop covers one pass, which the
        // per-renderer average below divides by the renderer count.
        found = 0;
        for (const AABB& bounds : scene.bounds)
        {
            probes.FindClosestProbes(bounds, nullptr, 1, out);
            found += out.size();
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["probes per renderer"] = double(found) / kRenderers;
    state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
}
BENCHMARK(BM_FindClosestProbes)->Unit(benchmark::kMicrosecond);

void BM_ProbeOverlapFloor(benchmark::State& state)
{
    Scene& scene = GetScene();
    const dynamic_array<AABB>& boxes = GetReflectionProbes()->GetProbeBoxes();
    for (auto _ : state)
    {
        int32_t overlapping = 0;
        for (const AABB& bounds : scene.bounds)
            for (const AABB& box : boxes)
                overlapping += ComputeProbeOverlapWeight(box, bounds) > 0.0f;
        benchmark::DoNotOptimize(overlapping);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
}
BENCHMARK(BM_ProbeOverlapFloor)->Unit(benchmark::kMicrosecond);
} // namespace
