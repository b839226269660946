#pragma once

// The size-by-speed module: scales each particle's size by a MinMaxCurve at
// the particle's speed (|velocity + animated velocity|) mapped from `range`
// onto 0..1, per axis with `separateAxes` (curve, y, z), else `curve` for
// every axis. Its random numbers come from the particle's seed on a stream of
// the module's own, so a particle keeps them for life. A multiplier not above
// 0 gives size 0.
//
// Stored as "SizeBySpeedModule": "enabled" (aligned), "curve", "y", "z"
// ("MinMaxCurve"), "range" ("Vector2f"), "separateAxes" (aligned). After
// every transfer the system calls CheckConsistency, which keeps range.x at
// least 0.001 below range.y.
//
// Threading: Update runs in the system's update job and writes only the size
// arrays it is given; the module changes only while no job runs.

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleArrays;
struct ManagedParticle;

// The module's random number in [0, 1) for a particle seed.
float SizeBySpeedRandom(uint32_t seed);

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    Vector2f range = Vector2f(0.0f, 1.0f);
    bool separateAxes = false;

    SizeBySpeedModule();

    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CheckConsistency();

    // Multiplies sizes[axis][i] for every particle, in groups of four (the
    // arrays are padded to a multiple of four); three axes with 3D sizes,
    // else the first only.
    void Update(const ParticleArrays& particles, float* const sizes[3]) const;
    // One particle's sizes (three with `threeAxes`, else one) in place.
    void EvaluateParticle(const ManagedParticle& particle, bool threeAxes, float* sizes) const;

private:
    const MinMaxCurve& AxisCurve(int axis) const;
};
