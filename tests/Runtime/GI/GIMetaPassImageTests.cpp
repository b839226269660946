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
