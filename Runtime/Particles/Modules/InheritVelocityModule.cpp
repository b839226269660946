// The inherit-velocity module's per-step work (InheritVelocityModule.h); its
// birth share lives in ParticleSystem::ApplyInitialVelocity. Runs inside the
// system's update job.

#include "Runtime/Particles/Modules/InheritVelocityModule.h"

#include "Runtime/Particles/Modules/ModuleCurvePaths.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// Feeds a share of the emitter's velocity into the animated velocity of world-space particles.
// Update picks its source by mode and steps aside when AppliesAtBirth says that the share belongs
// to the moment of birth, so the two paths never both apply. It adds to the animated velocity,
// which InitialModule::Update sets to zero, so within a step it has to run after that.
constexpr uint32_t kInheritVelocityKey = 0x0033E627u;
constexpr float kLargestMultiplier = 100000.0f;
} // namespace

void InheritVelocityModule::Reset()
{
    m_Mode = kInheritVelocityInitial;
    SetConstantCurve(m_Curve, 0.0f);
}

void InheritVelocityModule::CheckConsistency()
{
    ClampCurveScalar(m_Curve, -kLargestMultiplier, kLargestMultiplier);
}

bool InheritVelocityModule::AppliesAtBirth() const
{
    // A constant does not vary with age, so one application is enough; a curve needs the work of
    // every step.
    return m_Mode == kInheritVelocityInitial && IsConstantCurveMode(m_Curve);
}

void InheritVelocityModule::Update(const ParticleSystemMainSettings& main, const ParticleSystemState& state,
                                   ParticleArrays& particles, uint32_t first, uint32_t end) const
{
    if (main.moveWithTransform != kParticleSystemSimulationSpaceWorld || AppliesAtBirth())
        return;
    // The initial mode reads the birth velocities; any other mode the
    // emitter's current one.
    const bool fromBirth = m_Mode == kInheritVelocityInitial;
    // The birth velocities are optional data, and without them there is no source to read.
    if (fromBirth && !particles.hasInitialVelocity)
        return;
    const Vector3f& current = state.emitterVelocity;
    for (uint32_t base = first; base < end; base += 4)
    {
        const uint32_t lanes = BatchLanes(base, end);
        const Lanes4 t = NormalizedAges4(particles, base, lanes);
        const Lanes4 u = BatchRandom4(particles, base, lanes, kInheritVelocityKey);
        const Lanes4 k = m_Curve.Evaluate4(t, u);
        for (uint32_t lane = 0; lane < lanes; ++lane)
        {
            const uint32_t i = base + lane;
            const Vector3f source = fromBirth ? Vector3f(particles.initialVelocity.x[i], particles.initialVelocity.y[i],
                                                         particles.initialVelocity.z[i])
                                              : current;
            // No step time is involved, because this is a velocity rebuilt each step and not an
            // acceleration: k = 0.5 and a source of (4, 0, 2) add (2, 0, 1).
            particles.animatedVelocity.x[i] += k[int(lane)] * source.x;
            particles.animatedVelocity.y[i] += k[int(lane)] * source.y;
            particles.animatedVelocity.z[i] += k[int(lane)] * source.z;
        }
    }
}

// Index 0 is the curve's scalar; the accessors return 0 for any other index and ignore writes to
// it.
const char* const InheritVelocityModule::kAnimatedPropertyNames[kAnimatedPropertyCount] = {"m_Curve.scalar"};
const bool InheritVelocityModule::kAnimatedPropertyIsBool[kAnimatedPropertyCount] = {false};

float InheritVelocityModule::GetAnimatedProperty(uint32_t index) const
{
    return index == 0 ? m_Curve.scalar : 0.0f;
}

void InheritVelocityModule::SetAnimatedProperty(uint32_t index, float value)
{
    if (index == 0)
        m_Curve.SetScalar(value);
}

template<class TransferFunction>
void InheritVelocityModule::Transfer(TransferFunction& transfer)
{
    // Settled at compile time: a remapping transfer visits no field of this module, not even the
    // enabled flag.
    if constexpr (TransferFunction::IsRemapping())
        return;
    TransferEnabled(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Curve, "m_Curve");
}

INSTANTIATE_TEMPLATE_TRANSFER(InheritVelocityModule)
