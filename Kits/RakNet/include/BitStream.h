#pragma once

// The networking kit's bit stream: a growable buffer written and read bit by
// bit, most significant bit of each byte first. A bool is one bit and later
// fields are not realigned; 8-, 16-, 32- and 64-bit integers are written in
// network byte order (most significant byte first), floats and doubles as
// their bit patterns; a SystemAddress as its bitwise-inverted 32-bit address
// word then its 16-bit port; a RakNetGUID as its 64-bit value.
//
// Every read checks the unread bit count first: a read past the end answers
// false and leaves its variable and the read position as they were.
//
// A stream built over foreign bytes without a copy reads them in place and
// never frees them; the first write that needs more room copies them into
// memory of its own. Owned memory comes from the core allocator under
// kMemNetwork. A stream is used by one thread at a time.

#include <cstdint>

#include "Kits/RakNet/include/RakNetTypes.h"

namespace orvexrak
{
class BitStream
{
public:
    BitStream();
    explicit BitStream(unsigned initialBytesToAllocate);
    // Reads (and writes over) lengthInBytes bytes of data: copied when
    // copyData, else used in place and never freed.
    BitStream(unsigned char* data, unsigned lengthInBytes, bool copyData);
    ~BitStream();
    BitStream(const BitStream&) = delete;
    BitStream& operator=(const BitStream&) = delete;

    // Empties the stream (keeps its memory).
    void Reset();
    void ResetReadPointer() { m_ReadOffset = 0; }
    void ResetWritePointer() { m_BitsUsed = 0; }

    void Write(bool value);
    void Write(uint8_t value) { WriteUnsigned(value, 8); }
    void Write(int8_t value) { WriteUnsigned(uint8_t(value), 8); }
    void Write(char value) { WriteUnsigned(uint8_t(value), 8); }
    void Write(uint16_t value) { WriteUnsigned(value, 16); }
    void Write(int16_t value) { WriteUnsigned(uint16_t(value), 16); }
    void Write(uint32_t value) { WriteUnsigned(value, 32); }
    void Write(int32_t value) { WriteUnsigned(uint32_t(value), 32); }
    void Write(uint64_t value) { WriteUnsigned(value, 64); }
    void Write(int64_t value) { WriteUnsigned(uint64_t(value), 64); }
    void Write(float value);
    void Write(double value);
    void Write(const SystemAddress& value);
    void Write(const RakNetGUID& value) { WriteUnsigned(value.g, 64); }
    // numberOfBytes bytes of input, from the current bit position.
    void Write(const char* input, unsigned numberOfBytes);
    // The unread bits of another stream.
    void Write(BitStream* other);
    // The first numberOfBits bits of another stream, from its read position.
    void Write(BitStream* other, BitSize_t numberOfBits);

    bool Read(bool& value);
    bool Read(uint8_t& value) { return ReadUnsigned(value); }
    bool Read(int8_t& value) { return ReadUnsigned(value); }
    bool Read(char& value) { return ReadUnsigned(value); }
    bool Read(uint16_t& value) { return ReadUnsigned(value); }
    bool Read(int16_t& value) { return ReadUnsigned(value); }
    bool Read(uint32_t& value) { return ReadUnsigned(value); }
    bool Read(int32_t& value) { return ReadUnsigned(value); }
    bool Read(uint64_t& value) { return ReadUnsigned(value); }
    bool Read(int64_t& value) { return ReadUnsigned(value); }
    bool Read(float& value);
    bool Read(double& value);
    bool Read(SystemAddress& value);
    bool Read(RakNetGUID& value);
    bool Read(char* output, unsigned numberOfBytes);

    // numberOfBits bits of input. With rightAlignedBits the last byte's bits
    // are its low ones (a 3-bit value 5 is the byte 0x05); otherwise its
    // high ones.
    void WriteBits(const unsigned char* input, BitSize_t numberOfBits, bool rightAlignedBits = true);
    // The inverse of WriteBits; the bits of a partial last byte not read
    // are zero.
    bool ReadBits(unsigned char* output, BitSize_t numberOfBits, bool alignBitsToRight = true);
    // Aligns the write position to a byte, then writes the bytes.
    void WriteAlignedBytes(const unsigned char* input, unsigned numberOfBytes);
    bool ReadAlignedBytes(unsigned char* output, unsigned numberOfBytes);
    // Zero bits up to the next byte boundary.
    void AlignWriteToByteBoundary();
    void AlignReadToByteBoundary();

    BitSize_t GetNumberOfBitsUsed() const { return m_BitsUsed; }
    BitSize_t GetWriteOffset() const { return m_BitsUsed; }
    unsigned GetNumberOfBytesUsed() const { return (m_BitsUsed + 7) >> 3; }
    BitSize_t GetReadOffset() const { return m_ReadOffset; }
    BitSize_t GetNumberOfUnreadBits() const { return m_BitsUsed > m_ReadOffset ? m_BitsUsed - m_ReadOffset : 0; }
    // Any offset is taken; reads past the written bits then answer false.
    void SetReadOffset(BitSize_t offset) { m_ReadOffset = offset; }
    // Truncates or extends (with zero bits) the written bits.
    void SetWriteOffset(BitSize_t offset);
    // Skips bits; skipping past the end leaves nothing unread.
    void IgnoreBits(BitSize_t numberOfBits);
    void IgnoreBytes(unsigned numberOfBytes) { IgnoreBits(BitSize_t(numberOfBytes) * 8); }

    unsigned char* GetData() const { return m_Data; }

private:
    void WriteUnsigned(uint64_t value, int bits);
    template<class T>
    bool ReadUnsigned(T& value)
    {
        uint64_t raw = 0;
        if (!ReadRaw(raw, int(sizeof(T) * 8)))
            return false;
        value = T(raw);
        return true;
    }
    bool ReadRaw(uint64_t& value, int bits);
    void Reserve(BitSize_t extraBits);

    unsigned char* m_Data;
    BitSize_t m_BitsUsed;
    BitSize_t m_BitsAllocated;
    BitSize_t m_ReadOffset;
    bool m_Owned;
    // Room for small streams without an allocation.
    unsigned char m_Stack[256];
};
} // namespace orvexrak
