// A portal's footprint: the three rasterizer paths against each other and a
// pixel by pixel reading on seeded portals, the rejected and clipped
// rectangles, the slow path of a portal across the eye plane, the face
// choice, a second rasterization adding nothing, the bias of a degenerate
// edge and a mirrored view's mirror image.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Occlusion/CoverageMask.h"
#include "Runtime/Occlusion/OcclusionViewState.h"
#include "Runtime/Occlusion/PortalFootprint.h"

namespace
{
// A camera at the origin looking along +z, 90 degrees, near 0.5, far 100;
// `mirror` turns x round, `yaw` and `pitch` turn the view about y and then x.
OcclusionViewState View(bool mirror = false, float yaw = 0.0f, float pitch = 0.0f)
{
    OcclusionView view;
    // Row 2 maps depth to 0 at `n` and 1 at `f`, and row 3 copies the view z into w. At z = 0.5
    // the sum is 0.5f / (f - n) - 0.5f / (f - n) = 0; at z = 100 it is 100, and dividing by w =
    // 100 gives 1.
    const float n = 0.5f, f = 100.0f;
    const float projection[16] = {mirror ? -1.0f : 1.0f, 0, 0, 0, 0, 1, 0, 0, 0, 0, f / (f - n),
                                  -n * f / (f - n),      0, 0, 1, 0};
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    // The third row is the direction the camera looks along, (cp * sy, -sp, cp * cy), so a
    // positive yaw looks toward +x and a negative pitch toward +y.
    const float turn[16] = {cy, 0, -sy, 0, sp * sy, cp, sp * cy, 0, cp * sy, -sp, cp * cy, 0, 0, 0, 0, 1};
    // The product is projection times turn, stored row by row: a point is a column vector that is
    // turned first and projected second. Swapping the factors would turn the clip coordinates
    // instead of the world.
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c)
        {
            float sum = 0.0f;
            for (int32_t k = 0; k < 4; ++k)
                sum += projection[r * 4 + k] * turn[k * 4 + c];
            view.worldToClip[r * 4 + c] = sum;
        }
    return OcclusionViewState(view, 0.0f, 0, 1, 0);
}

// A 64 by 64 pixel mask, cleared on construction: 8 blocks across and 16 down, one 32-bit word to
// each block of 8 by 4 pixels. `mask` points into `words`, so the vector must keep its size while
// the mask is in use.
struct Grid
{
    Grid() : words(128, 0u) { mask = CoverageMask{0, 0, 8, 16, words.data()}; }
    std::vector<uint32_t> words;
    CoverageMask mask;
    bool Pixel(int32_t x, int32_t y) const
    {
        // A word holds two 4 by 4 halves, the left in the low 16 bits, each stored row by row.
        // Pixel (13, 6) is in block (1, 1); 13 % 8 = 5 lies in the right half, so its bit is 16 +
        // 2 * 4 + 1 = 25.
        return (mask.Word(x / 8, y / 4) >> (((x % 8) / 4) * 16 + (y % 4) * 4 + x % 4) & 1) != 0;
    }
};

// Left, top, right and bottom in pixels, the last two exclusive; a rectangle is empty when a low
// bound reaches its high one.
const int32_t kScreen[4] = {0, 0, 64, 64};
} // namespace

TEST(PortalFootprint, ThePathsAgreeWithEachOtherAndEveryPixel)
{
    // Straight views give edges along the pixel rows and columns, turned
    // ones slanted edges; a scattered source and a target smaller than the
    // screen cut the words each path writes.
    const struct
    {
        const char* name;
        float yaw, pitch;
        bool mirror, scattered;
    } views[] = {
        {"straight", 0.0f, 0.0f, false, false},
        {"turned", 0.35f, -0.2f, false, false},
        {"turned, mirrored, scattered source, small target", -0.3f, 0.25f, true, true},
    };
    for (const auto& v : views)
    {
        const OcclusionViewState view = View(v.mirror, v.yaw, v.pitch);
        FaceSilhouetteTable table;
        BuildFaceSilhouetteTable(view, table);
        // The seed restarts for each view and a full source draws no numbers, so the straight and
        // the turned view get the same 1000 boxes. The scattered view spends 256 draws on its
        // source first and gets others.
        std::mt19937 random(1000);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        Grid source;
        // Two random words ORed together leave about three bits in four set, enough holes to show
        // a path that ignores the source without emptying the result.
        for (uint32_t& word : source.words)
            word = v.scattered ? uint32_t(random()) | uint32_t(random()) : 0xFFFFFFFFu;
        int32_t drawn = 0;
        for (int32_t round = 0; round < 1000; ++round)
        {
            float min[3], max[3];
            for (int32_t k = 0; k < 3; ++k)
            {
                // Depth centres run from 3 to 23 and half depths stay below 0.55, so no box comes
                // nearer than about z = 2.45 and the camera at the origin is outside each one.
                const float centre = k == 2 ? 3.0f + 20.0f * std::fabs(unit(random)) : unit(random) * 6.0f;
                const float half = 0.05f + std::fabs(unit(random)) * (k == 2 ? 0.5f : 4.0f);
                min[k] = centre - half;
                max[k] = centre + half;
            }
            const float camera[3] = {0, 0, 0};
            const int32_t face = ChooseGatedPortalFace(min, max, camera);
            // The face indexes `table.records` below, so -1, the answer for a camera within the
            // box, must stop the test here.
            ASSERT_GE(face, 0);
            int32_t rect[4];
            PortalQuad quad;
            ASSERT_TRUE(ProjectPortalBox(view, min, max, face, false, kScreen, rect, quad));
            // The targets are new in each round: the check of `changed` against set bits holds
            // only for a mask that starts empty. The scattered view narrows them to blocks 1 to 6
            // across and 2 to 14 down, pixels x 8 to 55 and y 8 to 59.
            Grid paths[4];
            if (v.scattered)
                for (Grid& grid : paths)
                    grid.mask = CoverageMask{1, 2, 7, 15, grid.words.data()};
            // The pixel by pixel path must stay last: index 3 is the reference that the loops over
            // the first three compare with.
            const RasterPath kinds[4] = {RasterPath::kFewBlocks, RasterPath::kBlockRows, RasterPath::kTiles,
                                         RasterPath::kEveryPixel};
            bool changed[4];
            for (int32_t p = 0; p < 4; ++p)
                changed[p] = RasterizePortal(paths[p].mask, rect, quad, table.records[face], source.mask, kinds[p]);
            for (int32_t p = 0; p < 3; ++p)
            {
                ASSERT_EQ(paths[p].words, paths[3].words) << v.name << ", " << round << " path " << p;
                ASSERT_EQ(changed[p], changed[3]) << v.name << ", " << round << " path " << p;
            }
            const bool any =
                std::count_if(paths[0].words.begin(), paths[0].words.end(), [](uint32_t w) { return w != 0; }) > 0;
            // Counted so that the agreement can't come from masks that are all empty.
            drawn += any ? 1 : 0;
            ASSERT_EQ(changed[0], any) << v.name << ", " << round;
            // Every set pixel lies in the blocks of the rectangle.
            for (int32_t y = 4 * paths[0].mask.by0; y < 4 * paths[0].mask.by1; ++y)
                for (int32_t x = 8 * paths[0].mask.bx0; x < 8 * paths[0].mask.bx1; ++x)
                {
                    if (paths[0].Pixel(x, y))
                    {
                        // The rectangle is rounded outward to 4-pixel steps, as a path may set
                        // pixels in a block the rectangle only partly covers. With rect[0] = 10
                        // and rect[2] = 21, columns 10 / 4 = 2 up to, not including, 24 / 4 = 6
                        // are allowed, pixels 8 to 23.
                        ASSERT_TRUE(x / 4 >= rect[0] / 4 && x / 4 < (rect[2] + 3) / 4 && y / 4 >= rect[1] / 4 &&
                                    y / 4 < (rect[3] + 3) / 4)
                            << v.name << ", " << round << ": " << x << ", " << y;
                    }
                }
        }
        EXPECT_GT(drawn, v.scattered ? 500 : 900) << v.name << ": most portals cover pixels";
    }
}

TEST(PortalFootprint, RejectedClippedAndCrossingRectangles)
{
    const OcclusionViewState view = View();
    PortalQuad quad;
    int32_t rect[4];
    const struct
    {
        const char* name;
        float min[3], max[3];
        bool empty;
    } cases[] = {
        {"in front", {-1, -1, 5}, {1, 1, 5.2f}, false},
        {"beyond the far plane", {-1, -1, 150}, {1, 1, 151}, true},
        {"behind the eye", {-1, -1, -9}, {1, 1, -8}, true},
    };
    for (const auto& c : cases)
    {
        // The rectangle is judged, not the return value. `rect` is shared by the cases and the
        // visible one comes first, so a rejected box has to write an empty rectangle rather than
        // leave the old one standing.
        ProjectPortalBox(view, c.min, c.max, 4, false, kScreen, rect, quad);
        EXPECT_EQ(rect[0] >= rect[2] || rect[1] >= rect[3], c.empty) << c.name;
    }
    // A source rectangle elsewhere leaves nothing.
    const int32_t corner[4] = {0, 0, 8, 8};
    const float min[3] = {-1, -1, 5}, max[3] = {1, 1, 5.2f};
    // At z = 5 the box reaches 1 / 5 = 0.2 either side of the centre, 6.4 of 32 pixels, so it
    // covers about x 26 to 38 and misses the 8-pixel corner.
    ProjectPortalBox(view, min, max, 4, false, corner, rect, quad);
    EXPECT_TRUE(rect[0] >= rect[2] || rect[1] >= rect[3]);
    // Across the eye plane in a near-crossing tile: the side it reaches
    // behind the eye runs to the screen edge.
    const float crossingMin[3] = {1, -0.5f, -2}, crossingMax[3] = {3, 0.5f, 2};
    // The box spans z -2 to 2 at x 1 to 3. As z falls toward 0 in front of the eye, x / z grows
    // without limit, so the visible part leaves the screen on the right.
    ASSERT_TRUE(ProjectPortalBox(view, crossingMin, crossingMax, 0, true, kScreen, rect, quad));
    EXPECT_EQ(rect[2], 64) << "to the right edge";
    ASSERT_TRUE(ProjectPortalBox(view, crossingMin, crossingMax, 0, false, kScreen, rect, quad));
}

TEST(PortalFootprint, FaceChoice)
{
    const float camera[3] = {0, 0, 0};
    const float ahead[3] = {-1, -1, 4}, aheadMax[3] = {1, 1, 5};
    // Faces are numbered two to an axis, the even one for a camera beyond the high side and the
    // odd one for a camera below the low side. Here x and y lie within the box and z = 0 is below
    // 4, which gives 2 * 2 + 1 = 5.
    EXPECT_EQ(ChooseGatedPortalFace(ahead, aheadMax, camera), 5);
    const float around[3] = {-1, -1, -1}, aroundMax[3] = {1, 1, 1};
    EXPECT_EQ(ChooseGatedPortalFace(around, aroundMax, camera), -1) << "the view within the extent";
    const float margin[3] = {0, 0, 0};
    const float rectMin[3] = {0, 10, 20}, rectMax[3] = {0, 30, 40};
    const float quantisedCamera[3] = {5, 35, 30};
    // The portal is flat in x, axis 0. The camera's x of 5 is off that plane but doesn't count; z
    // = 30 is within 20 to 40, and y = 35 is above 30, so the face is 2 * 1 = 2.
    EXPECT_EQ(ChooseUngatedPortalFace(0, rectMin, rectMax, quantisedCamera, margin), 2) << "beyond the high y";
    const float inside[3] = {5, 20, 30};
    EXPECT_EQ(ChooseUngatedPortalFace(0, rectMin, rectMax, inside, margin), -1) << "the portal axis is never chosen";
    // With the flag off the face comes from the packed word: 2 in the top two bits and 1 in bit 29
    // give 2 * 2 + 1 = 5, and the last argument plays no part. With it on, that argument is the
    // result.
    EXPECT_EQ(ChooseOrthographicPortalFace(false, (2u << 30) | (1u << 29), 3), 5);
    EXPECT_EQ(ChooseOrthographicPortalFace(true, 0, 3), 3);
}

TEST(PortalFootprint, TwiceAddsNothingAndTheMirrorIsTheMirrorImage)
{
    FaceSilhouetteTable plain, mirrored;
    const OcclusionViewState view = View(), mirror = View(true);
    // The table depends on the view, so each camera needs its own; the mirrored one must not be
    // drawn with the plain records.
    BuildFaceSilhouetteTable(view, plain);
    BuildFaceSilhouetteTable(mirror, mirrored);
    Grid source;
    std::fill(source.words.begin(), source.words.end(), 0xFFFFFFFFu);
    // The box lies wholly at positive x, so its plain image falls in the right half of the screen
    // and its mirrored one in the left. A mirror that did nothing would fail the comparison.
    const float min[3] = {0.3f, -1.7f, 4}, max[3] = {2.9f, 0.6f, 4.5f};
    const float camera[3] = {0, 0, 0};
    PortalQuad quad;
    int32_t rect[4];
    Grid once, flipped;
    const int32_t face = ChooseGatedPortalFace(min, max, camera);
    ASSERT_TRUE(ProjectPortalBox(view, min, max, face, false, kScreen, rect, quad));
    // The whole screen is passed in place of `rect`, so the quad's own edges have to bound the
    // image. The next call repeats this one on the same target and must find each bit already set.
    EXPECT_TRUE(RasterizePortal(once.mask, kScreen, quad, plain.records[face], source.mask));
    EXPECT_FALSE(RasterizePortal(once.mask, kScreen, quad, plain.records[face], source.mask)) << "nothing new";
    // This overwrites `quad`, so both plain drawings must come before it, and the source mask
    // check further down projects the plain view again.
    ASSERT_TRUE(ProjectPortalBox(mirror, min, max, face, false, kScreen, rect, quad));
    RasterizePortal(flipped.mask, kScreen, quad, mirrored.records[face], source.mask);
    int32_t set = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
        {
            // Column x pairs with 63 - x, so the two images must match to the pixel, including how
            // ties on an edge are settled.
            ASSERT_EQ(once.Pixel(x, y), flipped.Pixel(63 - x, y)) << x << ", " << y;
            set += once.Pixel(x, y) ? 1 : 0;
        }
    EXPECT_GT(set, 0);
    // The source mask limits the target.
    Grid half, none;
    // Every other source word is full and the rest are zero; a target word may gain bits only
    // where its source word has them.
    for (int32_t i = 0; i < 128; i += 2)
        half.words[size_t(i)] = 0xFFFFFFFFu;
    ASSERT_TRUE(ProjectPortalBox(view, min, max, face, false, kScreen, rect, quad));
    RasterizePortal(none.mask, kScreen, quad, plain.records[face], half.mask);
    for (int32_t i = 1; i < 128; i += 2)
        EXPECT_EQ(none.words[size_t(i)], 0u);
}

TEST(PortalFootprint, ADegenerateEdgeKeepsItsBias)
{
    // A quad whose last edge has no length: its edge function is the bias
    // alone, negative, so it keeps no pixel out.
    const OcclusionViewState view = View();
    FaceSilhouetteTable table;
    BuildFaceSilhouetteTable(view, table);
    const float min[3] = {-1, -1, 5}, max[3] = {1, 1, 5.5f};
    const float camera[3] = {0, 0, 0};
    const int32_t face = ChooseGatedPortalFace(min, max, camera);
    PortalQuad quad;
    int32_t rect[4];
    ASSERT_TRUE(ProjectPortalBox(view, min, max, face, false, kScreen, rect, quad));
    // Corner 3 moves onto corner 0 in x, y and w together, so the edge between them vanishes and
    // the triangle of corners 0, 1 and 2 remains. If the empty edge rejected pixels, nothing at
    // all would be drawn.
    quad.x[3] = quad.x[0], quad.y[3] = quad.y[0], quad.w[3] = quad.w[0];
    Grid source, target;
    std::fill(source.words.begin(), source.words.end(), 0xFFFFFFFFu);
    RasterizePortal(target.mask, kScreen, quad, table.records[face], source.mask);
    EXPECT_TRUE(std::any_of(target.words.begin(), target.words.end(), [](uint32_t w) { return w != 0; }));
}

TEST(PortalFootprint, NearlyLevelEdgesAgreeWithEveryPixel)
{
    // A parallelogram whose top and bottom edges rise by `slope`: for the
    // smallest slopes the rounding of an edge's value moves where a pixel
    // row crosses it by many pixels from where its line says.
    const float noFarFace[4][3] = {};
    Grid source;
    std::fill(source.words.begin(), source.words.end(), 0xFFFFFFFFu);
    // The smallest slopes are close to the spacing of floats: 3e-8 * 0.83 is about 2.5e-8, while
    // floats between 0.5 and 1 lie about 6e-8 apart. The tilt is thus rounded away at some shifts
    // and survives at those where `dy` is near 0.
    const float slopes[] = {0.25f, -1e-3f, 1e-5f, -1e-6f, 1e-7f, -3e-8f, 0.0f};
    for (const float slope : slopes)
        for (int32_t shift = 0; shift < 40; ++shift)
        {
            // One unit is 32 pixels, so each shift moves the quad by one row, and the half in 20.5
            // puts a level lower edge right on a line of pixel centres, where a tie has to be
            // settled alike by all paths.
            const float dy = (float(shift) - 20.5f) / 32.0f, x0 = -0.83f + 0.01f * float(shift), x1 = 0.71f;
            // With w = 1 the corners are screen positions already. They run low left, high left,
            // high right, low right; the opposite order would turn the inside out.
            PortalQuad quad = {{x0, x0, x1, x1},
                               {dy + slope * x0, dy + 0.9f + slope * x0, dy + 0.9f + slope * x1, dy + slope * x1},
                               {1, 1, 1, 1},
                               {0, 0, 0, 0}};
            const int32_t rect[4] = {0, 0, 64, 64};
            Grid paths[4];
            const RasterPath kinds[4] = {RasterPath::kFewBlocks, RasterPath::kBlockRows, RasterPath::kTiles,
                                         RasterPath::kEveryPixel};
            for (int32_t p = 0; p < 4; ++p)
                RasterizePortal(paths[p].mask, rect, quad, noFarFace, source.mask, kinds[p]);
            for (int32_t p = 0; p < 3; ++p)
                ASSERT_EQ(paths[p].words, paths[3].words) << slope << ", " << shift << " path " << p;
            int32_t set = 0;
            for (int32_t y = 0; y < 64; ++y)
                for (int32_t x = 0; x < 64; ++x)
                    set += paths[3].Pixel(x, y) ? 1 : 0;
            // The last shift shows the least: 13.5 rows before the screen ends, by 1.15 * 32 =
            // 36.8 columns, about 497 pixels. The slope of 0.25 costs it roughly one more row,
            // which still leaves more than 400.
            EXPECT_GT(set, 400) << slope << ", " << shift << ": the winding keeps the inside";
        }
}

TEST(PortalFootprint, SeededQuadsAgreeWithEveryPixel)
{
    // Quads of any shape and depth straight from their corners: every slope,
    // rows whose crossing lies beyond the columns, and places next to a
    // pixel's edge.
    const float noFarFace[4][3] = {};
    Grid source;
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Three draws ORed together leave about seven bits in eight set.
    for (uint32_t& word : source.words)
        word = uint32_t(random()) | uint32_t(random()) | uint32_t(random());
    const RasterPath kinds[4] = {RasterPath::kFewBlocks, RasterPath::kBlockRows, RasterPath::kTiles,
                                 RasterPath::kEveryPixel};
    int32_t drawn = 0;
    for (int32_t round = 0; round < 3000; ++round)
    {
        PortalQuad quad;
        // The centre reaches 0.8 and the size 1.02, so some quads run well past the screen and
        // others are smaller than a pixel.
        const float cx = unit(random) * 0.8f, cy = unit(random) * 0.8f, size = 0.02f + std::fabs(unit(random));
        const float turn = unit(random) * 3.14159f;
        for (int32_t k = 0; k < 4; ++k)
        {
            // Counter-clockwise corners, each a little off its square.
            const float angle = turn - 1.5707963f * float(k) + 0.3f * unit(random);
            // Multiplying x and y by w keeps the corner at the same place on the screen after the
            // division, so w varies the depth from 0.5 to 1.5 without moving the outline. The
            // angle falls a quarter turn per corner with at most 0.3 radians of shift, so
            // neighbours stay 0.97 to 2.17 apart: the corners keep their order on one circle and
            // the quad is convex.
            const float w = 0.5f + std::fabs(unit(random));
            quad.x[k] = (cx + size * std::cos(angle)) * w;
            quad.y[k] = (cy + size * std::sin(angle)) * w;
            quad.w[k] = w;
            quad.edge[k] = 0.0f;
        }
        // These quads skip the projection that would supply a rectangle, so the whole screen is
        // given and the paths must find the extent from the edges.
        const int32_t rect[4] = {0, 0, 64, 64};
        Grid paths[4];
        for (int32_t p = 0; p < 4; ++p)
            RasterizePortal(paths[p].mask, rect, quad, noFarFace, source.mask, kinds[p]);
        for (int32_t p = 0; p < 3; ++p)
            ASSERT_EQ(paths[p].words, paths[3].words) << round << " path " << p;
        drawn += std::any_of(paths[3].words.begin(), paths[3].words.end(), [](uint32_t w) { return w != 0; });
    }
    EXPECT_GT(drawn, 1500) << "most quads cover pixels";
}
