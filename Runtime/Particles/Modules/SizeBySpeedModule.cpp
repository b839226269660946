/*
 * Scales particle sizes by curve factors, one over life and one by speed, either for whole arrays
 * or for a single particle. The array path goes through ScaleSizes, where the modules differ in
 * their stream key and in the function giving the curve time; the single path goes through
 * ScaleParticle. Both paths multiply what the size buffer already holds, so it must contain
 * starting sizes before they run. GetCurrentParticleSize does that filling itself and then applies
 * whichever modules are enabled. The Transfer methods store the settings, and reading also repairs
 * the speed range.
 */
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"

#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/Modules/ModuleEvaluation.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleReadChecks.h"
#include "Runtime/Particles/Rand4.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Serialization/Json/JSONWrite.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// The modules' random stream keys, added to the particle's seed.
constexpr uint32_t kSizeBySpeedStream = 0xF3857F6Fu;
constexpr uint32_t kSizeOverLifetimeStream = 0x8D2C8431u;

// The test is written so that a NaN factor fails it too and gives 0. A factor of -0.5 turns size 2
// into 0, not -1.
void Scale(float& size, float factor)
{
    size *= factor > 0.0f ? factor : 0.0f;
}

// The axis loop of both modules over groups of four: `input(i)` is the
// curve time of particle i.
template<class Input>
void ScaleSizes(const SizeCurves& module, const ParticleArrays& particles, float* const sizes[3], uint32_t stream,
                Input input)
{
    const uint32_t count = particles.GetCount();
    // Without 3D sizes only sizes[0] is used; the other two pointers are not looked at.
    const int axes = particles.uses3DSize ? 3 : 1;
    for (int axis = 0; axis < axes; ++axis)
    {
        const MinMaxCurve& axisCurve = module.AxisCurve(axis);
        float* size = sizes[axis];
        const uint32_t* seeds = particles.randomSeed.data();
        // A true result means this axis is already scaled. Running the group loop as well would
        // apply the factor twice.
        if (ForEachOptimizedValue(
                axisCurve, count, input, [&](uint32_t i) { return ParticleRandom01(seeds[i] + stream); },
                [&](uint32_t i, float factor) { Scale(size[i], factor); }))
            continue;
        ModuleCurveCaches caches;
        for (uint32_t base = 0; base < count; base += 4)
        {
            // The last group may be short: with 10 particles, base reaches 8 and lanes is 2, so
            // only particles 8 and 9 are handled. The subtraction cannot wrap because base is
            // below count.
            const uint32_t lanes = count - base < 4 ? count - base : 4;
            Lanes4 t, random;
            for (uint32_t k = 0; k < lanes; ++k)
            {
                t[int(k)] = input(base + k);
                // The unsigned sum wraps modulo 2^32, which is well defined. It must match the sum
                // in the lambda above, or a particle's random fraction would depend on which path
                // ran.
                random[int(k)] = ParticleRandom01(particles.randomSeed[base + k] + stream);
            }
            const Lanes4 factor = caches.Evaluate4(axisCurve, t, random);
            for (uint32_t k = 0; k < lanes; ++k)
                Scale(size[base + k], factor[int(k)]);
        }
    }
}

// Spreads one time and one random value over four lanes and reads back lane 0, so it shares the
// evaluator of the group loop.
void ScaleParticle(const SizeCurves& module, float t, float random, bool threeAxes, float* sizes)
{
    ModuleCurveCaches caches;
    for (int axis = 0; axis < (threeAxes ? 3 : 1); ++axis)
        Scale(sizes[axis], caches.Evaluate4(module.AxisCurve(axis), Lanes4(t), Lanes4(random))[0]);
}
} // namespace

// Must add the same key as UpdateSizes passes to ScaleSizes, or a single-particle query would
// disagree with the batch on random curves.
float SizeBySpeedRandom(uint32_t seed)
{
    return ParticleRandom01(seed + kSizeBySpeedStream);
}

float SizeOverLifetimeRandom(uint32_t seed)
{
    return ParticleRandom01(seed + kSizeOverLifetimeStream);
}

void SizeCurves::ResetCurves()
{
    for (MinMaxCurve* c : {&curve, &y, &z})
    {
        *c = MinMaxCurve();
        c->minMaxState = kMinMaxCurveCurve;
        c->scalar = 1.0f;
        // Comes after the mode and scalar are set, so that the rebuild works from the new values.
        c->RebuildOptimizedCurves();
    }
    separateAxes = false;
}

const MinMaxCurve& SizeCurves::AxisCurve(int axis) const
{
    // While separateAxes is off, y and z keep their contents but are not consulted.
    if (!separateAxes || axis == 0)
        return curve;
    return axis == 1 ? y : z;
}

void SizeModule::Reset()
{
    ResetCurves();
}

void SizeModule::UpdateSizes(const ParticleArrays& particles, float* const sizes[3]) const
{
    // The arrays' data read through local pointers, which the size stores
    // cannot change, so the loop keeps them in registers.
    const float* age = particles.agePercent.data();
    // Age is held as a percentage: 25 becomes curve time 0.25.
    ScaleSizes(*this, particles, sizes, kSizeOverLifetimeStream, [age](uint32_t i) { return age[i] * 0.01f; });
}

void SizeModule::EvaluateParticle(const ManagedParticle& particle, bool threeAxes, float* sizes) const
{
    ScaleParticle(*this, ParticleLifeFraction(particle.startLifetime, particle.remainingLifetime),
                  SizeOverLifetimeRandom(particle.randomSeed), threeAxes, sizes);
}

SizeBySpeedModule::SizeBySpeedModule()
{
    ResetCurves();
}

void SizeBySpeedModule::CheckConsistency()
{
    // Only the start is adjusted; range.y stays as given.
    range.x = ConsistentRangeStart(range);
}

void SizeBySpeedModule::UpdateSizes(const ParticleArrays& particles, float* const sizes[3]) const
{
    const SpeedMapping mapping(range);
    ScaleSizes(*this, particles, sizes, kSizeBySpeedStream,
               [&](uint32_t i)
               {
                   return mapping.Time(particles.velocity.x[i] + particles.animatedVelocity.x[i],
                                       particles.velocity.y[i] + particles.animatedVelocity.y[i],
                                       particles.velocity.z[i] + particles.animatedVelocity.z[i]);
               });
}

void SizeBySpeedModule::EvaluateParticle(const ManagedParticle& particle, bool threeAxes, float* sizes) const
{
    const SpeedMapping mapping(range);
    // The vectors are added before the speed is taken: (3, 0, 0) plus (0, 4, 0) gives speed 5, not
    // 7.
    const Vector3f velocity = particle.velocity + particle.animatedVelocity;
    ScaleParticle(*this, mapping.Time(velocity.x, velocity.y, velocity.z), SizeBySpeedRandom(particle.randomSeed),
                  threeAxes, sizes);
}

void GetCurrentParticleSize(const SizeModule& size, const SizeBySpeedModule& sizeBySpeed,
                            const ManagedParticle& particle, bool threeAxes, float* sizes)
{
    // The start size goes in first because both modules multiply in place: start 2 with factors
    // 0.5 and 3 gives 1, then 3. Without threeAxes a one-element buffer is enough, as nothing past
    // sizes[0] is written.
    sizes[0] = particle.startSize.x;
    if (threeAxes)
    {
        sizes[1] = particle.startSize.y;
        sizes[2] = particle.startSize.z;
    }
    if (size.enabled)
        size.EvaluateParticle(particle, threeAxes, sizes);
    if (sizeBySpeed.enabled)
        sizeBySpeed.EvaluateParticle(particle, threeAxes, sizes);
}

namespace
{
// The flag and the three curves both modules store first.
template<class TransferFunction>
void TransferAxisCurves(SizeCurves& module, TransferFunction& transfer)
{
    module.TransferEnabled(transfer);
    transfer.Transfer(module.curve, "curve");
    transfer.Transfer(module.y, "y");
    transfer.Transfer(module.z, "z");
}
} // namespace

template<class TransferFunction>
void SizeModule::Transfer(TransferFunction& transfer)
{
    // No object references inside, not even the flag.
    if constexpr (TransferFunction::IsRemapping())
        return;
    TransferAxisCurves(*this, transfer);
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}

template<class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    // The order of these calls is the stored field order, so moving one changes the layout of the
    // data.
    TransferAxisCurves(*this, transfer);
    transfer.Transfer(range, "range");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // Infinities are caught as well as NaN, and one bad end replaces both: (2, infinity)
        // becomes (0, 1). This runs before CheckConsistency so that the start is derived from
        // finite numbers.
        if (!std::isfinite(range.x) || !std::isfinite(range.y))
        {
            ORVEX_ERROR("Size-by-speed module in '%s' has a speed range that is not a number: 0 to 1 is used",
                        ParticleReadSource(transfer));
            range = Vector2f(0.0f, 1.0f);
        }
        CheckConsistency();
    }
}

// The Transfer bodies are defined in this .cpp, so a transfer type used elsewhere needs its
// instantiation here or the program does not link.
INSTANTIATE_TEMPLATE_TRANSFER(SizeModule)
template void SizeModule::Transfer<JSONWrite>(JSONWrite&);
template void SizeModule::Transfer<JSONRead>(JSONRead&);
INSTANTIATE_TEMPLATE_TRANSFER(SizeBySpeedModule)
template void SizeBySpeedModule::Transfer<JSONWrite>(JSONWrite&);
template void SizeBySpeedModule::Transfer<JSONRead>(JSONRead&);
