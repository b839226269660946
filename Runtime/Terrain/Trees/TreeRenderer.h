#pragma once

// The trees of one terrain as one camera sees them (one per renderer set of
// the terrain, TerrainRendering.h). Each frame a mesh tree is skipped
// (beyond the tree distance), drawn as a scene node with its own values
// (near, squashed towards its billboard inside the cross-fade band) or
// drawn as a billboard, from the imposter atlas (TreeImposter.h) in the
// partition's batches (TreeBillboardBatches.h). Trees whose prefab has a
// LODGroup become scene nodes of every mesh renderer their levels list,
// judged by the renderer's own LOD-group manager (entered in the camera's
// table at its slot) and given SpeedTree wind once per frame and tree.
//
// Render order of a frame: the terrain sets the light-probe range and calls
// Render (patches, leaf and list meshes, the near list's values); culling
// then asks CollectSceneNodes for the near trees' and the LOD trees' nodes.
// A scene entry whose tree has a width or height scale of 0 (or a scale
// that is not finite) is kept but left out of the collected list.
//
// Nodes are placed in 8192-byte pages released together.
//
// Threading: main thread (rendering of the camera).

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/PageAllocator.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Renderers/RenderableBase.h"
#include "Runtime/Terrain/Trees/TreeBillboardBatches.h"
#include "Runtime/Terrain/Trees/TreeImposter.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

class BillboardAsset;
class Camera;
class Light;
class LODGroupManager;
class Material;
class Mesh;
class Renderer;
class ShaderPropertySheet;
class SpeedTreeWindAsset;
class TreeDatabase;
class TreeRenderer;
struct SpeedTreeLocalWind;

inline constexpr int32_t kTreeNodePageSize = 8192;

// A tree's drawable: a mesh with its materials (one per submesh) and the
// node's own values, or a LOD tree's billboard level (the billboard asset
// with its scale, yaw and wind time). LOD nodes name their wind record (-1
// none).
class TreeRenderNode : public RenderableBase
{
public:
    TreeRenderNode() : RenderableBase(kRendererTypeIntermediate), m_Materials(kMemTerrain) {}
    ~TreeRenderNode() override;

    int32_t GetLayer() const override { return m_Layer; }
    int32_t GetMaterialCount() const override { return int32_t(m_Materials.size()); }
    PPtr<Object> GetMaterial(int32_t index) const override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;

    // The node's own sheet, made on first use.
    ShaderPropertySheet& GetSheet();
    void SetMatrixAndBounds(const Matrix4x4f& matrix, const AABB& localBounds);

    TreeRenderer* owner = nullptr;
    Mesh* mesh = nullptr;
    PPtr<BillboardAsset> billboard;
    Vector4f billboardParameters{1.0f, 1.0f, 0.0f, 0.0f};
    dynamic_array<PPtr<Material>> m_Materials;
    int32_t m_Layer = 0;
    int32_t windRecord = -1;
    bool takesWind = false;
    // The baked light probe of the tree (-1 none).
    int32_t bakedProbeIndex = -1;
    bool usesBakedProbe = false;
    bool usesLightProbes = false;

private:
    ShaderPropertySheet* m_Sheet = nullptr;
};

class TreeRenderer
{
public:
    struct SceneEntry
    {
        TreeRenderNode* node = nullptr;
        SceneNode scene;
        AABB bounds;
        int32_t tree = -1;
        // Left out of the collected list (a zero or non-finite scale).
        bool disabled = false;
    };
    struct LODRenderer
    {
        PPtr<Renderer> renderer;
        Matrix4x4f localMatrix;
        uint8_t lodMask = 0;
    };
    struct PrototypeData
    {
        Mesh* mesh = nullptr;
        dynamic_array<LODRenderer> lodRenderers{kMemTerrain};
        PPtr<SpeedTreeWindAsset> windAsset;
        int32_t lodCount = 0;
        float lodSize = 1.0f;
        // A mesh tree's renderer uses light probes.
        bool usesLightProbes = false;
    };
    struct WindRecord
    {
        bool updated = false;
        bool hasWind = false;
        int32_t prototype = -1;
        AABB bounds;
        PPtr<SpeedTreeWindAsset> windAsset;
        SpeedTreeLocalWind* localWind = nullptr;
        TreeWindOffsets offsets;
        ShaderPropertySheet* meshSheet = nullptr;
        ShaderPropertySheet* billboardSheet = nullptr;
    };
    struct WindSheet
    {
        ShaderPropertySheet* sheet = nullptr;
        bool hasWind = false;
        float firstOffset = 0.0f;
    };

    TreeRenderer();
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    void Create(TreeDatabase& database, const Vector3f& terrainPosition);
    void Render(Camera& camera, const dynamic_array<Light*>& lights, float treeDistance, float billboardDistance,
                float crossFadeLength, int32_t maximumFullLODCount, int32_t layer);
    // Appends the near trees' entries and every LOD-tree entry; the wind
    // records' updated flags are cleared.
    void CollectSceneNodes(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds);
    // The database appended a tree (its last one).
    void AddTree();
    void UpdateTree(int32_t index);
    void InvalidateTrees();
    void SetLightProbeRange(int32_t first, int32_t count);
    // The record's sheet (billboard layout when asked), updated once a frame.
    WindSheet GetTreeWindSheet(int32_t windRecord, bool billboard);

    LODGroupManager* GetLODGroupManager() const { return m_LODManager; }
    void SetLODBiasMultiplier(float value) { m_LODBiasMultiplier = value; }
    float GetLODBiasMultiplier() const { return m_LODBiasMultiplier; }

    // What tests read.
    const dynamic_array<int32_t>& GetNearTrees() const { return m_NearTrees; }
    const dynamic_array<int32_t>& GetTreeEntries() const { return m_TreeEntries; }
    const dynamic_array<SceneEntry>& GetMeshEntries() const { return m_MeshEntries; }
    const dynamic_array<SceneEntry>& GetLODEntries() const { return m_LODEntries; }
    const dynamic_array<WindRecord>& GetWindRecords() const { return m_WindRecords; }
    const dynamic_array<int32_t>& GetBillboardList() const { return m_Traversal.billboards; }
    const dynamic_array<TreePartitionNode*>& GetVisibleLeaves() const { return m_Traversal.visibleLeaves; }
    const dynamic_array<Mesh*>& GetListMeshes() const { return m_ListMeshes; }
    TreePartitionNode* GetPartition() const { return m_Partition; }
    TreeImposter& GetImposter() { return m_Imposter; }
    Material* GetBillboardMaterial() const { return m_BillboardMaterial; }
    ShaderPropertySheet* GetBillboardSheet() const { return m_BillboardSheet; }
    int32_t GetWindComputations() const { return m_WindComputations; }

private:
    bool HasUsablePrototype() const;
    TreeBillboardContext Context() const;
    void BuildPrototypeData();
    void BuildAllNodes();
    void ReleaseNodes();
    void AddTreeNodes(int32_t index);
    void PlaceLODTree(int32_t index);
    void ApplyLightProbeRule(TreeRenderNode& node, int32_t tree) const;
    TreeRenderNode* NewNode();
    void DrawBillboards(Camera& camera, int32_t layer);

    TreeDatabase* m_Database = nullptr;
    Vector3f m_TerrainSize{1.0f, 1.0f, 1.0f};
    Vector3f m_TerrainPosition{0.0f, 0.0f, 0.0f};
    TreePartitionNode* m_Partition = nullptr;
    TreeTraversal m_Traversal;
    dynamic_array<TreePartitionNode*> m_LastVisibleLeaves{kMemTerrain};
    dynamic_array<Mesh*> m_ListMeshes{kMemTerrain};
    dynamic_array<int32_t> m_NearTrees{kMemTerrain};
    TreeImposter m_Imposter;
    Material* m_BillboardMaterial = nullptr;
    ShaderPropertySheet* m_BillboardSheet = nullptr;
    int32_t m_ColorSpace = -1;
    // The atlas's device identifier the billboard material holds.
    int32_t m_BoundAtlasID = 0;
    PageAllocator m_Pages;
    PagedBumpBuffer m_NodeMemory;
    dynamic_array<TreeRenderNode*> m_Nodes{kMemTerrain};
    dynamic_array<int32_t> m_TreeEntries{kMemTerrain};
    dynamic_array<SceneEntry> m_MeshEntries{kMemTerrain};
    LODGroupManager* m_LODManager = nullptr;
    float m_LODBiasMultiplier = 1.0f;
    dynamic_array<PrototypeData> m_PrototypeData{kMemTerrain};
    dynamic_array<WindRecord> m_WindRecords{kMemTerrain};
    dynamic_array<SceneEntry> m_LODEntries{kMemTerrain};
    // Per tree: its first LOD entry and how many, its group index and wind
    // record.
    struct LODTree
    {
        int32_t firstEntry = -1;
        int32_t entryCount = 0;
        uint32_t group = 0;
        int32_t windRecord = -1;
    };
    dynamic_array<LODTree> m_LODTrees{kMemTerrain};
    int32_t m_ProbeFirst = -1;
    int32_t m_ProbeCount = 0;
    bool m_RebuildNeeded = false;
    int32_t m_LastLayer = -1;
    int32_t m_WindComputations = 0;
};
