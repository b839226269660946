#pragma once

// ParticleSystem: the component (persistent id 198) of one particle effect:
// its main settings, run-time state, the reference-counted particle arrays
// (which own the modules record), the renderer settings on the same game
// object and its place in the manager's list of active systems; its stored
// form, its playback (play, stop, pause, clear and the state queries, with
// visibility culling) and its update, which cuts a frame into steps, runs
// the modules in their fixed order, integrates and emits. The manager
// (ParticleSystemManager.h) schedules one update job per system and frame.
//
// Ownership: the system holds the first reference on its ParticleArrays and
// drops it when destroyed (after completing a pending update job); a
// geometry job's reference keeps the arrays and the modules alive after
// that.
//
// Threading: playback, the stored form and every setter run on the main
// thread; the update runs in the system's update job (or on the calling
// thread through Update), and main-thread readers of its results complete
// that job first (SyncJobs). The manager's list belongs to the main thread.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/Particles/Lanes4.h"
#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModules.h"

class ParticleArrays;
class ParticleSystem;
struct ManagedParticle;

// A collision event as scripts receive it (40 bytes).
struct ParticleCollisionEventRecord
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceID;
};
static_assert(sizeof(ParticleCollisionEventRecord) == 40, "the script record's size");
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
    // 0 local, 1 world, 2 custom; other values behave as local.
    int32_t moveWithTransform = 0;
    // 0 hierarchy, 1 local, 2 shape; other values behave as shape.
    int32_t scalingMode = 1;
    // Instance identifier of the custom space's Transform; 0 is none.
    int32_t moveWithCustomTransform = 0;

    ParticleSystemMainSettings() { SetConstantCurve(startDelay, 0.0f); }
    // The rule every read applies (script setters bypass it): duration in
    // [0.1, 100000], start delay not negative, speed in [0, 100], no prewarm
    // without looping, no start delay with prewarm.
    void CheckConsistency();
};

enum ParticleSystemPlayState : int32_t
{
    kParticleSystemStopped = 0,
    kParticleSystemPlaying = 1,
    kParticleSystemPaused = 2,
};

enum ParticleSystemSimulationSpace : int32_t
{
    kParticleSystemSimulationSpaceLocal = 0,
    kParticleSystemSimulationSpaceWorld = 1,
    kParticleSystemSimulationSpaceCustom = 2,
};

struct ParticleSystemState
{
    // Scaled time not yet simulated.
    float pendingTime = 0.0f;
    float startDelayLeft = 0.0f;
    int32_t playState = kParticleSystemStopped;
    // The next play restarts the cycle.
    bool needsRestart = true;
    bool stopEmitting = false;
    int32_t raycastBudget4 = 0;
    int32_t raycastStart = 0;
    bool isSubEmitter = false;
    bool canCull = true;
    // Particles or start values came from scripts: no culling till a restart.
    bool scriptWritten = false;
    bool spaceChanged = false;
    bool proceduralSupported = false;
    uint8_t proceduralInvalidated = 0;
    bool culled = false;
    bool firstUpdate = true;
    double cullTime = 0.0;
    double stopTime = 0.0;
    int32_t loopCount = 0;
    Matrix4x4f simulationToWorld;
    Matrix4x4f emitterToSimulation;
    Matrix4x4f worldToSimulation;
    Vector3f emitterPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f previousEmitterPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    bool hasRigidbodyVelocity = false;
    Vector3f rigidbodyPreviousPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f rigidbodyPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f rigidbodyVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    // The largest size component written from scripts.
    float largestScriptSize = 0.0f;
    // Playback time within the current cycle.
    float time = 0.0f;
    EmissionState emissionState;
    // In particle space; empty before the first UpdateBounds.
    MinMaxAABB bounds;
    // The emitting steps of a procedural update, cleared at every restart.
    dynamic_array<EmissionBatch> emissionBatches{kMemParticles};
};

// Update flags.
enum : uint32_t
{
    kParticleUpdateFixedTimeStep = 1u << 0,
    kParticleUpdateProcedural = 1u << 1,
};

// Simulate flags: the update's fixed-time-step bit and a restart.
enum : uint32_t
{
    kParticleSimulateFixedTimeStep = kParticleUpdateFixedTimeStep,
    kParticleSimulateRestart = 1u << 1,
};

// A script's emission with explicit values: the particle record and, per
// field, whether the script gave it (ScriptEmitField order), then whether
// the shape places a given position. As scripts lay it out: 130 bytes.
struct ScriptEmitParams
{
    ManagedParticle particle;
    uint8_t set[kScriptEmitFieldCount];
    uint8_t applyShapeToPosition;
};
static_assert(sizeof(ManagedParticle) + kScriptEmitFieldCount + 1 == 130, "the emit record is 120 + 10 bytes");

// One sub-emitter target as an update sees it. Only birth entries carry
// the first three values.
struct SubEmitterEntry
{
    float startLifetime = 0.0f;
    float startDelay = 0.0f;
    // The target's duration; the largest float when it loops.
    float duration = 0.0f;
    uint32_t properties = 0;
    ParticleSystem* system = nullptr;
};

// What one update job reads besides its system: the time manager's values,
// captured on the main thread when the job is made.
struct ParticleSystemJobData
{
    ParticleSystem* system = nullptr;
    double now = 0.0;
    float maximumParticleDeltaTime = 0.03f;
    float fixedDeltaTime = 0.02f;
    // The wind zones of this frame while the external forces module is on;
    // taken on the main thread, freed by the update job.
    ParticleWindData wind;
    // The collision module's planes of this step (PrepareUpdate fills them,
    // FreePlanes empties them).
    dynamic_array<ParticleCollisionPlane> collisionPlanes{kMemParticles};
    // This update's sub-emitter targets (BuildSubEmitterTables): the birth
    // entries, then collision, then death; empty without the module or for
    // a record made for one spawn.
    dynamic_array<SubEmitterEntry> subEmitters{kMemTempJobAlloc};
    int32_t subEmitterCounts[kParticleSubEmitterTypeCount] = {};

    // The first entry of a group (ParticleSystemSubEmitterType).
    const SubEmitterEntry* SubEmittersOf(int32_t type) const
    {
        int32_t offset = 0;
        for (int32_t t = 0; t < type; ++t)
            offset += subEmitterCounts[t];
        return subEmitters.data() + offset;
    }

    // From the time manager when there is one, else the defaults above;
    // with the wind snapshot.
    static ParticleSystemJobData ForSystem(ParticleSystem& system);
    // The main thread's share of the modules' per-frame data (the wind
    // snapshot), for a job made by hand.
    void PrepareModules();
};

// Makes `job` the system's active job for its lifetime.
struct ParticleActiveJobScope
{
    ParticleActiveJobScope(ParticleSystem& system, ParticleSystemJobData* job);
    ~ParticleActiveJobScope();
    ParticleActiveJobScope(const ParticleActiveJobScope&) = delete;
    ParticleActiveJobScope& operator=(const ParticleActiveJobScope&) = delete;

    ParticleSystem& system;
    ParticleSystemJobData* previous;
};

// One spawn of a sub-emitter target, built from a parent particle: its
// world position and velocity, what the target's new particles inherit
// (colour as RGBA bytes, size, rotation, axis of rotation), how many
// particles and how many of them spread over the step, the entry's index in
// its group, the emission window (t1, dt), the parent's backlog at the
// event, and the emission state the target's counts draw from.
struct SubEmitterSpawn
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f);
    uint32_t colour = 0xFFFFFFFFu;
    Vector3f size = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f rotation = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f axisOfRotation = Vector3f(0.0f, 0.0f, 0.0f);
    int32_t count = 0;
    int32_t spreadCount = 0;
    int32_t entryIndex = 0;
    float t1 = 0.0f;
    float dt = 0.0f;
    float parentPendingTime = 0.0f;
    EmissionState* emission = nullptr;
};

class ParticleSystem : public Component
{
public:
    DECLARE_OBJECT_SERIALIZE()

    ParticleSystem(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    ORVEX_DECLARE_CLASS(ParticleSystem, Component)

    // The stored form's former field names; the transform-change handler.
    static void InitializeClass();
    static void PostInitializeClass();
    // The Transform moved (`mask`, the change bits): after a parent change
    // the top system re-applies its playOnAwake below it, and the
    // renderer's bounds move with the object without simulating.
    void OnTransformChanged(int32_t mask);

    // Awake mode 16 and 0, and a missing or inactive game object, do
    // nothing; otherwise the modules awake, the transform information is
    // taken, playOnAwake plays, and a system with particles or playing joins
    // the manager.
    void AwakeAfterLoad(int32_t awakeMode) override;
    // Main settings and modules to their defaults, a new seed from the
    // manager's generator, and a ParticleSystemRenderer on the game object.
    void Reset() override;
    // Stops and clears the system and leaves the manager.
    void Deactivate(int32_t deactivationMode) override;
    // Whether the game object exists and is active in the hierarchy.
    bool IsActiveInHierarchy() const;
    // From the top system of the hierarchy above this one, playOnAwake on
    // it and every system below it.
    void SetPlayOnAwakeInHierarchy(bool value);
    // Visibility culling: an invisible system that may be culled pauses and
    // leaves the manager; on becoming visible it is fast-forwarded, or
    // stopped when the clock says it has finished.
    void OnBecameInvisible();
    void OnBecameVisible();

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
    // The collision raycast budget's record: the quality last seen, the
    // frames between world queries at low quality and till the next one, and
    // this frame's budget.
    int32_t collisionQualitySeen = 0;
    int32_t collisionFrameInterval = 0;
    int32_t collisionCountdown = 0;
    int32_t raycastBudget = 0;
    // An update job was scheduled and not yet synchronised; its fence.
    bool jobPending = false;
    JobFence updateFence;
    // The manager's walk of the sub-emitter graph this frame (0 unseen,
    // 1 on the current path, 2 done) and whether a cycle through this system
    // was reported already.
    uint8_t scheduleMark = 0;
    bool cycleReported = false;
    // The job data of the update running on this system (its own, or the
    // record of a spawn into it), read by the death hook; null between
    // updates.
    ParticleSystemJobData* activeJob = nullptr;

    // Playback. Times ("now") are the time manager's game time.
    void Play(bool withPrewarm = true);
    void Stop(bool keepParticles);
    void Pause();
    // No particles, no pending times.
    void Clear();
    bool IsPlaying() const;
    bool IsEmitting() const;
    bool IsStopped() const;
    bool IsPaused() const { return state.playState == kParticleSystemPaused; }
    bool IsAlive() const;
    // Whether the settings allow pausing while invisible.
    bool ComputeCanCull() const;
    // Reseeds the emission state and the modules' random streams from
    // randomSeed.
    void ReseedModules();

    // The emitter's matrices for this frame (simulation to world, and the
    // emitter in simulation space, the same outside a custom space): the
    // last position becomes the previous one; new particles and the space
    // conversions use them.
    void ApplyTransformInfo(const Matrix4x4f& simulationToWorld, const Matrix4x4f& emitterToSimulation);
    void ApplyTransformInfo(const Matrix4x4f& localToWorld) { ApplyTransformInfo(localToWorld, localToWorld); }
    // ApplyTransformInfo from the Transform (UpdateTransformInfo).
    void RefreshTransformInfo();
    // World to the space new particles are placed from: the inverse of the
    // emitter matrix the shape applies followed by the simulation space's
    // way to the world. A skinned shape source deforms into it, as the
    // other mesh sources give mesh-local positions.
    Matrix4x4f GetWorldToEmitter() const;
    // The transform information and the renderer's bounds, without
    // simulating.
    void SetRendererBounds();
    // Completes the pending update job (and its end of update when the
    // frame's time advances), then, when asked, the renderers' jobs.
    void SyncJobs(bool waitRendererJobs);
    // On the main thread after an update: events, the renderer's world
    // bounds, the space change.
    void EndUpdate();

    // Collision and trigger events for scripts, on the main thread after the
    // update. One "OnParticleCollision" pair (to this game object with the
    // other one, and back) per run of events with one colliding component.
    void SendCollisionMessages();
    // "OnParticleTrigger" to the game object; ages are then limited to just
    // past 100.
    void SendTriggerMessage();
    int32_t GetCollisionEventCount() const;
    // The events whose colliding component belongs to the game object, in
    // order and over all its colliders, up to `capacity`; the number copied.
    int32_t GetCollisionEvents(int32_t gameObjectInstanceID, ParticleCollisionEventRecord* out,
                               int32_t capacity) const;
    // The particles of a trigger list (ParticleSystemTriggerEventType) whose
    // action is callback; 0 for other actions and types.
    int32_t GetTriggerParticleCount(int32_t type) const;
    int32_t GetTriggerParticles(int32_t type, ManagedParticle* out, int32_t capacity) const;
    // Writes particles back at the list's indices from `offset`; a position
    // outside the list (negative too) logs "Assigning trigger particles to
    // the wrong event type!" once and ends the call. False then.
    bool SetTriggerParticles(int32_t type, const ManagedParticle* records, int32_t offset, int32_t count);
    // The light culling's extra-light callback (job data, culling results,
    // pass values): every visible particle renderer whose system has the
    // lights module on adds that module's instances of the pass's light
    // type. Main thread, after the particle jobs finished.
    static void CullLights(void* jobData, void* results, void* passValues);
    // The emitter's matrices from its Transform by scalingMode and the
    // simulation space (an unresolvable custom Transform keeps the emitter's
    // own space).
    void UpdateTransformInfo(Matrix4x4f& simulationToWorld, Matrix4x4f& emitterToSimulation, Vector3f& shapeScale,
                             Vector3f& emitterScale) const;
    // The rigid-body velocity the emitter inherits in world space (none
    // until the physics query modules answer).
    void UpdateRigidbodyVelocity();
    // One frame of `dt` seconds, on the calling thread.
    void Update(float dt, uint32_t flags = 0);

    // Script-driven simulation, on the main thread after SyncJobs. Simulate
    // advances by `t` (a restart first prewarms to the part of `t` still
    // alive) and leaves the system paused outside the manager; Prewarm
    // answers false when nothing would be alive or the cycle is too long
    // for float steps (logged), else the time to simulate, with the playback
    // time and the emission state replayed to the start; UpdateNow is one
    // synchronous frame with its end of update.
    void Simulate(float t, uint32_t flags);
    bool Prewarm(float& simulateTime, float t);
    void UpdateNow(float t, uint32_t flags);
    // Scripts' emission: `count` particles at once from the emitter (none
    // for count <= 0); copies of a record whose unset fields the initial
    // module fills; one record as given. A system that is not playing plays
    // without emitting of its own and stops when they have died.
    void Emit(int32_t count);
    void EmitWithParams(const ScriptEmitParams& params, int32_t count);
    void EmitOld(const ManagedParticle& record);
    // Replaces the particles with `count` records (dead ones removed at once,
    // without sub-emitters); reads min(capacity, count) from index 0.
    void SetParticles(const ManagedParticle* records, uint32_t count);
    uint32_t GetScriptParticles(ManagedParticle* records, uint32_t capacity);
    // Custom data stream 0 or 1 (the caller checks it): min(n, particle
    // count) values written or read from index 0; the stream is enabled.
    void SetCustomParticleData(const Vector4f* values, uint32_t n, int stream);
    uint32_t GetCustomParticleData(Vector4f* values, uint32_t n, int stream);

    // Procedural updates: a step's emission recorded (cut so the batches
    // hold at most maxNumParticles), and after the steps every batch's
    // particles regenerated in closed form.
    static void RecordEmissionBatch(ParticleSystem& system, uint32_t count, uint32_t spreadCount, float stepTime);
    static void GenerateProceduralParticles(ParticleSystem& system, ParticleArrays& particles);

    // The frame update: time steps, module pass, integration, emission.
    static void UpdateJob(ParticleSystemJobData& job, float dt, uint32_t flags, int32_t raycastBudget);
    static void StepLoop(ParticleSystemJobData& job, ParticleArrays& particles, float step, uint32_t flags);
    // The per-step module pass over [first, end) with per-lane steps.
    static void UpdateModules(ParticleSystemJobData& job, ParticleArrays& particles, uint32_t first, uint32_t end,
                              const Lanes4& dt, bool fullStep);
    static void UpdateModulesAfterIntegration(ParticleSystemJobData& job, ParticleArrays& particles, uint32_t first,
                                              const Lanes4& dt);
    // Emits `count` particles (cut to the maximum) for the window t0..t1
    // of a step of `dt`; the first `spreadCount` are spread over the step.
    static void EmitParticles(ParticleSystemJobData& job, ParticleArrays& particles, float t0, float t1, float dt,
                              uint32_t spreadCount, uint32_t count, float remainingSteps);
    static void StartParticles(ParticleSystemJobData& job, EmissionState& emissionState, bool inheritVelocity,
                               const Vector3f& emitterVelocity, const Matrix4x4f& matrix, ParticleArrays& particles,
                               uint32_t first, float dt, float t1, uint32_t spreadCount, float remainingSteps,
                               uint32_t& count, bool writeAxis);
    static void ApplyInitialVelocity(ParticleSystem& system, ParticleArrays& particles, uint32_t first,
                                     const Vector3f& emitterVelocity, float normalizedTime, bool applyStartSpeed,
                                     bool inherit);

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
    // Longest chain of sub-emitter lifetimes after `base` (0 without
    // targets); each system is walked once, and a system already on the
    // chain ends it.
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
    // Runs the death sub-emitters of the active job for the particle, then
    // moves the last particle into `index` and decrements `count`.
    static void KillParticle(ParticleSystem& system, ParticleArrays& particles, uint32_t index, uint32_t& count);

    // Sub-emitters. On the main thread before the update job: the job's
    // tables from the module's live set (a target that is the system itself
    // or was scheduled before it this frame is left out, since its storage
    // would be written while read), with the birth entries' start delay,
    // duration and start lifetime, each target marked as a sub-emitter that
    // never emits on its own, and the birth accumulators of the system's
    // particles allocated.
    static void BuildSubEmitterTables(ParticleSystemJobData& job, ParticleSystem& system);
    // Birth spawns of particles [first, end) over their lanes' steps.
    static void EmitBirthSubEmitters(ParticleSystemJobData& job, ParticleArrays& particles, uint32_t first,
                                     uint32_t end, const Lanes4& dt);
    // The spawn of the entryIndex-th entry of group `type` for one parent
    // particle (collision and death: a count from the target's first
    // burst; birth: the target's rates over [max(t1 - dt, 0), t1] of a
    // cycle of `cycleLength`).
    static void EmitSubEmitterParticles(EmissionState& emission, const SubEmitterEntry& entry,
                                        ParticleSystemJobData& job, ParticleArrays& particles, int32_t type,
                                        int32_t entryIndex, uint32_t particleIndex, float t1, float dt,
                                        float cycleLength);
    // Starts the spawn's particles in the target's storage along the
    // spawn's velocity, advances them through the parent's backlog and packs
    // them after the target's old particles. Nothing for a count of 0 or a
    // target whose start lifetime the backlog already exceeds.
    static void EmitIntoSubEmitter(ParticleSystem& target, const SubEmitterSpawn& spawn);
    // The collision or death spawns of every entry of that group of the
    // active job for one particle, from one generator seeded from the
    // emission generator's first word; nothing outside an update.
    static void EmitEventSubEmitters(ParticleSystem& system, ParticleArrays& particles, int32_t type,
                                     uint32_t particleIndex);

    // Pads the arrays to a multiple of 4 and recomputes state.bounds,
    // predicted from the settings in closed form, else measured.
    static void UpdateBounds(const ParticleSystem& system, ParticleArrays& particles, ParticleSystemState& state);

private:
    ParticleArrays* m_Particles;
};

// The manager's generator behind automatic random seeds: seeded from the
// calendar time, or by tests and reference runs through the seeding hook.
void SeedParticleSystemManagerRandom(uint32_t seed);
uint32_t NextParticleSystemManagerSeed();

// CullLights in the light culling's extra-light list: registered once, by
// the first end of update with the lights module on; removed at the
// module's clean-up.
void RegisterParticleLightCulling();
void UnregisterParticleLightCulling();

// The active systems, in the order they joined (main thread).
dynamic_array<ParticleSystem*>& GetParticleSystemManagerList();
