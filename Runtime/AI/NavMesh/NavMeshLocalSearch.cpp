// The agents' bounded local searches: sliding a point towards a target over
// the surface, collecting the non-overlapping polygons within a radius, and
// the wall and portal segments of one polygon.

#include <cfloat>
#include <cmath>

#include "Runtime/AI/NavGeometry.h"
#include "Runtime/AI/NavMesh/NavMeshQuery.h"

namespace orvex
{
namespace
{
// Answers small queries around an agent without a full path search. The slide and the radius
// collection both spread breadth first from a start polygon through a fixed queue, marking
// polygons as closed in the small node pool and storing the parent there. Each resets that shared
// pool at its start, so the nodes of one search don't outlive the beginning of the next. The
// segment query uses no pool; it cuts a polygon's border edges into open and blocked stretches
// from its links.
const int kQueueSize = 48;
// Counts the two end markers as well as the links of an edge.
const int kMaxIntervals = 16;

struct WallInterval
{
    NavMeshPolyRef ref;
    // Wider than the byte spans of the links because the end markers use -1 and 256.
    int16_t tmin, tmax;
};

// Keeps the intervals sorted along the edge, so that the gaps between neighbours in the array are
// the blocked stretches. A full array drops the new interval.
void InsertEdgeInterval(WallInterval* intervals, int& count, int16_t tmin, int16_t tmax, NavMeshPolyRef ref)
{
    if (count + 1 > kMaxIntervals)
    {
        count = kMaxIntervals;
        return;
    }
    int at = 0;
    // Stops at the first interval that starts at or after the new one's end. With 0 to 100 and 150
    // to 255 held, 100 to 150 goes in at index 1.
    while (at < count && intervals[at].tmin < tmax)
        ++at;
    for (int k = count; k > at; --k)
        intervals[k] = intervals[k - 1];
    intervals[at] = WallInterval{ref, tmin, tmax};
    ++count;
}
} // namespace

// Moves from startPos towards endPos over connected polygons and stops at the nearest point of a
// blocking edge if the end can't be reached. The visited polygons come out in order from the
// start. The visited array must have room for maxVisited refs, and outPos may be null.
NavMeshStatus NavMeshQuery::SlideAlongSurface(NavMeshPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                                              const NavQueryFilter& filter, Vector3f* outPos, NavMeshPolyRef* visited,
                                              int* visitedCount, int maxVisited)
{
    if (visitedCount != nullptr)
        *visitedCount = 0;
    if (startRef == 0 || IsOffMeshRef(startRef) || !m_NavMesh->IsRefValid(startRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    if ((m_NavMesh->GetRefFlags(startRef) & filter.allowedFlags) == 0)
        return kNavMeshFailure;
    const NavMeshTile* startTile = m_NavMesh->GetTileByRef(startRef);
    // Positions are handled in the start tile's frame and turned back to world space only for the
    // result.
    const Vector3f start = NavMeshTile::WorldToLocal(startTile, startPos);
    const Vector3f end = NavMeshTile::WorldToLocal(startTile, endPos);

    m_SmallNodePool->Reset();
    SearchNode* startNode = m_SmallNodePool->Acquire(startRef);
    startNode->costSoFar = 0.0f;
    startNode->estimatedTotal = 0.0f;
    // No parent bits are set, which is what ends the walk back from the best node. Closing the
    // start also keeps it from being queued again.
    startNode->parentAndFlags = kSearchNodeClosed;
    SearchNode* queue[kQueueSize];
    int head = 0, tail = 0;
    queue[tail++] = startNode;

    // Only edges that touch the circle around the middle of the move are crossed. A move of 4
    // gives a radius of 2.001; the small extra keeps the radius above zero when start and end
    // coincide.
    const Vector3f middle = (start + end) * 0.5f;
    const float radius = Magnitude(end - start) * 0.5f + 0.001f;
    const float radius2 = radius * radius;
    Vector3f bestPos = start;
    float bestDist = FLT_MAX;
    SearchNode* bestNode = nullptr;
    // The queue doesn't wrap round, so its size limits the polygons looked at in one search, the
    // start included.
    while (head < tail)
    {
        SearchNode* current = queue[head++];
        Vector3f verts[kNavMeshVertsPerPoly];
        NavMeshPolyRef neighbours[kNavMeshVertsPerPoly * 4];
        const int nv = m_NavMesh->GetPolyGeometry(current->ref, verts, neighbours, 4);
        if (nv == 0)
            continue;
        // Plan test against each edge in turn; a point right on an edge counts as inside. NaN
        // fails the comparison and so counts as outside.
        bool inside = true;
        for (int i = 0, j = nv - 1; i < nv; j = i++)
            if (!((end.z - verts[j].z) * (verts[i].x - verts[j].x) <= (verts[i].z - verts[j].z) * (end.x - verts[j].x)))
            {
                inside = false;
                break;
            }
        if (inside)
        {
            // The end is taken as given, height included; it isn't moved onto the polygon's
            // surface.
            bestPos = end;
            bestNode = current;
            break;
        }
        for (int i = 0, j = nv - 1; i < nv; j = i++)
        {
            int counted = 0;
            for (int k = 0; k < 4; ++k)
            {
                // Each edge has four slots, and the first 0 ends its list.
                const NavMeshPolyRef neighbour = neighbours[j * 4 + k];
                if (neighbour == 0)
                    break;
                SearchNode* node = m_SmallNodePool->Acquire(neighbour);
                // Acquire can return null, and such a neighbour is passed over like a closed one.
                if (node == nullptr || (node->parentAndFlags & kSearchNodeClosed))
                    continue;
                if ((m_NavMesh->GetRefFlags(neighbour) & filter.allowedFlags) == 0)
                    continue;
                float t;
                if (PointSegmentDistSqr2D(middle, verts[j], verts[i], t) > radius2)
                    continue;
                if (tail < kQueueSize)
                {
                    // Closed when queued rather than when taken out, so two polygons can't both
                    // queue the same neighbour.
                    node->parentAndFlags = kSearchNodeClosed | m_SmallNodePool->IndexOf(current);
                    queue[tail++] = node;
                }
                ++counted;
            }
            // An edge over which no neighbour could be entered offers its closest point to the end
            // as a stopping place. The best one over all polygons reached is kept.
            if (counted == 0)
            {
                float t;
                const float d = PointSegmentDistSqr2D(end, verts[j], verts[i], t);
                if (d < bestDist)
                {
                    bestDist = d;
                    bestPos = Lerp3(verts[j], verts[i], t);
                    bestNode = current;
                }
            }
        }
    }
    NavMeshStatus status = kNavMeshSuccess;
    int n = 0;
    // Without a best node, for example when the start polygon has no geometry, the position stays
    // at the start and no polygon is reported.
    if (bestNode != nullptr)
    {
        // The chain from the best node back to the start, written forwards.
        SearchNode* chain[64];
        int length = 0;
        for (SearchNode* node = bestNode; node != nullptr && length < 64;
             node = m_SmallNodePool->NodeAt(node->parentAndFlags & kSearchNodeParentMask))
            chain[length++] = node;
        // The chain was gathered from the end, so it is written backwards. A small buffer
        // therefore keeps the polygons nearest the start and loses the last ones.
        for (int k = length - 1; k >= 0; --k)
        {
            if (n >= maxVisited)
            {
                status |= kNavMeshBufferTooSmall;
                break;
            }
            visited[n++] = chain[k]->ref;
            // The status is raised once the buffer is full, so a chain of exactly maxVisited
            // polygons reports it too.
            if (n == maxVisited)
            {
                status |= kNavMeshBufferTooSmall;
                break;
            }
        }
    }
    if (visitedCount != nullptr)
        *visitedCount = n;
    if (outPos != nullptr)
        *outPos = NavMeshTile::LocalToWorld(startTile, bestPos);
    return status;
}

// Collects polygons whose connecting edges come within the radius of the centre, leaving out those
// that overlap one already taken, such as a floor above. Each parent stands earlier in refs than
// its children, with 0 for the start. Both refs and parents, if given, need room for maxResult
// entries.
NavMeshStatus NavMeshQuery::CollectLocalPolygons(NavMeshPolyRef startRef, const Vector3f& centre, float radius,
                                                 const NavQueryFilter& filter, NavMeshPolyRef* refs,
                                                 NavMeshPolyRef* parents, int* count, int maxResult)
{
    if (count != nullptr)
        *count = 0;
    if (startRef == 0 || IsOffMeshRef(startRef) || !m_NavMesh->IsRefValid(startRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    const Vector3f c = NavMeshTile::WorldToLocal(m_NavMesh->GetTileByRef(startRef), centre);
    m_SmallNodePool->Reset();
    SearchNode* startNode = m_SmallNodePool->Acquire(startRef);
    startNode->parentAndFlags = kSearchNodeClosed;
    const float radius2 = radius * radius;
    NavMeshStatus status = kNavMeshSuccess;
    int n = 0;
    if (maxResult >= 1)
    {
        // The start goes in first, whatever its flags and its distance from the centre.
        refs[n] = startRef;
        if (parents != nullptr)
            parents[n] = 0;
        ++n;
    }
    else
        status |= kNavMeshBufferTooSmall;
    SearchNode* queue[kQueueSize];
    int head = 0, tail = 0;
    queue[tail++] = startNode;
    while (head < tail)
    {
        SearchNode* current = queue[head++];
        const NavMeshPolyRef currentRef = current->ref;
        for (const NavMeshPolyLink* link = m_NavMesh->GetFirstLink(currentRef); link != nullptr;
             link = m_NavMesh->GetNextLink(link))
        {
            const NavMeshPolyRef target = link->target;
            if (target == 0 || IsOffMeshRef(target))
                continue;
            SearchNode* node = m_SmallNodePool->Acquire(target);
            if (node == nullptr || (node->parentAndFlags & kSearchNodeClosed))
                continue;
            if ((m_NavMesh->GetRefFlags(target) & filter.allowedFlags) == 0)
                continue;
            Vector3f left, right;
            // Without a shared edge there is nothing to measure, so the target stays open and may
            // still be reached from another polygon.
            if (NavMeshStatusFailed(GetSharedEdge(currentRef, target, left, right)))
                continue;
            // The portal in the start tile's frame, like the centre.
            const NavMeshTile* startTile = m_NavMesh->GetTileByRef(startRef);
            float t;
            // Measures the shared edge, not the whole target. A target too far by this edge isn't
            // closed, so a nearer edge from another polygon can still let it in.
            if (PointSegmentDistSqr2D(c, NavMeshTile::WorldToLocal(startTile, left),
                                      NavMeshTile::WorldToLocal(startTile, right), t) > radius2)
                continue;
            // Closing comes before the overlap test, so a polygon turned down there isn't tried
            // again from another side.
            node->parentAndFlags = kSearchNodeClosed | m_SmallNodePool->IndexOf(current);

            Vector3f targetVerts[kNavMeshVertsPerPoly];
            const int targetCount = m_NavMesh->GetPolyGeometry(target, targetVerts, nullptr, 0);
            bool overlaps = false;
            for (int k = 0; k < n && !overlaps; ++k)
            {
                // Collected polygons that the current one links to are exempt from the overlap
                // test; the target is compared with the others in plan.
                bool linked = false;
                for (const NavMeshPolyLink* l = m_NavMesh->GetFirstLink(currentRef); l != nullptr;
                     l = m_NavMesh->GetNextLink(l))
                    if (l->target == refs[k])
                    {
                        linked = true;
                        break;
                    }
                if (linked)
                    continue;
                Vector3f verts[kNavMeshVertsPerPoly];
                const int vc = m_NavMesh->GetPolyGeometry(refs[k], verts, nullptr, 0);
                overlaps = PolygonsOverlap2D(targetVerts, targetCount, verts, vc);
            }
            if (overlaps)
                continue;
            // With refs full the search still goes on, but only the status changes from here.
            if (n < maxResult)
            {
                refs[n] = target;
                if (parents != nullptr)
                    parents[n] = currentRef;
                ++n;
            }
            else
                status |= kNavMeshBufferTooSmall;
            // When the queue is full the target stays in the result, but nothing is explored
            // beyond it.
            if (tail < kQueueSize)
                queue[tail++] = node;
        }
    }
    if (count != nullptr)
        *count = n;
    return status;
}

// Writes the polygon's edges as pairs of points. With segmentRefs null only blocked stretches are
// written; otherwise open ones are added with the ref they lead to, and a ref of 0 marks a wall.
// The segments array needs two entries for each of maxSegments.
NavMeshStatus NavMeshQuery::GetPolygonBoundarySegments(NavMeshPolyRef ref, const NavQueryFilter& filter,
                                                       Vector3f* segments, NavMeshPolyRef* segmentRefs, int* count,
                                                       int maxSegments) const
{
    if (count != nullptr)
        *count = 0;
    const NavMeshTile* tile = nullptr;
    const NavMeshPoly* poly = nullptr;
    if (IsOffMeshRef(ref) || NavMeshStatusFailed(m_NavMesh->ResolvePolyRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    NavMeshStatus status = kNavMeshSuccess;
    int n = 0;
    // Every write goes through here, so the bound on maxSegments and the status are kept in one
    // place.
    auto emit = [&](const Vector3f& a, const Vector3f& b, NavMeshPolyRef r)
    {
        if (n < maxSegments)
        {
            segments[n * 2] = a;
            segments[n * 2 + 1] = b;
            if (segmentRefs != nullptr)
                segmentRefs[n] = r;
            ++n;
        }
        else
            status |= kNavMeshBufferTooSmall;
    };
    const NavMeshPolyRef base = m_NavMesh->GetTileRef(tile);
    const int nv = poly->vertexCount;
    for (int i = 0, j = nv - 1; i < nv; j = i++)
    {
        const Vector3f& vj = tile->verts[poly->verts[j]];
        const Vector3f& vi = tile->verts[poly->verts[i]];
        const uint16_t code = poly->neis[j];
        if (code & kNavMeshExternalLink)
        {
            WallInterval intervals[kMaxIntervals];
            int held = 0;
            for (const NavMeshPolyLink* link = m_NavMesh->GetFirstLink(ref); link != nullptr;
                 link = m_NavMesh->GetNextLink(link))
            {
                // The chain holds the links of all edges, so only those of edge j count; off-mesh
                // links don't open a border.
                if (link->edgeIndex != j || link->target == 0 || IsOffMeshRef(link->target))
                    continue;
                if ((m_NavMesh->GetRefFlags(link->target) & filter.allowedFlags) == 0)
                    continue;
                InsertEdgeInterval(intervals, held, link->spanMin, link->spanMax, link->target);
            }
            // Empty markers just before 0 and just after 255 turn the parts before the first link
            // and after the last one into ordinary gaps. Without links, the pair alone yields the
            // whole edge as one wall.
            if (held < kMaxIntervals)
                InsertEdgeInterval(intervals, held, -1, 0, 0);
            if (held < kMaxIntervals)
                InsertEdgeInterval(intervals, held, 255, 256, 0);
            // A link over 64 to 191 lies between the markers as -1 to 0, 64 to 191 and 255 to 256.
            // The first round writes the portal, if wanted, and a wall from 0 to 64; the second
            // writes a wall from 191 to 255.
            for (int k = 1; k < held; ++k)
            {
                if (segmentRefs != nullptr && intervals[k].ref != 0)
                    emit(Lerp3(vj, vi, intervals[k].tmin / 255.0f), Lerp3(vj, vi, intervals[k].tmax / 255.0f),
                         intervals[k].ref);
                if (intervals[k - 1].tmax != intervals[k].tmin)
                    emit(Lerp3(vj, vi, intervals[k - 1].tmax / 255.0f), Lerp3(vj, vi, intervals[k].tmin / 255.0f), 0);
            }
            continue;
        }
        if (code == 0)
        {
            emit(vj, vi, 0);
            continue;
        }
        const NavMeshPolyRef neighbour = base | NavMeshPolyRef(code - 1);
        if (segmentRefs != nullptr)
            emit(vj, vi, neighbour);
        else if ((m_NavMesh->GetRefFlags(neighbour) & filter.allowedFlags) == 0)
            emit(vj, vi, 0);
    }
    if (count != nullptr)
        *count = n;
    return status;
}
} // namespace orvex
