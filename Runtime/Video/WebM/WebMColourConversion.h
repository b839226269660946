#pragma once

// The CPU conversion of a decoded I420 frame (full-resolution luma, chroma
// halved both ways) to 32-bit RGBA bytes, in integer arithmetic:
//   y' = 74 Y - 1184
//   R = (y' + 102 V - 13056) >> 6
//   G = (y' - 52 V - 25 U + 9856) >> 6
//   B = (y' + 127 U - 16256) >> 6
// each clamped to 0..255. Alpha is 255 without an alpha source, else the
// source's sample (a separate alpha plane, or for side-by-side alpha the
// luma one frame width to the right). Strides may be negative (a flipped
// image). Rows of 8 pixels or more go 8 pixels a step, narrower rows a pair
// of pixels a step; both give the formula's values.

#include <cstddef>
#include <cstdint>

struct I420Frame
{
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    // Null: opaque.
    const uint8_t* alpha = nullptr;
    ptrdiff_t yStride = 0;
    ptrdiff_t uStride = 0;
    ptrdiff_t vStride = 0;
    ptrdiff_t alphaStride = 0;
    int32_t width = 0;
    int32_t height = 0;
};

inline uint8_t ClampI420Channel(int32_t value)
{
    return value < 0 ? uint8_t(0) : value > 255 ? uint8_t(255) : uint8_t(value);
}

// One pixel by the formula (R, G, B into out[0..2]).
inline void ConvertI420Pixel(int32_t y, int32_t u, int32_t v, uint8_t* out)
{
    const int32_t luma = 74 * y - 1184;
    out[0] = ClampI420Channel((luma + 102 * v - 13056) >> 6);
    out[1] = ClampI420Channel((luma - 52 * v - 25 * u + 9856) >> 6);
    out[2] = ClampI420Channel((luma + 127 * u - 16256) >> 6);
}

void ConvertI420ToRGBA(const I420Frame& frame, uint8_t* rgba, ptrdiff_t rgbaStride);
// The same through the pair steps only, whatever the width.
void ConvertI420ToRGBAByPairs(const I420Frame& frame, uint8_t* rgba, ptrdiff_t rgbaStride);
