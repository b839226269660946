/*
 * Links a renderer to the meshes it draws from and keeps its local bounds in step with them. The
 * setters and loading go through UpdateCachedMesh, which resolves the instance IDs and joins each
 * mesh's user list through a link node; mesh messages come back through the handlers registered in
 * PostInitializeClass. Either way the path ends in UpdateLocalBounds, which marks the transform as
 * changed until the next UpdateTransformInfo. AddAsRenderNode looks at the links and not at the
 * IDs, so an ID counts for drawing once UpdateCachedMesh has resolved it.
 */
#include "Runtime/Renderers/MeshRenderer.h"

#include <cmath>

#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
const AABB kZeroBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

// Null for an ID that gives no object or one of another type. The type test has to come before the
// cast, since static_cast checks nothing at run time.
Mesh* ResolveMesh(int32_t instanceID)
{
    Object* object = InstanceIDToObject(instanceID);
    return object != nullptr && object->IsDerivedFrom(Mesh::GetTypeStatic()) ? static_cast<Mesh*>(object) : nullptr;
}

void HandleMeshChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshChanged();
}

void HandleMeshDeleted(Object* receiver, int32_t, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshDeleted();
}
} // namespace

ORVEX_IMPLEMENT_CLASS(MeshRenderer, 23, .initCallback = MeshRenderer::InitializeClass,
                      .postInitCallback = MeshRenderer::PostInitializeClass)
IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

MeshRenderer::MeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererTypeMesh, label, mode), m_MeshNode(*this), m_AdditionalStreamsNode(*this)
{
    // The links hold no mesh yet, so this gives zero bounds and a raised change flag.
    UpdateLocalBounds();
}

void MeshRenderer::InitializeClass()
{
    RegisterTransformUpdate(kRendererTypeMesh);
}

// The handlers join once the messages are numbered.
void MeshRenderer::PostInitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    const RuntimeTypeRecord& type = MeshRenderer::GetTypeStatic();
    // A negative index means the message has no number, so there is nothing to register under.
    if (kOnDidModifyMesh.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnDidModifyMesh, HandleMeshChanged, kOnDidModifyMesh.GetParameterType());
    // A change of bounds shares the handler of a full mesh change, as both need just the local
    // bounds recomputed.
    if (kOnDidModifyMeshBounds.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnDidModifyMeshBounds, HandleMeshChanged,
                                        kOnDidModifyMeshBounds.GetParameterType());
    if (kOnDidModifyMeshDelete.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnDidModifyMeshDelete, HandleMeshDeleted,
                                        kOnDidModifyMeshDelete.GetParameterType());
}

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", kMetaHideInEditor);
}

void MeshRenderer::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Loading fills in the reference to the additional streams but not its link, which is made
    // here.
    UpdateCachedMesh();
}

void MeshRenderer::CleanupBeforeDestroy()
{
    // Both links are dropped before the base clean-up, so no mesh is left with a node of a
    // destroyed renderer in its user list.
    m_MeshNode.Unlink();
    m_AdditionalStreamsNode.Unlink();
    Super::CleanupBeforeDestroy();
}

void MeshRenderer::SetMesh(int32_t meshInstanceID)
{
    m_Mesh = meshInstanceID;
    UpdateCachedMesh();
}

void MeshRenderer::SetAdditionalVertexStreams(const PPtr<Object>& mesh)
{
    m_AdditionalVertexStreams = mesh;
    UpdateCachedMesh();
}

// A node is relinked only when its resolved mesh differs from the one it holds, and it leaves the
// old list before joining a new one. An ID that no longer resolves leaves its node unlinked. The
// bounds are recomputed even when neither link changed.
void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = ResolveMesh(m_Mesh);
    if (mesh != GetCachedMesh())
    {
        m_MeshNode.Unlink();
        if (mesh != nullptr)
            mesh->AddUser(m_MeshNode);
    }
    Mesh* streams = ResolveMesh(m_AdditionalVertexStreams.GetInstanceID());
    if (streams != GetCachedAdditionalVertexStreams())
    {
        m_AdditionalStreamsNode.Unlink();
        if (streams != nullptr)
            streams->AddUser(m_AdditionalStreamsNode);
    }
    UpdateLocalBounds();
}

void MeshRenderer::OnMeshDeleted()
{
    m_MeshNode.Unlink();
    m_AdditionalStreamsNode.Unlink();
    // Runs after the unlinking, so the bounds come out zero instead of being taken from the dying
    // mesh.
    UpdateLocalBounds();
}

AABB StaticBatchRangeBounds(const Mesh& mesh, uint32_t first, uint32_t count)
{
    if (count == 0)
        return mesh.GetBounds();
    MinMaxAABB box;
    // The second test stops at the last submesh that exists: first 2 and count 3 on a mesh of 4
    // submeshes visit 2 and 3.
    for (uint32_t s = first; s < first + count && s < mesh.GetSubMeshCount(); ++s)
    {
        const AABB& bounds = mesh.GetSubMesh(s).localAABB;
        box.Encapsulate(bounds.GetMin());
        box.Encapsulate(bounds.GetMax());
    }
    // The box is still invalid when the loop visited nothing, as with a first index at or past the
    // submesh count.
    if (!box.IsValid())
        return kZeroBounds;
    // Corners become centre and half size: (0, 0, 0) to (4, 2, 2) gives centre (2, 1, 1) and
    // extents (2, 1, 1).
    return AABB((box.m_Max + box.m_Min) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
}

void MeshRenderer::UpdateLocalBounds()
{
    Mesh* mesh = GetCachedMesh();
    if (mesh == nullptr)
        m_Record.localBounds = kZeroBounds;
    else
        m_Record.localBounds =
            StaticBatchRangeBounds(*mesh, m_Record.staticBatchFirstSubMesh, m_Record.staticBatchSubMeshCount);
    // World bounds are derived from the local ones, so a new local box has to be handled like a
    // move.
    m_TransformChanged = true;
}

void MeshRenderer::UpdateTransformInfo(int32_t frame)
{
    Renderer::UpdateTransformInfo(frame);
    m_TransformChanged = false;
}

namespace
{
void ReleaseMeshRendererNode(RenderNode* nodes, int32_t index)
{
    ReleaseMeshRenderNode(nodes[index]);
}
} // namespace

int32_t MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    Mesh* cached = GetCachedMesh();
    if (cached == nullptr)
        return -1;
    Mesh* streams = GetCachedAdditionalVertexStreams();
    // Both meshes are brought up to date before the snapshot below is built from them. The streams
    // are optional, hence the null test.
    for (Mesh* mesh : {cached, streams})
    {
        if (mesh == nullptr)
            continue;
        mesh->CheckBuffersLost();
        if ((mesh->GetFlags() & (kMeshVertexDataDirty | kMeshIndexDataDirty)) != 0)
            mesh->UploadMeshData();
    }
    const int32_t index = Renderer::AddAsRenderNode(queue, request);
    // Leaving here, before the snapshot is allocated, matters because without a node no clean-up
    // would drop its reference.
    if (index < 0)
        return -1;
    RenderNode& node = queue.GetNodes()[index];
    node.isStaticBatch = IsPartOfStaticBatch();
    // One reference for the queue, dropped by the node's clean-up.
    node.mesh = ORVEX_NEW(MeshRenderingData, kMemVertexData, *cached, streams, GetInstanceID(), nullptr, nullptr);
    node.draw = &DrawMeshRenderNode;
    node.cleanup = &ReleaseMeshRendererNode;
    return index;
}
