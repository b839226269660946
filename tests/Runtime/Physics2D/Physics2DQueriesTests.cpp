/*
 * Checks the 2D physics queries: rays, lines, intersections along z, and overlaps of points,
 * circles, boxes, areas, capsules and whole colliders, together with the filter and the hit sort.
 * Scenes are small sets of named objects, and many results are compared as lists of names, so one
 * comparison covers which colliders were found, their order and that none is listed twice. Filters
 * with a depth or angle range are normalised before their reject methods are asked. Several tests
 * also switch shared settings, which decide the result together with the arguments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/PathColliders2D.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Physics2DQueryTestSupport.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"

using namespace physics2dtest;

namespace
{
class Physics2DQueriesTest : public Physics2DQueryFixture
{
protected:
    static std::string NameOf(const Collider2D* collider)
    {
        return collider != nullptr ? collider->GetGameObjectPtr()->GetName() : "none";
    }
    static std::vector<std::string> Names(const Colliders2D& colliders)
    {
        // Order and repeats are kept, so a comparison notices a wrong order as well as a collider
        // listed twice.
        std::vector<std::string> names;
        for (const Collider2D* collider : colliders)
            names.push_back(NameOf(collider));
        return names;
    }
    static std::vector<std::string> Names(const RaycastHits2D& hits)
    {
        std::vector<std::string> names;
        for (const RaycastHit2D& hit : hits)
            names.push_back(NameOf(hit.collider));
        return names;
    }
};

QueryFilter2D Normalized(QueryFilter2D filter)
{
    filter.Normalize();
    return filter;
}

TEST(QueryFilter2DTest, NormalizeMakesBoundsFiniteWrapsAnglesAndOrdersThem)
{
    QueryFilter2D filter;
    filter.depthMin = INFINITY;
    filter.depthMax = -INFINITY;
    filter.normalAngleMin = 350.0f;
    filter.normalAngleMax = 10.0f;
    filter = Normalized(filter);
    EXPECT_EQ(filter.depthMin, -FLT_MAX);
    EXPECT_EQ(filter.depthMax, FLT_MAX);
    // The angles are sorted like plain numbers: 350 and 10 become the wide range 10 to 350, not
    // the short arc through 0.
    EXPECT_EQ(filter.normalAngleMin, 10.0f);
    EXPECT_EQ(filter.normalAngleMax, 350.0f);

    filter.depthMin = 5.0f;
    filter.depthMax = 1.0f;
    filter.normalAngleMin = -90.0f;
    filter.normalAngleMax = 300.0f;
    filter = Normalized(filter);
    EXPECT_EQ(filter.depthMin, 1.0f);
    EXPECT_EQ(filter.depthMax, 5.0f);
    // -90 wraps to 270, which is already below 300, so these two are not swapped.
    EXPECT_EQ(filter.normalAngleMin, 270.0f);
    EXPECT_EQ(filter.normalAngleMax, 300.0f);
}

TEST(QueryFilter2DTest, NormalAngleTestUsesTheOrderedUnwrappedRange)
{
    QueryFilter2D filter;
    filter.filterByNormalAngle = true;
    filter.normalAngleMin = 350.0f;
    filter.normalAngleMax = 10.0f;
    filter = Normalized(filter);
    // The ordered range is 10 to 350 degrees. (1, 0) points at 0 degrees and falls outside, while
    // (0, 1) at 90 degrees lies inside.
    EXPECT_TRUE(filter.RejectsNormal(Vector2f(1, 0)));
    EXPECT_FALSE(filter.RejectsNormal(Vector2f(0, 1)));
    EXPECT_FALSE(filter.RejectsNormal(Vector2f(0, -1))); // 270 degrees
    filter.filterByNormalAngle = false;
    EXPECT_FALSE(filter.RejectsNormal(Vector2f(1, 0)));

    QueryFilter2D open;
    open.filterByNormalAngle = true;
    open.normalAngleMin = NAN;
    open.normalAngleMax = NAN;
    open = Normalized(open);
    // NaN angles end up as no limit: normals at 0 and at 225 degrees both pass.
    EXPECT_FALSE(open.RejectsNormal(Vector2f(1, 0)));
    EXPECT_FALSE(open.RejectsNormal(Vector2f(-1, -1)));
}

TEST_F(Physics2DQueriesTest, FilterDepthLayerAndTriggerRules)
{
    BoxCollider2D& low = Box("Low", Vector3f(0, 0, 1));
    BoxCollider2D& high = Box("High", Vector3f(0, 0, 5));
    BoxCollider2D& far = Box("Far", Vector3f(0, 0, 6));
    QueryFilter2D depth;
    depth.filterByDepth = true;
    depth.depthMin = 5.0f;
    depth.depthMax = 1.0f;
    depth = Normalized(depth);
    // A collider's depth is its z. The swapped bounds 1 and 5 include both ends, so depths 1 and 5
    // pass and 6 does not.
    EXPECT_FALSE(depth.RejectsDepth(low));
    EXPECT_FALSE(depth.RejectsDepth(high));
    EXPECT_TRUE(depth.RejectsDepth(far));
    // A NaN bound makes its own comparison false.
    depth.depthMax = NAN;
    // The NaN is written after normalisation, so it reaches the comparison itself. 6 > NaN is
    // false, which leaves only the lower bound of 1 at work.
    EXPECT_FALSE(depth.RejectsDepth(far));
    depth.depthMin = 6.5f;
    EXPECT_TRUE(depth.RejectsDepth(far));

    low.GetGameObjectPtr()->SetLayer(8);
    QueryFilter2D layers;
    // The mask has one bit per layer, so 1 << 8 lets only layer 8 through. An empty mask rejects
    // Low too, but only while the filter is switched on.
    layers.filterByLayer = true;
    layers.layerMask = 1 << 8;
    EXPECT_FALSE(layers.RejectsLayer(low));
    EXPECT_TRUE(layers.RejectsLayer(high));
    layers.layerMask = 0;
    EXPECT_TRUE(layers.RejectsLayer(low));
    layers.filterByLayer = false;
    EXPECT_FALSE(layers.RejectsLayer(low));

    // A sensor needs the filter and the setting.
    Colliders2D found(kMemTempAlloc);
    high.SetIsTrigger(true);
    QueryFilter2D triggers;
    struct Case
    {
        bool accept;
        bool setting;
        bool found;
    };
    // Low and Far also cover the queried point and are no triggers, so the check counts High alone
    // and not the size of the list.
    for (const Case& c : {Case{true, false, false}, Case{false, true, false}, Case{true, true, true}})
    {
        triggers.acceptTriggers = c.accept;
        m_Settings->SetQueriesHitTriggers(c.setting);
        found.clear();
        Physics2D::OverlapPointAll(Vector2f(0, 0), triggers, nullptr, found);
        EXPECT_EQ(std::count(found.begin(), found.end(), &high) == 1, c.found) << c.accept << c.setting;
    }
}

TEST(HitSortsTest, SmallRangesKeepTiesInOrderAndLargeRangesSort)
{
    std::vector<RaycastHit2D> hits(20);
    for (size_t i = 0; i < hits.size(); ++i)
    {
        // The fractions take only the values 0 to 4, so each occurs four times: entries 0, 5, 10
        // and 15 all get 0. The distance records the starting index and so shows whether ties kept
        // their order.
        hits[i].fraction = float((i * 7) % 5);
        hits[i].distance = float(i);
    }
    SortHitsByFraction(hits.data(), hits.data() + hits.size());
    for (size_t i = 1; i < hits.size(); ++i)
    {
        ASSERT_LE(hits[i - 1].fraction, hits[i].fraction);
        if (hits[i - 1].fraction == hits[i].fraction)
        {
            EXPECT_LT(hits[i - 1].distance, hits[i].distance);
        }
    }
    // 7919 and 1000 share no factor, so the fractions are the numbers 0 to 999, once each and
    // mixed; entry 1 gets 919. After sorting, entry i must hold exactly i. There are no ties here,
    // so their order is not tested for large ranges.
    std::vector<RaycastHit2D> many(1000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i].fraction = float((i * 7919) % 1000);
    SortHitsByFraction(many.data(), many.data() + many.size());
    for (size_t i = 0; i < many.size(); ++i)
        ASSERT_EQ(many[i].fraction, float(i));
}

TEST_F(Physics2DQueriesTest, RayFractionsFollowTheDistanceAndInfinityRescales)
{
    // The wall's near face is at x = 3. The direction (2, 0) gives only the heading: the ray is 10
    // long, not 20, so the fraction is 3 / 10 = 0.3.
    Box("Wall", Vector3f(3.5f, 0, 0));
    const QueryFilter2D filter;
    RaycastHit2D hit;
    ASSERT_EQ(Physics2D::Raycast(Vector2f(0, 0), Vector2f(2, 0), 10.0f, filter, nullptr, false, &hit, 1), 1);
    EXPECT_NEAR(hit.fraction, 0.3f, 1e-5f);
    EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);
    EXPECT_NEAR(hit.point.x, 3.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-5f);
    EXPECT_EQ(hit.centroid.x, hit.point.x);
    // A share of an infinite length would say nothing, so the fraction carries the distance of 3
    // instead.
    ASSERT_EQ(Physics2D::Raycast(Vector2f(0, 0), Vector2f(1, 0), INFINITY, filter, nullptr, false, &hit, 1), 1);
    EXPECT_NEAR(hit.fraction, 3.0f, 1e-2f);
    EXPECT_NEAR(hit.distance, 3.0f, 1e-2f);
    // Backwards and a zero direction find nothing here.
    EXPECT_EQ(Physics2D::Raycast(Vector2f(0, 0), Vector2f(1, 0), -10.0f, filter, nullptr, false, &hit, 1), 0);
    EXPECT_EQ(Physics2D::Raycast(Vector2f(0, 0), Vector2f(0, 0), 10.0f, filter, nullptr, false, &hit, 1), 0);
}

TEST_F(Physics2DQueriesTest, StartInCollidersReportsTheStartBoxFirst)
{
    BoxCollider2D& inside = Box("Inside", Vector3f(0, 0, 0), Vector2f(2, 2));
    Box("Wall", Vector3f(5.5f, 0, 0));
    const QueryFilter2D filter;
    RaycastHits2D hits(kMemTempAlloc);
    // The ray starts inside the first box. With the setting and the argument both off, that box is
    // not reported, not even where the ray leaves it.
    Physics2D::RaycastAll(Vector2f(0.2f, 0.1f), Vector2f(1, 0), 10.0f, filter, nullptr, false, hits);
    EXPECT_EQ(Names(hits), (std::vector<std::string>{"Wall"}));

    m_Settings->SetQueriesStartInColliders(true);
    hits.clear();
    Physics2D::RaycastAll(Vector2f(0.2f, 0.1f), Vector2f(1, 0), 10.0f, filter, nullptr, false, hits);
    ASSERT_EQ(Names(hits), (std::vector<std::string>{"Inside", "Wall"}));
    // A start hit has no surface point to report. It gives the ray's origin as the point and the
    // reversed direction as the normal.
    EXPECT_EQ(hits[0].fraction, 0.0f);
    EXPECT_EQ(hits[0].distance, 0.0f);
    EXPECT_EQ(hits[0].point, Vector2f(0.2f, 0.1f));
    EXPECT_EQ(hits[0].centroid, Vector2f(0.2f, 0.1f));
    EXPECT_EQ(hits[0].normal, Vector2f(-1, 0));

    // A zero-length line inside: normal (0, 0), only with the rule.
    m_Settings->SetQueriesStartInColliders(false);
    hits.clear();
    EXPECT_EQ(Physics2D::LinecastAll(Vector2f(0, 0), Vector2f(0, 0), filter, nullptr, false, hits), 0);
    // The flag before the hit list turns the start rule on for this call alone, although the
    // setting is off. A zero-length line has no direction to reverse, hence the zero normal.
    ASSERT_EQ(Physics2D::LinecastAll(Vector2f(0, 0), Vector2f(0, 0), filter, nullptr, true, hits), 1);
    EXPECT_EQ(hits[0].collider, &inside);
    EXPECT_EQ(hits[0].normal, Vector2f(0, 0));
    // The ignored collider is left out of both parts.
    hits.clear();
    Physics2D::LinecastAll(Vector2f(0, 0), Vector2f(10, 0), filter, &inside, true, hits);
    EXPECT_EQ(Names(hits), (std::vector<std::string>{"Wall"}));
}

TEST_F(Physics2DQueriesTest, ACollidersFixturesGiveOneHitAndCapacityKeepsTheNearest)
{
    // One polygon collider of two separate squares: two fixtures.
    PolygonCollider2D& pair = Get<PolygonCollider2D>(Spawn("Pair", {"PolygonCollider2D"}));
    // The squares span x = 2 to 3 and x = 5 to 6, so a line along y = 0 crosses both fixtures of
    // the one collider.
    const Vector2f first[] = {{2, -1}, {3, -1}, {3, 1}, {2, 1}};
    const Vector2f second[] = {{5, -1}, {6, -1}, {6, 1}, {5, 1}};
    pair.SetPathCount(2);
    pair.SetPath(0, first, 4);
    pair.SetPath(1, second, 4);
    ASSERT_EQ(pair.GetShapes().size(), 2u);
    // The boxes are created from far to near, B0 at x = 16.5 down to B3 at 10.5. Seen from the
    // left the nearest is the last created, so creation order cannot pass for distance order.
    for (int i = 0; i < 4; ++i)
        Box(("B" + std::to_string(i)).c_str(), Vector3f(8.5f + 2.0f * float(4 - i), 0, 0));

    const QueryFilter2D filter;
    RaycastHits2D hits(kMemTempAlloc);
    // Leftwards from the far end: whichever square the solver reports first,
    // the nearer one (x = 6) is kept.
    Physics2D::LinecastAll(Vector2f(20, 0), Vector2f(0, 0), filter, nullptr, false, hits);
    ASSERT_EQ(Names(hits), (std::vector<std::string>{"B0", "B1", "B2", "B3", "Pair"}));
    EXPECT_NEAR(hits[4].point.x, 6.0f, 1e-4f);

    RaycastHit2D two[2];
    // Five colliders lie on the line but only two fit. Pair is met at x = 2, which is 2 / 20 =
    // 0.1, and B3 at x = 10; the three farther boxes are dropped.
    ASSERT_EQ(Physics2D::Linecast(Vector2f(0, 0), Vector2f(20, 0), filter, nullptr, false, two, 2), 2);
    EXPECT_EQ(NameOf(two[0].collider), "Pair");
    EXPECT_NEAR(two[0].fraction, 0.1f, 1e-5f);
    EXPECT_EQ(NameOf(two[1].collider), "B3");
}

TEST_F(Physics2DQueriesTest, RayIntersectionWalksTheDepthsAlongTheRay)
{
    // The first ray runs from z = -10 to 10 at (0.5, 0.5). Beyond lies past its end, and Aside is
    // within its depths but does not cover that point.
    Box("Near", Vector3f(0, 0, 0), Vector2f(2, 2));
    Box("Mid", Vector3f(0, 0, 5), Vector2f(2, 2));
    Box("Beyond", Vector3f(0, 0, 15), Vector2f(2, 2));
    Box("Aside", Vector3f(4, 0, 3), Vector2f(1, 1));
    RaycastHits2D hits(kMemTempAlloc);
    ASSERT_EQ(Physics2D::GetRayIntersectionAll(Vector3f(0.5f, 0.5f, -10), Vector3f(0, 0, 1), 20.0f, -1, nullptr, hits),
              2);
    EXPECT_EQ(Names(hits), (std::vector<std::string>{"Near", "Mid"}));
    // Near is 10 along a ray of 20 and Mid is 15 along it, hence 0.5 and 0.75. The distance holds
    // the same 0.5 as the fraction here, not the 10 units.
    EXPECT_NEAR(hits[0].fraction, 0.5f, 1e-6f);
    EXPECT_NEAR(hits[0].distance, 0.5f, 1e-6f);
    EXPECT_NEAR(hits[1].fraction, 0.75f, 1e-6f);
    EXPECT_EQ(hits[0].normal, Vector2f(0, 0));
    EXPECT_EQ(hits[0].point, Vector2f(0.5f, 0.5f));
    // Seen from the far side: the descending order.
    Physics2D::GetRayIntersectionAll(Vector3f(0.5f, 0.5f, 20), Vector3f(0, 0, -1), 30.0f, -1, nullptr, hits);
    // The list still held the two earlier hits when this query began, so finding exactly three
    // names also shows that they were replaced.
    EXPECT_EQ(Names(hits), (std::vector<std::string>{"Beyond", "Mid", "Near"}));
    // No z: nothing.
    EXPECT_EQ(Physics2D::GetRayIntersectionAll(Vector3f(-5, 0.5f, 0), Vector3f(1, 0, 0), 20.0f, -1, nullptr, hits), 0);

    // The module slot, as the cameras call it, answers the nearest one.
    Physics2DModuleInterface& slot = *GetPhysics2DModuleInterface();
    Physics2DRaycastHit hit;
    // The slot's mask is unsigned: ~0u admits every layer and 0u none, so the same ray finds
    // nothing at the end. The boxes carry no body, which is why the hit's rigidbody is null.
    ASSERT_TRUE(slot.Raycast(Vector3f(0.5f, 0.5f, -10), Vector3f(0, 0, 1), 20.0f, ~0u, hit));
    EXPECT_EQ(NameOf(static_cast<Collider2D*>(hit.collider)), "Near");
    EXPECT_EQ(hit.rigidbody, nullptr);
    EXPECT_FALSE(slot.Raycast(Vector3f(0.5f, 0.5f, -10), Vector3f(0, 0, 1), 20.0f, 0u, hit));
}

TEST_F(Physics2DQueriesTest, OverlapsSortByDepthAndListAColliderOnce)
{
    // Front is created second but has the lower z, -1 against 2, so it must come first. The
    // single-result query returns that same collider.
    Box("Back", Vector3f(0, 0, 2), Vector2f(2, 2));
    Box("Front", Vector3f(0.5f, 0, -1), Vector2f(2, 2));
    const QueryFilter2D filter;
    Colliders2D found(kMemTempAlloc);
    EXPECT_EQ(Physics2D::OverlapCircleAll(Vector2f(0.2f, 0), 0.5f, filter, nullptr, found), 2);
    EXPECT_EQ(Names(found), (std::vector<std::string>{"Front", "Back"}));
    EXPECT_EQ(NameOf(Physics2D::OverlapPoint(Vector2f(0.2f, 0), filter, nullptr)), "Front");

    PolygonCollider2D& pair = Get<PolygonCollider2D>(Spawn("Pair", {"PolygonCollider2D"}, Vector3f(10, 0, 0)));
    // In world space the squares share the region from (11, 1) to (12, 2), which stays empty. The
    // query strip runs from x = 10 to 13 at y = 1.4 to 1.6 and meets filled parts on both sides of
    // it, yet the collider may appear only once.
    const Vector2f a[] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    const Vector2f b[] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    pair.SetPathCount(2);
    pair.SetPath(0, a, 4);
    pair.SetPath(1, b, 4);
    found.clear();
    // The odd rule leaves the overlap of the two squares empty: a thin box
    // across crosses pieces of both.
    Physics2D::OverlapBoxAll(Vector2f(11.5f, 1.5f), Vector2f(3, 0.2f), 0.0f, filter, nullptr, found);
    EXPECT_GT(pair.GetShapes().size(), 1u);
    EXPECT_EQ(Names(found), (std::vector<std::string>{"Pair"}));
}

TEST_F(Physics2DQueriesTest, OverlapShapesTheirSizesAndSkins)
{
    Box("Solid", Vector3f(0, 0, 0), Vector2f(2, 2));
    EdgeCollider2D& edge = Get<EdgeCollider2D>(Spawn("Edge", {"EdgeCollider2D"}, Vector3f(10, 0, 0)));
    // An edge has length but no area, here from x = 9 to 11 at y = 0, so no point lies inside it.
    const Vector2f line[] = {{-1, 0}, {1, 0}};
    edge.SetPoints(line, 2);
    const QueryFilter2D filter;

    // A box of (0, 0) still finds the collider containing its centre.
    EXPECT_EQ(NameOf(Physics2D::OverlapBox(Vector2f(0.3f, 0.3f), Vector2f(0, 0), 0.0f, filter, nullptr)), "Solid");
    // A circle of radius 0 is a point test: the edge through it is not found.
    EXPECT_EQ(Physics2D::OverlapCircle(Vector2f(10, 0), 0.0f, filter, nullptr), nullptr);
    EXPECT_EQ(NameOf(Physics2D::OverlapCircle(Vector2f(10, 0), 0.1f, filter, nullptr)), "Edge");
    // A face 0.005 away overlaps through the query box's 0.01 skin; 0.03 away it does not.
    EXPECT_EQ(NameOf(Physics2D::OverlapBox(Vector2f(1.505f, 0), Vector2f(1, 1), 0.0f, filter, nullptr)), "Solid");
    // Solid's right face is at x = 1 and the query box's left face at 1.55 - 0.5 = 1.05. The skins
    // do not bridge that gap of 0.05.
    EXPECT_EQ(Physics2D::OverlapBox(Vector2f(1.55f, 0), Vector2f(1, 1), 0.0f, filter, nullptr), nullptr);
    // The area of corners (2, 3) and (0, 1) is the box of centre (1, 2), size (2, 2): it touches the
    // solid's corner region at (1, 1) through the skins and nothing beyond x = 2.
    EXPECT_EQ(NameOf(Physics2D::OverlapArea(Vector2f(2, 3), Vector2f(0, 1), filter, nullptr)), "Solid");
    EXPECT_EQ(Physics2D::OverlapArea(Vector2f(2, 3), Vector2f(1.05f, 1.05f), filter, nullptr), nullptr);

    // A (4, 1) capsule: horizontal lies along x (reaches x = 0.9 from 2.9), vertical along y.
    EXPECT_EQ(NameOf(Physics2D::OverlapCapsule(Vector2f(2.9f, 0), Vector2f(4, 1), 1, 0.0f, filter, nullptr)), "Solid");
    // The direction argument is 1 for horizontal and 0 for vertical. Lying along x at y = 2, the
    // capsule reaches down only to y = 1.5, clear of Solid's top at y = 1.
    EXPECT_EQ(Physics2D::OverlapCapsule(Vector2f(0, 2), Vector2f(4, 1), 1, 0.0f, filter, nullptr), nullptr);
    // The vertical one of (4, 1) is a circle of radius 2.
    EXPECT_EQ(NameOf(Physics2D::OverlapCapsule(Vector2f(0, 2.9f), Vector2f(4, 1), 0, 0.0f, filter, nullptr)), "Solid");
    // Turned a quarter, the horizontal one stands up.
    EXPECT_EQ(Physics2D::OverlapCapsule(Vector2f(2.9f, 0), Vector2f(4, 1), 1, 90.0f, filter, nullptr), nullptr);
    // The angle is in degrees. Standing up, the capsule reaches 2 along y, down to 2.9 - 2 = 0.9
    // and so into Solid.
    EXPECT_EQ(NameOf(Physics2D::OverlapCapsule(Vector2f(0, 2.9f), Vector2f(4, 1), 1, 90.0f, filter, nullptr)), "Solid");
}

TEST_F(Physics2DQueriesTest, OverlapColliderLeavesOutItselfAndItsBody)
{
    // Mover has two overlapping colliders on one body, so each of them would find the other unless
    // the body is left out.
    GameObject& mover = Spawn("Mover", {"Rigidbody2D", "BoxCollider2D", "CircleCollider2D"});
    Get<CircleCollider2D>(mover).SetRadius(1.0f);
    Box("Other", Vector3f(0.9f, 0, 0));
    const QueryFilter2D filter;
    Colliders2D found(kMemTempAlloc);
    // With no body given, only the queried box itself is skipped; the one Mover in the result is
    // the circle. The names are sorted because both colliders have the same depth.
    Physics2D::OverlapCollider(Get<BoxCollider2D>(mover), nullptr, filter, found);
    std::vector<std::string> names = Names(found);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Mover", "Other"}));
    found.clear();
    Rigidbody2D& body = BodyOf(mover);
    // Given the body, the query leaves out both of its colliders. Other touches each of them, yet
    // after two calls into the same list it appears once.
    Physics2D::OverlapCollider(Get<BoxCollider2D>(mover), &body, filter, found);
    Physics2D::OverlapCollider(Get<CircleCollider2D>(mover), &body, filter, found);
    EXPECT_EQ(Names(found), (std::vector<std::string>{"Other"}));
}

TEST_F(Physics2DQueriesTest, DegenerateArgumentsGiveNoResult)
{
    Box("Solid", Vector3f(0, 0, 0), Vector2f(2, 2));
    // Solid surrounds the origin and starting inside counts as a hit, so a result of 0 comes from
    // the bad argument and not from an empty scene.
    m_Settings->SetQueriesStartInColliders(true);
    const QueryFilter2D filter;
    const float nan = NAN;
    const float inf = INFINITY;
    RaycastHit2D buffer[4];
    RaycastHits2D hits(kMemTempAlloc);
    Colliders2D found(kMemTempAlloc);
    // Each query waits in a lambda until the loop below runs it. The lambdas hold references to
    // the buffer, the lists and the filter, so those must outlive this table.
    const std::vector<std::pair<const char*, std::function<int32_t()>>> cases = {
        {"ray nan origin",
         [&] { return Physics2D::Raycast(Vector2f(nan, 0), Vector2f(1, 0), 5, filter, nullptr, false, buffer, 4); }},
        {"ray inf direction",
         [&] { return Physics2D::Raycast(Vector2f(0, 0), Vector2f(inf, 0), 5, filter, nullptr, false, buffer, 4); }},
        {"ray nan distance",
         [&] { return Physics2D::Raycast(Vector2f(0, 0), Vector2f(1, 0), nan, filter, nullptr, false, buffer, 4); }},
        {"ray capacity 0",
         [&] { return Physics2D::Raycast(Vector2f(0, 0), Vector2f(1, 0), 5, filter, nullptr, false, buffer, 0); }},
        {"ray capacity -1",
         [&] { return Physics2D::Raycast(Vector2f(0, 0), Vector2f(1, 0), 5, filter, nullptr, false, buffer, -1); }},
        {"line inf end",
         [&] { return Physics2D::Linecast(Vector2f(0, 0), Vector2f(inf, 0), filter, nullptr, false, buffer, 4); }},
        {"line capacity -3",
         [&] { return Physics2D::Linecast(Vector2f(0, 0), Vector2f(1, 0), filter, nullptr, false, buffer, -3); }},
        {"intersection nan", [&]
         { return Physics2D::GetRayIntersectionAll(Vector3f(0, 0, nan), Vector3f(0, 0, 1), 5, -1, nullptr, hits); }},
        {"intersection capacity 0", [&]
         { return Physics2D::GetRayIntersection(Vector3f(0, 0, -1), Vector3f(0, 0, 1), 5, -1, nullptr, buffer, 0); }},
        {"point nan", [&] { return Physics2D::OverlapPointAll(Vector2f(nan, 0), filter, nullptr, found); }},
        {"circle nan radius", [&] { return Physics2D::OverlapCircleAll(Vector2f(0, 0), nan, filter, nullptr, found); }},
        {"circle inf radius", [&] { return Physics2D::OverlapCircleAll(Vector2f(0, 0), inf, filter, nullptr, found); }},
        {"box inf size",
         [&] { return Physics2D::OverlapBoxAll(Vector2f(0, 0), Vector2f(inf, 1), 0, filter, nullptr, found); }},
        {"box nan angle",
         [&] { return Physics2D::OverlapBoxAll(Vector2f(0, 0), Vector2f(1, 1), nan, filter, nullptr, found); }},
        {"area nan corner",
         [&] { return Physics2D::OverlapAreaAll(Vector2f(nan, 0), Vector2f(1, 1), filter, nullptr, found); }},
        {"capsule nan size",
         [&] { return Physics2D::OverlapCapsuleAll(Vector2f(0, 0), Vector2f(nan, 1), 0, 0, filter, nullptr, found); }},
    };
    for (const auto& [name, run] : cases)
    {
        // The cases share these lists, so clearing them keeps one case's leftovers from failing
        // the next.
        hits.clear();
        found.clear();
        EXPECT_EQ(run(), 0) << name;
        EXPECT_TRUE(found.empty()) << name;
    }
}
} // namespace
