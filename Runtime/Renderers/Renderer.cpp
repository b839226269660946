#include "Runtime/Renderers/Renderer.h"

#include "Runtime/Meshes/Intersection.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

template<class TransferFunction>
void StaticBatchInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstSubMesh, "firstSubMesh");
    transfer.Transfer(subMeshCount, "subMeshCount");
}

namespace
{
void HandleTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    if ((int32_t(data.data) & kTransformChangedParent) != 0)
        static_cast<Renderer*>(receiver)->UpdateSortingGroup();
}

// A new parent may put the renderer into another sorting group; the handler
// joins once the messages are numbered and reaches every derived renderer.
void PostInitializeRendererClass()
{
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(Renderer::GetTypeStatic(), kOnTransformChanged,
                                                    HandleTransformChanged, &MessageParameterTypes::Int);
}
} // namespace

ORVEX_IMPLEMENT_CLASS(Renderer, 25, .isAbstract = true, .postInitCallback = PostInitializeRendererClass)
IMPLEMENT_OBJECT_SERIALIZE(Renderer)

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    RendererSettings& s = m_Settings;
    transfer.Transfer(s.enabled, "m_Enabled", kMetaHideInEditor);
    // The five flag fields keep only the bits they are stored in.
    transfer.Transfer(s.castShadows, "m_CastShadows");
    transfer.Transfer(s.receiveShadows, "m_ReceiveShadows", kMetaTreatIntegerAsBoolean);
    transfer.Transfer(s.motionVectors, "m_MotionVectors");
    transfer.Transfer(s.lightProbeUsage, "m_LightProbeUsage");
    transfer.Transfer(s.reflectionProbeUsage, "m_ReflectionProbeUsage");
    if constexpr (TransferFunction::IsReading())
    {
        s.castShadows &= 3;
        s.receiveShadows &= 1;
        s.motionVectors &= 3;
        s.lightProbeUsage &= 3;
        s.reflectionProbeUsage &= 3;
    }
    transfer.Align();
    const TransferMetaFlags lightmapMeta = TransferMetaFlags(0x800001);
    transfer.Transfer(s.lightmapIndex, "m_LightmapIndex", lightmapMeta);
    transfer.Transfer(s.lightmapIndexDynamic, "m_LightmapIndexDynamic", lightmapMeta);
    transfer.Transfer(s.lightmapTilingOffset, "m_LightmapTilingOffset", lightmapMeta);
    transfer.Transfer(s.lightmapTilingOffsetDynamic, "m_LightmapTilingOffsetDynamic", lightmapMeta);
    transfer.Transfer(s.materials, "m_Materials");
    transfer.Transfer(s.staticBatchInfo, "m_StaticBatchInfo", kMetaHideInEditor);
    transfer.Transfer(s.staticBatchRoot, "m_StaticBatchRoot", kMetaHideInEditor);
    transfer.Transfer(s.probeAnchor, "m_ProbeAnchor");
    transfer.Transfer(s.lightProbeVolumeOverride, "m_LightProbeVolumeOverride");
    transfer.Align();
    transfer.Transfer(s.sortingLayer, "m_SortingLayer", kMetaHideInEditor);
    transfer.Transfer(s.sortingOrder, "m_SortingOrder", kMetaHideInEditor);
    transfer.Align();
}

void Renderer::SetMaterial(int32_t slot, Object* material)
{
    if (slot < 0)
        return;
    if (m_Settings.materials.size() <= uint32_t(slot))
        m_Settings.materials.resize_initialized(uint32_t(slot) + 1);
    m_Settings.materials[uint32_t(slot)] = PPtr<Object>(material);
}

namespace
{
const AABB kZeroBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

// The first renderer of the game object when its box (local or world) has
// an extent other than 0, with that box; null otherwise.
const Renderer* FirstRendererWithBox(const GameObject& gameObject, bool local, AABB& box)
{
    const Renderer* renderer = static_cast<const Renderer*>(gameObject.QueryComponentByType(Renderer::GetTypeStatic()));
    if (renderer == nullptr)
        return nullptr;
    box = local ? renderer->GetLocalAABB() : renderer->GetWorldAABB();
    const bool extent = box.m_Extent.x != 0.0f || box.m_Extent.y != 0.0f || box.m_Extent.z != 0.0f;
    return extent ? renderer : nullptr;
}
} // namespace

AABB Renderer::GetWorldAABB() const
{
    return kZeroBox;
}

AABB Renderer::GetLocalAABB() const
{
    return kZeroBox;
}

Matrix4x4f Renderer::GetRenderingWorldMatrix() const
{
    return Matrix4x4f();
}

Transform* Renderer::GetRenderingTransform() const
{
    Transform* transform = nullptr;
    if (m_Settings.staticBatchInfo.subMeshCount != 0)
        transform = m_Settings.staticBatchRoot.Resolve();
    if (transform == nullptr && GetGameObjectPtr() != nullptr)
        transform = static_cast<Transform*>(GetGameObjectPtr()->QueryTransform());
    return transform;
}

bool CalculateRendererWorldBounds(const GameObject& gameObject, AABB& out)
{
    AABB world;
    const bool found = FirstRendererWithBox(gameObject, false, world) != nullptr;
    out = found ? world : kZeroBox;
    return found;
}

bool CalculateRendererLocalBounds(const GameObject& gameObject, AABB& out)
{
    AABB local;
    const Renderer* renderer = FirstRendererWithBox(gameObject, true, local);
    out = kZeroBox;
    if (renderer == nullptr)
        return false;
    Matrix4x4f toLocal;
    if (const Transform* transform = renderer->GetRenderingTransform())
        toLocal = transform->GetWorldToLocalMatrix();
    toLocal *= renderer->GetRenderingWorldMatrix();
    out = TransformAABB(local, toLocal);
    return true;
}

void Renderer::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    UpdateSortingGroup();
}

void Renderer::SetSortingLayerID(uint32_t uniqueID)
{
    if (SortingLayerValueFromUniqueID(uniqueID, m_Settings.sortingLayer))
        UpdateSortingGroup();
}

void Renderer::SetSortingOrder(int16_t order)
{
    m_Settings.sortingOrder = order;
    UpdateSortingGroup();
}

void Renderer::UpdateSortingGroup()
{
    if (SortingGroup* group = FindSortingGroupForRenderer(*this))
        group->MarkDirty();
    else
        SetSortingGroupIndex(kNoSortingGroup);
}
