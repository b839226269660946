/*
 * Builds one-frame renderers, puts them on a list and turns them into render nodes when a queue
 * asks for them. A mesh draw takes a block from its class's pool, fills its scene record in
 * Initialize, and then joins a camera's list or the renderer scene's. The list copies the layer,
 * shadow mode and world box, so Initialize has to come before Add. AddAsRenderNode later makes the
 * node, and clearing a list calls Destroy, which runs the destructor and gives the block back to
 * the pool. The pools therefore have to outlive the renderers on the lists.
 */
#include "Runtime/Renderers/IntermediateRenderer.h"

#include <new>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/PoolAllocator.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Renderers/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
constexpr size_t kPoolChunkBytes = 64 * 1024;

PoolAllocator* s_MeshRendererPool = nullptr;
PoolAllocator* s_CanvasRendererPool = nullptr;

// Called by the registration below and by both pool accessors, so a pool is made only while its
// pointer is null and a repeated call changes nothing.
void CreatePools(void*)
{
    if (s_MeshRendererPool == nullptr)
        s_MeshRendererPool =
            ORVEX_NEW(PoolAllocator, kMemPoolAlloc, kMemPoolAlloc, false, "MeshIntermediateRenderer",
                      sizeof(MeshIntermediateRenderer), kPoolChunkBytes, alignof(MeshIntermediateRenderer));
    if (s_CanvasRendererPool == nullptr)
        s_CanvasRendererPool = ORVEX_NEW(PoolAllocator, kMemPoolAlloc, kMemPoolAlloc, false,
                                         "CanvasBatchIntermediateRenderer", sizeof(CanvasBatchIntermediateRenderer),
                                         kPoolChunkBytes, alignof(CanvasBatchIntermediateRenderer));
}

// The scene-wide renderers go back first; the cameras, gone by now, took
// theirs with them.
void DestroyPools(void*)
{
    // Destroying a renderer goes through the pool accessors, which would create a fresh pool if
    // this ran after the pointers were reset.
    GetRendererScene().ClearIntermediateRenderers();
    for (PoolAllocator** pool : {&s_MeshRendererPool, &s_CanvasRendererPool})
    {
        if (*pool == nullptr)
            continue;
        (*pool)->ReleaseAll();
        ORVEX_DELETE(*pool, kMemPoolAlloc);
        *pool = nullptr;
    }
}

const StaticRegistration s_Pools("IntermediateRendererPools", CreatePools, DestroyPools);

PoolAllocator& MeshRendererPool()
{
    CreatePools(nullptr);
    return *s_MeshRendererPool;
}

PoolAllocator& CanvasRendererPool()
{
    CreatePools(nullptr);
    return *s_CanvasRendererPool;
}

// The node's materials and property block go with the queue.
void ReleaseOneFrameMeshNode(RenderNode* nodes, int32_t index)
{
    ReleaseMeshRenderNode(nodes[index]);
}
} // namespace

IntermediateRenderer::~IntermediateRenderer()
{
    // The record's reference goes with the base.
    if (m_OwnPropertyBlock != nullptr)
        m_OwnPropertyBlock->Release();
    m_OwnPropertyBlock = nullptr;
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, Material* material,
                                      int32_t layer, int32_t shadowCastingMode, bool receiveShadows)
{
    m_Material = PPtr<Material>(material);
    m_ProbeAnchor = PPtr<Transform>();
    m_Layer = layer >= 0 && layer < 32 ? layer : 0;
    m_Record.SetShadowCastingMode(uint32_t(shadowCastingMode));
    m_Record.SetReceiveShadows(receiveShadows);
    m_Record.SetField(RendererSceneRecord::kNodeBuilderBitShift, 1, 0);
    m_Record.SetMotionVectorMode(0);
    m_Record.worldMatrix = matrix;
    // The scale class is taken from the matrix with a tolerance of 1e-5, so it has to be set again
    // whenever the matrix changes, as does the world box below.
    m_Record.transformType = uint32_t(ClassifyMatrixScale(matrix, 1e-5f));
    m_Record.localBounds = localBounds;
    m_Record.worldBounds = TransformAABB(localBounds, matrix);
    RendererBecameVisible();
}

const Transform* IntermediateRenderer::GetProbeAnchor() const
{
    return m_ProbeAnchor.Resolve();
}

void IntermediateRenderer::SetPropertyBlock(const ShaderPropertySheet& sheet)
{
    // Equal hashes skip only the copy. The base call below still runs, because the record may
    // refer to another block, or to the one that GetPropertyBlockForWrite has just replaced.
    if (m_OwnPropertyBlock == nullptr || m_OwnPropertyBlock->GetHash() != sheet.GetHash())
        GetPropertyBlockForWrite().CopyFrom(sheet);
    RenderableBase::SetPropertyBlock(m_OwnPropertyBlock);
}

ShaderPropertySheet& IntermediateRenderer::GetPropertyBlockForWrite()
{
    // Three cases: no block yet gives an empty one, a count of 1 lets the caller write in place,
    // and a higher count means that someone else still reads the block, so the writes must go to a
    // copy.
    if (m_OwnPropertyBlock == nullptr)
        m_OwnPropertyBlock = ORVEX_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    else if (m_OwnPropertyBlock->GetRefCount() != 1)
    {
        ShaderPropertySheet* copy =
            ORVEX_NEW(ShaderPropertySheet, kMemShader, m_OwnPropertyBlock->GetLabel(), *m_OwnPropertyBlock);
        // Drops only this renderer's reference; the other holders keep the old block with its old
        // values.
        m_OwnPropertyBlock->Release();
        m_OwnPropertyBlock = copy;
    }
    return *m_OwnPropertyBlock;
}

Material* IntermediateRenderer::GetMaterialObject() const
{
    return m_Material.Resolve();
}

int32_t IntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    RenderNodeSource source;
    source.renderable = this;
    source.userWord = request.lodFade;
    // Adds an empty node at the requested index first; the shared preparation then fills it in
    // through the source, and its result is what the caller gets as the index or -1.
    source.nodeIndex = queue.AddNode(RenderNode(), request.nodeIndex);
    return PrepareRenderNodeForRenderer(queue, source);
}

void MeshIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds,
                                          Material* material, int32_t layer, int32_t shadowCastingMode,
                                          bool receiveShadows, int32_t subMeshIndex)
{
    // Leaves the listener list of an earlier mesh first, so that a renderer initialized twice does
    // not hear from a mesh it no longer draws.
    Unlink();
    m_Mesh = mesh;
    if (mesh != nullptr)
    {
        mesh->AddListener(*this);
        // The negative test comes first because the cast would turn -1 into a huge index. With 2
        // submeshes, 1 is kept while 2 and -1 become 0. Without a mesh the index stays unchecked,
        // and no node is made from it.
        if (subMeshIndex < 0 || uint32_t(subMeshIndex) >= mesh->GetSubMeshCount())
            subMeshIndex = 0;
    }
    m_SubMeshIndex = subMeshIndex;
    IntermediateRenderer::Initialize(matrix, localBounds, material, layer, shadowCastingMode, receiveShadows);
}

int32_t MeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    if (m_Mesh == nullptr)
        return -1;
    // Lost or changed buffers are dealt with before the mesh snapshot below is built, so that the
    // snapshot is taken from uploaded data.
    m_Mesh->CheckBuffersLost();
    if ((m_Mesh->GetFlags() & (kMeshVertexDataDirty | kMeshIndexDataDirty)) != 0)
        m_Mesh->UploadMeshData();
    // The common set-up took the one material (the default one with -1 when
    // it is missing or not loaded).
    const int32_t index = IntermediateRenderer::AddAsRenderNode(queue, request);
    if (index < 0)
        return -1;
    // The node is looked up by index after the add, and the fields set here come on top of what
    // the common preparation wrote.
    RenderNode& node = queue.GetNodes()[index];
    node.lightmapWord = m_Mesh->GetInstanceID();
    node.subMeshIndex = m_SubMeshIndex;
    // One reference for the queue, dropped by the node's clean-up.
    node.mesh =
        ORVEX_NEW(MeshRenderingData, kMemVertexData, *m_Mesh, nullptr, m_Mesh->GetInstanceID(), nullptr, nullptr);
    node.drawKind = kRenderNodeKindOneFrameMesh;
    node.draw = &DrawMeshRenderNode;
    node.cleanup = &ReleaseOneFrameMeshNode;
    return index;
}

void MeshIntermediateRenderer::OnMeshDestroyed(Mesh&)
{
    m_Mesh = nullptr;
}

MeshIntermediateRenderer* MeshIntermediateRenderer::Create()
{
    // The object is built inside a pool block, so it must end through Destroy; a plain delete
    // would hand the block to the wrong allocator.
    return new (MeshRendererPool().AllocateBlock()) MeshIntermediateRenderer();
}

void MeshIntermediateRenderer::Destroy()
{
    // The destructor runs while the block still belongs to this object; afterwards the pointer
    // serves only as the block's address.
    this->~MeshIntermediateRenderer();
    MeshRendererPool().Deallocate(this);
}

CanvasBatchIntermediateRenderer* CanvasBatchIntermediateRenderer::Create()
{
    return new (CanvasRendererPool().AllocateBlock()) CanvasBatchIntermediateRenderer();
}

void CanvasBatchIntermediateRenderer::Destroy()
{
    this->~CanvasBatchIntermediateRenderer();
    CanvasRendererPool().Deallocate(this);
}

// From here on the list owns the renderer and destroys it when cleared. Node and box go in at the
// same index, which culling relies on. Layer, shadow mode and box are copies, so later changes to
// the renderer do not reach them.
void IntermediateRenderers::Add(IntermediateRenderer& renderer)
{
    SceneNode node;
    node.renderable = &renderer;
    node.layer = renderer.GetLayer();
    node.flags = renderer.GetRecord().GetShadowCastingMode() << SceneNode::kShadowModeShift;
    m_Nodes.push_back(node);
    m_Bounds.push_back(renderer.GetRecord().worldBounds);
}

void IntermediateRenderers::ClearFrom(size_t start)
{
    // Renderers are destroyed before the nodes that hold their pointers are cut off. With 5
    // entries and a start of 3, entries 3 and 4 go and 0 to 2 stay; a start at or past the end
    // does nothing. The cast holds because Add accepts only an IntermediateRenderer.
    for (size_t i = start; i < m_Nodes.size(); ++i)
        static_cast<IntermediateRenderer*>(m_Nodes[i].renderable)->Destroy();
    if (start < m_Nodes.size())
    {
        m_Nodes.resize(start);
        m_Bounds.resize(start);
    }
}

void AddIntermediateRenderer(IntermediateRenderer& renderer, Camera* camera)
{
    if (camera != nullptr)
        camera->GetIntermediateRenderers().Add(renderer);
    else
        GetRendererScene().AddIntermediateRenderer(renderer);
}

MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, Material* material,
                                                      int32_t layer, int32_t shadowCastingMode, bool receiveShadows,
                                                      int32_t subMeshIndex, Camera* camera)
{
    const AABB bounds =
        mesh != nullptr ? mesh->GetBounds() : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    MeshIntermediateRenderer* renderer = MeshIntermediateRenderer::Create();
    renderer->Initialize(matrix, mesh, bounds, material, layer, shadowCastingMode, receiveShadows, subMeshIndex);
    AddIntermediateRenderer(*renderer, camera);
    // The list keeps ownership, so the caller may use this pointer only until that list is
    // cleared.
    return renderer;
}
