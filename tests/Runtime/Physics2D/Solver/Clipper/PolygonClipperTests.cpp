/*
 * Runs the whole clipper on closed and open paths and checks the rings it returns, then checks the
 * pruning applied to such rings. Many cases go through Clip, which sets up a PolygonClipper, adds
 * the subject and clip paths, executes one operation and returns the success flag with the rings.
 * Rings and Canonical then take out the freedom in ring order and start point, so that comparisons
 * test shape and direction. Random input has no expected rings: there Winding, Filled and Combined
 * work out whether a point should be filled, and the winding of the result must agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "Runtime/Physics2D/Solver/Clipper/PolygonClipper.h"
#include "Runtime/Physics2D/Solver/Clipper/PolygonPruning.h"

namespace orvex
{
// Named, not anonymous: unity builds share one unit between test files.
namespace clipper_tests
{
// For a positive side the corners run counter-clockwise with y up, so the shoelace area is side *
// side and the winding inside is +1. The fill-rule cases rely on that direction.
IntPolygon Square(int64_t x, int64_t y, int64_t side)
{
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

// The path is taken by value, so the caller's copy keeps its direction.
IntPolygon Reversed(IntPolygon path)
{
    std::reverse(path.begin(), path.end());
    return path;
}

// The products have to fit in int64; the largest coordinate the tests make with it is 15 * 2^31.
IntPolygon Scaled(IntPolygon path, int64_t factor)
{
    for (IntPoint& p : path)
        p = {p.x * factor, p.y * factor};
    return path;
}

// Shoelace area of a path as returned.
double Area(const IntPolygon& path)
{
    // An empty path skips the loop, so the remainder by its size is never taken and the area is 0.
    double area = 0.0;
    for (size_t i = 0; i < path.size(); ++i)
    {
        const IntPoint& a = path[i];
        const IntPoint& b = path[(i + 1) % path.size()];
        // Converting before multiplying keeps large coordinates from overflowing int64, and small
        // integer areas still come out exact.
        area +=
            static_cast<double>(a.x) * static_cast<double>(b.y) - static_cast<double>(b.x) * static_cast<double>(a.y);
    }
    return area / 2;
}

// A ring rotated to start at its smallest point, direction kept.
IntPolygon Canonical(IntPolygon ring)
{
    auto less = [](const IntPoint& a, const IntPoint& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; };
    // Rotating does not reverse, so a hole still differs from an outer ring with the same corners.
    // If the smallest point occurs twice, the first one found is taken, so two rotations of such a
    // ring may stay different.
    std::rotate(ring.begin(), std::min_element(ring.begin(), ring.end(), less), ring.end());
    return ring;
}

// The rings, each canonical, sorted, so that results compare whatever order
// the sweep produced them in.
std::vector<IntPolygon> Rings(const IntPolygons& rings)
{
    // Each ring is rotated before the sort, because the sort compares rings point by point from
    // their start.
    std::vector<IntPolygon> out;
    for (const IntPolygon& r : rings)
        out.push_back(Canonical(r));
    std::sort(out.begin(), out.end(),
              [](const IntPolygon& a, const IntPolygon& b)
              {
                  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                      [](const IntPoint& p, const IntPoint& q)
                                                      { return p.x != q.x ? p.x < q.x : p.y < q.y; });
              });
    return out;
}

// The flag is kept beside the rings because an empty result can be a success, as when two squares
// merely touch under Intersection.
struct ClipRun
{
    bool succeeded = false;
    IntPolygons result;
};

// A clipFill of -1 is no fill rule and means that the clips use the subjects' rule. The answers of
// AddPolygons are ignored, since several cases pass an empty list on purpose.
ClipRun Clip(const IntPolygons& subjects, const IntPolygons& clips, ClipOperation operation, FillRule fill,
             uint32_t options = 0, FillRule clipFill = FillRule(-1))
{
    PolygonClipper clipper(options);
    clipper.AddPolygons(subjects, PolygonRole::Subject, true);
    clipper.AddPolygons(clips, PolygonRole::Clip, true);
    ClipRun run;
    run.result = {{{99, 99}}}; // Execute must empty it
    run.succeeded = clipper.Execute(operation, run.result, fill, clipFill == FillRule(-1) ? fill : clipFill);
    return run;
}

// The fill rules decide by winding number. Where both nested squares cover a point it is 2:
// NonZero keeps the point and returns the outer ring alone, while EvenOdd drops it and returns a
// hole.
TEST(PolygonClipperSweep, OperationsAndFillRulesGiveTheExpectedRings)
{
    const IntPolygon a = Square(0, 0, 10);
    const IntPolygon b = Square(5, 5, 10);
    const IntPolygon outer = Square(0, 0, 20);
    const IntPolygon inner = Square(5, 5, 10);
    // The path crosses itself at (5, 5) and its halves turn opposite ways, winding +1 on the left
    // and -1 on the right. Both numbers are odd and non-zero, so the two rules give the same
    // triangles, each returned counter-clockwise.
    const IntPolygon bowTie = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    // Expected rings as returned: outer counter-clockwise (positive area),
    // holes clockwise, each starting at its smallest point.
    const IntPolygon unionAB = {{0, 0}, {10, 0}, {10, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 10}, {0, 10}};
    const IntPolygon overlapAB = {{5, 5}, {10, 5}, {10, 10}, {5, 10}};
    const IntPolygon aMinusB = {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}};
    // Direction takes part in the comparison, so the hole has to be listed clockwise.
    const IntPolygon hole = Reversed(inner);
    const std::vector<IntPolygon> bowTieTriangles = {{{0, 0}, {5, 5}, {0, 10}}, {{5, 5}, {10, 0}, {10, 10}}};
    struct Case
    {
        const char* name;
        IntPolygons subjects;
        IntPolygons clips;
        ClipOperation operation;
        FillRule fill;
        std::vector<IntPolygon> rings;
    };
    // Clockwise squares wind -1 inside: Positive finds nothing filled, Negative finds them filled,
    // and NonZero ignores the direction, which is why the reversed clip gives the same difference.
    // In these cases the direction of the input does not carry over to the outer rings returned.
    const std::vector<Case> cases = {
        {"union of overlapping squares", {a}, {b}, ClipOperation::Union, FillRule::NonZero, {unionAB}},
        {"intersection of overlapping squares", {a}, {b}, ClipOperation::Intersection, FillRule::NonZero, {overlapAB}},
        {"difference of overlapping squares", {a}, {b}, ClipOperation::Difference, FillRule::NonZero, {aMinusB}},
        {"difference, clip reversed", {a}, {Reversed(b)}, ClipOperation::Difference, FillRule::NonZero, {aMinusB}},
        {"intersection under positive", {a}, {b}, ClipOperation::Intersection, FillRule::Positive, {overlapAB}},
        {"intersection under negative, both clockwise",
         {Reversed(a)},
         {Reversed(b)},
         ClipOperation::Intersection,
         FillRule::Negative,
         {overlapAB}},
        {"positive ignores clockwise paths", {Reversed(a)}, {}, ClipOperation::Union, FillRule::Positive, {}},
        {"square inside a square under xor",
         {outer},
         {inner},
         ClipOperation::Xor,
         FillRule::NonZero,
         {Canonical(outer), Canonical(hole)}},
        {"xor of overlapping squares",
         {a},
         {b},
         ClipOperation::Xor,
         FillRule::EvenOdd,
         {aMinusB, {{5, 10}, {10, 10}, {10, 5}, {15, 5}, {15, 15}, {5, 15}}}},
        {"bow-tie under even-odd", {bowTie}, {}, ClipOperation::Union, FillRule::EvenOdd, bowTieTriangles},
        {"bow-tie under non-zero", {bowTie}, {}, ClipOperation::Union, FillRule::NonZero, bowTieTriangles},
        {"nested squares under even-odd",
         {outer, inner},
         {},
         ClipOperation::Union,
         FillRule::EvenOdd,
         {Canonical(outer), Canonical(hole)}},
        {"nested squares under non-zero", {outer, inner}, {}, ClipOperation::Union, FillRule::NonZero, {outer}},
        {"intersection with nothing", {a}, {}, ClipOperation::Intersection, FillRule::NonZero, {}},
        {"squares touching along a side intersect in nothing",
         {a},
         {Square(10, 0, 10)},
         ClipOperation::Intersection,
         FillRule::NonZero,
         {}},
        {"no polygons", {}, {}, ClipOperation::Union, FillRule::NonZero, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ClipRun run = Clip(c.subjects, c.clips, c.operation, c.fill);
        EXPECT_TRUE(run.succeeded);
        // Both sides pass through Rings, because the expected lists need not follow the order in
        // which the sweep finishes its rings.
        EXPECT_EQ(Rings(run.result), Rings(c.rings));
    }
}

// Clip paths must count as filled even with no subject beside them, or a caller that adds its
// outlines as clips would get an empty union.
TEST(PolygonClipperSweep, ClipPolygonsAloneUniteAsSubjectsDo)
{
    const IntPolygons squares = {Square(0, 0, 10), Square(5, 5, 10), Square(30, 0, 4)};
    // Under EvenOdd the overlap drops out, leaving two L shapes meeting at
    // corners beside the lone square.
    for (auto [fill, count] : {std::pair{FillRule::EvenOdd, 3u}, std::pair{FillRule::NonZero, 2u}})
    {
        const ClipRun asSubjects = Clip(squares, {}, ClipOperation::Union, fill);
        const ClipRun asClips = Clip({}, squares, ClipOperation::Union, fill);
        ASSERT_TRUE(asSubjects.succeeded && asClips.succeeded);
        // Under NonZero the overlap stays, so the first two squares merge into one ring and the
        // lone square makes it 2.
        EXPECT_EQ(asSubjects.result.size(), count);
        EXPECT_EQ(Rings(asSubjects.result), Rings(asClips.result));
    }
}

// The crossings of these axis-aligned squares fall on grid points, so scaling the input must scale
// the rings exactly, with no rounding to allow for.
TEST(PolygonClipperSweep, FullRangeCoordinatesGiveTheSameRingsScaled)
{
    // Past 0x3FFFFFFF the slope tests switch to 128-bit products.
    const int64_t factor = int64_t(1) << 31;
    const IntPolygon a = Square(0, 0, 10);
    const IntPolygon b = Square(5, 5, 10);
    for (ClipOperation operation :
         {ClipOperation::Intersection, ClipOperation::Union, ClipOperation::Difference, ClipOperation::Xor})
    {
        SCOPED_TRACE(static_cast<int>(operation));
        const ClipRun low = Clip({a}, {b}, operation, FillRule::NonZero);
        // Sides of 10 * 2^31 multiply to about 4.6e20, past the int64 limit of about 9.2e18, so
        // 64-bit products would wrap here.
        const ClipRun high = Clip({Scaled(a, factor)}, {Scaled(b, factor)}, operation, FillRule::NonZero);
        ASSERT_TRUE(low.succeeded && high.succeeded);
        IntPolygons expected;
        for (const IntPolygon& ring : low.result)
            expected.push_back(Scaled(ring, factor));
        EXPECT_EQ(Rings(high.result), Rings(expected));
    }
}

// A clipper whose sweep tries to run a second Execute on itself.
class NestedExecuteClipper : public PolygonClipper
{
public:
    // Starts as true, so the test fails if RunSweep is never reached as well as if the nested call
    // is accepted.
    bool nestedResult = true;
    // Filled beforehand, so that a refused call which still emptied its output would be noticed.
    IntPolygons nested = {Square(1, 1, 1)};

protected:
    // Runs while the outer Execute holds its lock, which makes it the place to try a second call.
    // The real sweep follows and must not be disturbed by the attempt.
    bool RunSweep() override
    {
        nestedResult = Execute(ClipOperation::Union, nested, FillRule::NonZero, FillRule::NonZero);
        return PolygonClipper::RunSweep();
    }
};

TEST(PolygonClipperSweep, ExecuteDuringAnExecutionIsRefused)
{
    NestedExecuteClipper clipper;
    clipper.AddPolygon(Square(0, 0, 10), PolygonRole::Subject, true);
    IntPolygons result;
    EXPECT_TRUE(clipper.Execute(ClipOperation::Union, result, FillRule::NonZero, FillRule::NonZero));
    EXPECT_FALSE(clipper.nestedResult);
    EXPECT_EQ(clipper.nested, IntPolygons{Square(1, 1, 1)});
    EXPECT_EQ(result.size(), 1u);
    EXPECT_FALSE(clipper.Executing());
    // The lock is released: the clipper runs again with the same paths.
    EXPECT_TRUE(clipper.Execute(ClipOperation::Union, result, FillRule::NonZero, FillRule::NonZero));
    // The full comparison shows that the refused call and the first run left the stored path
    // usable, not just that Execute returned true.
    EXPECT_EQ(Rings(result), Rings({Square(0, 0, 10)}));
}

TEST(PolygonClipperOutput, OrientationFollowsTheInvertOption)
{
    const IntPolygons nested = {Square(0, 0, 20), Square(5, 5, 10)};
    for (uint32_t options : {0u, uint32_t(ClipperOptions::InvertOrientation)})
    {
        const ClipRun run = Clip(nested, {}, ClipOperation::Union, FillRule::EvenOdd, options);
        ASSERT_TRUE(run.succeeded);
        ASSERT_EQ(run.result.size(), 2u);
        // With the option set the areas come out as -400 and 100; the sign turns them back, so one
        // expected pair serves both runs.
        const double sign = options != 0 ? -1.0 : 1.0;
        std::vector<double> areas;
        for (const IntPolygon& ring : run.result)
            areas.push_back(sign * Area(ring));
        // The sorting takes out the order of the two rings, which this test does not prescribe.
        std::sort(areas.begin(), areas.end());
        EXPECT_EQ(areas, (std::vector<double>{-100.0, 400.0}));
    }
}

// The shared side at x 10 vanishes in the union and leaves (10, 0) and (10, 10) in the middle of
// straight sides. By default both are dropped; with KeepCollinearPoints they are returned, giving
// six points instead of four.
TEST(PolygonClipperOutput, SharedSidesAndCollinearPoints)
{
    const IntPolygons sideBySide = {Square(0, 0, 10), Square(10, 0, 10)};
    const ClipRun merged = Clip(sideBySide, {}, ClipOperation::Union, FillRule::NonZero);
    ASSERT_TRUE(merged.succeeded);
    EXPECT_EQ(Rings(merged.result), Rings({{{0, 0}, {20, 0}, {20, 10}, {0, 10}}}));

    const ClipRun kept =
        Clip(sideBySide, {}, ClipOperation::Union, FillRule::NonZero, ClipperOptions::KeepCollinearPoints);
    ASSERT_TRUE(kept.succeeded);
    EXPECT_EQ(Rings(kept.result), Rings({{{0, 0}, {10, 0}, {20, 0}, {20, 10}, {10, 10}, {0, 10}}}));

    // A tile row merges into one rectangle; no ring repeats a point.
    IntPolygons row;
    // The tiles start at 0, 3 and so on up to 21 and share seven sides, which must vanish without
    // leaving points behind. The width is 8 * 3 = 24.
    for (int64_t i = 0; i < 8; ++i)
        row.push_back(Square(3 * i, 0, 3));
    const ClipRun tiles = Clip(row, {}, ClipOperation::Union, FillRule::NonZero);
    ASSERT_TRUE(tiles.succeeded);
    EXPECT_EQ(Rings(tiles.result), Rings({{{0, 0}, {24, 0}, {24, 3}, {0, 3}}}));
}

TEST(PolygonClipperOutput, TouchingRingsSplitOnlyWithTheOption)
{
    // One path through (10,10) twice: two squares meeting at a corner.
    const IntPolygon figureEight = {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {0, 10}};
    const ClipRun joined = Clip({figureEight}, {}, ClipOperation::Union, FillRule::NonZero);
    ASSERT_TRUE(joined.succeeded);
    ASSERT_EQ(joined.result.size(), 1u);
    // Both squares wind +1, so nothing is cut away: the ring keeps its 8 points, passes (10, 10)
    // twice and has an area of 100 + 100.
    EXPECT_EQ(joined.result[0].size(), 8u);
    EXPECT_EQ(std::count(joined.result[0].begin(), joined.result[0].end(), IntPoint{10, 10}), 2);
    EXPECT_DOUBLE_EQ(Area(joined.result[0]), 200.0);

    const ClipRun split =
        Clip({figureEight}, {}, ClipOperation::Union, FillRule::NonZero, ClipperOptions::SplitAtTouchingPoints);
    ASSERT_TRUE(split.succeeded);
    EXPECT_EQ(Rings(split.result), Rings({Square(0, 0, 10), Square(10, 10, 10)}));
}

// Independent reference: the winding number of a point about closed paths
// (counter-clockwise in x right, y up counts +1).
int Winding(double px, double py, const IntPolygons& paths)
{
    // Follows a ray from the point towards larger x and counts the edges it meets, +1 for rising
    // and -1 for falling ones. For (5, 5) in Square(0, 0, 10) the right side rises with a cross
    // product of 50, so w becomes 1. The left side falls, but its cross product is also 50, not
    // negative, so it lies behind the point and is passed over.
    int w = 0;
    for (const IntPolygon& p : paths)
        for (size_t i = 0; i < p.size(); ++i)
        {
            const double x1 = double(p[i].x), y1 = double(p[i].y);
            const double x2 = double(p[(i + 1) % p.size()].x), y2 = double(p[(i + 1) % p.size()].y);
            // An edge covers its lower end but not its upper one, so where two rising edges meet
            // at the ray's height just one of them counts. Horizontal edges meet neither condition
            // and are skipped.
            if ((y1 <= py && py < y2) || (y2 <= py && py < y1))
            {
                const double cross = (x2 - x1) * (py - y1) - (px - x1) * (y2 - y1);
                if (y2 > y1 && cross > 0)
                    ++w;
                else if (y2 < y1 && cross < 0)
                    --w;
            }
        }
    return w;
}

bool NearAnEdge(double px, double py, const IntPolygons& paths, double margin)
{
    for (const IntPolygon& p : paths)
        for (size_t i = 0; i < p.size(); ++i)
        {
            const double x1 = double(p[i].x), y1 = double(p[i].y);
            const double dx = double(p[(i + 1) % p.size()].x) - x1, dy = double(p[(i + 1) % p.size()].y) - y1;
            // This is the squared length, which is what the projection has to be divided by.
            // Random paths can repeat a point, which makes it 0; t is then 0 and the distance is
            // taken to that point.
            const double length = dx * dx + dy * dy;
            double t = length == 0 ? 0 : ((px - x1) * dx + (py - y1) * dy) / length;
            // Without the clamp, a point beyond an end would be measured against the endless line,
            // and samples far from the edge would be skipped.
            t = std::clamp(t, 0.0, 1.0);
            if (std::hypot(x1 + t * dx - px, y1 + t * dy - py) <= margin)
                return true;
        }
    return false;
}

// States the fill rules on a plain winding number, apart from the clipper's own code, so that a
// mistake there is not repeated in the reference.
bool Filled(int w, FillRule rule)
{
    switch (rule)
    {
    case FillRule::EvenOdd:
        // The lowest bit is right for negative windings too: -1 & 1 is 1.
        return (w & 1) != 0;
    case FillRule::NonZero:
        return w != 0;
    case FillRule::Positive:
        return w > 0;
    case FillRule::Negative:
        return w < 0;
    }
    // Reached for a value that matches no enumerator, which a cast from int could produce.
    return false;
}

// Applies the operation to a single point. Difference is the one that depends on the order of the
// two sets.
bool Combined(bool inSubject, bool inClip, ClipOperation operation)
{
    switch (operation)
    {
    case ClipOperation::Intersection:
        return inSubject && inClip;
    case ClipOperation::Union:
        return inSubject || inClip;
    case ClipOperation::Difference:
        return inSubject && !inClip;
    case ClipOperation::Xor:
        return inSubject != inClip;
    }
    return false;
}

// Covers 40 rounds, 2 scales, 4 operations and 4 subject fill rules, 1280 runs in all. Some random
// paths may be degenerate; one whose points all lie on a line encloses nothing, so the reference
// still holds when the clipper refuses it.
TEST(PolygonClipperSweep, RandomPolygonsAgreeWithPointSampling)
{
    // The fixed seed makes the engine give the same numbers on each run, so a failing round can be
    // replayed. The distributions may map them differently in another standard library.
    std::mt19937 random(130);
    std::uniform_int_distribution<int64_t> coordinate(0, 20);
    std::uniform_int_distribution<int> vertices(3, 7);
    auto randomPaths = [&](int count)
    {
        IntPolygons paths(static_cast<size_t>(count));
        // Values inside braces are evaluated from left to right, so x is drawn before y and the
        // sequence does not depend on the compiler.
        for (IntPolygon& p : paths)
            for (int v = vertices(random); v > 0; --v)
                p.push_back({coordinate(random), coordinate(random)});
        return paths;
    };
    // The same sets on the unit grid and far out in the full range (scaled
    // by 2^32 and moved by 3 * 2^40), where slope tests use 128-bit products.
    auto place = [](IntPolygons paths, int64_t scale, int64_t offset)
    {
        for (IntPolygon& p : paths)
            for (IntPoint& q : p)
                q = {q.x * scale + offset, q.y * scale + offset};
        return paths;
    };
    // Counting instead of asserting at each point gives one failure with a total, which also shows
    // how widespread a disagreement is.
    int disagreements = 0;
    for (int round = 0; round < 40; ++round)
    {
        // Gives 1 to 3 subject paths and, below, 1 or 2 clip paths. Paths within a set can
        // overlap, which brings in windings beyond 1 and lets the fill rules differ.
        const IntPolygons unitSubjects = randomPaths(1 + round % 3);
        const IntPolygons unitClips = randomPaths(1 + round % 2);
        for (const int64_t scale : {int64_t(1), int64_t(1) << 32})
        {
            const int64_t offset = scale == 1 ? 0 : int64_t(3) << 40;
            // Both scales use the same unit paths, so a disagreement at the large scale alone
            // points to the arithmetic and not to the shape.
            const IntPolygons subjects = place(unitSubjects, scale, offset);
            const IntPolygons clips = place(unitClips, scale, offset);
            for (int op = 0; op < 4; ++op)
                for (int fill = 0; fill < 4; ++fill)
                {
                    const auto operation = static_cast<ClipOperation>(op);
                    // The clip set's rule differs from the subject's in
                    // three rounds out of four.
                    const auto rule = static_cast<FillRule>(fill);
                    // With fill 2, round 5 gives (2 + 5) % 4 = 3, while round 4 gives 2, the
                    // subject's own rule.
                    const auto clipRule = static_cast<FillRule>((fill + round) % 4);
                    const ClipRun run = Clip(subjects, clips, operation, rule, 0, clipRule);
                    ASSERT_TRUE(run.succeeded) << "round " << round;
                    for (const IntPolygon& ring : run.result)
                    {
                        // The check below compares neighbours, the last and the first point
                        // included. A point visited again later in the ring is allowed, as where
                        // two parts touch at a corner.
                        ASSERT_GE(ring.size(), 3u);
                        for (size_t i = 0; i < ring.size(); ++i)
                            ASSERT_FALSE(ring[i] == ring[(i + 1) % ring.size()]) << "a point repeated";
                    }
                    // A crossing can be returned only as an integer point, so edges of the result
                    // may shift slightly. Samples within 1.5 grid units of an input or output edge
                    // are left out, because the reference may rightly differ there.
                    const double margin = 1.5 * double(scale);
                    // Samples sit at half units from -0.5 to 21.5, so the outermost ones lie
                    // outside the 0 to 20 range of the input and must be unfilled.
                    for (int x = -1; x <= 21; ++x)
                        for (int y = -1; y <= 21; ++y)
                        {
                            // The sum is exact in double: at the large scale it stays below 2^42
                            // and needs no fraction.
                            const double px = (x + 0.5) * double(scale) + double(offset);
                            const double py = (y + 0.5) * double(scale) + double(offset);
                            if (NearAnEdge(px, py, subjects, margin) || NearAnEdge(px, py, clips, margin) ||
                                NearAnEdge(px, py, run.result, margin))
                                continue;
                            const bool expected = Combined(Filled(Winding(px, py, subjects), rule),
                                                           Filled(Winding(px, py, clips), clipRule), operation);
                            // A winding of exactly 1 or 0 is stricter than filled or not.
                            // Overlapping rings would give 2, and so would a hole turned the wrong
                            // way, where the right direction gives 1 - 1 = 0.
                            if (Winding(px, py, run.result) != (expected ? 1 : 0))
                                ++disagreements;
                        }
                }
        }
    }
    EXPECT_EQ(disagreements, 0);
}

TEST(PolygonClipperSweep, OpenPathsNeitherCrashNorHang)
{
    // The sweep has no rules for open paths; it must still return.
    const IntPolygons open = {{{0, 0}, {10, 10}, {20, 0}}, {{-5, 5}, {25, 5}}, {{3, 3}, {3, 3}, {8, 3}}};
    for (int op = 0; op < 4; ++op)
        for (int fill = 0; fill < 4; ++fill)
        {
            PolygonClipper clipper;
            clipper.AddPolygons(open, PolygonRole::Subject, false);
            clipper.AddPolygon(Square(0, 0, 10), PolygonRole::Clip, true);
            IntPolygons result;
            // The returned flag is left unchecked, as either answer will do here. What counts is
            // that the call comes back and gives up its lock, checked below.
            clipper.Execute(static_cast<ClipOperation>(op), result, static_cast<FillRule>(fill),
                            static_cast<FillRule>(fill));
            EXPECT_FALSE(clipper.Executing());
        }
}

TEST(PolygonClipperSweep, OneSidedMaximumFailsInsteadOfLooping)
{
    // An open clip path leaves a maximum where only one of the two edges adds
    // to a ring; with no rule to close it the run fails (it used to meet the
    // same maximum for ever).
    const IntPolygon subject = {{51, 219},    {-683, 123}, {-537, 501}, {985, 383},  {-563, 265}, {652, -421},
                                {-950, -579}, {500, -399}, {581, 287},  {-834, 152}, {-688, 944}, {-21, -275}};
    const IntPolygon open = {{-734, -422}, {-364, -558}, {-981, -348}, {-502, -930}, {284, -301}, {-854, 809}};
    PolygonClipper clipper;
    clipper.AddPolygon(subject, PolygonRole::Subject, true);
    clipper.AddPolygon(open, PolygonRole::Clip, false);
    // Filled beforehand, so the check for an empty list shows that a failed run clears the output.
    // The lock must be released on that way out too, or the clipper would refuse further runs.
    IntPolygons result = {{{1, 1}}};
    EXPECT_FALSE(clipper.Execute(ClipOperation::Intersection, result, FillRule::NonZero, FillRule::Positive));
    EXPECT_TRUE(result.empty());
    EXPECT_FALSE(clipper.Executing());
    // The same clipper still runs its closed paths afterwards.
    clipper.Clear();
    // The old paths have to be gone by now, or the open one would take part in this run and the
    // single square could not be expected.
    clipper.AddPolygon(Square(0, 0, 10), PolygonRole::Subject, true);
    EXPECT_TRUE(clipper.Execute(ClipOperation::Union, result, FillRule::NonZero, FillRule::NonZero));
    EXPECT_EQ(Rings(result), Rings({Square(0, 0, 10)}));
}

TEST(PolygonClipperOutput, RingMeasures)
{
    // A ring of output points: the square (0,0) (10,0) (10,10) (0,10).
    std::vector<OutputPoint> ring(4);
    const IntPoint corners[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The nodes hold each other's addresses, so the vector has its full size from the start and
    // must not grow afterwards. Adding 3 stands for going back by 1 without passing below zero:
    // index 0 gives 3.
    for (size_t i = 0; i < 4; ++i)
    {
        ring[i].point = corners[i];
        ring[i].next = &ring[(i + 1) % 4];
        ring[i].previous = &ring[(i + 3) % 4];
    }
    // The expected answer is 1 inside, 0 outside and -1 on the ring itself, corners included. As
    // -1 is true in a condition, callers have to compare the value.
    struct Case
    {
        IntPoint point;
        int where;
    };
    for (const Case& c : std::vector<Case>{
             {{5, 5}, 1}, {{15, 5}, 0}, {{-1, 5}, 0}, {{5, 10}, -1}, {{0, 0}, -1}, {{10, 3}, -1}, {{5, -3}, 0}})
        EXPECT_EQ(PointInRing(c.point, &ring[0]), c.where) << c.point.x << "," << c.point.y;
    // The result reads a ring backwards from its first point's previous:
    // (0,10) (10,10) (10,0) (0,0), clockwise, of shoelace area -100.
    EXPECT_DOUBLE_EQ(SignedArea(&ring[0]), -100.0);
    // The bottom point is the one with the largest y, then the smallest x.
    EXPECT_EQ(BottomPoint(&ring[0])->point, (IntPoint{0, 10}));

    std::vector<OutputPoint> inner(3);
    const IntPoint triangle[] = {{2, 2}, {8, 2}, {5, 8}};
    for (size_t i = 0; i < 3; ++i)
    {
        inner[i].point = triangle[i];
        inner[i].next = &inner[(i + 1) % 3];
        inner[i].previous = &inner[(i + 2) % 3];
    }
    // The first ring is tested for lying within the second, so swapping the arguments must turn
    // the answer round.
    EXPECT_TRUE(RingInsideRing(&inner[0], &ring[0]));
    EXPECT_FALSE(RingInsideRing(&ring[0], &inner[0]));
}

TEST(PolygonClipperEntryPoints, CompositeColliderUses)
{
    constexpr int64_t kScale = 10000000; // 10^7 units per world unit
    // Merge of one outline list: subjects, NonZero, pruned at 1.415.
    {
        IntPolygons outlines = {Scaled(Square(0, 0, 1), kScale), Scaled(Square(1, 0, 1), kScale)};
        const ClipRun run = Clip(outlines, {}, ClipOperation::Union, FillRule::NonZero);
        ASSERT_TRUE(run.succeeded);
        IntPolygons merged = run.result;
        // The limit of 1.415 is tiny next to sides of 10^7, so pruning must leave all four corners
        // in place.
        PrunePolygons(merged, 1.415);
        EXPECT_EQ(Rings(merged), Rings({{{0, 0}, {2 * kScale, 0}, {2 * kScale, kScale}, {0, kScale}}}));
    }
    // Merge of several outline lists as clips, far past the low range
    // (200 world units), back to the same result as subjects.
    {
        // 200 * 10^7 is 2 * 10^9, above 0x3FFFFFFF, which is about 1.07 * 10^9. That puts the run
        // into the full range, as FullRange confirms below.
        const IntPolygons first = {Scaled(Square(200, 0, 1), kScale)};
        const IntPolygons second = {Scaled(Square(200, 1, 1), kScale)};
        PolygonClipper clipper(0);
        clipper.AddPolygons(first, PolygonRole::Clip, true);
        // Paths from separate calls add up in the clipper, so the two squares, which share the
        // side at 1 world unit in y, merge into one rectangle.
        clipper.AddPolygons(second, PolygonRole::Clip, true);
        IntPolygons result;
        ASSERT_TRUE(clipper.Execute(ClipOperation::Union, result, FillRule::NonZero, FillRule::NonZero));
        EXPECT_TRUE(clipper.FullRange());
        EXPECT_EQ(
            Rings(result),
            Rings({{{200 * kScale, 0}, {201 * kScale, 0}, {201 * kScale, 2 * kScale}, {200 * kScale, 2 * kScale}}}));
    }
    // Merge of several paths under EvenOdd: a path inside another is a hole.
    {
        const ClipRun run = Clip({Square(0, 0, 30), Square(10, 10, 10)}, {}, ClipOperation::Union, FillRule::EvenOdd);
        ASSERT_TRUE(run.succeeded);
        EXPECT_EQ(Rings(run.result), Rings({Square(0, 0, 30), Reversed(Square(10, 10, 10))}));
    }
}

// The limit 1.415 lies just above the square root of 2, so diagonal grid neighbours such as (0, 0)
// and (1, 1) count as close. A path left with too few points is emptied but keeps its place, so
// output i still belongs to input i.
TEST(PolygonPruning, RemovesNearPointsAndKeepsPathCount)
{
    const IntPolygon square = Square(0, 0, 10);
    struct Case
    {
        const char* name;
        IntPolygon path;
        IntPolygon expected;
    };
    // A vertex 1 off a side is within 1.415 and goes, while one 2 off stays. In the close pair the
    // later vertex, (1, 1), is the one that survives.
    const std::vector<Case> cases = {
        {"square of side 10 unchanged", square, square},
        {"vertex 1 off a side removed", {{0, 0}, {5, -1}, {10, 0}, {10, 10}, {0, 10}}, square},
        {"vertex 2 off a side kept",
         {{0, 0}, {5, -2}, {10, 0}, {10, 10}, {0, 10}},
         {{0, 0}, {5, -2}, {10, 0}, {10, 10}, {0, 10}}},
        {"one of two close vertices removed",
         {{0, 0}, {1, 1}, {10, 0}, {10, 10}, {0, 10}},
         {{1, 1}, {10, 0}, {10, 10}, {0, 10}}},
        {"small triangle becomes empty", {{0, 0}, {1, 0}, {0, 1}}, {}},
        {"two points become empty", {{0, 0}, {100, 0}}, {}},
        {"empty stays empty", {}, {}},
    };
    IntPolygons input;
    for (const Case& c : cases)
        input.push_back(c.path);
    // Starts with one unrelated path, so the call has to replace its points and grow the list to
    // the input's count.
    IntPolygons output = {{{7, 7}}};
    PrunePolygons(input, output, 1.415);
    ASSERT_EQ(output.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        // Pruning may leave a ring starting at another point, so both sides are rotated first;
        // Canonical accepts the empty paths as well.
        EXPECT_EQ(Canonical(output[i]), Canonical(cases[i].expected));
    }
    // The in-place form equals the two-list form.
    PrunePolygons(input, 1.415);
    // The in-place call overwrites input, so it has to come after the two-list form has read it.
    EXPECT_EQ(input, output);

    // A longer output list is cut to the input's count.
    IntPolygons longer(5, square);
    PrunePolygons(IntPolygons{square}, longer, 1.415);
    EXPECT_EQ(longer, IntPolygons{square});
}

TEST(PolygonPruning, NearCollinearMeasuresTheMiddlePoint)
{
    // NearCollinear takes the squared distance, about 2.002 here: a point 1 off the line gives 1
    // and passes, a point 2 off gives 4 and fails.
    const double limit = 1.415 * 1.415;
    struct Case
    {
        IntPoint p1, p2, p3;
        bool near;
    };
    // The point measured is the one lying between the other two, whatever the argument order. For
    // (0, 0), (10, 0), (5, 1), measuring p2 against the line through p1 and p3 would give about
    // 1.96, whose square, 3.85, exceeds the limit, although (5, 1) is just 1 off the line between
    // the outer points.
    const std::vector<Case> cases = {
        {{0, 0}, {5, 1}, {10, 0}, true},   // middle point 1 off the line
        {{0, 0}, {5, 2}, {10, 0}, false},  // 2 off
        {{0, 0}, {10, 0}, {5, 1}, true},   // middle of the three along x is p3
        {{5, 1}, {0, 0}, {10, 0}, true},   // middle is p1
        {{0, 0}, {1, 5}, {0, 10}, true},   // along y
        {{0, 0}, {-2, 5}, {0, 10}, false}, // along y, 2 off
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearCollinear(c.p1, c.p2, c.p3, limit), c.near)
            << c.p1.x << "," << c.p1.y << " " << c.p2.x << "," << c.p2.y << " " << c.p3.x << "," << c.p3.y;
    // Coordinates far apart do not overflow: differences are taken in double.
    const int64_t big = int64_t(1) << 62;
    // Here big - (-big) is 2^63, one past the largest int64, so subtracting before converting to
    // double would overflow.
    EXPECT_FALSE(NearCollinear({-big, 0}, {big, big}, {big, -big}, limit));
}
} // namespace clipper_tests
} // namespace orvex
