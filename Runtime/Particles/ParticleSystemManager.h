#pragma once

// ParticleSystemManager: the particle systems updated each frame and the
// frame around their update jobs. At the particle frame's start
// (UpdateAll, player-loop order 70) every listed system's transform
// information is refreshed, the collision raycast budget is shared out and
// one update job per system is scheduled; at its end (SyncJobs, order 81)
// every pending job is waited for and its system finished on the main
// thread, and stopped systems without particles leave the list.
//
// Sub-emitters: a system whose sub-emitter module names targets and those
// targets form a graph. Each frame every system is scheduled once; the
// systems joined by sub-emitter references run one after another, feeders
// before their targets, so no two jobs write one system's storage at once;
// a reference that closes a cycle is dropped (and reported once per
// system). Unrelated systems run in parallel.
//
// Ownership: one manager per process (made on first use); it holds plain
// pointers to the listed systems, which leave the list when destroyed.
// Job data records are owned by their jobs.
//
// Threading: main thread; the jobs run on the job system's workers (or on
// the main thread when no job system exists).

#include <cstdint>

#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class ParticleSystem;

class ParticleSystemManager
{
public:
    dynamic_array<ParticleSystem*> systems{kMemParticles};
    // The renderer's outstanding geometry and trail jobs.
    JobFence rendererFence1;
    JobFence rendererFence2;
    // Seeded from the calendar time; behind automatic random seeds.
    Random random;
    // The delta time of the current frame's update.
    float deltaTime = 1.0f;

    ParticleSystemManager();

    // Order 70: from the time manager's delta time and game time; nothing
    // outside play mode or for a frame of 0.
    static void UpdateAll();
    // The same for a given frame.
    void UpdateAll(float dt, double now);
    // Order 81.
    static void SyncJobs();
    void SyncJobs(float dt);
    // Each listed system's collision raycast budget for this frame: high
    // quality casts for every particle, medium and low share `total` (low
    // only every fifth frame).
    void ShareRaycastBudget(int32_t total);
    // The current quality level's particle raycast budget.
    static int32_t GetQualityRaycastBudget();
    // Waits for the renderer's jobs and empties their slots.
    void WaitRendererJobs();
};

ParticleSystemManager& GetParticleSystemManager();

// The module's start-up (the manager made) and clean-up (every pending job
// completed and the list emptied), called from its module registration.
void InitializeParticleSystemModule();
void CleanupParticleSystemModule();
