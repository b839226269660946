#pragma once

// Compression of RGBA32 images to DXT1 or DXT5 blocks while the game runs,
// over stb_dxt's block encoder (libstb, pkg-config stb).
//
// The image is cut into 4x4 blocks in row-major block order; a partial block
// at the right or bottom edge repeats its valid columns and rows (columns
// 0,0,0,0 or 0,1,0,1 or 0,1,2,1; rows from the top), so edge texels are never
// blended with padding.
//
// stb_dxt 1.12 keeps its tables as constants (no one-time initialisation, no
// shared state, safe on any thread) and its dither flag does nothing. The
// `dither` argument is the caller's high-quality request and selects
// STB_DXT_HIGHQUAL (up to two refinement passes instead of one). Measured on
// the photo-like picture of the texture checks (256 x 256, DXT5, decoded by
// an outside decoder): colour PSNR 42.01 dB normal, 42.07 dB high quality;
// the speed difference stays within the noise of bench_texture_kernels, as
// the second pass ends early once the first has settled the endpoints. So
// the mode does serve the request, by a small margin.

#include <cstdint>

// source: width x height texels of 4 bytes (red, green, blue, alpha), rows of
// width texels without padding. destination: ceil(width / 4) x
// ceil(height / 4) blocks, 8 bytes each without alpha (DXT1), 16 with alpha
// (DXT5: the alpha block, then the colour block). A width or height of 0 or
// less writes nothing. Needs no allocation.
void CompressImageDXT(int width, int height, const uint8_t* source, uint8_t* destination, bool withAlpha,
                      bool dither);
