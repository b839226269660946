#pragma once

// The game's quality levels and the index of the current one (manager table
// slot 11, "QualitySettings", persistent type id 47, class version 5). So far
// the stored layout and its reset values only: the six default levels
// ("Fastest" to "Fantastic") and level 5 as the current one. Applying a
// level, its setters, the consistency check and the reads of older layouts
// come with the rendering code that reads the levels.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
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
        transfer.Transfer(vSyncCount, "vSyncCount");
        transfer.Transfer(lodBias, "lodBias");
        transfer.Transfer(maximumLODLevel, "maximumLODLevel");
        transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
        transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice");
        transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize");
        transfer.Align();
    }
};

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

    dynamic_array<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
    int32_t m_CurrentQuality = 5;
};

// The manager of slot 11, or null.
QualitySettings* GetQualitySettings();

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}
