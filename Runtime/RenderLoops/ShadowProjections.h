#pragma once

// The per-light shadow record of one camera render (ShadowJobData) and the
// job that fills its projections (CullShadowCastersJob): the caster
// drawables and their bounds, then one perspective view for a spot light,
// six cube-face views for a point light, or one to four orthographic
// cascades for a directional light, laid out as tiles of one atlas, with a
// mask per caster range of the cascades it can touch.
//
// Directional cascades fit either the slice of the camera frustum clipped to
// the receivers (close fit, world space) or the bounding sphere of the slice
// (stable fit, view space, so the map does not swim while the camera turns);
// both snap the cascade centre to whole texels.
//
// Threading: the record is made and filled on the camera's render thread
// (ShadowMapSetup.h), then written only by its job until its fence is
// waited on. The light's reference count is changed atomically.

#include <atomic>
#include <cstdint>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Lighting/ShadowCullingInput.h"

class Shader;
class MaterialSharedData;
struct LightRenderData;

inline constexpr int32_t kMaxShadowCascades = 4;

enum ShadowProjectionMode : int32_t
{
    kShadowProjectionCloseFit = 0,
    kShadowProjectionStableFit = 1,
};

struct ShadowCascadeInfo
{
    bool valid = false;
    // Columns: the light's right, up and forward axes and the eye point.
    Matrix4x4f lightToWorld;
    Matrix4x4f worldToLight;
    Matrix4x4f projection;
    Matrix4x4f worldToClip;
    Matrix4x4f worldToShadow;
    Vector3f sphereCentre{0.0f, 0.0f, 0.0f};
    float sphereRadius = 0.0f;
    // World units per texel.
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    // The view distances the cascade covers.
    float splitNear = 0.0f;
    float splitFar = 0.0f;
    // The orthographic planes.
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
};

// One caster render node with drawables: its entries are
// [firstEntry, endEntry) of the record's entries.
struct ShadowCasterRange
{
    const AABB* bounds = nullptr;
    int32_t nodeIndex = 0;
    // One bit per cascade (1 when collected).
    uint32_t passMask = 1;
    int32_t firstEntry = 0;
    int32_t endEntry = 0;
};

struct ShadowCasterEntry
{
    int32_t subMeshIndex = 0;
    int32_t passIndex = 0;
    const Shader* shader = nullptr;
    const RenderNodeMaterial* material = nullptr;
    // The sub-shader whose shadow-caster pass draws the entry.
    int32_t subShaderIndex = -1;
};

struct alignas(16) ShadowJobData
{
    // Takes one reference on the light (null stays null).
    ShadowJobData(LightRenderData* light, const MinMaxAABB& receiverBounds);
    // Drops the light's reference and the caster queue's nodes.
    virtual ~ShadowJobData();
    ShadowJobData(const ShadowJobData&) = delete;
    ShadowJobData& operator=(const ShadowJobData&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys and frees the record.
    void Release();

    std::atomic<int32_t> refCount{1};
    LightRenderData* light = nullptr;
    MinMaxAABB receiverBounds;
    int32_t projectionMode = kShadowProjectionCloseFit;
    int32_t width = 0;
    int32_t height = 0;
    bool colorCube = false;
    int32_t resolutionShift = 0;
    int32_t customResolution = -1;
    float nearPlaneOffset = 0.0f;
    int32_t renderTextureFormat = 3;
    Matrix4x4f stableProjection;
    Matrix4x4f stableCameraToWorld;
    MinMaxAABB casterBounds;
    ShadowCullingInput cullingInput;
    dynamic_array<ShadowCasterRange> ranges{kMemTempJobAlloc};
    dynamic_array<ShadowCasterEntry> entries{kMemTempJobAlloc};
    int32_t lightType = 0;
    float range = 0.0f;
    int32_t shadowType = 0;
    float bias = 0.0f;
    float normalBias = 0.0f;
    float lightNearPlane = 0.0f;
    Vector3f lightPosition{0.0f, 0.0f, 0.0f};
    Vector3f lightDirection{0.0f, 0.0f, 1.0f};
    RenderNodeQueue casterQueue{kMemTempJobAlloc};
    Matrix4x4f worldToShadow[kMaxShadowCascades];
    JobFence fence;
    ShadowCascadeInfo cascades[kMaxShadowCascades];
    // Per cascade: sphere centre and squared radius.
    Vector4f cascadeSpheres[kMaxShadowCascades];
    float splitDistances[kMaxShadowCascades + 1] = {};
    float splitFractions[kMaxShadowCascades + 1] = {};
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t cascadeCounter = 0;
    int32_t cascadeCount = 1;
    Matrix4x4f faceView[6];
    Matrix4x4f faceProjection[6];
    Vector3f faceDirection[6];
    Matrix4x4f spotView;
    Matrix4x4f spotProjection;
    bool screenSpaceCascades = false;
    // The map holds reversed depth (the matrices that sample it map near to 1).
    bool reversedZ = false;
    // The casters' clip depth is reversed (UsesReversedClipDepth): the sign
    // of a bias added there.
    bool reversedClipDepth = false;
    int32_t qualityShadows = 0;
    float qualityShadowDistance = 0.0f;
};

// The nearest the shadow near plane of a local light may come: min(range x
// 0.01, 0.1).
float CalculateShadowNearPlaneLimit(float range);

// The view rotation of cube face `face` (0..5: +X, -X, +Y, -Y, +Z, -Z) that a
// point light's shadow renders it with; row 2 is minus the face's direction.
Matrix4x4f GetCubeFaceViewRotation(int32_t face);

// The job function scheduled for a ShadowJobData (userData).
void CullShadowCastersJob(void* userData);

// Steps of the job.
void CollectShadowCasters(ShadowJobData& job);
// Fits cascade `cascadeIndex` of a directional light; false (and the
// fallback light frame and projection) when there is nothing to fit.
bool CalculateDirectionalShadowCascades(ShadowJobData& job, int32_t cascadeIndex, int32_t tileWidth, int32_t tileHeight,
                                        const MinMaxAABB& casterBounds, ShadowCascadeInfo& cascade);
void CullCastersByCascades(ShadowJobData& job);
// After the collection: the cleared world-to-shadow matrices, then (with
// caster ranges) the light type's projections.
void CalculateShadowProjections(ShadowJobData& job);
