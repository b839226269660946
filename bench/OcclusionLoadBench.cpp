// Loading baked occlusion data, and the view state's box test.
//
// Load: LoadOcclusionData (the copy into a 16-byte aligned block, the byte
// swap of the other order, the validation pass) of a writer block of 64 x
// 64 tiles of 16 cells and 100,000 static objects, in this machine's byte
// order and in the other, beside the floor of one memcpy of the same bytes
// into a 16-byte aligned allocation. Targets: native within 1.3x of the
// floor, swapped within 2x.
//
// Boxes: OcclusionViewState::Prepare and BoxInside over 100,000 boxes
// around a camera, beside the scene culling's own frustum test
// (IsBoxOutsidePlanes) over the same boxes and planes; the "time_per_box"
// counter is the time of one box in seconds (printed as e.g. "25n"). Target:
// within 1.2x.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Lighting/SceneCulling.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionModule.h"
#include "Runtime/Occlusion/OcclusionViewState.h"
#include "tools/occlusion-data/OcclusionDataWriter.h"

namespace
{
constexpr int32_t kObjects = 100000;
constexpr int32_t kBoxes = 100000;

const std::vector<uint8_t>& Block(bool otherByteOrder)
{
    static std::vector<uint8_t> blocks[2];
    std::vector<uint8_t>& bytes = blocks[otherByteOrder ? 1 : 0];
    if (bytes.empty())
    {
        OcclusionSceneDescription d;
        d.boundsMin[0] = d.boundsMin[1] = d.boundsMin[2] = -1000.0f;
        d.boundsMax[0] = d.boundsMax[1] = d.boundsMax[2] = 1000.0f;
        std::mt19937 random(5);
        std::uniform_real_distribution<float> where(-990.0f, 990.0f);
        for (int32_t i = 0; i < kObjects; ++i)
        {
            OcclusionSceneDescription::StaticObject object;
            for (int k = 0; k < 3; ++k)
            {
                object.boxMin[k] = where(random);
                object.boxMax[k] = object.boxMin[k] + 2.0f;
            }
            object.userId = i;
            d.objects.push_back(object);
        }
        // 64 x 64 tiles: 4,096 leaves of a tree of 12 levels.
        d.tiles.depth = 12;
        d.tiles.cellDepth = 4;
        d.otherByteOrder = otherByteOrder;
        bytes = WriteOcclusionData(d);
    }
    return bytes;
}

void Load(benchmark::State& state, bool otherByteOrder)
{
    const std::vector<uint8_t>& bytes = Block(otherByteOrder);
    for (auto _ : state)
    {
        OcclusionDataHeader* block = LoadOcclusionData(bytes.data(), int32_t(bytes.size()));
        if (block == nullptr)
        {
            state.SkipWithError("the writer's block was refused");
            break;
        }
        benchmark::DoNotOptimize(block);
        FreeOcclusionData(block);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_LoadNative(benchmark::State& state)
{
    Load(state, false);
}
BENCHMARK(BM_LoadNative);

void BM_LoadSwapped(benchmark::State& state)
{
    Load(state, true);
}
BENCHMARK(BM_LoadSwapped);

void BM_Load_Memcpy(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Block(false);
    for (auto _ : state)
    {
        void* copy = std::aligned_alloc(16, (bytes.size() + 15) & ~size_t(15));
        std::memcpy(copy, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        std::free(copy);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Load_Memcpy);

struct BoxScene
{
    BoxScene()
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.6f, 0.3f, 300.0f);
        ExtractProjectionPlanes(projection, planes);
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 4; ++c)
                view.worldToClip[r * 4 + c] = projection.Get(r, c);
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int32_t i = 0; i < kBoxes; ++i)
        {
            const Vector3f centre(unit(random) * 200.0f, unit(random) * 200.0f, unit(random) * 200.0f - 150.0f);
            const Vector3f extent(std::abs(unit(random)) * 3.0f, std::abs(unit(random)) * 3.0f,
                                  std::abs(unit(random)) * 3.0f);
            boxes.emplace_back(centre, extent);
        }
    }
    Plane planes[6];
    OcclusionView view;
    std::vector<AABB> boxes;
};

const BoxScene& Boxes()
{
    static BoxScene scene;
    return scene;
}

void BM_BoxInside(benchmark::State& state)
{
    const BoxScene& scene = Boxes();
    OcclusionView view = scene.view;
    for (auto _ : state)
    {
        const float margin[3] = {0.0f, 0.0f, 0.0f};
        OcclusionViewState viewState;
        viewState.Prepare(view, margin, 0, 1, 0);
        int32_t inside = 0;
        for (const AABB& box : scene.boxes)
        {
            const Vector3f min = box.GetMin(), max = box.GetMax();
            const float lo[4] = {min.x, min.y, min.z, 1.0f}, hi[4] = {max.x, max.y, max.z, 1.0f};
            inside += viewState.BoxInside(lo, hi) ? 1 : 0;
        }
        benchmark::DoNotOptimize(inside);
    }
    state.counters["time_per_box"] =
        benchmark::Counter(double(kBoxes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BoxInside);

void BM_BoxInside_Reference(benchmark::State& state)
{
    const BoxScene& scene = Boxes();
    for (auto _ : state)
    {
        int32_t inside = 0;
        for (const AABB& box : scene.boxes)
            inside += IsBoxOutsidePlanes(scene.planes, 6, box) ? 0 : 1;
        benchmark::DoNotOptimize(inside);
    }
    state.counters["time_per_box"] =
        benchmark::Counter(double(kBoxes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BoxInside_Reference);
} // namespace
