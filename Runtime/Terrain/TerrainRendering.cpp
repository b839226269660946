/*
 * Draws the active terrains for one camera as quad tree patches, trees and detail objects.
 * RenderTerrains drives it in three passes: it brings each terrain's renderer set for the camera
 * up to date and selects levels, then links neighbouring trees and evens out their levels, then
 * creates the renderers. A patch travels from a quad tree node to a pooled QuadTreeNodeRenderer,
 * which fills the node's buffers when queued and leaves a render node with its own buffer
 * references for the draw callbacks. Between frames the shared state is the set array on the
 * terrain and the previousState of the nodes, which decides which buffers are released.
 */
#include "Runtime/Terrain/TerrainRendering.h"

#include <algorithm>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/PoolAllocator.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/Details/DetailRenderer.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMaterialSet.h"
#include "Runtime/Terrain/TerrainQuadTree.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"

namespace
{
// Null until first use or start-up, and null again after DestroyQuadTreeNodeRendererPool; reach it
// through NodeRendererPool.
PoolAllocator* s_NodeRendererPool = nullptr;

PoolAllocator& NodeRendererPool()
{
    // Does nothing when the pool exists, so a renderer can be made before the start-up entry has
    // run.
    CreateQuadTreeNodeRendererPool();
    return *s_NodeRendererPool;
}

// Without a time manager the frame stays 0, so sets stamped and checked in that state have age 0
// and do not expire for idleness.
int32_t CurrentFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

const Transform* TransformOf(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
}

int32_t LayerOf(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? int32_t(gameObject->GetLayer()) : 0;
}

// The editor's flag and the terrain's own switch must both be on. The driver asks this in every
// phase, so a terrain that skipped PrepareLOD is also left out of levelling and patch creation.
bool DrawsHeightmap(const Terrain& terrain)
{
    return (terrain.GetEditorRenderFlags() & kTerrainRenderHeightmap) != 0 && terrain.m_DrawHeightmap;
}

// Clears each pointer after deleting it, so a second call on the same set does nothing. The entry
// itself stays in the array; the callers remove it.
void DestroySet(TerrainRendererSet& set)
{
    // Tree renderer, quad tree, detail renderer, in this order.
    if (set.treeRenderer != nullptr)
        ORVEX_DELETE(set.treeRenderer, kMemTerrain);
    set.treeRenderer = nullptr;
    if (set.quadTree != nullptr)
        ORVEX_DELETE(set.quadTree, kMemTerrain);
    set.quadTree = nullptr;
    if (set.detailRenderer != nullptr)
        ORVEX_DELETE(set.detailRenderer, kMemTerrain);
    set.detailRenderer = nullptr;
}


bool DrawsDetails(const Terrain& terrain)
{
    return (terrain.GetEditorRenderFlags() & kTerrainRenderDetails) != 0 && terrain.m_DrawTreesAndFoliage &&
           terrain.m_DetailObjectDistance > 0.001f;
}

// Ordered left, top, right, bottom like the sides table in RenderTerrains, which indexes both with
// k. The Direction enum of the quad tree has a different order.
const char* const kNeighbourWarnings[4] = {
    "Left neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
    "Top neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
    "Right neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
    "Bottom neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
};

// A neighbour's tree for this camera: a live terrain that draws its
// heightmap and already has a set for the camera.
TerrainQuadTree* NeighbourTree(int32_t instanceID, Camera& camera)
{
    // Instance ID 0 means that side has no neighbour. The lookup also yields nothing for an object
    // that is gone, and the type test guards the cast below.
    Object* object = instanceID != 0 ? FindObjectInInstanceIDMap(instanceID) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(Terrain::GetTypeStatic()))
        return nullptr;
    Terrain& terrain = *static_cast<Terrain*>(object);
    if (!DrawsHeightmap(terrain))
        return nullptr;
    // Passing false keeps the neighbour's set array from growing, which would leave the set
    // pointers remembered by RenderTerrains dangling. A hit also stamps the neighbour's set as
    // used in this frame.
    TerrainRendererSet* set = GetRendererSet(terrain, camera, false);
    return set != nullptr ? set->quadTree : nullptr;
}

// Releases what was drawn below a node that was split on the last walk and no longer is. It
// follows previousState, because state already holds the new selection. If one child was drawn and
// another was split into four drawn patches, five nodes give up their buffers.
void ReleaseFormerDescendants(TerrainQuadTree& tree, QuadTreeNode& node)
{
    for (int32_t i = 0; i < 4; ++i)
    {
        QuadTreeNode* child = tree.GetChild(node, i);
        if (child == nullptr)
            continue;
        if (child->previousState == kNodeDrawn)
            tree.ReleaseNodeBuffers(*child);
        else if (child->previousState == kNodeSplit)
            ReleaseFormerDescendants(tree, *child);
        // The walk stops at a node that is not split, so these children would otherwise keep their
        // old state. On a later split they would then look as if drawn the frame before and not
        // get their vertices marked dirty.
        child->previousState = kNodeNotDrawn;
    }
}

// Draws one patch with the world matrix already on the device; DrawPatchNodes sets it before each
// call. A render node whose data was cleared by ReleasePatchNode, or whose index count is 0, draws
// nothing.
void DrawPatchNode(const RenderNode* nodes, int32_t nodeIndex, uint32_t channelMask, int32_t)
{
    const RenderNode& node = nodes[nodeIndex];
    const auto* data = static_cast<const PatchRenderNodeData*>(node.nodeData);
    if (data == nullptr || data->vertexBuffer == nullptr || data->indexBuffer == nullptr || data->indexCount == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    if (node.sceneRecord.propertyBlock != nullptr)
        device.ApplyPropertySheet(*node.sceneRecord.propertyBlock);
    VertexStreamSource stream;
    stream.buffer = data->vertexBuffer->buffer;
    stream.stride = data->vertexStride;
    DrawBufferRange range;
    range.topology = kPrimitiveTriangles;
    range.indexCount = data->indexCount;
    range.vertexCount = kPatchVertexCount;
    VertexDeclaration* declaration =
        data->vertexFormat != nullptr ? data->vertexFormat->GetVertexDeclaration(channelMask, nullptr, false) : nullptr;
    device.DrawBuffers(data->indexBuffer->buffer, &stream, 1, &range, 1, declaration, channelMask);
}

void DrawPatchNodes(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count,
                    CustomRenderNodeBatcher custom, uint32_t channelMask, const InstancingProps*)
{
    // A custom batcher takes over the whole run, matrices included; otherwise the nodes are drawn
    // one by one in run order.
    if (custom != nullptr)
    {
        custom(nodes, run, count, channelMask);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = nodes[run[i].nodeIndex];
        device.SetWorldMatrixAndType(node.sceneRecord.worldMatrix, node.sceneRecord.transformType);
        DrawPatchNode(nodes, run[i].nodeIndex, channelMask, 0);
    }
}

// Gives back the two buffer references taken in AddAsRenderNode. The data block itself is not
// freed here, since it came from the queue's allocator. Clearing nodeData makes a second call do
// nothing.
void ReleasePatchNode(RenderNode* nodes, int32_t nodeIndex)
{
    RenderNode& node = nodes[nodeIndex];
    if (auto* data = static_cast<PatchRenderNodeData*>(node.nodeData))
    {
        SharedGfxBuffer::Release(data->vertexBuffer);
        SharedGfxBuffer::Release(data->indexBuffer);
        data->vertexBuffer = data->indexBuffer = nullptr;
    }
    node.nodeData = nullptr;
}

void CreatePoolEntry(void*)
{
    CreateQuadTreeNodeRendererPool();
}
void DestroyPoolEntry(void*)
{
    DestroyQuadTreeNodeRendererPool();
}
void EmptyPatchIndexCache(void*)
{
    ResetPatchIndexCache();
}

const StaticRegistration s_PoolEntry("QuadTreeNodeRenderer", CreatePoolEntry, DestroyPoolEntry, -1);
// One function serves as both callbacks, as the cache has to be empty at either end.
const StaticRegistration s_PatchIndexEntry("TerrainPatchIndices", EmptyPatchIndexCache, EmptyPatchIndexCache, 0);
} // namespace

// --- the pool and the renderer ------------------------------------------------------------

void CreateQuadTreeNodeRendererPool()
{
    if (s_NodeRendererPool == nullptr)
    {
        const size_t block = sizeof(QuadTreeNodeRenderer);
        // The pool grows by 16 renderers or 64 KiB, whichever is larger: a 1000-byte renderer
        // would need 16000 bytes and gets 65536, while one of 5000 bytes gets 80000.
        s_NodeRendererPool = ORVEX_NEW(PoolAllocator, kMemTerrain, kMemTerrain, false, "QuadTreeNodeRenderer", block,
                                       std::max<size_t>(16 * block, 64 * 1024), 16);
    }
}

// Renderers must have gone through Destroy before this. Destroy finds the pool through
// NodeRendererPool, which would create a new one and hand it a block it does not own.
void DestroyQuadTreeNodeRendererPool()
{
    if (s_NodeRendererPool == nullptr)
        return;
    s_NodeRendererPool->ReleaseAll();
    ORVEX_DELETE(s_NodeRendererPool, kMemTerrain);
    s_NodeRendererPool = nullptr;
}

// Built in place in a pool block, so it must be ended with Destroy and not with delete.
QuadTreeNodeRenderer* QuadTreeNodeRenderer::Create()
{
    return new (NodeRendererPool().AllocateBlock()) QuadTreeNodeRenderer();
}

void QuadTreeNodeRenderer::Destroy()
{
    // The destructor has to run while the block is still owned; after Deallocate the object must
    // not be touched.
    this->~QuadTreeNodeRenderer();
    NodeRendererPool().Deallocate(this);
}

int32_t QuadTreeNodeRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    if (tree == nullptr || node == nullptr)
        return -1;
    // Buffers are brought up to date here, not when the renderer is created. The dirty flags set
    // by UpdatePatchRenderers wait on the node until then, and the pointers copied below are the
    // refreshed ones.
    node->EnsureBuffers(*tree);
    const int32_t index = IntermediateRenderer::AddAsRenderNode(queue, request);
    // Leaves before any reference is taken, so a rejected renderer has nothing to give back.
    if (index < 0)
        return -1;
    RenderNode& renderNode = queue.GetNodes()[index];
    // The render node takes its own reference to each buffer, so it does not depend on the tree
    // keeping the node's buffers until the draw. ReleasePatchNode is the matching half.
    auto* data = new (queue.AllocateNodeData(sizeof(PatchRenderNodeData))) PatchRenderNodeData();
    data->vertexBuffer = node->vertexBuffer;
    if (data->vertexBuffer != nullptr)
        data->vertexBuffer->AddRef();
    data->vertexStride = kPatchVertexStride;
    data->indexBuffer = node->indexBuffer;
    if (data->indexBuffer != nullptr)
    {
        data->indexBuffer->AddRef();
        // Indices are 16 bits wide, so the count is half the byte size: 3072 bytes give 1536
        // indices, the 512 triangles of a full 16 x 16 patch. Without a device buffer the count is
        // 0 and the draw is skipped.
        data->indexCount = data->indexBuffer->buffer != nullptr ? uint32_t(data->indexBuffer->buffer->desc.size) / 2 : 0;
    }
    data->vertexFormat = tree->GetVertexFormat();
    renderNode.nodeData = data;
    renderNode.drawKind = kRenderNodeKindCustom;
    renderNode.draw = &DrawPatchNode;
    renderNode.batchDraw = &DrawPatchNodes;
    // Without this callback the two references taken above would not be returned.
    renderNode.cleanup = &ReleasePatchNode;
    return index;
}

// A tree distance of 0.001 or less counts as off, just as for the details.
bool TerrainDrawsTrees(const Terrain& terrain)
{
    return (terrain.GetEditorRenderFlags() & kTerrainRenderTrees) != 0 && terrain.m_DrawTreesAndFoliage &&
           terrain.m_TreeDistance > 0.001f;
}

// --- renderer sets ------------------------------------------------------------------------

TerrainRendererSet* GetRendererSet(Terrain& terrain, Camera& camera, bool create)
{
    // Tested before the search, so a set whose terrain the camera does not see is not stamped and
    // can age out. The & 31 keeps the shift within the 32-bit mask.
    if ((camera.GetSettings().cullingMask.m_Bits & (1u << (LayerOf(terrain) & 31))) == 0)
        return nullptr;
    dynamic_array<TerrainRendererSet>& sets = terrain.GetRendererSets();
    for (TerrainRendererSet& set : sets)
        if (set.cameraID == camera.GetInstanceID())
        {
            set.lastUsedFrame = CurrentFrame();
            return &set;
        }
    // The renderers below are built from the terrain data, and the tree database is read through
    // it without another test.
    if (!create || terrain.GetTerrainData() == nullptr)
        return nullptr;
    const Transform* transform = TransformOf(terrain);
    // The position is fixed into the quad tree, detail and tree renderers when they are made. That
    // is why RenderTerrains drops the sets of a terrain that has moved.
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    TerrainRendererSet set;
    set.cameraID = camera.GetInstanceID();
    set.quadTree = ORVEX_NEW(TerrainQuadTree, kMemTerrain, terrain.GetTerrainDataPPtr(), position);
    set.quadTree->SetLightmapState(terrain.GetPackedLightmapIndices(), terrain.GetLightmapScaleOffset(),
                                   terrain.GetRealtimeLightmapScaleOffset());
    set.quadTree->SetSplatPropertySheet(terrain.GetSplatPropertyBlock());
    set.detailRenderer = ORVEX_NEW(DetailRenderer, kMemTerrain, terrain.GetTerrainDataPPtr(), position);
    set.detailRenderer->SetLightmapState(terrain.GetPackedLightmapIndices(), terrain.GetLightmapScaleOffset(),
                                         terrain.GetRealtimeLightmapScaleOffset());
    set.treeRenderer = ORVEX_NEW(TreeRenderer, kMemTerrain);
    set.treeRenderer->SetLODBiasMultiplier(terrain.GetTreeLODBiasMultiplier());
    set.treeRenderer->Create(terrain.GetTerrainData()->GetTreeDatabase(), position);
    set.lastUsedFrame = CurrentFrame();
    // Copies just the pointers; from here the array entry owns the three renderers and DestroySet
    // has to free them.
    sets.push_back(set);
    // Points into the array, so it holds only until a set is added or the array is compacted or
    // cleared.
    return &sets.back();
}

// Looks at the sets of all cameras, not just the one being rendered, and packs the survivors to
// the front in order. It must run before a set pointer is fetched, because entries move.
void DropExpiredRendererSets(Terrain& terrain)
{
    dynamic_array<TerrainRendererSet>& sets = terrain.GetRendererSets();
    const int32_t frame = CurrentFrame();
    size_t kept = 0;
    for (size_t i = 0; i < sets.size(); ++i)
    {
        TerrainRendererSet& set = sets[i];
        Object* camera = set.cameraID != 0 ? FindObjectInInstanceIDMap(set.cameraID) : nullptr;
        // The unsigned difference also drops sets stamped later than the current frame. If the
        // counter restarted, a stamp of 500 at frame 3 gives 4294966799, far beyond the idle
        // limit.
        if (camera == nullptr || uint32_t(frame - set.lastUsedFrame) > kTerrainRendererSetIdleFrames)
            DestroySet(set);
        else
            sets[kept++] = set;
    }
    // Cuts off the tail without destroying it. When sets 1 and 3 of five go, sets 0, 2 and 4 now
    // fill slots 0 to 2, and the entries behind them are stale copies.
    sets.resize_uninitialized(kept);
}

void DropAllRendererSets(Terrain& terrain)
{
    dynamic_array<TerrainRendererSet>& sets = terrain.GetRendererSets();
    for (TerrainRendererSet& set : sets)
        DestroySet(set);
    sets.clear();
    sets.shrink_to_fit();
}

void ApplyTerrainChanges(Terrain& terrain)
{
    // With the sets gone the loop below has nothing to visit, but the pending flags are still
    // taken and the materials still updated.
    if (terrain.GetTerrainData() == nullptr)
        DropAllRendererSets(terrain);
    // Taken once and applied to every camera's set, so cameras that are not rendering now do not
    // miss the change.
    const int32_t flags = terrain.TakePendingChangeFlags();
    for (TerrainRendererSet& set : terrain.GetRendererSets())
    {
        if ((flags & kTerrainTreeInstancesChanged) != 0 && set.treeRenderer != nullptr)
            set.treeRenderer->InvalidateTrees();
        if (set.quadTree == nullptr)
            continue;
        if ((flags & kTerrainHeightsChangedDelayedLOD) != 0)
            set.quadTree->RefreshErrors();
        if ((flags & kTerrainHeightsChanged) != 0 && set.detailRenderer != nullptr)
            set.detailRenderer->ReloadAllDetails();
        // Resets the node states and builds the nodes again, so this has to come before PrepareLOD
        // selects levels for the frame.
        if ((flags & kTerrainHeightsChanged) != 0)
            set.quadTree->Rebuild();
    }
    if (TerrainMaterialSet* materials = terrain.GetMaterialSet())
        materials->Update();
}

// --- patches ------------------------------------------------------------------------------

void CreatePatchRenderer(TerrainQuadTree& tree, QuadTreeNode& node, const Matrix4x4f& matrix, Material* material,
                         const PatchRendererParams& params)
{
    QuadTreeNodeRenderer* renderer = QuadTreeNodeRenderer::Create();
    AABB local = node.bounds;
    // Node bounds include the terrain position, but the renderer wants a box in the space of its
    // matrix, which adds that position again. With the terrain at x = 100, a centre at 132 becomes
    // 32. The extents do not change under a translation.
    local.m_Center -= tree.GetTerrainPosition();
    renderer->Initialize(matrix, local, material, params.layer, params.castShadows != 0 ? 2 : 0, true);
    renderer->SetProbeAnchor(PPtr<Transform>(params.probeAnchor));
    RendererSceneRecord& record = renderer->GetRecord();
    record.SetReflectionProbeUsage(uint32_t(params.reflectionProbeUsage) & 3u);
    // Both are plain pointers, the second into the tree's node array. The tree must outlive the
    // renderer's use of them and must not rebuild its nodes in between.
    renderer->tree = &tree;
    renderer->node = &node;
    // The low half is the static lightmap index and the high half the realtime one: 0x00020005
    // gives 5 and 2. The tree's default of 0xFFFFFFFF gives 0xFFFF for both.
    record.lightmapIndex = uint16_t(tree.GetPackedLightmapIndices() & 0xFFFF);
    record.realtimeLightmapIndex = uint16_t(tree.GetPackedLightmapIndices() >> 16);
    record.lightmapScaleOffset = tree.GetStaticLightmapScaleOffset();
    record.realtimeLightmapScaleOffset = tree.GetRealtimeLightmapScaleOffset();
    if (ShaderPropertySheet* sheet = tree.GetSplatPropertySheet())
        renderer->SetPropertyBlock(*sheet);
    AddIntermediateRenderer(*renderer, params.camera);
}

// Walks the selected tree once per frame, creating renderers for drawn nodes and releasing buffers
// of nodes that stopped being drawn. Each branch compares state with previousState. Levels must
// already be evened out on every linked tree, because the edge masks depend on them.
void UpdatePatchRenderers(TerrainQuadTree& tree, QuadTreeNode& node, const PatchRendererParams& params)
{
    if (node.state == kNodeDrawn)
    {
        // A node that was drawn before keeps its vertices, except when its error is infinite, in
        // which case they are refilled on each walk.
        if (node.previousState != kNodeDrawn || node.maxError == std::numeric_limits<float>::infinity())
            node.flags |= kNodeVerticesDirty;
        const int32_t mask = tree.ComputeEdgeMask(node);
        // A node starts with mask -1, which no 4-bit mask equals, so its first draw always
        // requests an index buffer. Later a change in a neighbour's level does, with the vertices
        // left alone.
        if (mask != node.edgeMask)
        {
            node.flags |= kNodeIndicesDirty;
            node.edgeMask = mask;
        }
        Matrix4x4f matrix;
        // Only the position is used; the rotation and scale of the terrain's transform have no
        // effect on patches.
        matrix.SetTranslate(tree.GetTerrainPosition());
        // A near patch gets one renderer per splat pass, so three pass materials mean three
        // renderers sharing the node's buffers. A patch further away gets a single one with the
        // base map.
        if ((node.flags & kNodeNear) != 0)
            for (int32_t i = 0; i < params.splatMaterialCount; ++i)
                CreatePatchRenderer(tree, node, matrix, params.splatMaterials[i], params);
        else
            CreatePatchRenderer(tree, node, matrix, params.baseMapMaterial, params);
        if (node.previousState == kNodeSplit)
            ReleaseFormerDescendants(tree, node);
    }
    else if (node.state == kNodeSplit)
    {
        // A node's own buffers go as soon as its children take over, before the walk descends.
        if (node.previousState == kNodeDrawn)
            tree.ReleaseNodeBuffers(node);
        for (int32_t i = 0; i < 4; ++i)
            if (QuadTreeNode* child = tree.GetChild(node, i))
                UpdatePatchRenderers(tree, *child, params);
    }
    else
    {
        if (node.previousState == kNodeSplit)
            ReleaseFormerDescendants(tree, node);
        else if (node.previousState == kNodeDrawn)
            tree.ReleaseNodeBuffers(node);
    }
    // Written last, since the branches above still need the old value.
    node.previousState = node.state;
}

// --- the driver ---------------------------------------------------------------------------

namespace
{
// Step 10 of the driver: the patch renderers of one terrain.
void DrawHeightmap(Camera& camera, Terrain& terrain, TerrainQuadTree& tree)
{
    PatchRendererParams params;
    params.camera = &camera;
    params.layer = LayerOf(terrain);
    params.castShadows = terrain.m_CastShadows ? 1 : 0;
    params.reflectionProbeUsage = terrain.m_ReflectionProbeUsage;
    // With reflection probes in use, the terrain's transform is the anchor for all its patches.
    params.probeAnchor = terrain.m_ReflectionProbeUsage > 0 ? const_cast<Transform*>(TransformOf(terrain)) : nullptr;
    if (TerrainMaterialSet* materials = terrain.GetMaterialSet())
    {
        params.splatMaterialCount = materials->PassMaterialCount();
        for (int32_t i = 0; i < params.splatMaterialCount; ++i)
            params.splatMaterials[i] = materials->GetPassMaterial(i);
        params.baseMapMaterial = materials->GetBaseMapMaterial();
    }
    // GetRoot reads the last node of the array, so the caller has to make sure the tree has nodes.
    UpdatePatchRenderers(tree, tree.GetRoot(), params);
}
} // namespace

// Call once per camera and frame. The phases are separate loops because levelling can split nodes
// in a neighbouring terrain: all trees must be selected before it starts, and all must be levelled
// before the first edge mask is computed.
void RenderTerrains(Camera& camera, uint32_t cullingMask)
{
    TerrainModuleInterface* module = GetTerrainModuleInterface();
    if (module == nullptr)
        return;
    struct Remembered
    {
        Terrain* terrain;
        TerrainRendererSet* set;
    };
    dynamic_array<Remembered> remembered(kMemTempAlloc);
    // Phase 1: sets, changes, selection.
    for (Terrain* terrain : module->GetActiveTerrains())
    {
        if ((cullingMask & (1u << (LayerOf(*terrain) & 31))) == 0)
            continue;
        const Transform* transform = TransformOf(*terrain);
        const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f& cached = terrain->GetCachedPosition();
        // An exact comparison, so even the smallest move rebuilds the sets of every camera.
        if (position.x != cached.x || position.y != cached.y || position.z != cached.z)
        {
            terrain->SetCachedPosition(position);
            DropAllRendererSets(*terrain);
        }
        DropExpiredRendererSets(*terrain);
        ApplyTerrainChanges(*terrain);
        TerrainRendererSet* set = GetRendererSet(*terrain, camera, true);
        if (set == nullptr)
            continue;
        TerrainData* data = terrain->GetTerrainData();
        const Heightmap& heightmap = data->GetHeightmap();
        // Cells are one fewer than samples: 513 samples at a scale of 2 span 1024 units. A single
        // row or a zero scale gives size 0, and the terrain is skipped.
        const float sizeX = float(heightmap.GetWidth() - 1) * heightmap.GetScale().x;
        const float sizeZ = float(heightmap.GetHeight() - 1) * heightmap.GetScale().z;
        if (sizeX == 0.0f || sizeZ == 0.0f)
            continue;
        // The pointer stays valid through the later phases because they neither add nor drop sets.
        remembered.push_back({terrain, set});
        data->GetSplatDatabase().RecalculateBasemapIfDirty();
        if (DrawsHeightmap(*terrain))
        {
            // When the heightmap is the only thing the editor flags ask for, the largest float
            // puts the switch to the base map out of reach.
            const float baseMapDistance = terrain->GetEditorRenderFlags() == kTerrainRenderHeightmap
                                              ? std::numeric_limits<float>::max()
                                              : terrain->m_SplatMapDistance;
            set->quadTree->PrepareLOD(camera, terrain->m_HeightmapMaximumLOD, terrain->m_HeightmapPixelError,
                                      baseMapDistance);
        }
    }
    // Phase 2: neighbours (left, top, right, bottom), then levels evened out.
    for (Remembered& entry : remembered)
    {
        if (!DrawsHeightmap(*entry.terrain))
            continue;
        TerrainQuadTree& tree = *entry.set->quadTree;
        const int32_t sides[4] = {0, 3, 1, 2}; // the terrain's left, top, right, bottom slots
        TerrainQuadTree* found[4] = {};
        for (int32_t k = 0; k < 4; ++k)
        {
            TerrainQuadTree* neighbour = NeighbourTree(entry.terrain->GetNeighborID(sides[k]), camera);
            // Trees address each other's nodes by level and position, which only matches up when
            // both have the same number of levels.
            if (neighbour != nullptr && neighbour->GetLevels() != tree.GetLevels())
            {
                LogMessageOnce(kNeighbourWarnings[k], kLogModeWarning, entry.terrain->GetInstanceID());
                neighbour = nullptr;
            }
            found[k] = neighbour;
        }
        // Reorders from left, top, right, bottom to the parameter order top, right, bottom, left.
        // The links are set anew on every call, nulls included, because phase 1 may have destroyed
        // a tree that was linked before.
        tree.SetNeighbours(found[1], found[2], found[3], found[0]);
    }
    // A loop of its own, since levelling crosses terrain borders and needs the links of every tree
    // in place.
    for (Remembered& entry : remembered)
        if (DrawsHeightmap(*entry.terrain) && !entry.set->quadTree->GetNodes().empty())
            entry.set->quadTree->EnforceNeighbourLevels(entry.set->quadTree->GetRoot());
    // Phase 3: the patch renderers.
    for (Remembered& entry : remembered)
    {
        Terrain& terrain = *entry.terrain;
        if (DrawsHeightmap(terrain) && !entry.set->quadTree->GetNodes().empty())
            DrawHeightmap(camera, terrain, *entry.set->quadTree);
        if (TerrainDrawsTrees(terrain) && entry.set->treeRenderer != nullptr)
        {
            // First -1 and count 0 stand when there are no lightmap settings.
            int32_t first = -1, count = 0;
            if (const LightmapSettings* lightmaps = GetLightmapSettings())
                lightmaps->GetTreeLightProbeRange(terrain.GetInstanceID(), first, count);
            entry.set->treeRenderer->SetLightProbeRange(first, count);
            dynamic_array<Light*> lights(kMemTempAlloc);
            // Only directional lights are collected for the trees, filtered by the terrain's
            // layer.
            GetLightManager().GetLights(lights, kLightDirectional, LayerOf(terrain));
            entry.set->treeRenderer->Render(camera, lights, terrain.m_TreeDistance, terrain.m_TreeBillboardDistance,
                                            terrain.m_TreeCrossFadeLength, terrain.m_TreeMaximumFullLODCount,
                                            LayerOf(terrain));
        }
        if (DrawsDetails(terrain) && entry.set->detailRenderer != nullptr)
            entry.set->detailRenderer->Render(camera, terrain.m_DetailObjectDistance, LayerOf(terrain),
                                              terrain.GetDetailObjectDensity(), terrain.m_CollectDetailPatches);
    }
}
