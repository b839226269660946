// The emission module's counts: particles due from the rate over time, the
// bursts and the rate over distance (EmissionModule, ParticleSystemModules.h).
// Runs inside its system's update job; changes only the EmissionState given.

#include <cmath>
#include <cstdint>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Particles/ParticleReadChecks.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/ParticleSystemSupport.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// 2^31: the float amounts are cut below it before they become counts.
constexpr float kLargestAmount = 2147483520.0f;

// Evaluates one value with the four-lane evaluator: time and random are spread over all lanes and
// the first is taken.
float CurveAt(const MinMaxCurve& curve, float t, float random)
{
    return curve.Evaluate4(Lanes4(t), Lanes4(random))[0];
}
} // namespace

// Loops over m_Bursts take their limit from here, so an out-of-range m_BurstCount cannot lead them
// past the slots.
int32_t EmissionModule::GetBurstCount() const
{
    return m_BurstCount < 0 ? 0 : (m_BurstCount > kMaxBursts ? kMaxBursts : m_BurstCount);
}

void EmissionModule::CheckConsistency(float duration)
{
    if (rateOverTime.scalar < 0.0f)
        rateOverTime.SetScalar(0.0f);
    if (rateOverDistance.scalar < 0.0f)
        rateOverDistance.SetScalar(0.0f);
    // Must precede the loop, which indexes the slots up to this count.
    m_BurstCount = GetBurstCount();
    for (int32_t i = 0; i < m_BurstCount; ++i)
    {
        ParticleSystemEmissionBurst& burst = m_Bursts[i];
        burst.time = burst.time < 0.0f ? 0.0f : (burst.time > duration ? duration : burst.time);
        // The counts are compared as signed numbers, so a stored -1 becomes 0 instead of a huge
        // burst. The maximum is then raised to the minimum where it is lower: 30 and 10 become 30
        // and 30.
        if (int32_t(burst.minCount) < 0)
            burst.minCount = 0;
        if (int32_t(burst.maxCount) < int32_t(burst.minCount))
            burst.maxCount = burst.minCount;
        if (int32_t(burst.cycleCount) < 0)
            burst.cycleCount = 0;
        // Written as a negated comparison so that a NaN interval is replaced too. CountBursts
        // divides by this value.
        if (!(burst.repeatInterval >= 0.01f))
            burst.repeatInterval = 0.01f;
    }
}

// Gives the particles due over `length` seconds at the rate found at `time`. A negative rate
// counts as zero; duration must not be zero.
float EmissionModule::EvaluateRate(const MinMaxCurve& rate, float random, float duration, float time, float length)
{
    const float value = CurveAt(rate, time / duration, random);
    return (value > 0.0f ? value : 0.0f) * length;
}

uint32_t EmissionModule::AccumulateEmission(EmissionState& state, uint32_t& whole, float amount, uint32_t extra)
{
    // Out-of-range amounts (script rates are stored unchanged, an emitter may
    // jump far) are cut to [0, 2^31) before any conversion to a count.
    amount = amount > 0.0f ? (amount < kLargestAmount ? amount : kLargestAmount) : 0.0f;
    float offset = state.offset + amount;
    // The sum is cut again because two amounts within the limit can exceed it together, and the
    // conversion to an integer needs a value in range.
    offset = offset > 0.0f ? (offset < kLargestAmount ? offset : kLargestAmount) : 0.0f;
    whole = uint32_t(offset);
    state.offset = offset - float(whole);
    state.spacing = amount >= 0.0001f ? 1.0f / amount : 1.0f;
    return whole + extra;
}

uint32_t EmissionModule::CountBursts(EmissionState& state, float from, float to, bool allowRepeats) const
{
    uint32_t count = 0;
    const int32_t bursts = GetBurstCount();
    for (int32_t i = 0; i < bursts; ++i)
    {
        const ParticleSystemEmissionBurst& burst = m_Bursts[i];
        // The window includes its start but not its end, so a burst lying on the border of two
        // adjoining steps fires in one of them only.
        bool fires = from <= burst.time && burst.time < to;
        if (!fires && allowRepeats && burst.cycleCount != 1 && from > burst.time)
        {
            // g and f are the repeat intervals elapsed at the window's ends; a repeat is due when
            // their whole parts differ. With a burst at 1, an interval of 0.5 and a window of 1.9
            // to 2.1, they are 1.8 and 2.2, so it fires. With three cycles g must be below 2,
            // which makes this repeat the last; zero cycles repeat without end.
            const float g = float((double(from) - double(burst.time)) / double(burst.repeatInterval));
            const float f = float((double(to) - double(burst.time)) / double(burst.repeatInterval));
            const bool mayRepeat = burst.cycleCount == 0 || double(g) < double(burst.cycleCount) - 1.0;
            fires = mayRepeat && TruncateToInt32(f) > TruncateToInt32(g);
        }
        // Only a burst that fires draws from state.random, so the later draws depend on which
        // bursts fired.
        if (fires)
            count += RandomRangeInt(state.random, burst.minCount, burst.maxCount + 1u);
    }
    return count;
}

uint32_t EmissionModule::ComputeTimeEmission(EmissionState& state, uint32_t& rateCount, float t0, float t1,
                                             float duration) const
{
    // Drawn before the rate is tested, so turning the rate off does not shift the random numbers
    // the bursts get.
    const float r = state.random.GetFloat();
    const float from = t0 > 0.0f ? t0 : 0.0f;
    const float to = t1 > 0.0f ? t1 : 0.0f;
    // An end before the start means that the system passed the end of its duration during the
    // step.
    const bool wrapped = to < from;
    float amount = 0.0f;
    if (rateOverTime.scalar > 0.0f)
    {
        float upper = to;
        if (wrapped)
        {
            // The part after the restart is counted first, then the part up to the end. With a
            // duration of 5, a step from 4.9 to 0.1 and a constant rate of 10, each part gives 1,
            // so the amount is 2. Each part uses the rate at its own end.
            amount = EvaluateRate(rateOverTime, r, duration, to, to);
            upper = duration;
        }
        const float rate = CurveAt(rateOverTime, upper / duration, r);
        amount += (rate > 0.0f ? rate : 0.0f) * (upper - from);
    }
    uint32_t bursts = 0;
    if (!wrapped)
        bursts = CountBursts(state, from, to, true);
    else
    {
        bursts = CountBursts(state, 0.0f, to, true);
        // The small margin lets the half-open window include a burst placed exactly at the
        // duration, which CheckConsistency permits. Repeats are not counted in this tail.
        bursts += CountBursts(state, from, duration + 0.0001f, false);
    }
    return AccumulateEmission(state, rateCount, amount, bursts);
}

uint32_t EmissionModule::ComputeDistanceEmission(EmissionState& state, const Vector3f& emitterVelocity, float t1,
                                                 float dt, float duration) const
{
    // Returns before the random draw and leaves the emission state untouched.
    if (rateOverDistance.scalar == 0.0f)
        return 0;
    const float r = state.random.GetFloat();
    const float rate = CurveAt(rateOverDistance, t1 / duration, r);
    const float speed = std::sqrt(emitterVelocity.x * emitterVelocity.x + emitterVelocity.y * emitterVelocity.y +
                                  emitterVelocity.z * emitterVelocity.z);
    uint32_t scratch = 0;
    // dt x speed is the distance travelled: a rate of 2, a speed of 5 and a dt of 0.1 give an
    // amount of 1. With no extra, the returned count equals the whole part, so scratch is dropped.
    return AccumulateEmission(state, scratch, (rate > 0.0f ? rate : 0.0f) * dt * speed, 0);
}

template<class TransferFunction>
void ParticleSystemEmissionBurst::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(time, "time");
    transfer.Transfer(minCount, "minCount");
    transfer.Transfer(maxCount, "maxCount");
    transfer.Transfer(cycleCount, "cycleCount");
    transfer.Transfer(repeatInterval, "repeatInterval");
}

template<class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.SetVersion(4);
    TransferEnabled(transfer);
    transfer.Transfer(rateOverTime, "rateOverTime");
    transfer.Transfer(rateOverDistance, "rateOverDistance");
    // The stored list holds the bursts in use; a read takes at most the
    // eight slots and warns once when the list and its count disagree.
    int32_t count = GetBurstCount();
    transfer.Transfer(count, "m_BurstCount");
    transfer.Align();
    dynamic_array<ParticleSystemEmissionBurst> bursts(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        for (int32_t i = 0; i < count; ++i)
            bursts.push_back(m_Bursts[i]);
    transfer.Transfer(bursts, "m_Bursts");
    if constexpr (TransferFunction::IsReading())
    {
        // Older data keeps its bursts in single fields (below): the count
        // then stands as stored, within the slots.
        m_BurstCount = count < 0 ? 0 : (count > kMaxBursts ? kMaxBursts : count);
        // True only when "m_Bursts" was present. The list's length then overrides the stored
        // count: 5 bursts with a count of 3 keep 5, and 10 bursts keep 8.
        if (transfer.DidReadLastField())
        {
            const uint32_t read = bursts.size() < uint32_t(kMaxBursts) ? bursts.size() : uint32_t(kMaxBursts);
            for (uint32_t i = 0; i < read; ++i)
                m_Bursts[i] = bursts[i];
            if (bursts.size() > uint32_t(kMaxBursts) || int64_t(bursts.size()) != int64_t(count))
                ORVEX_WARNING("The emission module in '%s' stores %u bursts with a count of %d: %u are kept",
                              ParticleReadSource(transfer), unsigned(bursts.size()), int(count), unsigned(read));
            m_BurstCount = int32_t(read);
        }
    }

    if constexpr (TransferFunction::IsMatchingReader())
    {
        // This layout had a single "rate" whose meaning depended on "m_Type": nonzero means over
        // distance and also drops the bursts, zero means over time. The rate not in use is set to
        // zero.
        if (transfer.IsOldVersion(2))
        {
            int32_t type = 0;
            transfer.Transfer(type, "m_Type");
            if (type != 0)
            {
                transfer.Transfer(rateOverDistance, "rate");
                rateOverTime.SetScalar(0.0f);
                m_BurstCount = 0;
            }
            else
            {
                transfer.Transfer(rateOverTime, "rate");
                rateOverDistance.SetScalar(0.0f);
            }
        }
        // Fills the first four slots from the single fields; how many of them are active is still
        // decided by the count read above.
        if (transfer.IsOldVersion(3))
        {
            static const char* const kCounts[4] = {"cnt0", "cnt1", "cnt2", "cnt3"};
            static const char* const kMaxCounts[4] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
            static const char* const kTimes[4] = {"time0", "time1", "time2", "time3"};
            for (int i = 0; i < 4; ++i)
            {
                transfer.Transfer(m_Bursts[i].minCount, kCounts[i]);
                transfer.Transfer(m_Bursts[i].maxCount, kMaxCounts[i]);
                transfer.Transfer(m_Bursts[i].time, kTimes[i]);
            }
        }
        // Has to follow the reads above, because it copies the minimum counts they loaded, giving
        // each burst a fixed size.
        if (transfer.IsOldVersion(1))
            for (ParticleSystemEmissionBurst& burst : m_Bursts)
                burst.maxCount = burst.minCount;
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(ParticleSystemEmissionBurst)
INSTANTIATE_TEMPLATE_TRANSFER(EmissionModule)
