#pragma once

// The inherit-velocity module: particles of a world-space system take over
// part of the emitter's motion, the multiplier k being a curve over the
// particle's normalized age. Mode 0 (initial) uses the emitter velocity at
// the particle's birth: a constant or two-constant k is applied once to the
// particle's own velocity when it is born (ParticleSystem::
// ApplyInitialVelocity), a curve k scales the birth velocity kept with the
// particle into its animated velocity every step. Mode 1 (current) adds k
// times the emitter's velocity of the step to the animated velocity. Local
// and custom systems get nothing. The per-particle random fraction comes
// from the particle's seed (key 0x0033E627), fixed for life.
//
// Stored as "InheritVelocityModule": "enabled" (aligned), "m_Mode" (int),
// "m_Curve" ("MinMaxCurve"). After every read the multiplier is kept within
// +-100000. Data of the oldest particle systems carried the multiplier in
// the initial module; their read enables this module with it.
//
// Threading: the update runs in the system's update job and writes only the
// animated velocity of its range; settings change on the main thread after
// the job completed.

#include <cstdint>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleArrays;
class ParticleSystem;
struct ParticleSystemMainSettings;
struct ParticleSystemState;

enum InheritVelocityMode : int32_t
{
    kInheritVelocityInitial = 0,
    kInheritVelocityCurrent = 1,
};

struct InheritVelocityModule : ParticleSystemModule
{
    static const char* GetTypeString() { return "InheritVelocityModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t m_Mode = kInheritVelocityInitial;
    MinMaxCurve m_Curve;

    InheritVelocityModule() { Reset(); }
    // Initial mode, multiplier 0.
    void Reset();
    void CheckConsistency();
    // Whether the multiplier is applied once at birth (initial mode with a
    // constant or two constants).
    bool AppliesAtBirth() const;

    // k x source velocity into the animated velocity of [first, end).
    void Update(const ParticleSystemMainSettings& main, const ParticleSystemState& state, ParticleArrays& particles,
                uint32_t first, uint32_t end) const;

    static constexpr uint32_t kAnimatedPropertyCount = 1;
    static const char* const kAnimatedPropertyNames[kAnimatedPropertyCount];
    static const bool kAnimatedPropertyIsBool[kAnimatedPropertyCount];
    float GetAnimatedProperty(uint32_t index) const;
    void SetAnimatedProperty(uint32_t index, float value);
};
