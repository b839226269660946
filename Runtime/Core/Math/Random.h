#pragma once

// The engine's xorshift pseudo-random generator and its four-lane form. No
// locks: the process-wide instance belongs to the main thread; other threads
// keep states of their own.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

class Random
{
public:
    uint32_t x, y, z, w;

    Random() { SetSeed(0); }
    explicit Random(uint32_t seed) { SetSeed(seed); }

    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    // The first state word: equal to the seed only until the first draw.
    uint32_t GetSeed() const { return x; }

    uint32_t GetNext()
    {
        uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // In [0, 1], both ends included.
    float GetFloat() { return float(double(GetNext() & 0x7FFFFFu) * 1.1920930376163597e-07); }
    float RangeFloat(float min, float max)
    {
        float u = GetFloat();
        return min * u + max * (1.0f - u);
    }
    // Equal bounds return the bound without drawing.
    int RangeInt(int min, int max)
    {
        if (max > min)
            return int(uint32_t(min) + GetNext() % (uint32_t(max) - uint32_t(min)));
        if (max < min)
            return int(uint32_t(min) - GetNext() % (uint32_t(min) - uint32_t(max)));
        return min;
    }

    // Two draws: z = 1 - 2 e1, the angle 2 pi (1 - e2) about the z axis.
    Vector3f GetOnUnitSphere();
    // A point on the sphere, scaled by the cube root of a third draw.
    Vector3f GetInsideUnitSphere();
};

// Four lanes stored word-major: word j of lane k at index 4 * j + k.
struct RandomState4
{
    uint32_t words[16];

    void Seed(uint32_t seed)
    {
        for (int k = 0; k < 4; ++k)
            SetLane(k, Random(seed + 367u * uint32_t(k)));
    }
    Random GetLane(int k) const
    {
        Random r;
        r.x = words[k];
        r.y = words[4 + k];
        r.z = words[8 + k];
        r.w = words[12 + k];
        return r;
    }
    void SetLane(int k, const Random& r)
    {
        words[k] = r.x;
        words[4 + k] = r.y;
        words[8 + k] = r.z;
        words[12 + k] = r.w;
    }
};

// The process-wide instance behind the scripting random functions, seeded at
// start-up from the calendar time in seconds.
Random& GetScriptingRandom();

// Three draws: the first gives z, the second y, the third x; a draw's u in
// [0, 1] gives (1 - u) a + u (-a) of its axis, uniform in [-a, a].
inline Vector3f RandomVector3InRange(Random& random, const Vector3f& amplitude)
{
    Vector3f out;
    float u = random.GetFloat();
    out.z = (1.0f - u) * amplitude.z - u * amplitude.z;
    u = random.GetFloat();
    out.y = (1.0f - u) * amplitude.y - u * amplitude.y;
    u = random.GetFloat();
    out.x = (1.0f - u) * amplitude.x - u * amplitude.x;
    return out;
}
