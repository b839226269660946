// The carve primitives: tagged and plain clipping with the buffer limits,
// merging, convexity, simplification, inflation, edge planes, points of the
// source surface inside a volume, and the obstacle carve volumes.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/AI/Carving/CarveGeometry.h"
#include "Runtime/AI/Carving/CarveObstacleHulls.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "tests/Runtime/AI/Carving/CarveTestSupport.h"
#include "tests/Support/NavMeshTileFixture.h"

namespace orvex
{
namespace
{
// The points keep the order given, so the caller's list fixes the winding and the number of each
// edge.
dynamic_array<Vector3f> Points(std::initializer_list<Vector3f> list)
{
    dynamic_array<Vector3f> out(kMemTempAlloc);
    for (const Vector3f& p : list)
        out.push_back(p);
    return out;
}

// A regular polygon round the origin, clockwise with x right and z up.
dynamic_array<Vector3f> RegularPolygon(int n, float radius)
{
    dynamic_array<Vector3f> out(kMemTempAlloc);
    for (int k = 0; k < n; ++k)
    {
        // The minus sign sets the winding: vertex 0 lies on +x and the next one steps towards -z.
        // For n = 6 and radius 2 vertex 1 is (1, 0, -1.73). With a plus sign the edge planes built
        // from the outline would face inwards.
        const float a = -float(k) * 2.0f * 3.14159265f / float(n);
        out.push_back(Vector3f(radius * std::cos(a), 0.0f, radius * std::sin(a)));
    }
    return out;
}

// Plane i belongs to the edge from vertex i to vertex i + 1. The outline has to be clockwise for
// the normals to point outward, which is what makes a positive distance mean outside in the clips
// below.
dynamic_array<CarvePlane> EdgePlanes(const dynamic_array<Vector3f>& outline)
{
    dynamic_array<CarvePlane> planes(kMemTempAlloc);
    BuildEdgePlanes(planes, outline.data(), int(outline.size()));
    return planes;
}

// Unit square in the plane y = 0, clockwise from the origin. Vertices 2 and 3 are the pair at x =
// 1, which the clip tests cut away or nudge.
dynamic_array<Vector3f> Square()
{
    return Points({Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)});
}

TEST(CarveClip, TaggedClipTagsEdgesByTheirOrigin)
{
    const dynamic_array<Vector3f> kSquare = Square();
    const float e = 0.01f;
    // Tag i names the edge that ends at vertex i, coming from vertex i - 1. The array is input and
    // output at once: the clip rewrites it to match the vertices it puts into the result.
    uint8_t tags[kCarveClipCapacity] = {0, 1, 2, 3};
    dynamic_array<Vector3f> out(kMemTempAlloc);

    // Across x = 0.5 (plane 2): the entering crossing runs along the plane,
    // the leaving one keeps the number of the outside vertex after it.
    const CarvePlane half{Vector3f(1, 0, 0), -0.5f};
    // The distance to the plane is x - 0.5, so vertices 2 and 3 are outside. The new (0.5, 0, 0)
    // ends the edge along the cut and gets 0x80 plus plane number 2, thus 0x82. The new (0.5, 0,
    // 1) ends what is left of the edge towards old vertex 2 and keeps tag 2.
    ASSERT_EQ(ClipPolygonByPlaneTagged(half, out, kSquare, e, tags, 2), kCarveClipClipped);
    const dynamic_array<Vector3f> cut =
        Points({Vector3f(0.5f, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0.5f, 0, 1)});
    const uint8_t cutTags[4] = {0x82, 0, 1, 2};
    ASSERT_EQ(out.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(out[size_t(i)], cut[size_t(i)]) << i;
        EXPECT_EQ(tags[i], cutTags[i]) << i;
    }

    // A vertex 0.5 e outside counts as on the plane: nothing changes, but
    // the step reports a clip where the plain clip (exactly on the plane)
    // reports the polygon untouched.
    dynamic_array<Vector3f> nudged = kSquare;
    // Vertex 2 now has x = 1.005, which is 0.005 beyond the plane x = 1 and so within the
    // tolerance of 0.01.
    nudged[2].x += 0.5f * e;
    const CarvePlane right{Vector3f(1, 0, 0), -1.0f};
    uint8_t same[kCarveClipCapacity] = {0, 1, 2, 3};
    ASSERT_EQ(ClipPolygonByPlaneTagged(right, out, nudged, e, same, 0), kCarveClipClipped);
    ASSERT_EQ(out.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(out[size_t(i)], nudged[size_t(i)]) << i;
        EXPECT_EQ(same[i], i);
    }
    // The plain clip takes no tolerance. Vertices exactly at x = 1 leave the square untouched,
    // while the nudged vertex 0.005 further out is already cut.
    EXPECT_EQ(ClipPolygonByPlane(right, kSquare, out), kCarveClipUntouched);
    EXPECT_EQ(ClipPolygonByPlane(right, nudged, out), kCarveClipClipped);

    // One vertex on the plane, the rest outside: only it remains, tagged
    // with the plane.
    const dynamic_array<Vector3f> wedge = Points({Vector3f(0, 0, 0), Vector3f(1, 0, 1), Vector3f(1, 0, -1)});
    uint8_t wedgeTags[kCarveClipCapacity] = {0, 1, 2};
    // The distances are 0, 1 and 1. A result of a single point is still reported as clipped rather
    // than outside, so a caller that needs a polygon has to look at the size as well.
    ASSERT_EQ(ClipPolygonByPlaneTagged(CarvePlane{Vector3f(1, 0, 0), 0.0f}, out, wedge, e, wedgeTags, 3),
              kCarveClipClipped);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], Vector3f(0, 0, 0));
    EXPECT_EQ(wedgeTags[0], 0x83);
    // The distance is x + 2, at least 2 for each corner, so no vertex is within the tolerance and
    // the result is outside.
    EXPECT_EQ(ClipPolygonByPlaneTagged(CarvePlane{Vector3f(1, 0, 0), 2.0f}, out, kSquare, e, wedgeTags, 0),
              kCarveClipOutside);
}

TEST(CarveClip, HullClipAndTheBufferLimits)
{
    const dynamic_array<Vector3f> kSquare = Square();
    CarveMesh mesh(0.01f);
    // Left without values on purpose of the call: ClipPolygonToHull numbers the edges itself, as
    // the untouched case shows with 0 .. 3.
    uint8_t tags[kCarveClipCapacity];
    dynamic_array<Vector3f> scratch(kMemTempAlloc);

    // Inside a larger square: untouched, tags 0 .. 3.
    const dynamic_array<CarvePlane> big = EdgePlanes(
        Points({Vector3f(-1, 0, -1), Vector3f(-1, 0, 2), Vector3f(2, 0, 2), Vector3f(2, 0, -1)}));
    // A copy, because ClipPolygonToHull works in place: the polygon passed in also takes the
    // result, and scratch is the second buffer.
    dynamic_array<Vector3f> polygon = kSquare;
    EXPECT_EQ(mesh.ClipPolygonToHull(polygon, big.data(), int(big.size()), scratch, tags), kCarveClipUntouched);
    ASSERT_EQ(polygon.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(polygon[size_t(i)], kSquare[size_t(i)]);
        EXPECT_EQ(tags[i], i);
    }

    struct Case
    {
        const char* name;
        int sides;     // of the footprint inside the hexagon
        int repeat;    // copies of the footprint's planes; negative: that many planes round it
        int expected;  // result
        size_t points; // left in the polygon
    };
    const Case cases[] = {
        {"24-gon", 24, 1, kCarveClipClipped, 24},
        // 6 + 26 vertices would need 33 entries somewhere on the way.
        {"40-gon", 40, 1, kCarveClipRefused, 0},
        {"128 planes", 32, 4, kCarveClipRefused, 0},
        {"127 planes", 24, -127, kCarveClipClipped, 24},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const dynamic_array<CarvePlane> footprint = EdgePlanes(RegularPolygon(c.sides, 1.0f));
        dynamic_array<CarvePlane> planes(kMemTempAlloc);
        // One of the two loops runs for each case. With repeat 4 the first appends the 32 planes
        // four times, which makes 128. With -127 the first does nothing and the second goes round
        // the 24 planes until it has 127. Planes met a second time find nothing left to cut, so
        // the polygon still ends with 24 points.
        for (int r = 0; r < c.repeat; ++r)
            for (const CarvePlane& p : footprint)
                planes.push_back(p);
        for (int i = 0; i < -c.repeat; ++i)
            planes.push_back(footprint[size_t(i) % footprint.size()]);
        // The hexagon's sides are 2 cos 30 = 1.73 away from the origin, so a footprint of radius 1
        // lies wholly inside it. No side of the hexagon can survive, hence the check that each
        // remaining tag is a plane tag.
        dynamic_array<Vector3f> hexagon = RegularPolygon(6, 2.0f);
        EXPECT_EQ(mesh.ClipPolygonToHull(hexagon, planes.data(), int(planes.size()), scratch, tags), c.expected);
        // A refused clip leaves the polygon empty instead of half cut, and the tag loop below then
        // has nothing to visit.
        EXPECT_EQ(hexagon.size(), c.points);
        for (size_t i = 0; i < hexagon.size(); ++i)
            EXPECT_GE(tags[i], kCarvePlaneTag) << "every edge runs along the footprint";
    }

    // Plain clipping by a plane set: the same limits, and an outside plane
    // empties the polygon without refusing.
    dynamic_array<Vector3f> plain = RegularPolygon(6, 2.0f);
    const dynamic_array<CarvePlane> forty = EdgePlanes(RegularPolygon(40, 1.0f));
    // False stands for a refusal, not for an empty result. Both this call and the one below leave
    // an empty polygon, and the return value alone tells them apart.
    EXPECT_FALSE(ClipPolygonByPlanes(plain, forty.data(), int(forty.size()), scratch));
    EXPECT_TRUE(plain.empty());
    plain = kSquare;
    // The distance is x + 5, which is positive over the whole square.
    const CarvePlane away{Vector3f(1, 0, 0), 5.0f};
    EXPECT_TRUE(ClipPolygonByPlanes(plain, &away, 1, scratch));
    EXPECT_TRUE(plain.empty());
}

TEST(CarveClip, MergesOnlyExactlySharedConvexPairs)
{
    const dynamic_array<Vector3f> kSquare = Square();
    struct Case
    {
        const char* name;
        std::vector<Vector3f> a, b;
        bool merged;
    };
    // The diagonal is this triangle's last edge, from (1, 0, 1) to the origin. The matching half
    // has it as its first edge in the opposite direction, which is what two clockwise neighbours
    // look like.
    const std::vector<Vector3f> left = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)};
    // A join drops one copy of each shared vertex: 3 + 3 - 2 = 4 for the two halves, and 4 + 5 - 2
    // = 7 for the last pair. In the reflex case the outline would go from (1, 0, 1) on to (2, 0,
    // 1.5), a left turn in a clockwise polygon. The shift of 1e-6 is large enough to give a
    // different float from 1.
    const Case cases[] = {
        {"two halves of a square", left, {Vector3f(0, 0, 0), Vector3f(1, 0, 1), Vector3f(1, 0, 0)}, true},
        {"shared vertex shifted by 1e-6", left, {Vector3f(0, 0, 0), Vector3f(1.000001f, 0, 1), Vector3f(1, 0, 0)},
         false},
        {"a reflex join", left, {Vector3f(0, 0, 0), Vector3f(1, 0, 1), Vector3f(2, 0, 1.5f)}, false},
        {"4 + 5 vertices",
         {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)},
         {Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(2, 0, 1.2f), Vector3f(2.5f, 0, 0.5f), Vector3f(2, 0, -0.2f)},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<Vector3f> out(kMemTempAlloc);
        EXPECT_EQ(MergePolygonPair(out, c.a.data(), int(c.a.size()), c.b.data(), int(c.b.size())), c.merged);
        if (c.merged)
        {
            // The joined outline starts with the first polygon's vertices and then takes (1, 0, 0)
            // from the second, so it equals the square vertex by vertex and not just as a set.
            ASSERT_EQ(out.size(), 4u);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(out[size_t(i)], kSquare[size_t(i)]) << i;
        }
    }
    // The first triangle is 0.005 across and the second 0.05, on either side of the margin. Their
    // corner cross products, 1 * 0.005 = 0.005 and 10 * 0.05 = 0.5, are on either side of it too.
    const Vector3f flat[3] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0.005f, 0, 0)};
    const Vector3f wide[3] = {Vector3f(0, 0, 0), Vector3f(0, 0, 10), Vector3f(0.05f, 0, 0)};
    EXPECT_FALSE(IsConvexWithMargin(flat, 3)) << "corners within the 0.01 margin";
    EXPECT_TRUE(IsConvexWithMargin(wide, 3));
    // With a count of 0 there is no corner to fail the test, and a null pointer is accepted.
    EXPECT_TRUE(IsConvexWithMargin(nullptr, 0));
    EXPECT_TRUE(IsDegenerateTriangle(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(2, 2, 2)));
    // Seen from above these three points lie on one line, yet the triangle has an area. The
    // degenerate test therefore measures in three dimensions and keeps vertical triangles.
    EXPECT_FALSE(IsDegenerateTriangle(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 5, 0))) << "upright";
}

TEST(CarveOutline, SimplifyInflateAndEdgePlanes)
{
    auto outline = [](std::initializer_list<Vector2f> list)
    {
        dynamic_array<Vector2f> out(kMemTempAlloc);
        for (const Vector2f& p : list)
            out.push_back(p);
        return out;
    };
    // The point (0, 0.5) lies exactly on the line between its neighbours. Even so tolerance 0
    // keeps it, and a small positive tolerance is needed to drop it.
    dynamic_array<Vector2f> square = outline({{0, 0}, {0, 0.5f}, {0, 1}, {1, 1}, {1, 0}});
    SimplifyPolygon2D(square, 0.0f);
    EXPECT_EQ(square.size(), 5u) << "tolerance 0 removes nothing";
    SimplifyPolygon2D(square, 0.01f);
    EXPECT_EQ(square.size(), 4u);
    // All points are within 0.0015 of each other, far below the tolerance of 1, so the minimum of
    // three is what stops the removal here.
    dynamic_array<Vector2f> tiny = outline({{0, 0}, {0, 0.001f}, {0.001f, 0}});
    SimplifyPolygon2D(tiny, 1.0f);
    EXPECT_EQ(tiny.size(), 3u) << "never below 3";

    // 90 degree corners: one miter point each at r sqrt 2.
    dynamic_array<Vector2f> inflated(kMemTempAlloc);
    // This relies on the simplification above having left four corners. Corner 0 moves from (0, 0)
    // to (-0.5, -0.5), a distance of 0.5 sqrt 2 = 0.707, so both sides that meet there move out by
    // the full radius of 0.5.
    InflateHull2D(square, inflated, 0.5f);
    ASSERT_EQ(inflated.size(), 4u);
    EXPECT_FLOAT_EQ(inflated[0].x, -0.5f);
    EXPECT_FLOAT_EQ(inflated[0].y, -0.5f);
    EXPECT_FLOAT_EQ(inflated[2].x, 1.5f);
    EXPECT_FLOAT_EQ(inflated[2].y, 1.5f);

    // 120 degree turns: two bevel points p + r (g d0 + n) with
    // g = 0.25 + 0.75 |cos 120|.
    const float s = std::sqrt(3.0f);
    // An equilateral triangle with side 2: the corners are 60 degrees, so the outline turns by 120
    // at each one and two points per corner make six.
    const dynamic_array<Vector2f> triangle = outline({{0, 0}, {1, s}, {2, 0}});
    InflateHull2D(triangle, inflated, 1.0f);
    ASSERT_EQ(inflated.size(), 6u);
    // The corner is the origin and the radius 1, so p and r drop out of the formula. With g =
    // 0.625 the first point is (-0.625, -1) and the second (-0.625 - 0.866, 0.5) = (-1.491, 0.5).
    // Both slide along the incoming direction d0 and differ in the normal alone: n0 of the edge
    // that arrives, n1 of the edge that leaves.
    const float g = 0.25f + 0.75f * 0.5f;
    const Vector2f d0(-1.0f, 0.0f); // from (2, 0) to (0, 0)
    const Vector2f n0(0.0f, -1.0f);
    const Vector2f n1(-s / 2.0f, 0.5f);
    EXPECT_NEAR(inflated[0].x, d0.x * g + n0.x, 1e-6f);
    EXPECT_NEAR(inflated[0].y, d0.y * g + n0.y, 1e-6f);
    EXPECT_NEAR(inflated[1].x, d0.x * g + n1.x, 1e-6f);
    EXPECT_NEAR(inflated[1].y, d0.y * g + n1.y, 1e-6f);

    dynamic_array<CarvePlane> planes(kMemTempAlloc);
    // The second and third points are 1e-6 apart. The height of 3 is there to show that it has no
    // influence on the planes.
    const Vector3f quad[5] = {Vector3f(0, 3, 0), Vector3f(0, 3, 1), Vector3f(0.000001f, 3, 1), Vector3f(1, 3, 1),
                              Vector3f(1, 3, 0)};
    BuildEdgePlanes(planes, quad, 5);
    // The short edge keeps its slot with a zero normal, so plane i still belongs to edge i.
    // Skipping it would move the planes of the edges after it.
    ASSERT_EQ(planes.size(), 5u);
    EXPECT_EQ(planes[0].normal, Vector3f(-1, 0, 0)) << "outward";
    EXPECT_EQ(planes[0].d, 0.0f);
    EXPECT_EQ(planes[1].normal, Vector3f(0, 0, 0)) << "too short for a direction";
    EXPECT_EQ(planes[3].normal, Vector3f(1, 0, 0));
    EXPECT_EQ(planes[3].d, -1.0f);
    EXPECT_EQ(planes[4].normal, Vector3f(0, 0, -1));
}

TEST(CarveOutline, SourcePointsInsideAVolume)
{
    NavMeshTileFixture fixture;
    // The blob is a vector of 32-bit words, which aligns it for ints and floats. The size handed
    // on is in bytes, hence words times 4.
    std::vector<uint32_t> blob = fixture.Build();
    NavMeshTile view;
    ASSERT_TRUE(InitTileViewFromData(view, reinterpret_cast<uint8_t*>(blob.data()), int32_t(blob.size() * 4)));
    CarveSourceDetail detail;
    BuildCarveSourceDetail(detail, view, Vector3f(0, 0, 0));
    dynamic_array<CarvePlane> planes =
        EdgePlanes(Points({Vector3f(0.25f, 0, 0.25f), Vector3f(0.25f, 0, 0.75f), Vector3f(0.75f, 0, 0.75f),
                           Vector3f(0.75f, 0, 0.25f)}));
    // These two planes close the footprint to the heights -1 .. 1, since -y - 1 <= 0 and y - 1 <=
    // 0 hold between them.
    planes.push_back(CarvePlane{Vector3f(0, -1, 0), -1.0f});
    planes.push_back(CarvePlane{Vector3f(0, 1, 0), -1.0f});
    // Quad 0's two triangles meet on the volume's diagonal: four points.
    dynamic_array<Vector3f> points(kMemTempAlloc);
    // Each triangle leaves three points inside, the halves of the square from 0.25 to 0.75. The
    // two on the diagonal occur in both and are welded within 0.01, so 3 + 3 - 2 = 4 remain.
    CollectTrianglePointsInHull inside(planes.data(), int(planes.size()), points, 0.01f);
    QuerySourceTriangles(detail.polys[0], detail, Vector3f(0.25f, 0, 0.25f), Vector3f(0.75f, 0, 0.75f), inside);
    EXPECT_TRUE(inside.found);
    EXPECT_EQ(points.size(), 4u);
    // Quad 3 lies outside it.
    dynamic_array<Vector3f> none(kMemTempAlloc);
    CollectTrianglePointsInHull outside(planes.data(), int(planes.size()), none, 0.01f);
    // The query box is far larger than the quad, so it is the planes that reject the triangles
    // here, not the bounds.
    QuerySourceTriangles(detail.polys[3], detail, Vector3f(-9, 0, -9), Vector3f(9, 0, 9), outside);
    EXPECT_FALSE(outside.found);
    EXPECT_TRUE(none.empty());
}

// Each obstacle sits at (3, 1, 2). With the tile origin (1, 0.5, 1) below, that is (2, 0.5, 1) in
// the tile's space, the centre all expected offsets start from.
CarveObstacleData Obstacle(int32_t shape, const Vector3f& extents, const Quaternionf& rotation)
{
    return CarveTestObstacle(shape, Vector3f(3, 1, 2), extents, rotation);
}

TEST(CarveObstacleHulls, BoxAndCapsuleVolumes)
{
    const Vector3f tile(1, 0.5f, 1);
    const float h = 2.0f;
    // c45 is sin 22.5 and goes into the vector part of the quaternion, s45 is cos 22.5 and goes
    // into w. A rotation by 45 degrees takes half the angle in both.
    const float c45 = 0.38268343f, s45 = 0.92387953f; // half angles of 45 degrees
    struct Case
    {
        const char* name;
        int32_t shape;
        Vector3f extents;
        Quaternionf rotation;
        float radius;
        // Footprint planes plus caps: 4 + 2 for an upright box, 4 + 4 when the horizontal caps are
        // added, and 8 + 2 for a capsule.
        size_t planes;
        // The radius widens the footprint: half a unit of box plus 0.2 gives 0.7.
        float edgeOffset; // -d of every footprint plane (0: not checked)
        bool horizontalCaps;
    };
    const Case cases[] = {
        {"unit box", kCarveShapeBox, Vector3f(0.5f, 0.5f, 0.5f), Quaternionf::Identity(), 0.0f, 6, 0.5f, false},
        {"unit box, radius 0.2", kCarveShapeBox, Vector3f(0.5f, 0.5f, 0.5f), Quaternionf::Identity(), 0.2f, 6, 0.7f,
         false},
        {"long box leaning 45 about z", kCarveShapeBox, Vector3f(2, 0.1f, 0.1f), Quaternionf(0, 0, c45, s45), 0.0f, 8,
         0.0f, true},
        {"cube turned 45 about x", kCarveShapeBox, Vector3f(1, 1, 1), Quaternionf(c45, 0, 0, s45), 0.0f, 6, 0.0f,
         false},
        {"short capsule", kCarveShapeCapsule, Vector3f(0.5f, 0.4f, 0.5f), Quaternionf::Identity(), 0.0f, 10, 0.5f,
         false},
        {"long capsule", kCarveShapeCapsule, Vector3f(0.5f, 1.5f, 0.5f), Quaternionf::Identity(), 0.0f, 10, 0.5f,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CarveObstacleData o = Obstacle(c.shape, c.extents, c.rotation);
        dynamic_array<CarvePlane> planes(kMemTempAlloc);
        const bool built = c.shape == kCarveShapeBox ? BuildBoxCarvePlanes(o, tile, planes, h, c.radius)
                                                     : BuildCapsuleCarvePlanes(o, tile, planes, h, c.radius);
        ASSERT_TRUE(built);
        ASSERT_EQ(planes.size(), c.planes);
        // The builders append the footprint planes first, then bottom and top, then the horizontal
        // pair if there is one. The indices below depend on that order.
        const size_t edges = c.planes - (c.horizontalCaps ? 4 : 2);
        const Vector3f local = o.centre - tile;
        for (size_t i = 0; i < edges; ++i)
        {
            EXPECT_EQ(planes[i].normal.y, 0.0f) << i;
            if (c.edgeOffset > 0.0f)
            {
                // Footprint planes have no y part, so the height 0 of the probe point does not
                // matter.
                EXPECT_NEAR(-planes[i].Distance(Vector3f(local.x, 0, local.z)), c.edgeOffset, 1e-5f) << i;
            }
        }
        const CarvePlane& bottom = planes[edges];
        const CarvePlane& top = planes[edges + 1];
        EXPECT_NEAR(Dot(bottom.normal, top.normal), -1.0f, 1e-6f);
        if (c.shape == kCarveShapeCapsule)
        {
            // The tips lie R + l along the axis: l = 0 for the short one.
            const float R = 0.5f / 0.92387953f;
            const float l = c.extents.y > 0.5f ? c.extents.y - 0.5f : 0.0f;
            // For the long capsule l = 1.5 - 0.5 = 1, so top.d = -(0.5 + 0.541 + 1) = -2.041. The
            // bottom is lowered by h as well: 0.5 - 0.541 - 1 - 2 = -3.041.
            EXPECT_NEAR(top.d, -(local.y + R + l), 1e-5f);
            EXPECT_NEAR(bottom.d, (local.y - R - l) - h, 1e-5f);
        }
        if (c.horizontalCaps)
        {
            // The pair of tilted caps leans by between 40 and 44 degrees. The extra pair holds the
            // volume to the height of the obstacle's bounds, with the lower one moved down by h
            // like any other bottom cap.
            EXPECT_LT(top.normal.y, std::cos(40.0f * 3.14159265f / 180.0f));
            EXPECT_GT(top.normal.y, std::cos(44.0f * 3.14159265f / 180.0f));
            EXPECT_EQ(planes[edges + 2].normal, Vector3f(0, -1, 0));
            EXPECT_FLOAT_EQ(planes[edges + 2].d, (o.bounds.m_Min.y - tile.y) - h);
            EXPECT_EQ(planes[edges + 3].normal, Vector3f(0, 1, 0));
            EXPECT_FLOAT_EQ(planes[edges + 3].d, -(o.bounds.m_Max.y - tile.y));
        }
        else
        {
            EXPECT_NEAR(top.normal.y, 1.0f, 1e-6f) << "the tilted contributions cancel";
        }
    }
    // The unit box's caps exactly.
    dynamic_array<CarvePlane> planes(kMemTempAlloc);
    const CarveObstacleData box = Obstacle(kCarveShapeBox, Vector3f(0.5f, 0.5f, 0.5f), Quaternionf::Identity());
    ASSERT_TRUE(BuildBoxCarvePlanes(box, tile, planes, h, 0.0f));
    EXPECT_EQ(planes[4].normal, Vector3f(0, -1, 0));
    // The box reaches from 0.5 - 0.5 = 0 to 0.5 + 0.5 = 1 in the tile's space, and h takes the
    // bottom on to -2.
    EXPECT_FLOAT_EQ(planes[4].d, 0.0f - h);
    EXPECT_EQ(planes[5].normal, Vector3f(0, 1, 0));
    EXPECT_FLOAT_EQ(planes[5].d, -1.0f);

    // A box without footprint is skipped with an empty list.
    const CarveObstacleData pole = Obstacle(kCarveShapeBox, Vector3f(0, 1, 0), Quaternionf::Identity());
    // A radius of 0.3 does not give a box with zero x and z extents a footprint. The list still
    // held the six planes of the call before, so the builder has to clear it even when it returns
    // false.
    EXPECT_FALSE(BuildBoxCarvePlanes(pole, tile, planes, h, 0.3f));
    EXPECT_TRUE(planes.empty());
}
} // namespace
} // namespace orvex
