/*
 * Expands blocks of packed indices into RGBA words. Each image function hands ForEachBlock a
 * lambda, which receives a block and the top-left pixel of its 4x4 square, builds a small palette
 * from the endpoints and looks up 16 indices. Where two halves of a block share a pixel, the later
 * write keeps the earlier one through a mask, so their order matters. The bit reader and the
 * endpoint routines at the end work on one block at a time, with the read position held by the
 * caller.
 */
#include "Runtime/Textures/TextureDecompression.h"

#include <cstddef>
#include <cstring>

#include "Runtime/Core/Log/Assert.h"

namespace
{
// Nothing is masked, so each argument must already be at most 255 or it spills into the next
// channel. Red lands in the lowest byte, which comes first in memory on a little-endian machine.
inline uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

// Joins two bytes, low one first, so the block pointer needs no alignment.
inline uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Writes one colour block's 16 pixels from its palette and index bytes.
inline void WriteColorBlock(const uint8_t* block, uint32_t* destination, int pitch, bool alphaBlockFormat)
{
    uint32_t palette[4];
    DecodeDXTColorBlock(block, palette, alphaBlockFormat);
    for (int row = 0; row < 4; ++row)
    {
        // One byte per row with the leftmost pixel in the lowest two bits: 0xE4 picks entries 0,
        // 1, 2, 3. The last shift leaves just two bits, so it needs no mask.
        const uint32_t bits = block[4 + row];
        uint32_t* out = destination + row * pitch;
        out[0] = palette[bits & 3];
        out[1] = palette[(bits >> 2) & 3];
        out[2] = palette[(bits >> 4) & 3];
        out[3] = palette[bits >> 6];
    }
}

// Walks the blocks in row order, handing each block and the top-left pixel of
// its square to `decode`.
template<int BlockBytes, class Decode>
inline void ForEachBlock(int blocksAcross, int blocksDown, int pitch, const uint8_t* source, uint32_t* destination,
                         Decode decode)
{
    ORVEX_ASSERT(pitch >= blocksAcross * 4, "the destination pitch is narrower than the blocks");
    for (int by = 0; by < blocksDown; ++by)
    {
        // Widened before the multiplication so that a large image does not overflow int. Each
        // block row covers four pixel rows.
        uint32_t* rowStart = destination + static_cast<ptrdiff_t>(by) * 4 * pitch;
        for (int bx = 0; bx < blocksAcross; ++bx)
        {
            decode(source, rowStart + bx * 4);
            source += BlockBytes;
        }
    }
}

// The eight values of an interpolated block (DXT5 alpha, BC4, BC5).
inline void AlphaValues(const uint8_t* block, uint32_t values[8])
{
    const uint32_t a0 = block[0];
    const uint32_t a1 = block[1];
    values[0] = a0;
    values[1] = a1;
    // The order of the endpoints selects the mode: a0 above a1 gives six blends in sevenths,
    // anything else, equality included, four in fifths plus fixed 0 and 255. The added 3 or 2
    // rounds to nearest: 255 and 0 give (6 x 255 + 3) / 7 = 219 as entry 2.
    if (a0 > a1)
    {
        for (uint32_t i = 1; i < 7; ++i)
            values[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    }
    else
    {
        for (uint32_t i = 1; i < 5; ++i)
            values[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        values[6] = 0;
        values[7] = 255;
    }
}

// The 48 index bits after the two endpoint bytes, pixel 0 lowest.
inline uint64_t AlphaIndexBits(const uint8_t* block)
{
    // Three-bit indices straddle bytes (pixel 2 uses bits 6 to 8), so all six bytes are joined
    // into one word that callers shift down by 3 per pixel.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    return bits;
}

// Blend weights out of 64. Entries at equal distance from both ends add up to 64 (21 + 43), so
// swapping the endpoints and mirroring the index gives the same blend.
constexpr uint8_t kWeights2[4] = {0, 21, 43, 64};
constexpr uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
} // namespace

void DecodeDXTColorBlock(const uint8_t* block, uint32_t palette[4], bool alphaBlockFormat)
{
    const uint32_t c0 = ReadU16(block);
    const uint32_t c1 = ReadU16(block + 2);
    // Widens 5-6-5 bits to 8 by repeating each field's top bits below it: red 16 becomes 128 | 4 =
    // 132, and 31 becomes 255. The final mask drops the bits of neighbouring fields that the green
    // and blue shifts carry along.
    const uint32_t r0 = (((c0 >> 11) << 3) | (c0 >> 13)) & 0xFF;
    const uint32_t g0 = (((c0 >> 5) << 2) | ((c0 >> 9) & 3)) & 0xFF;
    const uint32_t b0 = ((c0 << 3) | ((c0 >> 2) & 7)) & 0xFF;
    const uint32_t r1 = (((c1 >> 11) << 3) | (c1 >> 13)) & 0xFF;
    const uint32_t g1 = (((c1 >> 5) << 2) | ((c1 >> 9) & 3)) & 0xFF;
    const uint32_t b1 = ((c1 << 3) | ((c1 >> 2) & 7)) & 0xFF;
    palette[0] = Pack(r0, g0, b0, 255);
    palette[1] = Pack(r1, g1, b1, 255);
    // Compares the packed 16-bit words, not the channels. Equal colours take the second branch,
    // where index 3 is transparent. The thirds truncate: 255 and 0 give 170 and 85.
    if (c0 > c1 || alphaBlockFormat)
    {
        palette[2] = Pack((2 * r0 + r1) / 3, (2 * g0 + g1) / 3, (2 * b0 + b1) / 3, 255);
        palette[3] = Pack((r0 + 2 * r1) / 3, (g0 + 2 * g1) / 3, (b0 + 2 * b1) / 3, 255);
    }
    else
    {
        palette[2] = Pack((r0 + r1) >> 1, (g0 + g1) >> 1, (b0 + b1) >> 1, 255);
        palette[3] = 0;
    }
}

void DecompressDXT1(int blocksAcross, int blocksDown, int pitch, const uint8_t* source, uint32_t* destination)
{
    ForEachBlock<8>(blocksAcross, blocksDown, pitch, source, destination,
                    [pitch](const uint8_t* block, uint32_t* out) { WriteColorBlock(block, out, pitch, false); });
}

void DecompressDXT3(int blocksAcross, int blocksDown, int pitch, const uint8_t* source, uint32_t* destination)
{
    ForEachBlock<16>(blocksAcross, blocksDown, pitch, source, destination,
                     [pitch](const uint8_t* block, uint32_t* out)
                     {
                         // Colour has to go first: it writes whole pixels with alpha 255, and the
                         // alpha step then replaces the top byte and keeps the lower 24 bits. In
                         // the other order the alpha would be lost.
                         WriteColorBlock(block + 8, out, pitch, true);
                         DecodeDXT3AlphaBlock(out, block, pitch, 0x00FFFFFFu);
                     });
}

void DecompressDXT5(int blocksAcross, int blocksDown, int pitch, const uint8_t* source, uint32_t* destination)
{
    // The colour and alpha halves in one pass: the same pixels as the colour
    // block written first and its alpha bytes replaced after.
    ForEachBlock<16>(blocksAcross, blocksDown, pitch, source, destination,
                     [pitch](const uint8_t* block, uint32_t* out)
                     {
                         uint32_t palette[4];
                         DecodeDXTColorBlock(block + 8, palette, true);
                         // Clears the opaque alpha that the palette comes with, because the alpha
                         // is ORed in below and could not lower 255.
                         for (uint32_t& entry : palette)
                             entry &= 0x00FFFFFFu;
                         uint32_t alpha[8];
                         AlphaValues(block, alpha);
                         for (uint32_t& value : alpha)
                             value <<= 24;
                         // This word runs on across all four rows, 12 bits per row, while the
                         // colour indices start afresh from one byte per row.
                         uint64_t alphaBits = AlphaIndexBits(block);
                         for (int row = 0; row < 4; ++row)
                         {
                             const uint32_t colorBits = block[12 + row];
                             uint32_t* line = out + row * pitch;
                             for (int x = 0; x < 4; ++x)
                             {
                                 line[x] = palette[(colorBits >> (2 * x)) & 3] | alpha[alphaBits & 7];
                                 alphaBits >>= 3;
                             }
                         }
                     });
}

void DecodeDXT3AlphaBlock(uint32_t* destination, const uint8_t* block, int pitch, uint32_t keepMask)
{
    for (int row = 0; row < 4; ++row)
    {
        // Multiplying by 17 repeats the nibble, 0xA becoming 0xAA, so 15 reaches 255 exactly.
        const uint32_t bits = ReadU16(block + 2 * row);
        uint32_t* out = destination + row * pitch;
        for (int x = 0; x < 4; ++x)
            out[x] = (out[x] & keepMask) | ((((bits >> (4 * x)) & 0xF) * 17) << 24);
    }
}

void DecodeAlphaBlock(uint32_t* destination, const uint8_t* block, int pitch, uint32_t keepMask, int shift)
{
    uint32_t values[8];
    AlphaValues(block, values);
    for (uint32_t& value : values)
        value = (value << 24) >> shift;
    uint64_t bits = AlphaIndexBits(block);
    for (int row = 0; row < 4; ++row)
    {
        uint32_t* out = destination + row * pitch;
        for (int x = 0; x < 4; ++x)
        {
            out[x] = (out[x] & keepMask) | values[bits & 7];
            bits >>= 3;
        }
    }
}

void DecompressBC4BC5(int blocksAcross, int blocksDown, int pitch, const uint8_t* source, uint32_t* destination,
                      bool twoChannels)
{
    if (!twoChannels)
    {
        ForEachBlock<8>(blocksAcross, blocksDown, pitch, source, destination,
                        [pitch](const uint8_t* block, uint32_t* out) { DecodeAlphaBlock(out, block, pitch, 0, 24); });
        return;
    }
    ForEachBlock<16>(blocksAcross, blocksDown, pitch, source, destination,
                     [pitch](const uint8_t* block, uint32_t* out)
                     {
                         // Keep mask 0 overwrites whatever the destination held. The green call
                         // must follow, since it keeps the red just written and leaves blue and
                         // alpha at 0.
                         DecodeAlphaBlock(out, block, pitch, 0, 24);
                         DecodeAlphaBlock(out, block + 8, pitch, 0x00FFFFFFu, 16);
                     });
}

uint32_t ReadBlockBits(const uint8_t* block, int& bitPosition, int count)
{
    // Leaves before the position is checked or moved, so fields that a mode lacks can be read with
    // a count of 0.
    if (count == 0)
        return 0;
    ORVEX_ASSERT(count <= 8 && bitPosition >= 0 && bitPosition + count <= 128, "a read outside the 128-bit block");
    const int byte = bitPosition >> 3;
    const int offset = bitPosition & 7;
    uint32_t bits = block[byte] >> offset;
    // The next byte is touched only when the run crosses into it, so a read ending at bit 128
    // stays inside the block. Six bits from position 5 take three from byte 0 and three from byte
    // 1, moved up by 8 - 5 = 3.
    if (offset + count > 8)
        bits |= static_cast<uint32_t>(block[byte + 1]) << (8 - offset);
    bitPosition += count;
    return bits & ((1u << count) - 1);
}

void InterpolateEndpointsRGB(const BlockEndpoint& endpoint0, const BlockEndpoint& endpoint1, int index,
                             int indexBits, BlockEndpoint& out)
{
    int32_t weight;
    switch (indexBits)
    {
    case 2: weight = kWeights2[index & 3]; break;
    case 3: weight = kWeights3[index & 7]; break;
    case 4: weight = kWeights4[index & 15]; break;
    default:
        out.channel[0] = out.channel[1] = out.channel[2] = 0;
        return;
    }
    // Adding 32 rounds before the division by 64: weight 21 between 0 and 255 gives (5355 + 32) >>
    // 6 = 84. Alpha in `out` is not written.
    for (int c = 0; c < 3; ++c)
        out.channel[c] = ((64 - weight) * endpoint0.channel[c] + weight * endpoint1.channel[c] + 32) >> 6;
}

void UnquantizeEndpoint(const BlockEndpoint& endpoint, const EndpointBits& bits, BlockEndpoint& out)
{
    for (int c = 0; c < 4; ++c)
    {
        const int32_t b = bits.channel[c];
        if (b <= 0 || b >= 8)
        {
            // Alpha without bits is opaque; 8 bits need no widening.
            out.channel[c] = b <= 0 ? (c == 3 ? 255 : 0) : endpoint.channel[c] & 0xFF;
            continue;
        }
        // Moves the value to the top of the byte and repeats it below: 5-bit 19 gives 152 | 4 =
        // 156. One repeat fills all the low bits for counts of 4 and more.
        const int32_t v = (endpoint.channel[c] << (8 - b)) & 0xFF;
        out.channel[c] = (v | (v >> b)) & 0xFF;
    }
}

void SignExtendEndpoint(BlockEndpoint& endpoint, const EndpointBits& bits)
{
    for (int c = 0; c < 3; ++c)
    {
        const int32_t b = bits.channel[c];
        if (b <= 0 || b >= 32)
            continue;
        // Bits above the count are dropped, then flipping and subtracting the sign bit extends it:
        // with 5 bits, 31 becomes 15 - 16 = -1 and 15 becomes 31 - 16 = 15. Counts outside 1 to 31
        // were skipped because the shifts would not be defined for them.
        const uint32_t value = static_cast<uint32_t>(endpoint.channel[c]) & ((1u << b) - 1);
        const uint32_t sign = 1u << (b - 1);
        endpoint.channel[c] = static_cast<int32_t>((value ^ sign) - sign);
    }
}

void TransformBC6HEndpoints(BlockEndpoint endpoints[4], const EndpointBits& precision)
{
    for (int c = 0; c < 3; ++c)
    {
        // The sum wraps at the precision: with 10 bits, base 1020 plus delta 10 gives 1030 & 1023
        // = 6. Deltas narrower than the precision must be sign-extended beforehand. Slots 2 and 3
        // are changed too, so all four need to be initialised.
        const int32_t mask = (1 << precision.channel[c]) - 1;
        for (int i = 1; i < 4; ++i)
            endpoints[i].channel[c] = (endpoints[0].channel[c] + endpoints[i].channel[c]) & mask;
    }
}
