/*
 * Rebuilds SPIR-V modules from the compact streams stored in a program blob. DecodeStageSPIRV
 * finds a stage's stream through the blob's entry table, checks the announced size, allocates the
 * output and hands over to SmolvDecode. That loop reads one instruction at a time: the combined
 * length and opcode first, then operands in the coding that the opcode's table row selects. Result
 * ids and decoration targets are stored as differences, so two running values carry over from
 * instruction to instruction and the stream can only be decoded from its start.
 */
#include "Runtime/GfxDevice/vulkan/Smolv.h"

#include <cstring>

namespace
{
// Indexed directly by opcode, so the included rows must stay in opcode order, starting at 0.
const SmolvOpData kOpData[kSmolvLastTableOpcode + 1] = {
#include "Runtime/GfxDevice/vulkan/SmolvOpcodeTable.inc"
};

uint32_t LoadWord(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

bool HeaderAccepted(const uint8_t* data, size_t size)
{
    if (data == nullptr || (size & ~size_t(3)) < 20 || size < kSmolvHeaderSize)
        return false;
    const uint32_t version = LoadWord(data + 4);
    return LoadWord(data) == kSmolvMagic && (version == 0x00010000u || version == 0x00010100u);
}

uint32_t Unzigzag(uint32_t value)
{
    // The low bit is the sign: 0, 1, 2, 3 become 0, -1, 1, -2. Negative results are wrapped
    // unsigned values, which the callers' modular additions and subtractions rely on.
    return (value >> 1) ^ (0u - (value & 1u));
}

// Writes words up to a fixed end; a write past it fails the decode.
struct WordCursor
{
    uint32_t* at;
    uint32_t* end;
    bool Put(uint32_t word)
    {
        if (at == end)
            return false;
        *at++ = word;
        return true;
    }
};
} // namespace

const SmolvOpData* SmolvGetOpData(uint32_t opcode)
{
    return opcode <= kSmolvLastTableOpcode ? &kOpData[opcode] : nullptr;
}

bool SmolvReadVarint(const uint8_t*& data, const uint8_t* end, uint32_t& value)
{
    value = 0;
    for (int index = 0; data < end; ++index)
    {
        if (index == kSmolvMaxVarintBytes)
            return false;
        const uint8_t byte = *data++;
        // The fifth byte is shifted by 28, so only its low four bits reach the value. For example,
        // bytes AC 02 give 0x2C + (2 << 7) = 300.
        if (index < 5)
            value |= uint32_t(byte & 0x7F) << (7 * index);
        if ((byte & 0x80) == 0)
            break;
    }
    return true;
}

bool SmolvReadWord(const uint8_t*& data, const uint8_t* end, uint32_t& value)
{
    if (end - data < 4)
        return false;
    value = LoadWord(data);
    data += 4;
    return true;
}

uint32_t SmolvRemapOp(uint32_t opcode)
{
    // Each pair trades an opcode below 16 for another one. An opcode below 16 with a stored length
    // below 8 fits the combined varint into a single byte.
    static const uint32_t kPairs[][2] = {{0, 71},  {1, 61}, {2, 62},   {3, 65},   {4, 79},  {7, 72},
                                         {8, 248}, {9, 59}, {10, 133}, {11, 129}, {14, 32}, {15, 127}};
    for (const auto& pair : kPairs)
    {
        if (opcode == pair[0])
            return pair[1];
        if (opcode == pair[1])
            return pair[0];
    }
    return opcode;
}

bool SmolvReadLengthOp(const uint8_t*& data, const uint8_t* end, uint32_t& length, uint32_t& opcode)
{
    uint32_t value = 0;
    if (!SmolvReadVarint(data, end, value))
        return false;
    // Bits 0-3 and 8-19 hold the opcode, bits 4-7 and 20-31 the length, which keeps small values
    // of both in the low byte.
    length = ((value >> 20) << 4) | ((value >> 4) & 0xF);
    opcode = SmolvRemapOp(((value >> 4) & 0xFFF0) | (value & 0xF));
    // The stored length leaves out a minimum that depends on the opcode, so the opcode must be
    // remapped before these tests. The value 0x10 gives stored length 1 and opcode 0, which remaps
    // to 71; the full length is then 1 + 1 + 2 = 4 words.
    length += 1;
    if (opcode == 79 || opcode == kSmolvOpVectorShuffleCompact)
        length += 4;
    else if (opcode == 71)
        length += 2;
    else if (opcode == 61 || opcode == 65)
        length += 3;
    return true;
}

size_t SmolvGetDecodedSize(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return HeaderAccepted(bytes, size) ? LoadWord(bytes + 20) : 0;
}

bool SmolvDecode(const void* data, size_t size, uint32_t* out, size_t capacityBytes)
{
    const uint8_t* at = static_cast<const uint8_t*>(data);
    if (!HeaderAccepted(at, size))
        return false;
    const size_t decodedSize = LoadWord(at + 20);
    if (decodedSize == 0 || out == nullptr || capacityBytes < decodedSize)
        return false;
    const uint8_t* const end = at + size;
    // The division rounds down, so a decoded size that is not a multiple of four can never equal
    // the bytes written, and the decode fails.
    WordCursor cursor{out, out + decodedSize / 4};
    if (!cursor.Put(kSpirvMagic))
        return false;
    for (int word = 1; word < 5; ++word)
        if (!cursor.Put(LoadWord(at + 4 * word)))
            return false;
    at += kSmolvHeaderSize;
    const auto written = [&] { return size_t(cursor.at - out) * 4; };
    if (at == end)
        return written() == decodedSize;

    uint32_t previousResult = 0;
    uint32_t previousDecorate = 0;
    while (at < end)
    {
        uint32_t length = 0;
        uint32_t opcode = 0;
        if (!SmolvReadLengthOp(at, end, length, opcode))
            return false;
        // The instruction word keeps the length in 16 bits.
        if (length > 0xFFFF)
            return false;
        // The compact form exists only in the stream. It takes the opcode and table row of 79, and
        // the flag remembers how its components are packed.
        const bool compact = opcode == kSmolvOpVectorShuffleCompact;
        if (compact)
            opcode = 79;
        if (!cursor.Put(length << 16 | opcode))
            return false;
        // Counts the words of this instruction written so far, starting with the instruction word,
        // so that the operand loops stop at its length.
        uint32_t operand = 1;
        const SmolvOpData* op = SmolvGetOpData(opcode);
        uint32_t value = 0;
        if (op != nullptr && op->hasType)
        {
            if (!SmolvReadVarint(at, end, value) || !cursor.Put(value))
                return false;
            ++operand;
        }
        if (op != nullptr && op->hasResult)
        {
            if (!SmolvReadVarint(at, end, value))
                return false;
            // The running id is updated before the operand deltas below, which therefore count
            // back from this instruction's own result if it has one.
            previousResult += Unzigzag(value);
            if (!cursor.Put(previousResult))
                return false;
            ++operand;
        }
        if (opcode == 71 || opcode == 72)
        {
            if (!SmolvReadVarint(at, end, value))
                return false;
            previousDecorate += value;
            if (!cursor.Put(previousDecorate))
                return false;
            ++operand;
        }
        // With a current result of 12, a stored 2 means id 10. A negative count marks zigzag
        // deltas, which can also point forward to ids not yet defined.
        const int deltas = op != nullptr ? op->deltaOperands : 0;
        const int deltaCount = deltas < 0 ? -deltas : deltas;
        for (int d = 0; d < deltaCount && operand < length; ++d, ++operand)
        {
            if (!SmolvReadVarint(at, end, value))
                return false;
            if (deltas < 0)
                value = Unzigzag(value);
            if (!cursor.Put(previousResult - value))
                return false;
        }
        // Five words precede the components, so lengths 6 to 9 mean one to four of them, two bits
        // each from the top of one byte: 0x1B gives 0, 1, 2, 3. The byte is consumed even when
        // there are no components.
        if (compact && length <= 9)
        {
            uint8_t selectors = 0;
            if (at < end)
                selectors = *at++;
            else
                return false;
            if (length > 5 && !cursor.Put(selectors >> 6))
                return false;
            if (length > 6 && !cursor.Put((selectors >> 4) & 3))
                return false;
            if (length > 7 && !cursor.Put((selectors >> 2) & 3))
                return false;
            if (length > 8 && !cursor.Put(selectors & 3))
                return false;
        }
        else if (op != nullptr && op->varintRest)
        {
            for (; operand < length; ++operand)
                if (!SmolvReadVarint(at, end, value) || !cursor.Put(value))
                    return false;
        }
        else
        {
            for (; operand < length; ++operand)
                if (!SmolvReadWord(at, end, value) || !cursor.Put(value))
                    return false;
        }
        if (at == end)
            return written() == decodedSize;
    }
    return written() == decodedSize;
}

bool DecodeStageSPIRV(const uint8_t* blob, size_t blobSize, int stage, dynamic_array<uint32_t>& words)
{
    if (blob == nullptr || stage < 0 || stage > 4)
        return false;
    const size_t entry = 4 + 8 * size_t(stage);
    if (blobSize < entry + 8)
    {
        words.clear();
        return false;
    }
    const uint32_t offset = LoadWord(blob + entry);
    const uint32_t size = LoadWord(blob + entry + 4);
    if (offset == 0 || size == 0)
        return true;
    words.clear();
    // The sum is made in 64 bits because two 32-bit values from the blob could wrap and pass the
    // test.
    if (uint64_t(offset) + size > blobSize)
        return false;
    const size_t decoded = SmolvGetDecodedSize(blob + offset, size);
    // Checked before the allocation, so a small stream cannot demand a huge buffer: 24 bytes may
    // announce at most 1536.
    if (decoded == 0 || decoded % 4 != 0 || decoded > kSmolvMaxDecodedSize || decoded > kSmolvMaxExpansion * size)
        return false;
    words.resize_uninitialized(decoded / 4);
    if (!SmolvDecode(blob + offset, size, words.data(), decoded))
    {
        words.clear();
        return false;
    }
    return true;
}
