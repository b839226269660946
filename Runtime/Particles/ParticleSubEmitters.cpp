// Sub-emitter spawning (ParticleSystem.h): the per-update tables of a
// system's targets, built on the main thread, and the spawns its update job
// makes at a particle's birth (continuously while it lives), collision and
// death, written straight into the target's storage. The manager runs a
// target's job after every job that feeds it, so nothing else touches the
// target's particles meanwhile.

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Random.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/ParticleSystemSupport.h"
#include "Runtime/Particles/Rand4.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
// Speeds and steps at or below their limits count as none: no direction is derived and no backlog
// is stepped through. The axis limit is compared with a squared length.
constexpr float kSmallestSpawnSpeed = 0.00001f;
constexpr float kSmallestSpawnStep = 0.0001f;
constexpr float kSmallestAxis = 0.00001f;

// The field holds a simulation space value, not a yes or no, so it has to be compared with the
// world constant.
bool SimulatesInWorld(const ParticleSystem& system)
{
    return system.main.moveWithTransform == kParticleSystemSimulationSpaceWorld;
}

// The emission frame of a spawn: looking along the velocity (the identity
// when it is too short), at the spawn's position, in the target's
// simulation space and scaled by its emitter scale; the velocity turned into
// that space too.
Matrix4x4f SpawnFrame(const ParticleSystem& target, const SubEmitterSpawn& spawn, Vector3f& velocity)
{
    const float speed = Magnitude(spawn.velocity);
    // A spawn too slow to have a direction gets a zero vector, which avoids dividing by a speed
    // near zero.
    const Vector3f d = speed > kSmallestSpawnSpeed ? spawn.velocity / speed : Vector3f(0.0f, 0.0f, 0.0f);
    const float z = std::fabs(d.z);
    // The up vector leans on the z part of the direction: motion along z uses the y axis, motion
    // without a z part uses the z axis. Straight upward motion therefore gets z as its up vector
    // instead of one parallel to itself.
    const Vector3f up = Vector3f(0.0f, 1.0f, 0.0f) * z + Vector3f(0.0f, 0.0f, 1.0f) * (1.0f - z);
    Quaternionf rotation = Quaternionf::Identity();
    if (speed > kSmallestSpawnSpeed)
        LookRotationToQuaternion(d, up, rotation);
    Matrix4x4f frame;
    frame.SetTR(spawn.position, rotation);
    velocity = spawn.velocity;
    // The spawn arrives in world space, so a target that simulates elsewhere needs both the frame
    // and the velocity converted. The velocity is turned as a vector and takes no translation.
    if (!SimulatesInWorld(target))
    {
        Matrix4x4f simulation;
        MultiplyMatrices4x4(&target.state.worldToSimulation, &frame, &simulation);
        frame = simulation;
        velocity = target.state.worldToSimulation.MultiplyVector3(velocity);
    }
    // The scale is the right-hand factor, so it stretches shape offsets around the spawn point
    // without moving the point itself.
    Matrix4x4f scale;
    scale.SetScale(target.state.emitterScale);
    Matrix4x4f scaled;
    MultiplyMatrices4x4(&frame, &scale, &scaled);
    return scaled;
}

// The target's step for advancing through the parent's backlog, enlarged
// for long backlogs as the step loop does.
float SpawnStep(const ParticleSystem& target, float step, float pending)
{
    // A backlog of 12 seconds with a step of 0.02 takes steps of 1 second, 12 instead of 600. A
    // target shorter than a second limits the step to its length, and a step already above 1 is
    // kept.
    if (pending > 10.0f)
        return step <= 1.0f ? std::fmin(target.main.lengthInSec, 1.0f) : step;
    // Likewise a backlog of 6 seconds takes steps of 0.2, 30 instead of 300.
    if (pending > 5.0f)
        return step <= 0.2f ? std::fmin(target.main.lengthInSec, 0.2f) : step;
    return step;
}
} // namespace

// While the scope lives, events raised deep inside the step, such as a death in KillParticle, find
// their sub-emitter tables through the system's activeJob.
ParticleActiveJobScope::ParticleActiveJobScope(ParticleSystem& s, ParticleSystemJobData* job)
    : system(s), previous(s.activeJob)
{
    s.activeJob = job;
}

ParticleActiveJobScope::~ParticleActiveJobScope()
{
    // Restoring the earlier record rather than null lets scopes nest on one system.
    system.activeJob = previous;
}

// Fires the collision or death targets for one particle, which must still be intact at its index.
// Without an active job record, without targets of this type or with the module off, nothing
// happens.
void ParticleSystem::EmitEventSubEmitters(ParticleSystem& system, ParticleArrays& particles, int32_t type,
                                          uint32_t particleIndex)
{
    ParticleSystemJobData* job = system.activeJob;
    if (job == nullptr || job->subEmitterCounts[type] == 0 || !system.GetModules().sub.enabled)
        return;
    EmissionState emission;
    // The spawns draw from a local generator seeded from the system's state, so the system's own
    // emission stream does not advance. The entries of one event share it, each continuing where
    // the previous one stopped.
    emission.random.SetSeed(system.state.emissionState.random.x);
    const SubEmitterEntry* entries = job->SubEmittersOf(type);
    for (int32_t k = 0; k < job->subEmitterCounts[type]; ++k)
        EmitSubEmitterParticles(emission, entries[k], *job, particles, type, k, particleIndex, 0.0001f, 0.0001f,
                                1.0f);
}

// Rebuilds the job's target list. Entries are pushed in type order and counted per type, so each
// type forms one unbroken run. Clearing comes before the early returns, so a disabled module
// leaves empty tables and not those of the last update.
void ParticleSystem::BuildSubEmitterTables(ParticleSystemJobData& job, ParticleSystem& system)
{
    job.subEmitters.clear();
    for (int32_t& count : job.subEmitterCounts)
        count = 0;
    const SubModule& sub = system.GetModules().sub;
    if (!sub.enabled)
        return;
    const int32_t live = sub.GetSubEmittersCount();
    if (live <= 0)
        return;
    dynamic_array<ParticleSystem*> systems(kMemTempAlloc);
    dynamic_array<uint32_t> properties(kMemTempAlloc);
    systems.resize_uninitialized(uint32_t(live));
    properties.resize_uninitialized(uint32_t(live));
    int32_t counts[kParticleSubEmitterTypeCount] = {};
    // The collected list is grouped by type, with one count for each. A single index runs through
    // it across the types and also moves on past skipped targets, keeping systems and properties
    // in step.
    const int32_t written = sub.CollectSubEmitters(systems.data(), properties.data(), counts[0], counts[1], counts[2]);
    int32_t index = 0;
    for (int32_t type = 0; type < kParticleSubEmitterTypeCount; ++type)
        for (int32_t k = 0; k < counts[type] && index < written; ++k, ++index)
        {
            ParticleSystem* target = systems[uint32_t(index)];
            // Spawning into the system's own storage, or into one whose job
            // ran before this one, would write particles being read.
            if (target == &system || target->scheduleMark != 0)
                continue;
            SubEmitterEntry entry;
            entry.system = target;
            entry.properties = properties[uint32_t(index)];
            if (type == kParticleSubEmitterBirth)
            {
                // The delay is drawn from the target's own seed, so rebuilding the tables with the
                // same settings gives the same delay each time.
                Random random(target->main.randomSeed);
                const float r = random.GetFloat();
                // All four lanes get the same random value, so lane 0 is the result.
                entry.startDelay = target->main.startDelay.Evaluate4(Lanes4(0.0f), Lanes4(r))[0];
                // A looping target has no end, which the largest float expresses without a special
                // case in the age test of EmitBirthSubEmitters.
                entry.duration =
                    target->main.looping ? std::numeric_limits<float>::max() : target->main.lengthInSec;
                entry.startLifetime = target->GetModules().initial.startLifetime.scalar;
            }
            // The target's optional arrays are set up now, because the parent's job later writes
            // particles straight into them.
            UpdateOptionalArrays(*target);
            target->state.stopEmitting = true;
            target->state.scriptWritten = true;
            target->state.isSubEmitter = true;
            ShapeModule& shape = target->GetModules().shape;
            if (shape.enabled)
            {
                // The shape's mesh data is fetched ahead of the job, relative to the target's
                // emitter.
                const Matrix4x4f worldToEmitter = target->GetWorldToEmitter();
                shape.AcquireMeshData(*target, target->GetName(), &worldToEmitter);
            }
            job.subEmitters.push_back(entry);
            ++job.subEmitterCounts[type];
        }
    // The first two birth entries keep an emission accumulator per parent
    // particle.
    const int32_t accumulators = std::min(job.subEmitterCounts[kParticleSubEmitterBirth], 2);
    // Streams are added but not taken away here. Three birth targets need 2 streams, and storage
    // that already has 2 is left alone, keeping its accumulated values.
    ParticleArrays& particles = system.GetParticles();
    if (particles.auxiliaryCount < accumulators)
        particles.SetExtraFloatStreams(accumulators);
}

// Lets living parent particles emit continuously into their birth targets. Each parent acts as a
// small emitter whose clock is its own age, less the target's start delay.
void ParticleSystem::EmitBirthSubEmitters(ParticleSystemJobData& job, ParticleArrays& particles, uint32_t first,
                                          uint32_t end, const Lanes4& dt)
{
    ParticleSystem& system = *job.system;
    if (!system.GetModules().sub.enabled)
        return;
    const int32_t births = job.subEmitterCounts[kParticleSubEmitterBirth];
    const SubEmitterEntry* entries = job.SubEmittersOf(kParticleSubEmitterBirth);
    // The caller's end may lie past the live particles, so it is cut to the count.
    end = std::min(end, particles.GetCount());
    for (int32_t k = 0; k < births; ++k)
    {
        const SubEmitterEntry& entry = entries[k];
        const EmissionModule& emission = entry.system->GetModules().emission;
        // This combined rate is used just to derive a starting fraction below; the amounts emitted
        // are computed in EmitSubEmitterParticles.
        const float rate = emission.rateOverTime.scalar + emission.rateOverDistance.scalar;
        for (uint32_t base = first; base < end; base += 4)
            for (uint32_t j = 0; j < 4 && base + j < end; ++j)
            {
                const uint32_t i = base + j;
                // Turns the percentage into seconds: 40 percent with an inverse lifetime of 0.2
                // gives 0.4 / 0.2 = 2 seconds.
                const float age = particles.agePercent[i] * 0.01f / particles.invStartLifetime[i];
                const float a = age - entry.startDelay;
                // With a delay of 0.5 and a duration of 1, emission runs from age 0.5 up to but
                // not including 1.5. Written as a negation, the test also rejects a NaN age.
                if (!(a >= 0.0f && a < entry.duration))
                    continue;
                const float x = a * rate;
                EmissionState state;
                state.random.SetSeed(system.state.emissionState.random.x);
                const bool accumulated = k < 2 && k < particles.auxiliaryCount;
                // Entries with a stream resume from the remainder saved for this parent. Others
                // rebuild a fraction from the elapsed time: 1.3 seconds at a rate of 2.5 gives
                // 3.25, so 0.25.
                state.offset = accumulated ? particles.auxiliary[k][i] : x - std::floor(x);
                EmitSubEmitterParticles(state, entry, job, particles, kParticleSubEmitterBirth, k, i, a,
                                        dt[int(j)], entry.duration);
                // Saved after the spawn, so the next step resumes from whatever offset the
                // emission left.
                if (accumulated)
                    particles.auxiliary[k][i] = state.offset;
            }
    }
}

// Gathers what a spawn takes from its parent particle, then decides the amount: a burst for
// collision and death, distance and time emission for birth. The parent's arrays are only read.
void ParticleSystem::EmitSubEmitterParticles(EmissionState& emission, const SubEmitterEntry& entry,
                                             ParticleSystemJobData& job, ParticleArrays& particles, int32_t type,
                                             int32_t entryIndex, uint32_t particleIndex, float t1, float dt,
                                             float cycleLength)
{
    const ParticleSystem& parent = *job.system;
    const uint32_t i = particleIndex;
    SubEmitterSpawn spawn;
    spawn.position = Vector3f(particles.position.x[i], particles.position.y[i], particles.position.z[i]);
    spawn.velocity = Vector3f(particles.velocity.x[i] + particles.animatedVelocity.x[i],
                              particles.velocity.y[i] + particles.animatedVelocity.y[i],
                              particles.velocity.z[i] + particles.animatedVelocity.z[i]);
    // Spawns are handed over in world space whatever space the parent uses; SpawnFrame converts
    // them for the target.
    if (!SimulatesInWorld(parent))
    {
        spawn.position = parent.state.simulationToWorld.MultiplyPoint3(spawn.position);
        spawn.velocity = parent.state.simulationToWorld.MultiplyVector3(spawn.velocity);
    }
    // Inherited colour and size are the parent's start values, not those reached during its life.
    // Without a flag the spawn keeps its own defaults.
    if (entry.properties & kParticleSubEmitterInheritColor)
        spawn.colour = particles.startColor[i];
    if (entry.properties & kParticleSubEmitterInheritSize)
    {
        const float x = particles.startSize.x[i];
        // Without separate axes just x is meaningful, so it fills all three components.
        spawn.size = particles.uses3DSize ? Vector3f(x, particles.startSize.y[i], particles.startSize.z[i])
                                          : Vector3f(x, x, x);
    }
    if (entry.properties & kParticleSubEmitterInheritRotation)
    {
        const float z = particles.rotation.z[i];
        // A parent without 3D rotation has just its z angle, which is given to all three axes.
        spawn.rotation = particles.uses3DRotation ? Vector3f(particles.rotation.x[i], particles.rotation.y[i], z)
                                                  : Vector3f(z, z, z);
        if (particles.hasAxisOfRotation)
            spawn.axisOfRotation =
                Vector3f(particles.axisOfRotation.x[i], particles.axisOfRotation.y[i], particles.axisOfRotation.z[i]);
    }
    spawn.parentPendingTime = parent.state.pendingTime;
    spawn.entryIndex = entryIndex;
    spawn.t1 = t1;
    spawn.dt = dt;
    // The spawn borrows the caller's state by pointer, so it must not outlive this call.
    spawn.emission = &emission;

    ParticleSystem& target = *entry.system;
    const EmissionModule& targetEmission = target.GetModules().emission;
    if (type != kParticleSubEmitterBirth)
    {
        // Collision and death use the first burst alone, so a target without bursts spawns nothing
        // on these events.
        if (targetEmission.GetBurstCount() == 0)
            return;
        // Inclusive of the maximum; a range a script left empty gives its
        // minimum.
        const ParticleSystemEmissionBurst& burst = targetEmission.m_Bursts[0];
        // The upper bound of the random range is exclusive, so a burst of 2 to 5 passes 6. The
        // largest unsigned value is left as it is, since adding 1 would wrap it to 0.
        const uint32_t upper = burst.maxCount == std::numeric_limits<uint32_t>::max() ? burst.maxCount
                                                                                     : burst.maxCount + 1u;
        // Limited to the signed maximum, because a larger value would turn negative and
        // EmitIntoSubEmitter would drop the spawn.
        spawn.count = int32_t(std::min<uint32_t>(RandomRangeInt(emission.random, burst.minCount, upper),
                                                 uint32_t(std::numeric_limits<int32_t>::max())));
        spawn.spreadCount = 0;
        EmitIntoSubEmitter(target, spawn);
        return;
    }
    // The interval cannot reach back before the emission began: t1 of 0.01 with a step of 0.02
    // starts at 0 and covers 0.01 seconds.
    const float from = std::fmax(t1 - dt, 0.0f);
    const uint32_t byDistance =
        targetEmission.ComputeDistanceEmission(emission, spawn.velocity, t1, t1 - from, cycleLength);
    spawn.count = int32_t(byDistance);
    spawn.spreadCount = int32_t(byDistance);
    // Distance and time particles are spawned separately because their spread counts differ. Both
    // calls use the same emission state, so their order affects the random numbers and the offset.
    EmitIntoSubEmitter(target, spawn);
    uint32_t rateCount = 0;
    const uint32_t byTime = targetEmission.ComputeTimeEmission(emission, rateCount, from, t1, cycleLength);
    spawn.count = int32_t(byTime);
    spawn.spreadCount = int32_t(rateCount);
    EmitIntoSubEmitter(target, spawn);
}

// Starts the particles in the target's storage, runs them through the parent's backlog and packs
// the survivors behind the older particles. It may start fewer than asked when the target is
// nearly full.
void ParticleSystem::EmitIntoSubEmitter(ParticleSystem& target, const SubEmitterSpawn& spawn)
{
    if (spawn.count <= 0 || spawn.emission == nullptr)
        return;
    ParticleSystemModules& modules = target.GetModules();
    // Particles that would not outlive the backlog are not started: a backlog of 3 seconds with a
    // lifetime of 2 spawns nothing.
    if (!(spawn.parentPendingTime < modules.initial.startLifetime.scalar))
        return;

    // A record of its own for the spawn: no tables, so the target's
    // particles set nothing off while they are started here.
    ParticleSystemJobData job;
    job.system = &target;
    if (const TimeManager* time = GetTimeManagerPtr())
    {
        job.now = time->GetCurTime();
        job.maximumParticleDeltaTime = time->GetMaximumParticleDeltaTime();
        job.fixedDeltaTime = time->GetFixedDeltaTime();
    }
    ParticleActiveJobScope active(target, &job);

    Vector3f velocity;
    const Matrix4x4f frame = SpawnFrame(target, spawn, velocity);
    const float step = SpawnStep(target, job.fixedDeltaTime, spawn.parentPendingTime);
    float t1 = spawn.t1;
    // A looping target sees the time within its cycle: 7 seconds with a length of 5 becomes 2.
    if (target.main.looping && target.main.lengthInSec > 0.0f)
        t1 = std::fmod(t1, target.main.lengthInSec);

    // The inherited values sit in the target's initial module while the particles start, and are
    // reset to neutral ones right after. The reset comes before the early return, so they cannot
    // leak into a later spawn.
    modules.initial.SetInheritedValues(spawn.colour, spawn.size, spawn.rotation, spawn.axisOfRotation);
    ParticleArrays& particles = target.GetParticles();
    uint32_t count = uint32_t(spawn.count);
    uint32_t oldCount = 0;
    const uint32_t start = ReserveNewParticles(target, particles, count, oldCount);
    if (count != 0)
    {
        // ReserveNewParticles leaves the count rounded up to a full group; this narrows it to the
        // particles really started.
        particles.SetCount(start + count);
        const bool writeAxis = SqrMagnitude(spawn.axisOfRotation) < kSmallestAxis;
        StartParticles(job, *spawn.emission, true, velocity, frame, particles, start, spawn.dt, t1,
                       uint32_t(std::max(spawn.spreadCount, 0)), 0.0f, count, writeAxis);
    }
    modules.initial.SetInheritedValues(0xFFFFFFFFu, Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f),
                                       Vector3f(0.0f, 0.0f, 0.0f));
    // The reservation changed the count even though no room was left, so the old one is put back.
    if (count == 0)
    {
        particles.SetCount(oldCount);
        return;
    }

    // The new particles live through the parent's backlog; a backlog that a
    // step cannot shorten (so large that taking one leaves it unchanged)
    // ends the advance, as it ends the step loop.
    if (step > kSmallestSpawnStep)
        for (float pending = spawn.parentPendingTime; pending >= step && pending - step < pending; pending -= step)
        {
            // The new particles may all have died in an earlier step, which leaves nothing to
            // advance.
            if (particles.GetCount() <= start)
                break;
            const Lanes4 dt(step);
            // Each pass begins at start, so the target's older particles do not age a second time.
            // The count is read again because integration may have removed some.
            UpdateModules(job, particles, start, particles.GetCount(), dt, true);
            IntegrateParticles(target, particles, start, dt, nullptr);
            UpdateModulesAfterIntegration(job, particles, start, dt);
        }

    // Packed after the old particles.
    const uint32_t spawned = particles.GetCount() > start ? particles.GetCount() - start : 0;
    // New particles began at a multiple of four, which can leave up to three unused slots. With 5
    // old ones, start 8 and 6 spawned, slots 13, 12 and 11 move to 5, 6 and 7, and the count
    // becomes 11.
    const uint32_t gap = start - oldCount;
    // With fewer survivors than gap slots, each survivor moves once and the rest of the gap falls
    // outside the new count.
    const uint32_t moved = std::min(gap, spawned);
    for (uint32_t j = 0; j < moved; ++j)
        particles.CopyParticle(start + spawned - 1 - j, oldCount + j);
    particles.SetCount(oldCount + spawned);
}
