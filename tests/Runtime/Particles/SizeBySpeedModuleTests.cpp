#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleCurveTestSupport.h"
#include "Support/LogCapture.h"
#include "Support/TransferBytes.h"

using particlestest::MakeCurve;

namespace
{
const AnimationCurve kRamp = MakeCurve({Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)});
const AnimationCurve kHalf = MakeCurve({Keyframe(0.0f, 0.5f, 0.0f, 0.0f), Keyframe(1.0f, 0.5f, 0.0f, 0.0f)});

void SetCurve(MinMaxCurve& curve, int16_t mode, const AnimationCurve& maxCurve, const AnimationCurve& minCurve,
              float scalar = 1.0f)
{
    curve.minMaxState = mode;
    curve.scalar = scalar;
    curve.maxCurve = maxCurve;
    curve.minCurve = minCurve;
    curve.RebuildOptimizedCurves();
}

// The random number from the seed, step by step as the module states it.
float ExpectedRandom(uint32_t seed)
{
    const uint32_t x0 = seed + 0xF3857F6Fu;
    const uint32_t x1 = x0 * 1812433253u + 1u;
    const uint32_t x2 = x1 * 1812433253u + 1u;
    const uint32_t x3 = x2 * 1812433253u + 1u;
    const uint32_t u = x0 ^ (x0 << 11);
    const uint32_t r = x3 ^ (x3 >> 19) ^ u ^ (u >> 8);
    return float(r & 0x7FFFFFu) * 1.1920930e-7f;
}

// Four particles moving along x at the given speeds, 3D sizes of 2.
ParticleArrays* Particles(const float (&speeds)[4], bool threeD)
{
    ParticleArrays* arrays = ParticleArrays::Create();
    arrays->SetCount(4);
    for (uint32_t i = 0; i < 4; ++i)
    {
        arrays->velocity.x[i] = speeds[i] * 0.6f;
        arrays->animatedVelocity.y[i] = speeds[i] * 0.8f;
        arrays->randomSeed[i] = 1000u + i;
    }
    arrays->uses3DSize = threeD;
    return arrays;
}
} // namespace

TEST(SizeBySpeedModule, SpeedsMapThroughTheRangeOntoTheCurve)
{
    SizeBySpeedModule module;
    SetCurve(module.curve, kMinMaxCurveCurve, kRamp, kRamp);
    module.range = Vector2f(0.0f, 10.0f);
    const float speeds[4] = {5.0f, 20.0f, 0.0f, 2.5f};
    ParticleArrays* particles = Particles(speeds, false);
    std::vector<float> sizes(4, 2.0f);
    float* axes[3] = {sizes.data(), nullptr, nullptr};
    module.UpdateSizes(*particles, axes);
    const float expected[4] = {1.0f, 2.0f, 0.0f, 0.5f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(sizes[i], expected[i], 1e-5f) << "particle " << i;
    particles->Release();

    // A negative constant leaves nothing of the size.
    SetCurve(module.curve, kMinMaxCurveConstant, kRamp, kRamp, -1.0f);
    ManagedParticle one = {};
    float size = 3.0f;
    module.EvaluateParticle(one, false, &size);
    EXPECT_EQ(size, 0.0f);
}

TEST(SizeBySpeedModule, AxesFollowSeparateAxesAndTheStorage3DSizes)
{
    const float speeds[4] = {10.0f, 10.0f, 10.0f, 10.0f};
    const struct
    {
        bool separateAxes;
        bool threeD;
        float expected[3];
    } cases[] = {
        // Without separate axes every axis takes `curve` (ramp at 1).
        {false, true, {2.0f, 2.0f, 2.0f}},
        {true, true, {2.0f, 1.0f, 0.0f}},
        // Separate axes without 3D sizes: only the first array, by `curve`.
        {true, false, {2.0f, 2.0f, 2.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.separateAxes << c.threeD);
        SizeBySpeedModule module;
        module.range = Vector2f(0.0f, 10.0f);
        module.separateAxes = c.separateAxes;
        SetCurve(module.curve, kMinMaxCurveCurve, kRamp, kRamp);
        SetCurve(module.y, kMinMaxCurveCurve, kHalf, kHalf);
        SetCurve(module.z, kMinMaxCurveConstant, kRamp, kRamp, 0.0f);
        ParticleArrays* particles = Particles(speeds, c.threeD);
        std::vector<float> sizes[3] = {std::vector<float>(4, 2.0f), std::vector<float>(4, 2.0f),
                                       std::vector<float>(4, 2.0f)};
        float* axes[3] = {sizes[0].data(), sizes[1].data(), sizes[2].data()};
        module.UpdateSizes(*particles, axes);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(sizes[axis][3], c.expected[axis], 1e-5f) << "axis " << axis;
        particles->Release();
    }
}

TEST(SizeBySpeedModule, RandomNumbersComeFromTheSeedAlone)
{
    for (uint32_t seed : {0u, 1u, 1000u, 0x0C7A8091u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(SizeBySpeedRandom(seed), ExpectedRandom(seed)) << seed;
        EXPECT_GE(SizeBySpeedRandom(seed), 0.0f);
        EXPECT_LE(SizeBySpeedRandom(seed), 1.0f);
    }
    // Two constants 0..1: the size is the particle's random number, the same
    // for the same seed whether updated in storage or one by one.
    SizeBySpeedModule module;
    SetCurve(module.curve, kMinMaxCurveTwoConstants, MakeCurve({Keyframe(0.0f, 1.0f)}),
             MakeCurve({Keyframe(0.0f, 0.0f)}));
    const float speeds[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    ParticleArrays* particles = Particles(speeds, false);
    std::vector<float> sizes(4, 1.0f);
    float* axes[3] = {sizes.data(), nullptr, nullptr};
    module.UpdateSizes(*particles, axes);
    for (uint32_t i = 0; i < 4; ++i)
    {
        ManagedParticle one = {};
        one.randomSeed = particles->randomSeed[i];
        float size = 1.0f;
        module.EvaluateParticle(one, false, &size);
        EXPECT_EQ(size, sizes[i]);
        EXPECT_NEAR(sizes[i], ExpectedRandom(1000u + i), 1e-7f);
    }
    particles->Release();
}

TEST(SizeBySpeedModule, StoredFormRoundTripsAndTheRangeKeepsItsGap)
{
    SizeBySpeedModule module;
    module.enabled = true;
    module.separateAxes = true;
    module.range = Vector2f(2.0f, 2.0f);
    SetCurve(module.y, kMinMaxCurveTwoCurves, kRamp, kHalf, 3.0f);
    const std::vector<uint8_t> bytes = transferbytes::Write(module);
    SizeBySpeedModule read;
    EXPECT_EQ(transferbytes::Read(read, bytes), bytes.size());
    read.CheckConsistency();
    EXPECT_TRUE(read.enabled);
    EXPECT_TRUE(read.separateAxes);
    EXPECT_FLOAT_EQ(read.range.x, 1.999f);
    EXPECT_EQ(read.range.y, 2.0f);
    EXPECT_EQ(read.y.minMaxState, kMinMaxCurveTwoCurves);
    EXPECT_EQ(read.y.minCurve.GetKeyCount(), 2);
    EXPECT_TRUE(read.y.isOptimized);
    // The flag, padded, leads; the curves follow.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{1, 0, 0, 0}));
    read.range = module.range;
    EXPECT_EQ(transferbytes::Write(read), bytes);

    // The defaults: one empty curve each, optimized to nothing.
    SizeBySpeedModule defaults;
    EXPECT_EQ(defaults.curve.minMaxState, kMinMaxCurveCurve);
    EXPECT_TRUE(defaults.curve.isOptimized);
    EXPECT_EQ(defaults.range, Vector2f(0.0f, 1.0f));
}

TEST(SizeBySpeedModule, ASpeedRangeThatIsNotANumberIsReportedAndReplaced)
{
    SizeBySpeedModule stored;
    stored.range = Vector2f(NAN, 3.0f);
    const std::vector<uint8_t> bytes = transferbytes::Write(stored);
    SizeBySpeedModule read;
    LogCapture log;
    transferbytes::Read(read, bytes);
    EXPECT_EQ(log.Count("Size-by-speed module in 'MemoryStream' has a speed range that is not a number"), 1);
    EXPECT_EQ(read.range, Vector2f(0.0f, 1.0f));
}
