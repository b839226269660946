#pragma once

// The legacy emitter that places new particles in an ellipsoid shell around
// the emitter (half axes `m_Ellipsoid` in the emitter's space, the inner
// radius `m_MinEmitterRange` as a fraction of it), with a velocity along
// the shell's tangent frame besides the base's velocities. It draws from
// the seed-3 legacy generator, which its class initialisation re-seeds at
// every scene load.
//
// Stored after the ParticleEmitter fields, after an alignment:
// "m_Ellipsoid", "m_MinEmitterRange".
//
// Threading: main thread only.
//
// Persistent id 15.

#include "Runtime/Particles/Legacy/ParticleEmitter.h"

class EllipsoidParticleEmitter : public ParticleEmitter
{
public:
    DECLARE_OBJECT_SERIALIZE()

    EllipsoidParticleEmitter(MemoryLabel label, ObjectCreationMode mode) : ParticleEmitter(label, mode) {}

    ORVEX_DECLARE_CLASS(EllipsoidParticleEmitter, ParticleEmitter)

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void InitParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& matrix,
                       uint32_t firstIndex) override;

    Vector3f m_Ellipsoid{1.0f, 1.0f, 1.0f};
    float m_MinEmitterRange = 0.0f;
};
