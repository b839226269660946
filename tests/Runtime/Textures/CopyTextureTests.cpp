// Texture copies: the element, size and region checks with their texts, the
// readable pixels kept in step (or left untouched on a failure) and the
// device calls each copy ends in, and the conversion format table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Textures/CopyTexture.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2DArray.h"
#include "Runtime/Textures/Texture3D.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using texturetest::TextureFixture;

// Supplies textures with predictable bytes, so that a copy can be followed byte by byte on the CPU
// side, while the recording device shows which calls were issued. Most tests check both: what a
// copy changed or left alone, and whether it got as far as the device.
class CopyTextureTest : public TextureFixture
{
protected:
    // The base fixture is set up first, so its own setup cannot overwrite these capabilities.
    // Volumes are not enabled here; the test that needs them does it itself.
    void SetUp() override
    {
        TextureFixture::SetUp();
        GetGraphicsCaps().maxCubeMapSize = 4096;
        GetGraphicsCaps().maxTextureArraySlices = 2048;
        GetGraphicsCaps().supportsCubemapArrayTextures = true;
        GetGraphicsCaps().supports2DArrayTextures = true;
    }

    // A square texture whose byte i is `seed` + i.
    template<class T = Texture2D>
    T* Make(int32_t size, TextureFormat format, bool mips, uint8_t seed)
    {
        T* texture = MakeTexture<T>();
        EXPECT_TRUE(texture->InitTexture(size, size, format, mips ? uint32_t(kTextureCreateMipMap) : 0u));
        SharedTextureData* data = texture->GetTextureData();
        // The sum wraps at 256, so with seed 200 byte 56 is 0 again. Different seeds keep source
        // and destination apart at equal offsets. The loop works on raw bytes, so compressed
        // formats are filled as well.
        for (size_t i = 0; i < data->data.size(); ++i)
            data->data[i] = uint8_t(seed + i);
        return texture;
    }
    // Returns a copy, so a snapshot taken before an operation can be compared with the state after
    // it. Cubemaps are accepted too, with their faces one after another.
    static std::vector<uint8_t> Pixels(Texture2D* texture)
    {
        const SharedTextureData* data = texture->GetTextureData();
        return std::vector<uint8_t>(data->data.begin(), data->data.end());
    }
    // Matches the bare name without a parenthesis, so element and region copies count as well. A
    // result of 0 therefore rules out every kind of copy.
    size_t DeviceCopies() const { return Calls("CopyTexture").size(); }
};

TEST_F(CopyTextureTest, ElementChecksNameTheFirstFault)
{
    Texture2D* a = Make(8, kTexFormatRGBA32, true, 0);
    Texture2D* b = Make(8, kTexFormatRGBA32, true, 0);
    Cubemap* cube = Make<Cubemap>(8, kTexFormatRGBA32, false, 0);
    // A null text marks a valid call; otherwise the text is a part of the one message expected.
    struct Case
    {
        Texture* source;
        Texture* destination;
        int32_t srcElement, srcMip, dstElement, dstMip;
        const char* text;
    };
    // An 8 x 8 texture has 4 mips, so mip 4 is the first one out of range, just as element 6 is
    // for a cube's six faces. The last two rows pass although they pair a 4 x 4 mip with a 2 x 2
    // one and a 2D texture with a cube face: sizes and texture types are not judged at this stage.
    const Case cases[] = {
        {nullptr, b, 0, 0, 0, 0, "called with null source texture"},
        {a, nullptr, 0, 0, 0, 0, "called with null destination texture"},
        {a, b, 0, 4, 0, 0, "invalid source mip level (got 4, have 4 mips)"},
        {a, b, 0, 0, 0, -1, "invalid destination mip level (got -1, have 4 mips)"},
        {a, b, 1, 0, 0, 0, "invalid source element index (got 1, have 1 elements/layers)"},
        {a, cube, 0, 0, 6, 0, "invalid destination element index (got 6, have 6 elements/layers)"},
        {a, a, 0, 2, 0, 2,
         "called with identical source and destination element (srcElement 0, srcMip 2, dstElement 0, dstMip 2)."},
        {a, a, 0, 1, 0, 2, nullptr},
        {a, cube, 0, 0, 5, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text != nullptr ? c.text : "valid");
        // Opened anew for each row, so messages from earlier rows do not enter the counts.
        LogCapture logs;
        EXPECT_EQ(ValidateCopyTextureElements(c.source, c.destination, c.srcElement, c.srcMip, c.dstElement, c.dstMip),
                  c.text == nullptr);
        // Exactly one message per refusal, and silence on success.
        EXPECT_EQ(logs.Get().size(), c.text == nullptr ? 0u : 1u);
        if (c.text != nullptr)
        {
            EXPECT_EQ(logs.Count(c.text), 1);
        }
    }
}

TEST_F(CopyTextureTest, WholeCopyChecksShapeThenCopiesReadableBytesBeforeTheDevice)
{
    Texture2D* source = Make(4, kTexFormatRGBA32, false, 1);
    Texture2D* same = Make(4, kTexFormatRGBA32, false, 100);
    Texture2D* smaller = Make(2, kTexFormatRGBA32, false, 0);
    Texture2D* mipped = Make(4, kTexFormatRGBA32, true, 0);
    Texture2D* alpha = Make(4, kTexFormatAlpha8, false, 7);
    Cubemap* cube = Make<Cubemap>(4, kTexFormatRGBA32, false, 0);
    struct Case
    {
        Texture* destination;
        const char* text;
    };
    // Each destination is wrong in one respect. The alpha texture has the right type, size and mip
    // count and fails on bytes alone: 4 x 4 texels take 64 bytes as RGBA32 and 16 as Alpha8.
    const Case failures[] = {
        {cube, "mismatching texture types (src=2 dst=4)"},
        {smaller, "mismatching texture sizes (src 4x4x1 dst 2x2x1)"},
        {mipped, "mismatching mip counts (src 1 dst 3)"},
        {source, "called with identical source and destination texture."},
        {alpha, "mismatching texture data sizes, perhaps formats are incompatible? (srcsize=64 dstsize=16)"},
    };
    // The alpha texture gets furthest through the checks, so its bytes are the ones to watch for a
    // partial write.
    const std::vector<uint8_t> alphaBefore = Pixels(alpha);
    for (const Case& c : failures)
    {
        SCOPED_TRACE(c.text);
        LogCapture logs;
        EXPECT_FALSE(CopyTexture(source, c.destination));
        EXPECT_EQ(logs.Count(c.text), 1);
    }
    EXPECT_EQ(Pixels(alpha), alphaBefore);
    EXPECT_EQ(DeviceCopies(), 0u);

    EXPECT_TRUE(CopyTexture(source, same));
    const std::vector<uint8_t> from = Pixels(source), to = Pixels(same);
    // 4 x 4 RGBA32 texels take 64 bytes. The seeds 1 and 100 made the two textures differ before
    // the copy.
    EXPECT_EQ(std::vector<uint8_t>(to.begin(), to.begin() + 64), std::vector<uint8_t>(from.begin(), from.begin() + 64));
    // Must hold before the next statement takes element 0 of the list.
    ASSERT_EQ(DeviceCopies(), 1u);
    // The parenthesis narrows the match to the whole-texture call, which takes the source id first
    // and the destination id second.
    EXPECT_EQ(Calls("CopyTexture(")[0], "CopyTexture(" + std::to_string(source->GetTextureID()) + ", " +
                                            std::to_string(same->GetTextureID()) + ")");
}

TEST_F(CopyTextureTest, WholeCopyOfArraysAndVolumesCopiesTheirBlocks)
{
    Texture2DArray* arrayA = MakeTexture<Texture2DArray>();
    Texture2DArray* arrayB = MakeTexture<Texture2DArray>();
    ASSERT_TRUE(arrayA->InitTexture(2, 2, 3, kTexFormatRGBA32, false));
    ASSERT_TRUE(arrayB->InitTexture(2, 2, 3, kTexFormatRGBA32, false));
    // GetData hands out a const pointer, so the cast is what lets the test fill the array. Three 2
    // x 2 RGBA32 slices make 48 bytes.
    std::memset(const_cast<uint8_t*>(arrayA->GetData()), 9, arrayA->GetDataSize());
    EXPECT_TRUE(CopyTexture(arrayA, arrayB));
    EXPECT_EQ(std::vector<uint8_t>(arrayB->GetData(), arrayB->GetData() + arrayB->GetDataSize()),
              std::vector<uint8_t>(arrayB->GetDataSize(), 9));

    // Has to come before the volumes are initialised, as SetUp leaves this capability alone.
    GetGraphicsCaps().supports3DTextures = true;
    Texture3D* volumeA = MakeTexture<Texture3D>();
    Texture3D* volumeB = MakeTexture<Texture3D>();
    ASSERT_TRUE(volumeA->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    // Same dimensions but another format, so the shape checks pass and the byte sizes decide: 8
    // texels are 32 bytes as RGBA32 and 8 as Alpha8.
    ASSERT_TRUE(volumeB->InitTexture(2, 2, 2, kTexFormatAlpha8, false));
    LogCapture logs;
    EXPECT_FALSE(CopyTexture(volumeA, volumeB));
    EXPECT_EQ(logs.Count("(srcsize=32 dstsize=8)"), 1);
}

TEST_F(CopyTextureTest, SliceCopiesOneMipAtItsOffset)
{
    Texture2D* source = Make(8, kTexFormatRGBA32, true, 3);
    Texture2D* destination = Make(8, kTexFormatRGBA32, true, 200);
    const std::vector<uint8_t> before = Pixels(destination);
    // Mip 1 (4 x 4) sits after mip 0's 256 bytes.
    EXPECT_TRUE(CopyTextureSlice(source, 0, 1, destination, 0, 1));
    const std::vector<uint8_t> from = Pixels(source), after = Pixels(destination);
    // Mip 1 has 16 texels of 4 bytes, so it fills bytes 256 to 319. The two comparisons after this
    // one show that the larger mip before it and the smaller ones behind it were left alone.
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 256, after.begin() + 320),
              std::vector<uint8_t>(from.begin() + 256, from.begin() + 320));
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 256),
              std::vector<uint8_t>(before.begin(), before.begin() + 256));
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 320, after.end()),
              std::vector<uint8_t>(before.begin() + 320, before.end()));
    ASSERT_EQ(Calls("CopyTextureElement").size(), 1u);

    // Into face 3 of a cube map, at face 3's image.
    Cubemap* cube = Make<Cubemap>(4, kTexFormatRGBA32, false, 0);
    // Mip numbers need not match, only sizes: mip 1 of the 8 x 8 source is 4 x 4, like mip 0 of
    // the cube.
    EXPECT_TRUE(CopyTextureSlice(source, 0, 1, cube, 3, 0));
    const std::vector<uint8_t> faces = Pixels(cube);
    // A 4 x 4 face takes 64 bytes, so face 3 begins at byte 192.
    EXPECT_EQ(std::vector<uint8_t>(faces.begin() + 3 * 64, faces.begin() + 4 * 64),
              std::vector<uint8_t>(from.begin() + 256, from.begin() + 320));

    LogCapture logs;
    // Mip 0 against mip 1 of equal textures is 8 x 8 against 4 x 4 and is refused.
    EXPECT_FALSE(CopyTextureSlice(source, 0, 0, destination, 0, 1));
    EXPECT_EQ(logs.Count("mismatching sizes (src 8x8 dst 4x4)"), 1);
    // The size matches this time, but 64 texels take 192 bytes at 3 bytes each instead of 256.
    Texture2D* rgb = Make(8, kTexFormatRGB24, false, 0);
    EXPECT_FALSE(CopyTextureSlice(source, 0, 0, rgb, 0, 0));
    EXPECT_EQ(logs.Count("mismatching mip data sizes, perhaps formats are incompatible? (srcsize=256 dstsize=192)"), 1);
    // Still the two calls of the successful copies, so neither refusal reached the device.
    EXPECT_EQ(Calls("CopyTextureElement").size(), 2u);
}

// A copy from a 2D texture into a cube array succeeds on the device but does not touch the array's
// CPU bytes. After such a copy, GetData still shows the earlier contents.
TEST_F(CopyTextureTest, WithoutReadableDataOnOneSideOnlyTheDeviceCopies)
{
    Texture2D* source = Make(4, kTexFormatRGBA32, false, 0);
    CubemapArray* cubes = MakeTexture<CubemapArray>();
    ASSERT_TRUE(cubes->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    const std::vector<uint8_t> before(cubes->GetData(), cubes->GetData() + cubes->GetDataSize());
    // Two cubes give 12 faces, so 11 is the last valid element.
    EXPECT_TRUE(CopyTextureSlice(source, 0, 0, cubes, 11, 0));
    EXPECT_EQ(std::vector<uint8_t>(cubes->GetData(), cubes->GetData() + cubes->GetDataSize()), before);
    EXPECT_EQ(Calls("CopyTextureElement").size(), 1u);
}

TEST_F(CopyTextureTest, AllMipsCopiesEveryLevelAndNeedsEqualCounts)
{
    Texture2D* source = Make(8, kTexFormatRGBA32, true, 0);
    Texture2D* destination = Make(8, kTexFormatRGBA32, true, 50);
    EXPECT_TRUE(CopyTextureSliceAllMips(source, 0, destination, 0));
    // The chain: 8 x 8, 4 x 4, 2 x 2 and 1 x 1 RGBA32 pixels.
    const std::vector<uint8_t> from = Pixels(source), to = Pixels(destination);
    // 256 + 64 + 16 + 4 bytes make the 340 of the full chain.
    EXPECT_EQ(std::vector<uint8_t>(to.begin(), to.begin() + 340),
              std::vector<uint8_t>(from.begin(), from.begin() + 340));
    // One device call per level, not one for the whole chain.
    EXPECT_EQ(Calls("CopyTextureElement").size(), 4u);

    // Its single level would fit the source's mip 0, but unequal counts are refused outright
    // instead of copying the levels both have.
    Texture2D* flat = Make(8, kTexFormatRGBA32, false, 0);
    LogCapture logs;
    EXPECT_FALSE(CopyTextureSliceAllMips(source, 0, flat, 0));
    EXPECT_EQ(logs.Count("mismatching mip counts (src 4 dst 1)"), 1);
}

TEST_F(CopyTextureTest, RegionChecksFitInTheMipsAndBlitsTheRectangle)
{
    // 256 halves eight times to reach 1, so mip 8 is the last and holds a single texel.
    Texture2D* big = Make(256, kTexFormatRGBA32, true, 0);
    Texture2D* small = Make(4, kTexFormatRGBA32, false, 0);
    struct Case
    {
        int32_t srcMip, srcX, srcY, width, height, dstX, dstY;
        const char* text;
    };
    // The first row puts that texel into the last corner of the 4 x 4 destination. A width of 0 at
    // x 4 still fits, as 4 + 0 does not exceed 4, and it goes on to the device. In the last row
    // 2147483647 + 1 does not fit in 32 signed bits; a wrapped, negative sum would look as if it
    // fitted, so the check must not be fooled by it.
    const Case cases[] = {
        {8, 0, 0, 1, 1, 3, 3, nullptr},
        {8, 1, 0, 1, 1, 0, 0,
         "region not fitting in source element (srcX 1, srcY 0, srcWidth 1, srcHeight 1, srcMip 8)"},
        {0, 0, 0, 0, 4, 4, 0, nullptr},
        {0, 0, 0, 2, 2, 3, 0,
         "region not fitting in destination element (dstX 3, dstY 0, srcWidth 2, srcHeight 2, "
         "dstMip 0)"},
        {0, 0, -1, 1, 1, 0, 0,
         "negative region coordinate or size (srcX 0, srcY -1, srcWidth 1, srcHeight 1, dstX 0, "
         "dstY 0)"},
        {0, 2147483647, 0, 1, 1, 0, 0, "region not fitting in source element"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text != nullptr ? c.text : "valid");
        LogCapture logs;
        // The device log keeps growing across the rows, so each row is judged by the difference.
        const size_t before = Calls("CopyTextureRegion").size();
        EXPECT_EQ(CopyTextureRegion(big, 0, c.srcMip, c.srcX, c.srcY, c.width, c.height, small, 0, 0, c.dstX, c.dstY),
                  c.text == nullptr);
        EXPECT_EQ(Calls("CopyTextureRegion").size() - before, c.text == nullptr ? 1u : 0u);
        if (c.text != nullptr)
        {
            EXPECT_EQ(logs.Count(c.text), 1);
        }
    }

    // The rectangle (1, 2) 2 x 1 of a 4 x 4 source lands at (0, 3).
    Texture2D* source = Make(4, kTexFormatRGBA32, false, 0);
    Texture2D* destination = Make(4, kTexFormatRGBA32, false, 0);
    SharedTextureData* data = destination->GetTextureData();
    // Cleared so that every byte that is not zero afterwards must come from the copy.
    std::memset(data->data.data(), 0, data->data.size());
    EXPECT_TRUE(CopyTextureRegion(source, 0, 0, 1, 2, 2, 1, destination, 0, 0, 0, 3));
    const std::vector<uint8_t> from = Pixels(source), to = Pixels(destination);
    // With 4 texels a row, the source starts at (2 * 4 + 1) * 4 = 36 and the destination at (3 * 4
    // + 0) * 4 = 48. Two texels make 8 bytes.
    EXPECT_EQ(std::vector<uint8_t>(to.begin() + 48, to.begin() + 56),
              std::vector<uint8_t>(from.begin() + 36, from.begin() + 44));
    // Counts the zeros left: 56 bytes outside the rectangle, plus any zeros in the copied bytes.
    // Those hold 36 to 43, so the total is 56, and a write elsewhere would lower it.
    EXPECT_EQ(std::count(to.begin(), to.begin() + 64, 0), 64 - 8 + std::count(from.begin() + 36, from.begin() + 44, 0));
}

// DXT1 stores 4 x 4 blocks, not single texels, so the readable bytes cannot be blitted texel by
// texel. The call logs that, leaves the plain destination's bytes as they were and still returns
// true.
TEST_F(CopyTextureTest, CompressedRegionsWarnAndStillCopyOnTheDevice)
{
    Texture2D* compressed = Make(8, kTexFormatDXT1, false, 5);
    Texture2D* plain = Make(8, kTexFormatRGBA32, false, 0);
    const std::vector<uint8_t> before = Pixels(plain);
    LogCapture logs;
    EXPECT_TRUE(CopyTextureRegion(compressed, 0, 0, 0, 0, 4, 4, plain, 0, 0, 0, 0));
    // The reverse direction, whose message names the destination format instead. The offset (4, 4)
    // falls on a block boundary.
    EXPECT_TRUE(CopyTextureRegion(plain, 0, 0, 0, 0, 4, 4, compressed, 0, 0, 4, 4));
    EXPECT_EQ(logs.Count("for compressed formats (source texture format 10)"), 1);
    EXPECT_EQ(logs.Count("for compressed formats (destination texture format 10)"), 1);
    EXPECT_EQ(Pixels(plain), before);
    EXPECT_EQ(Calls("CopyTextureRegion").size(), 2u);
}

TEST_F(CopyTextureTest, ConversionFormatsFollowTheTable)
{
    // Indexed by texture format, with -1 where there is no matching render texture format. Format
    // 4, RGBA32, maps to 0, and format 10, DXT1, has no match.
    const int32_t expected[24] = {-1, -1, 5,  0,  0,  0, 2,  4,  -1, -1, -1, -1,
                                  -1, 5,  -1, 15, 13, 2, 14, 12, 11, -1, -1, -1};
    for (int32_t format = 0; format < 24; ++format)
        EXPECT_EQ(GetConversionRenderTextureFormat(format), expected[format]) << format;
    // The values just outside the table on either side must also give -1 instead of reading past
    // its ends.
    EXPECT_EQ(GetConversionRenderTextureFormat(-1), -1);
    EXPECT_EQ(GetConversionRenderTextureFormat(24), -1);
    // Cubes and arrays both go through the same call, which has to find the format for either kind
    // of texture.
    EXPECT_EQ(GetTextureFormatForConversion(*Make<Cubemap>(4, kTexFormatRGB24, false, 0)), kTexFormatRGB24);
    Texture2DArray* array = MakeTexture<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(2, 2, 1, kTexFormatAlpha8, false));
    EXPECT_EQ(GetTextureFormatForConversion(*array), kTexFormatAlpha8);
}
} // namespace
