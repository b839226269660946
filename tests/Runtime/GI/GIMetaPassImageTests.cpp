// The meta-pass image clean-up: the swizzle, the alpha-weighted dilation
// (with and without regions), the 2 x 2 averaging and the whole chain.

#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GI/Enlighten/GIMetaPassImage.h"
#include "Runtime/GI/Enlighten/GITexelRegionMap.h"

namespace
{
typedef std::vector<uint8_t> Texels;
}

TEST(GIMetaPassImage, SwizzleAndDownsample)
{
    Texels t = {1, 2, 3, 4};
    SwizzleARGBToRGBA(t.data(), 1);
    EXPECT_EQ(t, (Texels{2, 3, 4, 1}));

    // 2 x 2 with channel 0 = 10, 20, 30, 41.
    Texels block = {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 41, 0, 0, 255};
    DownsampleImage2x2(block.data(), 2, 2);
    EXPECT_EQ(block[0], 25);
    EXPECT_EQ(block[3], 255);

    Texels image(4 * 4 * 4, 200);
    Texels out(64, 7);
    ASSERT_TRUE(DilateAndDownsampleImage(image.data(), 4, 4, 1, 0, out.data(), nullptr));
    EXPECT_EQ(Texels(out.begin(), out.begin() + 16), Texels(16, 200));
    EXPECT_EQ(out[16], 7) << "2 x 2 output is 16 bytes";
}

TEST(GIMetaPassImage, DilationAveragesCoveredNeighbours)
{
    // Row of three: covered (alpha 255), uncovered, covered (alpha 51).
    const Texels source = {200, 100, 0, 255, 0, 0, 0, 0, 50, 100, 250, 51};
    Texels destination(12, 0);
    DilateImagePass(source.data(), destination.data(), 3, 1, nullptr);
    EXPECT_EQ(destination[7], 153);
    EXPECT_EQ(destination[4], int(255.0f * (1.0f * 200 / 255 + 0.2f * 50 / 255) / 1.2f));
    EXPECT_EQ(destination[6], int(255.0f * (0.2f * 250 / 255) / 1.2f));
    EXPECT_EQ(Texels(destination.begin(), destination.begin() + 4), Texels(source.begin(), source.begin() + 4));

    // No covered neighbour: the destination keeps what it held.
    const Texels empty(12, 0);
    Texels kept(12, 9);
    DilateImagePass(empty.data(), kept.data(), 3, 1, nullptr);
    EXPECT_EQ(kept, Texels(12, 9));

    // With regions only the texel's own region counts: the right neighbour
    // lies in another region.
    GITexelRegionMap* regions = GITexelRegionMap::Create(3, 1);
    ASSERT_NE(regions, nullptr);
    regions->m_Values[0] = 1;
    regions->m_Values[1] = 1;
    regions->m_Values[2] = 2;
    DilateImagePass(source.data(), destination.data(), 3, 1, regions);
    EXPECT_EQ(destination[7], 255);
    EXPECT_EQ(destination[4], 200);
    // A map of another size is not addressed.
    GITexelRegionMap* small = GITexelRegionMap::Create(1, 1);
    DilateImagePass(source.data(), destination.data(), 3, 1, small);
    EXPECT_EQ(destination[7], 153);
    GITexelRegionMap::Release(small);
    GITexelRegionMap::Release(regions);
}

TEST(GIMetaPassImage, ChainMatchesPassesOverTwoZeroedBuffers)
{
    // An 8 x 4 image: two covered corners, uncovered texels with colour left
    // in them (which a second pass's untouched texels, those three or more
    // texels from both corners, keep from the image).
    const int32_t width = 8;
    const int32_t height = 4;
    struct Case
    {
        int32_t dilations;
        int32_t downsamples;
    };
    int32_t seed = 0;
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{2, 5}})
    {
        // Each case's own colours: scratch memory another case left behind
        // never holds what this one expects.
        Texels image(size_t(width) * height * 4);
        ++seed;
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint8_t(i * 37 + 11 * size_t(seed));
        for (size_t t = 0; t < image.size() / 4; ++t)
            image[t * 4 + 3] = (t == 0 || t == 7) ? uint8_t(60 + t) : 0;

        // The steps one by one, as the chain is defined.
        Texels first = image;
        Texels second(image.size(), 0);
        for (int32_t i = 0; i < c.dilations; ++i)
        {
            DilateImagePass(first.data(), second.data(), width, height, nullptr);
            std::swap(first, second);
        }
        int32_t w = width;
        int32_t h = height;
        for (int32_t i = 0; i < c.downsamples && w > 1 && h > 1; ++i)
        {
            DownsampleImage2x2(first.data(), w, h);
            w /= 2;
            h /= 2;
        }
        const Texels expected(first.begin(), first.begin() + size_t(w) * h * 4);

        Texels out(image.size() + 4, 0xEE);
        ASSERT_TRUE(DilateAndDownsampleImage(image.data(), width, height, c.downsamples, c.dilations, out.data(),
                                             nullptr));
        EXPECT_EQ(Texels(out.begin(), out.begin() + long(expected.size())), expected)
            << c.dilations << " dilations, " << c.downsamples << " downsamples";
        EXPECT_EQ(out[expected.size()], 0xEE) << "nothing written past the output";
    }
}
