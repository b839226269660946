// The velocity-over-lifetime step (VelocityModule, ParticleSystemModules.h):
// adds each particle's velocity at its age to its animated velocity, in the
// system's simulation space. Runs inside its system's update job.

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
constexpr uint32_t kVelocityKey = 0xE0FBD834u;

enum VelocityPath
{
    kAllConstant,
    kAllTwoConstants,
    kOptimizedRandom,
    kOptimizedMax,
    kExact,
};

VelocityPath ChoosePath(const MinMaxCurve* const curves[3])
{
    bool constant = true;
    bool twoConstants = true;
    bool optimized = true;
    bool random = true;
    for (int axis = 0; axis < 3; ++axis)
    {
        const MinMaxCurve& c = *curves[axis];
        constant &= c.minMaxState == kMinMaxCurveConstant;
        twoConstants &= c.minMaxState == kMinMaxCurveTwoConstants;
        optimized &= c.isOptimized;
        random &= c.IsRandomBetweenTwo();
    }
    if (constant)
        return kAllConstant;
    if (twoConstants)
        return kAllTwoConstants;
    if (optimized)
        return random ? kOptimizedRandom : kOptimizedMax;
    return kExact;
}

Lanes4 EvaluateOnPath(VelocityPath path, const MinMaxCurve& curve, const Lanes4& t, const Lanes4& u)
{
    switch (path)
    {
    case kAllConstant:
    case kAllTwoConstants:
        return curve.Evaluate4(t, u);
    case kOptimizedRandom:
        return curve.Evaluate4Optimized(t, u);
    case kOptimizedMax:
        return curve.polyCurves.maxPolyCurve.Evaluate4(t);
    default:
        return curve.Evaluate4Exact(t, u);
    }
}
} // namespace

void VelocityModule::Update(const ParticleSystemMainSettings& main, const ParticleSystemState& state,
                            ParticleArrays& particles, uint32_t first, uint32_t last) const
{
    const bool worldSystem = main.moveWithTransform == kParticleSystemSimulationSpaceWorld;
    const Matrix4x4f* matrix = nullptr;
    if (worldSystem && !inWorldSpace)
        matrix = &state.simulationToWorld;
    else if (!worldSystem && inWorldSpace)
        matrix = &state.worldToSimulation;
    const MinMaxCurve* const curves[3] = {&x, &y, &z};
    const VelocityPath path = ChoosePath(curves);

    for (uint32_t base = first; base < last; base += 4)
    {
        const uint32_t lanes = last - base < 4 ? last - base : 4;
        Lanes4 t;
        uint32_t seeds[4] = {};
        for (uint32_t k = 0; k < lanes; ++k)
        {
            t[k] = particles.agePercent[base + k] * 0.01f;
            seeds[k] = particles.randomSeed[base + k] + kVelocityKey;
        }
        Rand4 random;
        random.Seed(seeds);
        const Lanes4 uz = random.GetFloat();
        const Lanes4 uy = random.GetFloat();
        const Lanes4 ux = random.GetFloat();
        const Lanes4 vx = EvaluateOnPath(path, x, t, ux);
        const Lanes4 vy = EvaluateOnPath(path, y, t, uy);
        const Lanes4 vz = EvaluateOnPath(path, z, t, uz);
        for (uint32_t k = 0; k < lanes; ++k)
        {
            Vector3f v(vx[k], vy[k], vz[k]);
            if (matrix)
                v = matrix->MultiplyVector3(v);
            particles.animatedVelocity.x[base + k] += v.x;
            particles.animatedVelocity.y[base + k] += v.y;
            particles.animatedVelocity.z[base + k] += v.z;
        }
    }
}

template<class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Align();
}

INSTANTIATE_TEMPLATE_TRANSFER(VelocityModule)
