#pragma once

// An agent's corridor: the polygons from the one under the agent to the one
// that holds its target, with the agent's position kept on the first
// polygon and the target on the last. Moves of the position and shortcuts
// found by raycasts or small searches merge the polygons they visited into
// the front of the path; the path array never grows in a merge, so a merge
// that does not fit cuts the end of the path. The navmesh's change counter
// at planning time marks the path stale (0 always is).
//
// Threading: one corridor is used by one thread at a time, each with its
// own query. Ownership: the corridor owns its path array (AI label); the
// navmesh is the caller's.

#include <cstdint>

#include "Runtime/AI/NavMesh/NavMeshQuery.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

namespace orvex
{
enum : uint8_t
{
    kCorridorPathValid = 1,
    kCorridorPartial = 2,
};

class PathCorridor
{
public:
    PathCorridor() : path(kMemAI) {}

    // Ties the corridor to a navmesh with an empty path, valid at the
    // navmesh's current version, room for 32 polygons reserved.
    void Init(const NavMesh* mesh);
    // ref 0: the path [0] without flags, the position kept; else [ref] with
    // position and target at pos.
    void Reset(NavMeshPolyRef ref, const Vector3f& pos);
    void SetCorridor(const Vector3f& newTarget, const NavMeshQuery& query, const NavMeshPolyRef* polys, int count,
                     bool partial);
    // Moves the position over the surface toward point (x and z decide);
    // false when the move failed (the path is then invalid).
    bool MovePosition(const Vector3f& point, NavMeshQuery& query, const NavQueryFilter& filter);
    void OptimizePathVisibility(const Vector3f& next, const NavMeshQuery& query, const NavQueryFilter& filter);
    bool OptimizePathTopology(NavMeshQuery& query, const NavQueryFilter& filter);
    bool FixTargetOnLastPolygon(NavMeshPolyRef ref, const Vector3f& point);
    // Drops the path up to and including the link; start and end are where
    // the crossing runs; the position becomes the end.
    bool MoveOverOffMeshLink(NavMeshPolyRef linkRef, const Vector3f& agentPos, Vector3f& start, Vector3f& end);

    NavMeshPolyRef FirstPoly() const { return pathCount > 0 ? path[0] : 0; }
    NavMeshPolyRef LastPoly() const { return pathCount > 0 ? path[uint32_t(pathCount - 1)] : 0; }
    bool IsValid() const { return (flags & kCorridorPathValid) != 0; }
    bool IsPartial() const { return (flags & kCorridorPartial) != 0; }
    // Whether the path was planned at the navmesh's current version.
    bool IsCurrent() const;
    // Makes room for at least `count` entries, in multiples of the growth
    // step.
    void EnsureCapacity(int count);

    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f target = Vector3f(0.0f, 0.0f, 0.0f);
    const NavMesh* navMesh = nullptr;
    dynamic_array<NavMeshPolyRef> path;
    int32_t pathCount = 0;
    int32_t growthStep = 32;
    uint8_t flags = 0;
    uint32_t navMeshVersion = 0;
};

// The merges of visited polygons into the front of a path of `count` in an
// array of `max` entries; both answer the new count and never write past
// `max`. Start-moved: the visited polygons (start first) reversed, then the
// path after the furthest common polygon. Shortcut: visited[0..j-1], then
// the path from the common polygon on.
int MergeCorridorStartMoved(NavMeshPolyRef* path, int count, int max, const NavMeshPolyRef* visited, int n);
int MergeCorridorStartShortcut(NavMeshPolyRef* path, int count, int max, const NavMeshPolyRef* visited, int n);
} // namespace orvex
