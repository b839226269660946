// The angular-velocity modules (RotationModule.h): rotation over lifetime,
// its closed form, and rotation by speed. Run inside the system's update job.

#include "Runtime/Particles/Modules/RotationModule.h"

#include <cmath>

#include "Runtime/Particles/Modules/ModuleCurvePaths.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// Separate keys keep a particle's direction from following its curve value. Update and
// ApplyClosedForm share kRotationValueKey, so both pick the same point between two random curves.
constexpr uint32_t kRotationValueKey = 0x6AED452Eu;
constexpr uint32_t kRotationBySpeedValueKey = 0xDEC4AEA1u;
constexpr uint32_t kRotationDirectionKey = 0xFF2BB1A4u;
constexpr float kRangeGap = 0.001f;

// +1, or -1 where the direction fraction is not above the threshold.
Lanes4 DirectionSigns(const ParticleArrays& particles, uint32_t base, uint32_t lanes, float randomizeRotationDirection)
{
    // The modules and the closed form all draw with this one key, so they agree on a particle's
    // direction. At a setting of 0.25 a draw of 0.2 gives -1 and one of 0.6 gives +1.
    const Lanes4 d = BatchRandom4(particles, base, lanes, kRotationDirectionKey);
    return MapLanes(d, [&](float value) { return randomizeRotationDirection < value ? 1.0f : -1.0f; });
}

// The axes the particles can take: Z always, X and Y with three-axis
// rotation when the curves ask for them.
struct AxisTargets
{
    // Borrowed pointers into the module and the particle arrays; they must not outlive a resize of
    // those arrays.
    const MinMaxCurve* curves[3] = {};
    float* values[3] = {};
    int count = 0;
};

AxisTargets Targets(const AngularVelocityCurves& curves, ParticleVectorArrays& target, bool threeAxes)
{
    AxisTargets out;
    // Z takes entry 0 so that a count of 1 means z alone. Each curve sits at the same index as the
    // array it feeds.
    out.curves[0] = &curves.curve;
    out.values[0] = target.z.data();
    out.count = 1;
    if (curves.separateAxes && threeAxes)
    {
        out.curves[1] = &curves.x;
        out.values[1] = target.x.data();
        out.curves[2] = &curves.y;
        out.values[2] = target.y.data();
        out.count = 3;
    }
    return out;
}

// sign x the axis curves at each batch's input, added to the angular
// velocity of [first, last); `input` gives a batch's curve input.
template<class Input>
void AddAngularVelocity(const AngularVelocityCurves& curves, ParticleArrays& particles, uint32_t first, uint32_t last,
                        float randomizeRotationDirection, uint32_t valueKey, Input input)
{
    if (!particles.hasAngularVelocity)
        return;
    const AxisTargets targets = Targets(curves, particles.angularVelocity, particles.uses3DRotation);
    // The value draws keep no state: curves that do not read them skip them.
    bool perParticle = false;
    for (int axis = 0; axis < targets.count; ++axis)
        perParticle |= targets.curves[axis]->IsRandomBetweenTwo();
    for (uint32_t base = first; base < last; base += 4)
    {
        // The last batch may be short: 0 to 6 runs as 4 and then 2 lanes. The write loop stops at
        // this count, so particles from `last` on, which may belong to another range, stay
        // untouched.
        const uint32_t lanes = BatchLanes(base, last);
        const Lanes4 x = input(base, lanes);
        const Lanes4 u = perParticle ? BatchRandom4(particles, base, lanes, valueKey) : Lanes4(0.0f);
        const Lanes4 sign = DirectionSigns(particles, base, lanes, randomizeRotationDirection);
        for (int axis = 0; axis < targets.count; ++axis)
        {
            const Lanes4 v = targets.curves[axis]->Evaluate4(x, u);
            // Adding lets both modules contribute to the same step. Nothing here clears the
            // arrays, so a repeated call counts twice.
            for (uint32_t k = 0; k < lanes; ++k)
                targets.values[axis][base + k] += sign[int(k)] * v[int(k)];
        }
    }
}

float ClampUnit(float value)
{
    // NaN fails the first comparison and becomes 0.
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}
} // namespace

void AngularVelocityCurves::Reset()
{
    SetConstantCurve(x, 0.0f);
    SetConstantCurve(y, 0.0f);
    // 45 degrees a second about z.
    SetConstantCurve(curve, 0.7853982f);
    separateAxes = false;
}

MinMaxCurve* AngularVelocityCurves::Axis(int axis)
{
    // The order x, y, z is also the order of the first three animated properties; another index
    // gives null, which the property accessors test for.
    return axis == 0 ? &x : (axis == 1 ? &y : (axis == 2 ? &curve : nullptr));
}

void RotationModule::Update(const ParticleSystemMainSettings&, const ParticleSystemState&, ParticleArrays& particles,
                            float randomizeRotationDirection, uint32_t first, uint32_t last) const
{
    AddAngularVelocity(*this, particles, first, last, randomizeRotationDirection, kRotationValueKey,
                       [&](uint32_t base, uint32_t lanes) { return NormalizedAges4(particles, base, lanes); });
}

void RotationModule::ApplyClosedForm(const ParticleSystemState&, ParticleArrays& particles,
                                     float randomizeRotationDirection) const
{
    // The target is the rotation itself, not the angular velocity: the whole turn since birth is
    // added at once, for all particles, so the rotation must still be the starting one.
    const AxisTargets targets = Targets(*this, particles.rotation, particles.uses3DRotation);
    IntegratedComponent integrals[3];
    // The integrals depend on the curves alone, so they are built once before the particle loop.
    for (int axis = 0; axis < targets.count; ++axis)
        if (!IsConstantCurveMode(*targets.curves[axis]))
            integrals[axis].Build(*targets.curves[axis], targets.curves[axis]->isOptimized, false);

    const uint32_t count = particles.GetCount();
    for (uint32_t base = 0; base < count; base += 4)
    {
        const uint32_t lanes = BatchLanes(base, count);
        const Lanes4 t = NormalizedAges4(particles, base, lanes);
        const Lanes4 lifetime = StartLifetimes4(particles.invStartLifetime.data(), base, lanes);
        const Lanes4 u = BatchRandom4(particles, base, lanes, kRotationValueKey);
        const Lanes4 sign = DirectionSigns(particles, base, lanes, randomizeRotationDirection);
        for (int axis = 0; axis < targets.count; ++axis)
        {
            // The integral runs over normalized age, so the lifetime factor brings it back to
            // seconds. A constant 0.785 rad/s at t = 0.5 of a 4 second life gives 0.785 x 0.5 x 4
            // = 1.57 rad.
            const MinMaxCurve& curve = *targets.curves[axis];
            // A constant turns the particle by its value times its age in
            // seconds.
            const Lanes4 angle = IsConstantCurveMode(curve) ? curve.Evaluate4(t, u) * t * lifetime
                                                            : integrals[axis].Evaluate(t, u) * lifetime;
            for (uint32_t k = 0; k < lanes; ++k)
                targets.values[axis][base + k] += sign[int(k)] * angle[int(k)];
        }
    }
}

void RotationBySpeedModule::CheckConsistency()
{
    const float lowest = range.x + kRangeGap;
    // Written as a negation so that a NaN upper end is replaced too. A range of (2, 2) becomes (2,
    // 2.001).
    if (!(range.y > lowest))
        range.y = lowest;
}

Vector2f RotationBySpeedModule::GetUsableRange() const
{
    // Animated writes reach `range` without CheckConsistency, so an empty or reversed range can
    // arrive here. It is widened in the returned copy only, and the stored setting stays as
    // written.
    if (range.y > range.x)
        return range;
    return Vector2f(range.x, range.x + kRangeGap);
}

void RotationBySpeedModule::Update(const ParticleSystemMainSettings&, const ParticleSystemState&,
                                   ParticleArrays& particles, float randomizeRotationDirection, uint32_t first,
                                   uint32_t last) const
{
    // Range (1, 3) as an inverse lerp is scale 0.5 and offset -0.5, so speed 2 reads the curve at
    // 0.5; speeds outside the range are clamped to its ends.
    const InverseLerpOffsetScale mapping = CalculateInverseLerpOffsetScale(GetUsableRange());
    auto speeds = [&](uint32_t base, uint32_t lanes)
    {
        Lanes4 x;
        for (uint32_t k = 0; k < lanes; ++k)
        {
            const uint32_t i = base + k;
            // The animated velocity counts towards the speed, so what other modules add to it
            // matters only if they ran earlier in the step.
            const float vx = particles.velocity.x[i] + particles.animatedVelocity.x[i];
            const float vy = particles.velocity.y[i] + particles.animatedVelocity.y[i];
            const float vz = particles.velocity.z[i] + particles.animatedVelocity.z[i];
            x[int(k)] = ClampUnit(std::sqrt(vx * vx + vy * vy + vz * vz) * mapping.scale + mapping.offset);
        }
        return x;
    };
    AddAngularVelocity(*this, particles, first, last, randomizeRotationDirection, kRotationBySpeedValueKey, speeds);
}

const char* const RotationModule::kAnimatedPropertyNames[kAnimatedPropertyCount] = {"x.scalar", "y.scalar",
                                                                                    "curve.scalar"};
const bool RotationModule::kAnimatedPropertyIsBool[kAnimatedPropertyCount] = {false, false, false};
// The order is the index contract of the accessors below: 0 to 2 go through Axis, 3 and 4 are the
// range ends.
const char* const RotationBySpeedModule::kAnimatedPropertyNames[kAnimatedPropertyCount] = {
    "x.scalar", "y.scalar", "curve.scalar", "range.x", "range.y"};
const bool RotationBySpeedModule::kAnimatedPropertyIsBool[kAnimatedPropertyCount] = {false, false, false, false, false};

float RotationModule::GetAnimatedProperty(uint32_t index) const
{
    // Axis has no const form; the cast is only for the lookup and the curve is just read.
    const MinMaxCurve* axis = const_cast<RotationModule*>(this)->Axis(int(index));
    return axis ? axis->scalar : 0.0f;
}

void RotationModule::SetAnimatedProperty(uint32_t index, float value)
{
    if (MinMaxCurve* axis = Axis(int(index)))
        axis->SetScalar(value);
}

float RotationBySpeedModule::GetAnimatedProperty(uint32_t index) const
{
    if (index == 3)
        return range.x;
    if (index == 4)
        return range.y;
    const MinMaxCurve* axis = const_cast<RotationBySpeedModule*>(this)->Axis(int(index));
    return axis ? axis->scalar : 0.0f;
}

void RotationBySpeedModule::SetAnimatedProperty(uint32_t index, float value)
{
    // Stored as given, since the two ends arrive one at a time and may be out of order in between;
    // GetUsableRange settles it at the update.
    if (index == 3)
        range.x = value;
    else if (index == 4)
        range.y = value;
    else if (MinMaxCurve* axis = Axis(int(index)))
        axis->SetScalar(value);
}

template<class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    // The call order is the stored field order: the flag with its alignment first, then the axes.
    TransferEnabled(transfer);
    TransferAxes(transfer);
}

template<class TransferFunction>
void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    TransferEnabled(transfer);
    TransferAxes(transfer);
    transfer.Transfer(range, "range");
}

// The Transfer bodies are defined in this source file, so the stream kinds used elsewhere have to
// be instantiated here.
INSTANTIATE_TEMPLATE_TRANSFER(RotationModule)
INSTANTIATE_TEMPLATE_TRANSFER(RotationBySpeedModule)
