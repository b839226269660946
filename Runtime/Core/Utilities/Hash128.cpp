/*
 * Converts 128-bit hashes to and from hex text and chains data into a running hash. Both text
 * forms are written by BytesToHexChars, so they show the same digits, and the CoreString parser
 * hands its characters to the pointer version.
 */
#include "Runtime/Core/Utilities/Hash128.h"

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/SpookyHash.h"

namespace
{
const char kHexDigits[] = "0123456789abcdef";

uint8_t HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}
} // namespace

void BytesToHexChars(const uint8_t bytes[16], char out[33])
{
    for (int i = 0; i < 16; ++i)
    {
        out[2 * i] = kHexDigits[bytes[i] >> 4];
        out[2 * i + 1] = kHexDigits[bytes[i] & 0xF];
    }
    out[32] = 0;
}

void Hash128ToHexChars(const Hash128& hash, char out[33])
{
    BytesToHexChars(hash.hashData.bytes, out);
}

Hash128 Hash128FromString(const char* chars, size_t count)
{
    Hash128 result;
    // Text shorter than 32 digits leaves the remaining bytes zero, and digits past 32 are ignored:
    // "abc" gives 0xab and then 15 zero bytes.
    size_t pairs = count / 2;
    if (pairs > 16)
        pairs = 16;
    for (size_t i = 0; i < pairs; ++i)
        result.hashData.bytes[i] = static_cast<uint8_t>((HexValue(chars[2 * i]) << 4) | HexValue(chars[2 * i + 1]));
    return result;
}

void HashAppend(const void* data, size_t count, Hash128& hash)
{
    // The result depends on the order of the calls, so equal hashes need the same fields appended
    // in the same order.
    SpookyHash128(data, count, &hash.hashData.u64[0], &hash.hashData.u64[1]);
}

CoreString BytesToHexString(const uint8_t bytes[16])
{
    char text[33];
    BytesToHexChars(bytes, text);
    return CoreString(text, 32, kMemString);
}

CoreString Hash128ToString(const Hash128& hash)
{
    return BytesToHexString(hash.hashData.bytes);
}

Hash128 Hash128FromString(const CoreString& text)
{
    return Hash128FromString(text.c_str(), text.size());
}
