// A particle system's frame update (ParticleSystem.h): the frame's scaled
// time cut into steps, per step the module pass in its fixed order,
// integration and emission, and the start of new particles, each advanced by
// the share of the step it has already lived. Runs in the system's update
// job (or on the main thread for a synchronous update) and writes only its
// own system's records.

#include <cmath>
#include <limits>

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/ParticleSystemSupport.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
// Mixed with each particle's stored seed in ParticleRandom4. Speed and velocity inheritance use
// different keys, so one seed gives two separate draws, and changing a key changes what existing
// seeds produce.
constexpr uint32_t kStartSpeedKey = 0x96AA4DE3u;
constexpr uint32_t kInheritVelocityKey = 0x0033E627u;
// Serves twice: UpdateJob leaves early when the step is below it, and StepLoop falls back to the
// normal step when a backlog step would be below it.
constexpr float kSmallestStep = 0.00001f;
constexpr float kMaxSimulationSpeed = 100.0f;

// Despite its name, main.moveWithTransform holds a simulation space value here, not a yes or no.
bool IsWorldSpace(const ParticleSystem& system)
{
    return system.main.moveWithTransform == kParticleSystemSimulationSpaceWorld;
}

// Defined by exclusion: a stored value that is neither world nor custom counts as local.
bool IsLocalSpace(const ParticleSystem& system)
{
    return system.main.moveWithTransform != kParticleSystemSimulationSpaceWorld &&
           system.main.moveWithTransform != kParticleSystemSimulationSpaceCustom;
}

// The delay is the first draw of a generator freshly seeded with the system's seed, so the same
// seed gives the same delay. The curve is read at time 0, and since the four lanes hold equal
// inputs, lane 0 is the answer.
float StartDelayAtRestart(const ParticleSystem& system)
{
    Random random(system.main.randomSeed);
    const float r = random.GetFloat();
    return system.main.startDelay.Evaluate4(Lanes4(0.0f), Lanes4(r))[0];
}

// Ends a cycle that does not loop: no more emission, and a stop once the
// last particle has died (a procedural update's particles are its batches
// until it regenerates them).
void EndCycle(ParticleSystem& system, const ParticleSystemJobData& job, uint32_t flags)
{
    // StepLoop calls this in each step whose clock stands at the duration, so these assignments
    // repeat, and stopTime moves on, while particles are still alive. Nothing here may depend on
    // being run once.
    ParticleSystemState& state = system.state;
    state.needsRestart = true;
    state.stopEmitting = true;
    state.stopTime = job.now;
    if (system.GetParticles().GetCount() != 0)
        return;
    if ((flags & kParticleUpdateProcedural) && !state.emissionBatches.empty())
        return;
    // The bounds come last, so that they are computed from the emptied storage.
    system.Clear();
    state.playState = kParticleSystemStopped;
    ParticleSystem::UpdateBounds(system, system.GetParticles(), state);
}
} // namespace

ParticleSystemJobData ParticleSystemJobData::ForSystem(ParticleSystem& system)
{
    // Without a time manager the three time fields keep their defaults. The modules are prepared
    // last, because PrepareModules works through job.system.
    ParticleSystemJobData job;
    job.system = &system;
    if (const TimeManager* time = GetTimeManagerPtr())
    {
        job.now = time->GetCurTime();
        job.maximumParticleDeltaTime = time->GetMaximumParticleDeltaTime();
        job.fixedDeltaTime = time->GetFixedDeltaTime();
    }
    job.PrepareModules();
    return job;
}

void ParticleSystemJobData::PrepareModules()
{
    // The wind snapshot is taken only for systems that use external forces. UpdateJob releases it
    // when it returns, so a prepared job should go through UpdateJob.
    if (system->GetModules().externalForces.enabled)
    {
        ExternalForcesModule::BeginWindSnapshot(wind);
        ExternalForcesModule::SnapshotWindZones(wind);
    }
}

void ParticleSystem::ApplyTransformInfo(const Matrix4x4f& simulationToWorld, const Matrix4x4f& emitterToSimulation)
{
    // Must come before the new matrix is stored: the old matrix still holds the last position.
    // UpdateJob derives the emitter's velocity from the difference between previousEmitterPosition
    // and emitterPosition, so calling this twice in a frame with the same matrix makes that
    // difference zero.
    state.previousEmitterPosition = state.simulationToWorld.GetPosition();
    state.simulationToWorld = simulationToWorld;
    state.emitterToSimulation = emitterToSimulation;
    InvertMatrix3x4(state.simulationToWorld, state.worldToSimulation);
    state.emitterPosition = simulationToWorld.GetPosition();
}

void ParticleSystem::RefreshTransformInfo()
{
    // Works on copies, so that state keeps the old matrix until ApplyTransformInfo has taken the
    // previous position from it.
    Matrix4x4f simulationToWorld = state.simulationToWorld;
    Matrix4x4f emitterToSimulation = state.emitterToSimulation;
    UpdateTransformInfo(simulationToWorld, emitterToSimulation, state.shapeScale, state.emitterScale);
    ApplyTransformInfo(simulationToWorld, emitterToSimulation);
}

Matrix4x4f ParticleSystem::GetWorldToEmitter() const
{
    // Local space places by the identity into a space simulationToWorld
    // maps; world space places by emitterToSimulation straight into the
    // world; a custom space does both.
    Matrix4x4f emitterToWorld = state.simulationToWorld;
    // In the custom case a point passes through emitterToSimulation first and simulationToWorld
    // second; swapping the factors would give a different placement.
    if (IsWorldSpace(*this))
        emitterToWorld = state.emitterToSimulation;
    else if (!IsLocalSpace(*this))
        MultiplyMatrices3x4(state.simulationToWorld, state.emitterToSimulation, emitterToWorld);
    Matrix4x4f worldToEmitter;
    InvertMatrix3x4(emitterToWorld, worldToEmitter);
    return worldToEmitter;
}

void ParticleSystem::Update(float dt, uint32_t flags)
{
    // Synchronous path: builds the job, prepares the modules' inputs, runs the same UpdateJob a
    // scheduled update would use, then releases them. The preparation has to precede UpdateJob,
    // which reads the planes and sub-emitter tables from the job.
    ParticleSystemJobData job = ParticleSystemJobData::ForSystem(*this);
    ShapeModule& shape = GetModules().shape;
    if (shape.enabled)
    {
        const Matrix4x4f worldToEmitter = GetWorldToEmitter();
        shape.AcquireMeshData(*this, GetName(), &worldToEmitter);
    }
    CollisionModule& collision = GetModules().collision;
    if (collision.enabled)
        collision.PrepareUpdate(job);
    if (GetModules().lights.enabled)
        GetModules().lights.PrepareFrame();
    BuildSubEmitterTables(job, *this);
    // The raycast budget is 0 on this path. The mesh data and planes are given back only after the
    // whole update, since the shape and collision modules work during the steps.
    UpdateJob(job, dt, flags, 0);
    shape.ReleaseMeshData();
    CollisionModule::FreePlanes(job);
}

void ParticleSystem::UpdateJob(ParticleSystemJobData& job, float dt, uint32_t flags, int32_t raycastBudget)
{
    ParticleSystem& system = *job.system;
    ParticleSystemState& state = system.state;
    const ParticleSystemMainSettings& main = system.main;
    ParticleSystemModules& modules = system.GetModules();
    ParticleArrays& particles = system.GetParticles();

    // The wind snapshot lives to the end of this update, whichever way it
    // ends.
    struct WindRelease
    {
        // A reference into the caller's job, which therefore has to outlive this scope. The
        // destructor also covers the early return taken when the step is too small.
        ParticleWindData& wind;
        ~WindRelease() { ExternalForcesModule::FreeWindSnapshot(wind); }
    } windRelease{job.wind};
    // The death hook reads the job's tables while the update runs.
    ParticleActiveJobScope activeJob(system, &job);

    // Negative budgets become 0 before the cast, which would otherwise turn them into huge
    // unsigned values. The rest is rounded up to whole groups of four: 5 becomes 8.
    state.raycastBudget4 = int32_t(RoundUp4(uint32_t(raycastBudget > 0 ? raycastBudget : 0)));
    if (state.firstUpdate)
    {
        // With no earlier frame to compare against, the previous position is set to the current
        // one, so the first velocity does not contain a jump from a stale position.
        state.previousEmitterPosition = state.emitterPosition;
        // The start delay is drawn only for a system that begins at time 0 and has no cull time;
        // one that resumes partway keeps the delay it has.
        if (state.time == 0.0f && state.cullTime == 0.0)
            state.startDelayLeft = StartDelayAtRestart(system);
        state.firstUpdate = false;
    }
    const bool playing = state.playState == kParticleSystemPlaying;
    // The threshold guards the divisions by dt below. In a shorter frame, or while not playing,
    // the emitter keeps the velocity of an earlier update.
    if (playing && dt > 0.0001f)
    {
        // Outside world space the velocity is zero, which also switches off the shift along the
        // emitter's path in StartParticles. With a rigidbody, its velocity is corrected by the
        // emitter's movement relative to it: if the body goes from 0 to 1 and the emitter from 2
        // to 3.5 in 0.5 s, the extra 0.5 units add 1 unit per second.
        if (!IsWorldSpace(system))
            state.emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
        else if (state.hasRigidbodyVelocity)
            state.emitterVelocity =
                state.rigidbodyVelocity + ((state.rigidbodyPreviousPosition - state.previousEmitterPosition) -
                                           (state.rigidbodyPosition - state.emitterPosition)) *
                                              (1.0f / dt);
        else
            state.emitterVelocity = (state.emitterPosition - state.previousEmitterPosition) * (1.0f / dt);
    }
    // Events and trigger lists describe one update. They are emptied ahead of the early return
    // below, so an update that simulates nothing does not show the previous one's entries.
    particles.collisionEvents.clear();
    for (dynamic_array<uint32_t>& list : particles.triggerLists)
        list.clear();
    UpdateOptionalArrays(system);
    if (modules.collision.enabled)
        modules.collision.TransformPlanes(job);

    // Scripts and clips store the speed unchanged: read within the limits a
    // load keeps, so a huge speed cannot make a backlog the steps never
    // work off.
    const float speed = main.simulationSpeed > 0.0f ? std::fmin(main.simulationSpeed, kMaxSimulationSpeed) : 0.0f;
    // Simulated seconds of this frame. Without a fixed step they are cut into equal parts no
    // longer than the maximum: 0.05 s with a maximum of 0.03 s gives ceil(1.67) = 2 steps of 0.025
    // s. A maximum of 0 or less means no cutting.
    const float scaled = speed * dt;
    float step = scaled;
    if (flags & kParticleUpdateFixedTimeStep)
        step = job.fixedDeltaTime;
    else if (scaled > job.maximumParticleDeltaTime && job.maximumParticleDeltaTime > 0.0f)
        step = scaled / std::ceil(scaled / job.maximumParticleDeltaTime);
    // Written as a negated comparison so that a NaN step also returns. Nothing is added to the
    // backlog in that case, and the bounds stay as they were.
    if (!(step >= kSmallestStep))
        return;

    if (playing)
    {
        // Time left over from earlier updates is included. With a fixed step of 0.02 s and a frame
        // of 0.05 s, two steps run and about 0.01 s waits for the next update.
        state.pendingTime += scaled;
        // A NaN or infinite time from a script would stay in the backlog for
        // good: nothing of it is simulated.
        if (!(state.pendingTime >= 0.0f && state.pendingTime < std::numeric_limits<float>::infinity()))
            state.pendingTime = 0.0f;
        const EmissionModule& emission = modules.emission;
        if (!state.stopEmitting && emission.enabled && emission.rateOverDistance.scalar > 0.0f)
        {
            // Distance emission is done once for the frame, ahead of the steps, because it depends
            // on the emitter's movement over the whole frame. The end time wraps or clamps like
            // the clock: 4.9 s plus 0.2 s in a 5 s cycle gives 0.1 s when looping and 5 s
            // otherwise.
            float t1 = state.time + state.pendingTime;
            t1 = main.looping ? std::fmod(t1, main.lengthInSec) : std::fmin(t1, main.lengthInSec);
            const uint32_t n = emission.ComputeDistanceEmission(state.emissionState, state.emitterVelocity, t1, scaled,
                                                                main.lengthInSec);
            // Passing n as both counts spreads all of these particles over the frame's scaled
            // time, so none is treated as born at its end.
            EmitParticles(job, particles, state.time, t1, scaled, n, n, 0.0f);
        }
        StepLoop(job, particles, step, flags);
        if (flags & kParticleUpdateProcedural)
            GenerateProceduralParticles(system, particles);
    }
    // Reached also when the system is not playing, as long as the step was large enough.
    UpdateBounds(system, particles, state);
}

void ParticleSystem::StepLoop(ParticleSystemJobData& job, ParticleArrays& particles, float step, uint32_t flags)
{
    ParticleSystem& system = *job.system;
    ParticleSystemState& state = system.state;
    const ParticleSystemMainSettings& main = system.main;
    const EmissionModule& emission = system.GetModules().emission;
    // Read once before the loop: the clock stays at 0 during the start delay and moves on after
    // it, while this call still has to treat the system as starting.
    const bool atStart = state.time == 0.0f;
    float u = step;
    while (state.pendingTime >= u)
    {
        // The step grows with the backlog, to catch up in fewer and coarser steps. With 12 s
        // pending, a 0.02 s step and a 5 s duration, steps of 1 s run until 5 s are left, since an
        // already larger step is kept in the middle range; then 0.02 s steps follow. Starting with
        // 7 s pending, the coarse step is 0.2 s.
        const float previous = u;
        if (state.pendingTime > 10.0f)
            u = previous <= 1.0f ? std::fmin(main.lengthInSec, 1.0f) : previous;
        else if (state.pendingTime > 5.0f)
            u = previous <= 0.2f ? std::fmin(main.lengthInSec, 0.2f) : previous;
        else
            u = step;
        // A duration a script set to 0 or less (stored unchanged) would give
        // backlog steps that never consume the backlog.
        if (!(u >= kSmallestStep))
            u = step;
        // A backlog a step cannot shorten (infinite, or so large that taking
        // a step leaves it unchanged, as a script's Simulate can ask) would
        // never end: it is dropped.
        if (!(state.pendingTime - u < state.pendingTime))
        {
            state.pendingTime = 0.0f;
            break;
        }

        // Kept from before the clock moves, because emission needs both ends of the step. After a
        // wrap the end is smaller than the start: from 4.9 s, a 0.2 s step in a 5 s loop ends at
        // 0.1 s.
        const float t0 = state.time;
        // The clock stands still until the delay is exactly 0. A time equal to the duration is not
        // wrapped yet; that happens in the next step.
        if (state.startDelayLeft == 0.0f)
        {
            state.time += u;
            if (main.looping)
            {
                if (state.time > main.lengthInSec)
                {
                    ++state.loopCount;
                    state.time -= main.lengthInSec;
                }
            }
            else
                state.time = std::fmin(state.time, main.lengthInSec);
        }
        // Number of steps of this size still to come after the current one. pendingTime still
        // includes the current step here, hence the minus one: 0.06 s pending with 0.02 s steps
        // gives 2. StartParticles uses it to place new particles back along the emitter's path.
        const float remainingSteps = std::fmax(state.pendingTime / u - 1.0f, 0.0f);
        // Comes before emission, so stopEmitting already holds in the step that reaches the
        // duration.
        if (!main.looping && state.time >= main.lengthInSec)
            EndCycle(system, job, flags);

        // A procedural system has no stored particles to move per step; its batches just grow
        // older, and UpdateJob generates the particles from them after the loop.
        if (flags & kParticleUpdateProcedural)
            for (EmissionBatch& batch : state.emissionBatches)
                batch.elapsed += u;
        else
        {
            // Modules set the velocities first, integration then moves the particles, and the
            // second pass works on the moved positions. Particles emitted later in this step are
            // not touched here; StartParticles advances them by their own share.
            const Lanes4 dt(u);
            UpdateModules(job, particles, 0, particles.GetCount(), dt, true);
            IntegrateParticles(system, particles, 0, dt, nullptr);
            UpdateModulesAfterIntegration(job, particles, 0, dt);
        }

        if (!state.stopEmitting)
        {
            // The part of the step in which emission is allowed. With a delay of 0.03 s and steps
            // of 0.02 s, the first step leaves 0.01 s and emits nothing; the second overshoots by
            // 0.01 s, which becomes v. The delay is then clamped to exactly 0, as the clock's
            // equality test needs.
            float v = u;
            if (atStart && state.startDelayLeft > 0.0f)
            {
                state.startDelayLeft -= u;
                v = state.startDelayLeft < 0.0f ? -state.startDelayLeft : 0.0f;
                state.startDelayLeft = std::fmax(state.startDelayLeft, 0.0f);
            }
            if (v > 0.0f && emission.enabled)
            {
                uint32_t spreadCount = 0;
                const uint32_t count =
                    emission.ComputeTimeEmission(state.emissionState, spreadCount, t0, state.time, main.lengthInSec);
                // A procedural system only notes counts and the time v; otherwise real particles
                // start now.
                if (flags & kParticleUpdateProcedural)
                    RecordEmissionBatch(system, count, spreadCount, v);
                else
                    EmitParticles(job, particles, t0, state.time, v, spreadCount, count, remainingSteps);
            }
        }
        // Subtracted last, because remainingSteps above is computed with the current step still
        // included.
        state.pendingTime -= u;
        // Spherical wind zones test the particles' box: it follows them
        // from step to step.
        if (!(flags & kParticleUpdateProcedural) && u <= state.pendingTime &&
            system.GetModules().externalForces.enabled)
            UpdateBounds(system, particles, state);
    }
}

void ParticleSystem::UpdateModules(ParticleSystemJobData& job, ParticleArrays& particles, uint32_t first, uint32_t end,
                                   const Lanes4& dt, bool wholeStep)
{
    // The modules run in their fixed order.
    ParticleSystem& system = *job.system;
    // Serves two callers: StepLoop passes all old particles with the same dt in each lane, and
    // StartParticles passes one group of up to four new ones with a separate dt per lane.
    // wholeStep tells them apart, so that work due once per step is not repeated per group.
    ParticleSystemModules& modules = system.GetModules();
    const ParticleSystemMainSettings& main = system.main;
    const ParticleSystemState& state = system.state;
    // The shape's phases move once per step, not for each new group.
    if (wholeStep && modules.shape.enabled)
        modules.shape.AdvancePhases(main, system.state, dt[0]);
    if (first < end)
        modules.initial.Update(main, state, particles, first, end, dt,
                               modules.rotation.enabled || modules.rotationBySpeed.enabled);
    // Both rotation modules receive this same value, so they agree on how directions are
    // randomized.
    const float rotationDirection = modules.initial.randomizeRotationDirection;
    if (modules.rotation.enabled)
        modules.rotation.Update(main, state, particles, rotationDirection, first, end);
    if (modules.velocity.enabled)
        modules.velocity.Update(main, state, particles, first, end);
    if (modules.noise.enabled && first < end)
        modules.noise.Update(main, particles, first, end, state.time, dt[0], wholeStep);
    if (modules.inheritVelocity.enabled)
        modules.inheritVelocity.Update(main, state, particles, first, end);
    if (modules.force.enabled)
        modules.force.Update(main, state, particles, first, end, dt);
    if (modules.externalForces.enabled)
        modules.externalForces.Update(job.wind, main, state, particles, first, end, dt);
    // Placed after velocity, noise, inheritance and forces, so that what they contributed in this
    // step is already in when the clamp runs. Moving it earlier would let later forces escape it
    // until the next step.
    if (modules.clampVelocity.enabled)
        modules.clampVelocity.Update(main, state, particles, first, end, dt);
    if (modules.rotationBySpeed.enabled)
        modules.rotationBySpeed.Update(main, state, particles, rotationDirection, first, end);
    if (modules.customData.enabled)
        modules.customData.Update(particles, first, end);
}

void ParticleSystem::UpdateModulesAfterIntegration(ParticleSystemJobData& job, ParticleArrays& particles,
                                                   uint32_t first, const Lanes4& dt)
{
    // Sub-emitter births, collision, trigger and lights before the trails.
    if (job.subEmitterCounts[kParticleSubEmitterBirth] != 0)
        EmitBirthSubEmitters(job, particles, first, particles.GetCount(), dt);
    // Takes no end index, and neither does the trigger module: both are given just the first
    // particle of the range.
    CollisionModule& collision = job.system->GetModules().collision;
    if (collision.enabled)
        collision.Update(job, particles, first, dt[0]);
    const TriggerModule& trigger = job.system->GetModules().trigger;
    if (trigger.enabled)
        trigger.Update(job, particles, first, dt);
    ParticleSystem& system = *job.system;
    LightsModule& lights = system.GetModules().lights;
    if (lights.enabled)
        lights.Update(system.main, system.state, particles, system);
    TrailModule& trail = system.GetModules().trail;
    // Trails are extended from the moved positions, then their vertices counted. If the module has
    // been switched off while point storage remains, the trails are reset, so that old points do
    // not come back when it is enabled again.
    if (trail.enabled && particles.hasTrailData)
    {
        trail.Update(particles, first, dt[0], system.state.simulationToWorld, IsWorldSpace(system));
        trail.CountVertices(particles);
    }
    else if (particles.hasTrailData && particles.trailData.maxPoints != 0)
        particles.trailData.ResetAll();
}

void ParticleSystem::EmitParticles(ParticleSystemJobData& job, ParticleArrays& particles, float, float t1, float dt,
                                   uint32_t spreadCount, uint32_t count, float remainingSteps)
{
    if (count == 0)
        return;
    ParticleSystem& system = *job.system;
    // ReserveNewParticles may lower count and reports the previous particle count in oldCount.
    // When nothing could be reserved, that count is put back before returning.
    uint32_t oldCount = 0;
    const uint32_t start = ReserveNewParticles(system, particles, count, oldCount);
    if (count == 0)
    {
        particles.SetCount(oldCount);
        return;
    }
    // Has to be set before StartParticles: ApplyInitialVelocity takes its end from the particle
    // count, not from a parameter.
    particles.SetCount(start + count);
    const Matrix4x4f identity;
    const Matrix4x4f& matrix = IsLocalSpace(system) ? identity : system.state.emitterToSimulation;
    StartParticles(job, system.state.emissionState, IsWorldSpace(system), system.state.emitterVelocity, matrix,
                   particles, start, dt, t1, spreadCount, remainingSteps, count, true);
    // The new particles began at a multiple of 4: the last of them fill the
    // gap after the old ones.
    const uint32_t gap = start - oldCount;
    // Example: 6 old particles put the start at 8, and 5 new ones fill 8 to 12. The gap is 2, so
    // 12 is copied to 6 and 11 to 7, leaving 11 particles without a hole. If fewer particles than
    // the gap survived, all of them move. count may have shrunk in StartParticles.
    const uint32_t moved = gap < count ? gap : count;
    for (uint32_t j = 0; j < moved; ++j)
        particles.CopyParticle(start + count - 1 - j, oldCount + j);
    particles.SetCount(oldCount + count);
}

void ParticleSystem::StartParticles(ParticleSystemJobData& job, EmissionState& emissionState, bool inheritVelocity,
                                    const Vector3f& emitterVelocity, const Matrix4x4f& matrix,
                                    ParticleArrays& particles, uint32_t first, float dt, float t1, uint32_t spreadCount,
                                    float remainingSteps, uint32_t& count, bool writeAxis)
{
    ParticleSystem& system = *job.system;
    const ParticleSystemMainSettings& main = system.main;
    ParticleSystemModules& modules = system.GetModules();
    // Order matters: initial values first, then shape, then start speed, and only then the advance
    // by each particle's share of the step.
    modules.initial.StartRange(main, particles, matrix, first, t1);
    // The shape moves the new particles off the emitter origin and turns
    // their unit velocity before the start speed scales it.
    if (modules.shape.enabled)
        modules.shape.Emit(system.state, particles, emissionState, matrix, first, writeAxis, count);
    // Curves are read at the emission time as a fraction of the duration: 2.5 s in a 5 s cycle
    // gives 0.5.
    ApplyInitialVelocity(system, particles, first, emitterVelocity, t1 / main.lengthInSec, true, inheritVelocity);
    if (modules.lights.enabled)
        modules.lights.MarkNewParticles(particles, first, count, count);

    // Groups of four from first; the last group may be smaller, and lanes beyond it are not
    // written back.
    const uint32_t end = first + count;
    for (uint32_t base = first; base < end; base += 4)
    {
        const uint32_t lanes = end - base < 4 ? end - base : 4;
        Lanes4 fraction;
        Lanes4 laneDt;
        for (uint32_t k = 0; k < lanes; ++k)
        {
            const uint32_t n = base - first + k;
            float p = 0.0f;
            // The first spreadCount particles are placed evenly within the step; the others keep 0
            // and are born at its end. With offset 0.5 and spacing 0.25, the first two have lived
            // 0.125 and 0.375 of the step. The comparisons clamp to 0 to 1 and turn NaN into 0.
            if (n < spreadCount)
            {
                p = (float(n) + emissionState.offset) * emissionState.spacing;
                p = p > 0.0f ? (p < 1.0f ? p : 1.0f) : 0.0f;
            }
            fraction[k] = p;
            laneDt[k] = p * dt;
        }
        UpdateModules(job, particles, base, base + lanes, laneDt, false);
        for (uint32_t k = 0; k < lanes; ++k)
        {
            const uint32_t i = base + k;
            // Age is a percentage of the lifetime: 0.01 s of a 2 s life adds 0.5.
            particles.agePercent[i] += particles.invStartLifetime[i] * laneDt[k] * 100.0f;
            // Time between the particle's birth and the end of the frame's steps. The emitter
            // already stands at its final position, so the particle is moved back by the path
            // covered since: fraction 0.25 with 2 steps remaining of 0.02 s is 0.045 s, or 0.45
            // units at 10 units per second.
            const float back = (fraction[k] + remainingSteps) * dt;
            particles.position.x[i] +=
                laneDt[k] * (particles.velocity.x[i] + particles.animatedVelocity.x[i]) - emitterVelocity.x * back;
            particles.position.y[i] +=
                laneDt[k] * (particles.velocity.y[i] + particles.animatedVelocity.y[i]) - emitterVelocity.y * back;
            particles.position.z[i] +=
                laneDt[k] * (particles.velocity.z[i] + particles.animatedVelocity.z[i]) - emitterVelocity.z * back;
            if (particles.hasAngularVelocity)
            {
                particles.rotation.z[i] += particles.angularVelocity.z[i] * laneDt[k];
                if (particles.uses3DRotation)
                {
                    particles.rotation.x[i] += particles.angularVelocity.x[i] * laneDt[k];
                    particles.rotation.y[i] += particles.angularVelocity.y[i] * laneDt[k];
                }
            }
        }
        // Runs before the death check below, so even a particle that dies at birth emits for the
        // time it lived.
        if (job.subEmitterCounts[kParticleSubEmitterBirth] != 0)
            EmitBirthSubEmitters(job, particles, base, base + lanes, laneDt);
    }

    // Particles that lived less than their share of the step die at birth.
    uint32_t total = particles.GetCount();
    for (uint32_t i = first; i < total && i < first + count;)
    {
        // After a kill the index stays, so whatever particle now occupies the slot is checked too.
        // count drops with each death and reaches the caller by reference, which EmitParticles
        // needs for closing its gap.
        if (particles.agePercent[i] > 100.0f)
        {
            KillParticle(system, particles, i, total);
            --count;
        }
        else
            ++i;
    }
    particles.SetCount(total);
}

void ParticleSystem::ApplyInitialVelocity(ParticleSystem& system, ParticleArrays& particles, uint32_t first,
                                          const Vector3f& emitterVelocity, float normalizedTime, bool applyStartSpeed,
                                          bool inherit)
{
    const ParticleSystemModules& modules = system.GetModules();
    const uint32_t end = particles.GetCount();
    const Lanes4 t(normalizedTime);
    const InheritVelocityModule& inheritModule = modules.inheritVelocity;
    const int16_t inheritState = inheritModule.m_Curve.minMaxState;
    const bool inheritConstant = inheritState == kMinMaxCurveConstant || inheritState == kMinMaxCurveTwoConstants;
    // Inheriting at birth needs the caller's consent as well as the module's mode; EmitParticles
    // gives it only in world space.
    const bool inheritAtBirth = inherit && inheritModule.enabled && inheritModule.m_Mode == 0;
    for (uint32_t base = first; base < end; base += 4)
    {
        const uint32_t lanes = end - base < 4 ? end - base : 4;
        uint32_t seeds[4] = {};
        for (uint32_t k = 0; k < lanes; ++k)
            seeds[k] = particles.randomSeed[base + k];
        if (applyStartSpeed)
        {
            const Lanes4 speed = modules.initial.startSpeed.Evaluate4(t, ParticleRandom4(seeds, kStartSpeedKey));
            for (uint32_t k = 0; k < lanes; ++k)
            {
                particles.velocity.x[base + k] *= speed[k];
                particles.velocity.y[base + k] *= speed[k];
                particles.velocity.z[base + k] *= speed[k];
            }
        }
        if (!inheritAtBirth)
            continue;
        // A constant factor is settled at once: 4 units per second with a factor of 0.5 adds 2 to
        // the velocity. With a curve the velocity is left alone and the emitter's velocity at
        // birth is stored per particle, provided that array exists.
        if (inheritConstant)
        {
            const Lanes4 m = inheritModule.m_Curve.Evaluate4(t, ParticleRandom4(seeds, kInheritVelocityKey));
            for (uint32_t k = 0; k < lanes; ++k)
            {
                particles.velocity.x[base + k] += emitterVelocity.x * m[k];
                particles.velocity.y[base + k] += emitterVelocity.y * m[k];
                particles.velocity.z[base + k] += emitterVelocity.z * m[k];
            }
        }
        else if (particles.hasInitialVelocity)
            for (uint32_t k = 0; k < lanes; ++k)
            {
                particles.initialVelocity.x[base + k] = emitterVelocity.x;
                particles.initialVelocity.y[base + k] = emitterVelocity.y;
                particles.initialVelocity.z[base + k] = emitterVelocity.z;
            }
    }
}
