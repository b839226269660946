#pragma once

// The outcome of one culling of one camera (Camera::Cull, CustomCull): the
// visible indices of the five node sets, the visible renderers to send
// "OnWillRenderObject" and those of each renderer type with visibility
// callbacks, the visible lights with their shadowed-light records, the
// scene parameters the jobs read and the level-of-detail selections they
// point at. The render step reads it after SyncJobs and then destroys it,
// which waits for every job and frees every per-culling array (temporary job
// memory).
//
// Culling steps that other callers reuse (the scriptable loop): CullScene
// fills the node sets, RunCameraCulling schedules scene culling, the type
// split and light culling and finishes scene culling on the main thread.
//
// Threading: a CullResults belongs to the main thread; the jobs it schedules
// write only its job-side arrays, which the main thread reads after the
// fences.

#include <cstdint>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Cameras/TextureBindingInfo.h"
#include "Runtime/Lighting/ShadowCullingInput.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/RenderableBase.h"

class Camera;
class Renderer;
class Shader;
struct LightRenderData;
struct RenderSceneData;
struct ShadowCullingWorkspace;
struct OcclusionDataHeader;
class OcclusionModuleInterface;

inline constexpr int32_t kCullingRendererTypeCount = 10;

// Cull flags.
enum : uint32_t
{
    kCullFlagForceEvenIfCameraIsNotActive = 1,
    kCullFlagOcclusionCull = 2,
    kCullFlagNeedsLighting = 4,
    kCullFlagStereo = 8,
};

struct CameraCullingParameters
{
    Camera* camera = nullptr;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    uint32_t cullFlags = 0;
    int32_t singleOcclusionJob = 0;
    int32_t reserved = 0;
};

// One visible light of one culling. The entry holds one reference to the
// light's render data, released with the culling results, so render jobs
// read a record that no longer changes.
struct VisibleLightEntry
{
    LightRenderData* lightData = nullptr;
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    int32_t lightmappingMask = 0;
    int32_t shadowedLightIndex = -1;
    uint8_t castsVisibleShadows = 0;
    uint8_t onScreen = 0;
    int32_t bakeMode = 0;
    uint32_t cullingMask = 0;
    uint8_t intersectsNearPlane = 0;
    uint8_t intersectsFarPlane = 0;
    AABB bounds;
    // Per eye: x, y, width and height as fractions of the viewport.
    Vector4f screenRects[2] = {Vector4f(0.0f, 0.0f, 0.0f, 0.0f), Vector4f(0.0f, 0.0f, 0.0f, 0.0f)};
    uint8_t stereo = 0;
    uint8_t hasCookie = 0;
    TextureBindingInfo cookieTexture;
    int32_t renderMode = 0;
    int32_t lightType = 0;
    Vector4f boundingSphere{0.0f, 0.0f, 0.0f, 0.0f};
    Vector3f position{0.0f, 0.0f, 0.0f};
    float range = 0.0f;
    float luminance = 0.0f;
    uint8_t offScreen = 0;
    float fade = 1.0f;
};

// The visible-light list of one culling: directional entries (main light
// first), on-screen spot, extra spot, on-screen point, extra point,
// off-screen spot and off-screen point entries.
struct VisibleLights
{
    dynamic_array<VisibleLightEntry> entries{kMemTempJobAlloc};
    bool hasMainLight = false;
    int32_t directionalCount = 0;
    bool anyDirectionalShadows = false;
    bool anyDirectionalFlag8 = false;
    bool anyLocalFlag8 = false;
    int32_t spotCount = 0;
    int32_t pointCount = 0;
    int32_t offScreenSpotCount = 0;
    int32_t offScreenPointCount = 0;

    // Drops every entry's reference and empties the list.
    void Clear();
};

// A shadow-casting visible light of one culling: its visible casters per
// node set, their united boxes (when the culling parameters ask for them),
// its own copy of the camera's culling parameters with the caster culling
// planes, the fence of its caster culling and its occlusion workspace
// (DestroyShadowCullingWorkspace).
struct ShadowedLight
{
    int32_t lightIndex = -1;
    MinMaxAABB bounds;
    CullingVisibleList casters[kCullingNodeSetCount];
    JobFence fence;
    CullingSceneParams cullingParams;
    ShadowCullingWorkspace* occlusionQuery = nullptr;
};

class CullResults
{
public:
    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // Waits for the scene, occlusion, shadow culling, light finish and light
    // fences and every shadowed light's; unscheduled fences are skipped.
    void SyncJobs();
    // The render-scene data of this culling: built at the first call (its
    // node queue from the visible lists), the same record afterwards. Main
    // thread, after the culling finished.
    RenderSceneData& PrepareRenderSceneData();

    JobFence occlusionFence;
    JobFence sceneFence;
    JobFence lightFinishFence;
    JobFence lightFence;
    CullingOutput output;
    JobFence typeSplitFence;
    dynamic_array<Renderer*> renderersToNotify{kMemTempJobAlloc};
    dynamic_array<RenderableBase*> visibleByType[kCullingRendererTypeCount];
    VisibleLights visibleLights;
    dynamic_array<uint8_t> localLightShadowFlags{kMemTempJobAlloc};
    dynamic_array<ShadowedLight> shadowedLights{kMemTempJobAlloc};
    CullingSceneParams sceneParams;
    dynamic_array<LODSelection> lodData{kMemTempJobAlloc};
    dynamic_array<SceneNode> terrainNodes{kMemTempJobAlloc};
    dynamic_array<AABB> terrainBounds{kMemTempJobAlloc};
    ShadowCullingInput* shadowCullingInput = nullptr;
    // The visible receivers that the occlusion caster queries read: node-set
    // indices and (minimum, maximum) point pairs, gathered after the scene
    // culling by the job of this fence.
    JobFence shadowCullingFence;
    dynamic_array<int32_t> shadowReceiverIndices{kMemTempJobAlloc};
    dynamic_array<Vector3f> shadowReceiverPoints{kMemTempJobAlloc};
    dynamic_array<int32_t> spareArrays[2];
    ShaderReplacement replacement;
    bool culled = false;
    RenderSceneData* renderSceneData = nullptr;
};

// Fills the node sets (static, dynamic, scene one-frame, camera one-frame,
// terrain), allocates the visible-index lists and the level-of-detail
// selections; schedules nothing.
void CullScene(Camera& camera, CullResults& results);
// Schedules scene culling, the type split and light culling, then finishes
// scene culling on the main thread (messages and callbacks included).
void RunCameraCulling(const CullingSceneParams& params, Camera& camera, CullResults& results);
void CullLights(CullResults& results, const CullingSceneParams& params);
// Gives every visible light in [first, end) that casts shadows a shadowed-
// light record; -1 for the others.
void CollectShadowedLights(int32_t first, dynamic_array<ShadowedLight>& shadowed, VisibleLights& visible, int32_t end);
// A visible-index list with room for `count` indices (temporary job
// memory), and its release.
void AllocateVisibleList(CullingVisibleList& list, int32_t count);
void FreeIndices(CullingVisibleList& list);
// The static visible list (room for every static object of `data`) and the
// main occlusion visibility object over it ("TempJobAlloc"), which the
// culling results destroy without freeing that list.
void CreateMainOcclusionVisibility(OcclusionModuleInterface& occlusion, OcclusionDataHeader* data,
                                   CullingOutput& output);
// The shadow-caster culling parameters of one shadowed light (no layer
// distance culling).
void SetupShadowCasterCullingParams(CullingSceneParams& params, const CullingCameraProperties& camera,
                                    uint32_t cullingMask, const Plane* planes, int32_t planeCount);
