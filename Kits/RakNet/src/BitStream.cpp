/*
 * Packs values bit by bit into a growing byte buffer, most significant bit first, and reads them
 * back in the same order. The typed writes and reads go through WriteBits and ReadBits, which do
 * the shifting for positions inside a byte. One buffer serves both directions: m_BitsUsed is the
 * end of the written data, m_ReadOffset the next bit to read. The buffer is the inline array, a
 * caller's memory or an owned heap block, and Reserve moves to the heap when space runs out.
 */
#include "Kits/RakNet/include/BitStream.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace orvexrak
{
BitStream::BitStream()
    : m_Data(m_Stack), m_BitsUsed(0), m_BitsAllocated(sizeof(m_Stack) * 8), m_ReadOffset(0), m_Owned(false)
{
}

BitStream::BitStream(unsigned initialBytesToAllocate) : BitStream()
{
    if (initialBytesToAllocate > sizeof(m_Stack))
        Reserve(BitSize_t(initialBytesToAllocate) * 8);
}

BitStream::BitStream(unsigned char* data, unsigned lengthInBytes, bool copyData) : BitStream()
{
    if (copyData)
    {
        Reserve(BitSize_t(lengthInBytes) * 8);
        if (lengthInBytes)
            memcpy(m_Data, data, lengthInBytes);
    }
    else
    {
        // The caller's memory is borrowed: it must outlive the stream and the destructor does not
        // free it. Capacity equals the length, so an append makes Reserve copy the content to an
        // owned block first.
        m_Data = data;
        m_BitsAllocated = BitSize_t(lengthInBytes) * 8;
    }
    m_BitsUsed = BitSize_t(lengthInBytes) * 8;
}

BitStream::~BitStream()
{
    if (m_Owned)
        ORVEX_FREE(kMemNetwork, m_Data);
}

void BitStream::Reset()
{
    m_BitsUsed = 0;
    m_ReadOffset = 0;
}

// Makes room for extraBits beyond m_BitsUsed. Growth doubles the needed size, with 64 bytes as the
// least: 1000 bits needed are 125 bytes, so 250 are allocated. Pointers into the old buffer must
// not be used after a growth.
void BitStream::Reserve(BitSize_t extraBits)
{
    const uint64_t needed = uint64_t(m_BitsUsed) + extraBits;
    if (needed <= m_BitsAllocated)
        return;
    uint64_t bytes = (needed + 7) / 8;
    bytes = bytes < 64 ? 64 : bytes * 2;
    unsigned char* grown = static_cast<unsigned char*>(ORVEX_MALLOC(kMemNetwork, size_t(bytes)));
    memcpy(grown, m_Data, (m_BitsUsed + 7) / 8);
    // The inline array and borrowed memory are just left behind; an owned block has to be freed.
    if (m_Owned)
        ORVEX_FREE(kMemNetwork, m_Data);
    m_Data = grown;
    m_Owned = true;
    m_BitsAllocated = BitSize_t(bytes * 8);
}

// Lays the value out most significant byte first, whatever the machine's byte order: 0x1234 in 16
// bits goes out as 0x12, 0x34. bits must be a multiple of 8, at most 64.
void BitStream::WriteUnsigned(uint64_t value, int bits)
{
    unsigned char bytes[8];
    const int count = bits / 8;
    for (int i = 0; i < count; ++i)
        bytes[i] = uint8_t(value >> (8 * (count - 1 - i)));
    WriteBits(bytes, BitSize_t(bits), true);
}

bool BitStream::ReadRaw(uint64_t& value, int bits)
{
    unsigned char bytes[8];
    if (!ReadBits(bytes, BitSize_t(bits), true))
        return false;
    uint64_t result = 0;
    for (int i = 0; i < bits / 8; ++i)
        result = (result << 8) | bytes[i];
    value = result;
    return true;
}

void BitStream::Write(bool value)
{
    // WriteBits is told that the bit is left-aligned, so it has to sit in the top bit of the byte.
    const unsigned char bit = value ? 0x80 : 0;
    WriteBits(&bit, 1, false);
}

bool BitStream::Read(bool& value)
{
    unsigned char bit = 0;
    if (!ReadBits(&bit, 1, false))
        return false;
    value = bit != 0;
    return true;
}

void BitStream::Write(float value)
{
    uint32_t pattern;
    memcpy(&pattern, &value, 4);
    WriteUnsigned(pattern, 32);
}

void BitStream::Write(double value)
{
    uint64_t pattern;
    memcpy(&pattern, &value, 8);
    WriteUnsigned(pattern, 64);
}

bool BitStream::Read(float& value)
{
    uint32_t pattern;
    if (!ReadUnsigned(pattern))
        return false;
    memcpy(&value, &pattern, 4);
    return true;
}

bool BitStream::Read(double& value)
{
    uint64_t pattern;
    if (!ReadUnsigned(pattern))
        return false;
    memcpy(&value, &pattern, 8);
    return true;
}

// The address word is the address as a number (1.2.3.4 is 0x01020304),
// inverted, most significant byte first.
void BitStream::Write(const SystemAddress& value)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&value.binaryAddress);
    const uint32_t number = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    WriteUnsigned(~number, 32);
    WriteUnsigned(value.port, 16);
}

bool BitStream::Read(SystemAddress& value)
{
    // All 48 bits are checked first, so the two reads below cannot fail, and a short stream
    // changes neither value nor the read position.
    if (GetNumberOfUnreadBits() < 48)
        return false;
    uint32_t word = 0;
    uint16_t port = 0;
    ReadUnsigned(word);
    ReadUnsigned(port);
    const uint32_t number = ~word;
    unsigned char* b = reinterpret_cast<unsigned char*>(&value.binaryAddress);
    b[0] = uint8_t(number >> 24);
    b[1] = uint8_t(number >> 16);
    b[2] = uint8_t(number >> 8);
    b[3] = uint8_t(number);
    value.port = port;
    return true;
}

bool BitStream::Read(RakNetGUID& value)
{
    uint64_t g;
    if (!ReadUnsigned(g))
        return false;
    value.g = g;
    return true;
}

void BitStream::Write(const char* input, unsigned numberOfBytes)
{
    if (numberOfBytes)
        WriteBits(reinterpret_cast<const unsigned char*>(input), BitSize_t(numberOfBytes) * 8, true);
}

bool BitStream::Read(char* output, unsigned numberOfBytes)
{
    return ReadBits(reinterpret_cast<unsigned char*>(output), BitSize_t(numberOfBytes) * 8, true);
}

void BitStream::Write(BitStream* other)
{
    Write(other, other->GetNumberOfUnreadBits());
}

void BitStream::Write(BitStream* other, BitSize_t numberOfBits)
{
    if (numberOfBits > other->GetNumberOfUnreadBits())
        numberOfBits = other->GetNumberOfUnreadBits();
    Reserve(numberOfBits);
    // Byte-aligned on both sides: one copy; otherwise bit by bit in chunks.
    if ((other->m_ReadOffset & 7) == 0 && (m_BitsUsed & 7) == 0)
    {
        const unsigned whole = numberOfBits / 8;
        memcpy(m_Data + m_BitsUsed / 8, other->m_Data + other->m_ReadOffset / 8, whole);
        m_BitsUsed += whole * 8;
        other->m_ReadOffset += whole * 8;
        numberOfBits -= whole * 8;
    }
    while (numberOfBits > 0)
    {
        unsigned char chunk[64];
        // A full chunk of 512 bits is 64 whole bytes, so only the last one can end inside a byte;
        // left alignment on both calls keeps its bits in place.
        const BitSize_t take = numberOfBits < 512 ? numberOfBits : 512;
        other->ReadBits(chunk, take, false);
        WriteBits(chunk, take, false);
        numberOfBits -= take;
    }
}

// Appends numberOfBits from input. rightAlignedBits says where a final partial byte keeps its
// bits: three bits of value 5 come as 00000101 when right-aligned and as 10100000 otherwise.
void BitStream::WriteBits(const unsigned char* input, BitSize_t numberOfBits, bool rightAlignedBits)
{
    if (numberOfBits == 0)
        return;
    Reserve(numberOfBits);
    BitSize_t offset = m_BitsUsed;
    // Aligned whole bytes go in one copy.
    if ((offset & 7) == 0 && (numberOfBits & 7) == 0)
    {
        memcpy(m_Data + offset / 8, input, numberOfBits / 8);
        m_BitsUsed += numberOfBits;
        return;
    }
    BitSize_t remaining = numberOfBits;
    const unsigned char* in = input;
    while (remaining > 0)
    {
        unsigned char byte = *in++;
        const int bitsHere = remaining >= 8 ? 8 : int(remaining);
        if (bitsHere < 8 && rightAlignedBits)
            byte = uint8_t(byte << (8 - bitsHere));
        // Clears the bits past the requested count, so that the unused tail of the last byte is
        // zero.
        if (bitsHere < 8)
            byte &= uint8_t(0xFF << (8 - bitsHere));
        // With 3 bits used in the current byte, the top 5 bits of the new one fill it and the low
        // 3 start the next. That next byte is touched only when bits cross over, which keeps the
        // write inside the reserved space.
        const BitSize_t used = offset & 7;
        unsigned char* out = m_Data + offset / 8;
        if (used == 0)
            *out = byte;
        else
        {
            *out = uint8_t((*out & (0xFF << (8 - used))) | (byte >> used));
            if (used + BitSize_t(bitsHere) > 8)
                out[1] = uint8_t(byte << (8 - used));
        }
        offset += BitSize_t(bitsHere);
        remaining -= BitSize_t(bitsHere);
    }
    m_BitsUsed = offset;
}

// Mirror of WriteBits. The length is checked before anything is copied, so a failed read leaves
// output and the read position as they were; zero bits succeed.
bool BitStream::ReadBits(unsigned char* output, BitSize_t numberOfBits, bool alignBitsToRight)
{
    if (numberOfBits == 0)
        return true;
    if (numberOfBits > GetNumberOfUnreadBits())
        return false;
    BitSize_t offset = m_ReadOffset;
    if ((offset & 7) == 0 && (numberOfBits & 7) == 0)
    {
        memcpy(output, m_Data + offset / 8, numberOfBits / 8);
        m_ReadOffset += numberOfBits;
        return true;
    }
    BitSize_t remaining = numberOfBits;
    unsigned char* out = output;
    while (remaining > 0)
    {
        const int bitsHere = remaining >= 8 ? 8 : int(remaining);
        const BitSize_t used = offset & 7;
        const unsigned char* in = m_Data + offset / 8;
        unsigned char byte = uint8_t(in[0] << used);
        // The second byte is read only when the bits cross into it, so the last read does not run
        // past the buffer.
        if (used + BitSize_t(bitsHere) > 8)
            byte |= uint8_t(in[1] >> (8 - used));
        if (bitsHere < 8)
        {
            byte &= uint8_t(0xFF << (8 - bitsHere));
            if (alignBitsToRight)
                byte = uint8_t(byte >> (8 - bitsHere));
        }
        *out++ = byte;
        offset += BitSize_t(bitsHere);
        remaining -= BitSize_t(bitsHere);
    }
    m_ReadOffset = offset;
    return true;
}

// Pads to a byte boundary even for 0 bytes. ReadAlignedBytes does the same, so the two stay in
// step.
void BitStream::WriteAlignedBytes(const unsigned char* input, unsigned numberOfBytes)
{
    AlignWriteToByteBoundary();
    WriteBits(input, BitSize_t(numberOfBytes) * 8, true);
}

bool BitStream::ReadAlignedBytes(unsigned char* output, unsigned numberOfBytes)
{
    const BitSize_t aligned = (m_ReadOffset + 7) & ~BitSize_t(7);
    if (aligned > m_BitsUsed || BitSize_t(numberOfBytes) * 8 > m_BitsUsed - aligned)
        return false;
    m_ReadOffset = aligned;
    return ReadBits(output, BitSize_t(numberOfBytes) * 8, true);
}

void BitStream::AlignWriteToByteBoundary()
{
    // The outer mask turns 8 into 0: 13 used bits give 3 bits of padding, 16 give none.
    const BitSize_t pad = (8 - (m_BitsUsed & 7)) & 7;
    if (pad)
    {
        const unsigned char zero = 0;
        WriteBits(&zero, pad, true);
    }
}

void BitStream::AlignReadToByteBoundary()
{
    m_ReadOffset = (m_ReadOffset + 7) & ~BitSize_t(7);
}

// Moving back cuts the content off there; moving ahead fills the gap with zero bits. From 13 to 30
// bits, byte 1 keeps its top 5 bits and bytes 2 and 3 are cleared.
void BitStream::SetWriteOffset(BitSize_t offset)
{
    if (offset > m_BitsUsed)
    {
        Reserve(offset - m_BitsUsed);
        const unsigned firstByte = (m_BitsUsed + 7) / 8;
        const unsigned lastByte = (offset + 7) / 8;
        if (m_BitsUsed & 7)
            m_Data[m_BitsUsed / 8] &= uint8_t(0xFF << (8 - (m_BitsUsed & 7)));
        if (lastByte > firstByte)
            memset(m_Data + firstByte, 0, lastByte - firstByte);
    }
    m_BitsUsed = offset;
}

void BitStream::IgnoreBits(BitSize_t numberOfBits)
{
    const BitSize_t unread = GetNumberOfUnreadBits();
    m_ReadOffset += numberOfBits < unread ? numberOfBits : unread;
}
} // namespace orvexrak
