#pragma once

// A 128-bit content hash: 16 bytes, read as two little-endian 64-bit words
// (low word first) when it seeds SpookyHash. A new value is all zero. The text
// form is 32 lower-case hex digits, the bytes in memory order.

#include <cstddef>
#include <cstdint>

class CoreString;

struct Hash128
{
    union
    {
        uint8_t bytes[16];
        uint64_t u64[2];
        uint32_t u32[4];
    } hashData;

    Hash128() { hashData.u64[0] = hashData.u64[1] = 0; }
    Hash128(uint64_t lo, uint64_t hi)
    {
        hashData.u64[0] = lo;
        hashData.u64[1] = hi;
    }

    bool IsValid() const { return hashData.u64[0] != 0 || hashData.u64[1] != 0; }
    bool operator==(const Hash128& o) const
    {
        return hashData.u64[0] == o.hashData.u64[0] && hashData.u64[1] == o.hashData.u64[1];
    }
    bool operator!=(const Hash128& o) const { return !(*this == o); }
    bool operator<(const Hash128& o) const
    {
        return hashData.u64[1] != o.hashData.u64[1] ? hashData.u64[1] < o.hashData.u64[1]
                                                    : hashData.u64[0] < o.hashData.u64[0];
    }
};

// Writes the 32 hex digits of 16 bytes ("%02hhx" each, memory order) and a
// terminator: out must hold 33 characters.
void BytesToHexChars(const uint8_t bytes[16], char out[33]);
void Hash128ToHexChars(const Hash128& hash, char out[33]);

// The same digits as a CoreString (label kMemString).
CoreString BytesToHexString(const uint8_t bytes[16]);
CoreString Hash128ToString(const Hash128& hash);

// Parses up to 16 digit pairs, high nibble first; characters that are no hex
// digit count as 0 and an odd last digit is ignored.
Hash128 Hash128FromString(const char* chars, size_t count);
Hash128 Hash128FromString(const CoreString& text);

// Chains one field into a running hash: the current value seeds SpookyHash
// and receives the result.
void HashAppend(const void* data, size_t count, Hash128& hash);
