/*
 * Turns engine callbacks into a small state machine whose session id, elapsed time and background
 * moment are carried from one run to the next in string preferences. The start-up entry makes one
 * tracker and registers it; pause, quit and scene callbacks then reach free functions that cast
 * the user pointer back to it. A start loads the saved values, a pause or quit writes them, and a
 * start or resume decides whether the old session goes on or a new id is drawn. Until a start
 * arrives, pauses and quits do nothing.
 */
#include "Runtime/Web/Analytics/PlayerSessionTracker.h"

#include <sys/random.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Web/Services/WebServicesPlatform.h"

namespace
{
PlayerSessionTracker* s_Tracker = nullptr;

void CreateTrackerAtStartup(void*)
{
    CreatePlayerSessionTracker();
}

void DestroyTrackerAtCleanup(void*)
{
    DestroyPlayerSessionTracker();
}

const StaticRegistration s_TrackerRegistration("PlayerSessionTracker", &CreateTrackerAtStartup,
                                               &DestroyTrackerAtCleanup);

void PauseChanged(const void* self, bool paused)
{
    static_cast<PlayerSessionTracker*>(const_cast<void*>(self))->OnPauseChanged(paused);
}

void Quit(const void* self)
{
    static_cast<PlayerSessionTracker*>(const_cast<void*>(self))->OnQuit();
}

void SceneLoaded(const void* self, int32_t, void*, int32_t loadMode)
{
    static_cast<PlayerSessionTracker*>(const_cast<void*>(self))->OnSceneLoaded(loadMode);
}

uint32_t RandomSeed()
{
    uint32_t seed = 0;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&seed);
    size_t filled = 0;
    // getrandom may return fewer bytes than asked for, or be interrupted by a signal, so the seed
    // is filled piece by piece and EINTR simply tries again.
    while (filled < sizeof(seed))
    {
        ssize_t got = getrandom(bytes + filled, sizeof(seed) - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            // No generator: the clock's nanoseconds, as the formula once had it.
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            return static_cast<uint32_t>(now.tv_nsec) ^ static_cast<uint32_t>(now.tv_sec);
        }
        filled += static_cast<size_t>(got);
    }
    return seed;
}
} // namespace

uint64_t GetUnixTimeMs()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Both divisions are on whole numbers, so part milliseconds are cut off: 5 s and 1,999,999 ns
    // give 5001.
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

int32_t GetLocalTimeOffsetMs()
{
    time_t now = time(nullptr);
    struct tm local;
    struct tm utc;
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    utc.tm_isdst = 0;
    time_t localValue = mktime(&local);
    time_t utcValue = mktime(&utc);
    return static_cast<int32_t>(difftime(utcValue, localValue) * 1000.0);
}

uint64_t GenerateRandomId64FromSeed(uint32_t seed)
{
    // The arithmetic wraps at 32 bits by design. Only x and w enter the step below; y and z exist
    // to carry the recurrence on to w.
    uint32_t x = seed;
    uint32_t y = x * 1812433253u + 1u;
    uint32_t z = y * 1812433253u + 1u;
    uint32_t w = z * 1812433253u + 1u;
    (void)y;
    (void)z;
    uint32_t t = x ^ (x << 11);
    uint32_t v = w ^ (w >> 19) ^ t ^ (t >> 8);
    // Dropping the top bit of the high half keeps the id below 2^63, so it also fits a signed
    // 64-bit integer. A word of 0x80000001 gives 0x0000000180000001.
    return (static_cast<uint64_t>(v & 0x7FFFFFFFu) << 32) | v;
}

uint64_t GenerateRandomId64()
{
    return GenerateRandomId64FromSeed(RandomSeed());
}

void SavePrefUInt64(const char* key, uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%" PRIu64, value);
    PlatformSetStringPreference(CoreString(key), CoreString(text));
}

uint64_t LoadPrefUInt64(const char* key)
{
    CoreString text = PlatformGetStringPreference(CoreString(key), CoreString());
    // The largest 64-bit value has 20 digits, so longer text cannot be one that SavePrefUInt64
    // wrote.
    if (text.empty() || text.size() > 20)
        return 0;
    uint64_t value = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        char c = text[i];
        if (c < '0' || c > '9')
            return 0;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests for overflow before multiplying. 18446744073709551615 still loads, but with a last
        // digit of 6 the limit drops to 1844674407370955160, one less than the value so far, and
        // the result is 0.
        if (value > (UINT64_MAX - digit) / 10u)
            return 0;
        value = value * 10u + digit;
    }
    return value;
}

PlayerSessionTracker::PlayerSessionTracker()
    : m_Registered(false), m_State(kPlayerSessionEnded), m_SessionId(0), m_ElapsedMs(0), m_ResumeTime(0),
      m_BackgroundStart(0), m_Clock(&GetUnixTimeMs)
{
}

PlayerSessionTracker::~PlayerSessionTracker()
{
    // The callback lists hold this object's address, so it must leave them before the memory goes.
    Unregister();
}

void PlayerSessionTracker::Register()
{
    if (m_Registered)
        return;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.playerPauseChanged.Register(nullptr, &PauseChanged, this);
    // Three lists share one handler because any of them may end the session; OnQuit ignores the
    // calls after the first.
    callbacks.playerQuitting.Register(nullptr, &Quit, this);
    callbacks.beforeEngineCleanup.Register(nullptr, &Quit, this);
    callbacks.scriptAssembliesReloaded.Register(nullptr, &Quit, this);
    callbacks.sceneLoadedBeforeAwake.Register(nullptr, &SceneLoaded, this);
    m_Registered = true;
}

void PlayerSessionTracker::Unregister()
{
    if (!m_Registered)
        return;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.playerPauseChanged.Unregister(&PauseChanged, this);
    callbacks.playerQuitting.Unregister(&Quit, this);
    callbacks.beforeEngineCleanup.Unregister(&Quit, this);
    callbacks.scriptAssembliesReloaded.Unregister(&Quit, this);
    callbacks.sceneLoadedBeforeAwake.Unregister(&SceneLoaded, this);
    m_Registered = false;
}

void PlayerSessionTracker::SetState(int32_t state)
{
    // A repeated state is dropped, and from Ended only Started is accepted, so a pause before the
    // first scene load or after quitting neither changes nor saves anything.
    if (state == m_State || (m_State == kPlayerSessionEnded && state != kPlayerSessionStarted))
        return;
    int64_t now = static_cast<int64_t>(m_Clock());
    m_State = state;
    if (state == kPlayerSessionStarted)
    {
        m_SessionId = LoadPrefUInt64(kPlayerSessionIdKey);
        m_ElapsedMs = LoadPrefUInt64(kPlayerSessionElapsedKey);
        m_BackgroundStart = static_cast<int64_t>(LoadPrefUInt64(kPlayerSessionBackgroundKey));
    }
    else if (state == kPlayerSessionPaused)
    {
        // Only the stretch since the last start or resume is added. Both values are saved at once,
        // so the session can go on even if the process is ended while paused.
        m_ElapsedMs += static_cast<uint64_t>(now - m_ResumeTime);
        m_BackgroundStart = now;
        SavePrefUInt64(kPlayerSessionElapsedKey, m_ElapsedMs);
        SavePrefUInt64(kPlayerSessionBackgroundKey, static_cast<uint64_t>(m_BackgroundStart));
        Announce();
        return;
    }
    m_ResumeTime = now;
    // A new session stores an elapsed time of 0, so a run that ends without a pause or quit leads
    // to a new id at the next start. For a background start of 1,000,000, resuming at 2,800,000
    // continues the session and 2,800,001 begins another.
    if (m_SessionId == 0 || m_ElapsedMs == 0 || now - m_BackgroundStart > kPlayerSessionTimeoutMs)
    {
        m_ElapsedMs = 0;
        m_SessionId = GenerateRandomId64();
        SavePrefUInt64(kPlayerSessionIdKey, m_SessionId);
        SavePrefUInt64(kPlayerSessionElapsedKey, 0);
    }
    Announce();
}

void PlayerSessionTracker::OnPauseChanged(bool paused)
{
    SetState(paused ? kPlayerSessionPaused : kPlayerSessionResumed);
}

void PlayerSessionTracker::OnSceneLoaded(int32_t loadMode)
{
    if (loadMode == 2 || loadMode == 4)
        SetState(kPlayerSessionStarted);
}

void PlayerSessionTracker::OnQuit()
{
    if (m_State == kPlayerSessionEnded)
        return;
    int64_t now = static_cast<int64_t>(m_Clock());
    m_ElapsedMs += static_cast<uint64_t>(now - m_ResumeTime);
    m_BackgroundStart = now;
    // Set before announcing, so listeners already see the ended state and a further quit call
    // returns early.
    m_State = kPlayerSessionEnded;
    SavePrefUInt64(kPlayerSessionElapsedKey, m_ElapsedMs);
    SavePrefUInt64(kPlayerSessionBackgroundKey, static_cast<uint64_t>(m_BackgroundStart));
    Announce();
}

void PlayerSessionTracker::Announce()
{
    GetGlobalCallbacks().playerSessionStateChanged.Invoke(m_State, m_SessionId, m_ElapsedMs);
}

PlayerSessionTracker* GetPlayerSessionTracker()
{
    return s_Tracker;
}

void CreatePlayerSessionTracker()
{
    if (s_Tracker != nullptr)
        return;
    s_Tracker = ORVEX_NEW(PlayerSessionTracker, kMemCloudService);
    s_Tracker->Register();
}

void DestroyPlayerSessionTracker()
{
    ORVEX_DELETE(s_Tracker, kMemCloudService);
    s_Tracker = nullptr;
}
