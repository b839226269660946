#pragma once

// The view of an occlusion query and its prepared state.
//
// An OcclusionView is what a caller fills: the world-to-clip matrix (rows),
// extra culling planes and the camera position, or the frustum form (a
// world-to-camera matrix and the near rectangle, near and far distances)
// from which the matrix and the position are computed. Planes (a, b, c, d)
// keep a point p when a x + b y + c z + d >= 0.
//
// An OcclusionViewState is the view prepared for one culling job: the matrix
// in both layouts, the near, far and side planes of the job's rectangle of
// the 64 x 64 depth-buffer screen, the extra planes, the tables of the
// box-against-planes test, the frustum's bounding box and the flags the
// passes branch on. Jobs split the screen, 4 x 4 tiles of 16 x 16 pixels,
// into a grid numbered down each column first (ChooseJobGrid); every job
// count from 1 to 16 covers the screen exactly once. A copy of the state
// heads every depth record.
//
// Threading: plain values; each job prepares its own.

#include <cstdint>

class OcclusionStatisticsSink;

inline constexpr int32_t kOcclusionMaxExtraPlanes = 16;
inline constexpr int32_t kOcclusionMaxViewPlanes = 6 + kOcclusionMaxExtraPlanes;
// The depth-buffer screen, in pixels a side.
inline constexpr int32_t kOcclusionScreenSize = 64;

struct OcclusionView
{
    OcclusionView();

    float worldToClip[16];
    float extraPlanes[kOcclusionMaxExtraPlanes][4];
    float cameraPosition[3];
    int32_t extraPlaneCount;
    // 1 when clip z ran from -w to w and row 2 was rewritten as
    // (row 2 + row 3) / 2; 0 when it runs from 0 to w.
    int32_t depthConvention;
    // The frustum form.
    float worldToCamera[16];
    float left, right, top, bottom;
    float nearDistance, farDistance;
    // 0: worldToCamera is stored column after column (transposed before use).
    int32_t matrixLayout;
    bool frustumForm;

    // Frustum form to matrix form, in place.
    void ResolveFrustum();
};
static_assert(sizeof(OcclusionView) <= 512, "a view fits the query's 512-byte stack record");

// The planes of a view state, in order.
enum OcclusionViewPlane : int32_t
{
    kOcclusionNearPlane = 0,
    kOcclusionFarPlane,
    kOcclusionRightPlane,
    kOcclusionLeftPlane,
    kOcclusionTopPlane,
    kOcclusionBottomPlane,
    kOcclusionFirstExtraPlane,
};

struct alignas(16) OcclusionViewState
{
    // Identity matrices, zero planes, position and rectangle, then Prepare.
    OcclusionViewState(OcclusionView& view, float margin, int32_t jobIndex, int32_t jobCount, int32_t jobColumns);
    // A fresh state: identity matrices, zero planes, nothing prepared.
    OcclusionViewState();

    // Fills everything from the view (resolving a frustum form first) and
    // the job's rectangle.
    void Prepare(OcclusionView& view, const float margin[3], int32_t jobIndex, int32_t jobCount, int32_t jobColumns);
    // The side planes, frustum box and plane tables of a rectangle.
    void SetJobRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // True unless the box is certainly outside; both corners carry 1 in
    // their fourth lane. A box touching a plane is inside.
    bool BoxInside(const float boxMin[4], const float boxMax[4]) const;
    void CopyFrom(const OcclusionViewState& other) { *this = other; }

    float worldToClip[16];
    float worldToClipTransposed[16];
    // Near, far, right, left, top, bottom, then the extra planes.
    float planes[kOcclusionMaxViewPlanes][4];
    float planeTable[kOcclusionMaxViewPlanes][4];
    uint32_t signTable[kOcclusionMaxViewPlanes][4];
    float cameraPosition[3];
    int32_t planeCount;
    int32_t depthConvention;
    bool mirrored;
    alignas(16) float marginVector[4];
    bool hasMargin;
    int32_t planeOrder[kOcclusionMaxViewPlanes];
    alignas(16) float frustumMin[4];
    float frustumMax[4];
    float cameraPlane[4];
    bool hasFarPlane;
    bool orthographic;
    int32_t jobRect[4];
    int32_t jobIndex;
    int32_t jobCount;
    int32_t jobColumns;
};

struct OcclusionJobGrid
{
    int32_t columns;
    int32_t rows;
};

// The grid with the least waste for `jobCount` jobs (1..16).
OcclusionJobGrid ChooseJobGrid(int32_t jobCount);

// The point where three planes meet.
void IntersectThreePlanes(const float a[4], const float b[4], const float c[4], float out[3]);

// The frustum's outline through the sink's line operation, yellow: the
// near rectangle, and with a far plane the far one and the edges between.
void DrawOcclusionFrustum(OcclusionStatisticsSink* sink, const OcclusionViewState& state);
