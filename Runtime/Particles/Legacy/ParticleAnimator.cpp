/*
 * Advances the particles an emitter hands over each frame and supplies the colour arithmetic for
 * them. ParticleEmitter::UpdateParticleSystem calls Update after its own emission; Update settles
 * autodestruction for an empty array, otherwise it lets Animate age, move and compact the records
 * and then writes the grown size bound into the emitter's info. The box in that info is rebuilt in
 * the same pass, for the steps that follow in the frame. The random force draws from a
 * process-wide generator, so results depend on the order in which emitters update.
 */
#include "Runtime/Particles/Legacy/ParticleAnimator.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/DelayedCallManager.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Particles/Legacy/LegacyParticleSupport.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

namespace
{
void ResetAnimatorRand()
{
    ResetLegacyParticleRand(kLegacyRandAnimator);
}

ColorRGBA32 Unpack(uint32_t packed)
{
    return ColorRGBA32(uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24));
}
} // namespace

uint32_t BlendLegacyParticleColor(uint32_t a, uint32_t b, uint32_t f)
{
    // The spare byte above each lane takes the fraction bits, and the final mask drops them. A
    // byte going from 10 to 180 at f = 128 gives 170 * 128 >> 8 = 85, so 95; at f = 255 it gives
    // 169, so 179, one short of the key.
    const uint32_t low = (((((b & 0x00FF00FFu) - (a & 0x00FF00FFu)) * f) >> 8) + (a & 0x00FF00FFu)) & 0x00FF00FFu;
    // These lanes are subtracted eight bits lower, so multiplying by f already lifts them back
    // into place without a shift.
    const uint32_t high = ((((b >> 8) & 0x00FF00FFu) - ((a & 0xFF00FF00u) >> 8)) * f + (a & 0xFF00FF00u)) & 0xFF00FF00u;
    return low | high;
}

uint32_t AnimateLegacyParticleColor(const uint32_t keys[5], float energy, float startEnergy)
{
    // The upper clamp matters from birth: InitLife starts energy above startEnergy, so t could
    // reach 4 and keys[3 - k] would be read at index -1. With energy 2.25 of 3, t = 3, so k = 3
    // and f = 0, which is exactly keys[1].
    float t = std::min(4.0f * energy / startEnergy, 3.99999f);
    if (!(t > 0.0f))
        t = 0.0f;
    const int32_t k = int32_t(t);
    const uint32_t f = uint32_t((t - float(k)) * 255.0f + 0.5f);
    return BlendLegacyParticleColor(keys[4 - k], keys[3 - k], f);
}

ORVEX_IMPLEMENT_CLASS(ParticleAnimator, 12, .initCallback = ParticleAnimator::InitializeClass,
                      .cleanupCallback = ParticleAnimator::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(ParticleAnimator)

ParticleAnimator::ParticleAnimator(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode)
{
    const uint8_t alphas[5] = {10, 180, 255, 180, 10};
    for (int32_t i = 0; i < 5; ++i)
        colorAnimation[i] = ColorRGBA32(255, 255, 255, alphas[i]);
}

void ParticleAnimator::InitializeClass()
{
    GetGlobalCallbacks().levelLoadedRandomReset.Register(&ResetAnimatorRand);
}

void ParticleAnimator::CleanupClass()
{
    GetGlobalCallbacks().levelLoadedRandomReset.Unregister(&ResetAnimatorRand);
}

template<class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(doesAnimateColor, "Does Animate Color?");
    transfer.Align();
    static const char* const kKeyNames[5] = {"colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]",
                                             "colorAnimation[3]", "colorAnimation[4]"};
    for (int32_t i = 0; i < 5; ++i)
        transfer.Transfer(colorAnimation[i], kKeyNames[i]);
    transfer.Transfer(worldRotationAxis, "worldRotationAxis");
    transfer.Transfer(localRotationAxis, "localRotationAxis");
    transfer.Transfer(sizeGrow, "sizeGrow");
    transfer.Transfer(rndForce, "rndForce");
    transfer.Transfer(force, "force");
    transfer.Transfer(damping, "damping");
    // std::clamp lets NaN through, so NaN is replaced first.
    damping = std::isnan(damping) ? 1.0f : std::clamp(damping, 0.0f, 1.0f);
    transfer.Transfer(stopSimulation, "stopSimulation");
    // State 2 is stored as plain true. Reading true keeps a 2 that is already there and turns only
    // 0 into 1.
    bool autodestruct = autodestructState != 0;
    transfer.Transfer(autodestruct, "autodestruct");
    if constexpr (TransferFunction::IsReading())
    {
        if (!autodestruct)
            autodestructState = 0;
        else if (autodestructState == 0)
            autodestructState = 1;
        // The turn of the velocities grows them by 1 + |axis| dt a frame:
        // the axes stay below 1000 radians a second.
        LegacyStoredValues values;
        values.CheckVector(worldRotationAxis, 1000.0f);
        values.CheckVector(localRotationAxis, 1000.0f);
        values.CheckVector(rndForce);
        values.CheckVector(force);
        // Below -1 the growth's power has no real value.
        values.Check(sizeGrow, 0.0f, -1.0f);
        values.Report(transfer, GetType()->className, GetName());
    }
}

bool ParticleAnimator::ShouldAutodestruct(const ParticleEmitterInfo& info) const
{
    // State 1 is armed with no particles seen yet, so the emitter must have emitted and stopped.
    // State 2 asks nothing more, because both callers ask only when the array is empty.
    return autodestructState != 0 && IsPlayModeActive() &&
           (autodestructState == 2 || (info.hasEmitted && !info.isEmitting));
}

void ParticleAnimator::Update(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime)
{
    if (particles.empty())
    {
        // UpdateParticleSystem goes on using the game object after this returns, so the object
        // must outlive the call.
        if (ShouldAutodestruct(info))
            DestroyObjectDelayed(GetGameObjectPtr(), -100.0f);
        return;
    }
    if (autodestructState == 1)
        autodestructState = 2;
    if (stopSimulation)
        return;
    info.aabb.Init();
    Animate(particles, info, deltaTime);
    // Shrinking particles are largest at birth. Otherwise the bound is a full life of growth: size
    // 0.1, sizeGrow 1 and energy 3 give 0.1 * 2^3 = 0.8.
    info.maxParticleSizeGrown =
        sizeGrow < 0.0f ? info.maxParticleSize : info.maxParticleSize * std::pow(1.0f + sizeGrow, info.maxEnergy);
}

void ParticleAnimator::Animate(ParticleArray& particles, ParticleEmitterInfo& info, float dt)
{
    const Vector3f forceStep = force * dt;
    const Vector3f rndStep = rndForce * dt;
    // Powers of dt make the decay independent of the frame rate: with damping 0.25, two steps of
    // 0.5 s keep half the velocity each, together the 0.25 of one whole second.
    const float damp = std::pow(damping, dt);
    const float grow = std::pow(1.0f + sizeGrow, dt);
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
    Vector3f axis;
    if (!info.useWorldSpace)
        axis = localRotationAxis +
               (transform != nullptr ? transform->InverseTransformDirection(worldRotationAxis) : worldRotationAxis);
    else
        axis = worldRotationAxis +
               (transform != nullptr ? transform->TransformDirection(localRotationAxis) : localRotationAxis);
    const Vector3f axisStep = axis * dt;
    uint32_t keys[5];
    for (int32_t i = 0; i < 5; ++i)
        keys[i] = colorAnimation[i].GetPacked();
    Rand& rand = GetLegacyParticleRand(kLegacyRandAnimator);
    // Without a random force the three draws only move the generator on.
    const bool randomForce = rndStep.x != 0.0f || rndStep.y != 0.0f || rndStep.z != 0.0f;
    // The box grows in locals (the same minima and maxima as Encapsulate).
    Vector3f low = info.aabb.m_Min, high = info.aabb.m_Max;

    // The index advances only past survivors: a dead slot receives the last record, which still
    // has to be aged this frame.
    for (uint32_t i = 0; i < particles.size();)
    {
        ParticleRecord& p = particles[i];
        p.energy -= dt;
        if (p.energy <= 0.0f)
        {
            p = particles.back();
            particles.pop_back();
            continue;
        }
        if (doesAnimateColor)
            p.color = Unpack(AnimateLegacyParticleColor(keys, p.energy, p.startEnergy));
        p.velocity = p.velocity * damp + forceStep;
        if (randomForce)
            p.velocity += RandomVector3InRange(rand, rndStep);
        else
        {
            rand.GetNext();
            rand.GetNext();
            rand.GetNext();
        }
        const Vector3f v = p.velocity;
        // Adds axisStep × v, a first-order turn: axisStep (0, 0.1, 0) takes (1, 0, 0) to (1, 0,
        // -0.1), slightly longer than before.
        p.velocity = v + Vector3f(axisStep.y * v.z - axisStep.z * v.y, axisStep.z * v.x - axisStep.x * v.z,
                                  axisStep.x * v.y - axisStep.y * v.x);
        p.position += p.velocity * dt;
        p.size *= grow;
        // The box covers centres, not sizes. The running bound stands first in min and max, so a
        // NaN coordinate leaves it unchanged.
        low = Vector3f(std::min(low.x, p.position.x), std::min(low.y, p.position.y), std::min(low.z, p.position.z));
        high = Vector3f(std::max(high.x, p.position.x), std::max(high.y, p.position.y), std::max(high.z, p.position.z));
        p.rotation += p.angularVelocity * dt;
        ++i;
    }
    info.aabb.m_Min = low;
    info.aabb.m_Max = high;
}
