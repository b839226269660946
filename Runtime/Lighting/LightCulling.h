#pragma once

// The visible-light search of one camera culling: which realtime lights can
// affect the picture, and one visible-light entry per light.
//
// Directional lights are always visible; the brightest becomes the main
// light and comes first. Spot and point lights get a bounding sphere that
// jobs test against the culling planes (blocks of at least 16 lights); lights
// inside get screen rectangles per eye and bounds, lights within twice their
// radius outside become off-screen lights with a fade. Every entry takes a
// reference to the light's render data.
//
// Also here: the main directional light of the scene and the sun rule that
// the render settings answer.
//
// Threading: gathering, the directional entries, the header and the
// callbacks run on the main thread; CullLocalLightRange runs in worker jobs
// on disjoint ranges; the assembly runs after the combine.

#include <cstdint>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Meshes/Intersection.h"

class Light;
struct ShadowCullingInput;

inline constexpr int32_t kMinimumLightsPerCullingJob = 16;

// What a light culling job hands the occlusion module with each range of its
// visible lights (CullSpheresWithOcclusion): the camera's culling parameters
// (their occlusion output record tells whether the results are valid), the
// lights' spheres (centre, radius), one flag byte per light (not 0: the light
// also takes the cluster flood; null: none does) and the index entries that
// the ranges cut.
struct OcclusionSphereCullingJob
{
    const CullingSceneParams* params = nullptr;
    const Vector4f* spheres = nullptr;
    int32_t sphereCount = 0;
    const uint8_t* flags = nullptr;
    int32_t* entries = nullptr;
};

// What the culling job reads of the camera.
struct LightCullingHeader
{
    Plane viewPlane;
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    bool shadowDistanceAboveNear = false;
    float shadowDistance = 0.0f;
    uint32_t cullingMask = 0;
    Plane cullingPlanes[kMaxCullingPlanes];
    int32_t cullingPlaneCount = 0;
    Vector3f cameraPosition{0.0f, 0.0f, 0.0f};
    Vector3f cameraForward{0.0f, 0.0f, 1.0f};
    int32_t eyeCount = 1;
    Matrix4x4f eyeWorldToClip[2];
    // The shadow-culling sphere.
    Vector3f shadowSphereCentre{0.0f, 0.0f, 0.0f};
    float shadowSphereRadius = 0.0f;
    float shadowSphereRadiusSquared = 0.0f;
    bool shadowSphereValid = false;
};

// Entries that extra-light callbacks add, per type (spot, point). Each entry
// holds its own reference to its light data.
struct ExtraVisibleLights
{
    dynamic_array<VisibleLightEntry> spot{kMemTempJobAlloc};
    dynamic_array<VisibleLightEntry> point{kMemTempJobAlloc};
};

// The pass values an extra-light callback receives as its third argument
// (the first is the job data, the second the culling results).
struct LightCullingPassValues
{
    ExtraVisibleLights* extra;
    int32_t* counter;
    int32_t lightType;
};

// The working arrays of one camera's light culling (temporary job memory).
struct LightCullingJobData
{
    LightCullingHeader header;
    dynamic_array<Light*> directional{kMemTempJobAlloc};
    // Candidate spot and point lights (their render data, one reference
    // each, so that the jobs never read a Light a script may change
    // meanwhile) with their spheres (centre, radius), shadow flags,
    // rectangles (one per eye) and eye bits.
    dynamic_array<LightRenderData*> lights{kMemTempJobAlloc};
    dynamic_array<Vector4f> spheres{kMemTempJobAlloc};
    dynamic_array<uint8_t> shadowFlags{kMemTempJobAlloc};
    dynamic_array<Vector4f> screenRects{kMemTempJobAlloc};
    dynamic_array<int32_t> eyeBits{kMemTempJobAlloc};
    // Per block: the visible and the off-screen candidates from the block's
    // first index on; the combine packs them in block order.
    dynamic_array<int32_t> visible{kMemTempJobAlloc};
    dynamic_array<int32_t> offScreen{kMemTempJobAlloc};
    dynamic_array<float> offScreenFades{kMemTempJobAlloc};
    BlockRange ranges[kMaxJobsPerRange];
    int32_t visibleCounts[kMaxJobsPerRange] = {};
    int32_t offScreenCounts[kMaxJobsPerRange] = {};
    int32_t blockCount = 0;
    int32_t visibleCount = 0;
    int32_t offScreenCount = 0;
    // The camera's culling parameters when it culls with occlusion, else
    // null: each block then hands its visible lights to the occlusion module.
    const CullingSceneParams* occlusionParams = nullptr;
    ExtraVisibleLights extra;
};

LightCullingJobData* CreateLightCullingJobData();
void DestroyLightCullingJobData(LightCullingJobData* data);

// Gathers the realtime lights of the global list: directional lights into
// `data.directional`, spot and point lights with their spheres and shadow
// flags into the candidate arrays.
void FindVisibleLights(LightCullingJobData& data, uint32_t cameraCullingMask);
// Index of the brightest eligible light, or -1: luminance times intensity,
// times 16 with shadows; render mode 2 never; ties keep the earlier light.
int32_t FindMainLightIndex(Light* const* lights, int32_t count);
void SetupDirectionalVisibleLight(const Light& light, VisibleLightEntry& entry);
// Appends the directional entries, main light first.
void AddDirectionalLights(Light* const* lights, int32_t count, VisibleLights& visible);
void SetupLightCullingHeader(const CullingSceneParams& params, const ShadowCullingInput& input,
                             LightCullingJobData& data);
void InvokeLightCullingCallbacks(LightCullingJobData& data, CullResults& results);
// Splits the candidates into blocks and schedules the culling after
// `dependency`; nothing is scheduled without candidates.
void ScheduleLocalLightCulling(JobFence& fence, const JobFence& dependency, LightCullingJobData& data);
void CullLocalLightRange(LightCullingJobData& data, int32_t first, int32_t end, int32_t block);
// Per-eye rectangles of a spot or point light; answers the eye bits.
int32_t ComputeLightScreenRects(const LightCullingHeader& header, const LightRenderData& light, Vector4f* rects);
// Appends the spot and point entries in list order, then frees nothing: the
// caller destroys the job data.
void BuildVisibleLightList(CullResults& results, LightCullingJobData& data);
void SetupLocalVisibleLight(const LightCullingHeader& header, const LightRenderData& light, const Vector4f& sphere,
                            const Vector4f* rects, bool stereo, bool onScreen, float fade, VisibleLightEntry& entry);

// The brightest directional light of the global list, or null; with
// `onlyRealtime` baked-only lights, lights of culling mask 0 and intensity
// below 0.001 are left out first.
Light* FindMainDirectionalLight(bool onlyRealtime);
// The scene's sun: the explicitly chosen light when there is one, else the
// brightest directional light (baked ones included).
Light* ResolveSunLight(Light* chosenSun);
