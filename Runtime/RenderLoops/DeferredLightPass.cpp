/*
 * Draws the lights of a deferred camera into its light buffer, one screen quad or volume mesh per
 * light. BuildLightPassList picks the lights to draw and finds for each a cached shadow map or a
 * shadow job, RenderDeferredLights sets up the shared device state and sends the list through
 * RenderLight with the main light last, and ReleaseLightPassList gives the jobs back. List items
 * point into the visible light entries and the shadow cache, so both must stay unchanged until the
 * pass is over. LightPassTarget is shared by the lights of a pass: a legacy light buffer made by
 * the first is kept there for the rest. Volume meshes must be loaded before a light is drawn on
 * its own through RenderDeferredLight.
 */
#include "Runtime/RenderLoops/DeferredLightPass.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraEvents.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightShaderValues.h"
#include "Runtime/Lighting/RenderNodeLighting.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/RenderLoops/DeferredRendering.h"
#include "Runtime/RenderLoops/DeferredShading.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/RenderLoops/ShadowMapDrawing.h"
#include "Runtime/RenderLoops/ShadowMapSetup.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RenderTextureProperty.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Compare functions of the device's state descriptions.
constexpr uint8_t kCompareEqual = 3;
constexpr uint8_t kCompareLessEqual = 4;
constexpr uint8_t kCompareGreater = 5;
constexpr uint8_t kCompareNotEqual = 6;
constexpr uint32_t kClearColor = 1;
// Indexed by light volume. The null slot has no mesh because the quad is drawn from the light's
// screen rectangle instead.
const char* const kVolumeMeshNames[4] = {nullptr, "icosphere.fbx", "icosahedron.fbx", "pyramid.fbx"};
// Instance IDs instead of pointers: a mesh that has been destroyed no longer resolves, and
// LoadLightVolumeMeshes then looks it up again.
int32_t s_VolumeMeshes[4] = {0, 0, 0, 0};

int32_t Name(const char* name)
{
    return GetPropertyNameId(name);
}

// The names a light sets, looked up once per pass (the name table is
// rebuilt between runs, so they are not kept past it).
struct LightPassNames
{
    int32_t worldToLight = Name("orvex_WorldToLight");
    int32_t lightTexture = Name("_LightTexture0");
    int32_t lightAsQuad = Name("_LightAsQuad");
    int32_t lightPos = Name("_LightPos");
    int32_t lightDir = Name("_LightDir");
    int32_t lightColor = Name("_LightColor");
    int32_t attenuationTexture = Name("_LightTextureB0");
    int32_t lightPositionRange = Name("_LightPositionRange");
    int32_t lightShadowData = Name("_LightShadowData");
    int32_t worldToShadow = Name("orvex_WorldToShadow0");
    int32_t shadowMapTexture = Name("_ShadowMapTexture");
    int32_t srcBlend = Name("_SrcBlend");
    int32_t dstBlend = Name("_DstBlend");
    int32_t lightmapFade = Name("orvex_LightmapFade");
};

// What the pass has set on the light material: every material change drops
// its cached passes, so values the material already holds are not set
// again. Null: set everything (one light on its own).
struct LightMaterialValues
{
    // Covers the attenuation texture and, outside legacy, the blend factors.
    bool fixedSet = false;
    // Kept apart from the pointer because null is a valid cookie: with neither a light cookie nor
    // render settings, null must still be set once to replace what an earlier pass left.
    bool cookieSet = false;
    Texture* cookie = nullptr;
};

Vector4f Position(const Vector3f& p, float w)
{
    return Vector4f(p.x, p.y, p.z, w);
}

void ReleaseTemp(RenderTexture* texture)
{
    if (texture != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(texture);
}

// The key is the instance ID of the light's owner, the same one RenderLight uses when it adds a
// new map.
const ShadowMapCacheEntry* FindCached(const ShadowMapCache* cache, const VisibleLightEntry& light)
{
    return light.lightData != nullptr ? FindInShadowMapCache(cache, light.lightData->m_OwnerInstanceID) : nullptr;
}

} // namespace

namespace
{
// Draws one light from start to end: keywords and global values, shadow map or mask, render
// target, optional stencil marking, then one or two lighting passes. The shadow work must come
// before the target is bound, since it draws into targets of its own. Without light data, loop,
// camera or material nothing is drawn.
void RenderLight(const LightPassItem& item, LightPassTarget& values, const LightPassNames& names,
                 LightMaterialValues* set)
{
    const VisibleLightEntry& entry = *item.light;
    if (entry.lightData == nullptr)
        return;
    const LightRenderData& light = *entry.lightData;
    if (values.loop == nullptr || values.loop->camera == nullptr || values.material == nullptr)
        return;
    RenderLoopContext& loop = *values.loop;
    Camera& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();
    ShadingContext* global = ShadingContext::GetGlobal();
    ShadingContext fallback;
    // Without a global context the keywords go into a local one that lasts for this light alone.
    ShadingContext& shading = global != nullptr ? *global : fallback;
    Material& material = *values.material;

    SetLightTypeKeywords(light, shading.keywords);
    if (!values.legacy)
    {
        const LightmapSettings* lightmaps = GetLightmapSettings();
        SetupMixedLightingKeywords(lightmaps != nullptr && lightmaps->GetShadowMaskMode() == 1, light, shading);
    }

    Matrix4x4f worldToLight;
    if (CalculateWorldToLight(light, worldToLight))
        Shader::SetGlobalMatrix(names.worldToLight, worldToLight);
    // A light of any type without a cookie of its own takes the spot cookie of the render
    // settings.
    Texture* cookie = light.m_Cookie.Resolve();
    if (cookie == nullptr)
        if (const RenderSettings* settings = GetRenderSettings())
            cookie = settings->GetSpotCookie();
    if (set == nullptr || !set->cookieSet || set->cookie != cookie)
    {
        material.SetTexture(names.lightTexture, cookie);
        if (set != nullptr)
        {
            set->cookieSet = true;
            set->cookie = cookie;
        }
    }

    // A mesh volume needs either its front or its back faces whole. The near plane cuts into the
    // front and the far plane into the back, so a volume that crosses both is drawn as a quad, as
    // is a directional light, which has no volume.
    const bool asQuad = light.m_Type == kLightDirectional || (entry.intersectsNearPlane && entry.intersectsFarPlane);
    Shader::SetGlobalFloat(names.lightAsQuad, asQuad ? 1.0f : 0.0f);
    const float range = light.GetEffectiveRange();
    const Vector3f position = light.m_LocalToWorld.GetPosition();
    const Vector3f direction = light.m_LocalToWorld.GetAxisZ();
    // The w component is 1 / range squared: a range of 10 gives 0.01. A zero range gives 0 instead
    // of a division by zero.
    Shader::SetGlobalVector(names.lightPos, Position(position, range != 0.0f ? 1.0f / (range * range) : 0.0f));
    Shader::SetGlobalVector(names.lightDir, Position(direction, 0.0f));
    const ColorRGBAf& color = light.m_FinalColor;
    Shader::SetGlobalVector(names.lightColor, Vector4f(color.r, color.g, color.b, color.a));
    // The attenuation texture and (outside legacy) the blend factors are the
    // same for every light of the pass.
    const bool setFixed = set == nullptr || !set->fixedSet;
    if (set != nullptr)
        set->fixedSet = true;
    if (setFixed)
    {
        material.SetTexture(names.attenuationTexture, GetAttenuationTexture());
        if (!values.legacy)
        {
            material.SetFloat(names.srcBlend, values.hdr ? 1.0f : 2.0f);
            material.SetFloat(names.dstBlend, values.hdr ? 1.0f : 0.0f);
        }
    }

    const float shadowStrength = light.m_Shadows.strength;
    RenderTexture* shadowTexture = nullptr;
    RenderTexture* releaseAfter = nullptr;
    ShadowMapCacheEntry newRecord;
    bool cacheRecord = false;
    // A shadow map or a screen-space mask took the render target.
    bool targetTaken = false;
    // Skipped when the quality level has shadows off, even if the item carries a cached map.
    if ((item.shadowJob != nullptr || item.cached != nullptr) && values.qualityShadows != 0)
    {
        int32_t shadowType = light.m_Shadows.type;
        // Quality level 1 caps the shadow type: a light of type 2 is drawn as type 1, while types
        // 0 and 1 stay as they are.
        if (values.qualityShadows == 1)
            shadowType = std::min(shadowType, 1);
        SetShadowKeywords(shading, light.m_Type, shadowType, values.shadowProjection, false, true);
        device.SetViewMatrix(loop.worldToCameraMatrix);
        // The previous light leaves its stencil test set on the device; without this reset the
        // shadow map and mask would be drawn through it.
        device.SetStencilState(values.defaultStencil, 0);
        const bool stereo = camera.GetStereoEnabled();
        ShadowMapCacheEntry record;
        if (item.cached != nullptr)
        {
            // No map is drawn on this path, so the point light's values are set here. The w
            // component is 1 / range, not the squared form of _LightPos: a range of 10 gives 0.1.
            record = *item.cached;
            if (light.m_Type == kLightPoint)
                Shader::SetGlobalVector(names.lightPositionRange,
                                        Position(position, range != 0.0f ? 1.0f / range : 0.0f));
        }
        else
        {
            {
                // Drawing the map changes view and projection; the inner block ends the scope at
                // once, so the rest of the light works with the camera's matrices again.
                GfxDeviceViewProjScope saved(device);
                RenderTexture* map = RenderShadowMapsForCamera(loop, *item.shadowJob, shading, 0);
                record = MakeShadowMapCacheEntry(*item.shadowJob, map);
            }
            targetTaken = true;
        }
        shadowTexture = record.texture;
        // No map could be had: the light is still drawn, but with the shadow keywords off so that
        // the shader does not sample a missing texture.
        if (shadowTexture == nullptr)
            ClearShadowKeywords(shading);
        else
        {
            // This value stands while the screen-space mask is drawn; each lighting pass later
            // replaces it. A strength of 0.75 gives 0.25 in x.
            Shader::SetGlobalVector(names.lightShadowData, Vector4f(1.0f - shadowStrength, 0.0f, 0.0f, 0.0f));
            if (light.m_Type == kLightDirectional)
            {
                Shader::SetGlobalMatrix(names.worldToShadow, record.worldToShadow[0]);
                SetCascadedShadowConstants(record.worldToShadow, record.cascadeCount, record.splitDistances,
                                           record.splitSpheres, shading);
                // Outside stereo a new record keeps the finished mask, so a cached one can be used
                // as it is. In stereo the record keeps the map itself, and the mask is drawn again
                // from it each time and released after the light.
                if (stereo || item.cached == nullptr)
                {
                    RenderTexture* mask = RenderScreenSpaceShadows(camera, light, shadowTexture, shadowType,
                                                                   values.shadowProjection, shading, 0);
                    targetTaken = true;
                    // Outside stereo the collector has handed the map back.
                    if (!stereo)
                        record.texture = mask;
                    shadowTexture = mask;
                    if (stereo)
                        releaseAfter = mask;
                }
            }
            else if (light.m_Type == kLightSpot)
                Shader::SetGlobalMatrix(names.worldToShadow, record.worldToShadow[0]);
        }
        // A cached record still belongs to the cache and must not be released here, so newRecord
        // is filled for a fresh map only.
        if (item.cached == nullptr && record.texture != nullptr)
        {
            newRecord = record;
            // Stereo records are kept in every case. Otherwise a record is kept only if
            // forwardReceiverFlag is set, and for a directional light only on tiers with cascaded
            // shadow maps.
            cacheRecord = stereo || (values.forwardReceiverFlag &&
                                     !(light.m_Type == kLightDirectional && !TierUsesCascadedShadowMaps()));
        }
        material.SetTexture(names.shadowMapTexture, shadowTexture);
        device.SetUserBackfaceMode(false);
    }

    // The light buffer over the camera target's depth.
    RenderSurfaceHandle depthSurface =
        values.cameraTarget != nullptr ? values.cameraTarget->GetDepthSurface() : device.GetBackBufferDepthSurface();
    // Without a light buffer the colour goes to the camera target, and without that to the back
    // buffer; the depth surface stays the same in all three cases.
    const auto bindLightBuffer = [&](uint32_t flags)
    {
        RenderTexture* texture = values.lightBuffer != nullptr ? values.lightBuffer : values.cameraTarget;
        RenderSurfaceHandle colorSurface =
            texture != nullptr ? texture->GetColorSurface() : device.GetBackBufferColorSurface();
        RenderTexture::SetActiveSurfaces(1, &colorSurface, depthSurface, texture, 0, -1, 0, flags);
    };
    if (values.legacy)
    {
        // Legacy: the first light makes the light buffer; later lights draw
        // into it as bound, except after a shadow map or a mask took the
        // target. While no light buffer could be made, the camera target
        // (never the prepass texture still bound).
        if (values.lightBuffer == nullptr && (values.lightBuffer = MakeLegacyLightBuffer(values.hdr)) != nullptr)
        {
            // The old colour need not be loaded because the clear below overwrites it. Only colour
            // is cleared: the depth and stencil belong to the camera target, and the light tests
            // read both.
            bindLightBuffer(kRTDontLoadColor);
            const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            device.Clear(kClearColor, values.hdr ? black : white, 1.0f, 0);
        }
        else if (targetTaken || values.lightBuffer == nullptr)
            bindLightBuffer(0);
    }
    else
    {
        RenderSurfaceHandle colorSurface =
            values.lightBuffer != nullptr ? values.lightBuffer->GetColorSurface() : device.GetBackBufferColorSurface();
        // A rebind is skipped when exactly these surfaces are already active. A shadow map or mask
        // leaves other surfaces bound, which the comparison notices, so targetTaken is not
        // consulted here. With graphics jobs the surfaces are bound for each light.
        if (shading.graphicsJobs || device.GetActiveRenderColorSurface(0) != colorSurface ||
            device.GetActiveRenderDepthSurface() != depthSurface || device.GetActiveRenderTargetCount() != 1)
            RenderTexture::SetActiveSurfaces(1, &colorSurface, depthSurface, values.lightBuffer, 0, -1, 0, 0);
    }

    int32_t extras[2] = {0, 0};
    const int32_t passCount = GetLightPassStencilExtras(entry.bakeMode, extras);
    const uint32_t layerBits = values.layers->GetLayerBits(entry.cullingMask);
    const bool localVolume = light.m_Type == kLightSpot || light.m_Type == kLightPoint;
    // Marking needs a volume whose front and back faces are both whole, hence neither plane may
    // cut it. It is also limited to bakeMode 0, which has a single pass, so no second pass reads
    // the mark after the first has written to it.
    const bool marking = !entry.intersectsNearPlane && !entry.intersectsFarPlane && entry.bakeMode == 0 && localVolume;
    // Stays in force for the passes below and is lifted by the call with -1 after them.
    if (asQuad && !values.legacy && device.GetUserBackfaceMode() != 0)
        device.SetForceCullMode(0);
    // The quad replaces view and projection with a full-screen orthographic setup; the scope
    // brings the camera's matrices back on return, so the next light starts from them.
    GfxDeviceViewProjScope savedViewProj(device);
    if (asQuad)
        LoadFullScreenOrthoMatrix(-1.0f, camera.GetProjectionFar(), device);

    bool marked = false;
    if (marking)
    {
        // A result of -1 means there is nothing to draw with. The marked flag then stays false and
        // the passes run with the plain stencil test, at the cost of shading more pixels.
        const int32_t channels = BeginLightVolumeStencilMarking(device, shading, layerBits, 0xC0);
        if (channels != -1)
        {
            DrawLightVolume(device, camera, entry, position, light.m_LocalToWorld, asQuad, channels);
            marked = true;
        }
        EndLightVolumeStencilMarking(device);
    }

    const bool hdr = values.hdr;
    // The near plane has cut the front of the volume, so its back faces are drawn with a greater
    // test: they pass where the surface lies in front of them. Otherwise the front faces are drawn
    // with a less-equal test and pass where the surface lies behind them.
    const bool insideVolume = localVolume && entry.intersectsNearPlane && !entry.intersectsFarPlane;
    RasterStateDesc rasterDesc;
    rasterDesc.cullMode = insideVolume ? 1 : 2;
    const DeviceRasterState* raster = device.CreateRasterState(rasterDesc);
    DepthStateDesc depthDesc;
    // The depth is shared by the lights that follow and must stay that of the scene.
    depthDesc.depthWrite = 0;
    depthDesc.depthFunc = insideVolume ? kCompareGreater : kCompareLessEqual;
    const DeviceDepthState* depth = device.CreateDepthState(depthDesc);
    for (int32_t pass = 0; pass < passCount; ++pass)
    {
        Vector4f lightmapFade, shadowData;
        GetLightPassFadeValues(values.fade, pass, entry.bakeMode, shadowStrength, lightmapFade, shadowData);
        Shader::SetGlobalVector(names.lightmapFade, lightmapFade);
        Shader::SetGlobalVector(names.lightShadowData, shadowData);
        const int32_t channels = ApplyDeferredMaterialPass(material, values.legacy && hdr ? 1 : 0, shading);
        // No usable shader pass: this pass is skipped, while the state and texture cleanup after
        // the loop still runs.
        if (channels == -1)
            continue;
        StencilStateDesc stencil;
        stencil.enabled = 1;
        // Layer bits are in the read mask but not in the reference, so a pixel with one of them
        // set is rejected. With bakeMode 0 and layer bits 0x01 the mask is 0x81 and the reference
        // 0x80: a stencil value of 0x80 passes, 0x81 does not. With bakeMode 1 the mask gains
        // 0x40, and so does the reference.
        stencil.readMask = uint8_t((entry.bakeMode == 1 ? 0xC0u : 0x80u) | layerBits);
        stencil.writeMask = 0xFF;
        stencil.front.func = stencil.back.func = kCompareEqual;
        int32_t reference = 0x80 | extras[pass];
        if (marked)
        {
            // Limits the light to marked pixels. The same operation is set for pass, stencil fail
            // and depth fail, so the mark is treated alike whatever the outcome, and the write
            // mask of 0x10 protects the other bits, which later lights still test.
            stencil.readMask |= 0x10;
            stencil.writeMask = 0x10;
            stencil.front.passOp = stencil.front.failOp = stencil.front.zFailOp = 1;
            stencil.back = stencil.front;
            reference |= 0x10;
        }
        device.SetStencilState(device.CreateStencilState(stencil), reference);
        device.SetRasterState(raster);
        device.SetDepthState(depth);
        DrawLightVolume(device, camera, entry, position, light.m_LocalToWorld, asQuad, channels);
    }
    device.SetForceCullMode(-1);
    // The mask is sampled by the passes above, so it can go back to the pool only now.
    ReleaseTemp(releaseAfter);
    // A new map goes into the camera's cache once the light is drawn (a
    // refused insert hands its texture back); otherwise back to the pool.
    if (newRecord.texture != nullptr)
    {
        if (cacheRecord && loop.cameraShadowCache != nullptr)
            AddToShadowMapCache(loop.cameraShadowCache, newRecord, light.m_OwnerInstanceID);
        else
            ReleaseTemp(newRecord.texture);
    }
}
} // namespace

// Draws a light outside the list. Passing no LightMaterialValues makes RenderLight set every
// material value, since nothing is known of what the material holds. The caller must have filled
// values, including the layer map, and should pass the same one for further legacy lights, as the
// light buffer is stored in it.
void RenderDeferredLight(const LightPassItem& item, LightPassTarget& values)
{
    const LightPassNames names;
    RenderLight(item, values, names, nullptr);
}

// --- The shadow-map cache -------------------------------------------------

// --- The light list -----------------------------------------------------------

bool LightNeedsShadowJob(const VisibleLightEntry& light, bool cached, int32_t qualityShadows,
                         const MinMaxAABB& receiverBounds)
{
    // A cached map makes a job needless, an index of -1 marks a light without shadows, and invalid
    // receiver bounds mean there is nothing to cast shadows on.
    return !cached && light.shadowedLightIndex != -1 && qualityShadows != 0 && receiverBounds.IsValid();
}

void BuildLightPassList(LightPassList& list, const VisibleLights& lights, CullResults& results,
                        const ShadowMapCache* cache, const MinMaxAABB& receiverBounds)
{
    // Clearing drops the job pointers without releasing them, so a list that was built before must
    // go through ReleaseLightPassList first.
    list.items.clear();
    list.count = 0;
    list.mainLight = LightPassItem();
    const QualitySettings* quality = GetQualitySettings();
    const int32_t qualityShadows = quality != nullptr ? quality->GetCurrent().shadows : 0;
    // Only the leading directional, spot and point entries are considered: with counts of 1, 2 and
    // 3 and ten entries, the last four are left out.
    const int32_t considered =
        std::min(int32_t(lights.entries.size()), lights.directionalCount + lights.spotCount + lights.pointCount);
    // When there is a main light it is entry 0.
    const int32_t mainIndex = lights.hasMainLight && !lights.entries.empty() ? 0 : -1;
    list.items.reserve(size_t(std::max(0, considered - (mainIndex == 0 ? 1 : 0))));
    const auto fill = [&](LightPassItem& item, const VisibleLightEntry& entry)
    {
        // Points into the entries array, which must not grow or move while the list is in use.
        item.light = &entry;
        item.cached = FindCached(cache, entry);
        item.shadowJob = LightNeedsShadowJob(entry, item.cached != nullptr, qualityShadows, receiverBounds)
                             ? SetupShadowMapJob(results, entry, receiverBounds)
                             : nullptr;
    };
    for (int32_t i = 0; i < considered; ++i)
    {
        const VisibleLightEntry& entry = lights.entries[size_t(i)];
        // The main light is kept out of the items so that it is not drawn twice. It is filled in
        // below without the onScreen test.
        if (i == mainIndex || entry.onScreen == 0)
            continue;
        LightPassItem item;
        fill(item, entry);
        list.items.push_back(item);
    }
    list.count = int32_t(list.items.size());
    if (mainIndex == 0)
        fill(list.mainLight, lights.entries[0]);
}

// Gives back the shadow jobs held by the items and the main light. The pointers are nulled
// afterwards, so a second call finds nothing to release.
void ReleaseLightPassList(LightPassList& list)
{
    for (LightPassItem& item : list.items)
    {
        if (item.shadowJob != nullptr)
            item.shadowJob->Release();
        item.shadowJob = nullptr;
    }
    if (list.mainLight.shadowJob != nullptr)
        list.mainLight.shadowJob->Release();
    list.mainLight.shadowJob = nullptr;
    list.items.clear();
    list.count = 0;
}

// --- Per light values -------------------------------------------------------

bool CalculateWorldToLight(const LightRenderData& light, Matrix4x4f& out)
{
    const float range = light.GetEffectiveRange();
    Matrix4x4f translate;
    // Moves coordinates centred on 0 to a centre of 0.5, the middle of the cookie texture.
    translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    switch (light.m_Type)
    {
    case kLightSpot:
    {
        // The product is translate * projection * scale * world-to-local. The offset is applied
        // before the divide by w and so grows with w: a point on the light's axis has x = 0.5 * w,
        // which becomes 0.5 after the divide.
        Matrix4x4f projection;
        projection.SetPerspectiveCotan(light.m_CotanHalfSpotAngle, 0.0f, range);
        Matrix4x4f scale;
        scale.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        Matrix4x4f m;
        MultiplyMatrices4x4(&translate, &projection, &m);
        MultiplyMatrices4x4(&m, &scale, &m);
        MultiplyMatrices4x4(&m, &light.m_WorldToLocal, &out);
        return true;
    }
    case kLightDirectional:
    {
        // One cookie covers m_CookieSize units around the light's axis: with size 10, a local x of
        // -5 maps to 0, 0 to 0.5 and 5 to 1. Depth is scaled to 0 since it plays no part. A size
        // of 0 maps each point to the centre.
        const float inverse = light.m_CookieSize != 0.0f ? 1.0f / light.m_CookieSize : 0.0f;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(inverse, inverse, 0.0f));
        Matrix4x4f m;
        MultiplyMatrices4x4(&translate, &scale, &m);
        MultiplyMatrices4x4(&m, &light.m_WorldToLocal, &out);
        return true;
    }
    case kLightPoint:
        // Plain light space: the vector from the light is enough, so there is neither offset nor
        // projection.
        out = light.m_WorldToLocal;
        return true;
    default:
        // The matrix is left untouched, and RenderLight then does not set the global one.
        return false;
    }
}

int32_t GetLightPassStencilExtras(int32_t bakeMode, int32_t extras[2])
{
    if (bakeMode == 2)
    {
        extras[0] = 0x40;
        extras[1] = 0;
        return 2;
    }
    // A single pass: bakeMode 1 adds 0x40 to the base reference 0x80, giving 0xC0, and other modes
    // add nothing. The second entry is still written, so the array never holds stale values.
    extras[0] = bakeMode == 1 ? 0x40 : 0;
    extras[1] = 0;
    return 1;
}

void GetLightPassFadeValues(const Vector4f& fade, int32_t pass, int32_t bakeMode, float shadowStrength,
                            Vector4f& lightmapFade, Vector4f& shadowData)
{
    // Either the lightmap fade or the shadow data receives fade.z and fade.w, and the other gets
    // zeros. With fade (1, 2, 3, 4) and strength 0.75, pass 0 gives (1, 2, 0, 0) and (0.25, 2, 3,
    // 4); a second pass gives (1, 2, 3, 4) and (0.25, 2, 0, 0).
    if (pass == 0 || bakeMode == 0)
    {
        lightmapFade = Vector4f(fade.x, fade.y, 0.0f, 0.0f);
        shadowData = Vector4f(1.0f - shadowStrength, fade.y, fade.z, fade.w);
    }
    else
    {
        lightmapFade = fade;
        shadowData = Vector4f(1.0f - shadowStrength, fade.y, 0.0f, 0.0f);
    }
}

// --- Light shapes -----------------------------------------------------------

int32_t ChooseLightVolume(const VisibleLightEntry& light, bool asQuad)
{
    if (asQuad || light.lightData == nullptr)
        return kLightVolumeQuad;
    switch (light.lightData->m_Type)
    {
    case kLightPoint:
        // The rectangle's height decides how fine the mesh is: 0.3 takes the icosphere, while 0.25
        // or less takes the icosahedron, whose few faces do for a small light. In stereo the first
        // eye decides for both.
        return light.screenRects[0].w > 0.25f ? kLightVolumeIcosphere : kLightVolumeIcosahedron;
    case kLightSpot:
        return kLightVolumePyramid;
    default:
        return kLightVolumeQuad;
    }
}

void LoadLightVolumeMeshes()
{
    for (int32_t v = kLightVolumeIcosphere; v <= kLightVolumePyramid; ++v)
    {
        // A mesh that is still alive is kept, so calling this at the start of every pass costs
        // three lookups.
        if (dynamic_cast<Mesh*>(InstanceIDToObject(s_VolumeMeshes[v])) != nullptr)
            continue;
        s_VolumeMeshes[v] = FindBuiltinResourceInstanceID(&Mesh::GetTypeStatic(), kVolumeMeshNames[v], true);
    }
}

Mesh* GetLightVolumeMesh(int32_t volume)
{
    // The quad and out-of-range values have no mesh; the check also keeps the index inside the
    // table.
    if (volume < kLightVolumeIcosphere || volume > kLightVolumePyramid)
        return nullptr;
    return dynamic_cast<Mesh*>(InstanceIDToObject(s_VolumeMeshes[volume]));
}

// Used for the stencil marking and for the lighting passes, so both cover the same shape. The
// position places point lights, and lightToWorld places and turns spot lights. The caller must
// have applied the shader pass that channels came from.
void DrawLightVolume(GfxDevice& device, const Camera& camera, const VisibleLightEntry& light, const Vector3f& position,
                     const Matrix4x4f& lightToWorld, bool asQuad, int32_t channels)
{
    const int32_t volume = ChooseLightVolume(light, asQuad);
    const float range = light.lightData != nullptr ? light.lightData->GetEffectiveRange() : 0.0f;
    if (volume == kLightVolumeQuad)
    {
        // Slightly beyond the near plane so that the quad is not clipped: a near distance of 0.3
        // gives 0.3003.
        const float depth = camera.GetProjectionNear() * 1.001f;
        const auto rect = [](const Vector4f& r) { return Rectf(r.x, r.y, r.z, r.w); };
        // Each eye has its own rectangle, so single-pass stereo draws two quads.
        if (device.GetSinglePassStereo() != 0)
        {
            DrawScreenRectQuad(device, camera, channels, rect(light.screenRects[0]), depth, 0);
            DrawScreenRectQuad(device, camera, channels, rect(light.screenRects[1]), depth, 1);
        }
        else
            DrawScreenRectQuad(device, camera, channels, rect(light.screenRects[0]), depth, 2);
        return;
    }
    Mesh* mesh = GetLightVolumeMesh(volume);
    if (mesh == nullptr)
        return;
    Matrix4x4f matrix;
    if (volume == kLightVolumePyramid)
    {
        const float cotan = light.lightData->m_CotanHalfSpotAngle;
        // The cotangent is that of half the spot angle, so range / cotan is the half width of the
        // cone at its far end: range 10 with a half angle of 45 degrees gives 10, with 30 degrees
        // about 5.8. A zero cotangent gives 0 instead of a division by zero.
        const float side = cotan != 0.0f ? range / cotan : 0.0f;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(side, side, range));
        MultiplyMatrices4x4(&lightToWorld, &scale, &matrix);
    }
    else
    {
        // Position and range suffice, as a point light reaches equally far in all directions; its
        // rotation is left out.
        matrix.SetTranslate(position);
        matrix.Scale(Vector3f(range, range, range));
    }
    DrawUtil::DrawMesh(uint32_t(channels), *mesh, matrix, -1);
}

// --- Shadow keywords and constants -----------------------------------------

// --- The pass ---------------------------------------------------------------

void RenderDeferredLights(DeferredShadingContext& context, LightPassList& list, RenderTexture* cameraTarget,
                          RenderTexture* const* gbuffer, int32_t gbufferCount, const Vector4f& fade,
                          const LightLayerStencilMap& layers, const MinMaxAABB& receiverBounds,
                          bool forwardReceiverFlag)
{
    (void)receiverBounds;
    // These checks come before any device state is changed, so an early return has nothing to
    // restore.
    if (context.renderLoopContext == nullptr || context.renderLoopContext->camera == nullptr)
        return;
    Material* material = GetDeferredShadingMaterial();
    if (material == nullptr)
        return;
    RenderLoopContext& loop = *context.renderLoopContext;
    GfxDevice& device = GetGfxDevice();
    ShadingContext* global = ShadingContext::GetGlobal();
    ShadingContext fallback;
    ShadingContext& shading = global != nullptr ? *global : fallback;

    const QualitySettings* quality = GetQualitySettings();
    // Stands in when there is no quality settings object.
    const QualitySetting defaults;
    const QualitySetting& level = quality != nullptr ? quality->GetCurrent() : defaults;
    LoadLightVolumeMeshes();
    if (gbufferCount > 2 && gbuffer[2] != nullptr)
    {
        SetRenderTextureGlobalShaderProperty(*gbuffer[2], Name("_CameraNormalsTexture"), shading);
        SetRenderTextureGlobalShaderProperty(*gbuffer[2], Name("_LastCameraNormalsTexture"), shading);
    }
    // Wireframe would light only the edges of the volumes. The old setting is put back at the very
    // end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetUserBackfaceMode(false);
    const DeviceStencilState* defaultStencil = device.CreateStencilState(StencilStateDesc());
    // Restores the device matrices on return; until then the world matrix is the identity.
    GfxDeviceMatricesScope savedMatrices(device);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);

    LightPassTarget values;
    values.loop = &loop;
    values.material = material;
    values.cameraTarget = cameraTarget;
    // The fourth G-buffer texture receives the light. With fewer textures this stays null, and the
    // fallbacks in RenderLight choose the target.
    values.lightBuffer = gbufferCount > 3 ? gbuffer[3] : nullptr;
    values.hdr = context.hdr;
    values.fade = fade;
    values.layers = &layers;
    values.forwardReceiverFlag = forwardReceiverFlag;
    values.qualityShadows = level.shadows;
    values.shadowProjection = level.shadowProjection;
    values.defaultStencil = defaultStencil;
    if (loop.commandBufferNodeQueue != nullptr)
        ExecuteCameraEvent(*loop.camera, kCameraEventBeforeLighting, *loop.commandBufferNodeQueue);
    else
        ExecuteCameraEvent(*loop.camera, kCameraEventBeforeLighting);
    const LightPassNames names;
    // Starts empty for each pass because the material may have been changed in between. The items
    // and the main light share it, so a cookie used by consecutive lights is set once.
    LightMaterialValues set;
    for (const LightPassItem& item : list.items)
        if (item.light != nullptr)
            RenderLight(item, values, names, &set);
    if (list.mainLight.light != nullptr)
        RenderLight(list.mainLight, values, names, &set);
    // The last light leaves its shadow keywords and stencil test behind. Both are reset before the
    // after-lighting event, so that its command buffers and later drawing do not inherit them.
    ClearShadowKeywords(shading);
    device.SetStencilState(defaultStencil, 0);
    if (loop.commandBufferNodeQueue != nullptr)
        ExecuteCameraEvent(*loop.camera, kCameraEventAfterLighting, *loop.commandBufferNodeQueue);
    else
        ExecuteCameraEvent(*loop.camera, kCameraEventAfterLighting);
    device.SetWireframe(wireframe);
}
