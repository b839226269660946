/*
 * Builds and edits the working mesh of one carve job and keeps its vertices findable by position.
 * InitFromTile fills verts, the welder's chains over verts, and polys with its parallel
 * sourcePolys. The welder appends to the mesh's own verts array and links each new vertex into a
 * hash bucket, so array and chain must grow in step. Polygon edits change entries in place and
 * leave the neighbour links to be rebuilt later.
 */
#include "Runtime/AI/Carving/CarveMesh.h"

#include <cmath>
#include <new>

#include "Runtime/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace orvex
{
// Works as a floor, so cells are equally wide on both sides of 0; plain truncation would make cell
// 0 twice as wide. With q = -0.5 the shift gives -1.49999994 and cell -1, while q = -2 gives
// -2.99999994 and stays in cell -2.
template<int BucketCount, uint32_t HashX, uint32_t HashY, uint32_t HashZ>
int32_t SpatialVertexWelder<BucketCount, HashX, HashY, HashZ>::Cell(float c) const
{
    // Clamped so that far or non-finite coordinates still give a cell.
    const float kLimit = 1073741824.0f;
    float q = c / (10.0f * m_Epsilon);
    if (!(q == q))
        q = 0.0f;
    if (q >= 0.0f)
        return int32_t(q < kLimit ? q : kLimit);
    // In double: -2.0f - 0.99999994f would round to -3 in float.
    const double shifted = double(q) - 0.99999994;
    return int32_t(shifted > -double(kLimit) ? shifted : -double(kLimit));
}

template<int BucketCount, uint32_t HashX, uint32_t HashY, uint32_t HashZ>
void SpatialVertexWelder<BucketCount, HashX, HashY, HashZ>::Init(dynamic_array<Vector3f>* verts, float epsilon)
{
    m_Verts = verts;
    m_Epsilon = epsilon;
    m_Chain.clear();
    ClearBuckets();
    for (size_t i = 0; i < verts->size(); ++i)
        Link(int32_t(i));
}

// Puts the vertex at the front of its bucket's chain, so a walk meets the newest first. The
// push_back lands at m_Chain[index] only while index equals the chain's size, so vertices must be
// linked in ascending order without gaps.
template<int BucketCount, uint32_t HashX, uint32_t HashY, uint32_t HashZ>
void SpatialVertexWelder<BucketCount, HashX, HashY, HashZ>::Link(int32_t index)
{
    const Vector3f& p = (*m_Verts)[size_t(index)];
    const uint32_t bucket = Bucket(Cell(p.x), Cell(p.y), Cell(p.z));
    m_Chain.push_back(m_Heads[bucket]);
    m_Heads[bucket] = index;
}

template<int BucketCount, uint32_t HashX, uint32_t HashY, uint32_t HashZ>
int SpatialVertexWelder<BucketCount, HashX, HashY, HashZ>::AddVertex(const Vector3f& p)
{
    const int32_t index = int32_t(m_Verts->size());
    m_Verts->push_back(p);
    Link(index);
    return index;
}

template<int BucketCount, uint32_t HashX, uint32_t HashY, uint32_t HashZ>
int SpatialVertexWelder<BucketCount, HashX, HashY, HashZ>::FindOrAddVertex(const Vector3f& p)
{
    const float e = m_Epsilon;
    // The search box is 2 epsilon wide and a cell 10 epsilon; looking only in p's own cell would
    // miss a close vertex just across a cell border.
    const int32_t lo[3] = {Cell(p.x - e), Cell(p.y - e), Cell(p.z - e)};
    int32_t hi[3] = {Cell(p.x + e), Cell(p.y + e), Cell(p.z + e)};
    // The range spans one or two cells; a degenerate epsilon cannot make it
    // a long walk.
    for (int a = 0; a < 3; ++a)
        hi[a] = hi[a] - lo[a] > 2 ? lo[a] + 2 : hi[a];
    // With the strict test below, a vertex exactly epsilon away is not welded, and an epsilon of 0
    // welds nothing, not even equal points.
    float best = e * e;
    int found = -1;
    const Vector3f* verts = m_Verts->data();
    for (int32_t cz = lo[2]; cz <= hi[2]; ++cz)
        for (int32_t cy = lo[1]; cy <= hi[1]; ++cy)
            for (int32_t cx = lo[0]; cx <= hi[0]; ++cx)
                for (int32_t i = m_Heads[Bucket(cx, cy, cz)]; i != -1; i = m_Chain[size_t(i)])
                {
                    // Different cells can share a bucket, so a chain may hold far vertices; the
                    // distance decides, and meeting a vertex twice changes nothing.
                    const float d = SqrMagnitude(verts[i] - p);
                    if (d < best)
                    {
                        best = d;
                        found = i;
                    }
                }
    return found >= 0 ? found : AddVertex(p);
}

// The member templates are defined only in this source file, so each set of constants used by a
// derived welder needs its instantiation here to link.
template class SpatialVertexWelder<kCarveWelderBuckets, 835, 65, 799>;
template class SpatialVertexWelder<kDetailWelderBuckets, 3, 1, 31>;

CarveMesh::CarveMesh(float inEpsilon)
    : polys(kMemTempAlloc), verts(kMemTempAlloc), sourcePolys(kMemTempAlloc), epsilon(inEpsilon)
{
    welder.Init(&verts, inEpsilon);
}

void CarveMesh::InitFromTile(const NavMeshTile& tile, const Vector3f& centre)
{
    const NavMeshDataHeader& h = *tile.header;
    welder.Init(&verts, epsilon);
    polys.reserve(size_t(h.polyCount));
    sourcePolys.reserve(size_t(h.polyCount));
    verts.reserve(size_t(h.vertCount));
    // Appending without a search keeps the source numbering, so the tile's polygon indices can be
    // copied unchanged even where source vertices coincide.
    for (int32_t i = 0; i < h.vertCount; ++i)
        welder.AddVertex(tile.verts[i] - centre);
    for (int32_t i = 0; i < h.polyCount; ++i)
        AddPolygon(tile.polys[i].verts, tile.polys[i].vertexCount, i);
}

bool CarveMesh::AddPolygon(const uint16_t* indices, int count, int32_t sourcePoly)
{
    if (count < 0 || count > kCarveMaxPolyVerts)
        return false;
    CarvePoly poly = {};
    for (int i = 0; i < count; ++i)
        poly.verts[i] = indices[i];
    poly.vertCount = uint8_t(count);
    polys.push_back(poly);
    sourcePolys.push_back(sourcePoly);
    return true;
}

int CarveMesh::GetPolygonPositions(int poly, Vector3f* out) const
{
    const CarvePoly& p = polys[size_t(poly)];
    for (int i = 0; i < p.vertCount; ++i)
        out[i] = verts[p.verts[i]];
    return p.vertCount;
}

void CarveMesh::ReplaceVertexIndex(uint16_t oldIndex, uint16_t newIndex)
{
    for (CarvePoly& p : polys)
        for (int i = 0; i < p.vertCount; ++i)
            if (p.verts[i] == oldIndex)
                p.verts[i] = newIndex;
}

// Changes the polygon order: a loop that removes must look at the same slot again. The mesh must
// not be empty.
void CarveMesh::RemovePolygon(int poly)
{
    const size_t last = polys.size() - 1;
    polys[size_t(poly)] = polys[last];
    sourcePolys[size_t(poly)] = sourcePolys[last];
    polys.pop_back();
    sourcePolys.pop_back();
}

void CarveMesh::Release()
{
    polys.clear_dealloc();
    verts.clear_dealloc();
    sourcePolys.clear_dealloc();
    welder.Release();
}

CarveDetailRecord* CreateCarveDetailRecord(int32_t poly, MemoryLabel label)
{
    void* memory = ORVEX_MALLOC_ALIGNED_NULL(label, sizeof(CarveDetailRecord), 16);
    if (memory == nullptr)
        return nullptr;
    CarveDetailRecord* record = new (memory) CarveDetailRecord();
    record->poly = poly;
    return record;
}

void DestroyCarveDetailRecord(CarveDetailRecord* record, MemoryLabel label)
{
    if (record == nullptr)
        return;
    record->tris.clear_dealloc();
    record->verts.clear_dealloc();
    // The record was built by placement new, so its destructor is called by hand before the memory
    // goes back under the label it came from.
    record->~CarveDetailRecord();
    ORVEX_FREE(label, record);
}
} // namespace orvex
