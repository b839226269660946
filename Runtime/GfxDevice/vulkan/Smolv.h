#pragma once

// SMOL-V: the compact encoding of SPIR-V modules in which Vulkan GPU program
// blobs carry their stages. The decoder reads game data, so every read and
// every write is bounded: it never reads past the given size nor writes past
// the decoded size of the stream's header.
//
// Stream: magic 0x534D4F4C, SPIR-V version (1.0 or 1.1 only), generator, ID
// bound, schema, decoded size in bytes, then the encoded instructions.
// Output: the SPIR-V module (magic 0x07230203, the four header words, the
// instructions).
//
// Vulkan headers stay out of this file; it is shared with the encoder in
// tools/smolv.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

constexpr uint32_t kSmolvMagic = 0x534D4F4Cu;
constexpr uint32_t kSpirvMagic = 0x07230203u;
constexpr size_t kSmolvHeaderSize = 24;
constexpr uint32_t kSmolvLastTableOpcode = 330;
// The opcode of the compact vector shuffle, written out as OpVectorShuffle.
constexpr uint32_t kSmolvOpVectorShuffleCompact = 13;
// Limits on what a program stage may announce as its decoded size.
constexpr size_t kSmolvMaxDecodedSize = 16u * 1024u * 1024u;
constexpr size_t kSmolvMaxExpansion = 64;
// A varint is at most five bytes (35 bits for a 32-bit value).
constexpr int kSmolvMaxVarintBytes = 5;

struct SmolvOpData
{
    uint8_t hasResult;
    uint8_t hasType;
    // Operands coded as deltas from the previous result id; negative: the
    // deltas are zigzag-coded and the count is the magnitude.
    int8_t deltaOperands;
    // The remaining operands are varints (otherwise raw 32-bit words).
    uint8_t varintRest;
};

// The row of `opcode`, or null above the table's last opcode.
const SmolvOpData* SmolvGetOpData(uint32_t opcode);

// Little-endian base 128. Reading stops with success at the end of the input
// (the bits gathered so far are the value, 0 at the very end); a sixth byte
// fails.
bool SmolvReadVarint(const uint8_t*& data, const uint8_t* end, uint32_t& value);
// One raw little-endian 32-bit word; false when fewer than four bytes remain.
bool SmolvReadWord(const uint8_t*& data, const uint8_t* end, uint32_t& value);
// The combined length-and-opcode varint; `length` counts the whole SPIR-V
// instruction (the instruction word included) and `opcode` is remapped.
bool SmolvReadLengthOp(const uint8_t*& data, const uint8_t* end, uint32_t& length, uint32_t& opcode);
// The opcode swap of the format, its own inverse.
uint32_t SmolvRemapOp(uint32_t opcode);

// Bytes of the SPIR-V module the stream decodes to, or 0 for a stream that is
// not SMOL-V of SPIR-V 1.0 or 1.1.
size_t SmolvGetDecodedSize(const void* data, size_t size);
// Decodes into `out`; refused before any write when the header is bad or
// `capacityBytes` is below the decoded size. True exactly when the whole
// stream decoded to the announced number of bytes.
bool SmolvDecode(const void* data, size_t size, uint32_t* out, size_t capacityBytes);

// One stage of a Vulkan GPU program blob: after the first word, five entries
// {offset, size} (vertex, fragment, tessellation control, tessellation
// evaluation, geometry). An absent stage (offset or size 0) returns true with
// `words` untouched. A present stage that lies outside the blob, announces a
// size that is 0, not a multiple of four, above 16 MiB or above 64 times its
// stream, or does not decode, returns false with `words` cleared; otherwise
// `words` holds the module.
bool DecodeStageSPIRV(const uint8_t* blob, size_t blobSize, int stage, dynamic_array<uint32_t>& words);
