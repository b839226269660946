/*
 * Transforms bounding boxes and tests or clips boxes, spheres, rays, polygons and frustums against
 * one another. In the plane tests and the clipper, planes face inwards: a negative
 * normal-dot-point plus d means outside, and a volume is rejected when it lies wholly behind one
 * plane. The box and sphere plane tests also have four-lane forms, which take blocks laid out by
 * TransposePlanes. Frustum corners travel in one fixed order, four at clip z -1 and then four at
 * +1, which the interpolation, slice sphere and clipping functions index directly. No state is
 * kept between calls.
 */
#include "Runtime/Meshes/Intersection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <xmmintrin.h>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Vector4.h"

namespace
{
Vector3f AbsVector(const Vector3f& v)
{
    return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}

// extents' = abs(R) * extents, R's elements taken one by one.
Vector3f AbsRotateExtents(const Matrix3x3f& r, const Vector3f& e)
{
    Vector3f out;
    for (int row = 0; row < 3; ++row)
    {
        out[row] = std::fabs(r.Get(row, 0)) * e.x + std::fabs(r.Get(row, 1)) * e.y + std::fabs(r.Get(row, 2)) * e.z;
    }
    return out;
}

// M * (x, y, z, 1) divided by w; the origin when |w| <= 1e-7.
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    const float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(x / w, y / w, z / w);
}

// Dot(|n|, extent) is how far the box reaches along the normal, so the sum is the signed distance
// of its most inward corner. With normal (1, 0, 0), d = 0, centre x -3 and extent 2 it is -1:
// outside. A box that just touches the plane gives 0 and is kept.
bool IsOutside(const AABB& box, const Plane& plane)
{
    return Dot(AbsVector(plane.normal), box.m_Extent) + Dot(plane.normal, box.m_Center) + plane.d < 0.0f;
}
} // namespace

// Moves the centre as a point and sends the extent through the absolute values of the 3x3 part,
// which gives the largest reach on each axis without visiting the corners. A 90 degree turn about
// z swaps the x and y extents; without the absolute values an extent could come out negative.
// Meant for affine matrices.
AABB TransformAABB(const AABB& box, const Matrix4x4f& m)
{
    Vector3f extent;
    for (int row = 0; row < 3; ++row)
    {
        extent[row] = std::fabs(m.Get(row, 0)) * box.m_Extent.x + std::fabs(m.Get(row, 1)) * box.m_Extent.y +
                      std::fabs(m.Get(row, 2)) * box.m_Extent.z;
    }
    return AABB(m.MultiplyPoint3(box.m_Center), extent);
}

AABB TransformAABBByCorners(const AABB& box, const Matrix4x4f& m)
{
    return TransformMinMaxAABB(MinMaxAABB(box), m).ToAABB();
}

// The three low bits of i pick min or max on x, y and z, so 0 to 7 visit each corner once; i = 5
// is (max x, min y, max z). The result grows from a default-constructed MinMaxAABB, which has to
// start out empty.
MinMaxAABB TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& m)
{
    MinMaxAABB out;
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f corner((i & 1) ? box.m_Max.x : box.m_Min.x, (i & 2) ? box.m_Max.y : box.m_Min.y,
                              (i & 4) ? box.m_Max.z : box.m_Min.z);
        out.Encapsulate(m.MultiplyPoint3(corner));
    }
    return out;
}

AABB TransformAABBByRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(rotation, r);
    return AABB(position + r.MultiplyVector3(box.m_Center), AbsRotateExtents(r, box.m_Extent));
}

// Undoes the translation first and the rotation second, the reverse of TransformAABBByRotation.
// The conjugate is the inverse only for a unit quaternion, so the rotation must be normalized. The
// result encloses the turned box and is generally larger than it, so a round trip does not restore
// the original extents.
AABB InverseRotateAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(Conjugate(rotation), r);
    return AABB(r.MultiplyVector3(box.m_Center - position), AbsRotateExtents(r, box.m_Extent));
}

// With no points the result is an infinite box at the origin rather than an empty one. A matrix
// within 1e-5 of identity is skipped, and the points are then taken exactly as given.
AABB GeometryUtility::CalculateBounds(const Vector3f* points, int count, const Matrix4x4f& m)
{
    if (points == nullptr || count <= 0)
    {
        const float inf = std::numeric_limits<float>::infinity();
        return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(inf, inf, inf));
    }
    MinMaxAABB bounds;
    const bool identity = m.IsIdentity(1e-5f);
    for (int i = 0; i < count; ++i)
        bounds.Encapsulate(identity ? points[i] : m.MultiplyPoint3(points[i]));
    return bounds.ToAABB();
}

bool GeometryUtility::TestPlanesAABB(const Plane* planes, int count, const AABB& box)
{
    // The mask has one bit per plane: a count of 32 or more has no mask.
    ORVEX_ERROR_RETURN(count >= 0 && count <= kMaxMaskedPlaneCount, false,
                       "TestPlanesAABB takes at most %d planes, got %d.", kMaxMaskedPlaneCount, count);
    // One bit per plane from bit 0 up: 3 planes give 7. A count of 0 gives an empty mask, for
    // which the masked test returns true.
    const uint32_t mask = count == kFrustumPlaneCount ? 63u : (1u << count) - 1u;
    return IntersectAABBPlanesMasked(box, planes, mask);
}

// Strict, so boxes that only touch do not intersect: centres 0 and 2 with extents 1 and 1 compare
// 2 < 2. The inclusive form accepts that case. Both use a negated comparison, so a NaN on any axis
// gives false.
bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!(std::fabs(b.m_Center[axis] - a.m_Center[axis]) < a.m_Extent[axis] + b.m_Extent[axis]))
            return false;
    }
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!(std::fabs(b.m_Center[axis] - a.m_Center[axis]) <= a.m_Extent[axis] + b.m_Extent[axis]))
            return false;
    }
    return true;
}

// Looks for an axis with a gap between the intervals. Shared faces count as overlap, so the
// intersection computed below can have zero thickness.
bool TestMinMaxAABBOverlap(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (a.m_Min[axis] > b.m_Max[axis] || b.m_Min[axis] > a.m_Max[axis])
            return false;
    }
    return true;
}

// The output is untouched when the boxes do not overlap and may be null when only the answer is
// wanted. It may also be a or b itself, as each bound is read before it is overwritten and not
// read again.
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB* outIntersection)
{
    if (!TestMinMaxAABBOverlap(a, b))
        return false;
    if (outIntersection != nullptr)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            outIntersection->m_Min[axis] = std::max(a.m_Min[axis], b.m_Min[axis]);
            outIntersection->m_Max[axis] = std::min(a.m_Max[axis], b.m_Max[axis]);
        }
    }
    return true;
}

bool IsContainedInAABB(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!(outerMin[axis] <= innerMin[axis] && innerMax[axis] <= outerMax[axis]))
            return false;
    }
    return true;
}

// Compares squared lengths to avoid a square root. The comparison is strict: a sphere that just
// touches the box misses, and one of radius 0 never hits, even from inside.
bool IntersectSphereAABB(const AABB& box, const Sphere& sphere)
{
    return CalculateSqrDistance(sphere.center, box) < sphere.radius * sphere.radius;
}

// Without non-uniform scale the sphere is brought into the box's local space, where it remains a
// sphere. With it the sphere would become an ellipsoid, so the test stays in world space and
// measures gaps along the box's face normals. The flags are trusted to describe m.
bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& m, int scaleFlags, const Sphere& sphere)
{
    if ((scaleFlags & kNonUniformScaleTransform) == 0)
    {
        float s = 1.0f;
        if (scaleFlags & kUniformScaleTransform)
            s = 1.0f / Magnitude(m.GetAxisX());
        const Vector3f offset = sphere.center - m.GetPosition();
        const Vector3f rotated(Dot(m.GetAxisX(), offset), Dot(m.GetAxisY(), offset), Dot(m.GetAxisZ(), offset));
        // Each dot product carries the scale once from the axis and once from the offset, hence s
        // twice. At scale 2 a centre 5 units along X gives 10, and 10 * 0.25 = 2.5 is the local
        // position. The radius carries the scale once and takes s once.
        const Vector3f localCenter = rotated * (s * s);
        const float localRadius = s * sphere.radius;
        return CalculateSqrDistance(localCenter, localBox) < localRadius * localRadius;
    }

    const Vector3f delta = sphere.center - m.MultiplyPoint3(localBox.m_Center);
    const float sqrRadius = sphere.radius * sphere.radius;
    // A box centre within the sphere settles the answer before the costlier axis work.
    if (sqrRadius > SqrMagnitude(delta))
        return true;

    Vector3f axes[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
    float lengths[3];
    for (int i = 0; i < 3; ++i)
    {
        lengths[i] = Magnitude(axes[i]);
        // A zero-length axis is left as zero. Its gap then comes out as 0, so a flattened axis
        // cannot rule the sphere out.
        if (lengths[i] > 0.0f)
            axes[i] = axes[i] / lengths[i];
    }
    const float skew = std::max(std::fabs(Dot(axes[0], axes[1])),
                                std::max(std::fabs(Dot(axes[0], axes[2])), std::fabs(Dot(axes[1], axes[2]))));
    const bool orthogonal = skew <= 0.0001f;

    Vector3f normals[3] = {axes[0], axes[1], axes[2]};
    if (!orthogonal)
    {
        Matrix4x4f basis = m;
        basis[12] = basis[13] = basis[14] = 0.0f;
        Matrix4x4f inverse;
        InvertMatrix3x4(basis, inverse);
        // The columns of the inverse transpose are perpendicular to the faces of a skewed box,
        // which its own edge axes no longer are.
        inverse.Transpose();
        const Vector3f columns[3] = {inverse.GetAxisX(), inverse.GetAxisY(), inverse.GetAxisZ()};
        for (int i = 0; i < 3; ++i)
        {
            const float length = Magnitude(columns[i]);
            normals[i] = length > 1e-5f ? columns[i] / length : Vector3f(0.0f, 0.0f, 0.0f);
        }
    }

    float gaps[3];
    const Vector3f columns[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
    for (int i = 0; i < 3; ++i)
    {
        // For a skewed box, each normal is perpendicular to the other two columns, so its own
        // column alone sets the half width along it.
        const float half = orthogonal ? lengths[i] * localBox.m_Extent[i]
                                      : std::fabs(Dot(normals[i], columns[i]) * localBox.m_Extent[i]);
        gaps[i] = std::max(0.0f, std::fabs(Dot(normals[i], delta)) - std::fabs(half));
    }
    // Perpendicular gaps combine by Pythagoras: gaps 3, 4 and 0 are a distance of 5.
    if (orthogonal)
        return gaps[0] * gaps[0] + gaps[1] * gaps[1] + gaps[2] * gaps[2] < sqrRadius;
    // Skewed normals are not perpendicular, so the gaps cannot be summed as squares. The largest
    // one is a lower bound on the real distance: the test misses no contact, but may accept a
    // sphere close to an edge or corner.
    return std::max(gaps[0], std::max(gaps[1], gaps[2])) < sphere.radius;
}

// Among the planes the point is behind, picks the one it is closest to. Signed distances 3, -5 and
// -2 give 2; a point behind none of them, or an empty plane list, gives 0.
float CalculatePointOutsideDistance(const Vector3f& point, const Plane* planes, int count)
{
    float closest = -std::numeric_limits<float>::infinity();
    bool outside = false;
    for (int i = 0; i < count; ++i)
    {
        const float distance = planes[i].GetDistanceToPoint(point);
        if (distance < 0.0f && distance > closest)
        {
            closest = distance;
            outside = true;
        }
    }
    return outside ? -closest : 0.0f;
}

// Solves for the barycentric weights u and v and the ray parameter t, leaving as soon as one is
// out of range. Both sides of the triangle are hit, because only the size of det is tested, and
// points on an edge count. t is in multiples of the direction's length, so it is a distance only
// for a unit direction. outT is written on a hit only.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* outT)
{
    const Vector3f edge1 = b - a;
    const Vector3f edge2 = c - a;
    const Vector3f p = Cross(ray.m_Direction, edge2);
    const float det = Dot(edge1, p);
    if (std::fabs(det) < 1e-6f)
        return false;
    const float invDet = 1.0f / det;
    const Vector3f s = ray.m_Origin - a;
    const float u = Dot(s, p) * invDet;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, edge1);
    const float v = Dot(ray.m_Direction, q) * invDet;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = Dot(edge2, q) * invDet;
    if (t < 0.0f)
        return false;
    if (outT != nullptr)
        *outT = t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return IntersectRayTriangle(ray, a, b, c, nullptr);
}

// Unlike the triangle test, this writes outT even when it returns false for a plane at or behind
// the origin; only the near-parallel case leaves it alone.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* outT)
{
    const float denominator = Dot(ray.m_Direction, plane.normal);
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    const float t = (-Dot(ray.m_Origin, plane.normal) - plane.d) / denominator;
    if (outT != nullptr)
        *outT = t;
    return t > 0.0f;
}

// a-b is a bounded segment, c-d an unbounded line. Crossing a + s * segment = c + t * line with
// line removes t and leaves s. For a = (0, 0), b = (4, 0), c = (1, -1), d = (1, 1), s = 2 / 8 =
// 0.25 and the point is (1, 0). Parallel input returns false without writing outPoint.
bool IntersectSegmentLine2D(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d,
                            Vector2f& outPoint)
{
    const auto cross = [](const Vector2f& u, const Vector2f& v) { return u.x * v.y - u.y * v.x; };
    const Vector2f segment = b - a;
    const Vector2f line = d - c;
    const float denominator = cross(segment, line);
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    const float s = cross(c - a, line) / denominator;
    // The small tolerance keeps hits at the segment's ends despite rounding, so outPoint can lie
    // slightly beyond a or b.
    if (s < -0.00001f || s > 1.00001f)
        return false;
    outPoint = a + segment * s;
    return true;
}

// Narrows the range of t slab by slab and returns the point at its upper end, where the ray leaves
// the box, even if it starts outside. From the centre of a box spanning -1 to 1 along +x, tMax
// becomes 1.
bool CalculateRayExitPoint(const Vector3f& origin, const Vector3f& direction, const MinMaxAABB& box, Vector3f& outPoint)
{
    float tMin = 0.0f;
    float tMax = 1e30f;
    // Each face is the condition p * t <= q. A negative p raises the lower end of the range, a
    // positive p lowers the upper end; for p near 0 the ray runs parallel to the face and only the
    // sign of q matters. False means that the range became empty.
    const auto clip = [&](float p, float q)
    {
        if (p < -1e-10f)
        {
            const float t = q / p;
            if (t > tMax)
                return false;
            tMin = std::max(tMin, t);
        }
        else if (p > 1e-10f)
        {
            const float t = q / p;
            if (t < tMin)
                return false;
            tMax = std::min(tMax, t);
        }
        else if (q < 0.0f)
        {
            return false;
        }
        return true;
    };
    for (int axis = 2; axis >= 0; --axis)
    {
        if (!clip(-direction[axis], origin[axis] - box.m_Min[axis]) ||
            !clip(direction[axis], box.m_Max[axis] - origin[axis]))
        {
            return false;
        }
    }
    if (tMax < 0.0f)
        return false;
    outPoint = origin + direction * tMax;
    return true;
}

float TriangleArea(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2)
{
    return Magnitude(Cross(p2 - p0, p1 - p0)) * 0.5f;
}

void ExtractProjectionPlanes(const Matrix4x4f& m, Plane outPlanes[6])
{
    Vector4f planes[6];
    ExtractProjectionPlaneVectors(m, planes);
    for (int i = 0; i < 6; ++i)
        outPlanes[i] = Plane(Vector3f(planes[i].x, planes[i].y, planes[i].z), planes[i].w);
}

// A box may pass although it lies outside the volume, as long as no single plane has it wholly
// behind. No planes means true.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (IsOutside(box, planes[i]))
            return false;
    }
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
{
    return IntersectAABBPlanes(box, planes, kFrustumPlaneCount);
}

bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask)
{
    // 64-bit walk, so that a mask with bit 31 set ends after plane 31.
    for (uint64_t bit = 1, i = 0; bit <= mask; bit <<= 1, ++i)
    {
        if ((mask & bit) != 0 && IsOutside(box, planes[i]))
            return false;
    }
    return true;
}

int TransposePlanes(const Plane* planes, int count, TransposedPlanes* outBlocks)
{
    if (count < 1)
        return 0;
    // Rounds up to whole blocks of four: 6 planes become 8, with the last plane repeated in lanes
    // 6 and 7. A repeat cannot change an answer, whereas unset lanes could. outBlocks needs room
    // for padded / 4 blocks, and the returned count is what the SIMD tests expect.
    const int padded = (count + 3) & ~3;
    for (int i = 0; i < padded; ++i)
    {
        const Plane& plane = planes[std::min(i, count - 1)];
        TransposedPlanes& block = outBlocks[i / 4];
        block.nx[i & 3] = plane.normal.x;
        block.ny[i & 3] = plane.normal.y;
        block.nz[i & 3] = plane.normal.z;
        block.d[i & 3] = plane.d;
    }
    return padded;
}

namespace
{
// The lanes of a block where the box lies wholly outside, summed in the
// scalar test's order so that both forms answer alike.
inline __m128 OutsideLanes(const TransposedPlanes& block, __m128 cx, __m128 cy, __m128 cz, __m128 ex, __m128 ey,
                           __m128 ez)
{
    // -0.0f has only the sign bit set, so andnot with it yields absolute values. The _mm_load_ps
    // reads below need the block arrays aligned to 16 bytes.
    const __m128 signMask = _mm_set1_ps(-0.0f);
    const __m128 nx = _mm_load_ps(block.nx), ny = _mm_load_ps(block.ny), nz = _mm_load_ps(block.nz);
    const __m128 radius =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_andnot_ps(signMask, nx), ex), _mm_mul_ps(_mm_andnot_ps(signMask, ny), ey)),
                   _mm_mul_ps(_mm_andnot_ps(signMask, nz), ez));
    const __m128 distance = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy)), _mm_mul_ps(nz, cz));
    return _mm_cmplt_ps(_mm_add_ps(_mm_add_ps(radius, distance), _mm_load_ps(block.d)), _mm_setzero_ps());
}
} // namespace

bool IntersectAABBPlanesSIMD(const AABB& box, const TransposedPlanes* blocks, int paddedCount)
{
    const __m128 cx = _mm_set1_ps(box.m_Center.x), cy = _mm_set1_ps(box.m_Center.y), cz = _mm_set1_ps(box.m_Center.z);
    const __m128 ex = _mm_set1_ps(box.m_Extent.x), ey = _mm_set1_ps(box.m_Extent.y), ez = _mm_set1_ps(box.m_Extent.z);
    // Two blocks (a frustum's six planes) per test, and the answer of the
    // last test returned without a branch: whether a box is outside is close
    // to random for culling, and a mispredicted branch costs more than a
    // second block.
    __m128 outside = _mm_setzero_ps();
    for (int i = 0; i < paddedCount; i += 8)
    {
        // Checks the previous pass, so longer plane lists can stop early; in the first pass
        // outside is still zero.
        if (_mm_movemask_ps(outside) != 0)
            return false;
        outside = OutsideLanes(blocks[i / 4], cx, cy, cz, ex, ey, ez);
        // An odd number of blocks leaves the last pass with one: a padded count of 12 tests blocks
        // 0 and 1, then 2 alone.
        if (i + 4 < paddedCount)
            outside = _mm_or_ps(outside, OutsideLanes(blocks[i / 4 + 1], cx, cy, cz, ex, ey, ez));
    }
    return _mm_movemask_ps(outside) == 0;
}

// Compacts indices in place and keeps their order. kept never passes i, so no unread entry is
// overwritten. With {4, 7, 9} and box 7 outside the array ends as {4, 9, 9} and 2 is returned;
// entries past the returned count are leftovers.
int KeepAABBsIntersectingPlanesSIMD(const AABB* boxes, int* indices, int count, const TransposedPlanes* blocks,
                                    int paddedCount)
{
    // Every index is written and the kept count advanced without a branch;
    // the test itself is inlined here, which halves its cost in a loop.
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const int index = indices[i];
        indices[kept] = index;
        kept += IntersectAABBPlanesSIMD(boxes[index], blocks, paddedCount) ? 1 : 0;
    }
    return kept;
}

// Rejects when the centre is more than a radius behind some plane, so touching spheres are kept.
// The normals must have unit length, or the sums are not distances comparable with the radius.
bool IntersectSpherePlanesSIMD(const Sphere& sphere, const TransposedPlanes* blocks, int paddedCount)
{
    const __m128 cx = _mm_set1_ps(sphere.center.x), cy = _mm_set1_ps(sphere.center.y);
    const __m128 cz = _mm_set1_ps(sphere.center.z), minusRadius = _mm_set1_ps(-sphere.radius);
    for (int i = 0; i < paddedCount; i += 4)
    {
        const TransposedPlanes& block = blocks[i / 4];
        __m128 distance =
            _mm_add_ps(_mm_mul_ps(_mm_load_ps(block.nx), cx),
                       _mm_add_ps(_mm_mul_ps(_mm_load_ps(block.ny), cy), _mm_mul_ps(_mm_load_ps(block.nz), cz)));
        distance = _mm_add_ps(distance, _mm_load_ps(block.d));
        if (_mm_movemask_ps(_mm_cmplt_ps(distance, minusRadius)) != 0)
            return false;
    }
    return true;
}

void GetFrustumCornersFromMatrix(const Matrix4x4f& clipToWorld, Vector3f outCorners[8])
{
    // Walks round the rectangle, so corner i + 4 is corner i at the other depth.
    // InterpolateFrustumCorners and the face table of CalculateClippedFrustumPoints depend on this
    // order.
    static const float kSigns[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f clip(kSigns[i & 3][0], kSigns[i & 3][1], i < 4 ? -1.0f : 1.0f);
        outCorners[i] = ProjectPoint(clipToWorld, clip);
    }
}

// Cuts a slice out of the frustum: a places the first four corners and b the last four along the
// edges, 0 being the near end and 1 the far end.
void InterpolateFrustumCorners(const Vector3f corners[8], float a, float b, Vector3f outCorners[8])
{
    const auto lerp = [](const Vector3f& nearPoint, const Vector3f& farPoint, float f)
    {
        return Vector3f(f * farPoint.x + (1.0f - f) * nearPoint.x, f * farPoint.y + (1.0f - f) * nearPoint.y,
                        f * farPoint.z + (1.0f - f) * nearPoint.z);
    };
    // Collected in a local array first, so that outCorners may be the same array as corners.
    Vector3f result[8];
    for (int i = 0; i < 4; ++i)
    {
        result[i] = lerp(corners[i], corners[i + 4], a);
        result[i + 4] = lerp(corners[i], corners[i + 4], b);
    }
    for (int i = 0; i < 8; ++i)
        outCorners[i] = result[i];
}

Sphere CalculateFrustumSliceSphere(const Vector3f corners[8])
{
    const Vector3f& n0 = corners[0];
    const Vector3f& n3 = corners[3];
    const Vector3f& f5 = corners[5];
    const Vector3f& f7 = corners[7];

    // Corners 5 and 7 are diagonally opposite, so a sphere enclosing both cannot be smaller than
    // this one. If the near corners also fit, it is the answer.
    Vector3f center = (f5 + f7) * 0.5f;
    float sqrRadius = SqrMagnitude(f5 - center);
    if (SqrMagnitude(n0 - center) <= sqrRadius && SqrMagnitude(n3 - center) <= sqrRadius)
        return Sphere(center, std::sqrt(sqrRadius));

    center = (n0 + n3) * 0.5f;
    sqrRadius = SqrMagnitude(n0 - center);
    if (SqrMagnitude(f5 - center) <= sqrRadius && SqrMagnitude(f7 - center) <= sqrRadius)
        return Sphere(center, std::sqrt(sqrRadius));

    // For a frustum symmetric about its axis, the sphere through these four corners passes through
    // the other four as well.
    return CalculateCircumsphere(n0, n3, f5, f7);
}

// Builds the sphere equation from 4x4 determinants of the coordinates, their squared lengths and a
// column of ones. The points must not lie in one plane: a is then 0 and the divisions give no
// finite sphere. For (1, 0, 0), (-1, 0, 0), (0, 1, 0) and (0, 0, 1) the centre is the origin and c
// / a is -1, hence radius 1.
Sphere CalculateCircumsphere(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector3f& p3)
{
    const Vector3f p[4] = {p0, p1, p2, p3};
    float r2[4];
    for (int i = 0; i < 4; ++i)
        r2[i] = SqrMagnitude(p[i]);
    // Each determinant over the four points as rows of the given columns.
    const auto det = [&](const auto& c0, const auto& c1, const auto& c2, const auto& c3)
    {
        Matrix4x4f m;
        for (int i = 0; i < 4; ++i)
        {
            m.Get(i, 0) = c0(i);
            m.Get(i, 1) = c1(i);
            m.Get(i, 2) = c2(i);
            m.Get(i, 3) = c3(i);
        }
        return m.GetDeterminant();
    };
    const auto x = [&](int i) { return p[i].x; };
    const auto y = [&](int i) { return p[i].y; };
    const auto z = [&](int i) { return p[i].z; };
    const auto one = [](int) { return 1.0f; };
    const auto r = [&](int i) { return r2[i]; };

    const float a = det(x, y, z, one);
    const float dx = det(r, y, z, one);
    const float dy = -det(r, x, z, one);
    const float dz = det(r, x, y, one);
    const float c = det(r, x, y, z);
    const Vector3f center(0.5f * dx / a, 0.5f * dy / a, 0.5f * dz / a);
    return Sphere(center, std::sqrt(SqrMagnitude(center) - c / a));
}

// Writes the apex, then the base corners in order round the base. The base lies at distance along
// the matrix's z axis and is 2 * distance / divisor wide: distance 10 and divisor 2 give corners
// at -5 and 5.
void CalculatePyramidPoints(float distance, float divisor, const Matrix4x4f& apex, Vector3f outPoints[5])
{
    const float h = distance / divisor;
    outPoints[0] = apex.GetPosition();
    outPoints[1] = apex.MultiplyPoint3(Vector3f(-h, -h, distance));
    outPoints[2] = apex.MultiplyPoint3(Vector3f(h, -h, distance));
    outPoints[3] = apex.MultiplyPoint3(Vector3f(h, h, distance));
    outPoints[4] = apex.MultiplyPoint3(Vector3f(-h, h, distance));
}

// Walks the edges and emits the end points that are inside plus the crossing points. A square from
// 0 to 2 cut to x >= 1 gives (1, 0), (2, 0), (2, 2), (1, 2), with (1, 0) and (1, 2) also in
// newPoints. outCount is reset here but newCount is not: crossings pile up over several calls, and
// the caller must zero it first. outPoints must not overlap points.
bool ClipPolygonAgainstPlane(const Vector3f* points, int count, const Plane& plane, Vector3f* outPoints,
                             uint8_t& outCount, Vector3f* newPoints, uint8_t& newCount)
{
    outCount = 0;
    if (count < 3)
        return false;
    // The counters are bytes and the buffers hold 256 points.
    ORVEX_ASSERT(count < kClipPolygonMaxPoints, "A clipped polygon holds at most 255 points, got %d", count);

    // A convex polygon gains at most one point; the byte counters stop at
    // 255 whatever the input.
    const auto emit = [&](const Vector3f& p)
    {
        ORVEX_ASSERT(outCount < kClipPolygonMaxPoints - 1, "Clipped polygon buffer full");
        if (outCount < kClipPolygonMaxPoints - 1)
            outPoints[outCount++] = p;
    };
    const auto intersect = [&](const Vector3f& from, const Vector3f& to)
    {
        const float denominator = Dot(plane.normal, to - from);
        // An edge almost parallel to the plane yields no crossing, which also avoids dividing by a
        // value near 0.
        if (std::fabs(denominator) <= 1e-6f)
            return;
        const float t = (-Dot(plane.normal, from) - plane.d) / denominator;
        if (t < 0.0f || t > 1.0f)
            return;
        const Vector3f p = from + (to - from) * t;
        emit(p);
        ORVEX_ASSERT(newCount < kClipPolygonMaxPoints - 1, "Clip cap buffer full");
        if (newCount < kClipPolygonMaxPoints - 1)
            newPoints[newCount++] = p;
    };

    for (int i = 0; i < count; ++i)
    {
        const int j = i + 1 == count ? 0 : i + 1;
        // A point exactly on the plane counts as inside.
        const bool inside = !(plane.GetDistanceToPoint(points[i]) < 0.0f);
        const bool nextInside = !(plane.GetDistanceToPoint(points[j]) < 0.0f);
        if (inside && nextInside)
        {
            emit(points[j]);
        }
        else if (inside)
        {
            intersect(points[i], points[j]);
        }
        else if (nextInside)
        {
            intersect(points[i], points[j]);
            emit(points[j]);
        }
    }
    return outCount > 0;
}

// Adds the visible part of each polygon to bounds, which the caller sets up. Clipping precedes the
// projection because dividing by a negative w would mirror a point to the wrong side. x and y are
// finally limited to -1 to 1, z is not.
void CalculateProjectedPolygonBounds(const Vector3f* points, const uint8_t* pointCounts, int polygonCount,
                                     const Plane& plane, const Matrix4x4f& viewProjection, MinMaxAABB& bounds)
{
    Vector3f clipped[kClipPolygonMaxPoints];
    Vector3f caps[kClipPolygonMaxPoints];
    for (int polygon = 0; polygon < polygonCount; ++polygon)
    {
        uint8_t clippedCount = 0;
        uint8_t capCount = 0;
        if (ClipPolygonAgainstPlane(points, pointCounts[polygon], plane, clipped, clippedCount, caps, capCount))
        {
            for (int i = 0; i < clippedCount; ++i)
                bounds.Encapsulate(ProjectPoint(viewProjection, clipped[i]));
        }
        // Advances past clipped-away polygons too, since the input is packed without gaps.
        points += pointCounts[polygon];
    }
    bounds.m_Min.x = std::max(bounds.m_Min.x, -1.0f);
    bounds.m_Min.y = std::max(bounds.m_Min.y, -1.0f);
    bounds.m_Max.x = std::min(bounds.m_Max.x, 1.0f);
    bounds.m_Max.y = std::min(bounds.m_Max.y, 1.0f);
}

// Cuts the frustum's six faces by the six sides of the box, then appends each remaining point and
// the place where a ray from it against direction leaves the box. Points shared by faces appear
// repeatedly, and existing elements of outPoints stay.
void CalculateClippedFrustumPoints(const Vector3f corners[8], const Vector3f& direction, const MinMaxAABB& box,
                                   dynamic_array<Vector3f>& outPoints)
{
    static const uint8_t kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4},
                                         {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    // Two buffers of 256 points, polygons packed one after the other with
    // their byte-sized counts.
    Vector3f buffers[2][kClipPolygonMaxPoints];
    uint8_t counts[2][kClipPolygonMaxPoints];
    int polygonCounts[2] = {0, 0};
    int current = 0;
    int used = 0;
    for (int face = 0; face < 6; ++face)
    {
        for (int k = 0; k < 4; ++k)
            buffers[0][used++] = corners[kFaces[face][k]];
        counts[0][face] = 4;
    }
    polygonCounts[0] = 6;

    // Normals point into the box. With m_Min.y = -2 the first plane has d = 2, so y = -3 gives -1
    // and is cut off.
    const Plane planes[6] = {Plane(Vector3f(0, 1, 0), -box.m_Min.y), Plane(Vector3f(0, -1, 0), box.m_Max.y),
                             Plane(Vector3f(1, 0, 0), -box.m_Min.x), Plane(Vector3f(-1, 0, 0), box.m_Max.x),
                             Plane(Vector3f(0, 0, 1), -box.m_Min.z), Plane(Vector3f(0, 0, -1), box.m_Max.z)};
    for (int p = 0; p < 6; ++p)
    {
        // The two buffers swap roles with each plane, so a clip never writes over the points it
        // reads.
        const int next = 1 - current;
        const Vector3f* source = buffers[current];
        int written = 0;
        int polygons = 0;
        Vector3f caps[kClipPolygonMaxPoints];
        uint8_t capCount = 0;
        for (int polygon = 0; polygon < polygonCounts[current]; ++polygon)
        {
            const uint8_t count = counts[current][polygon];
            uint8_t clippedCount = 0;
            ORVEX_ASSERT(written + count + 1 <= kClipPolygonMaxPoints, "Frustum clip buffer full");
            if (ClipPolygonAgainstPlane(source, count, planes[p], buffers[next] + written, clippedCount, caps,
                                        capCount))
            {
                written += clippedCount;
                counts[next][polygons++] = clippedCount;
            }
            source += count;
        }
        // The crossings made by this plane go on as one more polygon, to be cut by the later
        // planes. After the last plane they would only repeat points, since the clipper puts each
        // crossing into its polygon as well.
        if (p < 5 && capCount > 0)
        {
            ORVEX_ASSERT(written + capCount <= kClipPolygonMaxPoints, "Frustum clip buffer full");
            for (int i = 0; i < capCount; ++i)
                buffers[next][written + i] = caps[i];
            written += capCount;
            counts[next][polygons++] = capCount;
        }
        polygonCounts[next] = polygons;
        current = next;
    }

    if (polygonCounts[current] == 0)
        return;
    int total = 0;
    for (int polygon = 0; polygon < polygonCounts[current]; ++polygon)
        total += counts[current][polygon];
    outPoints.reserve(outPoints.size() + uint32_t(total) * 2);
    const Vector3f back = -direction;
    for (int i = 0; i < total; ++i)
    {
        const Vector3f& point = buffers[current][i];
        outPoints.push_back(point);
        Vector3f exit;
        if (CalculateRayExitPoint(point, back, box, exit))
            outPoints.push_back(exit);
    }
}
