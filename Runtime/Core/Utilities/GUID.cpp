/*
 * Draws 16 random bytes from the kernel, stamps the version and variant bits on them and packs
 * them little-endian into four words, which the text functions then turn into hex digits.
 */
#include "Runtime/Core/Utilities/GUID.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

#include "Runtime/Core/Utilities/CoreString.h"

bool GenerateGUID(GUID& guid)
{
    uint8_t bytes[16];
    size_t filled = 0;
    while (filled < sizeof(bytes))
    {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // carries on from the bytes already filled.
        ssize_t got = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            guid = GUID();
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    // Version 4 in the third field's top nibble, RFC 4122 variant in byte 8.
    bytes[7] = static_cast<uint8_t>((bytes[7] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    for (int i = 0; i < 4; ++i)
        guid.data[i] = static_cast<uint32_t>(bytes[4 * i]) | (static_cast<uint32_t>(bytes[4 * i + 1]) << 8) |
                       (static_cast<uint32_t>(bytes[4 * i + 2]) << 16) |
                       (static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
    return true;
}

void GUIDToHexChars(const GUID& guid, char* out)
{
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 4; ++i)
    {
        uint32_t w = guid.data[i];
        for (int j = 0; j < 8; ++j)
        {
            // Lowest nibble first: the word 0x12345678 comes out as "87654321".
            out[8 * i + j] = kDigits[w & 0xF];
            w >>= 4;
        }
    }
}

CoreString GUIDToString(const GUID& guid)
{
    char text[32];
    GUIDToHexChars(guid, text);
    return CoreString(text, 32, kMemString);
}
