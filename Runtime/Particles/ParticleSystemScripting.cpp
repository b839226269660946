// A particle system driven by scripts (ParticleSystem.h): Simulate with its
// prewarm, the synchronous update, the three ways to emit, the particle and
// custom-data copies, and the procedural update that regenerates a system's
// particles in closed form from the emission batches of its steps. Main
// thread, after the system's pending job has completed; the procedural
// generation runs inside the update it belongs to.

#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/ParticleSystemSupport.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
// An age percent just beyond 100, so a particle given it is past the end of its life and not
// exactly at it.
constexpr float kDeadAge = 100.0001f;
constexpr char kPrecisionMessage[] =
    "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.";

float FixedDeltaTime()
{
    // Without a time manager the step falls back to 0.02 seconds, 50 steps a second.
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetFixedDeltaTime() : 0.02f;
}

bool IsLocalSpace(const ParticleSystem& system)
{
    return system.main.moveWithTransform != kParticleSystemSimulationSpaceWorld &&
           system.main.moveWithTransform != kParticleSystemSimulationSpaceCustom;
}

// Reseeds the system and every system its sub-emitters reach, each once.
void ReseedReachable(ParticleSystem& system, dynamic_array<ParticleSystem*>& visited)
{
    // This search ends the recursion. Sub-emitters may lead back to a system already seen, and a
    // loop of them would otherwise never return; for the same reason the system joins the list
    // before its sub-emitters are visited.
    for (ParticleSystem* seen : visited)
        if (seen == &system)
            return;
    visited.push_back(&system);
    system.ReseedModules();
    for (const SubEmitterData& entry : system.GetModules().sub.subEmitters)
        if (ParticleSystem* emitter = entry.GetEmitter())
            ReseedReachable(*emitter, visited);
}

// Stop(false) with the bounds of the now empty system.
void StopAndClear(ParticleSystem& system)
{
    system.Stop(false);
    ParticleSystem::UpdateBounds(system, system.GetParticles(), system.state);
}

// What a record asks of the optional streams (EmitWithParams, EmitOld,
// SetParticles).
struct RecordStreams
{
    bool angularVelocity = false;
    bool rotation3D = false;
    bool size3D = false;
    bool axis = false;

    // The flags are only turned on, so after several records they tell what at least one of them
    // needs.
    void Add(const ManagedParticle& p)
    {
        angularVelocity |= p.angularVelocity.x != 0.0f || p.angularVelocity.y != 0.0f || p.angularVelocity.z != 0.0f;
        // Turning about x or y needs the 3D streams even while the rotation itself is still zero;
        // z alone, as rotation or as angular velocity, does not.
        rotation3D |=
            p.rotation.x != 0.0f || p.rotation.y != 0.0f || p.angularVelocity.x != 0.0f || p.angularVelocity.y != 0.0f;
        // The same size on each axis, such as (2, 2, 2), needs no 3D size; (2, 2, 3) does.
        size3D |= p.startSize.x != p.startSize.y || p.startSize.y != p.startSize.z;
        axis |= p.axisOfRotation.x != 0.0f || p.axisOfRotation.y != 0.0f || p.axisOfRotation.z != 0.0f;
    }
};

// Switches streams on where they are missing and leaves the others as they are. SetParticles
// passes false for `withAngularAndAxis` because it enables those two itself, whatever its records
// hold.
void EnableRecordStreams(ParticleSystem& system, const RecordStreams& streams, bool withAngularAndAxis)
{
    ParticleArrays& particles = system.GetParticles();
    if (withAngularAndAxis && streams.angularVelocity && !particles.hasAngularVelocity)
        particles.EnableAngularVelocity();
    if (streams.rotation3D)
    {
        if (!particles.uses3DRotation)
            particles.Enable3DRotation();
        // Set even when the stream was already on, to record that a script needs it.
        system.uses3DRotationFromScript = true;
    }
    if (streams.size3D)
    {
        if (!particles.uses3DSize)
            particles.Enable3DSize();
        system.uses3DSizeFromScript = true;
    }
    if (withAngularAndAxis && streams.axis && !particles.hasAxisOfRotation)
        particles.EnableAxisOfRotation();
}

float LargestSize(const Vector3f& size)
{
    // fmax passes over a NaN operand, so one such component does not hide the others: (1, NaN, 3)
    // gives 3.
    return std::fmax(size.x, std::fmax(size.y, size.z));
}

// A record's remaining lifetime no longer than its start lifetime.
void LimitRemaining(ManagedParticle& record)
{
    // With 8 seconds remaining of a 5 second lifetime, the remaining time becomes 5; more time
    // left than the whole life would mean a negative age. A NaN fails the comparison and stays as
    // it is.
    if (record.remainingLifetime > record.startLifetime)
        record.remainingLifetime = record.startLifetime;
}

// A script's emission plays a system that is not playing, without emission
// of its own, and lists it.
void PlayForScriptEmission(ParticleSystem& system)
{
    // An inactive system is neither started nor listed, but the calling method still gives it the
    // particles.
    if (!system.IsActiveInHierarchy())
        return;
    // A system already playing keeps its own emission as it was; only one started here has it
    // stopped.
    if (system.state.playState != kParticleSystemPlaying)
    {
        system.state.playState = kParticleSystemPlaying;
        system.state.stopEmitting = true;
    }
    ParticleSystem::AddToManager(system);
}
} // namespace

void ParticleSystem::UpdateNow(float t, uint32_t flags)
{
    // The emitter's velocity is its move since the last update.
    state.previousEmitterPosition = state.emitterPosition;
    // The copy above must come first, because this refresh brings in the emitter's current
    // position. The other way round both positions would be equal and the emitter would seem to
    // stand still.
    RefreshTransformInfo();
    UpdateRigidbodyVelocity();
    Update(t, flags);
    EndUpdate();
}

// Moves the system by `t` and pauses it. Without the restart flag it updates from the current
// state. With the flag it is reseeded, emptied and played anew, and Prewarm chooses where in the
// cycle to begin and how long to simulate, so a large `t` on a system that does not loop costs no
// more than about one particle lifetime of simulation.
void ParticleSystem::Simulate(float t, uint32_t flags)
{
    const uint32_t fixed = flags & kParticleSimulateFixedTimeStep;
    if (!(flags & kParticleSimulateRestart))
    {
        state.playState = kParticleSystemPlaying;
        UpdateNow(t, fixed);
    }
    else
    {
        dynamic_array<ParticleSystem*> visited(kMemTempAlloc);
        ReseedReachable(*this, visited);
        StopAndClear(*this);
        Play(false);

        // For a looping system with a `t` other than 0 this stays 0: the prewarm brings the system
        // to time 0, and `t` then runs as a second, ordinary update below.
        float b = 0.0f;
        if (!main.looping || t == 0.0f)
        {
            b = t;
            if (state.time == 0.0f)
            {
                // The start delay is used up first. With a delay of 2, t = 3 leaves -1, so 1
                // second remains to simulate and the delay becomes 0; t = 1 leaves a delay of 1
                // and nothing to simulate.
                state.startDelayLeft -= t;
                b = state.startDelayLeft < 0.0f ? -state.startDelayLeft : 0.0f;
                state.startDelayLeft = std::fmax(state.startDelayLeft, 0.0f);
            }
        }
        float simulateTime = 0.0f;
        if (!Prewarm(simulateTime, b))
        {
            StopAndClear(*this);
            return;
        }
        // A system that may be culled needs no steps: its particles are
        // regenerated from the steps' emission in closed form.
        uint32_t prewarmFlags = fixed;
        // EmitWithParams, EmitOld and SetParticles set `scriptWritten`. Particles they wrote come
        // from no emission batch and could not be regenerated, so such a system takes the ordinary
        // steps.
        if (state.canCull && !state.scriptWritten)
            prewarmFlags |= kParticleUpdateProcedural;
        UpdateNow(simulateTime, prewarmFlags);
        if (main.looping && t != 0.0f)
            UpdateNow(t, fixed);
    }
    state.playState = kParticleSystemPaused;
    state.needsRestart = false;
    RemoveFromManager(*this);
}

// Finds the stretch to simulate for reaching time `t`. It covers the longest particle life, since
// anything emitted earlier is dead by then, and state.time is set to the cycle time where the
// stretch begins. False tells Simulate to leave the system stopped and empty.
bool ParticleSystem::Prewarm(float& simulateTime, float t)
{
    const float fixed = FixedDeltaTime();
    const ParticleSystemModules& modules = GetModules();
    const float length = main.lengthInSec;
    const float lifetime = CurveRange(modules.initial.startLifetime).y;
    // With a length of 5 and a lifetime of 3, the last of the system's own particles is gone after
    // 8 seconds.
    if (!main.looping && t > length + lifetime)
        return false;
    float subLifetime = 0.0f;
    if (modules.sub.enabled)
        subLifetime = GetMaxSubEmitterLifetime(*this, 0.0f);
    const float life = std::fmax(lifetime, subLifetime);

    // The part of `t` past the last whole step: about 0.01 for t = 0.05 and a step of 0.02. It
    // lengthens the simulated time and moves the start back by the same amount, so the two still
    // add up to `t`. Leaving it aside, t = 12 with a life of 5 starts at 7 and simulates 5
    // seconds.
    const float f = fixed > 0.0f ? std::fmod(t, fixed) : 0.0f;
    simulateTime = life + f;
    float start = t - life - f;
    // Without prewarm nothing exists before time 0, so the start is held at 0 and no more than `t`
    // is simulated.
    if (!main.prewarm)
    {
        start = std::fmax(start, 0.0f);
        simulateTime = std::fmin(t, simulateTime);
    }
    // A speed of 2 halves the time handed to the update. The floor keeps a speed of 0 or less from
    // giving an infinite or negative time.
    simulateTime /= std::fmax(main.simulationSpeed, 0.001f);
    // A NaN time from a script starts the cycle at its beginning (the update
    // drops the time itself).
    if (std::isnan(start))
        start = 0.0f;

    // Taken before the start is wrapped, so the replay below covers the real distance between the
    // start and time 0.
    const float window = std::fabs(start);
    const float sign = start < 0.0f ? -1.0f : 1.0f;
    // A duration set to 0 or less by a script (stored unchanged) has no
    // cycle to wrap into.
    const bool cycle = length > 0.0f;
    // A start before 0 moves up by whole cycles. With a length of 5 and a start of -7, ceil(1.4) =
    // 2 cycles add 10 and the cycle time is 3; 7 seconds later the time is 10, again the beginning
    // of a cycle.
    if (start < 0.0f && cycle)
        start += std::ceil(-start / length) * length;
    state.time = cycle ? std::fmod(start, length) : 0.0f;

    // The emission state replayed over the window before the start.
    EmissionState replay;
    replay.Reset(main.randomSeed);
    const float end = start + window;
    // If adding a step leaves the float unchanged, the loop below would never advance. From
    // 16777216 upwards neighbouring floats are at least 2 apart, so a step of 0.02 is lost. A step
    // that is 0, negative or NaN is turned away here too.
    if (start + fixed == start || end + fixed == end || !(fixed > 0.0f))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "%s", kPrecisionMessage);
        return false;
    }
    // The replay is run for the offset it carries from step to step. The counts it yields are
    // dropped, and the emitter is taken as standing still.
    if (modules.emission.enabled && cycle)
        for (float a = start; a < end; a += fixed)
        {
            const float t0 = std::fmod(a, length);
            const float t1 = std::fmod(a + fixed, length);
            modules.emission.ComputeDistanceEmission(replay, Vector3f(0.0f, 0.0f, 0.0f), t1, fixed, length);
            uint32_t rateCount = 0;
            modules.emission.ComputeTimeEmission(replay, rateCount, t0, t1, length);
        }
    // A start before time 0 was replayed forwards over the same length, so the rest of the
    // fraction is taken instead: an offset of 0.3 becomes 0.7.
    state.emissionState.offset = (sign > 0.0f ? replay.offset : 1.0f - replay.offset) + 0.0001f;
    return true;
}

// Emits at once with the emitter's transform as it is now, not as the last update left it. The
// fresh transform is put into the state for the emission, and the values saved beforehand are put
// back after it.
void ParticleSystem::Emit(int32_t count)
{
    if (count <= 0)
        return;
    PlayForScriptEmission(*this);
    ParticleArrays& particles = GetParticles();
    if (particles.GetCount() == 0)
        UpdateOptionalArrays(*this);

    // The next update measures the emitter's move from the position the last one stored, so a call
    // between two updates must not shift these values for good.
    const Matrix4x4f simulationToWorld = state.simulationToWorld;
    const Matrix4x4f worldToSimulation = state.worldToSimulation;
    const Vector3f shapeScale = state.shapeScale;
    const Vector3f emitterScale = state.emitterScale;
    const Vector3f previous = state.previousEmitterPosition;
    const Vector3f position = state.emitterPosition;
    Matrix4x4f freshToWorld = state.simulationToWorld;
    Matrix4x4f freshEmitter = state.emitterToSimulation;
    UpdateTransformInfo(freshToWorld, freshEmitter, state.shapeScale, state.emitterScale);
    state.simulationToWorld = freshToWorld;
    state.emitterToSimulation = freshEmitter;
    // Derived from the fresh matrix, so it has to follow the assignment above.
    InvertMatrix3x4(state.simulationToWorld, state.worldToSimulation);

    ParticleSystemJobData job;
    job.system = this;
    ShapeModule& shape = GetModules().shape;
    if (shape.enabled)
    {
        const Matrix4x4f worldToEmitter = GetWorldToEmitter();
        shape.AcquireMeshData(*this, GetName(), &worldToEmitter);
    }
    EmitParticles(job, particles, 0.0f, state.time, 0.0f, 0, uint32_t(count), 0.0f);
    // The mesh data is held only across the emission, which is why it is acquired just before and
    // given back here.
    shape.ReleaseMeshData();

    state.simulationToWorld = simulationToWorld;
    state.worldToSimulation = worldToSimulation;
    state.shapeScale = shapeScale;
    state.emitterScale = emitterScale;
    state.previousEmitterPosition = previous;
    state.emitterPosition = position;
}

void ParticleSystem::EmitWithParams(const ScriptEmitParams& params, int32_t count)
{
    // Set before the count is checked, so a call with nothing to emit marks the system too, and
    // Simulate then no longer takes its closed-form path.
    state.scriptWritten = true;
    if (count <= 0)
        return;
    PlayForScriptEmission(*this);
    ParticleArrays& particles = GetParticles();
    ParticleSystemModules& modules = GetModules();
    RecordStreams streams;
    streams.Add(params.particle);
    // Done before the reservation and the write, so the streams the record needs exist when it is
    // stored.
    EnableRecordStreams(*this, streams, true);

    // Goes in as the wish and comes back as the number that found room, possibly 0; `oldCount`
    // receives the count from before the reservation.
    uint32_t requested = uint32_t(count);
    uint32_t oldCount = 0;
    const uint32_t start = ReserveNewParticles(*this, particles, requested, oldCount);
    if (requested == 0)
    {
        particles.SetCount(oldCount);
        return;
    }
    // Five particles take eight records, as the new block is written in whole groups of 4.
    const uint32_t padded = RoundUp4(requested);
    dynamic_array<ManagedParticle> records(kMemTempAlloc);
    records.resize_uninitialized(padded);
    for (uint32_t i = 0; i < padded; ++i)
    {
        records[i] = params.particle;
        records[i].initialVelocity = state.emitterVelocity;
    }
    ScriptEmitParameters given;
    for (int i = 0; i < kScriptEmitFieldCount; ++i)
        given.set[i] = params.set[i] != 0;
    given.applyShape = params.applyShapeToPosition != 0;
    const Matrix4x4f identity;
    // In local space the particles live in the emitter's own space and need no transform;
    // otherwise the emitter's matrix takes them into simulation space.
    const Matrix4x4f& matrix = IsLocalSpace(*this) ? identity : state.emitterToSimulation;
    modules.initial.FillScriptParticles(main, particles, matrix, given, records.data(), requested);
    for (uint32_t i = 0; i < requested; ++i)
    {
        LimitRemaining(records[i]);
        state.largestScriptSize = std::fmax(state.largestScriptSize, LargestSize(records[i].startSize));
    }
    // The spare records of the last group hold a finished record instead of the unfilled template.
    // The count is cut back right after the write, so they do not become particles.
    for (uint32_t i = requested; i < padded; ++i)
        records[i] = records[0];

    particles.SetCount(start + padded);
    particles.WriteParticles(records.data(), padded, start);
    particles.SetCount(start + requested);
    // A position given by the script stands unless the script also asks for the shape.
    if (modules.shape.enabled && (!given.set[kScriptEmitPosition] || given.applyShape))
    {
        EmissionState zero;
        zero.Reset(main.randomSeed);
        modules.shape.Emit(state, particles, zero, matrix, start, !given.set[kScriptEmitAxisOfRotation], requested);
    }
    if (modules.trigger.enabled && particles.hasTriggerState)
        for (uint32_t i = start; i < start + requested; ++i)
            particles.triggerState[i] = 0;
    // The new particles start with zero custom data, whatever their places held before.
    for (int stream = 0; stream < ParticleArrays::kCustomDataStreams; ++stream)
        if (particles.hasCustomData[stream])
            for (dynamic_array<float>& component : particles.customData[stream])
                for (uint32_t i = start; i < start + requested; ++i)
                    component[i] = 0.0f;
    const float normalized = main.lengthInSec != 0.0f ? state.time / main.lengthInSec : 0.0f;
    ApplyInitialVelocity(*this, particles, start, state.emitterVelocity, normalized, !given.set[kScriptEmitVelocity],
                         main.moveWithTransform == kParticleSystemSimulationSpaceWorld);

    // The new particles began at a multiple of 4: the last of them fill the
    // gap after the old ones.
    const uint32_t gap = start - oldCount;
    // With 5 old and 6 new particles, the new ones lie at 8 to 13 and the gap is 3: 13, 12 and 11
    // move to 5, 6 and 7, and a count of 11 covers them all. With only 2 new ones, both move and
    // the rest of the gap lies beyond the count.
    const uint32_t moved = gap < requested ? gap : requested;
    for (uint32_t j = 0; j < moved; ++j)
        particles.CopyParticle(start + requested - 1 - j, oldCount + j);
    particles.SetCount(oldCount + requested);
    // A system that is not playing gets no update that would refresh its bounds.
    if (!IsPlaying())
        UpdateBounds(*this, particles, state);
}

void ParticleSystem::EmitOld(const ManagedParticle& given)
{
    state.scriptWritten = true;
    ManagedParticle record = given;
    LimitRemaining(record);
    state.largestScriptSize = std::fmax(state.largestScriptSize, LargestSize(record.startSize));
    // The negated comparison drops NaN as well as zero and less. The record's size has already
    // gone into the largest script size by then.
    if (!(record.remainingLifetime > 0.0f))
        return;
    PlayForScriptEmission(*this);
    RecordStreams streams;
    streams.Add(record);
    EnableRecordStreams(*this, streams, true);
    ParticleArrays& particles = GetParticles();
    uint32_t requested = 1;
    uint32_t oldCount = 0;
    const uint32_t start = ReserveNewParticles(*this, particles, requested, oldCount);
    if (requested == 0)
    {
        particles.SetCount(oldCount);
        return;
    }
    record.initialVelocity = state.emitterVelocity;
    // The record fills a whole group of 4, but the count below admits one. With 5 old particles it
    // is written at 8, copied down to 5, and the count becomes 6.
    ManagedParticle group[4] = {record, record, record, record};
    particles.SetCount(start + 4);
    particles.WriteParticles(group, 4, start);
    if (start != oldCount)
        particles.CopyParticle(start, oldCount);
    particles.SetCount(oldCount + 1);
    if (!IsPlaying())
        UpdateBounds(*this, particles, state);
}

// Replaces the system's particles with the given records. They are copied first, so limiting the
// remaining time does not change the caller's data, and then written from index 0; those with no
// life left are dropped.
void ParticleSystem::SetParticles(const ManagedParticle* given, uint32_t count)
{
    state.scriptWritten = true;
    ParticleArrays& particles = GetParticles();
    dynamic_array<ManagedParticle> records(kMemTempAlloc);
    records.resize_uninitialized(count);
    RecordStreams streams;
    for (uint32_t i = 0; i < count; ++i)
    {
        records[i] = given[i];
        LimitRemaining(records[i]);
        state.largestScriptSize = std::fmax(state.largestScriptSize, LargestSize(records[i].startSize));
        streams.Add(records[i]);
    }
    if (uses3DRotationFromScript)
        streams.rotation3D = false;
    if (uses3DSizeFromScript)
        streams.size3D = false;
    EnableRecordStreams(*this, streams, false);
    if (!particles.hasAxisOfRotation)
        particles.EnableAxisOfRotation();
    if (!particles.hasAngularVelocity)
        particles.EnableAngularVelocity();
    particles.SetExtraFloatStreams(ParticleArrays::kMaxAuxiliary);
    particles.Reserve(RoundUp32(count));
    particles.SetCount(count);
    if (count != 0)
        particles.WriteParticles(records.data(), count, 0);
    // Nothing left of its life reads as an age of exactly 100: such a
    // record is dead too.
    for (uint32_t i = 0; i < count; ++i)
        if (!(records[i].remainingLifetime > 0.0f))
            particles.agePercent[i] = kDeadAge;
    uint32_t alive = count;
    // The dead are found by their age, so the marking above must come first. `alive` comes back as
    // the number kept.
    KillDeadParticlesSimple(alive, *this, particles, 0);
    particles.SetCount(alive);
    UpdateBounds(*this, particles, state);
    // The renderer's world box follows the new particles.
    EndUpdate();
}

// Copies as many particles as fit and returns that number: 40 particles and a capacity of 100 give
// 40. It can change the system, since missing streams are switched on before reading.
uint32_t ParticleSystem::GetScriptParticles(ManagedParticle* records, uint32_t capacity)
{
    ParticleArrays& particles = GetParticles();
    if (!particles.hasAxisOfRotation)
        particles.EnableAxisOfRotation();
    if (particles.auxiliaryCount < ParticleArrays::kMaxAuxiliary)
        particles.SetExtraFloatStreams(ParticleArrays::kMaxAuxiliary);
    const uint32_t n = capacity < particles.GetCount() ? capacity : particles.GetCount();
    if (n != 0)
        particles.ReadParticles(records, n, 0);
    return n;
}

namespace
{
// The custom data stream enabled; how many of `n` values the particles
// take.
uint32_t CustomDataCount(ParticleArrays& particles, uint32_t n, int stream)
{
    // `stream` indexes the arrays directly, so it must lie from 0 to kCustomDataStreams - 1. The
    // getter comes through here too, so asking for a stream that was off switches it on.
    if (!particles.hasCustomData[stream])
        particles.EnableCustomData(stream);
    return n < particles.GetCount() ? n : particles.GetCount();
}
} // namespace

void ParticleSystem::SetCustomParticleData(const Vector4f* values, uint32_t n, int stream)
{
    ParticleArrays& particles = GetParticles();
    const uint32_t count = CustomDataCount(particles, n, stream);
    // Each component has its own array, so the copy runs component by component. Particles beyond
    // `n` keep their values, and values beyond the particle count are ignored.
    for (int c = 0; c < 4; ++c)
        for (uint32_t i = 0; i < count; ++i)
            particles.customData[stream][c][i] = values[i][c];
}

uint32_t ParticleSystem::GetCustomParticleData(Vector4f* values, uint32_t n, int stream)
{
    ParticleArrays& particles = GetParticles();
    const uint32_t count = CustomDataCount(particles, n, stream);
    for (int c = 0; c < 4; ++c)
        for (uint32_t i = 0; i < count; ++i)
            values[i][c] = particles.customData[stream][c][i];
    return count;
}

// Notes one step's emission, so that GenerateProceduralParticles can later rebuild its particles
// without stepping. The offset and spacing are taken from the emission state as it stands at the
// call.
void ParticleSystem::RecordEmissionBatch(ParticleSystem& system, uint32_t requested, uint32_t spreadCount,
                                         float stepTime)
{
    ParticleSystemState& state = system.state;
    // 64 bits wide, so that adding `requested` cannot wrap round before the comparison with the
    // limit.
    uint64_t sum = 0;
    for (const EmissionBatch& batch : state.emissionBatches)
        sum += batch.count;
    const int32_t maximum = system.GetModules().initial.maxNumParticles;
    const uint64_t limit = maximum > 0 ? uint64_t(maximum) : 0;
    // With a limit of 1000, 990 particles recorded and 30 requested, the total is 1000 and the
    // batch gets 10. A full limit or a request of 0 leaves the total no higher than the sum, and
    // no batch is added.
    const uint64_t total = sum + requested < limit ? sum + requested : limit;
    if (total <= sum)
        return;
    EmissionBatch batch;
    batch.emitTime = state.time;
    batch.elapsed = 0.0f;
    batch.offset = state.emissionState.offset;
    batch.spacing = state.emissionState.spacing * stepTime;
    batch.count = uint32_t(total - sum);
    batch.spreadCount = spreadCount < batch.count ? spreadCount : batch.count;
    state.emissionBatches.push_back(batch);
}

// Rebuilds the particles from the recorded batches: each batch is started at its present age, the
// shape places the particles, and speed, gravity and the enabled modules are applied in one go
// over each age.
void ParticleSystem::GenerateProceduralParticles(ParticleSystem& system, ParticleArrays& particles)
{
    ParticleSystemState& state = system.state;
    dynamic_array<EmissionBatch>& batches = state.emissionBatches;
    if (batches.empty())
        return;
    const ParticleSystemMainSettings& main = system.main;
    ParticleSystemModules& modules = system.GetModules();
    const Matrix4x4f identity;
    const Matrix4x4f& matrix =
        main.moveWithTransform == kParticleSystemSimulationSpaceWorld ? state.emitterToSimulation : identity;
    const Vector3f gravity = modules.initial.GetScaledGravity(main, state);

    uint32_t sum = 0;
    for (const EmissionBatch& batch : batches)
        sum += batch.count;
    // Sized for all batches in full, before it is known how many particles are still alive;
    // `count` gathers the number really started.
    particles.Reserve(RoundUp32(sum + 4));
    particles.SetCount(sum);
    uint32_t count = 0;
    dynamic_array<uint32_t> firsts(kMemTempAlloc);
    firsts.resize_uninitialized(batches.size() + 1);
    // The loop header does not advance `b`: after a removal, the batch moved into this place has
    // to be looked at next.
    for (uint32_t b = 0; b < batches.size();)
    {
        const uint32_t before = count;
        modules.initial.StartBatch(main, particles, matrix, state.emitterVelocity, batches[b], count);
        if (count == before)
        {
            // Every particle of the batch has died: the last batch moves
            // into its place.
            batches[b] = batches.back();
            batches.pop_back();
            continue;
        }
        // The regenerated particles draw their light marks as new ones do.
        if (modules.lights.enabled)
            modules.lights.MarkNewParticles(particles, before, count - before, batches[b].count);
        // firsts[b] to firsts[b + 1] is the range of batch b, and the extra entry set after the
        // loop closes the last range. Only kept batches write here, so the ranges match the
        // batches that remain.
        firsts[b] = before;
        ++b;
    }
    firsts[batches.size()] = count;
    particles.SetCount(count);
    if (modules.shape.enabled)
    {
        // A fresh state from the system's seed gives the shape the same starting point at each
        // regeneration.
        EmissionState zero;
        zero.Reset(main.randomSeed);
        modules.shape.Emit(state, particles, zero, matrix, 0, true, count);
    }

    // Start speed at each batch's time, then gravity over each particle's
    // age in closed form.
    constexpr uint32_t kStartSpeedKey = 0x96AA4DE3u;
    const float length = main.lengthInSec != 0.0f ? main.lengthInSec : 1.0f;
    for (uint32_t b = 0; b < batches.size(); ++b)
    {
        // The particles of a batch share one emit time, so one normalized time serves the whole
        // batch.
        const Lanes4 n(batches[b].emitTime / length);
        for (uint32_t base = firsts[b]; base < firsts[b + 1]; base += 4)
        {
            // A batch of 10 runs as 4, 4 and 2. Lanes past the end keep seed 0 and their speeds
            // are not used, so the next batch's particles stay untouched.
            const uint32_t lanes = firsts[b + 1] - base < 4 ? firsts[b + 1] - base : 4;
            uint32_t seeds[4] = {};
            for (uint32_t k = 0; k < lanes; ++k)
                seeds[k] = particles.randomSeed[base + k];
            const Lanes4 speed = modules.initial.startSpeed.Evaluate4(n, ParticleRandom4(seeds, kStartSpeedKey));
            for (uint32_t k = 0; k < lanes; ++k)
            {
                const uint32_t i = base + k;
                // The fraction of life passed, divided by the inverse lifetime, gives seconds: 40
                // percent of a 5 second life is 0.4 / 0.2 = 2. An inverse of 0 gives infinity or
                // NaN, which counts as age 0.
                const float age = particles.agePercent[i] * 0.01f / particles.invStartLifetime[i];
                const float a = std::isfinite(age) ? age : 0.0f;
                const Vector3f v(particles.velocity.x[i] * speed[k], particles.velocity.y[i] * speed[k],
                                 particles.velocity.z[i] * speed[k]);
                // At age 2 with a speed of 3 upwards and a gravity of -10, y changes by 6 - 20 =
                // -14 and the velocity becomes 3 - 20 = -17. The position uses the start velocity
                // `v`, before gravity is added to it.
                particles.position.x[i] += a * v.x + 0.5f * a * a * gravity.x;
                particles.position.y[i] += a * v.y + 0.5f * a * a * gravity.y;
                particles.position.z[i] += a * v.z + 0.5f * a * a * gravity.z;
                particles.velocity.x[i] = v.x + a * gravity.x;
                particles.velocity.y[i] = v.y + a * gravity.y;
                particles.velocity.z[i] = v.z + a * gravity.z;
            }
        }
    }
    // Must wait until the loop is done: removing particles moves others, and the ranges in
    // `firsts` would no longer match.
    KillDeadParticlesSimple(count, system, particles, 0);
    particles.SetCount(count);
    // The count is set before these three calls, since they take the arrays without a count of
    // their own.
    if (modules.rotation.enabled)
        modules.rotation.ApplyClosedForm(state, particles, modules.initial.randomizeRotationDirection);
    if (modules.velocity.enabled)
        modules.velocity.ApplyClosedForm(main, state, particles);
    if (modules.force.enabled)
        modules.force.ApplyClosedForm(main, state, particles);
}
