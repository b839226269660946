// The query's depth buffer: coverage written as the farthest depth per
// pixel, never lowered, and the depth test of a rectangle against an input
// buffer, both against a pixel by pixel reading.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Occlusion/CoverageMask.h"
#include "Runtime/Occlusion/OcclusionDepthBuffer.h"

namespace
{
// A mask word covers 8 by 4 pixels as two 4 by 4 halves of 16 bits, the left half in the low bits.
// Pixel (13, 6) lies in word (1, 1) at bit 16 + 2 * 4 + 1 = 25. The rectangle is in words with
// exclusive ends, and a pixel outside it is answered before Word is called, since the mask holds
// no word there.
bool Covered(const CoverageMask& mask, int32_t x, int32_t y)
{
    const int32_t bx = x / 8, by = y / 4;
    if (bx < mask.bx0 || bx >= mask.bx1 || by < mask.by0 || by >= mask.by1)
        return false;
    return (mask.Word(bx, by) >> (((x % 8) / 4) * 16 + (y % 4) * 4 + x % 4) & 1) != 0;
}
} // namespace

TEST(OcclusionDepthBuffer, CoverageWritesTheFarthestDepth)
{
    std::vector<float> buffer(kOcclusionDepthFloats, 0.0f);
    DepthTarget target{buffer.data(), 0.0f};
    std::vector<uint32_t> ones(4, 0xFFFFFFFFu);
    // Two by two words, which are pixels 16 to 31 across and 12 to 19 down.
    CoverageMask full{2, 3, 4, 5, ones.data()};
    target.WriteCoverageDepth(full, 1.0f);
    EXPECT_EQ(target.farthest, 1.0f);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(buffer[size_t(DepthIndex(x, y))], Covered(full, x, y) ? 1.0f : 0.0f) << x << ", " << y;

    // Mixed words: only their pixels, and a smaller depth lowers none.
    std::mt19937 random(9);
    std::vector<uint32_t> words(6);
    for (uint32_t& word : words)
        word = random();
    // This mask covers rows 4 to 11 and ends where the full one begins, so the two writes never
    // share a pixel.
    CoverageMask mixed{1, 1, 4, 3, words.data()};
    target.WriteCoverageDepth(mixed, 0.25f);
    // The second, smaller depth must leave the 0.25 of the first write in place.
    target.WriteCoverageDepth(mixed, 0.125f);
    EXPECT_EQ(target.farthest, 1.0f);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
        {
            const float expected = Covered(full, x, y) ? 1.0f : Covered(mixed, x, y) ? 0.25f : 0.0f;
            ASSERT_EQ(buffer[size_t(DepthIndex(x, y))], expected) << x << ", " << y;
        }

    // Wide masks: groups of four words clear, set or mixed, with words left
    // over, written as a new farthest depth and below it.
    struct Write
    {
        uint8_t rect[4];
        int32_t pattern; // 0 groups of clear, set and mixed words; 1 all set
        float depth;
    };
    const Write writes[] = {
        {{0, 0, 8, 2}, 0, 0.5f}, {{1, 1, 8, 5}, 1, 0.75f}, {{0, 2, 7, 6}, 1, 0.25f},
        {{0, 5, 6, 9}, 0, 0.875f}, {{2, 8, 8, 12}, 0, 0.125f}, {{0, 10, 8, 16}, 1, 1.0f},
    };
    std::vector<float> wide(kOcclusionDepthFloats, 0.0f), expected(kOcclusionDepthFloats, 0.0f);
    DepthTarget wideTarget{wide.data(), 0.0f};
    for (const Write& write : writes)
    {
        const int32_t width = write.rect[2] - write.rect[0];
        std::vector<uint32_t> maskWords(size_t(width * (write.rect[3] - write.rect[1])));
        for (size_t i = 0; i < maskWords.size(); ++i)
        {
            // Groups of four words are shifted by one for each row: a row of eight starts clear
            // then set, the next one set then mixed. Widths of 6 and 7 leave two or three words
            // after the only full group.
            const size_t group = (i % size_t(width)) / 4 + i / size_t(width);
            const uint32_t mixed = (i % 3 == 0) ? 0xFFFFFFFFu : (i % 3 == 1) ? 0u : random();
            maskWords[i] = write.pattern == 1 ? 0xFFFFFFFFu : group % 3 == 0 ? 0u : group % 3 == 1 ? 0xFFFFFFFFu : mixed;
        }
        const CoverageMask mask{write.rect[0], write.rect[1], write.rect[2], write.rect[3], maskWords.data()};
        wideTarget.WriteCoverageDepth(mask, write.depth);
        // The model keeps the maximum per pixel and is carried from write to write, so each mask
        // is also checked over the depths that earlier ones left behind.
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                if (Covered(mask, x, y))
                    expected[size_t(DepthIndex(x, y))] = std::max(expected[size_t(DepthIndex(x, y))], write.depth);
        // Compares the floats in storage order and not through DepthIndex, so a stray write is
        // found wherever it lands.
        for (int32_t i = 0; i < kOcclusionDepthFloats; ++i)
            ASSERT_EQ(wide[size_t(i)], expected[size_t(i)]) << "float " << i << " after depth " << write.depth;
    }
    EXPECT_EQ(wideTarget.farthest, 1.0f);
}

TEST(OcclusionDepthBuffer, ARectangleIsVisibleWhereItsOwnPixelsAreDeepEnough)
{
    std::mt19937 random(4);
    std::vector<float> input(kOcclusionDepthFloats);
    // Input depths are eighths from 0 to 7/8, and so are the tested ones up to 1. Equal depths are
    // therefore frequent, which checks that a tie counts as visible; a tested depth of 1 is behind
    // everything.
    for (float& value : input)
        value = float(random() % 8) / 8.0f;
    std::vector<uint32_t> words(128);
    // Combining two random words with "and" leaves about a quarter of the bits set, so small
    // rectangles often hit no covered pixel.
    for (uint32_t& word : words)
        word = random() & random();
    CoverageMask mask{0, 0, 8, 16, words.data()};
    for (int32_t round = 0; round < 2000; ++round)
    {
        // Starts run from -1 to 64, so some rectangles are cut by the border or lie wholly
        // outside; the outside ones must answer false.
        const int32_t x0 = int32_t(random() % 66) - 1, y0 = int32_t(random() % 66) - 1;
        const int32_t pixels[4] = {x0, y0, x0 + 1 + int32_t(random() % 7), y0 + 1 + int32_t(random() % 7)};
        const float depth = float(random() % 9) / 8.0f;
        bool expected = false;
        for (int32_t y = std::max(pixels[1], 0); y < std::min(pixels[3], 64); ++y)
            for (int32_t x = std::max(pixels[0], 0); x < std::min(pixels[2], 64); ++x)
                expected |= Covered(mask, x, y) && depth <= input[size_t(DepthIndex(x, y))];
        ASSERT_EQ(DepthRectVisible(mask, pixels, input.data(), depth), expected)
            << pixels[0] << ", " << pixels[1] << ", " << pixels[2] << ", " << pixels[3] << " at " << depth;
    }
    // Depth 0 is visible wherever one pixel of the rectangle is covered.
    std::vector<uint32_t> one(1, 1u << 5);
    // Bit 5 is pixel (1, 1). The rectangle beside it starts at x = 2 in the same word, so it must
    // be refused by its edge mask and not by its word.
    CoverageMask single{0, 0, 1, 1, one.data()};
    std::vector<float> zeros(kOcclusionDepthFloats, 0.0f);
    const int32_t around[4] = {0, 0, 3, 3};
    const int32_t beside[4] = {2, 0, 4, 4};
    EXPECT_TRUE(DepthRectVisible(single, around, zeros.data(), 0.0f));
    EXPECT_FALSE(DepthRectVisible(single, beside, zeros.data(), 0.0f));
}
