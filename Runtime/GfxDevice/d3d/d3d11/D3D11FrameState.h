#pragma once

// The Direct3D 11 device's frame state beside the draws: the two stereo
// blocks mirrored into the constant buffers "OrvexStereoGlobals" (block A,
// the mono values) and "OrvexStereoGlobals_LeftRight" (block B, per eye),
// and the pixel-format helpers that screenshots and read-back use.
//
// Threading: the thread that owns the device.

#include <cstdint>

// One block: 1088 bytes whose layout the stereo programs read, so it stays
// exact (each pair is eye 0 then eye 1; matrices are 16 floats).
struct StereoBlockD3D11
{
    float projection[2][16];
    float view[2][16];
    float inverseView[2][16];
    float viewProjection[2][16];
    float kind16[2][16];
    float kind17[2][16];
    float kind4[2][16];
    // Camera to world.
    float kind5[2][16];
    // (x, y, z, 1).
    float cameraPosition[2][4];
    // (scale x, scale y, offset x, offset y).
    float scaleOffset[2][4];
};
static_assert(sizeof(StereoBlockD3D11) == 1088, "the stereo constant buffers hold 1088 bytes");

// The bits a pixel of the DXGI format takes (0 for formats without a fixed
// size, such as block formats).
int32_t GetDXGIFormatBitsPerPixel(uint32_t format);

// How a staging copy's pixels are laid out for ReadbackRowsD3D11.
enum ReadbackSourceD3D11 : int32_t
{
    kReadbackSourceRGBA8 = 0,
    kReadbackSourceBGRA8 = 1,
    kReadbackSourceHalf4 = 2,
    kReadbackSourceFloat4 = 3,
};

// Converts `height` rows of `width` pixels (source rows `sourcePitch`
// apart) into an image of the texture format (3 RGB24, 4 RGBA32, 5 ARGB32,
// 6 ARGB float, 17 RGBA half, 20 RGBA float; others are left unchanged),
// source row r landing on image row destinationY + height - 1 - r from
// column destinationX. The caller keeps the region inside the image.
void ReadbackRowsD3D11(const uint8_t* source, int32_t sourcePitch, int32_t sourceKind, int32_t width, int32_t height,
                       uint8_t* image, int32_t imagePitch, int32_t imageFormat, int32_t destinationX,
                       int32_t destinationY);
