/*
 * Merges child colliders into a composite on their parent body and checks the outlines or convex
 * pieces that come out. The tests flag children as used by the composite, then read the result
 * from the composite's fixtures as loop sizes or as summed area. No simulation step runs, so a
 * setter has to rebuild the geometry at once, except in manual mode, where GenerateGeometry does
 * it. The last test follows the way back, from merged children to colliders with fixtures of their
 * own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics2D/CompositeCollider2D.h"
#include "Runtime/Physics2D/PathColliders2D.h"
#include "Runtime/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/Shapes.h"

using namespace physics2dtest;

namespace
{
class CompositeCollider2DTest : public TessellatingPhysics2DFixture
{
protected:
    void SetUp() override
    {
        TessellatingPhysics2DFixture::SetUp();
        m_Settings->SetGravity(Vector2f(0, 0));
    }

    // A body with a composite and `count` boxes on children, each merged.
    GameObject& MakeMerged(std::initializer_list<Vector3f> boxes)
    {
        GameObject& body = Spawn("Body", {"Rigidbody2D", "CompositeCollider2D"});
        for (const Vector3f& position : boxes)
        {
            GameObject& child = Spawn("Box", {"BoxCollider2D"}, position, TransformOf(body));
            // Flagged only once the child is parented to the body, so the composite to join is
            // already above it.
            Get<BoxCollider2D>(child).SetUsedByComposite(true);
        }
        return body;
    }

    // The loop vertex counts of the composite's outline chains.
    static std::vector<int32_t> Loops(const CompositeCollider2D& composite)
    {
        std::vector<int32_t> loops;
        for (const orvex::b2Fixture* fixture : composite.GetShapes())
        {
            EXPECT_EQ(fixture->shape->GetType(), orvex::b2Shape::e_chain);
            // A closed chain repeats its first vertex at the end, so a rectangle has an m_count of
            // 5 and is reported as 4.
            loops.push_back(static_cast<const orvex::b2ChainShape&>(*fixture->shape).m_count - 1);
        }
        return loops;
    }
};

TEST_F(CompositeCollider2DTest, OverlappingBoxesMergeIntoOneOutlineAndTouchingOnesIntoARectangle)
{
    GameObject& overlapping = MakeMerged({Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0)});
    CompositeCollider2D& composite = Get<CompositeCollider2D>(overlapping);
    // Two unit squares shifted by half a unit each keep three corners, and their outlines cross at
    // two points: 3 + 3 + 2 = 8.
    EXPECT_EQ(Loops(composite), std::vector<int32_t>{8});
    for (uint32_t i = 0; i < TransformOf(overlapping)->GetChildrenCount(); ++i)
        EXPECT_TRUE(Get<BoxCollider2D>(*TransformOf(overlapping)->GetChild(i)->GetGameObjectPtr()).GetShapes().empty())
            << "merged boxes have no fixtures of their own";

    GameObject& touching = MakeMerged({Vector3f(10, 0, 0), Vector3f(11, 0, 0)});
    // The shared edge at x = 10.5 disappears and its end points lie on straight sides, so only the
    // four outer corners remain.
    EXPECT_EQ(Loops(Get<CompositeCollider2D>(touching)), std::vector<int32_t>{4});

    // In polygons mode the union becomes convex pieces of total area 1.75.
    composite.SetGeometryType(CompositeCollider2D::kPolygons);
    float area = 0.0f;
    for (const orvex::b2Fixture* fixture : composite.GetShapes())
    {
        const orvex::b2PolygonShape& polygon = static_cast<const orvex::b2PolygonShape&>(*fixture->shape);
        for (int32_t i = 0; i < polygon.m_count; ++i)
        {
            const orvex::b2Vec2& a = polygon.m_vertices[i];
            const orvex::b2Vec2& b = polygon.m_vertices[(i + 1) % polygon.m_count];
            area += 0.5f * (a.x * b.y - a.y * b.x);
        }
    }
    // Two unit areas less the 0.5 × 0.5 overlap: 2 - 0.25. Counting the overlap twice would give
    // 2.
    EXPECT_NEAR(area, 1.75f, 1e-4f);
}

TEST_F(CompositeCollider2DTest, APolygonHoleSurvivesAndManualModeWaitsForGenerateGeometry)
{
    GameObject& body = Spawn("Body", {"Rigidbody2D", "CompositeCollider2D"});
    GameObject& ring = Spawn("Ring", {"PolygonCollider2D"}, Vector3f(0, 0, 0), TransformOf(body));
    PolygonCollider2D& polygon = Get<PolygonCollider2D>(ring);
    const Vector2f outer[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    // Wound the same way as the outer path, so it is its place inside that path, not its
    // direction, that makes it a hole.
    const Vector2f hole[] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    polygon.SetPathCount(2);
    polygon.SetPath(0, outer, 4);
    polygon.SetPath(1, hole, 4);
    polygon.SetUsedByComposite(true);
    CompositeCollider2D& composite = Get<CompositeCollider2D>(body);
    EXPECT_EQ(Loops(composite), (std::vector<int32_t>{4, 4})) << "the outer loop and the hole";
    EXPECT_EQ(composite.GetCompositePaths().GetPathCount(), 2u);

    composite.SetGenerationType(CompositeCollider2D::kManual);
    const Vector2f triangle[] = {{0, 0}, {2, 0}, {0, 2}};
    polygon.SetPoints(triangle, 3);
    // SetPoints has already replaced both of the polygon's paths with one triangle, yet the
    // composite still reports the two paths it built before.
    EXPECT_EQ(composite.GetCompositePaths().GetPathCount(), 2u) << "nothing changes until GenerateGeometry";
    composite.GenerateGeometry();
    EXPECT_EQ(Loops(composite), std::vector<int32_t>{3});
}

TEST_F(CompositeCollider2DTest, AShortVertexDistanceStillWeldsAndDeactivationReleasesTheSubColliders)
{
    GameObject& body = MakeMerged({Vector3f(0, 0, 0)});
    CompositeCollider2D& composite = Get<CompositeCollider2D>(body);
    GameObject& child = *TransformOf(body)->GetChild(0)->GetGameObjectPtr();
    Get<BoxCollider2D>(child).SetSize(Vector2f(1.004f, 1));
    composite.SetVertexDistance(0.0001f);
    composite.SetGeometryType(CompositeCollider2D::kPolygons);
    // Even with a vertex distance this small, polygons mode has to yield pieces and not an empty
    // result.
    ASSERT_FALSE(composite.GetShapes().empty());

    composite.SetEnabled(false);
    EXPECT_TRUE(composite.GetShapes().empty());
    // Deactivating the composite's game object gives every sub-collider its
    // own fixtures again.
    composite.SetEnabled(true);
    Get<BoxCollider2D>(child).SetUsedByComposite(true);
    // Confirms that the child is merged again after the composite was switched off and on;
    // otherwise the fixture found after Deactivate could be an old one.
    ASSERT_TRUE(Get<BoxCollider2D>(child).GetShapes().empty());
    composite.Deactivate(0);
    EXPECT_EQ(Get<BoxCollider2D>(child).GetShapes().size(), 1u);
    // The link has to be cleared along with the fixtures' return, so that the child no longer
    // refers to a composite it has left.
    EXPECT_EQ(Get<BoxCollider2D>(child).GetComposite(), nullptr);
}
} // namespace
