/*
 * Turns a projector component into extra draws over the geometry that its frustum touches. The
 * component registers with the render manager under a queue; for a camera, AddProjectorRenderNodes
 * computes the matrices, tests the visible nodes and appends a node whose record holds the hits.
 * DrawProjectorNodesInQueueRange later picks those nodes by queue and calls DrawProjectorNode
 * through their function pointer. ReleaseProjectorNode must run afterwards, as the record holds a
 * counted reference to the material's shared data.
 */
#include "Runtime/Lighting/Projector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPassCache.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

ORVEX_IMPLEMENT_CLASS(Projector, 119, .initCallback = Projector::InitializeClass)
IMPLEMENT_OBJECT_SERIALIZE(Projector)

namespace
{
constexpr float kMinimumPlaneGap = 0.01f;
constexpr float kMinimumShapeValue = 1e-8f;

// A magnitude below 1e-8 becomes 1e-8 with the sign kept (+ for 0).
float AwayFromZero(float value)
{
    if (std::fabs(value) < kMinimumShapeValue)
        return value < 0.0f ? -kMinimumShapeValue : kMinimumShapeValue;
    return value;
}

// The built-in matrix slots the three projector matrices go to.
struct ProjectorMatrixSlots
{
    // A slot still at -1 fails the range check in SetBuiltinMatrix, so its matrix is just not
    // written.
    int32_t projector = -1;
    int32_t distance = -1;
    int32_t clip = -1;
};

const ProjectorMatrixSlots& MatrixSlots()
{
    // Looked up by name on the first call only. The initialisation of a local static is
    // thread-safe, which matters as drawing may happen off the main thread.
    static const ProjectorMatrixSlots slots = []
    {
        ProjectorMatrixSlots found;
        FindBuiltinMatrixParam("orvex_Projector", found.projector);
        FindBuiltinMatrixParam("orvex_ProjectorDistance", found.distance);
        FindBuiltinMatrixParam("orvex_ProjectorClip", found.clip);
        return found;
    }();
    return slots;
}

void SetBuiltinMatrix(BuiltinShaderParamValues& values, int32_t slot, const Matrix4x4f& a, const Matrix4x4f& b)
{
    // The order is a * b: with b the node's world matrix, the result takes object-space vertices
    // straight into the projector's space.
    if (slot >= 0 && slot < kBuiltinMatrixCount)
        MultiplyMatrices4x4(&a, &b, &values.matrices[slot]);
}

const SubShader* FirstSubShader(const Shader* shader, int32_t index)
{
    // A null shader, a shader without its runtime form and an index out of range all give null,
    // which callers turn into a pass count of 0.
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || index < 0 || index >= runtime->GetSubShaderCount())
        return nullptr;
    return runtime->GetSubShader(index);
}

bool IgnoresProjectors(const RenderNodeMaterial& slot)
{
    // A slot without a material or shader counts as not ignoring, so it is still drawn.
    const Shader* shader = slot.shared != nullptr ? slot.shared->shader : nullptr;
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr && runtime->ignoreProjector;
}
} // namespace

int32_t ProjectorRenderQueueFor(int32_t materialQueue)
{
    // Only exactly 2000 is moved: 2000 gives 2501, while 2001 stays 2001 and 3000 stays 3000.
    return materialQueue == 2000 ? kProjectorDefaultRenderQueue : materialQueue;
}

void Projector::InitializeClass()
{
    RegisterSerializedFieldRename("Projector", "m_IsOrthoGraphic", "m_Orthographic");
    RegisterSerializedFieldRename("Projector", "m_OrthoGraphicSize", "m_OrthographicSize");
}

Projector::~Projector()
{
    // The manager was given a reference to this object, so the entry has to go before the memory
    // does.
    RemoveFromManager();
}

template<class TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of the calls below is the stored layout; Align pads after the single bool so that
    // the next float starts aligned.
    transfer.SetVersion(2);
    transfer.Transfer(m_NearClipPlane, "m_NearClipPlane");
    transfer.Transfer(m_FarClipPlane, "m_FarClipPlane");
    transfer.Transfer(m_FieldOfView, "m_FieldOfView");
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_Orthographic, "m_Orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
}

void Projector::Reset()
{
    Super::Reset();
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers.m_Bits = 0u;
    m_Material = PPtr<Material>();
}

void Projector::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Orthographic)
    {
        // An orthographic projector may have a negative near plane or a far plane before the near
        // one; only planes that nearly coincide are moved. Near 5 with far 5.004 gives far 5.01,
        // near 5 with far 4.995 gives 4.99, and near 5 with far 3 is left alone.
        const float gap = m_FarClipPlane - m_NearClipPlane;
        if (std::fabs(gap) < kMinimumPlaneGap)
            m_FarClipPlane = m_NearClipPlane + (gap < 0.0f ? -kMinimumPlaneGap : kMinimumPlaneGap);
    }
    else
    {
        // Written so that a plane that is not a number takes the limit.
        if (!(m_NearClipPlane >= kMinimumPlaneGap))
            m_NearClipPlane = kMinimumPlaneGap;
        // Near is settled first because far's limit is derived from it: near 10 with far 5 ends as
        // far 10.01.
        if (!(m_NearClipPlane + kMinimumPlaneGap <= m_FarClipPlane))
            m_FarClipPlane = m_NearClipPlane + kMinimumPlaneGap;
    }
    // These values end up as divisors in the projection, where 0 would give infinite entries. The
    // sign is kept, so a negative value still mirrors the image.
    m_FieldOfView = AwayFromZero(m_FieldOfView);
    m_AspectRatio = AwayFromZero(m_AspectRatio);
    m_OrthographicSize = AwayFromZero(m_OrthographicSize);
}

void Projector::AddToManager()
{
    Material* material = GetMaterial();
    const int32_t queue =
        material != nullptr ? ProjectorRenderQueueFor(material->GetRenderQueue()) : kProjectorDefaultRenderQueue;
    GetRenderManager().AddProjector(queue, *this);
}

void Projector::RemoveFromManager()
{
    GetRenderManager().RemoveProjector(*this);
}

Material* Projector::GetMaterial() const
{
    return m_Material.Resolve();
}

void Projector::SetMaterial(Material* material)
{
    m_Material = PPtr<Material>(material);
}

void Projector::SetNearClipPlane(float value)
{
    // Near wins over far in perspective: with far at 100, a near of 200 pushes far to 200.01, and
    // lowering near again does not bring the old far back.
    m_NearClipPlane = value;
    CheckConsistency();
}

void Projector::SetFarClipPlane(float value)
{
    // The near plane is not moved to make room: in perspective with near 0.1, a far of 0.05
    // becomes 0.11.
    m_FarClipPlane = value;
    CheckConsistency();
}

void Projector::SetFieldOfView(float value)
{
    m_FieldOfView = value;
    CheckConsistency();
}

void Projector::SetAspectRatio(float value)
{
    m_AspectRatio = value;
    CheckConsistency();
}

void Projector::SetOrthographic(bool value)
{
    // Leaving orthographic applies the stricter perspective limits at once. A near plane of -5
    // becomes 0.01, and switching back does not restore it.
    m_Orthographic = value;
    CheckConsistency();
}

void Projector::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    CheckConsistency();
}

void Projector::ComputeProjectorMatrices(Material& material, ProjectorRenderData& out) const
{
    const float nearPlane = m_NearClipPlane;
    const float farPlane = m_FarClipPlane;
    Matrix4x4f projection;
    // The orthographic size is half the height, and the aspect widens it: size 10 with aspect 2
    // spans -20 to 20 in x and -10 to 10 in y.
    if (m_Orthographic)
        projection.SetOrtho(-m_AspectRatio * m_OrthographicSize, m_AspectRatio * m_OrthographicSize,
                            -m_OrthographicSize, m_OrthographicSize, nearPlane, farPlane);
    else
        projection.SetPerspective(m_FieldOfView, m_AspectRatio, nearPlane, farPlane);

    Matrix4x4f worldToLocal;
    // Without a game object or transform, worldToLocal keeps its default-constructed value.
    if (const GameObject* gameObject = GetGameObjectPtr())
        if (const Transform* transform = static_cast<const Transform*>(gameObject->QueryTransform()))
            worldToLocal = transform->GetWorldToLocalMatrixNoScale();

    Matrix4x4f flip;
    // The projector looks along its local +z, while the projection expects points in front of it
    // at negative z, so z is negated first.
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f projectionFlipped;
    MultiplyMatrices4x4(&projection, &flip, &projectionFlipped);

    // translate (0.5, 0.5, 0) * P * F * scale (0.5, 0.5, 1) * W
    Matrix4x4f half;
    // Together with the translation this maps the projected -1 to 1 range to texture coordinates 0
    // to 1: -1 gives 0, 0 gives 0.5 and 1 gives 1. Halving x and y before the projection equals
    // halving them after it, because the frustum is symmetric about its axis. The translation is
    // multiplied by w, so it survives the perspective divide.
    half.SetScale(Vector3f(0.5f, 0.5f, 1.0f));
    Matrix4x4f texture;
    texture.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    texture *= projectionFlipped;
    texture *= half;
    MultiplyMatrices4x4(&texture, &worldToLocal, &out.projectorMatrix);

    // Local z copied into x.
    Matrix4x4f zIntoX;
    zIntoX.Get(0, 0) = 0.0f;
    zIntoX.Get(0, 2) = 1.0f;

    Matrix4x4f distance = zIntoX;
    // The resulting x is local z / far: with far 100, a point at depth 25 gives 0.25.
    const float inverseFar = 1.0f / farPlane;
    distance.Scale(Vector3f(inverseFar, inverseFar, inverseFar));
    MultiplyMatrices4x4(&distance, &worldToLocal, &out.distanceMatrix);

    Matrix4x4f clip = zIntoX;
    // The resulting x is (z - near) / (far - near), 0 at the near plane and 1 at the far one: near
    // 10 and far 110 give 0.5 at depth 60. The division relies on the gap that CheckConsistency
    // keeps.
    const float inverseDepth = 1.0f / (farPlane - nearPlane);
    clip.Scale(Vector3f(inverseDepth, inverseDepth, inverseDepth));
    clip.Translate(Vector3f(-nearPlane, -nearPlane, -nearPlane));
    MultiplyMatrices4x4(&clip, &worldToLocal, &out.clipMatrix);

    // Left without the 0 to 1 remap, since the frustum planes are extracted from the plain
    // projection volume.
    MultiplyMatrices4x4(&projectionFlipped, &worldToLocal, &out.cullingMatrix);

    // The shared data reference and the hit list are not set here; AddProjectorRenderNodes fills
    // them once it knows that there are hits.
    out.material = &material;
    out.subShaderIndex = 0;
    const SubShader* subShader = FirstSubShader(material.GetShader(), 0);
    out.passCount = subShader != nullptr ? subShader->GetPassCount() : 0;
}

int32_t AddProjectorRenderNodes(RenderNodeQueue& queue, int32_t visibleNodeCount, bool replacementShader)
{
    RenderManager& manager = GetRenderManager();
    const RenderManager::ProjectorMap& projectors = manager.GetProjectors();
    const Camera* camera = manager.GetCurrentCamera();
    if (projectors.empty() || camera == nullptr || replacementShader)
        return 0;
    const uint32_t cullingMask = camera->GetSettings().cullingMask.m_Bits;
    // Keeps the node loop inside the array if the caller's count exceeds the queue's.
    visibleNodeCount = std::min(visibleNodeCount, queue.GetNodeCount());

    static_assert(alignof(ProjectorRenderData) <= 16, "the queue's pages hand out 16-byte aligned blocks");
    // One scratch list serves the whole loop; it is cleared for each projector and its storage
    // reused.
    dynamic_array<int32_t> hits(kMemTempJobAlloc);
    int32_t produced = 0;
    for (const auto& [renderQueue, projector] : projectors)
    {
        Material* material = projector->GetMaterial();
        if (material == nullptr)
            continue;
        const GameObject* gameObject = projector->GetGameObjectPtr();
        const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0u;
        // The mask has one bit per layer, so layer 8 tests bit 256. A projector without a game
        // object is treated as layer 0.
        if ((cullingMask & (1u << (layer % 32u))) == 0)
            continue;

        ProjectorRenderData data;
        projector->ComputeProjectorMatrices(*material, data);
        Plane planes[6];
        ExtractProjectionPlanes(data.cullingMatrix, planes);
        const uint32_t ignoreLayers = projector->GetIgnoreLayers();
        hits.clear();
        // Fetched again for each projector, because the AddNode of an earlier turn changes the
        // queue. The hits are kept as indices for the same reason.
        const RenderNode* nodes = queue.GetNodes();
        // Stops at the visible nodes, so projector nodes appended by earlier turns are never hit
        // themselves.
        for (int32_t i = 0; i < visibleNodeCount; ++i)
        {
            const RenderNode& node = nodes[i];
            // The opposite sense of the culling mask above: here a set bit excludes the layer.
            if ((ignoreLayers & (1u << (uint32_t(node.layer) % 32u))) != 0)
                continue;
            if (IntersectAABBFrustum(node.sceneRecord.worldBounds, planes))
                hits.push_back(i);
        }
        if (hits.empty())
            continue;

        // The scratch list is overwritten by the next projector and gone on return, while the
        // record is read when the node is drawn. The indices are therefore copied into the queue's
        // own memory.
        int32_t* list = static_cast<int32_t*>(queue.AllocateNodeData(hits.size() * sizeof(int32_t)));
        std::memcpy(list, hits.data(), hits.size() * sizeof(int32_t));
        ProjectorRenderData* record =
            new (queue.AllocateNodeData(sizeof(ProjectorRenderData))) ProjectorRenderData(data);
        // Taken only after the last early continue, so a projector that adds no node leaves no
        // reference behind.
        record->sharedMaterial = material->AcquireSharedData();
        record->hitCount = int32_t(hits.size());
        record->hits = list;

        RenderNode node;
        node.drawKind = kRenderNodeKindCustom;
        // The queue is the map key from registration, not the material's present queue.
        node.extraRenderQueue = renderQueue;
        node.extraDraw = &DrawProjectorNode;
        node.cleanup = &ReleaseProjectorNode;
        node.nodeData = record;
        // Indexed by nodes produced, not by projectors visited, so skipped ones leave no gap: with
        // 120 visible nodes, the first three go to 120, 121 and 122.
        queue.AddNode(node, visibleNodeCount + produced);
        ++produced;
    }
    return produced;
}

void DrawProjectorNode(const RenderNode* nodes, int32_t nodeIndex, ShadingContext& context)
{
    const ProjectorRenderData* data = static_cast<const ProjectorRenderData*>(nodes[nodeIndex].nodeData);
    if (data == nullptr || data->sharedMaterial == nullptr)
        return;
    MaterialSharedData& shared = *data->sharedMaterial;
    const SubShader* subShader = FirstSubShader(shared.shader, data->subShaderIndex);
    // Takes the smaller of the recorded and present pass counts, so that GetPass stays in range if
    // the shader has fewer passes by now.
    const int32_t passCount = subShader != nullptr ? std::min(data->passCount, subShader->GetPassCount()) : 0;

    GfxDevice& device = GetGfxDevice();
    // The loop replaces the world matrix for each hit, and the nodes' draw functions use the same
    // device; both matrices are put back at the end for whatever is drawn next.
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const ProjectorMatrixSlots& slots = MatrixSlots();
    for (int32_t h = 0; h < data->hitCount; ++h)
    {
        const int32_t index = data->hits[h];
        const RenderNode& node = nodes[index];
        const Matrix4x4f& world = node.sceneRecord.worldMatrix;
        BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        // These products contain the node's world matrix, so they are rewritten for each hit and
        // must be in place before its passes are applied.
        SetBuiltinMatrix(values, slots.projector, data->projectorMatrix, world);
        SetBuiltinMatrix(values, slots.distance, data->distanceMatrix, world);
        SetBuiltinMatrix(values, slots.clip, data->clipMatrix, world);
        device.SetWorldMatrixAndType(world, node.sceneRecord.transformType);
        for (int32_t pass = 0; pass < passCount; ++pass)
        {
            // The material's keywords join the context's for the set-up only.
            const int32_t channels =
                ApplyMaterialPass(shared, context, shared.shader, subShader->GetPass(pass), nullptr, true, nullptr);
            // -1 means there are no vertex channels to draw with, so the pass is skipped for this
            // node.
            if (channels == -1)
                continue;
            const int32_t subMeshCount = node.sceneRecord.staticBatchSubMeshCount;
            for (int32_t slot = 0; slot < node.materialCount; ++slot)
            {
                if (IgnoresProjectors(node.materials[slot]) || node.draw == nullptr)
                    continue;
                // In a static batch, material slots beyond the last sub-mesh reuse that last one:
                // with first sub-mesh 4 and a count of 2, slots 0, 1 and 2 draw 4, 5 and 5. With a
                // count of 0 the slot is used unclamped.
                const int32_t subMesh = (subMeshCount != 0 ? std::min(slot, subMeshCount - 1) : slot) +
                                        node.sceneRecord.staticBatchFirstSubMesh;
                node.draw(nodes, index, uint32_t(channels), subMesh);
            }
        }
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void ReleaseProjectorNode(RenderNode* nodes, int32_t nodeIndex)
{
    ProjectorRenderData* data = static_cast<ProjectorRenderData*>(nodes[nodeIndex].nodeData);
    if (data == nullptr || data->sharedMaterial == nullptr)
        return;
    data->sharedMaterial->Release();
    // Clearing the pointer makes a second release do nothing and a later draw return early. The
    // record itself lies in the queue's pages and is not freed here.
    data->sharedMaterial = nullptr;
}

void DrawProjectorNodesInQueueRange(const RenderNodeQueue& queue, int32_t firstQueue, int32_t lastQueue,
                                    ShadingContext& context)
{
    // Extra nodes start right after the visible ones; the loop also checks the real node count, so
    // it never reads past the array.
    const int32_t end = queue.GetVisibleNodeCount() + queue.GetExtraNodeCount();
    const RenderNode* nodes = queue.GetNodes();
    for (int32_t i = queue.GetVisibleNodeCount(); i < end && i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = nodes[i];
        // Both bounds are inclusive, so neighbouring ranges must not share a queue number: calls
        // for 2000 to 2501 and 2501 to 3000 would draw a projector at 2501 twice.
        if (node.extraDraw != nullptr && node.extraRenderQueue >= firstQueue && node.extraRenderQueue <= lastQueue)
            node.extraDraw(nodes, i, context);
    }
}
