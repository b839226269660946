#pragma once

// The collection's markup tables: which hierarchies are left out of a build
// and which carry an area of their own. A transform's answer is that of the
// nearest transform on its parent chain a markup names (the nearest wins, so
// a deeper markup governs its own subtree); every transform visited on the
// way records the answer, so later look-ups stop early.
//
// Threading: main thread (walks the scene's transforms) during one
// collection. Ownership: holds instance identifiers only.

#include <cstdint>
#include <unordered_map>

#include "Runtime/AI/Builder/NavMeshBuildSources.h"

class Transform;

namespace orvex
{
class NavMeshMarkupLookup
{
public:
    NavMeshMarkupLookup(const NavMeshBuildMarkup* markups, int32_t count, int32_t defaultArea);

    bool IsIgnored(const Transform& transform);
    int32_t GetArea(const Transform& transform);

private:
    // The answer of the nearest named transform on the chain, or `fallback`;
    // recorded for every transform visited.
    static int32_t Resolve(std::unordered_map<int32_t, int32_t>& table, const Transform& transform, int32_t fallback);

    std::unordered_map<int32_t, int32_t> m_Ignore;
    std::unordered_map<int32_t, int32_t> m_Area;
    int32_t m_DefaultArea;
};
} // namespace orvex

namespace orvex
{
enum NavMeshCollectGeometry : int32_t
{
    kNavMeshCollectRenderMeshes = 0,
    kNavMeshCollectPhysicsColliders = 1,
};

namespace RuntimeNavMeshBuilder
{
// Fills `out` with the build sources of the scene: the active mesh renderers
// with a mesh (kind 0), on a layer of the mask, not ignored by a markup,
// under `root` when it is given and, with `useBounds`, whose world bounds
// meet `includeBounds`; or (kind 1) the colliders the physics module
// gathers under `root` or finds overlapping the bounds (everything without
// them), described by it as meshes, spheres, capsules or boxes. False,
// filling nothing, for physics colliders without the physics module.
bool CollectSources(int32_t includedLayerMask, const AABB& includeBounds, const Transform* root, bool useBounds,
                    int32_t geometryKind, int32_t defaultArea, const NavMeshBuildMarkup* markups, int32_t markupCount,
                    dynamic_array<NavMeshBuildSource>& out);
} // namespace RuntimeNavMeshBuilder
} // namespace orvex
