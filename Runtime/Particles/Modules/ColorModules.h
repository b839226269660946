#pragma once

// The two colour modules. ColorModule (colour over lifetime) multiplies
// each particle's start colour by a MinMaxGradient at the particle's
// normalized age; ColorBySpeedModule by a MinMaxGradient at the particle's
// speed mapped from `range` onto 0..1. A particle's random value (which
// colour or gradient, or the gradient time in state 4) comes from its seed
// on the module's own stream, so it keeps it for life. Neither changes the
// particle arrays: the renderer's preparation multiplies its working copy of
// the colours (ApplyToColors, rounded c x g / 255), and the single-particle
// form ((g + 1) x c >> 8) serves scripts and trails; the two differ by at
// most one unit per channel.
//
// Stored as "ColorModule": "enabled" (aligned), "gradient"
// ("MinMaxGradient"); "ColorBySpeedModule" adds "range" ("Vector2f").
// After every transfer the system calls ColorBySpeedModule::CheckConsistency
// (range.x at least 0.001 below range.y); a script-written range is mapped
// by that rule at use.
//
// Threading: ApplyToColors runs in the renderer's geometry jobs and writes
// only the colour buffer it is given; the modules change only while no job
// runs.

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleArrays;
struct ManagedParticle;

// The batch product of one packed RGBA8 colour with a gradient colour, per
// channel (c g + 128 + ((c g + 128) >> 8)) >> 8, and the single-particle
// product ((g + 1) c) >> 8.
uint32_t MultiplyColor32Rounded(uint32_t color, uint32_t gradient);
uint32_t MultiplyColor32Truncated(uint32_t color, uint32_t gradient);

// The colour modules' random fractions for a particle seed.
float ColorOverLifetimeRandom(uint32_t seed);
float ColorBySpeedRandom(uint32_t seed);

class ColorModule : public ParticleSystemModule
{
public:
    MinMaxGradient gradient;

    ColorModule() { SetDefaults(); }
    // Gradient mode over a default gradient.
    void SetDefaults();
    void Reset() { SetDefaults(); }

    static const char* GetTypeString() { return "ColorModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Multiplies colors[i] (one packed RGBA8 per particle, the buffer padded
    // to a multiple of four) for every particle.
    void ApplyToColors(const ParticleArrays& particles, uint32_t* colors) const;
    // One script particle record's colour in place.
    void ApplyToParticle(const ManagedParticle& particle, uint32_t& color) const;
};

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    MinMaxGradient gradient;
    Vector2f range = Vector2f(0.0f, 1.0f);

    ColorBySpeedModule() { SetDefaults(); }
    void SetDefaults();
    void Reset() { SetDefaults(); }
    void CheckConsistency();

    static const char* GetTypeString() { return "ColorBySpeedModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void ApplyToColors(const ParticleArrays& particles, uint32_t* colors) const;
    void ApplyToParticle(const ManagedParticle& particle, uint32_t& color) const;
};

// A script particle's current colour: its start colour, then colour over
// lifetime when on, then colour by speed when on.
uint32_t GetCurrentParticleColor(const ColorModule& color, const ColorBySpeedModule& colorBySpeed,
                                 const ManagedParticle& particle);
