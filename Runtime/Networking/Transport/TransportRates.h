#pragma once

// The rates of a transport connection: the resend time-out, the round trip
// and clock offset taken from pings, the token bucket that paces its sends
// and adapts to the peer's reports, and the loss and drop statistics.
// Per-connection records belong to the connection's worker; the library
// statistics are counted by the reactor and the workers with atomic
// increments and read by any thread.

#include <atomic>
#include <cstdint>

// min(ResendTimeout, 2 * MinTimerTimeout + 1.14 * RTT + 1.5 * AckDelay),
// truncated.
uint32_t ComputeResendTimeout(uint32_t resendTimeout, uint32_t minTimerTimeout, uint32_t rtt, uint32_t ackDelay);

struct RoundTrip
{
    void Reset();
    // A ping whose packet id is the newest received: its send time, the time
    // it echoes (0 for none) and the peer's reported delay.
    void OnPing(uint32_t now, uint32_t sentTime, uint32_t echoedTime, uint32_t delay);
    // The delay to report in our next ping: since the peer's last ping came.
    uint32_t GetEchoDelay(uint32_t now) const { return now - m_PeerPingArrival; }
    // The age of a peer time stamp on our clock; false before any sample.
    bool GetRemoteDelay(uint32_t now, uint32_t stamp, uint32_t* delay) const;

    uint32_t m_PeerPingTime = 0;
    uint32_t m_PeerPingArrival = 0;
    uint32_t m_RTT = 0;
    uint32_t m_SmallestSample = 0;
    bool m_HasSample = false;
    uint32_t m_Offset = 0;
};

class BandwidthBucket
{
public:
    // Rate in bytes per second; a factor below 1 counts as 1. At allocation
    // the bucket starts full (and a rate too high is logged); later the
    // tokens are kept up to the new rate.
    void Init(uint32_t rate, float peakFactor, uint32_t now, bool atAllocation);
    // 0 when the n bytes were taken; else the milliseconds to wait (at least
    // 1) and nothing is taken.
    uint32_t Take(uint32_t bytes, uint32_t now);
    // The cost of a sent user packet beyond its bytes.
    void TakePacketOverhead();
    // A peer's ping report. False when the rate fell to 0 (the connection
    // then closes with a time-out).
    bool Adapt(uint8_t overflowPercent, uint8_t overflowThreshold);

    uint32_t GetMaxRate() const { return m_MaxRate; }
    uint32_t GetRate() const { return m_Rate; }
    uint64_t GetCapacity() const { return m_Capacity; }
    uint64_t GetTokens() const { return m_Tokens; }

private:
    uint32_t m_MaxRate = 0;
    uint32_t m_Rate = 0;
    uint64_t m_Capacity = 0;
    uint64_t m_Tokens = 0;
    uint32_t m_LastRefill = 0;
};

enum
{
    kPacketOverheadBytes = 48,
};

// Per connection: what was counted and lost, and the peer's last reports.
struct LossStatistics
{
    // The share lost since the previous ping, in percent (0 when nothing was
    // counted); remembers both counts.
    uint8_t TakeLossPercent();

    uint32_t m_Counted = 0;
    uint32_t m_Lost = 0;
    uint32_t m_CountedAtPing = 0;
    uint32_t m_LostAtPing = 0;
    uint8_t m_PeerOverflowPercent = 0;
    uint8_t m_PeerLossPercent = 0;
};

// Per library: datagrams read and those dropped for lack of buffers, with the
// percentage dropped over the last second.
class LibraryStatistics
{
public:
    void Reset(uint32_t now);
    // A datagram read at `now`; recomputes the percentage once a second.
    void CountReceived(uint32_t now);
    void CountDropped() { m_Dropped.fetch_add(1, std::memory_order_relaxed); }
    uint8_t GetOverflowPercent() const { return m_OverflowPercent.load(std::memory_order_relaxed); }
    uint32_t GetReceived() const { return m_Received.load(std::memory_order_relaxed); }
    uint32_t GetDropped() const { return m_Dropped.load(std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> m_Received{0};
    std::atomic<uint32_t> m_Dropped{0};
    std::atomic<uint8_t> m_OverflowPercent{0};
    // The reactor's own.
    uint32_t m_ReceivedThen = 0;
    uint32_t m_DroppedThen = 0;
    uint32_t m_ComputedAt = 0;
};
