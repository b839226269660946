/*
 * Decodes base64 text into a caller-supplied buffer, gathering four six-bit values into a 24-bit
 * group and writing three bytes for each full group. The return value is the number of bytes
 * written; it does not tell whether the capacity cut the output short.
 */
#include "Runtime/GfxDevice/vulkan/VKBase64.h"

#include <cstdint>

namespace
{
int32_t Sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

size_t DecodeBase64(const char* text, size_t length, unsigned char* output, size_t capacity)
{
    if (text == nullptr || output == nullptr)
        return 0;
    size_t written = 0;
    uint32_t group = 0;
    int32_t count = 0;
    for (size_t i = 0; i < length && text[i] != '='; ++i)
    {
        const int32_t value = Sextet(text[i]);
        if (value < 0)
            continue;
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++count < 4)
            continue;
        if (capacity - written < 3)
            return written;
        output[written++] = static_cast<unsigned char>(group >> 16);
        output[written++] = static_cast<unsigned char>(group >> 8);
        output[written++] = static_cast<unsigned char>(group);
        group = 0;
        count = 0;
    }
    // Two leftover characters carry 12 bits and yield one byte, three carry 18 and yield two; the
    // spare low bits are dropped. "TWE=" gives "Ma". A single leftover character yields nothing.
    if (count == 2 && capacity - written >= 1)
        output[written++] = static_cast<unsigned char>(group >> 4);
    else if (count == 3 && capacity - written >= 2)
    {
        output[written++] = static_cast<unsigned char>(group >> 10);
        output[written++] = static_cast<unsigned char>(group >> 2);
    }
    return written;
}
