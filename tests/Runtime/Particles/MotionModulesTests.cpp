// The motion modules against values computed from their rules: rotation and
// rotation by speed, force over lifetime, inherit velocity and limit
// velocity.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Particles/Modules/ModuleAccess.h"
#include "Runtime/Particles/MotionModuleSupport.h"
#include "Runtime/Particles/ParticleCurveTestSupport.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"

using namespace motiontest;

namespace
{
// The default angular velocity of the rotation modules, pi / 4 radians per second, as the tests
// below expect it.
constexpr float kQuarterPi = 0.7853982f;

// Each bound is a single key at time 0. A particle with random fraction f is expected to get low +
// (high - low) * f, so a low of 0 and a high of 10 turn the result into 10 f, which can be
// compared directly with Fraction.
void SetTwoConstants(MinMaxCurve& curve, float low, float high)
{
    curve = MinMaxCurve();
    curve.minMaxState = kMinMaxCurveTwoConstants;
    curve.minCurve = particlestest::MakeCurve({Keyframe(0.0f, low)});
    curve.maxCurve = particlestest::MakeCurve({Keyframe(0.0f, high)});
    curve.scalar = 1.0f;
    curve.RebuildOptimizedCurves();
}

// value(t) = 2 t.
void SetRamp(MinMaxCurve& curve)
{
    // Starting from a fresh curve drops whatever mode, keys or multiplier an earlier use left
    // behind, including the min curve, which is not set here.
    curve = MinMaxCurve();
    curve.minMaxState = kMinMaxCurveCurve;
    curve.maxCurve = particlestest::MakeCurve({Keyframe(0.0f, 0.0f, 2.0f, 2.0f), Keyframe(1.0f, 2.0f, 2.0f, 2.0f)});
    curve.scalar = 1.0f;
    curve.RebuildOptimizedCurves();
}

// Two level keys per curve give a value that does not depend on age, while the curve still runs
// through the keyed modes instead of the constant ones. A test can thus tell which curve was used
// without knowing the particle's age.
void SetFlat(MinMaxCurve& curve, int16_t mode, float maxValue, float minValue)
{
    curve = MinMaxCurve();
    curve.minMaxState = mode;
    curve.maxCurve =
        particlestest::MakeCurve({Keyframe(0.0f, maxValue, 0.0f, 0.0f), Keyframe(1.0f, maxValue, 0.0f, 0.0f)});
    curve.minCurve =
        particlestest::MakeCurve({Keyframe(0.0f, minValue, 0.0f, 0.0f), Keyframe(1.0f, minValue, 0.0f, 0.0f)});
    curve.scalar = 1.0f;
    curve.RebuildOptimizedCurves();
}

// One module pass over every particle, as a step of `dt` runs it.
void Pass(ParticleSystem& system, float dt)
{
    // The job is made anew for every pass, so a test may change modules or emitter state between
    // two passes.
    ParticleSystemJobData job = ParticleSystemJobData::ForSystem(system);
    ParticleSystem::UpdateModules(job, system.GetParticles(), 0, system.GetParticles().GetCount(), Lanes4(dt), true);
}

// Gives every test the same deterministic start: particle i has an age of 10 i percent, a 2 s
// lifetime, its own seed and no velocity. Modules under test are enabled by the tests themselves.
struct MotionSystem : DetachedParticleSystem
{
    explicit MotionSystem(uint32_t n = 8)
    {
        GetModules().shape.enabled = false;
        // No gravity: only the module under test moves the velocities.
        GetModules().initial.gravityModifier.SetScalar(0.0f);
        Fill(*this, n);
    }
};

// The basis vectors are the images of x, y and z: x turns to -z, y stays and z turns to x, each
// stretched by the scale. With scale 2 the vector (1, 0, 0) becomes (0, 0, -2).
Matrix4x4f RotationAboutY90(float scale)
{
    Matrix4x4f m;
    m.SetBasis(Vector3f(0.0f, 0.0f, -scale), Vector3f(0.0f, scale, 0.0f), Vector3f(scale, 0.0f, 0.0f));
    return m;
}
} // namespace

// Two steps are run because the modules rebuild the angular velocity each step. The sum pi/4 +
// pi/4 must therefore still be there after the second step rather than twice that. A direction
// share of 0 reverses no particle and 1 reverses all of them.
TEST(RotationModules, BothAddUpFreshEveryStepAndTheDirectionSwitchReversesBoth)
{
    for (float direction : {0.0f, 1.0f})
    {
        MotionSystem system;
        ParticleSystemModules& modules = system.GetModules();
        modules.rotation.enabled = true;
        modules.rotationBySpeed.enabled = true;
        modules.initial.randomizeRotationDirection = direction;
        // Has to follow the enabling of the modules, since which optional particle arrays exist
        // depends on what the modules need.
        ParticleSystem::UpdateOptionalArrays(system);
        for (int step = 0; step < 2; ++step)
            Pass(system, 0.02f);
        const ParticleArrays& particles = system.GetParticles();
        // Speed 0 maps to 0; the default curves are pi/4 everywhere.
        const float expected = (direction == 1.0f ? -2.0f : 2.0f) * kQuarterPi;
        for (uint32_t i = 0; i < particles.GetCount(); ++i)
            EXPECT_FLOAT_EQ(particles.angularVelocity.z[i], expected) << direction << " particle " << i;
    }
}

// Recomputes each particle's result from its seed. Every random decision adds its own constant to
// the seed, with unsigned wraparound, so the direction, the rotation value and the by-speed value
// are independent of each other yet repeat for the same particle.
TEST(RotationModules, ValuesAndDirectionsComeFromEachParticlesKeyedSeed)
{
    MotionSystem system(12);
    ParticleSystemModules& modules = system.GetModules();
    ParticleArrays& particles = system.GetParticles();
    modules.rotation.enabled = true;
    modules.rotationBySpeed.enabled = true;
    modules.rotationBySpeed.separateAxes = true;
    modules.initial.randomizeRotationDirection = 0.5f;
    SetTwoConstants(modules.rotation.curve, 0.0f, 1.0f);
    SetTwoConstants(modules.rotationBySpeed.curve, 0.0f, 10.0f);
    // The by-speed x axis is a ramp over speed 0..10: speed 5 maps to 0.5.
    SetRamp(modules.rotationBySpeed.x);
    modules.rotationBySpeed.range = Vector2f(0.0f, 10.0f);
    ParticleSystem::UpdateOptionalArrays(system);
    for (uint32_t i = 0; i < particles.GetCount(); ++i)
    {
        // Velocity (3, 4, 0) has speed 5, halfway through the range 0 to 10, and the ramp 2t gives
        // 1 there.
        particles.velocity.x[i] = 3.0f;
        particles.velocity.y[i] = 4.0f;
    }
    Pass(system, 0.02f);
    int reversed = 0;
    for (uint32_t i = 0; i < particles.GetCount(); ++i)
    {
        const uint32_t seed = particles.randomSeed[i];
        // One sign applies to the whole particle: it multiplies the sum of both modules on z and
        // the by-speed value on x alike. A fraction of 0.5 or less reverses.
        const float sign = 0.5f < Fraction(seed + 0xFF2BB1A4u) ? 1.0f : -1.0f;
        reversed += sign < 0.0f;
        const float expectedZ = sign * (Fraction(seed + 0x6AED452Eu) + 10.0f * Fraction(seed + 0xDEC4AEA1u));
        EXPECT_NEAR(particles.angularVelocity.z[i], expectedZ, 1e-5f) << i;
        // The rotation module has no separate axes here, so x comes from the by-speed ramp alone.
        EXPECT_NEAR(particles.angularVelocity.x[i], sign * 1.0f, 1e-5f) << i;
    }
    // Guards the test itself: with twelve seeds both directions must occur, or the sign formula
    // would have been checked on one side only.
    EXPECT_GT(reversed, 0);
    EXPECT_LT(reversed, 12);
}

TEST(RotationModules, OneAxisIgnoresXAndY)
{
    MotionSystem system;
    ParticleSystemModules& modules = system.GetModules();
    modules.rotation.enabled = true;
    // Nonzero x and y multipliers are set on purpose, so a module that read them without separate
    // axes would show it in the result.
    modules.rotation.x.SetScalar(5.0f);
    modules.rotation.y.SetScalar(5.0f);
    // Asks for 3D rotation independently of the modules, so that the x and y arrays exist and can
    // be checked after the optional arrays are updated; the assertion below confirms it.
    system.uses3DRotationFromScript = true;
    system.GetParticles().Enable3DRotation();
    ParticleSystem::UpdateOptionalArrays(system);
    ASSERT_TRUE(system.GetParticles().uses3DRotation);
    Pass(system, 0.02f);
    EXPECT_EQ(system.GetParticles().angularVelocity.x[3], 0.0f);
    EXPECT_EQ(system.GetParticles().angularVelocity.y[3], 0.0f);
    EXPECT_FLOAT_EQ(system.GetParticles().angularVelocity.z[3], kQuarterPi);
}

// The speed is mapped by dividing by the width of the range, so the upper end must stay at least
// 0.001 above the lower. The lower end is kept and the upper one moves: (2, 2) becomes (2, 2.001),
// while (0, 0.5) is wide enough and stays.
TEST(RotationModules, TheSpeedRangeKeepsItsGapAfterAReadAndWhereAScriptRemovedIt)
{
    RotationBySpeedModule module;
    module.range = Vector2f(2.0f, 2.0f);
    module.CheckConsistency();
    EXPECT_FLOAT_EQ(module.range.y, 2.001f);
    EXPECT_EQ(module.range.x, 2.0f);
    // A script stores (3, 1): the update maps with (3, 3.001).
    module.range = Vector2f(3.0f, 1.0f);
    EXPECT_FLOAT_EQ(module.GetUsableRange().y, 3.001f);
    module.range = Vector2f(0.0f, 0.5f);
    module.CheckConsistency();
    EXPECT_EQ(module.range.y, 0.5f);
}

TEST(RotationModules, TheClosedFormAddsTheAngleTurnedSinceBirth)
{
    MotionSystem system;
    ParticleArrays& particles = system.GetParticles();
    RotationModule& rotation = system.GetModules().rotation;
    // The module is called directly, without the update of optional arrays, so the array is
    // switched on by hand.
    particles.EnableAngularVelocity();
    rotation.ApplyClosedForm(system.state, particles, 0.0f);
    // Constant pi/4 over age a (normalized) of a 2 s life.
    for (uint32_t i = 0; i < particles.GetCount(); ++i)
        EXPECT_NEAR(particles.rotation.z[i], kQuarterPi * particles.agePercent[i] * 0.01f * 2.0f, 1e-6f) << i;
    // A ramp 2 t integrates to t^2.
    for (uint32_t i = 0; i < particles.GetCount(); ++i)
        particles.rotation.z[i] = 0.0f;
    // The rotations were set back to 0 just before, because the closed form adds to what is there.
    SetRamp(rotation.curve);
    rotation.ApplyClosedForm(system.state, particles, 0.0f);
    for (uint32_t i = 0; i < particles.GetCount(); ++i)
    {
        const float t = particles.agePercent[i] * 0.01f;
        EXPECT_NEAR(particles.rotation.z[i], t * t * 2.0f, 1e-5f) << i;
    }
}

// Forces accumulate in the velocity: the steps of 0.1 and 0.05 together give -9.81 * 0.15. The
// first pass, with default curves, must contribute nothing to that sum.
TEST(ForceModule, DefaultsAddNothingAndAConstantAddsItTimesTheStep)
{
    MotionSystem system;
    ForceModule& force = system.GetModules().force;
    force.enabled = true;
    Pass(system, 0.1f);
    EXPECT_EQ(Velocity(system.GetParticles(), 2), Vector3f(0.0f, 0.0f, 0.0f));
    const MinMaxAABB box = force.GetDisplacementBounds(Matrix4x4f(), 3.0f);
    EXPECT_EQ(box.m_Min, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(box.m_Max, Vector3f(0.0f, 0.0f, 0.0f));

    force.y.SetScalar(-9.81f);
    Pass(system, 0.1f);
    Pass(system, 0.05f);
    EXPECT_NEAR(system.GetParticles().velocity.y[2], -9.81f * 0.15f, 1e-5f);
    // Within T = 3 s a constant c moves at most c / 2 T^2.
    EXPECT_FLOAT_EQ(force.GetDisplacementBounds(Matrix4x4f(), 3.0f).m_Min.y, -9.81f * 0.5f * 9.0f);
}

TEST(ForceModule, LocalForcesOfAWorldSystemTurnAndScaleWithTheEmitter)
{
    MotionSystem system;
    system.main.moveWithTransform = kParticleSystemSimulationSpaceWorld;
    system.ApplyTransformInfo(RotationAboutY90(2.0f));
    ForceModule& force = system.GetModules().force;
    force.enabled = true;
    force.x.SetScalar(1.0f);
    Pass(system, 0.5f);
    // The local force (1, 0, 0) becomes (0, 0, -2) under the turned, doubled emitter, and half a
    // second of it gives -1 on z.
    const Vector3f v = Velocity(system.GetParticles(), 0);
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.z, -1.0f, 1e-6f);
    // World forces in the world system stay as they are.
    force.inWorldSpace = true;
    // Adds to the first pass, which left x at 0, so the world force alone accounts for 1 * 0.5.
    Pass(system, 0.5f);
    EXPECT_NEAR(Velocity(system.GetParticles(), 0).x, 0.5f, 1e-6f);
}

TEST(ForceModule, TwoConstantsStayPerParticleUnlessDrawnPerFrame)
{
    MotionSystem system;
    ForceModule& force = system.GetModules().force;
    force.enabled = true;
    // All three axes get the same mode, since the min curves count for nothing when the modes are
    // mixed.
    SetTwoConstants(force.x, 0.0f, 10.0f);
    SetTwoConstants(force.y, 0.0f, 10.0f);
    SetTwoConstants(force.z, 0.0f, 10.0f);
    const ParticleArrays& particles = system.GetParticles();
    Pass(system, 1.0f);
    // Drawn z, y, x from the seed plus the module's key.
    for (uint32_t i = 0; i < particles.GetCount(); ++i)
    {
        const uint32_t seed = particles.randomSeed[i] + 0x12460F3Bu;
        // The three axes share one random chain: z takes its first output and x its third, so
        // changing the draw order would change every stored effect's motion.
        EXPECT_NEAR(particles.velocity.x[i], 10.0f * Fraction(seed, 3), 1e-5f) << i;
        EXPECT_NEAR(particles.velocity.z[i], 10.0f * Fraction(seed, 1), 1e-5f) << i;
    }
    const float first = particles.velocity.x[5];
    Pass(system, 1.0f);
    // The same fractions are drawn again in the second step, so the velocity exactly doubles.
    EXPECT_FLOAT_EQ(particles.velocity.x[5], 2.0f * first);

    force.randomizePerFrame = true;
    // Per-frame drawing uses the module's own generator instead of the particle seeds, and this
    // seeds it before the first such pass.
    force.ResetRandom(system.main);
    const float before = particles.velocity.x[5];
    Pass(system, 1.0f);
    // The velocity keeps accumulating, so each step's share is found by subtracting what came
    // before.
    const float stepA = particles.velocity.x[5] - before;
    Pass(system, 1.0f);
    const float stepB = particles.velocity.x[5] - before - stepA;
    EXPECT_NE(stepA, stepB);
}

TEST(ForceModule, MixedCurveModesUseTheMaximumCurvesOnly)
{
    MotionSystem system;
    ForceModule& force = system.GetModules().force;
    force.enabled = true;
    // A blend would spread the particles between -4 and 4 by their fractions. With y and z in
    // another mode each particle must get the full 4, which over half a second is 2.
    SetFlat(force.x, kMinMaxCurveTwoCurves, 4.0f, -4.0f);
    SetFlat(force.y, kMinMaxCurveCurve, 2.0f, 2.0f);
    SetFlat(force.z, kMinMaxCurveCurve, 1.0f, 1.0f);
    ASSERT_TRUE(force.x.isOptimized && force.y.isOptimized);
    Pass(system, 0.5f);
    for (uint32_t i = 0; i < system.GetParticles().GetCount(); ++i)
        EXPECT_NEAR(system.GetParticles().velocity.x[i], 2.0f, 1e-5f) << i;
}

// With a constant force c the velocity is c T and the displacement c T^2 / 2, where T is the age
// in seconds. Particle 6 is 1.2 s old, which gives -3.6 and -2.16.
TEST(ForceModule, TheClosedFormGivesVelocityAndPositionOfTheIntegrals)
{
    MotionSystem system;
    ForceModule& force = system.GetModules().force;
    force.y.SetScalar(-3.0f);
    ParticleArrays& particles = system.GetParticles();
    // The particles start at different positions, and the closed form adds to them, so the start
    // is remembered.
    const float startY = particles.position.y[6];
    force.ApplyClosedForm(system.main, system.state, particles);
    const float a = particles.agePercent[6] * 0.01f;
    const float lifetime = 2.0f;
    EXPECT_NEAR(particles.velocity.y[6], -3.0f * a * lifetime, 1e-5f);
    EXPECT_NEAR(particles.position.y[6] - startY, -3.0f * a * a * lifetime * lifetime * 0.5f, 1e-5f);
}

TEST(InheritVelocityModule, OnlyWorldSystemsInheritAtBirthOrPerStep)
{
    struct Case
    {
        const char* name;
        int32_t space;
        int32_t mode;
        float birthX;
        // Inheritance at birth goes into the velocity and inheritance per step into the animated
        // velocity, so the two expected columns also tell where the value was written.
        float perStepX;
    };
    const Case cases[] = {
        {"local initial", kParticleSystemSimulationSpaceLocal, 0, 0.0f, 0.0f},
        {"local current", kParticleSystemSimulationSpaceLocal, 1, 0.0f, 0.0f},
        {"world initial", kParticleSystemSimulationSpaceWorld, 0, 2.0f, 0.0f},
        {"world current", kParticleSystemSimulationSpaceWorld, 1, 0.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        MotionSystem system;
        system.main.moveWithTransform = c.space;
        InheritVelocityModule& inherit = system.GetModules().inheritVelocity;
        inherit.enabled = true;
        inherit.m_Mode = c.mode;
        inherit.m_Curve.SetScalar(1.0f);
        system.state.emitterVelocity = Vector3f(2.0f, 0.0f, 0.0f);
        ParticleArrays& particles = system.GetParticles();
        // Stands in for the birth of the particles, the moment at which the initial mode takes the
        // emitter's velocity; the passes that follow must not change that value.
        ParticleSystem::ApplyInitialVelocity(system, particles, 0, system.state.emitterVelocity, 0.0f, false,
                                             c.space == kParticleSystemSimulationSpaceWorld);
        EXPECT_EQ(Velocity(particles, 1).x, c.birthX) << c.name;
        Pass(system, 0.1f);
        EXPECT_EQ(Animated(particles, 1).x, c.perStepX) << c.name;
        // Later emitter motion reaches only the current mode.
        system.state.emitterVelocity = Vector3f(5.0f, 0.0f, 0.0f);
        Pass(system, 0.1f);
        EXPECT_EQ(Velocity(particles, 1).x, c.birthX) << c.name;
        // 2 * 2.5 = 5, the new emitter speed. The animated velocity is rewritten in each step; had
        // it accumulated, the result would be 7.
        EXPECT_EQ(Animated(particles, 1).x, c.perStepX * 2.5f) << c.name;
    }
}

TEST(InheritVelocityModule, ACurveScalesTheBirthVelocityByAgeAndTwoConstantsStayPerParticle)
{
    MotionSystem system;
    system.main.moveWithTransform = kParticleSystemSimulationSpaceWorld;
    InheritVelocityModule& inherit = system.GetModules().inheritVelocity;
    inherit.enabled = true;
    SetRamp(inherit.m_Curve);
    ParticleSystem::UpdateOptionalArrays(system);
    ParticleArrays& particles = system.GetParticles();
    // The birth velocity has to be remembered per particle for the curve to scale it later, so
    // this array must exist before the initial velocity is applied below.
    ASSERT_TRUE(particles.hasInitialVelocity);
    ParticleSystem::ApplyInitialVelocity(system, particles, 0, Vector3f(0.0f, 3.0f, 0.0f), 0.0f, false, true);
    // A different emitter velocity after birth, with a nonzero x, would show up at once if the
    // pass used it instead of the remembered one.
    system.state.emitterVelocity = Vector3f(9.0f, 9.0f, 9.0f);
    Pass(system, 0.1f);
    for (uint32_t i = 0; i < particles.GetCount(); ++i)
    {
        // For particle 3, aged 30 percent, the ramp gives 0.6, and 0.6 * 3 = 1.8.
        EXPECT_NEAR(Animated(particles, i).y, 3.0f * 2.0f * particles.agePercent[i] * 0.01f, 1e-5f) << i;
        EXPECT_EQ(Animated(particles, i).x, 0.0f) << i;
    }

    inherit.m_Mode = kInheritVelocityCurrent;
    SetTwoConstants(inherit.m_Curve, 0.0f, 1.0f);
    system.state.emitterVelocity = Vector3f(1.0f, 0.0f, 0.0f);
    // The ages move from 0 to 40 percent between the steps while the expected fraction stays the
    // same: it depends on the seed, not on age or step. With an emitter speed of 1 the animated
    // velocity is the fraction itself.
    for (int step = 0; step < 2; ++step)
    {
        for (uint32_t i = 0; i < particles.GetCount(); ++i)
            particles.agePercent[i] = float(step * 40);
        Pass(system, 0.1f);
        for (uint32_t i = 0; i < particles.GetCount(); ++i)
            EXPECT_NEAR(Animated(particles, i).x, Fraction(particles.randomSeed[i] + 0x0033E627u), 1e-6f) << i;
    }
}

namespace
{
// The oldest stored system: version 1, its initial module carrying the
// inherited share of the emitter's velocity.
struct VersionOneInitialModule
{
    float inheritVelocity = 0.0f;
    // The type and field names are part of the test data, because the reader matches stored fields
    // by them.
    static const char* GetTypeString() { return "InitialModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(inheritVelocity, "inheritVelocity");
    }
};

struct VersionOneSystem
{
    float lengthInSec = 5.0f;
    VersionOneInitialModule initial;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Comes before the fields so that the stored type carries version 1, which selects the
        // conversion of the inherited share when it is read.
        transfer.SetVersion(1);
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(initial, "InitialModule");
    }
};
} // namespace

TEST(InheritVelocityModule, TheOldestDataEnablesItWithTheInitialModulesShare)
{
    for (float share : {0.5f, 0.0f})
    {
        VersionOneSystem old;
        old.initial.inheritVelocity = share;
        StoredObject stored(old, "ParticleSystem");
        MotionSystem system;
        // Set before the read to a known value; the old data stores no mode, so the read has to
        // leave it alone.
        system.GetModules().inheritVelocity.m_Mode = kInheritVelocityCurrent;
        stored.Read([&](TypeTreeMatchingReader& reader) { system.TransferMatchingRead(reader); });
        const InheritVelocityModule& inherit = system.GetModules().inheritVelocity;
        // A share of 0 leaves the module off, yet the curve still becomes a constant with that
        // share, so enabling the module later inherits nothing until the curve is changed.
        EXPECT_EQ(inherit.enabled, share > 0.0f) << share;
        EXPECT_EQ(inherit.m_Curve.minMaxState, kMinMaxCurveConstant) << share;
        EXPECT_EQ(inherit.m_Curve.scalar, share) << share;
        EXPECT_EQ(inherit.m_Mode, kInheritVelocityCurrent) << share;
    }
}

TEST(InheritVelocityModule, AReadKeepsTheMultiplierWithinItsBounds)
{
    InheritVelocityModule module;
    for (float stored : {250000.0f, -250000.0f, 7.0f})
    {
        module.m_Curve.SetScalar(stored);
        module.CheckConsistency();
        // The bounds are symmetric: 250000 becomes 100000, -250000 becomes -100000 and 7 stays as
        // it is.
        EXPECT_EQ(module.m_Curve.scalar, std::fmax(-100000.0f, std::fmin(100000.0f, stored)));
    }
}

// The part above the limit shrinks by (1 - dampen) to the power of 30 dt, so the result does not
// depend on how time is split into steps. With speed 5 and limit 2, dampen 0.5 leaves 2 + 1.5 =
// 3.5 after 1/30 s, and 2 + 3 * sqrt(0.5), about 4.12, after half that time.
TEST(LimitVelocityModule, TheExcessShrinksByTheDampenFractionPerThirtiethOfASecond)
{
    struct Case
    {
        float dampen;
        float dt;
        float expected;
    };
    const Case cases[] = {
        {1.0f, 1.0f / 30.0f, 2.0f},
        {0.5f, 1.0f / 30.0f, 3.5f},
        {0.5f, 1.0f / 60.0f, float(5.0 - 3.0 * (1.0 - std::sqrt(0.5)))},
        {0.0f, 1.0f / 30.0f, 5.0f},
        // Stored by a script: bounded where it is used.
        {-3.0f, 1.0f / 30.0f, 5.0f},
        {4.0f, 1.0f / 30.0f, 2.0f},
    };
    for (const Case& c : cases)
        for (bool separate : {false, true})
        {
            MotionSystem system(4);
            ClampVelocityModule& clamp = system.GetModules().clampVelocity;
            clamp.enabled = true;
            clamp.separateAxis = separate;
            clamp.dampen = c.dampen;
            // Sets the x limit and the speed limit alike, so the same expected value holds for
            // both modes.
            for (MinMaxCurve* curve : {&clamp.x, &clamp.magnitude})
                curve->SetScalar(2.0f);
            ParticleArrays& particles = system.GetParticles();
            // Speed 5 along x; in axis mode y and z stay 0.
            particles.velocity.x[1] = 3.0f;
            // The limit applies to the sum of both velocities, 3 + 2 = 5, but only the plain
            // velocity is changed. With dampen 1 it drops to 0 and the animated 2 remains.
            particles.animatedVelocity.x[1] = 2.0f;
            clamp.Update(system.main, system.state, particles, 0, 4, Lanes4(c.dt));
            EXPECT_NEAR(Velocity(particles, 1).x + Animated(particles, 1).x, c.expected, 1e-5f)
                << c.dampen << " " << c.dt << (separate ? " axes" : " speed");
            EXPECT_EQ(Velocity(particles, 1).y, 0.0f);
            EXPECT_EQ(Animated(particles, 1).x, 2.0f);
        }
}

// The animated part is not the module's to change, so the velocity must cancel it exactly. The
// comparison has no tolerance: a tiny remainder would keep a resting particle drifting.
TEST(LimitVelocityModule, ARestingParticleEndsAtExactlyZero)
{
    MotionSystem system(4);
    ClampVelocityModule& clamp = system.GetModules().clampVelocity;
    clamp.enabled = true;
    ParticleArrays& particles = system.GetParticles();
    particles.velocity.x[2] = 0.001f;
    particles.animatedVelocity.y[2] = 0.002f;
    clamp.Update(system.main, system.state, particles, 0, 4, Lanes4(1.0f / 30.0f));
    EXPECT_EQ(Velocity(particles, 2).x + Animated(particles, 2).x, 0.0f);
    EXPECT_EQ(Velocity(particles, 2).y + Animated(particles, 2).y, 0.0f);
}

TEST(LimitVelocityModule, AReadBoundsDampenAndLimits)
{
    ClampVelocityModule module;
    module.dampen = 1.5f;
    module.magnitude.SetScalar(-2.0f);
    module.CheckConsistency();
    EXPECT_EQ(module.dampen, 1.0f);
    EXPECT_EQ(module.magnitude.scalar, 0.0f);
    // Comparisons with NaN are false, so the outcome of a clamp depends on how its tests are
    // ordered; here it has to end at 0, which means no damping.
    module.dampen = std::nanf("");
    module.CheckConsistency();
    EXPECT_EQ(module.dampen, 0.0f);
}

// Setters write the raw value, even 99 octaves or a range of (4, 1); bounds are applied when the
// modules are read from storage or where the value is used.
TEST(MotionModuleAccess, SettersStoreUnchangedAndMarkTheSystem)
{
    MotionSystem system;
    NoiseAccess::OctaveCount::Set(system, 99);
    EXPECT_EQ(system.GetModules().noise.octaves, 99);
    EXPECT_TRUE(system.state.scriptWritten);
    // Axis indices run x, y, z from 0, so 1 reaches the y curve, and 2 below reaches the by-speed
    // module's main curve, which serves as its z axis.
    ForceOverLifetimeAccess::Axes::SetMultiplier(system, 1, 3.0f);
    EXPECT_EQ(system.GetModules().force.y.scalar, 3.0f);
    MinMaxCurve ramp;
    SetRamp(ramp);
    // Clearing the flag makes the incoming curve look unbuilt, so finding it set in the module
    // shows that the setter rebuilt the optimized form itself.
    ramp.isOptimized = false;
    RotationBySpeedAccess::Axes::SetCurve(system, 2, ramp);
    // An index beyond the axes, such as the 7 used next, falls through to the speed limit.
    EXPECT_TRUE(system.GetModules().rotationBySpeed.curve.isOptimized);
    EXPECT_EQ(LimitVelocityAccess::Curves::GetMultiplier(system, 7),
              system.GetModules().clampVelocity.magnitude.scalar);
    RotationBySpeedAccess::Range::Set(system, Vector2f(4.0f, 1.0f));
    EXPECT_EQ(system.GetModules().rotationBySpeed.range.y, 1.0f);
}
