// Boxes against the six planes of a frustum: the engine's scalar test and
// its four-plane block test beside a plain scalar loop over the same data.
// Each iteration tests every box once; the "time_per_test" counter is the
// time of one box test in seconds (printed as e.g. "8.6n"). Two data sets: boxes that all lie inside (every plane is
// evaluated) and random boxes around the camera (most leave early).

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Meshes/Intersection.h"

namespace
{
constexpr int kBoxCount = 4096;

struct Scene
{
    Plane planes[6];
    TransposedPlanes blocks[2];
    int paddedCount = 0;
    std::vector<AABB> boxes;
};

const Scene& GetScene(bool allInside)
{
    static Scene scenes[2];
    Scene& scene = scenes[allInside ? 1 : 0];
    if (!scene.boxes.empty())
        return scene;
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.6f, 0.3f, 100.0f);
    ExtractProjectionPlanes(projection, scene.planes);
    scene.paddedCount = TransposePlanes(scene.planes, 6, scene.blocks);
    std::mt19937 random(allInside ? 1 : 2);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    while (scene.boxes.size() < size_t(kBoxCount))
    {
        const AABB box(
            Vector3f(unit(random) * 60.0f, unit(random) * 60.0f, unit(random) * 60.0f - 40.0f),
            Vector3f(std::fabs(unit(random)) * 2.0f, std::fabs(unit(random)) * 2.0f, std::fabs(unit(random)) * 2.0f));
        if (!allInside || IntersectAABBFrustum(box, scene.planes))
            scene.boxes.push_back(box);
    }
    return scene;
}

// What one writes without thinking about it: the box's nearest corner to
// each plane, one plane after the other.
bool ReferenceBoxInPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const Plane& p = planes[i];
        const Vector3f min = box.GetMin(), max = box.GetMax();
        const Vector3f corner(p.normal.x >= 0.0f ? max.x : min.x, p.normal.y >= 0.0f ? max.y : min.y,
                              p.normal.z >= 0.0f ? max.z : min.z);
        if (p.normal.x * corner.x + p.normal.y * corner.y + p.normal.z * corner.z + p.d < 0.0f)
            return false;
    }
    return true;
}

template<class Test>
void Run(benchmark::State& state, bool allInside, Test test)
{
    const Scene& scene = GetScene(allInside);
    for (auto _ : state)
    {
        int inside = 0;
        for (const AABB& box : scene.boxes)
            inside += test(scene, box) ? 1 : 0;
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxCount);
    state.counters["time_per_test"] = benchmark::Counter(
        double(kBoxCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BoxPlanesReference(benchmark::State& state)
{
    Run(state, state.range(0) != 0,
        [](const Scene& scene, const AABB& box) { return ReferenceBoxInPlanes(box, scene.planes, 6); });
}
void BM_BoxPlanesScalar(benchmark::State& state)
{
    Run(state, state.range(0) != 0,
        [](const Scene& scene, const AABB& box) { return IntersectAABBFrustum(box, scene.planes); });
}
void BM_BoxPlanesBlocks(benchmark::State& state)
{
    Run(state, state.range(0) != 0,
        [](const Scene& scene, const AABB& box)
        { return IntersectAABBPlanesSIMD(box, scene.blocks, scene.paddedCount); });
}
} // namespace

BENCHMARK(BM_BoxPlanesReference)->ArgName("all_inside")->Arg(1)->Arg(0);
BENCHMARK(BM_BoxPlanesScalar)->ArgName("all_inside")->Arg(1)->Arg(0);
BENCHMARK(BM_BoxPlanesBlocks)->ArgName("all_inside")->Arg(1)->Arg(0);
