// The end of a particle step: ageing, moving, removal of dead particles and
// rotation (ParticleSystem's storage operations, see ParticleSystem.h).

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"

namespace
{
// The next float above 100: a finished particle compares as dead and its age
// stops there.
constexpr float kDeadAgePercent = 100.00000763f;

// Covers the half-open range from first to end. The two inputs are summed before scaling, so base
// and animated velocity move a particle together in one pass.
void AddScaled(float* to, const float* a, const float* b, float dt, uint32_t first, uint32_t end)
{
    for (uint32_t i = first; i < end; ++i)
        to[i] += (a[i] + b[i]) * dt;
}

void Turn(float* rotation, const float* angularVelocity, float dt, uint32_t first, uint32_t end)
{
    for (uint32_t i = first; i < end; ++i)
        rotation[i] += angularVelocity[i] * dt;
}

// Removes finished particles in groups of four, filling each hole with the last live particle. A
// group is scanned again until a pass removes nothing, because the particle moved in has not been
// tested at its new place. The template flags drop the trail and budget tests from the simple
// variant.
template<bool kTrails, bool kBudget>
void KillDead(uint32_t& count, bool keepForTrails, ParticleSystem& system, ParticleArrays& particles, uint32_t first,
              uint32_t* budget)
{
    const float* age = particles.agePercent.data();
    uint32_t base = first;
    while (base < count)
    {
        bool dead[4];
        bool anyDead = false;
        for (uint32_t k = 0; k < 4; ++k)
        {
            // The bound is tested first, so ages at or past the live count are not read and
            // padding is not taken for dead.
            dead[k] = base + k < count && 100.0f < age[base + k];
            anyDead |= dead[k];
        }
        bool removed = false;
        if (anyDead)
            for (int k = 3; k >= 0; --k)
            {
                // Slots go from high to low so the last particle is not one still flagged in this
                // group. With count 4 and slots 1 and 3 dead, slot 3 goes first, then slot 1
                // receives live slot 2. Upwards, slot 1 would receive the dead slot 3.
                if (!dead[k])
                    continue;
                const uint32_t index = base + uint32_t(k);
                // A dead particle that still has trail points stays. It does not set removed, so a
                // group holding just such particles is passed over instead of being scanned
                // forever.
                if constexpr (kTrails)
                    if (keepForTrails && index < particles.trailData.particleCapacity &&
                        particles.trailData.count[index] != 0)
                        continue;
                ParticleSystem::KillParticle(system, particles, index, count);
                // The budget falls by one per removal and stops at zero, so it cannot wrap. It
                // does not limit the removals.
                if constexpr (kBudget)
                    if (budget && *budget != 0)
                        --*budget;
                removed = true;
            }
        // Particles moved into the group may be dead as well.
        if (!removed)
            base += 4;
    }
    particles.SetCount(count);
}
} // namespace

// The order matters: the death event reads the particle at index, so it must run before the last
// particle overwrites that slot. The count has to be at least 1. Just the caller's count drops
// here; the storage's own count is set by KillDead after its loop.
void ParticleSystem::KillParticle(ParticleSystem& system, ParticleArrays& particles, uint32_t index, uint32_t& count)
{
    EmitEventSubEmitters(system, particles, kParticleSubEmitterDeath, index);
    particles.CopyParticle(count - 1, index);
    --count;
}

void ParticleSystem::KillDeadParticles(uint32_t& count, bool keepForTrails, ParticleSystem& system,
                                       ParticleArrays& particles, uint32_t first, uint32_t* budget)
{
    KillDead<true, true>(count, keepForTrails, system, particles, first, budget);
}

void ParticleSystem::KillDeadParticlesSimple(uint32_t& count, ParticleSystem& system, ParticleArrays& particles,
                                             uint32_t first)
{
    KillDead<false, false>(count, false, system, particles, first, nullptr);
}

// Ages, moves, removes and then turns the particles from first on; earlier ones are left alone.
void ParticleSystem::IntegrateParticles(ParticleSystem& system, ParticleArrays& particles, uint32_t first,
                                        const Lanes4& dt, uint32_t* budget)
{
    const TrailModule& trail = system.GetModules().trail;
    const bool keepForTrails = trail.enabled && !trail.dieWithParticles;
    // The passes stop at the count: the padding entries after it are copies
    // that the bounds pass writes again, and optional arrays need not have
    // room for them.
    uint32_t count = particles.GetCount();
    uint32_t end = count;
    // Lane 0 serves as the step for all particles here.
    const float step = dt[0];

    float* age = particles.agePercent.data();
    const float* invLifetime = particles.invStartLifetime.data();
    // Ages are percentages. With an inverse lifetime of 0.2 and a step of 0.02, ageStep is 2 and
    // the age grows by 0.4.
    const float ageStep = step * 100.0f;
    for (uint32_t i = first; i < end; ++i)
    {
        const float next = invLifetime[i] * ageStep + age[i];
        // A NaN age fails the comparison and becomes the dead age, so such a particle is removed
        // rather than kept forever.
        age[i] = next < kDeadAgePercent ? next : kDeadAgePercent;
    }

    // Particles kept for their trails are stopped before the move below, or they would go on
    // dragging the trail along after death.
    if (keepForTrails)
        for (uint32_t i = first; i < end; ++i)
            if (double(age[i]) > 100.0)
                for (ParticleVectorArrays* v : {&particles.velocity, &particles.animatedVelocity})
                {
                    v->x.data()[i] = 0.0f;
                    v->y.data()[i] = 0.0f;
                    v->z.data()[i] = 0.0f;
                }

    AddScaled(particles.position.x.data(), particles.velocity.x.data(), particles.animatedVelocity.x.data(), step,
              first, end);
    AddScaled(particles.position.y.data(), particles.velocity.y.data(), particles.animatedVelocity.y.data(), step,
              first, end);
    AddScaled(particles.position.z.data(), particles.velocity.z.data(), particles.animatedVelocity.z.data(), step,
              first, end);

    if (budget || keepForTrails)
        KillDeadParticles(count, keepForTrails, system, particles, first, budget);
    else
        KillDeadParticlesSimple(count, system, particles, first);

    if (!particles.hasAngularVelocity)
        return;
    // Removal lowered the count, so the end is taken again; slots past it no longer hold live
    // particles.
    end = count;
    Turn(particles.rotation.z.data(), particles.angularVelocity.z.data(), step, first, end);
    if (particles.uses3DRotation)
    {
        Turn(particles.rotation.x.data(), particles.angularVelocity.x.data(), step, first, end);
        Turn(particles.rotation.y.data(), particles.angularVelocity.y.data(), step, first, end);
    }
}
