/*
 * Deforms a skinned mesh into a vertex buffer owned by its renderer and draws from that buffer.
 * PrepareSkinning gathers matrices, blend weights and source vertices into a SkinMeshInfo, and
 * IssueSkinning passes it to the GPU or queues a buffer write job. SkinVisibleSkinnedMeshRenderers
 * does this in a batch for the visible renderers, and AddAsRenderNode catches up for one that
 * still needs it. UpdateTransformInfo refreshes matrices and bounds and swaps the current and
 * previous buffers once per frame. Cloth and baking use the same preparation but deform into their
 * own memory. m_PendingSkinWrite names a write group that may still be running and is waited on
 * before the vertices are drawn or rewritten.
 */
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include <cmath>
#include <cstring>

#include "Runtime/Cameras/CameraServices.h"
#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/BlendShapeDeformation.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/ClothModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
#include "Runtime/Renderers/SkinnedMeshAnimatorJob.h"
#include "Runtime/Renderers/SkinnedMeshRendererManager.h"
#include "Runtime/Renderers/SkinningKernels.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"

namespace
{
const AABB kZeroBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
// Weights at or below this count as zero when GetActiveBlendShapeCount looks for the last channel
// in use.
constexpr float kActiveBlendWeight = 0.0001f;
// Matrix arrays up to about 2 KB live on the stack.
constexpr int32_t kStackMatrices = 2048 / int32_t(sizeof(Matrix4x4f));
constexpr uint32_t kNodeSkinnedMotionVectors = 1u << 9;
// The Animator's class, which lives in the animation module.
constexpr int32_t kAnimatorPersistentTypeID = 95;

// Running the job hands over the record: the module's function frees it. Without a function it is
// freed here, so the bind pose reference is not leaked, and the output matrices stay unwritten.
void RunAnimatorSkinningJob(void* data)
{
    SkinnedMeshAnimatorJobData* job = static_cast<SkinnedMeshAnimatorJobData*>(data);
    if (SkinnedMeshAnimationFunction function = GetSkinnedMeshAnimationFunction())
        function(job);
    else
        FreeSkinnedMeshAnimatorJobData(job);
}

// The type test is needed because m_Mesh is a reference to a plain Object, so its ID may lead to
// something that is not a mesh.
Mesh* ResolveMesh(int32_t instanceID)
{
    Object* object = InstanceIDToObject(instanceID);
    return object != nullptr && object->IsDerivedFrom(Mesh::GetTypeStatic()) ? static_cast<Mesh*>(object) : nullptr;
}

// Loaded objects only (the update jobs call it).
Transform* LoadedTransform(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindObjectInInstanceIDMap(instanceID);
    return object != nullptr && object->IsDerivedFrom(Transform::GetTypeStatic()) ? static_cast<Transform*>(object)
                                                                                     : nullptr;
}

// Matrices on the stack up to the limit, else under TempAlloc.
class MatrixScratch
{
public:
    // A matrix takes 64 bytes, so the limit is 2048 / 64 = 32: a mesh with 32 bones uses the stack
    // array, one with 33 allocates.
    explicit MatrixScratch(int32_t count)
    {
        if (count > kStackMatrices)
            m_Heap = static_cast<Matrix4x4f*>(
                ORVEX_MALLOC_ALIGNED(kMemTempAlloc, size_t(count) * sizeof(Matrix4x4f), 16));
    }
    ~MatrixScratch() { ORVEX_FREE(kMemTempAlloc, m_Heap); }
    // Two copies would free the same heap block.
    MatrixScratch(const MatrixScratch&) = delete;
    MatrixScratch& operator=(const MatrixScratch&) = delete;
    Matrix4x4f* Get() { return m_Heap != nullptr ? m_Heap : m_Stack; }

private:
    Matrix4x4f m_Stack[kStackMatrices];
    Matrix4x4f* m_Heap = nullptr;
};

// Either corner still at its infinite start value marks the box as empty. Such boxes must be left
// out of a union, because transforming infinities gives NaN wherever a matrix element is zero.
bool IsEmptyBox(const MinMaxAABB& box)
{
    return (box.m_Min.x == INFINITY && box.m_Min.y == INFINITY && box.m_Min.z == INFINITY) ||
           (box.m_Max.x == -INFINITY && box.m_Max.y == -INFINITY && box.m_Max.z == -INFINITY);
}

// The order of the arguments matters. Callers build root * bone * bind pose, where the rightmost
// matrix acts on the vertex first.
Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out = a;
    out *= b;
    return out;
}

// Tells whether a channel can be handled as raw floats inside stream 0. A normal in another
// stream, or in a packed format, counts as absent and is then not deformed.
bool IsFloatChannel(const VertexData& data, uint32_t channel, uint32_t dimension)
{
    const ChannelInfo& info = data.GetChannel(channel);
    return info.dimension >= dimension && info.stream == 0 && info.format == kVertexFormatFloat &&
           data.HasChannel(channel);
}

// The OpenGL family skins by transform feedback into the output buffer: its
// program writes the position, the normal and the tangent (in that order,
// as far as present) tightly packed, so stream 0 must hold those alone.
bool IsOpenGLFamily(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

// Compares each channel's offset with a running sum of the packed layout. Position, normal and
// tangent must sit at 0, 12 and 24 with a stride of 40, while position alone needs a stride of 12.
// The float format of the position is not tested here, as PrepareSkinning does that itself.
bool StreamZeroFitsTransformFeedback(const VertexData& data)
{
    const bool normals = IsFloatChannel(data, kVertexChannelNormal, 3);
    const bool tangents = IsFloatChannel(data, kVertexChannelTangent, 4);
    uint32_t expected = 0;
    if (data.GetChannel(kVertexChannelPosition).offset != 0 || data.GetChannel(kVertexChannelPosition).dimension != 3)
        return false;
    expected += 12;
    if (normals)
    {
        if (data.GetChannel(kVertexChannelNormal).offset != expected ||
            data.GetChannel(kVertexChannelNormal).dimension != 3)
            return false;
        expected += 12;
    }
    if (tangents)
    {
        if (data.GetChannel(kVertexChannelTangent).offset != expected ||
            data.GetChannel(kVertexChannelTangent).dimension != 4)
            return false;
        expected += 16;
    }
    // Looks for strangers in stream 0, such as colours or texture coordinates. A normal or tangent
    // stored there in a format other than float is not skipped, so it fails the test too.
    for (uint32_t channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if (channel == kVertexChannelPosition || (channel == kVertexChannelNormal && normals) ||
            (channel == kVertexChannelTangent && tangents))
            continue;
        if (data.HasChannel(channel) && data.GetChannel(channel).stream == 0)
            return false;
    }
    // Comparing the stride as well catches padding after the last channel, which the offsets alone
    // would not show.
    return data.GetStream(0).offset == 0 && data.GetStream(0).stride == expected;
}

// The unchecked cast here and in HandleMeshDeleted relies on PostInitializeClass registering both
// handlers for this class.
void HandleMeshModified(Object* receiver, int32_t, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshModified();
}

void HandleMeshDeleted(Object* receiver, int32_t, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshDeleted();
}

// Counterpart of AddAsRenderNode: gives up the mesh snapshot stored in the node, and with it the
// hold on the skinned vertices.
void ReleaseSkinnedNode(RenderNode* nodes, int32_t index)
{
    ReleaseMeshRenderNode(nodes[index]);
}

// The weight binding's view of a skinned renderer.
Mesh* WeightAccessMesh(Object& renderer)
{
    return static_cast<SkinnedMeshRenderer&>(renderer).GetMesh();
}
float WeightAccessGet(Object& renderer, uint32_t channel)
{
    return static_cast<SkinnedMeshRenderer&>(renderer).GetBlendShapeWeight(channel);
}
void WeightAccessSet(Object& renderer, uint32_t channel, float weight)
{
    static_cast<SkinnedMeshRenderer&>(renderer).SetBlendShapeWeight(channel, weight);
}
// The table is registered by address, so it needs static storage. Its functions cast the object
// without a test and must be given a SkinnedMeshRenderer.
const SkinnedMeshWeightAccess kWeightAccess = {&WeightAccessMesh, &WeightAccessGet, &WeightAccessSet};
} // namespace

ORVEX_IMPLEMENT_CLASS(SkinnedMeshRenderer, 137, .initCallback = SkinnedMeshRenderer::InitializeClass,
                      .postInitCallback = SkinnedMeshRenderer::PostInitializeClass,
                      .cleanupCallback = SkinnedMeshRenderer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)

SkinnedMeshRenderer::SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererTypeSkinnedMesh, label, mode), m_BlendShapeWeights(label), m_MeshNode(*this)
{
}

// CleanupBeforeDestroy already sets both pointers to null, and Release accepts null, so this has
// an effect only for a renderer that did not go through that step.
SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    SharedGfxBuffer::Release(m_CurrentVertices);
    SharedGfxBuffer::Release(m_PreviousVertices);
}

void SkinnedMeshRenderer::InitializeClass()
{
    // The manager registers the transform update of renderer type 2.
    InitializeSkinnedMeshRendererManager();
    // Data stored under m_LodMesh is read into m_Mesh, the name used by Transfer.
    RegisterSerializedFieldRename("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterSerializedFieldRename("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    SetSkinnedMeshWeightAccess(&kWeightAccess);
    RegisterBlendShapeWeightBinding(SkinnedMeshRenderer::GetTypeStatic());
}

// Subscribes the class to the two mesh messages, skipping a message whose index is negative.
// UpdateCachedMesh links the renderer to its mesh as a user, which is what ties it to that mesh's
// changes.
void SkinnedMeshRenderer::PostInitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    const RuntimeTypeRecord& type = SkinnedMeshRenderer::GetTypeStatic();
    if (kOnDidModifyMesh.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnDidModifyMesh, HandleMeshModified, kOnDidModifyMesh.GetParameterType());
    if (kOnDidModifyMeshDelete.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnDidModifyMeshDelete, HandleMeshDeleted,
                                        kOnDidModifyMeshDelete.GetParameterType());
}

// Undoes InitializeClass in reverse order: the weight binding goes before the access table it
// calls through, and the manager goes last.
void SkinnedMeshRenderer::CleanupClass()
{
    UnregisterBlendShapeWeightBinding();
    SetSkinnedMeshWeightAccess(nullptr);
    CleanupSkinnedMeshRendererManager();
}

// The order of the fields and the Align calls make up the binary layout, so moving or dropping a
// line breaks the reading of stored data. Align follows the bool fields and the arrays to bring
// the stream back to its boundary.
template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality");
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen");
    transfer.Transfer(m_SkinnedMotionVectors, "m_SkinnedMotionVectors");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", kMetaHideInEditor);
    transfer.Align();
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Transfer(m_RootBone, "m_RootBone");
    transfer.Transfer(m_AABB, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", kMetaHideInEditor);
    transfer.Align();
}

// --- life cycle --------------------------------------------------------------

void SkinnedMeshRenderer::Reset()
{
    Super::Reset();
    MarkDirty();
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_SkinnedMotionVectors = true;
    m_AABB = kZeroBounds;
}

void SkinnedMeshRenderer::AwakeAfterLoad(int32_t awakeMode)
{
    // Created once and kept over later calls. Without a device it stays null, and
    // CanUseGPUSkinning then answers false.
    if (m_GPUSkinningInfo == nullptr && IsGfxDevice())
        m_GPUSkinningInfo = GetGfxDevice().CreateGPUSkinningInfo();
    Super::AwakeAfterLoad(awakeMode);
    UpdateCachedMesh();
    // The fields just read may name other bones, another root bone or
    // another mesh than the renderer's plan was built on.
    MarkDirty();
    // The older vertices may come from another mesh or other bones, so motion vectors must not be
    // derived from them.
    SharedGfxBuffer::Release(m_PreviousVertices);
    m_PreviousVertices = nullptr;
}

namespace
{
// The cloth job may still read the renderer's cloth.
void CompleteClothJobsOf(const Object* cloth)
{
    if (cloth == nullptr)
        return;
    if (ClothModuleInterface* module = GetClothModuleInterface())
        module->CompleteClothJobs();
}
} // namespace

// The order matters: cloth jobs that may read this object finish first, then the mesh is unlinked
// so that it no longer refers to a dying user, and running writes end before the buffers are
// released.
void SkinnedMeshRenderer::CleanupBeforeDestroy()
{
    CompleteClothJobsOf(m_Cloth);
    m_MeshNode.Unlink();
    if (m_GPUSkinningInfo != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteGPUSkinningInfo(m_GPUSkinningInfo);
    m_GPUSkinningInfo = nullptr;
    // A write job fills mapped memory of one of the buffers released below, so the group has to
    // end first.
    if (m_PendingSkinWrite != 0 && IsGfxDevice())
        GetGfxDevice().WaitOnBufferWriteJobs(m_PendingSkinWrite);
    m_PendingSkinWrite = 0;
    SharedGfxBuffer::Release(m_CurrentVertices);
    SharedGfxBuffer::Release(m_PreviousVertices);
    m_CurrentVertices = m_PreviousVertices = nullptr;
    Super::CleanupBeforeDestroy();
}

void SkinnedMeshRenderer::OnAddedToScene()
{
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->AddRenderer(*this);
}

void SkinnedMeshRenderer::OnRemovedFromScene()
{
    CompleteClothJobsOf(m_Cloth);
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->RemoveRenderer(*this);
    // The visibility callbacks pass this index to the manager's SetBit, so a stale value must not
    // remain once the renderer has left.
    m_ManagerIndex = -1;
}

void SkinnedMeshRenderer::SetCloth(Object* cloth)
{
    m_Cloth = cloth;
    // A cloth that never delivered vertices changed neither the buffer nor the bounds, so there is
    // nothing to switch back in that case.
    if (cloth == nullptr && !m_ClothVertices.empty())
    {
        m_ClothVertices.clear();
        m_ClothOutputFresh = false;
        // Skinned again at the next draw, with the skinned bounds.
        m_BecameVisible = true;
        // FinishClothFrame stored the cloth's box in m_AABB. Marking it dirty has
        // UpdateTransformInfo compute a new one.
        m_DirtyAABB = true;
        SetTransformInfoDirty();
    }
    MarkDirty();
}

// Builds a full copy of the mesh's stream 0 and overwrites the positions and, if given, the
// normals. Other channels in the stream, such as tangents, keep the mesh's values. Nothing is
// uploaded yet, as FinishClothFrame does that. The result is false, with the earlier output
// untouched, if the count differs from the mesh's or the positions are not floats in stream 0.
bool SkinnedMeshRenderer::SetClothOutput(const Vector3f* positions, const Vector3f* normals, size_t count,
                                         const AABB& worldBounds)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr || positions == nullptr)
        return false;
    const VertexData& vertices = mesh->GetVertexData();
    if (count != vertices.GetVertexCount() || count == 0 || vertices.GetDataPtr() == nullptr ||
        !IsFloatChannel(vertices, kVertexChannelPosition, 3))
        return false;
    const StreamInfo& stream = vertices.GetStream(0);
    const size_t stride = stream.stride;
    const size_t positionOffset = vertices.GetChannel(kVertexChannelPosition).offset;
    const bool withNormals = normals != nullptr && IsFloatChannel(vertices, kVertexChannelNormal, 3);
    const size_t normalOffset = withNormals ? vertices.GetChannel(kVertexChannelNormal).offset : 0;
    // Keeps each 12-byte write inside its own vertex: with a stride of 24 an offset of 12 passes
    // and 16 does not. Without normals their offset is 0, so that half then only asks for a stride
    // of at least 12.
    if (positionOffset + sizeof(Vector3f) > stride || normalOffset + sizeof(Vector3f) > stride)
        return false;
    const uint8_t* source = vertices.GetDataPtr() + stream.offset;
    // Left uninitialized because the copy below fills the whole array, for example 100 vertices *
    // 40 bytes = 4000 bytes.
    m_ClothVertices.resize_uninitialized(stride * count);
    std::memcpy(m_ClothVertices.data(), source, stride * count);
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t* vertex = m_ClothVertices.data() + i * stride;
        std::memcpy(vertex + positionOffset, &positions[i], sizeof(Vector3f));
        if (withNormals)
            std::memcpy(vertex + normalOffset, &normals[i], sizeof(Vector3f));
    }
    m_ClothWorldBounds = worldBounds;
    m_ClothOutputFresh = true;
    return true;
}

void SkinnedMeshRenderer::UploadClothVertices()
{
    if (m_ClothVertices.empty() || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // An older skinning job could otherwise write its result over the cloth vertices after the
    // upload.
    if (m_PendingSkinWrite != 0)
    {
        device.WaitOnBufferWriteJobs(m_PendingSkinWrite);
        m_PendingSkinWrite = 0;
    }
    // A buffer an earlier node still draws is left alone (a new one).
    EnsureOutputBuffer(false);
    // The buffer is sized from the present mesh, the array from the mesh SetClothOutput saw. If
    // the mesh changed in between the sizes can differ, and the upload is skipped. A buffer that
    // could not be created ends here as well.
    if (m_CurrentVertices == nullptr || m_CurrentVertices->buffer == nullptr ||
        size_t(m_CurrentVertices->buffer->desc.size) != m_ClothVertices.size())
        return;
    device.UpdateBuffer(m_CurrentVertices->buffer, m_ClothVertices.data(), 0);
}

// Uses up one cloth result. The fresh flag is cleared first, so calling again before the next
// SetClothOutput does nothing.
void SkinnedMeshRenderer::FinishClothFrame()
{
    if (m_Cloth == nullptr || !m_ClothOutputFresh)
        return;
    m_ClothOutputFresh = false;
    UploadClothVertices();
    // m_AABB is in the root's scaled space, as for skinned vertices: the
    // world box is made from it with the root's full matrix.
    const Transform* root = GetRootTransform();
    const Matrix4x4f toRoot = root != nullptr ? root->GetWorldToLocalMatrix() : Matrix4x4f();
    // This also clears m_DirtyAABB, so the next transform update keeps the cloth's box and does
    // not replace it with one made from the bones.
    SetLocalBounds(TransformAABB(m_ClothWorldBounds, toRoot));
}

// Deforms the mesh on the calling thread into m_ClothInput and passes the cloth module pointers
// into that array. With writeBackNow a result delivered during the call is uploaded before
// returning. False means there is no cloth or no module, or that PrepareSkinning gave no record.
bool SkinnedMeshRenderer::SkinForCloth(bool writeBackNow)
{
    ClothModuleInterface* module = GetClothModuleInterface();
    if (m_Cloth == nullptr || module == nullptr)
        return false;
    // The draw's own skinning still owes a renderer that became visible.
    const bool becameVisible = m_BecameVisible;
    SkinMeshInfo* info = PrepareSkinning(kPrepareNoOutputBuffer);
    // PrepareSkinning clears the flag on entry, so it has to be restored before the early return
    // too.
    m_BecameVisible = becameVisible;
    if (info == nullptr)
        return false;
    // Bone deformation brings the vertices into the root's unscaled space;
    // the rest shape gets the root's scale from the cloth matrix.
    if (info->boneCount == 0 && info->boneMatrices != nullptr)
    {
        // A root scaled by 2 along x gives a matrix with 2 in its first diagonal element. Without
        // a root the scale is a default Matrix3x3f.
        const Transform* root = GetRootTransform();
        const Matrix3x3f scale = root != nullptr ? root->GetWorldScale() : Matrix3x3f();
        Matrix4x4f& m = info->boneMatrices[0];
        m.SetIdentity();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                m.Get(row, column) = scale.Get(row, column);
        info->hasClothMatrix = true;
    }
    const size_t stride = size_t(info->sourceStride);
    m_ClothInput.resize_uninitialized(stride * size_t(info->vertexCount));
    // PrepareSkinning leaves the destination open under kPrepareNoOutputBuffer, so it must be set
    // before DeformSkinnedMesh. The output has the source's stride, which is why the mesh's own
    // channel offsets are valid in it below.
    info->outputVertices = m_ClothInput.data();
    DeformSkinnedMesh(*info);
    const VertexData& vertices = GetMesh()->GetVertexData();
    const uint8_t* base = m_ClothInput.data();
    const void* positions = base + vertices.GetChannel(kVertexChannelPosition).offset;
    const void* normals = info->hasNormals ? base + info->normalOffset : nullptr;
    const void* tangents = info->hasTangents ? base + info->tangentOffset : nullptr;
    // The three pointers lead into m_ClothInput, which belongs to the renderer, so the record can
    // go before the module reads them.
    ReleaseSkinMeshInfo(info);
    module->UpdateClothFromSkin(*m_Cloth, positions, normals, tangents, stride, writeBackNow);
    if (writeBackNow)
        FinishClothFrame();
    return true;
}

void SkinnedMeshRenderer::RebuildClothForNewMesh()
{
    ClothModuleInterface* module = GetClothModuleInterface();
    if (m_Cloth == nullptr || module == nullptr)
        return;
    // A running cloth job might still use the vertices or the mesh that are about to be replaced.
    module->CompleteClothJobs();
    // Vertices simulated on the old mesh no longer fit the new one.
    m_ClothVertices.clear();
    m_ClothOutputFresh = false;
    // Skinning with immediate write-back gives a recreated cloth its input from the new mesh at
    // once, without waiting for the next cloth update.
    if (module->RecreateClothIfMeshChanged(*m_Cloth, *this))
        SkinForCloth(true);
}

// Tells the manager that what it derived from the renderer's mesh, bones or root bone is out of
// date. Code that changes one of these has to call it. Without a manager it does nothing.
void SkinnedMeshRenderer::MarkDirty()
{
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->MarkDirty(*this);
}

// --- settings ----------------------------------------------------------------

void SkinnedMeshRenderer::SetSharedMesh(Mesh* mesh)
{
    MarkDirty();
    m_Mesh = PPtr<Object>::FromInstanceID(mesh != nullptr ? mesh->GetInstanceID() : 0);
    UpdateCachedMesh();
    // Needs the mesh link refreshed just above, because SkinForCloth reads the mesh through
    // GetMesh.
    RebuildClothForNewMesh();
}

void SkinnedMeshRenderer::SetBones(const dynamic_array<PPtr<Transform>>& bones)
{
    MarkDirty();
    // A caller may pass the renderer's own array, which then needs no copy.
    if (&bones != &m_Bones)
        m_Bones = bones;
}

Transform* SkinnedMeshRenderer::GetRootBone() const
{
    return m_RootBone;
}

void SkinnedMeshRenderer::SetRootBone(Transform* transform)
{
    MarkDirty();
    m_RootBone = PPtr<Transform>(transform);
}

// The flag decides which box GetLocalBounds answers and whether UpdateTransformInfo derives the
// bounds from the bones on each update. The manager is told as well, so the two stay in step.
void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool value)
{
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->SetUpdateWhenOffscreen(*this, value);
    m_UpdateWhenOffscreen = value;
}

void SkinnedMeshRenderer::SetSkinnedMotionVectors(bool value)
{
    if (value == m_SkinnedMotionVectors)
        return;
    // With the flag off CapturePreviousFrame no longer swaps the buffers, so the second one would
    // hold device memory for nothing.
    if (!value)
    {
        SharedGfxBuffer::Release(m_PreviousVertices);
        m_PreviousVertices = nullptr;
    }
    m_SkinnedMotionVectors = value;
}

// Moves the user link to the mesh that m_Mesh now resolves to; an ID that leads to no mesh leaves
// the renderer unlinked. The channel count is read again even if the mesh stayed the same, since
// its blend shapes may have changed.
void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = ResolveMesh(m_Mesh.GetInstanceID());
    if (mesh != GetMesh())
    {
        SetTransformInfoDirty();
        m_MeshNode.Unlink();
        if (mesh != nullptr)
            mesh->AddUser(m_MeshNode);
    }
    m_BlendShapeCount = mesh != nullptr ? int32_t(mesh->GetBlendShapeData().GetChannelCount()) : 0;
}

// m_Mesh keeps its reference, so a later UpdateCachedMesh can resolve it again. Until then a
// channel count of zero makes weight reads answer 0 and weight writes fail.
void SkinnedMeshRenderer::OnMeshDeleted()
{
    MarkDirty();
    m_BlendShapeCount = 0;
    m_MeshNode.Unlink();
}

// --- blend shapes ------------------------------------------------------------

float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    // The weight array and the mesh may disagree in length. With 3 stored weights and 5 channels,
    // indices 3 and 4 read as 0; with 5 weights and 3 channels, the last two weights are hidden.
    const uint32_t effective = std::min(m_BlendShapeWeights.size(), uint32_t(m_BlendShapeCount));
    return index < effective ? m_BlendShapeWeights[index] : 0.0f;
}

// Unlike the getter, which answers 0, an index beyond the mesh's channels is reported as an error
// and changes nothing.
void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float weight)
{
    if (index >= uint32_t(m_BlendShapeCount))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Array index (%d) is out of bounds (size=%d)", int32_t(index),
                     m_BlendShapeCount);
        return;
    }
    // The array grows only when a weight is set and is not shortened here, so weights beyond the
    // channel count survive a change to a mesh with fewer shapes.
    if (m_BlendShapeWeights.size() < uint32_t(m_BlendShapeCount))
        m_BlendShapeWeights.resize_initialized(uint32_t(m_BlendShapeCount));
    m_BlendShapeWeights[index] = weight;
}

// Answers one past the last active channel, not the number of active ones: weights 0, 50, 0, 20, 0
// give 4. PrepareSkinning can therefore copy a plain prefix of the weight array and keep the
// channel numbers.
int32_t SkinnedMeshRenderer::GetActiveBlendShapeCount() const
{
    const int32_t effective = int32_t(std::min(m_BlendShapeWeights.size(), uint32_t(m_BlendShapeCount)));
    for (int32_t i = effective - 1; i >= 0; --i)
        if (m_BlendShapeWeights[uint32_t(i)] > kActiveBlendWeight)
            return i + 1;
    return 0;
}

// --- bounds ------------------------------------------------------------------

AABB SkinnedMeshRenderer::GetLocalBounds()
{
    // The record must be current before it is read, because with m_UpdateWhenOffscreen the box
    // comes from it. This update may also rewrite m_AABB if that is dirty.
    UpdateTransformInfoNow();
    return m_UpdateWhenOffscreen ? m_Record.localBounds : m_AABB;
}

// The given box stays until something marks it dirty again, as UpdateTransformInfo computes m_AABB
// only while m_DirtyAABB is set.
void SkinnedMeshRenderer::SetLocalBounds(const AABB& box)
{
    m_AABB = box;
    m_DirtyAABB = false;
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->SetRecordLocalBounds(*this, box);
    SetTransformInfoDirty();
}

// Unites the bones' boxes, each moved by its bone's matrix, so the result is in the space the
// matrices lead to: world space for plain bone matrices, the root's space after GetSkinMatrices.
// The matrices must not include bind poses. If every box is empty the call still succeeds with an
// untouched box, which is why callers also test IsValid.
bool SkinnedMeshRenderer::CalculateBoneBasedBounds(const Matrix4x4f* matrices, int32_t count, MinMaxAABB& out) const
{
    // Main thread: the mesh makes its bone data on first request.
    Mesh* mesh = GetMesh();
    if (mesh == nullptr || count <= 0 || !mesh->ValidateBoneIndices(count))
        return false;
    const dynamic_array<MinMaxAABB>& boxes = mesh->GetBoneBounds();
    if (int32_t(boxes.size()) < count)
        return false;
    out = MinMaxAABB();
    for (int32_t i = 0; i < count; ++i)
    {
        const MinMaxAABB& box = boxes[uint32_t(i)];
        if (IsEmptyBox(box))
            continue;
        const AABB world = TransformAABB(box.ToAABB(), matrices[i]);
        out.Encapsulate(world.GetMin());
        out.Encapsulate(world.GetMax());
    }
    return true;
}

// --- skin matrices -----------------------------------------------------------

Transform* SkinnedMeshRenderer::GetRootTransformUnlessBaking() const
{
    // A baked mesh is expressed relative to the renderer's own transform, so the root bone is
    // passed over while m_Baking is set. It is also passed over when it is unset or not loaded.
    if (!m_Baking)
        if (Transform* root = LoadedTransform(m_RootBone.GetInstanceID()))
            return root;
    return GetRenderingTransform();
}

Transform* SkinnedMeshRenderer::GetRootTransform() const
{
    return GetRootTransformUnlessBaking();
}

// Bind poses without any bone transforms mean that the bones exist only as nodes of an Animator's
// skeleton. A single entry in m_Bones turns this off, even if it refers to nothing.
bool SkinnedMeshRenderer::UsesAnimatorSkeleton() const
{
    Mesh* mesh = GetMesh();
    return m_Bones.empty() && mesh != nullptr && !mesh->GetSharedMeshData().m_BindPose.empty();
}

// Searches the renderer's own object first and then its parents, so the nearest Animator wins. The
// type is looked up at run time because it is unknown while the animation module is absent, and
// the answer is then null.
Object* SkinnedMeshRenderer::FindAnimator() const
{
    const RuntimeTypeRecord* animatorType = FindTypeByPersistentTypeID(kAnimatorPersistentTypeID);
    if (animatorType == nullptr)
        return nullptr;
    for (const Transform* at = GetRenderingTransform(); at != nullptr; at = at->GetParent())
        if (const GameObject* gameObject = at->GetGameObjectPtr())
            if (Component* animator = gameObject->QueryComponentByType(*animatorType))
                return animator;
    return nullptr;
}

// Turns the mesh's bone name hashes into node indices of the Animator's skeleton. Node i belongs
// to bind pose i, so the two arrays must have equal length. On failure the binding may be partly
// filled and must not be used.
bool SkinnedMeshRenderer::BindAnimatorBones(AnimatorBoneBinding& binding) const
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return false;
    const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    if (hashes.size() != mesh->GetSharedMeshData().m_BindPose.size())
    {
        ORVEX_REPORT(kLogModeError, mesh->GetInstanceID(), "Bones do not match bindpose.");
        return false;
    }
    AnimationModuleInterface* animation = GetAnimationModuleInterface();
    binding.animator = FindAnimator();
    if (animation == nullptr || binding.animator == nullptr)
        return false;
    binding.nodes.resize_uninitialized(hashes.size());
    if (!animation->GetSkeletonBoneIndices(*binding.animator, hashes.data(), int32_t(hashes.size()),
                                           binding.nodes.data()))
        return false;
    // A hash of zero means that the mesh names no root bone, and node 0 is used. A name that is
    // given but not found fails the whole binding.
    const uint32_t rootHash = mesh->GetRootBoneNameHash();
    binding.rootNode = 0;
    return rootHash == 0 || animation->GetSkeletonBoneIndices(*binding.animator, &rootHash, 1, &binding.rootNode);
}

// Prefers the binding the manager holds, which saves walking up the hierarchy and looking up the
// hashes again.
bool SkinnedMeshRenderer::ResolveAnimatorBones(AnimatorBoneBinding& binding) const
{
    if (const SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        if (manager->GetAnimatorBinding(*this, binding))
            return true;
    return BindAnimatorBones(binding);
}

// The caller must make sure that the binding has at least count nodes, since they are copied
// without a test. The output array must outlive the job. Without bindPoses the record's pose
// pointer stays null, and the job gets no bind matrices to apply.
SkinnedMeshAnimatorJobData* SkinnedMeshRenderer::MakeAnimatorJob(const AnimatorBoneBinding& binding, int32_t count,
                                                                 Matrix4x4f* output, bool bindPoses) const
{
    SkinnedMeshAnimatorJobData* job = AllocateSkinnedMeshAnimatorJobData(count);
    if (job == nullptr)
        return nullptr;
    job->animator = binding.animator;
    std::memcpy(GetSkinnedMeshAnimatorJobNodes(*job), binding.nodes.data(), sizeof(uint16_t) * size_t(count));
    job->rootNodeIndex = binding.rootNode;
    if (bindPoses)
    {
        // The job may still run after the renderer has switched meshes, so it holds its own
        // reference, dropped when the record is freed.
        job->bindPoseOwner = GetMesh()->AcquireSharedMeshData();
        job->bindPoses = job->bindPoseOwner->m_BindPose.data();
    }
    job->output = output;
    // The pose is copied here, on the main thread: the job never reads the
    // Animator, which may be destroyed or evaluated again while it runs.
    if (AnimationModuleInterface* animation = GetAnimationModuleInterface())
        animation->CaptureAnimatorPose(*binding.animator, *job);
    return job;
}

// Runs the animation job on the calling thread, so the matrices are ready on return. Bind poses
// are left out and the result is moved to world space, which makes it match what
// CalculateBoneMatricesFromTransforms delivers for real bones.
bool SkinnedMeshRenderer::CalculateAnimatorBoneMatrices(Matrix4x4f* output, int32_t count) const
{
    AnimatorBoneBinding binding;
    if (!ResolveAnimatorBones(binding) || int32_t(binding.nodes.size()) < count ||
        GetSkinnedMeshAnimationFunction() == nullptr)
        return false;
    SkinnedMeshAnimatorJobData* job = MakeAnimatorJob(binding, count, output, false);
    if (job == nullptr || job->pose == nullptr)
    {
        // Running the job is what normally frees the record, so on this path it has to be freed by
        // hand. A null record is accepted.
        FreeSkinnedMeshAnimatorJobData(job);
        return false;
    }
    RunAnimatorSkinningJob(job);
    // The pose comes relative to the root bone.
    const Transform* rootBone = LoadedTransform(m_RootBone.GetInstanceID());
    if (rootBone == nullptr)
        rootBone = GetRenderingTransform();
    if (rootBone != nullptr)
    {
        // Without a loaded root bone the renderer's own transform takes its place, the same
        // fallback that PrepareSkinning uses.
        const Matrix4x4f world = rootBone->GetLocalToWorldMatrixNoScale();
        for (int32_t i = 0; i < count; ++i)
            output[i] = Multiply(world, output[i]);
    }
    return true;
}

void SkinnedMeshRenderer::ScheduleAnimatorSkinning(SkinMeshInfo& info, const AnimatorBoneBinding& binding,
                                                   const Matrix4x4f* correction)
{
    SkinnedMeshAnimatorJobData* job = MakeAnimatorJob(binding, info.boneCount, info.boneMatrices, true);
    if (job == nullptr)
    {
        // Without memory for the job nothing else would fill the matrices, and the deformation
        // would read undefined values.
        for (int32_t i = 0; i < info.boneCount; ++i)
            info.boneMatrices[i].SetIdentity();
        return;
    }
    if (IsJobSystemCreated())
    {
        // From here on the matrices belong to the job until its fence is synced. info.fence tells
        // whoever uses the record that there is something to wait for, and it stays null if the
        // job ran in place.
        ScheduleJob(info.animatorFence, &RunAnimatorSkinningJob, job);
        info.fence = &info.animatorFence;
    }
    else
        RunAnimatorSkinningJob(job);
    if (correction == nullptr)
        return;
    if (info.fence != nullptr)
    {
        // The correction changes the same matrices the job writes, so the job must end first.
        // Clearing info.fence then shows that no wait is left. Without a correction this stall is
        // avoided.
        SyncFence(info.animatorFence);
        info.fence = nullptr;
    }
    for (int32_t i = 0; i < info.boneCount; ++i)
        info.boneMatrices[i] = Multiply(*correction, info.boneMatrices[i]);
}

bool SkinnedMeshRenderer::CalculateBoneMatrices(Matrix4x4f* output, int32_t count) const
{
    // The manager's answer is final: if it fails, the transforms are not tried instead.
    if (const SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        return manager->CalculateBoneMatrices(*this, output, count);
    return CalculateBoneMatricesFromTransforms(output, count);
}

// A missing bone gets the identity matrix and does not fail the call, so 40 bones with one
// unloaded still return true. The result is false if m_Bones is shorter than count, if none of the
// bones is loaded, or if count is zero.
bool SkinnedMeshRenderer::CalculateBoneMatricesFromTransforms(Matrix4x4f* output, int32_t count) const
{
    if (int32_t(m_Bones.size()) < count)
        return false;
    bool resolved = false;
    for (int32_t i = 0; i < count; ++i)
    {
        if (Transform* bone = LoadedTransform(m_Bones[uint32_t(i)].GetInstanceID()))
        {
            output[i] = bone->GetLocalToWorldMatrix();
            resolved = true;
        }
        else
            output[i].SetIdentity();
    }
    return resolved;
}

bool SkinnedMeshRenderer::GetSkinMatrices(const Matrix4x4f& root, Matrix4x4f* output, int32_t count) const
{
    if (!CalculateBoneMatrices(output, count))
        return false;
    for (int32_t i = 0; i < count; ++i)
        output[i] = Multiply(root, output[i]);
    return true;
}

// Builds root * bone * bind pose for each bone: the bind pose takes a vertex from the mesh into
// the bone's space, the bone takes it to the world, and root brings it into the target space. If
// the mesh has fewer poses than count, the last step is skipped and the call still succeeds.
bool SkinnedMeshRenderer::CalculateSkinMatricesWithRoot(const Matrix4x4f& root, Matrix4x4f* output,
                                                        int32_t count) const
{
    if (!GetSkinMatrices(root, output, count))
        return false;
    Mesh* mesh = GetMesh();
    const dynamic_array<Matrix4x4f>* poses = mesh != nullptr ? &mesh->GetSharedMeshData().m_BindPose : nullptr;
    if (poses != nullptr && int32_t(poses->size()) >= count)
        for (int32_t i = 0; i < count; ++i)
            output[i] = Multiply(output[i], (*poses)[uint32_t(i)]);
    return true;
}

// --- transform info ----------------------------------------------------------

void SkinnedMeshRenderer::SwapSkinnedVertices()
{
    // The older buffer becomes the target of the next skinning. If a render node still holds it,
    // EnsureOutputBuffer replaces it then; on the first swap it is null and gets created there.
    SharedGfxBuffer* current = m_CurrentVertices;
    m_CurrentVertices = m_PreviousVertices;
    m_PreviousVertices = current;
}

// Acts on the first update of a frame only. A second update in frame 7 must not swap the buffers
// back or replace the matrix of frame 6 with one from frame 7.
void SkinnedMeshRenderer::CapturePreviousFrame(const Matrix4x4f& remembered, int32_t frame)
{
    if (m_PreviousMatrixFrame == frame)
        return;
    // While no frame has been captured (-1) the current matrix doubles as the previous one, so a
    // new renderer shows no motion.
    m_Record.previousWorldMatrix = m_PreviousMatrixFrame == -1 ? m_Record.worldMatrix : remembered;
    if (m_SkinnedMotionVectors)
        SwapSkinnedVertices();
    m_PreviousMatrixFrame = frame;
}

// Refreshes the world matrix first, then the previous-frame state, then the bounds, and finally
// copies the world box to the scene. A renderer without a mesh is treated as skinned.
void SkinnedMeshRenderer::UpdateTransformInfo(int32_t frame)
{
    const Transform* root = GetRootTransform();
    Mesh* mesh = GetMesh();
    // Cloth vertices carry the root's scale themselves, as skinned ones do.
    const bool skinned = mesh == nullptr || !mesh->GetSharedMeshData().m_Skin.empty() || m_Cloth != nullptr;
    uint32_t type = root != nullptr ? root->GetWorldTransformType() : 0;
    Matrix4x4f world;
    Matrix4x4f full;
    if (root != nullptr)
        full = root->GetLocalToWorldMatrix();
    full.Get(3, 0) = full.Get(3, 1) = full.Get(3, 2) = 0.0f;
    full.Get(3, 3) = 1.0f;
    // Skinned vertices already contain the root's scale, so the world matrix leaves it out;
    // otherwise it would be applied twice. An unskinned mesh with a scaled root keeps the full
    // matrix.
    if (skinned || type == 0)
    {
        if (root != nullptr)
            world = root->GetLocalToWorldMatrixNoScale();
        type &= 4u;
    }
    else
        world = full;

    // Read before the next line overwrites it. CapturePreviousFrame needs the old value as the
    // previous matrix.
    const Matrix4x4f remembered = m_Record.worldMatrix;
    m_Record.worldMatrix = world;
    m_Record.transformType = type;
    CapturePreviousFrame(remembered, frame);

    bool done = false;
    // Only renderers updated while offscreen pay for bounds from the current bones. If no bone
    // resolves or the united box is invalid, done stays false and the stored box is used below.
    if (m_UpdateWhenOffscreen && skinned && mesh != nullptr && !DrawsClothVertices())
    {
        const int32_t count = int32_t(mesh->GetSharedMeshData().m_BindPose.size());
        MatrixScratch scratch(count);
        MinMaxAABB box;
        if (count > 0 && CalculateBoneMatrices(scratch.Get(), count) &&
            CalculateBoneBasedBounds(scratch.Get(), count, box) && box.IsValid())
        {
            m_Record.worldBounds = box.ToAABB();
            Matrix4x4f inverse;
            // Undoes position and rotation but not scale, in line with the world matrix of a
            // skinned mesh, which carries no scale either.
            if (root != nullptr)
                inverse.SetTRInverse(root->GetPosition(), root->GetRotation());
            m_Record.localBounds = TransformAABB(m_Record.worldBounds, inverse);
            done = true;
        }
    }
    if (!done)
    {
        if (m_DirtyAABB)
        {
            // Without skin weights the bones move nothing, so the mesh's own box is right and
            // stays valid.
            if (mesh != nullptr && mesh->GetSharedMeshData().m_Skin.empty())
            {
                m_AABB = mesh->GetBounds();
                m_DirtyAABB = false;
            }
            else
            {
                const int32_t count = mesh != nullptr ? int32_t(mesh->GetSharedMeshData().m_BindPose.size()) : 0;
                MatrixScratch scratch(count);
                MinMaxAABB box;
                const Matrix4x4f toRoot = root != nullptr ? root->GetWorldToLocalMatrix() : Matrix4x4f();
                // The box is computed once and then kept. If no bones can be resolved and there is
                // no Animator skeleton, the zero box stands in and the dirty flag stays set, so
                // the next update tries again.
                if (count > 0 && GetSkinMatrices(toRoot, scratch.Get(), count) &&
                    CalculateBoneBasedBounds(scratch.Get(), count, box) && box.IsValid())
                {
                    m_AABB = box.ToAABB();
                    m_DirtyAABB = false;
                }
                else if (UsesAnimatorSkeleton())
                {
                    // Before its Animator has a pose the mesh's own box
                    // stands, so that the manager can build its record.
                    m_AABB = mesh->GetBounds();
                    m_DirtyAABB = false;
                }
                else
                    m_AABB = kZeroBounds;
            }
        }
        m_Record.localBounds = m_AABB;
        m_Record.worldBounds = TransformAABB(m_AABB, type == 0 ? world : full);
    }
    // The scene keeps its own copy of the world box, and the handle that leads to it is meaningful
    // only while the renderer is in the scene.
    if (IsInScene())
        GetRendererScene().GetBoundingBox(GetSceneHandle()) = m_Record.worldBounds;
}

// --- visibility and nodes ----------------------------------------------------

void SkinnedMeshRenderer::RendererBecameVisible()
{
    Super::RendererBecameVisible();
    // Marks skinning as owed. PrepareSkinning clears the flag, so AddAsRenderNode skins the
    // renderer itself only if the batch pass has not reached it yet.
    m_BecameVisible = true;
    // The root or the bones may have moved while the renderer was unseen, without any change to
    // its own transform, so a fresh update is requested.
    if (m_UpdateWhenOffscreen || !m_RootBone.IsNull())
        GetRendererUpdateManager().DirtyRenderer(*this);
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->SetBit(SkinnedMeshRendererManager::kVisible, m_ManagerIndex, true);
}

void SkinnedMeshRenderer::RendererBecameInvisible()
{
    Super::RendererBecameInvisible();
    // Without this bit the batch pass no longer collects the renderer. The vertex buffers are kept
    // for its return.
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->SetBit(SkinnedMeshRendererManager::kVisible, m_ManagerIndex, false);
}

// Covers the device side only. PrepareSkinning adds its own conditions: skin weights, no active
// blend shapes and a suitable vertex layout.
bool SkinnedMeshRenderer::CanUseGPUSkinning() const
{
    return m_GPUSkinningInfo != nullptr && GetPlayerGPUSkinning() && GetGraphicsCaps().hasGpuSkinning;
}

// Gets a buffer for the whole of stream 0, for example 1000 vertices * 40 bytes = 40000 bytes. The
// usage is part of the descriptor, so changing between CPU and GPU skinning replaces the buffer.
// m_CurrentVertices may be null afterwards, if creating one failed, and callers test for that.
void SkinnedMeshRenderer::EnsureOutputBuffer(bool gpu)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    const VertexData& data = mesh->GetVertexData();
    GfxBufferDesc desc;
    desc.size = int32_t(data.GetStream(0).stride) * int32_t(data.GetVertexCount());
    desc.target = 1;
    int32_t usage = 1;
    if (gpu)
        usage = 3;
    else if (IsGfxDevice())
    {
        if (IsOpenGLFamily(GetGfxDevice().GetRenderer()) && GetGraphicsCaps().skinnedOutputAsStream)
            usage = 2;
    }
    desc.usage = usage;
    desc.stride = int32_t(data.GetStream(0).stride);
    // An exact size is required, since UploadClothVertices compares the buffer's size with its
    // data and IssueSkinning maps the full size.
    m_CurrentVertices = SharedGfxBuffer::Acquire(m_CurrentVertices, desc, false);
}

// The vertices come out in the space that root leads to, not in the renderer's root space. GPU
// skinning is not allowed here, so the caller sets the output memory, deforms on the CPU and
// releases the record.
SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinningWithRoot(const Matrix4x4f& root)
{
    return PrepareSkinning(kPrepareNoOutputBuffer, &root);
}

// Chooses between GPU skinning, CPU skinning and a pass without bones, and returns a record
// holding one reference, which the caller must release or give to IssueSkinning. Null means no
// mesh or submeshes, invalid bone indices, no memory, or bones that could not be resolved.
SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinning(uint32_t options, const Matrix4x4f* root)
{
    m_BecameVisible = false;
    Mesh* mesh = GetMesh();
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return nullptr;
    SharedMeshData& shared = mesh->GetSharedMeshData();
    const VertexData& vertices = mesh->GetVertexData();
    int32_t boneCount = int32_t(shared.m_BindPose.size());
    const int32_t active = GetActiveBlendShapeCount();
    bool skin = false;
    bool gpu = false;
    bool blend = false;
    const bool animatorBones = UsesAnimatorSkeleton();
    AnimatorBoneBinding binding;
    if (boneCount > 0)
    {
        // An influence naming a bone beyond the bind poses would read past the end of the matrix
        // array.
        if (!mesh->ValidateBoneIndices(boneCount))
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(), "Bone influences do not match bones.");
            return nullptr;
        }
        // Animator skeletons need the animation module's bone binding and
        // its job.
        skin = !shared.m_Skin.empty() && shared.m_Skin.size() == vertices.GetVertexCount() &&
               (!animatorBones || (ResolveAnimatorBones(binding) && int32_t(binding.nodes.size()) == boneCount &&
                                   GetSkinnedMeshAnimationFunction() != nullptr));
    }
    if (skin)
    {
        blend = active > 0;
        // A single active blend shape channel sends the renderer to the CPU path, as does a caller
        // that did not allow the GPU.
        gpu = (options & kPrepareAllowGPU) != 0 && active == 0 && CanUseGPUSkinning();
        // Transform feedback writes only the skinned channels.
        if (gpu && IsOpenGLFamily(GetGfxDevice().GetRenderer()) && !StreamZeroFitsTransformFeedback(vertices))
            gpu = false;
    }
    else
    {
        boneCount = 0;
        blend = mesh->GetBlendShapeData().GetChannelCount() != 0;
    }
    // The kernels read float positions (normals, tangents) in stream 0.
    if (!IsFloatChannel(vertices, kVertexChannelPosition, 3) || vertices.GetDataPtr() == nullptr)
    {
        // The bones are dropped but the record is still made, so the mesh goes on without
        // skinning.
        skin = false;
        boneCount = 0;
        gpu = false;
    }
    m_MeshChannelMask = vertices.GetChannelMask();

    // Without skin, one matrix is kept for a cloth's scale.
    SkinMeshInfo* info = AllocateSkinMeshInfo(boneCount, blend ? active : 0, active == 0 || boneCount == 0);
    if (info == nullptr)
        return nullptr;
    info->boneCount = boneCount;
    info->activeBlendShapeCount = blend ? active : 0;
    info->vertexCount = int32_t(vertices.GetVertexCount());
    info->gpuSkinning = gpu;
    if (skin)
    {
        // A quality of 2 uses two bones per vertex whatever the settings say, while 0 follows the
        // current quality level. If that level does not exist, one bone is used.
        int32_t bones = m_Quality;
        if (bones == 0)
        {
            QualitySettings* quality = GetQualitySettings();
            bones = 1;
            if (quality != nullptr && quality->m_CurrentQuality >= 0 &&
                uint32_t(quality->m_CurrentQuality) < quality->m_QualitySettings.size())
                bones = quality->m_QualitySettings[uint32_t(quality->m_CurrentQuality)].blendWeights;
        }
        info->bonesPerVertex = bones;
        info->boneInfluences = mesh->GetSkin(bones);
        if (gpu && IsOpenGLFamily(GetGfxDevice().GetRenderer()))
        {
            info->gpuSkinBuffer = mesh->GetSkinDeviceBuffer(bones);
            // Set only for the OpenGL family. IssueSkinning takes a non-null source as the sign
            // that the device skins into a buffer and needs a destination.
            info->gpuSourceBuffer = mesh->GetMeshBuffers().vertexBuffers[0].buffer;
        }
        // A caller's root wins. Otherwise this is the inverse of the scaleless matrix that
        // UpdateTransformInfo stores as the world matrix, so the two cancel at draw time and the
        // bones' scale stays in the vertices.
        Matrix4x4f rootMatrix;
        if (root != nullptr)
            rootMatrix = *root;
        else if (const Transform* rootTransform = GetRootTransform())
            rootMatrix = rootTransform->GetWorldToLocalMatrixNoScale();
        if (animatorBones)
        {
            // The pose comes relative to the root bone; another space (a
            // caller's root, the rendering transform while baking) is
            // reached through the root bone's world matrix.
            Matrix4x4f correction;
            const Transform* rootBone = LoadedTransform(m_RootBone.GetInstanceID());
            if (rootBone == nullptr)
                rootBone = GetRenderingTransform();
            // In the usual case rootMatrix would be the inverse of the root bone's world matrix
            // and the correction the identity. Passing null then lets the job keep running instead
            // of being waited for.
            const bool otherSpace = root != nullptr || m_Baking;
            if (otherSpace && rootBone != nullptr)
                correction = Multiply(rootMatrix, rootBone->GetLocalToWorldMatrixNoScale());
            ScheduleAnimatorSkinning(*info, binding, otherSpace ? &correction : nullptr);
        }
        else if (!CalculateSkinMatricesWithRoot(rootMatrix, info->boneMatrices, boneCount))
        {
            ReleaseSkinMeshInfo(info);
            return nullptr;
        }
    }
    if (info->activeBlendShapeCount > 0)
    {
        // A copy keeps the job independent of later SetBlendShapeWeight calls. The active count
        // never exceeds the size of the weight array, so the read stays in range.
        std::memcpy(info->blendWeights, m_BlendShapeWeights.data(), sizeof(float) * size_t(active));
        info->blendShapeData = &mesh->GetBlendShapeData();
    }
    const StreamInfo& stream = vertices.GetStream(0);
    info->sourceVertices = vertices.GetDataPtr() + stream.offset;
    // The output replaces stream 0 as a whole, so it has the same stride and channel offsets as
    // the source.
    info->sourceStride = info->outputStride = stream.stride;
    // Cloth, baking and PrepareSkinningWithRoot provide their own memory, and replacing the buffer
    // that is being drawn would be wasted work for them.
    if ((options & kPrepareNoOutputBuffer) == 0)
        EnsureOutputBuffer(gpu);
    info->hasNormals = IsFloatChannel(vertices, kVertexChannelNormal, 3);
    info->normalOffset = vertices.GetChannel(kVertexChannelNormal).offset;
    info->hasTangents = IsFloatChannel(vertices, kVertexChannelTangent, 4);
    info->tangentOffset = vertices.GetChannel(kVertexChannelTangent).offset;
    return info;
}

// Takes over the caller's reference to info on each path. GPU skinning is started at once; CPU
// skinning only appends a request, which the caller must pass to ScheduleBufferWriteJobs, or the
// record is never released.
void SkinnedMeshRenderer::IssueSkinning(SkinMeshInfo* info, dynamic_array<BufferWriteRequest>& requests)
{
    GfxDevice& device = GetGfxDevice();
    // Only one group can be remembered, so the earlier one has to end before its number is
    // overwritten.
    if (m_PendingSkinWrite != 0)
    {
        device.WaitOnBufferWriteJobs(m_PendingSkinWrite);
        m_PendingSkinWrite = 0;
    }
    if (m_CurrentVertices == nullptr || m_CurrentVertices->buffer == nullptr)
    {
        ReleaseSkinMeshInfo(info);
        return;
    }
    if (info->gpuSkinning)
    {
        // The device uploads the matrices (and, where it skins into a
        // buffer, skins into the output) and drops its reference.
        if (info->gpuSourceBuffer != nullptr)
            info->gpuDestinationBuffer = m_CurrentVertices->buffer;
        // One reference is for the device and one for this method, so the record stays valid until
        // SkinOnGPU has returned.
        RetainSkinMeshInfo(info);
        device.SkinOnGPU(m_GPUSkinningInfo, info);
        ReleaseSkinMeshInfo(info);
        return;
    }
    // The device runs buffer writes only as jobs; without them (or a group)
    // the record would never be released.
    const int32_t group = IsJobSystemCreated() ? device.AllocateBufferWriteJobGroup() : -1;
    if (group < 0)
    {
        ReleaseSkinMeshInfo(info);
        return;
    }
    // The job reads the source vertices out of the mesh data, so a reference keeps them alive if
    // the mesh is changed or destroyed before the job ends.
    info->meshDataReference = GetMesh()->AcquireSharedMeshData();
    m_PendingSkinWrite = group;
    BufferWriteRequest request;
    request.groupId = group;
    // The address of the mapped buffer is delivered into the record, which therefore has to stay
    // alive until the write has run.
    request.output = &info->mapped;
    request.buffers[0] = m_CurrentVertices->buffer;
    request.mapSizes[0] = request.writeSizes[0] = size_t(m_CurrentVertices->buffer->desc.size);
    requests.push_back(request);
}

// The batch pass for a single renderer. True means that a record was issued, not that the vertices
// are ready: a CPU write may still be pending and the output buffer may be missing, so
// AddAsRenderNode checks both afterwards.
bool SkinnedMeshRenderer::SkinNow()
{
    SkinMeshInfo* info = PrepareSkinning(kPrepareAllowGPU);
    if (info == nullptr)
        return false;
    if (!IsGfxDevice())
    {
        ReleaseSkinMeshInfo(info);
        return false;
    }
    dynamic_array<BufferWriteRequest> requests(kMemTempAlloc);
    IssueSkinning(info, requests);
    if (!requests.empty())
        GetGfxDevice().ScheduleBufferWriteJobs(&SkinMeshJob, requests.data(), int32_t(requests.size()));
    return true;
}

// Returns the index of the new node, or -1 if there is nothing to draw. The vertices must be
// complete before the node takes its snapshot, so this may skin, upload or wait on the spot.
int32_t SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr || !IsGfxDevice())
        return -1;
    mesh->CheckBuffersLost();
    if ((mesh->GetFlags() & (kMeshVertexDataDirty | kMeshIndexDataDirty)) != 0)
        mesh->UploadMeshData();
    if (DrawsClothVertices())
    {
        // The drawn vertices come from the cloth, so no skinning is owed. FinishClothFrame
        // normally has uploaded them already, and the test below repeats that only if the buffer
        // is missing, lost or of another size.
        m_BecameVisible = false;
        if (m_CurrentVertices == nullptr || m_CurrentVertices->buffer == nullptr ||
            m_CurrentVertices->buffer->IsContentLost() ||
            size_t(m_CurrentVertices->buffer->desc.size) != m_ClothVertices.size())
            UploadClothVertices();
    }
    else if (m_BecameVisible || m_CurrentVertices == nullptr || m_CurrentVertices->buffer == nullptr ||
             m_CurrentVertices->buffer->IsContentLost())
    {
        if (!SkinNow())
            return -1;
    }
    // The node must not draw from memory that a job is still writing, whether the job came from
    // SkinNow or from the batch pass.
    if (m_PendingSkinWrite != 0)
    {
        GetGfxDevice().WaitOnBufferWriteJobs(m_PendingSkinWrite);
        m_PendingSkinWrite = 0;
    }
    if (m_CurrentVertices == nullptr)
        return -1;
    const int32_t index = Renderer::AddAsRenderNode(queue, request);
    if (index < 0)
        return -1;
    RenderNode& node = queue.GetNodes()[index];
    // The snapshot uses the skinned buffer as its first vertex stream and holds a reference to it.
    // While the node lives the buffer counts as shared, so the next skinning writes to a new one
    // and leaves these vertices alone.
    node.mesh = ORVEX_NEW(MeshRenderingData, kMemVertexData, *mesh, nullptr, GetInstanceID(), m_CurrentVertices,
                          nullptr);
    node.draw = &DrawMeshRenderNode;
    node.cleanup = &ReleaseSkinnedNode;
    if (m_SkinnedMotionVectors)
        node.nodeFlags |= kNodeSkinnedMotionVectors;
    return index;
}

// --- baking ------------------------------------------------------------------

void SkinnedMeshRenderer::BakeMesh(Mesh& target)
{
    Mesh* source = GetMesh();
    // Baking onto the source itself would clear the weights and vertices that are still being
    // read.
    if (source == nullptr || source == &target)
        return;
    // Sets m_Baking for the rest of the method and clears it on every return. While it is set the
    // renderer's own transform stands in for the root bone, so the vertices come out in that
    // transform's unscaled space.
    struct BakingScope
    {
        bool& flag;
        explicit BakingScope(bool& f) : flag(f) { flag = true; }
        ~BakingScope() { flag = false; }
    } scope(m_Baking);
    SkinMeshInfo* info = PrepareSkinning(kPrepareNoOutputBuffer);
    if (info == nullptr)
        return;
    const VertexData& from = source->GetVertexData();
    // Other meshes may use the same data, so the target needs its own before anything is changed.
    // The weights go as well, because baked vertices are already deformed.
    target.UnshareMeshData();
    target.SetBoneWeights(nullptr, 0);
    SharedMeshData& to = target.GetSharedMeshData();
    ChannelFormat formats[kVertexChannelCount];
    from.GetChannelFormats(formats);
    // The target is emptied first and then given the source's vertex count, channels and stream
    // layout, so nothing of its earlier layout carries over.
    to.m_VertexData.Resize(0, 0, kVertexChannelMaskAll, from.GetStreamsLayout(), formats);
    to.m_VertexData.Resize(from.GetVertexCount(), from.GetChannelMask(), 0, from.GetStreamsLayout(), formats);
    const StreamInfo& stream0 = to.m_VertexData.GetStream(0);
    // The record's output stride was taken from the source's stream 0, so writing into a target
    // with another stride would misplace every vertex after the first.
    if (to.m_VertexData.GetDataPtr() != nullptr && stream0.stride == from.GetStream(0).stride)
    {
        info->outputVertices = to.m_VertexData.GetDataPtr() + stream0.offset;
        DeformSkinnedMesh(*info);
        // Stream 0 has just been written by the deformation and must not be overwritten with the
        // undeformed source. Only channels of the other streams are copied, such as texture
        // coordinates kept in stream 1.
        VertexData::CopyChannels(from.GetVertexCount(), from.GetChannelMask() & ~from.GetStream(0).channelMask, from,
                                 to.m_VertexData);
    }
    ReleaseSkinMeshInfo(info);
    const SharedMeshData& fromShared = source->GetSharedMeshData();
    to.m_SubMeshes = fromShared.m_SubMeshes;
    to.m_IndexBuffer = fromShared.m_IndexBuffer;
    target.MarkDataDirty(true, true);

    // The bounds are made from the bones' boxes in the same space as the baked vertices. Without
    // bones, or if none resolves, the target keeps the box it had.
    const int32_t count = int32_t(fromShared.m_BindPose.size());
    const Transform* rendering = GetRenderingTransform();
    const Matrix4x4f toLocal = rendering != nullptr ? rendering->GetWorldToLocalMatrixNoScale() : Matrix4x4f();
    MatrixScratch scratch(count);
    MinMaxAABB box;
    if (count > 0 && GetSkinMatrices(toLocal, scratch.Get(), count) &&
        CalculateBoneBasedBounds(scratch.Get(), count, box) && box.IsValid())
        target.SetBounds(box.ToAABB());
}

// --- the skinning pass -------------------------------------------------------

void SkinVisibleSkinnedMeshRenderers()
{
    SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
    if (manager == nullptr || manager->GetCount(SkinnedMeshRendererManager::kVisible) == 0 || !IsGfxDevice() ||
        !GetGfxDevice().IsValidState())
        return;
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    manager->CollectVisibleRenderers(renderers);
    dynamic_array<BufferWriteRequest> requests(kMemTempAlloc);
    dynamic_array<SkinMeshInfo*> infos(kMemTempAlloc);
    dynamic_array<SkinnedMeshRenderer*> owners(kMemTempAlloc);
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        // These vertices come from the cloth simulation, and skinning here would overwrite them in
        // the buffer.
        if (renderer->DrawsClothVertices())
            continue;
        if (SkinMeshInfo* info = renderer->PrepareSkinning(SkinnedMeshRenderer::kPrepareAllowGPU))
        {
            // The two arrays grow together, so owners[i] is the renderer that infos[i] was
            // prepared for.
            infos.push_back(info);
            owners.push_back(renderer);
        }
    }
    // Issuing starts after every renderer has been prepared, which gives Animator pose jobs
    // scheduled during preparation time to run before their matrices are needed.
    for (uint32_t i = 0; i < infos.size(); ++i)
        owners[i]->IssueSkinning(infos[i], requests);
    // One call schedules the writes of all renderers together. The list is empty if each of them
    // was skinned on the GPU or had no buffer.
    if (!requests.empty())
        GetGfxDevice().ScheduleBufferWriteJobs(&SkinMeshJob, requests.data(), int32_t(requests.size()));
}
