// Surface probes: the raycast that walks a segment across the polygon graph
// until it reaches its end or meets a wall, and the nearest wall around a
// point by a Dijkstra expansion whose radius shrinks to the best wall.

#include <cfloat>
#include <cmath>

#include "Runtime/AI/NavGeometry.h"
#include "Runtime/AI/NavMesh/NavMeshQuery.h"

namespace orvex
{
// Walks from polygon to polygon, clipping the whole segment against each outline: the exit edge
// picks the link to follow, and the walk ends when no edge is left through, none leads on or the
// filter refuses the polygon behind it. The result is cleared before the parameters are checked,
// so hit must not be null, and after a failure it reads as zero.
NavMeshStatus NavMeshQuery::SurfaceRaycast(NavMeshPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                                           const NavQueryFilter& filter, NavMeshRaycastHit* hit,
                                           NavMeshPolyRef* visited, int* visitedCount, int maxVisited) const
{
    std::memset(static_cast<void*>(hit), 0, sizeof(*hit));
    if (visitedCount != nullptr)
        *visitedCount = 0;
    const NavMeshTile* startTile = m_NavMesh->GetTileByRef(startRef);
    if (startRef == 0 || startTile == nullptr || IsOffMeshRef(startRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    // Both ends are converted once, into the start tile's frame, and the wall normal is turned
    // back to world space with that same tile at the end.
    const Vector3f a = NavMeshTile::WorldToLocal(startTile, startPos);
    const Vector3f b = NavMeshTile::WorldToLocal(startTile, endPos);
    NavMeshStatus status = kNavMeshSuccess;
    float prevT = 0.0f;
    float costSum = 0.0f;
    int n = 0;
    NavMeshPolyRef current = startRef;
    // Set before the walk so that a stop in the very first polygon still reports a polygon the
    // segment was in. After that it trails the walk, while stopRef names what ended it.
    hit->lastPolyRef = startRef;
    // Each step enters a new polygon through an exit edge further along the
    // segment; the count bounds a walk over malformed links.
    for (int step = 0; step < 65536; ++step)
    {
        // One check of the reference a step; the polygon's outline, area and
        // links are then read straight from its tile.
        const NavMeshTile* tile = nullptr;
        const NavMeshPoly* poly = nullptr;
        if (NavMeshStatusFailed(m_NavMesh->ResolvePolyRef(current, &tile, &poly)) || poly == nullptr)
        {
            hit->stopRef = current;
            break;
        }
        Vector3f verts[kNavMeshVertsPerPoly];
        const int nv = poly->vertexCount;
        for (int i = 0; i < nv; ++i)
            verts[i] = tile->verts[poly->verts[i]];
        if (nv == 0)
        {
            hit->stopRef = current;
            break;
        }
        float tmin, tmax;
        int entry, exit;
        const bool clipped = IntersectSegmentPoly2D(tmin, tmax, entry, exit, a, b, verts, nv);
        if (!clipped && exit != -1)
        {
            hit->stopRef = current;
            break;
        }
        // Only progress along the segment is charged. A polygon merely touched at a corner gives a
        // tmax no greater than prevT, so it adds no cost and cannot move the hit backwards.
        if (tmax > prevT)
        {
            // The sum holds fractions of the segment weighted by area cost; the length is
            // multiplied in once at the end. For a segment of length 10 that leaves a cost 1 area
            // at 0.4 and ends in a cost 3 area, it is 0.4 + 1.8 = 2.2, giving a travel cost of 22.
            // The mask keeps the index inside the 32 costs.
            costSum += filter.costPerArea[poly->area & 31] * (tmax - prevT);
            prevT = tmax;
        }
        hit->lastPolyRef = current;
        // A full or null list only sets the status bit. The walk goes on, so the hit is still
        // complete and the list holds the first polygons in order.
        if (n < maxVisited && visited != nullptr)
            visited[n++] = current;
        else
            status |= kNavMeshBufferTooSmall;
        // No exit edge means the segment ends in this polygon: t becomes exactly 1 and the normal
        // stays zero, which tells this case from a wall hit.
        if (exit == -1)
        {
            prevT = 1.0f;
            hit->stopRef = current;
            break;
        }
        const NavMeshPolyLink* taken = nullptr;
        const NavMeshPolyLink* first =
            tile->linkHead != nullptr ? m_NavMesh->GetLink(tile->linkHead[DecodeRefIndex(current)]) : nullptr;
        for (const NavMeshPolyLink* link = first; link != nullptr; link = m_NavMesh->GetNextLink(link))
        {
            if (IsOffMeshRef(link->target) || link->edgeIndex != exit)
                continue;
            // A link inside the tile, or one spanning its whole edge, needs no position test. The
            // others cover part of a border edge, and several of them may share it.
            if (link->borderSide == kNavMeshInsideTile || (link->spanMin == 0 && link->spanMax == 255))
            {
                taken = link;
                break;
            }
            const Vector3f& v0 = verts[exit];
            const Vector3f& v1 = verts[(exit + 1) % nv];
            float coordinate, s0, s1;
            if (link->borderSide == 0 || link->borderSide == 4)
            {
                // The span bytes are fractions of the edge in steps of 1/255. On an edge running
                // from z 0 to z 10, a span of 51 to 102 covers z 2 to 4, so a crossing at z 3
                // takes this link.
                coordinate = a.z + (b.z - a.z) * tmax;
                s0 = v0.z + (v1.z - v0.z) * (link->spanMin / 255.0f);
                s1 = v0.z + (v1.z - v0.z) * (link->spanMax / 255.0f);
            }
            else if (link->borderSide == 2 || link->borderSide == 6)
            {
                coordinate = a.x + (b.x - a.x) * tmax;
                s0 = v0.x + (v1.x - v0.x) * (link->spanMin / 255.0f);
                s1 = v0.x + (v1.x - v0.x) * (link->spanMax / 255.0f);
            }
            else
                continue;
            // The edge may run towards smaller coordinates, which would turn the interval round
            // and make the test below fail for every crossing.
            if (s0 > s1)
                std::swap(s0, s1);
            if (coordinate >= s0 && coordinate <= s1)
            {
                taken = link;
                break;
            }
        }
        if (taken != nullptr && taken->target != 0 && (m_NavMesh->GetRefFlags(taken->target) & filter.allowedFlags))
        {
            current = taken->target;
            continue;
        }
        // Zero means that no link covers the crossing, a plain wall; otherwise this is the
        // neighbour that the filter refused.
        hit->stopRef = taken != nullptr ? taken->target : 0;
        const Vector3f& v0 = verts[exit];
        const Vector3f& v1 = verts[(exit + 1) % nv];
        const float dx = v1.x - v0.x;
        const float dz = v1.z - v0.z;
        const float len2 = dx * dx + dz * dz;
        if (len2 > 0.0f)
        {
            const float length = std::sqrt(len2);
            // The edge direction turned a quarter in the ground plane: an edge from (0, 0, 0) to
            // (0, 0, 10) gives (1, 0, 0). An edge without length leaves the normal zero.
            hit->normal = Vector3f(dz / length, 0.0f, -dx / length);
        }
        break;
    }
    hit->t = prevT;
    hit->travelCost = Magnitude(endPos - startPos) * costSum;
    hit->normal = NavMeshTile::RotateToWorld(startTile, hit->normal);
    if (visitedCount != nullptr)
        *visitedCount = n;
    return status;
}

// Expands outwards from the start polygon, using estimatedTotal as plain distance travelled, with
// no estimate to a goal. It empties the main node pool and the open list, so a search whose nodes
// still live there is lost.
NavMeshStatus NavMeshQuery::FindNearestWall(NavMeshPolyRef startRef, const Vector3f& centre,
                                            const NavQueryFilter& filter, float* outDistance, Vector3f* outPosition,
                                            Vector3f* outNormal, uint32_t* outFlags)
{
    const NavMeshTile* startTile = m_NavMesh->GetTileByRef(startRef);
    if (startRef == 0 || startTile == nullptr || IsOffMeshRef(startRef) || !m_NavMesh->IsRefValid(startRef) ||
        m_MainNodePool == nullptr || m_OpenHeap == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const Vector3f c = NavMeshTile::WorldToLocal(startTile, centre);
    m_MainNodePool->Reset();
    m_OpenHeap->Clear();
    SearchNode* start = m_MainNodePool->Acquire(startRef);
    start->pos = c;
    start->costSoFar = 0.0f;
    start->estimatedTotal = 0.0f;
    start->parentAndFlags = kSearchNodeOpen;
    m_OpenHeap->Push(start);
    NavMeshStatus status = kNavMeshSuccess;
    float radius2 = FLT_MAX;
    Vector3f hitPos(0.0f, 0.0f, 0.0f);
    float dz = 0.0f, mx = 0.0f;
    while (!m_OpenHeap->Empty())
    {
        SearchNode* best = m_OpenHeap->Pop();
        best->parentAndFlags = (best->parentAndFlags & ~kSearchNodeOpen) | kSearchNodeClosed;
        const SearchNode* parent = m_MainNodePool->NodeAt(best->parentAndFlags & kSearchNodeParentMask);
        const NavMeshPolyRef parentRef = parent != nullptr ? parent->ref : 0;
        Vector3f verts[kNavMeshVertsPerPoly];
        NavMeshPolyRef neighbours[kNavMeshVertsPerPoly * 4];
        const int nv = m_NavMesh->GetPolyGeometry(best->ref, verts, neighbours, 4);
        // Walls are tested over all edges before any neighbour is queued, so the expansion below
        // already works with the radius this polygon has tightened. Edge j runs from vertex j to
        // vertex i and owns four neighbour slots, ended early by a zero.
        for (int i = 0, j = nv - 1; i < nv; j = i++)
        {
            // An edge counts as a wall unless at least one neighbour passes the filter, so a
            // border with a refused polygon is a wall too.
            bool wall = true;
            for (int k = 0; k < 4 && neighbours[j * 4 + k] != 0; ++k)
                if (m_NavMesh->GetRefFlags(neighbours[j * 4 + k]) & filter.allowedFlags)
                {
                    wall = false;
                    break;
                }
            if (!wall)
                continue;
            float t;
            const float d2 = PointSegmentDistSqr2D(c, verts[j], verts[i], t);
            if (d2 <= radius2)
            {
                radius2 = d2;
                // These are the flags of the polygon that owns the wall edge, not of what lies
                // behind it. They are left unwritten if no wall is found.
                if (outFlags != nullptr)
                    *outFlags = m_NavMesh->GetRefFlags(best->ref);
                hitPos = verts[j] * (1.0f - t) + verts[i] * t;
                dz = verts[i].z - verts[j].z;
                mx = verts[j].x - verts[i].x;
            }
        }
        for (int i = 0, j = nv - 1; i < nv; j = i++)
        {
            for (int k = 0; k < 4; ++k)
            {
                const NavMeshPolyRef neighbour = neighbours[j * 4 + k];
                if (neighbour == 0)
                    break;
                if (neighbour == parentRef || IsOffMeshRef(neighbour))
                    continue;
                float t;
                // What lies behind an edge farther off than the best wall is not explored. With a
                // wall 3 away radius2 is 9, so an edge at squared distance 16 is skipped.
                if (PointSegmentDistSqr2D(c, verts[j], verts[i], t) > radius2)
                    continue;
                if ((m_NavMesh->GetRefFlags(neighbour) & filter.allowedFlags) == 0)
                    continue;
                SearchNode* node = m_MainNodePool->Acquire(neighbour);
                if (node == nullptr)
                {
                    // With the pool used up the search carries on with the nodes it has, so the
                    // wall returned may not be the nearest; the status bit reports this.
                    status |= kNavMeshOutOfNodes;
                    continue;
                }
                if (node->parentAndFlags & kSearchNodeClosed)
                    continue;
                const bool open = (node->parentAndFlags & kSearchNodeOpen) != 0;
                // The position is fixed at the midpoint of the edge that first reached the node. A
                // later, shorter route changes its parent and total but not this point.
                if (!open)
                    node->pos = (verts[j] + verts[i]) * 0.5f;
                const float total = best->estimatedTotal + Magnitude(best->pos - node->pos);
                if (open && total >= node->estimatedTotal)
                    continue;
                node->ref = neighbour;
                // The parent index is one-based, leaving zero for the start node, which has none.
                // The open bit must survive the change of parent because it decides whether a
                // later visit reorders the node or pushes it.
                node->parentAndFlags = (node->parentAndFlags & kSearchNodeOpen) | m_MainNodePool->IndexOf(best);
                node->estimatedTotal = total;
                if (open)
                    m_OpenHeap->Reorder(node);
                else
                {
                    node->parentAndFlags |= kSearchNodeOpen;
                    m_OpenHeap->Push(node);
                }
            }
        }
    }
    Vector3f normal(0.0f, 0.0f, 0.0f);
    // Positive when the centre lies on the side the edge normal (dz, 0, mx) points to. The normal
    // then runs from the hit point to the centre, which also suits a hit on a wall's end. With the
    // centre on the wall that direction vanishes, so the edge's own perpendicular is used.
    const float d = mx * (c.z - hitPos.z) + dz * (c.x - hitPos.x);
    if (d > 0.0001f)
    {
        const Vector3f v(c.x - hitPos.x, 0.0f, c.z - hitPos.z);
        const float length = Magnitude(v);
        if (length > 0.0f)
            normal = v / length;
    }
    else
    {
        const Vector3f v(dz, 0.0f, mx);
        const float length = Magnitude(v);
        if (length > 0.00001f)
            normal = v / length;
    }
    // If no wall was met, radius2 is still FLT_MAX: the distance comes out near 1.8e19, the
    // position is the start tile's local origin and the normal is zero, while the status can still
    // be success.
    if (outDistance != nullptr)
        *outDistance = std::sqrt(radius2);
    if (outPosition != nullptr)
        *outPosition = NavMeshTile::LocalToWorld(startTile, hitPos);
    if (outNormal != nullptr)
        *outNormal = NavMeshTile::RotateToWorld(startTile, normal);
    return status;
}
} // namespace orvex
