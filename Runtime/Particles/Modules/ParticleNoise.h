#pragma once

// The gradient noise behind the particles' noise field, for four points at
// once: improved-noise lattice hashing over the core's reference
// permutation (Runtime/Core/Math/PerlinNoise.h), quintic fades, and instead
// of the noise value its analytic partial derivatives, so that three samples
// give a whole curl. One-dimensional gradients are +-1, two-dimensional ones
// four axis directions and four zero vectors, three-dimensional ones the
// twelve cube-edge directions padded to sixteen.
//
// A sample returns two rows (a, b): 1D (2 F dn/dq0, 0); 2D sqrt(2) F times
// (dn/dq0, dn/dq1); 3D F times (dn/dq0, dn/dq1), with q = p F. The fractal
// forms sum octaves: frequency times the octave scale and weight times the
// octave multiplier per further octave, divided by the total weight; a count
// of 1 or less gives one octave. The result repeats every 256 / F.
//
// Pure functions over constant tables; any thread, no allocation.

#include <cstdint>

#include "Runtime/Particles/Lanes4.h"

struct ParticleNoiseResult
{
    Lanes4 a;
    Lanes4 b;
};

namespace ParticleNoise
{
ParticleNoiseResult Sample1D4(const Lanes4& x, const Lanes4& frequency);
ParticleNoiseResult Sample2D4(const Lanes4& x, const Lanes4& y, const Lanes4& frequency);
ParticleNoiseResult Sample3D4(const Lanes4& x, const Lanes4& y, const Lanes4& z, const Lanes4& frequency);

// `position` holds 1, 2 or 3 rows.
ParticleNoiseResult Fractal1D4(const Lanes4* position, const Lanes4& frequency, int32_t octaves,
                               const Lanes4& octaveScale, const Lanes4& octaveMultiplier);
ParticleNoiseResult Fractal2D4(const Lanes4* position, const Lanes4& frequency, int32_t octaves,
                               const Lanes4& octaveScale, const Lanes4& octaveMultiplier);
ParticleNoiseResult Fractal3D4(const Lanes4* position, const Lanes4& frequency, int32_t octaves,
                               const Lanes4& octaveScale, const Lanes4& octaveMultiplier);
} // namespace ParticleNoise
