#pragma once

// A detached particle system holding `n` particles with chosen ages,
// lifetimes, seeds and velocities, for the motion module suites, and the
// values those suites compute independently (random fractions from a seed).

#include <cstdint>

#include "Runtime/Particles/DetachedParticleSystem.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/Rand4.h"

namespace motiontest
{
// Particle i: age 10 i percent (mod 100), lifetime 2 s, seed 1000 + 7919 i,
// no velocity.
inline void Fill(ParticleSystem& system, uint32_t n)
{
    ParticleArrays& particles = system.GetParticles();
    particles.Reserve(((n + 31) / 32) * 32);
    particles.SetCount(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        particles.agePercent[i] = float((i * 10) % 100);
        particles.invStartLifetime[i] = 0.5f;
        particles.randomSeed[i] = 1000u + 7919u * i;
        particles.velocity.x[i] = particles.velocity.y[i] = particles.velocity.z[i] = 0.0f;
        particles.animatedVelocity.x[i] = particles.animatedVelocity.y[i] = particles.animatedVelocity.z[i] = 0.0f;
        particles.position.x[i] = 0.37f * float(i);
        particles.position.y[i] = -0.21f * float(i);
        particles.position.z[i] = 1.5f + 0.05f * float(i);
    }
}

// The xorshift128 chain of a seed: words x = seed, then each the previous
// times 1812433253 plus 1; the n-th output's fraction (n from 1).
inline float Fraction(uint32_t seed, int n = 1)
{
    uint32_t x = seed;
    uint32_t y = x * 1812433253u + 1u;
    uint32_t z = y * 1812433253u + 1u;
    uint32_t w = z * 1812433253u + 1u;
    for (int i = 0; i < n; ++i)
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = (w ^ (w >> 19)) ^ (t ^ (t >> 8));
    }
    return float(double(w & 0x7FFFFFu) * 1.1920930376163597e-07);
}

inline Vector3f Velocity(const ParticleArrays& p, uint32_t i)
{
    return Vector3f(p.velocity.x[i], p.velocity.y[i], p.velocity.z[i]);
}
inline Vector3f Animated(const ParticleArrays& p, uint32_t i)
{
    return Vector3f(p.animatedVelocity.x[i], p.animatedVelocity.y[i], p.animatedVelocity.z[i]);
}
} // namespace motiontest
