#pragma once

// Culling from scripts: a scriptable render pipeline asks for a camera's
// culling parameters, may change them and culls with them. The result is
// the CullResults of a camera's own culling (CullResults.h), owned by the
// ScriptableRenderContext of the pipeline call, without the camera's script
// messages, culling groups or replacement-shader lookup. The routines here
// read a result for the scripts: the visible lights and reflection probes as
// the records scripts hold, the per-object light index list, a shadowed
// light's caster bounds, and the views, projections and culling primitives
// of spot, cube-face and directional cascade shadows.
//
// The records below are shared with the managed side block for block
// (Managed/RenderPipeline.cs); the bindings check at start-up that each
// managed size equals the native one.
//
// Threading: main thread. Culling schedules the jobs of a camera's culling;
// the light index and shadow routines wait for the jobs whose output they
// read.

#include <cstdint>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"

class Camera;
class ComputeBuffer;
class CullResults;

inline constexpr int32_t kMaxCascadeSplits = 5;

// Culling flags of the script parameters.
enum : int32_t
{
    kScriptCullingUseOcclusion = 2,
    kScriptCullingLights = 4,
};

// Reflection probe sort options.
enum : int32_t
{
    kProbeSortNone = 0,
    kProbeSortImportance = 1,
    kProbeSortSize = 2,
    kProbeSortImportanceThenSize = 3,
};

struct ScriptCullingParameters
{
    CullingSceneParamsPrefix scene;
    float shadowDistance = 0.0f;
    int32_t cullingFlags = 0;
    int32_t cameraInstanceID = 0;
    int32_t reflectionProbeSortOptions = kProbeSortNone;
};

struct ScriptVisibleLight
{
    int32_t lightType = 0;
    ColorRGBAf finalColor;
    Vector4f screenRect{0.0f, 0.0f, 0.0f, 0.0f};
    Matrix4x4f localToWorld;
    float range = 0.0f;
    float spotAngle = 0.0f;
    int32_t lightInstanceID = 0;
    // Bit 0: the light's volume reaches the near plane; bit 1: the far plane.
    int32_t flags = 0;
};

struct ScriptVisibleReflectionProbe
{
    AABB bounds;
    Matrix4x4f localToWorld;
    Vector4f hdrDecode{0.0f, 0.0f, 0.0f, 0.0f};
    // The probe's box offset, blend distance, importance, box projection
    // (0 or 1), texture instance id and probe instance id.
    Vector3f boxOffset{0.0f, 0.0f, 0.0f};
    float blendDistance = 0.0f;
    int32_t importance = 0;
    int32_t boxProjection = 0;
    int32_t textureInstanceID = 0;
    int32_t probeInstanceID = 0;
};

struct ShadowSplitData
{
    int32_t cullingPlaneCount = 0;
    Plane cullingPlanes[kMaxCullingPlanes];
    // Centre and radius.
    Vector4f cullingSphere{0.0f, 0.0f, 0.0f, 0.0f};
};

// False (and `out` untouched) when the camera is not valid to render;
// otherwise the camera's scene parameters and the initial values of the
// other fields.
bool GetCullingParameters(const Camera& camera, ScriptCullingParameters& out);
// A new culling result (temporary job memory), or null with the error
// logged for a plane count outside 1..10 or a camera id that names no
// camera.
CullResults* CullFromScript(const ScriptCullingParameters& parameters);

// The visible lights in the native order.
int32_t GetVisibleLightCount(const CullResults& results);
ScriptVisibleLight GetVisibleLight(const CullResults& results, int32_t index);
// The render-scene data's reflection probes in the order of the sort
// option: `order` receives the probe indices (count entries).
int32_t GetVisibleReflectionProbeCount(CullResults& results);
void SortVisibleReflectionProbes(CullResults& results, int32_t sortOptions, int32_t* order);
ScriptVisibleReflectionProbe GetVisibleReflectionProbe(CullResults& results, int32_t index);

int32_t GetLightIndicesCount(CullResults& results);
// Uploads the visible light index of every entry of the per-object light
// index list; an error when the buffer is missing or too small.
void FillLightIndices(CullResults& results, ComputeBuffer* buffer);

// The view distances and fractions of the shadow distance at which the
// directional cascades split: entry 0 the near plane (fraction 0), entries
// 1..count-1 from the ratios, entry `count` the shadow distance (fraction 1),
// each later entry 1.01 times the one before.
void CalculateCascadeSplits(float nearPlane, float shadowDistance, int32_t cascadeCount, const Vector3f& ratios,
                            float distances[kMaxCascadeSplits], float fractions[kMaxCascadeSplits]);

bool GetShadowCasterBounds(CullResults& results, int32_t lightIndex, AABB& bounds);
bool ComputeSpotShadowMatricesAndCullingPrimitives(CullResults& results, int32_t lightIndex, Matrix4x4f& view,
                                                   Matrix4x4f& projection, ShadowSplitData& split);
bool ComputePointShadowMatricesAndCullingPrimitives(CullResults& results, int32_t lightIndex, int32_t face,
                                                    float fieldOfViewBias, Matrix4x4f& view, Matrix4x4f& projection,
                                                    ShadowSplitData& split);
bool ComputeDirectionalShadowMatricesAndCullingPrimitives(CullResults& results, int32_t lightIndex,
                                                          int32_t cascadeIndex, int32_t cascadeCount,
                                                          const Vector3f& cascadeRatios, int32_t shadowResolution,
                                                          float shadowNearPlaneOffset, Matrix4x4f& view,
                                                          Matrix4x4f& projection, ShadowSplitData& split);
