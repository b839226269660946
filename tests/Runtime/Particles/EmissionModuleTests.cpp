/*
 * Checks how many particles the emission module asks for over a span of time, how it limits its
 * settings, and how it reads older stored forms. The module holds the settings, while an
 * EmissionState passed into each call carries the unfinished fraction of a particle from one step
 * to the next, so the tests reset it before use. Burst tests feed the module time windows and look
 * at which of them fire. Stored-form tests write a small struct laid out like an older version and
 * read it back into the current module.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Runtime/Particles/ParticleSystemModules.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"

namespace
{
// Makes a module with one burst. Equal minimum and maximum counts fix its size at 5, so the
// results do not depend on the random draw. A cycle count of 0 repeats without end.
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
    // One state serves all windows, as it would in a running system.
    EmissionState state;
    state.Reset(1);
    std::vector<float> fired;
    for (int i = 0; float(i) * step < end; ++i)
    {
        // The start is computed from i and not summed up, so rounding does not build up over the
        // steps.
        const float from = float(i) * step;
        // A window is noted once if it gives particles at all, whatever their number.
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
    // Ends at the first step that emits, which leaves the state as that step left it for the
    // checks that follow.
    for (int step = 1; step <= 7 && firstStep == 0; ++step)
    {
        uint32_t rateCount = 0;
        const float t0 = float(step - 1) * 0.016f;
        if (module.ComputeTimeEmission(state, rateCount, t0, t0 + 0.016f, 5.0f) != 0)
            firstStep = step;
    }
    // The default rate of 10 adds 0.16 per step of 0.016. Six steps reach 0.96 and the seventh
    // 1.12: one particle comes out and 0.12 is carried on.
    EXPECT_EQ(firstStep, 7);
    EXPECT_NEAR(state.offset, 0.12f, 1e-5f);
    // One particle takes 1 / 0.16 = 6.25 steps at this rate, so the spacing is measured in steps.
    EXPECT_FLOAT_EQ(state.spacing, 1.0f / 0.16f);

    // A negative rate (stored unchanged by scripts) emits nothing and keeps
    // the carried fraction.
    module.rateOverTime.SetScalar(-10.0f);
    const float offset = state.offset;
    uint32_t rateCount = 0;
    EXPECT_EQ(module.ComputeTimeEmission(state, rateCount, 0.2f, 0.3f, 5.0f), 0u);
    // Exact equality: the negative amount may not be taken off the carried fraction.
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
    // The window from 0.1 to 1.2 holds the repeats at 0.5 and 1.0, yet the answer is 5 and not 10.
    EXPECT_EQ(forever.CountBursts(state, 0.1f, 1.2f, true), 5u);

    // A burst at the duration fires in the step that wraps past the end.
    EmissionModule atEnd = BurstModule(2.0f, 1, 0.01f);
    // With no rate left, whatever is returned comes from the burst.
    atEnd.rateOverTime.SetScalar(0.0f);
    uint32_t rateCount = 0;
    // The end lies before the start, which marks a wrap: the step covers 1.95 to 2 and then 0 to
    // 0.05. The burst at 2 falls into the first part.
    EXPECT_EQ(atEnd.ComputeTimeEmission(state, rateCount, 1.95f, 0.05f, 2.0f), 5u);
}

TEST(EmissionModule, BurstCountsDrawOneStepEvenForEmptyRanges)
{
    // Two generators with the same seed stay in step as long as both have drawn equally often.
    Random random(99);
    Random reference(99);
    // maxCount + 1 wraps to 0 for the largest count: the range is empty.
    EXPECT_EQ(RandomRangeInt(random, 4, 0), 4u);
    // Stands for the one draw that the empty range must still make. If it made none, or two, the
    // next values would differ, and later draws would depend on whether a range was empty.
    reference.GetNext();
    EXPECT_EQ(random.GetNext(), reference.GetNext());
    for (int i = 0; i < 100; ++i)
    {
        const uint32_t value = RandomRangeInt(random, 3, 6);
        // The upper bound is exclusive, so 3 to 5 can come out. This is why a burst's maximum is
        // passed with 1 added.
        EXPECT_GE(value, 3u);
        EXPECT_LT(value, 6u);
    }
}

TEST(EmissionModule, ConsistencyBoundsRatesBurstsAndTheirCount)
{
    EmissionModule module;
    module.rateOverTime.SetScalar(-1.0f);
    module.m_BurstCount = 12;
    // Breaks every field at once: the time is negative, the maximum 3 is below the minimum 5, the
    // cycle count is a wrapped negative number and the interval is 0.
    module.m_Bursts[0] = {-1.0f, 5, 3, uint32_t(-2), 0.0f};
    module.m_Bursts[1] = {9.0f, uint32_t(-4), 2, 2, 0.5f};
    // The argument is the duration, and it bounds the burst times: 9 is cut to 4.
    module.CheckConsistency(4.0f);
    EXPECT_EQ(module.rateOverTime.scalar, 0.0f);
    EXPECT_EQ(module.m_BurstCount, 8);
    const ParticleSystemEmissionBurst& first = module.m_Bursts[0];
    EXPECT_EQ(first.time, 0.0f);
    EXPECT_EQ(first.minCount, 5u);
    // The maximum is raised to the minimum, and the minimum is not lowered.
    EXPECT_EQ(first.maxCount, 5u);
    // Counts that are negative when read as signed become 0 instead of staying at about four
    // billion.
    EXPECT_EQ(first.cycleCount, 0u);
    EXPECT_EQ(first.repeatInterval, 0.01f);
    EXPECT_EQ(module.m_Bursts[1].time, 4.0f);
    EXPECT_EQ(module.m_Bursts[1].minCount, 0u);

    // A stored count outside 0..8 never walks past the slots.
    module.m_BurstCount = -3;
    // The getter limits the count by itself, without a call to CheckConsistency first.
    EXPECT_EQ(module.GetBurstCount(), 0);
}

TEST(EmissionModule, HugeAmountsAreCutBeforeTheyBecomeCounts)
{
    EmissionState state;
    state.Reset(1);
    uint32_t whole = 0;
    const float amounts[] = {1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                             -5.0f};
    // 2147483520 is 2^31 - 128, the largest float below 2^31, so the cut value still fits a signed
    // 32-bit integer. NaN and negative amounts count as 0.
    const uint32_t expected[] = {2147483520u, 2147483520u, 0u, 0u};
    for (int i = 0; i < 4; ++i)
    {
        // The offset is added to the next amount, so each case starts from 0.
        state.offset = 0.0f;
        EXPECT_EQ(EmissionModule::AccumulateEmission(state, whole, amounts[i], 0), expected[i]) << amounts[i];
        // Fails for NaN too, since no comparison with it holds. A NaN kept here would spoil every
        // later step.
        EXPECT_GE(state.offset, 0.0f);
    }
}

namespace
{
// The emission module as versions 1 to 3 stored it: one rate with its
// kind, and the first four bursts in single fields.
struct OldEmissionModule
{
    int32_t version = 3;
    bool enabled = true;
    // Tells what the single rate applies to: 0 for time, 1 for distance.
    int32_t type = 0;
    MinMaxCurve rate;
    uint32_t counts[4] = {5, 0, 0, 0};
    uint32_t maxCounts[4] = {8, 0, 0, 0};
    float times[4] = {1.5f, 0.0f, 0.0f, 0.0f};
    int32_t burstCount = 1;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kCounts[4] = {"cnt0", "cnt1", "cnt2", "cnt3"};
        static const char* const kMaxCounts[4] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
        static const char* const kTimes[4] = {"time0", "time1", "time2", "time3"};
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        // Version 3 data is written without a rate, so a reader has nothing to convert and must
        // keep its own.
        if (version <= 2)
        {
            transfer.Transfer(type, "m_Type");
            transfer.Transfer(rate, "rate");
        }
        for (int i = 0; i < 4; ++i)
        {
            transfer.Transfer(counts[i], kCounts[i]);
            // Version 1 has a single count for each burst, which has to serve as minimum and
            // maximum.
            if (version >= 2)
                transfer.Transfer(maxCounts[i], kMaxCounts[i]);
            transfer.Transfer(times[i], kTimes[i]);
        }
        transfer.Transfer(burstCount, "m_BurstCount");
    }
};
// A version-4 list of bursts with its count.
struct StoredBursts
{
    // Stored apart from the list's own length, so a reader has two numbers to limit.
    int32_t count = 12;
    dynamic_array<ParticleSystemEmissionBurst> bursts{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        bool enabled = true;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(count, "m_BurstCount");
        transfer.Align();
        transfer.Transfer(bursts, "m_Bursts");
    }
};
} // namespace

TEST(EmissionModule, OlderStoredVersionsConvertTheirRatesAndBursts)
{
    struct Case
    {
        const char* name;
        int32_t version;
        int32_t type;
        float rateOverTime;
        float rateOverDistance;
        uint32_t maxCount;
    };
    const Case cases[] = {
        // Without a stored rate the module keeps its own.
        {"v3 single burst fields", 3, 0, 10.0f, 3.0f, 8},
        {"v2 time rate", 2, 0, 7.0f, 0.0f, 8},
        {"v2 distance rate", 2, 1, 0.0f, 7.0f, 8},
        {"v1 one count", 1, 0, 7.0f, 0.0f, 5},
    };
    for (const Case& c : cases)
    {
        OldEmissionModule old;
        old.version = c.version;
        old.type = c.type;
        // A constant curve of 7, which differs from the default time rate of 10 and from the 3 set
        // for distance. Each expected rate thus shows where it came from.
        SetConstantCurve(old.rate, 7.0f);
        StoredObject stored(old, "EmissionModule");
        EmissionModule module;
        // Set before the read, so that a rate left alone (3, in version 3) can be told from one
        // that was reset (0, in the time rows).
        module.rateOverDistance.SetScalar(3.0f);
        stored.ReadInto(module, 0, "EmissionModule");
        EXPECT_EQ(module.rateOverTime.scalar, c.rateOverTime) << c.name;
        EXPECT_EQ(module.rateOverDistance.scalar, c.rateOverDistance) << c.name;
        const ParticleSystemEmissionBurst& burst = module.m_Bursts[0];
        if (c.type == 0)
        {
            EXPECT_EQ(module.m_BurstCount, 1) << c.name;
            EXPECT_EQ(burst.time, 1.5f) << c.name;
            EXPECT_EQ(burst.minCount, 5u) << c.name;
            EXPECT_EQ(burst.maxCount, c.maxCount) << c.name;
        }
        else
            EXPECT_EQ(module.m_BurstCount, 0) << c.name;
    }
}

TEST(EmissionModule, AStoredBurstListLongerThanItsSlotsIsCutWithOneWarning)
{
    StoredBursts old;
    for (int i = 0; i < 12; ++i)
    {
        ParticleSystemEmissionBurst burst;
        // Each burst's time is its index, which shows later which ones were kept.
        burst.time = float(i);
        old.bursts.push_back(burst);
    }
    StoredObject stored(old, "EmissionModule");
    // Has to exist before the read, during which the warning is logged.
    LogCapture capture;
    EmissionModule module;
    stored.ReadInto(module, 0, "EmissionModule");
    EXPECT_EQ(module.m_BurstCount, 8);
    // The last slot holds the eighth stored burst, so the list is cut at its end.
    EXPECT_EQ(module.m_Bursts[7].time, 7.0f);
    EXPECT_EQ(capture.Count("stores 12 bursts with a count of 12: 8 are kept"), 1);
}
