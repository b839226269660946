#pragma once

// Shadow-caster culling with a camera's occlusion results: a caster matters
// only when its shadow can fall on something the camera sees.
//
// The preparation turns the camera's main visibility object and one light
// into the light's ShadowCullingWorkspace: the shadow volume of the camera's
// visible space (the frustum cut at the farthest visible distance and swept
// toward the light) as planes of the workspace's view state, and a 128 x 128
// light-space map of 16-bit depths holding, per light pixel, the largest
// light depth at which something visible lies (the camera's depth record
// reprojected, and the boxes of the renderers it sees). The caster culling
// then tests boxes against it: the baked static objects with their distance
// records and light-direction data, spread over a node group's job ranges,
// and the boxes of the other groups against the workspace alone.
//
// Planes hold (nx, ny, nz, d) and keep the points with n.p + d >= 0; the
// workspace's matrices are rows. A workspace left without its depth map or
// object bits makes the tests more permissive; a non-finite light-space
// coordinate widens a box to the map's edge on its side.
//
// Threading: one light a call, its own workspace and query block; the
// caster jobs of one light only read the workspace and the data.

#include <cstdint>

struct OcclusionDepthRecord;
struct OcclusionIndexList;
struct OcclusionIndexRange;
struct OcclusionQuery;
struct OcclusionShadowCasterJob;
struct OcclusionVisibility;
struct ShadowCullingWorkspace;
struct CullingSceneParams;

// 0 done, 3 no usable far plane, 6 unbound, 7 no camera depth.
int32_t PrepareShadowCasterCulling(ShadowCullingWorkspace& workspace, OcclusionVisibility* camera,
                                   const CullingSceneParams& lightParams, const float lightVector[3],
                                   const float* receiverBoxes, int32_t receiverCount);
int32_t ComputeShadowCullingVolume(OcclusionQuery& query, OcclusionVisibility* camera,
                                   ShadowCullingWorkspace& workspace, const float lightVector[3],
                                   const float* receiverBoxes, int32_t receiverCount);

// The shadow volume's planes from the six frustum planes (near, far, right,
// left, top, bottom) and the light's unit direction; at most 18, `out` has
// room for `capacity`.
void ShadowVolumePlanes(const float dir[3], const float planes[6][4], float out[][4], int32_t capacity,
                        int32_t& count);
// The eight corners where three of the six planes meet: 0 near-right-bottom,
// 1 near-right-top, 2 near-left-top, 3 near-left-bottom, 4..7 the far ones.
void FrustumCorners(const float planes[6][4], float corners[8][3]);
// Two unit vectors perpendicular to v and v itself as the rows of a 4 x 4.
void PerpendicularBasis(float out[16], const float v[3]);
// World to light space: x along the camera's view axis as far as it is
// perpendicular to the light, z along the light's travel.
void LightRotation(float out[16], const float cameraMatrix[16], const float lightVector[3]);
void LightSpaceBounds(const float rotation[16], const float planes[6][4], const float unionMin[3],
                      const float unionMax[3], float outMin[3], float outMax[3]);
void OrthoProjection(float out[16], const float min[3], const float max[3]);
// Per 4 x 4 block of the record's depths (16 x 16 blocks in row order) the
// largest depth that is not exactly 1.0, or 0.0.
void DepthRecordTileMaxima(const OcclusionDepthRecord& record, float maxima[256]);
void ReprojectDepthRecord(ShadowCullingWorkspace& workspace, const float clipToWorld[16], const float light[16],
                          const OcclusionDepthRecord& record, float depthLimit);
// The map rectangle [x0, x1) x [y0, y1) and the 16-bit far depth of a
// light-space box; false when it covers nothing.
bool LightBoxToRect(const float min[3], const float max[3], int32_t rect[4], uint32_t& depth);
void RasterizeLightBox(ShadowCullingWorkspace& workspace, const float min[3], const float max[3]);
void AddReceiverBox(ShadowCullingWorkspace& workspace, const float min[3], const float max[3]);

int32_t CullShadowCasters(const OcclusionShadowCasterJob& job, const OcclusionIndexRange& range, int32_t rangeIndex);
bool TestBoxAgainstShadowWorkspace(const ShadowCullingWorkspace& workspace, const float min[3], const float max[3]);
// 0 done, 2 output overflow, 3 range index out of range, 6 unbound.
int32_t CullStaticShadowCasters(OcclusionQuery& query, const ShadowCullingWorkspace& workspace,
                                OcclusionIndexList& out, int32_t rangeIndex, int32_t rangeCount);

struct SplitRangeResult
{
    int32_t first;
    int32_t count;
};
// Shares `total` items among `parts` parts in order, in multiples of
// `granularity`; the part `index`.
SplitRangeResult SplitRange(int32_t granularity, int32_t parts, int32_t index, int32_t total);
