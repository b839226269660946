#pragma once

// The exact-height query over the height meshes and terrain heightmaps of
// the loaded navigation data. Per surface it keeps the height meshes that
// pass their checks (every index below the vertex count, the index count a
// multiple of 3, every leaf's triangles inside the mesh and every escape
// inside the node list; a failing mesh is dropped with one error naming its
// data), the data's heightmap records, the data's cell size (at least
// 0.001) as the horizontal reach and its agent climb. A point's height is
// the highest height-mesh surface under its raised point or the highest
// terrain under the point itself, whichever lies nearer; heightmaps are read
// through the terrain module's height sampler and give nothing while its
// slot is empty.
//
// Threading: surfaces change on the main thread; GetHeight only reads and
// may run on several threads while no surface changes. Ownership: the meshes
// and heightmap lists stay their data's and must outlive their surface's
// entry; the query owns its entry list (AI label).

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

struct HeightMeshData;
struct HeightmapData;

namespace orvex
{
// Sutherland-Hodgman clipping of a polygon to the side where n.v + d >= 0;
// `out` needs room for count + 1 vertices. Answers the new vertex count.
int ClipPolygonToHalfSpace(const Vector3f& n, float d, const Vector3f* in, int count, Vector3f* out);

class HeightMeshQuery
{
public:
    HeightMeshQuery();
    ~HeightMeshQuery();
    HeightMeshQuery(const HeightMeshQuery&) = delete;
    HeightMeshQuery& operator=(const HeightMeshQuery&) = delete;

    // Creates or replaces the surface's entry; with neither a usable mesh
    // nor a heightmap nothing happens. `dataName` names the data in the
    // error of a damaged mesh.
    void AddSurface(int32_t surfaceId, float cellSize, float climb, const HeightMeshData* meshes, uint32_t meshCount,
                    const HeightmapData* heightmaps, uint32_t heightmapCount, const char* dataName);
    void RemoveSurface(int32_t surfaceId);
    // The meshes kept for a surface.
    int GetHeightMeshCount(int32_t surfaceId) const;
    bool HasSurface(int32_t surfaceId) const;

    // The refined height replaces point.y; false (point unchanged) when no
    // surface covers it.
    bool GetHeight(Vector3f& point) const;
    bool GetHeightMeshHeight(const Vector3f& point, float& height) const;
    bool GetTerrainHeight(const Vector3f& point, float& height) const;
    // The highest y of the triangle clipped to the square of half size
    // `extent` around the point; false when less than a polygon is left.
    static bool ClipTriangleHeight(const Vector3f* triangle, const Vector3f& point, float extent, float& height);

    // Whether a height mesh may be read as the height query reads it.
    static bool IsValidHeightMesh(const HeightMeshData& mesh);

private:
    struct Entry
    {
        int32_t surfaceId;
        dynamic_array<const HeightMeshData*> meshes;
        const HeightmapData* heightmaps;
        uint32_t heightmapCount;
        float extent;
        float climb;
    };
    Entry* Find(int32_t surfaceId);
    const Entry* Find(int32_t surfaceId) const;

    // Sorted by surface id.
    dynamic_array<Entry> m_Entries;
};
} // namespace orvex
