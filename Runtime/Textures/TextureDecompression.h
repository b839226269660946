#pragma once

// CPU decoders of the block formats a device may lack: the S3TC family
// (DXT1, DXT3, DXT5), BC4 and BC5, and the routines the BC6H and BC7 block
// decoders share. Used where a device cannot sample a compressed format and
// where scripts read the pixels of a compressed texture.
//
// Output pixels are 32-bit words holding the bytes red, green, blue, alpha in
// memory order (RGBA32). Every decoder walks blocksAcross x blocksDown blocks
// in row order and writes each block's 16 pixels whole, so a destination is
// allocated with both dimensions rounded up to multiples of 4 and its pitch
// (in pixels) is at least 4 x blocksAcross; callers crop afterwards. Source
// blocks are consecutive: 8 bytes for DXT1 and BC4, 16 for DXT3, DXT5, BC5.
//
// The BC6H and BC7 block decoders and the dispatch of one image by texture
// format are in TextureBlockDecoding.h.
//
// Pure functions over caller buffers; any thread.

#include <cstdint>

// The four palette entries of one S3TC colour block, as RGBA32 words. A
// DXT1 block whose colour 0 is not above colour 1 is in three-colour mode:
// entry 2 is the midpoint and entry 3 transparent black. The colour halves
// of DXT3 and DXT5 (`alphaBlockFormat`) have no such mode: always the four
// colours with thirds between them.
void DecodeDXTColorBlock(const uint8_t* block, uint32_t palette[4], bool alphaBlockFormat = false);

void DecompressDXT1(int blocksAcross, int blocksDown, int pitch, const uint8_t* source, uint32_t* destination);
void DecompressDXT3(int blocksAcross, int blocksDown, int pitch, const uint8_t* source, uint32_t* destination);
void DecompressDXT5(int blocksAcross, int blocksDown, int pitch, const uint8_t* source, uint32_t* destination);

// The explicit 4-bit alpha of DXT3 into the top byte of a 4x4 square: each
// pixel becomes (old & keepMask) | (nibble x 17) << 24.
void DecodeDXT3AlphaBlock(uint32_t* destination, const uint8_t* block, int pitch, uint32_t keepMask);

// The eight-value interpolated block of DXT5 alpha, BC4 and BC5: each pixel
// of the 4x4 square becomes (old & keepMask) | (value << 24 >> shift). DXT5
// alpha uses keepMask 0x00FFFFFF and shift 0, BC4 red keepMask 0 and shift 24,
// BC5 green keepMask 0x00FFFFFF and shift 16.
void DecodeAlphaBlock(uint32_t* destination, const uint8_t* block, int pitch, uint32_t keepMask, int shift);

// BC4 gives (red, 0, 0, 0) pixels, BC5 (red, green, 0, 0).
void DecompressBC4BC5(int blocksAcross, int blocksDown, int pitch, const uint8_t* source, uint32_t* destination,
                      bool twoChannels);

// Shared by the BC6H and BC7 block decoders.

// One endpoint colour: red, green, blue, alpha (BC6H endpoints are signed or
// unsigned integers of up to 16 bits; BC7 ones 8-bit after unquantizing).
struct BlockEndpoint
{
    int32_t channel[4];
};

// Bit counts per channel of a quantized endpoint (red, green, blue, alpha;
// alpha 0 when the mode stores none).
struct EndpointBits
{
    int32_t channel[4];
};

// `count` bits (at most 8) of the 128-bit block from bitPosition, lowest bit
// first; advances the position. A count of 0 reads nothing and gives 0.
uint32_t ReadBlockBits(const uint8_t* block, int& bitPosition, int count);
// Red, green and blue of index `index` between two endpoints with the 2-, 3-
// or 4-bit weight tables; any other index width gives (0, 0, 0).
void InterpolateEndpointsRGB(const BlockEndpoint& endpoint0, const BlockEndpoint& endpoint1, int index,
                             int indexBits, BlockEndpoint& out);
// Widens each channel of `bits` bits to 8 by bit replication; alpha without
// bits becomes 255.
void UnquantizeEndpoint(const BlockEndpoint& endpoint, const EndpointBits& bits, BlockEndpoint& out);
// Sign-extends red, green and blue from their bit counts (signed BC6H modes).
void SignExtendEndpoint(BlockEndpoint& endpoint, const EndpointBits& bits);
// The transformed BC6H modes store endpoints 1-3 as deltas from endpoint 0:
// each becomes base + delta, masked to the channel's precision.
void TransformBC6HEndpoints(BlockEndpoint endpoints[4], const EndpointBits& precision);
