/*
 * Feeds hand-made contact events to a touch tracker and checks what it reports from frame to
 * frame. Events go in between two frame steps, and a touch is then read back by its index in the
 * visible list. The step is what turns a began touch stationary, shows a held-back ending and
 * drops finished touches, so the order of events, steps and reads matters. The last test checks
 * the conversion of clock ticks, without a tracker.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "Runtime/PlayerLoop/TouchTracker.h"
#include "Support/LogCapture.h"

namespace
{
constexpr int32_t kMicro = 1000000;

// A tracker at 96 dots per inch (tap radius about 15 pixels); times in
// microseconds.
class TouchTrackerTest : public testing::Test
{
protected:
    void Event(int32_t key, float x, float y, int32_t phase, int64_t micro)
    {
        m_Tracker.AddTouchEvent(key, x, y, phase, micro, kMicro);
    }
    Touch TouchAt(int32_t n)
    {
        Touch touch;
        EXPECT_TRUE(m_Tracker.GetTouch(n, touch)) << n;
        return touch;
    }
    // Began in one frame, ended in the next, then one more frame.
    int32_t Tap(int32_t key, float x, int64_t begin)
    {
        Event(key, x, 100, kTouchBegan, begin);
        // Read before the frame step and at index 0, so the helper fits only while no other touch
        // is visible.
        int32_t taps = TouchAt(0).tapCount;
        m_Tracker.NextFrame();
        Event(key, x, 100, kTouchEnded, begin + 50000);
        // After this step the ended touch is out of the visible list, and the next tap finds its
        // own touch at index 0.
        m_Tracker.NextFrame();
        return taps;
    }
    TouchTracker m_Tracker{96.0f, false};
};

TEST_F(TouchTrackerTest, TapsCountWithinTheWindowAndRadius)
{
    // secondBegin counts from the first touch's begin. The contact lasts 50 ms, so 0.3 s leaves
    // 0.25 s between the lift and the next touch. The radius is 96 x 0.4 / 2.54, about 15.1 px: 5
    // px is inside, 20 px outside.
    const struct
    {
        const char* what;
        int64_t secondBegin;
        float secondX;
        int32_t secondTaps;
    } cases[] = {
        {"0.3 s apart, 5 px away", 300000, 105, 2},
        {"0.45 s apart", 450000, 100, 1},
        {"0.3 s apart, 20 px away (outside 0.4 cm)", 300000, 120, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Tracker.Reset();
        EXPECT_EQ(Tap(7, 100, 1000000), 1);
        EXPECT_EQ(Tap(7, c.secondX, 1000000 + c.secondBegin), c.secondTaps);
    }
    TouchTracker flat(0.0f, false);
    flat.AddTouchEvent(1, 10, 10, kTouchBegan, 0, kMicro);
    flat.NextFrame();
    flat.AddTouchEvent(1, 10, 10, kTouchEnded, 1000, kMicro);
    flat.NextFrame();
    flat.AddTouchEvent(1, 10, 10, kTouchBegan, 2000, kMicro);
    Touch touch;
    ASSERT_TRUE(flat.GetTouch(0, touch));
    EXPECT_EQ(touch.tapCount, 1) << "no density: every touch is a single tap";
}

TEST_F(TouchTrackerTest, AnEndingInTheBeginFrameIsSeenOneFrameLater)
{
    // The ending is held back because the touch began in this same frame. The delta is summed from
    // the begin, (12, 25) - (10, 20) = (2, 5), and the time runs to the last event, 3000 - 1000
    // microseconds = 0.002 s.
    Event(3, 10, 20, kTouchBegan, 1000);
    Event(3, 12, 25, kTouchMoved, 2000);
    Event(3, 12, 25, kTouchEnded, 3000);
    ASSERT_EQ(m_Tracker.GetTouchCount(), 1);
    Touch touch = TouchAt(0);
    EXPECT_EQ(touch.phase, kTouchBegan) << "a moved event in the began frame keeps it began";
    EXPECT_EQ(touch.position.x, 12.0f);
    EXPECT_EQ(touch.deltaPosition.y, 5.0f);
    EXPECT_EQ(touch.rawPosition.x, 10.0f);
    EXPECT_NEAR(touch.deltaTime, 0.002f, 1e-6);
    EXPECT_EQ(m_Tracker.GetActiveTouchCount(), 1);

    m_Tracker.NextFrame();
    ASSERT_EQ(m_Tracker.GetTouchCount(), 1);
    EXPECT_EQ(TouchAt(0).phase, kTouchEnded);
    EXPECT_EQ(TouchAt(0).deltaPosition.y, 0.0f);
    EXPECT_EQ(m_Tracker.GetActiveTouchCount(), 0);
    m_Tracker.NextFrame();
    EXPECT_EQ(m_Tracker.GetTouchCount(), 0) << "ended touches stay invisible in their slot";
}

TEST_F(TouchTrackerTest, MovesAndStationaryFramesFollowTheContact)
{
    Event(1, 0, 0, kTouchBegan, 1000);
    m_Tracker.NextFrame();
    EXPECT_EQ(TouchAt(0).phase, kTouchStationary);
    Event(1, 0.3f, 0, kTouchMoved, 2000);
    EXPECT_EQ(TouchAt(0).phase, kTouchStationary) << "under half a pixel is no move";
    EXPECT_EQ(TouchAt(0).deltaPosition.x, 0.0f) << "a touch at the origin gathers no delta";
    // The delta is 4.3 - 0.3 = 4, so the small step before did move the stored position. The time
    // still counts from the begin, 3000 - 1000 microseconds.
    Event(1, 4.3f, 0, kTouchMoved, 3000);
    EXPECT_EQ(TouchAt(0).phase, kTouchMoved);
    EXPECT_NEAR(TouchAt(0).deltaPosition.x, 4.0f, 1e-6);
    EXPECT_NEAR(TouchAt(0).deltaTime, 0.002f, 1e-6);
    Event(2, 50, 50, kTouchMoved, 4000);
    EXPECT_EQ(m_Tracker.GetTouchCount(), 1) << "a move of an unknown contact is dropped";
}

TEST_F(TouchTrackerTest, FingerIdsStayCompactAndOneCancelCancelsAll)
{
    for (int32_t key = 10; key < 13; ++key)
        Event(key, key * 40.0f, 0, kTouchBegan, 1000);
    m_Tracker.NextFrame();
    Event(10, 400, 0, kTouchEnded, 100000);
    m_Tracker.NextFrame();
    Event(13, 900, 0, kTouchBegan, 1000000);
    ASSERT_EQ(m_Tracker.GetTouchCount(), 3);
    EXPECT_EQ(TouchAt(0).fingerId, 0) << "the expired touch's id is taken again";
    EXPECT_EQ(m_Tracker.GetRecord(0).platformKey, 13);

    m_Tracker.NextFrame();
    Event(11, 440, 0, kTouchCanceled, 1100000);
    EXPECT_EQ(TouchAt(1).phase, kTouchCanceled);
    EXPECT_EQ(TouchAt(0).phase, kTouchStationary);
    m_Tracker.NextFrame();
    // The canceled touch itself has left the list. The two others, keys 13 and 12, show the cancel
    // one frame later and no longer count as active.
    ASSERT_EQ(m_Tracker.GetTouchCount(), 2);
    EXPECT_EQ(TouchAt(0).phase, kTouchCanceled);
    EXPECT_EQ(TouchAt(1).phase, kTouchCanceled);
    EXPECT_EQ(m_Tracker.GetActiveTouchCount(), 0);
}

TEST_F(TouchTrackerTest, ATapThatBeganAndEndedWithinAFrameMergesIntoTheNext)
{
    Event(5, 100, 100, kTouchBegan, 1000);
    Event(5, 100, 100, kTouchEnded, 2000);
    Event(5, 102, 100, kTouchBegan, 3000);
    // Both contacts have key 5, yet the finished one still holds its slot, so the second gets id
    // 1. Being 2 px away and 1 ms later, it counts as tap 2.
    ASSERT_EQ(m_Tracker.GetTouchCount(), 2);
    EXPECT_EQ(TouchAt(1).tapCount, 2);
    EXPECT_EQ(TouchAt(1).fingerId, 1);
    m_Tracker.MergeSameFrameTaps();
    ASSERT_EQ(m_Tracker.GetTouchCount(), 1);
    EXPECT_EQ(TouchAt(0).tapCount, 2);
    EXPECT_EQ(TouchAt(0).fingerId, 0) << "the second tap takes the freed id";
}

TEST_F(TouchTrackerTest, LimitsAndRefusals)
{
    for (int32_t key = 0; key < 33; ++key)
        Event(key, key * 100.0f, 0, kTouchBegan, 1000);
    EXPECT_EQ(m_Tracker.GetTouchCount(), 32) << "the 33rd contact finds no slot";

    TouchTracker single(96.0f, true);
    single.SetMultiTouchEnabled(true);
    EXPECT_FALSE(single.IsMultiTouchEnabled()) << "locked off";
    single.AddTouchEvent(1, 10, 10, kTouchBegan, 0, kMicro);
    single.AddTouchEvent(2, 90, 10, kTouchBegan, 0, kMicro);
    single.NextFrame();
    single.AddTouchEvent(2, 95, 10, kTouchMoved, 100, kMicro);
    // The end of contact 2 must not be matched to contact 1, or the active count below would be 0.
    single.AddTouchEvent(2, 95, 10, kTouchEnded, 200, kMicro);
    EXPECT_EQ(single.GetTouchCount(), 1);
    EXPECT_EQ(single.GetActiveTouchCount(), 1) << "the second contact is ignored entirely";

    LogCapture log;
    TouchRecord empty;
    m_Tracker.Expire(empty);
    EXPECT_EQ(log.Count("Trying to expire empty touch slot!"), 1);
}

TEST(TouchTime, TicksBecomeMicrosecondsForAnyRate)
{
    EXPECT_EQ(TouchTracker::TicksToMicroseconds(3579545, 3579545), 1000000) << "a rate not a multiple of 10^6";
    EXPECT_EQ(TouchTracker::TicksToMicroseconds(1500, 1000), 1500000);
    EXPECT_EQ(TouchTracker::TicksToMicroseconds(5, 0), 0);
    EXPECT_EQ(TouchTracker::TicksToMicroseconds(5, -3), 0);
    // Multiplying by 1000000 first would exceed 64 bits here. The result is big x 10^6 / 10^9,
    // which is big / 1000.
    int64_t big = std::numeric_limits<int64_t>::max() / 2;
    EXPECT_EQ(TouchTracker::TicksToMicroseconds(big, 1000000000), big / 1000) << "no overflow on the way";
}
} // namespace
