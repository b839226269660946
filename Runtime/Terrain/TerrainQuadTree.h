#pragma once

// The level-of-detail quad tree of one terrain seen by one camera, and the
// patch meshes it draws.
//
// Every node is a patch of 16 x 16 heightmap cells (17 x 17 samples) at a
// step of 2^level samples; level 0 is the finest, level L (the heightmap's
// level count) the single root. Nodes sit in one array at the heightmap's
// patch index (finest level first, rows in y, x fastest), so a node's error
// and bounds come straight from the heightmap's tables. Per frame the driver
// calls PrepareLOD (camera position, LOD scale, base-map distance, then
// SelectLOD from the root), links the neighbour trees of the camera, runs
// EnforceNeighbourLevels on every root (drawn neighbours end at most one
// level apart, also across terrains) and walks UpdatePatchRenderers
// (TerrainRendering.h). A LOD scale that is not finite (pixel error 0, an
// empty pixel rectangle, a zero near plane) refines every node down to the
// maximum LOD. Selection allocates nothing.
//
// Patch meshes: 289 vertices of 32 bytes (position, normal, uv; the second
// uv set is declared on the first one's bytes), vertex (i, j) at i * 17 + j.
// The 16 index patterns (edge mask bit 1 the x = 0 edge, 2 x = 16, 4 z = 16,
// 8 z = 0; a clear bit stitches that edge to a coarser neighbour) are built
// once per process as single strips (GetPatchIndices: empty when the
// stripifier cannot make one strip); each tree keeps one device index
// buffer per mask (the strip as a list without degenerate triangles) and a
// free list of vertex buffers, refilled when the device reports them lost.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"

class Camera;
class Heightmap;
class SharedGfxBuffer;
class ShaderPropertySheet;
class TerrainData;
class VertexFormat;
struct GfxBuffer;
struct HeightmapNeighbours;

inline constexpr int32_t kPatchVertexCount = 17 * 17;
inline constexpr int32_t kPatchVertexStride = 32;

// The 32-byte patch vertex.
struct TerrainPatchVertex
{
    Vector3f position;
    Vector3f normal;
    float uv[2];
};
static_assert(sizeof(TerrainPatchVertex) == kPatchVertexStride, "a patch vertex is 32 bytes");

enum QuadTreeNodeState : int32_t
{
    kNodeNotDrawn = 0,
    kNodeSplit = 1,
    kNodeDrawn = 2,
};

enum QuadTreeNodeFlags : uint8_t
{
    kNodeNear = 1,
    kNodeVerticesDirty = 2,
    kNodeIndicesDirty = 4,
};

struct QuadTreeNode
{
    SharedGfxBuffer* indexBuffer = nullptr; // the tree's, not owned
    SharedGfxBuffer* vertexBuffer = nullptr;
    int32_t edgeMask = -1;
    float maxError = 1.0f;
    int32_t state = kNodeNotDrawn;
    int32_t previousState = kNodeNotDrawn;
    int32_t x = 0;
    int32_t y = 0;
    int32_t level = 0;
    AABB bounds;
    uint8_t flags = 0;

    // Vertices when dirty, missing or lost (the old buffer to the free
    // list); the index buffer of the edge mask when dirty, missing or lost.
    void EnsureBuffers(class TerrainQuadTree& tree);
};

// The triangle list of an edge mask's pattern (low 4 bits).
void BuildPatchIndices(int32_t edgeMask, dynamic_array<int32_t>& out);
// The process-wide single strip of an edge mask (low 4 bits), built on
// first use; count 0 when the stripifier made more than one strip.
const uint16_t* GetPatchIndices(int32_t edgeMask, int32_t& count);
// The stripifier the cache uses (tests put a fake one in; null restores
// the mesh library's).
typedef bool (*PatchStripifier)(const uint32_t* indices, int32_t count, dynamic_array<uint32_t>& strip);
void SetPatchStripifier(PatchStripifier stripifier);
// Empties the cache (start-up and shut-down).
void ResetPatchIndexCache();

class TerrainQuadTree
{
public:
    // Directions of GetNeighbourNode and the edge mask bits.
    enum Direction : int32_t
    {
        kLeft = 0,
        kRight = 1,
        kTop = 2,
        kBottom = 3,
    };

    TerrainQuadTree(PPtr<TerrainData> data, const Vector3f& terrainPosition);
    ~TerrainQuadTree();
    TerrainQuadTree(const TerrainQuadTree&) = delete;
    TerrainQuadTree& operator=(const TerrainQuadTree&) = delete;

    TerrainData* GetTerrainData() const;
    int32_t GetLevels() const { return m_Levels; }
    const Vector3f& GetTerrainPosition() const { return m_TerrainPosition; }

    void BuildNodes();
    void RefreshErrors();
    void RefreshBounds();
    // Every drawn node's buffers released, every state 0, L re-read, nodes
    // built again.
    void Rebuild();

    dynamic_array<QuadTreeNode>& GetNodes() { return m_Nodes; }
    QuadTreeNode& GetRoot() { return m_Nodes[m_Nodes.size() - 1]; }
    QuadTreeNode* GetNode(int32_t x, int32_t y, int32_t level);
    QuadTreeNode* GetNode(int32_t x, int32_t y, int32_t level, TerrainQuadTree*& owner);
    QuadTreeNode* GetChild(const QuadTreeNode& node, int32_t i);
    QuadTreeNode* GetNeighbourNode(const QuadTreeNode& node, int32_t direction, TerrainQuadTree*& owner);

    // Neighbour trees (same camera; not owned), set by the driver.
    void SetNeighbours(TerrainQuadTree* top, TerrainQuadTree* right, TerrainQuadTree* bottom, TerrainQuadTree* left);
    TerrainQuadTree* GetNeighbour(int32_t direction) const { return m_Neighbours[direction]; }
    // For FillPatchVertices: the neighbour trees' terrain data.
    void GetHeightmapNeighbours(HeightmapNeighbours& out) const;

    // Per camera: from the camera's transform and projection.
    void PrepareLOD(const Camera& camera, int32_t maximumLOD, float pixelError, float baseMapDistance);
    // The same from plain values (position, half vertical field of view in
    // degrees, near plane, pixel height).
    void PrepareLOD(const Vector3f& cameraPosition, float fieldOfView, float nearPlane, float pixelHeight,
                    int32_t maximumLOD, float pixelError, float baseMapDistance);
    void SelectLOD(QuadTreeNode& node);
    void SetSubtreeState(QuadTreeNode& node, int32_t state);
    void EnforceNeighbourLevels(QuadTreeNode& node);
    void ForceSplit(QuadTreeNode& node);
    int32_t ComputeEdgeMask(const QuadTreeNode& node);
    int32_t GetMaximumLOD() const { return m_MaximumLOD; }
    float GetLODScale() const { return m_LODScale; }

    // --- patch buffers ---
    SharedGfxBuffer* GetIndexBuffer(int32_t edgeMask);
    SharedGfxBuffer* CreatePatchVertices(int32_t x, int32_t y, int32_t level);
    void ReleaseNodeBuffers(QuadTreeNode& node);
    void ReleaseGpuResources();
    size_t GetFreeVertexBufferCount() const { return m_FreeVertexBuffers.size(); }
    VertexFormat* GetVertexFormat();

    // --- what every patch renderer gets ---
    void SetLightmapState(uint32_t packedIndices, const Vector4f& staticScaleOffset,
                          const Vector4f& realtimeScaleOffset);
    uint32_t GetPackedLightmapIndices() const { return m_LightmapIndices; }
    const Vector4f& GetStaticLightmapScaleOffset() const { return m_StaticLightmapST; }
    const Vector4f& GetRealtimeLightmapScaleOffset() const { return m_RealtimeLightmapST; }
    void SetSplatPropertySheet(ShaderPropertySheet* sheet);
    ShaderPropertySheet* GetSplatPropertySheet() const { return m_SplatSheet; }
    const Vector3f& GetCameraPosition() const { return m_CameraPosition; }
    float GetSqrBaseMapDistance() const { return m_SqrBaseMapDistance; }

private:
    void ReleaseAllNodeBuffers(bool drawnOnly);

    TerrainQuadTree* m_Neighbours[4] = {nullptr, nullptr, nullptr, nullptr}; // left, right, top, bottom
    dynamic_array<QuadTreeNode> m_Nodes;
    int32_t m_Levels = 0;
    Vector3f m_TerrainPosition;
    Vector3f m_CameraPosition{0.0f, 0.0f, 0.0f};
    int32_t m_MaximumLOD = 0;
    float m_LODScale = 0.0f;
    bool m_RefineAll = false;
    float m_SqrBaseMapDistance = 0.0f;
    PPtr<TerrainData> m_TerrainData;
    Vector4f m_StaticLightmapST{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f m_RealtimeLightmapST{1.0f, 1.0f, 0.0f, 0.0f};
    uint32_t m_LightmapIndices = 0xFFFFFFFFu;
    ShaderPropertySheet* m_SplatSheet = nullptr;
    dynamic_array<SharedGfxBuffer*> m_FreeVertexBuffers;
    SharedGfxBuffer* m_IndexBuffers[16] = {};
    VertexFormat* m_VertexFormat = nullptr;
};
