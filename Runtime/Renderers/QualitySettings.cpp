#include "Runtime/Renderers/QualitySettings.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

namespace
{
// The columns of the default levels that differ between them.
struct DefaultLevel
{
    const char* name;
    int32_t pixelLightCount;
    int32_t shadows;
    int32_t shadowResolution;
    int32_t shadowCascades;
    float shadowDistance;
    int32_t blendWeights;
    int32_t textureQuality;
    int32_t anisotropicTextures;
    int32_t antiAliasing;
    int32_t vSyncCount;
    bool softParticles;
    bool softVegetation;
    bool realtimeReflectionProbes;
    bool billboardsFaceCameraPosition;
    float lodBias;
    int32_t particleRaycastBudget;
};

const DefaultLevel kDefaultLevels[] = {
    {"Fastest", 0, 0, 0, 1, 15.0f, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
    {"Fast", 0, 0, 0, 1, 20.0f, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
    {"Simple", 1, 1, 0, 1, 20.0f, 2, 0, 1, 0, 1, false, false, false, false, 0.7f, 64},
    {"Good", 2, 2, 1, 2, 40.0f, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
    {"Beautiful", 3, 2, 2, 2, 70.0f, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
    {"Fantastic", 4, 2, 2, 4, 150.0f, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
};
} // namespace

QualitySettings::QualitySettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_QualitySettings(label)
{
    MakeDefaultLevels();
}

ORVEX_IMPLEMENT_CLASS(QualitySettings, 47)
IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)

void QualitySettings::Reset()
{
    Super::Reset();
    MakeDefaultLevels();
    m_StrippedMaximumLODLevel = 0;
    m_CurrentQuality = 5;
}

void QualitySettings::MakeDefaultLevels()
{
    m_QualitySettings.clear();
    for (const DefaultLevel& level : kDefaultLevels)
    {
        QualitySetting setting;
        setting.name = level.name;
        setting.pixelLightCount = level.pixelLightCount;
        setting.shadows = level.shadows;
        setting.shadowResolution = level.shadowResolution;
        setting.shadowCascades = level.shadowCascades;
        setting.shadowDistance = level.shadowDistance;
        setting.blendWeights = level.blendWeights;
        setting.textureQuality = level.textureQuality;
        setting.anisotropicTextures = level.anisotropicTextures;
        setting.antiAliasing = level.antiAliasing;
        setting.vSyncCount = level.vSyncCount;
        setting.softParticles = level.softParticles;
        setting.softVegetation = level.softVegetation;
        setting.realtimeReflectionProbes = level.realtimeReflectionProbes;
        setting.billboardsFaceCameraPosition = level.billboardsFaceCameraPosition;
        setting.lodBias = level.lodBias;
        setting.particleRaycastBudget = level.particleRaycastBudget;
        m_QualitySettings.push_back(setting);
    }
}

QualitySettings* GetQualitySettings()
{
    return GetManagerOfClass<QualitySettings>(kQualitySettingsSlot);
}
