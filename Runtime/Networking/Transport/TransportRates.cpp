/*
 * Turns ping times, byte counts and loss counts into the figures that pace a connection. Ping
 * echoes give the round trip and the clock offset; a token bucket makes senders wait, and its rate
 * moves with the overflow the peer reports. Times are 32-bit milliseconds that may wrap, so ages
 * are taken as unsigned differences.
 */
#include "Runtime/Networking/Transport/TransportRates.h"

#include <algorithm>

#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/Transport/TimerWheel.h"

uint32_t ComputeResendTimeout(uint32_t resendTimeout, uint32_t minTimerTimeout, uint32_t rtt, uint32_t ackDelay)
{
    double timeout = 2.0 * minTimerTimeout + 1.14 * rtt + 1.5 * ackDelay;
    // Compared before the cast, so the result is below the cap and fits. With a cap of 1200, a
    // minimum of 10, an RTT of 100 and an ack delay of 33: 20 + 114 + 49.5 = 183.5, giving 183.
    if (timeout >= resendTimeout)
        return resendTimeout;
    return static_cast<uint32_t>(timeout);
}

void RoundTrip::Reset()
{
    *this = RoundTrip();
}

void RoundTrip::OnPing(uint32_t now, uint32_t sentTime, uint32_t echoedTime, uint32_t delay)
{
    m_PeerPingTime = sentTime;
    m_PeerPingArrival = now;
    if (echoedTime == 0)
        return;
    uint32_t elapsed = now - echoedTime;
    // The peer's holding time is not travel time. A delay larger than the elapsed time gives 0
    // instead of wrapping.
    uint32_t sample = delay < elapsed ? elapsed - delay : 0;
    m_RTT = sample;
    if (!m_HasSample || sample <= m_SmallestSample)
    {
        // The smallest sample bounds the error of halving best; an equal one refreshes the offset.
        // Sent at 5000, received at 9000 with a sample of 60: the offset is 3970, so stamp 5000
        // maps to 8970.
        m_Offset = now - sentTime - sample / 2;
        m_SmallestSample = sample;
        m_HasSample = true;
    }
}

bool RoundTrip::GetRemoteDelay(uint32_t now, uint32_t stamp, uint32_t* delay) const
{
    if (!m_HasSample)
        return false;
    uint32_t local = stamp + m_Offset;
    *delay = IsTimeLater(now, local) ? now - local : 0;
    return true;
}

void BandwidthBucket::Init(uint32_t rate, float peakFactor, uint32_t now, bool atAllocation)
{
    double factor = peakFactor < 1.0f ? 1.0 : peakFactor;
    if (rate / factor >= double(1u << 28))
    {
        if (atAllocation)
            NETWORK_WARNING("initial bandwidth is to high {%d} and will be set to 0xFFFFFFF bytes per sec",
                            static_cast<int>(rate));
        rate = 0xFFFFFFF;
    }
    m_MaxRate = rate;
    m_Rate = rate;
    m_Capacity = static_cast<uint64_t>(rate * factor);
    // A later Init limits the tokens to one second of the new rate, not to the capacity.
    m_Tokens = atAllocation ? m_Capacity : std::min<uint64_t>(m_Tokens, rate);
    m_LastRefill = now;
}

uint32_t BandwidthBucket::Take(uint32_t bytes, uint32_t now)
{
    uint32_t elapsed = IsTimeLater(now, m_LastRefill) ? now - m_LastRefill : 0;
    m_Tokens = std::min<uint64_t>(m_Capacity, m_Tokens + uint64_t(elapsed) * m_Rate / 1000);
    m_LastRefill = now;
    if (m_Tokens < bytes)
    {
        if (m_Rate == 0)
            return UINT32_MAX;
        // Lacking 500 bytes at 1000 bytes per second gives 500 ms. The result is raised to at
        // least 1 because 0 means the bytes were taken.
        uint64_t wait = (bytes - m_Tokens) * 1000 / m_Rate;
        return static_cast<uint32_t>(std::max<uint64_t>(1, std::min<uint64_t>(wait, UINT32_MAX)));
    }
    m_Tokens -= bytes;
    return 0;
}

void BandwidthBucket::TakePacketOverhead()
{
    m_Tokens = m_Tokens > kPacketOverheadBytes ? m_Tokens - kPacketOverheadBytes : 0;
}

bool BandwidthBucket::Adapt(uint8_t overflowPercent, uint8_t overflowThreshold)
{
    if (overflowPercent < overflowThreshold)
    {
        uint32_t raised = static_cast<uint32_t>(m_Rate * 1.125);
        // Below 8 the raise is lost in truncation (7 * 1.125 gives 7), so the rate doubles
        // instead, still limited by the maximum.
        if (raised == m_Rate)
            raised = m_Rate * 2;
        m_Rate = std::min(raised, m_MaxRate);
        return true;
    }
    m_Rate = static_cast<uint32_t>(m_Rate * 0.875);
    return m_Rate != 0;
}

uint8_t LossStatistics::TakeLossPercent()
{
    uint32_t counted = m_Counted - m_CountedAtPing;
    uint32_t lost = m_Lost - m_LostAtPing;
    m_CountedAtPing = m_Counted;
    m_LostAtPing = m_Lost;
    if (counted == 0)
        return 0;
    // 5 lost of 200 counted gives 2. The product is 64-bit so that large counts don't overflow.
    return static_cast<uint8_t>(std::min<uint64_t>(100, uint64_t(lost) * 100 / counted));
}

void LibraryStatistics::Reset(uint32_t now)
{
    m_Received.store(0, std::memory_order_relaxed);
    m_Dropped.store(0, std::memory_order_relaxed);
    m_OverflowPercent.store(0, std::memory_order_relaxed);
    m_ReceivedThen = 0;
    m_DroppedThen = 0;
    m_ComputedAt = now;
}

void LibraryStatistics::CountReceived(uint32_t now)
{
    uint32_t received = m_Received.fetch_add(1, std::memory_order_relaxed) + 1;
    if (!IsTimeLater(now - 1000, m_ComputedAt))
        return;
    // The reactor counts a drop after this call, so a drop of the current datagram falls into the
    // next interval.
    uint32_t dropped = m_Dropped.load(std::memory_order_relaxed);
    uint32_t count = received - m_ReceivedThen;
    uint32_t share = count == 0 ? 0 : static_cast<uint32_t>(uint64_t(dropped - m_DroppedThen) * 100 / count);
    m_OverflowPercent.store(static_cast<uint8_t>(std::min<uint32_t>(share, 100)), std::memory_order_relaxed);
    m_ReceivedThen = received;
    m_DroppedThen = dropped;
    m_ComputedAt = now;
}
