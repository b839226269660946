/*
 * Checks the timer wheel and the arithmetic for resend timeouts, round trips, bandwidth and loss.
 * Each time is passed in as a plain number, so nothing depends on a real clock and the expected
 * values are exact. The wheel reports due timers through a callback that appends to a shared
 * record, and the tests then compare names, order and lateness. Several tests start just below the
 * 32-bit limit, so that times wrap around while they run.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/Networking/Transport/TimerWheel.h"
#include "Runtime/Networking/Transport/TransportRates.h"
#include "tests/Runtime/Networking/NetworkLogCapture.h"

namespace
{
// The two vectors run in parallel, one entry per fired timer. The callback is not given the time,
// so the test has to set now before each Process call.
struct Fired
{
    std::vector<std::string> names;
    std::vector<uint32_t> times;
    uint32_t now = 0;
};

void Record(void* context, TimerKind kind, TimerLink* link)
{
    Fired* fired = static_cast<Fired*>(context);
    // Indexed by TimerKind, so the order of these names has to follow the enum's values from 0 to
    // 4.
    static const char* const kinds[] = {"connect", "ping", "resend", "send", "forced"};
    fired->names.push_back(std::string(kinds[kind]) + ":" + static_cast<const char*>(link->owner));
    fired->times.push_back(fired->now);
}
} // namespace

TEST(TimerWheel, RangeFarthestSlotAndRefusals)
{
    NetworkLogCapture log;
    // Slots of 1 ms, a farthest timeout of 12000 ms and a start time of 500. That takes 12000 / 1
    // + 1 = 12001 slots.
    TimerWheel wheel(1, 12000, 500);
    EXPECT_EQ(wheel.GetSlotCount(), 12001u);
    TimerLink near, far, resend, ack;
    EXPECT_EQ(wheel.AddPing(near, 3, 12000), TimerSchedule::Scheduled);
    // A delay of 12001 does not fit, so the timer goes to the farthest slot, 12000, where the ping
    // with the largest legal delay already is. It will fire early rather than be lost.
    EXPECT_EQ(wheel.AddConnection(far, 4, 12001), TimerSchedule::Farthest);
    EXPECT_EQ(near.slot, far.slot);
    EXPECT_EQ(far.slot, 12000);
    // A link can be in one slot only, so a second add is refused and the first time stands.
    EXPECT_EQ(wheel.AddPing(near, 3, 10), TimerSchedule::AlreadyScheduled);
    EXPECT_EQ(wheel.AddResend(resend, 50000), TimerSchedule::Farthest);
    EXPECT_EQ(wheel.AddResend(resend, 5), TimerSchedule::AlreadyScheduled);
    EXPECT_EQ(wheel.AddAckSend(ack, 5), TimerSchedule::Scheduled);
    EXPECT_EQ(wheel.AddAckSend(ack, 5), TimerSchedule::AlreadyScheduled);
    // The last two kinds of timer are each added twice, yet only one of those refusals writes a
    // line.
    EXPECT_EQ(log.Get(), (std::vector<std::string>{"Requested timeout for connecting request is to big: {12001}",
                                                   "AddPing: Connection {3} has already in the list",
                                                   "Requested timeout for RTO timer is too big: {50000}",
                                                   "Event has already in the list"}));
    wheel.Remove(near);
    EXPECT_FALSE(near.IsLinked());
    EXPECT_EQ(wheel.AddPing(near, 3, 10), TimerSchedule::Scheduled);

    // A coarser wheel: 10 ms slots.
    TimerWheel coarse(10, 1000, 0);
    // 1000 / 10 + 1 = 101 slots.
    EXPECT_EQ(coarse.GetSlotCount(), 101u);
}

TEST(TimerWheel, SlotsFireInKindOrderAndInTimeAcrossTheWrap)
{
    // 256 ms before the 32-bit counter wraps: the timers at 40 ms fire before the wrap, those at
    // 300 and 700 ms after it.
    const uint32_t start = 0xFFFFFF00u;
    TimerWheel wheel(1, 12000, start);
    TimerLink links[7];
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
    for (int i = 0; i < 7; ++i)
        links[i].owner = const_cast<char*>(names[i]);
    // Five kinds in one slot, then timers due after the counter wraps.
    wheel.AddAckSend(links[0], 40);
    // The five timers are added in the reverse of the expected order, so the order seen comes from
    // the kind and not from insertion.
    wheel.AddSend(links[1], 40, start);
    wheel.AddResend(links[2], 40);
    wheel.AddPing(links[3], 1, 40);
    wheel.AddConnection(links[4], 2, 40);
    wheel.AddResend(links[5], 700);
    wheel.AddPing(links[6], 3, 300);
    EXPECT_EQ(links[1].dueTime, start + 40);

    Fired fired;
    // 120 steps of 7 ms reach 833 ms, past the last timer. A step jumps over slots, so Process has
    // to visit the ones in between: the timers at 40 ms are first due at the step for 42.
    for (int step = 0; step < 120; ++step)
    {
        fired.now = start + 7u * step;
        wheel.Process(fired.now, &Record, &fired);
    }
    EXPECT_EQ(fired.names, (std::vector<std::string>{"connect:e", "ping:d", "resend:c", "send:b", "forced:a", "ping:g",
                                                     "resend:f"}));
    // Listed in firing order, so the ping at 300 comes before the resend at 700.
    const uint32_t due[] = {40, 40, 40, 40, 40, 300, 700};
    for (size_t i = 0; i < fired.times.size(); ++i)
    {
        // Unsigned subtraction gives the true elapsed time even when the counter has wrapped in
        // between.
        uint32_t waited = fired.times[i] - start;
        EXPECT_GE(waited, due[i]) << fired.names[i];
        EXPECT_LT(waited, due[i] + 10) << fired.names[i];
    }
}

TEST(TransportRates, ResendTimeoutAndRoundTrip)
{
    struct Case
    {
        uint32_t rtt, ackDelay, minTimer, resendTimeout, expected;
    };
    // The result never passes the configured resend timeout, as the 1100 ms case shows, and a
    // round trip of 0 still gives a timeout above 0.
    const Case cases[] = {{100, 33, 1, 1200, 165}, {1100, 33, 1, 1200, 1200}, {0, 0, 10, 1200, 20}, {0, 33, 1, 1200, 51}};
    for (const Case& c : cases)
        EXPECT_EQ(ComputeResendTimeout(c.resendTimeout, c.minTimer, c.rtt, c.ackDelay), c.expected) << c.rtt;

    RoundTrip trip;
    uint32_t delay = 0;
    // Without a sample there is no clock offset, so no delay can be given.
    EXPECT_FALSE(trip.GetRemoteDelay(1000, 900, &delay));
    // An echoed time of 0 means the peer has not heard a ping of ours yet. The call yields no
    // sample but records the arrival, so at 1030 the echo delay is 30.
    trip.OnPing(1000, 5000, 0, 0);
    EXPECT_FALSE(trip.m_HasSample);
    EXPECT_EQ(trip.GetEchoDelay(1030), 30u);
    // Sent by us at 1000, held 20 ms by the peer, back at 1100: 80 ms.
    trip.OnPing(1100, 5090, 1000, 20);
    EXPECT_EQ(trip.m_RTT, 80u);
    // The offset maps the peer's clock to ours: arrival minus the peer's send time minus half the
    // round trip. It is negative here and wraps as unsigned.
    EXPECT_EQ(trip.m_Offset, 1100u - 5090u - 40u);
    ASSERT_TRUE(trip.GetRemoteDelay(1200, 5150, &delay));
    // The peer's 5150 maps to 5150 - 4030 = 1120 on our clock, so the delay is 80.
    EXPECT_EQ(delay, 1200u - (5150u + trip.m_Offset));
    // A larger sample keeps the offset; a delay beyond the elapsed time gives 0.
    trip.OnPing(1300, 5300, 1100, 0);
    EXPECT_EQ(trip.m_RTT, 200u);
    EXPECT_EQ(trip.m_Offset, 1100u - 5090u - 40u);
    trip.OnPing(1400, 5400, 1390, 50);
    // Only 10 ms passed, less than the 50 reported as held. The sample becomes 0, which is the
    // smallest so far and therefore sets a new offset.
    EXPECT_EQ(trip.m_RTT, 0u);
    EXPECT_EQ(trip.m_Offset, 1400u - 5400u);
    EXPECT_TRUE(trip.GetRemoteDelay(1400, 5500, &delay));
    // The offset is now -4000, so 5500 maps to 1500, later than 1400; the delay stops at 0 instead
    // of wrapping.
    EXPECT_EQ(delay, 0u);
}

TEST(TransportRates, TokenBucketPacingAndAdaptation)
{
    NetworkLogCapture log;
    BandwidthBucket bucket;
    // 150000 bytes per second with a factor of 2 give a full bucket of 300000 tokens. Take returns
    // 0 when it grants the bytes, otherwise the milliseconds to wait.
    bucket.Init(150000, 2.0f, 1000, true);
    EXPECT_EQ(bucket.Take(300000, 1000), 0u);
    EXPECT_EQ(bucket.Take(1, 1000), 1u);
    // The rate is 150 bytes per millisecond, so one millisecond pays for exactly this. The next
    // 1500 bytes need 10 ms and are granted at 1011.
    EXPECT_EQ(bucket.Take(150, 1001), 0u);
    EXPECT_EQ(bucket.Take(1500, 1001), 10u);
    EXPECT_EQ(bucket.Take(1500, 1011), 0u);
    bucket.TakePacketOverhead();
    // The overhead is taken from an empty bucket, and the count must stay at 0 rather than wrap.
    EXPECT_EQ(bucket.GetTokens(), 0u);

    BandwidthBucket low;
    low.Init(1000, 0.5f, 0, true);
    // A factor below 1 would give 500, but the capacity does not go below one second of the rate.
    EXPECT_EQ(low.GetCapacity(), 1000u);

    // An overflow report at the threshold cuts an eighth per ping.
    bucket.Adapt(5, 5);
    EXPECT_EQ(bucket.GetRate(), 131250u);
    bucket.Adapt(5, 5);
    // 131250 less an eighth is 114843.75, cut to a whole number. The capacity keeps its first
    // value.
    EXPECT_EQ(bucket.GetRate(), 114843u);
    EXPECT_EQ(bucket.GetCapacity(), 300000u);
    bucket.Adapt(0, 5);
    // A good report adds an eighth: 114843 * 1.125 = 129198, cut down. Later reports stop at the
    // initial 150000.
    EXPECT_EQ(bucket.GetRate(), 129198u);
    for (int i = 0; i < 5; ++i)
        bucket.Adapt(0, 5);
    EXPECT_EQ(bucket.GetRate(), 150000u);

    // Down to 1, which a good report doubles; at 0 the connection closes.
    BandwidthBucket small;
    small.Init(100, 1.0f, 0, true);
    while (small.GetRate() > 1)
        ASSERT_TRUE(small.Adapt(50, 5));
    EXPECT_TRUE(small.Adapt(0, 5));
    // An eighth of 1 would be lost in rounding and leave the rate stuck, hence the doubling.
    EXPECT_EQ(small.GetRate(), 2u);
    small.Adapt(50, 5);
    // The call before took 2 down to 1, and this one reaches 0, which is what the false reports.
    EXPECT_FALSE(small.Adapt(50, 5));

    BandwidthBucket huge;
    huge.Init(0xFFFFFFFFu, 2.0f, 0, true);
    EXPECT_EQ(huge.GetRate(), 0xFFFFFFFu);
    EXPECT_EQ(log.Get(), std::vector<std::string>{
                             "initial bandwidth is to high {-1} and will be set to 0xFFFFFFF bytes per sec"});
    // Later a new rate keeps the tokens up to it.
    low.Init(400, 2.0f, 2000, false);
    // The bucket held 1000 tokens; a later Init cuts them to the new rate of 400, not to the new
    // capacity of 800.
    EXPECT_EQ(low.GetTokens(), 400u);
    EXPECT_EQ(low.GetCapacity(), 800u);
}

TEST(TransportRates, LossAndDropStatistics)
{
    LossStatistics loss;
    // With nothing counted the result is 0, with no division by zero.
    EXPECT_EQ(loss.TakeLossPercent(), 0);
    loss.m_Counted = 10;
    loss.m_Lost = 3;
    EXPECT_EQ(loss.TakeLossPercent(), 30);
    loss.m_Counted = 13;
    // Reading the percentage starts a new interval, and nothing was lost in this one.
    EXPECT_EQ(loss.TakeLossPercent(), 0);

    LibraryStatistics library;
    library.Reset(0xFFFFFF00u);
    for (int i = 0; i < 10; ++i)
        library.CountReceived(0xFFFFFF00u + 10 * i);
    for (int i = 0; i < 5; ++i)
        library.CountDropped();
    // The interval is still running, so the drops do not show yet.
    EXPECT_EQ(library.GetOverflowPercent(), 0);
    library.CountReceived(0xFFFFFF00u + 1001);
    // The packet at 1001 ms closes the interval: 5 drops against 11 received is 45 percent. The
    // next interval has no drops and gives 0.
    EXPECT_EQ(library.GetOverflowPercent(), 45);
    EXPECT_EQ(library.GetReceived(), 11u);
    library.CountReceived(0xFFFFFF00u + 2002);
    EXPECT_EQ(library.GetOverflowPercent(), 0);
}
