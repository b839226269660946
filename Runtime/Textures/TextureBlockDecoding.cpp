/*
 * Decodes block-compressed textures on the CPU, one 4 x 4 texel block at a time.
 * DecompressNativeTextureFormat checks the source format and the destination's size, then hands
 * the blocks to one routine per format: BC6H and BC7 are decoded here, the DXT, BC4 and BC5
 * formats by functions declared elsewhere. Both decoders here walk a block with a single bit
 * position that each read advances, so the order of the reads is the block layout and must not
 * change. Block decoders fill a small local array, and the image loops copy it to the destination
 * by pitch. PackRGB9E5 stands apart and packs one colour into a shared-exponent word.
 */
#include "Runtime/Textures/TextureBlockDecoding.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// clang-format off
// Two-subset partitions, shared by BC7 and (the first 32) BC6H: bit t set
// puts texel t in subset 1.
constexpr uint16_t kPartitions2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
    0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
    0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
    0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22};

// Three-subset partitions: texel t's subset in bits 2t..2t+1.
constexpr uint32_t kPartitions3[64] = {
    0xAA685050, 0x6A5A5040, 0x5A5A4200, 0x5450A0A8, 0xA5A50000, 0xA0A05050, 0x5555A0A0, 0x5A5A5050,
    0xAA550000, 0xAA555500, 0xAAAA5500, 0x90909090, 0x94949494, 0xA4A4A4A4, 0xA9A59450, 0x2A0A4250,
    0xA5945040, 0x0A425054, 0xA5A5A500, 0x55A0A0A0, 0xA8A85454, 0x6A6A4040, 0xA4A45000, 0x1A1A0500,
    0x0050A4A4, 0xAAA59090, 0x14696914, 0x69691400, 0xA08585A0, 0xAA821414, 0x50A4A450, 0x6A5A0200,
    0xA9A58000, 0x5090A0A8, 0xA8A09050, 0x24242424, 0x00AA5500, 0x24924924, 0x24499224, 0x50A50A50,
    0x500AA550, 0xAAAA4444, 0x66660000, 0xA5A0A5A0, 0x50A050A0, 0x69286928, 0x44AAAA44, 0x66666600,
    0xAA444444, 0x54A854A8, 0x95809580, 0x96969600, 0xA85454A8, 0x80959580, 0xAA141414, 0x96960000,
    0xAAAA1414, 0xA05050A0, 0xA0A5A5A0, 0x96000000, 0x40804080, 0xA9A8A9A8, 0xAAAAAA44, 0x2A4A5254};

// Anchor texels (the texel whose index has one bit less) of subset 1 in the
// two-subset partitions, and of subsets 1 and 2 in the three-subset ones;
// subset 0's anchor is always texel 0.
constexpr uint8_t kAnchor2[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2,  2, 8, 8,  15, 2, 8,  2, 2,
    8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6, 6, 2,  6, 8,  15, 15, 2, 2,
    15, 15, 15, 15, 15, 2,  2,  15};
// Indexed by partition, for subset 1. In partition 0 the entry is texel 3, and bits 6..7 of
// 0xAA685050 are 01, so that texel does lie in subset 1.
constexpr uint8_t kAnchor3Second[64] = {
    3, 3,  15, 15, 8,  3,  15, 15, 8,  8, 6,  6,  6,  5,  3,  3,  3,  3, 8,  15, 3, 3,  6,  10, 5,  8,  8,  6,
    8, 5,  15, 15, 8,  15, 3,  5,  6,  10, 8, 15, 15, 3,  15, 5,  15, 15, 15, 15, 3, 15, 5,  5,  5,  8,  5,  10,
    5, 10, 8,  13, 15, 12, 3,  3};
// The same for subset 2: partition 0 gives texel 15, whose bits 30..31 in 0xAA685050 are 10. These
// tables and the partition tables must agree, since a wrong anchor shifts the reading of all later
// indices.
constexpr uint8_t kAnchor3Third[64] = {
    15, 8,  8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3,  15, 8,  15, 8,  3,  15, 6,  10,
    15, 15, 10, 8,  15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15, 3,  6,  6,  8,  15, 3,  15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 3,  15, 15, 8};

// clang-format on

// Subset of texel t in a partition of `subsets` subsets.
inline int Subset(int subsets, int partition, int t)
{
    // Partition 0 is 0xCCCC, binary 1100 in each group of four bits, so texels 2 and 3 of every
    // row belong to subset 1 and the other two to subset 0.
    if (subsets == 2)
        return (kPartitions2[partition] >> t) & 1;
    if (subsets == 3)
        return static_cast<int>((kPartitions3[partition] >> (2 * t)) & 3);
    // With one subset the partition is not looked at, so callers may pass 0.
    return 0;
}

// True for the texels whose index is stored one bit short. The encoder orders each subset's
// endpoints so that the top bit of this index is zero, and the bit is left out of the block.
inline bool IsAnchor(int subsets, int partition, int t)
{
    if (t == 0)
        return true;
    if (subsets == 2)
        return t == kAnchor2[partition];
    // Both tables are needed: a three-subset block has three short indices, at texel 0 and at
    // these two.
    if (subsets == 3)
        return t == kAnchor3Second[partition] || t == kAnchor3Third[partition];
    return false;
}

// Reads up to 32 bits, lowest first, through the 8-bit reader.
inline uint32_t ReadBits(const uint8_t* block, int& position, int count)
{
    uint32_t value = 0;
    // ReadBlockBits moves `position` on, so each pass continues where the last one stopped. A
    // count of 10 takes 8 bits into bits 0..7, then 2 bits into bits 8..9; a count of 0 reads
    // nothing and gives 0.
    for (int done = 0; done < count; done += 8)
    {
        const int n = count - done < 8 ? count - done : 8;
        value |= ReadBlockBits(block, position, n) << done;
    }
    return value;
}

// Field widths of one BC7 mode, in bits except for `subsets`. A width of 0 means the block has no
// such field; reading it takes no bits, which lets one decoder serve all eight modes. The widths
// of a mode must add up to 128 bits together with its mode prefix and index savings.
struct BC7Mode
{
    uint8_t subsets;
    uint8_t partitionBits;
    uint8_t rotationBits;
    // Nonzero for mode 4 alone, whose two index sets differ in width (2 and 3 bits).
    uint8_t indexSelectionBits;
    uint8_t colorBits;
    // 0 marks an opaque mode: the decoder then gives alpha 255 whatever the endpoints hold.
    uint8_t alphaBits;
    uint8_t endpointPBits; // one P-bit per endpoint
    uint8_t sharedPBits;   // one P-bit per subset
    uint8_t indexBits;
    // Nonzero only in modes with a single subset, so the second set has just one anchor, texel 0.
    uint8_t secondaryIndexBits;
};

// clang-format off
constexpr BC7Mode kBC7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0}};

// clang-format on

// One BC7 block into 16 texels of bytes R, G, B, A.
void DecodeBC7BlockBytes(const uint8_t* block, uint8_t out[16][4])
{
    // The mode is the position of the lowest set bit in the first byte. With no bit set the mode
    // is reserved and the block decodes to zeros in all four channels; this test also keeps the
    // search below from running past bit 7.
    if (block[0] == 0)
    {
        std::memset(out, 0, 16 * 4);
        return;
    }
    int mode = 0;
    // A first byte of 0x40 gives mode 6, and the fields then start at bit 7, just after the marker
    // bit.
    while (((block[0] >> mode) & 1) == 0)
        ++mode;
    const BC7Mode& m = kBC7Modes[mode];
    int position = mode + 1;
    // These three fields follow the mode bits in this order. Mode 0 has 4 partition bits and so
    // reaches only the first 16 partitions; the other partitioned modes have 6.
    const int partition = static_cast<int>(ReadBlockBits(block, position, m.partitionBits));
    const int rotation = static_cast<int>(ReadBlockBits(block, position, m.rotationBits));
    const int indexSelection = static_cast<int>(ReadBlockBits(block, position, m.indexSelectionBits));

    const int endpointCount = 2 * m.subsets;
    // Endpoints 2s and 2s + 1 belong to subset s, so three subsets need six. Zero-filling matters
    // for alpha, which opaque modes leave unread.
    BlockEndpoint endpoints[6] = {};
    // Stored channel by channel: the reds of all endpoints, then the greens, then the blues, with
    // alpha last. Swapping the two loops would mix up the channels.
    for (int c = 0; c < 3; ++c)
        for (int e = 0; e < endpointCount; ++e)
            endpoints[e].channel[c] = static_cast<int32_t>(ReadBlockBits(block, position, m.colorBits));
    for (int e = 0; e < endpointCount && m.alphaBits != 0; ++e)
        endpoints[e].channel[3] = static_cast<int32_t>(ReadBlockBits(block, position, m.alphaBits));

    // Stored widths per channel, raised below when a P-bit is appended, so that unquantizing sees
    // the real precision.
    EndpointBits bits = {{m.colorBits, m.colorBits, m.colorBits, m.alphaBits}};
    // A P-bit becomes the new lowest bit of every channel of its endpoint. In mode 6 a 7-bit red
    // of 100 with P-bit 1 becomes the 8-bit value 201.
    if (m.endpointPBits != 0 || m.sharedPBits != 0)
    {
        for (int e = 0; e < endpointCount; ++e)
        {
            // A shared P-bit is read once for both endpoints of its subset.
            if (m.sharedPBits != 0 && (e & 1) != 0)
            {
                // The even endpoint before this one has already been shifted, so its lowest bit is
                // the shared P-bit and can be taken from there without another read.
                for (int c = 0; c < 4; ++c)
                    endpoints[e].channel[c] = (endpoints[e].channel[c] << 1) | (endpoints[e - 1].channel[c] & 1);
                continue;
            }
            const int32_t p = static_cast<int32_t>(ReadBlockBits(block, position, 1));
            for (int c = 0; c < 4; ++c)
                endpoints[e].channel[c] = (endpoints[e].channel[c] << 1) | p;
        }
        // Alpha keeps width 0 in opaque modes; counting the P-bit there would make it look like a
        // one-bit channel. In mode 0 the colour widths go from 4 to 5.
        for (int c = 0; c < 4; ++c)
            if (bits.channel[c] != 0)
                ++bits.channel[c];
    }
    // Endpoints at full 8-bit range, kept apart from the raw values.
    BlockEndpoint colors[6];
    for (int e = 0; e < endpointCount; ++e)
        UnquantizeEndpoint(endpoints[e], bits, colors[e]);

    // All primary indices come before all secondary ones in the block. Anchor texels take one bit
    // less, and the missing top bit reads as zero.
    uint8_t primary[16];
    uint8_t secondary[16] = {};
    for (int t = 0; t < 16; ++t)
        primary[t] = static_cast<uint8_t>(
            ReadBlockBits(block, position, m.indexBits - (IsAnchor(m.subsets, partition, t) ? 1 : 0)));
    for (int t = 0; t < 16 && m.secondaryIndexBits != 0; ++t)
        secondary[t] = static_cast<uint8_t>(ReadBlockBits(block, position, m.secondaryIndexBits - (t == 0 ? 1 : 0)));

    // With a second index set, colour and alpha each take one set; the
    // index-selection bit swaps them.
    const uint8_t* colorIndexes = primary;
    // With a single index set alpha follows the colour indices, which is how modes 6 and 7 work.
    const uint8_t* alphaIndexes = primary;
    int colorIndexBits = m.indexBits;
    int alphaIndexBits = m.indexBits;
    if (m.secondaryIndexBits != 0)
    {
        alphaIndexes = secondary;
        alphaIndexBits = m.secondaryIndexBits;
        // Widths must be swapped along with the indices, because the width selects the weight
        // table. In mode 4 this gives colour the 3-bit set and alpha the 2-bit one.
        if (indexSelection != 0)
        {
            colorIndexes = secondary;
            colorIndexBits = m.secondaryIndexBits;
            alphaIndexes = primary;
            alphaIndexBits = m.indexBits;
        }
    }

    for (int t = 0; t < 16; ++t)
    {
        // The subset picks the endpoint pair: subset 2 uses endpoints 4 and 5.
        const int s = Subset(m.subsets, partition, t);
        const BlockEndpoint& e0 = colors[2 * s];
        const BlockEndpoint& e1 = colors[2 * s + 1];
        BlockEndpoint texel;
        InterpolateEndpointsRGB(e0, e1, colorIndexes[t], colorIndexBits, texel);
        int32_t alpha = 255;
        if (m.alphaBits != 0)
        {
            // Alpha interpolates with the same weights, carried in the red slot.
            const BlockEndpoint a0 = {{e0.channel[3], 0, 0, 0}};
            const BlockEndpoint a1 = {{e1.channel[3], 0, 0, 0}};
            BlockEndpoint a;
            // A separate call because alpha can have its own index and width; only the red result
            // is used.
            InterpolateEndpointsRGB(a0, a1, alphaIndexes[t], alphaIndexBits, a);
            alpha = a.channel[0];
        }
        int32_t rgba[4] = {texel.channel[0], texel.channel[1], texel.channel[2], alpha};
        // Rotation 1, 2 or 3 exchanges alpha with red, green or blue. It has to come after
        // interpolation, since the channel stored as alpha was interpolated with the alpha
        // indices. Rotation 2 on (10, 20, 30, 40) gives (10, 40, 30, 20).
        if (rotation != 0)
        {
            const int32_t swapped = rgba[rotation - 1];
            rgba[rotation - 1] = rgba[3];
            rgba[3] = swapped;
        }
        for (int c = 0; c < 4; ++c)
            out[t][c] = static_cast<uint8_t>(rgba[c]);
    }
}

// clang-format off
// BC6H header fields, as endpoint x 3 + channel: w, x (subset 0), y, z
// (subset 1), each red, green, blue.
enum BC6HField : uint8_t
{
    // The order is load-bearing: value / 3 is the endpoint and value % 3 the channel. GY is 7, so
    // it means endpoint 2, green.
    RW, GW, BW, RX, GX, BX, RY, GY, BY, RZ, GZ, BZ
};

// A run of header bits: `count` bits of `field` from bit `shift` up, stored
// lowest first, or highest first when reversed.
struct BC6HRun
{
    // A BC6HField value.
    uint8_t field;
    // Lowest bit of the field that the run fills. A field can be split over several runs, which
    // are combined by OR, so runs of one field must not overlap.
    uint8_t shift;
    uint8_t count;
    // Applies to the order within the run only; the run still lands at `shift`.
    bool reversed;
};

// One BC6H header layout. The runs are listed in the order they lie in the block, starting right
// after the mode bits. They end at bit 77 in two-subset modes and at bit 65 in one-subset modes,
// where the partition or the indices begin.
struct BC6HMode
{
    uint8_t subsets;
    // When set, only endpoint 0 is stored in full, and the others are signed differences from it.
    bool transformed;
    uint8_t endpointBits;
    // Widths of the red, green and blue differences; used for sign extension, and so without
    // effect in modes that are not transformed.
    uint8_t deltaBits[3];
    // The longest list has 23 runs, so zero-filling leaves at least one terminator in each mode. A
    // run appended without room for it would still stop at the end of the array.
    BC6HRun runs[24]; // ends at a run of count 0
};

// The fourteen modes, in the order of kBC6HModeOfValue.
constexpr BC6HMode kBC6HModes[14] = {
    // mode value 0: 10-bit endpoints, 5-bit deltas
    {2, true, 10, {5, 5, 5},
     {{GY, 4, 1, false}, {BY, 4, 1, false}, {BZ, 4, 1, false}, {RW, 0, 10, false}, {GW, 0, 10, false},
      {BW, 0, 10, false}, {RX, 0, 5, false}, {GZ, 4, 1, false}, {GY, 0, 4, false}, {GX, 0, 5, false},
      {BZ, 0, 1, false}, {GZ, 0, 4, false}, {BX, 0, 5, false}, {BZ, 1, 1, false}, {BY, 0, 4, false},
      {RY, 0, 5, false}, {BZ, 2, 1, false}, {RZ, 0, 5, false}, {BZ, 3, 1, false}}},
    // 1: 7 / 6, 6, 6
    {2, true, 7, {6, 6, 6},
     {{GY, 5, 1, false}, {GZ, 4, 1, false}, {GZ, 5, 1, false}, {RW, 0, 7, false}, {BZ, 0, 1, false},
      {BZ, 1, 1, false}, {BY, 4, 1, false}, {GW, 0, 7, false}, {BY, 5, 1, false}, {BZ, 2, 1, false},
      {GY, 4, 1, false}, {BW, 0, 7, false}, {BZ, 3, 1, false}, {BZ, 5, 1, false}, {BZ, 4, 1, false},
      {RX, 0, 6, false}, {GY, 0, 4, false}, {GX, 0, 6, false}, {GZ, 0, 4, false}, {BX, 0, 6, false},
      {BY, 0, 4, false}, {RY, 0, 6, false}, {RZ, 0, 6, false}}},
    // 2: 11 / 5, 4, 4
    {2, true, 11, {5, 4, 4},
     {{RW, 0, 10, false}, {GW, 0, 10, false}, {BW, 0, 10, false}, {RX, 0, 5, false}, {RW, 10, 1, false},
      {GY, 0, 4, false}, {GX, 0, 4, false}, {GW, 10, 1, false}, {BZ, 0, 1, false}, {GZ, 0, 4, false},
      {BX, 0, 4, false}, {BW, 10, 1, false}, {BZ, 1, 1, false}, {BY, 0, 4, false}, {RY, 0, 5, false},
      {BZ, 2, 1, false}, {RZ, 0, 5, false}, {BZ, 3, 1, false}}},
    // 6: 11 / 4, 5, 4
    {2, true, 11, {4, 5, 4},
     {{RW, 0, 10, false}, {GW, 0, 10, false}, {BW, 0, 10, false}, {RX, 0, 4, false}, {RW, 10, 1, false},
      {GZ, 4, 1, false}, {GY, 0, 4, false}, {GX, 0, 5, false}, {GW, 10, 1, false}, {GZ, 0, 4, false},
      {BX, 0, 4, false}, {BW, 10, 1, false}, {BZ, 1, 1, false}, {BY, 0, 4, false}, {RY, 0, 4, false},
      {BZ, 0, 1, false}, {BZ, 2, 1, false}, {RZ, 0, 4, false}, {GY, 4, 1, false}, {BZ, 3, 1, false}}},
    // 10: 11 / 4, 4, 5
    {2, true, 11, {4, 4, 5},
     {{RW, 0, 10, false}, {GW, 0, 10, false}, {BW, 0, 10, false}, {RX, 0, 4, false}, {RW, 10, 1, false},
      {BY, 4, 1, false}, {GY, 0, 4, false}, {GX, 0, 4, false}, {GW, 10, 1, false}, {BZ, 0, 1, false},
      {GZ, 0, 4, false}, {BX, 0, 5, false}, {BW, 10, 1, false}, {BY, 0, 4, false}, {RY, 0, 4, false},
      {BZ, 1, 1, false}, {BZ, 2, 1, false}, {RZ, 0, 4, false}, {BZ, 4, 1, false}, {BZ, 3, 1, false}}},
    // 14: 9 / 5, 5, 5
    {2, true, 9, {5, 5, 5},
     {{RW, 0, 9, false}, {BY, 4, 1, false}, {GW, 0, 9, false}, {GY, 4, 1, false}, {BW, 0, 9, false},
      {BZ, 4, 1, false}, {RX, 0, 5, false}, {GZ, 4, 1, false}, {GY, 0, 4, false}, {GX, 0, 5, false},
      {BZ, 0, 1, false}, {GZ, 0, 4, false}, {BX, 0, 5, false}, {BZ, 1, 1, false}, {BY, 0, 4, false},
      {RY, 0, 5, false}, {BZ, 2, 1, false}, {RZ, 0, 5, false}, {BZ, 3, 1, false}}},
    // 18: 8 / 6, 5, 5
    {2, true, 8, {6, 5, 5},
     {{RW, 0, 8, false}, {GZ, 4, 1, false}, {BY, 4, 1, false}, {GW, 0, 8, false}, {BZ, 2, 1, false},
      {GY, 4, 1, false}, {BW, 0, 8, false}, {BZ, 3, 1, false}, {BZ, 4, 1, false}, {RX, 0, 6, false},
      {GY, 0, 4, false}, {GX, 0, 5, false}, {BZ, 0, 1, false}, {GZ, 0, 4, false}, {BX, 0, 5, false},
      {BZ, 1, 1, false}, {BY, 0, 4, false}, {RY, 0, 6, false}, {RZ, 0, 6, false}}},
    // 22: 8 / 5, 6, 5
    {2, true, 8, {5, 6, 5},
     {{RW, 0, 8, false}, {BZ, 0, 1, false}, {BY, 4, 1, false}, {GW, 0, 8, false}, {GY, 5, 1, false},
      {GY, 4, 1, false}, {BW, 0, 8, false}, {GZ, 5, 1, false}, {BZ, 4, 1, false}, {RX, 0, 5, false},
      {GZ, 4, 1, false}, {GY, 0, 4, false}, {GX, 0, 6, false}, {GZ, 0, 4, false}, {BX, 0, 5, false},
      {BZ, 1, 1, false}, {BY, 0, 4, false}, {RY, 0, 5, false}, {BZ, 2, 1, false}, {RZ, 0, 5, false},
      {BZ, 3, 1, false}}},
    // 26: 8 / 5, 5, 6
    {2, true, 8, {5, 5, 6},
     {{RW, 0, 8, false}, {BZ, 1, 1, false}, {BY, 4, 1, false}, {GW, 0, 8, false}, {BY, 5, 1, false},
      {GY, 4, 1, false}, {BW, 0, 8, false}, {BZ, 5, 1, false}, {BZ, 4, 1, false}, {RX, 0, 5, false},
      {GZ, 4, 1, false}, {GY, 0, 4, false}, {GX, 0, 5, false}, {BZ, 0, 1, false}, {GZ, 0, 4, false},
      {BX, 0, 6, false}, {BY, 0, 4, false}, {RY, 0, 5, false}, {BZ, 2, 1, false}, {RZ, 0, 5, false},
      {BZ, 3, 1, false}}},
    // 30: four 6-bit endpoints, not transformed
    {2, false, 6, {6, 6, 6},
     {{RW, 0, 6, false}, {GZ, 4, 1, false}, {BZ, 0, 1, false}, {BZ, 1, 1, false}, {BY, 4, 1, false},
      {GW, 0, 6, false}, {GY, 5, 1, false}, {BY, 5, 1, false}, {BZ, 2, 1, false}, {GY, 4, 1, false},
      {BW, 0, 6, false}, {GZ, 5, 1, false}, {BZ, 3, 1, false}, {BZ, 5, 1, false}, {BZ, 4, 1, false},
      {RX, 0, 6, false}, {GY, 0, 4, false}, {GX, 0, 6, false}, {GZ, 0, 4, false}, {BX, 0, 6, false},
      {BY, 0, 4, false}, {RY, 0, 6, false}, {RZ, 0, 6, false}}},
    // 3: one subset, two 10-bit endpoints
    {1, false, 10, {10, 10, 10},
     {{RW, 0, 10, false}, {GW, 0, 10, false}, {BW, 0, 10, false}, {RX, 0, 10, false}, {GX, 0, 10, false},
      {BX, 0, 10, false}}},
    // 7: 11 / 9
    {1, true, 11, {9, 9, 9},
     {{RW, 0, 10, false}, {GW, 0, 10, false}, {BW, 0, 10, false}, {RX, 0, 9, false}, {RW, 10, 1, false},
      {GX, 0, 9, false}, {GW, 10, 1, false}, {BX, 0, 9, false}, {BW, 10, 1, false}}},
    // 11: 12 / 8, the top endpoint bits stored highest first
    {1, true, 12, {8, 8, 8},
     {{RW, 0, 10, false}, {GW, 0, 10, false}, {BW, 0, 10, false}, {RX, 0, 8, false}, {RW, 10, 2, true},
      {GX, 0, 8, false}, {GW, 10, 2, true}, {BX, 0, 8, false}, {BW, 10, 2, true}}},
    // 15: 16 / 4
    {1, true, 16, {4, 4, 4},
     {{RW, 0, 10, false}, {GW, 0, 10, false}, {BW, 0, 10, false}, {RX, 0, 4, false}, {RW, 10, 6, true},
      {GX, 0, 4, false}, {GW, 10, 6, true}, {BX, 0, 4, false}, {BW, 10, 6, true}}},
};

// Mode table entry of each 5-bit mode value; -1 for the reserved values.
constexpr int8_t kBC6HModeOfValue[32] = {0,  1, 2, 10, 0,  1, 3, 11, 0,  1, 4, 12, 0,  1, 5, 13,
                                         0,  1, 6, -1, 0,  1, 7, -1, 0,  1, 8, -1, 0,  1, 9, -1};

// clang-format on

inline uint32_t ReverseBits(uint32_t value, int count)
{
    // Mirrors the low `count` bits: 01 with count 2 becomes 10, and 000011 with count 6 becomes
    // 110000.
    uint32_t reversed = 0;
    for (int i = 0; i < count; ++i)
        reversed |= ((value >> i) & 1) << (count - 1 - i);
    return reversed;
}

// An endpoint channel of `bits` bits widened to 16 (unsigned rules).
inline int32_t UnquantizeBC6H(int32_t value, int bits)
{
    // At 15 bits or more the value passes through unchanged; in the mode table this applies to the
    // 16-bit mode.
    if (bits >= 15)
        return value;
    if (value == 0)
        return 0;
    // The two ends are handled apart so that they map exactly to 0 and 0xFFFF, which the general
    // formula would miss.
    if (value == (1 << bits) - 1)
        return 0xFFFF;
    // Scales to 16 bits and lands in the middle of the step: 512 at 10 bits gives (33554432 +
    // 32768) >> 10 = 32800. Widths below 15 keep the shifted value within a signed 32-bit integer.
    return ((value << 16) + 0x8000) >> bits;
}

// One BC6H block into 16 texels of half-float bits R, G, B.
void DecodeBC6HBlockHalves(const uint8_t* block, uint16_t out[16][3])
{
    int position;
    // Mode numbers have two lengths. Low bits 00 and 01 are complete modes of 2 bits; with 10 and
    // 11 the mode takes 5 bits. A first byte of 0x07 has low bits 11 and so is mode value 7.
    int value = block[0] & 3;
    if (value < 2)
        position = 2;
    else
    {
        value = block[0] & 0x1F;
        position = 5;
    }
    const int modeIndex = kBC6HModeOfValue[value];
    // Reserved modes decode to black; the position is of no further use, as no layout is known for
    // them.
    if (modeIndex < 0)
    {
        std::memset(out, 0, 16 * 3 * sizeof(uint16_t));
        return;
    }
    const BC6HMode& m = kBC6HModes[modeIndex];
    // Must start at zero, because the runs are ORed in piece by piece.
    BlockEndpoint endpoints[4] = {};
    for (const BC6HRun& run : m.runs)
    {
        if (run.count == 0)
            break;
        // Runs can be 10 bits long, more than the 8-bit reader takes at once, hence ReadBits.
        uint32_t bits = ReadBits(block, position, run.count);
        if (run.reversed)
            bits = ReverseBits(bits, run.count);
        // In mode value 11 the run {RW, 10, 2, reversed} stores bit 11 first. Bits read as 01 are
        // mirrored to 10 and shifted by 10, adding 2048 to endpoint 0's red.
        endpoints[run.field / 3].channel[run.field % 3] |= static_cast<int32_t>(bits << run.shift);
    }
    // The partition follows the last header run, so it can be read only after the loop. Its 5 bits
    // keep it within the first 32 two-subset partitions.
    const int partition = m.subsets == 2 ? static_cast<int>(ReadBlockBits(block, position, 5)) : 0;

    const int endpointCount = 2 * m.subsets;
    // Differences must be sign-extended at their own width before they are combined with endpoint
    // 0, and the combined values are what gets unquantized at the endpoint width. A 5-bit
    // difference of 31 stands for -1.
    if (m.transformed)
    {
        const EndpointBits deltaBits = {{m.deltaBits[0], m.deltaBits[1], m.deltaBits[2], 0}};
        // Starts at 1 because endpoint 0 is the base and is not signed here.
        for (int e = 1; e < endpointCount; ++e)
            SignExtendEndpoint(endpoints[e], deltaBits);
        const EndpointBits precision = {{m.endpointBits, m.endpointBits, m.endpointBits, 0}};
        TransformBC6HEndpoints(endpoints, precision);
    }
    for (int e = 0; e < endpointCount; ++e)
        for (int c = 0; c < 3; ++c)
            endpoints[e].channel[c] = UnquantizeBC6H(endpoints[e].channel[c], m.endpointBits);

    // Either choice fills the 128 bits exactly: 77 + 5 + 16 x 3 - 2 with two subsets, 65 + 16 x 4
    // - 1 with one.
    const int indexBits = m.subsets == 2 ? 3 : 4;
    for (int t = 0; t < 16; ++t)
    {
        // Indices are read in texel order inside the same loop that uses them; skipping a texel
        // would misplace all those after it.
        const int index =
            static_cast<int>(ReadBlockBits(block, position, indexBits - (IsAnchor(m.subsets, partition, t) ? 1 : 0)));
        const int s = Subset(m.subsets, partition, t);
        BlockEndpoint texel;
        InterpolateEndpointsRGB(endpoints[2 * s], endpoints[2 * s + 1], index, indexBits, texel);
        // Scaling by 31/64 turns the 16-bit range into half-float bits: 0xFFFF gives 0x7BFF, the
        // largest finite half, so full-scale values do not become infinity or NaN.
        for (int c = 0; c < 3; ++c)
            out[t][c] = static_cast<uint16_t>((texel.channel[c] * 31) >> 6);
    }
}

// 1.0 as a half, written as alpha because BC6H stores none.
constexpr uint16_t kHalfOne = 0x3C00;
constexpr float kInverse255 = 1.0f / 255.0f;

inline float HalfValue(uint16_t half)
{
    // HalfToFloat gives the float's bit pattern as an integer. Copying the bytes reinterprets it;
    // a plain conversion would turn the pattern into a large number.
    const uint32_t bits = HalfToFloat(half);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A channel in [0, 1] (NaN as 0) to a byte, truncating after a small bias.
inline uint8_t ChannelByte(float value)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // here, as do zero and negative values.
    if (!(value > 0.0f))
        return 0;
    // High-range values above 1 are cut off here, before the conversion to a byte could overflow.
    if (value >= 1.0f)
        return 255;
    const float scaled = value * 255.0f;
    // The bias lifts products that rounding left just under a whole number, which truncation would
    // drop by one. It does not round to nearest: 0.5 gives 127.501 and so 127.
    return static_cast<uint8_t>(scaled + 0.001f);
}

// Calls write(block, first destination texel of the block) for every block
// in source order.
template<class Texel, class Write>
inline void ForEachBlockTexels(int32_t blockColumns, int32_t blockRows, int32_t pitch, const uint8_t* source,
                               Texel* destination, Write write)
{
    // The pitch counts texels, not bytes. A narrower one would make neighbouring block rows
    // overwrite each other.
    ORVEX_ASSERT(pitch >= blockColumns * 4, "the destination pitch is narrower than the blocks");
    for (int32_t row = 0; row < blockRows; ++row)
    {
        // Widened before multiplying so that large images do not overflow 32 bits. With a pitch of
        // 16, the block at row 1, column 2 starts at texel 64 + 8 = 72.
        Texel* rowStart = destination + static_cast<ptrdiff_t>(row) * 4 * pitch;
        for (int32_t column = 0; column < blockColumns; ++column)
        {
            write(source, rowStart + static_cast<ptrdiff_t>(column) * 4);
            // Source blocks are 16 bytes and tightly packed, with no gap between rows, so one
            // running pointer is enough. Formats with 8-byte blocks cannot use this loop.
            source += 16;
        }
    }
}

// Destination texels of 4, 8 and 16 bytes for the three output forms. Pointer steps in the image
// loops are in whole texels, so these structs must have exactly the size of the format they stand
// for.
struct Rgba8
{
    uint8_t channel[4];
};
struct RgbaHalf
{
    uint16_t channel[4];
};
struct RgbaFloat
{
    float channel[4];
};

// Gate for DecompressNativeTextureFormat. It must list the same formats as the switch there: one
// added only here would reach the default case and be reported as decoded with nothing written.
bool IsDecodedFormat(int32_t format)
{
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatBC6H:
    case kTexFormatBC7:
    case kTexFormatBC4:
    case kTexFormatBC5:
        return true;
    default:
        return false;
    }
}
} // namespace

// Float form of a block, scaled to 0..1 and with texel 0 first, four texels to a row.
void DecodeBC7Block(const uint8_t* block, DecodedTexel texels[16])
{
    uint8_t bytes[16][4];
    DecodeBC7BlockBytes(block, bytes);
    for (int t = 0; t < 16; ++t)
        for (int c = 0; c < 4; ++c)
            texels[t].channel[c] = static_cast<float>(bytes[t][c]) * kInverse255;
}

void DecodeBC6HBlock(const uint8_t* block, DecodedTexel texels[16])
{
    uint16_t halves[16][3];
    DecodeBC6HBlockHalves(block, halves);
    for (int t = 0; t < 16; ++t)
    {
        // Values are not clamped and can be far above 1; callers that need bytes clamp them
        // afterwards.
        for (int c = 0; c < 3; ++c)
            texels[t].channel[c] = HalfValue(halves[t][c]);
        texels[t].channel[3] = 1.0f;
    }
}

void DecompressBC7Image(int32_t blockColumns, int32_t blockRows, int32_t pitch, const uint8_t* source,
                        uint8_t* destination)
{
    // The byte form directly: a byte b written as b / 255 and converted back
    // by the 8-bit texel rule gives b again.
    ForEachBlockTexels(blockColumns, blockRows, pitch, source, reinterpret_cast<Rgba8*>(destination),
                       [pitch](const uint8_t* block, Rgba8* out)
                       {
                           // Each block row is four texels of 4 bytes, copied in one go; texel 4y
                           // starts row y, and the destination moves on by a whole pitch per row.
                           uint8_t bytes[16][4];
                           DecodeBC7BlockBytes(block, bytes);
                           for (int y = 0; y < 4; ++y)
                               std::memcpy(out + static_cast<ptrdiff_t>(y) * pitch, bytes[4 * y], 16);
                       });
}

void DecompressBC6HImage(int32_t blockColumns, int32_t blockRows, int32_t pitch, const uint8_t* source,
                         void* destination, int32_t destinationFormat)
{
    // The destination format sets the texel size and thus how far the pitch reaches in bytes: 8
    // bytes for half, 16 for float, 4 for anything else.
    if (destinationFormat == kTexFormatRGBAHalf)
    {
        // The decoded values are halves already: written as they are.
        ForEachBlockTexels(blockColumns, blockRows, pitch, source, static_cast<RgbaHalf*>(destination),
                           [pitch](const uint8_t* block, RgbaHalf* out)
                           {
                               uint16_t halves[16][3];
                               DecodeBC6HBlockHalves(block, halves);
                               for (int t = 0; t < 16; ++t)
                               {
                                   // Texel t goes to row t >> 2, column t & 3: texel 6 lands one
                                   // pitch down and two texels across.
                                   RgbaHalf& texel = out[static_cast<ptrdiff_t>(t >> 2) * pitch + (t & 3)];
                                   texel.channel[0] = halves[t][0];
                                   texel.channel[1] = halves[t][1];
                                   texel.channel[2] = halves[t][2];
                                   texel.channel[3] = kHalfOne;
                               }
                           });
        return;
    }
    if (destinationFormat == kTexFormatRGBAFloat)
    {
        ForEachBlockTexels(blockColumns, blockRows, pitch, source, static_cast<RgbaFloat*>(destination),
                           [pitch](const uint8_t* block, RgbaFloat* out)
                           {
                               DecodedTexel texels[16];
                               DecodeBC6HBlock(block, texels);
                               // The copy relies on DecodedTexel having the layout of four
                               // consecutive floats, the same as RgbaFloat.
                               for (int t = 0; t < 16; ++t)
                                   std::memcpy(&out[static_cast<ptrdiff_t>(t >> 2) * pitch + (t & 3)], &texels[t],
                                               sizeof(RgbaFloat));
                           });
        return;
    }
    // Every other destination format gets 8-bit RGBA, which loses everything above 1.
    ForEachBlockTexels(blockColumns, blockRows, pitch, source, static_cast<Rgba8*>(destination),
                       [pitch](const uint8_t* block, Rgba8* out)
                       {
                           DecodedTexel texels[16];
                           DecodeBC6HBlock(block, texels);
                           for (int t = 0; t < 16; ++t)
                           {
                               Rgba8& texel = out[static_cast<ptrdiff_t>(t >> 2) * pitch + (t & 3)];
                               for (int c = 0; c < 4; ++c)
                                   texel.channel[c] = ChannelByte(texels[t].channel[c]);
                           }
                       });
}

// Returns false, with nothing written, for a format not handled here or a destination too small
// for the whole blocks. `destinationFormat` matters for BC6H only; the other formats ignore it.
// Pitch and destination height are in texels, so the caller must size the memory for the texel
// type that will be written.
bool DecompressNativeTextureFormat(int32_t sourceFormat, int32_t destinationFormat, int32_t width, int32_t height,
                                   const void* source, int32_t destinationPitch, int32_t destinationHeight,
                                   void* destination)
{
    if (!IsDecodedFormat(sourceFormat))
        return false;
    // Rounds up to whole blocks, in 64 bits so that adding 3 cannot overflow. A 5 x 5 image has 2
    // x 2 blocks and so needs a destination of 8 x 8 texels, not 5 x 5.
    const int32_t blockColumns = width > 0 ? static_cast<int32_t>((static_cast<int64_t>(width) + 3) / 4) : 0;
    const int32_t blockRows = height > 0 ? static_cast<int32_t>((static_cast<int64_t>(height) + 3) / 4) : 0;
    // An empty image counts as success and is settled before the destination check, so its
    // pointers are not touched.
    if (blockColumns == 0 || blockRows == 0)
        return true;
    // Every texel of every whole block is written: refuse a destination that
    // cannot hold them.
    if (static_cast<int64_t>(destinationPitch) < 4 * static_cast<int64_t>(blockColumns) ||
        static_cast<int64_t>(destinationHeight) < 4 * static_cast<int64_t>(blockRows))
        return false;
    const uint8_t* blocks = static_cast<const uint8_t*>(source);
    uint32_t* texels = static_cast<uint32_t*>(destination);
    switch (sourceFormat)
    {
    case kTexFormatDXT1:
        DecompressDXT1(blockColumns, blockRows, destinationPitch, blocks, texels);
        break;
    case kTexFormatDXT3:
        DecompressDXT3(blockColumns, blockRows, destinationPitch, blocks, texels);
        break;
    case kTexFormatDXT5:
        DecompressDXT5(blockColumns, blockRows, destinationPitch, blocks, texels);
        break;
    case kTexFormatBC6H:
        // Takes the untyped destination, since its texels may be larger than the 32-bit ones the
        // other formats write.
        DecompressBC6HImage(blockColumns, blockRows, destinationPitch, blocks, destination, destinationFormat);
        break;
    case kTexFormatBC7:
        DecompressBC7Image(blockColumns, blockRows, destinationPitch, blocks, static_cast<uint8_t*>(destination));
        break;
    case kTexFormatBC4:
        DecompressBC4BC5(blockColumns, blockRows, destinationPitch, blocks, texels, false);
        break;
    case kTexFormatBC5:
        DecompressBC4BC5(blockColumns, blockRows, destinationPitch, blocks, texels, true);
        // The last argument is what separates the two formats: false for BC4, true for BC5.
        break;
    default:
        break;
    }
    return true;
}

// The mip level is ignored: width, height and source must already be those of the level wanted.
bool DecompressNativeTextureFormatLevel(int32_t sourceFormat, int32_t destinationFormat, int32_t width, int32_t height,
                                        int32_t /*mipLevel*/, const void* source, int32_t destinationPitch,
                                        int32_t destinationHeight, void* destination)
{
    return DecompressNativeTextureFormat(sourceFormat, destinationFormat, width, height, source, destinationPitch,
                                         destinationHeight, destination);
}

// Returns the exponent in bits 27..31 and the 9-bit blue, green and red mantissas below it, red
// lowest. A channel decodes as mantissa x 2^(exponent - 24), so (1, 0.5, 0) has exponent 16 and
// mantissas 256, 128 and 0.
uint32_t PackRGB9E5(float red, float green, float blue)
{
    constexpr float kMaxValue = 65408.0f; // 511/512 x 2^16
    // NaN fails the first comparison and becomes 0, like negative values; infinity becomes the
    // maximum.
    auto clamp = [](float v) { return v > 0.0f ? (v < kMaxValue ? v : kMaxValue) : 0.0f; };
    const float channels[3] = {clamp(red), clamp(green), clamp(blue)};
    // The largest channel decides the exponent for all three, so much smaller channels lose
    // precision or round to 0.
    float largest = channels[0];
    if (channels[1] > largest)
        largest = channels[1];
    if (channels[2] > largest)
        largest = channels[2];
    uint32_t bits;
    std::memcpy(&bits, &largest, sizeof bits);
    // Takes floor(log2) straight from the float's exponent bits. Zero gives -127, which the limit
    // below raises to -16, so black packs to 0.
    int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127;
    if (exponent < -16)
        exponent = -16;
    // Puts the largest mantissa in 256..511 before rounding. Below 2^-16 the exponent stays at 0
    // and the mantissas simply get smaller.
    int shared = exponent + 16;
    double scale = std::ldexp(1.0, shared - 24);
    // Rounding can carry the largest mantissa to 512, which needs a tenth bit. For 1.9999 the
    // scale is 1/256 and the mantissa rounds to 512; doubling the scale gives 256 with exponent
    // 17. The clamp keeps this from pushing the exponent past 31, as 65408 / 128 is exactly 511.
    if (std::floor(largest / scale + 0.5) == 512.0)
    {
        scale *= 2.0;
        ++shared;
    }
    uint32_t mantissas[3];
    // All channels are divided by the final scale, so this must follow the carry step above.
    for (int c = 0; c < 3; ++c)
        mantissas[c] = static_cast<uint32_t>(std::floor(channels[c] / scale + 0.5)) & 0x1FF;
    return static_cast<uint32_t>(shared) << 27 | mantissas[2] << 18 | mantissas[1] << 9 | mantissas[0];
}
