#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

#include "Runtime/Physics2D/Solver/Distance.h"

namespace orvex
{
namespace
{
struct P
{
    double x, y;
};

P World(const b2Transform& xf, const b2Vec2& v)
{
    double c = xf.q.c, s = xf.q.s;
    return {c * v.x - s * v.y + xf.p.x, s * v.x + c * v.y + xf.p.y};
}

double PointSegment(P q, P a, P b)
{
    double ex = b.x - a.x, ey = b.y - a.y;
    double ee = ex * ex + ey * ey;
    double t = ee > 0 ? std::clamp(((q.x - a.x) * ex + (q.y - a.y) * ey) / ee, 0.0, 1.0) : 0.0;
    double dx = a.x + t * ex - q.x, dy = a.y + t * ey - q.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The distance between two disjoint convex vertex sets, in double: the least
// vertex-to-edge distance either way (vertices alone for a point set).
double BruteDistance(const b2DistanceProxy& a, const b2Transform& xfA, const b2DistanceProxy& b, const b2Transform& xfB)
{
    std::vector<P> pa, pb;
    for (int i = 0; i < a.m_count; ++i)
        pa.push_back(World(xfA, a.m_vertices[i]));
    for (int i = 0; i < b.m_count; ++i)
        pb.push_back(World(xfB, b.m_vertices[i]));
    double best = 1e300;
    auto sweep = [&best](const std::vector<P>& points, const std::vector<P>& polygon)
    {
        for (const P& q : points)
        {
            for (size_t i = 0; i < polygon.size(); ++i)
                best = std::min(best, PointSegment(q, polygon[i], polygon[(i + 1) % polygon.size()]));
        }
    };
    sweep(pa, pb);
    sweep(pb, pa);
    return best;
}

b2DistanceOutput Query(const b2Shape& a, const b2Transform& xfA, const b2Shape& b, const b2Transform& xfB,
                       bool useRadii, b2SimplexCache* cache)
{
    b2DistanceInput input;
    input.proxyA.Set(&a, 0);
    input.proxyB.Set(&b, 0);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = useRadii;
    b2DistanceOutput output;
    b2Distance(&output, cache, &input);
    return output;
}

TEST(Physics2DDistanceTest, CirclesWithAndWithoutRadii)
{
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    b2Transform xfA(b2Vec2(0, 0), b2Rot(0.0f));
    b2Transform xfB(b2Vec2(3, 0), b2Rot(0.0f));
    b2SimplexCache cache;
    b2DistanceOutput out = Query(circle, xfA, circle, xfB, true, &cache);
    EXPECT_FLOAT_EQ(out.distance, 1.0f);
    EXPECT_FLOAT_EQ(out.pointA.x, 1.0f);
    EXPECT_FLOAT_EQ(out.pointB.x, 2.0f);
    cache = b2SimplexCache();
    out = Query(circle, xfA, circle, xfB, false, &cache);
    EXPECT_FLOAT_EQ(out.distance, 3.0f);
    EXPECT_FLOAT_EQ(out.pointA.x, 0.0f);
    EXPECT_FLOAT_EQ(out.pointB.x, 3.0f);
}

TEST(Physics2DDistanceTest, OverlappingAndBarelySeparatedBoxesOverlap)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2Transform xfA(b2Vec2(0, 0), b2Rot(0.0f));
    b2Transform xfB(b2Vec2(0.7f, 0.2f), b2Rot(0.3f));
    b2SimplexCache cache;
    b2DistanceOutput out = Query(box, xfA, box, xfB, false, &cache);
    EXPECT_EQ(out.distance, 0.0f);
    EXPECT_EQ(cache.count, 3);
    EXPECT_TRUE(b2TestOverlap(&box, 0, &box, 0, xfA, xfB));

    b2Transform apart(b2Vec2(1.0f + 1e-7f, 0.0f), b2Rot(0.0f));
    EXPECT_TRUE(b2TestOverlap(&box, 0, &box, 0, xfA, apart));
    // 0.03 apart: more than the two radii of 0.01.
    b2Transform farther(b2Vec2(1.03f, 0.0f), b2Rot(0.0f));
    EXPECT_FALSE(b2TestOverlap(&box, 0, &box, 0, xfA, farther));
    cache = b2SimplexCache();
    EXPECT_NEAR(Query(box, xfA, box, farther, true, &cache).distance, 0.01, 1e-6);
}

TEST(Physics2DDistanceTest, RandomPolygonPairsMatchBruteForce)
{
    std::mt19937 random(126);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int checked = 0;
    for (int pair = 0; pair < 300; ++pair)
    {
        b2Vec2 ptsA[6], ptsB[6];
        for (int i = 0; i < 6; ++i)
        {
            ptsA[i].Set(unit(random), unit(random));
            ptsB[i].Set(unit(random), unit(random));
        }
        b2PolygonShape a, b;
        a.Set(ptsA, 6);
        b.Set(ptsB, 6);
        b2Transform xfA(b2Vec2(unit(random), unit(random)), b2Rot(3.0f * unit(random)));
        // Far enough apart that the hulls (within radius √2 of their
        // transforms) never meet.
        float angle = 3.14159f * unit(random);
        float gap = 2.9f + 2.0f * (unit(random) + 1.0f);
        b2Transform xfB(xfA.p + b2Vec2(gap * std::cos(angle), gap * std::sin(angle)), b2Rot(3.0f * unit(random)));

        b2DistanceProxy pa, pb;
        pa.Set(&a, 0);
        pb.Set(&b, 0);
        double expected = BruteDistance(pa, xfA, pb, xfB);
        b2SimplexCache cache;
        b2DistanceOutput out = Query(a, xfA, b, xfB, false, &cache);
        ASSERT_NEAR(out.distance, expected, 2e-5) << pair;
        // The witness points lie that far apart.
        EXPECT_NEAR(b2Distance(out.pointA, out.pointB), out.distance, 1e-5);
        // With the radii the distance shrinks by both.
        b2SimplexCache fresh;
        EXPECT_NEAR(Query(a, xfA, b, xfB, true, &fresh).distance, expected - 0.02, 2e-5);
        // A second query from the kept cache ends at once.
        b2DistanceOutput again = Query(a, xfA, b, xfB, false, &cache);
        EXPECT_NEAR(again.distance, out.distance, 1e-6);
        EXPECT_LE(again.iterations, 1);
        ++checked;
    }
    EXPECT_EQ(checked, 300);
}

TEST(Physics2DDistanceTest, StaleOrForeignCachesAreDiscarded)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 0.2f);
    b2Transform xfA(b2Vec2(0, 0), b2Rot(0.0f));
    b2Transform xfB(b2Vec2(0.0f, 3.0f), b2Rot(0.0f));
    b2SimplexCache empty;
    b2DistanceOutput fresh = Query(box, xfA, box, xfB, false, &empty);
    ASSERT_EQ(empty.count, 2);
    // The kept cache itself saves the search, so a discarded one shows.
    b2SimplexCache kept = empty;
    ASSERT_LT(Query(box, xfA, box, xfB, false, &kept).iterations, fresh.iterations);

    struct Case
    {
        const char* name;
        float metricScale;
        uint8_t badIndex;
    };
    const Case cases[] = {{"metric more than doubled", 0.4f, 0},
                          {"metric below half", 2.5f, 0},
                          {"index beyond the proxy", 1.0f, 4},
                          {"index far beyond", 1.0f, 255}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        b2SimplexCache cache = empty;
        cache.metric *= c.metricScale;
        if (c.badIndex != 0)
            cache.indexB[1] = c.badIndex;
        b2DistanceOutput out = Query(box, xfA, box, xfB, false, &cache);
        // The same search as from an empty cache, from vertex 0 of each.
        EXPECT_EQ(out.iterations, fresh.iterations);
        EXPECT_FLOAT_EQ(out.distance, fresh.distance);
        EXPECT_FLOAT_EQ(out.distance, 2.6f);
    }
}

TEST(Physics2DDistanceTest, ProxiesPerKindAndSupportTies)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2DistanceProxy proxy;
    proxy.Set(&box, 0);
    EXPECT_EQ(proxy.m_count, 4);
    // (1,-1) and (1,1) tie along +x: the earlier vertex wins.
    EXPECT_EQ(proxy.GetSupport(b2Vec2(1, 0)), 1);
    EXPECT_EQ(proxy.GetSupport(b2Vec2(0, 1)), 2);
    EXPECT_EQ(proxy.GetSupport(b2Vec2(-1, -1)), 0);

    const b2Vec2 points[] = {{0, 0}, {1, 0}, {1, 1}};
    b2ChainShape chain;
    chain.CreateLoop(points, 3);
    proxy.Set(&chain, 2);
    EXPECT_EQ(proxy.m_count, 2);
    EXPECT_EQ(proxy.m_vertices[0].x, 1.0f);
    EXPECT_EQ(proxy.m_vertices[1].y, 0.0f);
    EXPECT_EQ(proxy.m_radius, chain.m_radius);

    b2CapsuleShape capsule;
    capsule.Set(0.25f, 2.0f);
    proxy.Set(&capsule, 0);
    EXPECT_EQ(proxy.m_count, 2);
    EXPECT_EQ(proxy.m_radius, 0.25f);
    EXPECT_EQ(proxy.m_vertices[1].y, 1.0f);
}

TEST(Physics2DDistanceTest, AnEdgeTooShortForAFiniteReciprocalIsOnePoint)
{
    // A circle right above a box of half-extent h: the search ends on the
    // box's top edge, whose squared length 4 h^2 is below 1 / FLT_MAX for
    // these h (denormal, or too small for a finite reciprocal). The edge is
    // one point, at distance 1 - h.
    for (float h : {1e-20f, 3e-21f, 1e-22f})
    {
        SCOPED_TRACE(h);
        b2PolygonShape box;
        box.SetAsBox(h, h);
        b2CircleShape circle;
        circle.m_radius = 0.25f;
        b2SimplexCache cache;
        const b2Transform above(b2Vec2(0, 1), b2Rot(0.0f)), origin(b2Vec2(0, 0), b2Rot(0.0f));
        for (bool useRadii : {false, true})
        {
            cache = b2SimplexCache();
            const b2DistanceOutput out = Query(circle, above, box, origin, useRadii, &cache);
            ASSERT_TRUE(std::isfinite(out.pointA.x) && std::isfinite(out.pointA.y));
            ASSERT_TRUE(std::isfinite(out.pointB.x) && std::isfinite(out.pointB.y));
            EXPECT_NEAR(out.distance, useRadii ? 1.0f - 0.25f - box.m_radius : 1.0f, 1e-6f);
            EXPECT_NEAR(out.pointA.y, useRadii ? 0.75f : 1.0f, 1e-6f);
            EXPECT_NEAR(out.pointB.y, useRadii ? box.m_radius : 0.0f, 1e-6f);
            EXPECT_EQ(cache.count, 1);
        }
    }
}

b2Sweep Linear(b2Vec2 from, b2Vec2 to, float a0 = 0.0f, float a = 0.0f)
{
    b2Sweep sweep;
    sweep.c0 = from;
    sweep.c = to;
    sweep.a0 = a0;
    sweep.a = a;
    return sweep;
}

b2TOIOutput Impact(const b2Shape& a, const b2Sweep& sweepA, const b2Shape& b, const b2Sweep& sweepB)
{
    b2TOIInput input;
    input.proxyA.Set(&a, 0);
    input.proxyB.Set(&b, 0);
    input.sweepA = sweepA;
    input.sweepB = sweepB;
    input.tMax = 1.0f;
    b2TOIOutput output;
    b2TimeOfImpact(&output, &input);
    return output;
}

TEST(Physics2DTimeOfImpactTest, ClosedFormSweeps)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    const b2Sweep still = Linear(b2Vec2(0, 0), b2Vec2(0, 0));

    // B's face approaches A's at 4 units per step from a gap of 2: the
    // target 0.005 is reached at t = (2 - 0.005)/4, give or take the
    // tolerance 0.00125 over the closing speed.
    b2TOIOutput out = Impact(box, still, box, Linear(b2Vec2(3, 0.2f), b2Vec2(-1, 0.2f)));
    EXPECT_EQ(out.state, b2TOIOutput::e_touching);
    EXPECT_NEAR(out.t, (2.0 - 0.005) / 4.0, 0.00125 / 4.0);

    // Overlapping at the start.
    out = Impact(box, still, box, Linear(b2Vec2(0.5f, 0), b2Vec2(5, 0)));
    EXPECT_EQ(out.state, b2TOIOutput::e_overlapped);
    EXPECT_EQ(out.t, 0.0f);

    // Moving apart.
    out = Impact(box, still, box, Linear(b2Vec2(3, 0), b2Vec2(6, 0)));
    EXPECT_EQ(out.state, b2TOIOutput::e_separated);
    EXPECT_EQ(out.t, 1.0f);

    // A bullet of radius 0.05 crossing a wall 0.1 thick within one step:
    // target = 0.05 + 0.01 - 0.015; the centre reaches the face at x = -0.05
    // minus the target at t = (5 - 0.05 - 0.045)/10.
    b2PolygonShape wall;
    wall.SetAsBox(0.05f, 1.0f);
    b2CircleShape bullet;
    bullet.m_radius = 0.05f;
    out = Impact(wall, still, bullet, Linear(b2Vec2(-5, 0.3f), b2Vec2(5, 0.3f)));
    EXPECT_EQ(out.state, b2TOIOutput::e_touching);
    EXPECT_NEAR(out.t, (5.0 - 0.05 - 0.045) / 10.0, 0.00125 / 10.0);
    EXPECT_LT(out.t, 0.495f);

    // A capsule of radius 0.25 against child 1 of a chain, the segment
    // x = 2: target 0.25 + 0.01 - 0.015, the gap 3 - 4t between the
    // capsule's axis and the segment.
    const b2Vec2 outline[] = {{2, -3}, {2, -1}, {2, 1}, {2, 3}};
    b2ChainShape chain;
    chain.CreateChain(outline, 4);
    b2CapsuleShape capsule;
    capsule.Set(0.25f, 1.0f);
    b2TOIInput input;
    input.proxyA.Set(&chain, 1);
    input.proxyB.Set(&capsule, 0);
    input.sweepA = still;
    input.sweepB = Linear(b2Vec2(-1, 0), b2Vec2(3, 0));
    input.tMax = 1.0f;
    b2TimeOfImpact(&out, &input);
    EXPECT_EQ(out.state, b2TOIOutput::e_touching);
    EXPECT_NEAR(out.t, (3.0 - 0.245) / 4.0, 0.00125 / 4.0);
    // Capped by tMax: no impact before it.
    input.tMax = 0.5f;
    b2TimeOfImpact(&out, &input);
    EXPECT_EQ(out.state, b2TOIOutput::e_separated);
    EXPECT_EQ(out.t, 0.5f);
}

TEST(Physics2DTimeOfImpactTest, RotatingSweepsStopAtTheTargetDistance)
{
    std::mt19937 random(14);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int touching = 0;
    for (int k = 0; k < 100; ++k)
    {
        b2PolygonShape a, b;
        a.SetAsBox(0.5f + 0.3f * unit(random), 0.5f + 0.3f * unit(random));
        b.SetAsBox(0.3f + 0.2f * unit(random), 0.6f + 0.2f * unit(random));
        b2Sweep sweepA = Linear(b2Vec2(0, 0), b2Vec2(0.2f * unit(random), 0.2f * unit(random)), 0.0f, unit(random));
        b2Sweep sweepB = Linear(b2Vec2(4.0f, unit(random)), b2Vec2(-1.0f - unit(random), unit(random)),
                                3.0f * unit(random), 3.0f * unit(random));
        b2TOIOutput out = Impact(a, sweepA, b, sweepB);
        ASSERT_NE(out.state, b2TOIOutput::e_overlapped) << k;
        if (out.state != b2TOIOutput::e_touching)
            continue;
        ++touching;
        b2DistanceProxy pa, pb;
        pa.Set(&a, 0);
        pb.Set(&b, 0);
        b2Transform xfA, xfB;
        sweepA.GetTransform(&xfA, out.t);
        sweepB.GetTransform(&xfB, out.t);
        EXPECT_NEAR(BruteDistance(pa, xfA, pb, xfB), 0.005, 0.00125 + 1e-5) << k;
        // No earlier time comes closer than the target allows.
        for (int i = 0; i < 20; ++i)
        {
            float t = out.t * static_cast<float>(i) / 20.0f;
            sweepA.GetTransform(&xfA, t);
            sweepB.GetTransform(&xfB, t);
            EXPECT_GT(BruteDistance(pa, xfA, pb, xfB), 0.005 - 0.00125 - 1e-5) << k << " at " << t;
        }
    }
    EXPECT_GT(touching, 80);
}
} // namespace
} // namespace orvex
