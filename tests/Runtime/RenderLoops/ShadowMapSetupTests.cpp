// Shadow map set-up: the map sizes of a table of lights, screens, quality
// shifts and devices (bad values included), the cascade settings a record
// gets from the quality level, and the refusals of SetupShadowMapJob.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/RenderLoops/ShadowMapSetup.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/RenderLoops/ShadowFixture.h"

namespace
{
// Fixture for tests that change the global device capabilities or call job code. It starts the job
// system around the engine fixture and puts the saved capabilities back, so a device faked by one
// test never reaches the next.
class ShadowMapSetupTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        CreateJobSystem("Shadow Jobs", "Worker Thread", 2);
        EngineFixture::SetUp();
        // Saved only once the base set-up has run, so the copy holds the values that the engine
        // fixture leaves behind.
        m_SavedCaps = GetGraphicsCaps();
    }
    void TearDown() override
    {
        // Teardown mirrors set-up in reverse: capabilities first, then the engine, and the job
        // system last because it was created first.
        GetGraphicsCaps() = m_SavedCaps;
        EngineFixture::TearDown();
        ShutdownJobSystem();
    }

    static void SetDevice(float videoMemoryMB, int32_t maxRenderTexture, int32_t maxCube)
    {
        // The reference writes straight into the global capabilities, so a row's device stays in
        // force until the next call or TearDown.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.videoMemoryMB = videoMemoryMB;
        caps.maxRenderTextureSize = maxRenderTexture;
        caps.maxCubeMapSize = maxCube;
    }

    GraphicsCaps m_SavedCaps;
};

// Spot rows work out as twice the larger screen extent, rounded up to a power of two, halved once
// per shift step, then limited. With shift 40 clamped to 3, 2 x 1920 = 3840 becomes 4096 and then
// 512. Capping to 2048 before the shift would give 256, so the order of these steps matters.
TEST_F(ShadowMapSetupTest, MapSizeFollowsScreenShiftCustomSizeAndDeviceLimits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        int32_t type;
        int32_t custom;
        int32_t shift;
        // sx and sy are fractions of the screen: 0.1 of 1920 x 1080 is 192 x 108, and the larger
        // side decides.
        float pixelWidth, pixelHeight, sx, sy;
        float memoryMB;
        int32_t maxRT;
        int32_t expected;
    } cases[] = {
        // Custom 300 rounds up and ignores the shift.
        {kLightSpot, 300, 3, 1920, 1080, 0.5f, 0.5f, 1024, 8192, 512},
        // trunc(2 x 192) = 384 -> 512.
        {kLightSpot, -1, 0, 1920, 1080, 0.1f, 0.1f, 1024, 8192, 512},
        // 3.8 x 1920 = 7295 -> 8192, capped to 4096.
        {kLightDirectional, -1, 0, 1920, 1080, 0.0f, 0.0f, 512, 8192, 4096},
        // Little memory with a shift: 4096 capped to 2048; a small device limit wins.
        {kLightDirectional, -1, 1, 1920, 1080, 0.0f, 0.0f, 256, 8192, 2048},
        {kLightDirectional, -1, 0, 1920, 1080, 0.0f, 0.0f, 512, 1024, 1024},
        // Tiny lights get the lower limits, even above a smaller upper limit.
        {kLightSpot, -1, 0, 20, 20, 0.1f, 0.1f, 1024, 8192, 16},
        {kLightDirectional, -1, 0, 4, 4, 0.0f, 0.0f, 1024, 8192, 32},
        {kLightDirectional, -1, 0, 4, 4, 0.0f, 0.0f, 1024, 8, 32},
        // Point: the screen size itself, 192 -> 256, within the cube limit.
        {kLightPoint, -1, 0, 1920, 1080, 0.1f, 0.1f, 256, 8192, 256},
        {kLightPoint, -1, 0, 1920, 1080, 1.0f, 1.0f, 256, 8192, 512},
        // Bad data: a huge custom size or screen and a NaN screen stay in
        // range; a shift outside 0..3 is clamped.
        {kLightSpot, INT_MAX, 0, 1920, 1080, 0.1f, 0.1f, 1024, 8192, 2048},
        {kLightSpot, -1, 0, 1e30f, 1e30f, 1e30f, 1e30f, 1024, 8192, 2048},
        {kLightSpot, -1, 0, nan, nan, nan, nan, 1024, 8192, 16},
        {kLightSpot, -1, 40, 1920, 1080, 1.0f, 1.0f, 1024, 8192, 512},
        {kLightSpot, -1, -5, 1920, 1080, 0.1f, 0.1f, 1024, 8192, 512},
        // Other light types.
        {kLightArea, -1, 0, 1920, 1080, 1.0f, 1.0f, 1024, 8192, 128},
    };
    for (const auto& c : cases)
    {
        // The cube limit is 1024 in every row, so the full-screen point light's 512 comes from a
        // tighter cap than that one.
        SetDevice(c.memoryMB, c.maxRT, 1024);
        ShadowCullingInput input;
        input.pixelWidth = c.pixelWidth;
        input.pixelHeight = c.pixelHeight;
        EXPECT_EQ(CalculateShadowMapSize(input, c.type, Vector2f(c.sx, c.sy), c.shift, c.custom), c.expected)
            << "type " << c.type << " custom " << c.custom << " shift " << c.shift << " width " << c.pixelWidth;
    }
}

// Cube rows show an order of preference: 14, then 12, then 15, and -1 when none of them can be
// rendered. Format 0 is taken only when RGBA8 is required, and then nothing else will do. Spot and
// directional rows have empty lists yet still get 3 or 1, depending on native shadow map support
// alone.
TEST_F(ShadowMapSetupTest, MapFormatsByLightTypeAndDevice)
{
    const struct
    {
        int32_t type;
        bool cubeRendering, needsRGBA8, nativeShadowMaps;
        // Each list's backing array lives as long as the cases table, because aggregate
        // initialisation extends its lifetime. A row copied out of this function would be left
        // with a dangling list.
        std::initializer_list<int32_t> renderable;
        int32_t expected;
    } cases[] = {
        {kLightPoint, true, true, false, {0, 14}, 0},           {kLightPoint, true, true, false, {14, 12, 15}, -1},
        {kLightPoint, true, false, false, {0, 12, 14, 15}, 14}, {kLightPoint, true, false, false, {15, 12}, 12},
        {kLightPoint, true, false, false, {0, 15}, 15},         {kLightPoint, true, false, false, {0, 1, 3}, -1},
        {kLightPoint, false, false, false, {14}, -1},           {kLightSpot, false, false, true, {}, 3},
        {kLightDirectional, false, false, false, {}, 1},
    };
    int32_t row = 0;
    for (const auto& c : cases)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.supportsRenderToCubemap = c.cubeRendering;
        caps.hasShadowMapRenderTexture = c.nativeShadowMaps;
        // Every flag is cleared first, otherwise formats enabled by an earlier row or by the real
        // device could satisfy the choice.
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = false;
        for (const int32_t format : c.renderable)
            caps.supportsRenderTextureFormat[format] = true;
        EXPECT_EQ(ChooseShadowMapFormat(c.type, c.needsRGBA8), c.expected) << "row " << row;
        ++row;
    }
}

// Fixture for InitShadowJobSettings. It owns one reference to a directional light; tests alter the
// light and the quality settings freely, since googletest builds a new fixture object for each
// test.
class ShadowJobSettingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Light = shadowtest::MakeLight(kLightDirectional, Vector3f(0, 0, 0), shadowtest::YawPitch(0.0f, 50.0f));
        m_Quality.shadowCascades = 4;
        m_Quality.shadowResolution = 2;
    }
    void TearDown() override
    {
        ReleaseLightRenderData(m_Light);
        EngineFixture::TearDown();
    }

    // The caller must Release the returned job. Its caster bounds are left empty, as these tests
    // only look at settings derived from the camera, light and quality level.
    ShadowJobData* MakeJob(bool orthographic = false)
    {
        ShadowJobData* job = ORVEX_NEW_ALIGNED(ShadowJobData, kMemTempJobAlloc, 16, m_Light, MinMaxAABB());
        shadowtest::MakeCameraInput(shadowtest::CameraSetup(), job->cullingInput);
        job->cullingInput.orthographic = orthographic;
        return job;
    }

    LightRenderData* m_Light = nullptr;
    QualitySetting m_Quality;
};

TEST_F(ShadowJobSettingsTest, CascadeCountsSplitsAndUnusedBoundaries)
{
    // Counts come out as 1, 2 or 4: 3 drops to 2, 99 to 4 and -7 to 1. A tier without cascades, an
    // orthographic camera or a light that isn't directional forces 1 whatever the quality level
    // asks for.
    const struct
    {
        int32_t qualityCascades;
        bool tierCascades;
        bool orthographic;
        int32_t lightType;
        int32_t expectedCount;
    } cases[] = {
        {4, true, false, kLightDirectional, 4},  {2, true, false, kLightDirectional, 2},
        {3, true, false, kLightDirectional, 2},  {99, true, false, kLightDirectional, 4},
        {-7, true, false, kLightDirectional, 1}, {4, false, false, kLightDirectional, 1},
        {4, true, true, kLightDirectional, 1},   {4, true, false, kLightSpot, 1},
    };
    for (const auto& c : cases)
    {
        // The light is shared by all rows, so its type has to be set again before each job is
        // built.
        m_Light->m_Type = c.lightType;
        m_Quality.shadowCascades = c.qualityCascades;
        ShadowJobData* job = MakeJob(c.orthographic);
        InitShadowJobSettings(*job, m_Quality, c.tierCascades);
        const int32_t n = job->cascadeCount;
        EXPECT_EQ(n, c.expectedCount) << c.qualityCascades;
        EXPECT_FLOAT_EQ(job->splitDistances[0], 0.3f);
        EXPECT_FLOAT_EQ(job->splitDistances[n], 40.0f);
        EXPECT_FLOAT_EQ(job->splitFractions[n], 1.0f);
        // Inner boundaries interpolate between the near distance 0.3 and the shadow distance 40,
        // hence the factor 39.7. With one cascade the loop has nothing to check.
        for (int32_t i = 1; i < n; ++i)
            EXPECT_FLOAT_EQ(job->splitDistances[i], 0.3f + job->splitFractions[i] * 39.7f);
        // Boundaries beyond the count grow by 1 %.
        for (int32_t i = n + 1; i <= 4; ++i)
        {
            // With one cascade the distances run 40, 40.4, 40.804 and so on, and the fractions 1,
            // 1.01, 1.0201, so the unused boundaries keep increasing past the last real one.
            EXPECT_FLOAT_EQ(job->splitDistances[i], job->splitDistances[i - 1] * 1.01f);
            EXPECT_FLOAT_EQ(job->splitFractions[i], job->splitFractions[i - 1] * 1.01f);
        }
        for (int32_t i = 0; i < 4; ++i)
        {
            // Checked for all four spheres, used ones included: at this stage none has been fitted
            // yet.
            EXPECT_EQ(job->cascadeSpheres[i].w, -INFINITY);
            EXPECT_EQ(job->cascadeSpheres[i].x, 0.0f);
        }
        for (int32_t i = n; i < 4; ++i)
            EXPECT_EQ(job->worldToShadow[i].Get(3, 3), 0.0f);
        job->Release();
    }
    // Only the fixture's own reference may remain once every job has been released.
    EXPECT_EQ(m_Light->m_RefCount.load(), 1);
}

TEST_F(ShadowJobSettingsTest, QualityValuesAreClampedBeforeUse)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The splits become 0, 0.5 and 1: NaN falls to 0 and 7 is cut to 1.
    m_Quality.shadowCascade4Split = Vector3f(nan, 0.5f, 7.0f);
    m_Quality.shadowProjection = 1;
    m_Light->m_Shadows.resolution = 9;
    ShadowJobData* job = MakeJob();
    InitShadowJobSettings(*job, m_Quality, true);
    // Resolution 9 counts as the highest level, 3, which means no halving; level 2 below gives a
    // shift of 1.
    EXPECT_EQ(job->resolutionShift, 0);
    EXPECT_FLOAT_EQ(job->splitFractions[1], 0.0f);
    EXPECT_FLOAT_EQ(job->splitFractions[2], 0.5f);
    EXPECT_FLOAT_EQ(job->splitFractions[3], 1.0f);
    // Neighbours may be equal, hence GE: the clamped splits give 0.3, 0.3, 20.15, 40 and 40.
    for (int32_t i = 1; i <= 4; ++i)
        EXPECT_GE(job->splitDistances[i], job->splitDistances[i - 1]);
    // Stable fit copies the camera's matrices; the light's -1 takes the quality's resolution.
    EXPECT_EQ(job->stableProjection.Get(0, 0), job->cullingInput.projection.Get(0, 0));
    job->Release();

    m_Light->m_Shadows.resolution = -1;
    job = MakeJob();
    InitShadowJobSettings(*job, m_Quality, true);
    EXPECT_EQ(job->resolutionShift, 1);
    job->Release();
}

// Each call gets past the previous refusal and meets the next: real receivers replace the empty
// box, then a record is added so that index 0 is valid.
TEST_F(ShadowMapSetupTest, NoMapWithoutReceiversOrShadowedLight)
{
    CullResults results;
    results.shadowCullingInput = ORVEX_NEW(ShadowCullingInput, kMemTempJobAlloc);
    LightRenderData* light = shadowtest::MakeLight(kLightSpot, Vector3f(0, 0, 0), Quaternionf::Identity());
    VisibleLightEntry entry;
    entry.lightData = light;
    const MinMaxAABB receivers(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    // Empty receivers; then a shadowed-light index outside the records.
    EXPECT_EQ(SetupShadowMapJob(results, entry, MinMaxAABB()), nullptr);
    entry.shadowedLightIndex = 3;
    EXPECT_EQ(SetupShadowMapJob(results, entry, receivers), nullptr);
    // A shadowed light with no casters builds no caster queue.
    results.shadowedLights.emplace_back();
    entry.shadowedLightIndex = 0;
    EXPECT_EQ(SetupShadowMapJob(results, entry, receivers), nullptr);
    // Refused set-ups must not keep a reference to the light, including the last one, which gets
    // as far as looking for casters.
    EXPECT_EQ(light->m_RefCount.load(), 1);
    ReleaseLightRenderData(light);
}
} // namespace
