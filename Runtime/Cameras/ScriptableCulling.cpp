/*
 * Runs a camera's culling on parameters a script may have edited, then answers questions about the
 * result. GetCullingParameters fills the parameters, CullFromScript turns them into a CullResults,
 * and the other functions read lights, probes, light indices and shadow matrices from it. Caster
 * data and light lists come from jobs, so the functions that need them wait on the matching fence
 * first. The shadow routines start by resetting their outputs, so a refused light leaves identity
 * matrices and an empty split.
 */
#include "Runtime/Cameras/ScriptableCulling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Lighting/SceneCulling.h"
#include "Runtime/Lighting/ShadowCullingInput.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h"
#include "Runtime/RenderLoops/ShadowProjections.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Shaders/ComputeBuffer.h"

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The reset every shadow routine starts from.
void ResetShadowOutputs(Matrix4x4f& view, Matrix4x4f& projection, ShadowSplitData& split)
{
    view.SetIdentity();
    projection.SetIdentity();
    split = ShadowSplitData();
    // The radius stays at minus infinity unless the directional routine writes a sphere; the spot
    // and point routines leave it so.
    split.cullingSphere = Vector4f(0.0f, 0.0f, 0.0f, -kInfinity);
}

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(&a, &b, &out);
    return out;
}

// The visible light `index` with its shadowed-light record, or null for an
// index outside the list or a light without a record.
const VisibleLightEntry* FindVisibleLight(const CullResults& results, int32_t index)
{
    const auto& entries = results.visibleLights.entries;
    if (index < 0 || size_t(index) >= entries.size() || entries[index].lightData == nullptr)
        return nullptr;
    return &entries[index];
}

// The shadowed light an entry names, or null when its index is outside the list; callers take null
// as a light without shadows.
ShadowedLight* FindShadowedLight(CullResults& results, const VisibleLightEntry& entry)
{
    const int32_t shadowed = entry.shadowedLightIndex;
    if (shadowed < 0 || size_t(shadowed) >= results.shadowedLights.size())
        return nullptr;
    return &results.shadowedLights[shadowed];
}

// The near plane of a local light's shadow projection.
float LocalLightShadowNear(const LightRenderData& light)
{
    // The light's own setting is raised to the limit worked out from its range, so a tiny near
    // plane does not reach the projection.
    return std::max(light.m_Shadows.nearPlane, CalculateShadowNearPlaneLimit(light.m_Range));
}

// Returns the point before the perspective divide and hands out w, taken from the matrix's fourth
// row. The caller divides, and can first check that w is not close to zero.
Vector3f ClipToView(const Matrix4x4f& inverseProjection, float x, float y, float z, float& w)
{
    const Vector3f p = inverseProjection.MultiplyPoint3(Vector3f(x, y, z));
    w = inverseProjection.Get(3, 0) * x + inverseProjection.Get(3, 1) * y + inverseProjection.Get(3, 2) * z +
        inverseProjection.Get(3, 3);
    return p;
}

Vector3f ClipToViewPoint(const Matrix4x4f& inverseProjection, float x, float y, float z)
{
    float w = 1.0f;
    const Vector3f p = ClipToView(inverseProjection, x, y, z, w);
    // With w near zero the divide would blow up, so the point is returned undivided.
    return std::fabs(w) > 1e-7f ? p / w : p;
}

float PositiveModulo(float value, float step)
{
    // fmod keeps the sign of the value: 5.5 by 2 gives 1.5 and -5.5 by 2 gives -1.5, so
    // subtracting the result lands on a multiple of the step (4 and -4). A zero step, as from a
    // zero radius, gives no shift instead of NaN.
    return step > 0.0f ? std::fmod(value, step) : 0.0f;
}
} // namespace

bool GetCullingParameters(const Camera& camera, ScriptCullingParameters& out)
{
    // On false the caller's struct is left untouched.
    if (!camera.IsValidToRender())
        return false;
    CullingSceneParams params;
    Camera::CalculateCullingParameters(camera, params);
    out.scene = params;
    // The far clip is only a starting value: CullFromScript reads the distance back from the
    // struct, so a script can shorten it in between.
    out.shadowDistance = camera.GetSettings().farClip;
    out.cullingFlags = kScriptCullingLights | (camera.GetSettings().occlusionCulling ? kScriptCullingUseOcclusion : 0);
    out.cameraInstanceID = camera.GetInstanceID();
    out.reflectionProbeSortOptions = kProbeSortNone;
    return true;
}

// Null, after a logged error, for a bad plane count or a camera that no longer exists; both are
// checked before anything is allocated. Otherwise the order below matters: parameters are
// completed first, then occlusion is scheduled, the scene culled, the shadow input prepared, and
// only then does the camera culling run.
CullResults* CullFromScript(const ScriptCullingParameters& parameters)
{
    const int32_t planes = parameters.scene.cullingPlaneCount;
    if (planes < 1 || planes > kMaxCullingPlanes)
    {
        ORVEX_REPORT_TEXT(kLogModeError, 0, "Culling parameters has no valid culling planes");
        return nullptr;
    }
    Camera* camera = PPtr<Camera>::FromInstanceID(parameters.cameraInstanceID).Resolve();
    if (camera == nullptr)
    {
        ORVEX_REPORT_TEXT(kLogModeError, 0,
                          "A valid camera must be specified to provided for per-camera intermediate renderers & LOD "
                          "fade");
        return nullptr;
    }

    CullResults* results = ORVEX_NEW(CullResults, kMemTempJobAlloc);
    RendererScene& scene = GetRendererScene();
    OcclusionModuleInterface* occlusion = GetOcclusionModuleInterface();
    // Occlusion needs the flag, the module and baked scene data. If one is missing the pointer
    // stays null, and every occlusion step below is skipped.
    OcclusionDataHeader* occlusionData =
        (parameters.cullingFlags & kScriptCullingUseOcclusion) != 0 && occlusion != nullptr ? scene.GetOcclusionData()
                                                                                            : nullptr;
    CullingOutput& output = results->output;
    if (occlusionData != nullptr)
        CreateMainOcclusionVisibility(*occlusion, occlusionData, output);

    CullingSceneParams& params = results->sceneParams;
    // Only the prefix part comes from the caller; the fields behind it are set one by one here, so
    // a new field there needs its value here too.
    static_cast<CullingSceneParamsPrefix&>(params) = parameters.scene;
    params.distanceShadowMask = true;
    params.cullLights = (parameters.cullingFlags & kScriptCullingLights) != 0;
    // Shadowed lights get their casters culled and boxed as in a camera's
    // own culling, which the shadow routines below read.
    params.cullShadowCasters = params.cullLights;
    params.computeShadowCasterBounds = params.cullLights;
    params.stereo = false;
    params.renderingPath = 1;
    // The parameters point at the output in the same CullResults, so the object must stay where it
    // was allocated.
    params.visibility = &output;
    params.occlusionData = occlusionData;
    params.sceneOcclusionHandle = scene.GetPortalStates();
    params.singleOcclusionJob = 0;
    output.useOcclusion = occlusionData != nullptr;
    output.occlusionActive = output.useOcclusion;

    if (TerrainModuleInterface* terrain = GetTerrainModuleInterface(); terrain != nullptr && params.cullingMask != 0)
        terrain->RenderTerrains(*camera, params);
    if (output.useOcclusion)
        ScheduleOcclusionCullingJobs(results->occlusionFence, params, output);
    // Renderer changes are brought into the scene's nodes before CullScene works on them.
    GetRendererUpdateManager().UpdateAll(scene.GetNodes());
    CullScene(*camera, *results);

    if (params.cullLights)
    {
        // Made before RunCameraCulling and kept in the results, where the directional shadow
        // routine later reads its projection and distances. With lights off none is made here.
        ShadowCullingInput* input = ORVEX_NEW(ShadowCullingInput, kMemTempJobAlloc);
        PrepareShadowCullingInput(*camera, results->replacement, params, parameters.shadowDistance, 1, *input);
        results->shadowCullingInput = input;
    }

    RunCameraCulling(params, *camera, *results);
    results->culled = true;
    // Built now because the reflection probe functions only read this record and report no probes
    // when it is absent.
    results->PrepareRenderSceneData();
    return results;
}

int32_t GetVisibleLightCount(const CullResults& results)
{
    return int32_t(results.visibleLights.entries.size());
}

// A bad index gives a default-constructed light, without an error.
ScriptVisibleLight GetVisibleLight(const CullResults& results, int32_t index)
{
    ScriptVisibleLight out;
    const VisibleLightEntry* entry = FindVisibleLight(results, index);
    if (entry == nullptr)
        return out;
    const LightRenderData& light = *entry->lightData;
    out.lightType = light.m_Type;
    out.finalColor = light.m_FinalColor;
    out.screenRect = entry->screenRects[0];
    out.localToWorld = light.m_LocalToWorld;
    out.range = light.GetEffectiveRange();
    out.spotAngle = light.m_SpotAngle;
    out.lightInstanceID = light.m_OwnerInstanceID;
    // Bit 0 is the near plane and bit 1 the far plane, so a light crossing both gives 3.
    out.flags = (entry->intersectsNearPlane != 0 ? 1 : 0) | (entry->intersectsFarPlane != 0 ? 2 : 0);
    return out;
}

int32_t GetVisibleReflectionProbeCount(CullResults& results)
{
    return results.renderSceneData != nullptr ? results.renderSceneData->reflectionProbes.GetProbeCount() : 0;
}

// Writes table indices into `order` and leaves the probes where they are. The caller must provide
// room for GetVisibleReflectionProbeCount entries; without sorting they read 0, 1, 2 and so on.
void SortVisibleReflectionProbes(CullResults& results, int32_t sortOptions, int32_t* order)
{
    const int32_t count = GetVisibleReflectionProbeCount(results);
    std::iota(order, order + count, 0);
    if (sortOptions == kProbeSortNone || count == 0)
        return;
    const ReflectionProbeContext& probes = results.renderSceneData->reflectionProbes;
    // The sort is stable, so probes that compare equal keep their table order.
    std::stable_sort(order, order + count,
                     [&](int32_t a, int32_t b)
                     {
                         const int32_t importanceA = probes.records[a].importance;
                         const int32_t importanceB = probes.records[b].importance;
                         // Importance sorts upwards and size downwards. For importances 2, 1, 1
                         // and squared extents 9, 4, 16, importance alone gives 1, 2, 0;
                         // importance then size gives 2, 1, 0; size alone gives 2, 0, 1.
                         if (sortOptions == kProbeSortImportance ||
                             (sortOptions == kProbeSortImportanceThenSize && importanceA != importanceB))
                             return importanceA < importanceB;
                         return SqrMagnitude(probes.boxes[a].m_Extent) > SqrMagnitude(probes.boxes[b].m_Extent);
                     });
}

// The index is a position in the probe table, so a caller walking a sorted list passes order[i],
// not i. An index out of range gives a default probe.
ScriptVisibleReflectionProbe GetVisibleReflectionProbe(CullResults& results, int32_t index)
{
    ScriptVisibleReflectionProbe out;
    if (index < 0 || index >= GetVisibleReflectionProbeCount(results))
        return out;
    const ReflectionProbeContext& probes = results.renderSceneData->reflectionProbes;
    const ReflectionProbeRecord& record = probes.records[index];
    out.bounds = probes.boxes[index];
    out.localToWorld = record.localToWorld;
    out.hdrDecode = record.hdrDecode;
    out.boxOffset = record.boxOffset;
    out.blendDistance = record.blendDistance;
    out.importance = record.importance;
    out.boxProjection = record.boxProjection ? 1 : 0;
    out.textureInstanceID = record.textureInstanceID;
    out.probeInstanceID = record.probeInstanceID;
    return out;
}

int32_t GetLightIndicesCount(CullResults& results)
{
    RenderSceneData& data = results.PrepareRenderSceneData();
    // The number of pairs is not final until the list jobs are done.
    SyncFence(data.nodeLights.fence);
    return int32_t(data.nodeLights.pairs.size());
}

void FillLightIndices(CullResults& results, ComputeBuffer* buffer)
{
    RenderSceneData& data = results.PrepareRenderSceneData();
    SyncFence(data.nodeLights.fence);
    const auto& pairs = data.nodeLights.pairs;
    // Sizes are compared in bytes and in 64 bits, so a large count times stride cannot wrap; a
    // negative stride counts as 0. Three pairs need 12 bytes: 2 elements of 8 bytes pass, 2 of 4
    // bytes do not. A null buffer is an error even when there are no pairs.
    if (buffer == nullptr ||
        uint64_t(buffer->GetCount()) * uint64_t(std::max(buffer->GetStride(), 0)) < uint64_t(pairs.size()) * 4u)
    {
        ORVEX_REPORT_TEXT(kLogModeError, 0,
                          "FillLightIndices Compute buffer size must be big enough to hold the full light index "
                          "count.");
        return;
    }
    if (pairs.empty())
        return;
    // The pairs hold more than the light index, so the indices are packed into a plain array for
    // the upload.
    dynamic_array<int32_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        indices[i] = pairs[i].lightIndex;
    buffer->SetData(indices.data(), indices.size() * sizeof(int32_t));
}

// Fills the split borders as distances and as fractions of the shadowed range; cascade i lies
// between entries i and i + 1. Near plane 1, shadow distance 101 and four cascades with ratios
// 0.1, 0.3, 0.6 give distances 1, 11, 31, 61, 101.
void CalculateCascadeSplits(float nearPlane, float shadowDistance, int32_t cascadeCount, const Vector3f& ratios,
                            float distances[kMaxCascadeSplits], float fractions[kMaxCascadeSplits])
{
    // The upper limit leaves room for the closing border at index count.
    const int32_t count = std::clamp(cascadeCount, 1, kMaxCascadeSplits - 1);
    distances[0] = nearPlane;
    fractions[0] = 0.0f;
    for (int32_t i = 1; i < count; ++i)
    {
        fractions[i] = ratios[i - 1];
        distances[i] = nearPlane + fractions[i] * (shadowDistance - nearPlane);
    }
    fractions[count] = 1.0f;
    distances[count] = shadowDistance;
    // Unused entries keep growing by 1% instead of staying at zero, so the borders still rise past
    // the last cascade: 101 is followed by 102.01.
    for (int32_t i = count + 1; i < kMaxCascadeSplits; ++i)
    {
        fractions[i] = fractions[i - 1] * 1.01f;
        distances[i] = distances[i - 1] * 1.01f;
    }
}

// Only a bad index logs an error. A light without shadows or without casters quietly gives false
// and the zero box set at the start.
bool GetShadowCasterBounds(CullResults& results, int32_t lightIndex, AABB& bounds)
{
    bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    if (lightIndex < 0 || lightIndex >= GetVisibleLightCount(results))
    {
        ORVEX_REPORT_TEXT(kLogModeError, 0, "Out of range light index");
        return false;
    }
    ShadowedLight* shadowed = FindShadowedLight(results, results.visibleLights.entries[lightIndex]);
    if (shadowed == nullptr)
        return false;
    // The light's caster lists and box belong to its jobs until this fence is done.
    SyncFence(shadowed->fence);
    bool any = false;
    for (const CullingVisibleList& casters : shadowed->casters)
        any = any || casters.count > 0;
    // Without casters the box may still have its inverted infinite limits, which have no usable
    // centre or extent.
    if (!any)
        return false;
    bounds = AABB(shadowed->bounds.GetCenter(), shadowed->bounds.GetExtent());
    return true;
}

bool ComputeSpotShadowMatricesAndCullingPrimitives(CullResults& results, int32_t lightIndex, Matrix4x4f& view,
                                                   Matrix4x4f& projection, ShadowSplitData& split)
{
    ResetShadowOutputs(view, projection, split);
    const VisibleLightEntry* entry = FindVisibleLight(results, lightIndex);
    if (entry == nullptr || FindShadowedLight(results, *entry) == nullptr || entry->lightData->m_Type != kLightSpot)
        return false;
    const LightRenderData& light = *entry->lightData;
    // The light looks along its +z axis while the view looks along -z, so z is mirrored: a point 5
    // units in front of the light gets view z = -5.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    view = Multiply(flip, light.m_WorldToLocal);
    projection.SetPerspectiveCotan(light.m_CotanHalfSpotAngle, LocalLightShadowNear(light), light.GetEffectiveRange());
    return true;
}

// One face of the light's cube map, 0 to 5; other faces, lights without shadows and other light
// types give false. The view has no light rotation in it: the faces follow the world axes around
// the light's position.
bool ComputePointShadowMatricesAndCullingPrimitives(CullResults& results, int32_t lightIndex, int32_t face,
                                                    float fieldOfViewBias, Matrix4x4f& view, Matrix4x4f& projection,
                                                    ShadowSplitData& split)
{
    // The plane normals of each face's four side planes (indices into
    // kNormals).
    static const int32_t kFacePlanes[6][4] = {{0, 1, 2, 3},   {4, 5, 6, 7},  {0, 4, 8, 9},
                                              {1, 5, 10, 11}, {2, 6, 8, 10}, {3, 7, 9, 11}};
    // 1/sqrt(2), which gives the normals below unit length. The side planes of a 90 degree face
    // lie at 45 degrees to two axes, and neighbouring faces share them with opposite normals.
    constexpr float s = 0.70710678f;
    static const Vector3f kNormals[12] = {{s, s, 0},  {s, -s, 0},  {s, 0, s}, {s, 0, -s}, {-s, s, 0}, {-s, -s, 0},
                                          {-s, 0, s}, {-s, 0, -s}, {0, s, s}, {0, s, -s}, {0, -s, s}, {0, -s, -s}};

    ResetShadowOutputs(view, projection, split);
    const VisibleLightEntry* entry = FindVisibleLight(results, lightIndex);
    if (entry == nullptr || FindShadowedLight(results, *entry) == nullptr || entry->lightData->m_Type != kLightPoint ||
        face < 0 || face > 5)
        return false;
    const LightRenderData& light = *entry->lightData;
    const Vector3f position = light.GetWorldPosition();
    const Matrix4x4f rotation = GetCubeFaceViewRotation(face);
    Matrix4x4f translate;
    translate.SetTranslate(-position);
    view = Multiply(rotation, translate);
    split.cullingPlaneCount = 4;
    for (int32_t i = 0; i < 4; ++i)
    {
        const Vector3f& normal = kNormals[kFacePlanes[face][i]];
        // The distance term makes each plane pass through the light, with the normal pointing into
        // the face. For face 0 and a light at the origin, the point (5, 1, 0) is in front of all
        // four planes, while (1, 5, 0) is behind the one with normal (s, -s, 0).
        split.cullingPlanes[i] = Plane(normal, -Dot(normal, position));
    }
    // A bias of 2 gives 92 degrees, so each face reaches one degree past its edges. The far plane
    // lies 1% beyond the range: 10.1 for a range of 10.
    projection.SetPerspective(90.0f + fieldOfViewBias, 1.0f, LocalLightShadowNear(light),
                              1.01f * light.GetEffectiveRange());
    return true;
}

// Fits an orthographic box around the sphere that encloses one cascade's slice of the camera
// frustum. It needs the shadow input left by CullFromScript and a light with casters. On false the
// outputs are not for use, though some may already differ from their reset values.
bool ComputeDirectionalShadowMatricesAndCullingPrimitives(CullResults& results, int32_t lightIndex,
                                                          int32_t cascadeIndex, int32_t cascadeCount,
                                                          const Vector3f& cascadeRatios, int32_t shadowResolution,
                                                          float shadowNearPlaneOffset, Matrix4x4f& view,
                                                          Matrix4x4f& projection, ShadowSplitData& split)
{
    ResetShadowOutputs(view, projection, split);
    const VisibleLightEntry* entry = FindVisibleLight(results, lightIndex);
    ShadowedLight* shadowed = entry != nullptr ? FindShadowedLight(results, *entry) : nullptr;
    const ShadowCullingInput* input = results.shadowCullingInput;
    // cascadeIndex must lie below cascadeCount because the slice also reads the border at
    // cascadeIndex + 1.
    if (shadowed == nullptr || input == nullptr || entry->lightData->m_Type != kLightDirectional || cascadeIndex < 0 ||
        cascadeIndex >= cascadeCount || cascadeCount > kMaxShadowCascades)
        return false;
    const LightRenderData& light = *entry->lightData;

    float distances[kMaxCascadeSplits] = {};
    float fractions[kMaxCascadeSplits] = {};
    const float shadowDistance = input->shadowDistance;
    CalculateCascadeSplits(input->nearClip, shadowDistance, cascadeCount, cascadeRatios, distances, fractions);

    SyncFence(shadowed->fence);
    const MinMaxAABB& casters = shadowed->bounds;
    // True for a box no caster was added to. Written as negated comparisons, the test also catches
    // NaN limits.
    if (!(casters.m_Min.x < kInfinity) || !(casters.m_Max.x > -kInfinity))
    {
        projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
        return false;
    }

    // How far into the camera's depth range the shadow distance reaches,
    // with the stable-fit pull towards the camera.
    Matrix4x4f inverseProjection;
    InvertMatrix4x4Full(input->projection, inverseProjection);
    float cornerW = 1.0f;
    const Vector3f farCorner = ClipToView(inverseProjection, 1.0f, 1.0f, 1.0f, cornerW);
    float f = 1.0f;
    if (std::fabs(cornerW) > 1e-7f)
    {
        // t is how much longer the ray to the frustum's far corner is than the far depth itself;
        // it grows with the field of view.
        const float t = Magnitude(farCorner / cornerW) / input->projectionFar;
        const float o = CalculateShadowSphereOffset(input->orthographic, input->fieldOfView);
        // Solves f*f*t*t - 2*o*f + o*o = (1 - o)*(1 - o): the depth at which the corner ray meets
        // a sphere of radius 1 - o centred o ahead of the camera, in units of the shadow distance.
        // With o = 0 this is 1/t: t = 1.25 gives 0.8, so a shadow distance of 100 ends at depth
        // 80, where the corner is 100 away.
        f = (std::sqrt((1.0f - o) * (1.0f - o) * t * t - o * o * t * t + o * o) + o) / (t * t);
    }
    // The same depth as a fraction of the range from near to far: depth 101 with planes at 1 and
    // 201 gives 0.5.
    const float g = (f * shadowDistance - input->projectionNear) / (input->projectionFar - input->projectionNear);
    // A shadow range that ends at or before the near plane has no slice to enclose; NaN is refused
    // too.
    if (!(g > 0.00001f))
        return false;

    // The bounding sphere of the cascade's slice of the camera frustum.
    Vector3f slice[8];
    int32_t n = 0;
    for (const float y : {-1.0f, 1.0f})
        for (const float x : {-1.0f, 1.0f})
        {
            const Vector3f nearCorner = ClipToViewPoint(inverseProjection, x, y, -1.0f);
            const Vector3f farPoint = ClipToViewPoint(inverseProjection, x, y, 1.0f);
            // The cascade's borders are fractions of the shadowed part, so g scales them to the
            // whole corner ray. Borders 0.1 and 0.3 with g = 0.5 give 0.05 and 0.15, which for
            // planes at 1 and 201 are depths 11 and 31.
            for (const float a : {fractions[cascadeIndex] * g, fractions[cascadeIndex + 1] * g})
                slice[n++] = nearCorner + (farPoint - nearCorner) * a;
        }
    MinMaxAABB sliceBox;
    for (const Vector3f& p : slice)
        sliceBox.Encapsulate(p);
    // The sphere is measured in camera space, so its radius depends on the projection and the
    // splits alone. Moving or turning the camera then leaves the box and texel size unchanged,
    // which the snapping below relies on.
    const Vector3f viewCentre = sliceBox.GetCenter();
    float radius = 0.0f;
    for (const Vector3f& p : slice)
        radius = std::max(radius, Magnitude(p - viewCentre));
    // Only the centre is transformed; the radius is carried over as it is, so cameraToWorld must
    // not scale.
    const Vector3f sphereCentre = input->cameraToWorld.MultiplyPoint3(viewCentre);
    split.cullingSphere = Vector4f(sphereCentre.x, sphereCentre.y, sphereCentre.z, radius);

    // The light's frame; the box around the sphere, 2 x radius on every
    // axis.
    const Vector3f right = Normalize(light.m_LocalToWorld.GetAxisX());
    const Vector3f up = Normalize(light.m_LocalToWorld.GetAxisY());
    const Vector3f forward = Normalize(light.m_LocalToWorld.GetAxisZ());

    float width = 2.0f * radius;
    float height = 2.0f * radius;
    const float depth = 2.0f * radius;
    const float resolution = float(std::max(shadowResolution, 1));
    if (cascadeCount > 1)
    {
        // With several cascades the box grows by ten texels per axis, five on each side: width 20
        // at resolution 1000 becomes 20.2.
        width += 10.0f * width / resolution;
        height += 10.0f * height / resolution;
    }

    // Whole texels: the box centre moved back along right and up by its
    // offset modulo the texel size; the eye behind it along forward.
    Vector3f centre = sphereCentre;
    // With a texel of 0.02, an offset of 5.013 moves back by 0.013 to 5.00. The map then moves in
    // whole texels as the camera does, which keeps shadow edges from shimmering.
    centre = centre - right * PositiveModulo(Dot(centre, right), width / resolution);
    centre = centre - up * PositiveModulo(Dot(centre, up), height / resolution);
    const float halfDepth = depth * 0.5f;
    const Vector3f origin = centre - forward * (1.2f * halfDepth);

    // For radius 10 the eye is 12 behind the centre with planes at 1 and 23, so the box reaches 11
    // to either side of the centre and holds the sphere with a margin. A near plane offset of 0.5
    // moves the near plane to -4, towards the light, to take in casters in front of the sphere; a
    // negative offset counts as 0.
    projection.SetOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f,
                        0.1f * halfDepth - 10.0f * std::max(shadowNearPlaneOffset, 0.0f), 2.3f * halfDepth);
    Matrix4x4f lightMatrix;
    for (int32_t r = 0; r < 3; ++r)
    {
        lightMatrix.Get(r, 0) = right[r];
        lightMatrix.Get(r, 1) = up[r];
        // The view looks along -z, so the third column is the reversed light direction. The
        // finished matrix goes from light view to world, and its inverse is the view matrix.
        lightMatrix.Get(r, 2) = -forward[r];
        lightMatrix.Get(r, 3) = origin[r];
    }
    InvertMatrix4x4Full(lightMatrix, view);
    return true;
}
