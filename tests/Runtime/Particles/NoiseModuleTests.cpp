// The noise module and its gradient noise: lattice values, periods and
// octave weights of the sampling, the job split, the strength, remap, seed
// and quality rules of the module, and its jobs on the job system. The
// sampling's values at a table of points are checked from outside by
// particle_motion_check.py (ParticleMotionFile.ValuesFile).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Core/Math/PerlinNoise.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/ParticleNoise.h"
#include "Runtime/Particles/MotionModuleSupport.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"

using namespace motiontest;

namespace
{
// Indexed by a corner hash masked to 0..15, so the table needs exactly sixteen rows. There are
// only twelve distinct directions: rows 12 to 15 repeat rows 0, 1, 9 and 11. The order matters,
// since the hash picks the row.
const float kGradients3D[16][3] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                   {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},  {0, -1, 1},  {0, 1, -1}, {0, -1, -1},
                                   {1, 1, 0},  {-1, 1, 0},  {0, -1, 1}, {0, -1, -1}};

// Detached system with the noise module switched on. Settings a test changes between two runs stay
// in force, so later runs build on earlier ones.
struct NoiseSystem : DetachedParticleSystem
{
    explicit NoiseSystem(uint32_t n)
    {
        GetModules().noise.enabled = true;
        Fill(*this, n);
    }
    // The animated velocity one update adds.
    std::vector<Vector3f> Run(uint32_t first, uint32_t end)
    {
        ParticleArrays& particles = GetParticles();
        // Clears every slot, not just first..end: the update adds to what is there, so repeated
        // runs would pile up, and slots outside the range must read back as zero.
        for (uint32_t i = 0; i < particles.GetCount(); ++i)
            particles.animatedVelocity.x[i] = particles.animatedVelocity.y[i] = particles.animatedVelocity.z[i] = 0.0f;
        GetModules().noise.Update(main, particles, first, end, 0.0f, 0.02f, true);
        std::vector<Vector3f> out;
        for (uint32_t i = 0; i < particles.GetCount(); ++i)
            out.push_back(Animated(particles, i));
        return out;
    }
};
} // namespace

// On a lattice point the offset to that corner is zero and the other corners have no weight, so
// the sampled derivative is the corner's own gradient times the frequency. That gives an expected
// value straight from the permutation table, with no interpolation to repeat.
TEST(ParticleNoise, AtLatticePointsTheResultIsTheCornerGradientScaled)
{
    const int* perm = GetPerlinPermutation();
    const float frequency = 0.5f;
    for (int i = 0; i < 6; ++i)
    {
        // q = p F lands on lattice point (i, 2 i, 3 i).
        const float x = float(i) / frequency;
        const ParticleNoiseResult one = ParticleNoise::Sample1D4(Lanes4(x), Lanes4(frequency));
        // An odd permutation entry flips the sign. At F = 0.5 the result is +1 or -1, and one
        // dimension has no second component, so b is exactly zero.
        EXPECT_FLOAT_EQ(one.a[0], 2.0f * frequency * ((perm[i] & 1) ? -1.0f : 1.0f)) << i;
        EXPECT_EQ(one.b[0], 0.0f);
        // The corner hash chains the axes in the order x, y, z and keeps the low four bits. For i
        // = 2 the point is (2, 4, 6) and the hash perm[perm[perm[2] + 4] + 6] & 15. Swapping axes
        // would pick other rows of the gradient table.
        const int hash = perm[perm[perm[i] + 2 * i] + 3 * i] & 15;
        const ParticleNoiseResult three =
            ParticleNoise::Sample3D4(Lanes4(x), Lanes4(2.0f * x), Lanes4(3.0f * x), Lanes4(frequency));
        EXPECT_FLOAT_EQ(three.a[0], frequency * kGradients3D[hash][0]) << i;
        EXPECT_FLOAT_EQ(three.b[0], frequency * kGradients3D[hash][1]) << i;
    }
}

TEST(ParticleNoise, TwoDimensionalCornersWithHashBitTwoContributeNothing)
{
    const int* perm = GetPerlinPermutation();
    int found = 0;
    for (int i = 0; i < 40 && found < 3; ++i)
    {
        // With frequency 1 the sample lies on lattice point (i, 1), whose hash is perm[perm[i] +
        // 1]. Points with bit two clear have a gradient and are passed over.
        if ((perm[perm[i] + 1] & 4) == 0)
            continue;
        ++found;
        const ParticleNoiseResult r = ParticleNoise::Sample2D4(Lanes4(float(i)), Lanes4(1.0f), Lanes4(1.0f));
        EXPECT_EQ(r.a[0], 0.0f) << i;
        EXPECT_EQ(r.b[0], 0.0f) << i;
    }
    // Without this the test would also pass if the search met no such corner and compared nothing.
    EXPECT_EQ(found, 3);
}

TEST(ParticleNoise, ResultsRepeatEveryPeriodAndOctavesAverageByWeight)
{
    const Lanes4 f(0.5f);
    const Lanes4 x(0.3f, -1.7f, 5.25f, 12.0f);
    const Lanes4 y(2.2f, 0.4f, -3.5f, 7.75f);
    const Lanes4 z(-0.6f, 9.1f, 1.0f, 3.3f);
    // At frequency 0.5 a shift of 512 units is 256 lattice cells, one full turn of the
    // permutation. The comparison is not exact because floats just above 512 are about 6e-5 apart,
    // so the shifted coordinates lose low bits.
    const Lanes4 period(512.0f);
    const ParticleNoiseResult a = ParticleNoise::Sample3D4(x, y, z, f);
    const ParticleNoiseResult b = ParticleNoise::Sample3D4(x + period, y - period, z + period, f);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(a.a[k], b.a[k], 2e-4f) << k;
        EXPECT_NEAR(a.b[k], b.b[k], 2e-4f) << k;
    }

    const Lanes4 position[3] = {x, y, z};
    // Zero octaves count as one, and a single octave must equal the plain sample bit for bit.
    for (int32_t octaves : {0, 1})
    {
        const ParticleNoiseResult single = ParticleNoise::Fractal3D4(position, f, octaves, Lanes4(2.0f), Lanes4(0.5f));
        EXPECT_EQ(single.a[2], a.a[2]) << octaves;
    }
    const ParticleNoiseResult four = ParticleNoise::Fractal3D4(position, f, 4, Lanes4(2.0f), Lanes4(0.5f));
    // Rebuilds the octave sum by hand for lane 1: frequencies 0.5, 1, 2 and 4 with weights 1, 0.5,
    // 0.25 and 0.125, all sampled at the same point. The weights add up to 1.875, which is the
    // divisor below; it keeps the result's size from growing with the octave count.
    float expected = 0.0f;
    float weight = 1.0f;
    float frequency = 0.5f;
    for (int octave = 0; octave < 4; ++octave)
    {
        expected += weight * ParticleNoise::Sample3D4(x, y, z, Lanes4(frequency)).a[1];
        weight *= 0.5f;
        frequency *= 2.0f;
    }
    EXPECT_NEAR(four.a[1], expected / 1.875f, 1e-5f);
    EXPECT_EQ(ParticleNoise::Fractal1D4(position, f, 3, Lanes4(2.0f), Lanes4(0.5f)).b[0], 0.0f);
}

TEST(NoiseModule, UpdatesAreCutIntoJobsOfAtMostFiveHundred)
{
    struct Case
    {
        uint32_t count;
        uint32_t jobs;
        uint32_t perJob;
    };
    // Job sizes are rounded up to whole groups of four. For 1001 particles three jobs are needed,
    // a third is 334, and that rounds up to 336, leaving 329 for the last job. A size may
    // therefore exceed the count, as with 3 particles and a size of 4, and an empty system gets no
    // job.
    for (const Case& c : {Case{1000, 2, 500}, Case{1001, 3, 336}, Case{3, 1, 4}, Case{0, 0, 0}, Case{500, 1, 500}})
    {
        EXPECT_EQ(NoiseModule::GetJobCount(c.count), c.jobs) << c.count;
        EXPECT_EQ(NoiseModule::GetParticlesPerJob(c.count), c.perJob) << c.count;
    }
}

TEST(NoiseModule, DampingDividesByTheFrequencyAndStrengthScales)
{
    NoiseSystem system(12);
    NoiseModule& noise = system.GetModules().noise;
    // Damping is on by default, so this first run has it. The factor 2 expected below is 1 / F for
    // the default frequency of 0.5.
    const std::vector<Vector3f> damped = system.Run(0, 12);
    noise.damping = false;
    const std::vector<Vector3f> plain = system.Run(0, 12);
    // With separate axes x keeps using the common strength, so x must stay bit-identical while
    // only y is tripled.
    noise.separateAxes = true;
    noise.strengthY.SetScalar(3.0f);
    const std::vector<Vector3f> separate = system.Run(0, 12);
    bool moved = false;
    for (uint32_t i = 0; i < 12; ++i)
    {
        EXPECT_FLOAT_EQ(damped[i].x, 2.0f * plain[i].x) << i;
        EXPECT_FLOAT_EQ(damped[i].z, 2.0f * plain[i].z) << i;
        EXPECT_FLOAT_EQ(separate[i].y, 3.0f * plain[i].y) << i;
        EXPECT_EQ(separate[i].x, plain[i].x) << i;
        // Zero times any factor is still zero, so the ratios above would hold for noise that does
        // nothing; at least one particle has to move.
        moved |= plain[i].x != 0.0f;
    }
    EXPECT_TRUE(moved);
}

TEST(NoiseModule, APartialUpdateChangesExactlyItsParticles)
{
    NoiseSystem system(1000);
    // The range is the last group of four, far from index 0, so an update that ignored first or
    // wrote past its own group would show in the slots before it.
    const std::vector<Vector3f> moved = system.Run(996, 1000);
    for (uint32_t i = 0; i < 1000; ++i)
        if (i < 996)
            EXPECT_EQ(moved[i], Vector3f(0.0f, 0.0f, 0.0f)) << i;
        else
            EXPECT_NE(moved[i], Vector3f(0.0f, 0.0f, 0.0f)) << i;
}

TEST(NoiseModule, ScriptValuesAreBoundedWhereTheyAreUsed)
{
    NoiseSystem system(8);
    NoiseModule& noise = system.GetModules().noise;
    noise.octaves = 1;
    const std::vector<Vector3f> one = system.Run(0, 8);
    // The fields are written directly, without CheckConsistency, so the update has to bound them
    // itself: anything below one octave runs as one.
    for (int32_t octaves : {0, -7})
    {
        noise.octaves = octaves;
        EXPECT_EQ(system.Run(0, 8), one) << octaves;
    }
    noise.octaves = 4;
    const std::vector<Vector3f> four = system.Run(0, 8);
    // The upper bound is four octaves. Used as it stands, this count would keep the octave loop
    // running for two billion rounds.
    noise.octaves = 2147483647;
    EXPECT_EQ(system.Run(0, 8), four);

    // A quality no kernel has: reported on every update, nothing moves.
    noise.quality = 3;
    LogCapture logs;
    for (int update = 0; update < 2; ++update)
        EXPECT_EQ(system.Run(0, 8), std::vector<Vector3f>(8, Vector3f(0.0f, 0.0f, 0.0f)));
    // Two updates of eight particles give two messages: one per update, neither one per particle
    // nor only the first time.
    EXPECT_EQ(logs.Count("Unexpected number of dimensions passed to particle noise"), 2);
}

TEST(NoiseModule, TheDefaultRemapKeepsValuesWithinTwiceTheFrequencyAndClampsTheRest)
{
    NoiseSystem system(64);
    NoiseModule& noise = system.GetModules().noise;
    // Damping would divide by 0.05 and make the values twenty times as large, so they could no
    // longer be compared with the 2 F limit.
    noise.damping = false;
    // A small frequency makes large curls relative to 2 F.
    noise.frequency = 0.05f;
    noise.octaves = 3;
    const std::vector<Vector3f> plain = system.Run(0, 64);
    noise.remapEnabled = true;
    const std::vector<Vector3f> remapped = system.Run(0, 64);
    // The default remap is the identity on -2F..2F, here -0.1..0.1. A curl of 0.07 comes out as
    // 0.07, 0.3 as 0.1 and -0.3 as -0.1.
    const float limit = 2.0f * 0.05f;
    int inside = 0;
    int clamped = 0;
    for (uint32_t i = 0; i < 64; ++i)
        for (int axis = 0; axis < 3; ++axis)
        {
            const float c = plain[i][axis];
            if (std::fabs(c) < limit)
            {
                ++inside;
                EXPECT_NEAR(remapped[i][axis], c, 1e-5f) << i;
            }
            else
            {
                ++clamped;
                EXPECT_NEAR(remapped[i][axis], c > 0.0f ? limit : -limit, 1e-5f) << i;
            }
        }
    // Both branches must have been taken, or one half of the rule went unchecked.
    EXPECT_GT(inside, 0);
    EXPECT_GT(clamped, 0);
}

TEST(NoiseModule, TheSeedPicksTheFieldOffset)
{
    NoiseSystem a(8);
    NoiseSystem b(8);
    a.main.randomSeed = b.main.randomSeed = 77;
    EXPECT_EQ(a.Run(0, 8), b.Run(0, 8));
    b.main.randomSeed = 78;
    EXPECT_NE(a.Run(0, 8), b.Run(0, 8));
    float offset[3];
    NoiseModule::GetFieldOffset(77, offset);
    // Each axis draws its own fraction from the same seed, with indices 1, 2 and 3 for x, y and z,
    // so the offset depends on nothing but the seed.
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_FLOAT_EQ(offset[axis], 100.0f * Fraction(77, axis + 1));
}

TEST(NoiseModule, OnlyWholeStepsScrollAndARestartRewinds)
{
    NoiseSystem system(4);
    NoiseModule& noise = system.GetModules().noise;
    noise.scrollSpeed.SetScalar(0.5f);
    ParticleArrays& particles = system.GetParticles();
    noise.Update(system.main, particles, 0, 4, 1.0f, 0.1f, true);
    // The first call scrolls by 0.5 x 0.1 = 0.05. This one passes false for a partial step and
    // must leave the offset alone; the third call brings it to 0.1.
    noise.Update(system.main, particles, 0, 4, 1.0f, 0.1f, false);
    EXPECT_FLOAT_EQ(noise.scrollOffset, 0.05f);
    // A quality without a kernel still scrolls.
    noise.quality = 7;
    noise.Update(system.main, particles, 0, 4, 1.0f, 0.1f, true);
    EXPECT_FLOAT_EQ(noise.scrollOffset, 0.1f);
    system.StartPlaying();
    EXPECT_EQ(noise.scrollOffset, 0.0f);
}

TEST(NoiseModule, AReadClampsEverySetting)
{
    NoiseModule noise;
    // Each value lies outside its range, some above and some below. The floor on the frequency
    // matters most: damping divides by it, so zero must not get through.
    noise.frequency = 0.0f;
    noise.octaves = 9;
    noise.octaveMultiplier = 2.0f;
    noise.octaveScale = 0.5f;
    noise.quality = -1;
    noise.strength.SetScalar(1e9f);
    noise.CheckConsistency();
    EXPECT_EQ(noise.frequency, 0.0001f);
    EXPECT_EQ(noise.octaves, 4);
    EXPECT_EQ(noise.octaveMultiplier, 1.0f);
    EXPECT_EQ(noise.octaveScale, 1.0f);
    EXPECT_EQ(noise.quality, 0);
    EXPECT_EQ(noise.strength.scalar, 100000.0f);
}

namespace
{
// The parameter is the worker count. Each test gets a fresh job system and shuts it down again, so
// the count of one run cannot leak into the next.
class NoiseModuleJobsTest : public testing::TestWithParam<int>
{
protected:
    void SetUp() override { CreateJobSystem("Particle Noise Jobs", "Worker Thread", GetParam()); }
    void TearDown() override { ShutdownJobSystem(); }
};
} // namespace

TEST_P(NoiseModuleJobsTest, JobsWriteTheSameValuesAsOneThread)
{
    for (int32_t quality : {0, 1, 2})
    {
        // More than 2000 particles need at least five jobs of 500 or fewer. The range 2..2003
        // starts and ends inside a group of four, so the partial groups at both ends are covered
        // too.
        NoiseSystem system(2003);
        system.GetModules().noise.quality = quality;
        // Quality 1 also runs with separate axes, so that path is compared across threads as well.
        system.GetModules().noise.separateAxes = quality == 1;
        const std::vector<Vector3f> threaded = system.Run(2, 2003);
        std::vector<Vector3f> alone(2003);
        ParticleArrays& particles = system.GetParticles();
        for (uint32_t i = 0; i < 2003; ++i)
            particles.animatedVelocity.x[i] = particles.animatedVelocity.y[i] = particles.animatedVelocity.z[i] = 0.0f;
        float offset[3];
        NoiseModule::GetFieldOffset(system.main.randomSeed, offset);
        // Computes the whole range in one call on the test's own thread. The arrays were cleared
        // again first because they still held the threaded result.
        system.GetModules().noise.UpdateRange(particles, 2, 2003, offset);
        for (uint32_t i = 0; i < 2003; ++i)
            alone[i] = Animated(particles, i);
        // Exact equality: a particle's value may not depend on which job, or which neighbours in a
        // group of four, it was computed with.
        EXPECT_EQ(threaded, alone) << quality;
        // Particle 1 shares its group of four with particle 2, the first of the range, so a store
        // of the full group would overwrite it.
        EXPECT_EQ(threaded[1], Vector3f(0.0f, 0.0f, 0.0f));
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, NoiseModuleJobsTest, testing::Values(1, 4));

// The values the outside check recomputes: Fractal3D4 at a table of points,
// and the limit-velocity speeds of the module's rules.
TEST(ParticleMotionFile, ValuesFile)
{
    const std::string path = testsupport::TestTempFolder() + "/particle-motion.txt";
    FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    struct Settings
    {
        float frequency;
        int32_t octaves;
        float scale;
        float multiplier;
    };
    // Three settings, eight groups and four lanes give 96 noise lines. The test itself only
    // asserts that the file opens.
    for (const Settings& s :
         {Settings{0.5f, 1, 2.0f, 0.5f}, Settings{1.3f, 2, 2.0f, 0.5f}, Settings{0.2f, 4, 3.0f, 0.7f}})
        for (int group = 0; group < 8; ++group)
        {
            Lanes4 p[3];
            for (int k = 0; k < 4; ++k)
            {
                // n runs from 0 to 31 over all groups, taking x from -20 to about 22.5, y from 13
                // to about -15.2 and z along a parabola from -5 to about 45.9, so both signs and
                // many lattice cells occur.
                const float n = float(group * 4 + k);
                p[0][k] = -20.0f + 1.37f * n;
                p[1][k] = 13.0f - 0.91f * n;
                p[2][k] = 0.53f * n * n * 0.1f - 5.0f;
            }
            const ParticleNoiseResult r =
                ParticleNoise::Fractal3D4(p, Lanes4(s.frequency), s.octaves, Lanes4(s.scale), Lanes4(s.multiplier));
            // Nine significant digits are enough to read a float back exactly. The reader depends
            // on the field order: settings, point, then the two results.
            for (int k = 0; k < 4; ++k)
                std::fprintf(out, "noise3 %.9g %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", s.frequency, s.octaves,
                             s.scale, s.multiplier, p[0][k], p[1][k], p[2][k], r.a[k], r.b[k]);
        }
    for (float dampen : {1.0f, 0.5f, 0.25f})
        for (float dt : {1.0f / 30.0f, 1.0f / 60.0f, 0.1f})
        {
            // The lanes hold a speed above the limit of 2, its negative, one below the limit and
            // zero.
            const Lanes4 limited = LimitAxis(Lanes4(5.0f, -5.0f, 1.0f, 0.0f), Lanes4(2.0f),
                                             Lanes4(ClampVelocityModule::DampenFactor(dampen, dt)));
            std::fprintf(out, "limit %.9g %.9g %.9g %.9g %.9g %.9g\n", dampen, dt, limited[0], limited[1], limited[2],
                         limited[3]);
        }
    std::fclose(out);
}

namespace
{
// The "Noise" scene of the outside check, natively: 1000 particles of a
// burst at seed 7, noise of quality 2 with 2 octaves scrolling at 0.5, a
// force (0, -1, 0) and a speed limit of 3, 60 frames of 1/60 s; FNV-1a over
// the positions and velocities (x, y, z of each particle in turn).
uint64_t NoiseSceneHash()
{
    DetachedParticleSystem system;
    system.main.randomSeed = 7;
    // Keeps the fixed seed in force; a seed drawn at start would change the hash on every run.
    system.main.autoRandomSeed = false;
    ParticleSystemModules& modules = system.GetModules();
    modules.emission.rateOverTime.SetScalar(0.0f);
    modules.emission.m_BurstCount = 1;
    modules.emission.m_Bursts[0].time = 0.0f;
    modules.emission.m_Bursts[0].minCount = 1000;
    modules.emission.m_Bursts[0].maxCount = 1000;
    modules.noise.enabled = true;
    modules.noise.octaves = 2;
    modules.noise.scrollSpeed.SetScalar(0.5f);
    modules.force.enabled = true;
    modules.force.y.SetScalar(-1.0f);
    modules.clampVelocity.enabled = true;
    modules.clampVelocity.magnitude.SetScalar(3.0f);
    system.ApplyTransformInfo(Matrix4x4f());
    system.StartPlaying();
    for (int frame = 0; frame < 60; ++frame)
        system.Update(1.0f / 60.0f);
    const ParticleArrays& particles = system.GetParticles();
    uint64_t hash = 1469598103934665603ull;
    // Hashes the bit pattern, not the number, so a difference in the last bit of one component, or
    // two particles trading places, changes the result.
    auto add = [&](float value)
    {
        uint8_t bytes[4];
        std::memcpy(bytes, &value, 4);
        for (uint8_t b : bytes)
            hash = (hash ^ b) * 1099511628211ull;
    };
    for (uint32_t i = 0; i < particles.GetCount(); ++i)
    {
        add(particles.position.x[i]);
        add(particles.position.y[i]);
        add(particles.position.z[i]);
        add(particles.velocity.x[i]);
        add(particles.velocity.y[i]);
        add(particles.velocity.z[i]);
    }
    // Holds only if the burst emitted all 1000 particles and none died within the second. It is an
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(particles.GetCount(), 1000u);
    return hash;
}
} // namespace

TEST_P(NoiseModuleJobsTest, TheNoiseSceneHashesTheSameAtAnyWorkerCount)
{
    const uint64_t hash = NoiseSceneHash();
    // Printed before the comparison, so the log shows the computed value even when the check
    // fails.
    std::printf("noise scene hash: %016llx\n", static_cast<unsigned long long>(hash));
    // The value this build computed once; every worker count must give it.
    EXPECT_EQ(hash, 0x7f2068a9812bce5bull);
}
