/*
 * Pins the behaviour of the geometry helpers for boxes, spheres, rays, planes, frustums and
 * polygon clipping, mostly with small cases whose answers can be worked out by hand. Much of the
 * checking is about borders: which tests count touching as a hit, which tolerances apply and what
 * empty or degenerate input returns. The frustum tests share one path, where a projection gives
 * planes directly and, once inverted, gives eight corners that feed the slicing, bounding-sphere
 * and clipping helpers. One test compares the block-wise plane tests with scalar ones on
 * pseudo-random input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "Runtime/Meshes/Intersection.h"
#include "Support/LogCapture.h"

namespace
{
const float kInf = std::numeric_limits<float>::infinity();

// The near distance 0.5 and far distance 50 reappear as expected values in the plane and corner
// checks, so changing them here means changing those too.
Matrix4x4f PerspectiveView()
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.5f, 50.0f);
    return projection;
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float eps = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, eps);
    EXPECT_NEAR(expected.y, actual.y, eps);
    EXPECT_NEAR(expected.z, actual.z, eps);
}
} // namespace

TEST(Intersection, BoxOverlapTestsDifferOnlyInTouching)
{
    // Boxes are given as centre and half size. This one spans -1 to 1, the next spans 1 to 3 on x,
    // so the two share exactly the face x = 1.
    const AABB a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const AABB touching(Vector3f(2, 0, 0), Vector3f(1, 1, 1));
    const AABB apart(Vector3f(2.01f, 0, 0), Vector3f(1, 1, 1));
    const AABB overlapping(Vector3f(1.5f, 0.5f, -0.5f), Vector3f(1, 1, 1));

    // Shared faces do not count as overlap here, while the inclusive test and the min/max test
    // below accept them. Swapping one for another changes results for adjacent boxes.
    EXPECT_FALSE(IntersectAABBAABB(a, touching));
    EXPECT_TRUE(IntersectAABBAABBInclusive(a, touching));
    EXPECT_TRUE(TestMinMaxAABBOverlap(MinMaxAABB(a), MinMaxAABB(touching)));
    for (const AABB& b : {apart})
    {
        EXPECT_FALSE(IntersectAABBAABB(a, b));
        EXPECT_FALSE(IntersectAABBAABBInclusive(a, b));
        EXPECT_FALSE(TestMinMaxAABBOverlap(MinMaxAABB(a), MinMaxAABB(b)));
    }
    EXPECT_TRUE(IntersectAABBAABB(a, overlapping));

    MinMaxAABB common;
    // On x the boxes span -1 to 1 and 0.5 to 2.5, so the common part is 0.5 to 1. On z they span
    // -1 to 1 and -1.5 to 0.5, which leaves -1 to 0.5.
    ASSERT_TRUE(IntersectMinMaxAABB(MinMaxAABB(a), MinMaxAABB(overlapping), &common));
    ExpectNear(Vector3f(0.5f, -0.5f, -1.0f), common.m_Min);
    ExpectNear(Vector3f(1.0f, 1.0f, 0.5f), common.m_Max);

    EXPECT_TRUE(IsContainedInAABB(AABB(Vector3f(0.5f, 0, 0), Vector3f(0.5f, 1, 1)), a)); // shares faces
    // This box reaches x = 2.5, so overlapping is not enough to be contained.
    EXPECT_FALSE(IsContainedInAABB(overlapping, a));
}

TEST(Intersection, SurfacePointsAreInsideAndClosestPointKeepsInsidePoints)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    // The box spans 0 to 2 on x. A point exactly on the face is inside, and the next line shows
    // that 0.0001 beyond it is already outside.
    EXPECT_TRUE(box.Contains(Vector3f(2, 2, 3)));
    EXPECT_FALSE(box.Contains(Vector3f(2.0001f, 2, 3)));

    Vector3f closest;
    // Starts at a value no squared distance can have, so the 0 checked below must have been
    // written by the call.
    float sqrDistance = -1.0f;
    CalculateClosestPoint(Vector3f(1.25f, 2.5f, 2.5f), box, closest, sqrDistance);
    EXPECT_EQ(Vector3f(1.25f, 2.5f, 2.5f), closest);
    EXPECT_EQ(0.0f, sqrDistance);

    // Touching spheres do not intersect.
    EXPECT_FALSE(IntersectSphereAABB(box, Sphere(Vector3f(3, 2, 3), 1.0f)));
    EXPECT_TRUE(IntersectSphereAABB(box, Sphere(Vector3f(3, 2, 3), 1.001f)));
}

TEST(Intersection, CalculateBoundsOfNoPointsIsInfiniteAndOtherwiseTransformed)
{
    const AABB none = GeometryUtility::CalculateBounds(nullptr, 0, Matrix4x4f());
    // No points gives an infinite box around the origin, not an empty one, so such an object would
    // overlap everything rather than vanish.
    EXPECT_EQ(Vector3f(0, 0, 0), none.m_Center);
    EXPECT_EQ(Vector3f(kInf, kInf, kInf), none.m_Extent);

    const Vector3f points[3] = {Vector3f(0, 0, 0), Vector3f(2, -2, 1), Vector3f(-1, 4, 3)};
    const AABB plain = GeometryUtility::CalculateBounds(points, 3, Matrix4x4f());
    // The points span -1 to 2, -2 to 4 and 0 to 3. The centre is the middle of each span and the
    // extent is half of it.
    ExpectNear(Vector3f(0.5f, 1, 1.5f), plain.m_Center);
    ExpectNear(Vector3f(1.5f, 3, 1.5f), plain.m_Extent);

    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(10, 0, 0));
    // The scale is applied to a point before the translation: x from -1 to 2 becomes -2 to 4 and
    // then 8 to 14, hence centre 11 and extent 3. The other order would put the centre at 21.
    moved.Scale(Vector3f(2, 1, 1));
    const AABB transformed = GeometryUtility::CalculateBounds(points, 3, moved);
    ExpectNear(Vector3f(11, 1, 1.5f), transformed.m_Center);
    ExpectNear(Vector3f(3, 3, 1.5f), transformed.m_Extent);
}

TEST(Intersection, BoxTransformsAgreeOnRotations)
{
    const AABB box(Vector3f(1, 0, 0), Vector3f(1, 2, 3));
    const Quaternionf rotation(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)); // 90 degrees about y
    Matrix4x4f m;
    m.SetTR(Vector3f(5, 0, 0), rotation);

    const AABB byExtents = TransformAABB(box, m);
    const AABB byCorners = TransformAABBByCorners(box, m);
    const AABB rotated = TransformAABBByRotation(box, Vector3f(5, 0, 0), rotation);
    // A quarter turn about y sends (1, 0, 0) to (0, 0, -1), and the offset of 5 gives (5, 0, -1).
    // The x and z extents change places.
    ExpectNear(Vector3f(5, 0, -1), byExtents.m_Center);
    ExpectNear(Vector3f(3, 2, 1), byExtents.m_Extent);
    for (const AABB& other : {byCorners, rotated})
    {
        ExpectNear(byExtents.m_Center, other.m_Center);
        ExpectNear(byExtents.m_Extent, other.m_Extent);
    }
    // The round trip restores the box because a quarter turn maps axes onto axes. At a slanted
    // angle the enclosing box would grow with each turn.
    const AABB back = InverseRotateAABB(rotated, Vector3f(5, 0, 0), rotation);
    ExpectNear(box.m_Center, back.m_Center);
    ExpectNear(box.m_Extent, back.m_Extent);
}

TEST(Intersection, RayTests)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    float distance = 0.0f;
    // The ray starts inside the box, so the entry face z = -1 lies behind it. That is still a hit,
    // with a negative distance, and callers must expect one.
    EXPECT_TRUE(box.IntersectRay(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), distance));
    EXPECT_FLOAT_EQ(-1.0f, distance);
    // Here the whole box is behind the origin, which is a miss.
    EXPECT_FALSE(box.IntersectRay(Ray(Vector3f(0, 0, 3), Vector3f(0, 0, 1)), distance));

    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    float t = 0.0f;
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.25f, 0.25f, -2), Vector3f(0, 0, 1)), a, b, c, &t));
    EXPECT_FLOAT_EQ(2.0f, t);
    // The output distance may be left out, and points on an edge of the triangle count as hits.
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.5f, 0.5f, -1), Vector3f(0, 0, 1)), a, b, c));   // u + v = 1
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(0, 0.5f, -1), Vector3f(0, 0, 1)), a, b, c));      // u = 0
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(0.25f, 0.25f, 2), Vector3f(0, 0, 1)), a, b, c)); // behind
    // A tiny triangle: |det| = 0.9e-6 misses, 1.1e-6 hits.
    const float small = std::sqrt(0.9e-6f);
    const float large = std::sqrt(1.1e-6f);
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(small / 4, small / 4, -1), Vector3f(0, 0, 1)), a,
                                      Vector3f(small, 0, 0), Vector3f(0, small, 0)));
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(large / 4, large / 4, -1), Vector3f(0, 0, 1)), a,
                                     Vector3f(large, 0, 0), Vector3f(0, large, 0)));

    const Plane floor(Vector3f(0, 1, 0), 2.0f); // y = -2
    // The result is in multiples of the direction vector: the plane is 2 away and the direction
    // has length 2, giving 1. The direction is not normalised first.
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, 0, 0), Vector3f(0, -2, 0)), floor, &t));
    EXPECT_FLOAT_EQ(1.0f, t);
    // For both of these rays the crossing lies behind the origin: at -2 here and about -2e7 for
    // the nearly parallel ray below.
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 0, 0), Vector3f(0, 1, 0)), floor, &t));
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 0, 0), Vector3f(1, 1e-7f, 0)), floor, &t));
}

TEST(Intersection, SegmentLine2DToleratesTheEndsWithinTheirEpsilon)
{
    struct Case
    {
        // 0.5 makes the segment 2 long, so it crosses halfway along; 1.5 makes it 0.667 long, so
        // it stops short of the line. The two values close to 1 place the tolerance between
        // 0.000005 and 0.00002.
        float end;
        bool hit;
    };
    // The line x = 1; the segment runs from x = 0 to x = 1 / end, so the
    // crossing lies at parameter `end`.
    for (const Case& c :
         {Case{1.0f, true}, Case{1.000005f, true}, Case{1.00002f, false}, Case{0.5f, true}, Case{1.5f, false}})
    {
        Vector2f point(-1, -1);
        const bool hit =
            IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1.0f / c.end, 0), Vector2f(1, -1), Vector2f(1, 1), point);
        EXPECT_EQ(c.hit, hit) << c.end;
        if (hit)
        {
            EXPECT_NEAR(1.0f, point.x, 1e-5f);
        }
    }
    Vector2f point;
    // The lines y = 0 and y = 1 are parallel, so there is no crossing to report.
    EXPECT_FALSE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(2, 1), point));
}

TEST(Intersection, FrustumPlanesAndCornersOfAProjection)
{
    const Matrix4x4f projection = PerspectiveView();
    Plane planes[6];
    // The order matters to callers: index 4 is the near plane and index 5 the far plane. Normals
    // have unit length, so plane values can be read as distances.
    ExtractProjectionPlanes(projection, planes);
    for (const Plane& plane : planes)
        EXPECT_NEAR(1.0f, Magnitude(plane.normal), 1e-5f);
    // The camera looks down -z: the near plane faces away from the camera.
    EXPECT_NEAR(-1.0f, planes[4].normal.z, 1e-5f);
    // Together with the normal this describes -z - 0.5 >= 0, so points with z at or below -0.5 are
    // on the inner side.
    EXPECT_NEAR(-0.5f, planes[4].d, 1e-4f);
    EXPECT_NEAR(50.0f, planes[5].d, 1e-3f);

    // The three boxes lie between near and far, behind the camera, and past the far plane at z =
    // -50.
    EXPECT_TRUE(IntersectAABBFrustum(AABB(Vector3f(0, 0, -10), Vector3f(1, 1, 1)), planes));
    EXPECT_FALSE(IntersectAABBFrustum(AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)), planes));
    EXPECT_FALSE(IntersectAABBFrustum(AABB(Vector3f(0, 0, -60), Vector3f(1, 1, 1)), planes));

    Matrix4x4f clipToWorld;
    // A perspective matrix has a w row that depends on z, so it needs the full inverse rather than
    // one for affine matrices.
    ASSERT_TRUE(InvertMatrix4x4Full(projection, clipToWorld));
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(clipToWorld, corners);
    // Corner 0 is the lower left of the near face, corner 2 its upper right, and corner 6 lies on
    // the far face. The slicing and sphere helpers receive the corners in this order.
    EXPECT_NEAR(-0.5f, corners[0].z, 1e-4f);
    EXPECT_NEAR(-50.0f, corners[6].z, 1e-2f);
    EXPECT_LT(corners[0].x, 0.0f);
    EXPECT_LT(corners[0].y, 0.0f);
    EXPECT_GT(corners[2].x, 0.0f);
    EXPECT_GT(corners[2].y, 0.0f);
    for (const Vector3f& corner : corners)
        EXPECT_NEAR(0.0f, CalculatePointOutsideDistance(corner, planes, 6), 1e-3f);
    // Two units past the far plane at -50.
    EXPECT_NEAR(2.0f, CalculatePointOutsideDistance(Vector3f(0, 0, -52), planes, 6), 1e-3f);

    // A matrix whose w row vanishes at a corner puts that corner at the origin.
    Matrix4x4f flat;
    // The rest of the matrix stays identity. Corner 0 and corner 4 share x = y = -1, so w is zero
    // for both; corner 2 has w = 2, which turns (1, 1, -1) into (0.5, 0.5, -0.5).
    flat.Get(3, 0) = 0.5f;
    flat.Get(3, 1) = 0.5f;
    flat.Get(3, 2) = 0.0f;
    flat.Get(3, 3) = 1.0f; // w = 0.5x + 0.5y + 1: zero at (-1, -1)
    GetFrustumCornersFromMatrix(flat, corners);
    EXPECT_EQ(Vector3f(0, 0, 0), corners[0]);
    EXPECT_EQ(Vector3f(0, 0, 0), corners[4]);
    ExpectNear(Vector3f(0.5f, 0.5f, -0.5f), corners[2]);

    Vector3f sliced[8];
    // Fractions 0 and 1 must return the input corners exactly, which is why the comparison has no
    // tolerance.
    InterpolateFrustumCorners(corners, 0.0f, 1.0f, sliced);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], sliced[i]);
}

TEST(Intersection, TestPlanesAABBTakesTheLowPlanesAndRefusesCountsAboveThirtyOne)
{
    // Forty entries, so that the largest count tried below stays within the array.
    Plane planes[40];
    for (Plane& plane : planes)
        plane = Plane(Vector3f(1, 0, 0), 0.0f);   // x >= 0
    planes[3] = Plane(Vector3f(-1, 0, 0), -5.0f); // x <= -5: rejects the box
    const AABB box(Vector3f(1, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));

    // A count of 3 covers planes 0 to 2 and never looks at the rejecting plane 3; a count of 4
    // does. With no planes nothing can reject the box, so the answer is true.
    EXPECT_TRUE(GeometryUtility::TestPlanesAABB(planes, 3, box));
    EXPECT_FALSE(GeometryUtility::TestPlanesAABB(planes, 4, box));
    EXPECT_TRUE(GeometryUtility::TestPlanesAABB(planes, 0, box));
    EXPECT_TRUE(IntersectAABBPlanesMasked(box, planes, 0xFFFFFFF7u)); // every bit but plane 3, through bit 31
    EXPECT_FALSE(IntersectAABBPlanesMasked(box, planes, 1u << 3));
    // Moves the rejecting plane to index 30, the last one a count of 31 can reach.
    planes[3] = planes[0];
    planes[30] = Plane(Vector3f(-1, 0, 0), -5.0f);
    EXPECT_FALSE(GeometryUtility::TestPlanesAABB(planes, 31, box));
    EXPECT_TRUE(GeometryUtility::TestPlanesAABB(planes, 30, box));

    for (int count : {32, 40, -1})
    {
        LogCapture log;
        // Plane 30 would reject this box for 32 and 40 anyway, so the logged message is what shows
        // the refusal. A refused count also answers false, unlike a count of 0.
        EXPECT_FALSE(GeometryUtility::TestPlanesAABB(planes, count, box));
        ASSERT_EQ(1u, log.Logs().size());
        EXPECT_NE(std::string::npos, log.Logs()[0].text.find("at most 31 planes")) << log.Logs()[0].text;
    }
}

TEST(Intersection, PlaneBlocksAgreeWithTheScalarTests)
{
    // A fixed seed makes a failing round repeatable.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int round = 0; round < 200; ++round)
    {
        // Runs through 1 to 9, which covers full blocks of four as well as partly filled ones.
        const int count = 1 + round % 9;
        Plane planes[9];
        for (int i = 0; i < count; ++i)
            planes[i] = Plane(Normalize(Vector3f(unit(random), unit(random), unit(random))), unit(random) * 2.0f);
        TransposedPlanes blocks[3];
        const int padded = TransposePlanes(planes, count, blocks);
        // The count is rounded up to a multiple of four: 5 gives 8, and 9 gives 12, the most that
        // three blocks can hold.
        ASSERT_EQ((count + 3) / 4 * 4, padded);
        // The spare places repeat the last plane, which cannot change the verdict. With 5 planes,
        // place 3 of block 1 holds plane 4 again.
        EXPECT_EQ(planes[count - 1].d, blocks[(padded - 1) / 4].d[3]);

        const AABB box(Vector3f(unit(random), unit(random), unit(random)) * 3.0f,
                       Vector3f(std::fabs(unit(random)), std::fabs(unit(random)), std::fabs(unit(random))));
        EXPECT_EQ(IntersectAABBPlanes(box, planes, count), IntersectAABBPlanesSIMD(box, blocks, padded));
        const Sphere sphere(box.m_Center, box.m_Extent.x);
        bool sphereInside = true;
        // The reference answer: a sphere is out once its centre is farther than the radius behind
        // some plane, so a sphere that just touches stays in.
        for (int i = 0; i < count; ++i)
            sphereInside = sphereInside && !(planes[i].GetDistanceToPoint(sphere.center) < -sphere.radius);
        EXPECT_EQ(sphereInside, IntersectSpherePlanesSIMD(sphere, blocks, padded));
    }
    // With a count of 0 neither pointer is needed.
    EXPECT_EQ(0, TransposePlanes(nullptr, 0, nullptr));
}

TEST(Intersection, SpheresOfFrustumSlicesHoldTheirCorners)
{
    const Matrix4x4f projection = PerspectiveView();
    Matrix4x4f clipToWorld;
    ASSERT_TRUE(InvertMatrix4x4Full(projection, clipToWorld));
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(clipToWorld, corners);
    for (float depth : {0.01f, 0.3f, 1.0f})
    {
        Vector3f slice[8];
        // The slice runs from the near face to the given fraction of the depth, so 1.0 is the
        // whole frustum and 0.01 a thin piece at the front.
        InterpolateFrustumCorners(corners, 0.0f, depth, slice);
        const Sphere sphere = CalculateFrustumSliceSphere(slice);
        // The relative part of the tolerance serves the large slices, whose radius runs to tens of
        // units; the absolute part serves the small ones.
        for (const Vector3f& corner : slice)
            EXPECT_LE(Magnitude(corner - sphere.center), sphere.radius * 1.0001f + 1e-4f) << depth;
    }

    // Four points that do not share a plane fix one sphere. Each of these lies 2 away from (1, 2,
    // 3).
    const Sphere unit =
        CalculateCircumsphere(Vector3f(1, 2, 3) + Vector3f(2, 0, 0), Vector3f(1, 2, 3) + Vector3f(0, 2, 0),
                              Vector3f(1, 2, 3) + Vector3f(0, 0, -2), Vector3f(1, 2, 3) + Vector3f(-2, 0, 0));
    ExpectNear(Vector3f(1, 2, 3), unit.center);
    EXPECT_NEAR(2.0f, unit.radius, 1e-3f);

    Vector3f pyramid[5];
    Matrix4x4f apex;
    apex.SetTranslate(Vector3f(0, 1, 0));
    CalculatePyramidPoints(4.0f, 2.0f, apex, pyramid);
    EXPECT_EQ(Vector3f(0, 1, 0), pyramid[0]);
    // With the tip at (0, 1, 0), the base lies 4 along +z and reaches 2 to each side: x is -2, and
    // y runs from 1 - 2 to 1 + 2.
    EXPECT_EQ(Vector3f(-2, -1, 4), pyramid[1]);
    EXPECT_EQ(Vector3f(-2, 3, 4), pyramid[4]);
    EXPECT_FLOAT_EQ(2.0f, TriangleArea(Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)));
}

TEST(Intersection, TransformedSphereTestMatchesTheWorldBox)
{
    const AABB local(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    Matrix4x4f uniform;
    // The world box spans 8 to 12 on x, so a sphere centred at 13 is 1 away: radius 1.1 reaches it
    // and 0.9 does not.
    uniform.SetTRS(Vector3f(10, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
    EXPECT_TRUE(
        IntersectSphereTransformedAABB(local, uniform, kUniformScaleTransform, Sphere(Vector3f(13, 0, 0), 1.1f)));
    EXPECT_FALSE(
        IntersectSphereTransformedAABB(local, uniform, kUniformScaleTransform, Sphere(Vector3f(13, 0, 0), 0.9f)));

    Matrix4x4f stretched;
    // The world box spans -4 to 4 on x but stays -1 to 1 on y. The first sphere is 0.5 from its
    // face, the second 1.5.
    stretched.SetTRS(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(4, 1, 1));
    EXPECT_TRUE(IntersectSphereTransformedAABB(local, stretched, kNonUniformScaleTransform,
                                               Sphere(Vector3f(4.5f, 0, 0), 0.6f)));
    EXPECT_FALSE(IntersectSphereTransformedAABB(local, stretched, kNonUniformScaleTransform,
                                                Sphere(Vector3f(0, 2.5f, 0), 1.4f)));

    Matrix4x4f sheared; // x' = x + y
    // The top face y = 1 now covers x from 0 to 2, so (0, 1, 0) is the nearest point to the sphere
    // centre, 0.5 away.
    sheared.Get(0, 1) = 1.0f;
    EXPECT_TRUE(
        IntersectSphereTransformedAABB(local, sheared, kNonUniformScaleTransform, Sphere(Vector3f(0, 1.5f, 0), 0.6f)));
    EXPECT_FALSE(
        IntersectSphereTransformedAABB(local, sheared, kNonUniformScaleTransform, Sphere(Vector3f(0, 1.5f, 0), 0.4f)));
}

TEST(Intersection, PolygonClipping)
{
    const Vector3f square[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    // The counts are 8-bit, so 256 entries hold whatever count can be returned.
    Vector3f out[256], caps[256];
    uint8_t outCount = 0, capCount = 0;
    // Keeps the half with x >= 0: two original corners and two new points where the plane cuts the
    // edges. Those two cuts are also the cap points.
    ASSERT_TRUE(ClipPolygonAgainstPlane(square, 4, Plane(Vector3f(1, 0, 0), 0.0f), out, outCount, caps, capCount));
    ASSERT_EQ(4, outCount);
    EXPECT_EQ(2, capCount);
    for (int i = 0; i < outCount; ++i)
        EXPECT_GE(out[i].x, 0.0f);
    EXPECT_FALSE(ClipPolygonAgainstPlane(square, 4, Plane(Vector3f(1, 0, 0), -2.0f), out, outCount, caps, capCount));
    EXPECT_EQ(0, outCount);
    // This plane would keep everything, yet two points are no polygon, so the call is refused.
    EXPECT_FALSE(ClipPolygonAgainstPlane(square, 2, Plane(Vector3f(1, 0, 0), 5.0f), out, outCount, caps, capCount));

    // Projected bounds: x and y clamp to [-1, 1], z does not.
    const Matrix4x4f projection = PerspectiveView();
    Plane planes[6];
    ExtractProjectionPlanes(projection, planes);
    // The first two points lie between the camera and the near plane, so the polygon has to be cut
    // at planes[4] before it is projected.
    const Vector3f wide[4] = {Vector3f(-100, -100, -0.2f), Vector3f(100, -100, -0.2f), Vector3f(100, 100, -100),
                              Vector3f(-100, 100, -100)};
    const uint8_t counts[1] = {4};
    MinMaxAABB bounds;
    CalculateProjectedPolygonBounds(wide, counts, 1, planes[4], projection, bounds);
    EXPECT_EQ(-1.0f, bounds.m_Min.x);
    EXPECT_EQ(-1.0f, bounds.m_Min.y);
    EXPECT_EQ(1.0f, bounds.m_Max.x);
    EXPECT_EQ(1.0f, bounds.m_Max.y);
    // At z = -100 the projected depth is about 1.01, which shows that z is left unclamped.
    EXPECT_GT(bounds.m_Max.z, 1.0f); // beyond the far plane
}

TEST(Intersection, ClippedFrustumPointsStayInTheBox)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(-4, 4, -4, 4, 0, 8); // a box from (-4, -4, 0) to (4, 4, -8)
    Matrix4x4f clipToWorld;
    ASSERT_TRUE(InvertMatrix4x4Full(ortho, clipToWorld));
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(clipToWorld, corners);

    // Narrower than the frustum on x and y, but deeper: the two overlap just between z = -8 and z
    // = -6.
    const MinMaxAABB box(Vector3f(-2, -2, -20), Vector3f(2, 2, -6));
    dynamic_array<Vector3f> points;
    CalculateClippedFrustumPoints(corners, Vector3f(0, 0, -1), box, points);
    ASSERT_FALSE(points.empty());
    bool reachedBack = false;
    for (const Vector3f& p : points)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_GE(p[axis], box.m_Min[axis] - 1e-4f);
            EXPECT_LE(p[axis], box.m_Max[axis] + 1e-4f);
        }
        // The box goes down to -20, so this limit comes from the frustum's far end.
        EXPECT_GE(p.z, -8.0f - 1e-4f);
        reachedBack = reachedBack || std::fabs(p.z + 6.0f) < 1e-4f;
    }
    EXPECT_TRUE(reachedBack); // exit points pushed back to the box's z max

    dynamic_array<Vector3f> none;
    CalculateClippedFrustumPoints(corners, Vector3f(0, 0, -1), MinMaxAABB(Vector3f(10, 10, 10), Vector3f(11, 11, 11)),
                                  none);
    EXPECT_TRUE(none.empty());

    Vector3f exit;
    // The ray starts inside the box and leaves through its z max. The second ray runs parallel to
    // that axis at x = 5, outside the box, and never enters it.
    ASSERT_TRUE(CalculateRayExitPoint(Vector3f(0, 0, -10), Vector3f(0, 0, 1), box, exit));
    ExpectNear(Vector3f(0, 0, -6), exit);
    EXPECT_FALSE(CalculateRayExitPoint(Vector3f(5, 0, -10), Vector3f(0, 0, 1), box, exit));
}
