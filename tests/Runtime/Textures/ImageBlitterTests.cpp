/*
 * Tests image blitting from the bottom up: channel descriptors, converters for one pixel, sampling
 * kernels, then whole BlitImage calls. Integer formats convert directly or by way of ARGB32, while
 * float and half formats have converters of their own. Scaled blits between different formats
 * first choose a format to work in. Pixel words are written as little-endian integers, so the
 * lowest byte of a constant is the first byte in memory. Tests that depend on lookup tables build
 * them before their first blit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Half.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageBlitter.h"
#include "Runtime/Textures/ImageBlitterKernels.h"
#include "Support/LogCapture.h"

namespace
{
// One row of Alpha8 pixels.
Image Row(std::initializer_list<uint8_t> values)
{
    Image image(int32_t(values.size()), 1, kTexFormatAlpha8);
    std::memcpy(image.GetData(), values.begin(), values.size());
    return image;
}

// Copies width times pixel size from each row, so padding between rows never reaches the
// comparison.
std::vector<uint8_t> Bytes(const ImageReference& image)
{
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        out.insert(out.end(), image.GetRow(y), image.GetRow(y) + image.GetWidth() * GetBlitterBytesPerPixel(image.GetFormat()));
    return out;
}

// Runs a direct converter over one pixel.
std::vector<uint8_t> ConvertOne(BlitRowFunction converter, const void* pixel, int32_t destinationBytes)
{
    // Zero-filled, so any nonzero byte in the result was written by the converter. The caller must
    // pass room for a whole destination pixel and a source at least one pixel long.
    std::vector<uint8_t> out(size_t(destinationBytes), 0);
    BlitRowArgs args;
    args.destination = out.data();
    args.source0 = static_cast<const uint8_t*>(pixel);
    args.count = 1;
    converter(args);
    return out;
}

uint32_t Word(const std::vector<uint8_t>& bytes)
{
    // Pixels shorter than four bytes leave the high bytes zero, so a 16-bit format can be compared
    // with a plain 16-bit constant; longer ones are cut to their first four bytes.
    uint32_t word = 0;
    std::memcpy(&word, bytes.data(), std::min<size_t>(bytes.size(), 4));
    return word;
}
} // namespace

TEST(ImageBlitter, DescriptorsPlaceEachChannelInThePixelWord)
{
    struct Case
    {
        TextureFormat format;
        // For integer kinds a mask covers the channel's bits in the pixel word. For half and float
        // kinds it has one bit per component in memory order: ARGBFloat gives alpha 1, red 2,
        // green 4 and blue 8. A mask of 0 marks a channel the format lacks.
        uint32_t kind, bytes, alphaMask, redMask, greenMask, blueMask;
    };
    const Case cases[] = {
        {kTexFormatARGB4444, kBlitKindInteger, 2, 0xF000, 0x0F00, 0x00F0, 0x000F},
        {kTexFormatRGB565, kBlitKindInteger, 2, 0, 0xF800, 0x07E0, 0x001F},
        {kTexFormatARGB32, kBlitKindInteger, 4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
        {kBlitABGR32, kBlitKindInteger, 4, 0xFF, 0xFF000000, 0xFF0000, 0xFF00},
        {kTexFormatRGBA32, kBlitKindInteger, 4, 0xFF000000, 0xFF, 0xFF00, 0xFF0000},
        {kBlitL8, kBlitKindInteger, 4, 0xFF000000, 0xFF, 0xFF00, 0xFF0000}, // the default layout
        {kTexFormatR16, kBlitKindInteger, 4, 0xFF000000, 0xFF, 0xFF00, 0xFF0000},
        {kTexFormatRGHalf, kBlitKindHalf, 4, 0, 1, 2, 0},
        {kTexFormatARGBFloat, kBlitKindFloat, 16, 1, 2, 4, 8},
    };
    for (const Case& c : cases)
    {
        const BlitPixelFormat& d = GetBlitterPixelFormat(c.format);
        EXPECT_EQ(d.kind, c.kind) << c.format;
        EXPECT_EQ(d.bytesPerPixel, c.bytes) << c.format;
        // Holds for every listed format, kBlitL8 included, since that one carries the default RGBA
        // layout.
        EXPECT_EQ(d.channels[kBlitChannelLuminance].mask, 0u) << c.format;
        EXPECT_EQ(d.channels[kBlitChannelAlpha].mask, c.alphaMask) << c.format;
        EXPECT_EQ(d.channels[kBlitChannelRed].mask, c.redMask) << c.format;
        EXPECT_EQ(d.channels[kBlitChannelGreen].mask, c.greenMask) << c.format;
        EXPECT_EQ(d.channels[kBlitChannelBlue].mask, c.blueMask) << c.format;
    }
}

TEST(ImageBlitter, IntegerConvertersWidenByReplicationAndNarrowByTruncation)
{
    BuildLuminanceTable();
    struct Case
    {
        TextureFormat source, destination;
        // The source pixel as a little-endian word; formats narrower than four bytes read only its
        // low bytes.
        uint32_t in;
        uint32_t expected;
    };
    // Widening repeats the high bits in the low ones. 0x0841 in 5-6-5 is red 1, green 2, blue 1,
    // and each becomes 8: 1 << 3 | 1 >> 2, and 2 << 2 | 2 >> 4. Narrowing drops low bits: green
    // 0x80 becomes 32 in six bits, which with red 31 gives 0xFC00. White maps to luminance 254,
    // not 255.
    const Case cases[] = {
        {kTexFormatRGB565, kTexFormatARGB32, 0xFFFF, 0xFFFFFFFF},
        {kTexFormatRGB565, kTexFormatRGB24, 0x0841, 0x080808},
        // ARGB32 bytes alpha 0x80, red 0xFF, green 0x80, blue 0x00.
        {kTexFormatARGB32, kTexFormatRGB565, 0x0080FF80, 0xFC00},
        {kTexFormatARGB32, kTexFormatARGB4444, 0x0080FF80, 0x8F80},
        {kTexFormatARGB32, kTexFormatRGBA4444, 0x0080FF80, 0xF808},
        {kTexFormatARGB32, kTexFormatRGBA32, 0x0080FF80, 0x800080FF},
        {kTexFormatARGB32, kTexFormatBGRA32, 0x0080FF80, 0x80FF8000},
        {kTexFormatARGB32, kBlitABGR32, 0x0080FF80, 0xFF800080},
        {kTexFormatARGB32, kTexFormatAlpha8, 0x0080FF80, 0x80},
        {kTexFormatRGBA32, kBlitABGR32, 0x44332211, 0x11223344},
        {kTexFormatBGRA32, kBlitABGR32, 0x44332211, 0x33221144},
        {kTexFormatARGB4444, kTexFormatRGB565, 0x1234, (0x2u << 1 | 0x2u >> 3) << 11 | (0x3u << 2 | 0x3u >> 2) << 5 | (0x4u << 1 | 0x4u >> 3)},
        {kTexFormatARGB4444, kTexFormatARGB32, 0x1234, 0x44332211},
        {kTexFormatAlpha8, kTexFormatARGB32, 0x9C, 0x0000009C},
        {kBlitL8, kTexFormatRGB565, 200, 25u << 11 | 50u << 5 | 25u},
        {kBlitL8, kTexFormatARGB4444, 200, 0xFCCC},
        {kTexFormatRGB24, kBlitL8, 0xFFFFFF, 254},
        {kTexFormatRGB565, kBlitL8, 0xFFFF, 254},
    };
    for (const Case& c : cases)
    {
        const BlitRowFunction converter = GetIntegerBlitConverter(c.source, c.destination);
        // A fatal assertion, because the next line calls the pointer.
        ASSERT_NE(converter, nullptr) << c.source << " -> " << c.destination;
        const std::vector<uint8_t> out = ConvertOne(converter, &c.in, GetBlitterBytesPerPixel(c.destination));
        EXPECT_EQ(Word(out), c.expected) << std::hex << c.source << " -> " << c.destination;
    }
    // Pairs without a direct converter go through ARGB32.
    EXPECT_EQ(GetIntegerBlitConverter(kTexFormatRGBA32, kTexFormatRGB565), nullptr);
    BlitRowConverter converter;
    // Set reports whether a path exists, and Convert is used only after it succeeds. The converter
    // hides the intermediate step, so the caller passes just the source and destination rows.
    ASSERT_TRUE(converter.Set(kTexFormatRGBA32, kTexFormatRGB565));
    const uint32_t white = 0xFFFFFFFF;
    uint16_t out = 0;
    converter.Convert(reinterpret_cast<uint8_t*>(&out), reinterpret_cast<const uint8_t*>(&white), 1);
    EXPECT_EQ(out, 0xFFFF);
    EXPECT_FALSE(converter.Set(kTexFormatRGB9e5Float, kTexFormatRGBA32)) << "no path from a shared-exponent format";
}

TEST(ImageBlitter, FloatConvertersMatchComponentsByNameAndFillMissingOnesWithOne)
{
    const float rgbaFloat[4] = {2.0f, -1.0f, 0.5f, 0.25f};
    // Output bytes are in the order alpha, red, green, blue. Alpha 0.25 x 255 = 63.75 rounds to
    // 64, red 2.0 clamps to 255, green -1.0 clamps to 0, and blue 127.5 rounds to 128.
    const std::vector<uint8_t> argb = ConvertOne(GetFloatToARGB32BlitConverter(kTexFormatRGBAFloat), rgbaFloat, 4);
    EXPECT_EQ(argb, (std::vector<uint8_t>{64, 255, 0, 128}));

    const float red = 0.2f;
    EXPECT_EQ(ConvertOne(GetFloatToARGB32BlitConverter(kTexFormatRFloat), &red, 4),
              (std::vector<uint8_t>{255, 51, 255, 255}));

    // 0x3C00 is 1.0 in half precision. The output buffer starts at zero, so the ones in green,
    // blue and alpha must have been filled in.
    const Half one = 0x3C00;
    const std::vector<uint8_t> expanded = ConvertOne(GetFloatBlitConverter(kTexFormatRHalf, kTexFormatRGBAFloat), &one, 16);
    float f[4];
    std::memcpy(f, expanded.data(), 16);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_EQ(f[2], 1.0f);
    EXPECT_EQ(f[3], 1.0f);

    const float rg[2] = {0.25f, 0.75f};
    // The destination stores alpha first, so a copy by position would put red in slot 0; matching
    // by name puts it in slot 1.
    const std::vector<uint8_t> argbFloat = ConvertOne(GetFloatBlitConverter(kTexFormatRGFloat, kTexFormatARGBFloat), rg, 16);
    std::memcpy(f, argbFloat.data(), 16);
    EXPECT_EQ(f[0], 1.0f) << "alpha the source lacks";
    EXPECT_EQ(f[1], 0.25f);
    EXPECT_EQ(f[2], 0.75f);
    EXPECT_EQ(f[3], 1.0f) << "blue the source lacks";

    // Float to half rounds, and both zeros give +0.
    const float toHalf[4] = {-0.0f, 1.0f + 1.0f / 2048.0f + 1.0f / 4096.0f, 65504.0f, 0.0f};
    // Halves near 1 are 1/1024 apart. The second input lies three quarters of a step above 1, so
    // rounding gives 0x3C01 where truncation would give 0x3C00. 65504 is the largest finite half,
    // 0x7BFF.
    const std::vector<uint8_t> halves = ConvertOne(GetFloatBlitConverter(kTexFormatRGBAFloat, kTexFormatRGBAHalf), toHalf, 8);
    Half h[4];
    std::memcpy(h, halves.data(), 8);
    EXPECT_EQ(h[0], 0x0000);
    EXPECT_EQ(h[1], 0x3C01);
    EXPECT_EQ(h[2], 0x7BFF);

    // Bytes to floats multiply by the single-precision 1/255.
    const uint8_t bytes[4] = {255, 0, 51, 255};
    // The source is read as alpha 255, red 0, green 51, blue 255. The destination has no alpha, so
    // red comes first.
    const std::vector<uint8_t> floats = ConvertOne(GetARGB32ToFloatBlitConverter(kTexFormatRGBFloat), bytes, 12);
    std::memcpy(f, floats.data(), 12);
    EXPECT_EQ(f[0], 0.0f);
    // Exact equality is intended: dividing by 255 may differ from this product in the last bit.
    EXPECT_EQ(f[1], 51 * 0.003921569f);
    EXPECT_EQ(f[2], 255 * 0.003921569f);

    // Each pairing of these sources and destinations must have a direct converter, including those
    // that change precision or component order.
    for (TextureFormat s : {kTexFormatRFloat, kTexFormatRGHalf, kTexFormatARGBFloat})
        for (TextureFormat d : {kTexFormatRGFloat, kTexFormatRGBAHalf, kTexFormatRGBFloat})
            EXPECT_NE(GetFloatBlitConverter(s, d), nullptr) << s << " -> " << d;
}

TEST(ImageBlitter, PointSamplingTakesPixelCentres)
{
    const Image source = Row({10, 20, 30, 40});
    Image half(2, 1, kTexFormatAlpha8);
    // Each destination pixel spans two source pixels, so the centres fall at 1.0 and 3.0, which
    // select 20 and 40.
    half.BlitImage(source, kImageBlitClosest);
    EXPECT_EQ(Bytes(half), (std::vector<uint8_t>{20, 40})) << "columns 1 and 3";

    // A view inside a larger image steps by the image's row bytes.
    Image grid(4, 4, kTexFormatAlpha8);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            grid.GetRow(y)[x] = uint8_t(y * 16 + x);
    // The view shares the grid's memory: it is two pixels wide, but its rows remain as far apart
    // as the grid's.
    const ImageReference middle = grid.ClipImage(1, 1, 2, 2);
    Image enlarged(4, 4, kTexFormatARGB32);
    enlarged.BlitImage(middle, kImageBlitClosest);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(enlarged.GetRow(y)[x * 4], (1 + y / 2) * 16 + 1 + x / 2) << x << "," << y;
}

TEST(ImageBlitter, BilinearStepsShrinkAroundCentresAndEnlargeOntoTheLastPixel)
{
    struct Case
    {
        std::vector<uint8_t> source;
        int32_t width;
        std::vector<uint8_t> expected;
    };
    // Blends are truncated: 255 x 85 / 256 = 84.67 gives 84. Three steps of 21845 end at 65535,
    // just short of pixel 1, so the last value is 254 and not 255.
    const Case cases[] = {
        // 2 -> 4: step 21845 from 0, fractions 0, 85, 170, 255 of 256.
        {{0, 255}, 4, {0, 84, 169, 254}},
        // 4 -> 2: step 2.0 from 0.5: halfway between 0 and 1, and 2 and 3.
        {{0, 100, 200, 40}, 2, {50, 120}},
    };
    for (const Case& c : cases)
    {
        Image source(int32_t(c.source.size()), 1, kTexFormatAlpha8);
        std::memcpy(source.GetData(), c.source.data(), c.source.size());
        Image destination(c.width, 1, kTexFormatAlpha8);
        destination.BlitImage(source, kImageBlitBilinear);
        EXPECT_EQ(Bytes(destination), c.expected) << c.width;
    }

    // The one-byte kernel with both rows (0, 255) at fx = fy = 128 gives 127.
    const uint8_t rows[2] = {0, 255};
    uint8_t out = 0;
    BlitRowArgs args;
    args.destination = &out;
    args.source0 = rows;
    args.source1 = rows;
    args.count = 1;
    // Positions are 16.16 fixed point, so 0x8000 is half a pixel, or 128 of 256. The horizontal
    // blend is 255 x 128 / 256 = 127.5, truncated to 127; the vertical blend of two equal rows
    // leaves it there.
    args.x = 0x8000;
    args.yFraction = 0x8000;
    args.sourceWidth = 2;
    GetBilinearBlitKernel(kTexFormatAlpha8)(args);
    EXPECT_EQ(out, 127);
}

TEST(ImageBlitter, PackedKernelsUseTheirOwnFractionBits)
{
    // 2 -> 4 puts pixel 1 at x = 21845: 10/32 for 5-6-5 (green too), 5/16 for 4444.
    struct Case
    {
        TextureFormat format;
        uint16_t expected;
    };
    // 21845 / 65536 is about a third: in 32nds 10.67 truncates to 10, in 16ths 5.33 truncates to
    // 5. Red and blue become 31 x 10 / 32 = 9, green 63 x 10 / 32 = 19, and each 4-bit channel 15
    // x 5 / 16 = 4.
    for (const Case& c : {Case{kTexFormatRGB565, uint16_t((31u * 10 >> 5) << 11 | (63u * 10 >> 5) << 5 | (31u * 10 >> 5))},
                          Case{kTexFormatARGB4444, 0x4444}, Case{kTexFormatRGBA4444, 0x4444}})
    {
        Image source(2, 1, c.format);
        // All bits clear, then all bits set, so alpha blends like the colours and both 4444
        // layouts expect the same word.
        const uint16_t pixels[2] = {0x0000, 0xFFFF};
        std::memcpy(source.GetData(), pixels, 4);
        Image destination(4, 1, c.format);
        destination.BlitImage(source, kImageBlitBilinear);
        uint16_t out[4];
        std::memcpy(out, destination.GetData(), 8);
        EXPECT_EQ(out[1], c.expected) << c.format;
    }
}

TEST(ImageBlitter, ModeZeroConvertsOnlyTheOverlappingTopLeftArea)
{
    Image rgb(4, 4, kTexFormatRGB24);
    // Each byte gets its own value, so a pixel taken from the wrong row or column cannot match.
    for (size_t i = 0; i < rgb.GetDataSize(); ++i)
        rgb.GetData()[i] = uint8_t(i);
    Image small(2, 3, kTexFormatARGB32);
    // No mode is passed, so nothing is scaled: the destination is smaller, and the source's extra
    // columns and row are dropped.
    small.BlitImage(rgb);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 2; ++x)
        {
            const uint8_t* s = rgb.GetRow(y) + x * 3;
            // ARGB32 order, with alpha 255 because RGB24 has none.
            const uint8_t expected[4] = {255, s[0], s[1], s[2]};
            EXPECT_EQ(0, std::memcmp(small.GetRow(y) + x * 4, expected, 4)) << x << "," << y;
        }

    Image large(4, 4, kTexFormatARGB32);
    // Red 1 marks the background and red 9 the source. Offset 1 within an ARGB32 pixel is red, so
    // the checks below tell copied pixels from untouched ones.
    large.ClearImage(ColorRGBA32(1, 2, 3, 4), 3);
    Image source(2, 3, kTexFormatRGB24);
    source.ClearImage(ColorRGBA32(9, 9, 9, 0), 3);
    large.BlitImage(source);
    // Column 1, row 2 is the last pixel the 2 x 3 source covers.
    EXPECT_EQ(large.GetRow(2)[4 * 1 + 1], 9);
    EXPECT_EQ(large.GetRow(2)[4 * 2 + 1], 1) << "column 2 lies outside the source";
    EXPECT_EQ(large.GetRow(3)[1], 1) << "row 3 lies outside the source";
}

TEST(ImageBlitter, ScaledBlitsBetweenFormatsWorkInThePreferredFormat)
{
    Image rgb565(2, 2, kTexFormatRGB565);
    Image rgba(4, 4, kTexFormatRGBA32);
    // The destination is the first argument. In the two point-sampling checks below, the four-byte
    // format is chosen whichever side it is on.
    EXPECT_EQ(ChooseBlitWorkFormat(rgba, rgb565, kImageBlitBilinear), kTexFormatRGBA32);
    EXPECT_EQ(ChooseBlitWorkFormat(rgba, rgb565, kImageBlitClosest), kTexFormatRGBA32) << "wider destination";
    EXPECT_EQ(ChooseBlitWorkFormat(rgb565, rgba, kImageBlitClosest), kTexFormatRGBA32) << "wider source";
    Image bgr(4, 4, kTexFormatBGR24);
    EXPECT_EQ(ChooseBlitWorkFormat(bgr, rgb565, kImageBlitBilinear), kTexFormatBGR24);

    // Rows 0 white, 1 black, enlarged 2 -> 4 with the rows converted once each.
    const uint16_t pixels[4] = {0xFFFF, 0xFFFF, 0x0000, 0x0000};
    std::memcpy(rgb565.GetData(), pixels, 8);
    rgba.BlitImage(rgb565, kImageBlitBilinear);
    // The rows sit at thirds between white and black. The tolerance of 1 covers the truncated
    // fractions: row 1 has weight 85/256 rather than exactly 1/3.
    const uint8_t expectedRed[4] = {255, 170, 85, 0};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
        {
            EXPECT_NEAR(rgba.GetRow(y)[x * 4], expectedRed[y], 1) << x << "," << y;
            // RGB565 has no alpha, so it must come out opaque.
            EXPECT_EQ(rgba.GetRow(y)[x * 4 + 3], 255);
        }

    // Shrinking into another format through a converted result row.
    Image argb(4, 4, kTexFormatARGB32);
    // A flat colour is unchanged by filtering, so the result depends only on narrowing to 5-6-5.
    argb.ClearImage(ColorRGBA32(200, 100, 50, 255), 3);
    Image small565(2, 2, kTexFormatRGB565);
    small565.BlitImage(argb, kImageBlitBilinear);
    uint16_t out = 0;
    std::memcpy(&out, small565.GetData(), 2);
    EXPECT_EQ(out, (200u >> 3) << 11 | (100u >> 2) << 5 | (50u >> 3));
}

TEST(ImageBlitter, FloatImagesScaleBilinearlyInEveryModeAndRefuseMixedFormats)
{
    BuildFloatToHalfFastTables(); // the player's start-up builds them
    Image source(2, 1, kTexFormatRGBAFloat);
    const float pixels[8] = {0, 0, 0, 0, 3, 3, 3, 3};
    std::memcpy(source.GetData(), pixels, sizeof(pixels));
    Image destination(4, 1, kTexFormatRGBAFloat);
    destination.BlitImage(source, kImageBlitClosest);
    float out[16];
    std::memcpy(out, destination.GetData(), sizeof(out));
    // Index 4 is the first component of pixel 1 and index 12 that of pixel 3. Point sampling could
    // return only 0 or 3, so a value near 1 proves that the two pixels were blended.
    EXPECT_NEAR(out[4], 3.0f * 21845 / 65536, 1e-6) << "mode 1 filters too";
    EXPECT_NEAR(out[12], 3.0f * 65535 / 65536, 1e-6);

    // Must exist before the blit whose message it counts.
    LogCapture log;
    Image rhalf(2, 2, kTexFormatRHalf);
    const Half halves[4] = {0x3C00, 0x4000, 0x3800, 0x0000};
    std::memcpy(rhalf.GetData(), halves, 8);
    Image rfloat(3, 3, kTexFormatRFloat);
    rfloat.ClearImage(ColorRGBA32(), 3); // refused: float
    // A recognisable fill: the refused blit has to leave the destination as it was, so the first
    // byte must still be 0x7F.
    std::memset(rfloat.GetData(), 0x7F, rfloat.GetDataSize());
    rfloat.BlitImage(rhalf, kImageBlitBilinear);
    EXPECT_EQ(log.Count("Bilinear floating-point blitter is not supported for different pixel formats"), 1);
    EXPECT_EQ(rfloat.GetData()[0], 0x7F);

    // The same pair of formats at equal size needs no filtering, so it converts where the 3 x 3
    // blit was refused. 0x4000 is 2.0 and 0x3800 is 0.5.
    Image same(2, 2, kTexFormatRFloat);
    same.BlitImage(rhalf, kImageBlitBilinear);
    float converted[4];
    std::memcpy(converted, same.GetData(), sizeof(converted));
    EXPECT_EQ(converted[1], 2.0f);
    EXPECT_EQ(converted[2], 0.5f);

    // Integer <-> float scaled blits filter in the float format.
    Image bytes(2, 1, kTexFormatRGBA32);
    const uint8_t rgba[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    std::memcpy(bytes.GetData(), rgba, 8);
    Image wide(3, 1, kTexFormatRGBAHalf);
    wide.BlitImage(bytes, kImageBlitBilinear);
    Half mid[4];
    // An RGBAHalf pixel takes 8 bytes, so this offset is the middle one, halfway between black and
    // white.
    std::memcpy(mid, wide.GetData() + 8, 8);
    EXPECT_NEAR(HalfToFloatValue(mid[0]), 0.5f, 1e-3f);
    Image back(2, 1, kTexFormatRGBA32);
    back.BlitImage(wide, kImageBlitBilinear);
    // 3 -> 2 samples at 1.75: 0.5 x 0.25 + 1.0 x 0.75.
    EXPECT_EQ(back.GetData()[4], 223);
}

// Enlarging a source one pixel wide weights its missing right-hand neighbour
// by 0; the kernels never read it (the rows here are exactly one pixel long,
// so the address sanitizer would see the read).
TEST(ImageBlitter, EnlargingAOnePixelWideSourceReadsNothingPastTheRow)
{
    BuildFloatToHalfFastTables();
    for (TextureFormat format : {kTexFormatAlpha8, kTexFormatRGB24, kTexFormatRGBA32, kTexFormatARGB32, kTexFormatRGB565,
                                 kTexFormatARGB4444, kTexFormatRGBA4444, kTexFormatRFloat, kTexFormatRGBAFloat,
                                 kTexFormatRHalf, kTexFormatRGBAHalf})
    {
        const int32_t bpp = GetBlitterBytesPerPixel(format);
        std::vector<uint8_t> pixels(size_t(bpp) * 2);
        // The pattern restarts at each pixel, so both rows hold the same one. Blending equal
        // pixels must return that pixel exactly, which lets one memcmp serve all formats. Read as
        // floats or halves, these bytes are ordinary finite numbers.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(0x30 + (i % size_t(bpp)));
        // One pixel wide and two rows high, with a row pitch of exactly one pixel: the second row
        // ends where the vector ends.
        const ImageReference source(1, 2, bpp, format, pixels.data());
        // Larger in both directions, so the horizontal and the vertical blend both run.
        Image destination(5, 3, format);
        destination.BlitImage(source, kImageBlitBilinear);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                EXPECT_EQ(0, std::memcmp(destination.GetRow(y) + x * bpp, pixels.data(), size_t(bpp)))
                    << "format " << format << " at " << x << "," << y;
    }
}
