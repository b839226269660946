// The view state of a query: the side planes of a job's rectangle, the job
// grids and their rectangles (every job count tiles the screen once), the
// flags of margins, orthographic and mirrored matrices, the box test at a
// plane, the frustum form against the matrix form of the same camera, the
// frustum drawing, and the matrix helpers.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Occlusion/OcclusionMath.h"
#include "Runtime/Occlusion/OcclusionViewState.h"

namespace
{
// A camera at (1, 2, -5) looking along +z, 90 degrees, near 1, far 100,
// clip z from 0 to w; its world-to-clip matrix in row order.
void PerspectiveRows(float rows[16])
{
    const float n = 1.0f, f = 100.0f;
    // Depth runs from 0 at the near plane to w at the far one. At world z = -4 the third row gives
    // (-4 + 4) * 100 / 99 = 0, and at z = 95 it gives 99 * 100 / 99 = 100, which equals w = 95 +
    // 5.
    const float m[16] = {1, 0, 0, -1, 0, 1, 0, -2, 0, 0, f / (f - n), (5.0f - n) * f / (f - n), 0, 0, 1, 5};
    for (int i = 0; i < 16; ++i)
        rows[i] = m[i];
}

OcclusionView PerspectiveView()
{
    OcclusionView view;
    PerspectiveRows(view.worldToClip);
    // The position is set beside the matrix and has to agree with it: the translations -1, -2 and
    // 5 in the rows above are this point negated.
    view.cameraPosition[0] = 1.0f;
    view.cameraPosition[1] = 2.0f;
    view.cameraPosition[2] = -5.0f;
    return view;
}

struct Rect
{
    // Half open: x1 and y1 are the first column and row outside the rectangle, so neighbours share
    // an edge value without sharing a pixel.
    int32_t x0, y0, x1, y1;
    bool operator==(const Rect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

// With columns left at 0 the view state picks the grid itself; any other value sets the number of
// columns.
Rect JobRect(int32_t index, int32_t count, int32_t columns = 0)
{
    OcclusionView view = PerspectiveView();
    const OcclusionViewState state(view, 0.0f, index, count, columns);
    return {state.jobRect[0], state.jobRect[1], state.jobRect[2], state.jobRect[3]};
}

// gtest finds this operator by argument lookup and prints a failed comparison as coordinates
// instead of raw bytes, so it has to stay in the namespace of Rect.
std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << "(" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << ")";
}

class LineSink : public OcclusionStatisticsSink
{
public:
    void DrawLine(const Vector3f&, const Vector3f&, const Vector4f& colour) override
    {
        ++lines;
        // The flag can drop to false but not come back, so one line of another colour is enough to
        // fail. It also stays true when nothing is drawn, which is why the line count is checked
        // beside it.
        yellow = yellow && colour.x == 1.0f && colour.y == 1.0f && colour.z == 0.0f && colour.w == 1.0f;
    }
    void DrawBox(const Vector3f&, const Vector3f&, const Vector4f&) override {}
    void DrawQuad(const Vector3f[4], const Vector4f&) override {}
    void ReportCounter(const char*, int32_t) override {}
    int lines = 0;
    bool yellow = true;
};
} // namespace

TEST(OcclusionViewState, ASingleRectangleTakesTheScreenAndTheClipPlanes)
{
    OcclusionView view = PerspectiveView();
    const OcclusionViewState state(view, 0.0f, 0, 1, 0);
    EXPECT_EQ(JobRect(0, 1), (Rect{0, 0, 64, 64}));
    const float* r = state.worldToClip;
    for (int k = 0; k < 4; ++k)
    {
        // A point is inside while -w <= x <= w, so the right plane is row 3 minus row 0: here (-1,
        // 0, 1, 6). The point (1, 2, 0) gives -1 + 6 = 5, positive and therefore inside.
        EXPECT_FLOAT_EQ(state.planes[kOcclusionRightPlane][k], r[12 + k] - r[k]) << k;
        EXPECT_FLOAT_EQ(state.planes[kOcclusionLeftPlane][k], r[12 + k] + r[k]) << k;
        EXPECT_FLOAT_EQ(state.planes[kOcclusionTopPlane][k], r[12 + k] - r[4 + k]) << k;
        EXPECT_FLOAT_EQ(state.planes[kOcclusionBottomPlane][k], r[12 + k] + r[4 + k]) << k;
        EXPECT_FLOAT_EQ(state.planes[kOcclusionFarPlane][k], r[12 + k] - r[8 + k]) << k;
    }
    EXPECT_EQ(state.planeCount, 6);
    EXPECT_TRUE(state.hasFarPlane);
    EXPECT_FALSE(state.orthographic || state.mirrored || state.hasMargin);
    // The frustum's box: the far rectangle spans 100 to each side at z = 95.
    EXPECT_NEAR(state.frustumMin[0], -99.0f, 1e-2f);
    // At distance 100 a 90-degree view reaches 100 to each side of its axis, so the top is 2 +
    // 100. The smallest z below comes from the near plane instead, at -5 + 1.
    EXPECT_NEAR(state.frustumMax[1], 102.0f, 1e-2f);
    EXPECT_NEAR(state.frustumMin[2], -4.0f, 1e-4f);
    EXPECT_NEAR(state.frustumMax[2], 95.0f, 1e-2f);
}

TEST(OcclusionViewState, GridsAndRectanglesOfTheScreen)
{
    // Indexed by the job count, with entry 0 as filler. A grid may have more places than jobs:
    // five jobs get 3 x 2, which leaves one place without a job.
    const int32_t grids[17][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {2, 2}, {3, 2}, {3, 2}, {4, 2}, {4, 2},
                                  {3, 3}, {4, 3}, {4, 3}, {4, 3}, {4, 4}, {4, 4}, {4, 4}, {4, 4}};
    for (int32_t n = 1; n <= 16; ++n)
    {
        const OcclusionJobGrid grid = ChooseJobGrid(n);
        EXPECT_EQ(grid.columns, grids[n][0]) << n;
        EXPECT_EQ(grid.rows, grids[n][1]) << n;
    }
    // Jobs are numbered down a column first, so job i stands in column i / 2 and row i % 2. The 64
    // pixels do not split evenly by three here: the first column is 32 wide, the other two 16
    // each.
    const Rect six[] = {{0, 0, 32, 32},   {0, 32, 32, 64}, {32, 0, 48, 32},
                        {32, 32, 48, 64}, {48, 0, 64, 32}, {48, 32, 64, 64}};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(JobRect(i, 6), six[i]) << i;
    // In the 3 x 2 grid job 3 is the second of the middle column and would end at x = 48. Its
    // neighbour would be job 5, which does not exist among five, so the rectangle runs on to 64.
    EXPECT_EQ(JobRect(3, 5), (Rect{32, 32, 64, 64})) << "no job to its right: it takes that column too";
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(JobRect(i, 4, 2), JobRect(i, 4)) << "two columns of four jobs is the automatic grid";
}

TEST(OcclusionViewState, EveryCountTilesTheScreenOnce)
{
    for (int32_t n = 1; n <= 16; ++n)
    {
        // Counts how many jobs cover each pixel. Asking for exactly one finds both faults at once:
        // a gap leaves 0 and an overlap leaves 2.
        std::vector<int> covered(64 * 64, 0);
        for (int32_t i = 0; i < n; ++i)
        {
            const Rect r = JobRect(i, n);
            for (int32_t y = r.y0; y < r.y1; ++y)
                for (int32_t x = r.x0; x < r.x1; ++x)
                    ++covered[size_t(y * 64 + x)];
        }
        EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), 64 * 64) << n << " jobs";
    }
}

TEST(OcclusionViewState, FlagsOfMarginsOrthographicAndMirroredMatrices)
{
    OcclusionView perspective = PerspectiveView();
    const OcclusionViewState margin(perspective, 0.5f, 0, 1, 0);
    EXPECT_TRUE(margin.hasMargin);
    // The margin sits in the first three components while the fourth stays 0, so adding the vector
    // to a point leaves the point's w alone.
    EXPECT_EQ(margin.marginVector[2], 0.5f);
    EXPECT_EQ(margin.marginVector[3], 0.0f);
    EXPECT_EQ(margin.frustumMin[0], -3.4028235e38f) << "a margin leaves the box unbounded";
    EXPECT_EQ(margin.frustumMax[3], 3.4028235e38f);

    OcclusionView orthographic;
    // The last row is (0, 0, 0, 1), so w is 1 everywhere, and that makes the matrix orthographic.
    // x reaches 1 at 10, as 0.1 * 10, and depth reaches 1 at z = 100, which are the box limits
    // expected below.
    const float ortho[16] = {0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1};
    std::copy(ortho, ortho + 16, orthographic.worldToClip);
    const OcclusionViewState flat(orthographic, 0.0f, 0, 1, 0);
    EXPECT_TRUE(flat.orthographic);
    EXPECT_TRUE(flat.hasFarPlane);
    EXPECT_NEAR(flat.frustumMax[0], 10.0f, 1e-4f);
    EXPECT_NEAR(flat.frustumMax[2], 100.0f, 1e-3f);

    // Clip depth reaching w only at infinity: rows 2 and 3 share their normal.
    OcclusionView endless = PerspectiveView();
    // These replace rows 2 and 3. Depth is z + 4 and w is z + 5, so w minus depth is 1 at every
    // point and the far plane is left with a zero normal.
    const float infinite[8] = {0, 0, 1, 4, 0, 0, 1, 5};
    std::copy(infinite, infinite + 8, endless.worldToClip + 8);
    const OcclusionViewState open(endless, 0.0f, 0, 1, 0);
    EXPECT_FALSE(open.hasFarPlane);
    EXPECT_FALSE(open.orthographic);
    EXPECT_EQ(open.frustumMax[0], 3.4028235e38f) << "no far plane: unbounded too";

    OcclusionView mirrored = PerspectiveView();
    // Negating the x row alone turns the handedness of the matrix round, while the volume it sees
    // stays the same.
    for (int k = 0; k < 4; ++k)
        mirrored.worldToClip[k] = -mirrored.worldToClip[k];
    EXPECT_TRUE(OcclusionViewState(mirrored, 0.0f, 0, 1, 0).mirrored);

    OcclusionView extra = PerspectiveView();
    extra.extraPlaneCount = 2;
    // Extra planes follow the six of the frustum, so extra plane 1 becomes entry 7 of the tables.
    // Its sign mask has all bits set for the positive y component and none for the zero x
    // component.
    extra.extraPlanes[1][1] = 1.0f;
    const OcclusionViewState withExtra(extra, 0.0f, 0, 1, 0);
    EXPECT_EQ(withExtra.planeCount, 8);
    EXPECT_EQ(withExtra.planeTable[7][1], 1.0f);
    EXPECT_EQ(withExtra.signTable[7][1], 0xFFFFFFFFu);
    EXPECT_EQ(withExtra.signTable[7][0], 0u);
    EXPECT_EQ(withExtra.planeOrder[7], 7);
}

TEST(OcclusionViewState, BoxesAgainstTheView)
{
    OcclusionView view = PerspectiveView();
    view.extraPlaneCount = 1;
    // Keeps x >= 3.
    view.extraPlanes[0][0] = 1.0f;
    // The plane value is x - 3, and a box counts as inside while its best corner is not below
    // zero. A largest x of 3 gives 0 and passes; 2.9 gives -0.1 and fails.
    view.extraPlanes[0][3] = -3.0f;
    const OcclusionViewState state(view, 0.0f, 0, 1, 0);
    const struct
    {
        const char* name;
        float min[3], max[3];
        bool inside;
    } cases[] = {
        {"in front", {4, 1, 10}, {5, 3, 12}, true},
        {"touching the extra plane", {2, 1, 10}, {3, 3, 12}, true},
        {"beyond the extra plane", {2, 1, 10}, {2.9f, 3, 12}, false},
        {"behind the camera", {4, 1, -9}, {5, 3, -6}, false},
        {"beyond the far plane", {4, 1, 96}, {5, 3, 99}, false},
        {"off to the right", {200, 1, 10}, {201, 3, 12}, false},
        {"around the camera", {-10, -10, -10}, {10, 10, 10}, true},
    };
    for (const auto& c : cases)
    {
        // The fourth component is 1, so that a four-wide product with a plane adds the plane's
        // constant term.
        const float min[4] = {c.min[0], c.min[1], c.min[2], 1.0f};
        const float max[4] = {c.max[0], c.max[1], c.max[2], 1.0f};
        EXPECT_EQ(state.BoxInside(min, max), c.inside) << c.name;
    }
    OcclusionViewState copy;
    copy.CopyFrom(state);
    // The box lies within the six frustum planes and is refused by the extra one alone, so the
    // copy passes the test only if the extra plane came along.
    const float min[4] = {2, 1, 10, 1}, max[4] = {2.9f, 3, 12, 1};
    EXPECT_FALSE(copy.BoxInside(min, max));
}

TEST(OcclusionViewState, TheFrustumFormGivesTheMatrixFormsCamera)
{
    // A camera at (3, -1, 4), turned 30 degrees about y; the near rectangle
    // from -0.8 to 0.6 across and -0.5 to 0.4 up at the near distance 0.5.
    const float angle = 0.5235988f;
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetIdentity();
    cameraToWorld.Get(0, 0) = c;
    cameraToWorld.Get(0, 2) = s;
    cameraToWorld.Get(2, 0) = -s;
    cameraToWorld.Get(2, 2) = c;
    cameraToWorld.Get(0, 3) = 3.0f;
    cameraToWorld.Get(1, 3) = -1.0f;
    cameraToWorld.Get(2, 3) = 4.0f;
    Matrix4x4f worldToCamera;
    // The test needs the inverse for both the expected matrix and the view's input, so a failure
    // here ends it.
    ASSERT_TRUE(InvertMatrix4x4Full(cameraToWorld, worldToCamera));
    const float l = -0.8f, r = 0.6f, b = -0.5f, t = 0.4f, n = 0.5f, f = 50.0f;
    Matrix4x4f projection;
    projection.SetZero();
    projection.Get(0, 0) = 2 * n / (r - l);
    projection.Get(0, 2) = (r + l) / (r - l);
    projection.Get(1, 1) = 2 * n / (t - b);
    projection.Get(1, 2) = (t + b) / (t - b);
    // Depth again runs from 0 to w: 0 at camera z = 0.5, and 50 * 49.5 / 49.5 = 50 at z = 50.
    projection.Get(2, 2) = f / (f - n);
    projection.Get(2, 3) = -n * f / (f - n);
    projection.Get(3, 2) = 1.0f;
    Matrix4x4f worldToClip;
    MultiplyMatrices4x4(&projection, &worldToCamera, &worldToClip);

    for (int32_t layout : {0, 1})
    {
        SCOPED_TRACE(layout == 0 ? "columns" : "rows");
        OcclusionView view;
        view.frustumForm = true;
        view.matrixLayout = layout;
        // Layout 0 hands over the matrix in its own storage order and layout 1 writes it row by
        // row, so index 3 is then the x translation. The resulting worldToClip is in row order for
        // both.
        for (int32_t i = 0; i < 16; ++i)
            view.worldToCamera[i] = layout == 0 ? worldToCamera.m_Data[i] : worldToCamera.Get(i / 4, i % 4);
        view.left = l, view.right = r, view.top = t, view.bottom = b, view.nearDistance = n, view.farDistance = f;
        const OcclusionViewState state(view, 0.0f, 0, 1, 0);
        for (int32_t i = 0; i < 16; ++i)
            EXPECT_NEAR(state.worldToClip[i], worldToClip.Get(i / 4, i % 4), 1e-5f) << i;
        // The view's own cameraPosition was not filled in, so the state has to work the position
        // out from worldToCamera.
        EXPECT_NEAR(state.cameraPosition[0], 3.0f, 1e-5f);
        EXPECT_NEAR(state.cameraPosition[1], -1.0f, 1e-5f);
        EXPECT_NEAR(state.cameraPosition[2], 4.0f, 1e-5f);
    }
}

TEST(OcclusionViewState, TheFrustumIsDrawnInYellow)
{
    OcclusionView perspective = PerspectiveView();
    LineSink withFar;
    DrawOcclusionFrustum(&withFar, OcclusionViewState(perspective, 0.0f, 0, 1, 0));
    // Four edges of the near rectangle, four of the far one and the four that join their corners.
    EXPECT_EQ(withFar.lines, 12);
    EXPECT_TRUE(withFar.yellow);
    OcclusionView endless = PerspectiveView();
    const float infinite[8] = {0, 0, 1, 4, 0, 0, 1, 5};
    std::copy(infinite, infinite + 8, endless.worldToClip + 8);
    LineSink nearOnly;
    DrawOcclusionFrustum(&nearOnly, OcclusionViewState(endless, 0.0f, 0, 1, 0));
    EXPECT_EQ(nearOnly.lines, 4) << "without a far plane, the near rectangle alone";
    // No expectation follows: the call passes by returning, with neither a sink nor a filled
    // state.
    DrawOcclusionFrustum(nullptr, OcclusionViewState());
}

TEST(OcclusionMath, InversesAndDeterminants)
{
    // The upper block has determinant 2 * 4 = 8. The projective matrix below ends in (0, 0, 1, 5),
    // so an inverse that took the last row to be (0, 0, 0, 1) would fail on it.
    const float affine[16] = {0, -2, 0, 1, 1, 0, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1};
    const float projective[16] = {1, 0, 0, -1, 0, 2, 0, -2, 0, 0, 1.01f, 4.04f, 0, 0, 1, 5};
    for (const float* source : {affine, projective})
    {
        float inverse[16];
        // The inversion overwrites its argument, so it works on a copy and the source stays whole
        // for the product.
        std::copy(source, source + 16, inverse);
        InvertMatrix4x4InPlace(inverse);
        float product[16];
        MultiplyMatrix4x4Rows(source, inverse, product);
        for (int32_t i = 0; i < 16; ++i)
            EXPECT_NEAR(product[i], (i % 5) == 0 ? 1.0f : 0.0f, 1e-5f) << i;
    }
    const float diagonal[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5};
    EXPECT_FLOAT_EQ(Determinant4x4(diagonal), 120.0f);
    EXPECT_FLOAT_EQ(Determinant4x4(affine), 8.0f);
    // The second row is twice the first, so the determinant is 0 and dividing by it leaves no
    // finite value. Callers that may hold such a matrix have to check the result themselves.
    float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 0, 0, 0};
    InvertMatrix4x4InPlace(singular);
    EXPECT_FALSE(std::isfinite(singular[0])) << "no refusal: a singular matrix gives what the division gives";
}
