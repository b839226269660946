// The internal calls of OrvexEngine.QualitySettings (group kCallsGraphics,
// static): the current level index, choosing a level (clamped and stored in
// the "OrvexGraphicsQuality" preference by the settings), stepping up and
// down, the level names, and the properties of the current level, each
// getter reading the level and each setter calling the settings' setter of
// the same name (clamps and side effects there); the pixel-light count pair
// is the one the Light calls share (LightBindings.cpp). Without quality settings
// the getters answer the defaults of a level and the setters do nothing.
// Beside the levels: the device's most buffered frames (kept in -1..10) and
// the colour space, active and desired alike in a player.
// Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/Internal/PixelLightCount.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/Renderers/QualitySettings.h"

namespace
{
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

const QualitySetting& Current()
{
    static const QualitySetting kDefault;
    const QualitySettings* settings = GetQualitySettings();
    return settings != nullptr ? settings->GetCurrent() : kDefault;
}

int32_t GetQualityLevel()
{
    const QualitySettings* settings = GetQualitySettings();
    return settings != nullptr ? settings->GetQualityLevel() : 0;
}

void SetQualityLevel(int32_t index, bool applyExpensiveChanges)
{
    if (QualitySettings* settings = GetQualitySettings())
        settings->SetQualityLevel(index, applyExpensiveChanges);
}

void IncreaseLevel(bool applyExpensiveChanges)
{
    if (QualitySettings* settings = GetQualitySettings())
        settings->IncreaseLevel(applyExpensiveChanges);
}

void DecreaseLevel(bool applyExpensiveChanges)
{
    if (QualitySettings* settings = GetQualitySettings())
        settings->DecreaseLevel(applyExpensiveChanges);
}

MonoArray* GetNames()
{
    const QualitySettings* settings = GetQualitySettings();
    dynamic_array<CoreString> names(kMemTempAlloc);
    if (settings != nullptr)
        names = settings->GetNames();
    return Bindings::NewStringArray(names);
}

// A property of the current level: the getter reads the field, the setter
// calls the settings' setter.
template<class T, T QualitySetting::*Field>
T Get()
{
    return Current().*Field;
}

template<class T, void (QualitySettings::*Setter)(T)>
void Set(T value)
{
    if (QualitySettings* settings = GetQualitySettings())
        (settings->*Setter)(value);
}

void GetShadowCascade4Split(Vector3f* value)
{
    Bindings::WriteStruct(Current().shadowCascade4Split, value);
}

void SetShadowCascade4Split(const Vector3f* value)
{
    if (QualitySettings* settings = GetQualitySettings())
        settings->SetShadowCascade4Split(Bindings::ReadStruct(value));
}

// The device's most buffered frames; the setter keeps -1..10.
int32_t GetMaxQueuedFrames()
{
    const GfxDevice* device = GetGfxDevicePointer();
    return device != nullptr ? device->GetMaxBufferedFrames() : 1;
}

void SetMaxQueuedFrames(int32_t count)
{
    const int32_t clamped = count < -1 ? -1 : (count > 10 ? 10 : count);
    if (GfxDevice* device = GetGfxDevicePointer())
        device->SetMaxBufferedFrames(clamped);
}

// A player answers its settings' one colour space for both (uninitialised,
// -1, without player settings).
int32_t GetColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr ? settings->m_ActiveColorSpace : -1;
}

#define ORVEX_QUALITY_PROPERTY(NAME, TYPE, FIELD, SETTER)                                                              \
    {"get_" NAME, BindingFunction(&Get<TYPE, &QualitySetting::FIELD>)},                                                \
        {"set_" NAME, BindingFunction(&Set<TYPE, &QualitySettings::SETTER>)}

void RegisterQualitySettingsBindings()
{
    const BindingEntry entries[] = {
        {"GetQualityLevel", BindingFunction(&GetQualityLevel)},
        {"SetQualityLevel", BindingFunction(&SetQualityLevel)},
        {"IncreaseLevel", BindingFunction(&IncreaseLevel)},
        {"DecreaseLevel", BindingFunction(&DecreaseLevel)},
        {"get_names", BindingFunction(&GetNames)},
        {"get_maxQueuedFrames", BindingFunction(&GetMaxQueuedFrames)},
        {"set_maxQueuedFrames", BindingFunction(&SetMaxQueuedFrames)},
        {"get_activeColorSpace", BindingFunction(&GetColorSpace)},
        {"get_desiredColorSpace", BindingFunction(&GetColorSpace)},
        {"get_pixelLightCount", BindingFunction(&Bindings::GetPixelLightCount)},
        {"set_pixelLightCount", BindingFunction(&Bindings::SetPixelLightCount)},
        ORVEX_QUALITY_PROPERTY("shadows", int32_t, shadows, SetShadows),
        ORVEX_QUALITY_PROPERTY("shadowResolution", int32_t, shadowResolution, SetShadowResolution),
        ORVEX_QUALITY_PROPERTY("shadowProjection", int32_t, shadowProjection, SetShadowProjection),
        ORVEX_QUALITY_PROPERTY("shadowCascades", int32_t, shadowCascades, SetShadowCascades),
        ORVEX_QUALITY_PROPERTY("shadowDistance", float, shadowDistance, SetShadowDistance),
        ORVEX_QUALITY_PROPERTY("shadowNearPlaneOffset", float, shadowNearPlaneOffset, SetShadowNearPlaneOffset),
        ORVEX_QUALITY_PROPERTY("shadowCascade2Split", float, shadowCascade2Split, SetShadowCascade2Split),
        {"INTERNAL_get_shadowCascade4Split", BindingFunction(&GetShadowCascade4Split)},
        {"INTERNAL_set_shadowCascade4Split", BindingFunction(&SetShadowCascade4Split)},
        ORVEX_QUALITY_PROPERTY("blendWeights", int32_t, blendWeights, SetBlendWeights),
        ORVEX_QUALITY_PROPERTY("masterTextureLimit", int32_t, textureQuality, SetMasterTextureLimit),
        ORVEX_QUALITY_PROPERTY("anisotropicFiltering", int32_t, anisotropicTextures, SetAnisotropicFiltering),
        ORVEX_QUALITY_PROPERTY("antiAliasing", int32_t, antiAliasing, SetAntiAliasing),
        ORVEX_QUALITY_PROPERTY("vSyncCount", int32_t, vSyncCount, SetVSyncCount),
        ORVEX_QUALITY_PROPERTY("lodBias", float, lodBias, SetLodBias),
        ORVEX_QUALITY_PROPERTY("maximumLODLevel", int32_t, maximumLODLevel, SetMaximumLODLevel),
        ORVEX_QUALITY_PROPERTY("particleRaycastBudget", int32_t, particleRaycastBudget, SetParticleRaycastBudget),
        ORVEX_QUALITY_PROPERTY("asyncUploadTimeSlice", int32_t, asyncUploadTimeSlice, SetAsyncUploadTimeSlice),
        ORVEX_QUALITY_PROPERTY("asyncUploadBufferSize", int32_t, asyncUploadBufferSize, SetAsyncUploadBufferSize),
        ORVEX_QUALITY_PROPERTY("softParticles", bool, softParticles, SetSoftParticles),
        ORVEX_QUALITY_PROPERTY("softVegetation", bool, softVegetation, SetSoftVegetation),
        ORVEX_QUALITY_PROPERTY("realtimeReflectionProbes", bool, realtimeReflectionProbes, SetRealtimeReflectionProbes),
        ORVEX_QUALITY_PROPERTY("billboardsFaceCameraPosition", bool, billboardsFaceCameraPosition,
                               SetBillboardsFaceCameraPosition),
    };
    RegisterBindings("OrvexEngine.QualitySettings", entries);
}
#undef ORVEX_QUALITY_PROPERTY

const CoreInternalCallRegistration s_QualitySettings(kCallsGraphics, RegisterQualitySettingsBindings,
                                                     "QualitySettings");
} // namespace
