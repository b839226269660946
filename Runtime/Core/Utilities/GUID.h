#pragma once

// A 128-bit identifier: four 32-bit words. A generated GUID holds a random
// version-4 identifier laid out as the common 16-byte GUID structure (word 0
// the first 32-bit field, word 1 the two 16-bit fields, words 2 and 3 the last
// eight bytes read little-endian). The text form is 32 hex digits, each word
// written from its least significant nibble up.

#include <cstdint>

class CoreString;

struct GUID
{
    uint32_t data[4];

    GUID() { data[0] = data[1] = data[2] = data[3] = 0; }
    GUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        data[0] = a;
        data[1] = b;
        data[2] = c;
        data[3] = d;
    }
    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }
    bool operator==(const GUID& o) const
    {
        return data[0] == o.data[0] && data[1] == o.data[1] && data[2] == o.data[2] && data[3] == o.data[3];
    }
    bool operator!=(const GUID& o) const { return !(*this == o); }
};

// True on success; on failure the GUID is left all zero.
bool GenerateGUID(GUID& guid);
// Writes exactly 32 characters, no terminator.
void GUIDToHexChars(const GUID& guid, char* out);
// The 32 characters as a CoreString (label kMemString).
CoreString GUIDToString(const GUID& guid);
