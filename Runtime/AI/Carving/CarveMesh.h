#pragma once

// Carving rebuilds one navigation tile with obstacle footprints cut out of
// it. Everything in this folder is plain geometry over one carve job's own
// data: the working polygon mesh (CarveMesh) copied from the source tile,
// the spatial-hash vertex welders that keep coincident vertices shared, the
// source tile's detail surface (CarveSourceDetail.h), the clipping and hull
// primitives (CarveGeometry.h), the obstacle carve volumes
// (CarveObstacleHulls.h) and the writer rules of the carved tile
// (CarvedTileWriter.h).
//
// Threading: one job on one worker owns its mesh, welders, detail records
// and scratch arrays; no function here takes a lock or touches the tile
// store. Ownership: every array is the job's, under the TempAlloc label;
// all coordinates are relative to the tile centre the job passes in.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

namespace orvex
{
struct NavMeshTile;
struct CarveSourceDetail;
struct CarvePlane;

enum
{
    kCarveMaxPolyVerts = 6,
    kCarveWelderBuckets = 2048,
    kDetailWelderBuckets = 64,
};

struct CarvePoly
{
    // Per edge j (vertex entry j to j + 1, wrapping): 0 none, k + 1 polygon k.
    uint16_t neis[kCarveMaxPolyVerts];
    uint16_t verts[kCarveMaxPolyVerts];
    uint8_t vertCount;
    // 0 for an untouched copy of its source polygon; nonzero once cutting
    // produced or changed it (its heights are restored, its detail rebuilt).
    uint8_t changed;
};

// A bucketed spatial hash over a vertex array it appends to: cells of
// 10 x epsilon, one chain per bucket kept in a flat array parallel to the
// vertices.
template<int BucketCount, uint32_t HashX, uint32_t HashY, uint32_t HashZ>
class SpatialVertexWelder
{
public:
    SpatialVertexWelder() : m_Epsilon(0.0f), m_Verts(nullptr), m_Chain(kMemTempAlloc) { ClearBuckets(); }

    // Vertices already in the array are hashed as AddVertex would.
    void Init(dynamic_array<Vector3f>* verts, float epsilon);
    // Appends without searching.
    int AddVertex(const Vector3f& p);
    // The vertex strictly closest to p within epsilon (the first of equals
    // in the z, y, x cell walk), or a new one.
    int FindOrAddVertex(const Vector3f& p);
    void Release() { m_Chain.clear_dealloc(); }

    float GetEpsilon() const { return m_Epsilon; }
    int32_t GetBucketHead(int bucket) const { return m_Heads[bucket]; }
    // The cell of one coordinate: trunc(q), or trunc(q - 0.99999994) for
    // q < 0 (the shift in double), with q = c / (10 x epsilon) in float;
    // kept within +-2^30.
    int32_t Cell(float c) const;
    static uint32_t Bucket(int32_t cx, int32_t cy, int32_t cz)
    {
        return (HashX * uint32_t(cx) + HashY * uint32_t(cy) + HashZ * uint32_t(cz)) & uint32_t(BucketCount - 1);
    }

private:
    void Link(int32_t index);
    void ClearBuckets()
    {
        for (int i = 0; i < BucketCount; ++i)
            m_Heads[i] = -1;
    }

    float m_Epsilon;
    dynamic_array<Vector3f>* m_Verts;
    dynamic_array<int32_t> m_Chain;
    int32_t m_Heads[BucketCount];
};

class CarveVertexWelder : public SpatialVertexWelder<kCarveWelderBuckets, 835, 65, 799>
{
};
class DetailVertexWelder : public SpatialVertexWelder<kDetailWelderBuckets, 3, 1, 31>
{
};

// One record of the mesh's edge list: 0xFFFF marks the unmatched side.
struct CarveEdge
{
    uint16_t vert[2];
    uint16_t poly[2];
    uint16_t polyEdge[2];
};

class CarveMesh
{
public:
    explicit CarveMesh(float epsilon = 0.0f);
    CarveMesh(const CarveMesh&) = delete;
    CarveMesh& operator=(const CarveMesh&) = delete;

    // Copies the source tile: vertex i is source vertex i minus the centre
    // (no merging), polygon i is source polygon i.
    void InitFromTile(const NavMeshTile& tile, const Vector3f& centre);
    // False, appending nothing, for more than six indices.
    bool AddPolygon(const uint16_t* indices, int count, int32_t sourcePoly);
    // The polygon's positions in order; answers their count.
    int GetPolygonPositions(int poly, Vector3f* out) const;
    void ReplaceVertexIndex(uint16_t oldIndex, uint16_t newIndex);
    void Release();

    // Tags start as 0 .. n - 1 (at most 32 entries); the polygon becomes its
    // part inside every plane, with the mesh's epsilon, and is emptied when a
    // plane has it all outside. The last step's result; kCarveClipRefused,
    // with the polygon emptied, when the buffers or the tags cannot hold it.
    int ClipPolygonToHull(dynamic_array<Vector3f>& polygon, const CarvePlane* planes, int planeCount,
                          dynamic_array<Vector3f>& scratch, uint8_t* tags) const;

    // Clean-up stages, run in this order after cutting.
    void RestoreVertexHeights(const CarveSourceDetail& detail);
    void RemoveThinPolygons();
    void CollapseShortEdgesAndRemovePolygon(int poly);
    void RemoveRepeatedVertices();
    void CompactVertices();
    // False for 65535 or more vertices, polygons or edges: 16-bit indices
    // with 0xFFFF as the end could not hold them.
    bool BuildEdgeList(dynamic_array<CarveEdge>& edges) const;
    bool RebuildNeighbours();

    // Moves the last polygon (and its source index) into the slot.
    void RemovePolygon(int poly);

    dynamic_array<CarvePoly> polys;
    dynamic_array<Vector3f> verts;
    dynamic_array<int32_t> sourcePolys;
    CarveVertexWelder welder;
    float epsilon;
};

// Sampled detail of one changed polygon; created by the detail stage.
struct CarveDetailRecord
{
    int32_t poly = -1;
    dynamic_array<Vector3f> verts;
    // Three per triangle, into verts.
    dynamic_array<uint16_t> tris;

    CarveDetailRecord() : verts(kMemTempAlloc), tris(kMemTempAlloc) {}
};

// Allocated with 16-byte alignment under the label; null when exhausted.
CarveDetailRecord* CreateCarveDetailRecord(int32_t poly, MemoryLabel label);
void DestroyCarveDetailRecord(CarveDetailRecord* record, MemoryLabel label);

// Twice the signed area is not above 0, or is small against the polygon's
// extent: s^2 <= (0.01 epsilon)^2 L^2.
bool IsThinPolygon(const Vector3f* verts, const uint16_t* indices, int count, float epsilon);
} // namespace orvex
