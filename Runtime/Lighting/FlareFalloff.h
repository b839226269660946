#pragma once

// The falloff of a lens flare's brightness: 1 − exp(−(a·b)²), with the
// negated product a²·b² rounded to float once and the exponential and the
// difference each rounded to float. The flare drawing scales a flare's
// brightness by one minus this value when its context asks for the falloff,
// so a = 0 keeps the full brightness.

#include <cmath>

inline float FlareFalloffFactor(float a, float b)
{
    const float exponent = float(-(double(a) * a * b * b));
    const float falloff = float(std::exp(double(exponent)));
    return 1.0f - falloff;
}
