#pragma once

// The trigger module: tests the particles against up to six colliders every
// step and, for each of four conditions (inside, outside, entering, exiting),
// ignores the particle, kills it, or lists it for scripts. The test itself
// is the physics modules' (the 3D and the 2D slot); the module packs the
// particles, reads the answers and keeps each particle's inside bit of the
// previous step in the storage's trigger state.
//
// Stored as "TriggerModule" (no version): "enabled" (aligned),
// "collisionShape0".."collisionShape5" ("PPtr<Component>"), "inside",
// "outside", "enter", "exit" ("int"), "radiusScale" ("float"). After every
// transfer the system calls CheckConsistency (radiusScale at least 0.01).
//
// Threading: Update runs in the system's update job and calls the physics
// slots from that worker; script writers wait for the job first.

#include <cstdint>

#include "Runtime/Particles/Lanes4.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleArrays;
struct ParticleSystemJobData;

enum ParticleSystemTriggerAction : int32_t
{
    kParticleTriggerIgnore = 0,
    kParticleTriggerKill = 1,
    kParticleTriggerCallback = 2,
};

// The storage's trigger lists, in this order.
enum ParticleSystemTriggerEventType : int32_t
{
    kParticleTriggerInside = 0,
    kParticleTriggerOutside = 1,
    kParticleTriggerEnter = 2,
    kParticleTriggerExit = 3,
};

struct TriggerModule : ParticleSystemModule
{
    ORVEX_PARTICLE_MODULE_STORED("TriggerModule")

    static constexpr int kMaxColliders = 6;

    // Instance identifiers of the components whose game objects' colliders
    // are tested; 0 is empty.
    int32_t m_CollisionShapes[kMaxColliders] = {};
    // Actions; values other than kill and callback ignore.
    int32_t inside = kParticleTriggerKill;
    int32_t outside = kParticleTriggerIgnore;
    int32_t enter = kParticleTriggerIgnore;
    int32_t exit = kParticleTriggerIgnore;
    // Test radius = size * 0.5 * radiusScale.
    float radiusScale = 1.0f;

    TriggerModule() { Reset(); }
    void Reset();
    void CheckConsistency();

    static int32_t GetMaxColliderCount() { return kMaxColliders; }
    // The index is clamped to [0, 5].
    void SetCollider(int32_t index, int32_t componentInstanceID);
    int32_t GetCollider(int32_t index) const;

    // In the job, after collisions: the particles from `first` on, each
    // moved over its lane's step of `dt`.
    void Update(ParticleSystemJobData& job, ParticleArrays& particles, uint32_t first, const Lanes4& dt) const;
};
