#pragma once

// Float-to-integer conversions that are defined for every input: values
// beyond the int32 range saturate, NaN gives 0 (a plain cast of such values
// is undefined behaviour).

#include <cmath>
#include <cstdint>
#include <limits>

// The nearest integer, halves rounded up: floor(value + 0.5), saturated.
inline int32_t RoundToInt(float value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::floor(double(value) + 0.5);
    if (rounded >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (rounded <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(rounded);
}

// The integer part of value (toward zero), saturated; NaN gives 0.
inline int32_t TruncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// The largest integer not above value, computed as the integer part of value
// (value >= 0) or of value - 0.99999994 (the largest float below 1), saturated.
// The subtraction is done in double: in float, -1 - 0.99999994 rounds to -2.
inline int32_t FloorToInt(float value)
{
    if (std::isnan(value))
        return 0;
    const double v = value >= 0.0f ? double(value) : double(value) - double(0.99999994f);
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// An int64 clamped into the int32 range.
inline int32_t SaturateToInt32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}
