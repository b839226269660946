/*
 * Checks the initial and velocity modules of a particle system by running them on small particle
 * arrays and comparing the results with hand-computed numbers. Most tests set a module's curves,
 * size the arrays with SetCount, call the module directly and then read the arrays back; one steps
 * a whole system through UpdateModules and IntegrateParticles instead. Gravity accumulates in
 * velocity, while the velocity module adds to animatedVelocity, so tests that run an update twice
 * either expect a doubled value or clear the array in between. Two warnings are logged once per
 * process, which ties the tests that count them to what ran before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Runtime/Particles/DetachedParticleSystem.h"
#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"

namespace
{
// `n` particles started by the initial module from the identity emitter.
void Start(ParticleSystem& system, uint32_t n, const Matrix4x4f& matrix = Matrix4x4f())
{
    // The count has to be set before StartRange, which receives the arrays but no particle count
    // of its own. Calling this again on the same system, as one test does with 9 and then 4,
    // starts over on the resized arrays.
    ParticleArrays& particles = system.GetParticles();
    particles.SetCount(n);
    system.GetModules().initial.StartRange(system.main, particles, matrix, 0, 0.0f);
}

// The three vectors are the images of the x, y and z axes. With scale 2 a local (1, 0, 0) becomes
// (0, 0, -2) and a local (0, 0, 1) becomes (2, 0, 0).
Matrix4x4f RotationAboutY90(float scale)
{
    Matrix4x4f m;
    m.SetBasis(Vector3f(0.0f, 0.0f, -scale), Vector3f(0.0f, scale, 0.0f), Vector3f(scale, 0.0f, 0.0f));
    return m;
}
} // namespace

TEST(InitialModule, ConsistencyClampsTheStartValuesButNotRotations)
{
    // Each value lies outside its range, so the check shows which end it is moved to: a lifetime
    // of 0.01 rises to 0.05, a size of -2 and a maximum of -5 rise to 0, and a direction
    // probability of 3 drops to 1.
    InitialModule initial;
    initial.startLifetime.SetScalar(0.01f);
    initial.startSize.SetScalar(-2.0f);
    initial.maxNumParticles = -5;
    initial.randomizeRotationDirection = 3.0f;
    // Rotations have no range: 1000 must come back unchanged.
    initial.startRotation.SetScalar(1000.0f);
    initial.CheckConsistency();
    EXPECT_EQ(initial.startLifetime.scalar, 0.05f);
    EXPECT_EQ(initial.startSize.scalar, 0.0f);
    EXPECT_EQ(initial.maxNumParticles, 0);
    EXPECT_EQ(initial.randomizeRotationDirection, 1.0f);
    EXPECT_EQ(initial.startRotation.scalar, 1000.0f);
}

TEST(InitialModule, ConsistencyBoundsTheMaximumToWhatTheArraysHoldWarningOnce)
{
    const char* warning = "maxParticles";
    // Two cases lie past the bound, one sits exactly on it and one is below it. The last two must
    // come back unchanged, which fixes the bound as inclusive and at least 5000000.
    const struct
    {
        int32_t maximum;
        int32_t bounded;
    } cases[] = {{INT32_MAX, int32_t(ParticleArrays::kMaxCount)},
                 {int32_t(ParticleArrays::kMaxCount) + 1, int32_t(ParticleArrays::kMaxCount)},
                 {int32_t(ParticleArrays::kMaxCount), int32_t(ParticleArrays::kMaxCount)},
                 {5000000, 5000000}};
    // This capture opens before the loop so that it spans the four cases; two of them pass the
    // bound, yet one warning is expected in total.
    LogCapture all;
    for (const auto& c : cases)
    {
        InitialModule initial;
        initial.maxNumParticles = c.maximum;
        initial.CheckConsistency();
        EXPECT_EQ(initial.maxNumParticles, c.bounded) << c.maximum;
    }
    // The warning is logged once in the process (no other test of the suite
    // sets a maximum past the bound), whatever read the value.
    EXPECT_EQ(all.Count(warning), 1);
    // A fresh capture starts empty, so a count of 0 shows that a further value past the bound
    // stays silent once the warning has been logged.
    LogCapture again;
    InitialModule initial;
    initial.maxNumParticles = INT32_MAX;
    initial.CheckConsistency();
    EXPECT_EQ(again.Count(warning), 0);
}

TEST(InitialModule, StartValuesRepeatForASeedAndKeepLifetimesAboveZero)
{
    DetachedParticleSystem a;
    DetachedParticleSystem b;
    for (ParticleSystem* system : {&a, &b})
    {
        // The seed must be in main before Reseed, which takes main as its argument. Both systems
        // get the same steps in the same order, so their draws can be compared index by index.
        system->main.randomSeed = 77;
        system->GetModules().initial.Reseed(system->main);
        system->GetModules().initial.startLifetime.SetScalar(0.0f);
        Start(*system, 9);
    }
    for (uint32_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(a.GetParticles().randomSeed[i], b.GetParticles().randomSeed[i]);
        // A start lifetime of 0 is raised to 1e-5 s before it is inverted, hence 1 / 1e-5 = 100000
        // rather than a division by zero.
        EXPECT_FLOAT_EQ(a.GetParticles().invStartLifetime[i], 100000.0f);
        EXPECT_EQ(a.GetParticles().velocity.z[i], 1.0f);
        EXPECT_EQ(a.GetParticles().startColor[i], 0xFFFFFFFFu);
    }
    // Lanes draw from different seeds.
    EXPECT_NE(a.GetParticles().randomSeed[0], a.GetParticles().randomSeed[1]);

    // A direction column too short to normalise gives no velocity.
    Matrix4x4f flat;
    // The z column is the direction particles start in, and here its length is 0.001. The expected
    // velocity is exactly 0, not a tiny value along z.
    flat.SetScale(Vector3f(1.0f, 1.0f, 1e-3f));
    Start(a, 4, flat);
    EXPECT_EQ(a.GetParticles().velocity.z[0], 0.0f);
}

TEST(InitialModule, RotationDirectionIsNegatedWithTheGivenProbability)
{
    // The range of negated rotations allowed out of 1000. At probability 0.5 the mean is 500 with
    // a standard deviation of about 16, so 400 to 600 leaves over six deviations on each side; 0
    // and 1 must be exact.
    struct Case
    {
        float probability;
        int low;
        int high;
    };
    for (const Case& c : {Case{0.0f, 0, 0}, Case{0.5f, 400, 600}, Case{1.0f, 1000, 1000}})
    {
        DetachedParticleSystem system;
        // The rotation must not be zero, or negating it could not be seen in the sign counted
        // below.
        system.GetModules().initial.startRotation.SetScalar(1.0f);
        system.GetModules().initial.randomizeRotationDirection = c.probability;
        Start(system, 1000);
        int negated = 0;
        for (uint32_t i = 0; i < 1000; ++i)
            negated += system.GetParticles().rotation.z[i] < 0.0f;
        EXPECT_GE(negated, c.low) << c.probability;
        EXPECT_LE(negated, c.high) << c.probability;
    }
}

TEST(InitialModule, SubEmitterBirthsTakeTheParentsColourAndAxis)
{
    DetachedParticleSystem system;
    ParticleArrays& particles = system.GetParticles();
    // The axis arrays are switched on before the particles start, because the start is what fills
    // the axis read below.
    particles.EnableAxisOfRotation();
    InitialModule& initial = system.GetModules().initial;
    const uint32_t parent = ColorRGBA32(255, 0, 0, 128).GetPacked();
    initial.SetInheritedValues(parent, Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    Start(system, 2);
    // The packed parent colour comes through bit for bit, including its alpha of 128, where a
    // particle without a parent gets 0xFFFFFFFF in the seed test above.
    EXPECT_EQ(particles.startColor[1], parent);
    // The axis comes out as +z although none of the vectors passed to SetInheritedValues holds
    // that value.
    EXPECT_EQ(particles.axisOfRotation.z[1], 1.0f);
    EXPECT_EQ(particles.axisOfRotation.y[1], 0.0f);
}

TEST(InitialModule, GravityFollowsTheModifierInTheSimulationSpace)
{
    // With a modifier of 1 a step of 0.5 s adds 9.81 * 0.5 = 4.905 downwards in the world. Under
    // an emitter turned 180 degrees about z, world down is local +y, so the local case expects the
    // opposite sign.
    struct Case
    {
        const char* name;
        int32_t space;
        float expectedY;
    };
    Matrix4x4f upsideDown;
    upsideDown.SetBasis(Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1));
    for (const Case& c : {Case{"world", kParticleSystemSimulationSpaceWorld, -4.905f},
                          Case{"local under 180 about z", kParticleSystemSimulationSpaceLocal, 4.905f}})
    {
        DetachedParticleSystem system;
        system.main.moveWithTransform = c.space;
        system.ApplyTransformInfo(upsideDown);
        system.GetModules().initial.gravityModifier.SetScalar(1.0f);
        ParticleArrays& particles = system.GetParticles();
        particles.SetCount(4);
        // A leftover value in one lane, to show that the initial module's update resets
        // animatedVelocity. The velocity module adds to that array, so without the reset its
        // contribution would pile up from frame to frame.
        particles.animatedVelocity.x[2] = 3.0f;
        system.GetModules().initial.Update(system.main, system.state, particles, 0, 4, Lanes4(0.5f), false);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_NEAR(particles.velocity.y[i], c.expectedY, 1e-5f) << c.name;
        EXPECT_EQ(particles.animatedVelocity.x[2], 0.0f) << c.name;
    }
}

TEST(InitialModule, TwoConstantModifiersAreFixedPerParticleAndTheWarningComesOnce)
{
    LogCapture capture;
    DetachedParticleSystem system;
    system.main.moveWithTransform = kParticleSystemSimulationSpaceWorld;
    MinMaxCurve& modifier = system.GetModules().initial.gravityModifier;
    // The mode is set again after SetConstantCurve, so the two keys added next are read as two
    // constants whatever mode that call leaves behind.
    modifier.minMaxState = kMinMaxCurveTwoConstants;
    SetConstantCurve(modifier, 0.0f);
    modifier.minMaxState = kMinMaxCurveTwoConstants;
    modifier.minCurve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
    modifier.maxCurve.AddKey(KeyframeTpl<float>(0.0f, 2.0f));
    // SetScalar comes after the keys; with a multiplier of 1 the modifiers range from 0 to 2.
    modifier.SetScalar(1.0f);
    ParticleArrays& particles = system.GetParticles();
    particles.SetCount(8);
    // Distinct seeds 0, 100 .. 700 give each particle its own random value, so the spread of the
    // results can be tested.
    for (uint32_t i = 0; i < 8; ++i)
        particles.randomSeed[i] = 100u * i;
    const InitialModule& initial = system.GetModules().initial;
    initial.Update(system.main, system.state, particles, 0, 8, Lanes4(1.0f), false);
    // A copy is needed because the second update adds to the same velocity array.
    std::vector<float> first(particles.velocity.y.begin(), particles.velocity.y.end());
    initial.Update(system.main, system.state, particles, 0, 8, Lanes4(1.0f), false);
    std::set<float> distinct;
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_LE(first[i], 0.0f);
        // The largest modifier is 2, so one second of gravity gives at most 2 * 9.81 = 19.62
        // downwards, plus a small rounding margin.
        EXPECT_GE(first[i], -2.0f * 9.81f - 1e-4f);
        // The second step must add the same amount as the first. A modifier drawn anew in each
        // update would not give exactly twice the first velocity.
        EXPECT_NEAR(particles.velocity.y[i], 2.0f * first[i], 1e-4f);
        distinct.insert(first[i]);
    }
    // More than four different values among eight particles shows that the modifier is blended
    // between the constants; picking one or the other would give at most two.
    EXPECT_GT(distinct.size(), 4u);
    // The bound is at most one, not exactly one, because an earlier test in the same process that
    // uses gravity may already have logged the message.
    EXPECT_LE(capture.Count("uses a gravityModifier, but the Physics Module is stripped, so using a default value  of "
                            "9.81m/sec/sec"),
              1);
}

TEST(VelocityModule, ConstantsTurnIntoTheSimulationSpace)
{
    struct Case
    {
        const char* name;
        int32_t space;
        bool inWorldSpace;
        float scale;
        Vector3f expected;
    };
    // The emitter maps local x to world -z and local z to world x. So a local x of 1 becomes -1 in
    // world z, times the scale, while world values in a world system ignore the scale. Going from
    // world to local uses the inverse, which takes world x to local +z.
    const Case cases[] = {
        {"local values in a world system", kParticleSystemSimulationSpaceWorld, false, 1.0f, {0, 0, -1}},
        {"scaled emitter", kParticleSystemSimulationSpaceWorld, false, 2.0f, {0, 0, -2}},
        {"world values in a world system", kParticleSystemSimulationSpaceWorld, true, 2.0f, {1, 0, 0}},
        {"world values in a local system", kParticleSystemSimulationSpaceLocal, true, 1.0f, {0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        DetachedParticleSystem system;
        system.main.moveWithTransform = c.space;
        system.ApplyTransformInfo(RotationAboutY90(c.scale));
        VelocityModule& velocity = system.GetModules().velocity;
        velocity.x.SetScalar(1.0f);
        velocity.inWorldSpace = c.inWorldSpace;
        ParticleArrays& particles = system.GetParticles();
        // Three particles do not fill a group of four lanes, so index 2, checked below, is the
        // last particle of a partly used group.
        particles.SetCount(3);
        velocity.Update(system.main, system.state, particles, 0, 3);
        EXPECT_NEAR(particles.animatedVelocity.x[2], c.expected.x, 1e-5f) << c.name;
        EXPECT_NEAR(particles.animatedVelocity.z[2], c.expected.z, 1e-5f) << c.name;
    }
}

TEST(VelocityModule, RandomChoicesStayWithTheParticleAndMixedModesUseTheMaxCurve)
{
    DetachedParticleSystem system;
    VelocityModule& velocity = system.GetModules().velocity;
    velocity.x.minMaxState = kMinMaxCurveTwoConstants;
    velocity.x.minCurve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
    velocity.x.maxCurve.AddKey(KeyframeTpl<float>(0.0f, 10.0f));
    velocity.x.SetScalar(1.0f);
    // y and z get the same mode as x, although they contribute nothing, so that x keeps its random
    // choice. The second half of the test shows that x loses that choice when the modes differ.
    velocity.y.minMaxState = kMinMaxCurveTwoConstants;
    velocity.y.SetScalar(0.0f);
    velocity.z.minMaxState = kMinMaxCurveTwoConstants;
    velocity.z.SetScalar(0.0f);
    ParticleArrays& particles = system.GetParticles();
    particles.SetCount(8);
    for (uint32_t i = 0; i < 8; ++i)
        particles.randomSeed[i] = 7u * i + 1u;
    velocity.Update(system.main, system.state, particles, 0, 8);
    std::vector<float> first(particles.animatedVelocity.x.begin(), particles.animatedVelocity.x.end());
    std::set<float> distinct(first.begin(), first.end());
    EXPECT_GT(distinct.size(), 4u);
    for (uint32_t i = 0; i < 8; ++i)
    {
        // The age moves to 90 percent while the seeds stay. Equal results then show that the
        // random choice depends on the seed and not on the age. The velocity is cleared because
        // the update adds to it.
        particles.agePercent[i] = 90.0f;
        particles.animatedVelocity.x[i] = 0.0f;
    }
    velocity.Update(system.main, system.state, particles, 0, 8);
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(particles.animatedVelocity.x[i], first[i]);
        EXPECT_GE(first[i], 0.0f);
        EXPECT_LE(first[i], 10.0f);
    }

    // x between two curves (0 and a ramp to 4), y and z single curves: all
    // three optimized, so x takes its max curve whatever the random value;
    // age 100 reads the curves at t = 1.
    VelocityModule mixed;
    mixed.x.minMaxState = kMinMaxCurveTwoCurves;
    mixed.x.maxCurve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
    mixed.x.maxCurve.AddKey(KeyframeTpl<float>(1.0f, 4.0f));
    MakeLinearTangents(mixed.x.maxCurve);
    mixed.x.minCurve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
    mixed.x.minCurve.AddKey(KeyframeTpl<float>(1.0f, 0.0f));
    for (MinMaxCurve* curve : {&mixed.y, &mixed.z})
    {
        curve->minMaxState = kMinMaxCurveCurve;
        curve->maxCurve = mixed.x.maxCurve;
    }
    // SetScalar runs after the keys are in place, and the assertion that follows checks that the
    // three curves are in optimized form. Without that the update could take another path and the
    // result would prove nothing about the max curve.
    for (MinMaxCurve* curve : {&mixed.x, &mixed.y, &mixed.z})
        curve->SetScalar(1.0f);
    ASSERT_TRUE(mixed.x.isOptimized && mixed.y.isOptimized && mixed.z.isOptimized);
    for (uint32_t i = 0; i < 8; ++i)
    {
        particles.agePercent[i] = 100.0f;
        particles.animatedVelocity.x[i] = 0.0f;
    }
    mixed.Update(system.main, system.state, particles, 0, 8);
    // A blend of the two curves at t = 1 would give values spread between 0 and 4 according to the
    // seed; the max curve gives 4 for each particle.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(particles.animatedVelocity.x[i], 4.0f, 1e-4f);
}

TEST(VelocityModule, TheClosedFormMatchesASteppedRunAndItsBounds)
{
    // x a ramp 0 -> 4 over the life (optimized), y between two constants 0
    // and 2 (per particle), z constant 1; lifetime 2 s. Cases: all three
    // optimized, and x through the segmented form (more keys than the
    // two-segment form takes).
    for (bool segmented : {false, true})
    {
        DetachedParticleSystem stepped;
        DetachedParticleSystem closed;
        // Both systems get identical curves, seeds and lifetimes, so a difference in the results
        // can come only from stepping against the closed form.
        for (DetachedParticleSystem* system : {&stepped, &closed})
        {
            VelocityModule& velocity = system->GetModules().velocity;
            // Tests that call Update directly leave this flag at its default of false. The stepped
            // run goes through UpdateModules instead, so the flag is set.
            velocity.enabled = true;
            velocity.x.minMaxState = kMinMaxCurveCurve;
            velocity.x.maxCurve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
            if (segmented)
            {
                velocity.x.maxCurve.AddKey(KeyframeTpl<float>(0.25f, 1.0f));
                velocity.x.maxCurve.AddKey(KeyframeTpl<float>(0.5f, 2.0f));
                velocity.x.maxCurve.AddKey(KeyframeTpl<float>(0.75f, 3.0f));
            }
            velocity.x.maxCurve.AddKey(KeyframeTpl<float>(1.0f, 4.0f));
            MakeLinearTangents(velocity.x.maxCurve);
            velocity.x.SetScalar(1.0f);
            velocity.y.minMaxState = kMinMaxCurveTwoConstants;
            velocity.y.minCurve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
            velocity.y.maxCurve.AddKey(KeyframeTpl<float>(0.0f, 2.0f));
            velocity.y.SetScalar(1.0f);
            velocity.z.SetScalar(1.0f);
            ParticleArrays& particles = system->GetParticles();
            particles.SetCount(4);
            for (uint32_t i = 0; i < 4; ++i)
            {
                particles.randomSeed[i] = 11u * i + 3u;
                // The inverse of the 2 s lifetime.
                particles.invStartLifetime[i] = 0.5f;
            }
        }
        // Optimized must be the opposite of segmented; otherwise both rounds of the loop would
        // test the same form.
        ASSERT_NE(stepped.GetModules().velocity.x.isOptimized, segmented);
        ParticleSystemJobData job;
        job.system = &stepped;
        const float dt = 0.0005f;
        // To 75% of the life: 1.5 s.
        for (int step = 0; step < 3000; ++step)
        {
            // The modules run first, so that the integration moves each particle by the velocity
            // of the current step.
            ParticleSystem::UpdateModules(job, stepped.GetParticles(), 0, 4, Lanes4(dt), true);
            ParticleSystem::IntegrateParticles(stepped, stepped.GetParticles(), 0, Lanes4(dt), nullptr);
        }
        ParticleArrays& particles = closed.GetParticles();
        // The stepped ages are copied rather than set to 75, so that rounding gathered over 3000
        // steps does not make the two systems differ in age.
        for (uint32_t i = 0; i < 4; ++i)
            particles.agePercent[i] = stepped.GetParticles().agePercent[i];
        closed.GetModules().velocity.ApplyClosedForm(closed.main, closed.state, particles);
        for (uint32_t i = 0; i < 4; ++i)
        {
            // x: the integral of 4 t over 0..0.75 times 2 s is 2.25.
            EXPECT_NEAR(particles.position.x[i], 2.25f, 2e-3f) << segmented;
            EXPECT_NEAR(particles.position.x[i], stepped.GetParticles().position.x[i], 4e-3f) << segmented;
            // The y speed is a random value between 0 and 2 for each particle, so there is no
            // fixed number to expect; equal seeds make the two runs comparable.
            EXPECT_NEAR(particles.position.y[i], stepped.GetParticles().position.y[i], 1e-3f) << segmented;
            EXPECT_NEAR(particles.position.z[i], 1.5f, 1e-3f) << segmented;
            // A constant beside a keyed curve keeps its value in the step.
            EXPECT_NEAR(stepped.GetParticles().position.z[i], 1.5f, 1e-3f) << segmented;
            // The closed form also leaves the current velocity behind: 4 * 0.75 = 3.
            EXPECT_NEAR(particles.animatedVelocity.x[i], 3.0f, 1e-3f) << segmented;
        }
        // Within a second of life the module moves x by 0 .. 2, y by 0 .. 2
        // and z by 1.
        const MinMaxAABB box = closed.GetModules().velocity.GetDisplacementBounds(Matrix4x4f(), 1.0f);
        // The bounds follow the distance covered, not the peak speed. Over a life of 1 s the ramp
        // 4 t integrates to 2, although its speed ends at 4.
        EXPECT_NEAR(box.m_Min.x, 0.0f, 1e-4f);
        EXPECT_NEAR(box.m_Max.x, 2.0f, 1e-3f);
        EXPECT_NEAR(box.m_Max.y, 2.0f, 1e-4f);
        EXPECT_NEAR(box.m_Max.z, 1.0f, 1e-4f);
    }
}

namespace
{
// The initial module of versions 1 and 2: a float gravity modifier and, in
// version 1, the inherit velocity value.
struct OldInitialModule
{
    int32_t version = 2;
    bool enabled = false;
    float gravityModifier = 0.5f;
    float inheritVelocity = 0.3f;
    int32_t maxNumParticles = -5;

    // The version goes in first and decides the layout: version 1 ends with inheritVelocity,
    // version 2 with gravityModifier. Align follows the bool so that the next value starts on an
    // aligned position.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(maxNumParticles, "maxNumParticles");
        transfer.Transfer(gravityModifier, "gravityModifier");
        if (version <= 1)
            transfer.Transfer(inheritVelocity, "inheritVelocity");
    }
};
} // namespace

TEST(InitialModule, OlderStoredVersionsConvertTheGravityModifierAndInheritVelocity)
{
    for (int32_t version : {1, 2})
    {
        OldInitialModule old;
        old.version = version;
        // The old struct is stored under the current module's name, so that InitialModule can read
        // it back as its own data.
        StoredObject stored(old, "InitialModule");
        InitialModule initial;
        stored.ReadInto(initial, 0, "InitialModule");
        EXPECT_EQ(initial.gravityModifier.minMaxState, kMinMaxCurveConstant) << version;
        EXPECT_EQ(initial.gravityModifier.scalar, 0.5f) << version;
        // Version 2 data has no such value, so the field must stay at 0 even though the old struct
        // holds 0.3.
        EXPECT_EQ(initial.inheritVelocity, version == 1 ? 0.3f : 0.0f) << version;
        // Reading does not run CheckConsistency, which would have raised -5 to 0.
        EXPECT_EQ(initial.maxNumParticles, -5) << version;
        // The stored flag is read as it is; a write stores it enabled.
        EXPECT_FALSE(initial.enabled) << version;
    }
}

TEST(InitialModule, BatchesSkipGroupsDeadAtBirthAndAgeTheRest)
{
    DetachedParticleSystem system;
    InitialModule& initial = system.GetModules().initial;
    // With a lifetime of 1 s the age in percent is simply the age in seconds times 100.
    initial.startLifetime.SetScalar(1.0f);
    ParticleArrays& particles = system.GetParticles();
    particles.SetCount(12);
    // Six particles spread 0.3 s apart: ages 0.1 + 0.3 j.
    EmissionBatch batch;
    batch.emitTime = 0.5f;
    batch.elapsed = 0.1f;
    batch.offset = 0.0f;
    batch.spacing = 0.3f;
    batch.count = 6;
    batch.spreadCount = 6;
    // The count is both input and output: StartBatch writes from this index and moves it past the
    // particles it wrote.
    uint32_t count = 0;
    initial.StartBatch(system.main, particles, Matrix4x4f(), Vector3f(0, 0, 0), batch, count);
    // Both groups have a live lane (the second through its lanes past the
    // count, at the batch's own age): all six are written, those born dead
    // at 100 or more for the regeneration to remove.
    EXPECT_EQ(count, 6u);
    // Particle 0 is 0.1 s old, particle 2 is 0.1 + 2 * 0.3 = 0.7 s old, and particle 4 is 1.3 s
    // old, which is past its life.
    EXPECT_NEAR(particles.agePercent[0], 10.0f, 1e-4f);
    EXPECT_NEAR(particles.agePercent[2], 70.0f, 1e-4f);
    EXPECT_GE(particles.agePercent[4], 100.0f);
    // A first group all dead (ages 1.1 .. 2.0) and a later one alive (burst
    // lanes at 0.2): only the later lanes within the count.
    batch.elapsed = 0.2f;
    // The offset counts in units of the spacing: the first age is 0.2 + 3 * 0.3 = 1.1 s. With four
    // spread particles, lanes 4 and 5 fall outside the spread and keep the batch's age of 0.2 s.
    batch.offset = 3.0f;
    batch.spreadCount = 4;
    count = 0;
    initial.StartBatch(system.main, particles, Matrix4x4f(), Vector3f(0, 0, 0), batch, count);
    // The dead group takes up no slots, so the two live burst particles land at index 0 and 1, and
    // slot 0 reads 20 percent.
    EXPECT_EQ(count, 2u);
    EXPECT_NEAR(particles.agePercent[0], 20.0f, 1e-3f);
}

TEST(InitialModule, ScriptEmissionsFillOnlyTheFieldsLeftUnset)
{
    DetachedParticleSystem system;
    InitialModule& initial = system.GetModules().initial;
    // Lanes from seed + 367 k (a fresh module's lanes are all alike).
    initial.Reseed(system.main);
    initial.startLifetime.SetScalar(0.0f);
    initial.startSize.SetScalar(-3.0f);
    // The array holds a full group of four records, although the calls below ask for 3 and for 1.
    ManagedParticle records[4] = {};
    records[0].startLifetime = 2.0f;
    records[0].position = Vector3f(9.0f, 9.0f, 9.0f);
    for (ManagedParticle& record : records)
        record = records[0];
    // A set flag means the caller supplied that field. Position and start lifetime must survive
    // the call; the fields without a flag are filled by the module.
    ScriptEmitParameters parameters;
    parameters.set[kScriptEmitPosition] = true;
    parameters.set[kScriptEmitStartLifetime] = true;
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(1.0f, 1.0f, 3.0f));
    initial.FillScriptParticles(system.main, system.GetParticles(), matrix, parameters, records, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(records[i].position.x, 9.0f);
        // The direction is the matrix's third column as it is.
        EXPECT_EQ(records[i].velocity.z, 3.0f);
        // The negative start size is raised to 0 here too, without a call to CheckConsistency.
        EXPECT_EQ(records[i].startSize.y, 0.0f);
        EXPECT_EQ(records[i].startColor, 0xFFFFFFFFu);
        // The remaining lifetime follows the supplied start lifetime of 2 s, although the caller
        // did not set it.
        EXPECT_EQ(records[i].remainingLifetime, 2.0f);
    }
    EXPECT_NE(records[0].randomSeed, records[1].randomSeed);
    // Unset lifetimes are at least 1e-5 s.
    parameters.set[kScriptEmitStartLifetime] = false;
    // The record still holds 2 s from the call before, so reading 1e-5 shows that a field without
    // its flag is overwritten and not merely filled when empty.
    initial.FillScriptParticles(system.main, system.GetParticles(), matrix, parameters, records, 1);
    EXPECT_EQ(records[0].startLifetime, 1e-5f);
    EXPECT_EQ(records[0].remainingLifetime, 1e-5f);
}

TEST(VelocityModule, ScriptAccessorsStoreAsGivenAndMarkTheSystemWritten)
{
    DetachedParticleSystem system;
    EXPECT_FALSE(VelocityOverLifetimeAccess::GetEnabled(system));
    VelocityOverLifetimeAccess::SetEnabled(system, true);
    // A write through the accessors has to leave this mark on the system's state as well as change
    // the module.
    EXPECT_TRUE(system.state.scriptWritten);
    // A multiplier out of any range is stored unchanged and the constant
    // form follows it.
    VelocityOverLifetimeAccess::SetMultiplier(system, 1, -1e9f);
    EXPECT_EQ(VelocityOverLifetimeAccess::GetMultiplier(system, 1), -1e9f);
    // Axis index 1 is y and index 2 is z. Evaluating the curve shows that the new multiplier
    // reaches the values used in an update, not just the stored number.
    EXPECT_EQ(system.GetModules().velocity.y.Evaluate4(Lanes4(0.5f), Lanes4(0.5f))[0], -1e9f);
    MinMaxCurve ramp;
    ramp.minMaxState = kMinMaxCurveCurve;
    ramp.maxCurve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
    ramp.maxCurve.AddKey(KeyframeTpl<float>(1.0f, 2.0f));
    MakeLinearTangents(ramp.maxCurve);
    VelocityOverLifetimeAccess::SetCurve(system, 2, ramp);
    // The optimized form is in place right after SetCurve, with no SetScalar call on the ramp as
    // in the tests above.
    EXPECT_TRUE(system.GetModules().velocity.z.isOptimized);
    EXPECT_EQ(VelocityOverLifetimeAccess::GetCurve(system, 2).minMaxState, kMinMaxCurveCurve);
    VelocityOverLifetimeAccess::SetWorldSpace(system, true);
    EXPECT_TRUE(VelocityOverLifetimeAccess::GetWorldSpace(system));
}
