#pragma once

// The deferred light pass: the visible lights drawn one at a time into a
// light buffer whose pixels carry the stencil bits of a geometry pass: the
// G-buffer of deferred shading (DeferredShading.h) or the normals prepass
// of legacy deferred lighting (DeferredRendering.h). Per light: its matrices, cookie and colour, its
// shadow map (rendered now, or taken from the camera's shadow-map cache so
// that a light's map is made once per camera render), the screen-space
// shadows of directional lights, and its shape: a screen quad for
// directional lights and volumes that cut both clipping planes, a sphere
// for point lights and a pyramid for spot lights, stencil-culled by the
// light's excluded layers, by the lightmap state of the pixels and, for
// volumes inside the clipping planes, by a stencil mark of the pixels inside
// the volume. The main light is drawn last.
//
// The light-volume meshes ("icosphere.fbx", "icosahedron.fbx",
// "pyramid.fbx") are built-in game data looked up once; a missing mesh draws
// nothing for that light.
//
// Threading: the camera's render thread, after the geometry pass.

#include <cstdint>
#include <map>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/RenderLoops/ForwardShadows.h"
#include "Runtime/RenderLoops/ShadowMapSetup.h"
#include "Runtime/RenderLoops/ShadowProjections.h"

class Camera;
class CullResults;
class GfxDevice;
class Material;
class Mesh;
class RenderTexture;
class ShadingContext;
struct DeferredShadingContext;
struct DeviceStencilState;
struct LightLayerStencilMap;
struct LightRenderData;
struct RenderLoopContext;
struct VisibleLightEntry;
struct VisibleLights;

struct LightPassItem
{
    const VisibleLightEntry* light = nullptr;
    // One reference held, or null.
    ShadowJobData* shadowJob = nullptr;
    const ShadowMapCacheEntry* cached = nullptr;
};

struct LightPassList
{
    int32_t count = 0;
    dynamic_array<LightPassItem> items{kMemTempJobAlloc};
    // The main light's item (its light null when there is none).
    LightPassItem mainLight;
};

// Whether a light asks SetupShadowMapJob for a record: no cache entry, a
// shadowed light, shadows on in the quality level, receivers not empty.
bool LightNeedsShadowJob(const VisibleLightEntry& light, bool cached, int32_t qualityShadows,
                         const MinMaxAABB& receiverBounds);

void BuildLightPassList(LightPassList& list, const VisibleLights& lights, CullResults& results,
                        const ShadowMapCache* cache, const MinMaxAABB& receiverBounds);
void ReleaseLightPassList(LightPassList& list);

// What one geometry pass's lights are drawn with and into. Deferred
// shading: G-buffer target 3 with the deferred shading material. Legacy
// deferred lighting: its "Light Buffer", made on the first light drawn,
// with the legacy deferred material; there the light's mixed-lighting
// keywords are left alone, the pass is the material's pass 1 in HDR and 0
// in LDR with the pass's own blending, and quads keep the device's culling.
struct LightPassTarget
{
    RenderLoopContext* loop = nullptr;
    Material* material = nullptr;
    // Null: the back buffer.
    RenderTexture* cameraTarget = nullptr;
    // Legacy: null until the first light makes it.
    RenderTexture* lightBuffer = nullptr;
    bool hdr = false;
    bool legacy = false;
    // The four lightmap fade values f0..f3.
    Vector4f fade;
    const LightLayerStencilMap* layers = nullptr;
    bool forwardReceiverFlag = false;
    int32_t qualityShadows = 0;
    int32_t shadowProjection = 0;
    const DeviceStencilState* defaultStencil = nullptr;
};

// One light of the list into the target.
void RenderDeferredLight(const LightPassItem& item, LightPassTarget& target);

// The four lightmap fade values f0..f3.
void RenderDeferredLights(DeferredShadingContext& context, LightPassList& list, RenderTexture* cameraTarget,
                          RenderTexture* const* gbuffer, int32_t gbufferCount, const Vector4f& fade,
                          const LightLayerStencilMap& layers, const MinMaxAABB& receiverBounds,
                          bool forwardReceiverFlag);

// "orvex_WorldToLight" of a spot, directional or point light; false for
// area lights (the value is left unchanged).
bool CalculateWorldToLight(const LightRenderData& light, Matrix4x4f& out);
// Stencil extras of the passes per bake mode: realtime {0}, mixed {0x40},
// baked {0x40, 0}. The pass count.
int32_t GetLightPassStencilExtras(int32_t bakeMode, int32_t extras[2]);
// The per-pass "orvex_LightmapFade" and "_LightShadowData" values.
void GetLightPassFadeValues(const Vector4f& fade, int32_t pass, int32_t bakeMode, float shadowStrength,
                            Vector4f& lightmapFade, Vector4f& shadowData);

// The volume drawn for a light: 0 quad, 1 "icosphere.fbx", 2
// "icosahedron.fbx", 3 "pyramid.fbx".
enum : int32_t
{
    kLightVolumeQuad = 0,
    kLightVolumeIcosphere = 1,
    kLightVolumeIcosahedron = 2,
    kLightVolumePyramid = 3,
};
int32_t ChooseLightVolume(const VisibleLightEntry& light, bool asQuad);
// Draws the light's shape with the applied pass's channels.
void DrawLightVolume(GfxDevice& device, const Camera& camera, const VisibleLightEntry& light, const Vector3f& position,
                     const Matrix4x4f& lightToWorld, bool asQuad, int32_t channels);
// Looks the three meshes up once (a missing one is looked up again).
void LoadLightVolumeMeshes();
// The mesh of a volume kind (null when missing or for the quad).
Mesh* GetLightVolumeMesh(int32_t volume);

