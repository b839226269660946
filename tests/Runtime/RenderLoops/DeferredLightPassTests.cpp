// The deferred light pass's rules: the light list (off-screen entries and
// the main light), the shadow-job rule, the camera's shadow-map cache
// (existing keys kept, refused textures handed back), the world-to-light
// matrices, the passes per bake mode with their stencil extras and fade
// vectors, the light volume choice, the shadow keywords and the cascade
// scales.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/RenderLoops/DeferredLightPass.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "tests/Runtime/Cameras/ShaderDrawFixture.h"

namespace
{
// Multiplies the point as (x, y, z, 1) and divides by the resulting w, which a perspective matrix
// such as the spot light's needs. Translation sits in column 3. The caller must choose a point
// whose w is not zero.
Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
    const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    return Vector3f(x / w, y / w, z / w);
}

TEST(DeferredLightPassTest, WorldToLightOfEachLightType)
{
    LightRenderData light(kMemRenderer);
    const Vector3f position(1.0f, 2.0f, 3.0f);
    // The two matrices are set by hand and must stay inverses of each other, since the light data
    // does not derive one from the other here.
    light.m_LocalToWorld.SetTranslate(position);
    light.m_WorldToLocal.SetTranslate(-position);
    Matrix4x4f out;

    // Spot, cotangent 1 (90 degrees), range 10: the axis maps to the cookie
    // centre, the cone's edge to the cookie's border (the negative scale
    // undoes the projection's -z, so +x stays +u).
    light.m_Type = kLightSpot;
    light.m_Range = 10.0f;
    // A cotangent of 1 means a half angle of 45 degrees, so the cone is as wide to each side as it
    // is deep: 5 units at depth 5.
    light.m_CotanHalfSpotAngle = 1.0f;
    ASSERT_TRUE(CalculateWorldToLight(light, out));
    Vector3f p = Project(out, position + Vector3f(0.0f, 0.0f, 5.0f));
    EXPECT_NEAR(p.x, 0.5f, 1e-5f);
    EXPECT_NEAR(p.y, 0.5f, 1e-5f);
    // On the cone's edge x / z is 5 / 5 = 1, and half of that plus the 0.5 centre offset gives
    // 1.0.
    p = Project(out, position + Vector3f(5.0f, 0.0f, 5.0f));
    EXPECT_NEAR(p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.y, 0.5f, 1e-5f);

    // Directional, cookie size 10: the light's origin is the cookie centre,
    // 5 units right is one cookie border; depth is dropped.
    light.m_Type = kLightDirectional;
    light.m_CookieSize = 10.0f;
    ASSERT_TRUE(CalculateWorldToLight(light, out));
    // 5 / 10 + 0.5 = 1.0 across, and 0 / 10 + 0.5 = 0.5 up. The 7 units of depth must vanish, so z
    // is 0. The mapping has no perspective, so no divide by w is needed.
    p = out.MultiplyPoint3(position + Vector3f(5.0f, 0.0f, 7.0f));
    EXPECT_NEAR(p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.y, 0.5f, 1e-5f);
    EXPECT_NEAR(p.z, 0.0f, 1e-5f);

    // Just the origin is checked for a point light: its own position has to map to 0, without the
    // half offset used for the cookies above.
    light.m_Type = kLightPoint;
    ASSERT_TRUE(CalculateWorldToLight(light, out));
    EXPECT_NEAR(out.MultiplyPoint3(position).x, 0.0f, 1e-6f);

    light.m_Type = kLightArea;
    // Reset to identity first, so the check afterwards shows that a refused light type leaves the
    // output untouched.
    out.SetIdentity();
    EXPECT_FALSE(CalculateWorldToLight(light, out));
    EXPECT_TRUE(out.IsIdentity());
}

TEST(DeferredLightPassTest, PassesPerBakeModeWithTheirStencilExtrasAndFadeVectors)
{
    // Bake mode 2 needs two passes, the largest number here, so the array has room for two. The
    // return value tells how many entries were filled; the others are not to be read.
    int32_t extras[2];
    EXPECT_EQ(GetLightPassStencilExtras(0, extras), 1);
    EXPECT_EQ(extras[0], 0);
    EXPECT_EQ(GetLightPassStencilExtras(1, extras), 1);
    EXPECT_EQ(extras[0], 0x40);
    EXPECT_EQ(GetLightPassStencilExtras(2, extras), 2);
    EXPECT_EQ(extras[0], 0x40);
    EXPECT_EQ(extras[1], 0);

    const Vector4f fade(1.0f, 2.0f, 3.0f, 4.0f);
    Vector4f lightmap, shadow;
    // The two numbers after the fade vector are the pass index and the bake mode. In the first
    // pass the lightmap vector loses its z and w while the shadow vector keeps them; in the second
    // pass it is the other way round. The shadow vector's x becomes 1 - 0.25 = 0.75 in both.
    GetLightPassFadeValues(fade, 0, 2, 0.25f, lightmap, shadow);
    EXPECT_EQ(lightmap, Vector4f(1.0f, 2.0f, 0.0f, 0.0f));
    EXPECT_EQ(shadow, Vector4f(0.75f, 2.0f, 3.0f, 4.0f));
    GetLightPassFadeValues(fade, 1, 2, 0.25f, lightmap, shadow);
    EXPECT_EQ(lightmap, fade) << "the second baked pass";
    EXPECT_EQ(shadow, Vector4f(0.75f, 2.0f, 0.0f, 0.0f));
    // Pass index 1 would select the swapped form, but under bake mode 0 the lightmap vector still
    // loses its z and w.
    GetLightPassFadeValues(fade, 1, 0, 0.25f, lightmap, shadow);
    EXPECT_EQ(lightmap, Vector4f(1.0f, 2.0f, 0.0f, 0.0f)) << "bake mode 0 always takes the first form";
}

TEST(DeferredLightPassTest, LightVolumeChoice)
{
    LightRenderData point(kMemRenderer), spot(kMemRenderer), sun(kMemRenderer);
    point.m_Type = kLightPoint;
    spot.m_Type = kLightSpot;
    sun.m_Type = kLightDirectional;
    VisibleLightEntry entry;
    entry.lightData = &point;
    // The last component is the height on screen. At 0.3 it is above the 0.25 limit, so the point
    // light gets the finer mesh.
    entry.screenRects[0] = Vector4f(0.1f, 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(ChooseLightVolume(entry, false), kLightVolumeIcosphere);
    // 0.25 is exact in binary, so this tests the limit itself and shows that it belongs to the
    // coarse side.
    entry.screenRects[0].w = 0.25f;
    EXPECT_EQ(ChooseLightVolume(entry, false), kLightVolumeIcosahedron) << "0.25 high or less: the coarse mesh";
    // The flag overrides the light's type and its size on screen: the same point light now gets a
    // quad.
    EXPECT_EQ(ChooseLightVolume(entry, true), kLightVolumeQuad);
    entry.lightData = &spot;
    // The height is still 0.25, but the size rule concerns point lights; a spot gets its pyramid.
    EXPECT_EQ(ChooseLightVolume(entry, false), kLightVolumePyramid);
    entry.lightData = &sun;
    EXPECT_EQ(ChooseLightVolume(entry, false), kLightVolumeQuad);
    // An entry without light data has no type to read, so it must be caught before the type is
    // looked at.
    entry.lightData = nullptr;
    EXPECT_EQ(ChooseLightVolume(entry, false), kLightVolumeQuad);
}

TEST(DeferredLightPassTest, ShadowKeywordsAndCascadeScales)
{
    ShadingContext shading;
    // Captures the context by reference, so each call sees the keywords as they stand after the
    // latest change.
    const auto on = [&shading](int32_t keyword) { return shading.keywords.IsEnabled(keyword); };
    SetShadowKeywords(shading, kLightDirectional, 2, 1, false, true);
    EXPECT_TRUE(on(kKeywordShadowsSoft));
    EXPECT_TRUE(on(kKeywordShadowsSplitSpheres));
    EXPECT_TRUE(on(kKeywordShadowsDepth));
    EXPECT_FALSE(on(kKeywordShadowsCube));
    // The context still has the soft, split-sphere and depth keywords on from the directional
    // light. The call must therefore switch off what does not apply as well as switch on what
    // does, or one light's keywords would leak into the next.
    SetShadowKeywords(shading, kLightPoint, 1, 1, false, true);
    EXPECT_FALSE(on(kKeywordShadowsSoft));
    EXPECT_FALSE(on(kKeywordShadowsSplitSpheres));
    EXPECT_TRUE(on(kKeywordShadowsCube));
    EXPECT_FALSE(on(kKeywordShadowsDepth));
    // The value 2 gave soft shadows in the first call, yet with the last two flags exchanged the
    // soft keyword stays off and the screen keyword replaces the depth one.
    SetShadowKeywords(shading, kLightDirectional, 2, 0, true, false);
    EXPECT_TRUE(on(kKeywordShadowsScreen));
    EXPECT_FALSE(on(kKeywordShadowsDepth));
    EXPECT_FALSE(on(kKeywordShadowsSoft));
    EXPECT_FALSE(on(kKeywordShadowsSplitSpheres));
    // Enabled by hand so that clearing is also tested on a keyword that the calls above were not
    // checked for.
    shading.keywords.Enable(kKeywordShadowsSingleCascade);
    ClearShadowKeywords(shading);
    // Relies on the shadow keywords having consecutive numbers from the first to the last one
    // named; one outside that range would go unchecked.
    for (int32_t k = kKeywordShadowsDepth; k <= kKeywordShadowsSingleCascade; ++k)
        EXPECT_FALSE(on(k)) << k;

    Matrix4x4f m[4];
    const float lengths[4] = {2.0f, 1.0f, 4.0f, 0.5f};
    for (int32_t i = 0; i < 4; ++i)
        m[i].SetScale(Vector3f(lengths[i], 1.0f, 1.0f));
    // Each scale is the first cascade's x length divided by the cascade's own: 2/2 = 1, 2/1 = 2,
    // 2/4 = 0.5 and 2/0.5 = 4.
    const Vector4f scales = CalculateCascadeScales(m);
    EXPECT_FLOAT_EQ(scales.x, 1.0f);
    EXPECT_NEAR(scales.y, 2.0f, 1e-5f);
    EXPECT_NEAR(scales.z, 0.5f, 1e-5f);
    EXPECT_NEAR(scales.w, 4.0f, 1e-5f);
    m[1].SetZero();
    // Requires a finite result and nothing more, so the value chosen for a zero matrix is left
    // open.
    EXPECT_TRUE(std::isfinite(CalculateCascadeScales(m).y)) << "a zero matrix does not divide by zero";
}

TEST(DeferredLightPassTest, AShadowJobOnlyWithoutCacheWithShadowsOnAndReceivers)
{
    VisibleLightEntry light;
    // Index 0 is a valid shadowed light; the value for none is -1, tested at the end.
    light.shadowedLightIndex = 0;
    MinMaxAABB receivers;
    // A single point is enough for the box to count as non-empty, even though it has no size.
    receivers.Encapsulate(Vector3f(0.0f, 0.0f, 0.0f));
    MinMaxAABB empty;
    // The base case in which every condition holds. Each check after it changes one condition, so
    // a failure points at a single rule.
    EXPECT_TRUE(LightNeedsShadowJob(light, false, 2, receivers));
    EXPECT_FALSE(LightNeedsShadowJob(light, true, 2, receivers)) << "a cached map is reused";
    EXPECT_FALSE(LightNeedsShadowJob(light, false, 0, receivers)) << "shadows off";
    EXPECT_FALSE(LightNeedsShadowJob(light, false, 2, empty)) << "no receivers";
    light.shadowedLightIndex = -1;
    EXPECT_FALSE(LightNeedsShadowJob(light, false, 2, receivers)) << "not a shadowed light";
}

TEST(DeferredLightPassTest, TheListSkipsOffScreenEntriesAndKeepsTheMainLightApart)
{
    LightRenderData data[6] = {LightRenderData(kMemRenderer), LightRenderData(kMemRenderer),
                               LightRenderData(kMemRenderer), LightRenderData(kMemRenderer),
                               LightRenderData(kMemRenderer), LightRenderData(kMemRenderer)};
    VisibleLights lights;
    for (int32_t i = 0; i < 6; ++i)
    {
        // The owner's ID is the key under which the shadow map cache is searched; entry 3 has ID
        // 103, the one key added below.
        data[i].m_OwnerInstanceID = 100 + i;
        VisibleLightEntry entry;
        entry.lightData = &data[i];
        entry.onScreen = i == 2 ? 0 : 1;
        lights.entries.push_back(entry);
    }
    // The main light (0, itself not on screen), a directional, one spot with
    // onScreen cleared, one point; then two off-screen entries.
    lights.entries[0].onScreen = 0;
    lights.hasMainLight = true;
    // The counts add up to four, so the list looks at entries 0 to 3. Entries 4 and 5 have
    // onScreen set and still stay out, because they lie past the counted lights.
    lights.directionalCount = 2;
    lights.spotCount = 1;
    lights.pointCount = 1;
    ShadowMapCache cache;
    cache.entries[103] = ShadowMapCacheEntry();
    CullResults results;
    LightPassList list;
    MinMaxAABB receivers;
    BuildLightPassList(list, lights, results, &cache, receivers);
    // Entry 0 is kept apart as the main light and entry 2 is skipped, which leaves entries 1 and 3
    // in their original order.
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.items[0].light, &lights.entries[1]);
    EXPECT_EQ(list.items[1].light, &lights.entries[3]);
    // The item points at the cache's own entry rather than a copy, so the cache must outlive the
    // list.
    EXPECT_EQ(list.items[1].cached, &cache.entries[103]);
    EXPECT_EQ(list.items[0].cached, nullptr);
    EXPECT_EQ(list.mainLight.light, &lights.entries[0]) << "kept without the on-screen test";
    // The receiver box is empty, which by itself rules out a shadow job.
    EXPECT_EQ(list.items[0].shadowJob, nullptr);
    // Releasing empties the list, which lets the same object be built again below.
    ReleaseLightPassList(list);
    EXPECT_EQ(list.count, 0);

    // Without a main light, entry 0 is an ordinary directional light and has to pass the on-screen
    // test, which it fails.
    lights.hasMainLight = false;
    BuildLightPassList(list, lights, results, nullptr, receivers);
    EXPECT_EQ(list.count, 2) << "entry 0 is off screen";
    EXPECT_EQ(list.mainLight.light, nullptr);
    ReleaseLightPassList(list);
    // The light data lives on this function's stack and is merely borrowed by the entries. The
    // pointers are cleared so that the destruction of lights has nothing left to act on.
    for (VisibleLightEntry& entry : lights.entries)
        entry.lightData = nullptr;
}

// The cache holds pooled render textures, so these tests need the drawing set-up of the base
// fixture and not just plain data.
class ShadowMapCacheTest : public camerastest::ShaderDrawFixture
{
protected:
    void SetUp() override { StartDrawing(nullptr); }
    void TearDown() override { StopDrawing(m_Shaders); }
    // Requests are identical on purpose, so that the pool can answer one with any texture of this
    // kind that was given back.
    RenderTexture* Map() { return GetRenderBufferManager().GetTempBuffer(64, 64, 1, 1); }
    std::vector<Shader*> m_Shaders;
};

TEST_F(ShadowMapCacheTest, AnExistingKeyKeepsItsEntryAndTheRefusedTextureGoesBackToThePool)
{
    ShadowMapCache cache;
    ShadowMapCacheEntry first, second;
    first.texture = Map();
    first.cascadeCount = 2;
    second.texture = Map();
    second.cascadeCount = 4;
    // Both maps are held at once and so must differ; the pointer comparisons below would prove
    // nothing otherwise.
    ASSERT_NE(first.texture, second.texture);
    EXPECT_TRUE(AddToShadowMapCache(&cache, first, 7));
    // On refusal the function itself returns the second texture to the pool, so the caller must
    // neither release it nor go on using it. An accepted texture belongs to the cache from then
    // on.
    EXPECT_FALSE(AddToShadowMapCache(&cache, second, 7));
    EXPECT_EQ(cache.entries[7].texture, first.texture);
    EXPECT_EQ(cache.entries[7].cascadeCount, 2);
    // The refused texture is free again: the next request of its kind gets it.
    RenderTexture* again = Map();
    EXPECT_EQ(again, second.texture);
    // Given back before the cache is emptied, so that both textures are free for the two requests
    // below.
    GetRenderBufferManager().ReleaseTempBuffer(again);

    // Emptying hands every texture back.
    ReleaseShadowMapCache(cache);
    EXPECT_TRUE(cache.entries.empty());
    // Two maps are requested because the pool may hand out its free textures in either order; the
    // formerly cached one has to be among them.
    RenderTexture* a = Map();
    RenderTexture* b = Map();
    EXPECT_TRUE((a == first.texture || b == first.texture)) << "the cached map is free again";
    GetRenderBufferManager().ReleaseTempBuffer(a);
    GetRenderBufferManager().ReleaseTempBuffer(b);
}
} // namespace
