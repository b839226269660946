/*
 * Draws a terrain's trees for a camera: near ones as meshes, far ones as batched billboards, and
 * LOD trees through a LOD manager of its own. Creation builds the partition, the prototype data
 * and the render nodes. Render then sorts the trees by distance, submits the billboards and fills
 * the near trees' property sheets. CollectSceneNodes hands out the near and LOD trees, and it has
 * to follow Render, which makes the near list and any pending rebuild. Wind is computed later,
 * when a node is queued, at most once per tree between two collections.
 */
#include "Runtime/Terrain/Trees/TreeRenderer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/IntermediateRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreeRenderRules.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Trees per list mesh: four 16-bit indexed vertices each.
constexpr int32_t kTreesPerListMesh = 65536 / 4;
// Two bits, so modes 0 to 3 fit; the LOD group number shares the same word.
constexpr uint32_t kShadowModeBits = 3u << SceneNode::kShadowModeShift;

struct Names
{
    int32_t mainTex = FastPropertyName("_MainTex").index;
    int32_t lightDirections = FastPropertyName("_TerrainTreeLightDirections").index;
    int32_t lightColors = FastPropertyName("_TerrainTreeLightColors").index;
    int32_t cameraRight = FastPropertyName("_TreeBillboardCameraRight").index;
    int32_t cameraUp = FastPropertyName("_TreeBillboardCameraUp").index;
    int32_t cameraFront = FastPropertyName("_TreeBillboardCameraFront").index;
    int32_t cameraPos = FastPropertyName("_TreeBillboardCameraPos").index;
    int32_t distances = FastPropertyName("_TreeBillboardDistances").index;
    int32_t bendTree = FastPropertyName("_TerrainEngineBendTree").index;
    int32_t instanceColor = FastPropertyName("_TreeInstanceColor").index;
    int32_t instanceScale = FastPropertyName("_TreeInstanceScale").index;
    int32_t squashNormal = FastPropertyName("_SquashPlaneNormal").index;
    int32_t squashAmount = FastPropertyName("_SquashAmount").index;
    int32_t wind = FastPropertyName("_Wind").index;
    int32_t windQuality = FastPropertyName("_WindQuality").index;
};

// Built on the first call and kept, so the names are looked up once and not on each frame.
const Names& PropertyNames()
{
    static const Names names;
    return names;
}

// Null when the component has no game object and also when the object has no transform, so callers
// need a single test.
const Transform* TransformOf(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
}

// Adapts the release of a single node to the cleanup form of the queue, which passes the node
// array and an index.
void ReleaseTreeNode(RenderNode* nodes, int32_t index)
{
    ReleaseMeshRenderNode(nodes[index]);
}

// One test for six values: a NaN or an infinity in any of them makes the sum non-finite. Huge
// finite values whose sum overflows are refused as well.
bool IsFiniteBox(const AABB& box)
{
    return std::isfinite(box.m_Center.x + box.m_Center.y + box.m_Center.z + box.m_Extent.x + box.m_Extent.y +
                         box.m_Extent.z);
}

// Shown: its scales are not 0 and its box is finite.
bool IsDrawable(const TreeInstance& tree, const AABB& bounds)
{
    return tree.widthScale != 0.0f && tree.heightScale != 0.0f && IsFiniteBox(bounds);
}

// A missing material or property counts as no wind. The result is stored in takesWind, which
// decides whether a node asks for its tree's wind record at all.
bool HasWindQuality(Material* material)
{
    const int32_t name = PropertyNames().windQuality;
    return material != nullptr && material->HasProperty(name) && material->GetFloat(name) != 0.0f;
}

// Goes through the whole partition and not just the visible leaves, so that no mesh filled for the
// previous colour space is left on a node.
void DiscardLeafMeshes(TreePartitionNode* node)
{
    if (node == nullptr)
        return;
    node->DiscardMesh();
    node->visible = 0;
    DiscardLeafMeshes(node->left);
    DiscardLeafMeshes(node->right);
}

// A LOD node takes its renderer's shadow settings and probe usage.
void CopyRendererSettings(TreeRenderNode& node, const RendererSceneRecord& source)
{
    node.GetRecord().SetShadowCastingMode(source.GetShadowCastingMode());
    node.GetRecord().SetReceiveShadows(source.GetReceiveShadows());
    node.GetRecord().SetLightProbeUsage(source.GetLightProbeUsage());
    // Kept beside the record because ApplyLightProbeRule needs it again each time the baked probe
    // range changes.
    node.usesLightProbes = source.GetLightProbeUsage() != kLightProbeUsageOff;
}

// Bounds and the disabled state are left for UpdateTree. The tree index lets code that walks the
// entries, such as the mesh swap in Render, get back to the tree.
TreeRenderer::SceneEntry MakeSceneEntry(TreeRenderNode& node, int32_t tree)
{
    TreeRenderer::SceneEntry entry;
    entry.node = &node;
    entry.tree = tree;
    entry.scene.renderable = &node;
    entry.scene.staticIndex = -1;
    return entry;
}

// A LOD tree's entry: its group in the renderer's own manager, the levels
// that list it and the shadow mode.
TreeRenderer::SceneEntry MakeLODEntry(TreeRenderNode& node, int32_t tree, uint32_t group, uint8_t lodMask,
                                      int32_t managerSlot, uint32_t shadowMode)
{
    TreeRenderer::SceneEntry entry = MakeSceneEntry(node, tree);
    entry.scene.lodMask = lodMask;
    // The group number in the flags is one of this renderer's own manager, so the entry has to
    // name that manager too.
    entry.scene.lodArrayIndex = uint8_t(managerSlot);
    entry.scene.flags = (group & SceneNode::kLODGroupMask) | (shadowMode << SceneNode::kShadowModeShift);
    return entry;
}

// Clears the old bits first; a plain OR could never take the mode from 1 back to 0.
void SetShadowMode(SceneNode& scene, uint32_t mode)
{
    scene.flags = (scene.flags & ~kShadowModeBits) | (mode << SceneNode::kShadowModeShift);
}
} // namespace

// --- nodes --------------------------------------------------------------------------------

TreeRenderNode::~TreeRenderNode()
{
    // Gives up the node's own reference only, so a sheet that render nodes still hold lives on
    // until they release it.
    if (m_Sheet != nullptr)
        m_Sheet->Release();
    m_Sheet = nullptr;
}

// An index out of range gives a null reference. Only the identifier is passed on, so the material
// is not resolved here.
PPtr<Object> TreeRenderNode::GetMaterial(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_Materials.size())
        return PPtr<Object>();
    return PPtr<Object>::FromInstanceID(m_Materials[size_t(index)].GetInstanceID());
}

// Two references are the normal state, this pointer and the node's own property block. A third
// belongs to someone else, and refilling the sheet would change values that holder has yet to use.
// Because the sheet may be replaced, fetch it again for each fill and do not store the reference.
ShaderPropertySheet& TreeRenderNode::GetSheet()
{
    // A sheet still held by an earlier frame's render nodes is left to them.
    if (m_Sheet != nullptr && m_Sheet->GetRefCount() > 2)
    {
        m_Sheet->Release();
        m_Sheet = nullptr;
    }
    if (m_Sheet == nullptr)
    {
        m_Sheet = ORVEX_NEW(ShaderPropertySheet, kMemTerrain, kMemTerrain);
        SetPropertyBlock(m_Sheet);
    }
    return *m_Sheet;
}

// The previous matrix gets the same value, so placing a tree does not count as motion. The scale
// class and the world box are derived from the matrix here as well, so a move has to go through
// this method and not write the matrix alone.
void TreeRenderNode::SetMatrixAndBounds(const Matrix4x4f& matrix, const AABB& localBounds)
{
    m_Record.worldMatrix = matrix;
    m_Record.previousWorldMatrix = matrix;
    m_Record.transformType = uint32_t(ClassifyMatrixScale(matrix, 1e-5f));
    m_Record.localBounds = localBounds;
    m_Record.worldBounds = TransformAABB(localBounds, matrix);
}

// Runs when the node is queued for drawing, which is why trees that are not drawn cost no wind
// computation. A billboard asset takes precedence over the mesh. Returns the queue index, or -1
// for a node that has neither or could not be prepared.
int32_t TreeRenderNode::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    if (BillboardAsset* asset = billboard.Resolve())
    {
        if (owner != nullptr && windRecord >= 0)
        {
            // Has to come before the node is added: it supplies both the property block and the w
            // parameter that the billboard call below reads. A node that takes no wind passes -1
            // and gets the default result.
            const TreeRenderer::WindSheet wind = owner->GetTreeWindSheet(takesWind ? windRecord : -1, true);
            if (wind.sheet != nullptr)
                SetPropertyBlock(wind.sheet);
            billboardParameters.w = wind.firstOffset;
        }
        return AddBillboardAssetRenderNode(queue, request, *this, *asset, billboardParameters, 0);
    }
    if (mesh == nullptr)
        return -1;
    if (owner != nullptr && windRecord >= 0)
    {
        const TreeRenderer::WindSheet wind = owner->GetTreeWindSheet(takesWind ? windRecord : -1, false);
        if (wind.sheet != nullptr)
            SetPropertyBlock(wind.sheet);
    }
    // Lost or changed buffers are brought up to date before the rendering data is made from the
    // mesh.
    mesh->CheckBuffersLost();
    if ((mesh->GetFlags() & (kMeshVertexDataDirty | kMeshIndexDataDirty)) != 0)
        mesh->UploadMeshData();
    RenderNodeSource source;
    source.renderable = this;
    source.userWord = request.lodFade;
    source.nodeIndex = queue.AddNode(RenderNode(), request.nodeIndex);
    const int32_t index = PrepareRenderNodeForRenderer(queue, source);
    if (index < 0)
        return -1;
    // Fetched after the node has been added and prepared, since a growing queue may move its
    // nodes.
    RenderNode& node = queue.GetNodes()[index];
    node.lightmapWord = mesh->GetInstanceID();
    node.mesh = ORVEX_NEW(MeshRenderingData, kMemVertexData, *mesh, nullptr, mesh->GetInstanceID(), nullptr, nullptr);
    node.drawKind = kRenderNodeKindOneFrameMesh;
    node.draw = &DrawMeshRenderNode;
    node.cleanup = &ReleaseTreeNode;
    return index;
}

// --- the renderer -------------------------------------------------------------------------

TreeRenderer::TreeRenderer() : m_Pages(kMemTerrain, "TreeRenderNodes")
{
    // The tree groups live in a manager of their own, apart from the scene's. Render copies the
    // global LOD settings into it.
    m_LODManager = ORVEX_NEW(LODGroupManager, kMemTerrain, kMemTerrain);
}

TreeRenderer::~TreeRenderer()
{
    // Goes first because it also clears the LOD manager's groups, so the manager must still exist.
    ReleaseNodes();
    if (m_LODManager != nullptr)
        ORVEX_DELETE(m_LODManager, kMemTerrain);
    m_LODManager = nullptr;
    TreePartition::Destroy(m_Partition);
    m_Partition = nullptr;
    for (Mesh* mesh : m_ListMeshes)
        DestroyAndFreeObject(mesh);
    m_ListMeshes.clear();
    m_Imposter.Destroy();
    if (m_BillboardMaterial != nullptr)
        DestroyAndFreeObject(m_BillboardMaterial);
    m_BillboardMaterial = nullptr;
    // Released and not deleted, because billboard renderers submitted earlier may still hold a
    // reference.
    if (m_BillboardSheet != nullptr)
        m_BillboardSheet->Release();
    m_BillboardSheet = nullptr;
}

// One usable prototype is enough. Without any, Create stops early and Render returns before
// drawing.
bool TreeRenderer::HasUsablePrototype() const
{
    if (m_Database == nullptr)
        return false;
    for (const TreePrototypeRenderRecord& record : m_Database->GetRenderRecords())
        if (record.kind != kTreePrototypeUnusable)
            return true;
    return false;
}

// A snapshot of the current members, so take a new one after the colour space or the terrain
// values change. The areas are a pointer into m_Imposter and not a copy.
TreeBillboardContext TreeRenderer::Context() const
{
    TreeBillboardContext context;
    context.database = m_Database;
    context.terrainPosition = m_TerrainPosition;
    context.terrainSize = m_TerrainSize;
    context.areas = &m_Imposter.GetAreas();
    context.linearColorSpace = m_ColorSpace == kLinearColorSpace;
    return context;
}

// Without a usable prototype only the database and the billboard sheet are set. The material and
// the prototype data then stay empty, and AddTree and Render take that as the sign that the rest
// has still to be made. Older sheets and partitions are not released here, so a caller that runs
// it again must do that first.
void TreeRenderer::Create(TreeDatabase& database, const Vector3f& terrainPosition)
{
    m_Database = &database;
    m_BillboardSheet = ORVEX_NEW(ShaderPropertySheet, kMemTerrain, kMemTerrain);
    if (!HasUsablePrototype())
        return;
    if (TerrainData* data = database.GetOwner())
        m_TerrainSize = data->GetHeightmap().GetSize();
    m_TerrainPosition = terrainPosition;
    // Comes before the material, which binds its texture, and before the partition, whose context
    // points to its areas.
    m_Imposter.Create(database);
    Shader* shader = FindShaderByName("Hidden/TerrainEngine/BillboardTree");
    if (shader == nullptr)
    {
        ORVEX_REPORT(kLogModeError, 0,
                     "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader "
                     "in Graphics settings.");
        // The error is logged but setup goes on with a plain shader, so the other parts still get
        // built.
        shader = FindShaderByName("Diffuse");
    }
    m_BillboardMaterial = Material::CreateMaterial(shader, kHideAndDontSave);
    if (m_BillboardMaterial != nullptr)
        m_BillboardMaterial->SetTexture(PropertyNames().mainTex, m_Imposter.GetTexture());
    // Remembered so that Render can notice when the texture receives another identifier; 0 stands
    // for no texture.
    m_BoundAtlasID = m_Imposter.GetTexture() != nullptr ? m_Imposter.GetTexture()->GetTextureID() : TextureID(0);
    m_ColorSpace = GetActiveColorSpace();
    m_Partition = TreePartition::Build(Context());
    // Must precede the nodes: AddTreeNodes gives nothing to a tree whose prototype has no element
    // in m_PrototypeData.
    BuildPrototypeData();
    BuildAllNodes();
}

// --- per-prototype data and nodes ---------------------------------------------------------

void TreeRenderer::BuildPrototypeData()
{
    // Adds one element per render record, unusable ones included, so that tree.index works for
    // both arrays. For a LOD prototype the renderers are merged across the levels: one listed in
    // levels 0 and 1 becomes a single element with mask 3, and each tree gets one node for it and
    // not two.
    m_PrototypeData.clear();
    for (const TreePrototypeRenderRecord& record : m_Database->GetRenderRecords())
    {
        PrototypeData& data = m_PrototypeData.emplace_back();
        if (record.kind == kTreePrototypeMesh)
        {
            data.mesh = record.mesh.Resolve();
            Object* prefab = FindObjectInInstanceIDMap(record.prefab);
            auto* renderer = prefab != nullptr && prefab->IsDerivedFrom(GameObject::GetTypeStatic())
                                 ? static_cast<Renderer*>(static_cast<GameObject*>(prefab)->QueryComponentByType(
                                       Renderer::GetTypeStatic()))
                                 : nullptr;
            data.usesLightProbes =
                renderer != nullptr && renderer->GetRecord().GetLightProbeUsage() != kLightProbeUsageOff;
        }
        LODGroup* group = record.kind == kTreePrototypeLOD ? record.lodGroup.Resolve() : nullptr;
        if (group == nullptr)
            continue;
        const Transform* root = TransformOf(*group);
        // Renderer matrices are stored relative to the group's root, so that a tree's own
        // placement can take the root's place. With an unrotated, unscaled root at x 10, a
        // renderer at x 12 keeps an offset of 2. A group without a transform counts as standing at
        // the origin.
        const Matrix4x4f rootInverse = root != nullptr ? root->GetWorldToLocalMatrix() : Matrix4x4f();
        // Levels past the cap are ignored; each one that is kept becomes one bit of the renderers'
        // masks.
        data.lodCount = std::min(group->GetLODCount(), int32_t(kMaximumLODLevels));
        data.lodSize = group->GetSize();
        for (int32_t level = 0; level < data.lodCount; ++level)
            for (const ::LODRenderer& entry : group->GetLOD(level).renderers)
            {
                Renderer* renderer = entry.renderer.Resolve();
                if (renderer == nullptr)
                    continue;
                LODRenderer* found = nullptr;
                for (LODRenderer& known : data.lodRenderers)
                    if (known.renderer == entry.renderer)
                        found = &known;
                if (found == nullptr)
                {
                    found = &data.lodRenderers.emplace_back();
                    found->renderer = entry.renderer;
                    const Transform* transform = TransformOf(*renderer);
                    if (transform != nullptr)
                    {
                        const Matrix4x4f world = transform->GetLocalToWorldMatrix();
                        MultiplyMatrices4x4(&rootInverse, &world, &found->localMatrix);
                    }
                    // The first Tree component found with a wind asset supplies the wind for the
                    // whole prototype; once one is set, later renderers are not asked.
                    if (data.windAsset.IsNull())
                        if (GameObject* owner = renderer->GetGameObjectPtr())
                            if (auto* tree = static_cast<Tree*>(owner->QueryComponentByType(Tree::GetTypeStatic())))
                                data.windAsset = tree->GetWindAssetPPtr();
                }
                found->lodMask = uint8_t(found->lodMask | (1u << level));
            }
    }
}

// Builds the node in paged memory, which does not run destructors, so the node is also listed in
// m_Nodes for ReleaseNodes to destroy. The scene entries keep raw pointers to nodes and count on
// their staying in place. Null when no memory is left, and callers then go on without that node.
TreeRenderNode* TreeRenderer::NewNode()
{
    // Rounds up to the next multiple of the alignment: if that were 16, a size of 100 would count
    // as 112. The page test needs the rounded size, or a node could be judged to fit where its
    // padding does not.
    const size_t bytes = (sizeof(TreeRenderNode) + PagedBumpBuffer::kAllocationAlignment - 1) &
                         ~(PagedBumpBuffer::kAllocationAlignment - 1);
    if (m_NodeMemory.page == nullptr || m_NodeMemory.used + bytes > m_NodeMemory.pageSize)
        m_NodeMemory.AcquireNewPage(size_t(kTreeNodePageSize));
    void* memory = m_NodeMemory.Allocate(sizeof(TreeRenderNode));
    if (memory == nullptr)
        return nullptr;
    TreeRenderNode* node = new (memory) TreeRenderNode();
    node->owner = this;
    m_Nodes.push_back(node);
    return node;
}

// Destroys the nodes while their pages still exist, then gives the pages back and blanks the bump
// buffer, whose page pointer would otherwise dangle. The entry lists are emptied in the same call
// because they point to these nodes. Prototype data and the partition stay as they are.
// BuildAllNodes attaches the buffer again.
void TreeRenderer::ReleaseNodes()
{
    for (TreeRenderNode* node : m_Nodes)
        node->~TreeRenderNode();
    m_Nodes.clear();
    m_Pages.ReleaseAllPages();
    m_NodeMemory = PagedBumpBuffer();
    for (WindRecord& record : m_WindRecords)
    {
        // Handed back to the wind manager, if there still is one.
        if (record.localWind != nullptr)
            if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
                manager->ReleaseLocalWind(record.localWind);
        for (ShaderPropertySheet* sheet : {record.meshSheet, record.billboardSheet})
            if (sheet != nullptr)
                sheet->Release();
    }
    m_WindRecords.clear();
    m_MeshEntries.clear();
    m_LODEntries.clear();
    m_LODTrees.clear();
    m_TreeEntries.clear();
    // The group numbers were stored in the LOD trees and the entry flags, both gone by now, so the
    // manager can start again from nothing.
    if (m_LODManager != nullptr)
        m_LODManager->Clear();
}

// Expects empty per-tree arrays. AddTreeNodes appends one slot per call, so slot i belongs to tree
// i only when the arrays start empty and the trees come in order.
void TreeRenderer::BuildAllNodes()
{
    m_NodeMemory = PagedBumpBuffer();
    m_NodeMemory.AttachLazily(&m_Pages);
    const int32_t count = m_Database->GetTreeCount();
    m_TreeEntries.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        AddTreeNodes(i);
}

// Baked probes lie one per tree, starting at m_ProbeFirst: with a first of 100, tree 7 uses probe
// 107. A negative first, a tree at or past the count, or a renderer with probes switched off gives
// -1.
void TreeRenderer::ApplyLightProbeRule(TreeRenderNode& node, int32_t tree) const
{
    const bool baked = node.usesLightProbes && m_ProbeFirst >= 0 && tree < m_ProbeCount;
    node.bakedProbeIndex = baked ? m_ProbeFirst + tree : -1;
    node.usesBakedProbe = baked;
}

// Pushes both per-tree slots before any return, so the arrays keep in step with the tree indices
// even for a tree that gets no node. It writes through the last slot, so it may be called only for
// the tree next in order.
void TreeRenderer::AddTreeNodes(int32_t index)
{
    m_TreeEntries.push_back(-1);
    m_LODTrees.emplace_back();
    const TreeInstance& tree = m_Database->GetInstances()[size_t(index)];
    const auto& records = m_Database->GetRenderRecords();
    if (tree.index < 0 || size_t(tree.index) >= records.size() || size_t(tree.index) >= m_PrototypeData.size())
        return;
    const TreePrototypeRenderRecord& record = records[size_t(tree.index)];
    const PrototypeData& data = m_PrototypeData[size_t(tree.index)];
    // A LOD prototype whose group has been destroyed falls through to the next test and gets no
    // nodes.
    if (record.kind == kTreePrototypeLOD && record.lodGroup.Resolve() != nullptr)
    {
        PlaceLODTree(index);
        return;
    }
    if (record.kind != kTreePrototypeMesh || data.mesh == nullptr)
        return;
    TreeRenderNode* node = NewNode();
    if (node == nullptr)
        return;
    node->mesh = data.mesh;
    for (const PPtr<Material>& material : record.materials)
        node->m_Materials.push_back(material);
    node->usesLightProbes = data.usesLightProbes;
    ApplyLightProbeRule(*node, index);
    // Taken before the push, so the size is the index of the entry about to be added. The value
    // stays -1 for LOD trees, and UpdateTree tells the two sorts apart by it.
    m_TreeEntries.back() = int32_t(m_MeshEntries.size());
    m_MeshEntries.push_back(MakeSceneEntry(*node, index));
    // Comes last because it writes the matrix, the bounds and the disabled state through the entry
    // just added.
    UpdateTree(index);
}

// Makes one node per mesh renderer of the prototype and then one for the billboard, as one
// unbroken run of m_LODEntries. UpdateTree walks that run in the same order and skips the same
// renderers, so a change to the filter or the order here has to be made there too, or nodes would
// receive each other's matrices.
void TreeRenderer::PlaceLODTree(int32_t index)
{
    const TreeInstance& tree = m_Database->GetInstances()[size_t(index)];
    const TreePrototypeRenderRecord& record = m_Database->GetRenderRecords()[size_t(tree.index)];
    const PrototypeData& data = m_PrototypeData[size_t(tree.index)];
    LODGroup* group = record.lodGroup.Resolve();
    LODTree& lod = m_LODTrees[size_t(index)];
    const Vector3f position = TreeWorldPosition(Context(), index);
    const Vector3f s = record.prefabScale;
    // The larger of the horizontal and vertical scales counts: a group size of 10 with width scale
    // 1, height scale 1.5 and no prefab scale gives 15. UpdateTree repeats this formula, and the
    // two must agree.
    const float size =
        data.lodSize * std::max(tree.widthScale * std::max(s.x, s.z), tree.heightScale * s.y);
    // Added before the nodes because each entry carries the group number in its flags.
    lod.group = m_LODManager->AddLODGroup(group, position, size);
    lod.firstEntry = int32_t(m_LODEntries.size());
    for (const LODRenderer& entry : data.lodRenderers)
    {
        Renderer* renderer = entry.renderer.Resolve();
        if (renderer == nullptr || renderer->GetRendererType() != kRendererTypeMesh)
            continue;
        GameObject* owner = renderer->GetGameObjectPtr();
        auto* filter = owner != nullptr ? static_cast<MeshFilter*>(owner->QueryComponentByType(MeshFilter::GetTypeStatic()))
                                        : nullptr;
        Object* meshObject = filter != nullptr ? filter->GetSharedMesh().Resolve() : nullptr;
        Mesh* mesh = meshObject != nullptr && meshObject->IsDerivedFrom(Mesh::GetTypeStatic())
                         ? static_cast<Mesh*>(meshObject)
                         : nullptr;
        TreeRenderNode* node = NewNode();
        // When node memory runs out, the nodes made so far are kept, and the entry count taken
        // below covers just those.
        if (node == nullptr)
            break;
        node->mesh = mesh;
        for (int32_t i = 0; i < renderer->GetMaterialCount(); ++i)
            node->m_Materials.push_back(PPtr<Material>::FromInstanceID(renderer->GetMaterial(i).GetInstanceID()));
        const RendererSceneRecord& source = renderer->GetRecord();
        CopyRendererSettings(*node, source);
        // The first material speaks for the whole renderer, and a renderer without materials takes
        // no wind.
        node->takesWind = HasWindQuality(node->m_Materials.empty() ? nullptr : node->m_Materials[0].Resolve());
        ApplyLightProbeRule(*node, index);
        m_LODEntries.push_back(MakeLODEntry(*node, index, lod.group, entry.lodMask, m_LODManager->GetSlot(),
                                            source.GetShadowCastingMode()));
    }
    // The billboard level: the asset's material and the billboard renderer's
    // shadow settings, the bit of the last level.
    auto* billboardRenderer = record.billboardRenderer.Resolve();
    BillboardAsset* asset = billboardRenderer != nullptr ? billboardRenderer->GetBillboard() : nullptr;
    if (asset != nullptr && data.lodCount > 0)
        if (TreeRenderNode* node = NewNode())
        {
            node->billboard = PPtr<BillboardAsset>(asset);
            node->m_Materials.push_back(asset->GetMaterial());
            const RendererSceneRecord& source = billboardRenderer->GetRecord();
            CopyRendererSettings(*node, source);
            node->takesWind = HasWindQuality(asset->GetMaterial().Resolve());
            ApplyLightProbeRule(*node, index);
            // With three levels the shift gives mask 4, so the node belongs to level 2 alone.
            m_LODEntries.push_back(MakeLODEntry(*node, index, lod.group, uint8_t(1u << (data.lodCount - 1)),
                                                m_LODManager->GetSlot(), source.GetShadowCastingMode()));
        }
    lod.entryCount = int32_t(m_LODEntries.size()) - lod.firstEntry;
    // The record is per tree and not per prototype, because the wind is worked out from the tree's
    // own bounds and offsets. A tree that got no nodes needs none.
    if (!data.windAsset.IsNull() && lod.entryCount > 0)
    {
        lod.windRecord = int32_t(m_WindRecords.size());
        WindRecord& wind = m_WindRecords.emplace_back();
        wind.prototype = tree.index;
        wind.windAsset = data.windAsset;
        // A mesh sheet unless the only level is the billboard; a billboard
        // sheet with a billboard level.
        const bool onlyBillboard = data.lodCount == 1 && asset != nullptr;
        if (!onlyBillboard)
        {
            wind.meshSheet = ORVEX_NEW(ShaderPropertySheet, kMemTerrain, kMemTerrain);
            // Gives the sheet starting values; the computed wind is written only when one of the
            // tree's nodes first asks for it.
            ResetWindProperties(*wind.meshSheet, false);
        }
        if (asset != nullptr)
        {
            wind.billboardSheet = ORVEX_NEW(ShaderPropertySheet, kMemTerrain, kMemTerrain);
            ResetWindProperties(*wind.billboardSheet, true);
        }
        // Nodes keep an index and not a pointer, since the record array may move as more trees are
        // added.
        for (int32_t i = 0; i < lod.entryCount; ++i)
            m_LODEntries[size_t(lod.firstEntry + i)].node->windRecord = lod.windRecord;
    }
    // Follows the wind setup because it also stores the tree's united bounds in the wind record.
    UpdateTree(index);
}

// Expects the tree to be in the database already, as the last one. A mesh tree goes into the
// partition as well as getting a node, while a LOD tree gets nodes only and is not sorted by the
// walk.
void TreeRenderer::AddTree()
{
    if (m_Database == nullptr || !HasUsablePrototype())
        return;
    const int32_t index = m_Database->GetTreeCount() - 1;
    if (index < 0)
        return;
    if (m_PrototypeData.empty())
    {
        // The first usable tree of a renderer made without any: all of it now.
        InvalidateTrees();
        return;
    }
    const TreeInstance& tree = m_Database->GetInstances()[size_t(index)];
    const auto& records = m_Database->GetRenderRecords();
    if (tree.index >= 0 && size_t(tree.index) < records.size() && records[size_t(tree.index)].kind == kTreePrototypeMesh)
    {
        const TreeBillboardContext context = Context();
        // When the partition cannot take the tree, it is rebuilt as a whole. The leaf lists point
        // into the old one and are emptied before it is destroyed.
        if (m_Partition == nullptr || !TreePartition::Insert(context, *m_Partition, index))
        {
            m_Traversal.visibleLeaves.clear();
            m_LastVisibleLeaves.clear();
            TreePartition::Destroy(m_Partition);
            m_Partition = TreePartition::Build(context);
        }
    }
    AddTreeNodes(index);
}

// Writes a tree's position, scale and bounds from the database into the nodes it already has. It
// makes no nodes and does not touch the partition, so a tree that changes its prototype needs more
// than this call. An index out of range is ignored.
void TreeRenderer::UpdateTree(int32_t index)
{
    if (m_Database == nullptr || index < 0 || index >= m_Database->GetTreeCount() ||
        size_t(index) >= m_TreeEntries.size())
        return;
    const TreeInstance& tree = m_Database->GetInstances()[size_t(index)];
    const auto& records = m_Database->GetRenderRecords();
    if (tree.index < 0 || size_t(tree.index) >= records.size())
        return;
    const TreePrototypeRenderRecord& record = records[size_t(tree.index)];
    const Vector3f position = TreeWorldPosition(Context(), index);
    const Vector3f scale(tree.widthScale, tree.heightScale, tree.widthScale);
    // The record's bounds already contain the prefab scale, so only the tree's own scale is
    // applied: a half height of 6 at height scale 0.5 becomes 3.
    const AABB local(Scale(record.boundsCenter, scale), Scale(record.boundsExtent, scale));
    if (m_TreeEntries[size_t(index)] >= 0)
    {
        SceneEntry& entry = m_MeshEntries[size_t(m_TreeEntries[size_t(index)])];
        Matrix4x4f matrix;
        // The matrix of a mesh tree holds the position alone. Its scale reaches the shader through
        // the instance scale that Render sets, which is why the box has to be scaled by hand here.
        matrix.SetTranslate(position);
        entry.node->SetMatrixAndBounds(matrix, local);
        entry.bounds = AABB(local.m_Center + position, local.m_Extent);
        // A tree scaled to 0 keeps its node and is merely left out by CollectSceneNodes, so it can
        // return with a later update.
        entry.disabled = !IsDrawable(tree, entry.bounds);
        return;
    }
    const LODTree& lod = m_LODTrees[size_t(index)];
    if (lod.entryCount == 0 && lod.group == 0)
        return;
    const PrototypeData& data = m_PrototypeData[size_t(tree.index)];
    const Vector3f s = record.prefabScale;
    const float size = data.lodSize * std::max(tree.widthScale * std::max(s.x, s.z), tree.heightScale * s.y);
    m_LODManager->UpdateLODGroupParameters(lod.group, record.lodGroup.Resolve(), position, size);
    Matrix4x4f instance;
    // A quaternion takes half the angle, and the rotation is in radians: a quarter turn of 1.571
    // gives 0.785.
    const float half = tree.rotation * 0.5f;
    instance.SetTRS(position, Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)),
                    Vector3f(s.x * tree.widthScale, s.y * tree.heightScale, s.z * tree.widthScale));
    // Runs beside the entry index and steps over renderers that got no node. With a mesh, a
    // billboard and a second mesh renderer, entries 0 and 1 take the matrices of renderers 0 and
    // 2.
    size_t rendererIndex = 0;
    MinMaxAABB all;
    for (int32_t i = 0; i < lod.entryCount; ++i)
    {
        SceneEntry& entry = m_LODEntries[size_t(lod.firstEntry + i)];
        while (rendererIndex < data.lodRenderers.size())
        {
            Renderer* renderer = data.lodRenderers[rendererIndex].renderer.Resolve();
            if (renderer != nullptr && renderer->GetRendererType() == kRendererTypeMesh)
                break;
            ++rendererIndex;
        }
        if (BillboardAsset* asset = entry.node->billboard.Resolve())
        {
            // Upright, no rotation (the shader turns it by the kept angle).
            const float width = tree.widthScale * s.x, height = tree.heightScale * s.y;
            // The fourth value is carried over because AddAsRenderNode keeps the wind offset
            // there.
            entry.node->billboardParameters = Vector4f(width, height, tree.rotation, entry.node->billboardParameters.w);
            Matrix4x4f world;
            world.SetScale(Vector3f(width, height, width));
            world.Get(0, 3) = position.x;
            world.Get(1, 3) = position.y;
            world.Get(2, 3) = position.z;
            const float w = asset->GetWidth(), h = asset->GetHeight();
            // The half width serves for both x and z, so the box holds the billboard whichever way
            // it faces. Width 4, height 10 and bottom -1 give a centre y of 4 and half sizes of 2,
            // 5 and 2.
            entry.node->SetMatrixAndBounds(
                world, AABB(Vector3f(0.0f, asset->GetBottom() + h * 0.5f, 0.0f), Vector3f(w * 0.5f, h * 0.5f, w * 0.5f)));
            entry.bounds = entry.node->GetRecord().worldBounds;
            entry.disabled = !IsDrawable(tree, entry.bounds);
            all.EncapsulateBox(MinMaxAABB(entry.bounds));
            continue;
        }
        const Matrix4x4f local =
            rendererIndex < data.lodRenderers.size() ? data.lodRenderers[rendererIndex].localMatrix : Matrix4x4f();
        ++rendererIndex;
        // A node without a mesh gets a default box here, and CollectSceneNodes leaves it out.
        const AABB meshBounds = entry.node->mesh != nullptr ? entry.node->mesh->GetBounds() : AABB();
        Matrix4x4f world;
        // The renderer's place within the prefab applies first and the tree's placement second;
        // swapped, a rotated tree would have its parts in the wrong places.
        MultiplyMatrices4x4(&instance, &local, &world);
        entry.node->SetMatrixAndBounds(world, meshBounds);
        entry.bounds = entry.node->GetRecord().worldBounds;
        entry.disabled = !IsDrawable(tree, entry.bounds);
        all.EncapsulateBox(MinMaxAABB(entry.bounds));
    }
    // The wind is asked for with the box around all the tree's parts, so that its mesh and
    // billboard nodes share one result.
    if (lod.windRecord >= 0)
        m_WindRecords[size_t(lod.windRecord)].bounds = all.ToAABB();
}

// The partition is rebuilt at once but the nodes only in the next Render, which sees the flag. The
// leaf lists are emptied first because they point into the partition being destroyed.
void TreeRenderer::InvalidateTrees()
{
    m_Traversal.visibleLeaves.clear();
    m_LastVisibleLeaves.clear();
    TreePartition::Destroy(m_Partition);
    m_Partition = m_Database != nullptr && HasUsablePrototype() ? TreePartition::Build(Context()) : nullptr;
    m_RebuildNeeded = true;
}

// Existing nodes change at once. Those made later read the stored range through the same rule, so
// this may be called before or after a build.
void TreeRenderer::SetLightProbeRange(int32_t first, int32_t count)
{
    if (first == m_ProbeFirst && count == m_ProbeCount)
        return;
    m_ProbeFirst = first;
    m_ProbeCount = count;
    for (const SceneEntry& entry : m_MeshEntries)
        ApplyLightProbeRule(*entry.node, entry.tree);
    for (const SceneEntry& entry : m_LODEntries)
        ApplyLightProbeRule(*entry.node, entry.tree);
}

// The first request after a collection computes the tree's wind and fills both of its sheets;
// later requests from the tree's other nodes reuse them. A negative or unknown index returns the
// default result and touches no record.
TreeRenderer::WindSheet TreeRenderer::GetTreeWindSheet(int32_t windRecord, bool billboard)
{
    WindSheet out;
    if (windRecord < 0 || size_t(windRecord) >= m_WindRecords.size())
        return out;
    WindRecord& record = m_WindRecords[size_t(windRecord)];
    if (!record.updated)
    {
        // Set before the work and whatever its outcome, so a tree without wind is not tried again
        // for each of its nodes.
        record.updated = true;
        ++m_WindComputations;
        SpeedTreeWindManager* manager = GetSpeedTreeWindManager();
        SpeedTreeWindAsset* asset = record.windAsset.Resolve();
        const SpeedTreeWind* wind = manager != nullptr && asset != nullptr
                                        ? manager->GetTreeWind(record.offsets, record.localWind, record.bounds,
                                                               asset->m_Wind)
                                        : nullptr;
        // A null wind, from a missing manager or asset for instance, is still passed to the sheets
        // below, so that both are written either way.
        record.hasWind = wind != nullptr;
        if (record.meshSheet != nullptr)
            SetWindProperties(*record.meshSheet, false, wind, record.offsets);
        if (record.billboardSheet != nullptr)
            SetWindProperties(*record.billboardSheet, true, wind, record.offsets);
    }
    // Can be null: a tree whose only level is the billboard has no mesh sheet, and one without a
    // billboard has no billboard sheet. The nodes test for it.
    out.sheet = billboard ? record.billboardSheet : record.meshSheet;
    out.hasWind = record.hasWind;
    out.firstOffset = record.offsets.offsets[0];
    return out;
}

// Appends to both arrays in step, so that box i belongs to node i. Mesh trees go in only if Render
// put them on the near list. LOD entries go in whatever their distance, since their group and
// level mask are there for choosing the level later.
void TreeRenderer::CollectSceneNodes(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds)
{
    for (int32_t tree : m_NearTrees)
    {
        // The size test covers a near list made before the per-tree arrays were emptied.
        const int32_t index = size_t(tree) < m_TreeEntries.size() ? m_TreeEntries[size_t(tree)] : -1;
        if (index < 0 || m_MeshEntries[size_t(index)].disabled)
            continue;
        nodes.push_back(m_MeshEntries[size_t(index)].scene);
        bounds.push_back(m_MeshEntries[size_t(index)].bounds);
    }
    for (const SceneEntry& entry : m_LODEntries)
    {
        if (entry.disabled || (entry.node->mesh == nullptr && entry.node->billboard.IsNull()))
            continue;
        nodes.push_back(entry.scene);
        bounds.push_back(entry.bounds);
    }
    // Lets each tree's wind be computed anew for the drawing that follows this collection.
    for (WindRecord& record : m_WindRecords)
        record.updated = false;
}

// --- the frame ----------------------------------------------------------------------------

void TreeRenderer::DrawBillboards(Camera& camera, int32_t layer)
{
    // The billboard meshes are drawn with the identity, so their vertices have to be in world
    // space already.
    const Matrix4x4f identity = Matrix4x4f();
    auto draw = [&](Mesh* mesh)
    {
        MeshIntermediateRenderer* renderer =
            AddMeshIntermediateRenderer(identity, mesh, m_BillboardMaterial, layer, 1, true, 0, &camera);
        // All these renderers share one sheet and may hold it past this call, which is why Render
        // looks at its reference count before refilling it.
        if (renderer != nullptr)
            renderer->SetPropertyBlock(*m_BillboardSheet);
    };
    for (TreePartitionNode* leaf : m_Traversal.visibleLeaves)
        if (leaf->mesh != nullptr)
            draw(leaf->mesh);
    dynamic_array<int32_t>& list = m_Traversal.billboards;
    if (list.empty())
        return;
    const TreeBillboardContext context = Context();
    const int32_t count = int32_t(list.size());
    // A mesh takes at most 16384 trees, so 20000 trees make two: 16384 in the first and 3616 in
    // the second. The chunks follow the sorted list, which keeps the far trees ahead of the near
    // ones.
    for (int32_t start = 0, chunk = 0; start < count; start += kTreesPerListMesh, ++chunk)
    {
        // The meshes are kept from frame to frame and refilled. More are made only when a longer
        // list needs them, and spare ones are simply not drawn.
        if (size_t(chunk) >= m_ListMeshes.size())
        {
            Mesh* mesh = CreateMeshObject(0, kMemTerrain);
            mesh->SetHideFlags(kHideAndDontSave);
            mesh->MarkDynamic();
            m_ListMeshes.push_back(mesh);
        }
        Mesh* mesh = m_ListMeshes[size_t(chunk)];
        FillBillboardMesh(context, *mesh, list.data() + start, std::min(kTreesPerListMesh, count - start), true);
        draw(mesh);
    }
}

// Prepares one camera's frame, each step using the results of those before it: nodes, settings,
// the partition walk, the imposter, the billboards and at last the near trees. The lists are
// emptied ahead of the first return, so a frame without a usable prototype leaves no old near
// trees for CollectSceneNodes.
void TreeRenderer::Render(Camera& camera, const dynamic_array<Light*>& lights, float treeDistance,
                          float billboardDistance, float crossFadeLength, int32_t maximumFullLODCount, int32_t layer)
{
    (void)maximumFullLODCount;
    m_NearTrees.clear();
    m_Traversal.nearTrees.clear();
    m_Traversal.billboards.clear();
    if (m_Database == nullptr || !HasUsablePrototype())
        return;
    const Names& names = PropertyNames();
    // 1. Nodes.
    if (m_RebuildNeeded || (m_PrototypeData.empty() && m_BillboardMaterial == nullptr))
    {
        // A missing billboard material shows that Create did not get through, so everything is
        // made. Otherwise only the nodes and the prototype data are, because InvalidateTrees has
        // already rebuilt the partition.
        if (m_BillboardMaterial == nullptr)
        {
            // Made without a usable prototype: everything now.
            const Vector3f position = m_TerrainPosition;
            // Create overwrites the sheet and partition pointers without releasing what they held,
            // so that is done here first.
            ReleaseNodes();
            if (m_BillboardSheet != nullptr)
                m_BillboardSheet->Release();
            m_BillboardSheet = nullptr;
            TreePartition::Destroy(m_Partition);
            m_Partition = nullptr;
            Create(*m_Database, position);
        }
        else
        {
            ReleaseNodes();
            BuildPrototypeData();
            BuildAllNodes();
        }
        m_RebuildNeeded = false;
    }
    else
    {
        // Nodes hold raw mesh pointers while the record holds a reference that can stop resolving.
        // Comparing the two on each frame keeps a node from drawing a mesh that has been
        // destroyed.
        const auto& records = m_Database->GetRenderRecords();
        for (size_t i = 0; i < records.size() && i < m_PrototypeData.size(); ++i)
        {
            PrototypeData& data = m_PrototypeData[i];
            Mesh* mesh = records[i].kind == kTreePrototypeMesh ? records[i].mesh.Resolve() : nullptr;
            if (mesh == data.mesh)
                continue;
            data.mesh = mesh;
            for (const SceneEntry& entry : m_MeshEntries)
                if (m_Database->GetInstances()[size_t(entry.tree)].index == int32_t(i))
                    entry.node->mesh = mesh;
        }
    }
    // 2. Level-of-detail settings and the layer.
    if (const LODGroupManager* global = ::GetLODGroupManager())
    {
        // Copied on each frame, because the global settings may change and the trees' own manager
        // would not hear of it.
        m_LODManager->SetLODBias(global->GetLODBias() * m_LODBiasMultiplier);
        m_LODManager->SetMaximumLODLevel(global->GetMaximumLODLevel());
        m_LODManager->SetCrossFadeAnimationDuration(global->GetCrossFadeAnimationDuration());
    }
    if (layer != m_LastLayer)
    {
        m_LastLayer = layer;
        for (SceneEntry& entry : m_LODEntries)
        {
            entry.scene.layer = layer;
            entry.node->m_Layer = layer;
        }
    }
    // 3, 4. Frustum and distances.
    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    const TreeRenderDistances distances = ComputeTreeRenderDistances(treeDistance, billboardDistance, crossFadeLength);
    const Transform* cameraTransform = TransformOf(camera);
    const Vector3f cameraPosition = cameraTransform != nullptr ? cameraTransform->GetPosition() : Vector3f(0, 0, 0);
    const Vector3f cameraForward = cameraTransform != nullptr
                                       ? RotateVectorByQuat(cameraTransform->GetRotation(), Vector3f(0.0f, 0.0f, 1.0f))
                                       : Vector3f(0.0f, 0.0f, 1.0f);
    // 5. A colour-space change discards every billboard mesh.
    const int32_t colorSpace = GetActiveColorSpace();
    // Leaf and list meshes were filled for the old colour space, so both sorts are dropped and
    // filled again when needed. The member changes before the context below is taken, which passes
    // the new space on to them.
    if (colorSpace != m_ColorSpace)
    {
        m_ColorSpace = colorSpace;
        DiscardLeafMeshes(m_Partition);
        m_LastVisibleLeaves.clear();
        for (Mesh* mesh : m_ListMeshes)
            DestroyAndFreeObject(mesh);
        m_ListMeshes.clear();
    }
    // 6, 7. The walk, then the list far to near.
    const TreeBillboardContext context = Context();
    // Last frame's leaves are marked before the walk, and those it did not reach are released
    // after it, so a leaf that stays in view keeps its mesh. The order of these calls must not
    // change.
    MarkTreeLeavesUnseen(m_LastVisibleLeaves);
    m_Traversal.visibleLeaves.clear();
    if (m_Partition != nullptr)
        TreePartition::Traverse(context, *m_Partition, planes, cameraPosition, distances.fadeEndSquared,
                                distances.treeDistanceSquared, m_Traversal);
    ReleaseUnseenTreeLeaves(m_LastVisibleLeaves);
    // Kept for the next frame's marking. These are pointers into the partition, so InvalidateTrees
    // and AddTree empty the list before they destroy it.
    m_LastVisibleLeaves = m_Traversal.visibleLeaves;
    auto& instances = m_Database->GetInstances();
    // Far trees come first so that nearer billboards are drawn over them. The distances are
    // squared, which gives the same order without a root.
    std::sort(m_Traversal.billboards.begin(), m_Traversal.billboards.end(), [&](int32_t a, int32_t b)
              { return instances[size_t(a)].temporaryDistance > instances[size_t(b)].temporaryDistance; });
    // 8. Lights.
    Vector4f directions[4] = {}, colors[4] = {};
    // Takes the first four lights at most. Slots without a light stay zero, and the arrays are
    // sent at full length, so no light of an earlier frame remains.
    for (size_t i = 0; i < lights.size() && i < 4; ++i)
    {
        const Light* light = lights[i];
        if (light == nullptr)
            continue;
        if (const Transform* transform = TransformOf(*light))
        {
            const Vector3f forward = RotateVectorByQuat(transform->GetRotation(), Vector3f(0.0f, 0.0f, 1.0f));
            // Negated, so that the vector points from the tree towards the light.
            directions[i] = Vector4f(-forward.x, -forward.y, -forward.z, 0.0f);
        }
        const ColorRGBAf& color = light->GetFinalColor();
        colors[i] = Vector4f(color.r, color.g, color.b, color.a);
    }
    if (ShadingContext* shading = ShadingContext::GetGlobal())
    {
        shading->values.SetArrayProperty(names.lightDirections, kShaderPropertyVector, directions, 4);
        shading->values.SetArrayProperty(names.lightColors, kShaderPropertyVector, colors, 4);
    }
    // 9. The imposter. Its texture has its device identifier only once it
    // is made (at the first drawing): bound again whenever that changes.
    m_Imposter.Update(camera);
    RenderTexture* atlas = m_Imposter.GetTexture();
    const TextureID atlasID = atlas != nullptr ? atlas->GetTextureID() : TextureID(0);
    if (m_BillboardMaterial != nullptr && atlasID != m_BoundAtlasID)
    {
        m_BillboardMaterial->SetTexture(names.mainTex, atlas);
        m_BoundAtlasID = atlasID;
    }
    float p = 0.0f, q = 0.0f;
    m_Imposter.GetPitchTerms(p, q);
    // 10. The billboard camera values.
    const float* m = m_Imposter.GetCameraToWorld().m_Data;
    // One reference means that only this member holds the sheet. With more, billboard renderers
    // submitted earlier still read it, so it is left to them and a fresh one is filled.
    if (m_BillboardSheet->GetRefCount() != 1)
    {
        m_BillboardSheet->Release();
        m_BillboardSheet = ORVEX_NEW(ShaderPropertySheet, kMemTerrain, kMemTerrain);
    }
    m_BillboardSheet->Clear(true);
    m_BillboardSheet->Reserve(5);
    // The matrix is stored by columns, so elements 0 to 2, 4 to 6 and 8 to 10 are the camera's
    // three axes.
    m_BillboardSheet->SetVector(names.cameraRight, Vector4f(m[0], m[1], m[2], 0.0f));
    m_BillboardSheet->SetVector(names.cameraUp, Vector4f(m[4], m[5], m[6], q));
    m_BillboardSheet->SetVector(names.cameraFront, Vector4f(m[8], m[9], m[10], 0.0f));
    m_BillboardSheet->SetVector(names.cameraPos, Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, p));
    m_BillboardSheet->SetVector(names.distances, Vector4f(distances.treeDistanceSquared, 0.0f, 0.0f, 0.0f));
    // Computed after the last value is set and before the billboards take the sheet.
    m_BillboardSheet->ComputeHash();
    // 11. Leaf and list meshes.
    DrawBillboards(camera, layer);
    // 12. The near list: trees with an entry inside S.
    for (int32_t tree : m_Traversal.nearTrees)
        if (size_t(tree) < m_TreeEntries.size() && m_TreeEntries[size_t(tree)] >= 0 &&
            instances[size_t(tree)].temporaryDistance < distances.fadeEndSquared)
            m_NearTrees.push_back(tree);
    // 13. Each near tree's values.
    const TimeManager* time = GetTimeManagerPtr();
    const float now = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    const auto& records = m_Database->GetRenderRecords();
    for (int32_t index : m_NearTrees)
    {
        const TreeInstance& tree = instances[size_t(index)];
        // Needs no range test: a tree on the near list has a mesh entry, and AddTreeNodes makes
        // one only after checking the prototype index.
        const TreePrototypeRenderRecord& record = records[size_t(tree.index)];
        SceneEntry& entry = m_MeshEntries[size_t(m_TreeEntries[size_t(index)])];
        float fade = 1.0f, squash = 1.0f;
        // The stored distance is squared and the fade works with the plain one, hence the root.
        const bool shown = ComputeTreeFade(distances, std::sqrt(tree.temporaryDistance), fade, squash);
        const Vector3f position = TreeWorldPosition(context, index);
        const Vector3f& s = record.prefabScale;
        const Vector4f scale(s.x * tree.widthScale, s.y * tree.heightScale, s.z * tree.widthScale, 1.0f);
        auto channel = [](uint8_t color, uint8_t lightmap)
        { return float(((uint32_t(lightmap) + 1u) * uint32_t(color)) >> 8) / 255.0f; };
        // The added 1 makes a lightmap value of 255 a full factor: 256 times 200 shifted by 8 is
        // 200 again. A value of 127 halves it to 100, about 0.39 after the division.
        const Vector4f color(channel(tree.color.r, tree.lightmapColor.r), channel(tree.color.g, tree.lightmapColor.g),
                             channel(tree.color.b, tree.lightmapColor.b), channel(tree.color.a, tree.lightmapColor.a));
        // Used only to find the wind at the tree. The extent already contains the prefab scale, so
        // the tree's scale alone is applied.
        const AABB box(position, Vector3f(record.boundsExtent.x * tree.widthScale,
                                          record.boundsExtent.y * tree.heightScale,
                                          record.boundsExtent.z * tree.widthScale));
        Matrix4x4f bend;
        Vector4f wind;
        // The bend shrinks with the fade and reaches 0 at the end of the band, where the
        // billboard, pictured unbent, takes over.
        ComputeTreeBend(box, record.bendFactor * fade, now, bend, wind);
        const Vector4f plane(cameraForward.x, cameraForward.y, cameraForward.z,
                             record.billboardWidth * tree.widthScale * 0.5f * q);
        ShaderPropertySheet& sheet = entry.node->GetSheet();
        sheet.Clear(true);
        sheet.Reserve(6);
        sheet.SetMatrix(names.bendTree, bend);
        sheet.SetVector(names.instanceColor, color, kShaderPropertyFlagColor);
        sheet.SetVector(names.instanceScale, scale);
        sheet.SetVector(names.squashNormal, plane);
        sheet.SetFloat(names.squashAmount, squash);
        sheet.SetVector(names.wind, wind);
        sheet.ComputeHash();
        // A tree inside the cross-fade band neither casts nor receives shadows; both return once
        // the fade reaches 1.
        const uint32_t mode = shown ? 1u : 0u;
        entry.node->GetRecord().SetShadowCastingMode(mode);
        entry.node->GetRecord().SetReceiveShadows(shown);
        entry.node->m_Layer = layer;
        // The mode and the layer are kept in the node and in the scene entry alike, and the two
        // must agree. CollectSceneNodes copies the entry, so a change made after that call would
        // not reach the copy.
        SetShadowMode(entry.scene, mode);
        entry.scene.layer = layer;
    }
}
