#pragma once

// The scene's render settings: fog, ambient lighting (the stored ambient
// probe and the probe that rendering uses), the indirect specular colour,
// the skybox material (held by reference, so a destroyed material reads as
// none), halo and flare strengths and the designated sun.
//
// Every fog setter stores its value unclamped and re-applies the fog
// built-ins and keywords at once (ApplyFog); the ambient setters re-derive
// the rendering probe. Only CheckConsistency clamps (after loading, and
// after the bounces and resolution setters).
//
// Fog built-ins: "orvex_FogStart", "orvex_FogEnd" and "orvex_FogDensity"
// (the value in all four channels), "orvex_FogParams" (density / sqrt(ln 2),
// density / ln 2, and for linear fog -1 / (end - start) and end / (end -
// start), both 0 when |end - start| <= 0.0001) and "orvex_FogColor" (the
// colour linearised in linear colour space). Fog off writes start 10000, end
// 20000, density and parameters 0 and no fog keyword, the colour still.
//
// Ambient modes: 0 skybox, 1 gradient, 3 flat, 4 custom; any other value
// takes the gradient path.
//
// Stored form ("RenderSettings", version 8): "m_Fog" aligned to 4,
// "m_FogColor", "m_FogMode", "m_FogDensity", "m_LinearFogStart",
// "m_LinearFogEnd", the three ambient colours, "m_AmbientIntensity",
// "m_AmbientMode" aligned to 4, "m_SubtractiveShadowColor",
// "m_SkyboxMaterial", the halo and flare values, "m_HaloTexture",
// "m_SpotCookie", the reflection mode, resolution, bounces, intensity and
// "m_CustomReflection", "m_AmbientProbe", "m_GeneratedSkyboxReflection",
// "m_Sun", "m_IndirectSpecularColor". Older data converts after a
// converting read: version 1 held one flat "m_AmbientLight"; up to 4 a flat
// ambient kept its colour in the equator; up to 5 the intensities were
// linear (the ambient one only outside gradient mode and in linear colour
// space); up to 6 the colours did not include the ambient intensity; up to
// 7 the subtractive shadow colour was "m_MixedShadowColor". Every read ends
// with CheckConsistency, so stored values out of range are clamped.
//
// A level manager (class 104, manager slot 26, reached through
// GetRenderSettings, null while no scene is loaded). Its class start-up
// registers the field renames of older data ("m_Ambient" for
// "m_AmbientLight", "m_AmbientSkyboxAmount" for "m_AmbientIntensity"), makes
// the global light list, the default-reflection shell and the custom render
// texture manager, and joins the active-scene-changed list; the clean-up
// undoes it. The awake step with mode 0 applies everything when this is the
// manager in slot 26; a change of the active scene applies the new one's.
//
// Threading: main thread; the built-ins go to the calling thread's device.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"

class Light;

class RenderSettings : public LevelGameManager
{
public:
    enum AmbientMode : int32_t
    {
        kAmbientSkybox = 0,
        kAmbientGradient = 1,
        kAmbientFlat = 3,
        kAmbientCustom = 4,
    };
    enum FogMode : int32_t
    {
        kFogOff = 0,
        kFogLinear = 1,
        kFogExponential = 2,
        kFogExponentialSquared = 3,
    };

    DECLARE_OBJECT_SERIALIZE()

    // Empty references and a zero ambient probe; the other fields as Reset
    // leaves them.
    RenderSettings(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(RenderSettings, LevelGameManager)

    // The defaults of every field but the object references (the spot
    // cookie becomes the built-in "Soft.psd" when it is registered) and the
    // stored ambient probe.
    void Reset() override;
    // Fog density and halo strength into [0, 1], the reflection resolution
    // at least 2, the linear fog end at least start + 0.01, the reflection
    // bounces into [1, 5].
    void CheckConsistency() override;
    // Mode 0: ApplySettings when this is the manager of slot 26.
    void AwakeAfterLoad(int32_t awakeMode) override;

    static void InitializeClass();
    static void CleanupClass();
    // The active-scene-changed handler: the new active scene's settings are
    // applied.
    static void OnActiveSceneChanged(int32_t previousScene, int32_t nextScene);

    // The full application: the default light values of the global shading
    // context, the rendering probe, fog, the halo falloff texture (the
    // built-in one when none resolves), halo and flare of every light, the
    // indirect specular colour.
    void ApplySettings();

    Material* GetSkyboxMaterial() const { return m_SkyboxMaterial.Resolve(); }
    // Stores the material; without one (and outside custom reflection mode)
    // the generated skybox reflection is dropped; pushes the default
    // reflection and re-derives the indirect specular colour.
    void SetSkyboxMaterial(Material* material);
    // The environment update scripts ask for: in skybox mode with a skybox
    // material the GI module's projection of the skybox becomes the ambient
    // probe (none without the module); otherwise the rendering probe is
    // re-derived.
    void UpdateAmbientFromSkybox();

    bool GetFogEnabled() const { return m_Fog; }
    int32_t GetFogMode() const { return m_FogMode; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    float GetFogDensity() const { return m_FogDensity; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    void SetFogEnabled(bool enabled);
    void SetFogMode(int32_t mode);
    void SetFogColor(const ColorRGBAf& color);
    void SetFogDensity(float density);
    void SetLinearFogStart(float start);
    void SetLinearFogEnd(float end);
    // The fog built-ins of the current device and the fog keywords of the
    // global shading context (when there is one).
    void ApplyFog() const;

    int32_t GetAmbientMode() const { return m_AmbientMode; }
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    const ColorRGBAf& GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    const ColorRGBAf& GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    float GetAmbientIntensity() const { return m_AmbientIntensity; }
    void SetAmbientMode(int32_t mode);
    void SetAmbientSkyColor(const ColorRGBAf& color);
    void SetAmbientEquatorColor(const ColorRGBAf& color);
    void SetAmbientGroundColor(const ColorRGBAf& color);
    void SetAmbientIntensity(float intensity);
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    // Nothing when every coefficient is within 0.00001 of the stored one;
    // else stores it and re-derives the indirect specular colour and the
    // rendering probe.
    void SetAmbientProbe(const SphericalHarmonicsL2& probe);
    const SphericalHarmonicsL2& GetAmbientProbeForRendering() const { return m_AmbientProbeForRendering; }
    void UpdateAmbientProbeForRendering();
    const ColorRGBAf& GetSubtractiveShadowColor() const { return m_SubtractiveShadowColor; }
    // Stored only: it reaches the shaders at the next SetupAmbient.
    void SetSubtractiveShadowColor(const ColorRGBAf& color) { m_SubtractiveShadowColor = color; }
    // The per-camera ambient built-ins: the three colours, the legacy
    // ambient (half the sky colour), the indirect specular and shadow
    // colours.
    void SetupAmbient() const;

    const ColorRGBAf& GetIndirectSpecularColor() const { return m_IndirectSpecularColor; }
    // (sh[0], sh[9], sh[18]) of the stored probe times the reflection
    // intensity, alpha the intensity, delinearised in gamma colour space;
    // (0, 0, 0, 1) without a skybox material.
    void UpdateIndirectSpecularColor();

    float GetReflectionIntensity() const { return m_ReflectionIntensity; }
    // Nothing when equal; else stores, pushes the default reflection and
    // re-derives the indirect specular colour.
    void SetReflectionIntensity(float intensity);
    int32_t GetDefaultReflectionMode() const { return m_DefaultReflectionMode; }
    // Stores and pushes the default reflection.
    void SetDefaultReflectionMode(int32_t mode);
    Cubemap* GetCustomReflection() const { return m_CustomReflection.Resolve(); }
    // Stores and pushes the default reflection.
    void SetCustomReflection(Cubemap* cubemap);
    // The default reflection to the reflection probes: the custom cube map
    // in a non-zero mode, else the generated skybox reflection, with the
    // reflection intensity.
    void PushDefaultReflection() const;
    Texture2D* GetSpotCookie() const { return m_SpotCookie.Resolve(); }
    int32_t GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    void SetDefaultReflectionResolution(int32_t resolution);
    int32_t GetReflectionBounces() const { return m_ReflectionBounces; }
    void SetReflectionBounces(int32_t bounces);

    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    // Each stores its value and refreshes the halo (or the flare) of every
    // light of the light list.
    void SetHaloStrength(float strength);
    void SetFlareStrength(float strength);
    void SetFlareFadeSpeed(float speed);

    // The designated sun when it resolves, else the brightest directional
    // light of the light list.
    Light* GetSun() const;
    void SetSun(Light* light);

private:
    static void RefreshLightHalos();
    static void RefreshLightFlares();

    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    float m_AmbientIntensity = 1.0f;
    int32_t m_AmbientMode = kAmbientSkybox;
    ColorRGBAf m_SubtractiveShadowColor;
    SphericalHarmonicsL2 m_AmbientProbeForRendering;
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1.0f;
    float m_FlareFadeSpeed = 3.0f;
    bool m_Fog = false;
    int32_t m_FogMode = kFogExponentialSquared;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    float m_FogDensity = 0.01f;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Material> m_SkyboxMaterial;
    float m_ReflectionIntensity = 1.0f;
    int32_t m_DefaultReflectionMode = 0;
    int32_t m_DefaultReflectionResolution = 128;
    int32_t m_ReflectionBounces = 1;
    PPtr<Cubemap> m_CustomReflection;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    PPtr<Light> m_Sun;
    ColorRGBAf m_IndirectSpecularColor;
};

// The manager in slot 26, or null.
RenderSettings* GetRenderSettings();
