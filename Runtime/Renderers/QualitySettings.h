#pragma once

// The game's quality levels and the index of the current one (manager table
// slot 11, "QualitySettings", persistent type id 47, class version 5). Each
// level (QualitySetting) bundles rendering limits that rendering code reads
// from the current level directly; changing the level or a value pushes the
// values that live elsewhere (the texture mip limit and anisotropic mode,
// the global level-of-detail manager's bias and maximum level) and, for
// anti-aliasing and vertical sync, re-applies the screen resolution so that
// the back buffer is recreated. The chosen level is kept in the player
// preference "OrvexGraphicsQuality".
//
// Older stored forms (type-tree-matching read): a level of version 1 has
// the bool "syncToVBL" in place of vSyncCount; version 4 and older keep the
// current level in "m_DefaultStandaloneQuality" (3 when absent) and, with
// six levels, get the default names; version 3 and older store the levels
// as six fields "Fastest" .. "Fantastic", each read over its default level
// (version 2 and older: shadowProjection 0). Out-of-range values are clamped
// by CheckConsistency; an empty list gets one copy of the "Good" level.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/HookMembers.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

// One quality level ("QualitySetting", version 2).
struct QualitySetting
{
    CoreString name = "Fastest";
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 3.0f;
    float shadowCascade2Split = 0.33333334f;
    Vector3f shadowCascade4Split = Vector3f(0.06666667f, 0.2f, 0.46666667f);
    int32_t blendWeights = 1;
    int32_t textureQuality = 1;
    int32_t anisotropicTextures = 0;
    int32_t antiAliasing = 0;
    int32_t vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;
    int32_t asyncUploadTimeSlice = 2;
    int32_t asyncUploadBufferSize = 4;

    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(name, "name");
        transfer.Transfer(pixelLightCount, "pixelLightCount");
        transfer.Transfer(shadows, "shadows");
        transfer.Transfer(shadowResolution, "shadowResolution");
        transfer.Transfer(shadowProjection, "shadowProjection");
        transfer.Transfer(shadowCascades, "shadowCascades");
        transfer.Transfer(shadowDistance, "shadowDistance");
        transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset");
        transfer.Transfer(shadowCascade2Split, "shadowCascade2Split");
        transfer.Transfer(shadowCascade4Split, "shadowCascade4Split");
        transfer.Transfer(blendWeights, "blendWeights");
        transfer.Transfer(textureQuality, "textureQuality");
        transfer.Transfer(anisotropicTextures, "anisotropicTextures");
        transfer.Transfer(antiAliasing, "antiAliasing");
        transfer.Transfer(softParticles, "softParticles");
        transfer.Transfer(softVegetation, "softVegetation", kMetaHideInEditor);
        transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes");
        transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition");
        transfer.Align();
        bool fromSyncToVBL = false;
        if constexpr (TransferFunction::IsMatchingReader())
            fromSyncToVBL = transfer.IsOldVersion(1);
        if (fromSyncToVBL)
        {
            bool syncToVBL = false;
            transfer.Transfer(syncToVBL, "syncToVBL");
            vSyncCount = syncToVBL ? 1 : 0;
        }
        else
            transfer.Transfer(vSyncCount, "vSyncCount");
        transfer.Transfer(lodBias, "lodBias");
        transfer.Transfer(maximumLODLevel, "maximumLODLevel");
        transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
        transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice");
        transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize");
        transfer.Align();
    }
};

// What the quality settings ask of the layers above the renderers (the
// player preferences and the screen manager); filled by the platform's
// start-up steps. Every entry may be null: no stored preference, nothing
// re-applied.
struct QualitySettingsServices
{
    bool (*tryGetIntPreference)(const char* key, int32_t& value) = nullptr;
    void (*setIntPreference)(const char* key, int32_t value) = nullptr;
    // Re-applies the pending or current resolution, full-screen mode and
    // refresh rate (the back buffer is recreated).
    void (*reapplyResolution)() = nullptr;
};
// Null restores the defaults.
void SetQualitySettingsServices(const QualitySettingsServices* services);
const QualitySettingsServices& GetQualitySettingsServices();
ORVEX_HOOK_PROVIDERS(QualitySettingsServices, "the shell's start-up steps (orvex_platform)")
ORVEX_HOOK_MEMBERS(QualitySettingsServices, tryGetIntPreference, setIntPreference, reapplyResolution)

inline constexpr char kGraphicsQualityPreference[] = "OrvexGraphicsQuality";

class QualitySettings : public GlobalGameManager
{
    DECLARE_OBJECT_SERIALIZE()

public:
    QualitySettings(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(QualitySettings, GlobalGameManager)

    // The six default levels, level 5 current, no stripped LOD level.
    void Reset() override;
    // Replaces the levels by the six defaults.
    void MakeDefaultLevels();
    // The clamps of every level and of the current index; an empty list gets
    // one "Good" level.
    void CheckConsistency() override;
    // The stored preference (else the loaded index), clamped, then the
    // immediate settings.
    void AwakeAfterLoad(int32_t awakeMode) override;

    // The current level (a default level while the list is empty or the
    // index is out of range, before the consistency check).
    const QualitySetting& GetCurrent() const;
    int32_t GetQualityLevel() const { return m_CurrentQuality; }
    dynamic_array<CoreString> GetNames() const;
    // Clamped into the levels; stores the preference, then ApplySettings.
    void SetQualityLevel(int32_t index, bool applyExpensiveChanges);
    void IncreaseLevel(bool applyExpensiveChanges) { SetQualityLevel(m_CurrentQuality + 1, applyExpensiveChanges); }
    void DecreaseLevel(bool applyExpensiveChanges) { SetQualityLevel(m_CurrentQuality - 1, applyExpensiveChanges); }
    // The immediate settings of the current level and, with
    // applyExpensiveChanges, the resolution re-apply when anti-aliasing or
    // vertical sync differ from level `previousIndex` (-1: none to compare).
    void ApplySettings(int32_t previousIndex, bool applyExpensiveChanges);
    // Texture anisotropy and mip limit, level-of-detail bias and maximum level.
    void ApplyImmediateSettings();

    float GetShadowDistance() const { return GetCurrent().shadowDistance; }

    // Setters of the current level.
    void SetPixelLightCount(int32_t count);
    void SetShadows(int32_t shadows);
    void SetShadowResolution(int32_t resolution);
    void SetShadowProjection(int32_t projection);
    void SetShadowCascades(int32_t cascades);
    void SetShadowDistance(float distance);
    void SetShadowNearPlaneOffset(float offset);
    void SetShadowCascade2Split(float split);
    void SetShadowCascade4Split(const Vector3f& split);
    void SetSoftParticles(bool on);
    void SetSoftVegetation(bool on);
    void SetRealtimeReflectionProbes(bool on);
    void SetBillboardsFaceCameraPosition(bool on);
    void SetAsyncUploadTimeSlice(int32_t milliseconds);
    void SetAsyncUploadBufferSize(int32_t megabytes);
    void SetAntiAliasing(int32_t samples);
    void SetVSyncCount(int32_t count);
    void SetBlendWeights(int32_t weights);
    void SetMasterTextureLimit(int32_t limit);
    void SetAnisotropicFiltering(int32_t mode);
    void SetLodBias(float bias);
    void SetMaximumLODLevel(int32_t level);
    void SetParticleRaycastBudget(int32_t budget);

    dynamic_array<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
    int32_t m_CurrentQuality = 5;

private:
    QualitySetting& GetCurrentForWrite();
    // The re-apply of the resolution and the VR module's notice.
    void DisplaySettingsChanged();
    template<class T>
    void SetAndApply(T QualitySetting::*field, T value);
};

// The manager of slot 11, or null.
QualitySettings* GetQualitySettings();
// Default level `index` (0 "Fastest" .. 5 "Fantastic", clamped).
QualitySetting MakeDefaultQualityLevel(int32_t index);

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    if constexpr (TransferFunction::IsMatchingReader())
    {
        if (transfer.IsOldVersion(4))
        {
            int32_t standalone = 3;
            transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
            m_CurrentQuality = standalone;
            if (transfer.IsOldVersion(3))
            {
                static const char* const kNames[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
                dynamic_array<QualitySetting> levels(m_QualitySettings.get_label());
                for (int32_t i = 0; i < 6; ++i)
                {
                    QualitySetting level = MakeDefaultQualityLevel(i);
                    transfer.Transfer(level, kNames[i]);
                    if (transfer.IsOldVersion(2))
                        level.shadowProjection = 0;
                    levels.push_back(level);
                }
                m_QualitySettings = levels;
            }
            else
                transfer.Transfer(m_QualitySettings, "m_QualitySettings");
            if (m_QualitySettings.size() == 6)
                for (int32_t i = 0; i < 6; ++i)
                    m_QualitySettings[uint32_t(i)].name = MakeDefaultQualityLevel(i).name;
            transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
            return;
        }
    }
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}
