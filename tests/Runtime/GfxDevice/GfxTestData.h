/*
 * Locates and reads fixture files under ORVEX_GFX_TEST_DATA, and turns hexadecimal text into bytes
 * and back so that packed buffers can be compared with a stored dump as readable text.
 */
#pragma once

// The device suites' fixture files (tests/Runtime/GfxDevice/data): plain
// text, and byte dumps as hexadecimal text ('#' starts a comment).

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Support/Scratch.h"

namespace gfxtest
{
inline std::string DataPath(const std::string& name)
{
    return std::string(ORVEX_GFX_TEST_DATA) + "/" + name;
}

inline std::string ReadData(const std::string& name)
{
    return testsupport::ReadFile(DataPath(name));
}

inline std::vector<uint8_t> ParseHex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    // -1 means that no digit is pending. Otherwise the first digit of a pair waits here, even
    // across spaces and line ends, and an unpaired last digit is dropped.
    int high = -1;
    bool comment = false;
    for (char c : text)
    {
        if (c == '\n')
            comment = false;
        if (comment || c == '#')
        {
            comment = true;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            continue;
        const int nibble = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
        if (high < 0)
            high = nibble;
        else
        {
            // The digits 3 and f give 3 << 4 | 15 = 0x3f.
            bytes.push_back(static_cast<uint8_t>(high << 4 | nibble));
            high = -1;
        }
    }
    return bytes;
}

// Four bytes a group, sixteen a line.
inline std::string FormatHex(const uint8_t* bytes, size_t size)
{
    std::string out;
    char pair[4];
    for (size_t i = 0; i < size; ++i)
    {
        std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        out += pair;
        if (i + 1 == size || (i + 1) % 16 == 0)
            out += '\n';
        else if ((i + 1) % 4 == 0)
            out += ' ';
    }
    return out;
}
} // namespace gfxtest
