/*
 * Checks filtered image resizing against a slow reference computed in double precision. The tests
 * feed a single bright pixel through a filtered BlitImage and through the reference, so the output
 * shows the filter's weights directly and a wrong filter, centre or edge rule appears as a
 * difference. Which filter is expected depends on the working format and on whether an axis
 * shrinks or grows. The remaining tests cover how the working format is chosen and what happens
 * when there is none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageResize.h"

namespace
{
// The filters, written out from their definitions.
double Mitchell(double x)
{
    // The filter is symmetric, so only the distance counts. The two pieces meet at x = 1, where
    // both give 1/18. The outer piece dips below zero, to about -0.035 at x = 1.5.
    x = std::fabs(x);
    if (x < 1)
        return (21 * x * x * x - 36 * x * x + 16) / 18;
    if (x < 2)
        return (-7 * x * x * x + 36 * x * x - 60 * x + 32) / 18;
    return 0;
}
double Widened(double x)
{
    // Adding 2/27 lifts the negative part of Mitchell above zero. Over the width of 4 this adds
    // 8/27 to an area of 1, and the factor 27/35 brings the area back to 1. The curve does not run
    // out to zero: just below 2 it is still 2/35, then it drops to 0.
    return std::fabs(x) < 2 ? 27.0 / 35.0 * (Mitchell(x) + 2.0 / 27.0) : 0.0;
}
double BSpline(double x)
{
    // A curve without negative values, 2/3 at the centre and 1/6 where its pieces meet at x = 1,
    // so it cannot overshoot the input.
    x = std::fabs(x);
    if (x < 1)
        return (3 * x * x * x - 6 * x * x + 4) / 6;
    if (x < 2)
        return (2 - x) * (2 - x) * (2 - x) / 6;
    return 0;
}

// One axis resampled: output pixel o centred on input (o + 0.5) / scale, the
// filter stretched by 1 / scale when shrinking, weights normalised, edges
// clamped.
std::vector<double> Reference(const std::vector<double>& in, int32_t outSize, double (*filter)(double))
{
    const int32_t n = int32_t(in.size());
    const double scale = double(outSize) / n;
    // Shrinking widens the filter over the input, while enlarging leaves it at its own width. From
    // 16 to 8 pixels the factor is 0.5, so the filter reaches 4 input pixels to either side
    // instead of 2.
    const double stretch = std::min(scale, 1.0);
    std::vector<double> out(static_cast<size_t>(outSize));
    for (int32_t o = 0; o < outSize; ++o)
    {
        const double centre = (o + 0.5) / scale;
        double sum = 0, total = 0;
        // The margin of 64 pixels exceeds the reach of the filter in these tests, at most about
        // 5.3 pixels for 16 to 6. The clamp below lets positions outside the row repeat its edge
        // pixel.
        for (int32_t i = -64; i < n + 64; ++i)
        {
            const double w = filter((i + 0.5 - centre) * stretch);
            sum += w * in[size_t(std::clamp(i, 0, n - 1))];
            total += w;
        }
        // Dividing by the summed weights keeps a constant row constant whatever the scale is.
        out[size_t(o)] = sum / total;
    }
    return out;
}

std::vector<double> Impulse(int32_t size, int32_t at, double value)
{
    std::vector<double> v(size_t(size), 0.0);
    // With one pixel set, the resampled row is the filter's weight for that pixel at each output
    // position, times the value.
    v[size_t(at)] = value;
    return v;
}
} // namespace

TEST(ImageResize, WorkingFormatIsTheFirstListedFormatOfEitherSide)
{
    struct Case
    {
        TextureFormat source, destination, work;
    };
    // The order of preference shows in the pairs: RGBA32 with RGBAFloat works in RGBA32, while
    // RGB565 with RGBAFloat works in floats. RHalf on both sides finds no format and gives
    // kTexFormatUnknown.
    const Case cases[] = {
        {kTexFormatAlpha8, kTexFormatAlpha8, kTexFormatAlpha8},
        {kTexFormatRGBA4444, kTexFormatRGB565, kTexFormatRGBA32},
        {kTexFormatARGB4444, kTexFormatRGBFloat, kTexFormatARGB32}, // an alpha source does not go into RGBFloat
        {kTexFormatRGB565, kTexFormatRGBAFloat, kTexFormatRGBAFloat},
        {kTexFormatRGB565, kTexFormatRGB565, kTexFormatRGB24},
        {kTexFormatRGBA32, kTexFormatRGBAFloat, kTexFormatRGBA32},
        {kTexFormatRFloat, kTexFormatARGB32, kTexFormatARGB32},
        {kTexFormatRHalf, kTexFormatRHalf, kTexFormatUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseResizeWorkFormat(c.source, c.destination), c.work) << c.source << " -> " << c.destination;
}

TEST(ImageResize, ShrinkingBytesFollowsTheMitchellFilter)
{
    Image source(16, 1, kTexFormatAlpha8);
    std::memset(source.GetData(), 0, 16);
    source.GetData()[7] = 255;
    Image destination(8, 1, kTexFormatAlpha8);
    destination.BlitImage(source, kImageBlitFiltered);
    // Output 3 is centred on input 7.0 and pixel 7 on 7.5, so the filter is read at 0.25 and the
    // result is near 100. Output 2 is centred on 5.0, which reads the negative part at 1.25 and
    // gives about -3, hence the clamp to what a byte can hold.
    const std::vector<double> expected = Reference(Impulse(16, 7, 255.0), 8, Mitchell);
    for (int32_t o = 0; o < 8; ++o)
        EXPECT_NEAR(destination.GetData()[o], std::clamp(expected[size_t(o)], 0.0, 255.0), 1.0) << o;
}

TEST(ImageResize, FloatDataShrinksWithTheWidenedFilterAndEnlargesWithTheBSpline)
{
    struct Case
    {
        TextureFormat format;
        int32_t channels;
        int32_t from, to;
        double (*filter)(double);
    };
    const Case cases[] = {
        {kTexFormatRGBAFloat, 4, 16, 6, Widened},
        {kTexFormatARGBFloat, 4, 9, 4, Widened},
        {kTexFormatRGBFloat, 3, 4, 9, BSpline},
    };
    for (const Case& c : cases)
    {
        // An impulse in the second component of pixel from / 2, over a
        // constant 0.25 in the first.
        Image source(c.from, 1, c.format);
        std::vector<float> in(size_t(c.from * c.channels), 0.0f);
        for (int32_t i = 0; i < c.from; ++i)
            in[size_t(i * c.channels)] = 0.25f;
        // For the first case this is float 8 * 4 + 1 = 33. Component 1 is compared by its
        // position, whatever channel the format keeps there.
        in[size_t((c.from / 2) * c.channels + 1)] = 1.0f;
        std::memcpy(source.GetData(), in.data(), in.size() * sizeof(float));
        Image destination(c.to, 1, c.format);
        destination.BlitImage(source, kImageBlitFiltered);
        std::vector<float> out(size_t(c.to * c.channels));
        std::memcpy(out.data(), destination.GetData(), out.size() * sizeof(float));
        const std::vector<double> expected = Reference(Impulse(c.from, c.from / 2, 1.0), c.to, c.filter);
        for (int32_t o = 0; o < c.to; ++o)
        {
            EXPECT_NEAR(out[size_t(o * c.channels + 1)], expected[size_t(o)], 1e-5) << c.format << " pixel " << o;
            // The constant component stays at 0.25 only if the weights add up to 1 and the impulse
            // does not leak in from its neighbour.
            EXPECT_NEAR(out[size_t(o * c.channels)], 0.25, 1e-5) << c.format << " pixel " << o;
        }
    }
    // Enlarged on one axis and shrunk on the other: each axis its own filter.
    Image source(4, 8, kTexFormatRGBAFloat);
    std::memset(source.GetData(), 0, source.GetDataSize());
    const float one = 1.0f;
    // An RGBAFloat pixel takes 16 bytes, so this sets red of pixel (1, 5).
    std::memcpy(source.GetRow(5) + 1 * 16, &one, sizeof(one));
    Image destination(7, 3, kTexFormatRGBAFloat);
    destination.BlitImage(source, kImageBlitFiltered);
    // The width grows from 4 to 7 and the height shrinks from 8 to 3. The axes are filtered
    // independently, so the expected pixel is the product of its column weight and its row weight.
    const std::vector<double> columns = Reference(Impulse(4, 1, 1.0), 7, BSpline);
    const std::vector<double> rows = Reference(Impulse(8, 5, 1.0), 3, Widened);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 7; ++x)
        {
            float red;
            std::memcpy(&red, destination.GetRow(y) + x * 16, sizeof(red));
            EXPECT_NEAR(red, columns[size_t(x)] * rows[size_t(y)], 1e-5) << x << "," << y;
        }

    // The widened filter keeps no negative lobe.
    for (float x = 0.0f; x < 2.0f; x += 0.01f)
        EXPECT_GT(WidenedMitchellFilter(x), 0.0f) << x;
    // The edge itself belongs to the outside, although values just below it are clearly above
    // zero.
    EXPECT_EQ(WidenedMitchellFilter(2.0f), 0.0f);
}

TEST(ImageResize, OtherFormatsResizeThroughTheWorkingFormatOrNotAtAll)
{
    // RGBA4444 into RGB565 works in RGBA32; a flat colour stays flat.
    Image source(8, 8, kTexFormatRGBA4444);
    // Four bits per channel keep F, 8 and 3, which widen to FF, 88 and 33 by repeating the digit.
    // The expected values below are built from these and not from the colour given here.
    source.ClearImage(ColorRGBA32(0xF0, 0x80, 0x30, 0xFF), 3);
    Image destination(3, 5, kTexFormatRGB565);
    destination.BlitImage(source, kImageBlitFiltered);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 3; ++x)
        {
            uint16_t pixel;
            std::memcpy(&pixel, destination.GetRow(y) + x * 2, 2);
            // The parts are 31, 34 and 6, which pack to 0xFC46.
            EXPECT_EQ(pixel, (0xFFu >> 3) << 11 | (0x88u >> 2) << 5 | (0x33u >> 3)) << x << "," << y;
        }

    // Equal sizes give a plain conversion.
    Image same(8, 8, kTexFormatARGB32);
    same.BlitImage(source, kImageBlitFiltered);
    // Alpha comes first in ARGB32. Offset 28 is pixel 7 at 4 bytes each, so the last pixel of the
    // last row is checked.
    const uint8_t expected[4] = {0xFF, 0xFF, 0x88, 0x33};
    EXPECT_EQ(0, std::memcmp(same.GetRow(7) + 28, expected, 4));

    // Without a working format the destination keeps its contents.
    Image halves(4, 4, kTexFormatRHalf);
    std::memset(halves.GetData(), 0, halves.GetDataSize());
    Image smaller(2, 2, kTexFormatRHalf);
    // The fill differs from the zeroed source, so a resize that wrote anything to this byte would
    // show.
    std::memset(smaller.GetData(), 0x5A, smaller.GetDataSize());
    smaller.BlitImage(halves, kImageBlitFiltered);
    EXPECT_EQ(smaller.GetData()[0], 0x5A);
}
