#pragma once

// Little-endian loads from any address, for the hash functions (the engine
// runs on little-endian machines only).

#include <cstdint>
#include <cstring>

inline uint64_t LoadUnaligned64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

inline uint32_t LoadUnaligned32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
