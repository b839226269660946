#include "Runtime/Renderers/BillboardRenderer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr char kFaceCameraKeyword[] = "BILLBOARD_FACE_CAMERA_POS";

const AABB kNoBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

VertexFormat* s_VertexFormat = nullptr;

// Looked up each time: the keyword table's indices hold only while it lives.
int32_t FaceCameraKeyword()
{
    return ShaderKeywordMap::Create(kFaceCameraKeyword);
}

// Module set-up: the vertex layout's shared format and the keyword.
void InitializeBillboardModule(void*)
{
    GetBillboardVertexFormat();
    FaceCameraKeyword();
}

void CleanupBillboardModule(void*)
{
    s_VertexFormat = nullptr;
}

// After the order-0 entries, the shader module's keyword table among them.
const StaticRegistration s_BillboardModule("BillboardRenderer", InitializeBillboardModule, CleanupBillboardModule, 1);

// What a billboard node carries: its own reference on the data it draws.
struct BillboardNodeData
{
    BillboardData* data;
    Vector4f parameters;
    int32_t rendererInstanceID;
};

const BillboardNodeData* NodeDataOf(const RenderNode& node)
{
    return static_cast<const BillboardNodeData*>(node.nodeData);
}

void CleanupBillboardNode(RenderNode* nodes, int32_t nodeIndex)
{
    RenderNode& node = nodes[nodeIndex];
    if (BillboardNodeData* data = static_cast<BillboardNodeData*>(node.nodeData))
    {
        BillboardData::Release(data->data);
        data->~BillboardNodeData();
    }
    node.nodeData = nullptr;
}

BillboardInstance InstanceOf(const RenderNode& node)
{
    BillboardInstance instance;
    if (const BillboardNodeData* data = NodeDataOf(node))
    {
        instance.data = data->data;
        instance.parameters = data->parameters;
    }
    instance.position = node.sceneRecord.worldMatrix.GetPosition();
    return instance;
}

VertexDeclaration* DeclarationFor(uint32_t channels)
{
    VertexFormat* format = GetBillboardVertexFormat();
    return format != nullptr ? format->GetVertexDeclaration(channels, nullptr, false) : nullptr;
}

// The data's three asset properties, applied for the next draw.
void ApplyBillboardProperties(GfxDevice& device, const BillboardData& data)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    BillboardAsset::SetMaterialProperties(data, sheet);
    device.ApplyPropertySheet(sheet);
}

// One job of a group: its instances [first, end) of the group's data.
struct BillboardBatchJob
{
    const BillboardData* data;
    const BillboardInstance* instances;
    int32_t first;
    int32_t end;
    uint32_t baseVertex;
};

void BuildBillboardBatchJob(DynamicGeometryRequest* request)
{
    const BillboardBatchJob& job = *static_cast<const BillboardBatchJob*>(request->userData);
    // A refused write hands out no pointers: nothing is written.
    if (request->vertices == nullptr || (request->indices == nullptr && !job.data->indices.empty()))
        return;
    FillBillboardGeometry(reinterpret_cast<BillboardVertex*>(request->vertices), request->indices, *job.data,
                          job.instances, job.first, job.end, job.baseVertex);
}
} // namespace

// --- Vertex format ------------------------------------------------------------------------

VertexFormat* GetBillboardVertexFormat()
{
    if (s_VertexFormat == nullptr)
    {
        ChannelFormat formats[kVertexChannelCount];
        for (uint32_t c = 0; c < kVertexChannelCount; ++c)
            formats[c] = kDefaultChannelFormats[c];
        formats[kVertexChannelTexCoord1].dimension = 4;
        VertexChannelsInfo layout;
        VertexData::CalculateStreamLayout(kBillboardVertexChannels, formats, layout.channels);
        s_VertexFormat = GetMeshVertexFormatManager().GetVertexFormat(layout);
    }
    return s_VertexFormat;
}

// --- The renderer -------------------------------------------------------------------------

ORVEX_IMPLEMENT_CLASS(BillboardRenderer, 227, .initCallback = BillboardRenderer::InitializeClass)
IMPLEMENT_OBJECT_SERIALIZE(BillboardRenderer)

BillboardRenderer::BillboardRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererTypeBillboard, label, mode)
{
    m_Record.SetShadowCastingMode(0);
    m_Record.SetReceiveShadows(false);
    m_Record.SetReflectionProbeUsage(0);
    m_Record.SetLightProbeUsage(0);
    m_Record.localBounds = kNoBounds;
}

BillboardRenderer::~BillboardRenderer() = default;

void BillboardRenderer::InitializeClass()
{
    RegisterTransformUpdate(kRendererTypeBillboard);
}

template<class TransferFunction>
void BillboardRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Billboard, "m_Billboard");
}

void BillboardRenderer::CleanupBeforeDestroy()
{
    Unlink();
    m_CurrentAsset = nullptr;
    Super::CleanupBeforeDestroy();
}

void BillboardRenderer::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    RefreshBillboard();
}

void BillboardRenderer::SetBillboard(PPtr<BillboardAsset> billboard)
{
    if (billboard.GetInstanceID() == m_Billboard.GetInstanceID())
        return;
    m_Billboard = billboard;
    RefreshBillboard();
}

void BillboardRenderer::RefreshBillboard()
{
    BillboardAsset* asset = m_Billboard.Resolve();
    if (asset == m_CurrentAsset)
        return;
    m_CurrentAsset = asset;
    UpdateLocalBounds();
    Unlink();
    if (asset != nullptr)
        asset->AddListener(*this);
}

void BillboardRenderer::UpdateLocalBounds()
{
    if (m_CurrentAsset != nullptr)
    {
        const float width = m_CurrentAsset->GetWidth();
        const float height = m_CurrentAsset->GetHeight();
        m_Record.localBounds = AABB(Vector3f(0.0f, m_CurrentAsset->GetBottom() + height * 0.5f, 0.0f),
                                    Vector3f(width * 0.5f, height * 0.5f, width * 0.5f));
    }
    else
        m_Record.localBounds = kNoBounds;
    SetTransformInfoDirty();
}

void BillboardRenderer::OnBillboardAssetDestroyed()
{
    m_CurrentAsset = nullptr;
    UpdateLocalBounds();
}

void BillboardRenderer::OnBillboardAssetChanged()
{
    UpdateLocalBounds();
}

int32_t BillboardRenderer::GetMaterialCount() const
{
    return m_CurrentAsset != nullptr && !m_CurrentAsset->GetMaterial().IsNull() ? 1 : 0;
}

PPtr<Object> BillboardRenderer::GetMaterial(int32_t /*index*/) const
{
    return PPtr<Object>::FromInstanceID(m_CurrentAsset != nullptr ? m_CurrentAsset->GetMaterial().GetInstanceID() : 0);
}

void BillboardRenderer::UpdateTransformInfo(int32_t frame)
{
    Vector3f position(0.0f, 0.0f, 0.0f);
    Vector3f scale(1.0f, 1.0f, 1.0f);
    Quaternionf rotation;
    uint32_t transformType = 0;
    if (const Transform* transform = GetRenderingTransform())
    {
        position = transform->GetPosition();
        scale = transform->GetLossyScale();
        rotation = transform->GetRotation();
        transformType = transform->GetWorldTransformType();
    }
    float yaw = QuaternionToEuler(rotation, kOrderZXY).y;
    yaw -= kTwoPi * std::floor(yaw / kTwoPi);
    m_InstanceParameters = Vector4f(scale.x, scale.y, yaw, m_InstanceParameters.w);

    // Upright: the rotation stays with the shader, z takes the x scale.
    Matrix4x4f world;
    world.SetScale(Vector3f(scale.x, scale.y, scale.x));
    world.Get(0, 3) = position.x;
    world.Get(1, 3) = position.y;
    world.Get(2, 3) = position.z;
    SetTransformInfo(world, transformType, frame);
    if (IsInScene())
        GetRendererScene().GetBoundingBox(GetSceneHandle()) = m_Record.worldBounds;
}

int32_t BillboardRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    if (m_CurrentAsset == nullptr)
        return -1;
    return AddBillboardAssetRenderNode(queue, request, *this, *m_CurrentAsset, m_InstanceParameters, GetInstanceID());
}

int32_t AddBillboardAssetRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request,
                                    RenderableBase& renderable, BillboardAsset& asset, const Vector4f& parameters,
                                    int32_t rendererInstanceID)
{
    if (asset.GetMaterial().Resolve() == nullptr || !asset.GetData()->drawable)
        return -1;
    RenderNodeSource source;
    source.renderable = &renderable;
    source.userWord = request.lodFade;
    source.nodeIndex = queue.AddNode(RenderNode(), request.nodeIndex);
    const int32_t index = PrepareRenderNodeForRenderer(queue, source);
    if (index < 0)
    {
        if (source.nodeIndex == queue.GetNodeCount() - 1)
            queue.PopNode();
        return -1;
    }
    BillboardData* data = asset.GetData();
    data->AddRef();
    void* memory = queue.AllocateNodeData(sizeof(BillboardNodeData));
    RenderNode& node = queue.GetNodes()[index];
    node.nodeData = new (memory) BillboardNodeData{data, parameters, rendererInstanceID};
    node.draw = &DrawBillboardNode;
    node.batchDraw = &DrawBillboardNodes;
    node.cleanup = &CleanupBillboardNode;
    node.drawKind = kRenderNodeKindCustom;
    return index;
}

bool QueryBillboardLODBounds(const Renderer& renderer, AABB& out)
{
    if (!renderer.IsDerivedFrom(BillboardRenderer::GetTypeStatic()))
        return false;
    const BillboardAsset* asset = static_cast<const BillboardRenderer&>(renderer).GetCurrentAsset();
    if (asset == nullptr)
        return false;
    const float width = asset->GetWidth(), height = asset->GetHeight();
    out = AABB(Vector3f(0.0f, asset->GetBottom() + height * 0.5f, 0.0f),
               Vector3f(width * 0.5f, height * 0.5f, width * 0.5f));
    return true;
}

// --- Geometry ------------------------------------------------------------------------------

bool IsBillboardInstanceDrawn(const BillboardInstance& instance)
{
    // NaN scales fail both comparisons and are left out too.
    return instance.data != nullptr && instance.data->drawable && instance.parameters.x > 0.0f &&
           instance.parameters.y > 0.0f;
}

void FillBillboardGeometry(BillboardVertex* vertices, uint16_t* indices, const BillboardData& data,
                           const BillboardInstance* instances, int32_t first, int32_t end, uint32_t baseVertex)
{
    const uint32_t vertexCount = data.vertices.size();
    const uint32_t indexCount = data.indices.size();
    const uint16_t* sourceIndices = data.indices.data();
    for (int32_t i = first; i < end && indices != nullptr; ++i)
    {
        for (uint32_t k = 0; k < indexCount; ++k)
            *indices++ = uint16_t(sourceIndices[k] + baseVertex);
        baseVertex += vertexCount;
    }
    const Vector2f* sourceVertices = data.vertices.data();
    for (int32_t i = first; i < end; ++i)
    {
        const BillboardInstance& instance = instances[i];
        BillboardVertex vertex;
        vertex.position = instance.position;
        vertex.texcoord1[0] = instance.parameters.x;
        vertex.texcoord1[1] = instance.parameters.y;
        vertex.texcoord1[2] = instance.parameters.z;
        vertex.texcoord1[3] = instance.parameters.w;
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            vertex.texcoord0[0] = sourceVertices[v].x;
            vertex.texcoord0[1] = sourceVertices[v].y;
            *vertices++ = vertex;
        }
    }
}

void PlanBillboardBatch(BillboardInstance* instances, int32_t count, dynamic_array<BillboardBatchGroup>& groups)
{
    groups.clear();
    int32_t s = 0;
    while (s < count)
    {
        if (!IsBillboardInstanceDrawn(instances[s]))
        {
            ++s;
            continue;
        }
        const BillboardData* data = instances[s].data;
        // Drawn data holds 1..65535 vertices.
        const int32_t capacity = int32_t(kBillboardMaxVertexCount / data->vertices.size());
        int32_t end = s + 1;
        for (int32_t c = s + 1; c < count && end - s < capacity; ++c)
        {
            // Undrawn instances and other data keep their positions for
            // later groups.
            if (instances[c].data != data || !IsBillboardInstanceDrawn(instances[c]))
                continue;
            if (c != end)
                std::swap(instances[c], instances[end]);
            ++end;
        }
        groups.push_back(BillboardBatchGroup{s, end});
        s = end;
    }
}

int32_t SplitBillboardJobs(int32_t first, int32_t n, dynamic_array<BillboardBatchGroup>& jobs)
{
    jobs.clear();
    const int32_t count = std::max(1, n / kBillboardInstancesPerJob);
    const int32_t each = n / count;
    for (int32_t k = 0; k < count; ++k)
        jobs.push_back(BillboardBatchGroup{first + k * each, k + 1 == count ? first + n : first + (k + 1) * each});
    return count;
}

// --- Draws ---------------------------------------------------------------------------------

void DrawBillboardNode(const RenderNode* nodes, int32_t nodeIndex, uint32_t channels, int32_t /*subMesh*/)
{
    const RenderNode& node = nodes[nodeIndex];
    ApplyRenderNodeProperties(node.sceneRecord.propertyBlock);
    const BillboardInstance instance = InstanceOf(node);
    if (!IsBillboardInstanceDrawn(instance))
        return;
    const BillboardData& data = *instance.data;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrix(Matrix4x4f());
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    DynamicGeometryChunk chunk;
    const uint32_t vertexCount = data.vertices.size(), indexCount = data.indices.size();
    if (buffer == nullptr ||
        !buffer->GetChunk(kBillboardVertexStride, vertexCount, indexCount, kPrimitiveTriangles, chunk) ||
        chunk.vertices == nullptr || (indexCount != 0 && chunk.indices == nullptr))
        return;
    FillBillboardGeometry(reinterpret_cast<BillboardVertex*>(chunk.vertices), chunk.indices, data, &instance, 0, 1, 0);
    buffer->ReleaseChunk(chunk, vertexCount, indexCount);
    ApplyBillboardProperties(device, data);
    buffer->DrawChunk(chunk, channels, kBillboardVertexChannels, DeclarationFor(channels), nullptr, 0);
}

void DrawBillboardNodes(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count,
                        CustomRenderNodeBatcher custom, uint32_t channels, const InstancingProps* /*instancing*/)
{
    if (custom != nullptr)
    {
        custom(nodes, run, count, channels);
        return;
    }
    if (count <= 0)
        return;
    ApplyRenderNodeProperties(nodes[run[0].nodeIndex].sceneRecord.propertyBlock);
    if (count > 1)
        DrawBillboardBatch(nodes, run, count, channels);
    else
        DrawBillboardNode(nodes, run[0].nodeIndex, channels, run[0].subMesh);
}

void DrawBillboardBatch(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count, uint32_t channels)
{
    if (count <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrix(Matrix4x4f());
    dynamic_array<BillboardInstance> instances(kMemTempJobAlloc);
    instances.resize_uninitialized(uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        instances[uint32_t(i)] = InstanceOf(nodes[run[i].nodeIndex]);
    dynamic_array<BillboardBatchGroup> groups(kMemTempJobAlloc);
    PlanBillboardBatch(instances.data(), count, groups);

    dynamic_array<BillboardBatchGroup> ranges(kMemTempJobAlloc);
    dynamic_array<BillboardBatchJob> jobs(kMemTempJobAlloc);
    dynamic_array<DynamicGeometryRequest> requests(kMemTempJobAlloc);
    for (const BillboardBatchGroup& group : groups)
    {
        const BillboardData& data = *instances[uint32_t(group.first)].data;
        const uint32_t vertexCount = data.vertices.size(), indexCount = data.indices.size();
        const int32_t jobCount = SplitBillboardJobs(group.first, group.end - group.first, ranges);
        jobs.resize_uninitialized(uint32_t(jobCount));
        requests.resize_initialized(uint32_t(jobCount));
        for (int32_t k = 0; k < jobCount; ++k)
        {
            const BillboardBatchGroup& range = ranges[uint32_t(k)];
            const uint32_t instancesInJob = uint32_t(range.end - range.first);
            jobs[uint32_t(k)] = BillboardBatchJob{&data, instances.data(), range.first, range.end,
                                                  uint32_t(range.first - group.first) * vertexCount};
            DynamicGeometryRequest& request = requests[uint32_t(k)];
            request = DynamicGeometryRequest();
            request.vertexCount = instancesInJob * vertexCount;
            request.indexCount = instancesInJob * indexCount;
            request.stride = kBillboardVertexStride;
            request.userData = &jobs[uint32_t(k)];
        }
        DynamicGeometryChunk chunk;
        device.ScheduleDynamicGeometryJobs(&BuildBillboardBatchJob, nullptr, nullptr, requests.data(), jobCount,
                                           kPrimitiveTriangles, chunk);
        // The job records and the instances are this call's: the writes end
        // here, which also releases the chunk for drawing.
        device.FinishDynamicGeometryJobs();
        DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
        if (!chunk.IsValid() || buffer == nullptr)
            continue;
        ApplyBillboardProperties(device, data);
        buffer->DrawChunk(chunk, channels, kBillboardVertexChannels, DeclarationFor(channels), nullptr, 0);
    }
}

// --- Global shader state ----------------------------------------------------------------------

void SetBillboardShaderState(ShaderKeywordBits& keywords, BuiltinShaderParamValues& builtins, bool faceCameraPosition,
                             const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition)
{
    const int32_t keyword = FaceCameraKeyword();
    if (keyword < 0)
        return;
    if (faceCameraPosition)
        keywords.Enable(keyword);
    else
        keywords.Disable(keyword);
    const BillboardCameraVectors vectors = ComputeBillboardCameraVectors(worldToCamera);
    builtins.vectors[kBuiltinVectorBillboardNormal] =
        Vector4f(vectors.normal.x, vectors.normal.y, vectors.normal.z, 0.0f);
    builtins.vectors[kBuiltinVectorBillboardTangent] =
        Vector4f(vectors.tangent.x, vectors.tangent.y, vectors.tangent.z, 0.0f);
    builtins.vectors[kBuiltinVectorBillboardCameraParams] =
        Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, vectors.angle);
}

BillboardShaderStateScope::BillboardShaderStateScope(ShaderKeywordBits& keywords, BuiltinShaderParamValues& builtins)
    : m_Keywords(keywords), m_Builtins(builtins)
{
    m_SavedKeyword = keywords.IsEnabled(FaceCameraKeyword());
    for (int32_t i = 0; i < 3; ++i)
        m_SavedVectors[i] = builtins.vectors[kBuiltinVectorBillboardNormal + i];
}

BillboardShaderStateScope::~BillboardShaderStateScope()
{
    if (!m_Changed)
        return;
    if (m_SavedKeyword)
        m_Keywords.Enable(FaceCameraKeyword());
    else
        m_Keywords.Disable(FaceCameraKeyword());
    for (int32_t i = 0; i < 3; ++i)
        m_Builtins.vectors[kBuiltinVectorBillboardNormal + i] = m_SavedVectors[i];
}

void BillboardShaderStateScope::SetState(bool faceCameraPosition, const Matrix4x4f& worldToCamera,
                                         const Vector3f& cameraPosition)
{
    m_Changed = true;
    SetBillboardShaderState(m_Keywords, m_Builtins, faceCameraPosition, worldToCamera, cameraPosition);
}
