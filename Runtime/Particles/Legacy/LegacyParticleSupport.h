#pragma once

// Small numeric rules the legacy particle components share: the life-time
// clamp and the saturating truncation of counts computed in floats (NaN and
// values below 1 give 0, values past the 32-bit range give its largest
// value), so that no data value reaches an undefined conversion.
//
// Threading: pure functions.

#include <cmath>
#include <cstdint>

// [0, 1e20]; NaN gives 0.
inline float ClampLegacyEnergy(float energy)
{
    if (!(energy > 0.0f))
        return 0.0f;
    return energy < 1e20f ? energy : 1e20f;
}

inline int32_t TruncateLegacyCount(float value)
{
    if (!(value >= 1.0f))
        return 0;
    if (value >= 2147483520.0f)
        return 2147483647;
    return int32_t(value);
}
