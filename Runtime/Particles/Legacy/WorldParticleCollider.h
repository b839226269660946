#pragma once

// The legacy world collider: makes the particles of the emitter on its game
// object bounce off the 3D physics scene. Each frame it casts one ray per
// moving particle along the path the particle has just travelled (extended
// by half its size) through the physics module's raycast; a hit reflects
// and damps the velocity, moves the particle just off the surface, takes
// energy off and kills slow or exhausted particles. With messages on, a hit
// sends "OnParticleCollision" to both game objects, each naming the other.
// Without a physics module nothing is hit.
//
// Message handlers run inside the particle loop and may change this
// emitter's particles or destroy objects: after each message the loop reads
// the array and its count again and stops when the index passes it, and a
// collider or hit object gone meanwhile gets no further message.
//
// Stored after the Component fields: "m_BounceFactor",
// "m_CollisionEnergyLoss", "m_CollidesWith", "m_SendCollisionMessage", an
// alignment, "m_MinKillVelocity".
//
// Threading: main thread only (inside the emitter's update).
//
// Persistent id 76.

#include "Runtime/ObjectModel/Component.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"

class WorldParticleCollider : public Component
{
public:
    DECLARE_OBJECT_SERIALIZE()

    WorldParticleCollider(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    ORVEX_DECLARE_CLASS(WorldParticleCollider, Component)

    void Reset() override;
    void Update(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime);

    float m_MinKillVelocity = 0.0f;
    float m_BounceFactor = 0.5f;
    float m_CollisionEnergyLoss = 0.0f;
    BitField m_CollidesWith{0xFFFFFFFFu};
    bool m_SendCollisionMessage = false;
};
