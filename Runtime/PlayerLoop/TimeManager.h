#pragma once

// The engine's time: the frame time that advances once per player-loop frame,
// the fixed time that advances in fixed steps for physics and the fixed-update
// scripts, the time scale, the frame counters, the capture frame rate and the
// wait that holds the frame rate to a target.
//
// The manager is the global manager of manager-table slot 7 ("TimeManager",
// persistent type id 5), read from "globalgamemanagers" through Transfer
// ("Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale", "Maximum
// Particle Timestep", four floats). The player loop calls, per frame,
// SyncToTargetFrameRate, Update, then `while (StepFixedTime())` around the
// fixed-step hooks. Every time query reads the active record: a copy of the
// frame record outside the fixed-step sub-loop and of the fixed record inside
// it, so code running in a fixed step sees the fixed values unawares.
//
// The clock is an injectable double-precision seconds counter
// (SetTimeManagerClock; by default CLOCK_MONOTONIC). Sleeps of the frame-rate
// wait go through ThreadSleep (Runtime/Core/Threads/PlatformThread.h), so both
// can be replaced in tests.
//
// The object model reads the time of its delayed calls through
// DelayedCallTimeHooks (Runtime/ObjectModel/ObjectModelHooks.h), which the
// player loop's wiring points here; the libraries above (rendering, the
// player) read the manager directly.
//
// Threading: main thread only, no lock; the clock may be read anywhere.

#include <cstddef>
#include <cstdint>

#include "Runtime/ObjectModel/Managers/GameManager.h"

class BufferedFileReader;
class BufferedFileWriter;

// The clock of the time manager in seconds. Null restores the monotonic
// system clock.
typedef double (*TimeManagerClock)();
void SetTimeManagerClock(TimeManagerClock clock);
double ReadTimeManagerClock();

// One time line: current and previous time with the deltas derived from them.
struct TimeHolder
{
    double curTime = 0.0;
    double lastTime = 0.0;
    float deltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
    float smoothingWeight = 0.0f;
    float invDeltaTime = 0.0f;
};

enum
{
    // The byte size of the cluster state record (Write/ReadClusterState).
    kTimeClusterStateSize = 177,
};

class TimeManager : public GlobalGameManager
{
    DECLARE_OBJECT_SERIALIZE()

public:
    TimeManager(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(TimeManager, GlobalGameManager)

    // Fixed timestep 0.02, maximum delta 1/3, time scale 1, maximum particle
    // delta 0.03.
    void Reset() override;
    // Clamps the fixed timestep to [0.0001, 10] and raises both maxima to it.
    void CheckConsistency() override;
    // Derives the fixed record's smoothed and inverse delta from the timestep.
    void AwakeAfterLoad(int32_t awakeMode) override;

    // Back to time 0 with every flag armed: the first update then advances
    // nothing and the first fixed step runs at fixed time 0.
    void ResetTime(bool playing);
    // After a single-scene load: one frame without advance, one nominal step.
    void MarkLevelLoaded();
    // Any pause change: the next frame advances by the nominal step.
    void SetPause(bool paused);

    // The frame advance (player-loop order 3, after the wait).
    void Update();
    // One turn of the fixed-step sub-loop; false restores the frame record as
    // the active one.
    bool StepFixedTime();
    // StepFixedTime's test without any change.
    bool IsFixedStepDue() const;
    // Waits until 1 / targetFrameRate - 0.0001 s passed since the last wait;
    // a target <= 0 only takes the stamp. The mode is accepted and ignored.
    void SyncToTargetFrameRate(float targetFrameRate, int32_t mode = 0);

    // Refused with an error outside 0..100 (and for NaN).
    void SetTimeScale(float scale);
    float GetTimeScale() const { return m_TimeScale; }
    // Clamped to [0.0001, 10]; raises the maximum delta time to it.
    void SetFixedDeltaTime(float step);
    float GetFixedDeltaTime() const { return m_FixedTime.deltaTime; }
    void SetMaximumDeltaTime(float value);
    float GetMaximumDeltaTime() const { return m_MaximumTimestep; }
    void SetMaximumParticleDeltaTime(float value);
    float GetMaximumParticleDeltaTime() const { return m_MaximumParticleTimestep; }
    // <= 0 turns capturing off.
    void SetCaptureFrameRate(int32_t rate) { m_CaptureFrameRate = rate; }
    int32_t GetCaptureFrameRate() const { return m_CaptureFrameRate; }

    // The active record's values.
    double GetCurTime() const { return m_ActiveTime.curTime; }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.smoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.invDeltaTime; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.curTime + m_LevelLoadOffset; }
    double GetFixedTime() const { return m_FixedTime.curTime; }
    double GetFrameTime() const { return m_FrameTime.curTime; }
    double GetUnscaledTime() const { return m_UnscaledTime; }
    double GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderedFrameCount() const { return m_RenderedFrameCount; }
    bool IsInFixedStep() const { return m_InFixedStep; }
    // Live: the clock now minus the clock at the last reset.
    double GetRealtimeSinceStartup() const;
    double GetFrameSyncStamp() const { return m_FrameSyncStamp; }
    // The clock reading at which game time was zero.
    double GetClockOffset() const { return m_ClockOffset; }

    // The whole time state as the raw little-endian record of
    // kTimeClusterStateSize bytes (cluster rendering synchronisation).
    void WriteClusterState(BufferedFileWriter& writer) const;
    // Overwrites the state with a record; a short record logs an error and
    // changes nothing.
    void ReadClusterState(BufferedFileReader& reader);
    void EncodeClusterState(uint8_t (&record)[kTimeClusterStateSize]) const;
    void DecodeClusterState(const uint8_t (&record)[kTimeClusterStateSize]);

    // Set the fixed, frame and active current times and the frame count
    // directly, for tests and probes of time readers.
    void SetTime(double fixedTime, double frameTime, double curTime, int32_t frameCount);
    void SetFixedTime(double time) { m_FixedTime.curTime = time; }
    void SetFrameTime(double time) { m_FrameTime.curTime = time; }
    void SetCurTime(double time) { m_ActiveTime.curTime = time; }
    void SetFrameCount(int32_t frameCount) { m_FrameCount = frameCount; }
    // The active record's delta and smoothed delta, and the inverse delta
    // derived from the first (InverseDeltaTime).
    void SetDeltaTime(float deltaTime, float smoothDeltaTime);

private:
    void SetFixedTimestepRecord(float step);
    // Visits the cluster record's fields in record order (Self: const or not).
    template<class Self, class Visit>
    static void VisitClusterState(Self& self, Visit&& visit);

    TimeHolder m_FixedTime;
    TimeHolder m_FrameTime;
    TimeHolder m_ActiveTime;
    bool m_SkipNextUpdate = false;
    bool m_Resynchronize = false;
    bool m_FirstFixedStep = false;
    int32_t m_FrameCount = 0;
    int32_t m_RenderedFrameCount = 0;
    // Travels in the cluster record only; always 0.
    int32_t m_Reserved = 0;
    int32_t m_CaptureFrameRate = 0;
    double m_ClockOffset = 0.0;
    double m_StartStamp = 0.0;
    double m_LevelLoadOffset = 0.0;
    double m_UnscaledTime = 0.0;
    double m_UnscaledDeltaTime = 0.0;
    // Travels in the cluster record; when set, Update only counts the frame.
    bool m_UpdateSuspended = false;
    bool m_InFixedStep = false;
    float m_TimeScale = 1.0f;
    float m_MaximumTimestep = 1.0f / 3.0f;
    float m_MaximumParticleTimestep = 0.03f;
    double m_FrameSyncStamp = 0.0;
};

// The manager of slot 7, or null.
TimeManager* GetTimeManagerPtr();
// The manager of slot 7; the player always has one.
TimeManager& GetTimeManager();

// 1 / dt when dt > 0.00001, else 1.
float InverseDeltaTime(float dt);

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    float fixedTimestep = m_FixedTime.deltaTime;
    transfer.Transfer(fixedTimestep, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
    transfer.Transfer(m_MaximumParticleTimestep, "Maximum Particle Timestep");
    if constexpr (TransferFunction::IsReading())
        SetFixedTimestepRecord(fixedTimestep);
}
