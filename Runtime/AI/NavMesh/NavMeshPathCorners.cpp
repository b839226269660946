// The corners of the straight route through a corridor: a funnel over the
// portals between consecutive references, with a corner wherever the route
// enters or leaves an off-mesh link.

#include <cmath>

#include "Runtime/AI/NavGeometry.h"
#include "Runtime/AI/NavMesh/NavMeshQuery.h"

namespace orvex
{
namespace
{
// How near (squared, horizontal) a portal passes the apex to count as
// passing through it: a millimetre.
constexpr float kApexOnPortalSqr = 1e-6f;

// The point of segment l-r nearest to the line through p and w (the middle
// of l-r when they are parallel).
Vector3f PortalCrossing(const Vector3f& l, const Vector3f& r, const Vector3f& p, const Vector3f& w)
{
    const Vector3f u = r - l;
    const Vector3f v = w - p;
    const Vector3f d = p - l;
    const float denom = u.x * v.z - u.z * v.x;
    if (std::fabs(denom) < 1e-12f)
        return Lerp3(l, r, 0.5f);
    float s = (d.x * v.z - d.z * v.x) / denom;
    s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    return Lerp3(l, r, s);
}
} // namespace

NavMeshStatus NavMeshQuery::AppendOffMeshCorners(int s, int e, const Vector3f& w, const NavMeshPolyRef* path,
                                                 Vector3f* corners, uint8_t* flags, NavMeshPolyRef* refs, int& count,
                                                 int maxCorners) const
{
    for (int k = s; k <= e - 2; ++k)
    {
        if (DecodeRefType(path[k]) == DecodeRefType(path[k + 1]))
            continue;
        Vector3f l, r;
        if (NavMeshStatusFailed(GetSharedEdge(path[k], path[k + 1], l, r)))
            continue;
        corners[count] = PortalCrossing(l, r, count > 0 ? corners[count - 1] : w, w);
        flags[count] = IsOffMeshRef(path[k + 1]) ? kCornerOffMesh : 0;
        refs[count] = path[k + 1];
        if (++count >= maxCorners)
            return kNavMeshSuccess | kNavMeshBufferTooSmall;
    }
    corners[count] = w;
    flags[count] = IsOffMeshRef(path[e]) ? kCornerOffMesh : 0;
    refs[count] = path[e];
    ++count;
    return count >= maxCorners ? (kNavMeshSuccess | kNavMeshBufferTooSmall) : kNavMeshSuccess;
}

NavMeshStatus NavMeshQuery::FindPathCorners(const Vector3f& startPos, const Vector3f& endPos,
                                            const NavMeshPolyRef* path, int pathCount, Vector3f* corners,
                                            uint8_t* cornerFlags, NavMeshPolyRef* cornerRefs, int* cornerCount,
                                            int maxCorners) const
{
    if (cornerCount != nullptr)
        *cornerCount = 0;
    if (path == nullptr || pathCount <= 0 || maxCorners < 2 || !m_NavMesh->IsRefValid(path[0]))
        return kNavMeshFailure | kNavMeshInvalidParam;
    int count = 0;
    corners[0] = startPos;
    cornerFlags[0] = kCornerStart;
    cornerRefs[0] = path[0];
    count = 1;
    int apexIndex = 0;
    if (pathCount > 1)
    {
        Vector3f apex = NavMeshTile::WorldToLocal(m_NavMesh->GetTileByRef(path[0]), startPos);
        Vector3f sideA(0.0f, 0.0f, 0.0f), sideB(0.0f, 0.0f, 0.0f);
        int indexA = -1, indexB = -1;
        for (int i = 1; i <= pathCount; ++i)
        {
            const NavMeshTile* tile =
                IsOffMeshRef(path[apexIndex]) ? nullptr : m_NavMesh->GetTileByRef(path[apexIndex]);
            Vector3f p1, p2;
            if (i == pathCount)
                p1 = p2 = endPos;
            else if (NavMeshStatusFailed(GetSharedEdge(path[i - 1], path[i], p1, p2)))
            {
                if (cornerCount != nullptr)
                    *cornerCount = count;
                return kNavMeshFailure | kNavMeshInvalidParam;
            }
            p1 = NavMeshTile::WorldToLocal(tile, p1) - apex;
            p2 = NavMeshTile::WorldToLocal(tile, p2) - apex;
            // A portal through the apex of an open funnel (the start on the
            // edge to the next polygon, a corner that the next portals pass
            // through) lets every way through: its ends would make sides
            // that point apart and turn the route at a far portal end.
            float along = 0.0f;
            if (indexA < 0 && indexB < 0 &&
                PointSegmentDistSqr2D(Vector3f(0.0f, 0.0f, 0.0f), p1, p2, along) <= kApexOnPortalSqr)
                continue;
            if (Turn2D(p1, p2) < 0.0f)
                std::swap(p1, p2);
            const bool turnAtA = Turn2D(sideA, p2) < 0.0f;
            const bool turnAtB = !turnAtA && Turn2D(sideB, p1) > 0.0f;
            if (turnAtA || turnAtB)
            {
                const Vector3f side = turnAtA ? sideA : sideB;
                const int sideIndex = turnAtA ? indexA : indexB;
                const Vector3f world = NavMeshTile::LocalToWorld(tile, apex + side);
                const NavMeshStatus status = AppendOffMeshCorners(apexIndex, sideIndex, world, path, corners,
                                                                  cornerFlags, cornerRefs, count, maxCorners);
                if (status & kNavMeshBufferTooSmall)
                {
                    if (cornerCount != nullptr)
                        *cornerCount = count;
                    return kNavMeshSuccess | kNavMeshBufferTooSmall;
                }
                apex = NavMeshTile::WorldToLocal(tile, world);
                apexIndex = sideIndex;
                sideA = sideB = Vector3f(0.0f, 0.0f, 0.0f);
                i = sideIndex; // the loop goes on with sideIndex + 1
                indexA = indexB = -1;
                continue;
            }
            if (Turn2D(sideA, p1) >= 0.0f)
            {
                sideA = p1;
                indexA = i;
            }
            if (Turn2D(sideB, p2) <= 0.0f)
            {
                sideB = p2;
                indexB = i;
            }
        }
    }
    if (count > 0 && corners[count - 1] == endPos)
        --count;
    const NavMeshStatus status = AppendOffMeshCorners(apexIndex, pathCount - 1, endPos, path, corners, cornerFlags,
                                                      cornerRefs, count, maxCorners);
    if (cornerCount != nullptr)
        *cornerCount = count;
    if (status & kNavMeshBufferTooSmall)
        return kNavMeshSuccess | kNavMeshBufferTooSmall;
    cornerFlags[count - 1] = kCornerEnd;
    return kNavMeshSuccess;
}
} // namespace orvex
