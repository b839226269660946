#include "Runtime/Meshes/SpriteOutline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "Runtime/Meshes/TessellatorHooks.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Tess2Hooks.h"

namespace
{
// RGBA pixels, rows from the bottom, opaque where `solid` says.
std::vector<uint8_t> Pixels(int32_t w, int32_t h, const std::function<bool(int32_t, int32_t)>& solid,
                            uint8_t alpha = 255)
{
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (solid(x, y))
                pixels[(size_t(y) * w + x) * 4 + 3] = alpha;
    return pixels;
}

double SignedArea(const dynamic_array<OutlinePoint>& points)
{
    double area = 0.0;
    for (uint32_t i = 0; i < points.size(); ++i)
    {
        const OutlinePoint& a = points[i];
        const OutlinePoint& b = points[(i + 1) % points.size()];
        area += 0.5 * (double(a.x) * b.y - double(b.x) * a.y);
    }
    return area;
}

bool Inside(const dynamic_array<OutlinePoint>& points, float x, float y)
{
    bool inside = false;
    for (uint32_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
        if ((points[i].y > y) != (points[j].y > y) &&
            x < (points[j].x - points[i].x) * (y - points[i].y) / (points[j].y - points[i].y) + points[i].x)
            inside = !inside;
    return inside;
}

class SpriteOutlineTest : public ::testing::Test
{
protected:
    void SetUp() override { SetTessellatorHooks(&kTess2Hooks); }
    void TearDown() override { SetTessellatorHooks(nullptr); }

    // As the sprite does: extrude 1, outset 1, simplify.
    const dynamic_array<SpriteOutline>& Generate(const std::vector<uint8_t>& pixels, int32_t w, int32_t h, float detail,
                                                 bool holes = true, uint8_t tolerance = 0)
    {
        generator.GenerateSpriteOutline(pixels.data(), w, h, detail, tolerance, holes, 1, 1.0f, true);
        return generator.GetOutlines();
    }

    SpriteOutlineGenerator generator;
};
} // namespace

TEST_F(SpriteOutlineTest, OpaqueBlockGivesExactlyItsRectangle)
{
    const auto pixels = Pixels(8, 6, [](int32_t, int32_t) { return true; });
    const auto& outlines = Generate(pixels, 8, 6, -1.0f);
    ASSERT_EQ(outlines.size(), 1u);
    const SpriteOutline& o = outlines[0];
    EXPECT_EQ(o.kind, SpriteOutline::kOuter);
    ASSERT_EQ(o.points.size(), 4u);
    EXPECT_DOUBLE_EQ(SignedArea(o.points), 48.0);
    for (const OutlinePoint& p : o.points)
    {
        EXPECT_TRUE(p.x == 0.0f || p.x == 8.0f) << p.x;
        EXPECT_TRUE(p.y == 0.0f || p.y == 6.0f) << p.y;
    }
    Rectf bounds;
    ASSERT_TRUE(generator.GetBounds(bounds));
    EXPECT_EQ(bounds.x, 0.0f);
    EXPECT_EQ(bounds.y, 0.0f);
    EXPECT_EQ(bounds.width, 8.0f);
    EXPECT_EQ(bounds.height, 6.0f);
}

TEST_F(SpriteOutlineTest, SolidityAndExtrusion)
{
    struct Case
    {
        const char* name;
        int32_t size;
        std::function<bool(int32_t, int32_t)> solid;
        uint8_t alpha;
        uint32_t outlines;
    };
    const Case cases[] = {
        // Alpha equal to the tolerance (128 here) is transparent.
        {"alpha at tolerance", 6, [](int32_t, int32_t) { return true; }, 128, 0},
        {"alpha above tolerance", 6, [](int32_t, int32_t) { return true; }, 129, 1},
        {"empty", 6, [](int32_t, int32_t) { return false; }, 255, 0},
        // A hole two pixels wide is closed by the one-pixel extrusion.
        {"narrow hole", 12, [](int32_t x, int32_t y) { return !(x >= 5 && x <= 6 && y >= 5 && y <= 6); }, 255, 1},
        // One pixel grows into a five-pixel cross: one outer outline.
        {"single pixel", 9, [](int32_t x, int32_t y) { return x == 4 && y == 4; }, 255, 1},
    };
    for (const Case& c : cases)
    {
        const auto pixels = Pixels(c.size, c.size, c.solid, c.alpha);
        const auto& outlines = Generate(pixels, c.size, c.size, -1.0f, true, 128);
        ASSERT_EQ(outlines.size(), c.outlines) << c.name;
        for (const SpriteOutline& o : outlines)
            EXPECT_EQ(o.kind, SpriteOutline::kOuter) << c.name;
    }
}

// The corner grid against its definition, for blocks around the 64-cell
// words: a corner is set where one of the four cells around it lies within
// the extrude (city-block) of a pixel above the tolerance (a block without
// one counts every cell width + height away), and the row search finds
// exactly those corners, in row order (a bit set past a row's width would
// show up).
TEST(OutlineGrid, CornersOfTheGrownCellsAcrossWordBorders)
{
    std::mt19937 rng(7);
    for (int32_t w : {1, 2, 63, 64, 65, 127, 128, 129, 191, 255, 256, 320, 383, 448, 512})
        for (int32_t h : {1, 2, 5})
            for (int32_t extrude : {0, 1, 2})
                for (uint8_t tolerance : {0, 200})
                {
                    std::vector<uint8_t> pixels(size_t(w) * h * 4);
                    for (size_t i = 3; i < pixels.size(); i += 4)
                        pixels[i] = rng() % 5 == 0 ? uint8_t(rng()) : 0;
                    auto solid = [&](int32_t x, int32_t y) { return pixels[(size_t(y) * w + x) * 4 + 3] > tolerance; };
                    bool any = false;
                    for (int32_t y = 0; y < h; ++y)
                        for (int32_t x = 0; x < w; ++x)
                            any |= solid(x, y);
                    auto grown = [&](int32_t x, int32_t y)
                    {
                        if (x < 0 || y < 0 || x >= w || y >= h)
                            return false;
                        if (!any)
                            return extrude >= w + h;
                        for (int32_t dy = -extrude; dy <= extrude; ++dy)
                            for (int32_t dx = std::abs(dy) - extrude; dx <= extrude - std::abs(dy); ++dx)
                                if (x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h && solid(x + dx, y + dy))
                                    return true;
                        return false;
                    };
                    OutlineGrid cells, corners;
                    cells.BuildFromAlpha(pixels.data(), w, h, tolerance);
                    cells.Dilate(extrude);
                    corners.BuildCorners(cells);
                    ASSERT_EQ(corners.GetWidth(), w + 1);
                    ASSERT_EQ(corners.GetHeight(), h + 1);
                    auto corner = [&](int32_t x, int32_t y)
                    { return grown(x - 1, y - 1) || grown(x, y - 1) || grown(x - 1, y) || grown(x, y); };
                    int32_t setCorners = 0;
                    for (int32_t y = 0; y <= h; ++y)
                        for (int32_t x = 0; x <= w; ++x)
                        {
                            ASSERT_EQ(corners.Get(x, y), corner(x, y))
                                << "w " << w << " h " << h << " extrude " << extrude << " at " << x << "," << y;
                            setCorners += corner(x, y);
                        }
                    int32_t found = 0;
                    for (int32_t x = 0, y = 0; corners.FindNextSet(x, y); ++x, ++found)
                        ASSERT_TRUE(x <= w && corner(x, y)) << "w " << w << " h " << h << " at " << x << "," << y;
                    EXPECT_EQ(found, setCorners) << "w " << w << " h " << h << " extrude " << extrude;
                }
}

TEST_F(SpriteOutlineTest, HolesAreKeptByAreaAndDetailAndWoundClockwise)
{
    // A 20 × 20 block with a square hole of `hole` pixels; the extrusion
    // narrows it by 2 and its traced contour runs one pixel inside its rim.
    auto ring = [](int32_t hole)
    {
        const int32_t from = (20 - hole) / 2;
        return Pixels(20, 20,
                      [=](int32_t x, int32_t y)
                      { return !(x >= from && x < from + hole && y >= from && y < from + hole); });
    };
    struct Case
    {
        int32_t hole;
        float detail;
        bool detection;
        uint32_t outlines;
    };
    const Case cases[] = {
        {14, -1.0f, true, 2},  // traced 10 × 10: a quarter of the block, kept
        {12, -1.0f, true, 1},  // traced 8 × 8: below a quarter, dropped
        {12, 0.5f, true, 2},   // kept with a given detail
        {14, -1.0f, false, 1}, // no hole detection
    };
    for (const Case& c : cases)
    {
        const auto& outlines = Generate(ring(c.hole), 20, 20, c.detail, c.detection);
        ASSERT_EQ(outlines.size(), c.outlines) << c.hole << " " << c.detail;
        EXPECT_EQ(outlines[0].kind, SpriteOutline::kOuter);
        EXPECT_GT(SignedArea(outlines[0].points), 0.0);
        if (c.outlines == 2)
        {
            EXPECT_EQ(outlines[1].kind, SpriteOutline::kHole);
            EXPECT_LT(SignedArea(outlines[1].points), 0.0);
        }
    }
}

TEST_F(SpriteOutlineTest, SimplificationMeetsItsTargetAndOnlyEverGrowsTheCover)
{
    const int32_t size = 48;
    const auto disc = Pixels(size, size,
                             [](int32_t x, int32_t y)
                             {
                                 const float dx = x + 0.5f - 24.0f, dy = y + 0.5f - 24.0f;
                                 return dx * dx + dy * dy <= 18.0f * 18.0f;
                             });
    // Detail passed as 0: the target is the point count, one point goes.
    Generate(disc, size, size, 0.0f);
    ASSERT_EQ(generator.GetOutlines().size(), 1u);
    const uint32_t prepared = generator.GetOutlines()[0].reference.size();
    ASSERT_GE(prepared, 5u);
    EXPECT_EQ(generator.GetOutlines()[0].points.size(), prepared - 1);

    // Less detail, fewer points; the cover holds every opaque pixel at any detail.
    uint32_t previous = 0;
    for (float detail : {1.0f, 0.7f, 0.3f, 0.0f})
    {
        const auto& outlines = Generate(disc, size, size, detail);
        ASSERT_EQ(outlines.size(), 1u);
        const SpriteOutline& o = outlines[0];
        EXPECT_GE(o.points.size(), previous) << detail;
        EXPECT_LT(o.points.size(), prepared) << detail;
        previous = o.points.size();
        EXPECT_GT(SignedArea(o.points), 0.0);
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                if (disc[(size_t(y) * size + x) * 4 + 3] != 0)
                {
                    EXPECT_TRUE(Inside(o.points, x + 0.5f, y + 0.5f)) << "pixel " << x << "," << y << " d " << detail;
                }
    }
}

TEST_F(SpriteOutlineTest, EquallyCheapPointsGoInOutlineOrder)
{
    // A 20 × 12 rectangle with a point at every unit, counter-clockwise from
    // (0, 0): 64 points. The points along the bottom, right and top edges go
    // at no cost (those of the left edge cannot go), many of them at once
    // equally cheap: the first in the outline goes first, so the first
    // removals take points 1 to 18, 21 to 31 and 33 to 51 in that order (the
    // last removal is taken at the target).
    SpriteOutline o;
    auto add = [&](float x, float y)
    {
        OutlinePoint p;
        p.x = x;
        p.y = y;
        o.reference.push_back(p);
    };
    for (int32_t x = 0; x < 20; ++x)
        add(float(x), 0.0f);
    for (int32_t y = 0; y < 12; ++y)
        add(20.0f, float(y));
    for (int32_t x = 20; x > 0; --x)
        add(float(x), 12.0f);
    for (int32_t y = 12; y > 0; --y)
        add(0.0f, float(y));
    ASSERT_EQ(o.reference.size(), 64u);
    std::vector<uint32_t> order;
    for (uint32_t s = 1; s <= 51; ++s)
        if (s != 19 && s != 20 && s != 32)
            order.push_back(s);
    // Detail 0.25: target 48, 47 left; 0.5: target 32, 31 left; 0.6: target
    // 25, 24 left.
    for (const auto& [detail, gone] : {std::pair{0.25f, 17u}, std::pair{0.5f, 33u}, std::pair{0.6f, 40u}})
    {
        o.Simplify(detail, true);
        std::vector<uint32_t> kept;
        for (uint32_t s = 0; s < 64; ++s)
            if (std::find(order.begin(), order.begin() + gone, s) == order.begin() + gone)
                kept.push_back(s);
        ASSERT_EQ(o.points.size(), kept.size()) << detail;
        for (uint32_t k = 0; k < kept.size(); ++k)
        {
            EXPECT_EQ(o.points[k].x, o.reference[kept[k]].x) << detail << " point " << k;
            EXPECT_EQ(o.points[k].y, o.reference[kept[k]].y) << detail << " point " << k;
        }
    }
}

TEST_F(SpriteOutlineTest, ClippingKeepsThePointsInsideAndCrossesWhereTheOutlineLeavesAndEnters)
{
    // Clipped to 0..10 on both axes. Each point's error is its index: a
    // crossing carries the fields of the point before it, so the errors
    // show which pair each crossing came from, also across the end of the
    // outline.
    struct Case
    {
        const char* name;
        std::vector<Vector2f> in;
        std::vector<Vector2f> out;
        std::vector<float> errors;
    };
    const Case cases[] = {
        {"first point outside", {{-2, 0}, {6, 0}, {6, 8}}, {{0, 2}, {0, 0}, {6, 0}, {6, 8}}, {2, 0, 1, 2}},
        {"last point outside", {{6, 0}, {6, 8}, {-2, 0}}, {{0, 0}, {6, 0}, {6, 8}, {0, 2}}, {2, 0, 1, 1}},
        {"every point outside", {{-3, 1}, {-1, 1}, {-2, 4}}, {}, {}},
        {"every other point outside",
         {{2, 2}, {-2, 4}, {2, 6}, {-2, 8}},
         {{0, 5}, {2, 2}, {0, 3}, {0, 5}, {2, 6}, {0, 7}},
         {3, 0, 0, 1, 2, 2}},
        {"out on two sides", {{2, 2}, {12, 2}, {12, 12}, {2, 12}}, {{2, 10}, {2, 2}, {10, 2}, {10, 10}}, {3, 0, 0, 0}},
        {"every point inside", {{1, 1}, {9, 1}, {5, 9}}, {{1, 1}, {9, 1}, {5, 9}}, {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        SpriteOutline o;
        for (uint32_t i = 0; i < c.in.size(); ++i)
        {
            OutlinePoint p;
            p.x = c.in[i].x;
            p.y = c.in[i].y;
            p.error = float(i);
            o.points.push_back(p);
        }
        o.minX = o.minY = 0.0f;
        o.maxX = o.maxY = 10.0f;
        o.ClipToBounds();
        ASSERT_EQ(o.points.size(), c.out.size()) << c.name;
        for (uint32_t k = 0; k < c.out.size(); ++k)
        {
            EXPECT_EQ(o.points[k].x, c.out[k].x) << c.name << " point " << k;
            EXPECT_EQ(o.points[k].y, c.out[k].y) << c.name << " point " << k;
            EXPECT_EQ(o.points[k].error, c.errors[k]) << c.name << " point " << k;
        }
    }
}

namespace
{
// Whether edges a-b and c-d cross at a point inside both (touching and
// overlapping do not count).
bool ProperlyCross(const OutlinePoint& a, const OutlinePoint& b, const OutlinePoint& c, const OutlinePoint& d)
{
    auto side = [](const OutlinePoint& p, const OutlinePoint& q, const OutlinePoint& r)
    {
        const double v = (double(q.x) - p.x) * (double(r.y) - p.y) - (double(q.y) - p.y) * (double(r.x) - p.x);
        return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0);
    };
    const int s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
    return s1 * s2 < 0 && s3 * s4 < 0;
}

// The pairs of edges of a closed outline that properly cross.
int32_t SelfCrossings(const dynamic_array<OutlinePoint>& points)
{
    const uint32_t m = points.size();
    int32_t crossings = 0;
    for (uint32_t i = 0; i < m; ++i)
        for (uint32_t j = i + 2; j < m; ++j)
            if (!(i == 0 && j == m - 1) &&
                ProperlyCross(points[i], points[(i + 1) % m], points[j], points[(j + 1) % m]))
                ++crossings;
    return crossings;
}
} // namespace

TEST_F(SpriteOutlineTest, LongOutlinesSimplifyWithoutCrossingThemselves)
{
    // A ring with 80 square teeth on its rim: an outer outline of over 600
    // corners, many blocks of edges for the crossing test, and a wavy hole.
    const int32_t size = 300;
    auto solid = [](int32_t x, int32_t y)
    {
        const float dx = x + 0.5f - 150.0f, dy = y + 0.5f - 150.0f;
        const float r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
        return r < (std::sin(a * 160.0f) > 0.0f ? 136.0f : 128.0f) && r > 50.0f + 8.0f * std::sin(a * 7.0f);
    };
    const auto ring = Pixels(size, size, solid);
    for (float detail : {1.0f, 0.6f, 0.3f, 0.0f})
    {
        // Without extrusion, which would fill the gaps between the teeth,
        // and outset, which would make their sides cross.
        generator.GenerateSpriteOutline(ring.data(), size, size, detail, 0, true, 0, 0.0f, true);
        const auto& outlines = generator.GetOutlines();
        ASSERT_EQ(outlines.size(), 2u);
        ASSERT_GT(outlines[0].reference.size(), 600u);
        for (const SpriteOutline& o : outlines)
        {
            // Towards the target, never past one below it (the last
            // removal is taken before the count is looked at).
            const uint32_t n = o.reference.size();
            const uint32_t target = std::max<uint32_t>(uint32_t((1.0f - detail) * float(n)), 5);
            EXPECT_GE(o.points.size(), target - 1) << detail;
            EXPECT_LT(o.points.size(), n) << detail;
            const uint32_t m = o.points.size();
            int32_t crossings = 0;
            for (uint32_t i = 0; i < m; ++i)
                for (uint32_t j = i + 2; j < m; ++j)
                    if (!(i == 0 && j == m - 1) &&
                        ProperlyCross(o.points[i], o.points[(i + 1) % m], o.points[j], o.points[(j + 1) % m]))
                        ++crossings;
            EXPECT_EQ(crossings, 0) << "detail " << detail << ", "
                                    << (o.kind == SpriteOutline::kHole ? "hole" : "outer");
        }
        // Every opaque pixel stays inside the outer outline and outside the
        // hole.
        for (int32_t y = 0; y < size; y += 3)
            for (int32_t x = 0; x < size; x += 3)
                if (solid(x, y))
                {
                    EXPECT_TRUE(Inside(outlines[0].points, x + 0.5f, y + 0.5f)) << x << "," << y << " d " << detail;
                    EXPECT_FALSE(Inside(outlines[1].points, x + 0.5f, y + 0.5f)) << x << "," << y << " d " << detail;
                }
    }
}

TEST_F(SpriteOutlineTest, SpiralsFarFromTheOriginSimplifyWithoutCrossingThemselves)
{
    // Caller-supplied spiral bands of three turns: simplified far below the
    // few points a band can keep without cutting across its other turns,
    // most removals must be refused by the crossing test. Far from the
    // origin the test's rounding grows; the blocks of edges it passes over
    // must still hold none that it would find crossing.
    struct Case
    {
        uint32_t pointsPerSide;
        float offset;
    };
    for (const Case c : {Case{80, 0.0f}, Case{80, 4096.0f}, Case{80, -65536.0f}, Case{1000, 65536.0f}})
    {
        SpriteOutline outline;
        auto add = [&](float angle, float radius)
        {
            OutlinePoint p;
            p.x = radius * std::cos(angle) + c.offset;
            p.y = radius * std::sin(angle) + c.offset * 0.5f;
            outline.reference.push_back(p);
        };
        const float turns = 3.0f * 6.2831853f;
        for (uint32_t i = 0; i < c.pointsPerSide; ++i)
        {
            const float angle = turns * float(i) / float(c.pointsPerSide - 1);
            add(angle, 10.0f + 4.0f * angle + 1.5f);
        }
        for (uint32_t i = c.pointsPerSide; i-- > 0;)
        {
            const float angle = turns * float(i) / float(c.pointsPerSide - 1);
            add(angle, 10.0f + 4.0f * angle - 1.5f);
        }
        for (float detail : {0.5f, 0.9f, 1.0f})
        {
            outline.Simplify(detail, true);
            const uint32_t m = outline.points.size();
            ASSERT_GE(m, 4u);
            ASSERT_LT(m, outline.reference.size());
            int32_t crossings = 0;
            for (uint32_t i = 0; i < m; ++i)
                for (uint32_t j = i + 2; j < m; ++j)
                    if (!(i == 0 && j == m - 1) && ProperlyCross(outline.points[i], outline.points[(i + 1) % m],
                                                                 outline.points[j], outline.points[(j + 1) % m]))
                        ++crossings;
            EXPECT_EQ(crossings, 0) << 2 * c.pointsPerSide << " points at " << c.offset << ", detail " << detail;
        }
    }
}

TEST_F(SpriteOutlineTest, ASpikeEndingAHairPastARemovalsSegmentRefusesTheRemoval)
{
    // The removal of the low bump on the top side would join its neighbours
    // by a segment that a thin spike from the bottom crosses, its tip one
    // float above the segment's line. The spike's block of edges reaches
    // far below the line, so the centre of its box rounds a little lower
    // than exact: without the rounding margin the box would look wholly
    // below the line and the crossing would go unseen.
    const float top = 0x1.800006p+3f, tip = 0x1.800008p+3f;
    const float points[][2] = {{0, top},   {1, top + 0.0001f}, {2, top},    {30, top},   {30, -100},  {25, -95},
                               {20, -100}, {15, -95},          {10, -100},  {1.5f, -95}, {1, tip},    {0.5f, -95},
                               {-8, -100}, {-13, -95},         {-18, -100}, {-23, -95},  {-28, -100}, {-30, top}};
    SpriteOutline outline;
    for (const auto& xy : points)
    {
        OutlinePoint p;
        p.x = xy[0];
        p.y = xy[1];
        outline.reference.push_back(p);
    }
    // Detail 0 takes one removal, which must not be the bump's.
    outline.Simplify(0.0f, true);
    ASSERT_EQ(outline.points.size(), outline.reference.size() - 1);
    EXPECT_EQ(SelfCrossings(outline.points), 0);
}

TEST_F(SpriteOutlineTest, OneRemovalTakesThePointThatCostsNothingWhereverItSits)
{
    // A convex polygon of m corners with one more point halfway up its
    // rightmost edge: at detail 0 one point goes, the one on the edge,
    // whichever slot holds it (the first pricing reads each point's
    // neighbours across the end of the slots) and however many points there
    // are (the pricing takes them several at a time).
    for (uint32_t m = 4; m <= 19; ++m)
        for (uint32_t at = 0; at <= m; ++at)
        {
            const float half = 3.14159265f / float(m);
            std::vector<OutlinePoint> polygon;
            for (uint32_t k = 0; k < m; ++k)
            {
                OutlinePoint p;
                p.x = 10.0f * std::cos(half * float(2 * k + 1) - 2.0f * half);
                p.y = 10.0f * std::sin(half * float(2 * k + 1) - 2.0f * half);
                polygon.push_back(p);
            }
            // The edge from corner 0 to corner 1 runs straight up.
            polygon[0].x = polygon[1].x;
            polygon[0].y = -polygon[1].y;
            OutlinePoint middle;
            middle.x = polygon[1].x;
            middle.y = 0.0f;
            std::vector<OutlinePoint> ring = polygon;
            ring.insert(ring.begin() + 1, middle);
            std::rotate(ring.begin(), ring.begin() + (1 + m + 1 - at) % (m + 1), ring.end());
            ASSERT_EQ(ring[at].y, 0.0f);

            SpriteOutline outline;
            for (const OutlinePoint& p : ring)
                outline.reference.push_back(p);
            outline.Simplify(0.0f, true);
            ASSERT_EQ(outline.points.size(), m) << m << " corners, the middle at " << at;
            for (uint32_t k = 0; k < m; ++k)
            {
                const OutlinePoint& kept = ring[k < at ? k : k + 1];
                EXPECT_EQ(outline.points[k].x, kept.x) << m << " corners, the middle at " << at << ", point " << k;
                EXPECT_EQ(outline.points[k].y, kept.y) << m << " corners, the middle at " << at << ", point " << k;
            }
        }
}

TEST_F(SpriteOutlineTest, TessellationOfAnAnnulusCoversOuterMinusHole)
{
    const auto ring = Pixels(20, 20, [](int32_t x, int32_t y) { return !(x >= 3 && x < 17 && y >= 3 && y < 17); });
    const auto& outlines = Generate(ring, 20, 20, -1.0f);
    ASSERT_EQ(outlines.size(), 2u);
    const double expected = SignedArea(outlines[0].points) + SignedArea(outlines[1].points);

    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    generator.TessellateSpriteOutline(vertices, indices, true);
    ASSERT_GT(indices.size(), 0u);
    ASSERT_EQ(indices.size() % 3, 0u);
    double sum = 0.0;
    for (uint32_t t = 0; t < indices.size(); t += 3)
    {
        const Vector2f& a = vertices[indices[t]];
        const Vector2f& b = vertices[indices[t + 1]];
        const Vector2f& c = vertices[indices[t + 2]];
        const double area =
            0.5 * ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x));
        EXPECT_GT(area, 0.0) << "triangle " << t / 3;
        sum += area;
    }
    EXPECT_NEAR(sum, expected, 1e-3);
    // Corners shared between triangles are one vertex: no two are equal.
    for (uint32_t i = 0; i < vertices.size(); ++i)
        for (uint32_t j = i + 1; j < vertices.size(); ++j)
            EXPECT_FALSE(vertices[i] == vertices[j]);
    EXPECT_LT(vertices.size(), indices.size());

    // Without a tessellator installed the result is empty.
    SetTessellatorHooks(nullptr);
    generator.TessellateSpriteOutline(vertices, indices, true);
    EXPECT_EQ(vertices.size(), 0u);
    EXPECT_EQ(indices.size(), 0u);
}

namespace
{
// A tessellator handing out one more distinct vertex than 16-bit indices reach.
constexpr int32_t kHugeTriangles = 65536 / 3 + 1;
std::vector<float> s_HugeVertices;
std::vector<int32_t> s_HugeElements;
void* HugeCreate()
{
    s_HugeVertices.clear();
    s_HugeElements.clear();
    for (int32_t i = 0; i < kHugeTriangles * 3; ++i)
    {
        s_HugeVertices.push_back(float(i));
        s_HugeVertices.push_back(float(i % 3));
        s_HugeElements.push_back(i);
    }
    return &s_HugeVertices;
}
void HugeAdd(void*, const float*, int32_t) {}
bool HugeRun(void*)
{
    return true;
}
const float* HugeVertices(void*, int32_t& n)
{
    n = int32_t(s_HugeVertices.size() / 2);
    return s_HugeVertices.data();
}
const int32_t* HugeElements(void*, int32_t& n)
{
    n = int32_t(s_HugeElements.size() / 3);
    return s_HugeElements.data();
}
void HugeDelete(void*) {}
const TessellatorHooks kHugeHooks = {&HugeCreate, &HugeAdd, &HugeRun, &HugeVertices, &HugeElements, &HugeDelete};
} // namespace

TEST_F(SpriteOutlineTest, TessellationBeyond16BitIndicesGivesAnEmptyMeshAndAnError)
{
    const auto pixels = Pixels(8, 8, [](int32_t, int32_t) { return true; });
    Generate(pixels, 8, 8, -1.0f);
    SetTessellatorHooks(&kHugeHooks);
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    LogCapture log;
    generator.TessellateSpriteOutline(vertices, indices, false);
    EXPECT_EQ(vertices.size(), 0u);
    EXPECT_EQ(indices.size(), 0u);
    EXPECT_EQ(log.Count("needs more than 65536 vertices"), 1);
}

namespace
{
// A tessellator handing out fixed vertices and elements.
std::vector<float> s_FixedVertices;
std::vector<int32_t> s_FixedElements;
void* FixedCreate()
{
    return &s_FixedVertices;
}
const float* FixedVertices(void*, int32_t& n)
{
    n = int32_t(s_FixedVertices.size() / 2);
    return s_FixedVertices.data();
}
const int32_t* FixedElements(void*, int32_t& n)
{
    n = int32_t(s_FixedElements.size() / 3);
    return s_FixedElements.data();
}
const TessellatorHooks kFixedHooks = {&FixedCreate, &HugeAdd, &HugeRun, &FixedVertices, &FixedElements, &HugeDelete};
} // namespace

// Vertices within 0.00001 in x and y are one, the first of them, also on
// either side of a cell border (x = 1/128 is one) and at coordinates too
// large for float cells; sources out of range are skipped.
TEST_F(SpriteOutlineTest, TessellationMergesCloseVerticesAcrossCellBorders)
{
    const auto pixels = Pixels(8, 8, [](int32_t, int32_t) { return true; });
    Generate(pixels, 8, 8, -1.0f);
    const float border = 1.0f / 128.0f;
    const float far = 70000.0f, farNext = std::nextafter(70000.0f, 1e6f);
    // 1 goes to 0 from the other side of the border, 2 is too far from 0,
    // 4 goes to 3, 5 is the next float.
    const Vector2f fixed[] = {
        {border, 2.0f}, {border - 0.000008f, 2.000005f}, {border + 0.00002f, 2.0f}, {far, 5.0f}, {far, 5.0f},
        {farNext, 5.0f}};
    s_FixedVertices.clear();
    for (const Vector2f& v : fixed)
        s_FixedVertices.insert(s_FixedVertices.end(), {v.x, v.y});
    s_FixedElements = {0, 1, 2, 3, 4, 5, 2, 7, 1, 0, -1, 4};
    SetTessellatorHooks(&kFixedHooks);
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    generator.TessellateSpriteOutline(vertices, indices, false);
    const std::vector<uint16_t> expectedIndices = {0, 0, 1, 2, 2, 3, 1, 0, 0};
    ASSERT_EQ(indices.size(), expectedIndices.size());
    for (uint32_t i = 0; i < indices.size(); ++i)
        EXPECT_EQ(indices[i], expectedIndices[i]) << i;
    const std::vector<Vector2f> expectedVertices = {
        {border, 2.0f}, {border + 0.00002f, 2.0f}, {far, 5.0f}, {farNext, 5.0f}};
    ASSERT_EQ(vertices.size(), expectedVertices.size());
    for (uint32_t i = 0; i < vertices.size(); ++i)
        EXPECT_TRUE(vertices[i] == expectedVertices[i]) << i;
}

TEST(RemoveCollinearPoints, DropsPointsOnTheirNeighboursSegmentIncludingTheEnds)
{
    const float kAbove = std::nextafter(0.0001f, 1.0f);
    struct Case
    {
        std::vector<Vector2f> in, out;
    };
    const Case cases[] = {
        {{{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
        // The first point lies between the last and the second.
        {{{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, {{2, 0}, {2, 2}, {0, 2}, {0, 0}}},
        // The last point lies between the one before it and the first.
        {{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 1}}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
        {{{0, 0}, {1, 0.00005f}, {2, 0}, {1, 1}}, {{0, 0}, {2, 0}, {1, 1}}},
        {{{0, 0}, {1, 0.001f}, {2, 0}, {1, 1}}, {{0, 0}, {1, 0.001f}, {2, 0}, {1, 1}}},
        // Longer outlines, each point off its neighbours' midpoint (so the
        // distance is exact): 0.0001 off goes, the next float above stays,
        // also right after a point has gone.
        {{{0, 0}, {1, 0.0001f}, {2, 0}, {3, kAbove}, {6, 0}, {6, 5}, {0, 5}},
         {{0, 0}, {3, kAbove}, {6, 0}, {6, 5}, {0, 5}}},
        {{{0, 0}, {1, kAbove}, {2, 0}, {2, 5}, {0, 5}, {0, 4}, {0, 3}}, {{0, 0}, {1, kAbove}, {2, 0}, {2, 5}, {0, 5}}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<Vector2f> points;
        for (const Vector2f& p : c.in)
            points.push_back(p);
        RemoveCollinearPoints(points);
        ASSERT_EQ(points.size(), c.out.size());
        for (uint32_t i = 0; i < points.size(); ++i)
            EXPECT_TRUE(points[i] == c.out[i]) << i;
    }
}

TEST_F(SpriteOutlineTest, WithoutTheSimplifyFlagTheFarthestReferencePointsAreKeptInOrder)
{
    const int32_t size = 48;
    const auto disc = Pixels(size, size,
                             [](int32_t x, int32_t y)
                             {
                                 const float dx = x + 0.5f - 24.0f, dy = y + 0.5f - 24.0f;
                                 return dx * dx + dy * dy <= 18.0f * 18.0f;
                             });
    for (float detail : {0.5f, 0.9f, 1.0f})
    {
        generator.GenerateSpriteOutline(disc.data(), size, size, detail, 0, true, 1, 1.0f, false);
        ASSERT_EQ(generator.GetOutlines().size(), 1u);
        const SpriteOutline& o = generator.GetOutlines()[0];
        const uint32_t n = o.reference.size();
        ASSERT_GE(n, 8u);
        const uint32_t target = std::max<uint32_t>(uint32_t((1.0f - detail) * float(n)), 4);
        EXPECT_EQ(o.points.size(), target) << detail;
        // Every kept point is a reference point (rounded), in reference order.
        uint32_t from = 0;
        for (const OutlinePoint& p : o.points)
        {
            while (from < n &&
                   (std::floor(o.reference[from].x + 0.5f) != p.x || std::floor(o.reference[from].y + 0.5f) != p.y))
                ++from;
            EXPECT_LT(from, n) << "point " << p.x << "," << p.y << " detail " << detail;
            ++from;
        }
        EXPECT_GT(SignedArea(o.points), 0.0);
    }
}

namespace
{
// The winding number of the closed outline around (x, y).
int32_t Winding(const dynamic_array<OutlinePoint>& points, float x, float y)
{
    int32_t winding = 0;
    for (uint32_t i = 0; i < points.size(); ++i)
    {
        const OutlinePoint& a = points[i];
        const OutlinePoint& b = points[(i + 1) % points.size()];
        const float side = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
        if (a.y <= y && b.y > y && side > 0.0f)
            ++winding;
        else if (a.y > y && b.y <= y && side < 0.0f)
            --winding;
    }
    return winding;
}
} // namespace

// Random specks and bars of at least 2 × 2 pixels across the ends of the
// grid's 64-bit words and along the block's rim: traced without growth,
// outset or simplification, the outer outlines (counter-clockwise) and holes
// (clockwise) wind once around every opaque pixel's centre and never more
// than once around any point (a neighbour read wrongly at a rim or a word end
// would leave a pixel out or trace a contour across another).
TEST_F(SpriteOutlineTest, TracedOutlinesWindOnceAroundEveryOpaquePixelAlongTheRimAndAcrossWords)
{
    const int32_t sizes[][2] = {{2, 2}, {3, 7}, {63, 9}, {64, 6}, {65, 8}, {130, 7}};
    std::mt19937 rng(11);
    for (const auto& size : sizes)
    {
        const int32_t w = size[0], h = size[1];
        std::vector<uint8_t> solid(size_t(w) * h, 0);
        for (int32_t k = 0; k < w * h / 6 + 1; ++k)
        {
            const int32_t bw = 2 + int32_t(rng() % 3), bh = 2 + int32_t(rng() % 3);
            const int32_t x0 = int32_t(rng() % uint32_t(std::max(w - bw + 1, 1)));
            const int32_t y0 = int32_t(rng() % uint32_t(std::max(h - bh + 1, 1)));
            for (int32_t y = y0; y < std::min(y0 + bh, h); ++y)
                for (int32_t x = x0; x < std::min(x0 + bw, w); ++x)
                    solid[size_t(y) * w + x] = 1;
        }
        const auto pixels = Pixels(w, h, [&](int32_t x, int32_t y) { return solid[size_t(y) * w + x] != 0; });
        generator.GenerateSpriteOutline(pixels.data(), w, h, 0.0f, 0, true, 0, 0.0f, false);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
            {
                int32_t winding = 0;
                for (const SpriteOutline& o : generator.GetOutlines())
                    winding += Winding(o.points, x + 0.5f, y + 0.5f);
                if (solid[size_t(y) * w + x])
                    ASSERT_EQ(winding, 1) << w << "x" << h << " pixel " << x << "," << y;
                else
                    ASSERT_TRUE(winding == 0 || winding == 1) << w << "x" << h << " pixel " << x << "," << y;
            }
    }
}

// Nested square frames, each with a hole, placed across the ends of the
// grid's words: the erasing of each traced contour leaves exactly what lies
// inside it to be traced next, so the outlines come outer, hole, outer, hole,
// outer, each with the area of the rectangle of vertices it runs around (a
// hole one vertex inside its frame's pixels).
TEST_F(SpriteOutlineTest, ErasingEachContourLeavesTheNextOneInsideIt)
{
    struct Rect
    {
        int32_t x0, y0, x1, y1; // pixels x0..x1 − 1, y0..y1 − 1
    };
    // Frames of 4 pixels around holes, and a solid bar in the innermost hole.
    const Rect solidRects[] = {{0, 0, 50, 36}, {10, 10, 40, 26}, {20, 16, 30, 20}};
    const Rect holeRects[] = {{4, 4, 46, 32}, {14, 14, 36, 22}};
    for (const int32_t offset : {0, 20, 40, 60, 100, 140})
    {
        const int32_t w = 200, h = 40, y0 = 2;
        auto inside = [&](const Rect& r, int32_t x, int32_t y)
        { return x >= r.x0 + offset && x < r.x1 + offset && y >= r.y0 + y0 && y < r.y1 + y0; };
        const auto pixels = Pixels(w, h,
                                   [&](int32_t x, int32_t y)
                                   {
                                       int32_t depth = 0;
                                       for (const Rect& r : solidRects)
                                           depth += inside(r, x, y);
                                       for (const Rect& r : holeRects)
                                           depth -= inside(r, x, y);
                                       return depth == 1;
                                   });
        generator.GenerateSpriteOutline(pixels.data(), w, h, 0.0f, 0, true, 0, 0.0f, false);
        const auto& outlines = generator.GetOutlines();
        const float expected[] = {50.0f * 36.0f, 40.0f * 26.0f, 30.0f * 16.0f, 20.0f * 6.0f, 10.0f * 4.0f};
        ASSERT_EQ(outlines.size(), 5u) << offset;
        for (uint32_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ(outlines[i].kind, i % 2 == 0 ? SpriteOutline::kOuter : SpriteOutline::kHole)
                << offset << " " << i;
            EXPECT_EQ(outlines[i].area, expected[i]) << offset << " " << i;
        }
    }
}

// A comb's outline runs far longer than the room a trace starts with, and a
// ring's hole is traced the other way round and reversed: every tooth tip and
// every corner of the hole is kept, once (besides the start, which always
// is, every kept point being on the rim).
TEST_F(SpriteOutlineTest, LongAndReversedContoursKeepEveryCorner)
{
    const int32_t w = 64, h = 40;
    const std::vector<uint8_t> comb =
        Pixels(w, h, [](int32_t x, int32_t y) { return y < 5 || (x % 3 == 0 && y < 35); });
    generator.GenerateSpriteOutline(comb.data(), w, h, 0.0f, 0, true, 0, 0.0f, true);
    ASSERT_EQ(generator.GetOutlines().size(), 1u);
    const dynamic_array<OutlinePoint>& reference = generator.GetOutlines()[0].reference;
    // Teeth a pixel wide, two apart (a pixel's gap closes between corners).
    for (int32_t x = 0; x < w; x += 3)
        for (const int32_t corner : {x, x + 1})
            EXPECT_EQ(std::count_if(reference.begin(), reference.end(),
                                    [&](const OutlinePoint& p) { return p.x == float(corner) && p.y == 35.0f; }),
                      1)
                << corner;

    const std::vector<uint8_t> ring =
        Pixels(20, 20, [](int32_t x, int32_t y) { return !(x >= 5 && x < 15 && y >= 4 && y < 12); });
    generator.GenerateSpriteOutline(ring.data(), 20, 20, 0.0f, 0, true, 0, 0.0f, true);
    ASSERT_EQ(generator.GetOutlines().size(), 2u);
    const SpriteOutline& hole = generator.GetOutlines()[1];
    ASSERT_EQ(hole.kind, SpriteOutline::kHole);
    EXPECT_LT(SignedArea(hole.reference), 0.0);
    ASSERT_LE(hole.reference.size(), 5u);
    for (const OutlinePoint& p : hole.reference)
        EXPECT_TRUE((p.x == 6.0f || p.x == 14.0f || p.y == 5.0f || p.y == 11.0f) && p.x >= 6.0f && p.x <= 14.0f &&
                    p.y >= 5.0f && p.y <= 11.0f);
    // The vertices clear of every solid pixel.
    for (const auto& corner :
         {std::pair(6.0f, 5.0f), std::pair(14.0f, 5.0f), std::pair(14.0f, 11.0f), std::pair(6.0f, 11.0f)})
        EXPECT_EQ(std::count_if(hole.reference.begin(), hole.reference.end(),
                                [&](const OutlinePoint& p) { return p.x == corner.first && p.y == corner.second; }),
                  1);
}

// Blocks of 2 × 2 pixels at the first cell, at the ends of rows, in the
// middle of wide rows and at the very last cell: each is found, in the row
// order of its lower-left vertex, as an outline of area 4 bounded by it.
TEST_F(SpriteOutlineTest, ContourSearchFindsEveryBlockInRowOrderToTheLastCell)
{
    for (const int32_t w : {6, 63, 64, 65, 300})
    {
        const int32_t h = 12;
        std::vector<std::pair<int32_t, int32_t>> blocks = {{0, 0}, {w - 2, 3}, {0, 6}, {w - 2, h - 2}};
        if (w >= 20)
            blocks.push_back({w / 2, 6});
        std::sort(blocks.begin(), blocks.end(),
                  [](const auto& a, const auto& b)
                  { return a.second != b.second ? a.second < b.second : a.first < b.first; });
        const auto pixels = Pixels(w, h,
                                   [&](int32_t x, int32_t y)
                                   {
                                       for (const auto& b : blocks)
                                           if (x >= b.first && x < b.first + 2 && y >= b.second && y < b.second + 2)
                                               return true;
                                       return false;
                                   });
        generator.GenerateSpriteOutline(pixels.data(), w, h, 0.0f, 0, true, 0, 0.0f, false);
        const auto& outlines = generator.GetOutlines();
        ASSERT_EQ(outlines.size(), blocks.size()) << w;
        for (uint32_t i = 0; i < blocks.size(); ++i)
        {
            EXPECT_EQ(outlines[i].area, 4.0f) << w << " " << i;
            EXPECT_EQ(outlines[i].minX, float(blocks[i].first)) << w << " " << i;
            EXPECT_EQ(outlines[i].minY, float(blocks[i].second)) << w << " " << i;
            EXPECT_EQ(outlines[i].maxX, float(blocks[i].first + 2)) << w << " " << i;
            EXPECT_EQ(outlines[i].maxY, float(blocks[i].second + 2)) << w << " " << i;
        }
    }
}

// A traced staircase handed in directly: the corners are kept in order with
// the first point (always a break) in front, pushed out along their normals,
// and kept as the reference.
TEST(SpriteOutlineCorners, ReduceToCornersKeepsTheCornersInOrderFromTheStart)
{
    SpriteOutline outline;
    outline.SetBlockSize(8, 8);
    // A 4 × 3 rectangle counter-clockwise in unit steps from (2, 0).
    std::vector<std::pair<float, float>> path;
    for (int32_t x = 2; x < 4; ++x)
        path.emplace_back(float(x), 0.0f);
    for (int32_t y = 0; y < 3; ++y)
        path.emplace_back(4.0f, float(y));
    for (int32_t x = 4; x > 0; --x)
        path.emplace_back(float(x), 3.0f);
    for (int32_t y = 3; y > 0; --y)
        path.emplace_back(0.0f, float(y));
    for (int32_t x = 0; x < 2; ++x)
        path.emplace_back(float(x), 0.0f);
    for (const auto& p : path)
    {
        OutlinePoint& point = outline.points.emplace_back();
        point.x = p.first;
        point.y = p.second;
    }
    outline.ReduceToCorners(0.0f);
    const std::vector<std::pair<float, float>> corners = {{2, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}};
    ASSERT_EQ(outline.points.size(), corners.size());
    ASSERT_EQ(outline.reference.size(), corners.size());
    for (uint32_t i = 0; i < corners.size(); ++i)
    {
        EXPECT_EQ(std::pair(outline.points[i].x, outline.points[i].y), corners[i]) << i;
        EXPECT_EQ(outline.reference[i].x, outline.points[i].x) << i;
    }
    // The corner (4, 0) points out to the lower right, the start straight down.
    EXPECT_GT(outline.points[1].normalX, 0.5f);
    EXPECT_LT(outline.points[1].normalY, -0.5f);
    EXPECT_EQ(outline.points[0].normalX, 0.0f);
    EXPECT_EQ(outline.points[0].normalY, -1.0f);
    EXPECT_EQ(outline.maxX, 4.0f);
    EXPECT_EQ(outline.maxY, 3.0f);
}

// Polygons traced in unit steps along their sides (straight and diagonal),
// with even and odd numbers of steps: exactly their corners are kept, in
// order from the first, however the steps fall into the runs of directions
// (a side turning by 45° joins the run before it).
TEST(SpriteOutlineCorners, ReduceToCornersKeepsExactlyThePolygonsCorners)
{
    const std::vector<std::vector<std::pair<float, float>>> polygons = {
        {{0, 0}, {3, 0}, {3, 3}},                 // 9 steps
        {{0, 0}, {4, 0}, {4, 4}},                 // 12 steps
        {{0, 0}, {4, 0}, {4, 2}, {3, 3}, {0, 3}}, // 13 steps
        {{2, 0}, {5, 3}, {2, 6}, {0, 4}, {0, 2}}, // 14 steps, all turns of 90° or 45°
    };
    for (const auto& corners : polygons)
    {
        SpriteOutline outline;
        outline.SetBlockSize(8, 8);
        for (size_t c = 0; c < corners.size(); ++c)
        {
            float x = corners[c].first, y = corners[c].second;
            const auto& next = corners[(c + 1) % corners.size()];
            while (x != next.first || y != next.second)
            {
                OutlinePoint& point = outline.points.emplace_back();
                point.x = x;
                point.y = y;
                x += float((next.first > x) - (next.first < x));
                y += float((next.second > y) - (next.second < y));
            }
        }
        outline.ReduceToCorners(0.0f);
        ASSERT_EQ(outline.points.size(), corners.size()) << corners.size();
        for (size_t c = 0; c < corners.size(); ++c)
            EXPECT_EQ(std::pair(outline.points[c].x, outline.points[c].y), corners[c]) << c;
    }
}
