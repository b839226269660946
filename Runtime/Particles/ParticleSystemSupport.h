#pragma once

// Small helpers of the particle storage, integration and bounds: rounding of
// counts to groups of 4 and capacities to multiples of 32, a curve's value
// range with curves without keys counting as 0, and the truncation of
// stored floats into integers. Stateless.

#include <cstdint>
#include <limits>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxCurve.h"

inline uint32_t RoundUp4(uint32_t n)
{
    return (n + 3u) & ~3u;
}

inline uint32_t RoundUp32(uint32_t n)
{
    return (n + 31u) & ~31u;
}

// FindMinMax, with the empty range of a curve without keys read as (0, 0).
inline Vector2f CurveRange(const MinMaxCurve& curve)
{
    const Vector2f range = curve.FindMinMax();
    return range.x <= range.y ? range : Vector2f(0.0f, 0.0f);
}

// Truncation toward zero; NaN and values outside the type's range give its
// smallest value.
inline int32_t TruncateToInt32(float value)
{
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}
inline int64_t TruncateToInt64(float value)
{
    if (!(value >= -9223372036854775808.0f && value < 9223372036854775808.0f))
        return std::numeric_limits<int64_t>::min();
    return int64_t(value);
}
