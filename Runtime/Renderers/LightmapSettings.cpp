#include "Runtime/Renderers/LightmapSettings.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

ORVEX_IMPLEMENT_CLASS(LightmapSettings, 157)

namespace
{
constexpr int32_t kLegacyBakeModeDualLightmaps = 2;

TextureID ResolvedTextureID(const PPtr<Texture2D>& reference)
{
    return GetTextureIDOrBlack(reference.Resolve());
}
} // namespace

template<class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Lightmap, "m_Lightmap");
    if (transfer.IsOldVersion(1))
        transfer.Transfer(m_DirLightmap, "m_IndirectLightmap");
    else
        transfer.Transfer(m_DirLightmap, "m_DirLightmap");
    transfer.Transfer(m_ShadowMask, "m_ShadowMask");
}

LightmapSettings::LightmapSettings(MemoryLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_SharedData(CreateSharedLightmapData()), m_Lightmaps(label),
      m_SceneLightmapRanges(label)
{
}

LightmapSettings::~LightmapSettings()
{
    ReleaseLightmapData(m_SharedData);
}

void LightmapSettings::Reset()
{
    Super::Reset();
    m_ShadowMaskMode = 2;
    m_GISettings.Reset();
}

void LightmapSettings::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    UpdateSharedData();
}

SharedLightmapData& LightmapSettings::GetOrCreateSharedData()
{
    if (m_SharedData == nullptr)
        m_SharedData = CreateSharedLightmapData();
    return *m_SharedData;
}

SharedLightmapData* LightmapSettings::GetSharedData()
{
    return AcquireLightmapData(&GetOrCreateSharedData());
}

void LightmapSettings::UnshareData()
{
    UnshareLightmapData(m_SharedData);
}

void LightmapSettings::UpdateSharedData()
{
    UnshareData();
    SharedLightmapData& data = GetOrCreateSharedData();
    data.lightmaps.clear();
    data.flags = 0;
    for (const LightmapData& lightmap : m_Lightmaps)
    {
        LightmapDataEntry entry;
        entry.color = ResolvedTextureID(lightmap.m_Lightmap);
        entry.directional = ResolvedTextureID(lightmap.m_DirLightmap);
        const Texture2D* shadowMask = lightmap.m_ShadowMask.Resolve();
        entry.shadowMask = GetTextureIDOrBlack(shadowMask);
        if (shadowMask != nullptr)
            data.flags = 1;
        data.lightmaps.push_back(entry);
    }
}

void LightmapSettings::SetLightmapsMode(int32_t mode)
{
    UnshareData();
    GetOrCreateSharedData().lightmapsMode = mode == 0 ? 0 : 1;
}

void LightmapSettings::SetLightmaps(const dynamic_array<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    m_SceneLightmapRanges.clear();
    UpdateSharedData();
}

Vector4f LightmapSettings::GetDynamicLightmapDecodeValues(int32_t realtimeOutputFormat) const
{
    return ::GetDynamicLightmapDecodeValues(realtimeOutputFormat);
}

void LightmapSettings::ApplyLegacyBakeMode()
{
    SharedLightmapData& data = GetOrCreateSharedData();
    if (data.mode != kLegacyBakeModeDualLightmaps)
        return;
    data.mode = 1;
    m_GISettings.m_EnableBakedLightmaps = true;
    m_GISettings.m_EnableRealtimeLightmaps = false;
}

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapping())
        UnshareData();
    Super::Transfer(transfer);
    transfer.SetVersion(9);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    SharedLightmapData& data = GetOrCreateSharedData();
    int32_t lightmapsMode = data.lightmapsMode;
    transfer.Transfer(lightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_ShadowMaskMode, "m_ShadowMaskMode");
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsOldVersion(3))
            lightmapsMode = 1;
        if (transfer.IsOldVersion(1))
        {
            data.mode = 1;
            m_GISettings.m_EnableBakedLightmaps = true;
            m_GISettings.m_EnableRealtimeLightmaps = false;
        }
        // Only non-directional (0) and directional (1) exist.
        data.lightmapsMode = lightmapsMode == 0 ? 0 : 1;
        if (!m_EnlightenSceneMapping.IsConsistent())
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(),
                         "Corrupt lightmap settings '%s' in '%s': the realtime GI scene mapping has indices outside "
                         "its lists; the mapping is dropped",
                         GetName(), transfer.GetCachedReader().GetPathName());
            m_EnlightenSceneMapping.Clear();
        }
    }
    ApplyLegacyBakeMode();
}

IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

LightmapSettings* GetLightmapSettings()
{
    return GetManagerOfClass<LightmapSettings>(kLightmapSettingsSlot);
}

const GISettings& GetDynamicGISettings()
{
    static const GISettings reset;
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetGISettings() : reset;
}
