// The forward pass's shadow set-up and the shared shadow values: the shadow
// keywords per light and shadow type, the cascade constants, the receivers'
// shadow constants, the soft-shadow rule, the camera's shadow-map cache, the
// set-up of a light whose map is cached, the textures the pass gives back
// at its end, and two passes of one camera render sharing the camera's
// cache.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/RenderLoops/ForwardRendering.h"
#include "Runtime/RenderLoops/ForwardShadows.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/RenderLoops/ShadowMapSetup.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Cameras/ShaderDrawFixture.h"
#include "tests/Runtime/RenderLoops/ShadowFixture.h"

namespace
{
// Runs the forward pass's shadow set-up on a recording device with one camera, one soft-shadowed
// light and one shadow-map cache. SetUp links the light to m_Visible, and the camera and cache to
// m_LoopContext. A test builds a ForwardShaderRenderLoop from that context, fills a
// ForwardShadowedLight and calls the pass's static functions. Results are read back from the
// device's built-in parameters, from the keywords and values of m_Context, and from the number of
// textures taken out of the shared pool. A drawn map has one holder, the cache or the pass, and
// the pool count shows whether that holder gave it back.
class ForwardShadowTest : public camerastest::ShaderDrawFixture
{
protected:
    void SetUp() override
    {
        StartDrawing(nullptr);
        // The collector lives outside this class, so one left by an earlier test would still be
        // there. The cascaded directional light test depends on there being none.
        ReleaseScreenSpaceShadowCollector();
        // The set of once-only messages has to exist before it can be cleared. The init callbacks
        // run only when it does not, so they are not repeated for each test.
        if (!HasLogMessageOnceSet())
            RunInitCallbacks();
        // Forgets which once-only messages were already logged, so a test that counts a message
        // does not depend on the tests run before it.
        ClearLogMessageOnceSet();
        m_Screen.getScreenSize = [](int32_t& width, int32_t& height)
        {
            width = 800;
            height = 400;
        };
        SetShellScreenHooks(m_Screen);
        m_Graphics = static_cast<GraphicsSettings*>(
            Object::Produce(&GraphicsSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // The settings object is made by hand and owned here. TearDown empties this slot before it
        // destroys the object, so the manager table does not point at freed memory in between.
        SetManagerInContext(kGraphicsSettingsSlot, m_Graphics);
        const char* classes[] = {"Camera", nullptr};
        m_CameraObject = CreateGameObject(CoreString("Camera"), classes);
        m_Camera = static_cast<Camera*>(m_CameraObject->QueryComponentByType(Camera::GetTypeStatic()));
        GetRenderManager().SetCurrentCameraOnly(m_Camera);
        m_LoopContext.camera = m_Camera;
        // Tests swap this pointer to choose who keeps a drawn map: m_Cache by default, null for no
        // cache, or the camera's own cache.
        m_LoopContext.cameraShadowCache = &m_Cache;
        m_Light = new LightRenderData(kMemRenderer);
        // The cache is keyed by this id: a map drawn for this light is found again under 42.
        m_Light->m_OwnerInstanceID = 42;
        m_Light->m_Shadows.type = kShadowTypeSoft;
        m_Light->m_Shadows.strength = 0.75f;
        m_Visible.lightData = m_Light;
    }
    void TearDown() override
    {
        // The last map drawn may still be the active target, so it is unbound before the cache
        // hands its maps back to the pool.
        RenderTexture::SetActive(nullptr);
        ReleaseShadowMapCache(m_Cache);
        delete m_Light;
        GetRenderManager().Clear();
        DestroyObjectHighLevel(m_CameraObject, true);
        SetManagerInContext(kGraphicsSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Graphics);
        SetShellScreenHooks(ShellScreenHooks());
        ClearLogMessageOnceSet();
        StopDrawing(m_Shaders);
    }

    // Reads a built-in vector as the device holds it now. An unknown name fails the test at once
    // and yields -9 in each component, so the index -1 is not used to read the array.
    Vector4f Vector(const char* name) const
    {
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, index)) << name;
        return index >= 0 ? m_Device.GetBuiltinParamValues().vectors[index] : Vector4f(-9.0f, -9.0f, -9.0f, -9.0f);
    }
    Matrix4x4f Matrix(const char* name) const
    {
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinMatrixParam(name, index)) << name;
        return index >= 0 ? m_Device.GetBuiltinParamValues().matrices[index] : Matrix4x4f();
    }
    // Takes a texture out of the pool. It counts in TakenCount until the cache's release, the end
    // of a pass or ReleaseTempBuffer returns it.
    RenderTexture* Map(int32_t width, int32_t height)
    {
        return GetRenderBufferManager().GetTempBuffer(width, height, 1, 1);
    }
    // Free textures stay in the pool's total, so the difference is what somebody still holds. With
    // two maps made and one given back this is 2 - 1 = 1, and free textures left by earlier tests
    // cancel out.
    int32_t TakenCount() const
    {
        return GetRenderBufferManager().GetTextureCount() - GetRenderBufferManager().GetFreeCount();
    }
    // A record whose map has no casters: RenderShadowMaps draws the empty
    // map of the light type.
    ShadowJobData* MakeJob(int32_t lightType)
    {
        ShadowJobData* job = ORVEX_NEW_ALIGNED(ShadowJobData, kMemTempJobAlloc, 16, nullptr, MinMaxAABB());
        // Map and tile have the same size, so one tile fills the whole map. The caller releases
        // the job itself when it does not hand the loop to EndRendering.
        job->width = job->height = 256;
        job->renderTextureFormat = 1;
        job->lightType = lightType;
        job->tileWidth = job->tileHeight = 256;
        // The x translation is a marker: a test that reads 5 from element (0, 3) knows the matrix
        // came from this job, while 3 marks a cached record.
        job->worldToShadow[0].SetTranslate(Vector3f(5.0f, 0.0f, 0.0f));
        return job;
    }
    // Writes the tier that is active on this device, as the other tiers' settings would not be the
    // ones read. Nothing has to be put back, since SetUp makes new settings for each test.
    void UseCascades(bool on) { m_Graphics->m_TierSettings[GetGraphicsCaps().activeTier].useCascadedShadowMaps = on; }

    ShellScreenHooks m_Screen;
    std::vector<Shader*> m_Shaders;
    GraphicsSettings* m_Graphics = nullptr;
    GameObject* m_CameraObject = nullptr;
    Camera* m_Camera = nullptr;
    LightRenderData* m_Light = nullptr;
    VisibleLightEntry m_Visible;
    ShadowMapCache m_Cache;
    RenderLoopContext m_LoopContext;
    ShadingContext m_Context;
};

TEST(ForwardShadowKeywordsTest, OneMapKeywordPerLightTypeWithSoftAndSplitSpheresByTheirRules)
{
    struct Case
    {
        int32_t lightType, shadowType, projection;
        bool screen, soft;
        bool expectDepth, expectScreen, expectCube, expectSoft, expectSpheres;
    };
    // The first two rows differ only in the `soft` permission, so the soft keyword needs both a
    // soft light and that permission. Split spheres need a directional light with shadows,
    // projection 1 and no screen-space map. The row without a shadow type still gets its map
    // keyword, but neither soft nor spheres.
    const Case cases[] = {
        {kLightSpot, kShadowTypeSoft, 1, false, true, true, false, false, true, false},
        {kLightSpot, kShadowTypeSoft, 1, false, false, true, false, false, false, false},
        {kLightPoint, kShadowTypeHard, 0, false, true, false, false, true, false, false},
        {kLightDirectional, kShadowTypeHard, 1, false, true, true, false, false, false, true},
        {kLightDirectional, kShadowTypeSoft, 0, true, true, false, true, false, true, false},
        {kLightDirectional, kShadowTypeNone, 1, false, true, true, false, false, false, false},
        // Screen-space wins over the point light's cube.
        {kLightPoint, kShadowTypeHard, 0, true, false, false, true, false, false, false},
    };
    for (const Case& c : cases)
    {
        // All the shadow keywords start enabled, so SetShadowKeywords must also switch off those
        // it does not want. A version that only enabled keywords would fail here. The loop relies
        // on the keyword numbers being consecutive.
        ShadingContext context;
        for (int32_t keyword = kKeywordShadowsDepth; keyword <= kKeywordShadowsSingleCascade; ++keyword)
            context.keywords.Enable(keyword);
        SetShadowKeywords(context, c.lightType, c.shadowType, c.projection, c.screen, c.soft);
        const ShaderKeywordBits& k = context.keywords;
        EXPECT_EQ(k.IsEnabled(kKeywordShadowsDepth), c.expectDepth) << c.lightType << c.shadowType;
        EXPECT_EQ(k.IsEnabled(kKeywordShadowsScreen), c.expectScreen) << c.lightType << c.shadowType;
        EXPECT_EQ(k.IsEnabled(kKeywordShadowsCube), c.expectCube) << c.lightType << c.shadowType;
        EXPECT_EQ(k.IsEnabled(kKeywordShadowsSoft), c.expectSoft) << c.lightType << c.shadowType;
        EXPECT_EQ(k.IsEnabled(kKeywordShadowsSplitSpheres), c.expectSpheres) << c.lightType << c.shadowType;
        // `k` is a reference to the context's keywords, so the loop below sees the cleared state.
        // It also covers the keywords of the range that the expectations above do not name.
        ClearShadowKeywords(context);
        for (int32_t keyword = kKeywordShadowsDepth; keyword <= kKeywordShadowsSingleCascade; ++keyword)
            EXPECT_FALSE(k.IsEnabled(keyword)) << keyword;
    }
}

TEST(ForwardShadowKeywordsTest, SoftShadowsNeedTwoOrMoreAndAShadowDistance)
{
    // The first argument has its limit between 1 and 2. The last line shows that a distance of 0
    // refuses soft shadows even when the first argument is high enough.
    EXPECT_TRUE(AreSoftShadowsAllowed(2, 10.0f));
    EXPECT_FALSE(AreSoftShadowsAllowed(1, 10.0f));
    EXPECT_FALSE(AreSoftShadowsAllowed(0, 10.0f));
    EXPECT_FALSE(AreSoftShadowsAllowed(2, 0.0f));
}

TEST_F(ForwardShadowTest, CascadeConstantsCarrySplitsSpheresAndScalesRelativeToTheFirstCascade)
{
    Matrix4x4f matrices[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        matrices[i].SetIdentity();
        // The x scales are 1, 2, 4 and 8. The cascade scales are relative to the first, so cascade
        // 1 is expected at 1/2 = 0.5 and cascade 3 at 1/8 = 0.125.
        matrices[i].Get(0, 0) = float(1 << i);
    }
    // Four cascades need five borders. The near vector takes borders 0 to 3 and the far vector
    // borders 1 to 4, so each cascade ends where the next begins.
    const float splits[5] = {0.3f, 5.0f, 10.0f, 20.0f, 40.0f};
    const Vector4f spheres[4] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8), Vector4f(9, 10, 11, 12),
                                 Vector4f(13, 14, 15, 16)};
    SetCascadedShadowConstants(matrices, 4, splits, spheres, m_Context);
    EXPECT_EQ(Matrix("orvex_WorldToShadow2").Get(0, 0), 4.0f);
    EXPECT_EQ(Vector("_LightSplitsNear"), Vector4f(0.3f, 5.0f, 10.0f, 20.0f));
    EXPECT_EQ(Vector("_LightSplitsFar"), Vector4f(5.0f, 10.0f, 20.0f, 40.0f));
    EXPECT_EQ(Vector("orvex_ShadowSplitSpheres3"), spheres[3]);
    // The w of each sphere is passed on as it is, not squared again: 4, 8, 12 and 16 come from the
    // four spheres above.
    EXPECT_EQ(Vector("orvex_ShadowSplitSqRadii"), Vector4f(4, 8, 12, 16));
    const Vector4f scales = Vector("orvex_ShadowCascadeScales");
    EXPECT_FLOAT_EQ(scales.x, 1.0f);
    EXPECT_NEAR(scales.y, 0.5f, 1e-6f);
    EXPECT_NEAR(scales.w, 0.125f, 1e-6f);
    EXPECT_FALSE(m_Context.keywords.IsEnabled(kKeywordShadowsSingleCascade));
    // The keyword was seen off with four cascades, so finding it on now shows that the count of 1
    // switched it, although the same arrays are passed.
    SetCascadedShadowConstants(matrices, 1, splits, spheres, m_Context);
    EXPECT_TRUE(m_Context.keywords.IsEnabled(kKeywordShadowsSingleCascade));
}

TEST_F(ForwardShadowTest, ShadowConstantsGiveHalfTexelOffsetsTheFadeAndThePointLightsRange)
{
    ForwardShaderRenderLoop loop(m_LoopContext);
    loop.shadowFadeDistance = 50.0f;
    loop.shadowFadeRange = 40.0f;
    m_Light->m_Type = kLightPoint;
    m_Light->m_Range = 4.0f;
    m_Light->m_LocalToWorld.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    RenderTexture* map = Map(64, 32);
    TextureBindingInfo binding;
    binding.Init(map, false);
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(7.0f, 0.0f, 0.0f));

    // Without a texture nothing is set.
    const Vector4f before = Vector("_ShadowOffsets0");
    ForwardShaderRenderLoop::SetShadowConstants(loop, *m_Light, TextureBindingInfo(), matrix, m_Context);
    EXPECT_EQ(Vector("_ShadowOffsets0"), before);

    ForwardShaderRenderLoop::SetShadowConstants(loop, *m_Light, binding, matrix, m_Context);
    // Half a texel in each direction: 0.5 / 64 = 0.0078125 and 0.5 / 32 = 0.015625. Width and
    // height differ so that swapped axes would fail, and both values are exact in binary, which
    // allows comparing with EXPECT_EQ.
    const float dx = 0.5f / 64.0f, dy = 0.5f / 32.0f;
    EXPECT_EQ(Vector("_ShadowOffsets0"), Vector4f(-dx, -dy, 0.0f, 0.0f));
    EXPECT_EQ(Vector("_ShadowOffsets1"), Vector4f(dx, -dy, 0.0f, 0.0f));
    EXPECT_EQ(Vector("_ShadowOffsets2"), Vector4f(-dx, dy, 0.0f, 0.0f));
    EXPECT_EQ(Vector("_ShadowOffsets3"), Vector4f(dx, dy, 0.0f, 0.0f));
    // The position comes from the translation of the light's matrix, and w is the reciprocal of
    // the range: 1 / 4 = 0.25.
    EXPECT_EQ(Vector("_LightPositionRange"), Vector4f(1.0f, 2.0f, 3.0f, 0.25f));
    EXPECT_EQ(Matrix("orvex_WorldToShadow0").Get(0, 3), 7.0f);
    Vector4f fade;
    // The expected value comes from the same helper the pass can use, so this checks which inputs
    // reach it (the camera's far plane, strength 0.75, distance 50 and range 40) and that both
    // constants receive the result, not the formula itself.
    CalculateShadowFadeParameters(m_Camera->GetProjectionFar(), 0.75f, 50.0f, 40.0f, fade);
    EXPECT_EQ(Vector("orvex_LightmapFade"), fade);
    EXPECT_EQ(Vector("_LightShadowData"), fade);
    EXPECT_EQ(m_Context.values.GetTextureId(FastPropertyName("_ShadowMapTexture").index), map->GetTextureID());
}

TEST_F(ForwardShadowTest, TheCacheKeepsTheFirstRecordOfALightAndGivesBackWhatItRefuses)
{
    ShadowMapCacheEntry first;
    first.texture = Map(16, 16);
    ShadowMapCacheEntry second;
    second.texture = Map(32, 32);
    EXPECT_TRUE(AddToShadowMapCache(&m_Cache, first, 7));
    // A refused record still gives up its texture: the cache returns it to the pool, so the caller
    // must not release or use it afterwards. Two maps were taken and the count below is 1.
    EXPECT_FALSE(AddToShadowMapCache(&m_Cache, second, 7));
    EXPECT_EQ(FindInShadowMapCache(&m_Cache, 7)->texture, first.texture);
    EXPECT_EQ(TakenCount(), 1);
    ShadowMapCacheEntry third;
    third.texture = Map(8, 8);
    // Without a cache the map goes back to the pool as well, so a caller that wants to keep it
    // must test for a cache before adding.
    EXPECT_FALSE(AddToShadowMapCache(nullptr, third, 7));
    EXPECT_EQ(FindInShadowMapCache(nullptr, 7), nullptr);
    EXPECT_EQ(TakenCount(), 1);
    ReleaseShadowMapCache(m_Cache);
    EXPECT_TRUE(m_Cache.entries.empty());
    EXPECT_EQ(TakenCount(), 0);
}

TEST_F(ForwardShadowTest, ACachedMapIsTakenAsItIsWithoutDrawingOrCachingAgain)
{
    // With cascades on and no collector, a directional light that had to draw its map would end up
    // unshadowed. Getting the cached texture therefore shows that the drawing path was skipped.
    UseCascades(true);
    struct Case
    {
        int32_t lightType;
        // A cached directional light outside stereo already holds its mask:
        // its keywords stay as the set-up made them.
        bool keywordsStay;
    };
    for (const Case& c : {Case{kLightSpot, false}, Case{kLightDirectional, true}})
    {
        m_Light->m_Type = c.lightType;
        ShadowMapCacheEntry cached;
        cached.texture = Map(64, 64);
        cached.worldToShadow[0].SetTranslate(Vector3f(3.0f, 0.0f, 0.0f));
        ASSERT_TRUE(AddToShadowMapCache(&m_Cache, cached, m_Light->m_OwnerInstanceID));
        ForwardShaderRenderLoop loop(m_LoopContext);
        ForwardShadowedLight entry;
        entry.light = &m_Visible;
        entry.cachedShadow = FindInShadowMapCache(&m_Cache, m_Light->m_OwnerInstanceID);
        // Counted after the cached map was taken, so a newly drawn map would show up as a higher
        // number.
        const int32_t taken = TakenCount();
        ForwardShaderRenderLoop::SetupShadowedLight(loop, entry, true, m_Context);
        EXPECT_EQ(entry.shadowMapTexture.textureID, cached.texture->GetTextureID()) << c.lightType;
        EXPECT_EQ(entry.shadowMatrices.Get(0, 3), 3.0f);
        EXPECT_EQ(entry.screenSpaceShadowTexture, nullptr);
        EXPECT_EQ(entry.uncachedShadowMap, nullptr);
        EXPECT_EQ(m_Cache.entries.size(), 1u);
        EXPECT_EQ(TakenCount(), taken);
        EXPECT_EQ(m_Context.keywords.IsEnabled(kKeywordShadowsDepth), c.keywordsStay) << c.lightType;
        // Both cases use the same light id. Without emptying the cache the second record would be
        // refused and the ASSERT on adding it would stop the test.
        ReleaseShadowMapCache(m_Cache);
    }
}

TEST_F(ForwardShadowTest, ADrawnMapGoesIntoTheCameraCacheOrWithoutOneStaysWithThePass)
{
    m_Light->m_Type = kLightSpot;
    for (bool withCache : {true, false})
    {
        // The loop is built after this choice, so each round runs with its own setting.
        m_LoopContext.cameraShadowCache = withCache ? &m_Cache : nullptr;
        ForwardShaderRenderLoop loop(m_LoopContext);
        ForwardShadowedLight entry;
        entry.light = &m_Visible;
        entry.shadowJob = MakeJob(kLightSpot);
        ForwardShaderRenderLoop::SetupShadowedLight(loop, entry, true, m_Context);
        ASSERT_NE(entry.shadowMapTexture.textureID, 0) << withCache;
        EXPECT_EQ(entry.shadowMatrices.Get(0, 3), 5.0f);
        EXPECT_EQ(TakenCount(), 1);
        if (withCache)
        {
            const ShadowMapCacheEntry* cached = FindInShadowMapCache(&m_Cache, 42);
            ASSERT_NE(cached, nullptr);
            EXPECT_EQ(cached->texture->GetTextureID(), entry.shadowMapTexture.textureID);
            EXPECT_EQ(cached->worldToShadow[0].Get(0, 3), 5.0f);
            // With a cache the pass holds no map of its own. If both held it, the end of the pass
            // and the cache's release would each return the same texture.
            EXPECT_EQ(entry.uncachedShadowMap, nullptr);
            ReleaseShadowMapCache(m_Cache);
        }
        else
        {
            ASSERT_NE(entry.uncachedShadowMap, nullptr);
            EXPECT_EQ(entry.uncachedShadowMap->GetTextureID(), entry.shadowMapTexture.textureID);
            RenderTexture::SetActive(nullptr);
            GetRenderBufferManager().ReleaseTempBuffer(entry.uncachedShadowMap);
        }
        EXPECT_EQ(TakenCount(), 0);
        entry.shadowJob->Release();
    }
}

TEST_F(ForwardShadowTest, AStereoCameraDrawsItsMapsWithItsCullingMatricesAndGetsItsEyeMatricesBack)
{
    m_Light->m_Type = kLightSpot;
    // The eye the camera renders, and the pair it was culled with.
    Matrix4x4f eyeView, eyeProjection, culledView, culledProjection;
    eyeView.SetTranslate(Vector3f(3.0f, 0.0f, 0.0f));
    eyeProjection.Get(0, 0) = 2.0f;
    culledView.SetTranslate(Vector3f(11.0f, 0.0f, 0.0f));
    culledProjection.Get(0, 0) = 0.5f;
    m_LoopContext.worldToCameraMatrix = eyeView;
    m_LoopContext.cullingParameters.worldToCameraMatrix = culledView;
    m_LoopContext.cullingParameters.projectionMatrix = culledProjection;
    // Static because the hook is a lambda without captures: it can read a static variable but not
    // a local one.
    static bool stereo = false;
    m_Screen.isStereoscopic = [] { return stereo; };
    SetShellScreenHooks(m_Screen);
    for (bool on : {true, false})
    {
        stereo = on;
        m_Camera->SetWorldToCameraMatrix(eyeView);
        m_Camera->SetProjectionMatrix(eyeProjection);
        // The device gets the eye's projection too, so the checks after the set-up can tell
        // whether it was restored there and not just on the camera.
        m_Device.SetProjectionMatrix(eyeProjection);
        ForwardShaderRenderLoop loop(m_LoopContext);
        ForwardShadowedLight entry;
        entry.light = &m_Visible;
        entry.shadowJob = MakeJob(kLightSpot);
        m_Device.log.clear();
        ForwardShaderRenderLoop::SetupShadowedLight(loop, entry, true, m_Context);
        ASSERT_NE(entry.shadowMapTexture.textureID, 0) << on;

        const shadowtest::MatricesAtMapClear seen = shadowtest::FindMatricesAtMapClear(m_Device.log);
        // In stereo the map is cleared under the culling pair, marked 11 and 0.5. Otherwise the
        // eye's view, marked 3, stays in use and no projection is logged before the clear, hence
        // the empty string.
        EXPECT_EQ(seen.view, on ? "SetViewMatrix(tx=11)" : "SetViewMatrix(tx=3)") << on;
        EXPECT_EQ(seen.projection, on ? "SetProjectionMatrix(m0=0.5)" : "") << on;
        // The camera's own, on the device and on the camera, afterwards.
        EXPECT_EQ(m_Device.GetViewMatrix().Get(0, 3), 3.0f) << on;
        EXPECT_EQ(m_Device.GetProjectionMatrix().Get(0, 0), 2.0f) << on;
        EXPECT_EQ(m_Camera->GetWorldToCameraMatrix().Get(0, 3), 3.0f) << on;
        EXPECT_EQ(m_Camera->GetProjectionMatrix().Get(0, 0), 2.0f) << on;
        // The matrices must come back as explicitly set ones. An implicit flag left on would mean
        // the camera no longer treats them as its own override.
        EXPECT_FALSE(m_Camera->GetMatrixState().implicitView) << on;
        EXPECT_FALSE(m_Camera->GetMatrixState().implicitProjection) << on;
        ReleaseShadowMapCache(m_Cache);
        entry.shadowJob->Release();
    }
    m_Screen.isStereoscopic = nullptr;
    SetShellScreenHooks(m_Screen);
}

TEST_F(ForwardShadowTest, ACascadedDirectionalLightWithoutACollectorIsLeftUnshadowedAndItsMapReturned)
{
    UseCascades(true);
    m_Light->m_Type = kLightDirectional;
    ForwardShaderRenderLoop loop(m_LoopContext);
    ForwardShadowedLight entry;
    entry.light = &m_Visible;
    entry.shadowJob = MakeJob(kLightDirectional);
    LogCapture log;
    ForwardShaderRenderLoop::SetupShadowedLight(loop, entry, true, m_Context);
    // The light's map is given up when no collector can turn the cascades into a screen-space
    // mask: one message, no texture on the entry, nothing cached and a pool count of 0.
    EXPECT_EQ(log.Count("Screenspace cascaded shadow map support is disabled in graphics settings"), 1);
    EXPECT_EQ(entry.shadowMapTexture.textureID, 0);
    EXPECT_EQ(entry.screenSpaceShadowTexture, nullptr);
    EXPECT_EQ(entry.uncachedShadowMap, nullptr);
    EXPECT_TRUE(m_Cache.entries.empty());
    EXPECT_EQ(TakenCount(), 0);
    entry.shadowJob->Release();
}

TEST_F(ForwardShadowTest, TheEndOfThePassGivesBackUncachedMapsAndStereoMasks)
{
    ForwardShaderRenderLoop* loop = ORVEX_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc, m_LoopContext);
    loop->mainShadowedLight.uncachedShadowMap = Map(16, 16);
    ForwardShadowedLight& additional = loop->additionalShadowedLights.emplace_back();
    additional.uncachedShadowMap = Map(32, 32);
    EXPECT_EQ(TakenCount(), 2);
    // The loop was made with ORVEX_NEW and is handed over here, so it is not touched after this
    // call. The main light's map and the one in the additional list both have to come back.
    ForwardShaderRenderLoop::EndRendering(*loop);
    EXPECT_EQ(TakenCount(), 0);
}
TEST_F(ForwardShadowTest, TwoPassesOfOneCameraRenderDrawALightsMapOnceAndTheCleanUpReturnsIt)
{
    m_Light->m_Type = kLightSpot;
    // Uses the camera's own cache instead of m_Cache, because CleanupAfterRender at the end of the
    // test empties that one.
    m_LoopContext.cameraShadowCache = m_Camera->GetShadowMapCache();
    ASSERT_NE(m_LoopContext.cameraShadowCache, nullptr);
    CullResults results;

    // The first pass has no cached map: it draws one, and the camera's cache
    // keeps it past the pass's end.
    ForwardShaderRenderLoop* first = ORVEX_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc, m_LoopContext);
    first->mainShadowedLight.light = &m_Visible;
    first->mainShadowedLight.shadowJob = MakeJob(kLightSpot);
    ForwardShaderRenderLoop::SetupShadowedLights(*first, &m_Visible, 0, m_LoopContext.shadowCullingInput, m_Context);
    // The id is copied out because the first loop is not used after EndRendering, while the second
    // pass must be compared with it.
    const TextureID drawn = first->mainShadowedLight.shadowMapTexture.textureID;
    ASSERT_NE(drawn, 0);
    ForwardShaderRenderLoop::EndRendering(*first);
    EXPECT_EQ(TakenCount(), 1);
    ASSERT_EQ(m_Camera->GetShadowMapCache()->entries.size(), 1u);

    // The second pass finds it: no job, no second map.
    ForwardShaderRenderLoop* second = ORVEX_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc, m_LoopContext);
    EXPECT_EQ(ForwardShaderRenderLoop::StartShadowMaps(*second, &m_Visible, results), &m_Visible);
    EXPECT_EQ(second->mainShadowedLight.shadowJob, nullptr);
    ForwardShaderRenderLoop::SetupShadowedLights(*second, &m_Visible, 0, m_LoopContext.shadowCullingInput, m_Context);
    EXPECT_EQ(second->mainShadowedLight.shadowMapTexture.textureID, drawn);
    ForwardShaderRenderLoop::EndRendering(*second);
    EXPECT_EQ(TakenCount(), 1);
    EXPECT_EQ(m_Camera->GetShadowMapCache()->entries.size(), 1u);

    // The camera's clean-up after the render empties the cache into the pool.
    RenderTexture::SetActive(nullptr);
    m_Camera->CleanupAfterRender(nullptr);
    EXPECT_TRUE(m_Camera->GetShadowMapCache()->entries.empty());
    EXPECT_EQ(TakenCount(), 0);
}
} // namespace
