#pragma once

// Power-of-two tests and rounding of texture and buffer sizes.

#include <cstdint>

inline bool IsPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// The smallest power of two at or above value: 1 for values up to 1, and at
// most 1 << 30 (the largest int32 power of two).
inline int32_t NextPowerOfTwo(int32_t value)
{
    if (value <= 1)
        return 1;
    if (value > (1 << 30))
        return 1 << 30;
    uint32_t v = static_cast<uint32_t>(value) - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int32_t>(v + 1);
}
