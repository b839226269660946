// The limit-velocity module (ClampVelocityModule.h). Runs inside the
// system's update job.

#include "Runtime/Particles/Modules/ClampVelocityModule.h"

#include <cmath>

#include "Runtime/Particles/Modules/ModuleCurvePaths.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// Both update paths draw their randoms with this key, so changing it gives the particles of every
// random limit new values.
constexpr uint32_t kClampVelocityKey = 0x13371337u;
constexpr float kRestingSpeedSquared = 1e-5f;

// Limits below 0 (from scripts or curves) act as 0.
Lanes4 Limits(const MinMaxCurve& curve, const Lanes4& t, const Lanes4& u)
{
    // The comparison also turns a NaN limit into 0.
    return MapLanes(curve.Evaluate4(t, u), [](float limit) { return limit > 0.0f ? limit : 0.0f; });
}

Vector3f TotalVelocity(const ParticleArrays& particles, uint32_t i)
{
    return Vector3f(particles.velocity.x[i] + particles.animatedVelocity.x[i],
                    particles.velocity.y[i] + particles.animatedVelocity.y[i],
                    particles.velocity.z[i] + particles.animatedVelocity.z[i]);
}

// The own velocity that gives the particle `total`.
void StoreTotalVelocity(ParticleArrays& particles, uint32_t i, const Vector3f& total)
{
    // Only the own part changes. For a total of 3 with an animated part of 5, the own velocity
    // becomes -2, so the sum comes out as asked.
    particles.velocity.x[i] = total.x - particles.animatedVelocity.x[i];
    particles.velocity.y[i] = total.y - particles.animatedVelocity.y[i];
    particles.velocity.z[i] = total.z - particles.animatedVelocity.z[i];
}
} // namespace

// Works on the size of each value and puts the sign back afterwards. A value of -10 with limit 4
// and dampen 0.5 gives 10 + (4 - 10) x 0.5 = 7, stored as -7. Values within the limit stay as they
// are.
Lanes4 LimitAxis(const Lanes4& values, const Lanes4& limits, const Lanes4& dampen)
{
    Lanes4 out;
    for (int k = 0; k < 4; ++k)
    {
        float a = std::fabs(values[k]);
        if (limits[k] < a)
            a += (limits[k] - a) * dampen[k];
        out[k] = values[k] > 0.0f ? a : (values[k] < 0.0f ? -a : 0.0f);
    }
    return out;
}

void ClampVelocityModule::SetDefaults()
{
    for (MinMaxCurve* curve : {&x, &y, &z, &magnitude})
        SetConstantCurve(*curve, 1.0f);
    separateAxis = false;
    inWorldSpace = false;
    dampen = 1.0f;
}

void ClampVelocityModule::CheckConsistency()
{
    dampen = ClampReadValue(dampen, 0.0f, 1.0f);
    // SetScalar rather than a plain store, because the curve's optimized form has the multiplier
    // built in and must be rebuilt. Negative keys are not looked at here; Limits handles them on
    // evaluation.
    for (MinMaxCurve* curve : {&x, &y, &z, &magnitude})
        if (curve->scalar < 0.0f)
            curve->SetScalar(0.0f);
}

// Makes the damping independent of the step length: `dampen` is the share of the excess removed
// per 1/30 second. For 0.5, a step of 1/30 gives 0.5 and a step of 1/60 gives about 0.293; two
// such steps keep 0.707 x 0.707 = 0.5 of the excess. A step of 0 gives 0, even at full dampen.
float ClampVelocityModule::DampenFactor(float dampen, float dt)
{
    // Limited again at use, since SetAnimatedProperty stores any value.
    const double kept = 1.0 - double(ClampReadValue(dampen, 0.0f, 1.0f));
    return float(1.0 - std::pow(kept, 30.0 * double(dt)));
}

void ClampVelocityModule::Update(const ParticleSystemMainSettings& main, const ParticleSystemState& state,
                                 ParticleArrays& particles, uint32_t first, uint32_t end, const Lanes4& dt) const
{
    // One factor per lane serves all batches, so lane k of `dt` applies to particles first + k,
    // first + k + 4 and so on.
    Lanes4 factor;
    for (int k = 0; k < 4; ++k)
        factor[k] = DampenFactor(dampen, dt[k]);
    if (separateAxis)
        UpdateAxes(main, state, particles, first, end, factor);
    else
        UpdateMagnitude(particles, first, end, factor);
}

void ClampVelocityModule::UpdateAxes(const ParticleSystemMainSettings& main, const ParticleSystemState& state,
                                     ParticleArrays& particles, uint32_t first, uint32_t end,
                                     const Lanes4& factor) const
{
    // The limits apply along the module's axes: the velocity is turned
    // into them and back.
    const bool worldSystem = main.moveWithTransform == kParticleSystemSimulationSpaceWorld;
    // No turn is needed when the limits and the system use the same space. Otherwise `back` has to
    // undo `into`, or the particles would change direction even under their limits.
    const bool turn = inWorldSpace != worldSystem;
    const Matrix4x4f& into = worldSystem ? state.worldToSimulation : state.simulationToWorld;
    const Matrix4x4f& back = worldSystem ? state.simulationToWorld : state.worldToSimulation;
    for (uint32_t base = first; base < end; base += 4)
    {
        const uint32_t lanes = BatchLanes(base, end);
        const Lanes4 t = NormalizedAges4(particles, base, lanes);
        Rand4 random;
        SeedBatchRandom(random, particles, base, lanes, kClampVelocityKey);
        // The three draws come from one sequence, z first. Reordering them, or skipping one for a
        // curve without randomness, would hand the axes different numbers.
        const Lanes4 uz = random.GetFloat();
        const Lanes4 uy = random.GetFloat();
        const Lanes4 ux = random.GetFloat();
        Lanes4 v[3];
        for (uint32_t k = 0; k < lanes; ++k)
        {
            Vector3f total = TotalVelocity(particles, base + k);
            if (turn)
                total = into.MultiplyVector3(total);
            v[0][int(k)] = total.x;
            v[1][int(k)] = total.y;
            v[2][int(k)] = total.z;
        }
        const Lanes4 lx = LimitAxis(v[0], Limits(x, t, ux), factor);
        const Lanes4 ly = LimitAxis(v[1], Limits(y, t, uy), factor);
        const Lanes4 lz = LimitAxis(v[2], Limits(z, t, uz), factor);
        // Only the lanes that hold particles are written back; a range of 6 ends with a batch of
        // 2.
        for (uint32_t k = 0; k < lanes; ++k)
        {
            Vector3f limited(lx[int(k)], ly[int(k)], lz[int(k)]);
            if (turn)
                limited = back.MultiplyVector3(limited);
            StoreTotalVelocity(particles, base + k, limited);
        }
    }
}

// Length does not depend on the axes it is measured along, so this path takes no matrices and
// `inWorldSpace` has no effect on it.
void ClampVelocityModule::UpdateMagnitude(ParticleArrays& particles, uint32_t first, uint32_t end,
                                          const Lanes4& factor) const
{
    for (uint32_t base = first; base < end; base += 4)
    {
        const uint32_t lanes = BatchLanes(base, end);
        const Lanes4 t = NormalizedAges4(particles, base, lanes);
        const Lanes4 limit = Limits(magnitude, t, BatchRandom4(particles, base, lanes, kClampVelocityKey));
        for (uint32_t k = 0; k < lanes; ++k)
        {
            const Vector3f total = TotalVelocity(particles, base + k);
            const float squared = total.x * total.x + total.y * total.y + total.z * total.z;
            float speed = std::sqrt(squared);
            // A velocity of (3, 0, 4) has speed 5. With limit 2 and factor 0.5 the speed becomes
            // 3.5, and the stored total is (2.1, 0, 2.8).
            if (limit[int(k)] < speed)
                speed += (limit[int(k)] - speed) * factor[int(k)];
            // At or below the threshold the direction is zero, so the total becomes zero whatever
            // the limit. This also avoids dividing by a zero length.
            const Vector3f direction =
                squared > kRestingSpeedSquared ? total * (1.0f / std::sqrt(squared)) : Vector3f(0.0f, 0.0f, 0.0f);
            StoreTotalVelocity(particles, base + k, direction * speed);
        }
    }
}

// The positions are the property indices: 0 to 3 must match the order in Curve, and 4 is `dampen`
// in the getter and setter.
const char* const ClampVelocityModule::kAnimatedPropertyNames[kAnimatedPropertyCount] = {
    "x.scalar", "y.scalar", "z.scalar", "magnitude", "dampen"};
const bool ClampVelocityModule::kAnimatedPropertyIsBool[kAnimatedPropertyCount] = {false, false, false, false, false};

MinMaxCurve* ClampVelocityModule::Curve(uint32_t index)
{
    MinMaxCurve* const curves[4] = {&x, &y, &z, &magnitude};
    return index < 4 ? curves[index] : nullptr;
}

// The cast only lets the lookup be shared with the setter; nothing is changed. An unknown index
// reads as 0.
float ClampVelocityModule::GetAnimatedProperty(uint32_t index) const
{
    if (index == 4)
        return dampen;
    const MinMaxCurve* curve = const_cast<ClampVelocityModule*>(this)->Curve(index);
    return curve ? curve->scalar : 0.0f;
}

// An unknown index is ignored. Values are stored unchecked, as DampenFactor and Limits bring them
// into range when used.
void ClampVelocityModule::SetAnimatedProperty(uint32_t index, float value)
{
    if (index == 4)
        dampen = value;
    else if (MinMaxCurve* curve = Curve(index))
        curve->SetScalar(value);
}

template<class TransferFunction>
void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    TransferEnabled(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(magnitude, "magnitude");
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    // The flags before this are single bytes, so the float after them needs the padding. Moving a
    // field would change the stored layout.
    transfer.Align();
    transfer.Transfer(dampen, "dampen");
}

INSTANTIATE_TEMPLATE_TRANSFER(ClampVelocityModule)
