#pragma once

// ParticleSystem: the particle system as its storage, integration and bounds
// see it: its main settings, run-time state, the reference-counted particle
// arrays (which own the modules record), the renderer settings on the same
// game object and its place in the manager's list of active systems. The
// component, its playback and its jobs grow this class.
//
// Ownership: the system holds the first reference on its ParticleArrays and
// drops it when destroyed; a geometry job's reference keeps the arrays and
// the modules alive after that.
//
// Threading: the storage operations run in the system's update job or on the
// main thread after that job has completed; the manager's list belongs to
// the main thread.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Particles/Lanes4.h"
#include "Runtime/Particles/MinMaxCurve.h"

class ParticleArrays;
class ParticleSystemModules;
struct ParticleRendererData;

struct ParticleSystemMainSettings
{
    MinMaxCurve startDelay;
    float lengthInSec = 5.0f;
    float simulationSpeed = 1.0f;
    uint32_t randomSeed = 0;
    bool autoRandomSeed = true;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    // 1: particles are simulated in world space.
    int32_t moveWithTransform = 0;
    int32_t scalingMode = 1;
};

enum ParticleSystemPlayState : int32_t
{
    kParticleSystemStopped = 0,
    kParticleSystemPlaying = 1,
    kParticleSystemPaused = 2,
};

struct ParticleSystemState
{
    int32_t playState = kParticleSystemStopped;
    float playbackTime = 0.0f;
    bool stopping = false;
    bool proceduralSupported = false;
    uint8_t proceduralInvalidated = 0;
    bool culled = false;
    Vector3f emitterPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Matrix3x3f worldToParticle;
    Vector3f emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    float largestScriptSize = 0.0f;
    // In particle space; empty before the first UpdateBounds.
    MinMaxAABB bounds;
};

class ParticleSystem
{
public:
    ParticleSystemMainSettings main;
    ParticleSystemState state;
    // The renderer on the same game object; null without one.
    const ParticleRendererData* renderer = nullptr;
    // Gravity in world space, before the gravity modifier.
    Vector3f gravity = Vector3f(0.0f, -9.81f, 0.0f);
    // A script asked for per-axis sizes or rotations; UpdateOptionalArrays
    // then keeps them on.
    bool uses3DSizeFromScript = false;
    bool uses3DRotationFromScript = false;
    // Index in the manager's list; negative when not listed.
    int32_t managerIndex = -1;

    ParticleSystem();
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    ParticleArrays& GetParticles() { return *m_Particles; }
    const ParticleArrays& GetParticles() const { return *m_Particles; }
    ParticleSystemModules& GetModules();
    const ParticleSystemModules& GetModules() const;

    // Allocates the optional groups the modules and the renderer need, and
    // turns 3D sizes and rotations off again when nothing needs them.
    static void UpdateOptionalArrays(ParticleSystem& system);
    // Makes room for up to `requested` new particles under the maximum: cuts
    // `requested` to the room left, grows the arrays to round4(round4(count)
    // + requested) and returns the index where the new particles begin;
    // `first` is the old count.
    static uint32_t ReserveNewParticles(ParticleSystem& system, ParticleArrays& particles, uint32_t& requested,
                                        uint32_t& first);
    // Joins the manager's list and reserves the estimated capacity; nothing
    // when already listed.
    static void AddToManager(ParticleSystem& system);
    static void RemoveFromManager(ParticleSystem& system);
    // Particles alive at once from rates and bursts; negative rate ranges
    // give a negative estimate.
    static int32_t EstimateMaxParticles(const ParticleSystem& system);
    // Longest chain of sub-emitter lifetimes after `base`; a system already on
    // the chain is skipped.
    static float GetMaxSubEmitterLifetime(const ParticleSystem& system, float base);

    // One step from `first`: ages (clamped just above 100), moves, removes
    // dead particles and turns rotations. `budget`, when given, counts the
    // removals it still allows and stops at 0.
    static void IntegrateParticles(ParticleSystem& system, ParticleArrays& particles, uint32_t first, const Lanes4& dt,
                                   uint32_t* budget);
    // Removes every dead particle from `first`, keeping those whose trail
    // still exists with `keepForTrails`; resizes the arrays to `count`.
    static void KillDeadParticles(uint32_t& count, bool keepForTrails, ParticleSystem& system,
                                  ParticleArrays& particles, uint32_t first, uint32_t* budget);
    // The same scan without trails and budget.
    static void KillDeadParticlesSimple(uint32_t& count, ParticleSystem& system, ParticleArrays& particles,
                                        uint32_t first);
    // Moves the last particle into `index` and decrements `count`.
    static void KillParticle(ParticleSystem& system, ParticleArrays& particles, uint32_t index, uint32_t& count);

    // Pads the arrays to a multiple of 4 and recomputes state.bounds,
    // predicted from the settings in closed form, else measured.
    static void UpdateBounds(const ParticleSystem& system, ParticleArrays& particles, ParticleSystemState& state);

private:
    ParticleArrays* m_Particles;
};

// The active systems, in the order they joined (main thread).
dynamic_array<ParticleSystem*>& GetParticleSystemManagerList();
