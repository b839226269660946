/*
 * Checks how the points of edge and polygon colliders become solver shapes. The first test covers
 * the conversion between float paths and integer paths by itself; the next ones set points on
 * spawned colliders and inspect the resulting fixtures, their areas and the error state when no
 * shape is left. Polygon results are judged by total area and by points inside and outside, so the
 * tests do not depend on how the area is cut into pieces. The last test loads an older stored
 * form.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics2D/PathColliders2D.h"
#include "Runtime/Physics2D/Physics2DGeometry.h"
#include "Runtime/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"

using namespace physics2dtest;

namespace
{
class PathColliders2DTest : public TessellatingPhysics2DFixture
{
protected:
    // The polygon collider's pieces: their total area (each by the shoelace
    // rule over its own vertices), their largest vertex count, and whether
    // any contains `probe`.
    struct Pieces
    {
        float area = 0.0f;
        int32_t largest = 0;
        size_t count = 0;
    };
    // The cast to a polygon shape is unchecked, so this is for polygon colliders only.
    static Pieces Measure(const Collider2D& collider)
    {
        Pieces pieces;
        for (const orvex::b2Fixture* fixture : collider.GetShapes())
        {
            const orvex::b2PolygonShape& polygon = static_cast<const orvex::b2PolygonShape&>(*fixture->shape);
            float area = 0.0f;
            for (int32_t i = 0; i < polygon.m_count; ++i)
            {
                const orvex::b2Vec2& a = polygon.m_vertices[i];
                // The modulo joins the last vertex to the first and closes the outline.
                const orvex::b2Vec2& b = polygon.m_vertices[(i + 1) % polygon.m_count];
                // The terms are signed and positive for counter-clockwise order, so a piece wound
                // the other way would lower the total and fail the area checks.
                area += 0.5f * (a.x * b.y - a.y * b.x);
            }
            pieces.area += area;
            pieces.largest = std::max(pieces.largest, polygon.m_count);
            ++pieces.count;
        }
        return pieces;
    }
};

TEST_F(PathColliders2DTest, IntegerPathsTruncateAndFarPathsAreRefused)
{
    Polygon2D::TPaths paths;
    paths.resize_initialized(2);
    // The scale is 1e7: -0.00000015 gives -1.5, which truncates toward zero to -1, and 0.0000003
    // gives 3.
    paths[0].push_back(Vector2f(-0.00000015f, 0.0000003f));
    paths[1].push_back(Vector2f(1.0f, 0.0f));
    paths[1].push_back(Vector2f(2000000.0f, 0.0f));
    orvex::IntPolygons ints;
    ConvertPolygonToIntPaths(paths, ints, Matrix4x4f(), Vector2f(0, 0));
    ASSERT_EQ(ints.size(), 2u);
    EXPECT_EQ(ints[0][0].x, -1);
    EXPECT_EQ(ints[0][0].y, 3);
    // The refused path stays as an empty entry, so the indices of the other paths still match.
    EXPECT_TRUE(ints[1].empty()) << "a point beyond 1e6 refuses the whole path";
    Polygon2D::TPaths back;
    ConvertIntPathsToPolygon(ints, kColliderFloatScale, back);
    EXPECT_FLOAT_EQ(back[0][0].y, 0.0000003f);
}

TEST_F(PathColliders2DTest, EdgePointsWeldAndTooFewGiveNoShape)
{
    GameObject& line = Spawn("Line", {"EdgeCollider2D"});
    EdgeCollider2D& edge = Get<EdgeCollider2D>(line);
    // The second point lies 0.005 from the first and is welded to it, which leaves two of three
    // points.
    const Vector2f points[] = {{0, 0}, {0.005f, 0}, {1, 0}};
    ASSERT_TRUE(edge.SetPoints(points, 3));
    ASSERT_EQ(edge.GetShapes().size(), 1u);
    const orvex::b2ChainShape& chain = static_cast<const orvex::b2ChainShape&>(*edge.GetShapes()[0]->shape);
    EXPECT_EQ(chain.m_count, 2);
    edge.SetEdgeRadius(0.5f);
    // The shape's radius is the edge radius plus 0.01.
    EXPECT_FLOAT_EQ(edge.GetShapes()[0]->shape->m_radius, 0.51f);

    const Vector2f same[] = {{1, 1}, {1, 1}, {1, 1}};
    // Three equal points are accepted and stored, but they weld to a single one, which cannot form
    // an edge.
    EXPECT_TRUE(edge.SetPoints(same, 3));
    EXPECT_TRUE(edge.GetShapes().empty());
    EXPECT_EQ(edge.GetErrorState(), kCollider2DNoShapes);
    // A single point is refused outright, and the three points stored before remain.
    EXPECT_FALSE(edge.SetPoints(points, 1));
    EXPECT_EQ(edge.GetPoints().size(), 3u);
}

TEST_F(PathColliders2DTest, PolygonsDecomposeUnderTheOddRuleIntoSmallConvexPieces)
{
    GameObject& shape = Spawn("Shape", {"PolygonCollider2D"});
    PolygonCollider2D& polygon = Get<PolygonCollider2D>(shape);

    // A 4 x 4 square with a 2 x 2 hole: only the ring is covered.
    const Vector2f outer[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const Vector2f hole[] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    polygon.SetPathCount(2);
    polygon.SetPath(0, outer, 4);
    // Both paths run in the same direction, so it is the odd rule and not the winding that makes
    // the second one a hole: 16 - 4 = 12.
    polygon.SetPath(1, hole, 4);
    Pieces ring = Measure(polygon);
    EXPECT_NEAR(ring.area, 12.0f, 1e-4f);
    EXPECT_LE(ring.largest, 8);
    EXPECT_FALSE(polygon.OverlapPoint(Vector2f(2, 2)));
    EXPECT_TRUE(polygon.OverlapPoint(Vector2f(0.5f, 2)));

    // A figure eight: both lobes, area 1 each.
    const Vector2f eight[] = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    // Replaces both earlier paths. The outline crosses itself at (1, 1) and its lobes have
    // opposite winding, yet both count as filled; (1, 0.3) lies between them.
    polygon.SetPoints(eight, 4);
    EXPECT_NEAR(Measure(polygon).area, 2.0f, 1e-4f);
    EXPECT_TRUE(polygon.OverlapPoint(Vector2f(0.3f, 1)));
    EXPECT_TRUE(polygon.OverlapPoint(Vector2f(1.7f, 1)));
    EXPECT_FALSE(polygon.OverlapPoint(Vector2f(1, 0.3f)));

    // A 20-point star: several pieces, none above 8 vertices, the star's area.
    Vector2f star[20];
    float area = 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        // Alternating radii of 3 and 1 make the inner vertices concave, so a single convex piece
        // cannot cover the star.
        const float r = i % 2 == 0 ? 3.0f : 1.0f;
        const float a = float(i) * 6.2831855f / 20.0f;
        star[i] = Vector2f(r * std::cos(a), r * std::sin(a));
    }
    // The reference area comes from the outline itself, whose points run counter-clockwise and
    // give a positive sum.
    for (int i = 0; i < 20; ++i)
        area += 0.5f * (star[i].x * star[(i + 1) % 20].y - star[i].y * star[(i + 1) % 20].x);
    polygon.SetPoints(star, 20);
    const Pieces pieces = Measure(polygon);
    EXPECT_GT(pieces.count, 1u);
    EXPECT_LE(pieces.largest, 8);
    EXPECT_NEAR(pieces.area, area, 1e-3f);

    // A sliver: dropped, errorState 2; a first path of two points: errorState 1.
    const Vector2f sliver[] = {{0, 0}, {1, 0}, {0.5f, 0.0000001f}};
    polygon.SetPoints(sliver, 3);
    EXPECT_TRUE(polygon.GetShapes().empty());
    EXPECT_EQ(polygon.GetErrorState(), kCollider2DRemovedShapes);
    polygon.SetPathCount(2);
    polygon.SetPath(0, outer, 2);
    // The second path is a valid triangle, but a first path that is too short leaves the whole
    // collider without shapes.
    polygon.SetPath(1, outer, 3);
    EXPECT_TRUE(polygon.GetShapes().empty());
    EXPECT_EQ(polygon.GetErrorState(), kCollider2DNoShapes);
}

struct OldPolygonCollider
{
    // The older form keeps the whole polygon in one field, m_Poly, which the load must move into
    // the collider's points.
    Polygon2D m_Poly;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Poly, "m_Poly");
    }
};

TEST_F(PathColliders2DTest, TheOlderPolygonFieldLoadsIntoThePoints)
{
    OldPolygonCollider older;
    const Vector2f triangle[] = {{0, 0}, {1, 0}, {NAN, 1}};
    older.m_Poly.SetPoints(triangle, 3);
    StoredObject stored(older, "PolygonCollider2D");
    PolygonCollider2D& polygon = Make<PolygonCollider2D>();
    stored.Read([&](TypeTreeMatchingReader& reader) { polygon.TransferMatchingRead(reader); });
    // The path keeps all three points: the non-finite one is replaced, not removed.
    ASSERT_EQ(polygon.GetPolygon().GetPathCount(), 1u);
    ASSERT_EQ(polygon.GetPolygon().GetPath(0).size(), 3u);
    EXPECT_EQ(polygon.GetPolygon().GetPath(0)[2].x, 0.0f) << "a non-finite point becomes (0, 0)";
}
} // namespace
