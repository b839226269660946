/*
 * Gives a shadowed light of the forward pass a texture to sample, and writes the keywords and
 * constants its shaders read. SetupShadowedLight drives the work: it takes a cached record or
 * renders the light's job, has CollectScreenSpaceShadows turn a cascaded directional map into a
 * mask, then hands a new texture to the camera's cache or to the entry. Keywords and ordinary
 * properties live in the ShadingContext passed through the calls, while built-in properties go
 * straight into the device's parameter arrays. Both outlast a call, so values set for one light
 * stay until something overwrites or clears them.
 */
#include "Runtime/RenderLoops/ForwardShadows.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightShaderValues.h"
#include "Runtime/RenderLoops/ForwardRendering.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/RenderLoops/ShadowMapDrawing.h"
#include "Runtime/RenderLoops/ShadowMapSetup.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// No device of this build forbids soft shadows.
constexpr bool kDeviceDisablesSoftShadows = false;
// The render flags of the forward pass's shadow maps and masks.
constexpr uint32_t kForwardShadowRenderFlags = 32;

// Property indices resolved from their names once, so that setting up a light costs no string
// lookups.
struct ShadowNames
{
    // Slot 0 is written by SetShadowConstants for every kind of light, slots 1 to 3 only by
    // SetCascadedShadowConstants.
    int32_t worldToShadow[4] = {
        FastPropertyName("orvex_WorldToShadow0").index, FastPropertyName("orvex_WorldToShadow1").index,
        FastPropertyName("orvex_WorldToShadow2").index, FastPropertyName("orvex_WorldToShadow3").index};
    int32_t splitsNear = FastPropertyName("_LightSplitsNear").index;
    int32_t splitsFar = FastPropertyName("_LightSplitsFar").index;
    int32_t splitSpheres[4] = {
        FastPropertyName("orvex_ShadowSplitSpheres0").index, FastPropertyName("orvex_ShadowSplitSpheres1").index,
        FastPropertyName("orvex_ShadowSplitSpheres2").index, FastPropertyName("orvex_ShadowSplitSpheres3").index};
    int32_t splitSqRadii = FastPropertyName("orvex_ShadowSplitSqRadii").index;
    int32_t cascadeScales = FastPropertyName("orvex_ShadowCascadeScales").index;
    int32_t shadowMapTexture = FastPropertyName("_ShadowMapTexture").index;
    int32_t lightPositionRange = FastPropertyName("_LightPositionRange").index;
    int32_t lightmapFade = FastPropertyName("orvex_LightmapFade").index;
    int32_t lightShadowData = FastPropertyName("_LightShadowData").index;
    int32_t shadowOffsets[4] = {FastPropertyName("_ShadowOffsets0").index, FastPropertyName("_ShadowOffsets1").index,
                                FastPropertyName("_ShadowOffsets2").index, FastPropertyName("_ShadowOffsets3").index};
};

// The function-local static is built on the first call, not at program start, and C++ guarantees
// that this happens once even with concurrent callers.
const ShadowNames& Names()
{
    static const ShadowNames names;
    return names;
}

// Chooses the destination by the kind of name: a built-in matrix goes to the device's array, any
// other to the context's values. A built-in index at or beyond kBuiltinMatrixCount writes nothing
// and does not fall through to the context.
void SetMatrix(ShadingContext& context, int32_t name, const Matrix4x4f& value)
{
    if (IsMatrixBuiltinPropertyId(name))
    {
        const int32_t index = BuiltinPropertyIndex(name);
        if (index < kBuiltinMatrixCount)
            GetGfxDevice().GetBuiltinParamValues().matrices[index] = value;
        return;
    }
    context.values.SetMatrix(name, value, 0);
}

void SetTexture(ShadingContext& context, int32_t name, const TextureBindingInfo& texture)
{
    ShaderTextureInfo info;
    info.textureId = texture.textureID;
    info.dimension = texture.dimension;
    info.vrUsage = texture.vrUsage;
    // The two texel sizes go into x and y, the two sizes into z and w.
    info.texelSize = Vector4f(texture.texelSize[0], texture.texelSize[1], texture.size[0], texture.size[1]);
    info.hdrDecode = texture.decodeValues;
    context.values.SetTextureFromInfo(name, &info);
}

// Writes the off state as well as the on state, so a keyword left on by an earlier light cannot
// leak into this one.
void Toggle(ShaderKeywordBits& keywords, int32_t keyword, bool on)
{
    on ? keywords.Enable(keyword) : keywords.Disable(keyword);
}

// Half a texel in texture coordinates: a size of 1024 gives 0.5 / 1024, about 0.00049. A size of
// zero or less gives 0 instead of a division by zero.
float HalfTexel(float size)
{
    return size > 0.0f ? 0.5f / size : 0.0f;
}

// The single-pass stereo keyword of a device mode (1, 2, 3), else -1.
int32_t StereoKeyword(int32_t mode)
{
    switch (mode)
    {
    case 1:
        return kKeywordSinglePassStereo;
    case 2:
        return kKeywordStereoInstancingOn;
    case 3:
        return kKeywordStereoMultiviewOn;
    default:
        return -1;
    }
}
} // namespace

// Leaves exactly one of the screen, cube and depth keywords on. Screen space wins over the light
// type: a point light gets cube only when screenSpace is false, and a spot light then gets depth.
// The single-cascade keyword is not touched here; SetCascadedShadowConstants sets it.
void SetShadowKeywords(ShadingContext& context, int32_t lightType, int32_t shadowType, int32_t shadowProjection,
                       bool screenSpace, bool soft)
{
    ShaderKeywordBits& keywords = context.keywords;
    // Soft filtering needs both the light's own soft type and the caller's permission.
    Toggle(keywords, kKeywordShadowsSoft, shadowType == kShadowTypeSoft && soft);
    Toggle(keywords, kKeywordShadowsSplitSpheres,
           lightType == kLightDirectional && shadowType != kShadowTypeNone && shadowProjection == 1);
    const bool cube = !screenSpace && lightType == kLightPoint;
    Toggle(keywords, kKeywordShadowsScreen, screenSpace);
    Toggle(keywords, kKeywordShadowsCube, cube);
    Toggle(keywords, kKeywordShadowsDepth, !screenSpace && !cube);
}

// Also clears the single-cascade keyword, which SetShadowKeywords leaves alone.
void ClearShadowKeywords(ShadingContext& context)
{
    for (int32_t keyword : {kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube, kKeywordShadowsSoft,
                            kKeywordShadowsSplitSpheres, kKeywordShadowsSingleCascade})
        context.keywords.Disable(keyword);
}

// Scales of the cascades relative to the first, taken from the lengths of the matrices' X axes.
// With lengths 0.1 and 0.05 for cascades 0 and 1, the second component is about 2. The small
// constant keeps the division finite when an unused cascade has a zero matrix. All four matrices
// are read, so the array must hold four.
Vector4f CalculateCascadeScales(const Matrix4x4f* worldToShadow)
{
    const float first = Magnitude(worldToShadow[0].GetAxisX()) + 0.000001f;
    return Vector4f(1.0f, first / (Magnitude(worldToShadow[1].GetAxisX()) + 0.000001f),
                    first / (Magnitude(worldToShadow[2].GetAxisX()) + 0.000001f),
                    first / (Magnitude(worldToShadow[3].GetAxisX()) + 0.000001f));
}

// Fills all four cascade slots whatever cascadeCount is, so every array must be full length.
// Matrix 0 is not written here: SetShadowConstants has to supply it.
void SetCascadedShadowConstants(const Matrix4x4f worldToShadow[4], int32_t cascadeCount, const float splits[5],
                                const Vector4f splitSpheres[4], ShadingContext& context)
{
    const ShadowNames& names = Names();
    for (int32_t i = 1; i < 4; ++i)
        SetMatrix(context, names.worldToShadow[i], worldToShadow[i]);
    // Five boundaries describe four ranges, cascade i running from splits[i] to splits[i + 1].
    // Splits of 0, 10, 25, 50, 100 give near values 0, 10, 25, 50 and far values 10, 25, 50, 100.
    SetShaderVector(context, names.splitsNear, Vector4f(splits[0], splits[1], splits[2], splits[3]));
    SetShaderVector(context, names.splitsFar, Vector4f(splits[1], splits[2], splits[3], splits[4]));
    for (int32_t i = 0; i < 4; ++i)
        SetShaderVector(context, names.splitSpheres[i], splitSpheres[i]);
    // The w of each sphere is passed on as it is, with no squaring here.
    SetShaderVector(context, names.splitSqRadii,
                    Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w));
    SetShaderVector(context, names.cascadeScales, CalculateCascadeScales(worldToShadow));
    Toggle(context.keywords, kKeywordShadowsSingleCascade, cascadeCount < 2);
}

// Vector counterpart of SetMatrix, with the same routing: built-in names reach the device's array
// and are dropped when out of range, other names reach the context.
void SetShaderVector(ShadingContext& context, int32_t name, const Vector4f& value)
{
    if (IsVectorBuiltinPropertyId(name))
    {
        const int32_t index = BuiltinPropertyIndex(name);
        if (index < kBuiltinVectorCount)
            GetGfxDevice().GetBuiltinParamValues().vectors[index] = value;
        return;
    }
    context.values.SetVector(name, value, 0);
}

bool AreSoftShadowsAllowed(int32_t qualityShadows, float shadowDistance)
{
    return !kDeviceDisablesSoftShadows && qualityShadows >= 2 && shadowDistance > 0.0f;
}

// Without quality settings the answer is no.
bool AreSoftShadowsAllowedForCurrentQuality()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr &&
           AreSoftShadowsAllowed(quality->GetCurrent().shadows, quality->GetCurrent().shadowDistance);
}

// Under stereo the map is drawn with the view and projection that culling used, set on both the
// camera and the device. Without a camera or without stereo, the current matrices are used
// unchanged.
RenderTexture* RenderShadowMapsForCamera(const RenderLoopContext& context, ShadowJobData& job, ShadingContext& shading,
                                         uint32_t renderFlags)
{
    Camera* camera = context.camera;
    if (camera == nullptr || !camera->GetStereoEnabled())
        return RenderShadowMaps(job, shading, renderFlags);
    GfxDevice& device = GetGfxDevice();
    GfxDeviceViewProjScope savedDevice(device);
    const Camera::SavedMatrices savedCamera = camera->SaveMatrices();
    const CullingSceneParams& culled = context.cullingParameters;
    camera->SetWorldToCameraMatrix(culled.worldToCameraMatrix);
    camera->SetProjectionMatrix(culled.projectionMatrix);
    device.SetViewMatrix(culled.worldToCameraMatrix);
    device.SetProjectionMatrix(culled.projectionMatrix);
    // Comes after both device matrices are set, because the planes have to match them.
    UpdateDeviceFrustumPlanes(device);
    RenderTexture* map = RenderShadowMaps(job, shading, renderFlags);
    // The camera is restored by hand, so a return added between the save and this line would leave
    // it with the culling matrices.
    camera->RestoreMatrices(savedCamera);
    return map;
}

// --- The forward pass's set-up --------------------------------------------

void ForwardShaderRenderLoop::SetShadowConstants(const ForwardShaderRenderLoop& loop, const LightRenderData& light,
                                                 const TextureBindingInfo& shadowTexture,
                                                 const Matrix4x4f& worldToShadow, ShadingContext& shading)
{
    // Without a texture nothing is written, and the constants of an earlier light stay in place.
    if (shadowTexture.textureID == 0)
        return;
    const ShadowNames& names = Names();
    SetMatrix(shading, names.worldToShadow[0], worldToShadow);
    SetTexture(shading, names.shadowMapTexture, shadowTexture);
    if (light.m_Type == kLightPoint)
    {
        const Vector3f position = light.GetWorldPosition();
        const float range = light.GetEffectiveRange();
        // w is the inverse range, 0.1 for a range of 10, and 0 when the range is not positive.
        SetShaderVector(shading, names.lightPositionRange,
                        Vector4f(position.x, position.y, position.z, range > 0.0f ? 1.0f / range : 0.0f));
    }
    Vector4f fade;
    CalculateShadowFadeParameters(loop.cameraFarPlane, light.m_Shadows.strength, loop.shadowFadeDistance,
                                  loop.shadowFadeRange, fade);
    SetShaderVector(shading, names.lightmapFade, fade);
    SetShaderVector(shading, names.lightShadowData, fade);
    const float dx = HalfTexel(shadowTexture.size[0]);
    const float dy = HalfTexel(shadowTexture.size[1]);
    // The four corners around a sample point, half a texel away on each axis. A 1024 by 512 map
    // gives offsets of about 0.00049 in x and 0.00098 in y.
    SetShaderVector(shading, names.shadowOffsets[0], Vector4f(-dx, -dy, 0.0f, 0.0f));
    SetShaderVector(shading, names.shadowOffsets[1], Vector4f(dx, -dy, 0.0f, 0.0f));
    SetShaderVector(shading, names.shadowOffsets[2], Vector4f(-dx, dy, 0.0f, 0.0f));
    SetShaderVector(shading, names.shadowOffsets[3], Vector4f(dx, dy, 0.0f, 0.0f));
}

// Requires a camera and light data, both dereferenced unchecked; SetupShadowedLight calls it only
// with a non-null shadow texture.
RenderTexture* ForwardShaderRenderLoop::CollectScreenSpaceShadows(const ForwardShaderRenderLoop& loop,
                                                                  const ShadowMapCacheEntry& shadow,
                                                                  const VisibleLightEntry& visibleLight,
                                                                  ShadingContext& shading)
{
    Camera& camera = *loop.context.camera;
    const LightRenderData& light = *visibleLight.lightData;
    camera.SetCameraShaderProps(shading, 0);
    GfxDevice& device = GetGfxDevice();
    const int32_t stereoMode = device.GetSinglePassStereo();
    const int32_t stereoKeyword = StereoKeyword(stereoMode);
    // The test for a valid keyword comes first, so IsEnabled is never asked about -1.
    const bool stereoKeywordWasOn = stereoKeyword >= 0 && shading.keywords.IsEnabled(stereoKeyword);
    if (stereoKeyword >= 0)
    {
        // Single-pass stereo is off while the light and shadow constants are written, and the
        // device mode is back before the mask is drawn.
        device.SetSinglePassStereo(0);
        shading.keywords.Disable(stereoKeyword);
    }

    TextureBindingInfo map;
    map.Init(shadow.texture, false);
    SetShadowConstants(loop, light, map, shadow.worldToShadow[0], shading);
    SetCascadedShadowConstants(shadow.worldToShadow, shadow.cascadeCount, shadow.splitDistances, shadow.splitSpheres,
                               shading);
    SetupLightShaderValues(light, 1.0f, shading, visibleLight.cookieTexture, loop.spotCookieTexture,
                           loop.attenuationTexture);

    if (stereoKeyword >= 0)
    {
        device.SetSinglePassStereo(stereoMode);
        // The keyword returns only if it was on at entry; the device mode is restored regardless.
        if (stereoKeywordWasOn)
            shading.keywords.Enable(stereoKeyword);
    }
    return RenderScreenSpaceShadows(camera, light, shadow.texture, light.m_Shadows.type, loop.shadowProjection, shading,
                                    kForwardShadowRenderFlags);
}

// Does nothing for an entry without a light, or with neither a cached record nor a job. When both
// are present, the cached record wins and the job is not rendered.
void ForwardShaderRenderLoop::SetupShadowedLight(ForwardShaderRenderLoop& loop, ForwardShadowedLight& entry,
                                                 bool softShadows, ShadingContext& shading)
{
    if (entry.light == nullptr || entry.light->lightData == nullptr ||
        (entry.cachedShadow == nullptr && entry.shadowJob == nullptr))
        return;
    const LightRenderData& light = *entry.light->lightData;
    Camera& camera = *loop.context.camera;
    SetShadowKeywords(shading, light.m_Type, light.m_Shadows.type, loop.shadowProjection, false, softShadows);
    GetGfxDevice().SetViewMatrix(loop.context.worldToCameraMatrix);

    const bool fromCache = entry.cachedShadow != nullptr;
    ShadowMapCacheEntry record;
    // The record is a copy, so replacing its texture further down does not alter the cached entry.
    if (fromCache)
        record = *entry.cachedShadow;
    else
        record =
            MakeShadowMapCacheEntry(*entry.shadowJob, RenderShadowMapsForCamera(loop.context, *entry.shadowJob, shading,
                                                                                kForwardShadowRenderFlags));
    // Provisional for a cascaded directional light, where the mask replaces it below. Other lights
    // keep this map.
    entry.shadowMapTexture.Init(record.texture, false);
    entry.shadowMatrices = record.worldToShadow[0];
    entry.screenSpaceShadowTexture = nullptr;
    entry.releaseScreenSpaceTexture = false;

    const bool stereo = camera.GetStereoEnabled();
    if (TierUsesCascadedShadowMaps() && record.texture != nullptr && light.m_Type == kLightDirectional)
    {
        // Outside stereo a cached directional entry already holds the mask.
        if (fromCache && !stereo)
            return;
        // Set again because the map drawing in between was handed the same shading context, and
        // the collector needs this light's keywords.
        SetShadowKeywords(shading, light.m_Type, light.m_Shadows.type, loop.shadowProjection, false, softShadows);
        RenderTexture* mask = CollectScreenSpaceShadows(loop, record, *entry.light, shading);
        entry.shadowMapTexture.Init(mask, false);
        if (stereo)
        {
            // Under stereo the record keeps the depth map, which is what gets cached, so a mask is
            // made on each set-up, even from a cached map. The entry therefore marks the mask for
            // release itself.
            entry.screenSpaceShadowTexture = mask;
            entry.releaseScreenSpaceTexture = mask != nullptr;
        }
        else
        {
            // The collector gave the map back to the pool: the mask stands
            // for it.
            record.texture = mask;
        }
    }
    else
        ClearShadowKeywords(shading);

    // A cached record already has its owner, and a null texture leaves nothing to store or give
    // back.
    if (fromCache || record.texture == nullptr)
        return;
    // The draws still sample the texture: a record the cache cannot take
    // goes back to the pool when the pass ends, not now.
    ShadowMapCache* cache = loop.context.cameraShadowCache;
    // The lookup keeps a second record for the same light out of the cache. Either the cache takes
    // the texture or the entry remembers it, never both, so it has a single owner.
    if (cache != nullptr && FindInShadowMapCache(cache, light.m_OwnerInstanceID) == nullptr)
        AddToShadowMapCache(cache, record, light.m_OwnerInstanceID);
    else
        entry.uncachedShadowMap = record.texture;
}
