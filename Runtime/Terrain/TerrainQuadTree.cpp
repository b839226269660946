/*
 * Decides which patches of a terrain are drawn at which level of detail, and supplies their vertex
 * and index buffers. PrepareLOD walks down from the root and marks nodes as drawn, split or not
 * drawn; EnforceNeighbourLevels then splits coarse areas until adjoining patches differ by at most
 * one level. ComputeEdgeMask reads those settled states, and the mask selects one of 16 index
 * patterns that close the seam to a coarser neighbour. Linked trees read and change each other's
 * node states, so all of them need PrepareLOD before neighbour levels are enforced. EnsureBuffers
 * comes last, using the node's edge mask and dirty flags.
 */
#include "Runtime/Terrain/TerrainQuadTree.h"

#include <cmath>
#include <cstring>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/IndexTopology.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
constexpr int32_t kBufferTargetVertex = 1;
constexpr int32_t kBufferTargetIndex = 2;
constexpr int32_t kCells = Heightmap::kPatchCells;

// --- index patterns ---------------------------------------------------------------------------

struct PatchVertex
{
    // Grid position in a patch, 0 to 16 on both axes: i along x, j along z.
    int32_t i, j;
};

// An edge's frame: s runs inward from the edge, t along it.
PatchVertex EdgeVertex(int32_t edge, int32_t s, int32_t t)
{
    // The edge numbers are also the bits of the edge mask and the directions of GetNeighbourNode,
    // so all three must keep the same order.
    switch (edge)
    {
    case 0: return {s, t};             // x = 0
    case 1: return {kCells - s, t};    // x = 16
    case 2: return {t, kCells - s};    // z = 16
    default: return {t, s};            // z = 0
    }
}

// A corner's frame: a and b run inward from the corner along x and z.
PatchVertex CornerVertex(int32_t corner, int32_t a, int32_t b)
{
    switch (corner)
    {
    case 0: return {a, kCells - b};          // (0, 16)
    case 1: return {kCells - a, kCells - b}; // (16, 16)
    case 2: return {a, b};                   // (0, 0)
    default: return {kCells - a, b};         // (16, 0)
    }
}

// Collects the triangles of one pattern. Stitched edges and corners go in first and mark the cells
// they fill; FullCells then fills the rest, so no cell is drawn twice.
class PatternBuilder
{
public:
    explicit PatternBuilder(dynamic_array<int32_t>& out) : m_Out(out) { std::memset(m_Covered, 0, sizeof(m_Covered)); }

    // Clockwise from above (x right, z forward).
    void Triangle(PatchVertex a, PatchVertex b, PatchVertex c)
    {
        // A positive cross product means counter-clockwise, and swapping two vertices turns the
        // triangle round. For (0,0), (1,0), (0,1) it is 1, so the order becomes (0,0), (0,1),
        // (1,0). Callers can thus ignore that some edge and corner frames are mirrored.
        const int32_t cross = (b.i - a.i) * (c.j - a.j) - (b.j - a.j) * (c.i - a.i);
        if (cross > 0)
            std::swap(b, c);
        for (const PatchVertex& v : {a, b, c})
            m_Out.push_back(v.i * 17 + v.j);
    }
    void Cover(PatchVertex a, PatchVertex b)
    {
        // Takes two opposite corners of a cell in either order, as mirrored frames run backwards.
        // On edge x = 16, the corners (16,0) and (15,1) mark cell [15][0].
        m_Covered[std::min(a.i, b.i)][std::min(a.j, b.j)] = true;
    }
    // Pair k of a stitched edge: the fan around the vertex one step inside.
    void EdgePair(int32_t edge, int32_t k)
    {
        auto v = [edge](int32_t s, int32_t t) { return EdgeVertex(edge, s, t); };
        Triangle(v(1, 2 * k), v(0, 2 * k), v(1, 2 * k + 1));
        // The wide triangle spans two cells along the edge and leaves out the odd vertex between
        // them, which a neighbour one level coarser does not have. For k = 3 it runs from 6 to 8
        // and skips 7; using vertex 7 could open a crack.
        Triangle(v(0, 2 * k), v(0, 2 * k + 2), v(1, 2 * k + 1));
        Triangle(v(0, 2 * k + 2), v(1, 2 * k + 2), v(1, 2 * k + 1));
        Cover(v(0, 2 * k), v(1, 2 * k + 1));
        Cover(v(0, 2 * k + 1), v(1, 2 * k + 2));
    }
    // Both edges of a corner stitched: four triangles around the block's
    // inner vertex.
    void CornerFan(int32_t corner)
    {
        auto v = [corner](int32_t a, int32_t b) { return CornerVertex(corner, a, b); };
        const PatchVertex centre = v(1, 1);
        // The rim passes over (1,0) and (0,1), the odd vertices on both edges. The four triangles
        // fill three cells; the fourth cell of the 2 x 2 block, beyond the centre, is left for
        // FullCells.
        const PatchVertex rim[5] = {v(2, 1), v(2, 0), v(0, 0), v(0, 2), v(1, 2)};
        for (int32_t r = 0; r < 4; ++r)
            Triangle(centre, rim[r], rim[r + 1]);
        Cover(v(0, 0), v(1, 1));
        Cover(v(0, 1), v(1, 2));
        Cover(v(1, 0), v(2, 1));
    }
    void FullCells()
    {
        for (int32_t j = 0; j < kCells; ++j)
            for (int32_t i = 0; i < kCells; ++i)
            {
                if (m_Covered[i][j])
                    continue;
                // Uncovered cells are all split along the same diagonal, from (i, j) to (i + 1, j
                // + 1).
                Triangle({i, j}, {i, j + 1}, {i + 1, j + 1});
                Triangle({i, j}, {i + 1, j + 1}, {i + 1, j});
            }
    }

private:
    dynamic_array<int32_t>& m_Out;
    // Indexed by the cell's lower corner, x first and then z.
    bool m_Covered[kCells][kCells];
};

// The two edges of each corner (edge bits 0 x = 0, 1 x = 16, 2 z = 16, 3
// z = 0) and the pair of each that ends there.
struct CornerEdges
{
    int32_t edgeA, pairA, edgeB, pairB;
};
// Indexed by the corner numbers of CornerVertex. Pair 0 spans vertices 0 to 2 of an edge and pair
// 7 spans 14 to 16, so corner (0, 16) takes the last pair of edge x = 0 and the first pair of edge
// z = 16.
constexpr CornerEdges kCornerEdges[4] = {
    {0, 7, 2, 0}, // (0, 16)
    {1, 7, 2, 7}, // (16, 16)
    {0, 0, 3, 0}, // (0, 0)
    {1, 0, 3, 7}, // (16, 0)
};

// The built flag is separate from the strip so that a failed build is remembered as well.
struct PatchIndexCacheEntry
{
    bool built = false;
    int32_t count = 0;
    uint16_t* strip = nullptr;
};
PatchIndexCacheEntry s_PatchIndexCache[16];
// Null selects ConvertTriangleListToStrip.
PatchStripifier s_Stripifier = nullptr;

bool Stripify(const uint32_t* indices, int32_t count, dynamic_array<uint32_t>& strip)
{
    return s_Stripifier != nullptr ? s_Stripifier(indices, count, strip)
                                   : ConvertTriangleListToStrip(indices, count, strip);
}
} // namespace

void BuildPatchIndices(int32_t edgeMask, dynamic_array<int32_t>& out)
{
    out.clear();
    out.reserve(1734);
    const int32_t mask = edgeMask & 15;
    PatternBuilder builder(out);
    // A clear bit means the neighbour on that edge is coarser and the edge is stitched. Pairs 0
    // and 7 touch a corner, where two stitched edges would claim the same cell, so the corner loop
    // below handles them.
    for (int32_t edge = 0; edge < 4; ++edge)
        if ((mask & (1 << edge)) == 0)
            for (int32_t k = 1; k < 7; ++k)
                builder.EdgePair(edge, k);
    for (int32_t corner = 0; corner < 4; ++corner)
    {
        const CornerEdges& edges = kCornerEdges[corner];
        // When both edges are stitched they share one fan; with one stitched edge, its ordinary
        // end pair fits, because the other edge keeps all its vertices.
        const bool a = (mask & (1 << edges.edgeA)) == 0, b = (mask & (1 << edges.edgeB)) == 0;
        if (a && b)
            builder.CornerFan(corner);
        else if (a)
            builder.EdgePair(edges.edgeA, edges.pairA);
        else if (b)
            builder.EdgePair(edges.edgeB, edges.pairB);
    }
    // Must come after all stitching, since it skips covered cells. Mask 15 gives 256 cells and
    // 1536 indices; mask 0 leaves 196 cells and gives 1440 indices in total.
    builder.FullCells();
}

const uint16_t* GetPatchIndices(int32_t edgeMask, int32_t& count)
{
    PatchIndexCacheEntry& entry = s_PatchIndexCache[edgeMask & 15];
    if (!entry.built)
    {
        // Set before the work, so a failed strip is not tried again until ResetPatchIndexCache;
        // until then callers get null and a count of 0.
        entry.built = true;
        dynamic_array<int32_t> list(kMemTempAlloc);
        BuildPatchIndices(edgeMask, list);
        dynamic_array<uint32_t> strip(kMemTempAlloc);
        if (Stripify(reinterpret_cast<const uint32_t*>(list.data()), int32_t(list.size()), strip) && !strip.empty())
        {
            entry.strip = static_cast<uint16_t*>(ORVEX_MALLOC(kMemTerrain, strip.size() * sizeof(uint16_t)));
            // Vertex numbers end at 16 * 17 + 16 = 288, so 16 bits are enough.
            for (size_t i = 0; i < strip.size(); ++i)
                entry.strip[i] = uint16_t(strip[i]);
            entry.count = int32_t(strip.size());
        }
    }
    count = entry.count;
    return entry.strip;
}

void SetPatchStripifier(PatchStripifier stripifier)
{
    // Strips already in the cache stay as they are; call ResetPatchIndexCache for the new function
    // to apply to them.
    s_Stripifier = stripifier;
}

void ResetPatchIndexCache()
{
    // Frees the strips that GetPatchIndices handed out, so no caller may still hold one of its
    // pointers.
    for (PatchIndexCacheEntry& entry : s_PatchIndexCache)
    {
        if (entry.strip != nullptr)
            ORVEX_FREE(kMemTerrain, entry.strip);
        entry = PatchIndexCacheEntry();
    }
}

// --- the tree ---------------------------------------------------------------------------------

TerrainQuadTree::TerrainQuadTree(PPtr<TerrainData> data, const Vector3f& terrainPosition)
    : m_Nodes(kMemTerrain), m_TerrainPosition(terrainPosition), m_TerrainData(data), m_FreeVertexBuffers(kMemTerrain)
{
    const TerrainData* terrain = GetTerrainData();
    // The level count must be known before BuildNodes sizes the node array. Without terrain data
    // it is 0 and the tree is a single root node.
    m_Levels = terrain != nullptr ? terrain->GetHeightmap().GetLevels() : 0;
    BuildNodes();
}

TerrainQuadTree::~TerrainQuadTree()
{
    // Moves the nodes' vertex buffers to the free list, so it has to run before the loop that
    // releases that list. Index buffers belong to the tree and are released once, from
    // m_IndexBuffers.
    ReleaseAllNodeBuffers(false);
    for (SharedGfxBuffer* buffer : m_FreeVertexBuffers)
        SharedGfxBuffer::Release(buffer);
    m_FreeVertexBuffers.clear();
    for (SharedGfxBuffer*& buffer : m_IndexBuffers)
    {
        SharedGfxBuffer::Release(buffer);
        buffer = nullptr;
    }
    SetSplatPropertySheet(nullptr);
}

TerrainData* TerrainQuadTree::GetTerrainData() const
{
    // The object is looked up by instance ID on each call, so terrain data that has been destroyed
    // gives null instead of a stale pointer.
    Object* object = m_TerrainData.GetInstanceID() != 0 ? FindObjectInInstanceIDMap(m_TerrainData.GetInstanceID()) : nullptr;
    return object != nullptr && object->IsDerivedFrom(TerrainData::GetTypeStatic()) ? static_cast<TerrainData*>(object)
                                                                                    : nullptr;
}

void TerrainQuadTree::BuildNodes()
{
    const TerrainData* terrain = GetTerrainData();
    size_t count = 0;
    // Sums 4^(m_Levels - level) over the levels: with m_Levels 2 that is 16 + 4 + 1 = 21 nodes.
    // They are stored finest level first, row by row, with the root last, and GetNode computes its
    // index from this order.
    for (int32_t level = 0; level <= m_Levels; ++level)
        count += size_t(1) << (2 * (m_Levels - level));
    m_Nodes.clear();
    m_Nodes.resize_initialized(count);
    size_t index = 0;
    for (int32_t level = 0; level <= m_Levels; ++level)
    {
        const int32_t n = 1 << (m_Levels - level);
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x)
            {
                QuadTreeNode& node = m_Nodes[index++];
                node.x = x;
                node.y = y;
                node.level = level;
                if (terrain != nullptr)
                {
                    const Heightmap& heightmap = terrain->GetHeightmap();
                    // The stored patch error is in height units, so scale.y turns it into the
                    // world units SelectLOD compares with distances.
                    node.maxError = heightmap.GetPatchError(x, y, level) * heightmap.GetScale().y;
                    node.bounds = heightmap.GetPatchBounds(x, y, level);
                    node.bounds.m_Center += m_TerrainPosition;
                }
            }
    }
}

void TerrainQuadTree::RefreshErrors()
{
    const TerrainData* terrain = GetTerrainData();
    if (terrain == nullptr)
        return;
    const Heightmap& heightmap = terrain->GetHeightmap();
    for (QuadTreeNode& node : m_Nodes)
    {
        node.maxError = heightmap.GetPatchError(node.x, node.y, node.level) * heightmap.GetScale().y;
        // Has EnsureBuffers fill the vertices again the next time the node needs its buffers.
        node.flags |= kNodeVerticesDirty;
    }
}

void TerrainQuadTree::RefreshBounds()
{
    const TerrainData* terrain = GetTerrainData();
    if (terrain == nullptr)
        return;
    for (QuadTreeNode& node : m_Nodes)
    {
        node.bounds = terrain->GetHeightmap().GetPatchBounds(node.x, node.y, node.level);
        node.bounds.m_Center += m_TerrainPosition;
    }
}

void TerrainQuadTree::Rebuild()
{
    // The drawn nodes hand their vertex buffers to the free list before BuildNodes discards the
    // nodes pointing at them.
    ReleaseAllNodeBuffers(true);
    for (QuadTreeNode& node : m_Nodes)
        node.state = node.previousState = kNodeNotDrawn;
    const TerrainData* terrain = GetTerrainData();
    // Read again because the heightmap's level count may have changed, and with it the size of the
    // node array.
    m_Levels = terrain != nullptr ? terrain->GetHeightmap().GetLevels() : 0;
    BuildNodes();
}

QuadTreeNode* TerrainQuadTree::GetNode(int32_t x, int32_t y, int32_t level)
{
    TerrainQuadTree* owner = nullptr;
    return GetNode(x, y, level, owner);
}

QuadTreeNode* TerrainQuadTree::GetNode(int32_t x, int32_t y, int32_t level, TerrainQuadTree*& owner)
{
    owner = nullptr;
    if (level < 0)
        return nullptr;
    TerrainQuadTree* tree = this;
    // One step past an edge at most: a second step in the neighbour falls
    // through to null.
    for (int32_t steps = 0; steps < 3 && tree->m_Levels >= level; ++steps)
    {
        // Taken from the tree reached so far, as a neighbour can have another level count. A
        // neighbour without this level ends the loop and gives null.
        const int32_t n = 1 << (tree->m_Levels - level);
        if (x >= 0 && x < n && y >= 0 && y < n)
        {
            // Skips the finer levels stored first. With m_Levels 2, level 1, x = 1 and y = 0, the
            // index is 16 + 0 * 2 + 1 = 17.
            size_t index = 0;
            for (int32_t l = 0; l < level; ++l)
                index += size_t(1) << (2 * (tree->m_Levels - l));
            index += size_t(y) * size_t(n) + size_t(x);
            owner = tree;
            return &tree->m_Nodes[index];
        }
        // Leaving on the left enters the left neighbour at its far column: with n = 4, x = -1
        // becomes 3. The other sides work alike, and the next pass looks the position up there.
        if (x == -1 && tree->m_Neighbours[kLeft] != nullptr)
        {
            x = n - 1;
            tree = tree->m_Neighbours[kLeft];
        }
        else if (x == n && tree->m_Neighbours[kRight] != nullptr)
        {
            x = 0;
            tree = tree->m_Neighbours[kRight];
        }
        else if (y == n && tree->m_Neighbours[kTop] != nullptr)
        {
            y = 0;
            tree = tree->m_Neighbours[kTop];
        }
        else if (y == -1 && tree->m_Neighbours[kBottom] != nullptr)
        {
            y = n - 1;
            tree = tree->m_Neighbours[kBottom];
        }
        else
            return nullptr;
    }
    return nullptr;
}

QuadTreeNode* TerrainQuadTree::GetChild(const QuadTreeNode& node, int32_t i)
{
    // Bit 0 of i picks the x half and bit 1 the y half: child 3 of node (1, 2) is (3, 5). A level
    // 0 node asks for level -1 and gets null.
    return GetNode(2 * node.x + (i & 1), 2 * node.y + (i >> 1), node.level - 1);
}

QuadTreeNode* TerrainQuadTree::GetNeighbourNode(const QuadTreeNode& node, int32_t direction, TerrainQuadTree*& owner)
{
    static const int32_t kDx[4] = {-1, 1, 0, 0};
    static const int32_t kDy[4] = {0, 0, 1, -1};
    return GetNode(node.x + kDx[direction], node.y + kDy[direction], node.level, owner);
}

void TerrainQuadTree::SetNeighbours(TerrainQuadTree* top, TerrainQuadTree* right, TerrainQuadTree* bottom,
                                    TerrainQuadTree* left)
{
    // Links are plain pointers in one direction: the neighbour is not told, and a link must be
    // cleared before its tree is destroyed, since GetNode follows it.
    m_Neighbours[kTop] = top;
    m_Neighbours[kRight] = right;
    m_Neighbours[kBottom] = bottom;
    m_Neighbours[kLeft] = left;
}

void TerrainQuadTree::GetHeightmapNeighbours(HeightmapNeighbours& out) const
{
    out.top = m_Neighbours[kTop] != nullptr ? m_Neighbours[kTop]->GetTerrainData() : nullptr;
    out.right = m_Neighbours[kRight] != nullptr ? m_Neighbours[kRight]->GetTerrainData() : nullptr;
    out.bottom = m_Neighbours[kBottom] != nullptr ? m_Neighbours[kBottom]->GetTerrainData() : nullptr;
    out.left = m_Neighbours[kLeft] != nullptr ? m_Neighbours[kLeft]->GetTerrainData() : nullptr;
}

// --- selection --------------------------------------------------------------------------------

void TerrainQuadTree::PrepareLOD(const Camera& camera, int32_t maximumLOD, float pixelError, float baseMapDistance)
{
    const GameObject* gameObject = camera.GetGameObjectPtr();
    const Transform* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    PrepareLOD(position, camera.GetFov(), camera.GetSettings().nearClip, camera.GetPixelRect().height, maximumLOD,
               pixelError, baseMapDistance);
}

void TerrainQuadTree::PrepareLOD(const Vector3f& cameraPosition, float fieldOfView, float nearPlane,
                                 float pixelHeight, int32_t maximumLOD, float pixelError, float baseMapDistance)
{
    m_MaximumLOD = maximumLOD < 0 ? 0 : (maximumLOD > m_Levels ? m_Levels : maximumLOD);
    m_CameraPosition = cameraPosition;
    m_SqrBaseMapDistance = float(double(baseMapDistance) * double(baseMapDistance));
    // Half the field of view, from degrees to radians: 60 degrees gives the tangent of 30 degrees,
    // about 0.577.
    const float t = std::tan(fieldOfView * 0.5f / 360.0f * 2.0f * 3.14159265358979f);
    // World distance at which one unit of height error shrinks to pixelError pixels. With a
    // tangent of 0.577, pixelError 5 and pixelHeight 1000 it is 1.732 / 0.01, about 173. A
    // pixelError of 0 makes it infinite.
    m_LODScale = (nearPlane / std::fabs(t * nearPlane)) / (2.0f * pixelError / pixelHeight);
    // An infinite or undefined scale refines everything to the maximum LOD.
    m_RefineAll = !std::isfinite(m_LODScale);
    if (!m_Nodes.empty())
        SelectLOD(GetRoot());
}

void TerrainQuadTree::SelectLOD(QuadTreeNode& node)
{
    const float d = CalculateSqrDistance(m_CameraPosition, node.bounds);
    const float e = float(m_LODScale * node.maxError);
    // Compares squares to avoid a root. With a scale of 173 and an error of 2, the node is good
    // enough beyond 346 units.
    const bool fine = !m_RefineAll && d > float(e * e);
    if (fine || node.level <= m_MaximumLOD)
    {
        node.state = kNodeDrawn;
        // Replaces the near bit alone; the dirty bits in the same byte must survive for
        // EnsureBuffers.
        node.flags = uint8_t((node.flags & ~kNodeNear) | (d < m_SqrBaseMapDistance ? kNodeNear : 0));
        SetSubtreeState(node, kNodeNotDrawn);
        return;
    }
    node.state = kNodeSplit;
    for (int32_t i = 0; i < 4; ++i)
        if (QuadTreeNode* child = GetChild(node, i))
            SelectLOD(*child);
}

void TerrainQuadTree::SetSubtreeState(QuadTreeNode& node, int32_t state)
{
    if (node.level == 0)
        return;
    for (int32_t i = 0; i < 4; ++i)
    {
        QuadTreeNode* child = GetChild(node, i);
        // A child already in the state is skipped with its whole subtree. This relies on nothing
        // being drawn below a node that is not drawn.
        if (child == nullptr || child->state == state)
            continue;
        child->state = state;
        SetSubtreeState(*child, state);
    }
}

void TerrainQuadTree::EnforceNeighbourLevels(QuadTreeNode& node)
{
    if (node.state == kNodeNotDrawn)
        return;
    if (node.state == kNodeSplit)
    {
        for (int32_t i = 0; i < 4; ++i)
            if (QuadTreeNode* child = GetChild(node, i))
                EnforceNeighbourLevels(*child);
        return;
    }
    for (int32_t direction = 0; direction < 4; ++direction)
    {
        TerrainQuadTree* owner = nullptr;
        QuadTreeNode* neighbour = GetNeighbourNode(node, direction, owner);
        // A neighbour not drawn at this level is covered by a coarser patch. A split or drawn one
        // needs nothing here, and a root has no parent to look at.
        if (neighbour == nullptr || neighbour->state != kNodeNotDrawn || neighbour->level >= owner->m_Levels)
            continue;
        QuadTreeNode* parent = owner->GetNode(neighbour->x / 2, neighbour->y / 2, neighbour->level + 1);
        // If the parent is not drawn either, the patch over there is two or more levels coarser,
        // which the stitching cannot bridge. A level 0 node beside a drawn level 2 node splits
        // that one into four level 1 nodes.
        if (parent != nullptr && parent->state == kNodeNotDrawn)
            owner->ForceSplit(*parent);
    }
}

void TerrainQuadTree::ForceSplit(QuadTreeNode& node)
{
    if (node.level >= m_Levels)
        return;
    QuadTreeNode* parent = GetNode(node.x / 2, node.y / 2, node.level + 1);
    if (parent == nullptr)
        return;
    // Works from the coarse end: the parent must itself be drawn before it can be replaced by its
    // four children.
    if (parent->state == kNodeNotDrawn)
        ForceSplit(*parent);
    // A parent that is already split needs no change.
    if (parent->state != kNodeDrawn)
        return;
    for (int32_t i = 0; i < 4; ++i)
    {
        QuadTreeNode* child = GetChild(*parent, i);
        child->state = kNodeDrawn;
        // SelectLOD stopped above these children, so their near bit may be left from an earlier
        // selection and is worked out here.
        const bool near = CalculateSqrDistance(m_CameraPosition, child->bounds) < m_SqrBaseMapDistance;
        child->flags = uint8_t((child->flags & ~kNodeNear) | (near ? kNodeNear : 0));
        SetSubtreeState(*child, kNodeNotDrawn);
    }
    // The new, finer children may now lie beside patches that are too coarse for them, so the rule
    // spreads outward from here.
    for (int32_t i = 0; i < 4; ++i)
        EnforceNeighbourLevels(*GetChild(*parent, i));
    parent->state = kNodeSplit;
}

int32_t TerrainQuadTree::ComputeEdgeMask(const QuadTreeNode& node)
{
    int32_t mask = 0;
    for (int32_t direction = 0; direction < 4; ++direction)
    {
        TerrainQuadTree* owner = nullptr;
        const QuadTreeNode* neighbour = GetNeighbourNode(node, direction, owner);
        // A set bit keeps the edge at full resolution: there is no neighbour, or it is drawn at
        // this level or split finer, in which case the finer side does the stitching. If just the
        // left neighbour is coarser, the mask is 14.
        if (neighbour == nullptr || neighbour->state != kNodeNotDrawn)
            mask |= 1 << direction;
    }
    return mask;
}

// --- patch buffers ----------------------------------------------------------------------------

VertexFormat* TerrainQuadTree::GetVertexFormat()
{
    if (m_VertexFormat == nullptr)
    {
        VertexChannelsInfo layout;
        const uint8_t kFormats[3][2] = {{kVertexFormatFloat, 3}, {kVertexFormatFloat, 3}, {kVertexFormatFloat, 2}};
        const VertexChannel kChannels[3] = {kVertexChannelPosition, kVertexChannelNormal, kVertexChannelTexCoord0};
        uint8_t offset = 0;
        for (int32_t c = 0; c < 3; ++c)
        {
            ChannelInfo& channel = layout.channels[kChannels[c]];
            channel.offset = offset;
            channel.format = kFormats[c][0];
            channel.dimension = kFormats[c][1];
            // Four bytes per float puts position at 0, normal at 12 and texture coordinates at 24,
            // for 32 bytes in all; TerrainPatchVertex must be laid out the same way.
            offset = uint8_t(offset + 4 * kFormats[c][1]);
        }
        // The second texture coordinate reads the same bytes as the first, so it takes no extra
        // vertex space.
        layout.channels[kVertexChannelTexCoord1] = layout.channels[kVertexChannelTexCoord0];
        m_VertexFormat = GetMeshVertexFormatManager().GetVertexFormat(layout);
    }
    return m_VertexFormat;
}

SharedGfxBuffer* TerrainQuadTree::GetIndexBuffer(int32_t edgeMask)
{
    // A reference into the tree's table, so the buffer acquired below is kept and shared by all
    // nodes with this mask.
    SharedGfxBuffer*& slot = m_IndexBuffers[edgeMask & 15];
    if (slot != nullptr && slot->buffer != nullptr && !slot->buffer->IsContentLost())
        return slot;
    int32_t count = 0;
    const uint16_t* strip = GetPatchIndices(edgeMask, count);
    dynamic_array<uint16_t> list(kMemTempAlloc);
    // The cached strip is expanded, so the buffer holds a plain triangle list.
    if (count > 0)
        AppendStripAsTriangleList16(strip, count, list);
    GfxBufferDesc desc;
    desc.size = int32_t(list.size() * sizeof(uint16_t));
    desc.target = kBufferTargetIndex;
    desc.stride = 2;
    if (desc.size == 0 || !IsGfxDevice())
        return slot;
    slot = SharedGfxBuffer::Acquire(slot, desc, false);
    if (slot != nullptr && slot->buffer != nullptr)
        GetGfxDevice().UpdateBuffer(slot->buffer, list.data(), 0);
    return slot;
}

SharedGfxBuffer* TerrainQuadTree::CreatePatchVertices(int32_t x, int32_t y, int32_t level)
{
    SharedGfxBuffer* reuse = nullptr;
    if (!m_FreeVertexBuffers.empty())
    {
        reuse = m_FreeVertexBuffers[0];
        m_FreeVertexBuffers.erase(m_FreeVertexBuffers.begin());
    }
    const TerrainData* terrain = GetTerrainData();
    if (terrain == nullptr || !IsGfxDevice())
    {
        // The buffer has already left the free list, so it is released here or it would leak.
        SharedGfxBuffer::Release(reuse);
        return nullptr;
    }
    GfxBufferDesc desc;
    desc.size = kPatchVertexStride * kPatchVertexCount;
    desc.target = kBufferTargetVertex;
    desc.stride = kPatchVertexStride;
    SharedGfxBuffer* buffer = SharedGfxBuffer::Acquire(reuse, desc, false);
    // A result without a device buffer is still handed back; EnsureBuffers counts it as lost and
    // tries again on its next call.
    if (buffer == nullptr || buffer->buffer == nullptr)
        return buffer;
    alignas(32) TerrainPatchVertex vertices[kPatchVertexCount];
    HeightmapNeighbours neighbours;
    GetHeightmapNeighbours(neighbours);
    terrain->GetHeightmap().FillPatchVertices(&vertices[0].position, sizeof(TerrainPatchVertex), &vertices[0].normal,
                                              sizeof(TerrainPatchVertex), reinterpret_cast<Vector2f*>(vertices[0].uv),
                                              sizeof(TerrainPatchVertex), x, y, level, &neighbours);
    GetGfxDevice().UpdateBuffer(buffer->buffer, vertices, 0);
    return buffer;
}

void QuadTreeNode::EnsureBuffers(TerrainQuadTree& tree)
{
    const bool vertexLost = vertexBuffer == nullptr || vertexBuffer->buffer == nullptr ||
                            vertexBuffer->buffer->IsContentLost();
    if ((flags & kNodeVerticesDirty) != 0 || vertexLost)
    {
        // Puts the old vertex buffer on the free list, from which CreatePatchVertices takes one.
        // It also clears both dirty bits, so the index bit has to be set after it.
        tree.ReleaseNodeBuffers(*this);
        flags &= uint8_t(~kNodeVerticesDirty);
        flags |= kNodeIndicesDirty;
        vertexBuffer = tree.CreatePatchVertices(x, y, level);
    }
    const bool indexLost = indexBuffer == nullptr || indexBuffer->buffer == nullptr ||
                           indexBuffer->buffer->IsContentLost();
    // Uses the node's edgeMask as it stands, so a changed mask needs kNodeIndicesDirty set to take
    // effect.
    if ((flags & kNodeIndicesDirty) != 0 || indexLost)
        indexBuffer = tree.GetIndexBuffer(edgeMask);
    flags &= uint8_t(~kNodeIndicesDirty);
}

void TerrainQuadTree::ReleaseNodeBuffers(QuadTreeNode& node)
{
    if (node.vertexBuffer != nullptr)
    {
        // The vertex buffer is kept for reuse by another patch. The index buffer belongs to the
        // tree, so just the pointer is dropped.
        m_FreeVertexBuffers.push_back(node.vertexBuffer);
        node.vertexBuffer = nullptr;
        node.indexBuffer = nullptr;
    }
    node.flags &= uint8_t(~(kNodeVerticesDirty | kNodeIndicesDirty));
}

void TerrainQuadTree::ReleaseAllNodeBuffers(bool drawnOnly)
{
    for (QuadTreeNode& node : m_Nodes)
        if (!drawnOnly || node.state == kNodeDrawn)
            ReleaseNodeBuffers(node);
}

void TerrainQuadTree::ReleaseGpuResources()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        ReleaseNodeBuffers(node);
        // ReleaseNodeBuffers leaves this pointer alone when the node has no vertex buffer, and it
        // would dangle once the index buffers are released below.
        node.indexBuffer = nullptr;
        // Set after ReleaseNodeBuffers, which clears these bits, so that the next EnsureBuffers
        // call makes both buffers anew.
        node.flags |= kNodeVerticesDirty | kNodeIndicesDirty;
    }
    for (SharedGfxBuffer* buffer : m_FreeVertexBuffers)
        SharedGfxBuffer::Release(buffer);
    m_FreeVertexBuffers.clear();
    for (SharedGfxBuffer*& buffer : m_IndexBuffers)
    {
        SharedGfxBuffer::Release(buffer);
        buffer = nullptr;
    }
    // Looked up again by GetVertexFormat on its next call.
    m_VertexFormat = nullptr;
}

void TerrainQuadTree::SetLightmapState(uint32_t packedIndices, const Vector4f& staticScaleOffset,
                                       const Vector4f& realtimeScaleOffset)
{
    m_LightmapIndices = packedIndices;
    m_StaticLightmapST = staticScaleOffset;
    m_RealtimeLightmapST = realtimeScaleOffset;
}

void TerrainQuadTree::SetSplatPropertySheet(ShaderPropertySheet* sheet)
{
    // The new reference is taken before the old one is dropped, so setting the same sheet again
    // cannot destroy it in between. Null just drops the held sheet.
    if (sheet != nullptr)
        sheet->AddRef();
    if (m_SplatSheet != nullptr)
        m_SplatSheet->Release();
    m_SplatSheet = sheet;
}
