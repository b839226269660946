#pragma once

// The CPU clean-up of a meta-pass image (RGBA8 texels after the swizzle)
// before its texels reach the GI kit: uncovered texels (alpha 0) take the
// alpha-weighted mean of their covered 3 x 3 neighbours (only those of the
// texel's own region when a region map of the image's size is given), then
// 2 x 2 blocks are averaged down.
//
// Threading: any thread; nothing is shared.

#include <cstdint>

struct GITexelRegionMap;

// Each texel's bytes (b0, b1, b2, b3) become (b1, b2, b3, b0).
void SwizzleARGBToRGBA(uint8_t* texels, int32_t count);
// The destination texel from the covered neighbours of (x, y) in the 3 x 3
// block clipped to the image; left as it was when none is covered. With
// `regions`, only neighbours of the texel's own region value count.
void AverageCoveredNeighbours(const uint8_t* source, int32_t width, int32_t height, int32_t x, int32_t y,
                              uint8_t* destination);
void AverageCoveredNeighboursInRegion(const uint8_t* source, int32_t width, int32_t height, int32_t x, int32_t y,
                                      const uint32_t* regions, uint8_t* destination);
// Covered texels copied, uncovered ones averaged from their neighbours.
void DilateImagePass(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                     const GITexelRegionMap* regions);
// Each 2 x 2 block's channels summed and shifted right by 2, written
// compactly from the start of the buffer (rows of width / 2 texels; an odd
// last row or column is dropped).
void DownsampleImage2x2(uint8_t* texels, int32_t width, int32_t height);
// The dilation passes, then the downsamples; writes (width >> downsample) x
// (height >> downsample) texels to `output`. False when the scratch memory
// cannot be had.
bool DilateAndDownsampleImage(const uint8_t* image, int32_t width, int32_t height, int32_t downsampleCount,
                              int32_t dilationCount, uint8_t* output, const GITexelRegionMap* regions);
