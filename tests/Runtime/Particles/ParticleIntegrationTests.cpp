/*
 * Steps hand-filled particle arrays through the integration pass and checks age, movement,
 * rotation and removal. Age is a percentage of life: a step adds 100 x time step x inverse
 * lifetime, and a particle past 100 is removed by moving the last one into its slot. The seed
 * serves as a name tag, since it travels with a particle when it changes slot. A detached system
 * supplies the modules and state, so no game object is needed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Particles/DetachedParticleSystem.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"

namespace
{
// Gives a float's exact bit pattern, so that neighbouring floats can be told apart; memcpy avoids
// the undefined behaviour of a pointer cast.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

// `ages` particles with life 1 s, each tagged by its seed (its index), at
// rest at the origin.
void Fill(ParticleArrays& particles, std::initializer_list<float> ages)
{
    particles.Reserve(32);
    particles.SetCount(uint32_t(ages.size()));
    uint32_t i = 0;
    for (float age : ages)
    {
        particles.agePercent[i] = age;
        particles.invStartLifetime[i] = 1.0f;
        particles.randomSeed[i] = i;
        ++i;
    }
}
} // namespace

TEST(ParticleIntegration, AgesMovesAndRemovesInTheStepTheAgePasses100)
{
    DetachedParticleSystem system;
    ParticleArrays& particles = system.GetParticles();
    Fill(particles, {99.9f, 10.0f});
    particles.velocity.x[0] = 1.0f;
    particles.animatedVelocity.x[1] = 2.0f;
    particles.velocity.y[1] = -4.0f;
    // Age clamped to the next float above 100: infinite inverse life too.
    particles.invStartLifetime[1] = INFINITY;
    particles.velocity.y[1] = 0.5f;
    // Particle 0 goes from 99.9 to 100.9 and particle 1 has an infinite age step, so both go and
    // the arrays end empty.
    ParticleSystem::IntegrateParticles(system, particles, 0, Lanes4(0.01f), nullptr);
    EXPECT_EQ(particles.GetCount(), 0u);

    Fill(particles, {99.9f, 10.0f, 0.0f});
    particles.velocity.x[1] = 1.0f;
    particles.animatedVelocity.x[1] = 2.0f;
    particles.velocity.z[1] = -4.0f;
    // With a life of 1 s, a step of 0.01 s adds 1 to the age: 99.9 passes 100, while 10 becomes
    // 11.
    ParticleSystem::IntegrateParticles(system, particles, 0, Lanes4(0.01f), nullptr);
    // Particle 0 died; the last one took its slot.
    ASSERT_EQ(particles.GetCount(), 2u);
    EXPECT_EQ(particles.randomSeed[0], 2u);
    EXPECT_EQ(particles.randomSeed[1], 1u);
    EXPECT_FLOAT_EQ(particles.agePercent[1], 11.0f);
    // Position moves by the sum of both velocities: (1 + 2) x 0.01 = 0.03.
    EXPECT_FLOAT_EQ(particles.position.x[1], 0.03f);
    EXPECT_FLOAT_EQ(particles.position.z[1], -0.04f);
}

TEST(ParticleIntegration, KeptTrailsHoldADeadParticleStillUntilTheTrailIsGone)
{
    DetachedParticleSystem system;
    system.GetModules().trail.enabled = true;
    system.GetModules().trail.dieWithParticles = false;
    ParticleArrays& particles = system.GetParticles();
    Fill(particles, {99.9f, 10.0f});
    particles.hasTrailData = true;
    particles.trailData.Reserve(32, -1);
    // A trail count above zero is what keeps the dead particle in the arrays; setting it to 0
    // further down lets the next step remove it.
    particles.trailData.count[0] = 1;
    particles.velocity.x[0] = 5.0f;
    particles.animatedVelocity.y[0] = 5.0f;
    ParticleSystem::IntegrateParticles(system, particles, 0, Lanes4(0.01f), nullptr);
    ASSERT_EQ(particles.GetCount(), 2u);
    // 100.00000763 is the first float above 100, so the clamped particle still counts as dead in
    // later steps. The bits are compared because a tolerant comparison would accept 100 itself.
    EXPECT_EQ(Bits(particles.agePercent[0]), Bits(100.00000763f));
    EXPECT_EQ(particles.velocity.x[0], 0.0f);
    EXPECT_EQ(particles.animatedVelocity.y[0], 0.0f);
    // The velocities are cleared before the move: at 5 units per second, this step would otherwise
    // have shifted the particle by 0.05.
    EXPECT_EQ(particles.position.x[0], 0.0f);
    // The age stays at the clamp while the trail lives.
    ParticleSystem::IntegrateParticles(system, particles, 0, Lanes4(0.5f), nullptr);
    // Without the clamp, the half second would have added 50 to the age.
    EXPECT_EQ(Bits(particles.agePercent[0]), Bits(100.00000763f));
    EXPECT_EQ(particles.GetCount(), 2u);
    particles.trailData.count[0] = 0;
    ParticleSystem::IntegrateParticles(system, particles, 0, Lanes4(0.01f), nullptr);
    ASSERT_EQ(particles.GetCount(), 1u);
    EXPECT_EQ(particles.randomSeed[0], 1u);
}

TEST(ParticleIntegration, RemovalReexaminesAGroupAndTheBudgetStopsAtZero)
{
    struct Case
    {
        std::initializer_list<float> ages;
        uint32_t budget;
        bool withBudget;
        uint32_t survivors, budgetAfter;
    };
    // In the second case, removing slot 0 brings in a dead particle from the second group, so the
    // slot must be examined again before moving on. In the third, five die on a budget of 2: the
    // budget stops at 0 instead of wrapping, and removal goes on. In the last, two deaths take 5
    // down to 3.
    const Case cases[] = {
        // Three dead in one group; the live one is moved in and kept.
        {{200.0f, 200.0f, 10.0f, 200.0f}, 0, false, 1, 0},
        // Dead particles moved into the first group from the second.
        {{200.0f, 10.0f, 200.0f, 10.0f, 200.0f, 200.0f}, 0, false, 2, 0},
        {{200.0f, 200.0f, 200.0f, 200.0f, 200.0f, 10.0f}, 2, true, 1, 0},
        {{200.0f, 10.0f, 200.0f}, 5, true, 1, 3},
    };
    for (const Case& c : cases)
    {
        DetachedParticleSystem system;
        ParticleArrays& particles = system.GetParticles();
        Fill(particles, c.ages);
        uint32_t budget = c.budget;
        // A zero time step leaves the ages as filled, so the entries at 200 are dead from the
        // start and survivors must still read exactly 10.
        ParticleSystem::IntegrateParticles(system, particles, 0, Lanes4(0.0f), c.withBudget ? &budget : nullptr);
        EXPECT_EQ(particles.GetCount(), c.survivors);
        EXPECT_EQ(budget, c.budgetAfter);
        for (uint32_t i = 0; i < particles.GetCount(); ++i)
            EXPECT_EQ(particles.agePercent[i], 10.0f);
    }
}

TEST(ParticleIntegration, RotationTurnsOnlyWithAngularVelocity)
{
    DetachedParticleSystem system;
    ParticleArrays& particles = system.GetParticles();
    Fill(particles, {1.0f, 2.0f});
    // A zero inverse lifetime stops ageing, so no particle dies or changes slot during the
    // rotation steps.
    particles.invStartLifetime[0] = particles.invStartLifetime[1] = 0.0f;
    particles.rotation.z[0] = 1.0f;
    ParticleSystem::IntegrateParticles(system, particles, 0, Lanes4(0.5f), nullptr);
    EXPECT_EQ(particles.rotation.z[0], 1.0f);

    particles.EnableAngularVelocity();
    particles.angularVelocity.z[0] = 2.0f;
    ParticleSystem::IntegrateParticles(system, particles, 0, Lanes4(0.5f), nullptr);
    // 1 + 2 x 0.5 = 2.
    EXPECT_EQ(particles.rotation.z[0], 2.0f);

    particles.Enable3DRotation();
    particles.angularVelocity.x[1] = 4.0f;
    particles.angularVelocity.y[1] = -2.0f;
    // From `first` on only.
    particles.angularVelocity.x[0] = 4.0f;
    // Starting at index 1, particle 1 turns by 4 x 0.25 = 1 and -2 x 0.25 = -0.5, while particle 0
    // keeps x = 0 despite its angular velocity.
    ParticleSystem::IntegrateParticles(system, particles, 1, Lanes4(0.25f), nullptr);
    EXPECT_EQ(particles.rotation.x[1], 1.0f);
    EXPECT_EQ(particles.rotation.y[1], -0.5f);
    EXPECT_EQ(particles.rotation.x[0], 0.0f);
}

TEST(ParticleIntegration, PassesStayWithinTheRoomOfGroupsAllocatedLater)
{
    // Five particles and groups sized to exactly five: the step and the
    // bounds pass must not touch entries 5..7 of arrays without room for
    // them (the address sanitizer flavour catches a stray write).
    DetachedParticleSystem system;
    ParticleArrays& particles = system.GetParticles();
    // The count is set before the two groups are enabled, so they are allocated for five entries.
    // Enabling them first would not test the tight fit.
    particles.SetCount(5);
    particles.EnableAngularVelocity();
    particles.Enable3DRotation();
    for (uint32_t i = 0; i < 5; ++i)
    {
        particles.angularVelocity.z[i] = 1.0f;
        particles.invStartLifetime[i] = 0.0f;
    }
    ParticleSystem::IntegrateParticles(system, particles, 0, Lanes4(0.5f), nullptr);
    ParticleSystem::UpdateBounds(system, particles, system.state);
    EXPECT_EQ(particles.GetCount(), 5u);
    // Entry 4 is alone in the second group of four lanes; it must still be turned, by 1 x 0.5.
    EXPECT_EQ(particles.rotation.z[4], 0.5f);
}
