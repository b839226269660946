// The 2D solver's shapes and queries over values as scene data, bundles and
// scripts hand them to the components: two shapes of any kind with any
// points (NaN, infinities, 1e30, chains of any length), radii and
// transforms, then every query: point test, bounds, mass, ray cast,
// distance with a kept cache, overlap, time of impact, and tree insert,
// move and query. Properties: no fault, no hang, and finite results whenever
// every input was finite and of a size a scene uses (below 1e6).
//
// Input: kind A, kind B (the kind mod 5; higher values pick other
// constructions of polygons and capsules), point count A, point count B, loop flags (bytes);
// radius A, radius B (floats); the points of A then of B (two floats each);
// transform A and B (x, y, angle); B's motion over the step (x, y, angle);
// a ray (p1, p2, maxFraction). Past the end every value is 0.

#include <cmath>
#include <vector>

#include "Runtime/Physics2D/Solver/BroadPhase.h"
#include "Runtime/Physics2D/Solver/Distance.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

using namespace orvex;

namespace
{
constexpr int kMaxPoints = 24;
constexpr float kSceneScale = 1e6f;

struct Bounded
{
    bool ok = true;
    float Take(FuzzInput& input)
    {
        float v = input.Take<float>();
        if (!(std::fabs(v) < kSceneScale))
            ok = false;
        return v;
    }
};

struct Built
{
    b2CircleShape circle;
    b2EdgeShape edge;
    b2PolygonShape polygon;
    b2ChainShape chain;
    b2CapsuleShape capsule;
    b2Shape* shape = nullptr;
};

void Build(Built* built, uint8_t kind, const std::vector<b2Vec2>& points, float radius, bool loop)
{
    b2Vec2 p0 = points.empty() ? b2Vec2() : points[0];
    b2Vec2 p1 = points.size() < 2 ? b2Vec2(1, 0) : points[1];
    switch (kind % 5)
    {
    case 0:
        built->circle.m_radius = radius;
        built->circle.m_p = p0;
        built->shape = &built->circle;
        break;
    case 1:
        built->edge.Set(p0, p1);
        built->shape = &built->edge;
        break;
    case 2:
        // The kind byte's higher bits pick the construction: hull, turned
        // box (half-extents p0, centre p1, angle radius) or segment.
        if ((kind / 5) % 3 == 1)
            built->polygon.SetAsBox(p0.x, p0.y, p1, radius);
        else if ((kind / 5) % 3 == 2)
            built->polygon.SetAsSegment(p0, p1);
        else
            built->polygon.Set(points.data(), static_cast<int32_t>(points.size()));
        built->polygon.m_radius = radius;
        built->shape = &built->polygon;
        break;
    case 3:
        if (loop)
            built->chain.CreateLoop(points.data(), static_cast<int32_t>(points.size()));
        else
            built->chain.CreateChain(points.data(), static_cast<int32_t>(points.size()));
        // Built a second time: the first array is freed.
        built->chain.CreateChain(points.data(), static_cast<int32_t>(points.size()));
        if (loop)
            built->chain.CreateLoop(points.data(), static_cast<int32_t>(points.size()));
        built->chain.m_radius = radius;
        built->shape = &built->chain;
        break;
    default:
        // Higher bits: two points, or length p0.x about centre p1 at angle p0.y.
        if ((kind / 5) % 2 == 1)
            built->capsule.Set(radius, p0.x, p1, p0.y);
        else
            built->capsule.Set(radius, p0, p1);
        built->shape = &built->capsule;
        break;
    }
}

bool Finite(const b2Vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

bool Finite(const b2AABB& box)
{
    return Finite(box.lowerBound) && Finite(box.upperBound);
}

struct TreeVisitor
{
    int calls = 0;
    bool QueryCallback(int32_t) { return ++calls < 1000; }
    float RayCastCallback(const b2RayCastInput& input, int32_t)
    {
        return ++calls % 3 == 0 ? -1.0f : input.maxFraction * 0.5f;
    }
};
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t kinds[2] = {input.Take<uint8_t>(), input.Take<uint8_t>()};
    const int counts[2] = {input.Take<uint8_t>() % (kMaxPoints + 1), input.Take<uint8_t>() % (kMaxPoints + 1)};
    const uint8_t loops = input.Take<uint8_t>();
    Bounded bounded;
    const float radii[2] = {bounded.Take(input), bounded.Take(input)};
    std::vector<b2Vec2> points[2];
    for (int s = 0; s < 2; ++s)
    {
        for (int i = 0; i < counts[s]; ++i)
        {
            float x = bounded.Take(input);
            points[s].push_back(b2Vec2(x, bounded.Take(input)));
        }
    }
    b2Transform xf[2];
    float angles[2];
    for (int s = 0; s < 2; ++s)
    {
        float x = bounded.Take(input);
        float y = bounded.Take(input);
        angles[s] = bounded.Take(input);
        xf[s].Set(b2Vec2(x, y), angles[s]);
    }
    float mx = bounded.Take(input), my = bounded.Take(input), ma = bounded.Take(input);
    b2RayCastInput ray;
    ray.p1.x = bounded.Take(input);
    ray.p1.y = bounded.Take(input);
    ray.p2.x = bounded.Take(input);
    ray.p2.y = bounded.Take(input);
    ray.maxFraction = std::fabs(bounded.Take(input));
    // Radii as colliders have them: not negative.
    const bool finite = bounded.ok && radii[0] >= 0.0f && radii[1] >= 0.0f;

    int64_t liveBefore = b2GetLiveAllocationCount();
    {
        Built built[2];
        for (int s = 0; s < 2; ++s)
            Build(&built[s], kinds[s], points[s], radii[s], (loops >> s) & 1);

        b2BroadPhase broadPhase;
        for (int s = 0; s < 2; ++s)
        {
            const b2Shape* shape = built[s].shape;
            b2MassData mass;
            shape->ComputeMass(&mass, 1.0f);
            if (finite)
                FUZZ_CHECK(std::isfinite(mass.mass) && std::isfinite(mass.I) && Finite(mass.center));
            for (int32_t child = 0; child < shape->GetChildCount(); ++child)
            {
                b2AABB box;
                shape->ComputeAABB(&box, xf[s], child, true);
                if (finite)
                    FUZZ_CHECK(Finite(box));
                shape->TestPoint(xf[s], ray.p1);
                b2RayCastOutput hit;
                if (shape->RayCast(&hit, ray, xf[s], child) && finite)
                    FUZZ_CHECK(std::isfinite(hit.fraction) && Finite(hit.normal) && hit.fraction >= 0.0f &&
                               hit.fraction <= ray.maxFraction * (1.0f + 1e-5f) + 1e-30f);
                int32_t proxy = broadPhase.CreateProxy(box, nullptr);
                b2AABB moved = box;
                moved.lowerBound += b2Vec2(mx, my);
                moved.upperBound += b2Vec2(mx, my);
                broadPhase.MoveProxy(proxy, moved, b2Vec2(mx, my));
            }
        }
        struct PairCounter
        {
            int pairs = 0;
            void AddPair(void*, void*) { ++pairs; }
        } counter;
        broadPhase.UpdatePairs(&counter);
        TreeVisitor visitor;
        b2AABB everything;
        everything.lowerBound.Set(-kSceneScale, -kSceneScale);
        everything.upperBound.Set(kSceneScale, kSceneScale);
        broadPhase.Query(&visitor, everything);
        broadPhase.RayCast(&visitor, ray);

        // Pair queries over every child pair (a few at most of each).
        const b2Shape* a = built[0].shape;
        const b2Shape* b = built[1].shape;
        for (int32_t ia = 0; ia < a->GetChildCount() && ia < 4; ++ia)
        {
            for (int32_t ib = 0; ib < b->GetChildCount() && ib < 4; ++ib)
            {
                b2DistanceInput distanceInput;
                distanceInput.proxyA.Set(a, ia);
                distanceInput.proxyB.Set(b, ib);
                distanceInput.transformA = xf[0];
                distanceInput.transformB = xf[1];
                distanceInput.useRadii = true;
                b2SimplexCache cache;
                b2DistanceOutput out;
                b2Distance(&out, &cache, &distanceInput);
                if (finite)
                    FUZZ_CHECK(std::isfinite(out.distance) && out.distance >= 0.0f && Finite(out.pointA));
                // Again from the kept cache, with B moved.
                distanceInput.transformB.Set(xf[1].p + b2Vec2(mx, my), angles[1] + ma);
                b2Distance(&out, &cache, &distanceInput);
                if (finite)
                    FUZZ_CHECK(std::isfinite(out.distance) && Finite(out.pointB));
                b2TestOverlap(a, ia, b, ib, xf[0], xf[1]);

                b2TOIInput toi;
                toi.proxyA = distanceInput.proxyA;
                toi.proxyB = distanceInput.proxyB;
                toi.sweepA.c0 = toi.sweepA.c = xf[0].p;
                toi.sweepA.a0 = toi.sweepA.a = angles[0];
                toi.sweepB.c0 = xf[1].p;
                toi.sweepB.c = xf[1].p + b2Vec2(mx, my);
                toi.sweepB.a0 = angles[1];
                toi.sweepB.a = angles[1] + ma;
                toi.tMax = 1.0f;
                b2TOIOutput toiOut;
                b2TimeOfImpact(&toiOut, &toi);
                FUZZ_CHECK(toiOut.state != b2TOIOutput::e_unknown);
                if (finite)
                    FUZZ_CHECK(toiOut.t >= 0.0f && toiOut.t <= 1.0f);
            }
        }
    }
    FUZZ_CHECK(b2GetLiveAllocationCount() == liveBefore);
    return 0;
}

// physics2d_shapes: kinds, point counts and loop flags (bytes), then floats:
// two radii, the points, two transforms (x, y, angle), B's motion (x, y,
// angle) and a ray (p1, p2, maxFraction); see Physics2DShapesFuzz.cpp.
void SeedPhysics2DShapes(const std::filesystem::path& folder)
{
    struct Scene
    {
        const char* name;
        std::vector<uint8_t> head;
        std::vector<float> values;
    };
    const Scene scenes[] = {
        {"box-and-circle", {2, 0, 4, 1, 0}, {0.01f, 0.5f, -1, -1, 1,    -1, 1,    1, -1, 1, 0, 0, 0, 0,
                                             0,     3,    0,  0,  0.3f, -4, 0.1f, 0, 0,  0, 5, 0, 1}},
        {"rounded-box-ray", {2, 2, 4, 4, 0}, {0.11f, 0.01f, -1, -1, 1, -1,   1,    1,    -1, 1, -1,   -1, 1, -1, 1, 1,
                                              -1,    1,     0,  0,  0, 2.5f, 0.5f, 0.2f, -3, 0, 1.5f, -5, 0, 5,  0, 1}},
        {"capsules", {4, 4, 2, 2, 0}, {0.5f, 0.25f, 0, -1,   0,  1, -1,   0,  1, 0, 0, 0,
                                       0,    3,     0, 1.2f, -4, 0, 0.5f, -5, 0, 5, 0, 1}},
        {"loop-chain-and-circle", {3, 0, 5, 1, 1}, {0.1f, 0.3f, 0, 0, 4, 0, 4, 3, 2, 5,  0, 3, 2, 2, 0,
                                                    0,    0,    0, 1, 1, 0, 3, 0, 0, -1, 1, 6, 1, 1}},
        {"open-chain-short", {3, 2, 1, 3, 0}, {0.01f, 0.01f, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0,
                                               0,     0,     0, 0, 0, 0, 0, 0, 1, 1, 1}},
        {"circles-three-apart", {0, 0, 1, 1, 0}, {1, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, -2, 0, 0, -5, 0, 5, 0, 1}},
        {"bullet-through-wall", {2, 0, 4, 1, 0}, {0.01f, 0.05f, -0.05f, -1, 0.05f, -1, 0.05f, 1,    -0.05f,
                                                  1,     0,     0,      0,  0,     0,  -5,    0.3f, 0,
                                                  10,    0,     0,      -5, 0.3f,  5,  0.3f,  1}},
        {"collinear-and-nan-points", {2, 2, 4, 3, 0}, {0.01f,    0.01f, 0, 0, 1,     1, 2, 2, 3, 3, 0, 0, NAN, 1, 2,
                                                       INFINITY, 0,     0, 0, 1e30f, 0, 0, 1, 1, 0, 0, 0, 1,   1, 1}},
    };
    for (const Scene& scene : scenes)
    {
        std::vector<uint8_t> bytes = scene.head;
        FuzzAppendValues(bytes, scene.values);
        FuzzSeed(folder, "physics2d_shapes", scene.name, bytes);
    }
    // Boxes (kind 7: half-extents, centre, angle) too small for finite
    // reciprocals: one of area 4e-40, whose mass centre was 0 * infinity,
    // and a 2e-20 by 2e-10 one under a circle, whose top edge's squared length
    // 4e-40 the distance divided by.
    const Scene found[] = {
        {"box-of-denormal-area-has-a-nan-mass", {7, 0, 2, 1, 0}, {0, 0.5f, 1e-40f, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0}},
        {"circle-over-a-box-of-denormal-edges-at-nan-distance",
         {0, 7, 1, 2, 0},
         {0.25f, 0, 0, 0, 1e-20f, 1e-10f, 0, 0, 0, 3, 0, 0, 0, 0}},
    };
    for (const Scene& scene : found)
    {
        std::vector<uint8_t> bytes = scene.head;
        FuzzAppendValues(bytes, scene.values);
        FuzzRegression(folder, "physics2d_shapes", scene.name, bytes);
    }
}
FUZZ_SEEDS(SeedPhysics2DShapes)
