#pragma once

// The two angular-velocity modules. RotationModule (scripts call it
// RotationOverLifetimeModule) adds an angular velocity from curves over the
// particle's normalized age; RotationBySpeedModule adds one from curves over
// the particle's speed mapped from `range` onto 0..1. "curve" is the Z axis;
// "x" and "y" count only with `separateAxes`. While either module is on the
// initial module clears the angular velocity at the start of each step, so
// both contributions are rebuilt every step and add up.
//
// Random choices are per particle and stateless (keys 0x6AED452E and
// 0xDEC4AEA1 for the value, 0xFF2BB1A4 for the direction in both), so a
// particle keeps them for life and turns the same way in both modules; the
// initial module's randomizeRotationDirection says how many turn backwards.
//
// Stored as "RotationModule": "enabled" (aligned), "x", "y", "curve"
// ("MinMaxCurve"), "separateAxes" (aligned); "RotationBySpeedModule" adds
// "range" (Vector2f) after "separateAxes". After every read the by-speed
// range keeps y at least 0.001 above x; a range a script stored without
// that gap gets it where it is used.
//
// Threading: the updates run in the system's update job and write only the
// angular velocity (or, in closed form, the rotation) of their range; the
// settings change only on the main thread after the job completed.

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleArrays;
class ParticleSystem;
struct ParticleSystemMainSettings;
struct ParticleSystemState;

// The three curves and the axis switch both modules have.
struct AngularVelocityCurves
{
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes = false;

    // x and y 0, curve pi/4 (45 degrees a second about Z), one axis.
    void Reset();
    // "x", "y", "curve" or null for another index.
    MinMaxCurve* Axis(int axis);
    // "x", "y", "curve", "separateAxes" (aligned).
    template<class TransferFunction>
    void TransferAxes(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
    }
};

struct RotationModule : ParticleSystemModule, AngularVelocityCurves
{
    static const char* GetTypeString() { return "RotationModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    RotationModule() { Reset(); }
    void Reset() { AngularVelocityCurves::Reset(); }

    // The angular velocity at each particle's age, added for [first, last);
    // nothing when the particles carry no angular velocity.
    void Update(const ParticleSystemMainSettings& main, const ParticleSystemState& state, ParticleArrays& particles,
                float randomizeRotationDirection, uint32_t first, uint32_t last) const;
    // For particles regenerated in closed form: the angle the angular
    // velocity turned each particle through since birth, added to its
    // rotation.
    void ApplyClosedForm(const ParticleSystemState& state, ParticleArrays& particles,
                         float randomizeRotationDirection) const;

    static constexpr uint32_t kAnimatedPropertyCount = 3;
    static const char* const kAnimatedPropertyNames[kAnimatedPropertyCount];
    static const bool kAnimatedPropertyIsBool[kAnimatedPropertyCount];
    float GetAnimatedProperty(uint32_t index) const;
    void SetAnimatedProperty(uint32_t index, float value);
};

struct RotationBySpeedModule : ParticleSystemModule, AngularVelocityCurves
{
    static const char* GetTypeString() { return "RotationBySpeedModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    Vector2f range = Vector2f(0.0f, 1.0f);

    RotationBySpeedModule() { Reset(); }
    void Reset()
    {
        AngularVelocityCurves::Reset();
        range = Vector2f(0.0f, 1.0f);
    }
    // range.y becomes range.x + 0.001 when it is not above that.
    void CheckConsistency();
    // The range the update maps speeds with: the stored one, or x and x +
    // 0.001 when y is not above x.
    Vector2f GetUsableRange() const;

    // The angular velocity at each particle's mapped speed (velocity plus
    // animated velocity as they stand), added for [first, last).
    void Update(const ParticleSystemMainSettings& main, const ParticleSystemState& state, ParticleArrays& particles,
                float randomizeRotationDirection, uint32_t first, uint32_t last) const;

    static constexpr uint32_t kAnimatedPropertyCount = 5;
    static const char* const kAnimatedPropertyNames[kAnimatedPropertyCount];
    static const bool kAnimatedPropertyIsBool[kAnimatedPropertyCount];
    float GetAnimatedProperty(uint32_t index) const;
    void SetAnimatedProperty(uint32_t index, float value);
};
