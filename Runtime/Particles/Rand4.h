#pragma once

// Four-lane random helpers of the particle code: four xorshift128 states in
// the core's word-major RandomState4 layout, their draws, and per-particle
// random numbers drawn from a particle's seed without keeping any state (a
// particle's value for one use is the first draw of a state seeded with its
// seed plus that use's key). Also the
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

    // Every lane from one seed: lane k from seed + 367 k.
    void Seed(uint32_t seed) { state.Seed(seed); }

    // One xorshift128 step on every lane: the four new w words.
    void GetUInt(uint32_t out[4])
    {
        for (int k = 0; k < 4; ++k)
        {
            Random lane = state.GetLane(k);
            out[k] = lane.GetNext();
            state.SetLane(k, lane);
        }
    }
    // The same step as fractions in [0, 1]: (w & 0x7FFFFF) times one unit
    // above 2^-23, so the largest value is exactly 1.
    Lanes4 GetFloat()
    {
        uint32_t words[4];
        GetUInt(words);
        Lanes4 out;
        for (int k = 0; k < 4; ++k)
            out[k] = float(double(words[k] & 0x7FFFFFu) * 1.1920930376163597e-07);
        return out;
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

// The first GetFloat of a Rand4 seeded with `seeds`.
inline Lanes4 Random01ForSeeds4(const uint32_t seeds[4])
{
    Rand4 random;
    random.Seed(seeds);
    return random.GetFloat();
}

// Random01ForSeeds4 of four consecutive particle seeds plus a use's key.
inline Lanes4 ParticleRandom4(const uint32_t* seeds, uint32_t key)
{
    const uint32_t keyed[4] = {seeds[0] + key, seeds[1] + key, seeds[2] + key, seeds[3] + key};
    return Random01ForSeeds4(keyed);
}

// The same first value for one seed, without a state: w is the seed chain's
// fourth word.
inline float ParticleRandom01(uint32_t seed)
{
    const uint32_t a = seed;
    const uint32_t b = a * 1790253981u + 1900727103u;
    const uint32_t t = a ^ (a << 11);
    return float(double((((t ^ (b >> 11)) >> 8) ^ b ^ t) & 0x7FFFFFu) * 1.1920930376163597e-07);
}

// A count in [min, max) from one step of `random`, which always advances
// (bursts depend on that). An empty or reversed range returns min.
inline uint32_t RandomRangeInt(Random& random, uint32_t min, uint32_t max)
{
    const uint32_t value = random.GetNext();
    if (max <= min)
        return min;
    return min + value % (max - min);
}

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
