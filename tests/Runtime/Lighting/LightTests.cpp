// Lights: the render data's consistency step (cookies by light type, the
// square spot cookie, clamps), the derived values (final colour, area range,
// bake mode and the realtime test, the falloff curve), copy-on-write against
// a held record, the Light's setters, the global light list, and the stored
// form with the conversions of versions 2, 5, 6 and 7 and the former
// "m_IndirectIntensity" name, and the animated properties.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"
#include "tests/Support/AnimationModuleRecorder.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Exercises a Light component through its setters, its shared render data record and its stored
// form, and checks the values derived from them. Each test creates lights on game objects that the
// fixture destroys afterwards. Settings reach a light either through a setter, which also
// refreshes the derived values, or by writing the record directly, which leaves that to a later
// CheckConsistency or setter. Colour results depend on the static colour space, so it must be set
// before the call that computes them. Old stored versions are imitated by a struct that writes the
// fields of that version, which the light then reads back.
constexpr char kStoredCookieType[] = "PPtr<Texture>";
// Compared with the captured log, so it has to match the text the light logs.
constexpr const char* kSquareCookie = "Spotlight cookies must be square (width and height must be equal)";

// Static because the provider is a plain function pointer and can carry no state. A change here
// has no effect on a light until something recomputes its values.
int s_ColorSpace = -1;
int TestColorSpace()
{
    return s_ColorSpace;
}

class LightTest : public EngineFixture
{
protected:
    // The colour space is put back to -1 each time, since the static keeps its value from one test
    // to the next.
    void SetUp() override
    {
        EngineFixture::SetUp();
        s_ColorSpace = -1;
        SetActiveColorSpaceProvider(&TestColorSpace);
    }
    // The lights are destroyed before the textures that their cookies may refer to, and the base
    // fixture goes down last because destroying objects still needs the engine.
    void TearDown() override
    {
        SetActiveColorSpaceProvider(nullptr);
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        m_Objects.clear();
        EngineFixture::TearDown();
    }

    Light& MakeLight(const char* name = "Light")
    {
        // The class list ends with a null pointer, which marks its length for CreateGameObject.
        const char* classes[] = {"Light", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString(name), classes);
        // The fixture keeps the game object, so the returned light stays valid until TearDown
        // unless a test destroys it.
        m_Roots.push_back(gameObject);
        return *static_cast<Light*>(gameObject->QueryComponentByType(Light::GetTypeStatic()));
    }
    template<class T>
    T& MakeTexture(int32_t width, int32_t height)
    {
        T* texture = static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // Recorded before InitTexture runs, so TearDown frees the texture even if its setup fails.
        m_Objects.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0));
        return *texture;
    }

    std::vector<GameObject*> m_Roots;
    std::vector<Object*> m_Objects;
};

std::vector<const Light*> ListedLights()
{
    std::vector<const Light*> lights;
    LightManager& manager = GetLightManager();
    // The list ends at the manager's End() node and not at null. The copy keeps the list's order,
    // which the activation test compares.
    for (const LightListNode* node = manager.First(); node != manager.End(); node = node->next)
        lights.push_back(node->light);
    return lights;
}

// A Light as an older version stored it: the Behaviour fields, then the
// fields of that version.
struct OldLight
{
    // By default the struct writes version 8, the form with all the fields below except
    // m_ActuallyLightmapped. A test lowers the number to drop fields.
    int32_t version = 8;
    int32_t type = 0;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    float spotAngle = 30.0f;
    float cookieSize = 10.0f;
    int32_t mask = 0;
    // Says whether the field is stored at all, apart from its value in `lightmapped`. The
    // conversion treats a missing field differently from one stored as false.
    bool storeLightmapped = false;
    bool lightmapped = false;
    float bounce = 1.0f;
    // The name is data, so the same value can be written under its former name.
    const char* bounceName = "m_BounceIntensity";
    // Differs from the 6570 that a light falls back to, so a value that was read can be told from
    // one that was not.
    float colorTemperature = 3000.0f;
    bool useColorTemperature = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Object> gameObject;
        uint8_t enabled = 1;
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        // One byte for m_Enabled was just written; the padding brings the next field back to its
        // boundary, as the reader expects.
        transfer.Align();
        transfer.SetVersion(version);
        // The locals from here on take no part in any case, but they are written so that the light
        // finds its other fields with known values.
        float range = 10.0f;
        LightShadowSettings shadows;
        ClassNamedPPtr<kStoredCookieType> cookie;
        ClassNamedPPtr<kFlareReferenceTypeName> flare;
        bool halo = false;
        LightBakingOutput baking;
        baking.lightmappingMask = mask;
        int32_t renderMode = 0, lightmapping = 4;
        BitField cullingMask(0xFFFFFFFFu);
        Vector2f areaSize(1.0f, 1.0f);
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(intensity, "m_Intensity");
        transfer.Transfer(range, "m_Range");
        transfer.Transfer(spotAngle, "m_SpotAngle");
        // Version 2 has no cookie size, so the reader has to come up with one.
        if (version > 2)
            transfer.Transfer(cookieSize, "m_CookieSize");
        transfer.Transfer(shadows, "m_Shadows");
        transfer.Transfer(cookie, "m_Cookie");
        transfer.Transfer(halo, "m_DrawHalo");
        transfer.Align();
        transfer.Transfer(baking, "m_BakingOutput");
        if (storeLightmapped)
        {
            transfer.Transfer(lightmapped, "m_ActuallyLightmapped");
            transfer.Align();
        }
        transfer.Transfer(flare, "m_Flare");
        transfer.Transfer(renderMode, "m_RenderMode");
        transfer.Transfer(cullingMask, "m_CullingMask");
        transfer.Transfer(lightmapping, "m_Lightmapping");
        transfer.Transfer(areaSize, "m_AreaSize");
        transfer.Transfer(bounce, bounceName);
        // The colour temperature exists from version 8 on. Older data leaves it out, and the light
        // must then end with 6570 and the switch off.
        if (version > 7)
        {
            transfer.Transfer(colorTemperature, "m_ColorTemperature");
            transfer.Transfer(useColorTemperature, "m_UseColorTemperature");
            transfer.Align();
        }
    }
};

void ReadOld(OldLight& old, Light& light)
{
    StoredObject stored(old, "Light");
    // A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_TRUE(stored.written);
    // The trailing alignment is not read: everything up to it is.
    const size_t end = stored.Read([&](TypeTreeMatchingReader& reader) { light.TransferMatchingRead(reader); });
    // Alignment to four bytes adds at most three. Version 8 ends with a one-byte bool, so the
    // reader may stop three bytes before the end.
    EXPECT_GE(end + 3, stored.bytes.size());
}
} // namespace

TEST_F(LightTest, ConsistencyDropsUnsuitableCookiesAndClampsTheSettings)
{
    Light& light = MakeLight();
    Texture2D& flat = MakeTexture<Texture2D>(64, 64);
    Texture2D& wide = MakeTexture<Texture2D>(256, 128);
    Cubemap& cube = MakeTexture<Cubemap>(32, 32);
    // A point light keeps only the cubemap, a spot light only a square 2D texture, and a
    // directional light takes the 256 by 128 one. Only the non-square spot cookie logs an error; a
    // texture of the wrong kind is dropped silently.
    const struct
    {
        int32_t type;
        Texture* cookie;
        bool kept;
        bool squareError;
    } cookies[] = {{kLightPoint, &flat, false, false}, {kLightPoint, &cube, true, false},
                   {kLightSpot, &cube, false, false},  {kLightSpot, &flat, true, false},
                   {kLightSpot, &wide, false, true},   {kLightDirectional, &wide, true, false}};
    for (const auto& c : cookies)
    {
        // A new capture for each case, so the counts below belong to this cookie alone.
        LogCapture log;
        LightRenderData& data = light.GetWritableLightData();
        // Written straight to the record, since a setter could already correct the values before
        // CheckConsistency is called.
        data.m_Type = c.type;
        data.m_Cookie = PPtr<Texture>(c.cookie);
        light.CheckConsistency();
        EXPECT_EQ(light.GetLightData().m_Cookie.Resolve() != nullptr, c.kept) << c.type;
        EXPECT_EQ(log.Logs().size(), c.squareError ? 1u : 0u) << c.type;
        EXPECT_EQ(log.Count(kSquareCookie), c.squareError ? 1 : 0) << c.type;
    }

    // The near plane's lower limit follows the range: 0.01 rises to 0.05 at range 5 (1 percent)
    // but only to 0.1 at range 50, and 20 drops to 10. Spot angles end between 1 and 179. The area
    // light's lightmapping becomes 2, and so does that of the out-of-range type 7, which ends
    // within 0 to 3.
    const struct
    {
        int32_t type, lightmapping;
        float spotAngle, range, nearPlane;
        int32_t lightmappingAfter;
        float spotAfter, nearAfter;
    } clamps[] = {{kLightSpot, 3, 0.0f, 5.0f, 0.01f, 4, 1.0f, 0.05f},
                  {kLightSpot, 1, 180.0f, 50.0f, 0.01f, 1, 179.0f, 0.1f},
                  {kLightPoint, 2, 30.0f, 50.0f, 20.0f, 2, 30.0f, 10.0f},
                  {kLightArea, 4, 30.0f, 10.0f, 0.2f, 2, 30.0f, 0.2f},
                  {7, 4, 30.0f, -3.0f, 0.2f, 2, 30.0f, 0.2f}};
    for (const auto& c : clamps)
    {
        LightRenderData& data = light.GetWritableLightData();
        // The first loop leaves a wide cookie behind, which would fail the square test once the
        // type is a spot.
        data.m_Cookie = PPtr<Texture>();
        data.m_Type = c.type;
        data.m_Lightmapping = c.lightmapping;
        data.m_SpotAngle = c.spotAngle;
        data.m_Range = c.range;
        data.m_Shadows.nearPlane = c.nearPlane;
        data.m_Intensity = -1.0f;
        data.m_BounceIntensity = -2.0f;
        light.CheckConsistency();
        const LightRenderData& after = light.GetLightData();
        EXPECT_EQ(after.m_Lightmapping, c.lightmappingAfter) << c.type;
        EXPECT_FLOAT_EQ(after.m_SpotAngle, c.spotAfter) << c.type;
        EXPECT_NEAR(after.m_Shadows.nearPlane, c.nearAfter, 1e-7f) << c.type << " range " << c.range;
        EXPECT_EQ(after.m_Intensity, 0.0f);
        EXPECT_EQ(after.m_BounceIntensity, 0.0f);
        EXPECT_GE(after.m_Type, 0);
        EXPECT_LE(after.m_Type, 3);
    }
}

TEST_F(LightTest, ConsistencyTakesNaNSettingsBackToTheirResetValues)
{
    // The expected values come from a second light that is never changed, so the test does not
    // repeat the defaults as numbers.
    const LightRenderData& reset = MakeLight("Reset").GetLightData();
    Light& light = MakeLight();
    const float nan = std::nanf("");
    // Exactly one of the two member pointers is set. The null one tells the loops whether the
    // field sits in the light's record or in its shadow settings.
    struct Field
    {
        const char* name;
        float LightRenderData::*value;
        float LightShadowSettings::*shadow;
    };
    const Field fields[] = {{"range", &LightRenderData::m_Range, nullptr},
                            {"intensity", &LightRenderData::m_Intensity, nullptr},
                            {"spot angle", &LightRenderData::m_SpotAngle, nullptr},
                            {"cookie size", &LightRenderData::m_CookieSize, nullptr},
                            {"bounce intensity", &LightRenderData::m_BounceIntensity, nullptr},
                            {"shadow strength", nullptr, &LightShadowSettings::strength},
                            {"shadow bias", nullptr, &LightShadowSettings::bias},
                            {"shadow normal bias", nullptr, &LightShadowSettings::normalBias},
                            {"shadow near plane", nullptr, &LightShadowSettings::nearPlane}};
    // The consistency step treats the two types differently, so both run over the full set of
    // fields.
    for (int32_t type : {kLightSpot, kLightPoint})
    {
        // Every field NaN at once: each one comes back on its own.
        LightRenderData& data = light.GetWritableLightData();
        data.m_Type = type;
        // Every comparison with NaN is false, so a clamp that only tests for too small or too
        // large would let it through.
        for (const Field& f : fields)
            (f.value ? data.*f.value : data.m_Shadows.*f.shadow) = nan;
        data.m_AreaSize = Vector2f(nan, nan);
        light.CheckConsistency();
        const LightRenderData& after = light.GetLightData();
        for (const Field& f : fields)
        {
            const float got = f.value ? after.*f.value : after.m_Shadows.*f.shadow;
            const float want = f.value ? reset.*f.value : reset.m_Shadows.*f.shadow;
            // This also fails if the result is still NaN, because NaN is not equal to anything.
            EXPECT_EQ(got, want) << f.name << " type " << type;
        }
        EXPECT_EQ(after.m_AreaSize.x, reset.m_AreaSize.x);
        EXPECT_EQ(after.m_AreaSize.y, reset.m_AreaSize.y);
    }
}

TEST_F(LightTest, DerivedValuesFollowTheSettings)
{
    Light& light = MakeLight();
    // Has to come before the setters, which compute the final colour with the space active at that
    // moment.
    s_ColorSpace = kGammaColorSpace;
    light.SetType(kLightPoint);
    light.SetIntensity(2.0f);
    light.SetColor(ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
    const LightRenderData& data = light.GetLightData();
    // The intensity is multiplied in before the conversion to linear: red is 2 to the power 2.2,
    // about 4.59, while green is 0.5 * 2 = 1 and stays 1. Alpha is only multiplied.
    EXPECT_FLOAT_EQ(data.m_FinalColor.r, std::pow(2.0f, 2.2f));
    EXPECT_FLOAT_EQ(data.m_FinalColor.g, 1.0f);
    EXPECT_FLOAT_EQ(data.m_FinalColor.b, 0.0f);
    EXPECT_FLOAT_EQ(data.m_FinalColor.a, 2.0f);
    EXPECT_NEAR(data.m_GpuLight.color.x, 2.0f, 1e-5f) << "gamma space converts the shader colour back";
    EXPECT_FLOAT_EQ(data.m_GpuLight.color.w, 1.0f);
    // The attenuation is 25 divided by the squared range, here 10 * 10, which gives 0.25.
    EXPECT_FLOAT_EQ(data.m_GpuLight.attenuation, 25.0f / 100.0f);
    EXPECT_FLOAT_EQ(data.m_GpuLight.spotAngle, -1.0f);
    s_ColorSpace = -1;
    // The intensity is already 2; setting it again is what recomputes the colour. A setter that
    // returned early on an unchanged value would keep the gamma result and fail here.
    light.SetIntensity(2.0f);
    EXPECT_FLOAT_EQ(light.GetLightData().m_GpuLight.color.x, std::pow(2.0f, 2.2f)) << "-1 counts as linear";

    light.SetType(kLightSpot);
    light.SetSpotAngle(90.0f);
    // Half of 90 degrees is 45, where the cotangent is 1 and the inverse cosine is the square root
    // of 2.
    EXPECT_NEAR(light.GetLightData().m_CotanHalfSpotAngle, 1.0f, 1e-6f);
    EXPECT_NEAR(light.GetLightData().m_InvCosHalfSpotAngle, std::sqrt(2.0f), 1e-6f);

    LightRenderData& area = light.GetWritableLightData();
    area.m_AreaSize = Vector2f(2.0f, 4.0f);
    light.SetIntensity(1.0f);
    light.SetType(kLightArea);
    // At intensity 1 the factor is 1 / 0.005 - 1 = 199 under the root, and the 2 is half of the
    // longer side of 4.
    EXPECT_NEAR(light.GetLightData().m_AreaRange, std::sqrt(199.0f) * 2.0f, 1e-3f);
    EXPECT_EQ(light.GetLightData().GetEffectiveRange(), light.GetLightData().m_AreaRange);
    EXPECT_EQ(light.GetLightData().m_Lightmapping, 2) << "an area light bakes";
    // Here 0.001 / 0.005 - 1 is -0.8, and the root of a negative number would be NaN.
    light.SetIntensity(0.001f);
    EXPECT_EQ(light.GetLightData().m_AreaRange, 0.0f) << "below 0.005 the range is 0, not NaN";

    EXPECT_FLOAT_EQ(LightAttenuationNormalized(0.0f), 1.0f);
    // The curve is 1 / (1 + 25 * x): 25 * 0.64 = 16 gives 1/17. At x = 1 the formula alone would
    // still give 1/26, so the curve is brought to exactly 0 there.
    EXPECT_FLOAT_EQ(LightAttenuationNormalized(0.64f), 1.0f / 17.0f);
    EXPECT_EQ(LightAttenuationNormalized(1.0f), 0.0f);
    EXPECT_EQ(LightAttenuationNormalized(2.0f), 0.0f);
    EXPECT_GT(LightAttenuationNormalized(0.8f), 0.0f);
}

TEST_F(LightTest, BakeModeAndTheRealtimeTestReadTheLightmappingMask)
{
    Light& light = MakeLight();
    // A mask of 0 means nothing is stored, and the getter supplies a value by type: 0x10001 for
    // the point light, 0x20002 for the area light. A mask of 3 counts as realtime, and the mixed
    // light still passes the realtime test.
    const struct
    {
        int32_t type, mask, expectedMask, bakeMode;
        bool realtime;
    } cases[] = {{kLightPoint, 0, 0x10001, kLightBakeRealtime, true},
                 {kLightPoint, 0x20002, 0x20002, kLightBakeBaked, false},
                 {kLightPoint, 4, 4, kLightBakeMixed, true},
                 {kLightPoint, 3, 3, kLightBakeRealtime, true},
                 {kLightArea, 0, 0x20002, kLightBakeBaked, false}};
    for (const auto& c : cases)
    {
        LightRenderData& data = light.GetWritableLightData();
        data.m_Type = c.type;
        data.m_BakingOutput.lightmappingMask = c.mask;
        EXPECT_EQ(data.GetLightmappingMask(), c.expectedMask) << c.mask;
        EXPECT_EQ(data.GetBakeMode(), c.bakeMode) << c.mask;
        EXPECT_EQ(data.IsRealtimeActive(~0u), c.realtime) << c.mask;
    }
    LightRenderData& data = light.GetWritableLightData();
    data.m_Type = kLightSpot;
    data.m_BakingOutput.lightmappingMask = 0;
    // The light's mask 0x4 and the queried 0x3 have no bit in common, while 0x4 matches itself.
    data.m_CullingMask = BitField(0x4);
    EXPECT_FALSE(data.IsRealtimeActive(0x3)) << "no shared layer";
    EXPECT_TRUE(data.IsRealtimeActive(0x4));
    // Written directly, because the consistency step would raise an angle of 0 to 1.
    data.m_SpotAngle = 0.0f;
    EXPECT_FALSE(data.IsRealtimeActive(0x4)) << "a spot needs an angle";
}

TEST_F(LightTest, ARecordHeldElsewhereKeepsItsValuesAfterASetter)
{
    Light& light = MakeLight();
    LightRenderData* held = AcquireLightRenderData(light.GetSharedLightData());
    // One reference belongs to the light and one to the test. With a count above 1 the next setter
    // must not write into this record.
    ASSERT_EQ(held->m_RefCount.load(), 2);
    light.SetIntensity(-1.0f);
    EXPECT_NE(light.GetSharedLightData(), held) << "the setter works on a copy";
    EXPECT_EQ(light.GetLightData().m_Intensity, 0.0f) << "negative intensity is stored as 0";
    EXPECT_EQ(held->m_Intensity, 1.0f);
    EXPECT_EQ(held->m_RefCount.load(), 1) << "the light let go of the old record";
    // Gives back the test's own reference, the last one to the old record.
    ReleaseLightRenderData(held);

    // The light is now the only owner of its record, so the setter has no reason to copy and the
    // pointer must stay the same.
    LightRenderData* own = light.GetSharedLightData();
    light.SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(light.GetSharedLightData(), own) << "an unshared record is changed in place";

    light.SetAlreadyLightmapped(true);
    EXPECT_EQ(light.GetLightData().m_BakingOutput.lightmappingMask, 0x20002);
    EXPECT_EQ(light.GetLightData().m_BakingOutput.probeOcclusionLightIndex, -1);
    light.SetAlreadyLightmapped(false);
    // Turning the flag off stores 0, not a realtime mask, so the mode again follows from the
    // light's type.
    EXPECT_EQ(light.GetLightData().m_BakingOutput.lightmappingMask, 0);
}

TEST_F(LightTest, TheLightListKeepsOrderOfActivation)
{
    // The count is compared with its earlier value, but the list comparison after it also needs
    // the list to be empty at the start.
    const int32_t before = GetLightManager().GetLightCount();
    Light& a = MakeLight("A");
    Light& b = MakeLight("B");
    Light& c = MakeLight("C");
    EXPECT_EQ(GetLightManager().GetLightCount(), before + 3);
    EXPECT_EQ(ListedLights(), (std::vector<const Light*>{&a, &b, &c}));
    a.SetEnabled(false);
    EXPECT_FALSE(a.IsInLightList());
    EXPECT_EQ(ListedLights(), (std::vector<const Light*>{&b, &c}));
    a.SetEnabled(true);
    EXPECT_EQ(ListedLights(), (std::vector<const Light*>{&b, &c, &a})) << "a re-added light goes to the end";
    // Deactivating the game object takes the light out of the list just as disabling the component
    // does.
    b.GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(ListedLights(), (std::vector<const Light*>{&c, &a}));

    c.SetType(kLightDirectional);
    LightRenderData& data = a.GetWritableLightData();
    data.m_Type = kLightDirectional;
    // Bit 1 only, so this light belongs to layer 1 but not to layer 0.
    data.m_CullingMask = BitField(0x2);
    dynamic_array<Light*> found(kMemTempAlloc);
    // The last argument is a layer number, not a mask: 1 selects the bit 0x2. Results come in list
    // order, c before a.
    GetLightManager().GetLights(found, kLightDirectional, 1);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], &c);
    // The same array is passed again and ends with one element, so GetLights replaces its contents
    // and does not append.
    GetLightManager().GetLights(found, kLightDirectional, 0);
    ASSERT_EQ(found.size(), 1u) << "layer 0 is not in the second light's mask";
    EXPECT_EQ(found[0], &c);
}

TEST_F(LightTest, StoredVersionsConvert)
{
    Light& light = MakeLight();
    // Older versions pass through the newer steps too. Up to version 5 the intensity is doubled,
    // 0.5 to 1, or in colour space 1 becomes 4 to the power 1 / 2.2, about 1.88, from a stored 2.
    // In version 6 a stored lightmapped flag of false sets the mask to 0, while without that flag
    // 0x4 becomes 0x20002. Version 2 gets a cookie size of 60, twice the stored spot angle of 30.
    const struct
    {
        int32_t version;
        int32_t colorSpace;
        float intensity, expectedIntensity, expectedCookieSize;
        int32_t mask;
        bool storeLightmapped, lightmapped;
        int32_t expectedMask;
        float expectedTemperature;
        bool expectedUse;
    } cases[] = {
        {8, 0, 2.0f, 2.0f, 10.0f, 0x8, false, false, 0x8, 3000.0f, true},
        {7, 0, 2.0f, 2.0f, 10.0f, 0x8, false, false, 0x8, 6570.0f, false},
        {6, 0, 2.0f, 2.0f, 10.0f, 0x8, true, false, 0, 6570.0f, false},
        {6, 0, 2.0f, 2.0f, 10.0f, 0x4, false, false, 0x20002, 6570.0f, false},
        {5, 0, 0.5f, 1.0f, 10.0f, 0, false, false, 0, 6570.0f, false},
        {5, 1, 2.0f, std::pow(4.0f, 1.0f / 2.2f), 10.0f, 0, true, true, 0x20002, 6570.0f, false},
        {2, 0, 1.0f, 2.0f, 60.0f, 0, false, false, 0, 6570.0f, false},
    };
    for (const auto& c : cases)
    {
        // Set before the read, because the intensity conversion depends on the active colour
        // space.
        s_ColorSpace = c.colorSpace;
        OldLight old;
        old.version = c.version;
        old.intensity = c.intensity;
        old.mask = c.mask;
        old.storeLightmapped = c.storeLightmapped;
        old.lightmapped = c.lightmapped;
        old.cookieSize = 10.0f;
        // All cases read into the same light. The first leaves 3000 and true behind, so the 6570
        // and false of the second must be set by the read itself.
        ReadOld(old, light);
        const LightRenderData& data = light.GetLightData();
        EXPECT_NEAR(data.m_Intensity, c.expectedIntensity, 1e-6f) << c.version;
        EXPECT_FLOAT_EQ(data.m_CookieSize, c.expectedCookieSize) << c.version;
        EXPECT_EQ(data.m_BakingOutput.lightmappingMask, c.expectedMask) << c.version;
        EXPECT_EQ(data.m_ColorTemperature, c.expectedTemperature) << c.version;
        EXPECT_EQ(data.m_UseColorTemperature, c.expectedUse) << c.version;
    }

    OldLight renamed;
    renamed.bounceName = "m_IndirectIntensity";
    renamed.bounce = 3.5f;
    ReadOld(renamed, light);
    // The value stored under the former name arrives in m_BounceIntensity, with the version still
    // at 8.
    EXPECT_EQ(light.GetLightData().m_BounceIntensity, 3.5f);

    // A read never writes a record held elsewhere.
    LightRenderData* held = AcquireLightRenderData(light.GetSharedLightData());
    OldLight plain;
    plain.intensity = 7.0f;
    ReadOld(plain, light);
    EXPECT_EQ(light.GetLightData().m_Intensity, 7.0f);
    // The held record keeps the intensity of 1 from the read before, so reading 7 went into a new
    // record.
    EXPECT_EQ(held->m_Intensity, 1.0f);
    ReleaseLightRenderData(held);
}

TEST_F(LightTest, AnimatedPropertiesBindByExactNameAndWriteThroughTheSetters)
{
    RecordingAnimationModule animation;
    // Drops a binding that may already be registered, so that the next registration reaches the
    // recorder.
    Light::ReleaseAnimationBinding();
    SetAnimationModuleInterface(&animation);
    Light::RegisterAnimationBinding();
    // The recorder is needed only while registering. It has noted the binding, which the test then
    // calls directly.
    SetAnimationModuleInterface(nullptr);
    const std::vector<RegisteredAnimationBinding> registered = animation.Of(Light::GetTypeStatic());
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].kind, kLightAnimationBindingKind);
    // Refers to the registered binding, so the release has to wait until the end of the test.
    const AnimationBinding& binding = *registered[0].binding;
    // Turns a property name into the attribute number that the get and set calls take, and reports
    // the name if it does not bind.
    const auto bind = [&](const char* name) {
        uint32_t attribute = 0;
        EXPECT_TRUE(binding.GenerateBinding(name, false, attribute)) << name;
        return attribute;
    };
    uint32_t unused = 0;
    EXPECT_FALSE(binding.GenerateBinding("m_range", false, unused)) << "names are case-sensitive";
    EXPECT_FALSE(binding.GenerateBinding("m_Range", true, unused)) << "no reference curves";

    Light& light = MakeLight();
    // With a second reference held, a setter that wrote in place would change this record too,
    // which the check on 6570 below would show.
    LightRenderData* held = AcquireLightRenderData(light.GetSharedLightData());

    // The colour temperature is a float in kelvin, with the full refresh.
    const uint32_t temperature = bind("m_ColorTemperature");
    EXPECT_EQ(binding.GetValueType(temperature), &MessageParameterTypes::Float);
    binding.SetFloatValue(&light, temperature, 3200.0f);
    EXPECT_EQ(light.GetLightData().m_ColorTemperature, 3200.0f);
    EXPECT_EQ(binding.GetFloatValue(&light, temperature), 3200.0f);
    EXPECT_EQ(held->m_ColorTemperature, 6570.0f) << "the held record is not written";
    ReleaseLightRenderData(held);

    const uint32_t halo = bind("m_DrawHalo");
    EXPECT_EQ(binding.GetValueType(halo), &MessageParameterTypes::Bool);
    // A bool is driven by a float curve: -0.5 counts as true and 0.0005 as false, so the size of
    // the value decides and not its sign or an exact test against 0.
    binding.SetFloatValue(&light, halo, -0.5f);
    EXPECT_TRUE(light.GetLightData().m_DrawHalo);
    binding.SetFloatValue(&light, halo, 0.0005f);
    EXPECT_FALSE(light.GetLightData().m_DrawHalo);

    // A colour channel refreshes the final colour; the range reads the
    // effective range; setters keep their clamps; shadow values are stored
    // as they come.
    binding.SetFloatValue(&light, bind("m_Color.g"), 0.5f);
    // The light's intensity is still 1, so the final green is just 0.5 converted to linear.
    EXPECT_NEAR(light.GetFinalColor().g, GammaToLinearSpace(0.5f), 1e-6f);
    binding.SetFloatValue(&light, bind("m_Intensity"), -3.0f);
    EXPECT_EQ(light.GetLightData().m_Intensity, 0.0f);
    binding.SetFloatValue(&light, bind("m_SpotAngle"), 400.0f);
    EXPECT_EQ(light.GetLightData().m_SpotAngle, 179.0f);
    binding.SetFloatValue(&light, bind("m_Shadows.m_Strength"), 7.0f);
    // The strength is not clamped on this path, so a curve's value of 7 can be read back as it
    // was.
    EXPECT_EQ(light.GetLightData().m_Shadows.strength, 7.0f);
    light.SetType(kLightArea);
    light.SetIntensity(1.0f);
    // For an area light the property reads the computed range and not m_Range: the root of 199
    // times half a side of 1.
    EXPECT_NEAR(binding.GetFloatValue(&light, bind("m_Range")), std::sqrt(199.0f) * 0.5f, 1e-4f);

    // Registration outlives the test, so it is undone here.
    Light::ReleaseAnimationBinding();
}
