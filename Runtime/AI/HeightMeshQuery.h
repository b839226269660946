#pragma once

// The least form of the exact-height query over the height meshes and
// terrain heightmaps of the loaded navigation data: it records, per surface,
// the height meshes that pass their checks (every index below the vertex
// count, the index count a multiple of 3, every leaf's triangles inside the
// mesh and every escape inside the node list); a failing mesh is dropped
// with one error naming its data. Heightmaps need a terrain, and while the
// terrain slot is empty they are skipped. The height adjustment leaves a
// point as it is; the navigation agents' height query replaces it.
//
// Threading: main thread. Ownership: the meshes stay their data's; the query
// keeps pointers to those that passed until their surface is removed.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

struct HeightMeshData;
class NavMeshData;

namespace orvex
{
class HeightMeshQuery
{
public:
    HeightMeshQuery();
    ~HeightMeshQuery();
    HeightMeshQuery(const HeightMeshQuery&) = delete;
    HeightMeshQuery& operator=(const HeightMeshQuery&) = delete;

    // The data's height meshes and heightmaps for the surface.
    void AddHeightData(int32_t surfaceId, const NavMeshData& data, float cellSize, float agentClimb);
    void RemoveHeightData(int32_t surfaceId);
    // The meshes kept for a surface.
    int GetHeightMeshCount(int32_t surfaceId) const;
    // The height at the point where height data covers it; unchanged here.
    void AdjustHeight(Vector3f& point) const;

    // Whether a height mesh may be read as the height query reads it.
    static bool IsValidHeightMesh(const HeightMeshData& mesh);

private:
    struct Entry
    {
        int32_t surfaceId;
        const HeightMeshData* mesh;
    };
    dynamic_array<Entry> m_Meshes;
};
} // namespace orvex
