// The 2D solver's queries, ns per operation, from seeded cases: a tree of
// 10,000 proxies (creation; 100 frames that move 1% of them and update the
// pairs; 10,000 box queries; 10,000 ray casts), and b2Distance and
// b2TimeOfImpact over 100,000 polygon pairs. The distance sum is printed as
// a counter so runs can be compared for plausibility.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Physics2D/Solver/BroadPhase.h"
#include "Runtime/Physics2D/Solver/Distance.h"

using namespace orvex;

namespace
{
// Times the 2D broad phase and the polygon distance and time-of-impact routines on one fixed set
// of random inputs. The cases are drawn once per process, before the timed loops, and then shared
// read-only, so the benchmark that moves boxes works on its own copy. Moves and queries report
// through Counter, whose totals go to DoNotOptimize so that the work can't be dropped. Times are
// printed in milliseconds for a whole batch: 1 ms for 10,000 queries is 100 ns each.
constexpr int kProxies = 10000;
constexpr int kQueries = 10000;
constexpr int kPairs = 100000;
constexpr float kWorld = 1000.0f;

// All inputs come from one generator in a fixed sequence, so adding, removing or reordering a draw
// changes the cases after it, and timings and distance sums no longer compare with earlier runs.
// polygons and transforms run in step: pair i owns entries 2i and 2i + 1 of both.
struct Cases
{
    Cases()
    {
        InitializeCore();
        std::mt19937 random(126);
        std::uniform_real_distribution<float> position(0.0f, kWorld);
        std::uniform_real_distribution<float> size(0.5f, 4.0f);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int i = 0; i < kProxies; ++i)
        {
            b2AABB box;
            box.lowerBound.Set(position(random), position(random));
            box.upperBound = box.lowerBound + b2Vec2(size(random), size(random));
            boxes.push_back(box);
            moves.push_back(b2Vec2(3.0f * unit(random), 3.0f * unit(random)));
        }
        for (int i = 0; i < kQueries; ++i)
        {
            b2AABB box;
            box.lowerBound.Set(position(random), position(random));
            // There is one proxy per 100 square units and its sides average 2.25, so a 10 x 10
            // query meets about 12.25 * 12.25 / 100 = 1.5 boxes: the time goes mostly into walking
            // the tree, not into callbacks.
            box.upperBound = box.lowerBound + b2Vec2(10.0f, 10.0f);
            queryBoxes.push_back(box);
            b2RayCastInput ray;
            ray.p1.Set(position(random), position(random));
            ray.p2 = ray.p1 + b2Vec2(50.0f * unit(random), 50.0f * unit(random));
            // A fraction of 1 casts the full segment from p1 to p2, up to 50 units along each
            // axis.
            ray.maxFraction = 1.0f;
            rays.push_back(ray);
        }
        for (int i = 0; i < kPairs; ++i)
        {
            b2Vec2 points[6];
            for (int k = 0; k < 2; ++k)
            {
                for (b2Vec2& p : points)
                    p.Set(unit(random), unit(random));
                polygons.emplace_back();
                // Set builds the convex hull of the six points, so a polygon may end with fewer
                // than six vertices.
                polygons.back().Set(points, 6);
            }
            b2Transform a(b2Vec2(unit(random), unit(random)), b2Rot(3.0f * unit(random)));
            // B's origin lies 2 to 4 units to the right of A's. Each polygon reaches at most 1.41
            // from its origin, 2.83 for both, so a pair near 2 may overlap while one at 4 is at
            // least 1.17 apart.
            b2Transform b(a.p + b2Vec2(3.0f + unit(random), unit(random)), b2Rot(3.0f * unit(random)));
            transforms.push_back(a);
            transforms.push_back(b);
        }
    }

    std::vector<b2AABB> boxes;
    std::vector<b2Vec2> moves;
    std::vector<b2AABB> queryBoxes;
    std::vector<b2RayCastInput> rays;
    std::vector<b2PolygonShape> polygons;
    std::vector<b2Transform> transforms;
};

const Cases& GetCases()
{
    // Built on the first call, which each benchmark makes before its timed loop; that call also
    // starts the core before any tree is created.
    static const Cases cases;
    return cases;
}

struct Counter
{
    int64_t count = 0;
    bool QueryCallback(int32_t)
    {
        ++count;
        return true;
    }
    float RayCastCallback(const b2RayCastInput& input, int32_t)
    {
        ++count;
        // Handing back the current maxFraction keeps the ray's length, so the cast goes on to
        // every proxy box along it. A smaller positive value would clip the ray, and 0 would end
        // the cast.
        return input.maxFraction;
    }
    void AddPair(void*, void*) { ++count; }
};

// Proxy ids are the tree's node ids (each proxy after the first also takes
// an internal node), so the ids handed back are kept in box order.
std::vector<int32_t> FillBroadPhase(b2BroadPhase* broadPhase, const Cases& cases)
{
    std::vector<int32_t> ids;
    for (const b2AABB& box : cases.boxes)
        ids.push_back(broadPhase->CreateProxy(box, nullptr));
    Counter counter;
    // Creating a proxy queues it for pairing. Emptying that queue here means the first timed frame
    // pays for its own 100 moves, not for 10,000 new proxies.
    broadPhase->UpdatePairs(&counter);
    return ids;
}

void BM_TreeCreate(benchmark::State& state)
{
    const Cases& cases = GetCases();
    for (auto _ : state)
    {
        // Local to the iteration, so each pass starts from an empty tree, and freeing the tree is
        // part of the time.
        b2DynamicTree tree;
        for (const b2AABB& box : cases.boxes)
            tree.CreateProxy(box, nullptr);
        benchmark::DoNotOptimize(tree.GetHeight());
    }
    state.SetItemsProcessed(state.iterations() * kProxies);
}
BENCHMARK(BM_TreeCreate)->Unit(benchmark::kMillisecond);

void BM_MoveAndUpdatePairs(benchmark::State& state)
{
    const Cases& cases = GetCases();
    for (auto _ : state)
    {
        // The moves change the broad phase, so each iteration refills one with the clock stopped.
        state.PauseTiming();
        b2BroadPhase broadPhase;
        std::vector<int32_t> ids = FillBroadPhase(&broadPhase, cases);
        std::vector<b2AABB> current = cases.boxes;
        state.ResumeTiming();
        Counter counter;
        for (int frame = 0; frame < 100; ++frame)
        {
            for (int k = 0; k < kProxies / 100; ++k)
            {
                // Within a frame the 100 indices differ, since 99 * 101 = 9999 is below 10,000.
                // Across frames they can recur: frame 25 with k = 75 gives 2425 + 7575 = 10,000,
                // index 0 again, which is why current has to carry the earlier moves.
                size_t index = static_cast<size_t>((frame * 97 + k * 101) % kProxies);
                b2Vec2 d = cases.moves[index];
                current[index].lowerBound += d;
                current[index].upperBound += d;
                broadPhase.MoveProxy(ids[index], current[index], d);
            }
            broadPhase.UpdatePairs(&counter);
        }
        benchmark::DoNotOptimize(counter.count);
    }
    // An item is one moved proxy, 10,000 per iteration, so the cost of a frame's UpdatePairs is
    // spread over its 100 moves.
    state.SetItemsProcessed(state.iterations() * 100 * (kProxies / 100));
}
BENCHMARK(BM_MoveAndUpdatePairs)->Unit(benchmark::kMillisecond);

// 10,000 queries of one kind against the filled broad phase.
template<typename Each>
void RunQueries(benchmark::State& state, Each each)
{
    const Cases& cases = GetCases();
    // Filled once, before the clock starts; the queries take it as const, so each iteration
    // searches the same tree.
    b2BroadPhase broadPhase;
    FillBroadPhase(&broadPhase, cases);
    for (auto _ : state)
    {
        Counter counter;
        for (int i = 0; i < kQueries; ++i)
            each(broadPhase, cases, static_cast<size_t>(i), &counter);
        benchmark::DoNotOptimize(counter.count);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_TreeQuery(benchmark::State& state)
{
    RunQueries(state, [](const b2BroadPhase& broadPhase, const Cases& cases, size_t i, Counter* counter)
               { broadPhase.Query(counter, cases.queryBoxes[i]); });
}
BENCHMARK(BM_TreeQuery)->Unit(benchmark::kMillisecond);

void BM_TreeRayCast(benchmark::State& state)
{
    RunQueries(state, [](const b2BroadPhase& broadPhase, const Cases& cases, size_t i, Counter* counter)
               { broadPhase.RayCast(counter, cases.rays[i]); });
}
BENCHMARK(BM_TreeRayCast)->Unit(benchmark::kMillisecond);

void BM_Distance(benchmark::State& state)
{
    const Cases& cases = GetCases();
    double sum = 0.0;
    for (auto _ : state)
    {
        // Restarted each iteration, so the reported counter is the sum of one pass and doesn't
        // grow with the iteration count.
        sum = 0.0;
        for (int i = 0; i < kPairs; ++i)
        {
            b2DistanceInput input;
            input.proxyA.Set(&cases.polygons[static_cast<size_t>(2 * i)], 0);
            input.proxyB.Set(&cases.polygons[static_cast<size_t>(2 * i + 1)], 0);
            input.transformA = cases.transforms[static_cast<size_t>(2 * i)];
            input.transformB = cases.transforms[static_cast<size_t>(2 * i + 1)];
            input.useRadii = true;
            b2SimplexCache cache;
            b2DistanceOutput output;
            b2Distance(&output, &cache, &input);
            sum += output.distance;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["distance_sum"] = sum;
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_Distance)->Unit(benchmark::kMillisecond);

void BM_TimeOfImpact(benchmark::State& state)
{
    const Cases& cases = GetCases();
    for (auto _ : state)
    {
        int64_t touching = 0;
        for (int i = 0; i < kPairs; ++i)
        {
            b2TOIInput input;
            input.proxyA.Set(&cases.polygons[static_cast<size_t>(2 * i)], 0);
            input.proxyB.Set(&cases.polygons[static_cast<size_t>(2 * i + 1)], 0);
            const b2Transform& a = cases.transforms[static_cast<size_t>(2 * i)];
            const b2Transform& b = cases.transforms[static_cast<size_t>(2 * i + 1)];
            input.sweepA.c0 = input.sweepA.c = a.p;
            input.sweepA.a0 = input.sweepA.a = a.q.GetAngle();
            input.sweepB.c0 = b.p;
            // B slides 6 units left while turning 1 radian, and A stands still. Starting 2 to 4
            // units to the right, B ends 2 to 4 units to the left, so it passes A's position
            // within the sweep.
            input.sweepB.c = b.p - b2Vec2(6.0f, 0.0f);
            input.sweepB.a0 = b.q.GetAngle();
            input.sweepB.a = input.sweepB.a0 + 1.0f;
            input.tMax = 1.0f;
            b2TOIOutput output;
            b2TimeOfImpact(&output, &input);
            touching += output.state == b2TOIOutput::e_touching;
        }
        benchmark::DoNotOptimize(touching);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_TimeOfImpact)->Unit(benchmark::kMillisecond);
} // namespace
