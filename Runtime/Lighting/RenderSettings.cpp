/*
 * Keeps a scene's fog, ambient, reflection, halo and flare settings and pushes them to what
 * rendering reads: the current device's built-in vectors, global shader properties, fog keywords,
 * the reflection probes and the lights. Most setters store a value and at once rerun the push that
 * depends on it; ApplySettings does the wider push after a load or a change of active scene.
 * Ambient light has two outputs, a probe rebuilt by UpdateAmbientProbeForRendering and colour
 * vectors written by SetupAmbient, which no setter calls. Files pass through Transfer, which
 * upgrades old data and then bounds it in CheckConsistency.
 */
#include "Runtime/Lighting/RenderSettings.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/FloatMinMax.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/CustomRenderTextureSetup.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/ObjectModel/Interfaces/GIModuleInterface.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Serialization/Transfer/SphericalHarmonicsSerializeTraits.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/BuiltinTextures.h"

namespace
{
// Fog off: distances far beyond any camera's reach.
constexpr float kFogOffStart = 10000.0f;
constexpr float kFogOffEnd = 20000.0f;
// 1 / sqrt(ln 2) and 1 / ln 2, the exponential fog factors.
constexpr float kInvSqrtLn2 = 1.2011224031448364f;
constexpr float kInvLn2 = 1.4426950216293335f;
// ApplyFog treats a linear fog range of this size or smaller as empty, to avoid dividing by almost
// zero.
constexpr float kMinLinearFogRange = 0.0001f;
// The gap CheckConsistency keeps between fog start and end, well above kMinLinearFogRange, so at
// ordinary distances a checked range is never taken as empty.
constexpr float kLinearFogMinSpan = 0.01f;
// The largest difference per coefficient at which SetAmbientProbe still takes two probes as equal.
constexpr float kAmbientProbeTolerance = 0.00001f;

void WriteBuiltinVector(const char* name, const Vector4f& value)
{
    GfxDevice* device = GetGfxDevicePointer();
    int32_t index = -1;
    // The write is dropped without a message when there is no device, the name is unknown or the
    // index falls outside the table. Starting at -1 also rejects a lookup that leaves the index
    // untouched.
    if (device == nullptr || !FindBuiltinVectorParam(name, index) || index < 0 || index >= kBuiltinVectorCount)
        return;
    device->GetBuiltinParamValues().vectors[index] = value;
}

Vector4f Splat(float value)
{
    return Vector4f(value, value, value, value);
}

Vector4f ToVector(const ColorRGBAf& color)
{
    return Vector4f(color.r, color.g, color.b, color.a);
}

// a - b in all four channels, computed in double precision.
ColorRGBAf Difference(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(float(double(a.r) - double(b.r)), float(double(a.g) - double(b.g)),
                      float(double(a.b) - double(b.b)), float(double(a.a) - double(b.a)));
}
void SetGlobalTexture(const char* name, const Texture* texture)
{
    // Null leaves the texture set earlier in place; it does not clear the property.
    if (texture != nullptr)
        Shader::SetGlobalTexture(FastPropertyName(name).index, texture->GetTextureID(), texture->GetDimension());
}

void SetGlobalVector(const char* name, const Vector4f& value)
{
    Shader::SetGlobalVector(FastPropertyName(name).index, value);
}

// The light values a pass sees when no light sets them.
void SetDefaultLightValues()
{
    if (ShadingContext::GetGlobal() == nullptr)
        return;
    SetGlobalTexture("_LightTextureB0", GetAttenuationTexture());
    SetGlobalTexture("_LightTexture0", GetWhiteTexture());
    SetGlobalTexture("_ShadowMapTexture", GetWhiteTexture());
    Shader::SetGlobalFloat(FastPropertyName("_LightAsQuad").index, 0.0f);
    // w is 1 for a position and 0 for a direction, so a translation moves the first and not the
    // second.
    SetGlobalVector("_LightPos", Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    SetGlobalVector("_LightDir", Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    // Black, so a shader that multiplies by the light colour adds nothing when no light is set.
    SetGlobalVector("_LightColor", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    SetGlobalVector("orvex_Lightmap_HDR", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    SetGlobalVector("orvex_DynamicLightmap_HDR", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

// The built-in resource's instance id (loaded first when asked), 0 when the
// player has none.
int32_t BuiltinResourceID(const RuntimeTypeRecord& type, const char* name, bool load)
{
    return FindBuiltinResourceInstanceID(&type, name, load);
}

// Reset looks this name up without loading it and ApplySettings loads it on demand, so both must
// use the same name.
constexpr char kDefaultSpotCookie[] = "Soft.psd";

// Alpha is scaled with the other channels: an opaque colour at factor 0.5 ends with alpha 0.5.
ColorRGBAf Scaled(const ColorRGBAf& color, float factor)
{
    const double f = factor;
    return ColorRGBAf(float(color.r * f), float(color.g * f), float(color.b * f), float(color.a * f));
}
} // namespace

ORVEX_IMPLEMENT_CLASS(RenderSettings, 104, .initCallback = RenderSettings::InitializeClass,
                      .cleanupCallback = RenderSettings::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

RenderSettings::RenderSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
    m_AmbientProbe.SetZero();
    // These colours are repeated in Reset; change both places together, or a new object and a
    // reset one will differ.
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
}

void RenderSettings::InitializeClass()
{
    // Data stored under the first name is read by Transfer under the second, so the names here
    // must match the strings used there.
    RegisterSerializedFieldRename("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterSerializedFieldRename("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    GetLightManager();
    CreateReflectionProbes();
    CreateLightProbeProxyVolumeManager();
    CallbackArray<int32_t, int32_t>& changed = GetGlobalCallbacks().activeSceneChanged;
    // The check keeps a repeated initialization from registering the same handler twice, which
    // would run it twice per scene change.
    if (!changed.IsRegistered(&ReflectionProbes::OnActiveSceneChanged))
        changed.Register(&ReflectionProbes::OnActiveSceneChanged);
    CreateCustomRenderTextureManager();
    if (!changed.IsRegistered(&RenderSettings::OnActiveSceneChanged))
        changed.Register(&RenderSettings::OnActiveSceneChanged);
}

// The handlers are unregistered only after the first two destroy calls, so no scene change may
// fire in between; the probe handler would still run.
void RenderSettings::CleanupClass()
{
    DestroyReflectionProbes();
    DestroyLightProbeProxyVolumeManager();
    CallbackArray<int32_t, int32_t>& changed = GetGlobalCallbacks().activeSceneChanged;
    changed.Unregister(&ReflectionProbes::OnActiveSceneChanged);
    changed.Unregister(&RenderSettings::OnActiveSceneChanged);
    DestroyCustomRenderTextureManager();
}

// Neither scene id is used. The settings found in the manager slot at that moment are applied, so
// the slot must already hold the new scene's object; an empty slot does nothing.
void RenderSettings::OnActiveSceneChanged(int32_t, int32_t)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->ApplySettings();
}

void RenderSettings::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // The pushed state is global, so only the object in the manager slot may write it. Settings
    // loaded for another scene stay passive until OnActiveSceneChanged finds them in the slot.
    if (awakeMode == 0 && GetManagerFromTable(kRenderSettingsSlot) == this)
        ApplySettings();
}

// The order of the calls and the Align positions fix the layout of binary data, so moving a field
// breaks existing files unless the version is raised and an upgrade step added. The upgrade steps
// work on fields already read, so they have to follow all the plain transfers.
template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    transfer.Transfer(m_Fog, "m_Fog");
    // Pads after the single bool, so the colour that follows starts on an aligned offset.
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor");
    transfer.Transfer(m_FogMode, "m_FogMode");
    transfer.Transfer(m_FogDensity, "m_FogDensity");
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart");
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd");
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(m_SubtractiveShadowColor, "m_SubtractiveShadowColor");
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial");
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection");
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection");
    transfer.Transfer(m_Sun, "m_Sun");
    transfer.Transfer(m_IndirectSpecularColor, "m_IndirectSpecularColor");
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsOldVersion(1))
        {
            // The old data has one ambient colour. It is copied to all three fields and the mode
            // set to flat, which gives the same uniform light.
            ColorRGBAf ambient = m_AmbientSkyColor;
            transfer.Transfer(ambient, "m_AmbientLight");
            m_AmbientSkyColor = ambient;
            m_AmbientEquatorColor = ambient;
            m_AmbientGroundColor = ambient;
            m_AmbientMode = kAmbientFlat;
        }
        // Flat mode now reads the sky colour, while this data kept its flat colour in the equator
        // field.
        if (transfer.IsOldVersion(4) && m_AmbientMode == kAmbientFlat)
            m_AmbientSkyColor = m_AmbientEquatorColor;
        if (transfer.IsOldVersion(5))
        {
            // UpdateAmbientProbeForRendering converts the intensity from gamma to linear, so a
            // value stored as linear is turned to gamma here and comes back unchanged there.
            if (m_AmbientMode != kAmbientGradient && GetActiveColorSpace() == kLinearColorSpace)
                m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
            // Outside the condition above: the reflection intensity is converted in every ambient
            // mode and colour space.
            m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
        }
        if (transfer.IsOldVersion(6))
        {
            // The colour modes no longer apply the intensity when the probe is built, so it is
            // multiplied into the colours once: 0.2 at intensity 1.5 becomes 0.3. The intensity
            // itself stays, for the skybox mode.
            m_AmbientSkyColor = Scaled(m_AmbientSkyColor, m_AmbientIntensity);
            m_AmbientEquatorColor = Scaled(m_AmbientEquatorColor, m_AmbientIntensity);
            m_AmbientGroundColor = Scaled(m_AmbientGroundColor, m_AmbientIntensity);
        }
        if (transfer.IsOldVersion(7))
            transfer.Transfer(m_SubtractiveShadowColor, "m_MixedShadowColor");
        // Comes last so that upgraded values are bounded too. It runs only on reading; writing
        // stores the fields as they are.
        CheckConsistency();
    }
}

// Only fields change; nothing is pushed until ApplySettings or a setter runs. The skybox material,
// the ambient probe, the generated reflection and the sun are not reset here.
void RenderSettings::Reset()
{
    Super::Reset();
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = kFogExponentialSquared;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    m_CustomReflection = PPtr<Cubemap>();
    m_HaloTexture = PPtr<Texture2D>();
    // The lookup does not load the texture. If the reference does not resolve later, ApplySettings
    // asks again with loading on.
    m_SpotCookie = PPtr<Texture2D>::FromInstanceID(
        BuiltinResourceID(Texture2D::GetTypeStatic(), kDefaultSpotCookie, false));
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // MaxNumber takes the bound for a NaN, which std::clamp would keep.
    m_FogDensity = MinNumber(MaxNumber(m_FogDensity, 0.0f), 1.0f);
    m_HaloStrength = MinNumber(MaxNumber(m_HaloStrength, 0.0f), 1.0f);
    m_DefaultReflectionResolution = std::max(m_DefaultReflectionResolution, 2);
    // The start wins and the end moves: start 300 with end 100 gives end 300.01.
    if (m_LinearFogStart + kLinearFogMinSpan > m_LinearFogEnd)
        m_LinearFogEnd = m_LinearFogStart + kLinearFogMinSpan;
    // Integers have no NaN, so std::clamp is enough here: 0 becomes 1 and 9 becomes 5.
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

// Pushes the settings to the global state, but leaves out the ambient colour vectors, which
// SetupAmbient writes.
void RenderSettings::ApplySettings()
{
    SetDefaultLightValues();
    // A cookie that resolves is kept. An id of 0 means the player has no such resource, and the
    // field then stays as it was.
    if (m_SpotCookie.Resolve() == nullptr)
        if (const int32_t cookie = BuiltinResourceID(Texture2D::GetTypeStatic(), kDefaultSpotCookie, true))
            m_SpotCookie = PPtr<Texture2D>::FromInstanceID(cookie);
    UpdateAmbientProbeForRendering();
    ApplyFog();
    if (ShadingContext::GetGlobal() != nullptr)
    {
        const Texture2D* halo = m_HaloTexture.Resolve();
        SetGlobalTexture("_HaloFalloff", halo != nullptr ? halo : GetHaloTexture());
    }
    RefreshLightHalos();
    RefreshLightFlares();
    PushDefaultReflection();
    UpdateIndirectSpecularColor();
}

void RenderSettings::PushDefaultReflection() const
{
    ReflectionProbes* probes = GetReflectionProbes();
    if (probes == nullptr)
        return;
    // Mode 0 takes the reflection generated from the skybox, any other value the custom cubemap. A
    // reference that does not resolve is passed on as null.
    Texture* texture = m_DefaultReflectionMode != 0 ? static_cast<Texture*>(m_CustomReflection.Resolve())
                                                    : static_cast<Texture*>(m_GeneratedSkyboxReflection.Resolve());
    probes->SetDefaultReflection(texture, m_ReflectionIntensity);
}

void RenderSettings::SetSkyboxMaterial(Material* material)
{
    m_SkyboxMaterial = material;
    // Without a skybox the reflection generated from it is out of date, so it is dropped and the
    // probes are told. Mode 1 uses the custom cubemap and needs neither step.
    if (m_SkyboxMaterial.Resolve() == nullptr && m_DefaultReflectionMode != 1)
    {
        if (m_GeneratedSkyboxReflection.Resolve() != nullptr)
            m_GeneratedSkyboxReflection = PPtr<Cubemap>();
        PushDefaultReflection();
    }
    UpdateIndirectSpecularColor();
}

// In skybox mode with a material, projects the skybox into a new ambient probe and hands it to
// SetAmbientProbe, which refreshes the dependent values itself. Without a GI module, or when the
// projection fails, the previous probe stays. Every other case just rebuilds the rendering probe
// from the current fields.
void RenderSettings::UpdateAmbientFromSkybox()
{
    Material* skybox = GetSkyboxMaterial();
    GIModuleInterface* gi = GetGIModuleInterface();
    if (m_AmbientMode == kAmbientSkybox && skybox != nullptr)
    {
        SphericalHarmonicsL2 probe;
        probe.SetZero();
        if (gi != nullptr && gi->ProjectSkyboxToSphericalHarmonics(*skybox, 64, probe))
            SetAmbientProbe(probe);
        return;
    }
    UpdateAmbientProbeForRendering();
}

void RenderSettings::SetDefaultReflectionMode(int32_t mode)
{
    m_DefaultReflectionMode = mode;
    PushDefaultReflection();
}

// In mode 0 the push still sends the generated reflection; the cubemap is kept until the mode
// changes.
void RenderSettings::SetCustomReflection(Cubemap* cubemap)
{
    m_CustomReflection = cubemap;
    PushDefaultReflection();
}

// Like the other fog setters, reruns all of ApplyFog, because the values depend on each other: the
// linear parameters need both start and end, and the mode picks the keyword.
void RenderSettings::SetFogEnabled(bool enabled)
{
    m_Fog = enabled;
    ApplyFog();
}

void RenderSettings::SetFogMode(int32_t mode)
{
    m_FogMode = mode;
    ApplyFog();
}

void RenderSettings::SetFogColor(const ColorRGBAf& color)
{
    m_FogColor = color;
    ApplyFog();
}

void RenderSettings::SetFogDensity(float density)
{
    m_FogDensity = density;
    ApplyFog();
}

void RenderSettings::SetLinearFogStart(float start)
{
    m_LinearFogStart = start;
    ApplyFog();
}

void RenderSettings::SetLinearFogEnd(float end)
{
    m_LinearFogEnd = end;
    ApplyFog();
}

void RenderSettings::ApplyFog() const
{
    const int32_t mode = m_Fog ? m_FogMode : kFogOff;
    float start = kFogOffStart;
    float end = kFogOffEnd;
    float density = 0.0f;
    Vector4f params(0.0f, 0.0f, 0.0f, 0.0f);
    if (mode != kFogOff)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        // The factors allow for a base 2 exponential: 2^-(y * d) equals e^-(density * d), and
        // 2^-((x * d)^2) equals e^-((density * d)^2).
        params.x = density * kInvSqrtLn2;
        params.y = density * kInvLn2;
        if (mode == kFogLinear)
        {
            const float range = end - start;
            // The setters store start and end without ordering them, so the range can be zero or
            // negative. An empty range gives 0 instead of a division by zero; a negative one keeps
            // its sign.
            const float inverse = std::fabs(range) > kMinLinearFogRange ? 1.0f / range : 0.0f;
            // With these, d * z + w falls from 1 at the start to 0 at the end. For start 0 and end
            // 300, z is -1/300 and w is 1, so distance 150 gives 0.5.
            params.z = -inverse;
            params.w = end * inverse;
        }
    }
    WriteBuiltinVector("orvex_FogStart", Splat(start));
    WriteBuiltinVector("orvex_FogEnd", Splat(end));
    WriteBuiltinVector("orvex_FogDensity", Splat(density));
    WriteBuiltinVector("orvex_FogParams", params);
    // Converted on the way out only; the field keeps the colour as it was set.
    WriteBuiltinVector("orvex_FogColor", ToVector(LinearColorFromGammaIfNeeded(m_FogColor)));

    ShadingContext* context = ShadingContext::GetGlobal();
    if (context == nullptr)
        return;
    // All three go off first, so at most one is on afterwards. A mode that matches none of the
    // cases leaves them all off.
    context->keywords.Disable(kKeywordFogLinear);
    context->keywords.Disable(kKeywordFogExp);
    context->keywords.Disable(kKeywordFogExp2);
    if (mode == kFogLinear)
        context->keywords.Enable(kKeywordFogLinear);
    else if (mode == kFogExponential)
        context->keywords.Enable(kKeywordFogExp);
    else if (mode == kFogExponentialSquared)
        context->keywords.Enable(kKeywordFogExp2);
}

// m_AmbientProbe is left alone, so going back to the skybox or custom mode finds it again.
void RenderSettings::SetAmbientMode(int32_t mode)
{
    m_AmbientMode = mode;
    UpdateAmbientProbeForRendering();
}

void RenderSettings::SetAmbientSkyColor(const ColorRGBAf& color)
{
    m_AmbientSkyColor = color;
    UpdateAmbientProbeForRendering();
}

void RenderSettings::SetAmbientEquatorColor(const ColorRGBAf& color)
{
    m_AmbientEquatorColor = color;
    UpdateAmbientProbeForRendering();
}

void RenderSettings::SetAmbientGroundColor(const ColorRGBAf& color)
{
    m_AmbientGroundColor = color;
    UpdateAmbientProbeForRendering();
}

// Changes the result only in skybox mode with a material; the other modes do not read the
// intensity.
void RenderSettings::SetAmbientIntensity(float intensity)
{
    m_AmbientIntensity = intensity;
    UpdateAmbientProbeForRendering();
}

void RenderSettings::SetAmbientProbe(const SphericalHarmonicsL2& probe)
{
    bool same = true;
    // Stops at the first coefficient that differs. A NaN fails the comparison and so counts as a
    // change. The comparison is with the stored probe, so small steps add up until they pass the
    // tolerance.
    for (int i = 0; i < SphericalHarmonicsL2::kCoeffCount && same; ++i)
        same = std::fabs(probe.sh[i] - m_AmbientProbe.sh[i]) <= kAmbientProbeTolerance;
    if (same)
        return;
    // Stored before the two updates, since both read it.
    m_AmbientProbe = probe;
    UpdateIndirectSpecularColor();
    UpdateAmbientProbeForRendering();
}

void RenderSettings::UpdateAmbientProbeForRendering()
{
    const bool hasSkybox = GetSkyboxMaterial() != nullptr;
    if (m_AmbientMode == kAmbientSkybox && hasSkybox)
    {
        m_AmbientProbeForRendering.SetZero();
        // The intensity is kept in gamma space; 1.0 converts to 1.0 and leaves the probe
        // unchanged.
        m_AmbientProbeForRendering.AddWeighted(m_AmbientProbe, GammaToLinearSpace(m_AmbientIntensity));
        return;
    }
    if (m_AmbientMode == kAmbientCustom)
    {
        // A custom probe is used exactly as given, without the intensity.
        m_AmbientProbeForRendering = m_AmbientProbe;
        return;
    }
    const ColorRGBAf sky = GammaToLinearColor(m_AmbientSkyColor);
    ColorRGBAf equator = GammaToLinearColor(m_AmbientEquatorColor);
    ColorRGBAf ground = GammaToLinearColor(m_AmbientGroundColor);
    // Skybox mode gets here only without a material and then acts like flat mode with the sky
    // colour. Any mode not handled in this function is treated as a gradient.
    if (m_AmbientMode == kAmbientFlat || m_AmbientMode == kAmbientSkybox)
    {
        equator = sky;
        ground = sky;
    }
    m_AmbientProbeForRendering.SetZero();
    m_AmbientProbeForRendering.AddAmbientLight(equator);
    // The equator colour lights all directions, and the lights from above and below add only their
    // difference to it. A difference may be negative: linear ground 0.04 under equator 0.12 gives
    // -0.08 and darkens the underside. In flat mode both differences are zero.
    m_AmbientProbeForRendering.AddDirectionalLight(Vector3f(0.0f, 1.0f, 0.0f), Difference(sky, equator));
    m_AmbientProbeForRendering.AddDirectionalLight(Vector3f(0.0f, -1.0f, 0.0f), Difference(ground, equator));
}

// Writes the three colours whatever the ambient mode is. After a colour setter the vectors keep
// their old values until this is called again.
void RenderSettings::SetupAmbient() const
{
    const ColorRGBAf sky = LinearColorFromGammaIfNeeded(m_AmbientSkyColor);
    WriteBuiltinVector("orvex_AmbientSky", ToVector(sky));
    WriteBuiltinVector("orvex_AmbientEquator", ToVector(LinearColorFromGammaIfNeeded(m_AmbientEquatorColor)));
    WriteBuiltinVector("orvex_AmbientGround", ToVector(LinearColorFromGammaIfNeeded(m_AmbientGroundColor)));
    WriteBuiltinVector("glstate_lightmodel_ambient", Vector4f(sky.r * 0.5f, sky.g * 0.5f, sky.b * 0.5f, sky.a * 0.5f));
    // Not converted here, since UpdateIndirectSpecularColor has already applied its conversion.
    WriteBuiltinVector("orvex_IndirectSpecColor", ToVector(m_IndirectSpecularColor));
    WriteBuiltinVector("orvex_ShadowColor", ToVector(LinearColorFromGammaIfNeeded(m_SubtractiveShadowColor)));
}

void RenderSettings::UpdateIndirectSpecularColor()
{
    if (GetSkyboxMaterial() == nullptr)
    {
        m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    const float intensity = m_ReflectionIntensity;
    // Coefficients 0, 9 and 18 are the constant terms of red, green and blue, nine coefficients
    // apart. A red term of 0.4 at intensity 0.5 gives 0.2, and alpha carries the intensity. The
    // source is m_AmbientProbe, so the ambient intensity has no influence.
    const ColorRGBAf linear(m_AmbientProbe.sh[0] * intensity, m_AmbientProbe.sh[9] * intensity,
                            m_AmbientProbe.sh[18] * intensity, intensity);
    m_IndirectSpecularColor = GammaColorFromLinearInGammaSpace(linear);
}

void RenderSettings::SetReflectionIntensity(float intensity)
{
    if (intensity == m_ReflectionIntensity)
        return;
    // Assigned first, because both calls below read the field.
    m_ReflectionIntensity = intensity;
    PushDefaultReflection();
    UpdateIndirectSpecularColor();
}

// The limit comes from CheckConsistency, which looks at its other fields as well: a request for 0
// is stored as 2.
void RenderSettings::SetDefaultReflectionResolution(int32_t resolution)
{
    m_DefaultReflectionResolution = resolution;
    CheckConsistency();
}

void RenderSettings::SetReflectionBounces(int32_t bounces)
{
    m_ReflectionBounces = bounces;
    CheckConsistency();
}

void RenderSettings::SetHaloStrength(float strength)
{
    m_HaloStrength = strength;
    RefreshLightHalos();
}

void RenderSettings::SetFlareStrength(float strength)
{
    m_FlareStrength = strength;
    RefreshLightFlares();
}

void RenderSettings::SetFlareFadeSpeed(float speed)
{
    m_FlareFadeSpeed = speed;
    RefreshLightFlares();
}

void RenderSettings::RefreshLightHalos()
{
    const LightManager& lights = GetLightManager();
    // The next pointer is read after UpdateHalo returns, so that call must leave the light in the
    // list.
    for (const LightListNode* node = lights.First(); node != lights.End(); node = node->next)
        node->light->UpdateHalo();
}

void RenderSettings::RefreshLightFlares()
{
    const LightManager& lights = GetLightManager();
    // As with the halos, UpdateFlare must not unlink the light it is called on.
    for (const LightListNode* node = lights.First(); node != lights.End(); node = node->next)
        node->light->UpdateFlare();
}

Light* RenderSettings::GetSun() const
{
    // The stored light, or null when none resolves, is only the input; ResolveSunLight decides
    // what is returned.
    return ResolveSunLight(m_Sun.Resolve());
}

// Nothing to refresh, because GetSun resolves the reference on every call.
void RenderSettings::SetSun(Light* light)
{
    m_Sun = light;
}

// Can return null, so callers check the result as OnActiveSceneChanged does. It reads the same
// slot AwakeAfterLoad compares with.
RenderSettings* GetRenderSettings()
{
    return GetManagerOfClass<RenderSettings>(kRenderSettingsSlot);
}
