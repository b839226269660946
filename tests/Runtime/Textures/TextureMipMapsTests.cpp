/*
 * Exercises mip chain generation on 2D and volume images held in one buffer, where level 0 comes
 * first and the smaller levels follow. Bytes behind level 0 start as 0xEE, so a level that was not
 * written shows up as a mismatch. The tests then compare the lower levels with averages worked out
 * by hand, or check that a rejected call left the buffer alone. A LogCapture in scope collects the
 * messages that such calls log or must not log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Half.h"
#include "Runtime/Textures/TextureMipMaps.h"
#include "Support/LogCapture.h"

// Chains are exactly as large as their levels, so the address sanitizer sees
// any write past the last one.

TEST(TextureMipMaps, A2DChainHalvesEachLevelFromTheOneAbove)
{
    EXPECT_EQ(CalculateVolumeMipChainSize(4, 1, 1, kTexFormatRGBA32), (4 + 2 + 1) * 4);
    // Depth halves along with width and height, and 3 rounds down to 1: 4 x 4 x 3 is 48 texels,
    // then 2 x 2 x 1 is 4, then 1.
    EXPECT_EQ(CalculateVolumeMipChainSize(4, 4, 3, kTexFormatRGBA32), (48 + 4 + 1) * 4);
    // A format that cannot be mipmapped has a chain size of 0 rather than an error value.
    EXPECT_EQ(CalculateVolumeMipChainSize(4, 4, 1, kTexFormatDXT1), 0);

    // A 4 x 1 RGBA32 image: levels 2 x 1 and 1 x 1.
    std::vector<uint8_t> chain(28, 0xEE);
    // Every texel is (200, 200, 200, 255), so any correct average gives the same colour again.
    for (int i = 0; i < 16; ++i)
        chain[size_t(i)] = uint8_t(i % 4 == 3 ? 255 : 200);
    LogCapture log;
    GenerateMipMaps(chain.data(), chain.size(), 4, 1, 1, kTexFormatRGBA32);
    EXPECT_TRUE(log.Get().empty());
    // Level 0 takes 16 bytes; the other 12 are two texels of level 1 and one of level 2.
    const std::vector<uint8_t> lower(chain.begin() + 16, chain.end());
    EXPECT_EQ(lower, std::vector<uint8_t>({200, 200, 200, 255, 200, 200, 200, 255, 200, 200, 200, 255}));

    // A 1 x 1 image has no lower level: nothing is written, nothing logged.
    uint8_t single[4] = {1, 2, 3, 4};
    GenerateMipMaps(single, sizeof(single), 1, 1, 1, kTexFormatRGBA32);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(single), 4), std::string("\1\2\3\4", 4));
    EXPECT_TRUE(log.Get().empty());
}

TEST(TextureMipMaps, VolumeLevelsAverageSlicePairsByElementKind)
{
    BuildFloatToHalfFastTables(); // the player's start-up builds them
    // 4 x 4 x 3: level 1 (2 x 2 x 1) blends slices 0 and 1, slice 2 is unused;
    // level 2 is 1 x 1 x 1.
    const auto slices = [](size_t elementBytes, const std::vector<std::vector<uint8_t>>& values)
    {
        // Each value fills one 4 x 4 slice, and the tail has room for the 4 + 1 elements of levels
        // 1 and 2.
        std::vector<uint8_t> chain;
        for (const std::vector<uint8_t>& element : values)
            for (int i = 0; i < 16; ++i)
                chain.insert(chain.end(), element.begin(), element.end());
        chain.resize(chain.size() + 5 * elementBytes, 0xEE);
        return chain;
    };
    std::vector<uint8_t> bytes = slices(1, {{255}, {0}, {77}});
    GenerateMipMaps(bytes.data(), bytes.size(), 4, 4, 3, kTexFormatAlpha8);
    // (255 + 0) / 2 is 127.5 and is stored as 127, so bytes truncate. Blending in the 77 of slice
    // 2 would give 110.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 48, bytes.end()), std::vector<uint8_t>(5, 127));

    const auto half = [](float f)
    {
        const Half h = FloatValueToHalf(f);
        return std::vector<uint8_t>{uint8_t(h & 0xFF), uint8_t(h >> 8)};
    };
    std::vector<uint8_t> halves = slices(2, {half(1.0f), half(0.5f), half(8.0f)});
    GenerateMipMaps(halves.data(), halves.size(), 4, 4, 3, kTexFormatRHalf);
    // Level 0 is 48 elements of 2 bytes, so the lower levels start at 96. The mean of 1.0 and 0.5
    // is exact in a half, which permits an exact comparison.
    for (size_t i = 96; i < halves.size(); i += 2)
        EXPECT_EQ(HalfToFloatValue(Half(halves[i] | halves[i + 1] << 8)), 0.75f) << i;

    const auto single = [](float f)
    {
        std::vector<uint8_t> out(4);
        std::memcpy(out.data(), &f, 4);
        return out;
    };
    std::vector<uint8_t> floats = slices(4, {single(1.0f), single(0.5f), single(8.0f)});
    GenerateMipMaps(floats.data(), floats.size(), 4, 4, 3, kTexFormatRFloat);
    for (size_t i = 192; i < floats.size(); i += 4)
    {
        float f = 0;
        std::memcpy(&f, &floats[i], 4);
        EXPECT_EQ(f, 0.75f) << i;
    }
}

TEST(TextureMipMaps, BadSizesAndFormatsWriteNothing)
{
    std::vector<uint8_t> chain(28, 0xEE);
    {
        LogCapture log;
        GenerateMipMaps(chain.data(), chain.size(), 0, 8, 1, kTexFormatRGBA32);
        // Must be an ASSERT, since the lines below index the first entry.
        ASSERT_EQ(log.Logs().size(), 1u);
        EXPECT_EQ(log.Logs()[0].text, "Invalid width (0) or height (8) used for creating mipmaps.\n\n");
        EXPECT_EQ(log.Logs()[0].type, kLogTypeWarning);
    }
    {
        // One byte short of the chain.
        LogCapture log;
        GenerateMipMaps(chain.data(), 27, 4, 1, 1, kTexFormatRGBA32);
        EXPECT_EQ(log.Count("Texture data of 27 bytes is too small for the 28 bytes of a 4 x 1 x 1 mip chain"), 1);
    }
    {
        // Formats that are not images: block formats and R16.
        LogCapture log;
        GenerateMipMaps(chain.data(), chain.size(), 4, 4, 1, kTexFormatDXT1);
        // A 2 x 2 x 2 chain of 2-byte texels needs only 18 bytes, so the buffer is large enough
        // and the format alone decides.
        GenerateMipMaps(chain.data(), chain.size(), 2, 2, 2, kTexFormatR16);
        EXPECT_TRUE(log.Get().empty());
    }
    EXPECT_EQ(chain, std::vector<uint8_t>(28, 0xEE));
}
