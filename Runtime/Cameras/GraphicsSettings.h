#pragma once

// The project-wide rendering settings (manager table slot 6,
// "GraphicsSettings", persistent type id 30, class version 12): the shader of
// each built-in rendering feature, the always-included shaders, the shader
// variant collections warmed up at graphics start, the default sprite
// material, the render pipeline asset, the transparency sorting, one block per
// graphics tier and the two light-intensity switches.
//
// The light switches are stored only through their setters (or a read
// going the same way), so a change refreshes every light once; data of
// class version 10 or older has neither switch. SetCustomRenderPathShader
// keeps a feature's material in step with its built-in shader record.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"


// The shader of one rendering feature; mode 0 switches the feature off where
// it tests the mode.
struct BuiltinShaderSettings
{
    int32_t m_Mode = 1;
    PPtr<Shader> m_Shader;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Shader, "m_Shader");
    }
};

struct TierGraphicsSettings
{
    int32_t renderingPath = 0;
    int32_t hdrMode = 0;
    int32_t realtimeGICPUUsage = 0;
    bool useCascadedShadowMaps = false;
    bool useHDR = false;

    static const char* GetTypeString() { return "TierGraphicsSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderingPath, "renderingPath");
        transfer.Transfer(hdrMode, "hdrMode");
        transfer.Transfer(realtimeGICPUUsage, "realtimeGICPUUsage");
        transfer.Transfer(useCascadedShadowMaps, "useCascadedShadowMaps");
        transfer.Transfer(useHDR, "useHDR");
        transfer.Align();
    }
};

class Material;
class Shader;

// The records by number (script calls and GetBuiltinShaderSetting).
enum BuiltinShaderType
{
    kBuiltinShaderDeferredShading = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferredLighting = 2,
    kBuiltinShaderScreenSpaceShadows = 3,
    kBuiltinShaderDepthNormals = 4,
    kBuiltinShaderMotionVectors = 5,
    kBuiltinShaderLightHalo = 6,
    kBuiltinShaderLensFlare = 7,
};

class GraphicsSettings : public GlobalGameManager
{
    DECLARE_OBJECT_SERIALIZE()

public:
    enum
    {
        kTierCount = 3
    };

    GraphicsSettings(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(GraphicsSettings, GlobalGameManager)

    // Class start-up and shut-down: the render manager begins and ends each
    // object-model session with no cameras.
    static void InitializeClass();
    static void CleanupClass();

    // Every mode 1 (the shaders stay), no preloaded collections (the
    // always-included shaders stay), zero tiers, sort mode 0 along
    // (0, 0, 1), both light switches off without a refresh.
    void ResetFromContext() override;

    // Any number outside 0..7 answers m_Deferred.
    BuiltinShaderSettings& GetBuiltinShaderSetting(int32_t type);

    const PPtr<MonoBehaviour>& GetRenderPipeline() const { return m_CustomRenderPipeline; }
    // With a pipeline set now (resolving) and the scripting runtime up, the
    // managed side cleans up the old pipeline first.
    void SetRenderPipeline(const PPtr<Object>& asset);
    const PPtr<Material>& GetSpritesDefaultMaterial() const { return m_SpritesDefaultMaterial; }

    // A changed value refreshes every light.
    void SetLightsUseLinearIntensity(bool on);
    void SetLightsUseColorTemperature(bool on);

    // Each resolving collection of m_PreloadedShaders, in list order.
    void WarmUpPreloadedShaders();

    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_ScreenSpaceShadows;
    BuiltinShaderSettings m_LegacyDeferred;
    BuiltinShaderSettings m_MotionVectors;
    BuiltinShaderSettings m_DepthNormals;
    BuiltinShaderSettings m_LightHalo;
    BuiltinShaderSettings m_LensFlare;
    dynamic_array<PPtr<Shader>> m_AlwaysIncludedShaders;
    dynamic_array<PPtr<ShaderVariantCollection>> m_PreloadedShaders;
    PPtr<Material> m_SpritesDefaultMaterial;
    PPtr<MonoBehaviour> m_CustomRenderPipeline;
    TierGraphicsSettings m_TierSettings[kTierCount];
    int32_t m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    bool m_LightsUseLinearIntensity = false;
    bool m_LightsUseColorTemperature = false;
};

// The manager of slot 6, or null.
GraphicsSettings* GetGraphicsSettings();

// Fills `slot` with a material of the shader (hide flags 61) or gives the
// slot's material the shader, when the shader's active sub-shader has at
// least `minPasses` passes; otherwise logs "This custom render path shader
// needs to have at least %i passes." and leaves the slot. A null or
// unresolvable shader changes nothing.
void SetCustomRenderPathShader(const PPtr<Object>& shader, Material*& slot, int32_t minPasses);

template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(12);
    // Stored data of version 10 or older has no light switches.
    const bool withoutLightSwitches = TransferFunction::IsReading() && transfer.IsOldVersion(10);
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
    transfer.Transfer(m_ScreenSpaceShadows, "m_ScreenSpaceShadows");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_DepthNormals, "m_DepthNormals");
    transfer.Transfer(m_MotionVectors, "m_MotionVectors");
    transfer.Transfer(m_LightHalo, "m_LightHalo");
    transfer.Transfer(m_LensFlare, "m_LensFlare");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
    transfer.Transfer(m_SpritesDefaultMaterial, "m_SpritesDefaultMaterial");
    transfer.Transfer(m_CustomRenderPipeline, "m_CustomRenderPipeline");
    transfer.Transfer(m_TransparencySortMode, "m_TransparencySortMode");
    transfer.Transfer(m_TransparencySortAxis, "m_TransparencySortAxis");
    transfer.Transfer(m_TierSettings[0], "m_TierSettings_Tier1");
    transfer.Transfer(m_TierSettings[1], "m_TierSettings_Tier2");
    transfer.Transfer(m_TierSettings[2], "m_TierSettings_Tier3");
    // Read through the setters, so that a changed switch refreshes the
    // lights.
    bool linearIntensity = m_LightsUseLinearIntensity;
    bool colorTemperature = m_LightsUseColorTemperature;
    transfer.Transfer(linearIntensity, "m_LightsUseLinearIntensity");
    transfer.Transfer(colorTemperature, "m_LightsUseColorTemperature");
    if constexpr (TransferFunction::IsReading())
    {
        SetLightsUseLinearIntensity(linearIntensity);
        SetLightsUseColorTemperature(colorTemperature);
        if (withoutLightSwitches)
        {
            m_LightsUseLinearIntensity = false;
            m_LightsUseColorTemperature = false;
        }
    }
}
