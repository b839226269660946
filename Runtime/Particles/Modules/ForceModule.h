#pragma once

// The force-over-lifetime module (ForceModule; scripts call it
// ForceOverLifetimeModule): adds force x step time to each particle's own
// velocity, the force being three curves over the particle's normalized age,
// in the system's local space or, with `inWorldSpace`, in world space. Its
// random choices are per particle for life (stream key 0x12460F3B), or,
// with `randomizePerFrame`, drawn anew for every batch of every step from
// the module's own four-lane generator, which restarts from the system's
// random seed with every new cycle. In closed form the exact integral of the
// force over each particle's age goes into its velocity and position.
//
// Stored as "ForceModule": "enabled" (aligned), "x", "y", "z"
// ("MinMaxCurve"), "inWorldSpace", "randomizePerFrame" (aligned); no read
// fix-up.
//
// Threading: the update and the closed form run in the system's update job
// (the per-frame generator is written there); the settings change only on
// the main thread after the job completed.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/Rand4.h"

class Matrix4x4f;
class ParticleArrays;
class ParticleSystem;
struct ParticleSystemMainSettings;
struct ParticleSystemState;

struct ForceModule : ParticleSystemModule
{
    static const char* GetTypeString() { return "ForceModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;
    bool randomizePerFrame = false;
    Rand4 randomState;

    ForceModule();
    // Zero force, local space, per-particle randoms; the generator is kept.
    void Reset();
    // The per-frame generator from the system's random seed (lane k from
    // seed + 367 k).
    void ResetRandom(const ParticleSystemMainSettings& main);

    // velocity += force x dt for [first, end).
    void Update(const ParticleSystemMainSettings& main, const ParticleSystemState& state, ParticleArrays& particles,
                uint32_t first, uint32_t end, const Lanes4& dt);
    // For every particle regenerated in closed form: the force's first
    // integral over its age times its lifetime into its velocity, the second
    // times the lifetime squared into its position.
    void ApplyClosedForm(const ParticleSystemMainSettings& main, const ParticleSystemState& state,
                         ParticleArrays& particles) const;
    // The box of the displacement the force can cause within `time`
    // seconds; world-space forces are turned by `matrix` (its translation
    // left out).
    MinMaxAABB GetDisplacementBounds(const Matrix4x4f& matrix, float time) const;

    static constexpr uint32_t kAnimatedPropertyCount = 4;
    static const char* const kAnimatedPropertyNames[kAnimatedPropertyCount];
    static const bool kAnimatedPropertyIsBool[kAnimatedPropertyCount];
    float GetAnimatedProperty(uint32_t index) const;
    void SetAnimatedProperty(uint32_t index, float value);

private:
    MinMaxCurve* Axis(int axis);
};
