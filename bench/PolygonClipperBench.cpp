// The integer polygon clipper on the composite collider's loads: a 100 x 100
// tile map of unit squares at 10^7 units with 20% gaps merged under Union /
// NonZero (in the low range and shifted past 0x3FFFFFFF, where the slope
// tests compare 128-bit products), 1,000 overlapping octagons under Union,
// and Difference and Xor of two 1,000-vertex stars; ms per Execute, and
// PrunePolygons of the tile map's result. Beside each, GEOS on the same
// polygons as doubles (PolygonClipperPeerBench.cpp). Plausibility counters:
// the relative area difference against GEOS and both sides' counts of outer
// rings and holes; the sweep's steps counted against its backstop.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "Runtime/Physics2D/Solver/Clipper/PolygonClipper.h"
#include "Runtime/Physics2D/Solver/Clipper/PolygonPruning.h"
#include "bench/PolygonClipperCases.h"

namespace polyclip_bench
{
Summary PeerSummary(const Case& c);
void PeerExecute(benchmark::State& state, const Case& c);

namespace
{
using namespace orvex;

IntPolygons ToPolygons(const Paths& paths)
{
    IntPolygons out;
    for (const Path& p : paths)
    {
        IntPolygon& polygon = out.emplace_back();
        for (size_t i = 0; i + 1 < p.size(); i += 2)
            polygon.push_back({p[i], p[i + 1]});
    }
    return out;
}

ClipOperation OperationOf(const Case& c)
{
    switch (c.operation)
    {
    case Operation::Union:
        return ClipOperation::Union;
    case Operation::Difference:
        return ClipOperation::Difference;
    case Operation::Xor:
        return ClipOperation::Xor;
    }
    return ClipOperation::Union;
}

double RingArea(const IntPolygon& ring)
{
    double area = 0.0;
    for (size_t i = 0; i < ring.size(); ++i)
    {
        const IntPoint& a = ring[i];
        const IntPoint& b = ring[(i + 1) % ring.size()];
        area += double(a.x) * double(b.y) - double(b.x) * double(a.y);
    }
    return area / 2;
}

Summary Summarise(const IntPolygons& result)
{
    Summary s;
    for (const IntPolygon& ring : result)
    {
        const double a = RingArea(ring);
        s.area += a;
        (a > 0 ? s.outers : s.holes) += 1;
    }
    return s;
}

IntPolygons Execute(const Case& c, uint64_t* steps = nullptr, uint32_t options = 0)
{
    PolygonClipper clipper(options);
    clipper.AddPolygons(ToPolygons(c.subjects), PolygonRole::Subject, true);
    clipper.AddPolygons(ToPolygons(c.clips), PolygonRole::Clip, true);
    IntPolygons result;
    clipper.Execute(OperationOf(c), result, FillRule::NonZero, FillRule::NonZero);
    if (steps != nullptr)
        *steps = clipper.LastSweepSteps();
    return result;
}

void Ours(benchmark::State& state, const Case& c)
{
    const IntPolygons subjects = ToPolygons(c.subjects);
    const IntPolygons clips = ToPolygons(c.clips);
    for (auto _ : state)
    {
        PolygonClipper clipper(0);
        clipper.AddPolygons(subjects, PolygonRole::Subject, true);
        clipper.AddPolygons(clips, PolygonRole::Clip, true);
        IntPolygons result;
        clipper.Execute(OperationOf(c), result, FillRule::NonZero, FillRule::NonZero);
        benchmark::DoNotOptimize(result.data());
    }
    uint64_t steps = 0;
    const Summary ours = Summarise(Execute(c, &steps));
    const Summary peer = PeerSummary(c);
    state.counters["area_rel_diff"] = std::fabs(ours.area - peer.area) / std::fabs(peer.area);
    state.counters["outers"] = double(ours.outers);
    state.counters["peer_outers"] = double(peer.outers);
    state.counters["holes"] = double(ours.holes);
    // Rings that touch at a vertex stay one ring unless split; GEOS keeps
    // its own canonical form of touching rings, so the counts differ there.
    const Summary split = Summarise(Execute(c, nullptr, ClipperOptions::SplitAtTouchingPoints));
    state.counters["split_outers"] = double(split.outers);
    state.counters["split_holes"] = double(split.holes);
    state.counters["peer_holes"] = double(peer.holes);
    state.counters["sweep_steps"] = double(steps);
}

const Case& Cached(int which)
{
    static const Case cases[] = {TileMap(), TileMap(int64_t(1) << 31), Octagons(), Stars(Operation::Difference),
                                 Stars(Operation::Xor)};
    return cases[which];
}

void BM_Clipper(benchmark::State& state, int which)
{
    Ours(state, Cached(which));
}

void BM_Peer(benchmark::State& state, int which)
{
    PeerExecute(state, Cached(which));
}

void BM_Prune_TileMap(benchmark::State& state)
{
    const IntPolygons merged = Execute(Cached(0));
    IntPolygons pruned;
    for (auto _ : state)
    {
        PrunePolygons(merged, pruned, 1.415);
        benchmark::DoNotOptimize(pruned.data());
    }
    state.counters["rings"] = double(merged.size());
}
} // namespace

BENCHMARK_CAPTURE(BM_Clipper, tile_map, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, tile_map, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Clipper, tile_map_full_range, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Clipper, octagons, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, octagons, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Clipper, stars_difference, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, stars_difference, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Clipper, stars_xor, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, stars_xor, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Prune_TileMap)->Unit(benchmark::kMillisecond);
} // namespace polyclip_bench
