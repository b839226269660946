#pragma once

// Small helpers of the particle storage, integration and bounds: rounding of
// counts to groups of 4 and capacities to multiples of 32, and a curve's
// value range with curves without keys counting as 0. Stateless.

#include <cstdint>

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
