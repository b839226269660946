#pragma once

// The player session: the span during which a user plays, with a 64-bit
// identifier and the elapsed active time. It survives pauses and restarts of
// the player that leave it less than 30 minutes in the background (exactly
// 30 minutes still continues; a clock set back continues too). The tracker
// follows the player's pause list, the first scene loaded and the quit
// lists, keeps its values in three string preferences and announces every
// change on GlobalCallbacks::playerSessionStateChanged with (state, session
// id, elapsed milliseconds).
//
// Quitting while paused adds the stretch since the last resume once more (the
// paused time is counted as active): a known overcount kept on purpose, since
// nothing in the player reads the figure as a measure.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

enum PlayerSessionState : int32_t
{
    kPlayerSessionEnded = 0,
    kPlayerSessionStarted = 1,
    kPlayerSessionPaused = 2,
    kPlayerSessionResumed = 3,
};

inline constexpr char kPlayerSessionIdKey[] = "orvex.player_sessionid";
inline constexpr char kPlayerSessionElapsedKey[] = "orvex.player_session_elapsed_time";
inline constexpr char kPlayerSessionBackgroundKey[] = "orvex.player_session_background_time";
// More time than this in the background begins a new session.
inline constexpr int64_t kPlayerSessionTimeoutMs = 1800000;

// Milliseconds since 1970-01-01 UTC (CLOCK_REALTIME).
uint64_t GetUnixTimeMs();
// (local time read back as UTC) − (local time), in milliseconds: negative
// east of Greenwich (UTC+2 gives −7,200,000).
int32_t GetLocalTimeOffsetMs();
// A new 64-bit identifier from 32 random bits; the formula is
// GenerateRandomId64FromSeed's.
uint64_t GenerateRandomId64();
// One xorshift128 step over the state seeded from `seed`; the low half is the
// step's word, the high half the same word without its top bit.
uint64_t GenerateRandomId64FromSeed(uint32_t seed);

// Decimal text in a string preference; unreadable text loads as 0.
void SavePrefUInt64(const char* key, uint64_t value);
uint64_t LoadPrefUInt64(const char* key);

class PlayerSessionTracker
{
public:
    typedef uint64_t (*Clock)();

    PlayerSessionTracker();
    ~PlayerSessionTracker();
    PlayerSessionTracker(const PlayerSessionTracker&) = delete;
    PlayerSessionTracker& operator=(const PlayerSessionTracker&) = delete;

    // The pause, quit and scene-loaded lists; Unregister removes them in
    // the same order.
    void Register();
    void Unregister();

    void SetState(int32_t state);
    void OnPauseChanged(bool paused);
    void OnSceneLoaded(int32_t loadMode);
    void OnQuit();

    int32_t GetState() const { return m_State; }
    uint64_t GetSessionId() const { return m_SessionId; }
    uint64_t GetElapsedMs() const { return m_ElapsedMs; }
    // Null restores GetUnixTimeMs.
    void SetClock(Clock clock) { m_Clock = clock != nullptr ? clock : &GetUnixTimeMs; }

private:
    void Announce();

    bool m_Registered;
    int32_t m_State;
    uint64_t m_SessionId;
    uint64_t m_ElapsedMs;
    int64_t m_ResumeTime;
    int64_t m_BackgroundStart;
    Clock m_Clock;
};

// The process's tracker, made and registered by the start-up entry
// (CreatePlayerSessionTracker) and destroyed by its cleanup; null before.
PlayerSessionTracker* GetPlayerSessionTracker();
void CreatePlayerSessionTracker();
void DestroyPlayerSessionTracker();
