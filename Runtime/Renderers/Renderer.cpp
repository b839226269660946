#include "Runtime/Renderers/Renderer.h"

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
