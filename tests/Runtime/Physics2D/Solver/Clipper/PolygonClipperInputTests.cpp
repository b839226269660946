/*
 * Tests the input side of the polygon clipper, from adding paths to the ordered local minima a
 * sweep starts from, together with the integer geometry helpers. Paths enter through AddPolygon or
 * AddPolygons, which clean or refuse them and link the accepted ones into rings of ClipEdge; a
 * LocalMinimum points into its ring through its left and right bounds. A minimum lies where y is
 * largest, so the sweep order runs from large y to small. Reset comes after the adding, since it
 * sorts the minima and prepares their bounds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "Runtime/Physics2D/Solver/Clipper/PolygonClipperBase.h"

namespace orvex
{
namespace
{
// The vertices of the ring that a minimum's bounds belong to, sorted.
std::vector<std::pair<int64_t, int64_t>> RingPoints(const LocalMinimum& minimum)
{
    // A minimum of an open path can lack one bound. Either one will do, since both are edges of
    // the same ring.
    const ClipEdge* start = minimum.leftBound ? minimum.leftBound : minimum.rightBound;
    std::vector<std::pair<int64_t, int64_t>> points;
    const ClipEdge* e = start;
    // The cap of 64 points ends the walk if the links never lead back to the start, so a broken
    // ring fails the comparison instead of hanging the test.
    do
    {
        points.emplace_back(e->current.x, e->current.y);
        e = e->next;
    } while (e != start && points.size() < 64);
    std::sort(points.begin(), points.end());
    return points;
}

using Points = std::vector<std::pair<int64_t, int64_t>>;

// Keeping collinear points saves one that lies within a side, such as (5, 0) between (0, 0) and
// (10, 0). It does not save a spike, where the path runs on to (15, 0) and straight back over
// itself.
TEST(PolygonClipperInput, ClosedPathsAreCleanedOrRefused)
{
    struct Case
    {
        const char* name;
        IntPolygon path;
        bool keepCollinear;
        bool accepted;
        Points ring; // expected vertices when accepted
    };
    // Listed in the sorted order RingPoints returns, x before y, not in path order.
    const Points square = {{0, 0}, {0, 10}, {10, 0}, {10, 10}};
    const std::vector<Case> cases = {
        {"triangle with its first point repeated",
         {{0, 0}, {10, 0}, {0, 10}, {0, 0}},
         false,
         true,
         {{0, 0}, {0, 10}, {10, 0}}},
        {"two distinct points", {{0, 0}, {10, 0}}, false, false, {}},
        {"three points, one repeated", {{0, 0}, {10, 0}, {10, 0}}, false, false, {}},
        {"one point repeated", {{3, 3}, {3, 3}, {3, 3}, {3, 3}}, false, false, {}},
        {"one horizontal line", {{0, 5}, {4, 5}, {9, 5}, {2, 5}}, false, false, {}},
        {"collinear points only", {{0, 0}, {5, 5}, {10, 10}}, false, false, {}},
        {"mid-side point dropped", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, false, true, square},
        {"mid-side point kept",
         {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}},
         true,
         true,
         {{0, 0}, {0, 10}, {5, 0}, {10, 0}, {10, 10}}},
        {"spike dropped", {{0, 0}, {10, 0}, {15, 0}, {10, 0}, {10, 10}, {0, 10}}, false, true, square},
        {"spike dropped with keep-collinear",
         {{0, 0}, {10, 0}, {15, 0}, {10, 0}, {10, 10}, {0, 10}},
         true,
         true,
         square},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PolygonClipperBase clipper;
        // Has to come before AddPolygon, because the cleaning takes place while the path is added.
        clipper.SetKeepCollinear(c.keepCollinear);
        EXPECT_EQ(clipper.AddPolygon(c.path, PolygonRole::Subject, true), c.accepted);
        if (!c.accepted)
        {
            EXPECT_TRUE(clipper.LocalMinima().empty());
            continue;
        }
        ASSERT_FALSE(clipper.LocalMinima().empty());
        EXPECT_EQ(RingPoints(clipper.LocalMinima()[0]), c.ring);
    }
}

// AddPolygons returns true if it took at least one path, so bad paths do not cost the good ones.
// Each square has a single minimum, at its largest y, 10.
TEST(PolygonClipperInput, RefusedPathsLeaveTheOthersOfTheCall)
{
    PolygonClipperBase clipper;
    const IntPolygons paths = {
        {{0, 0}, {10, 0}},                       // too short
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}},    // square: one minimum
        {{0, 0}, {10, 0}, {10, 0}},              // repeated point
        {{20, 0}, {30, 0}, {30, 10}, {20, 10}},  // second square
        {{0, int64_t(1) << 62}, {1, 0}, {0, 1}}, // coordinate too large
    };
    EXPECT_TRUE(clipper.AddPolygons(paths, PolygonRole::Clip, true));
    ASSERT_EQ(clipper.LocalMinima().size(), 2u);
    for (const LocalMinimum& m : clipper.LocalMinima())
    {
        EXPECT_EQ(m.y, 10);
        ASSERT_NE(m.leftBound, nullptr);
        ASSERT_NE(m.rightBound, nullptr);
        EXPECT_EQ(m.leftBound->role, PolygonRole::Clip);
        // The two bounds run opposite ways around the ring, so what one adds to the winding the
        // other takes away. Zero is ruled out below, as it belongs to open paths.
        EXPECT_EQ(m.leftBound->windingDelta, -m.rightBound->windingDelta);
        EXPECT_NE(m.leftBound->windingDelta, 0);
    }
    // The clipper still holds the two minima from above, so false speaks for this call alone.
    EXPECT_FALSE(clipper.AddPolygons({{{0, 0}, {1, 1}}}, PolygonRole::Subject, true));
}

// Up to 0x3FFFFFFF, differences stay below 2^31 and their products below 2^62, so 64-bit
// arithmetic is enough. Larger values raise the full-range flag, and from 2^62 on the path is
// refused. A refused path must leave the flag down.
TEST(PolygonClipperInput, CoordinateRanges)
{
    struct Case
    {
        int64_t x;
        bool accepted;
        bool fullRange;
    };
    const int64_t limit = int64_t(1) << 62;
    // The smallest int64 has no positive counterpart, so a range check through the absolute value
    // would misjudge it; hence its own row.
    const Case cases[] = {
        {0x3FFFFFFF, true, false}, {-0x3FFFFFFF, true, false}, {0x40000000, true, true},
        {-0x40000000, true, true}, {limit - 1, true, true},    {-(limit - 1), true, true},
        {limit, false, false},     {-limit, false, false},     {std::numeric_limits<int64_t>::min(), false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        PolygonClipperBase clipper;
        EXPECT_EQ(clipper.AddPolygon({{0, 0}, {c.x, 0}, {0, 7}}, PolygonRole::Subject, true), c.accepted);
        EXPECT_EQ(clipper.FullRange(), c.fullRange);
        clipper.Clear();
        EXPECT_FALSE(clipper.FullRange());
    }
}

TEST(PolygonClipperInput, OpenPaths)
{
    PolygonClipperBase clipper;
    ASSERT_TRUE(clipper.AddPolygon({{0, 0}, {4, 9}}, PolygonRole::Subject, false));
    ASSERT_EQ(clipper.LocalMinima().size(), 1u);
    const LocalMinimum& segment = clipper.LocalMinima()[0];
    // Each comparison counts as 0 or 1, so a sum of 1 means that exactly one bound is missing.
    EXPECT_EQ((segment.leftBound == nullptr) + (segment.rightBound == nullptr), 1);
    const ClipEdge* bound = segment.leftBound ? segment.leftBound : segment.rightBound;
    // An open path has no closing side, so the ring edge in its place must be marked as skipped
    // next to the bound.
    EXPECT_TRUE(bound->next->IsSkip() || bound->previous->IsSkip());

    PolygonClipperBase flat;
    ASSERT_TRUE(flat.AddPolygon({{0, 5}, {4, 5}, {9, 5}}, PolygonRole::Subject, false));
    // A path without height has no separate left and right side, so it gets a lone right bound
    // with winding delta 0 at its own y.
    ASSERT_EQ(flat.LocalMinima().size(), 1u);
    EXPECT_EQ(flat.LocalMinima()[0].leftBound, nullptr);
    ASSERT_NE(flat.LocalMinima()[0].rightBound, nullptr);
    EXPECT_EQ(flat.LocalMinima()[0].rightBound->windingDelta, 0);
    EXPECT_EQ(flat.LocalMinima()[0].y, 5);
}

// The W is added first although its minima come last, which shows that Reset sorts across paths
// and across the subject and clip roles.
TEST(PolygonClipperInput, ResetOrdersMinimaLargestYFirst)
{
    PolygonClipperBase clipper;
    // A W shape has two minima (y 10 and 8); a square adds one at y 30.
    ASSERT_TRUE(clipper.AddPolygon({{0, 0}, {10, 0}, {10, 8}, {5, 2}, {0, 10}}, PolygonRole::Subject, true));
    ASSERT_TRUE(clipper.AddPolygon({{0, 20}, {10, 20}, {10, 30}, {0, 30}}, PolygonRole::Subject, true));
    ASSERT_TRUE(clipper.AddPolygon({{20, 20}, {30, 20}, {30, 30}, {20, 30}}, PolygonRole::Clip, true));
    clipper.Reset();
    std::vector<int64_t> ys;
    for (const LocalMinimum& m : clipper.LocalMinima())
    {
        ys.push_back(m.y);
        for (const ClipEdge* bound : {m.leftBound, m.rightBound})
            if (bound)
            {
                EXPECT_EQ(bound->current, bound->bottom);
                EXPECT_EQ(bound->outputIndex, kNoOutput);
            }
    }
    EXPECT_EQ(ys, (std::vector<int64_t>{30, 30, 10, 8}));
    EXPECT_EQ(clipper.CurrentMinimum(), 0u);
}

TEST(PolygonClipperShared, RoundingAndScanlineX)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    // Halves go away from zero, so 2.5 gives 3 and -1.5 gives -2. NaN becomes 0 and values outside
    // int64 become its limits, because casting them directly is undefined.
    const std::pair<double, int64_t> rounds[] = {
        {0.5, 1}, {-0.5, -1}, {-0.0, 0},   {1.49, 1},   {-1.5, -2},   {2.5, 3},
        {nan, 0}, {inf, max}, {-inf, min}, {1e30, max}, {-1e30, min},
    };
    for (auto [v, expected] : rounds)
        EXPECT_EQ(RoundHalfAway(v), expected) << v;

    // Fills the fields that describe a sloped edge. It must not be horizontal, because the slope
    // divides by delta.y.
    auto edge = [](IntPoint bottom, IntPoint top)
    {
        ClipEdge e;
        e.bottom = bottom;
        e.top = top;
        e.delta = {top.x - bottom.x, top.y - bottom.y};
        e.inverseSlope = double(e.delta.x) / double(e.delta.y);
        return e;
    };
    // The inverse slope is 4 / -8 = -0.5, so at y 5 the offset is -0.5 * (5 - 8) = 1.5, rounded to
    // 2. The mirrored edge below gives -1.5, rounded to -2.
    EXPECT_EQ(XAtY(edge({0, 8}, {4, 0}), 5), 2);
    EXPECT_EQ(XAtY(edge({0, 8}, {4, 0}), 0), 4);
    EXPECT_EQ(XAtY(edge({0, 8}, {-4, 0}), 5), -2);
    // Far outside the edge the sum saturates instead of overflowing, and the
    // result stays within the edge's own x range.
    ClipEdge steep = edge({max - 10, 0}, {max - 9, -1});
    // With slope -1 the offset is 2^62, which takes the sum past the largest int64; the clamp then
    // brings it back to the x of the top point.
    EXPECT_EQ(XAtY(steep, -(int64_t(1) << 62)), max - 9);
    ClipEdge backwards = edge({-max + 10, 0}, {-max + 9, -1});
    EXPECT_EQ(XAtY(backwards, -(int64_t(1) << 62)), -max + 9);
    // Near 2^61 the double product drops low bits; the x stays on the edge.
    const int64_t far = int64_t(1) << 61;
    // Adjacent doubles are 512 apart at this size while the edge is 3 wide, so an x computed in
    // double could easily land beside it.
    ClipEdge shallow = edge({far, far}, {far + 3, far - 1000000007});
    for (int64_t y : {far, far - 1, far - 500000000, far - 1000000007})
    {
        const int64_t x = XAtY(shallow, y);
        EXPECT_GE(x, far);
        EXPECT_LE(x, far + 3);
    }
}

TEST(PolygonClipperShared, SlopeAndOrderTests)
{
    for (bool full : {false, true})
    {
        // Slopes are compared by cross products: 2 * 2 equals 4 * 1 for the first three points,
        // while 2 * 3 differs from 4 * 1 for the second.
        EXPECT_TRUE(SameSlope({0, 0}, {2, 4}, {3, 6}, full));
        EXPECT_FALSE(SameSlope({0, 0}, {2, 4}, {3, 7}, full));
    }
    // A product of 2^64 against 0: equal low 64 bits, so only the exact test
    // tells the horizontal from the steep side.
    const int64_t k = int64_t(1) << 32;
    EXPECT_TRUE(SameSlope({k, 0}, {0, 0}, {1, -k}, false));
    EXPECT_FALSE(SameSlope({k, 0}, {0, 0}, {1, -k}, true));
    // Both products are 2^64 here, so the exact test must also accept points that really lie on
    // one line.
    EXPECT_TRUE(SameSlope({-k, -k}, {0, 0}, {k, k}, true));

    EXPECT_TRUE(PointBetween({0, 0}, {5, 0}, {10, 0}));
    EXPECT_FALSE(PointBetween({0, 0}, {15, 0}, {10, 0}));
    EXPECT_TRUE(PointBetween({0, 0}, {0, 3}, {0, 10}));
    // An end point does not count as between.
    EXPECT_FALSE(PointBetween({0, 0}, {0, 0}, {0, 10}));

    // The ends of a span may come in either order, and spans that share a single point, 10 in the
    // last line, do not overlap.
    EXPECT_TRUE(HorizontalOverlap(0, 10, 9, 20));
    EXPECT_TRUE(HorizontalOverlap(10, 0, 20, 9));
    EXPECT_FALSE(HorizontalOverlap(0, 10, 10, 20));
}
} // namespace
} // namespace orvex
