#pragma once

// The noise module: particles wander along a curl-noise field. Every step
// adds to each particle's animated velocity the curl of gradient noise of
// one, two or three dimensions ("quality" 0..2), summed over up to four
// octaves, optionally remapped through curves, scaled per axis by strength
// curves over the particle's normalized age (divided by the frequency with
// `damping`), sampled at the particle's position shifted by an offset drawn
// from the system's random seed and scrolled over time. The particle's own
// velocity is not changed.
//
// The work is cut into jobs of at most 500 particles (a multiple of 4 each)
// that run as one job group while the calling update waits; they write
// disjoint ranges. Without a job system the jobs run on the calling thread.
//
// Stored as "NoiseModule": "enabled" (aligned), "strength", "strengthY",
// "strengthZ" ("MinMaxCurve"), "separateAxes" (aligned), "frequency",
// "damping" (aligned), "octaves", "octaveMultiplier", "octaveScale",
// "quality", "scrollSpeed", "remap", "remapY", "remapZ" ("MinMaxCurve"),
// "remapEnabled". After every read the curve multipliers lie within
// +-100000, frequency in [0.0001, 100000], octaves in [1, 4], the octave
// multiplier in [0, 1], the octave scale in [1, 4] and quality in [0, 2].
// Script and animation writes are stored unchanged: the update bounds the
// octave count to [1, 4] and the frequency to at least 0.00001, and a
// quality outside 0..2 is reported each update and changes no particle.
//
// Threading: the update runs in the system's update job; the scroll offset
// is written there before the jobs start, which read the settings only.

#include <cstdint>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleArrays;
class ParticleSystem;
struct ParticleSystemMainSettings;

struct NoiseModule : ParticleSystemModule
{
    static const char* GetTypeString() { return "NoiseModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr uint32_t kParticlesPerJob = 500;
    static constexpr int32_t kMaxOctaves = 4;

    MinMaxCurve strength;
    MinMaxCurve strengthY;
    MinMaxCurve strengthZ;
    bool separateAxes = false;
    float frequency = 0.5f;
    bool damping = true;
    int32_t octaves = 1;
    float octaveMultiplier = 0.5f;
    float octaveScale = 2.0f;
    int32_t quality = 2;
    MinMaxCurve scrollSpeed;
    MinMaxCurve remap;
    MinMaxCurve remapY;
    MinMaxCurve remapZ;
    bool remapEnabled = false;
    // How far the field has scrolled; not stored.
    float scrollOffset = 0.0f;

    NoiseModule() { Reset(); }
    void Reset();
    void CheckConsistency();
    void ResetScroll() { scrollOffset = 0.0f; }

    // On a full step the scroll advances by its speed at the system's
    // normalized time x dt; then the noise velocity goes into the animated
    // velocity of [first, end). Returns when every job has finished.
    void Update(const ParticleSystemMainSettings& main, ParticleArrays& particles, uint32_t first, uint32_t end,
                float time, float dt, bool fullStep);

    // The jobs an update of `count` particles is cut into, and the
    // particles each covers (the last may have fewer).
    static uint32_t GetJobCount(uint32_t count);
    static uint32_t GetParticlesPerJob(uint32_t count);
    // The field offset of a system: 100 x three draws from its seed.
    static void GetFieldOffset(uint32_t randomSeed, float offset[3]);

    static constexpr uint32_t kAnimatedPropertyCount = 11;
    static const char* const kAnimatedPropertyNames[kAnimatedPropertyCount];
    static const bool kAnimatedPropertyIsBool[kAnimatedPropertyCount];
    float GetAnimatedProperty(uint32_t index) const;
    void SetAnimatedProperty(uint32_t index, float value);

    // The kernel of one job, for [first, end); `offset` the field offset.
    void UpdateRange(ParticleArrays& particles, uint32_t first, uint32_t end, const float offset[3]) const;

private:
    MinMaxCurve* ScalarCurve(uint32_t index);
};
