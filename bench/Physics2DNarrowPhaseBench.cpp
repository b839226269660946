// The 2D solver's narrow phase, ns per call, over 1,000,000 seeded pairs
// for each routine: circle-circle, polygon-circle, polygon-polygon (boxes
// and regular 8-gons, skin 0.01) and edge-polygon. Beside each time the
// share of pairs that touch (a manifold with points) and the mean point
// count are printed as counters, so that runs and builds can be compared
// for plausibility.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Physics2D/Solver/Collision.h"

using namespace orvex;

namespace
{
constexpr int kPairs = 1000000;

// A pose near the origin, so that about half the pairs touch.
struct PosePair
{
    b2Transform a;
    b2Transform b;
};

struct Cases
{
    Cases()
    {
        InitializeCore();
        std::mt19937 random(127);
        std::uniform_real_distribution<float> offset(-2.2f, 2.2f);
        std::uniform_real_distribution<float> angle(-b2_pi, b2_pi);
        poses.resize(kPairs);
        for (PosePair& pose : poses)
        {
            pose.a.Set(b2Vec2(0.0f, 0.0f), angle(random));
            pose.b.Set(b2Vec2(offset(random), offset(random)), angle(random));
        }
        circle.m_radius = 0.75f;
        box.SetAsBox(0.8f, 0.5f);
        box.m_radius = 0.01f;
        b2Vec2 points[8];
        for (int i = 0; i < 8; ++i)
            points[i].Set(0.9f * std::cos(i * b2_pi / 4.0f), 0.9f * std::sin(i * b2_pi / 4.0f));
        octagon.Set(points, 8);
        octagon.m_radius = 0.01f;
        edge.Set(b2Vec2(-1.5f, 0.0f), b2Vec2(1.5f, 0.0f));
        edge.m_vertex0.Set(-3.0f, 0.5f);
        edge.m_vertex3.Set(3.0f, 0.5f);
        edge.m_hasVertex0 = edge.m_hasVertex3 = true;
    }

    std::vector<PosePair> poses;
    b2CircleShape circle;
    b2PolygonShape box;
    b2PolygonShape octagon;
    b2EdgeShape edge;
};

const Cases& GetCases()
{
    static const Cases cases;
    return cases;
}

template<typename Collide>
void RunPairs(benchmark::State& state, Collide collide)
{
    const Cases& cases = GetCases();
    b2Manifold manifold;
    int64_t touching = 0;
    int64_t points = 0;
    for (auto _ : state)
    {
        touching = 0;
        points = 0;
        for (const PosePair& pose : cases.poses)
        {
            collide(&manifold, cases, pose);
            touching += manifold.pointCount > 0;
            points += manifold.pointCount;
        }
        benchmark::DoNotOptimize(points);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
    // Seconds per call, printed with its SI prefix (for example 93.1ns).
    state.counters["per_call"] = benchmark::Counter(double(state.iterations()) * kPairs,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["touching_share"] = double(touching) / kPairs;
    state.counters["mean_points"] = double(points) / kPairs;
}

void BM_CircleCircle(benchmark::State& state)
{
    RunPairs(state, [](b2Manifold* m, const Cases& c, const PosePair& p)
             { b2CollideCircles(m, &c.circle, p.a, &c.circle, p.b); });
}
BENCHMARK(BM_CircleCircle)->Unit(benchmark::kMillisecond);

void BM_PolygonCircle(benchmark::State& state)
{
    RunPairs(state, [](b2Manifold* m, const Cases& c, const PosePair& p)
             { b2CollidePolygonAndCircle(m, &c.box, p.a, &c.circle, p.b); });
}
BENCHMARK(BM_PolygonCircle)->Unit(benchmark::kMillisecond);

void BM_BoxBox(benchmark::State& state)
{
    RunPairs(state,
             [](b2Manifold* m, const Cases& c, const PosePair& p) { b2CollidePolygons(m, &c.box, p.a, &c.box, p.b); });
}
BENCHMARK(BM_BoxBox)->Unit(benchmark::kMillisecond);

void BM_OctagonOctagon(benchmark::State& state)
{
    RunPairs(state, [](b2Manifold* m, const Cases& c, const PosePair& p)
             { b2CollidePolygons(m, &c.octagon, p.a, &c.octagon, p.b); });
}
BENCHMARK(BM_OctagonOctagon)->Unit(benchmark::kMillisecond);

void BM_EdgePolygon(benchmark::State& state)
{
    RunPairs(state, [](b2Manifold* m, const Cases& c, const PosePair& p)
             { b2CollideEdgeAndPolygon(m, &c.edge, p.a, &c.box, p.b); });
}
BENCHMARK(BM_EdgePolygon)->Unit(benchmark::kMillisecond);
} // namespace
