#pragma once

// The standard reflected CRC-32 (polynomial 0xEDB88320): begin, update over
// any number of ranges, finish.
//
// Written here; zlib's crc32 is a test oracle only (linked to the test suite
// alone).

#include <cstddef>
#include <cstdint>

inline uint32_t Crc32Begin()
{
    return 0xFFFFFFFFu;
}
uint32_t Crc32Update(uint32_t running, const void* data, size_t count);
inline uint32_t Crc32Finish(uint32_t running)
{
    return ~running;
}

uint32_t ComputeCRC32(const void* data, size_t count);
uint32_t ComputeCRC32OfString(const char* text);

// The CRC-32 of a managed string given as its UTF-16 units: 0 without a
// string, the CRC of the low bytes when every unit is ASCII, otherwise the
// CRC of the UTF-8 form.
uint32_t ScriptingStringCRC32(const uint16_t* units, size_t count);
