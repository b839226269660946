#include "Runtime/Particles/Modules/SizeBySpeedModule.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Random.h"
#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleReadChecks.h"
#include "Runtime/Particles/Rand4.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Serialization/Json/JSONWrite.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// The module's random stream key, added to the particle's seed.
constexpr uint32_t kRandomStream = 0xF3857F6Fu;

// One unit above 2^-23, so that the largest 23-bit value gives 1.
float RandomUnit()
{
    const uint32_t bits = 0x34000001u;
    float unit;
    std::memcpy(&unit, &bits, sizeof(unit));
    return unit;
}

// Speeds map to t = speed * scale + offset.
struct SpeedMapping
{
    float scale;
    float offset;

    explicit SpeedMapping(const Vector2f& range)
    {
        const InverseLerpOffsetScale mapping = CalculateInverseLerpOffsetScale(range);
        scale = mapping.scale;
        offset = mapping.offset;
    }
    float Time(float vx, float vy, float vz) const
    {
        const float t = std::sqrt(vx * vx + vy * vy + vz * vz) * scale + offset;
        return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    }
};

void Scale(float& size, float multiplier)
{
    size *= multiplier > 0.0f ? multiplier : 0.0f;
}

void ResetCurve(MinMaxCurve& curve)
{
    curve = MinMaxCurve();
    curve.minMaxState = kMinMaxCurveCurve;
    curve.scalar = 1.0f;
    curve.RebuildOptimizedCurves();
}
} // namespace

float SizeBySpeedRandom(uint32_t seed)
{
    Random random(seed + kRandomStream);
    return float(random.GetNext() & 0x7FFFFFu) * RandomUnit();
}

SizeBySpeedModule::SizeBySpeedModule()
{
    ResetCurve(curve);
    ResetCurve(y);
    ResetCurve(z);
}

const MinMaxCurve& SizeBySpeedModule::AxisCurve(int axis) const
{
    if (!separateAxes || axis == 0)
        return curve;
    return axis == 1 ? y : z;
}

void SizeBySpeedModule::CheckConsistency()
{
    const float highest = float(double(range.y) - double(0.001f));
    if (double(range.x) > double(highest))
        range.x = highest;
}

void SizeBySpeedModule::Update(const ParticleArrays& particles, float* const sizes[3]) const
{
    const uint32_t count = particles.GetCount();
    const int axes = particles.uses3DSize ? 3 : 1;
    const SpeedMapping mapping(range);
    for (int axis = 0; axis < axes; ++axis)
    {
        const MinMaxCurve& axisCurve = AxisCurve(axis);
        float* size = sizes[axis];
        for (uint32_t base = 0; base < count; base += 4)
        {
            const uint32_t lanes = count - base < 4 ? count - base : 4;
            Lanes4 t, random;
            for (uint32_t k = 0; k < lanes; ++k)
            {
                const uint32_t i = base + k;
                t[int(k)] = mapping.Time(particles.velocity.x[i] + particles.animatedVelocity.x[i],
                                         particles.velocity.y[i] + particles.animatedVelocity.y[i],
                                         particles.velocity.z[i] + particles.animatedVelocity.z[i]);
                random[int(k)] = SizeBySpeedRandom(particles.randomSeed[i]);
            }
            const Lanes4 multiplier = axisCurve.Evaluate4(t, random);
            for (uint32_t k = 0; k < lanes; ++k)
                Scale(size[base + k], multiplier[int(k)]);
        }
    }
}

void SizeBySpeedModule::EvaluateParticle(const ManagedParticle& particle, bool threeAxes, float* sizes) const
{
    const SpeedMapping mapping(range);
    const Vector3f velocity = particle.velocity + particle.animatedVelocity;
    const Lanes4 t(mapping.Time(velocity.x, velocity.y, velocity.z));
    const Lanes4 random(SizeBySpeedRandom(particle.randomSeed));
    for (int axis = 0; axis < (threeAxes ? 3 : 1); ++axis)
        Scale(sizes[axis], AxisCurve(axis).Evaluate4(t, random)[0]);
}

template<class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    // No object references inside, not even the flag.
    if constexpr (TransferFunction::IsRemapping())
        return;
    TransferEnabled(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(range, "range");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (!std::isfinite(range.x) || !std::isfinite(range.y))
        {
            ORVEX_ERROR("Size-by-speed module in '%s' has a speed range that is not a number: 0 to 1 is used",
                        ParticleReadSource(transfer));
            range = Vector2f(0.0f, 1.0f);
        }
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(SizeBySpeedModule)
template void SizeBySpeedModule::Transfer<JSONWrite>(JSONWrite&);
template void SizeBySpeedModule::Transfer<JSONRead>(JSONRead&);
