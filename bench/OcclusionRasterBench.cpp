// The traversal's inner units beside plain floors.
//
// Raster: RasterizePortal over 1,000 seeded portals in each size class (at
// most 10 blocks of 4 x 4 pixels, 11 to 40, more than 40), beside the floor
// of a plain loop that evaluates the four edge functions at every pixel of
// the same rectangle and ANDs the source bit; "time_per_portal" is one
// portal. Targets: the block paths at most 0.5x the floor for 11-40 blocks
// and 0.25x above 40. The camera looks straight at the boxes, so every edge
// lies along the pixel rows or columns; the Turned rows repeat the medium
// and large classes with the camera turned, every edge slanted.
// Rank: NodeRank at node 65,000 of a 70,000-node tree beside a linear scan
// of its codes (the floor). Target: at most 0.01x.
// Store: CoverageBlockStore::Allocate and Free of 1..16 blocks beside glibc
// malloc and free of the same sizes (the peer). Target: at most 0.5x.
// The raster and store iterations are timed by the thread's processor time
// (bench/ThreadTime.h), so turns the scheduler gives other programs on the
// shared cores are left out.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Occlusion/CoverageMask.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionViewState.h"
#include "Runtime/Occlusion/PortalFootprint.h"
#include "Runtime/Occlusion/PortalTraversal.h"
#include "bench/ThreadTime.h"
#include "tools/occlusion-data/OcclusionDataWriter.h"

namespace
{
struct Portal
{
    int32_t rect[4];
    PortalQuad quad;
    int32_t face;
};

struct RasterScene
{
    RasterScene(int32_t sizeClass, bool turned) : source(128, 0xFFFFFFFFu)
    {
        OcclusionView view;
        const float n = 0.5f, f = 100.0f;
        const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, f / (f - n), -n * f / (f - n), 0, 0, 1, 0};
        // The turned view: 0.35 rad about y, then -0.2 about x.
        const float cy = std::cos(0.35f), sy = std::sin(0.35f), cp = std::cos(-0.2f), sp = std::sin(-0.2f);
        const float turn[16] = {cy, 0, -sy, 0, sp * sy, cp, sp * cy, 0, cp * sy, -sp, cp * cy, 0, 0, 0, 0, 1};
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 4; ++c)
            {
                float sum = 0.0f;
                for (int32_t k = 0; k < 4; ++k)
                    sum += rows[r * 4 + k] * (turned ? turn[k * 4 + c] : k == c ? 1.0f : 0.0f);
                view.worldToClip[r * 4 + c] = sum;
            }
        state = std::make_unique<OcclusionViewState>(view, 0.0f, 0, 1, 0);
        BuildFaceSilhouetteTable(*state, table);
        std::mt19937 random(uint32_t(sizeClass) + 1);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        const int32_t screen[4] = {0, 0, 64, 64};
        const float camera[3] = {0, 0, 0};
        while (portals.size() < 1000)
        {
            float min[3], max[3];
            const float size = sizeClass == 0 ? 0.4f : sizeClass == 1 ? 1.5f : 5.0f;
            for (int32_t k = 0; k < 3; ++k)
            {
                const float centre = k == 2 ? 8.0f : unit(random) * 4.0f;
                const float half = k == 2 ? 0.1f : (0.5f + 0.5f * std::fabs(unit(random))) * size;
                min[k] = centre - half, max[k] = centre + half;
            }
            Portal portal;
            portal.face = ChooseGatedPortalFace(min, max, camera);
            if (portal.face < 0 ||
                !ProjectPortalBox(*state, min, max, portal.face, false, screen, portal.rect, portal.quad))
                continue;
            const int32_t blocks =
                ((portal.rect[2] + 3) / 4 - portal.rect[0] / 4) * ((portal.rect[3] + 3) / 4 - portal.rect[1] / 4);
            const bool fits = sizeClass == 0   ? blocks > 0 && blocks <= 10
                              : sizeClass == 1 ? blocks > 10 && blocks <= 40
                                               : blocks > 40;
            if (fits && portal.rect[0] < portal.rect[2])
                portals.push_back(portal);
        }
    }
    std::unique_ptr<OcclusionViewState> state;
    FaceSilhouetteTable table;
    std::vector<Portal> portals;
    std::vector<uint32_t> source;
};

const RasterScene& Scene(int32_t sizeClass, bool turned)
{
    static std::unique_ptr<RasterScene> scenes[2][3];
    std::unique_ptr<RasterScene>& scene = scenes[turned ? 1 : 0][sizeClass];
    if (!scene)
        scene = std::make_unique<RasterScene>(sizeClass, turned);
    return *scene;
}

void Raster(benchmark::State& state, int32_t sizeClass, bool turned = false)
{
    const RasterScene& scene = Scene(sizeClass, turned);
    const CoverageMask source{0, 0, 8, 16, const_cast<uint32_t*>(scene.source.data())};
    std::vector<uint32_t> words(128);
    for (auto _ : state)
    {
        const double start = ThreadSeconds();
        for (const Portal& portal : scene.portals)
        {
            std::fill(words.begin(), words.end(), 0u);
            CoverageMask target{0, 0, 8, 16, words.data()};
            benchmark::DoNotOptimize(
                RasterizePortal(target, portal.rect, portal.quad, scene.table.records[portal.face], source));
        }
        state.SetIterationTime(ThreadSeconds() - start);
    }
    state.counters["time_per_portal"] = benchmark::Counter(
        double(scene.portals.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The floor: the four edge functions at every pixel of the rectangle.
void RasterFloor(benchmark::State& state, int32_t sizeClass, bool turned = false)
{
    const RasterScene& scene = Scene(sizeClass, turned);
    std::vector<uint32_t> words(128);
    for (auto _ : state)
    {
        const double start = ThreadSeconds();
        for (const Portal& portal : scene.portals)
        {
            std::fill(words.begin(), words.end(), 0u);
            float a[4], b[4], c[4];
            for (int32_t k = 0; k < 4; ++k)
            {
                const int32_t next = (k + 1) % 4;
                const PortalQuad& q = portal.quad;
                a[k] = (q.y[k] * q.w[next] - q.w[k] * q.y[next]) / 32.0f;
                b[k] = (q.w[k] * q.x[next] - q.x[k] * q.w[next]) / 32.0f;
                c[k] = q.x[k] * q.y[next] - q.y[k] * q.x[next];
            }
            for (int32_t y = portal.rect[1]; y < portal.rect[3]; ++y)
                for (int32_t x = portal.rect[0]; x < portal.rect[2]; ++x)
                {
                    bool inside = true;
                    for (int32_t k = 0; k < 4; ++k)
                        inside &= a[k] * (float(x) - 31.5f) + b[k] * (float(y) - 31.5f) + c[k] < 0.0f;
                    const uint32_t bit = 1u << (((x % 8) / 4) * 16 + (y % 4) * 4 + x % 4);
                    words[size_t((y / 4) * 8 + x / 8)] |=
                        inside && (scene.source[size_t((y / 4) * 8 + x / 8)] & bit) ? bit : 0u;
                }
            benchmark::DoNotOptimize(words.data());
        }
        state.SetIterationTime(ThreadSeconds() - start);
    }
    state.counters["time_per_portal"] = benchmark::Counter(
        double(scene.portals.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RasterSmall(benchmark::State& state)
{
    Raster(state, 0);
}
void BM_RasterSmall_Floor(benchmark::State& state)
{
    RasterFloor(state, 0);
}
void BM_RasterMedium(benchmark::State& state)
{
    Raster(state, 1);
}
void BM_RasterMedium_Floor(benchmark::State& state)
{
    RasterFloor(state, 1);
}
void BM_RasterLarge(benchmark::State& state)
{
    Raster(state, 2);
}
void BM_RasterLarge_Floor(benchmark::State& state)
{
    RasterFloor(state, 2);
}
// The same classes seen by a turned camera: the boxes' edges slant across
// the pixel rows and columns.
void BM_RasterMediumTurned(benchmark::State& state)
{
    Raster(state, 1, true);
}
void BM_RasterMediumTurned_Floor(benchmark::State& state)
{
    RasterFloor(state, 1, true);
}
void BM_RasterLargeTurned(benchmark::State& state)
{
    Raster(state, 2, true);
}
void BM_RasterLargeTurned_Floor(benchmark::State& state)
{
    RasterFloor(state, 2, true);
}
BENCHMARK(BM_RasterSmall)->UseManualTime();
BENCHMARK(BM_RasterSmall_Floor)->UseManualTime();
BENCHMARK(BM_RasterMedium)->UseManualTime();
BENCHMARK(BM_RasterMedium_Floor)->UseManualTime();
BENCHMARK(BM_RasterLarge)->UseManualTime();
BENCHMARK(BM_RasterLarge_Floor)->UseManualTime();
BENCHMARK(BM_RasterMediumTurned)->UseManualTime();
BENCHMARK(BM_RasterMediumTurned_Floor)->UseManualTime();
BENCHMARK(BM_RasterLargeTurned)->UseManualTime();
BENCHMARK(BM_RasterLargeTurned_Floor)->UseManualTime();

struct RankScene
{
    RankScene()
    {
        std::mt19937 random(70000);
        std::vector<uint8_t> codes(kNodes);
        for (uint8_t& code : codes)
            code = uint8_t(random() % 4);
        words = WriteTreeCodes(codes);
        tree.nodeCount = kNodes;
        tree.codes = reinterpret_cast<const uint8_t*>(words.data());
    }
    static constexpr uint32_t kNodes = 70000;
    std::vector<uint32_t> words;
    TreeDescription tree;
};

const RankScene& Ranks()
{
    static RankScene scene;
    return scene;
}

void BM_NodeRank(benchmark::State& state)
{
    const RankScene& scene = Ranks();
    uint32_t node = 65000;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(node);
        benchmark::DoNotOptimize(NodeRank(scene.tree, node));
    }
}
BENCHMARK(BM_NodeRank);

void BM_NodeRank_Floor(benchmark::State& state)
{
    const RankScene& scene = Ranks();
    uint32_t node = 65000;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(node);
        uint32_t inner = 0;
        for (uint32_t i = 0; i <= node; ++i)
            inner += occlusion::TreeCode(scene.tree.codes, i) != 3 ? 1 : 0;
        benchmark::DoNotOptimize(inner);
    }
}
BENCHMARK(BM_NodeRank_Floor);

// An iteration is 1,000 rounds of the 16 sizes, timed by the thread's
// processor time; "time_per_round" is one round.
constexpr int32_t kStoreRounds = 1000;

void BM_StoreAllocate(benchmark::State& state)
{
    auto store = std::make_unique<CoverageBlockStore>();
    std::vector<uint32_t> fullView(128, 0xFFFFFFFFu);
    store->Reset(fullView.data());
    for (auto _ : state)
    {
        const double start = ThreadSeconds();
        for (int32_t round = 0; round < kStoreRounds; ++round)
            for (int32_t n = 1; n <= 16; ++n)
            {
                uint32_t* blocks = store->Allocate(n, false);
                benchmark::DoNotOptimize(blocks);
                store->Free(blocks, n);
            }
        state.SetIterationTime(ThreadSeconds() - start);
    }
    state.counters["time_per_round"] = benchmark::Counter(
        double(kStoreRounds), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StoreAllocate)->UseManualTime();

void BM_StoreAllocate_Malloc(benchmark::State& state)
{
    for (auto _ : state)
    {
        const double start = ThreadSeconds();
        for (int32_t round = 0; round < kStoreRounds; ++round)
            for (int32_t n = 1; n <= 16; ++n)
            {
                void* blocks = std::malloc(size_t(n) * 32);
                benchmark::DoNotOptimize(blocks);
                std::free(blocks);
            }
        state.SetIterationTime(ThreadSeconds() - start);
    }
    state.counters["time_per_round"] = benchmark::Counter(
        double(kStoreRounds), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StoreAllocate_Malloc)->UseManualTime();
} // namespace
