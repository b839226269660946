#pragma once

// The limit-velocity module (ClampVelocityModule): keeps each particle's
// total velocity (own plus animated) under a limit that may change over its
// life, either its speed (`magnitude`) or, with `separateAxis`, each axis
// along the system's or the world's axes (`inWorldSpace`). A particle above
// the limit loses the fraction `dampen` of its excess per 1/30 s, frame-rate
// independently; only its own velocity changes. A resting particle (speed
// squared at most 1e-5) ends a magnitude step with total velocity 0. Random
// choices per particle for life (key 0x13371337).
//
// Stored as "ClampVelocityModule": "enabled" (aligned), "x", "y", "z",
// "magnitude" ("MinMaxCurve"), "separateAxis", "inWorldSpace" (aligned),
// "dampen" (float). After every read dampen lies in [0, 1] and no limit's
// multiplier is negative; a dampen stored by a script is bounded the same
// way where it is used, and limits below 0 act as 0.
//
// Threading: the update runs in the system's update job and writes only the
// velocity of its range; settings change on the main thread after the job
// completed.

#include <cstdint>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleArrays;
class ParticleSystem;
struct ParticleSystemMainSettings;
struct ParticleSystemState;

// Per lane: |value| moved toward `limit` by the fraction `dampen` when above
// it, with the value's sign (0 stays 0).
Lanes4 LimitAxis(const Lanes4& values, const Lanes4& limits, const Lanes4& dampen);

struct ClampVelocityModule : ParticleSystemModule
{
    static const char* GetTypeString() { return "ClampVelocityModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;
    bool separateAxis = false;
    bool inWorldSpace = false;
    float dampen = 1.0f;

    ClampVelocityModule() { SetDefaults(); }
    void SetDefaults();
    void Reset() { SetDefaults(); }
    void CheckConsistency();

    // The fraction of the excess removed in a step of `dt`:
    // 1 - (1 - dampen)^(30 dt), with dampen bounded to [0, 1].
    static float DampenFactor(float dampen, float dt);

    void Update(const ParticleSystemMainSettings& main, const ParticleSystemState& state, ParticleArrays& particles,
                uint32_t first, uint32_t end, const Lanes4& dt) const;

    static constexpr uint32_t kAnimatedPropertyCount = 5;
    static const char* const kAnimatedPropertyNames[kAnimatedPropertyCount];
    static const bool kAnimatedPropertyIsBool[kAnimatedPropertyCount];
    float GetAnimatedProperty(uint32_t index) const;
    void SetAnimatedProperty(uint32_t index, float value);

private:
    MinMaxCurve* Curve(uint32_t index);
    void UpdateAxes(const ParticleSystemMainSettings& main, const ParticleSystemState& state, ParticleArrays& particles,
                    uint32_t first, uint32_t end, const Lanes4& factor) const;
    void UpdateMagnitude(ParticleArrays& particles, uint32_t first, uint32_t end, const Lanes4& factor) const;
};
