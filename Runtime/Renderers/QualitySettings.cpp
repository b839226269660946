/*
 * Holds the list of quality levels and the current index, keeps both in range and passes on the
 * values that textures, the level-of-detail manager and the screen need. Levels come from the
 * default table or from loading, are clamped by CheckConsistency and are read through GetCurrent.
 * Setters write through GetCurrentForWrite: some limit the value themselves and stop there, others
 * store it first, run CheckConsistency and then push the result. Preferences and the resolution
 * are reached through a shared table of function pointers, each tested for null before its call.
 */
#include "Runtime/Renderers/QualitySettings.h"

#include <algorithm>

#include "Runtime/ObjectModel/Interfaces/VRModuleInterface.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// The columns of the default levels that differ between them.
struct DefaultLevel
{
    // The table below fills these fields by position, so their order must match its columns.
    // Swapping two int32_t fields would still compile and silently mix up the values.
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

// The row number is the level index. Settings without a column, such as shadowProjection or
// maximumLODLevel, keep the initial values of QualitySetting in all six levels.
const DefaultLevel kDefaultLevels[] = {
    {"Fastest", 0, 0, 0, 1, 15.0f, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
    {"Fast", 0, 0, 0, 1, 20.0f, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
    {"Simple", 1, 1, 0, 1, 20.0f, 2, 0, 1, 0, 1, false, false, false, false, 0.7f, 64},
    {"Good", 2, 2, 1, 2, 40.0f, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
    {"Beautiful", 3, 2, 2, 2, 70.0f, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
    {"Fantastic", 4, 2, 2, 4, 150.0f, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
};
// Its entries are all null. Pointing here by default keeps s_Services itself from ever being null,
// so callers test just the entry they want.
const QualitySettingsServices kNoServices;
const QualitySettingsServices* s_Services = &kNoServices;

// The upper bound is applied last, so it wins if high is below low. Callers that pass size - 1
// must therefore rule out an empty list first, or the result is -1.
int32_t ClampInt(int32_t value, int32_t low, int32_t high)
{
    return std::min(std::max(value, low), high);
}

// 1..4 with 3 taken as 2 (cascades, blend weights).
int32_t ClampOneTwoFour(int32_t value)
{
    // Clamping first leaves 3 as the single value to fix: -5 gives 1, 3 gives 2 and 9 gives 4.
    const int32_t clamped = ClampInt(value, 1, 4);
    return clamped == 3 ? 2 : clamped;
}

// Rounds down to 0, 2, 4 or 8 samples: 1 gives 0, 3 gives 2, 7 gives 4 and 16 gives 8. Negative
// counts give 0.
int32_t ClampAntiAliasing(int32_t samples)
{
    if (samples < 2)
        return 0;
    if (samples < 4)
        return 2;
    if (samples < 8)
        return 4;
    return 8;
}

// Works on the level in place and gives the same result when run again, so CheckConsistency can be
// called after any single change.
void ClampLevel(QualitySetting& level)
{
    level.pixelLightCount = std::max(level.pixelLightCount, 0);
    level.shadows = ClampInt(level.shadows, 0, 2);
    level.shadowResolution = ClampInt(level.shadowResolution, 0, 3);
    level.shadowProjection = ClampInt(level.shadowProjection, 0, 1);
    level.shadowCascades = ClampOneTwoFour(level.shadowCascades);
    level.antiAliasing = ClampAntiAliasing(level.antiAliasing);
    if (level.shadowDistance < 0.0f)
        level.shadowDistance = 0.0f;
    if (level.shadowNearPlaneOffset < 0.0f)
        level.shadowNearPlaneOffset = 0.0f;
    level.blendWeights = ClampOneTwoFour(level.blendWeights);
    level.textureQuality = ClampInt(level.textureQuality, 0, 10);
    level.anisotropicTextures = ClampInt(level.anisotropicTextures, 0, 2);
    level.vSyncCount = ClampInt(level.vSyncCount, 0, 2);
    // The negated comparison also catches NaN, which fails every ordered comparison and would pass
    // a plain "less than" test.
    if (!(level.lodBias > 0.01f))
        level.lodBias = 0.01f;
    level.maximumLODLevel = ClampInt(level.maximumLODLevel, 0, 7);
}
} // namespace

void SetQualitySettingsServices(const QualitySettingsServices* services)
{
    // Keeps the pointer, not a copy, so the caller's table must outlive its use here.
    s_Services = services != nullptr ? services : &kNoServices;
}

const QualitySettingsServices& GetQualitySettingsServices()
{
    return *s_Services;
}

QualitySetting MakeDefaultQualityLevel(int32_t index)
{
    // An index outside the table takes the nearest row: -1 gives "Fastest" and 9 gives
    // "Fantastic".
    const DefaultLevel& level = kDefaultLevels[ClampInt(index, 0, 5)];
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
    return setting;
}

QualitySettings::QualitySettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_QualitySettings(label)
{
    // With six levels in place, the initial current index of 5 is valid from the start.
    MakeDefaultLevels();
}

ORVEX_IMPLEMENT_CLASS(QualitySettings, 47)
IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)

void QualitySettings::Reset()
{
    Super::Reset();
    MakeDefaultLevels();
    m_StrippedMaximumLODLevel = 0;
    // The last of the six levels just rebuilt. The index is set directly, so neither the stored
    // preference nor the applied settings change here.
    m_CurrentQuality = 5;
}

void QualitySettings::MakeDefaultLevels()
{
    // Emptying the list first keeps a second call, as from Reset after the constructor, from
    // appending six more levels.
    m_QualitySettings.clear();
    for (int32_t i = 0; i < 6; ++i)
        m_QualitySettings.push_back(MakeDefaultQualityLevel(i));
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Has to come before the index clamp below, which needs at least one level to have a valid
    // upper bound.
    if (m_QualitySettings.size() == 0)
        m_QualitySettings.push_back(MakeDefaultQualityLevel(3));
    for (QualitySetting& level : m_QualitySettings)
        ClampLevel(level);
    // An index beyond a shorter list moves to its last level: 5 with three levels becomes 2.
    m_CurrentQuality = ClampInt(m_CurrentQuality, 0, int32_t(m_QualitySettings.size()) - 1);
}

void QualitySettings::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    int32_t level = m_CurrentQuality;
    // Without a lookup function the loaded index stands. After a failed lookup it is put back, so
    // nothing the call may have written to level is used.
    if (s_Services->tryGetIntPreference != nullptr &&
        !s_Services->tryGetIntPreference(kGraphicsQualityPreference, level))
        level = m_CurrentQuality;
    // The inner max keeps the upper bound at 0 for an empty list; the index is then 0 and
    // GetCurrent falls back to its default level.
    m_CurrentQuality = ClampInt(level, 0, std::max(int32_t(m_QualitySettings.size()) - 1, 0));
    ApplyImmediateSettings();
}

const QualitySetting& QualitySettings::GetCurrent() const
{
    // Static, so the returned reference stays valid after the call. Its initial values match the
    // "Fastest" row of the table.
    static const QualitySetting kDefault;
    // The sign is tested before the cast, because -1 as uint32_t would be a huge index.
    if (m_CurrentQuality < 0 || uint32_t(m_CurrentQuality) >= m_QualitySettings.size())
        return kDefault;
    return m_QualitySettings[uint32_t(m_CurrentQuality)];
}

// Unlike GetCurrent, this repairs the state: an empty list gets a level and the corrected index is
// stored. The reference points into the list, so it must not be held while levels are added or
// removed.
QualitySetting& QualitySettings::GetCurrentForWrite()
{
    if (m_QualitySettings.size() == 0)
        CheckConsistency();
    m_CurrentQuality = ClampInt(m_CurrentQuality, 0, int32_t(m_QualitySettings.size()) - 1);
    return m_QualitySettings[uint32_t(m_CurrentQuality)];
}

// Names are in level order, so a position in the result is the index that SetQualityLevel takes.
dynamic_array<CoreString> QualitySettings::GetNames() const
{
    dynamic_array<CoreString> names(kMemTempAlloc);
    for (const QualitySetting& level : m_QualitySettings)
        names.push_back(level.name);
    return names;
}

void QualitySettings::SetQualityLevel(int32_t index, bool applyExpensiveChanges)
{
    if (m_QualitySettings.size() == 0)
        CheckConsistency();
    // This is what lets IncreaseLevel and DecreaseLevel pass an index one past either end: with
    // six levels, 6 becomes 5 and -1 becomes 0.
    index = ClampInt(index, 0, int32_t(m_QualitySettings.size()) - 1);
    // Taken before the overwrite, since ApplySettings compares the old level with the new one.
    const int32_t previous = m_CurrentQuality;
    m_CurrentQuality = index;
    // The clamped index is stored, not the requested one.
    if (s_Services->setIntPreference != nullptr)
        s_Services->setIntPreference(kGraphicsQualityPreference, index);
    ApplySettings(previous, applyExpensiveChanges);
}

void QualitySettings::ApplyImmediateSettings()
{
    const QualitySetting& level = GetCurrent();
    Texture::SetAnisoFilteringMode(level.anisotropicTextures);
    Texture::SetMasterTextureLimit(level.textureQuality, true);
    if (LODGroupManager* manager = GetLODGroupManager())
    {
        manager->SetLODBias(level.lodBias);
        // In play mode the stripped level acts as a lower limit: a level value of 1 with a
        // stripped maximum of 2 passes 2. Otherwise the level's own value is passed.
        manager->SetMaximumLODLevel(IsPlayModeActiveThisFrame()
                                        ? std::max(level.maximumLODLevel, m_StrippedMaximumLODLevel)
                                        : level.maximumLODLevel);
    }
}

void QualitySettings::DisplaySettingsChanged()
{
    if (s_Services->reapplyResolution != nullptr)
        s_Services->reapplyResolution();
    if (VRModuleInterface* vr = GetVRModuleInterface())
        vr->InvalidateEyeTextures();
}

void QualitySettings::ApplySettings(int32_t previousIndex, bool applyExpensiveChanges)
{
    // Runs whatever applyExpensiveChanges says; the flag controls just the display part below.
    ApplyImmediateSettings();
    if (!applyExpensiveChanges)
        return;
    const QualitySetting& level = GetCurrent();
    // A previous index outside the list (-1, or data not yet checked) counts
    // as a change.
    if (previousIndex >= 0 && uint32_t(previousIndex) < m_QualitySettings.size())
    {
        const QualitySetting& previous = m_QualitySettings[uint32_t(previousIndex)];
        // Going from "Beautiful" to "Fantastic" by default keeps 2 samples and a sync count of 1,
        // so it stops here. Going from "Good" to "Beautiful" changes the samples from 0 to 2 and
        // goes on.
        if (previous.antiAliasing == level.antiAliasing && previous.vSyncCount == level.vSyncCount)
            return;
    }
    DisplaySettingsChanged();
}

// Shared by setters that need the immediate settings pushed again. The field is chosen by a member
// pointer, and an unchanged value returns before any work is done.
template<class T>
void QualitySettings::SetAndApply(T QualitySetting::*field, T value)
{
    QualitySetting& level = GetCurrentForWrite();
    if (level.*field == value)
        return;
    level.*field = value;
    // Must run before the push, so that the receivers get the clamped value. The list is not empty
    // here, so no level is added and the reference stays valid.
    CheckConsistency();
    ApplyImmediateSettings();
}

void QualitySettings::SetPixelLightCount(int32_t count)
{
    GetCurrentForWrite().pixelLightCount = count;
}

// Limits the value itself, as this path does not run CheckConsistency. The other shadow setters
// work the same way.
void QualitySettings::SetShadows(int32_t shadows)
{
    GetCurrentForWrite().shadows = ClampInt(shadows, 0, 2);
}

void QualitySettings::SetShadowResolution(int32_t resolution)
{
    GetCurrentForWrite().shadowResolution = ClampInt(resolution, 0, 3);
}

void QualitySettings::SetShadowProjection(int32_t projection)
{
    GetCurrentForWrite().shadowProjection = ClampInt(projection, 0, 1);
}

void QualitySettings::SetShadowCascades(int32_t cascades)
{
    GetCurrentForWrite().shadowCascades = ClampOneTwoFour(cascades);
}

void QualitySettings::SetShadowDistance(float distance)
{
    GetCurrentForWrite().shadowDistance = std::max(distance, 0.0f);
}

void QualitySettings::SetShadowNearPlaneOffset(float offset)
{
    GetCurrentForWrite().shadowNearPlaneOffset = std::max(offset, 0.0f);
}

void QualitySettings::SetShadowCascade2Split(float split)
{
    GetCurrentForWrite().shadowCascade2Split = std::clamp(split, 0.0f, 1.0f);
}

void QualitySettings::SetShadowCascade4Split(const Vector3f& split)
{
    // Each component is limited to 0..1 on its own: (-0.5, 0.2, 1.5) becomes (0, 0.2, 1).
    GetCurrentForWrite().shadowCascade4Split =
        Vector3f(std::clamp(split.x, 0.0f, 1.0f), std::clamp(split.y, 0.0f, 1.0f), std::clamp(split.z, 0.0f, 1.0f));
}

void QualitySettings::SetSoftParticles(bool on)
{
    GetCurrentForWrite().softParticles = on;
}

void QualitySettings::SetSoftVegetation(bool on)
{
    GetCurrentForWrite().softVegetation = on;
}

void QualitySettings::SetRealtimeReflectionProbes(bool on)
{
    GetCurrentForWrite().realtimeReflectionProbes = on;
}

void QualitySettings::SetBillboardsFaceCameraPosition(bool on)
{
    GetCurrentForWrite().billboardsFaceCameraPosition = on;
}

void QualitySettings::SetAsyncUploadTimeSlice(int32_t milliseconds)
{
    // Kept within 1..33, so 0 becomes 1 and 50 becomes 33.
    GetCurrentForWrite().asyncUploadTimeSlice = ClampInt(milliseconds, 1, 33);
}

void QualitySettings::SetAsyncUploadBufferSize(int32_t megabytes)
{
    // Kept within 2..512, so 1 becomes 2 and 1000 becomes 512.
    GetCurrentForWrite().asyncUploadBufferSize = ClampInt(megabytes, 2, 512);
}

void QualitySettings::SetAntiAliasing(int32_t samples)
{
    QualitySetting& level = GetCurrentForWrite();
    if (level.antiAliasing == samples)
        return;
    level.antiAliasing = samples;
    // Rounds the raw count just stored: 3 samples become 2.
    CheckConsistency();
}

void QualitySettings::SetVSyncCount(int32_t count)
{
    QualitySetting& level = GetCurrentForWrite();
    if (level.vSyncCount == count)
        return;
    level.vSyncCount = count;
    CheckConsistency();
    // Comes after the clamp to 0..2, so the display is re-applied with a count in range. An
    // unchanged count returned earlier and skips this cost.
    DisplaySettingsChanged();
}

void QualitySettings::SetBlendWeights(int32_t weights)
{
    SetAndApply(&QualitySetting::blendWeights, weights);
}

void QualitySettings::SetMasterTextureLimit(int32_t limit)
{
    // The shared path clamps to 0..10, so a limit of 12 reaches the textures as 10.
    SetAndApply(&QualitySetting::textureQuality, limit);
}

void QualitySettings::SetAnisotropicFiltering(int32_t mode)
{
    SetAndApply(&QualitySetting::anisotropicTextures, mode);
}

void QualitySettings::SetLodBias(float bias)
{
    // A bias of 0 or less is raised to 0.01 before the level-of-detail manager gets it.
    SetAndApply(&QualitySetting::lodBias, bias);
}

void QualitySettings::SetMaximumLODLevel(int32_t level)
{
    // The level keeps the value clamped to 0..7, while in play mode the manager may get the higher
    // stripped maximum.
    SetAndApply(&QualitySetting::maximumLODLevel, level);
}

void QualitySettings::SetParticleRaycastBudget(int32_t budget)
{
    SetAndApply(&QualitySetting::particleRaycastBudget, budget);
}

QualitySettings* GetQualitySettings()
{
    return GetManagerOfClass<QualitySettings>(kQualitySettingsSlot);
}
