#pragma once

// What one culling of one camera reads and writes: the five node sets it
// tests (CullingNodeSet), the five visible-index lists it fills
// (CullingOutput), and the scene parameters every culling job reads
// (CullingSceneParams). The parameters start with a record without pointers
// (CullingSceneParamsPrefix) that can be copied whole, for the shadow-caster
// culling and for callers outside the engine.
//
// Node sets, always in this order: 0 static scene nodes (indices match the
// occlusion data's objects), 1 dynamic scene nodes (indices relative to the
// first dynamic node), 2 the scene-wide one-frame renderers, 3 the camera's
// one-frame renderers, 4 the terrain's nodes.
//
// Threading: filled on the main thread, then read by culling jobs; a job
// writes only its own block of a visible-index list.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/Intersection.h"

struct SceneNode;
struct LODSelection;
struct OcclusionDataHeader;
struct OcclusionVisibility;
struct PortalStateBits;
class OcclusionStatisticsSink;

inline constexpr int32_t kCullingNodeSetCount = 5;
inline constexpr int32_t kMaxCullingPlanes = 10;
inline constexpr int32_t kCullingLayerCount = 32;

enum CullingNodeSetIndex : int32_t
{
    kCullingStaticNodes = 0,
    kCullingDynamicNodes = 1,
    kCullingSceneIntermediateNodes = 2,
    kCullingCameraIntermediateNodes = 3,
    kCullingTerrainNodes = 4,
};

// Layer cull modes; any other value skips the layer distance test.
enum LayerCullMode : int32_t
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

// Frustum plane order (ExtractProjectionPlanes).
enum : int32_t
{
    kPlaneLeft = 0,
    kPlaneRight = 1,
    kPlaneBottom = 2,
    kPlaneTop = 3,
    kPlaneNear = 4,
    kPlaneFar = 5,
};

// The camera part of the parameters.
struct CullingCameraProperties
{
    bool orthographic = false;
    Vector3f cameraPosition{0.0f, 0.0f, 0.0f};
    float fieldOfView = 0.0f;
    float orthographicSize = 0.0f;
    int32_t viewportHeight = 0;
};

struct CullingSceneParamsPrefix
{
    CullingCameraProperties camera;
    Plane cullingPlanes[kMaxCullingPlanes];
    int32_t cullingPlaneCount = 0;
    uint32_t cullingMask = 0;
    // Planar: the far plane's distance term per layer; spherical: the radius
    // (0 for no limit).
    float layerCullDistances[kCullingLayerCount] = {};
    int32_t layerCullMode = kLayerCullNone;
    Matrix4x4f cullingMatrix;
    Vector3f distanceOrigin{0.0f, 0.0f, 0.0f};
};

struct CullingNodeSet
{
    const SceneNode* nodes = nullptr;
    const AABB* bounds = nullptr;
    int32_t count = 0;
};

struct CullingVisibleList
{
    int32_t* indices = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

struct CullingOutput
{
    CullingVisibleList visible[kCullingNodeSetCount];
    // Set on the main thread when the culling uses occlusion data; the jobs
    // never change it.
    bool useOcclusion = false;
    // The jobs' copy: a failed occlusion query clears it, and every group is
    // then culled by the frustum. Read only by jobs and after the fences.
    bool occlusionActive = false;
    // The occlusion module's main visibility object of this culling (its
    // object list is visible[0]'s indices), or null.
    OcclusionVisibility* occlusionVisibility = nullptr;
};

// Shortens a kept list in place; answers the new count.
typedef int32_t (*CullingFilterCallback)(const SceneNode* nodes, const AABB* bounds, int32_t* visible, int32_t count,
                                         void* userData);

struct CullingSceneParams : CullingSceneParamsPrefix
{
    CullingNodeSet nodeSets[kCullingNodeSetCount];
    // One record per level-of-detail group manager slot.
    const LODSelection* lodData = nullptr;
    int32_t lodDataCount = 0;
    bool distanceShadowMask = false;
    bool cullLights = false;
    bool stereo = false;
    // Whether the shadowed lights get their casters culled, and whether that
    // culling unites the casters' boxes per light.
    bool cullShadowCasters = false;
    bool computeShadowCasterBounds = false;
    int32_t renderingPath = 1;
    // The camera's view and projection when it was culled: for a stereo
    // render culled once for both eyes, the pair that covers both eyes. The
    // shadow maps of such a render are drawn with them.
    Matrix4x4f worldToCameraMatrix;
    Matrix4x4f projectionMatrix;
    CullingOutput* visibility = nullptr;
    // The renderer scene's occlusion data block when the camera culls with
    // occlusion, else null, and the scene's portal-state bits.
    OcclusionDataHeader* occlusionData = nullptr;
    PortalStateBits* sceneOcclusionHandle = nullptr;
    // What the occlusion queries add to every box (world units), who watches
    // them (one query job then) and their query flags; the player sets none.
    float occlusionMargin = 0.0f;
    OcclusionStatisticsSink* occlusionStatistics = nullptr;
    uint32_t occlusionQueryFlags = 0;
    int32_t singleOcclusionJob = 0;
    int32_t reserved = 0;
    // An optional last filter of every culling block.
    CullingFilterCallback extraFilter = nullptr;
    void* extraFilterUserData = nullptr;
};
