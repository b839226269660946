#pragma once

// A particle system made directly, outside the object world and without a
// game object: what the storage, update and module suites work on.

#include "Runtime/Particles/ParticleSystem.h"

struct DetachedParticleSystem : ParticleSystem
{
    DetachedParticleSystem() : ParticleSystem(kMemParticles, kObjectCreateRegisterLocked) {}

    // What Play gives a system in an active game object: playing from the
    // start of a cycle with its random streams reseeded.
    void StartPlaying()
    {
        state.playState = kParticleSystemPlaying;
        state.stopEmitting = false;
        state.firstUpdate = true;
        ReseedModules();
    }
};
