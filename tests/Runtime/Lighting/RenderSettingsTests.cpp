// Render settings: the fog built-ins and keywords (fog off, the linear
// parameters and their zero span, the colour in linear space), the clamps
// of the consistency step, the ambient probe that rendering uses per mode,
// the indirect specular colour, the ambient probe's change tolerance, the
// per-camera ambient values, the sun, the stored form with the conversions
// of older versions and the load-time clamps, the manager slot with its
// awake and scene-change application, the built-in spot cookie, the default
// reflection push and the environment update from the skybox.

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/GIModuleInterface.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/Texture2D.h"
#include "Support/BuiltinResourceFileStore.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"

namespace
{
// The colour space that the provider below reports. It is static and outlives a test, so SetUp
// puts it back to gamma.
int s_ColorSpace = kGammaColorSpace;
int TestColorSpace()
{
    return s_ColorSpace;
}

// Gives each test a null device, whose built-in values can be read back, a global shading context
// and a colour space it can switch. Objects made through the helpers are destroyed in TearDown,
// while the context and the property names still exist.
class RenderSettingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Previous = GetGfxDevicePointer();
        SetGfxDeviceForCurrentThread(&m_Device);
        // The property name map may already exist. The fixture destroys it only if it created it,
        // so that a map made elsewhere survives.
        m_OwnNames = !HasShaderPropertyNameMap();
        if (m_OwnNames)
            FastPropertyName::StaticInitialize();
        // Made after the property names and destroyed before them.
        ShadingContext::CreateGlobal(false);
        s_ColorSpace = kGammaColorSpace;
        SetActiveColorSpaceProvider(&TestColorSpace);
    }
    void TearDown() override
    {
        SetActiveColorSpaceProvider(nullptr);
        // The lights, the skybox and the settings go before the context, the names and the device
        // are taken down.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        if (m_Skybox != nullptr)
            DestroyAndFreeObject(m_Skybox);
        for (RenderSettings* settings : m_Settings)
            DestroyAndFreeObject(settings);
        m_Settings.clear();
        ShadingContext::DestroyGlobal();
        if (m_OwnNames)
            FastPropertyName::StaticDestroy();
        SetGfxDeviceForCurrentThread(m_Previous);
        EngineFixture::TearDown();
    }

    // Reads what the settings wrote to the device, found by the built-in's name.
    Vector4f Builtin(const char* name) const
    {
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, index)) << name;
        return m_Device.GetBuiltinParamValues().vectors[index];
    }
    static bool FogKeyword(int32_t keyword) { return ShadingContext::GetGlobal()->keywords.IsEnabled(keyword); }
    // Made on first use and then shared, so repeated calls within a test return the same material.
    // The fixture owns it.
    Material& Skybox()
    {
        if (m_Skybox == nullptr)
            m_Skybox = static_cast<Material*>(
                Object::Produce(&Material::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        return *m_Skybox;
    }
    Light& MakeDirectionalLight(float intensity)
    {
        // The list of component classes ends with a null pointer.
        const char* classes[] = {"Light", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Light"), classes);
        // Destroying the root object at the end also removes its light, which matters because the
        // sun is searched among the lights that exist.
        m_Roots.push_back(gameObject);
        Light& light = *static_cast<Light*>(gameObject->QueryComponentByType(Light::GetTypeStatic()));
        light.SetType(kLightDirectional);
        light.SetIntensity(intensity);
        return light;
    }

    // A fresh manager with its reset values, destroyed at the end.
    RenderSettings& Make()
    {
        RenderSettings* settings = static_cast<RenderSettings*>(
            Object::Produce(&RenderSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        settings->Reset();
        m_Settings.push_back(settings);
        return *settings;
    }
    // Defined further down, where OldRenderSettings is a complete type.
    RenderSettings& ReadOld(struct OldRenderSettings& old);

    NullGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    std::vector<RenderSettings*> m_Settings;
    bool m_OwnNames = false;
    Material* m_Skybox = nullptr;
    std::vector<GameObject*> m_Roots;
};

void ExpectVector(const Vector4f& actual, const Vector4f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-6f) << what;
    EXPECT_NEAR(actual.w, expected.w, 1e-6f) << what;
}

// Fog start, end and density are stored in all four components of their built-in.
Vector4f Splat(float value)
{
    return Vector4f(value, value, value, value);
}

// Older stored settings: the keys the conversions read, under a version.
struct OldRenderSettings
{
    int32_t version = 8;
    // Stored as the sky and also as the ground colour. The equator differs, so a sky colour taken
    // from the equator can be told apart.
    ColorRGBAf ambient{0.4f, 0.2f, 0.1f, 1.0f};
    ColorRGBAf equator{0.3f, 0.3f, 0.3f, 1.0f};
    int32_t mode = RenderSettings::kAmbientGradient;
    float ambientIntensity = 0.5f;
    float reflectionIntensity = 0.5f;
    int32_t bounces = 1;
    int32_t resolution = 128;
    float fogStart = 0.0f;
    float fogEnd = 300.0f;
    ColorRGBAf shadow{0.1f, 0.2f, 0.3f, 1.0f};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        // Version 1 has a single ambient colour and stores no mode.
        if (version <= 1)
            transfer.Transfer(ambient, "m_AmbientLight");
        else
        {
            transfer.Transfer(ambient, "m_AmbientSkyColor");
            transfer.Transfer(equator, "m_AmbientEquatorColor");
            transfer.Transfer(ambient, "m_AmbientGroundColor");
            transfer.Transfer(mode, "m_AmbientMode");
        }
        transfer.Transfer(ambientIntensity, "m_AmbientIntensity");
        transfer.Transfer(reflectionIntensity, "m_ReflectionIntensity");
        transfer.Transfer(bounces, "m_ReflectionBounces");
        transfer.Transfer(resolution, "m_DefaultReflectionResolution");
        transfer.Transfer(fogStart, "m_LinearFogStart");
        transfer.Transfer(fogEnd, "m_LinearFogEnd");
        // The shadow colour changes its key with version 8; both keys must lead to the same value.
        transfer.Transfer(shadow, version <= 7 ? "m_MixedShadowColor" : "m_SubtractiveShadowColor");
    }
};


void ExpectColor(const ColorRGBAf& actual, const ColorRGBAf& expected, const char* what)
{
    ExpectVector(Vector4f(actual.r, actual.g, actual.b, actual.a),
                 Vector4f(expected.r, expected.g, expected.b, expected.a), what);
}

// Writes the old form under the type name of the real settings and reads it into a freshly reset
// object.
RenderSettings& RenderSettingsTest::ReadOld(OldRenderSettings& old)
{
    StoredObject stored(old, "RenderSettings");
    EXPECT_TRUE(stored.written);
    RenderSettings& settings = Make();
    stored.ReadInto(settings, 0, "RenderSettings");
    return settings;
}
} // namespace

TEST_F(RenderSettingsTest, FogOffWritesFarDistancesAndNoKeywordButKeepsTheColour)
{
    RenderSettings& settings = Make();
    settings.SetFogEnabled(true);
    settings.SetFogMode(RenderSettings::kFogLinear);
    // Checked while the fog is on, so that the later check shows the keyword being switched off
    // and not one that was never on.
    EXPECT_TRUE(FogKeyword(kKeywordFogLinear));
    settings.SetFogColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 0.5f));
    settings.SetFogEnabled(false);

    // Both distances are placed far away, with the end still beyond the start.
    ExpectVector(Builtin("orvex_FogStart"), Splat(10000.0f), "start");
    ExpectVector(Builtin("orvex_FogEnd"), Splat(20000.0f), "end");
    ExpectVector(Builtin("orvex_FogDensity"), Splat(0.0f), "density");
    ExpectVector(Builtin("orvex_FogParams"), Splat(0.0f), "params");
    ExpectVector(Builtin("orvex_FogColor"), Vector4f(0.25f, 0.5f, 0.75f, 0.5f), "colour");
    EXPECT_FALSE(FogKeyword(kKeywordFogLinear));
    EXPECT_FALSE(FogKeyword(kKeywordFogExp));
    EXPECT_FALSE(FogKeyword(kKeywordFogExp2));
}

TEST_F(RenderSettingsTest, FogModesSetTheirKeywordAndParameters)
{
    struct Case
    {
        int32_t mode;
        float start, end;
        int32_t keyword;
        // The z and w parts of the fog parameters: -1 / (end - start) and end / (end - start).
        float z, w;
    };
    // For 10..30 the values are -0.05 and 1.5. A distance d then gives d * z + w, which is 1 at
    // the start and 0 at the end. The exponential modes leave both at 0.
    const Case cases[] = {
        {RenderSettings::kFogLinear, 10.0f, 30.0f, kKeywordFogLinear, -1.0f / 20.0f, 30.0f / 20.0f},
        // A span within 0.0001 has no inverse.
        {RenderSettings::kFogLinear, 5.0f, 5.00005f, kKeywordFogLinear, 0.0f, 0.0f},
        {RenderSettings::kFogLinear, 5.0f, 5.0f, kKeywordFogLinear, 0.0f, 0.0f},
        {RenderSettings::kFogExponential, 10.0f, 30.0f, kKeywordFogExp, 0.0f, 0.0f},
        {RenderSettings::kFogExponentialSquared, 10.0f, 30.0f, kKeywordFogExp2, 0.0f, 0.0f},
    };
    const int32_t keywords[] = {kKeywordFogLinear, kKeywordFogExp, kKeywordFogExp2};
    for (const Case& c : cases)
    {
        // The settings are new for each row, but the built-ins and keywords are shared. Each row
        // must therefore overwrite what the row before left behind.
        RenderSettings& settings = Make();
        settings.SetFogEnabled(true);
        settings.SetFogDensity(0.5f);
        settings.SetLinearFogStart(c.start);
        settings.SetLinearFogEnd(c.end);
        settings.SetFogMode(c.mode);
        // An end equal to the start stays as it was set; moving it is left to the consistency
        // step.
        EXPECT_EQ(settings.GetLinearFogEnd(), c.end) << "setters do not clamp";
        ExpectVector(Builtin("orvex_FogStart"), Splat(c.start), "start");
        ExpectVector(Builtin("orvex_FogEnd"), Splat(c.end), "end");
        ExpectVector(Builtin("orvex_FogDensity"), Splat(0.5f), "density");
        // The scaled densities in x and y are written in every mode, here about 0.6006 and 0.7213.
        ExpectVector(Builtin("orvex_FogParams"), Vector4f(0.5f * 1.2011224f, 0.5f * 1.4426950f, c.z, c.w), "params");
        // Exactly one of the three keywords may be on, so the keyword of the row before must have
        // been disabled.
        for (int32_t keyword : keywords)
            EXPECT_EQ(FogKeyword(keyword), keyword == c.keyword) << "mode " << c.mode << " keyword " << keyword;
    }
}

TEST_F(RenderSettingsTest, FogColourIsLinearisedInLinearSpace)
{
    // Switched before the colour is set, because the setter writes the built-in at once and
    // converts it for the space active then.
    s_ColorSpace = kLinearColorSpace;
    RenderSettings& settings = Make();
    settings.SetFogColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f));
    // Red and green are converted, 1 maps to itself, and alpha is passed through.
    ExpectVector(Builtin("orvex_FogColor"),
                 Vector4f(GammaToLinearSpace(0.5f), GammaToLinearSpace(0.25f), 1.0f, 0.5f), "colour");
}

TEST_F(RenderSettingsTest, ConsistencyClampsStoredValues)
{
    RenderSettings& settings = Make();
    settings.SetLinearFogStart(7.0f);
    settings.SetLinearFogEnd(7.0f);
    settings.SetFogDensity(2.0f);
    settings.SetHaloStrength(-1.0f);
    settings.CheckConsistency();
    // An end that is not beyond the start is moved to the start plus 0.01.
    EXPECT_FLOAT_EQ(settings.GetLinearFogEnd(), 7.01f);
    EXPECT_EQ(settings.GetFogDensity(), 1.0f);
    EXPECT_EQ(settings.GetHaloStrength(), 0.0f);
    // A NaN (from a damaged file or a script) becomes the lower end, not a
    // NaN that every fogged or haloed pixel would take.
    settings.SetFogDensity(std::numeric_limits<float>::quiet_NaN());
    // Both signs of NaN are tried. A NaN fails every ordinary comparison, so what a clamp makes of
    // it depends on how the comparison is written.
    settings.SetHaloStrength(-std::numeric_limits<float>::quiet_NaN());
    settings.CheckConsistency();
    EXPECT_EQ(settings.GetFogDensity(), 0.0f);
    EXPECT_EQ(settings.GetHaloStrength(), 0.0f);

    struct Case
    {
        int32_t stored, bounces;
    };
    // These two setters clamp at once, without the consistency step. Bounces stay in 1..5 and the
    // resolution is at least 2: stored 9 gives 5 bounces and resolution 7, stored 0 gives 1 and 2.
    for (const Case& c : {Case{0, 1}, Case{9, 5}, Case{3, 3}})
    {
        settings.SetReflectionBounces(c.stored);
        settings.SetDefaultReflectionResolution(c.stored - 2);
        EXPECT_EQ(settings.GetReflectionBounces(), c.bounces) << c.stored;
        EXPECT_EQ(settings.GetDefaultReflectionResolution(), std::max(c.stored - 2, 2)) << c.stored;
    }
}

TEST_F(RenderSettingsTest, TheRenderingProbeFollowsTheAmbientMode)
{
    const ColorRGBAf sky(0.5f, 0.25f, 1.0f, 1.0f);
    const ColorRGBAf equator(0.2f, 0.2f, 0.2f, 1.0f);
    const ColorRGBAf ground(0.1f, 0.0f, 0.3f, 1.0f);
    SphericalHarmonicsL2 stored;
    // The values run from 0.01 to 0.27, distinct and not zero, so a swapped or dropped coefficient
    // shows.
    for (int i = 0; i < SphericalHarmonicsL2::kCoeffCount; ++i)
        stored.sh[i] = 0.01f * float(i + 1);

    RenderSettings& settings = Make();
    settings.SetAmbientSkyColor(sky);
    settings.SetAmbientEquatorColor(equator);
    settings.SetAmbientGroundColor(ground);
    settings.SetAmbientProbe(stored);

    // Flat (and skybox without a material): the linearised sky colour as
    // the constant term alone.
    for (int32_t mode : {int32_t(RenderSettings::kAmbientFlat), int32_t(RenderSettings::kAmbientSkybox)})
    {
        settings.SetAmbientMode(mode);
        const SphericalHarmonicsL2& probe = settings.GetAmbientProbeForRendering();
        for (int i = 0; i < SphericalHarmonicsL2::kCoeffCount; ++i)
        {
            // The coefficients lie channel by channel, nine each, so the constant terms of red,
            // green and blue are at 0, 9 and 18.
            const float expected = i == 0    ? GammaToLinearSpace(sky.r)
                                   : i == 9  ? GammaToLinearSpace(sky.g)
                                   : i == 18 ? GammaToLinearSpace(sky.b)
                                             : 0.0f;
            EXPECT_NEAR(probe.sh[i], expected, 1e-6f) << "mode " << mode << " sh " << i;
        }
    }

    // Gradient: the equator as the constant term, sky and ground as lights
    // from above and below.
    settings.SetAmbientMode(RenderSettings::kAmbientGradient);
    SphericalHarmonicsL2 gradient;
    const ColorRGBAf e = GammaToLinearColor(equator);
    const ColorRGBAf s = GammaToLinearColor(sky);
    const ColorRGBAf g = GammaToLinearColor(ground);
    gradient.AddAmbientLight(e);
    // The equator colour is already present in all directions, so the light from above adds only
    // the difference to the sky. The light from below does the same for the ground.
    gradient.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(s.r - e.r, s.g - e.g, s.b - e.b, s.a - e.a));
    gradient.AddDirectionalLight(Vector3f(0, -1, 0), ColorRGBAf(g.r - e.r, g.g - e.g, g.b - e.b, g.a - e.a));
    for (int i = 0; i < SphericalHarmonicsL2::kCoeffCount; ++i)
        EXPECT_NEAR(settings.GetAmbientProbeForRendering().sh[i], gradient.sh[i], 1e-6f) << "gradient sh " << i;

    // Custom: the stored probe as it is; skybox with a material: weighted by
    // the linearised intensity.
    settings.SetAmbientMode(RenderSettings::kAmbientCustom);
    // Compared exactly, since the custom mode neither converts nor scales the probe.
    for (int i = 0; i < SphericalHarmonicsL2::kCoeffCount; ++i)
        EXPECT_EQ(settings.GetAmbientProbeForRendering().sh[i], stored.sh[i]) << "custom sh " << i;
    // The same skybox mode gave the flat colour in the loop above; with a material set it uses the
    // stored probe.
    settings.SetSkyboxMaterial(&Skybox());
    settings.SetAmbientIntensity(0.5f);
    settings.SetAmbientMode(RenderSettings::kAmbientSkybox);
    // The intensity 0.5 is linearised before it scales the coefficients.
    for (int i = 0; i < SphericalHarmonicsL2::kCoeffCount; ++i)
        EXPECT_NEAR(settings.GetAmbientProbeForRendering().sh[i], stored.sh[i] * GammaToLinearSpace(0.5f), 1e-6f)
            << "skybox sh " << i;
}

TEST_F(RenderSettingsTest, IndirectSpecularNeedsASkyboxAndIgnoresTinyProbeChanges)
{
    SphericalHarmonicsL2 probe;
    // The constant terms of red, green and blue, from which the specular colour is taken.
    probe.sh[0] = 0.5f;
    probe.sh[9] = 0.25f;
    probe.sh[18] = 0.125f;
    RenderSettings& settings = Make();
    settings.SetReflectionIntensity(0.5f);
    settings.SetAmbientProbe(probe);
    // Without a skybox material the colour is black with alpha 1, despite the probe and the
    // intensity already set.
    const ColorRGBAf none = settings.GetIndirectSpecularColor();
    EXPECT_EQ(none.r, 0.0f);
    EXPECT_EQ(none.g, 0.0f);
    EXPECT_EQ(none.b, 0.0f);
    EXPECT_EQ(none.a, 1.0f);

    // Gamma space: the linear products delinearised, alpha the intensity.
    settings.SetSkyboxMaterial(&Skybox());
    const ColorRGBAf gamma = settings.GetIndirectSpecularColor();
    // The products are 0.5 * 0.5 = 0.25 for red, then 0.125 and 0.0625, each converted to gamma.
    EXPECT_NEAR(gamma.r, LinearToGammaSpace(0.25f), 1e-6f);
    EXPECT_NEAR(gamma.g, LinearToGammaSpace(0.125f), 1e-6f);
    EXPECT_NEAR(gamma.b, LinearToGammaSpace(0.0625f), 1e-6f);
    EXPECT_EQ(gamma.a, 0.5f);

    // Within 0.00001 everywhere: nothing changes, not even the colour.
    s_ColorSpace = kLinearColorSpace;
    SphericalHarmonicsL2 nearly = probe;
    // Each coefficient moves by 0.000009, just under the tolerance.
    for (float& value : nearly.sh)
        value += 0.000009f;
    settings.SetAmbientProbe(nearly);
    EXPECT_EQ(settings.GetAmbientProbe().sh[1], 0.0f);
    // The colour space is linear by now, so an unchanged gamma value shows that the colour was not
    // computed again.
    EXPECT_EQ(settings.GetIndirectSpecularColor().r, gamma.r);
    // This one coefficient is now about 0.000019 away from the stored value. One beyond the
    // tolerance is enough for the whole probe to be taken over.
    nearly.sh[26] += 0.00001f;
    settings.SetAmbientProbe(nearly);
    // The red term includes its own tiny change, and the linear product is no longer converted to
    // gamma.
    EXPECT_NEAR(settings.GetIndirectSpecularColor().r, (0.5f + 0.000009f) * 0.5f, 1e-6f) << "linear space";
}

TEST_F(RenderSettingsTest, SetupAmbientWritesTheCameraValues)
{
    s_ColorSpace = kLinearColorSpace;
    RenderSettings& settings = Make();
    settings.SetAmbientSkyColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.8f));
    settings.SetSubtractiveShadowColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    settings.SetupAmbient();
    const float half = GammaToLinearSpace(0.5f);
    const float quarter = GammaToLinearSpace(0.25f);
    ExpectVector(Builtin("orvex_AmbientSky"), Vector4f(half, quarter, 1.0f, 0.8f), "sky");
    // Half of the linearised sky colour, alpha included: 0.8 becomes 0.4.
    ExpectVector(Builtin("glstate_lightmodel_ambient"), Vector4f(half * 0.5f, quarter * 0.5f, 0.5f, 0.4f), "legacy");
    // No skybox material is set, hence black with alpha 1.
    ExpectVector(Builtin("orvex_IndirectSpecColor"), Vector4f(0, 0, 0, 1), "indirect specular");
    ExpectVector(Builtin("orvex_ShadowColor"), Vector4f(half, half, half, 1.0f), "shadow");
}

TEST_F(RenderSettingsTest, TheSunIsTheChosenLightElseTheBrightestDirectional)
{
    RenderSettings& settings = Make();
    // No light has been made yet, so there is no sun.
    EXPECT_EQ(settings.GetSun(), nullptr);
    MakeDirectionalLight(0.5f);
    // The brightest light is neither the first nor the last one made, so picking by order would
    // fail.
    Light& bright = MakeDirectionalLight(2.0f);
    Light& chosen = MakeDirectionalLight(1.0f);
    EXPECT_EQ(settings.GetSun(), &bright);
    // The chosen light wins although its intensity is 1 against 2. Setting null returns to the
    // search.
    settings.SetSun(&chosen);
    EXPECT_EQ(settings.GetSun(), &chosen);
    settings.SetSun(nullptr);
    EXPECT_EQ(settings.GetSun(), &bright);
}

// Each row stores the older form of one version and names what must come out. The colours are
// multiplied by the ambient intensity up to version 6, while the reflection intensity is converted
// up to version 5.
TEST_F(RenderSettingsTest, StoredVersionsConvert)
{
    struct Case
    {
        int32_t version;
        int colorSpace;
        int32_t mode;
        // The expected ambient intensity, and also the factor for the colours in rows marked as
        // scaled.
        float ambientFactor;
        float reflection;
        // The sky is expected from the stored equator and not from the stored sky.
        bool skyFromEquator;
        bool scaled;
    };
    const float i = 0.5f;
    const Case cases[] = {
        // Version 1: one flat colour; the intensity delinearised in linear
        // space only, the reflection intensity always.
        {1, kGammaColorSpace, RenderSettings::kAmbientFlat, i, LinearToGammaSpace(0.5f), false, true},
        {1, kLinearColorSpace, RenderSettings::kAmbientFlat, LinearToGammaSpace(i), LinearToGammaSpace(0.5f), false,
         true},
        // Gradient keeps its linear intensity in linear space too.
        {5, kLinearColorSpace, RenderSettings::kAmbientGradient, i, LinearToGammaSpace(0.5f), false, true},
        // Up to 4 a flat ambient kept its colour in the equator.
        {4, kGammaColorSpace, RenderSettings::kAmbientFlat, i, LinearToGammaSpace(0.5f), true, true},
        {6, kLinearColorSpace, RenderSettings::kAmbientFlat, i, 0.5f, false, true},
        {7, kLinearColorSpace, RenderSettings::kAmbientFlat, i, 0.5f, false, false},
        {8, kLinearColorSpace, RenderSettings::kAmbientFlat, i, 0.5f, false, false},
    };
    for (const Case& c : cases)
    {
        // Set before the read, since the conversion of the intensity depends on the active colour
        // space.
        s_ColorSpace = c.colorSpace;
        OldRenderSettings old;
        old.version = c.version;
        old.mode = c.mode;
        const RenderSettings& settings = ReadOld(old);
        SCOPED_TRACE(testing::Message() << "version " << c.version << " colour space " << c.colorSpace);
        // For version 1 the mode is not in the stored data; the conversion has to arrive at flat
        // by itself.
        EXPECT_EQ(settings.GetAmbientMode(), c.mode);
        EXPECT_NEAR(settings.GetAmbientIntensity(), c.ambientFactor, 1e-6f);
        EXPECT_NEAR(settings.GetReflectionIntensity(), c.reflection, 1e-6f);
        // For version 4 the red sky is 0.3 * 0.5 = 0.15, while the ground, from the ambient
        // colour, is 0.4 * 0.5 = 0.2.
        const ColorRGBAf sky = c.skyFromEquator ? old.equator : old.ambient;
        // The single colour of version 1 fills all three ambient colours.
        const ColorRGBAf equator = c.version <= 1 ? old.ambient : old.equator;
        const float factor = c.scaled ? c.ambientFactor : 1.0f;
        // Scales every component, alpha included, in double precision before rounding to float.
        auto scaled = [&](const ColorRGBAf& color) {
            return ColorRGBAf(float(double(color.r) * factor), float(double(color.g) * factor),
                              float(double(color.b) * factor), float(double(color.a) * factor));
        };
        ExpectColor(settings.GetAmbientSkyColor(), scaled(sky), "sky");
        ExpectColor(settings.GetAmbientEquatorColor(), scaled(equator), "equator");
        ExpectColor(settings.GetAmbientGroundColor(), scaled(old.ambient), "ground");
        // The shadow colour is never scaled, whichever key it was read from.
        ExpectColor(settings.GetSubtractiveShadowColor(), old.shadow, "subtractive shadow");
    }
}

TEST_F(RenderSettingsTest, StoredValuesOutOfRangeAreClampedAtLoad)
{
    struct Case
    {
        int32_t bounces, resolution;
        float start, end;
        int32_t expectedBounces, expectedResolution;
        float expectedEnd;
    };
    // An end equal to the start or before it becomes 5.01, resolutions 1 and -7 become 2, and the
    // last row is in range and passes unchanged.
    const Case cases[] = {
        {0, 1, 5.0f, 5.0f, 1, 2, 5.01f},
        {9, -7, 5.0f, 1.0f, 5, 2, 5.01f},
        {3, 64, 5.0f, 50.0f, 3, 64, 50.0f},
    };
    for (const Case& c : cases)
    {
        // The version stays at 8, so the differences come from the clamps and not from a
        // conversion.
        OldRenderSettings old;
        old.bounces = c.bounces;
        old.resolution = c.resolution;
        old.fogStart = c.start;
        old.fogEnd = c.end;
        const RenderSettings& settings = ReadOld(old);
        EXPECT_EQ(settings.GetReflectionBounces(), c.expectedBounces) << c.bounces;
        EXPECT_EQ(settings.GetDefaultReflectionResolution(), c.expectedResolution) << c.resolution;
        EXPECT_FLOAT_EQ(settings.GetLinearFogEnd(), c.expectedEnd) << c.end;
    }
}

TEST_F(RenderSettingsTest, TheCurrentFormReadsBackWhatItWrote)
{
    RenderSettings& written = Make();
    written.SetFogEnabled(true);
    written.SetFogMode(RenderSettings::kFogLinear);
    written.SetLinearFogStart(2.0f);
    written.SetLinearFogEnd(40.0f);
    written.SetAmbientMode(RenderSettings::kAmbientCustom);
    written.SetAmbientEquatorColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    SphericalHarmonicsL2 probe;
    // The last of the coefficients, so the array has to be stored to its end.
    probe.sh[26] = 0.75f;
    written.SetAmbientProbe(probe);
    written.SetReflectionBounces(4);
    StoredObject stored(written, "RenderSettings");
    // Nothing can be read back without the written form, so the test stops here if writing failed.
    ASSERT_TRUE(stored.written);
    RenderSettings& read = Make();
    stored.ReadInto(read, 0, "RenderSettings");
    EXPECT_TRUE(read.GetFogEnabled());
    EXPECT_EQ(read.GetFogMode(), RenderSettings::kFogLinear);
    EXPECT_EQ(read.GetLinearFogEnd(), 40.0f);
    EXPECT_EQ(read.GetAmbientMode(), RenderSettings::kAmbientCustom);
    ExpectColor(read.GetAmbientEquatorColor(), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), "equator");
    EXPECT_EQ(read.GetAmbientProbe().sh[26], 0.75f);
    EXPECT_EQ(read.GetReflectionBounces(), 4);
}

TEST_F(RenderSettingsTest, ApplySettingsWritesTheDefaultLightValuesAndTheFog)
{
    RenderSettings& settings = Make();
    settings.SetFogEnabled(true);
    settings.SetFogMode(RenderSettings::kFogExponential);
    // The setters have already written the fog. Values and keywords are wiped so that what is
    // found below can come only from ApplySettings.
    m_Device.GetBuiltinParamValues().Reset();
    ShadingContext::GetGlobal()->keywords.Reset();
    settings.ApplySettings();
    ExpectVector(Shader::GetGlobalVector(FastPropertyName("_LightPos").index), Vector4f(0, 0, 0, 1), "light position");
    ExpectVector(Shader::GetGlobalVector(FastPropertyName("_LightDir").index), Vector4f(0, 0, 1, 0), "light direction");
    // The density was not set in this test; 0.01 is the reset value.
    ExpectVector(Builtin("orvex_FogDensity"), Splat(0.01f), "density");
    EXPECT_TRUE(FogKeyword(kKeywordFogExp));
}

namespace
{
// A skybox projection that answers a fixed probe, or none.
class FakeGI : public GIModuleInterface
{
public:
    bool ProjectSkyboxToSphericalHarmonics(Material&, int32_t faceSize, SphericalHarmonicsL2& probe) override
    {
        ++calls;
        // The settings ask for the projection with a face size of 64.
        EXPECT_EQ(faceSize, 64);
        // Returns without touching the probe, as a failed projection.
        if (!answers)
            return false;
        // Cleared first, so the result does not depend on what the caller passed in.
        probe.SetZero();
        probe.sh[0] = 0.5f;
        return true;
    }
    bool answers = true;
    int calls = 0;
};

} // namespace

TEST_F(RenderSettingsTest, TheManagerOfSlot26AppliesOnAwakeAndOnAnActiveSceneChange)
{
    EXPECT_STREQ(RenderSettings::GetTypeStatic().className, "RenderSettings");
    EXPECT_EQ(RenderSettings::GetTypeStatic().persistentTypeID, 104);
    // Making a settings object does not put it in the slot; the tests do that themselves.
    EXPECT_EQ(GetRenderSettings(), nullptr);
    RenderSettings& active = Make();
    RenderSettings& other = Make();
    other.SetFogEnabled(true);
    // The two objects differ in their fog, which shows whose settings were applied.
    other.SetFogMode(RenderSettings::kFogLinear);

    // Not in the slot: the awake step applies nothing.
    m_Device.GetBuiltinParamValues().Reset();
    other.AwakeAfterLoad(0);
    // With fog on or off the start would be written, and the built-ins were just reset, so 0 means
    // nothing was applied.
    ExpectVector(Builtin("orvex_FogStart"), Splat(0.0f), "not applied");

    SetManagerInContext(kRenderSettingsSlot, &other);
    EXPECT_EQ(GetRenderSettings(), &other);
    // Now the object is in the slot, so it is the argument 1 alone that holds the application
    // back.
    other.AwakeAfterLoad(1);
    ExpectVector(Builtin("orvex_FogStart"), Splat(0.0f), "mode 1 applies nothing");
    other.AwakeAfterLoad(0);
    EXPECT_TRUE(FogKeyword(kKeywordFogLinear));

    // A scene change applies the settings now in the slot.
    SetManagerInContext(kRenderSettingsSlot, &active);
    // No method of the settings is called here; the callback has to find the object through the
    // slot.
    GetGlobalCallbacks().activeSceneChanged.Invoke(1, 2);
    EXPECT_FALSE(FogKeyword(kKeywordFogLinear));
    ExpectVector(Builtin("orvex_FogStart"), Splat(10000.0f), "fog off");
    // Emptied before TearDown destroys the object it points at.
    SetManagerInContext(kRenderSettingsSlot, nullptr);
}

TEST_F(RenderSettingsTest, TheSpotCookieDefaultsToTheBuiltInSoftCookie)
{
    // The default resource file holds the soft cookie (row "Soft.psd").
    BuiltinResourceFileStore store;
    // Declares the type of the object stored under 10001, the soft cookie's id in the default
    // resource file.
    store.classes[10001] = &Texture2D::GetTypeStatic();
    PersistentObjectStore* previous = SetPersistentObjectStore(&store);
    // Creates the manager without registering its resources yet, so the first reset below finds no
    // cookie.
    InitializeBuiltinResourceManager();

    // Not registered: no cookie after the reset; the full application asks
    // again, loading it.
    RenderSettings& settings = Make();
    EXPECT_EQ(settings.GetSpotCookie(), nullptr);
    InitializeBuiltinResources();
    settings.ApplySettings();
    Texture2D* soft = settings.GetSpotCookie();
    // The pointer is used next, so the test ends here if no cookie was found.
    ASSERT_NE(soft, nullptr);
    // The instance id ties the cookie to the store's object 10001.
    EXPECT_EQ(soft->GetInstanceID(), store.ids[10001]);
    EXPECT_EQ(store.loadCount, 1);
    // Registered: the reset finds it; a resolving cookie is not loaded again.
    EXPECT_EQ(Make().GetSpotCookie(), soft);
    settings.ApplySettings();
    // Still 1: neither the second object's reset nor the repeated application loaded the texture
    // again.
    EXPECT_EQ(store.loadCount, 1);

    // The resources go before their manager. The earlier store is put back last, as this one is
    // local to the test.
    GetBuiltinResourceManager()->DestroyAllResources();
    CleanupBuiltinResourceManager();
    SetPersistentObjectStore(previous);
}

TEST_F(RenderSettingsTest, TheDefaultReflectionIsPushedToTheReflectionProbes)
{
    ASSERT_NE(GetReflectionProbes(), nullptr) << "made by the class start-up";
    // This cubemap is made outside the fixture's helpers, so the test destroys it itself.
    Cubemap* custom = static_cast<Cubemap*>(
        Object::Produce(&Cubemap::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    RenderSettings& settings = Make();
    settings.SetCustomReflection(custom);
    EXPECT_EQ(GetReflectionProbes()->GetDefaultTexture(), nullptr) << "mode 0 uses the generated reflection";
    // The setter pushes the texture at once, without ApplySettings; the intensity below behaves
    // the same.
    settings.SetDefaultReflectionMode(1);
    EXPECT_EQ(GetReflectionProbes()->GetDefaultTexture(), custom);
    settings.SetReflectionIntensity(0.25f);
    EXPECT_EQ(GetReflectionProbes()->GetDefaultIntensity(), 0.25f);
    // Back to mode 0 before the cubemap is destroyed, so that the reflection probes, which the
    // test did not make, no longer point at it.
    settings.SetDefaultReflectionMode(0);
    settings.ApplySettings();
    EXPECT_EQ(GetReflectionProbes()->GetDefaultTexture(), nullptr);
    DestroyAndFreeObject(custom);
}

TEST_F(RenderSettingsTest, TheEnvironmentUpdateProjectsTheSkyboxOnlyInSkyboxMode)
{
    FakeGI gi;
    // The fake is local to the test and must be unregistered before it ends.
    SetGIModuleInterface(&gi);
    RenderSettings& settings = Make();
    settings.SetReflectionIntensity(0.5f);

    // No skybox material: the colour path, no projection.
    settings.UpdateAmbientFromSkybox();
    EXPECT_EQ(gi.calls, 0);
    settings.SetSkyboxMaterial(&Skybox());
    gi.answers = false;
    settings.UpdateAmbientFromSkybox();
    // The projection was asked for, so the probe below is unchanged because the answer was no.
    EXPECT_EQ(gi.calls, 1);
    EXPECT_EQ(settings.GetAmbientProbe().sh[0], 0.0f) << "no projection keeps the probe";
    gi.answers = true;
    settings.UpdateAmbientFromSkybox();
    EXPECT_EQ(settings.GetAmbientProbe().sh[0], 0.5f);
    // The update also refreshes the specular colour: 0.5 * 0.5 = 0.25, converted to gamma.
    EXPECT_NEAR(settings.GetIndirectSpecularColor().r, LinearToGammaSpace(0.25f), 1e-6f);
    settings.SetAmbientMode(RenderSettings::kAmbientGradient);
    settings.UpdateAmbientFromSkybox();
    // The material is still set, but gradient mode does not ask for a projection, so the count
    // stays at 2.
    EXPECT_EQ(gi.calls, 2);
    SetGIModuleInterface(nullptr);
}
