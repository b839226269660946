#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Particles/DetachedParticleSystem.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Support/LogCapture.h"

namespace
{
// A playing system with no emission and one resting particle that lives
// for ever; the job's values are the given ones.
struct OneParticle
{
    DetachedParticleSystem system;
    ParticleSystemJobData job;

    explicit OneParticle(float maximumStep = 0.03f)
    {
        system.GetModules().emission.enabled = false;
        system.main.moveWithTransform = kParticleSystemSimulationSpaceWorld;
        system.main.autoRandomSeed = false;
        system.StartPlaying();
        ParticleArrays& particles = system.GetParticles();
        particles.SetCount(1);
        particles.invStartLifetime[0] = 1e-9f;
        job.system = &system;
        job.maximumParticleDeltaTime = maximumStep;
        job.fixedDeltaTime = 0.02f;
    }
    ParticleArrays& Particles() { return system.GetParticles(); }
};

// Where a resting particle falls under gravity g over the given steps:
// velocity first, then position (the step's order).
double FallAfter(const std::vector<double>& steps, double g)
{
    double v = 0.0;
    double y = 0.0;
    for (double u : steps)
    {
        v += g * u;
        y += v * u;
    }
    return y;
}
} // namespace

TEST(ParticleSystemUpdate, FramesAreCutIntoStepsAndBacklogsIntoLongerOnes)
{
    struct Case
    {
        const char* name;
        float maximumStep;
        float lengthInSec;
        float backlog;
        float frame;
        std::vector<double> steps;
    };
    auto repeat = [](std::vector<double> steps, int n, double u)
    {
        steps.insert(steps.end(), size_t(n), u);
        return steps;
    };
    const Case cases[] = {
        {"four steps of 0.025 for 0.1 under 0.03", 0.03f, 5.0f, 0.0f, 0.1f, repeat({}, 4, 0.025)},
        // 12 s behind: 0.5 s steps (the duration) down to 5 s, then 0.02.
        {"backlog above 10 s", 0.02f, 0.5f, 11.98f, 0.02f, repeat(repeat({}, 14, 0.5), 250, 0.02)},
        // 7 s behind: 0.2 s steps; in float 7 - 10 x 0.2 stays just above 5,
        // so an eleventh one runs.
        {"backlog between 5 and 10 s", 0.02f, 5.0f, 6.98f, 0.02f, repeat(repeat({}, 11, 0.2), 240, 0.02)},
    };
    for (const Case& c : cases)
    {
        OneParticle one(c.maximumStep);
        one.system.main.lengthInSec = c.lengthInSec;
        one.system.GetModules().initial.gravityModifier.SetScalar(1.0f);
        one.system.state.pendingTime = c.backlog;
        ParticleSystem::UpdateJob(one.job, c.frame, 0, 0);
        const double expected = FallAfter(c.steps, -9.81);
        EXPECT_NEAR(one.Particles().position.y[0], expected, std::fabs(expected) * 2e-4) << c.name;
        EXPECT_LT(one.system.state.pendingTime, 0.02f) << c.name;
    }
}

TEST(ParticleSystemUpdate, ABacklogUnderADurationOfZeroOrLessStillEnds)
{
    // Script setters store durations unchanged; a backlog above 5 s then
    // asks for steps of min(duration, 0.2).
    for (float duration : {0.0f, -1.0f})
    {
        OneParticle one;
        one.system.main.lengthInSec = duration;
        one.system.state.pendingTime = 11.0f;
        ParticleSystem::UpdateJob(one.job, 0.02f, 0, 0);
        EXPECT_LT(one.system.state.pendingTime, 0.02f) << duration;
    }
}

TEST(ParticleSystemUpdate, NoSpeedOrATinyStepChangesNothing)
{
    for (float speedAndFrame : {0.0f, 5e-6f})
    {
        OneParticle one;
        one.system.main.simulationSpeed = speedAndFrame == 0.0f ? 0.0f : 1.0f;
        one.system.GetModules().emission.enabled = true;
        one.Particles().velocity.x[0] = 1.0f;
        ParticleSystem::UpdateJob(one.job, speedAndFrame == 0.0f ? 0.1f : speedAndFrame, 0, 0);
        EXPECT_EQ(one.system.state.time, 0.0f);
        EXPECT_EQ(one.system.state.pendingTime, 0.0f);
        EXPECT_EQ(one.Particles().GetCount(), 1u);
        EXPECT_EQ(one.Particles().position.x[0], 0.0f);
    }
}

TEST(ParticleSystemUpdate, EmissionRespectsTheMaximumAndFillsTheAlignmentGap)
{
    OneParticle one;
    ParticleArrays& particles = one.Particles();
    one.system.GetModules().initial.maxNumParticles = 10;
    particles.SetCount(9);
    for (uint32_t i = 0; i < 9; ++i)
    {
        particles.agePercent[i] = 50.0f;
        particles.invStartLifetime[i] = 1.0f;
        particles.randomSeed[i] = 1000u + i;
    }
    ParticleSystem::EmitParticles(one.job, particles, 0.0f, 0.1f, 0.1f, 0, 5, 0.0f);
    ASSERT_EQ(particles.GetCount(), 10u);
    // The new particle started at 12 and moved down into slot 9.
    EXPECT_EQ(particles.agePercent[9], 0.0f);
    EXPECT_EQ(particles.randomSeed[8], 1008u);
    EXPECT_NE(particles.randomSeed[9], 0u);
    EXPECT_FLOAT_EQ(particles.invStartLifetime[9], 0.2f);

    // A maximum below the count leaves no room at all.
    one.system.GetModules().initial.maxNumParticles = 4;
    ParticleSystem::EmitParticles(one.job, particles, 0.0f, 0.1f, 0.1f, 0, 5, 0.0f);
    EXPECT_EQ(particles.GetCount(), 10u);
}

TEST(ParticleSystemUpdate, ParticlesShorterLivedThanTheirShareOfTheStepDieAtBirth)
{
    OneParticle one;
    ParticleArrays& particles = one.Particles();
    particles.SetCount(0);
    // Lifetime 0 lives 1e-5 s; every particle is spread over the step.
    one.system.GetModules().initial.startLifetime.SetScalar(0.0f);
    one.system.state.emissionState.offset = 0.5f;
    one.system.state.emissionState.spacing = 0.25f;
    ParticleSystem::EmitParticles(one.job, particles, 0.0f, 0.1f, 0.1f, 3, 3, 0.0f);
    EXPECT_EQ(particles.GetCount(), 0u);
}

TEST(ParticleSystemUpdate, ANonLoopingCycleStopsEmittingAndStopsOnceEmpty)
{
    OneParticle one;
    ParticleSystem& system = one.system;
    system.main.looping = false;
    system.main.lengthInSec = 0.5f;
    system.GetModules().emission.enabled = true;
    system.GetModules().initial.startLifetime.SetScalar(0.3f);
    // The resting particle dies with the others.
    one.Particles().SetCount(0);
    int frame = 0;
    for (; frame < 60 && system.IsEmitting(); ++frame)
        ParticleSystem::UpdateJob(one.job, 0.02f, 0, 0);
    EXPECT_EQ(frame, 25);
    EXPECT_EQ(system.state.time, 0.5f);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_GT(one.Particles().GetCount(), 0u);
    for (; frame < 100 && !system.IsStopped(); ++frame)
        ParticleSystem::UpdateJob(one.job, 0.02f, 0, 0);
    EXPECT_EQ(one.Particles().GetCount(), 0u);
    EXPECT_FALSE(system.IsAlive());
    // The last particles (born just before 0.5 s) die by 0.8 s.
    EXPECT_LE(frame, 41);
}

TEST(ParticleSystemUpdate, WorldSpaceParticlesOfAMovingEmitterLieAlongItsPath)
{
    DetachedParticleSystem system;
    system.main.moveWithTransform = kParticleSystemSimulationSpaceWorld;
    system.main.autoRandomSeed = false;
    system.main.randomSeed = 5;
    // Born at the emitter's origin, without a shape.
    system.GetModules().shape.enabled = false;
    system.GetModules().emission.rateOverTime.SetScalar(100.0f);
    system.GetModules().initial.startSpeed.SetScalar(0.0f);
    system.StartPlaying();
    ParticleSystemJobData job;
    job.system = &system;
    job.maximumParticleDeltaTime = 1.0f;
    Matrix4x4f matrix;
    system.ApplyTransformInfo(matrix);
    ParticleSystem::UpdateJob(job, 0.1f, 0, 0);
    ASSERT_EQ(system.GetParticles().GetCount(), 10u);
    // The emitter moves 1 along x during the next frame of 0.1 s.
    matrix.SetTranslate(Vector3f(1.0f, 0.0f, 0.0f));
    system.ApplyTransformInfo(matrix);
    ParticleSystem::UpdateJob(job, 0.1f, 0, 0);
    const ParticleArrays& particles = system.GetParticles();
    ASSERT_EQ(particles.GetCount(), 20u);
    std::vector<float> xs;
    for (uint32_t i = 10; i < 20; ++i)
    {
        EXPECT_GE(particles.position.x[i], -1e-5f);
        EXPECT_LE(particles.position.x[i], 1.0f + 1e-5f);
        // The older the particle, the farther back along the path.
        const float age = particles.agePercent[i] / 100.0f * 5.0f;
        EXPECT_NEAR(particles.position.x[i], 1.0f - age * 10.0f, 1e-4f);
        xs.push_back(particles.position.x[i]);
    }
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(particles.position.x[i], 0.0f);
}

TEST(ParticleSystemPlayback, MainSettingsConsistencyAfterARead)
{
    ParticleSystemMainSettings main;
    main.lengthInSec = 0.0f;
    main.simulationSpeed = 250.0f;
    main.looping = false;
    main.prewarm = true;
    main.startDelay.SetScalar(-3.0f);
    main.CheckConsistency();
    EXPECT_EQ(main.lengthInSec, 0.1f);
    EXPECT_EQ(main.simulationSpeed, 100.0f);
    EXPECT_FALSE(main.prewarm);
    EXPECT_EQ(main.startDelay.scalar, 0.0f);

    main.lengthInSec = 200000.0f;
    main.looping = true;
    main.prewarm = true;
    main.startDelay.SetScalar(2.0f);
    main.CheckConsistency();
    EXPECT_EQ(main.lengthInSec, 100000.0f);
    EXPECT_TRUE(main.prewarm);
    EXPECT_EQ(main.startDelay.scalar, 0.0f);
}
