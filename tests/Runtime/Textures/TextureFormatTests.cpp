/*
 * Pins the answers of the texture format functions: byte sizes, mip counts, format groups, sizes
 * on a device, warnings and block copies. Many checks are tables of cases in which formats stand
 * as plain ids, turned into the enum by F, so the tables depend on the numbering as well as on the
 * rules. Rules that depend on the device are checked against a local capability record, and one
 * test also changes the shared record and puts it back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Support/LogCapture.h"

namespace
{
// Lets the tables use ids that belong to no format, such as 37 or -1, next to valid ones.
TextureFormat F(int id)
{
    return static_cast<TextureFormat>(id);
}

struct SizeCase
{
    int width, height, format;
    // The largest case is 2^32 bytes, which a 32-bit count can't hold.
    int64_t bytes;
};

TEST(TextureFormat, ImageSizesFollowEachFormatGroupsRule)
{
    // Rows without a note: format 12 takes four blocks of 16 bytes for 5 x 5, format 21 two bytes
    // a pixel (7 x 3 x 2 = 42) and format 3 three bytes. A side that is zero or negative gives 0
    // bytes, never a negative size.
    const SizeCase cases[] = {
        {5, 5, 34, 13},    // (5 x 5 x 4 + 7) / 8: not rounded to whole 4x4 blocks
        {5, 5, 10, 32},    // 2 x 2 DXT1 blocks
        {5, 5, 12, 64},
        {1, 1, 30, 32},    // padded to 16 x 8 at 2 bits
        {1, 1, 32, 32},    // padded to 8 x 8 at 4 bits
        {3, 3, 61, 16},    // padded to 4 x 4 at 8 bits
        {4, 4, 60, 8},     // sized like a block format though not in the compressed group
        {11, 11, 49, 144}, // ASTC 5x5: 3 x 3 footprints
        {12, 13, 53, 32},  // ASTC 12x12: 1 x 2 footprints
        {7, 3, 21, 42},
        {7, 3, 3, 63},
        {0, 16, 5, 0},
        {16, -1, 5, 0},
        {64, 64, 28, 0},   // crunched sizes come from the stored data
        {64, 64, 29, 0},
        {16384, 16384, 20, int64_t(16384) * 16384 * 16}, // 4 GiB: past 32 bits
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(CalculateImageSize(c.width, c.height, F(c.format)), c.bytes)
            << c.width << "x" << c.height << " format " << c.format;
    EXPECT_FALSE(IsAnyCompressedTextureFormat(kTexFormatBlock4bpp));
    // 2^30 pixels of 16 bytes are 2^34 bytes, so the product has to be formed in 64 bits.
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(1 << 30, kTexFormatRGBAFloat), int64_t(1) << 34);
}

TEST(TextureFormat, ValidIdsLeaveTheGapAndTheEnd)
{
    // Valid ids form two runs, 1 to 36 and 41 to 61. The two loops test the ids on both sides of
    // each border.
    for (int id : {0, 37, 38, 39, 40, 62, -1})
        EXPECT_FALSE(IsValidTextureFormat(F(id))) << id;
    for (int id : {1, 36, 41, 61})
        EXPECT_TRUE(IsValidTextureFormat(F(id))) << id;
}

TEST(TextureFormat, GroupPredicatesMeetAtTheirEdges)
{
    // R16 counts as a format with alpha, so a true answer does not prove that an alpha channel is
    // stored.
    EXPECT_TRUE(HasAlphaTextureFormat(kTexFormatR16));
    EXPECT_TRUE(HasAlphaTextureFormat(kTexFormatBlock8bpp));
    EXPECT_FALSE(HasAlphaTextureFormat(kTexFormatBlock4bpp));
    EXPECT_FALSE(HasAlphaTextureFormat(kTexFormatETC2_RGB));
    EXPECT_TRUE(IsHDRTextureFormat(kTexFormatRGB9e5Float));
    EXPECT_TRUE(IsHDRTextureFormat(kTexFormatBC6H));
    EXPECT_FALSE(IsHDRTextureFormat(kTexFormatTwoBytesPacked));
    EXPECT_FALSE(IsHDRTextureFormat(kTexFormatBC7));
    EXPECT_TRUE(IsFloatTextureFormat(kTexFormatRGBFloat));
    // The float group leaves out the shared-exponent format and the half formats. Code that needs
    // to know about high dynamic range must ask the HDR predicate instead.
    EXPECT_FALSE(IsFloatTextureFormat(kTexFormatRGB9e5Float));
    EXPECT_FALSE(IsFloatTextureFormat(kTexFormatRHalf));
    EXPECT_TRUE(IsHalfTextureFormat(kTexFormatRGBAHalf));
    EXPECT_FALSE(IsHalfTextureFormat(kTexFormatRFloat));
    EXPECT_TRUE(IsExtendedBlockTextureFormat(kTexFormatBlock8bpp));
    EXPECT_FALSE(IsCrunchTextureFormat(kTexFormatPVRTC_RGB2));

    // Block size (device rounding) and minimum mip size differ for PVRTC,
    // crunch and the two extended block formats.
    EXPECT_EQ(GetTextureFormatBlockSize(kTexFormatDXT1Crunched), 4);
    EXPECT_EQ(GetMinimumMipSizeForFormat(kTexFormatDXT1Crunched), 1);
    EXPECT_EQ(GetTextureFormatBlockSize(kTexFormatPVRTC_RGB2), 1);
    EXPECT_EQ(GetMinimumMipSizeForFormat(kTexFormatPVRTC_RGB2), 16);
    EXPECT_EQ(GetTextureFormatBlockSize(kTexFormatBlock4bpp), 1);
    EXPECT_EQ(GetMinimumMipSizeForFormat(kTexFormatBlock4bpp), 8);
    // Both answers are 1 for ASTC although it is stored in footprints; its byte sizes come from
    // the footprint rule in the size function.
    EXPECT_EQ(GetTextureFormatBlockSize(kTexFormatASTC_RGB_4x4), 1);
    EXPECT_EQ(GetMinimumMipSizeForFormat(kTexFormatASTC_RGB_4x4), 1);
    EXPECT_EQ(GetMinimumMipSizeForFormat(kTexFormatEAC_RG), 4);
}

TEST(TextureFormat, MipCountsAndChainSizes)
{
    EXPECT_EQ(CalculateMipMapCount3D(1, 1, 1), 1);
    EXPECT_EQ(CalculateMipMapCount3D(256, 16, 1), 9);
    // The largest side decides, halved with rounding down: 300, 150, 75, 37, 18, 9, 4, 2, 1 are
    // nine levels. Depth counts as a side too, so 1024 gives eleven.
    EXPECT_EQ(CalculateMipMapCount3D(300, 1, 1), 9);
    EXPECT_EQ(CalculateMipMapCount3D(4, 4, 1024), 11);
    EXPECT_EQ(CalculateMipMapCount3D(0, 0, 0), 0);

    // Each DXT1 level of a 4x4 chain is one padded block.
    EXPECT_EQ(CalculateMipChainSize(4, 4, kTexFormatDXT1, 3), 24);
    // 5x3, 2x1, 1x1 in RGB24.
    EXPECT_EQ(CalculateFullMipChainSize(5, 3, kTexFormatRGB24), 45 + 6 + 3);
    // The offset of level 2 inside a chain.
    EXPECT_EQ(CalculateMipChainSize(256, 256, kTexFormatRGBA32, 2), 256 * 256 * 4 + 128 * 128 * 4);
    // An empty image or a count of zero levels gives 0, so the size can be summed without a
    // special case.
    EXPECT_EQ(CalculateMipChainSize(0, 8, kTexFormatRGBA32, 3), 0);
    EXPECT_EQ(CalculateMipChainSize(8, 8, kTexFormatRGBA32, 0), 0);
    // Levels past the last halving stay 1 x 1.
    EXPECT_EQ(CalculateMipChainSize(1, 1, kTexFormatRGBA32, 40), 40 * 4);
}

struct DeviceSizeCase
{
    // The cases use 0 for no support, 1 for support without mips and 2 for full support of sizes
    // that are not powers of two.
    int npot;
    bool compressedNeedPOT;
    int size;
    bool mips;
    TextureFormat format;
    int expected;
};

TEST(TextureFormat, DeviceSizesRoundToBlocksAndPowersOfTwo)
{
    // Two roundings are at work. Block formats go up to a multiple of 4, so 30 becomes 32 while 20
    // stays; where powers of two are needed, 300 becomes 512 and 5 becomes 8. The flag for
    // compressed textures leaves RGBA32 at 20.
    const DeviceSizeCase cases[] = {
        {1, false, 300, true, kTexFormatARGB32, 512}, // restricted NPOT: no mips
        {2, false, 300, true, kTexFormatARGB32, 300},
        {1, false, 300, false, kTexFormatARGB32, 300},
        {0, false, 5, false, kTexFormatARGB32, 8},
        {2, false, 30, false, kTexFormatDXT1, 32}, // block size 4
        {1, true, 20, false, kTexFormatDXT1, 32},  // compressed sizes must be powers of two here
        {1, false, 20, false, kTexFormatDXT1, 20},
        {2, true, 20, false, kTexFormatDXT1, 20},  // full NPOT support overrides the flag
        {1, true, 20, false, kTexFormatRGBA32, 20},
    };
    for (const DeviceSizeCase& c : cases)
    {
        // A fresh record for each case keeps the flags of one case out of the next.
        GraphicsCaps caps;
        caps.npotSupport = c.npot;
        caps.compressedTexturesNeedPOT = c.compressedNeedPOT;
        EXPECT_EQ(GetTextureSizeForDevice(c.size, c.mips, c.format, caps), c.expected)
            << "npot " << c.npot << " size " << c.size << " format " << c.format;
    }

    // The one-argument forms read the current device's record.
    GraphicsCaps& current = GetGraphicsCaps();
    // The record is shared with the rest of the program, so its value is saved here and restored
    // after the checks, which are EXPECTs and don't leave the test early.
    const int saved = current.npotSupport;
    current.npotSupport = 1;
    EXPECT_EQ(GetTextureSizeForDevice(300, true, kTexFormatARGB32), 512);
    // The argument says whether mips are wanted: level 1 allows odd sizes only without them.
    EXPECT_TRUE(HasNPOTSupport(false));
    EXPECT_FALSE(HasNPOTSupport(true));
    current.npotSupport = saved;
}

TEST(TextureFormat, OnlyCompressedFormatsTheDeviceLacksAreDecodedBeforeUpload)
{
    GraphicsCaps caps;
    // Only this entry is set; the checks below count on all the others starting as false.
    caps.supportsTextureFormat[kTexFormatDXT5] = true;
    EXPECT_FALSE(IsUnsupportedCompressedFormat(kTexFormatDXT5, caps));
    EXPECT_TRUE(IsUnsupportedCompressedFormat(kTexFormatDXT1, caps));
    EXPECT_TRUE(IsUnsupportedCompressedFormat(kTexFormatASTC_RGBA_12x12, caps));
    // RGBA32 is not marked as supported either, but it is not a compressed format, so there is
    // nothing to decode.
    EXPECT_FALSE(IsUnsupportedCompressedFormat(kTexFormatRGBA32, caps));
    EXPECT_FALSE(IsUnsupportedCompressedFormat(kTexFormatBlock8bpp, caps));
}

TEST(TextureFormat, DecompressionWarningsGoToTheConsoleWithTheGroupsName)
{
    const std::pair<int, const char*> cases[] = {
        {10, "DXT"}, {12, "DXT"}, {30, "PVRTC"}, {33, "PVRTC"}, {34, "ETC"}, {35, "ATC"}, {41, "EAC"},
        {44, "EAC"}, {45, "ETC2"}, {47, "ETC2"}, {48, "ASTC"}, {59, "ASTC"}, {28, "Crunch"}, {29, "Crunch"},
        {26, "BC4/BC5"}, {27, "BC4/BC5"}, {24, "BC6H/BC7"}, {25, "BC6H/BC7"},
    };
    LogCapture log;
    for (const auto& [id, group] : cases)
    {
        // GoogleTest allows one capture of stdout at a time, so each pass closes its own with
        // GetCapturedStdout before the next begins.
        testing::internal::CaptureStdout();
        WarnTextureFormatDecompressed(F(id));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("WARNING: ") + group + " texture format is not supported, decompressing texture\n")
            << id;
    }
    testing::internal::CaptureStdout();
    // This format belongs to none of the named groups, so the warning gives its id, 60, instead.
    WarnTextureFormatDecompressed(kTexFormatBlock4bpp);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: Compressed texture format (60) is not supported, decompressing texture\n");
    EXPECT_TRUE(log.Get().empty()) << "the warnings bypass the log";
}

TEST(TextureFormat, BlockImageCopyPadsRowsAndClearsOnlyWhenAsked)
{
    // A 5x5 DXT1 image (2 x 2 blocks of 8 bytes) into 12x9 (3 x 3 blocks).
    std::vector<uint8_t> src(2 * 2 * 8);
    // The bytes 1 to 32 are all different, and none is 0 or 0xEE, so a misplaced, cleared or
    // untouched byte can be told apart.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i + 1);
    std::vector<uint8_t> dst(3 * 3 * 8, 0xEE);
    CopyBlockCompressedImage(kTexFormatDXT1, src.data(), 5, 5, dst.data(), 12, 9, true);
    std::vector<uint8_t> expected(3 * 3 * 8, 0);
    // Source rows are 16 bytes and destination rows 24. Bytes 16 to 23 of the first two rows and
    // the whole third row have no source and are cleared.
    for (int row = 0; row < 2; ++row)
        std::memcpy(expected.data() + row * 24, src.data() + row * 16, 16);
    EXPECT_EQ(dst, expected);

    // The first copy changed the buffer, so the fill is renewed; without clearing, the same areas
    // must keep it.
    std::fill(dst.begin(), dst.end(), 0xEE);
    CopyBlockCompressedImage(kTexFormatDXT1, src.data(), 5, 5, dst.data(), 12, 9, false);
    for (int row = 0; row < 2; ++row)
        std::fill(expected.begin() + row * 24 + 16, expected.begin() + row * 24 + 24, 0xEE);
    std::fill(expected.begin() + 48, expected.end(), 0xEE);
    EXPECT_EQ(dst, expected);

    // ASTC 6x6 counts in 6-texel footprints of 16 bytes: 7x7 is 2 x 2 of them.
    std::vector<uint8_t> astc(2 * 2 * 16, 7);
    std::vector<uint8_t> wide(3 * 2 * 16, 0xEE);
    // 13 x 12 texels are 3 x 2 footprints, so a destination row is 48 bytes: 32 copied and 16
    // cleared.
    CopyBlockCompressedImage(kTexFormatASTC_RGB_6x6, astc.data(), 7, 7, wide.data(), 13, 12, true);
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 48; ++i)
            EXPECT_EQ(wide[size_t(row * 48 + i)], i < 32 ? 7 : 0) << row << " " << i;
}

TEST(TextureFormat, ReadPixelsAndFloatDepthSets)
{
    for (TextureFormat format : {kTexFormatRGB24, kTexFormatRGBA32, kTexFormatARGB32, kTexFormatARGBFloat,
                                 kTexFormatRGBAHalf, kTexFormatRGBAFloat})
        EXPECT_TRUE(IsReadPixelsTextureFormat(format, 2)) << format;
    EXPECT_FALSE(IsReadPixelsTextureFormat(kTexFormatBGRA32, 11));
    EXPECT_FALSE(IsReadPixelsTextureFormat(kTexFormatRGHalf, 11));
    // The same format passes or fails by renderer number: 8, 11 and 16 accept Alpha8, while 17
    // does not.
    EXPECT_FALSE(IsReadPixelsTextureFormat(kTexFormatAlpha8, 17));
    for (int renderer : {8, 11, 16})
        EXPECT_TRUE(IsReadPixelsTextureFormat(kTexFormatAlpha8, renderer)) << renderer;

    std::vector<int> set;
    // Collecting every accepted id from 0 to 29 catches an id that was added to the set as well as
    // one that went missing.
    for (int id = 0; id < 30; ++id)
        if (IsRenderTextureFormatInFloatDepthSet(id))
            set.push_back(id);
    EXPECT_EQ(set, (std::vector<int>{1, 2, 3, 11, 12, 13, 14, 15, 22}));
}
} // namespace
