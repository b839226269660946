/*
 * Tests the Image class and the pixel helpers around it: layout and storage, views, clearing,
 * flipping, padding, block conversion, blits and PNG output. Most tests fill a small image with
 * values that name their position, run one operation and compare bytes with results worked out by
 * hand. An image may be valid in size and format or hold no pixels, and several tests check that
 * operations on the latter do nothing. Rows are stored from the bottom of the picture, which is
 * why the PNG test reads them back in reverse.
 */
#include <png.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageBlitterKernels.h"
#include "Support/LogCapture.h"

namespace
{
void Fill(Image& image, uint8_t seed)
{
    // Values go up by 7 and wrap at 256, so neighbouring bytes differ.
    for (size_t i = 0; i < image.GetDataSize(); ++i)
        image.GetData()[i] = static_cast<uint8_t>(seed + i * 7);
}

// Decodes a PNG in memory through libpng's simplified reader.
bool DecodePNG(const std::vector<uint8_t>& file, png_image& header, std::vector<uint8_t>& pixels)
{
    header = png_image();
    header.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&header, file.data(), file.size()))
        return false;
    // The size macro uses the width, height and format that the begin call read from the file. No
    // other format is requested, so the pixels come out in the file's own layout.
    pixels.resize(PNG_IMAGE_SIZE(header));
    return png_image_finish_read(&header, nullptr, pixels.data(), 0, nullptr) != 0;
}

// An Alpha8 image whose pixel (x, y) is y * 16 + x.
Image Numbered(int32_t width, int32_t height)
{
    Image image(width, height, kTexFormatAlpha8);
    // In hexadecimal the value reads as row and column, so 0x21 is pixel (1, 2). This holds for up
    // to 16 columns and 16 rows.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image.GetRow(y)[x] = uint8_t(y * 16 + x);
    return image;
}
} // namespace

TEST(Image, SizeAndFormatRulesGiveAnImageWithOrWithoutPixels)
{
    EXPECT_EQ(Image(3, 2, kTexFormatRGB24).GetDataSize(), 18u);
    EXPECT_EQ(Image(3, 2, kTexFormatRGBA32).GetRowBytes(), 12);
    EXPECT_EQ(Image(3, 2, kTexFormatRGBAFloat).GetRowBytes(), 48);
    EXPECT_EQ(Image(3, 2, kBlitABGR32).GetRowBytes(), 12);
    EXPECT_FALSE(Image(0, 2, kTexFormatRGBA32).IsValidImage());
    EXPECT_FALSE(Image(2, -1, kTexFormatRGBA32).IsValidImage());
    EXPECT_FALSE(Image(2, 2, kTexFormatUnknown).IsValidImage());

    // Views of formats without pixel access, or of width 0, drop their pixels,
    // and blits from or into them do nothing.
    uint8_t bytes[64] = {1, 2, 3, 4};
    // The view drops the given pointer although the buffer is real, so GetData returning null is
    // how unsupported formats show.
    for (TextureFormat format : {kTexFormatR16, kTexFormatDXT1, kTexFormatDXT5, kTexFormatBC7, kBlitL8})
        EXPECT_EQ(ImageReference(2, 2, 8, format, bytes).GetData(), nullptr) << format;
    EXPECT_EQ(ImageReference(0, 2, 8, kTexFormatRGBA32, bytes).GetData(), nullptr);
    ImageReference r16(2, 2, 4, kTexFormatR16, bytes);
    Image target(2, 2, kTexFormatRGBA32);
    // Mask 3 writes colour and alpha together, so the first byte is 9 before the blit that must
    // leave it alone.
    target.ClearImage(ColorRGBA32(9, 9, 9, 9), 3);
    target.BlitImage(r16);
    r16.BlitImage(target);
    EXPECT_EQ(target.GetData()[0], 9);
    EXPECT_EQ(bytes[0], 1);
}

TEST(Image, StorageIsAlignedWithAZeroedTailAndCopiedFromGivenRows)
{
    // A 2 x 2 RGB24 view on rows 8 bytes apart.
    const uint8_t rows[16] = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
    // The source rows are 8 bytes apart but hold 6 bytes of pixels. The 0xEE padding must be
    // skipped, and the image's own rows lie 6 bytes apart.
    Image image(2, 2, 8, kTexFormatRGB24, rows);
    ASSERT_TRUE(image.IsValidImage());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.GetData()) % 16, 0u);
    EXPECT_EQ(image.GetRowBytes(), 6);
    const uint8_t expected[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(0, std::memcmp(image.GetData(), expected, 12));
    // The 16 bytes after the 12 of pixel data belong to the image's storage, so reading them here
    // is within bounds.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(image.GetData()[12 + i], 0) << "tail byte " << i;
}

TEST(Image, ReformatKeepsStorageThatIsLargeEnoughAndReallocatesOtherwise)
{
    // RGBAFloat 1 x 1 measures 16 + 16; its tail ends at byte 31.
    struct Case
    {
        int32_t width;
        bool exactSize;
        bool kept;
    };
    // A picture of 31 bytes stays in the old 32-byte block, with or without exactSize, while one
    // of 32 bytes already gets a new block.
    for (const Case& c : {Case{31, false, true}, Case{31, true, true}, Case{32, false, false}})
    {
        Image image(1, 1, kTexFormatRGBAFloat);
        // Marks the last byte of the block. The pixels of the 31-byte picture end at byte 30, so
        // the mark lies outside them.
        image.GetData()[31] = 0xAB;
        image.ReformatImage(c.width, 1, kTexFormatAlpha8, c.exactSize);
        ASSERT_TRUE(image.IsValidImage());
        EXPECT_EQ(image.GetRowBytes(), c.width);
        // A kept block still holds the mark; a new one has a zeroed tail there.
        EXPECT_EQ(image.GetData()[c.width == 31 ? 31 : 32], c.kept ? 0xAB : 0) << c.width << " " << c.exactSize;
    }

    // An invalid layout holds no pixels, whatever storage there was.
    Image image(4, 4, kTexFormatRGBA32);
    // DXT5 has no pixel access, so the image becomes invalid. The next call shows that it can be
    // used again with a valid layout.
    image.ReformatImage(4, 4, kTexFormatDXT5);
    EXPECT_EQ(image.GetData(), nullptr);
    image.ReformatImage(2, 2, kTexFormatRGB24);
    EXPECT_TRUE(image.IsValidImage());
}

TEST(Image, SetImageAndConvertImageTakeTheNewLayoutWithTheContents)
{
    Image source = Numbered(4, 2);
    Image copy;
    copy.SetImage(source);
    ASSERT_EQ(copy.GetFormat(), kTexFormatAlpha8);
    EXPECT_EQ(0, std::memcmp(copy.GetData(), source.GetData(), 8));
    // Setting an image from itself must not free or overwrite the pixels before they are read.
    copy.SetImage(copy);
    EXPECT_EQ(copy.GetRow(1)[3], 19);

    // Source and result are the same object, so the old pixels must last until the new ones are
    // written. Alpha8 values land in the alpha channel, which is byte 0 of an ARGB32 pixel.
    copy.ConvertImage(2, 1, kTexFormatARGB32, kImageBlitClosest);
    ASSERT_TRUE(copy.IsValidImage());
    EXPECT_EQ(copy.GetWidth(), 2);
    // Point sampling of 4 -> 2 columns and 2 -> 1 rows takes (1, 1) and (3, 1).
    EXPECT_EQ(copy.GetRow(0)[0], 17);
    EXPECT_EQ(copy.GetRow(0)[4], 19);

    // Moving takes the pixels along and leaves the source as an image without any.
    Image moved(std::move(copy));
    EXPECT_FALSE(copy.IsValidImage());
    EXPECT_EQ(moved.GetRow(0)[4], 19);
}

TEST(Image, ClipImageMovesNegativeCornersToTheEdgeAndCutsAtTheFarEdge)
{
    Image image = Numbered(3, 3);
    struct Case
    {
        int32_t x, y, w, h;
        int32_t width, height;
        int32_t firstPixel;
    };
    // A negative corner moves to 0 without shortening the rectangle, so the 2 x 2 request at (-2,
    // -2) still gives 2 x 2 pixels. The far edge does cut: from 1 in a width of 3, a request for 5
    // leaves 2. A start beyond the edge or a negative width gives width 0, and then no pixel
    // pointer.
    const Case cases[] = {
        {-2, -2, 2, 2, 2, 2, 0x00},
        {1, 1, 5, 5, 2, 2, 0x11},
        {5, 0, 2, 2, 0, 2, -1},
        {0, 0, -1, 2, 0, 2, -1},
    };
    for (const Case& c : cases)
    {
        const ImageReference view = image.ClipImage(c.x, c.y, c.w, c.h);
        EXPECT_EQ(view.GetWidth(), c.width) << c.x << "," << c.y;
        EXPECT_EQ(view.GetHeight(), c.height) << c.x << "," << c.y;
        // The view keeps the row step of the image it was cut from, even when it is narrower, as
        // its rows still lie in that image's memory.
        EXPECT_EQ(view.GetRowBytes(), 3);
        if (c.firstPixel < 0)
            EXPECT_EQ(view.GetData(), nullptr);
        else
            EXPECT_EQ(view.GetData()[0], c.firstPixel);
    }
    EXPECT_EQ(Image().ClipImage(0, 0, 2, 2).GetWidth(), 0);
}

TEST(Image, BlitImageAtClipsToBothImagesAndOtherModesThanZeroToThreeDoNothing)
{
    Image destination(2, 2, kTexFormatAlpha8);
    destination.ClearImage(ColorRGBA32(0, 0, 0, 0xEE), 3);
    const Image source = Numbered(3, 3);
    // Neither value is a known blit mode, so the 0xEE fill must survive.
    for (int32_t mode : {4, -1})
    {
        destination.BlitImage(source, mode);
        EXPECT_EQ(destination.GetRow(1)[1], 0xEE) << mode;
    }
    // Placing the source one pixel outside the corner skips its first row and column, so source
    // pixel (1, 1) arrives at (0, 0).
    destination.BlitImageAt(-1, -1, source);
    EXPECT_EQ(destination.GetRow(0)[0], 0x11);
    EXPECT_EQ(destination.GetRow(0)[1], 0x12);
    EXPECT_EQ(destination.GetRow(1)[0], 0x21);
    EXPECT_EQ(destination.GetRow(1)[1], 0x22);

    Image wide(4, 1, kTexFormatAlpha8);
    wide.ClearImage(ColorRGBA32(0, 0, 0, 0xEE), 3);
    // Only two columns are left from column 2, and only one row, so pixels 0x00 and 0x01 of the
    // source are taken.
    wide.BlitImageAt(2, 0, source);
    const uint8_t expected[4] = {0xEE, 0xEE, 0x00, 0x01};
    EXPECT_EQ(0, std::memcmp(wide.GetData(), expected, 4));
    wide.BlitImageAt(4, 0, source); // entirely outside
    EXPECT_EQ(0, std::memcmp(wide.GetData(), expected, 4));
}

TEST(Image, FlipImageYSwapsMirroredRowsOnly)
{
    Image one = Numbered(2, 1);
    one.FlipImageY();
    EXPECT_EQ(one.GetRow(0)[1], 1);

    Image three = Numbered(2, 3);
    // With an odd number of rows the middle one has no partner and stays where it is.
    three.FlipImageY();
    EXPECT_EQ(three.GetRow(0)[0], 0x20);
    EXPECT_EQ(three.GetRow(1)[1], 0x11);
    EXPECT_EQ(three.GetRow(2)[1], 0x01);

    // Half images flip by 2-byte units, float ones by 4-byte units.
    Image floats(1, 2, kTexFormatRGBAFloat);
    Fill(floats, 1);
    std::vector<uint8_t> before(floats.GetData(), floats.GetData() + 32);
    floats.FlipImageY();
    EXPECT_EQ(0, std::memcmp(floats.GetRow(0), before.data() + 16, 16));
    EXPECT_EQ(0, std::memcmp(floats.GetRow(1), before.data(), 16));
}

TEST(Image, ClearImageWritesTheTopBitsOfEachChannelUnderTheMask)
{
    struct Case
    {
        TextureFormat format;
        int32_t mask;
        uint32_t before;
        uint32_t expected;
    };
    // The mask's bit 1 selects colour and bit 2 alpha. Words are read in little-endian order, so
    // RGBA32 bytes 12 34 56 78 give 0x78563412. Narrower channels keep the top bits: for ARGB4444
    // the digits 7, 1, 3 and 5 make 0x7135.
    const Case cases[] = {
        {kTexFormatARGB4444, 3, 0x0000, 0x7135},
        {kTexFormatARGB4444, 1, 0xF000, 0xF135}, // alpha kept
        {kTexFormatARGB4444, 2, 0x0ABC, 0x7ABC}, // colour kept
        {kTexFormatRGB565, 3, 0x0000, (0x12u >> 3) << 11 | (0x34u >> 2) << 5 | (0x56u >> 3)},
        {kTexFormatRGBA32, 3, 0, 0x78563412},
        {kTexFormatARGB32, 1, 0x000000AA, 0x563412AA},
        {kTexFormatAlpha8, 1, 0x5A, 0x5A}, // no colour channel to write
        {kTexFormatAlpha8, 2, 0x5A, 0x78},
    };
    for (const Case& c : cases)
    {
        Image image(3, 2, c.format);
        const int32_t bpp = GetBlitterBytesPerPixel(c.format);
        for (size_t i = 0; i < image.GetDataSize(); i += bpp)
            std::memcpy(image.GetData() + i, &c.before, bpp);
        image.ClearImage(ColorRGBA32(0x12, 0x34, 0x56, 0x78), c.mask);
        for (size_t i = 0; i < image.GetDataSize(); i += bpp)
        {
            // Starts at zero because the copy fills only as many low bytes as the format has, and
            // the rest must not disturb the comparison.
            uint32_t word = 0;
            std::memcpy(&word, image.GetData() + i, bpp);
            EXPECT_EQ(word, c.expected) << "format " << c.format << " mask " << c.mask << " byte " << i;
        }
    }

    LogCapture log;
    // A format with float channels is not cleared at all: the call logs a message and leaves the
    // bytes as they were.
    Image floats(1, 1, kTexFormatRHalf);
    floats.GetData()[0] = 0x11;
    floats.ClearImage(ColorRGBA32(1, 2, 3, 4), 3);
    EXPECT_EQ(log.Count("Clearing float images not supported in player"), 1);
    EXPECT_EQ(floats.GetData()[0], 0x11);
}

TEST(Image, ConvertPixelsCopiesEqualFormatsAndBlitsOthers)
{
    const uint8_t rgb[6] = {10, 20, 30, 40, 50, 60};
    uint8_t same[6] = {};
    // The count is in pixels, so two RGB24 pixels move 6 bytes here and become 8 bytes of ARGB32
    // below, with alpha filled in as 255.
    ConvertPixels(rgb, kTexFormatRGB24, same, kTexFormatRGB24, 2);
    EXPECT_EQ(0, std::memcmp(same, rgb, 6));
    uint8_t argb[8] = {};
    ConvertPixels(rgb, kTexFormatRGB24, argb, kTexFormatARGB32, 2);
    const uint8_t expected[8] = {255, 10, 20, 30, 255, 40, 50, 60};
    EXPECT_EQ(0, std::memcmp(argb, expected, 8));
}

TEST(Image, PadImageBorderRepeatsTheLastValidPixelAndRow)
{
    Image image = Numbered(4, 3);
    // Only the lower left 2 x 2 pixels count as valid. Column 1 is repeated to the right, and row
    // 2 then equals the padded row 1, so the corner takes the last valid pixel, 0x11.
    PadImageBorder(image, 2, 2);
    const uint8_t expected[3][4] = {{0x00, 0x01, 0x01, 0x01}, {0x10, 0x11, 0x11, 0x11}, {0x10, 0x11, 0x11, 0x11}};
    for (int32_t y = 0; y < 3; ++y)
        EXPECT_EQ(0, std::memcmp(image.GetRow(y), expected[y], 4)) << "row " << y;
}

TEST(Image, DXT1BlocksBecomeOpaqueDXT5BlocksAtTheDestinationPitch)
{
    // 5 x 5 pixels: 2 x 2 blocks, written into a destination 12 pixels wide.
    uint8_t source[32];
    for (int i = 0; i < 32; ++i)
        source[i] = uint8_t(i + 1);
    std::vector<uint8_t> destination(48 * 2, 0);
    // The result is the destination's bytes per row of blocks: 12 pixels make 3 blocks of 16
    // bytes, hence 48.
    EXPECT_EQ(ConvertDXT1BlocksToDXT5(source, 5, 5, destination.data(), 12), 48);
    for (int32_t block = 0; block < 4; ++block)
    {
        // Block 2 starts the second row of blocks, at byte 48. The source is packed two blocks to
        // a row, so only the destination skips a block.
        const uint8_t* out = destination.data() + (block / 2) * 48 + (block % 2) * 16;
        // The first half of a DXT5 block is alpha. With both end values at 255 and the index bits
        // set, each pixel selects 255, so the block is opaque; the colour half is the DXT1 block
        // unchanged.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out[i], 0xFF);
        EXPECT_EQ(0, std::memcmp(out + 8, source + block * 8, 8)) << "block " << block;
    }
    EXPECT_EQ(destination[32], 0) << "the third block of a row stays untouched";
    // With a height of 0 there are no blocks to convert, but the row size for a width of 5, two
    // blocks or 32 bytes, is still returned.
    EXPECT_EQ(ConvertDXT1BlocksToDXT5(source, 5, 0, destination.data(), 5), 32);
}

TEST(Image, MipLevelSizeMeasuresTheLevelWithAtLeastOnePixel)
{
    EXPECT_EQ(CalculateMipLevelSize(256, 16, kTexFormatRGBA32, 0), 256 * 16 * 4);
    // Halved five times, 256 becomes 8 and 16 would become 0, which is raised to 1.
    EXPECT_EQ(CalculateMipLevelSize(256, 16, kTexFormatRGBA32, 5), 8 * 1 * 4);
    // Level 1 of 5 x 5 is 2 x 2 pixels, which still takes a whole DXT1 block of 8 bytes.
    EXPECT_EQ(CalculateMipLevelSize(5, 5, kTexFormatDXT1, 1), 8);
}

TEST(Image, BlitConvertsFormatsAndResamples)
{
    Image rgb(2, 2, kTexFormatRGB24);
    Fill(rgb, 10);
    Image rgba(2, 2, kTexFormatRGBA32);
    rgba.BlitImage(rgb, kImageBlitCopy);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
        {
            const uint8_t* s = rgb.GetRow(y) + x * 3;
            const uint8_t* d = rgba.GetRow(y) + x * 4;
            EXPECT_EQ(d[0], s[0]);
            EXPECT_EQ(d[1], s[1]);
            EXPECT_EQ(d[2], s[2]);
            EXPECT_EQ(d[3], 255) << "RGB reads as opaque";
        }

    // A 2x2 source scaled to 4x4 by nearest sampling repeats each pixel twice.
    Image big(4, 4, kTexFormatRGBA32);
    big.BlitImage(rgba, kImageBlitClosest);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(0, std::memcmp(big.GetRow(y) + x * 4, rgba.GetRow(y / 2) + (x / 2) * 4, 4)) << x << "," << y;

    // Bilinear of a uniform image stays uniform; down-scaling works.
    Image flat(8, 8, kTexFormatRGBA32);
    for (size_t i = 0; i < flat.GetDataSize(); ++i)
        flat.GetData()[i] = 77;
    Image small(3, 3, kTexFormatRGBA32);
    small.BlitImage(flat, kImageBlitBilinear);
    // Weights that did not add up to 1, or samples read from outside the source, would move the
    // value away from 77.
    for (size_t i = 0; i < small.GetDataSize(); ++i)
        EXPECT_EQ(small.GetData()[i], 77);

    // Nothing happens with an empty side.
    Image empty;
    small.BlitImage(empty, kImageBlitBilinear);
    EXPECT_EQ(small.GetData()[0], 77);
    // An empty destination is not given the source's layout by a blit and stays invalid.
    empty.BlitImage(flat, kImageBlitBilinear);
    EXPECT_FALSE(empty.IsValidImage());
}

TEST(Image, PNGEncodingRoundTripsThroughAnIndependentDecoder)
{
    struct Case
    {
        TextureFormat format;
        uint32_t expectedFormat;
    };
    for (const Case& c : {Case{kTexFormatRGB24, PNG_FORMAT_RGB}, Case{kTexFormatRGBA32, PNG_FORMAT_RGBA}})
    {
        Image image(5, 3, c.format);
        Fill(image, 3);
        std::vector<uint8_t> file;
        ASSERT_TRUE(EncodeImageToPNG(image, file));
        png_image header;
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(DecodePNG(file, header, pixels));
        EXPECT_EQ(header.width, 5u);
        EXPECT_EQ(header.height, 3u);
        EXPECT_EQ(header.format, c.expectedFormat);
        // Equal sizes show that libpng's packed rows and the image's rows have the same length, so
        // the comparison below can step through both by one row size.
        ASSERT_EQ(pixels.size(), image.GetDataSize());
        const size_t row = size_t(image.GetRowBytes());
        for (int32_t y = 0; y < 3; ++y)
            EXPECT_EQ(0, std::memcmp(pixels.data() + row * size_t(y), image.GetRow(2 - y), row))
                << "the last row (the top of the picture) comes first";
    }

    // The vector starts with contents so that the check shows a failed encode clearing it.
    std::vector<uint8_t> file{1, 2, 3};
    EXPECT_FALSE(EncodeImageToPNG(Image(), file));
    EXPECT_TRUE(file.empty());
    EXPECT_FALSE(EncodeImageToPNG(Image(2, 2, kTexFormatDXT5), file)) << "block formats are not images";
}
