/*
 * Turns a caller's view into the planes, bounds and tables that one culling job tests boxes
 * against. Prepare resolves a frustum form, derives what is the same for the whole screen, then
 * picks the job's rectangle and hands it to SetJobRect, which builds the side planes, the frustum
 * box and the plane tables. BoxInside reads the box and the tables, not the planes themselves, so
 * a plane edited later has no effect there until SetJobRect has run again. ChooseJobGrid and
 * IntersectThreePlanes serve these steps, and DrawOcclusionFrustum outlines the prepared volume.
 */
#include "Runtime/Occlusion/OcclusionViewState.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Occlusion/OcclusionMath.h"

namespace
{
constexpr float kFloatMax = std::numeric_limits<float>::max();
// The screen is 4 x 4 tiles of 16 x 16 pixels.
constexpr int32_t kScreenTiles = 4;
constexpr int32_t kTilePixels = 16;

void SetIdentity(float m[16])
{
    // Indices 0, 5, 10 and 15 are the diagonal, so the result is the same in either layout.
    for (int32_t i = 0; i < 16; ++i)
        m[i] = (i % 5) == 0 ? 1.0f : 0.0f;
}

void Transpose(const float m[16], float out[16])
{
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c)
            out[c * 4 + r] = m[r * 4 + c];
}

const float* Row(const float m[16], int32_t row)
{
    return m + row * 4;
}

// The frustum corner k: the near (k < 4) or far plane with the right (bit 1
// clear) or left side and the top (bit 0 clear) or bottom side.
void Corner(const OcclusionViewState& state, int32_t k, float out[3])
{
    // The side planes are those of the rectangle last given to SetJobRect, so these are corners of
    // the job's part of the frustum. k = 5 is far, right, bottom.
    const float* depth = state.planes[k < 4 ? kOcclusionNearPlane : kOcclusionFarPlane];
    const float* side = state.planes[(k & 2) == 0 ? kOcclusionRightPlane : kOcclusionLeftPlane];
    const float* vertical = state.planes[(k & 1) == 0 ? kOcclusionTopPlane : kOcclusionBottomPlane];
    IntersectThreePlanes(depth, side, vertical, out);
}
} // namespace

OcclusionView::OcclusionView()
{
    // Zero also means no extra planes and matrix form; only the two matrices need other starting
    // values.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    SetIdentity(worldToClip);
    SetIdentity(worldToCamera);
}

// Left and right, top and bottom, near and far must differ, since each difference is a divisor.
// worldToCamera is left as it was, so a second call gives the same result.
void OcclusionView::ResolveFrustum()
{
    float m[16];
    if (matrixLayout == 0)
        Transpose(worldToCamera, m);
    else
        std::memcpy(m, worldToCamera, sizeof(m));
    // With n = 1 and f = 3 the depth row is 1.5 z - 1.5 and w is z: a point at z = 1 gets depth 0,
    // one at z = 3 gets 3, equal to its w.
    const float l = left, r = right, t = top, b = bottom, n = nearDistance, f = farDistance;
    // Clip depth runs from 0 at the near distance to w at the far one.
    const float projection[16] = {2.0f * n / (r - l),
                                  0.0f,
                                  (r + l) / (r - l),
                                  0.0f,
                                  0.0f,
                                  2.0f * n / (t - b),
                                  (t + b) / (t - b),
                                  0.0f,
                                  0.0f,
                                  0.0f,
                                  f / (f - n),
                                  -n * f / (f - n),
                                  0.0f,
                                  0.0f,
                                  1.0f,
                                  0.0f};
    // The product has to come first: the next step replaces m by its inverse, camera to world,
    // whose last column is the camera's position.
    MultiplyMatrix4x4Rows(projection, m, worldToClip);
    InvertMatrix4x4InPlace(m);
    cameraPosition[0] = m[3];
    cameraPosition[1] = m[7];
    cameraPosition[2] = m[11];
}

OcclusionViewState::OcclusionViewState()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    SetIdentity(worldToClip);
    SetIdentity(worldToClipTransposed);
}

OcclusionViewState::OcclusionViewState(OcclusionView& view, float margin, int32_t jobIndex, int32_t jobCount,
                                       int32_t jobColumns)
    : OcclusionViewState()
{
    const float vector[3] = {margin, margin, margin};
    Prepare(view, vector, jobIndex, jobCount, jobColumns);
}

void OcclusionViewState::Prepare(OcclusionView& view, const float margin[3], int32_t index, int32_t count,
                                 int32_t columns)
{
    jobIndex = index;
    jobCount = count;
    jobColumns = columns;
    // This writes the view's matrix and camera position, so it must run before either is copied
    // below.
    if (view.frustumForm)
        view.ResolveFrustum();
    hasMargin = margin[0] * margin[0] + margin[1] * margin[1] + margin[2] * margin[2] > 0.0f;
    marginVector[0] = margin[0];
    marginVector[1] = margin[1];
    marginVector[2] = margin[2];
    marginVector[3] = 0.0f;
    depthConvention = view.depthConvention;
    std::memcpy(cameraPosition, view.cameraPosition, sizeof(cameraPosition));

    std::memcpy(worldToClip, view.worldToClip, sizeof(worldToClip));
    // A negative determinant means the transform flips handedness, which reverses the winding of
    // what it maps.
    mirrored = Determinant4x4(worldToClip) < 0.0f;
    // The clamp to 0..16 keeps the copy of the extra planes inside both arrays and planeCount
    // within 6..22.
    const int32_t extra = view.extraPlaneCount < 0                          ? 0
                          : view.extraPlaneCount > kOcclusionMaxExtraPlanes ? kOcclusionMaxExtraPlanes
                                                                            : view.extraPlaneCount;
    planeCount = extra + 6;
    Transpose(worldToClip, worldToClipTransposed);

    // Clip z >= 0 is the near plane, so row 2 serves as it stands; z <= w gives the far plane as
    // row 3 minus row 2. The near plane is scaled to unit length so that its value is a distance;
    // the box test needs just the sign of a plane's value.
    const float* r2 = Row(worldToClip, 2);
    const float* r3 = Row(worldToClip, 3);
    const float nearLength = std::sqrt(OcclusionDot3(r2, r2));
    float* nearPlane = planes[kOcclusionNearPlane];
    float* farPlane = planes[kOcclusionFarPlane];
    for (int32_t k = 0; k < 4; ++k)
    {
        nearPlane[k] = r2[k] / nearLength;
        farPlane[k] = r3[k] - r2[k];
    }
    // A far plane counts if its normal is not zero and faces against the near one. A near plane
    // (0, 0, 1, -1) with a far plane (0, 0, -0.5, 1.5) passes with a dot product of -0.5; an
    // infinite projection leaves a zero normal and fails.
    hasFarPlane = std::sqrt(OcclusionDot3(farPlane, farPlane)) > 0.0f && OcclusionDot3(nearPlane, farPlane) < 0.0f;
    // Without x, y and z in row 3, w is the same at every point and there is no perspective.
    orthographic = r3[0] == 0.0f && r3[1] == 0.0f && r3[2] == 0.0f;
    // The near plane moved to pass through the camera: its value at a point is the distance ahead
    // of the camera.
    cameraPlane[0] = nearPlane[0];
    cameraPlane[1] = nearPlane[1];
    cameraPlane[2] = nearPlane[2];
    cameraPlane[3] = -OcclusionDot3(nearPlane, cameraPosition);
    std::memcpy(planes[kOcclusionFirstExtraPlane], view.extraPlanes, sizeof(float) * 4 * size_t(extra));

    // The job's rectangle on the grid of 4 x 4 tiles, jobs down each column
    // first; a job with no job to its right takes that column too.
    int32_t gridColumns, gridRows;
    if (columns == 0)
    {
        const OcclusionJobGrid grid = ChooseJobGrid(count);
        gridColumns = grid.columns;
        gridRows = grid.rows;
    }
    else
    {
        // Rows are rounded up so that every job gets a cell: 7 jobs in 3 columns need 3 rows.
        gridColumns = columns < count ? columns : count;
        gridRows = gridColumns > 0 ? (count + gridColumns - 1) / gridColumns : 1;
    }
    // (The query refuses such job arguments before preparing a view.)
    gridColumns = gridColumns < 1 ? 1 : gridColumns;
    gridRows = gridRows < 1 ? 1 : gridRows;
    // Tiles left over go one each to the first columns or rows. Three columns have a size of 1 and
    // a rest of 1, so their edges fall at pixels 0, 32, 48 and 64.
    const int32_t cw = kScreenTiles / gridColumns, cr = kScreenTiles % gridColumns;
    const int32_t rh = kScreenTiles / gridRows, rr = kScreenTiles % gridRows;
    const int32_t column = index / gridRows, row = index % gridRows;
    int32_t column1 = column + 1;
    const int32_t row1 = row + 1;
    // With 7 jobs on 4 x 2 cells, job 5 sits in column 2, row 1; cell 7 to its right exists but
    // has no job, so job 5 spans columns 2 and 3, pixels 32 to 64.
    if (index + gridRows < gridRows * gridColumns && index + gridRows >= count)
        column1 = column + 2;
    auto edge = [](int32_t at, int32_t size, int32_t rest)
    { return kTilePixels * (at * size + (at < rest ? at : rest)); };
    SetJobRect(edge(column, cw, cr), edge(row, rh, rr), edge(column1, cw, cr), edge(row1, rh, rr));
}

// Relies on worldToClip, the near and far planes, planeCount, hasMargin and hasFarPlane being set
// already. x1 must exceed x0 and y1 exceed y0, as both sizes are divisors.
void OcclusionViewState::SetJobRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    jobRect[0] = x0;
    jobRect[1] = y0;
    jobRect[2] = x1;
    jobRect[3] = y1;
    // Rows 0 and 1 rescaled so that the rectangle's part of the screen maps
    // onto -1..1.
    const float sx = float(kOcclusionScreenSize) / float(x1 - x0);
    // For x0 = 32 and x1 = 64, sx is 2 and ox is -1: at w = 1, clip x = 0 moves to -1 and x = 1
    // stays at 1.
    const float ox = sx - 1.0f - 2.0f * sx * float(x0) / float(kOcclusionScreenSize);
    const float sy = float(kOcclusionScreenSize) / float(y1 - y0);
    const float oy = sy - 1.0f - 2.0f * sy * float(y0) / float(kOcclusionScreenSize);
    const float* r0 = Row(worldToClip, 0);
    const float* r1 = Row(worldToClip, 1);
    const float* r3 = Row(worldToClip, 3);
    for (int32_t k = 0; k < 4; ++k)
    {
        // The offset is multiplied by row 3 because the shift is in units of w, before any
        // perspective divide. The side planes then follow from -w <= x <= w and -w <= y <= w on
        // the rescaled rows.
        const float row0 = sx * r0[k] + ox * r3[k];
        const float row1 = sy * r1[k] + oy * r3[k];
        planes[kOcclusionRightPlane][k] = r3[k] - row0;
        planes[kOcclusionLeftPlane][k] = r3[k] + row0;
        planes[kOcclusionTopPlane][k] = r3[k] - row1;
        planes[kOcclusionBottomPlane][k] = r3[k] + row1;
    }

    // The corners take no account of the margin, and without a far plane the volume has no end. In
    // both cases the box is opened to the full float range, which leaves the decision to the
    // planes.
    if (hasMargin || !hasFarPlane)
    {
        for (int32_t k = 0; k < 4; ++k)
        {
            frustumMin[k] = -kFloatMax;
            frustumMax[k] = kFloatMax;
        }
    }
    else
    {
        for (int32_t k = 0; k < 3; ++k)
        {
            // Reversed limits, so that the first corner replaces both.
            frustumMin[k] = kFloatMax;
            frustumMax[k] = -kFloatMax;
        }
        for (int32_t corner = 0; corner < 8; ++corner)
        {
            float p[3];
            Corner(*this, corner, p);
            for (int32_t k = 0; k < 3; ++k)
            {
                frustumMin[k] = p[k] < frustumMin[k] ? p[k] : frustumMin[k];
                frustumMax[k] = p[k] > frustumMax[k] ? p[k] : frustumMax[k];
            }
        }
        // Matches the 1 that boxes carry in their fourth lane; with any other value here BoxInside
        // would reject them.
        frustumMin[3] = frustumMax[3] = 1.0f;
    }

    for (int32_t i = 0; i < planeCount; ++i)
    {
        // Each mask records whether the larger box coordinate gives the larger product. A zero
        // component selects the minimum corner, which adds nothing either way.
        planeOrder[i] = i;
        for (int32_t k = 0; k < 4; ++k)
        {
            planeTable[i][k] = planes[i][k];
            signTable[i][k] = planes[i][k] > 0.0f ? 0xFFFFFFFFu : 0u;
        }
    }
}

namespace
{
// The plane's value at the box corner farthest along its normal (the box's
// fourth lane is 1 at both corners).
float FarthestCornerValue(const float plane[4], const uint32_t sign[4], const float boxMin[4], const float boxMax[4])
{
    float sum = plane[3] * (sign[3] != 0 ? boxMax[3] : boxMin[3]);
    for (int32_t k = 0; k < 3; ++k)
        sum += plane[k] * (sign[k] != 0 ? boxMax[k] : boxMin[k]);
    return sum;
}
} // namespace

// If even the corner farthest along a plane's normal is behind it, the whole box is. For the plane
// (1, 0, 0, -2), a box with x from 0 to 1 gives -1 and is outside, one reaching x = 2 gives 0 and
// stays. A box off a frustum edge can be behind no single plane and still pass.
bool OcclusionViewState::BoxInside(const float boxMin[4], const float boxMax[4]) const
{
    bool outside = false;
    for (int32_t k = 0; k < 4; ++k)
        outside |= boxMax[k] < frustumMin[k] || frustumMax[k] < boxMin[k];
    if (outside)
        return false;
    // Four planes a step; a step that finds the box outside ends the test.
    int32_t i = 0;
    // Without extra planes this takes near, far, right and left in one step and leaves top and
    // bottom to the loop below.
    for (; i + 4 <= planeCount; i += 4)
    {
        float d[4];
        for (int32_t lane = 0; lane < 4; ++lane)
        {
            const int32_t p = planeOrder[i + lane];
            d[lane] = FarthestCornerValue(planeTable[p], signTable[p], boxMin, boxMax);
        }
        if (d[0] < 0.0f || d[1] < 0.0f || d[2] < 0.0f || d[3] < 0.0f)
            return false;
    }
    for (; i < planeCount; ++i)
    {
        const int32_t p = planeOrder[i];
        if (FarthestCornerValue(planeTable[p], signTable[p], boxMin, boxMax) < 0.0f)
            return false;
    }
    return true;
}

OcclusionJobGrid ChooseJobGrid(int32_t jobCount)
{
    OcclusionJobGrid grid{1, 1};
    int32_t best = jobCount * jobCount;
    // Rows run from two fewer than the columns up to the same number; grids with too few cells
    // have negative waste and are skipped. For 7 jobs, 3 x 3 wastes 2, then 4 x 2 wastes 1 and
    // wins. On a tie the earlier grid stays.
    for (int32_t c = 1; c <= 4; ++c)
        for (int32_t r = c - 2; r <= c; ++r)
        {
            const int32_t waste = c * r - jobCount;
            if (waste >= 0 && waste < best)
            {
                grid = {c, r};
                best = waste;
                if (waste == 0)
                    return grid;
            }
        }
    return grid;
}

// Cramer's rule with cross products. The planes need not be of unit length, but their normals must
// be independent, or the denominator is zero. Planes (1, 0, 0, -2), (0, 1, 0, -3) and (0, 0, 1,
// -4) meet at (2, 3, 4).
void IntersectThreePlanes(const float a[4], const float b[4], const float c[4], float out[3])
{
    float bc[3], ca[3], ab[3];
    OcclusionCross3(b, c, bc);
    OcclusionCross3(c, a, ca);
    OcclusionCross3(a, b, ab);
    const float denominator = OcclusionDot3(a, bc);
    for (int32_t k = 0; k < 3; ++k)
        out[k] = -(a[3] * bc[k] + b[3] * ca[k] + c[3] * ab[k]) / denominator;
}

void DrawOcclusionFrustum(OcclusionStatisticsSink* sink, const OcclusionViewState& state)
{
    if (sink == nullptr)
        return;
    const Vector4f yellow(1.0f, 1.0f, 0.0f, 1.0f);
    Vector3f corners[8];
    // Corners 4 to 7 need the far plane, so without one they are not computed.
    const int32_t cornerCount = state.hasFarPlane ? 8 : 4;
    for (int32_t k = 0; k < cornerCount; ++k)
    {
        float p[3];
        Corner(state, k, p);
        corners[k] = Vector3f(p[0], p[1], p[2]);
    }
    // Neighbours differ in one bit of the corner number, so 0, 1, 3, 2 goes round the rectangle
    // without crossing it.
    const int32_t loop[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
    for (const auto& line : loop)
        sink->DrawLine(corners[line[0]], corners[line[1]], yellow);
    if (!state.hasFarPlane)
        return;
    for (const auto& line : loop)
        sink->DrawLine(corners[line[0] + 4], corners[line[1] + 4], yellow);
    for (int32_t k = 0; k < 4; ++k)
        sink->DrawLine(corners[k], corners[k + 4], yellow);
}
