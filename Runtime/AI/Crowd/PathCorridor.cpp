/*
 * Keeps an agent's corridor, the list of polygons from its position towards its target, and edits
 * it in place as the agent moves. SetCorridor stores a found path; MovePosition and the two
 * optimise methods then splice polygons reported by a query onto its front through the merge
 * functions. The merges are bounded by the size of the path array, not by pathCount, and drop
 * polygons from the target end when it is full.
 */
#include "Runtime/AI/Crowd/PathCorridor.h"

#include <algorithm>
#include <cstring>

namespace orvex
{
namespace
{
const int kMoveVisited = 16;
const int kVisibilityVisited = 32;
const int kTopologyIterations = 8;
const int kTopologyResult = 8;

// The furthest path index i that equals a visited polygon, and the lowest
// visited index j of that polygon; false when they share none.
bool FindFurthestCommon(const NavMeshPolyRef* path, int count, const NavMeshPolyRef* visited, int n, int& i, int& j)
{
    // Scanning from the target end finds the largest i. Neither i nor j may be used after a false
    // answer.
    for (i = count - 1; i >= 0; --i)
    {
        j = -1;
        for (int k = n - 1; k >= 0; --k)
            if (path[i] == visited[k])
                j = k;
        if (j >= 0)
            return true;
    }
    return false;
}
} // namespace

// visited runs from the old polygon to the reached one, so it goes in reversed. Path B, C with
// visited B, A gives i 0 and j 0 and becomes A, B, C; with max 2 it becomes A, B.
int MergeCorridorStartMoved(NavMeshPolyRef* path, int count, int max, const NavMeshPolyRef* visited, int n)
{
    int i, j;
    if (!FindFurthestCommon(path, count, visited, n, i, j))
        return count;
    // The visited polygons in front never exceed the array either.
    const int req = std::min(n - j, max);
    const int orig = std::min(i + 1, count);
    int keep = std::max(0, count - orig);
    if (req + keep > max)
        keep = max - req;
    // The tail has to move before the head is written over it, and the two ranges can overlap.
    if (keep > 0)
        std::memmove(path + req, path + orig, size_t(keep) * sizeof(NavMeshPolyRef));
    for (int k = 0; k < req; ++k)
        path[k] = visited[n - 1 - k];
    return req + keep;
}

// Here visited runs along the way ahead and keeps its order. Path A, B, C, D with visited A, E, D
// gives i 3 and j 2 and becomes A, E, D. With j 0 there is nothing to put in front.
int MergeCorridorStartShortcut(NavMeshPolyRef* path, int count, int max, const NavMeshPolyRef* visited, int n)
{
    int i, j;
    if (!FindFurthestCommon(path, count, visited, n, i, j) || j <= 0)
        return count;
    const int req = std::min(j, max);
    int keep = std::max(0, count - i);
    if (req + keep > max)
        keep = max - req;
    if (keep > 0)
        std::memmove(path + req, path + i, size_t(keep) * sizeof(NavMeshPolyRef));
    for (int k = 0; k < req; ++k)
        path[k] = visited[k];
    return req + keep;
}

void PathCorridor::Init(const NavMesh* mesh)
{
    navMesh = mesh;
    growthStep = 32;
    path.clear();
    path.reserve(32);
    pathCount = 0;
    flags = kCorridorPathValid;
    navMeshVersion = mesh != nullptr ? mesh->GetChangeCounter() : 0;
}

bool PathCorridor::IsCurrent() const
{
    return navMesh != nullptr && navMeshVersion != 0 && navMeshVersion == navMesh->GetChangeCounter();
}

void PathCorridor::EnsureCapacity(int count)
{
    if (count <= int(path.size()))
        return;
    const int step = std::max(growthStep, 1);
    // Rounds up to a whole step: 33 polygons with step 32 make 64 entries.
    path.resize_initialized(uint32_t((count + step - 1) / step * step));
}

void PathCorridor::Reset(NavMeshPolyRef ref, const Vector3f& pos)
{
    if (path.empty())
        path.resize_initialized(1);
    path[0] = ref;
    pathCount = 1;
    navMeshVersion = navMesh != nullptr ? navMesh->GetChangeCounter() : 0;
    // Ref 0 leaves a single null polygon, no valid flag, and the old position and target.
    if (ref == 0)
    {
        flags = 0;
        return;
    }
    position = pos;
    target = pos;
    flags = kCorridorPathValid;
}

void PathCorridor::SetCorridor(const Vector3f& newTarget, const NavMeshQuery& query, const NavMeshPolyRef* polys,
                               int count, bool partial)
{
    count = std::max(count, 0);
    EnsureCapacity(count);
    if (count > 0)
        std::memmove(path.data(), polys, size_t(count) * sizeof(NavMeshPolyRef));
    pathCount = count;
    flags = uint8_t((count != 0 ? kCorridorPathValid : 0) | (partial ? kCorridorPartial : 0));
    query.ProjectOntoSurface(target, LastPoly(), newTarget);
}

bool PathCorridor::MovePosition(const Vector3f& point, NavMeshQuery& query, const NavQueryFilter& filter)
{
    if (point.x == position.x && point.z == position.z)
        return true;
    NavMeshPolyRef visited[kMoveVisited];
    int n = 0;
    Vector3f reached;
    const NavMeshStatus status =
        query.SlideAlongSurface(FirstPoly(), position, point, filter, &reached, visited, &n, kMoveVisited);
    if (NavMeshStatusFailed(status))
    {
        flags &= uint8_t(~kCorridorPathValid);
        return false;
    }
    // Merging first brings the reached polygon to the front, so the projection below uses the
    // polygon the agent is now on.
    pathCount = MergeCorridorStartMoved(path.data(), pathCount, int(path.size()), visited, n);
    query.ProjectOntoSurface(position, FirstPoly(), reached);
    return true;
}

void PathCorridor::OptimizePathVisibility(const Vector3f& next, const NavMeshQuery& query, const NavQueryFilter& filter)
{
    NavMeshPolyRef visited[kVisibilityVisited];
    int n = 0;
    NavMeshRaycastHit hit;
    query.SurfaceRaycast(FirstPoly(), position, next, filter, &hit, visited, &n, kVisibilityVisited);
    // The shortcut needs a ray that got practically all the way to next; with a single visited
    // polygon there is nothing to splice.
    if (n > 1 && hit.t > 0.99f)
        pathCount = MergeCorridorStartShortcut(path.data(), pathCount, int(path.size()), visited, n);
}

bool PathCorridor::OptimizePathTopology(NavMeshQuery& query, const NavQueryFilter& filter)
{
    if (pathCount < 3)
        return false;
    // The search state lives in the query, so this replaces a path search still in progress on it.
    query.InitPathSearch(path[0], LastPoly(), position, target, &filter);
    query.UpdatePathSearch(kTopologyIterations, nullptr);
    int length = 0;
    NavMeshStatus status = query.FinalizePathSearchPartial(path.data(), pathCount, &length);
    NavMeshPolyRef result[kTopologyResult];
    int n = 0;
    if (!NavMeshStatusFailed(status))
        status = query.GetPathSearchResult(result, &n, kTopologyResult);
    if (NavMeshStatusFailed(status) || n <= 0)
        return false;
    // The merge keeps the path as it is when the search found nothing
    // shorter than what the path already holds.
    int i, j;
    if (!FindFurthestCommon(path.data(), pathCount, result, n, i, j) || j <= 0)
        return false;
    // Compared before the merge overwrites the front. Path A, B, C, D with result A, E, C has i
    // and j both 2 but differs at index 1, so it counts as changed.
    bool changed = i != j;
    for (int k = 0; k < j && !changed; ++k)
        changed = path[uint32_t(k)] != result[k];
    pathCount = MergeCorridorStartShortcut(path.data(), pathCount, int(path.size()), result, n);
    return changed;
}

bool PathCorridor::FixTargetOnLastPolygon(NavMeshPolyRef ref, const Vector3f& point)
{
    if (pathCount <= 0 || ref != LastPoly() || !IsCurrent())
        return false;
    target = point;
    return true;
}

bool PathCorridor::MoveOverOffMeshLink(NavMeshPolyRef linkRef, const Vector3f& agentPos, Vector3f& start, Vector3f& end)
{
    int at = 0;
    while (at < pathCount && path[uint32_t(at)] != linkRef)
        ++at;
    if (at == pathCount || navMesh == nullptr)
        return false;
    const NavMeshPolyRef previous = at > 0 ? path[uint32_t(at - 1)] : 0;
    const NavMeshPolyRef next = at + 1 < pathCount ? path[uint32_t(at + 1)] : 0;
    if (at > 0)
    {
        // Drops everything up to and including the link: A, L, B becomes B. previous and next are
        // read beforehand because this shifts the array. A false answer after the cut leaves the
        // shortened path with the old position.
        const int removed = at + 1;
        std::memmove(path.data(), path.data() + removed, size_t(pathCount - removed) * sizeof(NavMeshPolyRef));
        pathCount -= removed;
    }
    const OffMeshLinkRecord* record = navMesh->GetOffMeshLinkByRef(linkRef);
    if (record == nullptr)
        return false;
    const NavMeshStatus status =
        record->width > 0.0f ? navMesh->GetOffMeshLinkTraversePoints(previous, linkRef, next, agentPos, start, end)
                             : navMesh->GetOffMeshLinkEnds(previous, linkRef, start, end);
    if (NavMeshStatusFailed(status))
        return false;
    position = end;
    return true;
}
} // namespace orvex
