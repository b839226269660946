#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Runtime/Particles/ParticleSystemModules.h"

namespace
{
EmissionModule BurstModule(float time, uint32_t cycles, float interval)
{
    EmissionModule module;
    module.m_BurstCount = 1;
    module.m_Bursts[0].time = time;
    module.m_Bursts[0].minCount = 5;
    module.m_Bursts[0].maxCount = 5;
    module.m_Bursts[0].cycleCount = cycles;
    module.m_Bursts[0].repeatInterval = interval;
    return module;
}

// The ends of the windows in which a burst fired, over steps of `step` up
// to `end`.
std::vector<float> BurstWindowEnds(const EmissionModule& module, float step, float end)
{
    EmissionState state;
    state.Reset(1);
    std::vector<float> fired;
    for (int i = 0; float(i) * step < end; ++i)
    {
        const float from = float(i) * step;
        if (module.CountBursts(state, from, from + step, true) != 0)
            fired.push_back(from + step);
    }
    return fired;
}
} // namespace

TEST(EmissionModule, RatesCarryTheirFractionAndClampNegativeValues)
{
    EmissionModule module;
    EmissionState state;
    state.Reset(7);
    int firstStep = 0;
    for (int step = 1; step <= 7 && firstStep == 0; ++step)
    {
        uint32_t rateCount = 0;
        const float t0 = float(step - 1) * 0.016f;
        if (module.ComputeTimeEmission(state, rateCount, t0, t0 + 0.016f, 5.0f) != 0)
            firstStep = step;
    }
    EXPECT_EQ(firstStep, 7);
    EXPECT_NEAR(state.offset, 0.12f, 1e-5f);
    EXPECT_FLOAT_EQ(state.spacing, 1.0f / 0.16f);

    // A negative rate (stored unchanged by scripts) emits nothing and keeps
    // the carried fraction.
    module.rateOverTime.SetScalar(-10.0f);
    const float offset = state.offset;
    uint32_t rateCount = 0;
    EXPECT_EQ(module.ComputeTimeEmission(state, rateCount, 0.2f, 0.3f, 5.0f), 0u);
    EXPECT_EQ(state.offset, offset);
}

TEST(EmissionModule, BurstsFireOncePerRepeatAndOnTheWrap)
{
    // Fires at 0, at the repeats 0.5 and 1.0 (in the windows ending there),
    // and not at 1.5.
    const std::vector<float> ends = BurstWindowEnds(BurstModule(0.0f, 3, 0.5f), 0.1f, 2.0f);
    const float expected[] = {0.1f, 0.5f, 1.0f};
    ASSERT_EQ(ends.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(ends[i], expected[i], 1e-5f);
    // Two repeats inside one long window count once.
    const EmissionModule forever = BurstModule(0.0f, 0, 0.5f);
    EmissionState state;
    state.Reset(1);
    EXPECT_EQ(forever.CountBursts(state, 0.1f, 1.2f, true), 5u);

    // A burst at the duration fires in the step that wraps past the end.
    EmissionModule atEnd = BurstModule(2.0f, 1, 0.01f);
    atEnd.rateOverTime.SetScalar(0.0f);
    uint32_t rateCount = 0;
    EXPECT_EQ(atEnd.ComputeTimeEmission(state, rateCount, 1.95f, 0.05f, 2.0f), 5u);
}

TEST(EmissionModule, BurstCountsDrawOneStepEvenForEmptyRanges)
{
    Random random(99);
    Random reference(99);
    // maxCount + 1 wraps to 0 for the largest count: the range is empty.
    EXPECT_EQ(RandomRangeInt(random, 4, 0), 4u);
    reference.GetNext();
    EXPECT_EQ(random.GetNext(), reference.GetNext());
    for (int i = 0; i < 100; ++i)
    {
        const uint32_t value = RandomRangeInt(random, 3, 6);
        EXPECT_GE(value, 3u);
        EXPECT_LT(value, 6u);
    }
}

TEST(EmissionModule, ConsistencyBoundsRatesBurstsAndTheirCount)
{
    EmissionModule module;
    module.rateOverTime.SetScalar(-1.0f);
    module.m_BurstCount = 12;
    module.m_Bursts[0] = {-1.0f, 5, 3, uint32_t(-2), 0.0f};
    module.m_Bursts[1] = {9.0f, uint32_t(-4), 2, 2, 0.5f};
    module.CheckConsistency(4.0f);
    EXPECT_EQ(module.rateOverTime.scalar, 0.0f);
    EXPECT_EQ(module.m_BurstCount, 8);
    const ParticleSystemEmissionBurst& first = module.m_Bursts[0];
    EXPECT_EQ(first.time, 0.0f);
    EXPECT_EQ(first.minCount, 5u);
    EXPECT_EQ(first.maxCount, 5u);
    EXPECT_EQ(first.cycleCount, 0u);
    EXPECT_EQ(first.repeatInterval, 0.01f);
    EXPECT_EQ(module.m_Bursts[1].time, 4.0f);
    EXPECT_EQ(module.m_Bursts[1].minCount, 0u);

    // A stored count outside 0..8 never walks past the slots.
    module.m_BurstCount = -3;
    EXPECT_EQ(module.GetBurstCount(), 0);
}

TEST(EmissionModule, HugeAmountsAreCutBeforeTheyBecomeCounts)
{
    EmissionState state;
    state.Reset(1);
    uint32_t whole = 0;
    const float amounts[] = {1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                             -5.0f};
    const uint32_t expected[] = {2147483520u, 2147483520u, 0u, 0u};
    for (int i = 0; i < 4; ++i)
    {
        state.offset = 0.0f;
        EXPECT_EQ(EmissionModule::AccumulateEmission(state, whole, amounts[i], 0), expected[i]) << amounts[i];
        EXPECT_GE(state.offset, 0.0f);
    }
}
