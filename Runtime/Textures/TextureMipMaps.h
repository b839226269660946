#pragma once

// Regeneration of the lower mip levels of a texture in main memory, after a
// script changed its top level or a face was rebuilt. The chain is one block:
// level 0 (width x height x depth pixels, rows tightly packed), then level 1
// and so on, each max(d / 2, 1) per axis of the level above, as many levels
// as CalculateMipMapCount3D gives. Level n + 1 is made from level n, with the
// image blitter's bilinear scaling; a volume level blends pairs of source
// slices (bytes truncating, floats and halves through double precision).
// Cube maps and arrays call it once per face or slice.
//
// Only image formats (Image.h) are filtered; for any other format nothing is
// written. Sizes come from game data and scripts: a chain that needs more
// than `dataSize` bytes is refused with an error. A volume chain takes one
// temporary slice (label TempAlloc) for the whole chain; 2D chains none. Any
// thread, one writer per chain.

#include <cstddef>
#include <cstdint>

#include "Runtime/Textures/TextureFormat.h"

// Bytes of the whole chain of a width x height x depth image of an image
// format; 0 for any other format or a size below 1.
int64_t CalculateVolumeMipChainSize(int32_t width, int32_t height, int32_t depth, TextureFormat format);

// Fills levels 1 .. n - 1 from level 0. A width or height of 0 logs
// "Invalid width (%d) or height (%d) used for creating mipmaps." as a warning.
void GenerateMipMaps(uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, int32_t depth,
                     TextureFormat format);
