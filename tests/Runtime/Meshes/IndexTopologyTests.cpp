/*
 * Checks conversion between triangle lists and triangle strips in both directions, plus the sorter
 * and growing list tested beside it. Most stripping tests run a list through Stripify and then
 * compare what the list and the strip would draw, as multisets of rotation-normalised triangles,
 * because the converter may choose its own starting triangle and order. A few small cases pin the
 * exact strip instead. The reverse direction is driven by one table that passes through four
 * writers, all expected to agree on parity, degenerates and output size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "Runtime/Core/Math/TriStripper.h"
#include "Runtime/Meshes/IndexTopology.h"

namespace
{
typedef std::tuple<uint32_t, uint32_t, uint32_t> Tri;

// Rotation-normalised triangle, winding kept.
Tri Canonical(uint32_t a, uint32_t b, uint32_t c)
{
    // Rotating the smallest index to the front keeps the cyclic order, so (2, 1, 3) becomes (1, 3,
    // 2) and never (1, 2, 3). The strict comparisons assume three different indices; both callers
    // drop degenerates first.
    if (b < a && b < c)
        return Tri(b, c, a);
    if (c < a && c < b)
        return Tri(c, a, b);
    return Tri(a, b, c);
}

// The non-degenerate triangles a strip draws, with the alternating winding.
std::multiset<Tri> StripTriangles(const std::vector<uint32_t>& strip)
{
    // A multiset rather than a set, so a triangle drawn twice, or one lost from a repeated pair,
    // makes the comparison fail.
    std::multiset<Tri> out;
    for (size_t i = 2; i < strip.size(); ++i)
    {
        uint32_t a = strip[i - 2], b = strip[i - 1], c = strip[i];
        if (a == b || b == c || a == c)
            continue;
        // Parity comes from the position in the strip, so skipped degenerates still count. For the
        // strip 3, 2, 1, 0, position 2 gives (3, 2, 1), stored as (1, 3, 2), and position 3 swaps
        // to (1, 2, 0), stored as (0, 1, 2).
        out.insert((i % 2 == 0) ? Canonical(a, b, c) : Canonical(b, a, c));
    }
    return out;
}

std::multiset<Tri> ListTriangles(const std::vector<uint32_t>& list)
{
    std::multiset<Tri> out;
    // Writing the bound as i + 2 < size avoids unsigned underflow on an empty list and ignores one
    // or two trailing indices. Degenerates are dropped to match StripTriangles.
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        if (list[i] != list[i + 1] && list[i] != list[i + 2] && list[i + 1] != list[i + 2])
            out.insert(Canonical(list[i], list[i + 1], list[i + 2]));
    return out;
}

// ConvertTriangleListToStrip into a std::vector, for the comparisons.
bool Stripify(const uint32_t* indices, uint32_t indexCount, std::vector<uint32_t>& out)
{
    dynamic_array<uint32_t> strip;
    strip.push_back(99); // emptied first
    const bool ok = ConvertTriangleListToStrip(indices, int32_t(indexCount), strip);
    // Copied on failure too, so callers can check that a failed conversion leaves nothing behind,
    // neither the 99 nor a partial strip.
    out.assign(strip.begin(), strip.end());
    return ok;
}

std::vector<uint32_t> Grid(int w, int h)
{
    std::vector<uint32_t> idx;
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            // A row has w + 1 vertices. For w = 1 the first cell is 0, 2, 1 and 1, 2, 3: the
            // shared edge runs 2 to 1 and then 1 to 2, the opposed directions that let both
            // triangles sit in one strip.
            uint32_t i0 = uint32_t(y * (w + 1) + x), i1 = i0 + 1, i2 = i0 + uint32_t(w + 1), i3 = i2 + 1;
            idx.insert(idx.end(), {i0, i2, i1, i1, i2, i3});
        }
    }
    return idx;
}
} // namespace

TEST(TriStripper, SingleAndPairOfTriangles)
{
    std::vector<uint32_t> strip;
    const uint32_t one[] = {7, 8, 9};
    ASSERT_TRUE(Stripify(one, 3, strip));
    // A rotation of 7, 8, 9, so the winding is unchanged.
    EXPECT_EQ((std::vector<uint32_t>{9, 7, 8}), strip);

    const uint32_t two[] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(Stripify(two, 6, strip));
    EXPECT_EQ((std::vector<uint32_t>{3, 2, 1, 0}), strip);

    // No indices means false and an emptied output, even with a valid pointer.
    EXPECT_FALSE(Stripify(two, 0, strip));
    EXPECT_TRUE(strip.empty());
}

TEST(TriStripper, EdgeOfThreeFacesFailsInit)
{
    // Edge 0-1 belongs to all three faces, and an edge may join at most two. The failure has to
    // carry from Init to Compute and to the converter.
    const uint32_t fan[] = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    TriangleStripifier s;
    TriangleStripInput input = {3, fan, nullptr};
    EXPECT_FALSE(s.Init(input));
    TriangleStripResult result = {};
    EXPECT_FALSE(s.Compute(result));
    std::vector<uint32_t> strip = {1, 2};
    EXPECT_FALSE(Stripify(fan, 9, strip));
    EXPECT_TRUE(strip.empty());
    // Releasing must work after a failed Init, and a second time in a row.
    s.Release();
    s.Release();
}

TEST(TriStripper, JoinedStripCoversEveryTriangleOfAGrid)
{
    // The grids are w by w + 1 cells, so they hold 4, 12, 24, 60 and 144 triangles.
    for (int w : {1, 2, 3, 5, 8})
    {
        std::vector<uint32_t> list = Grid(w, w + 1);
        std::vector<uint32_t> strip;
        ASSERT_TRUE(Stripify(list.data(), uint32_t(list.size()), strip)) << w;
        EXPECT_EQ(ListTriangles(list), StripTriangles(strip)) << w;
    }
}

TEST(TriStripper, OppositeWindingEndsAStripButIsStillCovered)
{
    // The second triangle shares edge 1-2 with the same direction: not
    // strippable together, so two strips are joined.
    const uint32_t list[] = {0, 1, 2, 1, 2, 3, 3, 2, 4};
    std::vector<uint32_t> strip;
    ASSERT_TRUE(Stripify(list, 9, strip));
    std::vector<uint32_t> v(list, list + 9);
    EXPECT_EQ(ListTriangles(v), StripTriangles(strip));
}

TEST(TriStripper, SixteenBitIndicesAreUsedWhenGiven)
{
    const uint16_t list16[] = {0, 1, 2, 2, 1, 3};
    // If these were read instead, both faces would be degenerate and the four-vertex strip below
    // could not appear.
    const uint32_t ignored[] = {5, 5, 5, 5, 5, 5};
    TriangleStripifier s;
    TriangleStripInput input = {2, ignored, list16};
    ASSERT_TRUE(s.Init(input));
    TriangleStripResult result = {};
    ASSERT_TRUE(s.Compute(result));
    ASSERT_EQ(1u, result.stripCount);
    ASSERT_EQ(4u, result.lengths[0]);
    EXPECT_EQ(3u, result.vertices[0]);
}

TEST(TriStripper, DegenerateFacesNeverPutMinusOneInTheStrip)
{
    // The degenerate face sits in the middle, then at both ends, then the whole list is
    // degenerate.
    const uint32_t lists[][9] = {
        {0, 1, 2, 2, 2, 3, 2, 1, 3},
        {4, 4, 4, 0, 1, 2, 1, 1, 2},
        {0, 1, 1, 1, 2, 2, 0, 0, 0},
    };
    for (const auto& list : lists)
    {
        std::vector<uint32_t> strip;
        // Success is not required here. False is accepted when the list has nothing to draw; true
        // means the strip must draw the same triangles.
        bool ok = Stripify(list, 9, strip);
        for (uint32_t v : strip)
            EXPECT_NE(0xFFFFFFFFu, v);
        std::vector<uint32_t> v(list, list + 9);
        if (ok)
        {
            EXPECT_EQ(ListTriangles(v), StripTriangles(strip));
        }
        else
        {
            EXPECT_TRUE(ListTriangles(v).empty()); // nothing to draw
        }
    }
}

TEST(TriStripper, JoinParityRepeatsOrDropsVertices)
{
    // Three separate triangles: strips of three vertices each.
    const uint32_t list[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint32_t> strip;
    ASSERT_TRUE(Stripify(list, 9, strip));
    // 3, then +2 (5, odd) +1 repeat +3 = 9, then +2 (11, odd) +1 +3 = 15.
    EXPECT_EQ(15u, strip.size());
    std::vector<uint32_t> v(list, list + 9);
    EXPECT_EQ(ListTriangles(v), StripTriangles(strip));
}

TEST(TriStripper, RadixSorterOrdersSignedKeysStably)
{
    const uint32_t keys[] = {5, uint32_t(-3), 0, 5, uint32_t(-3), 1u << 31, 7};
    RadixSorter sorter;
    ASSERT_TRUE(sorter.Sort(keys, 7, true));
    const uint32_t* r = sorter.GetRanks();
    // The ranks are input positions in sorted order. 1u << 31 is the most negative signed key, so
    // position 5 leads; the equal keys at 1 and 4, and at 0 and 3, keep their input order.
    const uint32_t expected[] = {5, 1, 4, 2, 0, 3, 6};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(expected[i], r[i]) << i;

    // Chained: sort by secondary then primary key.
    const uint32_t secondary[] = {2, 1, 0, 2};
    const uint32_t primary[] = {1, 1, 0, 0};
    RadixSorter chained;
    ASSERT_TRUE(chained.Sort(secondary, 4, true));
    // The second sort starts from the ranks of the first. Secondary gives 2, 1, 0, 3; a stable
    // pass on primary then takes 2, 3 for key 0 and 1, 0 for key 1.
    ASSERT_TRUE(chained.Sort(primary, 4, true));
    const uint32_t want[] = {2, 3, 1, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(want[i], chained.GetRanks()[i]);

    // A shorter sort afterwards still yields a permutation of its own keys.
    ASSERT_TRUE(chained.Sort(primary, 2, true));
    // Ranks 2 and 3 from the four-key sort would index past a two-key array.
    EXPECT_LT(chained.GetRanks()[0], 2u);
    EXPECT_LT(chained.GetRanks()[1], 2u);
}

TEST(TriStripper, ChunkedListGrowsAndFlattens)
{
    ChunkedByteList list(8);
    // Nothing appended gives a null pointer, so a caller must not read the result unchecked.
    EXPECT_EQ(nullptr, list.Flatten());
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_TRUE(list.Append(i));
    const uint32_t* flat = list.Flatten();
    ASSERT_NE(nullptr, flat);
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(i, flat[i]);
}

// Each strip converts to the same list through all four writers: the list
// writers into outputs of exactly 3 x CountTrianglesInStrip indices, the
// appends after indices an array already holds.
TEST(StripToTriangleList, StripsBecomeListsKeepingTheirWinding)
{
    struct Case
    {
        const char* name;
        // The writers take 16-bit strips; the expected list is 32-bit so that one table serves
        // both output widths.
        std::vector<uint16_t> strip;
        std::vector<uint32_t> list;
    };
    // In the join case 2, 3, 4 ends at position 5, which is odd, so it comes out as 3, 2, 4. Index
    // 65535 is an ordinary vertex, not a strip restart.
    const Case cases[] = {
        {"one quad", {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {"a join keeps the parity", {0, 1, 2, 2, 3, 4}, {0, 1, 2, 3, 2, 4}},
        {"two pieces", {0, 1, 2, 3, 3, 4, 4, 5, 6, 7}, {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}},
        {"degenerate first", {0, 0, 1, 2}, {1, 0, 2}},
        {"the largest index", {65535, 1, 2}, {65535, 1, 2}},
        {"empty", {}, {}},
        {"two indices", {0, 1}, {}},
        {"all degenerate", {0, 0, 1, 1, 2, 2}, {}},
    };
    for (const Case& c : cases)
    {
        const int32_t n = int32_t(c.strip.size());
        const int32_t length = int32_t(c.list.size());
        // Degenerates are not counted: the six-index join strip counts 2 triangles, not 4.
        EXPECT_EQ(3 * CountTrianglesInStrip(c.strip.data(), n), length) << c.name;

        std::vector<uint16_t> list16(c.list.size());
        EXPECT_EQ(ConvertStripToTriangleList16(c.strip.data(), n, list16.data(), length), length) << c.name;
        EXPECT_EQ(std::vector<uint32_t>(list16.begin(), list16.end()), c.list) << c.name;
        std::vector<uint32_t> list32(c.list.size());
        EXPECT_EQ(ConvertStripToTriangleList32(c.strip.data(), n, list32.data(), length), length) << c.name;
        EXPECT_EQ(list32, c.list) << c.name;

        // The leading 7 and 8 show that an append keeps what the array already holds.
        std::vector<uint32_t> expected = {7, 8};
        expected.insert(expected.end(), c.list.begin(), c.list.end());
        dynamic_array<uint16_t> append16;
        append16.push_back(7);
        append16.push_back(8);
        AppendStripAsTriangleList16(c.strip.data(), n, append16);
        EXPECT_EQ(std::vector<uint32_t>(append16.begin(), append16.end()), expected) << c.name;
        dynamic_array<uint32_t> append32;
        append32.push_back(7);
        append32.push_back(8);
        AppendStripAsTriangleList32(c.strip.data(), n, append32);
        EXPECT_EQ(std::vector<uint32_t>(append32.begin(), append32.end()), expected) << c.name;
    }
}

// An output sized too small receives the whole triangles that fit and
// nothing past its end.
TEST(StripToTriangleList, ShortOutputGetsOnlyTheTrianglesThatFit)
{
    const uint16_t strip[] = {0, 1, 2, 3, 4};
    std::vector<uint32_t> output(5, 9);
    // The strip holds three triangles, nine indices, but five slots fit just one whole triangle.
    // The return value is the number of indices written, and the 9s mark slots that must stay
    // untouched.
    EXPECT_EQ(ConvertStripToTriangleList32(strip, 5, output.data(), 5), 3);
    EXPECT_EQ(output, (std::vector<uint32_t>{0, 1, 2, 9, 9}));
    EXPECT_EQ(ConvertStripToTriangleList32(strip, 5, output.data(), 0), 0);
    // A negative strip length is treated like an empty strip.
    EXPECT_EQ(ConvertStripToTriangleList32(strip, -4, output.data(), 5), 0);
}

TEST(TriStripper, IndicesPastTheLastWholeTriangleAreIgnored)
{
    // Seven indices make two whole triangles; the trailing 9 must not reach the strip.
    const uint32_t list[] = {0, 1, 2, 2, 1, 3, 9};
    std::vector<uint32_t> strip;
    ASSERT_TRUE(Stripify(list, 7, strip));
    EXPECT_EQ(ListTriangles(std::vector<uint32_t>(list, list + 6)), StripTriangles(strip));
    EXPECT_EQ(std::count(strip.begin(), strip.end(), 9u), 0);
}
