/*
 * Queues a submesh to be drawn many times, either with matrices supplied by the caller or with
 * draw arguments held in a device buffer. An Add function builds a pooled renderer with world
 * bounds and its data, then hands it over as the last step. When a queue is filled,
 * AddAsRenderNode copies what the draw needs into a node: a mesh snapshot, plus a sheet reference
 * or the argument buffer's id and offset. The static draw functions work from those nodes without
 * touching the renderer, and the node's cleanup function gives back what the node holds.
 */
#include "Runtime/Renderers/InstancedMeshIntermediateRenderer.h"

#include <algorithm>
#include <limits>
#include <new>

#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Cameras/InstancingProps.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/PoolAllocator.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
constexpr size_t kPoolObjects = 64;
constexpr size_t kPoolPage = 4096;

PoolAllocator* s_InstancedPool = nullptr;
PoolAllocator* s_IndirectPool = nullptr;

// Room for at least 64 objects, rounded up to whole 4096-byte pages. For a 200-byte object, 64 *
// 200 = 12800; adding 4095 and dividing gives 4 pages, so 16384 bytes.
size_t PoolChunkBytes(size_t objectSize)
{
    return (kPoolObjects * objectSize + kPoolPage - 1) / kPoolPage * kPoolPage;
}

// Runs both from the startup registration and from the pool accessors. The null checks let it be
// called repeatedly and make a pool again after DestroyPools has cleared its pointer.
void CreatePools(void*)
{
    if (s_InstancedPool == nullptr)
        s_InstancedPool = ORVEX_NEW(PoolAllocator, kMemPoolAlloc, kMemPoolAlloc, false,
                                    "InstancedMeshIntermediateRenderer", sizeof(InstancedMeshIntermediateRenderer),
                                    PoolChunkBytes(sizeof(InstancedMeshIntermediateRenderer)),
                                    alignof(InstancedMeshIntermediateRenderer));
    if (s_IndirectPool == nullptr)
        s_IndirectPool = ORVEX_NEW(PoolAllocator, kMemPoolAlloc, kMemPoolAlloc, false,
                                   "IndirectMeshIntermediateRenderer", sizeof(IndirectMeshIntermediateRenderer),
                                   PoolChunkBytes(sizeof(IndirectMeshIntermediateRenderer)),
                                   alignof(IndirectMeshIntermediateRenderer));
}

// The scene-wide renderers go back first; the cameras, gone by now, took
// theirs with them.
void DestroyPools(void*)
{
    // Must come before the pools are released: the renderers live in pool memory, and their
    // destructors still have to run to unlink them and release their sheets.
    GetRendererScene().ClearIntermediateRenderers();
    // Iterates over the addresses of the pointers, so that the static variables themselves become
    // null and not just copies of them.
    for (PoolAllocator** pool : {&s_InstancedPool, &s_IndirectPool})
    {
        if (*pool == nullptr)
            continue;
        (*pool)->ReleaseAll();
        ORVEX_DELETE(*pool, kMemPoolAlloc);
        *pool = nullptr;
    }
}

const StaticRegistration s_Pools("InstancedIntermediateRendererPools", CreatePools, DestroyPools);

// Creates the pools on demand, so a renderer can be made whether or not the registration has run
// yet.
PoolAllocator& InstancedPool()
{
    CreatePools(nullptr);
    return *s_InstancedPool;
}

PoolAllocator& IndirectPool()
{
    CreatePools(nullptr);
    return *s_IndirectPool;
}

int32_t ObjectToWorldArrayName()
{
    return InternShaderPropertyName("orvex_ObjectToWorldArray");
}

int32_t BaseInstanceName()
{
    return InternShaderPropertyName("orvex_BaseInstanceID");
}

// Lives in memory taken from the queue. The sheet pointer carries a reference of its own, so the
// matrices outlive the renderer if that is destroyed before the node is drawn.
struct InstancedNodeData
{
    ShaderPropertySheet* sheet;
};

// Plain values without a reference: nothing here keeps the argument buffer alive, so it has to
// exist until the node is drawn.
struct IndirectNodeData
{
    ComputeBufferID argumentBuffer;
    uint32_t argumentOffset;
};

// Gives back the mesh part and then the sheet reference taken in AddAsRenderNode. The node data
// itself is not freed here, since the queue allocated it.
void ReleaseInstancedNode(RenderNode* nodes, int32_t index)
{
    RenderNode& node = nodes[index];
    ReleaseMeshRenderNode(node);
    if (InstancedNodeData* data = static_cast<InstancedNodeData*>(node.nodeData))
    {
        if (data->sheet != nullptr)
            data->sheet->Release();
        // Cleared so that a second cleanup of the same node cannot release the reference twice.
        data->sheet = nullptr;
    }
}

void ReleaseIndirectNode(RenderNode* nodes, int32_t index)
{
    ReleaseMeshRenderNode(nodes[index]);
}


// The common node of both renderers: the mesh's device buffers made valid
// (re-uploaded when lost or dirty), the one-frame renderer's node, and on it
// the mesh snapshot, the mesh key and the submesh. Null without a mesh.
RenderNode* AddMeshNode(IntermediateRenderer& renderer, Mesh* mesh, int32_t subMeshIndex, RenderNodeQueue& queue,
                        const RenderNodeAddRequest& request)
{
    if (mesh == nullptr)
        return nullptr;
    // Both steps come before the snapshot below, which has to describe the buffers as they are
    // after any upload.
    mesh->CheckBuffersLost();
    if ((mesh->GetFlags() & (kMeshVertexDataDirty | kMeshIndexDataDirty)) != 0)
        mesh->UploadMeshData();
    // The qualified name selects the base implementation. Dispatching to the derived
    // AddAsRenderNode would lead back into this function and recurse without end.
    const int32_t index = renderer.IntermediateRenderer::AddAsRenderNode(queue, request);
    if (index < 0)
        return nullptr;
    // Points into the queue's node array, which is why the callers can turn the returned pointer
    // back into an index by subtraction.
    RenderNode& node = queue.GetNodes()[index];
    node.lightmapWord = mesh->GetInstanceID();
    node.subMeshIndex = subMeshIndex;
    // The draw functions read this snapshot and not the Mesh, so a node already queued does not
    // depend on the renderer's mesh pointer.
    node.mesh = ORVEX_NEW(MeshRenderingData, kMemVertexData, *mesh, nullptr, mesh->GetInstanceID(), nullptr, nullptr);
    return &node;
}

// Draws one node, or nothing if it has no mesh, no node data or no draw parameters for its
// submesh.
void DrawIndirectNode(GfxDevice& device, const RenderNode& node, uint32_t channelMask)
{
    const IndirectNodeData* data = static_cast<const IndirectNodeData*>(node.nodeData);
    if (node.mesh == nullptr || data == nullptr)
        return;
    MeshDrawBuffers buffers;
    MeshDrawRange range;
    if (!node.mesh->GetSubMeshDrawParams(channelMask, uint32_t(node.subMeshIndex), buffers, range, false))
        return;
    // Of the submesh range just the topology is used; the counts come from the argument buffer at
    // the given offset.
    device.DrawBuffersIndirect(buffers.indexBuffer, buffers.vertexBuffers, int32_t(buffers.vertexBufferCount),
                               range.topology, buffers.declaration, channelMask, data->argumentBuffer,
                               data->argumentOffset);
}

// Sets the base instance to 0 for the indirect draws that follow, whatever value an earlier draw
// applied.
void ApplyZeroBaseInstance(GfxDevice& device)
{
    ShaderPropertySheet sheet(kMemTempJobAlloc);
    sheet.SetFloat(BaseInstanceName(), 0.0f);
    device.ApplyPropertySheet(sheet);
}
} // namespace

// --- Instanced -------------------------------------------------------------------

InstancedMeshIntermediateRenderer::InstancedMeshIntermediateRenderer(Mesh* mesh, int32_t subMeshIndex)
    : m_Mesh(mesh), m_SubMeshIndex(subMeshIndex)
{
    // Listening to the mesh lets OnMeshDestroyed clear m_Mesh before it can dangle.
    if (mesh != nullptr)
        mesh->AddListener(*this);
}

// Gives back the renderer's own sheet reference. Nodes still queued hold theirs, so the sheet
// stays until the last of them is cleaned up.
InstancedMeshIntermediateRenderer::~InstancedMeshIntermediateRenderer()
{
    Unlink();
    if (m_InstanceSheet != nullptr)
        m_InstanceSheet->Release();
    m_InstanceSheet = nullptr;
}

// Takes over the caller's reference without adding one, so the caller must not release it
// afterwards. The old sheet is released first; passing the sheet already held therefore needs a
// further reference.
void InstancedMeshIntermediateRenderer::SetInstanceSheet(ShaderPropertySheet* sheet)
{
    if (m_InstanceSheet != nullptr)
        m_InstanceSheet->Release();
    m_InstanceSheet = sheet;
}

// Returns the node's index in the queue, or -1 when there is no mesh or the base class adds no
// node.
int32_t InstancedMeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    RenderNode* node = AddMeshNode(*this, m_Mesh, m_SubMeshIndex, queue, request);
    if (node == nullptr)
        return -1;
    InstancedNodeData* data = static_cast<InstancedNodeData*>(queue.AllocateNodeData(sizeof(InstancedNodeData)));
    // One reference per node, because the same renderer may be added to several queues;
    // ReleaseInstancedNode balances it.
    data->sheet = m_InstanceSheet;
    if (data->sheet != nullptr)
        data->sheet->AddRef();
    node->nodeData = data;
    node->drawKind = kRenderNodeKindInstancedMesh;
    // There is no single-node draw for this kind: drawing needs the InstancingProps that DrawBatch
    // receives.
    node->draw = nullptr;
    node->batchDraw = &InstancedMeshIntermediateRenderer::DrawBatch;
    node->cleanup = &ReleaseInstancedNode;
    return int32_t(node - queue.GetNodes());
}

void InstancedMeshIntermediateRenderer::DrawBatch(const RenderNode* nodes, const RenderNodeBatchEntry* run,
                                                  int32_t count, CustomRenderNodeBatcher custom, uint32_t channelMask,
                                                  const InstancingProps* instancing)
{
    // A custom batcher replaces the drawing below entirely and gets the run unchanged, even when
    // there are no instancing properties.
    if (custom != nullptr)
    {
        custom(nodes, run, count, channelMask);
        return;
    }
    if (instancing == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = nodes[run[i].nodeIndex];
        const InstancedNodeData* data = static_cast<const InstancedNodeData*>(node.nodeData);
        // A node that cannot be drawn is skipped by itself; the rest of the run still goes out.
        if (node.mesh == nullptr || data == nullptr || data->sheet == nullptr)
            continue;
        MeshDrawBuffers buffers;
        MeshDrawRange range;
        if (!node.mesh->GetSubMeshDrawParams(channelMask, uint32_t(node.subMeshIndex), buffers, range, false))
            continue;
        // The node's matrices and block properties reach the shader through its sheet; each node
        // in the run is drawn with its own.
        instancing->DrawInstancedChunks(device, *data->sheet, buffers, range, channelMask);
    }
}

// From here on AddMeshNode finds no mesh, so the renderer stays alive but adds no further nodes.
void InstancedMeshIntermediateRenderer::OnMeshDestroyed(Mesh&)
{
    m_Mesh = nullptr;
}

// Built by placement new in a pool block, so it has to be ended with Destroy and not with delete.
InstancedMeshIntermediateRenderer* InstancedMeshIntermediateRenderer::Create(Mesh* mesh, int32_t subMeshIndex)
{
    return new (InstancedPool().AllocateBlock()) InstancedMeshIntermediateRenderer(mesh, subMeshIndex);
}

void InstancedMeshIntermediateRenderer::Destroy()
{
    // The destructor is called by hand because Deallocate is given just the raw block. Nothing may
    // use the object after these two calls.
    this->~InstancedMeshIntermediateRenderer();
    InstancedPool().Deallocate(this);
}

// --- Indirect --------------------------------------------------------------------

IndirectMeshIntermediateRenderer::IndirectMeshIntermediateRenderer(Mesh* mesh, int32_t subMeshIndex,
                                                                   ComputeBufferID argumentBuffer,
                                                                   uint32_t argumentOffset)
    : m_Mesh(mesh), m_SubMeshIndex(subMeshIndex), m_ArgumentBuffer(argumentBuffer), m_ArgumentOffset(argumentOffset)
{
    // As in the instanced renderer, the mesh reports its destruction so that the pointer can be
    // cleared.
    if (mesh != nullptr)
        mesh->AddListener(*this);
}

IndirectMeshIntermediateRenderer::~IndirectMeshIntermediateRenderer()
{
    Unlink();
}

int32_t IndirectMeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    RenderNode* node = AddMeshNode(*this, m_Mesh, m_SubMeshIndex, queue, request);
    if (node == nullptr)
        return -1;
    IndirectNodeData* data = static_cast<IndirectNodeData*>(queue.AllocateNodeData(sizeof(IndirectNodeData)));
    // Copied into the node so that drawing does not have to go back to the renderer.
    data->argumentBuffer = m_ArgumentBuffer;
    data->argumentOffset = m_ArgumentOffset;
    node->nodeData = data;
    node->drawKind = kRenderNodeKindIndirectMesh;
    node->draw = &IndirectMeshIntermediateRenderer::DrawSingle;
    node->batchDraw = &IndirectMeshIntermediateRenderer::DrawBatch;
    node->cleanup = &ReleaseIndirectNode;
    return int32_t(node - queue.GetNodes());
}

// Applies the zero base instance itself, as it may be called outside a batch.
void IndirectMeshIntermediateRenderer::DrawSingle(const RenderNode* nodes, int32_t nodeIndex, uint32_t channelMask,
                                                  int32_t)
{
    GfxDevice& device = GetGfxDevice();
    ApplyZeroBaseInstance(device);
    DrawIndirectNode(device, nodes[nodeIndex], channelMask);
}

void IndirectMeshIntermediateRenderer::DrawBatch(const RenderNode* nodes, const RenderNodeBatchEntry* run,
                                                 int32_t count, CustomRenderNodeBatcher custom, uint32_t channelMask,
                                                 const InstancingProps*)
{
    if (custom != nullptr)
    {
        custom(nodes, run, count, channelMask);
        return;
    }
    // An empty run returns before any device state is changed.
    if (count <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // Once for the whole run is enough, since DrawIndirectNode applies no sheet that could change
    // it.
    ApplyZeroBaseInstance(device);
    for (int32_t i = 0; i < count; ++i)
        DrawIndirectNode(device, nodes[run[i].nodeIndex], channelMask);
}

void IndirectMeshIntermediateRenderer::OnMeshDestroyed(Mesh&)
{
    m_Mesh = nullptr;
}

IndirectMeshIntermediateRenderer* IndirectMeshIntermediateRenderer::Create(Mesh* mesh, int32_t subMeshIndex,
                                                                           ComputeBufferID argumentBuffer,
                                                                           uint32_t argumentOffset)
{
    return new (IndirectPool().AllocateBlock())
        IndirectMeshIntermediateRenderer(mesh, subMeshIndex, argumentBuffer, argumentOffset);
}

void IndirectMeshIntermediateRenderer::Destroy()
{
    this->~IndirectMeshIntermediateRenderer();
    IndirectPool().Deallocate(this);
}

// --- Queueing --------------------------------------------------------------------

void BuildInstancedDrawSheet(ShaderPropertySheet& sheet, const Matrix4x4f* matrices, int32_t count,
                             const ShaderPropertySheet* block)
{
    // Copied before the matrices are set, so that the copy cannot overwrite them. Without a block
    // the sheet holds just the matrix array.
    if (block != nullptr)
        sheet.CopyFrom(*block);
    // A negative count is treated as 0, which would otherwise turn into a huge unsigned size
    // below.
    const int32_t instances = std::max(count, 0);
    sheet.Reserve(uint32_t(sheet.GetPropertyCount() + 1));
    // A matrix is 16 floats, or 64 bytes: 10 instances reserve 640 bytes beyond what the block
    // uses. The limit keeps a large count from reserving more than an array property may hold.
    sheet.ReserveValues(sheet.GetValueSize() + uint32_t(std::min(instances, kMaxShaderPropertyArraySize)) * 64u);
    if (instances > 0 && matrices != nullptr)
        sheet.SetArrayProperty(ObjectToWorldArrayName(), kShaderPropertyMatrix, matrices, instances);
}

void AddInstancedMeshIntermediateRenderer(Mesh* mesh, int32_t subMeshIndex, Material* material,
                                          int32_t shadowCastingMode, bool receiveShadows, int32_t layer,
                                          Camera* camera, const Matrix4x4f* matrices, int32_t count,
                                          const ShaderPropertySheet* block)
{
    // Null matrices are accepted with a count of 0, which then returns quietly below; a negative
    // count or missing matrices is reported and nothing is queued.
    if (count < 0 || (count > 0 && matrices == nullptr))
    {
        ORVEX_ERROR("DrawMeshInstanced: the instance count (%d) must lie between 0 and the number of matrices", count);
        return;
    }
    // With no instance the box below would stay at its infinite start values, and its centre would
    // be infinity minus infinity, which is not a number.
    if (count == 0)
        return;

    // Without a mesh the box is a point at the origin, so the bounds cover just the instance
    // positions. AddMeshNode later adds no node for such a renderer.
    const AABB local = mesh != nullptr ? mesh->GetBounds() : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    const float inf = std::numeric_limits<float>::infinity();
    // Starts inside out, so that the first instance's box replaces both corners.
    Vector3f low(inf, inf, inf), high(-inf, -inf, -inf);
    for (int32_t i = 0; i < count; ++i)
    {
        const AABB box = TransformAABB(local, matrices[i]);
        const Vector3f boxMin = box.GetMin(), boxMax = box.GetMax();
        low = Vector3f(std::min(low.x, boxMin.x), std::min(low.y, boxMin.y), std::min(low.z, boxMin.z));
        high = Vector3f(std::max(high.x, boxMax.x), std::max(high.y, boxMax.y), std::max(high.z, boxMax.z));
    }
    // Two instances spanning x from -1 to 1 and from 9 to 11 give low -1 and high 11, hence centre
    // 5 and extent 6.
    const Vector3f centre = (low + high) * 0.5f;
    const Vector3f extents = (high - low) * 0.5f;

    InstancedMeshIntermediateRenderer* renderer = InstancedMeshIntermediateRenderer::Create(mesh, subMeshIndex);
    Matrix4x4f translation;
    translation.SetTranslate(centre);
    // The transform moves to the centre of all instances and the local box sits around the origin,
    // so together they give the combined world box. The instance matrices themselves travel in the
    // sheet.
    renderer->Initialize(translation, AABB(Vector3f(0.0f, 0.0f, 0.0f), extents), material, layer, shadowCastingMode,
                         receiveShadows);
    ShaderPropertySheet* sheet = ORVEX_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    BuildInstancedDrawSheet(*sheet, matrices, count, block);
    // The renderer now owns the new sheet's first reference, so there is no release here.
    renderer->SetInstanceSheet(sheet);
    AddIntermediateRenderer(*renderer, camera);
}

void AddIndirectMeshIntermediateRenderer(Mesh* mesh, int32_t subMeshIndex, Material* material, const AABB& worldBounds,
                                         const ShaderPropertySheet* block, int32_t shadowCastingMode,
                                         bool receiveShadows, int32_t layer, Camera* camera,
                                         ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    // An id of 0 means no argument buffer; the request is dropped without a message.
    if (argumentBuffer == 0)
        return;
    IndirectMeshIntermediateRenderer* renderer =
        IndirectMeshIntermediateRenderer::Create(mesh, subMeshIndex, argumentBuffer, argumentOffset);
    Matrix4x4f translation;
    // The bounds have to come from the caller, because the instances are not known on this side.
    // They are split into a translation and a box around the origin, as for instanced meshes.
    translation.SetTranslate(worldBounds.m_Center);
    renderer->Initialize(translation, AABB(Vector3f(0.0f, 0.0f, 0.0f), worldBounds.m_Extent), material, layer,
                         shadowCastingMode, receiveShadows);
    if (block != nullptr)
    {
        // The block is const, so the hash is computed on a temporary copy before that is handed to
        // the renderer.
        ShaderPropertySheet copy(kMemTempAlloc, *block);
        copy.ComputeHash();
        renderer->SetPropertyBlock(copy);
    }
    AddIntermediateRenderer(*renderer, camera);
}

// Draws at once, without a renderer or a queue. A shader pass must have been applied before, since
// the instancing properties are built from the last one applied; a submesh without draw parameters
// draws nothing.
void DrawSubMeshInstanced(GfxDevice& device, const ShaderPropertySheet& instanceSheet, const MeshRenderingData& mesh,
                          int32_t subMesh, uint32_t channelMask)
{
    MeshDrawBuffers buffers;
    MeshDrawRange range;
    if (!mesh.GetSubMeshDrawParams(channelMask, uint32_t(subMesh), buffers, range, false))
        return;
    InstancingProps props;
    props.BuildFromLastAppliedPass();
    props.DrawInstancedChunks(device, instanceSheet, buffers, range, channelMask);
}
