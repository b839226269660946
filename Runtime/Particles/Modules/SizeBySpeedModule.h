#pragma once

// The two size modules. SizeModule (script class SizeOverLifetimeModule)
// scales each particle's size by a MinMaxCurve at the particle's normalized
// age; SizeBySpeedModule by a MinMaxCurve at the particle's speed
// (|velocity + animated velocity|) mapped from `range` onto 0..1. Both work
// per axis with `separateAxes` (curve, y, z), else `curve` for every axis,
// and share one axis loop. A particle's random fraction comes from its seed
// on a stream of the module's own, so it keeps it for life, and all axes of
// a particle share it. A factor not above 0 gives size 0. Neither changes
// the stored sizes: the renderer's preparation scales its working copies,
// and the single-particle form serves scripts, trails and lights.
//
// Stored as "SizeModule": "enabled" (aligned), "curve", "y", "z"
// ("MinMaxCurve"), "separateAxes" (aligned); "SizeBySpeedModule" adds
// "range" ("Vector2f") before "separateAxes". After every transfer the
// system calls SizeBySpeedModule::CheckConsistency, which keeps range.x at
// least 0.001 below range.y; a script-written range is mapped by that rule
// at use.
//
// Threading: UpdateSizes runs in the renderer's geometry jobs and writes
// only the size arrays it is given; curves are read through caches of the
// call's own. The modules change only while no job runs.

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleArrays;
struct ManagedParticle;

// The module's random number in [0, 1] for a particle seed.
float SizeBySpeedRandom(uint32_t seed);
float SizeOverLifetimeRandom(uint32_t seed);

// The curves of the three axes, and the axis loop of both modules.
class SizeCurves : public ParticleSystemModule
{
public:
    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes = false;

    // The default curves: mode Curve over empty curves, scalar 1 (each
    // evaluates to 0 until keys are given).
    void ResetCurves();
    const MinMaxCurve& AxisCurve(int axis) const;
};

class SizeModule : public SizeCurves
{
public:
    SizeModule() { Reset(); }
    void Reset();

    static const char* GetTypeString() { return "SizeModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Multiplies sizes[axis][i] for every particle, in groups of four (the
    // arrays are padded to a multiple of four); three axes with 3D sizes,
    // else the first only.
    void UpdateSizes(const ParticleArrays& particles, float* const sizes[3]) const;
    // One particle's sizes (three with `threeAxes`, else one) in place.
    void EvaluateParticle(const ManagedParticle& particle, bool threeAxes, float* sizes) const;
};

class SizeBySpeedModule : public SizeCurves
{
public:
    Vector2f range = Vector2f(0.0f, 1.0f);

    SizeBySpeedModule();

    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CheckConsistency();

    void UpdateSizes(const ParticleArrays& particles, float* const sizes[3]) const;
    void EvaluateParticle(const ManagedParticle& particle, bool threeAxes, float* sizes) const;
};

// A script particle's current size: its start size (x alone, or all three
// axes with `threeAxes`) times the size module's factor when that is on and
// then the size-by-speed factor when that is on.
void GetCurrentParticleSize(const SizeModule& size, const SizeBySpeedModule& sizeBySpeed,
                            const ManagedParticle& particle, bool threeAxes, float* sizes);
