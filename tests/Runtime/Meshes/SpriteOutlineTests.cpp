#include "Runtime/Meshes/SpriteOutline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "Kits/Tess2/Tess2.h"
#include "Runtime/Meshes/TessellatorHooks.h"
#include "tests/Support/LogCapture.h"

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

void* KitCreate()
{
    return Tess2Create();
}
void KitAdd(void* t, const float* xy, int32_t n)
{
    Tess2AddContour(static_cast<Tess2Tessellator*>(t), xy, n);
}
bool KitRun(void* t)
{
    return Tess2Tessellate(static_cast<Tess2Tessellator*>(t));
}
const float* KitVertices(void* t, int32_t& n)
{
    return Tess2GetVertices(static_cast<Tess2Tessellator*>(t), n);
}
const int32_t* KitElements(void* t, int32_t& n)
{
    return Tess2GetElements(static_cast<Tess2Tessellator*>(t), n);
}
void KitDelete(void* t)
{
    Tess2Delete(static_cast<Tess2Tessellator*>(t));
}
const TessellatorHooks kKitHooks = {&KitCreate, &KitAdd, &KitRun, &KitVertices, &KitElements, &KitDelete};

class SpriteOutlineTest : public ::testing::Test
{
protected:
    void SetUp() override { SetTessellatorHooks(&kKitHooks); }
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
// one counts every cell width + height away); the copy is equal, the bits
// past the width are clear, and so are the rows below and above.
TEST(OutlineGrid, CornersOfTheGrownCellsAcrossWordBorders)
{
    std::mt19937 rng(7);
    for (int32_t w : {1, 2, 63, 64, 65, 127, 128, 129})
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
                    OutlineGrid corners, twin;
                    corners.BuildCornersFromAlpha(pixels.data(), w, h, tolerance, extrude, twin);
                    ASSERT_EQ(corners.GetWidth(), w + 1);
                    ASSERT_EQ(corners.GetHeight(), h + 1);
                    ASSERT_EQ(twin.GetWidth(), w + 1);
                    ASSERT_EQ(twin.GetHeight(), h + 1);
                    auto corner = [&](int32_t x, int32_t y)
                    { return grown(x - 1, y - 1) || grown(x, y - 1) || grown(x - 1, y) || grown(x, y); };
                    for (int32_t y = 0; y <= h; ++y)
                    {
                        for (int32_t x = 0; x <= w; ++x)
                        {
                            ASSERT_EQ(corners.Get(x, y), corner(x, y))
                                << "w " << w << " h " << h << " extrude " << extrude << " at " << x << "," << y;
                            ASSERT_EQ(twin.Get(x, y), corner(x, y));
                            // Rows −1 and h + 1 read clear, and so does every
                            // cell past the ends of a row.
                            uint32_t expected = 0;
                            for (int32_t dy = -1; dy <= 1; ++dy)
                                for (int32_t dx = -1; dx <= 1; ++dx)
                                    if (corners.Contains(x + dx, y + dy) && corner(x + dx, y + dy))
                                        expected |= 1u << ((dy + 1) * 3 + dx + 1);
                            ASSERT_EQ(corners.GetNeighbourWindows(x, y), expected) << x << "," << y;
                        }
                        EXPECT_FALSE(corners.Get(w + 1, y));
                    }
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
} // namespace

TEST_F(SpriteOutlineTest, LongOutlinesSimplifyWithoutCrossingThemselves)
{
    // A ring with 80 square teeth on its rim: an outer outline of far more
    // corners than the crossing test reads at once, and a wavy hole.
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
            EXPECT_EQ(crossings, 0) << "detail " << detail << ", " << (o.kind == SpriteOutline::kHole ? "hole" : "outer");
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
