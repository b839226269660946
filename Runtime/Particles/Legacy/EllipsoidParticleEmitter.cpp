/*
 * Fills the records from firstIndex to the end of a particle array with a start state drawn from
 * one shared legacy generator. Each record goes through the base's life and position steps, has a
 * random shell point added, then gets its velocity, its size and a place in the bounding box.
 * Stored settings are range-checked on reading, before InitParticles uses them. The generator's
 * reset is registered at class initialisation and removed at cleanup through the same function
 * pointer.
 */
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"

#include <cmath>

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Particles/Legacy/LegacyParticleSupport.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

namespace
{
void ResetEllipsoidRand()
{
    ResetLegacyParticleRand(kLegacyRandEllipsoid);
}

// The vector divided by a length, or zero when the length is 1e-5 or less.
Vector3f DivideOrZero(const Vector3f& v, float length)
{
    // A NaN length fails this comparison too and gives zero.
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

ORVEX_IMPLEMENT_CLASS(EllipsoidParticleEmitter, 15, .initCallback = EllipsoidParticleEmitter::InitializeClass,
                      .cleanupCallback = EllipsoidParticleEmitter::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(EllipsoidParticleEmitter)

void EllipsoidParticleEmitter::InitializeClass()
{
    GetGlobalCallbacks().levelLoadedRandomReset.Register(&ResetEllipsoidRand);
}

void EllipsoidParticleEmitter::CleanupClass()
{
    GetGlobalCallbacks().levelLoadedRandomReset.Unregister(&ResetEllipsoidRand);
}

template<class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Ellipsoid, "m_Ellipsoid");
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
    if constexpr (TransferFunction::IsReading())
    {
        LegacyStoredValues values;
        // A component that is NaN or beyond ±1e6 becomes 0, not the 1 that Reset gives.
        values.CheckVector(m_Ellipsoid);
        // A fraction of the shell: outside 0..1 the cube root meets negative numbers.
        values.Check(m_MinEmitterRange, 0.0f, 0.0f, 1.0f);
        values.Report(transfer, GetType()->className, GetName());
    }
}

void EllipsoidParticleEmitter::Reset()
{
    Super::Reset();
    m_Ellipsoid = Vector3f(1.0f, 1.0f, 1.0f);
    m_MinEmitterRange = 0.0f;
}

void EllipsoidParticleEmitter::InitParticles(ParticleArray& particles, const Vector3f& velocity,
                                             const Matrix3x3f& matrix, uint32_t firstIndex)
{
    Rand& rand = GetLegacyParticleRand(kLegacyRandEllipsoid);
    const TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    for (uint32_t i = firstIndex; i < particles.size(); ++i)
    {
        ParticleRecord& particle = particles[i];
        InitLife(particle, dt, rand);
        InitPosition(particle, velocity, dt, rand);

        const Vector3f d = rand.GetOnUnitSphere();
        const float r = rand.GetFloat();
        // r = 0 gives scale 1 and r = 1 the cube root of m_MinEmitterRange, so 0.125 gives 0.5.
        // With a range of 0 the root spreads the points evenly over the ellipsoid's volume instead
        // of crowding them at the centre.
        const float s = std::pow(r * m_MinEmitterRange + (1.0f - r), 0.33333334f);
        const Vector3f p(d.x * m_Ellipsoid.x * s, d.y * m_Ellipsoid.y * s, d.z * m_Ellipsoid.z * s);
        particle.position += matrix.MultiplyVector3(p);

        // Assigned before the tangent terms, which a later assignment would discard.
        particle.velocity = velocity;
        InitMotion(particle, matrix, rand);

        // t1 is at right angles to p in the xz plane, and t3 points from the centre through p. A
        // point on the y axis has no such t1, and DivideOrZero then gives zero.
        const Vector3f t1 = DivideOrZero(Vector3f(p.z, 0.0f, -p.x), std::sqrt(p.z * p.z + p.x * p.x));
        const Vector3f t2 = DivideOrZero(Vector3f(p.x, 0.0f, -p.y), std::sqrt(p.x * p.x + p.y * p.y));
        const Vector3f t3 = DivideOrZero(p, Magnitude(p));
        particle.velocity += matrix.MultiplyVector3(t1 * tangentVelocity.x);
        particle.velocity += matrix.MultiplyVector3(t2 * tangentVelocity.y);
        particle.velocity += matrix.MultiplyVector3(t3 * tangentVelocity.z);

        InitSize(particle, rand);
        GetInfo().aabb.Encapsulate(particle.position);
    }
}
