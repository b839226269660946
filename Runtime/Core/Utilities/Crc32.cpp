#include "Runtime/Core/Utilities/Crc32.h"

#include <cstring>

namespace
{
struct Crc32Table
{
    uint32_t entries[256];
    constexpr Crc32Table() : entries()
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[i] = c;
        }
    }
};

constexpr Crc32Table kTable;
} // namespace

uint32_t Crc32Update(uint32_t running, const void* data, size_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
        running = kTable.entries[(running ^ p[i]) & 0xFF] ^ (running >> 8);
    return running;
}

uint32_t ComputeCRC32(const void* data, size_t count)
{
    return Crc32Finish(Crc32Update(Crc32Begin(), data, count));
}

uint32_t ComputeCRC32OfString(const char* text)
{
    return ComputeCRC32(text, strlen(text));
}

uint32_t ScriptingStringCRC32(const uint16_t* units, size_t count)
{
    if (units == nullptr)
        return 0;

    // The string is fed through in small chunks, so no heap copy is needed.
    uint8_t chunk[256];
    size_t used = 0;
    uint32_t crc = Crc32Begin();
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
        {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        if (used + 4 > sizeof(chunk))
        {
            crc = Crc32Update(crc, chunk, used);
            used = 0;
        }
        // Lone surrogates are encoded as their three-byte form.
        if (cp < 0x80)
            chunk[used++] = static_cast<uint8_t>(cp);
        else if (cp < 0x800)
        {
            chunk[used++] = static_cast<uint8_t>(0xC0 | (cp >> 6));
            chunk[used++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            chunk[used++] = static_cast<uint8_t>(0xE0 | (cp >> 12));
            chunk[used++] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            chunk[used++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        }
        else
        {
            chunk[used++] = static_cast<uint8_t>(0xF0 | (cp >> 18));
            chunk[used++] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
            chunk[used++] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            chunk[used++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        }
    }
    return Crc32Finish(Crc32Update(crc, chunk, used));
}
