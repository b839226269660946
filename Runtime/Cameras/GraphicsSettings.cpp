/*
 * Keeps the project-wide rendering settings and passes changes on to the code that depends on
 * them. Class set-up empties the render manager, makes the halo list and hooks into the Direct3D 9
 * reset; clean-up undoes these steps in reverse order. Some setters act beyond their own field: a
 * new pipeline first has the managed side tidy up, and a changed light switch refreshes the
 * lights. SetCustomRenderPathShader stands apart from the class: a renderer such as the halo list
 * calls it to keep its material on the shader of a settings record.
 */
#include "Runtime/Cameras/GraphicsSettings.h"

#include "Runtime/Cameras/Halo.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

GraphicsSettings::GraphicsSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_AlwaysIncludedShaders(label), m_PreloadedShaders(label)
{
}

ORVEX_IMPLEMENT_CLASS(GraphicsSettings, 30, .initCallback = GraphicsSettings::InitializeClass,
                      .cleanupCallback = GraphicsSettings::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)

void GraphicsSettings::InitializeClass()
{
    GetRenderManager().Clear();
    CreateHaloList();
    // Before a Direct3D 9 reset releases its resources, the one-frame
    // renderers queued for every camera are dropped.
    GetDirect3D9BeforeResetCallbacks().Register(&ClearAllIntermediateRenderers);
}

void GraphicsSettings::CleanupClass()
{
    GetDirect3D9BeforeResetCallbacks().Unregister(&ClearAllIntermediateRenderers);
    // From here on GetHaloList answers null, so a halo that deactivates later only clears its own
    // handle.
    DestroyHaloList();
    GetRenderManager().Clear();
}

GraphicsSettings* GetGraphicsSettings()
{
    return GetManagerOfClass<GraphicsSettings>(kGraphicsSettingsSlot);
}

void GraphicsSettings::ResetFromContext()
{
    Super::ResetFromContext();
    // Relies on the record numbers running from 0 to 7 without gaps. Number 0 has no case in
    // GetBuiltinShaderSetting and reaches m_Deferred through the default; a record added after the
    // last needs a new bound here.
    for (int32_t type = kBuiltinShaderDeferredShading; type <= kBuiltinShaderLensFlare; ++type)
        GetBuiltinShaderSetting(type).m_Mode = 1;
    m_PreloadedShaders.clear();
    for (TierGraphicsSettings& tier : m_TierSettings)
        tier = TierGraphicsSettings();
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    m_LightsUseLinearIntensity = false;
    m_LightsUseColorTemperature = false;
}

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSetting(int32_t type)
{
    switch (type)
    {
    case kBuiltinShaderDeferredReflections:
        return m_DeferredReflections;
    case kBuiltinShaderLegacyDeferredLighting:
        return m_LegacyDeferred;
    case kBuiltinShaderScreenSpaceShadows:
        return m_ScreenSpaceShadows;
    case kBuiltinShaderDepthNormals:
        return m_DepthNormals;
    case kBuiltinShaderMotionVectors:
        return m_MotionVectors;
    case kBuiltinShaderLightHalo:
        return m_LightHalo;
    case kBuiltinShaderLensFlare:
        return m_LensFlare;
    default:
        return m_Deferred;
    }
}

void GraphicsSettings::SetRenderPipeline(const PPtr<Object>& asset)
{
    // The new asset is not compared with the current one, so setting the same pipeline again also
    // runs the clean-up.
    if (m_CustomRenderPipeline.Resolve() != nullptr && GetMonoManagerPtr() != nullptr)
    {
        ManagedMethodCall call = ManagedMethodCall::ForStaticMethod(
            "OrvexEngine.dll", "OrvexEngine.Experimental.Rendering", "RenderPipelineManager", "CleanupRenderPipeline");
        call.InvokeChecked();
    }
    // Stored after the managed call, so GetRenderPipeline still answers the old asset during the
    // clean-up.
    m_CustomRenderPipeline = PPtr<MonoBehaviour>::FromInstanceID(asset.GetInstanceID());
}

void GraphicsSettings::SetLightsUseLinearIntensity(bool on)
{
    if (on == m_LightsUseLinearIntensity)
        return;
    // Stored before the refresh, so a light that reads the switch while refreshing gets the new
    // value.
    m_LightsUseLinearIntensity = on;
    Light::RefreshAllLights();
}

void GraphicsSettings::SetLightsUseColorTemperature(bool on)
{
    if (on == m_LightsUseColorTemperature)
        return;
    m_LightsUseColorTemperature = on;
    Light::RefreshAllLights();
}

void GraphicsSettings::WarmUpPreloadedShaders()
{
    for (const PPtr<ShaderVariantCollection>& reference : m_PreloadedShaders)
        if (ShaderVariantCollection* collection = reference.Resolve())
            collection->WarmUp();
}

void SetCustomRenderPathShader(const PPtr<Object>& reference, Material*& slot, int32_t minPasses)
{
    Object* object = reference.Resolve();
    // The reference may name any kind of object, so the type test has to come before the
    // static_cast below.
    if (object == nullptr || !object->IsDerivedFrom(Shader::GetTypeStatic()))
        return;
    Shader* shader = static_cast<Shader*>(object);
    const RuntimeShader* runtime = shader->GetRuntimeShader();
    // The count is tested first because a shader without sub-shaders has no active one to ask. A
    // null runtime shader also ends in the error below.
    if (runtime != nullptr && runtime->GetSubShaderCount() > 0 &&
        runtime->GetActiveSubShader().GetPassCount() >= minPasses)
    {
        // A material that already has this shader is left untouched, which lets HaloList::Render
        // call this on each draw.
        if (slot == nullptr)
            slot = Material::CreateMaterial(shader, kHideAndDontSave);
        else if (slot->GetShader() != shader)
            slot->SetShader(shader);
        return;
    }
    ORVEX_REPORT(kLogModeError, shader->GetInstanceID(), "This custom render path shader needs to have at least %i passes.",
                 minPasses);
}
