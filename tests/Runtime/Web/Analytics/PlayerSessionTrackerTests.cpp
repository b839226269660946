// The player session: new and continued sessions by the 30-minute rule, the
// preferences that carry it across runs, the notifications with their 64-bit
// values, the quit rules, and the clock, offset and identifier helpers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Web/Analytics/PlayerSessionTracker.h"
#include "FakeServicesPlatform.h"

namespace
{
struct Notification
{
    int32_t state;
    uint64_t id;
    uint64_t elapsed;
};

uint64_t s_SessionClockNow = 0;
uint64_t SessionFakeClock()
{
    return s_SessionClockNow;
}

class PlayerSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_SessionClockNow = 1700000000000ull;
        GetGlobalCallbacks().playerSessionStateChanged.Register(nullptr, &Record, this);
    }
    void TearDown() override { GetGlobalCallbacks().playerSessionStateChanged.Unregister(&Record, this); }

    static void Record(const void* self, int32_t state, uint64_t id, uint64_t elapsed)
    {
        static_cast<PlayerSessionTest*>(const_cast<void*>(self))->notes.push_back({state, id, elapsed});
    }

    // A tracker over the fake clock, registered on the engine's lists.
    void Make(PlayerSessionTracker& tracker)
    {
        tracker.SetClock(&SessionFakeClock);
        tracker.Register();
    }

    analyticstest::FakeServicesPlatform platform;
    std::vector<Notification> notes;
};

TEST_F(PlayerSessionTest, FirstRunStartsANewSessionWithElapsedZeroAndStoresIt)
{
    PlayerSessionTracker tracker;
    Make(tracker);
    GetGlobalCallbacks().playerPauseChanged.Invoke(true); // before the first scene: ignored
    EXPECT_EQ(tracker.GetState(), kPlayerSessionEnded);
    GetGlobalCallbacks().sceneLoadedBeforeAwake.Invoke(1, nullptr, 2);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].state, kPlayerSessionStarted);
    EXPECT_NE(notes[0].id, 0u);
    EXPECT_EQ(notes[0].elapsed, 0u);
    EXPECT_EQ(platform.preferences[kPlayerSessionIdKey], std::to_string(notes[0].id));
    EXPECT_EQ(platform.preferences[kPlayerSessionElapsedKey], "0");
    // Load modes other than 2 and 4 start nothing; a second start is the same state.
    GetGlobalCallbacks().sceneLoadedBeforeAwake.Invoke(1, nullptr, 4);
    EXPECT_EQ(notes.size(), 1u);
}

TEST_F(PlayerSessionTest, BackgroundGapsDecideWhetherTheSessionContinues)
{
    const struct
    {
        const char* what;
        int64_t gapMs;
        bool continues;
    } cases[] = {
        {"a pause of 31 minutes", 31 * 60 * 1000, false},
        {"exactly 1,800,000 ms", 1800000, true},
        {"one millisecond more", 1800001, false},
        {"a clock set back by an hour", -3600 * 1000, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        platform.preferences.clear();
        notes.clear();
        PlayerSessionTracker tracker;
        Make(tracker);
        tracker.OnSceneLoaded(2);
        s_SessionClockNow += 5000;
        tracker.OnPauseChanged(true);
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[1].state, kPlayerSessionPaused);
        EXPECT_EQ(notes[1].elapsed, 5000u);
        uint64_t first = notes[0].id;
        s_SessionClockNow = static_cast<uint64_t>(static_cast<int64_t>(s_SessionClockNow) + c.gapMs);
        tracker.OnPauseChanged(false);
        ASSERT_EQ(notes.size(), 3u);
        EXPECT_EQ(notes[2].state, kPlayerSessionResumed);
        if (c.continues)
        {
            EXPECT_EQ(notes[2].id, first);
            EXPECT_EQ(notes[2].elapsed, 5000u);
        }
        else
        {
            EXPECT_NE(notes[2].id, first);
            EXPECT_EQ(notes[2].elapsed, 0u);
            EXPECT_EQ(platform.preferences[kPlayerSessionIdKey], std::to_string(notes[2].id));
        }
        tracker.OnPauseChanged(false); // the same state again: nothing
        EXPECT_EQ(notes.size(), 3u);
    }
}

TEST_F(PlayerSessionTest, ARelaunchAfterTenMinutesKeepsTheIdAndTheElapsedTime)
{
    uint64_t id = 0;
    {
        PlayerSessionTracker tracker;
        Make(tracker);
        tracker.OnSceneLoaded(2);
        id = tracker.GetSessionId();
        s_SessionClockNow += 42000;
        GetGlobalCallbacks().playerQuitting.Invoke();
        EXPECT_EQ(notes.back().state, kPlayerSessionEnded);
        EXPECT_EQ(notes.back().elapsed, 42000u);
        size_t count = notes.size();
        tracker.OnQuit(); // a second quit list finds the state 0
        EXPECT_EQ(notes.size(), count);
    }
    s_SessionClockNow += 10 * 60 * 1000;
    PlayerSessionTracker tracker;
    Make(tracker);
    tracker.OnSceneLoaded(2);
    EXPECT_EQ(tracker.GetSessionId(), id);
    EXPECT_EQ(tracker.GetElapsedMs(), 42000u);
}

TEST_F(PlayerSessionTest, QuitWhilePausedCountsThePausedStretchAgain)
{
    PlayerSessionTracker tracker;
    Make(tracker);
    tracker.OnSceneLoaded(2);
    s_SessionClockNow += 1000;
    tracker.OnPauseChanged(true);
    s_SessionClockNow += 4000;
    tracker.OnQuit();
    // 1 s active, then the 5 s since the last resume once more.
    EXPECT_EQ(notes.back().elapsed, 6000u);
    EXPECT_EQ(platform.preferences[kPlayerSessionElapsedKey], "6000");
}

TEST_F(PlayerSessionTest, NotificationsCarryIdsAboveTwoToTheThirtySecondUnchanged)
{
    platform.preferences[kPlayerSessionIdKey] = "12345678901234567890";
    platform.preferences[kPlayerSessionElapsedKey] = "8589934592000"; // beyond 32 bits
    platform.preferences[kPlayerSessionBackgroundKey] = std::to_string(s_SessionClockNow - 1000);
    PlayerSessionTracker tracker;
    Make(tracker);
    tracker.OnSceneLoaded(4);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].id, 12345678901234567890ull);
    EXPECT_EQ(notes[0].elapsed, 8589934592000ull);
}

TEST_F(PlayerSessionTest, UnreadablePreferencesLoadAsZeroAndBeginANewSession)
{
    for (const char* text : {"abc", "-5", "99999999999999999999999", "12x"})
    {
        SCOPED_TRACE(text);
        platform.preferences[kPlayerSessionIdKey] = text;
        EXPECT_EQ(LoadPrefUInt64(kPlayerSessionIdKey), 0u);
    }
    platform.preferences[kPlayerSessionIdKey] = "18446744073709551615";
    EXPECT_EQ(LoadPrefUInt64(kPlayerSessionIdKey), UINT64_MAX);
}

TEST_F(PlayerSessionTest, RandomIdsFollowTheXorshiftFormula)
{
    // Independent arithmetic of the seeded step for seed 1.
    uint64_t x = 1;
    uint64_t w = 1;
    for (int i = 0; i < 3; ++i)
        w = (w * 1812433253ull + 1ull) & 0xFFFFFFFFull;
    uint64_t t = (x ^ (x << 11)) & 0xFFFFFFFFull;
    uint64_t v = (w ^ (w >> 19) ^ t ^ (t >> 8)) & 0xFFFFFFFFull;
    EXPECT_EQ(GenerateRandomId64FromSeed(1), ((v & 0x7FFFFFFFull) << 32) | v);
    uint64_t zero = GenerateRandomId64FromSeed(0);
    EXPECT_EQ(zero >> 63, 0u);
    EXPECT_EQ(zero & 0x7FFFFFFFu, (zero >> 32) & 0x7FFFFFFFu);
    EXPECT_NE(GenerateRandomId64(), GenerateRandomId64());
}

TEST_F(PlayerSessionTest, LocalTimeOffsetIsNegativeEastOfGreenwich)
{
    const char* previous = std::getenv("TZ");
    std::string saved = previous != nullptr ? previous : "";
    const struct
    {
        const char* zone;
        int32_t offset;
    } cases[] = {{"UTC-2", -7200000}, {"UTC+5", 18000000}, {"UTC", 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.zone);
        setenv("TZ", c.zone, 1);
        tzset();
        EXPECT_EQ(GetLocalTimeOffsetMs(), c.offset);
    }
    if (previous != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    uint64_t before = static_cast<uint64_t>(std::time(nullptr)) * 1000u;
    uint64_t now = GetUnixTimeMs();
    EXPECT_GE(now + 1000u, before);
    EXPECT_LE(now, before + 2000u);
}
} // namespace
