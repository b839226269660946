// The rectangle packer, GenerateAtlas and PackTextures: placements, scaling,
// the edge padding rule, refusals, and the atlas pixels and blocks.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Textures/TextureAtlas.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using texturetest::TextureFixture;

// Packs against hand-worked layouts, then checks refusals. `positions`, `atlases` and `count` are
// reused from call to call, so a result must be read before the next pack.
TEST(AtlasPacker, PackRectanglesFillsAtlasesInOrderAndRefusesWhatCannotFit)
{
    // Five 64 x 64 squares against a 128 x 128 atlas: a 2 x 2 grid takes four, and the fifth opens
    // atlas 1.
    std::vector<Vector2f> sizes = {{64, 64}, {64, 64}, {64, 64}, {64, 64}, {64, 64}};
    std::vector<Vector2f> positions;
    std::vector<int32_t> atlases;
    // Starts at a value no successful pack can give, so the check below proves that the count was
    // written.
    int32_t count = -1;
    ASSERT_TRUE(PackRectangles(sizes.data(), sizes.size(), 128, 128, 0, positions, atlases, count, false));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(atlases, (std::vector<int32_t>{0, 0, 0, 0, 1}));
    // Only the first four share an atlas, so only they must differ in position; the fifth may
    // repeat one. Which corner each square takes is left open.
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(positions[i].x == positions[j].x && positions[i].y == positions[j].y) << i << " " << j;

    // Too large without scaling; shrunk into a fresh atlas with it, the
    // caller's size changed.
    std::vector<Vector2f> large = {{300, 150}};
    EXPECT_FALSE(PackRectangles(large.data(), 1, 100, 100, 0, positions, atlases, count, false));
    ASSERT_TRUE(PackRectanglesScaled(large.data(), 1, 100, 100, 0, positions, atlases, count));
    // The width is the tighter side: 300 to 100 is a factor of 1/3, which takes 150 to 50 and
    // keeps the aspect ratio.
    EXPECT_FLOAT_EQ(large[0].x, 100.0f);
    EXPECT_FLOAT_EQ(large[0].y, 50.0f);

    // Sizes the tree cannot order, and negative settings.
    for (Vector2f bad : {Vector2f(NAN, 4), Vector2f(INFINITY, 4), Vector2f(-1, 4)})
    {
        // A fresh vector for each value, because the scaling packer writes to the sizes it is
        // given.
        std::vector<Vector2f> one = {bad};
        EXPECT_FALSE(PackRectanglesScaled(one.data(), 1, 64, 64, 0, positions, atlases, count));
    }
    // The single 64 x 64 size would fill this atlas exactly, so the negative setting is the sole
    // reason for refusal here and in the next call.
    EXPECT_FALSE(PackRectangles(sizes.data(), 1, 64, 64, -1, positions, atlases, count, false));
    EXPECT_FALSE(PackRectangles(sizes.data(), 1, -64, 64, 0, positions, atlases, count, false));
}

TEST(AtlasPacker, PaddingIsDroppedAtTheRightEdge)
{
    // 56 + padding 8 does not fit in the 56 left beside 64 + 8 in 128, but
    // 56 alone does, flush against the right edge.
    std::vector<Vector2f> sizes = {{64, 10}, {56, 10}};
    std::vector<Vector2f> positions;
    std::vector<int32_t> atlases;
    int32_t count = 0;
    // The atlas is as tall as the rectangles, which rules out a second row: the two must fit side
    // by side or not share an atlas.
    ASSERT_TRUE(PackRectangles(sizes.data(), 2, 128, 10, 8, positions, atlases, count, false));
    EXPECT_EQ(count, 1);
    // 64 wide plus 8 of padding puts the second rectangle at 72, and 72 + 56 = 128.
    EXPECT_FLOAT_EQ(positions[1].x, 72.0f);
    EXPECT_FLOAT_EQ(positions[1].x + sizes[1].x, 128.0f);
    // Away from the edge the padding holds: 57 needs a second atlas.
    sizes[1].x = 57;
    // 72 + 57 = 129, one past the edge even with its own padding dropped.
    ASSERT_TRUE(PackRectangles(sizes.data(), 2, 128, 10, 8, positions, atlases, count, false));
    EXPECT_EQ(count, 2);
}

TEST(AtlasPacker, GenerateAtlasTakesOnlyOneAtlas)
{
    struct Case
    {
        std::vector<Vector2f> sizes;
        int32_t padding, atlasSize;
        std::vector<TextureAtlasRect> expected; // empty: refused
    };
    // The 256 x 128 entry is halved to fit 128. The pair of 30s fits 64 exactly because 30 + 4 +
    // 30 = 64. Two full 64s in a 64 atlas would need a second one, so they are refused rather than
    // shrunk. An empty list is refused too.
    const Case cases[] = {
        {{}, 0, 128, {}},
        {{{64, 64}, {64, 64}}, 0, 128, {{0, 0, 64, 64}, {64, 0, 64, 64}}},
        {{{256, 128}}, 0, 128, {{0, 0, 128, 64}}},
        {{{30, 30}, {30, 30}}, 4, 64, {{0, 0, 30, 30}, {34, 0, 30, 30}}},
        {{{64, 64}, {64, 64}}, 0, 64, {}},
        {{{8, 8}}, -1, 64, {}},
        {{{8, 8}}, 0, -64, {}},
    };
    for (const Case& c : cases)
    {
        // A copy, since the table is const and GenerateAtlas changes the sizes in place.
        std::vector<Vector2f> sizes = c.sizes;
        // A marker rectangle: after a refusal it must still be there, and after success it must
        // have been replaced, not appended to.
        std::vector<TextureAtlasRect> out = {{9, 9, 9, 9}};
        const bool made = GenerateAtlas(sizes.data(), sizes.size(), c.padding, c.atlasSize, out);
        ASSERT_EQ(made, !c.expected.empty()) << c.sizes.size() << " " << c.padding << " " << c.atlasSize;
        if (!made)
        {
            EXPECT_FLOAT_EQ(out[0].x, 9.0f) << "untouched";
            continue;
        }
        ASSERT_EQ(out.size(), c.expected.size());
        for (size_t i = 0; i < out.size(); ++i)
        {
            EXPECT_FLOAT_EQ(out[i].x, c.expected[i].x) << i;
            EXPECT_FLOAT_EQ(out[i].y, c.expected[i].y) << i;
            EXPECT_FLOAT_EQ(out[i].width, c.expected[i].width) << i;
            EXPECT_FLOAT_EQ(out[i].height, c.expected[i].height) << i;
            EXPECT_FLOAT_EQ(sizes[i].x, c.expected[i].width) << "the sizes show the packed size";
        }
    }
}

class TextureAtlasTest : public TextureFixture
{
protected:
    // Fills every byte of the texture data with `value`, so for DXT formats it sets the raw block
    // bytes, not a colour. EXPECT_TRUE is used because ASSERT macros need a function returning
    // void.
    Texture2D* Solid(int32_t width, int32_t height, uint8_t value, TextureFormat format = kTexFormatRGBA32)
    {
        Texture2D* texture = MakeTexture();
        EXPECT_TRUE(texture->InitTexture(width, height, format, 0));
        SharedTextureData* data = texture->GetUniqueTextureData();
        std::memset(data->data.data(), value, data->data.size());
        return texture;
    }
};

TEST_F(TextureAtlasTest, FourTexturesPackIntoASquareWithRepeatsAndNulls)
{
    Texture2D* a = Solid(64, 64, 10);
    Texture2D* b = Solid(64, 64, 20);
    Texture2D* c = Solid(64, 64, 30);
    Texture2D* d = Solid(64, 64, 40);
    Texture2D* atlas = MakeTexture();
    // Index 4 repeats `b` and must share its rectangle; index 5 is null and must get an all-zero
    // one without failing the pack.
    Texture2D* const textures[] = {a, b, c, d, b, nullptr};
    TextureAtlasRect rects[6];
    ASSERT_TRUE(PackTextures(*atlas, 2048, textures, 6, rects, 0, true, false));
    EXPECT_EQ(atlas->GetDataWidth(), 128);
    EXPECT_EQ(atlas->GetDataHeight(), 128);
    EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatARGB32);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(rects[i].width, 0.5f);
        EXPECT_FLOAT_EQ(rects[i].height, 0.5f);
        // The atlas holds the texture's value inside its rectangle.
        const int32_t x = int32_t(rects[i].x * 128), y = int32_t(rects[i].y * 128);
        // Samples five texels in from the rectangle's corner, at four bytes a texel in rows of
        // 128. The source bytes are all equal, so the channel order of the conversion cannot
        // affect the value read.
        const uint8_t* pixel = atlas->GetTextureData()->data.data() + (size_t(y + 5) * 128 + size_t(x + 5)) * 4;
        EXPECT_EQ(pixel[1], uint8_t(10 * (i + 1))) << i;
    }
    EXPECT_FLOAT_EQ(rects[4].x, rects[1].x);
    EXPECT_FLOAT_EQ(rects[4].y, rects[1].y);
    EXPECT_FLOAT_EQ(rects[5].width + rects[5].height + rects[5].x + rects[5].y, 0.0f);
    EXPECT_TRUE(atlas->IsUploaded());
}

TEST_F(TextureAtlasTest, TheMaximumSizeIsRoundedToAPowerOfTwoOfAtLeast8)
{
    struct Case
    {
        int32_t width, maximum, expectedWidth;
        TextureFormat format, expectedFormat;
    };
    // A maximum of 3 is lifted to 8 and 1000 becomes 1024. The last row shows that the maximum is
    // a cap, not a target: an 8 wide texture gets an 8 wide atlas, and unscaled DXT1 stays DXT1.
    const Case cases[] = {
        {16, 3, 8, kTexFormatRGBA32, kTexFormatARGB32},
        {2048, 1000, 1024, kTexFormatRGBA32, kTexFormatARGB32},
        {4096, 1024, 1024, kTexFormatDXT1, kTexFormatARGB32},
        {8, 1024, 8, kTexFormatDXT1, kTexFormatDXT1},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = Solid(c.width, 4, 7, c.format);
        Texture2D* atlas = MakeTexture();
        Texture2D* const textures[] = {texture};
        TextureAtlasRect rect;
        ASSERT_TRUE(PackTextures(*atlas, c.maximum, textures, 1, &rect, 0, false, false)) << c.width;
        EXPECT_EQ(atlas->GetDataWidth(), c.expectedWidth) << c.width << " " << c.maximum;
        EXPECT_EQ(atlas->GetTextureFormat(), c.expectedFormat) << c.width << " halving abandons block copies";
    }
}

TEST_F(TextureAtlasTest, BlockCopiesPlaceDXTBlocksAndConvertDXT1IntoDXT5)
{
    Texture2D* dxt1 = Solid(8, 8, 0x11, kTexFormatDXT1);
    Texture2D* dxt5 = Solid(8, 8, 0x55, kTexFormatDXT5);
    Texture2D* atlas = MakeTexture();
    Texture2D* const textures[] = {dxt1, dxt5};
    TextureAtlasRect rects[2];
    ASSERT_TRUE(PackTextures(*atlas, 64, textures, 2, rects, 0, false, false));
    ASSERT_EQ(atlas->GetTextureFormat(), kTexFormatDXT5);
    ASSERT_EQ(atlas->GetDataWidth(), 16);
    ASSERT_EQ(atlas->GetDataHeight(), 8);
    const uint8_t* blocks = atlas->GetTextureData()->data.data();
    // Columns come from the returned rectangles, so either order of placement passes. An x of 0.5
    // is texel 8, block column 2, byte 32. Both textures are as tall as the atlas, so their blocks
    // start in row 0.
    const int32_t dxt5Column = int32_t(rects[1].x * 16) / 4;
    const int32_t dxt1Column = int32_t(rects[0].x * 16) / 4;
    EXPECT_EQ(blocks[size_t(dxt5Column) * 16], 0x55);
    // A converted DXT1 block: an opaque alpha block, then the colour block.
    EXPECT_EQ(blocks[size_t(dxt1Column) * 16], 0xFF);
    // A DXT5 block is 16 bytes with alpha in the first 8, so the copied DXT1 colour bytes begin at
    // offset 8.
    EXPECT_EQ(blocks[size_t(dxt1Column) * 16 + 8], 0x11);
}
} // namespace

namespace
{
// The device's maximum caps the atlas: textures four times larger are
// halved into it, in every copy path, and their rectangles stay inside it.
TEST_F(TextureAtlasTest, TexturesLargerThanTheDeviceMaximumAreReducedIntoTheAtlas)
{
    struct Case
    {
        TextureFormat format;
        uint32_t flags;
        int32_t padding;
    };
    const Case cases[] = {
        {kTexFormatRGBA32, 0, 0},
        {kTexFormatRGBA32, kTextureCreateMipMap, 0},
        {kTexFormatARGB32, kTextureCreateMipMap, 2},
        {kTexFormatRGB24, kTextureCreateMipMap, 0},
        {kTexFormatARGB4444, kTextureCreateMipMap, 0},
        {kTexFormatDXT1, kTextureCreateMipMap, 0},
        {kTexFormatAlpha8, 0, 1},
    };
    // This limit, not the 2048 passed below, decides the atlas size.
    GetGraphicsCaps().maxTextureSize = 16;
    for (const Case& c : cases)
    {
        Texture2D* square = MakeTexture();
        // Texels are not filled, as only sizes and rectangles are checked.
        ASSERT_TRUE(square->InitTexture(64, 64, c.format, c.flags));
        Texture2D* wide = MakeTexture();
        ASSERT_TRUE(wide->InitTexture(64, 32, c.format, c.flags));
        Texture2D* atlas = MakeTexture();
        // At a quarter size the two distinct textures would need 16 x 16 + 16 x 8 = 384 texels
        // against the 256 available, so they must shrink further.
        Texture2D* const textures[] = {square, wide, square};
        TextureAtlasRect rects[3];
        ASSERT_TRUE(PackTextures(*atlas, 2048, textures, 3, rects, c.padding, true, false)) << c.format;
        EXPECT_EQ(atlas->GetDataWidth(), 16) << c.format;
        EXPECT_EQ(atlas->GetDataHeight(), 16) << c.format;
        for (const TextureAtlasRect& rect : rects)
        {
            EXPECT_GE(rect.x, 0.0f) << c.format;
            EXPECT_GE(rect.y, 0.0f) << c.format;
            EXPECT_LE(rect.x + rect.width, 1.0f) << c.format;
            EXPECT_LE(rect.y + rect.height, 1.0f) << c.format;
            // An all-zero rectangle would pass the four bounds checks, so this one shows that each
            // entry, the repeated one included, was really placed.
            EXPECT_GT(rect.width, 0.0f) << c.format;
        }
    }
}
} // namespace
