#pragma once

// Four-lane random helpers of the particle code: four xorshift128 states in
// the core's word-major RandomState4 layout, and per-particle random numbers
// drawn from a particle's seed without keeping any state. Also the
// inverse-lerp mapping that turns a (min, max) range into t = x * scale +
// offset. Stateless functions; safe on any thread.

#include <cstdint>

#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/Lanes4.h"

struct Rand4
{
    RandomState4 state;

    // Lane k seeded with seeds[k]: x0 = seed, each next word the previous
    // times 1812433253 plus 1 (32-bit wrap).
    void Seed(const uint32_t seeds[4])
    {
        for (int k = 0; k < 4; ++k)
            state.SetLane(k, Random(seeds[k]));
    }

    // One xorshift128 step from each seed's fresh state: the low 23 bits of
    // the new w times 2^-23, in [0, 1).
    static Lanes4 FloatFromSeed(const uint32_t seeds[4])
    {
        Lanes4 out;
        for (int k = 0; k < 4; ++k)
        {
            Random lane(seeds[k]);
            out[k] = float(lane.GetNext() & 0x7FFFFFu) * (1.0f / 8388608.0f);
        }
        return out;
    }
};

// t = x * scale + offset maps range.x to 0 and range.y to 1 (computed in
// double, stored as float).
struct InverseLerpOffsetScale
{
    float offset;
    float scale;
};

inline InverseLerpOffsetScale CalculateInverseLerpOffsetScale(const Vector2f& range)
{
    const double scale = 1.0 / (double(range.y) - double(range.x));
    return InverseLerpOffsetScale{float(-double(range.x) * scale), float(scale)};
}
