#pragma once

// Which renderers cast shadows for which light, decided at cull time.
//
// For every shadowed light of a camera culling a set of caster culling
// planes (at most 10) bounds the space from which a caster can throw a
// shadow into the camera frustum cut at the shadow distance: the frustum
// planes that face the light (a point or spot light close behind a plane
// moves that plane through the light) and the silhouette planes through the
// frustum edges between a facing and a non-facing plane. The light gets its
// own copy of the camera's culling parameters holding those planes.
//
// Each non-empty node set of that copy is culled in blocks of at least 4096
// items (at most 16 blocks): the planes (or, for a directional light while
// the camera's occlusion culling is active, the occlusion module's caster
// query), the caster node filter, the caster rules of the light (shadow
// casting mode, lightmapped casters of baked and mixed lights or of the
// shadow-mask mode, the layer mask and the camera's layer cull distances),
// for a point light its sphere and for a spot light its cone, tested with
// the world box and with the renderer's rotated local box. Only directional
// lights call the camera's custom culling callback. A block keeps its items
// in order from its first index on; the combine step of each node set packs
// the blocks and unites their boxes, and a last step unites the node sets'
// boxes into the light's caster bounds.
//
// Threading: the scheduling runs on the thread that culls the camera
// (directional lights) or in the light culling's finishing job (spot and
// point lights); the block jobs, the occlusion jobs and the combine steps
// run on workers and write only their light's lists, bounds and fence. The
// camera's ShadowCullingInput is read-only meanwhile.

#include <cstdint>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Lighting/ShadowCullingInput.h"

struct LightRenderData;

inline constexpr int32_t kMinimumShadowCastersPerBlock = 4096;

// What a directional light's caster block hands the occlusion module
// (CullShadowCasters) while the camera's occlusion results are valid: the
// light's culling parameters (their per-node-set boxes, the data block, the
// portal-state bits and the statistics sink), the light's workspace, the
// node set and the light's caster list of that set, whose indices the
// module writes from the range's first entry on.
struct OcclusionShadowCasterJob
{
    const CullingSceneParams* params = nullptr;
    ShadowCullingWorkspace* workspace = nullptr;
    int32_t nodeGroup = 0;
    CullingVisibleList* entries = nullptr;
};

struct ShadowCasterCullingPlanes
{
    Plane planes[kMaxCullingPlanes];
    int32_t count = 0;
};

// The caster culling planes of a light: `planes` are the camera frustum's
// (left, right, bottom, top, near, far), `clipToWorld` its inverse
// projection, `eye` the camera position; perspective edge ends are pulled
// toward the eye by nearScale (near end) and farScale (far end). lightVector
// is the light's direction for a directional light, else its position.
// `skip` (six flags, or null for none) leaves frustum planes out.
void CalculateShadowCasterCullingPlanes(bool orthographic, const Plane planes[6], const Matrix4x4f& clipToWorld,
                                        const Vector3f& eye, float nearScale, float farScale, int32_t lightType,
                                        const Vector3f& lightVector, ShadowCasterCullingPlanes& out,
                                        const bool* skip = nullptr);

// One silhouette plane through the frustum edge that faces a and b share
// (its ends on either side of face c), appended to `out` when there is room;
// answers whether a plane was written (a directional light parallel to the
// edge gives none).
bool AddShadowSilhouettePlane(int32_t faceA, int32_t faceB, int32_t edgeFace, const Plane planes[6],
                              const Matrix4x4f& clipToWorld, bool orthographic, const Vector3f& eye, float nearScale,
                              float farScale, int32_t lightType, const Vector3f& lightVector,
                              ShadowCasterCullingPlanes& out);

// The light's caster lists (room for every item of each node set of its
// copy) and its copy's planes, level-of-detail data, mask and layer mode.
void SetupShadowCasterCullingParameters(const VisibleLightEntry& visibleLight, const ShadowCullingInput& input,
                                        CullingSceneParams& parametersCopy, ShadowedLight& shadowedLight);

// The first shadowedLightCount shadowed lights (all directional): their
// caster culling is scheduled and this returns at once.
void ScheduleShadowCasterCulling(int32_t shadowedLightCount, const CullingSceneParams& cameraParameters,
                                 CullResults& cullResults);
// The shadowed spot and point lights [first, end).
void CullShadowCastersForLights(int32_t first, int32_t end, CullResults& cullResults);

// Whether the node may cast a shadow of a light with this layer mask: its
// casting mode is not 0, it is not lightmapped when those are skipped, its
// layer is in the mask, and it lies within its layer's cull distance of the
// camera (0: any distance).
bool IsShadowCasterForLight(const SceneNode& node, const AABB& bounds, uint32_t layerMask, bool skipLightmapped,
                            const ShadowCullingInput& input);
// Baked and mixed lights leave lightmapped casters to the lightmaps; so
// does a realtime light with an occlusion-mask channel in shadow-mask mode.
bool SkipsLightmappedCasters(const LightRenderData& light, bool distanceShadowMask);

// The device can draw shadows, the quality level has them on and, when
// checkDistance is set, its shadow distance is positive.
bool AreShadowsEnabled(bool checkDistance);
