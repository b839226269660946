/*
 * Builds the ShadowJobData record of one shadowed light, starts CullShadowCastersJob on it, and
 * keeps shadow maps in a cache keyed by light instance ID. SetupShadowMapJob drives the first
 * part: it waits for the light's culling, copies the camera's culling input, derives splits and
 * settings from the quality level, queues the casters, picks size and format, and schedules the
 * job last. A light that cannot or need not be drawn gives null. The cache owns the temporary
 * textures handed to it and returns them to the render buffer manager.
 */
#include "Runtime/RenderLoops/ShadowMapSetup.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Math/PowerOfTwo.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Textures/RenderBufferManager.h"

namespace
{
// Render-texture formats of shadow maps.
constexpr int32_t kFormatARGB32 = 0;
constexpr int32_t kFormatDepth = 1;
constexpr int32_t kFormatShadowMap = 3;
constexpr int32_t kFormatRGFloat = 12;
constexpr int32_t kFormatRFloat = 14;
constexpr int32_t kFormatRHalf = 15;

constexpr float kCascadeBoundaryGrowth = 1.01f;
// The directional light's screens per map side; the single-precision value
// widened, as the size is formed in double precision.
constexpr double kDirectionalScreenFactor = static_cast<double>(3.8f);

// The range test comes first because the format is used directly as an index into the capability
// table.
bool IsRenderable(const GraphicsCaps& caps, int32_t format)
{
    return format >= 0 && format < kRenderTextureFormatCount && caps.supportsRenderTextureFormat[format];
}

// A non-negative request as an int within [0, kMaxShadowMapRequest]; NaN
// counts as 0.
int32_t ClampRequest(double value)
{
    if (!(value > 0.0))
        return 0;
    // The minimum is taken in double, since converting a double outside the range of int32_t is
    // undefined in C++; infinity therefore ends at the limit.
    return static_cast<int32_t>(std::min(value, static_cast<double>(kMaxShadowMapRequest)));
}

// std::clamp would hand a NaN back unchanged, as both of its comparisons are false, so non-finite
// values are caught first and become 0.
float ClampSplit(float value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

// Used on the paths that give up before the job is scheduled, so there is no fence to wait for
// here.
void DestroyJob(ShadowJobData* job)
{
    job->Release();
}
} // namespace

// Fills entries 0 to count of both arrays and leaves the higher ones untouched;
// InitShadowJobSettings extends them afterwards.
void CalculateCascadeSplits(const QualitySetting& quality, float fractions[kMaxShadowCascades + 1], int32_t count,
                            float nearDistance, float farDistance, float distances[kMaxShadowCascades + 1])
{
    // 1, 2 or 4: anything else is the nearest count below.
    count = count >= 4 ? 4 : (count >= 2 ? 2 : 1);
    distances[0] = nearDistance;
    distances[count] = farDistance;
    fractions[0] = 0.0f;
    fractions[count] = 1.0f;
    if (count == 2)
        fractions[1] = ClampSplit(quality.shadowCascade2Split);
    else if (count == 4)
    {
        // Each inner boundary stays at or beyond the one before it.
        fractions[1] = ClampSplit(quality.shadowCascade4Split.x);
        // Splits of 0.1, 0.05 and 0.5 become 0.1, 0.1 and 0.5: the second cascade is then empty
        // instead of running backwards.
        fractions[2] = std::max(fractions[1], ClampSplit(quality.shadowCascade4Split.y));
        fractions[3] = std::max(fractions[2], ClampSplit(quality.shadowCascade4Split.z));
    }
    // Only inner boundaries are interpolated; the two ends keep their exact values. With near 0.3,
    // far 100.3 and a fraction of 0.1, the boundary lies at 10.3.
    for (int32_t i = 1; i < count; ++i)
        distances[i] = nearDistance + fractions[i] * (farDistance - nearDistance);
}

// Reads the near clip, shadow distance and projection from job.cullingInput, so the culling input
// must be copied into the record before this call.
void InitShadowJobSettings(ShadowJobData& job, const QualitySetting& quality, bool useCascadedShadowMaps)
{
    const LightRenderData& light = *job.light;
    job.customResolution = light.m_Shadows.customResolution;
    const int32_t resolution = light.m_Shadows.resolution == -1 ? quality.shadowResolution : light.m_Shadows.resolution;
    // A light resolution of -1 defers to the quality level. The shift runs opposite to the
    // resolution: 3 gives shift 0 (full size), 0 gives shift 3 (an eighth).
    job.resolutionShift = 3 - std::clamp(resolution, 0, 3);

    const ShadowCullingInput& input = job.cullingInput;
    // Cascades are split only for a directional light under a perspective camera; every other
    // combination uses one range from the near clip to the shadow distance.
    if (light.m_Type == kLightDirectional && !input.orthographic)
    {
        const int32_t requested = useCascadedShadowMaps ? quality.shadowCascades : 1;
        const int32_t count = requested >= 4 ? 4 : (requested >= 2 ? 2 : 1);
        job.cascadeCount = count;
        CalculateCascadeSplits(quality, job.splitFractions, count, input.nearClip, input.shadowDistance,
                               job.splitDistances);
    }
    else
    {
        job.splitDistances[0] = input.nearClip;
        job.splitDistances[1] = input.shadowDistance;
        job.splitFractions[0] = 0.0f;
        job.splitFractions[1] = 1.0f;
        job.cascadeCount = 1;
    }

    job.projectionMode =
        quality.shadowProjection == kShadowProjectionStableFit ? kShadowProjectionStableFit : kShadowProjectionCloseFit;
    if (job.projectionMode == kShadowProjectionStableFit)
    {
        job.stableProjection = input.projection;
        job.stableCameraToWorld = input.cameraToWorld;
    }

    // Unused boundaries keep growing by one percent, so for positive distances they stay ordered
    // beyond the last real one: one cascade ending at 100 is followed by 101 and 102.01.
    for (int32_t i = job.cascadeCount + 1; i <= kMaxShadowCascades; ++i)
    {
        job.splitDistances[i] = job.splitDistances[i - 1] * kCascadeBoundaryGrowth;
        job.splitFractions[i] = job.splitFractions[i - 1] * kCascadeBoundaryGrowth;
    }

    // All spheres start with a radius term of minus infinity, including those of cascades in use,
    // while only the matrices of unused cascades are zeroed here.
    for (int32_t c = 0; c < kMaxShadowCascades; ++c)
        job.cascadeSpheres[c] = Vector4f(0.0f, 0.0f, 0.0f, -INFINITY);
    for (int32_t c = job.cascadeCount; c < kMaxShadowCascades; ++c)
        job.worldToShadow[c].SetZero();

    job.screenSpaceCascades = useCascadedShadowMaps;
    job.qualityShadows = quality.shadows;
    job.qualityShadowDistance = quality.shadowDistance;
    job.nearPlaneOffset = std::isfinite(quality.shadowNearPlaneOffset) ? quality.shadowNearPlaneOffset : 0.0f;
}

// Returns the side of a square map. A spot light covering a quarter of a 1920x1080 screen on both
// axes requests 2 * 480 = 960, rounded up to 1024, and shift 1 halves that to 512.
int32_t CalculateShadowMapSize(const ShadowCullingInput& input, int32_t lightType, const Vector2f& screenSize,
                               int32_t resolutionShift, int32_t customResolution)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool largeMemory = caps.videoMemoryMB >= 480.0f;
    const int32_t shift = std::clamp(resolutionShift, 0, 3);
    const double pixelWidth = input.pixelWidth;
    const double pixelHeight = input.pixelHeight;

    int32_t lower = 16;
    int32_t upper = 0;
    double request = 0.0;
    switch (lightType)
    {
    case kLightSpot:
        upper = std::min(largeMemory ? 2048 : 1024, caps.maxRenderTextureSize);
        request = std::trunc(2.0 * std::max(pixelWidth * screenSize.x, pixelHeight * screenSize.y));
        break;
    case kLightDirectional:
        lower = 32;
        upper = std::min(largeMemory || shift == 0 ? 4096 : 2048, caps.maxRenderTextureSize);
        // A 1920 pixel wide view gives 7295, as the widened factor is slightly below 3.8. That
        // rounds up to 8192, and shift 2 brings it to 2048.
        request = std::trunc(kDirectionalScreenFactor * std::trunc(std::max(pixelWidth, pixelHeight)));
        break;
    case kLightPoint:
        upper = std::min(largeMemory ? 1024 : 512, caps.maxCubeMapSize);
        request = std::trunc(std::max(pixelWidth * screenSize.x, pixelHeight * screenSize.y));
        break;
    default:
        return 128;
    }

    // The request is clamped before it is rounded, so no size overflows.
    int32_t size = 0;
    // A custom resolution replaces the screen-based request and ignores the quality shift, but the
    // limits below still apply to it.
    if (customResolution > 0)
        size = NextPowerOfTwo(std::min(customResolution, kMaxShadowMapRequest));
    else
        size = NextPowerOfTwo(ClampRequest(request)) >> shift;
    // The lower limit is tested first and returned directly, so it wins over the upper one.
    if (size < lower)
        return lower;
    return std::min(size, upper);
}

// Returns -1 when a point light has no usable format, which makes SetupShadowMapJob drop the
// light. Point lights need a renderable colour format for the cube map, and the first supported
// one in the list is taken.
int32_t ChooseShadowMapFormat(int32_t lightType, bool pointShadowsNeedRGBA8)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (lightType != kLightPoint)
        return caps.hasShadowMapRenderTexture ? kFormatShadowMap : kFormatDepth;
    if (!caps.supportsRenderToCubemap)
        return -1;
    if (pointShadowsNeedRGBA8)
        return IsRenderable(caps, kFormatARGB32) ? kFormatARGB32 : -1;
    for (const int32_t format : {kFormatRFloat, kFormatRGFloat, kFormatRHalf})
        if (IsRenderable(caps, format))
            return format;
    return -1;
}

ShadowJobData* SetupShadowMapJob(CullResults& cullResults, const VisibleLightEntry& visibleLight,
                                 const MinMaxAABB& receiverBounds)
{
    if (!receiverBounds.IsValid() || visibleLight.lightData == nullptr)
        return nullptr;
    const int32_t shadowedIndex = visibleLight.shadowedLightIndex;
    if (shadowedIndex < 0 || shadowedIndex >= int32_t(cullResults.shadowedLights.size()) ||
        cullResults.shadowCullingInput == nullptr)
        return nullptr;
    ShadowedLight& shadowed = cullResults.shadowedLights[shadowedIndex];
    // The light's node sets and visible caster lists are read below, so the work behind this fence
    // has to be complete first.
    SyncFence(shadowed.fence);

    GetRendererUpdateManager().UpdateAll(GetRendererScene().GetNodes());

    const ShadowCullingInput& input = *cullResults.shadowCullingInput;
    ShadowJobData* job = ORVEX_NEW_ALIGNED(ShadowJobData, kMemTempJobAlloc, 16, visibleLight.lightData, receiverBounds);
    CopyShadowCullingInput(job->cullingInput, input);
    const QualitySettings* qualitySettings = GetQualitySettings();
    const QualitySetting quality = qualitySettings != nullptr ? qualitySettings->GetCurrent() : QualitySetting();
    const GraphicsCaps& caps = GetGraphicsCaps();
    InitShadowJobSettings(*job, quality, TierUsesCascadedShadowMaps());

    // The light's casters: its visible lists over its own node sets.
    CullingSceneParams params;
    // The assignment copies only the base part of the camera's scene parameters; the node sets are
    // then taken from the light's own culling.
    static_cast<CullingSceneParamsPrefix&>(params) = cullResults.sceneParams;
    for (int32_t set = 0; set < kCullingNodeSetCount; ++set)
        params.nodeSets[set] = shadowed.cullingParams.nodeSets[set];
    params.lodData = cullResults.lodData.data();
    params.lodDataCount = int32_t(cullResults.lodData.size());
    CullingOutput casters;
    for (int32_t set = 0; set < kCullingNodeSetCount; ++set)
        casters.visible[set] = shadowed.casters[set];
    const RenderNodeLODFadeData lodFade{cullResults.lodData.data(), int32_t(cullResults.lodData.size())};
    RenderNodePrepareContext* context = PrepareRenderNodeQueue(job->casterQueue, params, casters, lodFade, 0, nullptr);
    if (context == nullptr)
    {
        DestroyJob(job);
        return nullptr;
    }

    // The z and w of the screen rectangle serve as its width and height. In stereo the larger
    // value of both eyes is used per axis, so one map suits either eye.
    Vector2f screen(visibleLight.screenRects[0].z, visibleLight.screenRects[0].w);
    if (input.stereo)
    {
        screen.x = std::max(screen.x, visibleLight.screenRects[1].z);
        screen.y = std::max(screen.y, visibleLight.screenRects[1].w);
    }
    const int32_t lightType = job->light->m_Type;
    job->width = job->height =
        CalculateShadowMapSize(input, lightType, screen, job->resolutionShift, job->customResolution);

    // No device of this build keeps point-light distances in 8-bit RGBA.
    job->renderTextureFormat = ChooseShadowMapFormat(lightType, false);
    job->colorCube = lightType == kLightPoint;
    // Two cascades need only half of the square: a 4096 map becomes 4096x2048, room for two tiles
    // of 2048.
    if (lightType != kLightPoint && job->cascadeCount == 2)
        job->height /= 2;
    const bool usable = job->renderTextureFormat >= 0;

    // The context is finished even without a usable format, because it was prepared over the
    // record's casterQueue and the record may be destroyed next. The node count is read only after
    // this.
    FinishRenderNodeQueue(context);
    if (!usable || job->casterQueue.GetNodeCount() == 0)
    {
        DestroyJob(job);
        return nullptr;
    }

    job->reversedZ = caps.usesReversedZBuffer;
    job->reversedClipDepth = UsesReversedClipDepth(caps);
    // Scheduled last, since the job may start on another thread at once and the record must be
    // fully set up by then. The caller has to wait on job->fence before using the results.
    ScheduleJob(job->fence, CullShadowCastersJob, job);
    return job;
}

bool TierUsesCascadedShadowMaps()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    if (settings == nullptr)
        return false;
    const int32_t tier = std::clamp(GetGraphicsCaps().activeTier, 0, int32_t(GraphicsSettings::kTierCount) - 1);
    return settings->m_TierSettings[tier].useCascadedShadowMaps;
}

// The returned pointer refers to the stored entry, so it is invalid once ReleaseShadowMapCache has
// cleared the map.
const ShadowMapCacheEntry* FindInShadowMapCache(const ShadowMapCache* cache, int32_t lightInstanceID)
{
    if (cache == nullptr)
        return nullptr;
    const auto found = cache->entries.find(lightInstanceID);
    return found != cache->entries.end() ? &found->second : nullptr;
}

// Takes over entry.texture in either case. With no cache, or when the light already has an entry,
// the existing entry stays, the new texture is released and false is returned, so the caller must
// not use that texture any more.
bool AddToShadowMapCache(ShadowMapCache* cache, const ShadowMapCacheEntry& entry, int32_t lightInstanceID)
{
    if (cache != nullptr && cache->entries.emplace(lightInstanceID, entry).second)
        return true;
    if (entry.texture != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(entry.texture);
    return false;
}

// Does not wait on the record's fence, so the job must have finished before the call. There is one
// more split distance than cascades, hence the inclusive second loop.
ShadowMapCacheEntry MakeShadowMapCacheEntry(const ShadowJobData& job, RenderTexture* texture)
{
    ShadowMapCacheEntry entry;
    entry.texture = texture;
    for (int32_t i = 0; i < kMaxShadowCascades; ++i)
    {
        entry.worldToShadow[i] = job.worldToShadow[i];
        entry.splitSpheres[i] = job.cascadeSpheres[i];
    }
    for (int32_t i = 0; i <= kMaxShadowCascades; ++i)
        entry.splitDistances[i] = job.splitDistances[i];
    entry.cascadeCount = job.cascadeCount;
    return entry;
}

void ReleaseShadowMapCache(ShadowMapCache& cache)
{
    for (auto& [key, entry] : cache.entries)
        if (entry.texture != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(entry.texture);
    // Clearing the entries drops the released texture pointers, so a second call does not release
    // them again.
    cache.entries.clear();
}
