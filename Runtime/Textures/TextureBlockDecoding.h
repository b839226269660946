#pragma once

// Software decoding of one image of a block-compressed texture into plain
// texels, for devices that cannot sample the format and for pixel reads on
// the CPU: the dispatch by texture format, the BC7 and BC6H block decoders
// (BC6H by its unsigned-float rules: no texture format holds signed BC6H)
// with their image loops, and the float-to-RGB9E5 packing the pixel writer
// uses for the shared-exponent format.
//
// Compressed image: ceil(w / 4) x ceil(h / 4) blocks of 16 bytes (BC6H, BC7),
// block row after block row from the top, with nothing between rows.
// Destination: texel (x, y) at y x pitch + x, pitch in texels, 4 bytes per
// texel for 8-bit RGBA (bytes R, G, B, A), 8 for RGBAHalf, 16 for RGBAFloat.
// Every texel of every whole block is written; callers of an image whose
// sides are not multiples of 4 decode into a padded image and crop it.
//
// Sizes come from game data, so the dispatch checks the destination: it
// writes only when pitch >= 4 x block columns and destination height >= 4 x
// block rows, and otherwise returns false with nothing written. The source
// size is not passed: callers compare the 64-bit block byte count with the
// data they hold before calling. The image loops below the dispatch check
// nothing further (a narrow pitch is a programmer error).
//
// Reserved BC7 mode (first byte 0): texels (0, 0, 0, 0). Reserved BC6H mode
// values 19, 23, 27, 31: opaque black. Neither is an error.
//
// Pure functions over caller buffers, no allocation; any thread, several at
// once on different destinations.
//
// Where the pieces live (block decoding by texture format):
// Runtime/Textures/TextureBlockDecoding.h, in orvex_textures rather than with
// the renderers, so that texture and mesh code below orvex_rendering can call
// it; checked against llvmpipe by tests/Runtime/Textures/BptcProbe.cpp.

#include <cstdint>

// One decoded texel: red, green, blue, alpha.
struct DecodedTexel
{
    float channel[4];
};

// Decodes one image of source format 10-12 (DXT1/3/5), 24 (BC6H), 25 (BC7),
// 26 (BC4) or 27 (BC5). Only BC6H looks at the destination format (17
// RGBAHalf, 20 RGBAFloat, anything else 8-bit RGBA); the others always write
// 8-bit RGBA. True for those seven formats whatever the size (a width or
// height of 0 or below writes nothing); false, with nothing written, for any
// other format and for a destination smaller than the whole blocks.
bool DecompressNativeTextureFormat(int32_t sourceFormat, int32_t destinationFormat, int32_t width, int32_t height,
                                   const void* source, int32_t destinationPitch, int32_t destinationHeight,
                                   void* destination);
// The same for one level of a mipmapped texture; the level is not needed.
bool DecompressNativeTextureFormatLevel(int32_t sourceFormat, int32_t destinationFormat, int32_t width, int32_t height,
                                        int32_t mipLevel, const void* source, int32_t destinationPitch,
                                        int32_t destinationHeight, void* destination);

// Image loops: every block in source order, 8-bit RGBA for BC7; for BC6H by
// the destination format as above.
void DecompressBC7Image(int32_t blockColumns, int32_t blockRows, int32_t pitch, const uint8_t* source,
                        uint8_t* destination);
void DecompressBC6HImage(int32_t blockColumns, int32_t blockRows, int32_t pitch, const uint8_t* source,
                         void* destination, int32_t destinationFormat);

// The 16 texels of one 16-byte block, row-major (index 4 x y + x). BC7
// channels are the block's 8-bit values / 255; BC6H channels are the exact
// values of the decoded halves, alpha 1.
void DecodeBC7Block(const uint8_t* block, DecodedTexel texels[16]);
void DecodeBC6HBlock(const uint8_t* block, DecodedTexel texels[16]);

// The RGB9E5 word (bits 0-8 red, 9-17 green, 18-26 blue mantissas, 27-31
// the shared exponent, bias 15, no implicit one) nearest to a colour; values
// are clamped to [0, 65408], NaN to 0.
uint32_t PackRGB9E5(float red, float green, float blue);
