/*
 * Turns I420 planes into RGBA rows. Convert walks the rows, works out where each plane's row
 * starts and picks the eight-pixel or the pair routine; the eight-pixel one hands its leftover
 * pixels to the pairs. Both public functions share that path and differ only in whether eights are
 * allowed. Nothing is kept between calls.
 */
#include "Runtime/Video/WebM/WebMColourConversion.h"

namespace
{
struct RowPointers
{
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    const uint8_t* alpha;
    uint8_t* out;
};

inline void ConvertOne(const RowPointers& row, int32_t x)
{
    uint8_t* out = row.out + 4 * x;
    ConvertI420Pixel(row.y[x], row.u[x >> 1], row.v[x >> 1], out);
    out[3] = row.alpha != nullptr ? row.alpha[x] : uint8_t(255);
}

// Two pixels of one chroma sample a step, the odd last pixel alone.
void ConvertRowByPairs(const RowPointers& row, int32_t from, int32_t width)
{
    int32_t x = from;
    for (; x + 2 <= width; x += 2)
    {
        ConvertOne(row, x);
        ConvertOne(row, x + 1);
    }
    // With an odd width the last pixel has a chroma sample to itself, so a chroma row must hold
    // (width + 1) / 2 samples.
    if (x < width)
        ConvertOne(row, x);
}

// Eight pixels a step: the chroma terms of four samples, then eight luma
// lanes in 16-bit arithmetic (written so that the compiler can use vector
// registers; every intermediate fits 16 bits, blue through an offset of
// 273 x 64 that the shift takes out exactly).
template<bool kAlpha>
void ConvertRowByEights(const RowPointers& row, int32_t width)
{
    int32_t x = 0;
    for (; x + 8 <= width; x += 8)
    {
        int16_t red[8], green[8];
        uint16_t blue[8];
        for (int32_t i = 0; i < 8; ++i)
        {
            const int16_t u = row.u[(x >> 1) + (i >> 1)];
            const int16_t v = row.v[(x >> 1) + (i >> 1)];
            const int16_t luma = int16_t(74 * row.y[x + i] - 1184);
            red[i] = int16_t((luma + int16_t(102 * v - 13056)) >> 6);
            green[i] = int16_t((luma + int16_t(9856 - 52 * v - 25 * u)) >> 6);
            // Blue's sum reaches 51287 at Y = U = 255, too much for a signed 16-bit lane, and
            // never drops below 32, hence the unsigned type. The 1216 is 17472 - 16256; for Y 235
            // and U 128 the sum is 33678, which shifts to 526, and 526 - 273 gives 253.
            blue[i] = uint16_t(uint16_t(luma + 127 * u + 1216) >> 6);
        }
        uint8_t* out = row.out + 4 * x;
        for (int32_t i = 0; i < 8; ++i)
        {
            out[4 * i + 0] = ClampI420Channel(red[i]);
            out[4 * i + 1] = ClampI420Channel(green[i]);
            out[4 * i + 2] = ClampI420Channel(int32_t(blue[i]) - 273);
            out[4 * i + 3] = kAlpha ? row.alpha[x + i] : uint8_t(255);
        }
    }
    // A width of 13 leaves x at 8: two pairs, then pixel 12 alone.
    ConvertRowByPairs(row, x, width);
}

template<bool kEights>
void Convert(const I420Frame& frame, uint8_t* rgba, ptrdiff_t rgbaStride)
{
    if (frame.y == nullptr || frame.u == nullptr || frame.v == nullptr || rgba == nullptr)
        return;
    for (int32_t y = 0; y < frame.height; ++y)
    {
        // Two luma rows share one chroma row, so rows 4 and 5 both read chroma row 2.
        const ptrdiff_t chromaRow = y >> 1;
        const RowPointers row = {
            frame.y + frame.yStride * y,
            frame.u + frame.uStride * chromaRow,
            frame.v + frame.vStride * chromaRow,
            frame.alpha != nullptr ? frame.alpha + frame.alphaStride * y : nullptr,
            rgba + rgbaStride * y,
        };
        if (kEights && frame.width >= 8)
        {
            if (row.alpha != nullptr)
                ConvertRowByEights<true>(row, frame.width);
            else
                ConvertRowByEights<false>(row, frame.width);
        }
        else
            ConvertRowByPairs(row, 0, frame.width);
    }
}
} // namespace

void ConvertI420ToRGBA(const I420Frame& frame, uint8_t* rgba, ptrdiff_t rgbaStride)
{
    Convert<true>(frame, rgba, rgbaStride);
}

void ConvertI420ToRGBAByPairs(const I420Frame& frame, uint8_t* rgba, ptrdiff_t rgbaStride)
{
    Convert<false>(frame, rgba, rgbaStride);
}
