#pragma once

// The row functions of the image blitter (ImageBlitter.h): converters that
// turn a run of pixels of one format into another, point and bilinear
// resampling kernels that make one destination row from one or two source
// rows, and the fill and row-swap functions of clearing and flipping. Each
// works on one row per call and allocates nothing; the blitter looks them up
// once per blit in the constant tables below, by format.
//
// Formats come in two families. The integer family (fixed-point channels,
// described by GetBlitterPixelFormat) converts through exact bit operations;
// the float family (half and 32-bit float components) converts through
// floats. ARGB32 is the hub between the families: a pair without a direct
// converter goes through it.
//
// The luminance table is built on the first blit (BuildLuminanceTable, once
// per process through std::call_once, since blits run on upload jobs); every
// other table is constant. Any thread.

#include <cstdint>

#include "Runtime/Textures/TextureFormat.h"

// The blitter's own pixel layouts; they are no texture formats.
// kBlitABGR32: four bytes alpha, blue, green, red. An image may hold it.
constexpr TextureFormat kBlitABGR32 = static_cast<TextureFormat>(1000);
// kBlitL8: one byte of luminance; only ever a working row of a conversion.
constexpr TextureFormat kBlitL8 = static_cast<TextureFormat>(1001);

enum BlitPixelKind : uint32_t
{
    kBlitKindInteger = 1,
    kBlitKindFloat = 2,
    kBlitKindHalf = 4,
};

enum BlitChannelIndex : int32_t
{
    kBlitChannelLuminance = 0,
    kBlitChannelAlpha,
    kBlitChannelRed,
    kBlitChannelGreen,
    kBlitChannelBlue,
    kBlitChannelCount,
};

// One channel: for integer formats its width, lowest bit and mask in the
// little-endian pixel word; for float and half formats {1, component index,
// 1 << index}. An absent channel is {0, 0, 0}.
struct BlitChannel
{
    uint32_t bits;
    uint32_t shift;
    uint32_t mask;
};

struct BlitPixelFormat
{
    uint32_t kind;
    uint32_t bytesPerPixel;
    BlitChannel channels[kBlitChannelCount];
};

// The descriptor of a format: its own for Alpha8, ARGB4444, RGB24, ARGB32,
// ARGBFloat, RGB565, BGR24, RGBA4444, BGRA32, the half and float formats and
// kBlitABGR32; the four-byte RGBA32 layout for every other id (kBlitL8 too).
const BlitPixelFormat& GetBlitterPixelFormat(TextureFormat format);

// Family membership: 11 integer formats (kBlitL8, Alpha8, RGB565, RGB24,
// ARGB4444, ARGB32, BGR24, kBlitABGR32, RGBA4444, BGRA32, RGBA32) and 8 float
// ones (RFloat, RGFloat, RGBFloat, RGBAFloat, ARGBFloat, RHalf, RGHalf,
// RGBAHalf).
bool IsBlitIntegerFormat(TextureFormat format);
bool IsBlitFloatFormat(TextureFormat format);
// Bytes of one pixel as stored: the texture format table, 4 for kBlitABGR32,
// 1 for kBlitL8.
int32_t GetBlitterBytesPerPixel(TextureFormat format);

// What every row function receives. Converters use only the destination,
// source row 0 and the count. Kernels step x (16.16 fixed point, in source
// pixels) from x by xStep per destination pixel and weight the two source
// rows by the y fraction: yFraction (16 bits) in the integer kernels,
// yFractionFloat (in [0, 1)) in the float ones. sourceWidth bounds every
// read: the right-hand neighbour of the last source pixel is the pixel itself.
struct BlitRowArgs
{
    uint8_t* destination = nullptr;
    const uint8_t* source0 = nullptr;
    const uint8_t* source1 = nullptr;
    int32_t count = 0;
    uint32_t x = 0;
    uint32_t xStep = 0;
    uint32_t yFraction = 0;
    float yFractionFloat = 0.0f;
    int32_t sourceWidth = 0;
};
typedef void (*BlitRowFunction)(const BlitRowArgs& args);

// Direct converters; null where the tables have none.
BlitRowFunction GetIntegerBlitConverter(TextureFormat source, TextureFormat destination);
BlitRowFunction GetFloatBlitConverter(TextureFormat source, TextureFormat destination);
BlitRowFunction GetARGB32ToFloatBlitConverter(TextureFormat destination);
BlitRowFunction GetFloatToARGB32BlitConverter(TextureFormat source);

// Point kernels by bytes per pixel (1 to 4); bilinear kernels by format.
BlitRowFunction GetPointBlitKernel(int32_t bytesPerPixel);
BlitRowFunction GetBilinearBlitKernel(TextureFormat format);
BlitRowFunction GetFloatBilinearBlitKernel(TextureFormat format);

// Fill: every pixel word (1 to 4 bytes, little-endian) of the row becomes
// value | (keepMask & pixel). Row swap: exchanges the units (1 to 4 bytes) of
// two rows.
typedef void (*BlitFillFunction)(uint8_t* row, int32_t count, uint32_t value, uint32_t keepMask);
typedef void (*BlitSwapFunction)(uint8_t* rowA, uint8_t* rowB, int32_t units);
BlitFillFunction GetBlitFillFunction(int32_t bytesPerPixel);
BlitSwapFunction GetBlitRowSwapFunction(int32_t unitBytes);

// Luminance of an 8-bit colour: the sum of the table's red entry of r, green
// entry of g and blue entry of b (entries floor(i x 0.299), floor(i x 0.587),
// floor(i x 0.114)); white gives 254. Valid once BuildLuminanceTable ran.
void BuildLuminanceTable();
uint32_t GetBlitLuminance(uint32_t red, uint32_t green, uint32_t blue);
