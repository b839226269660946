#pragma once

// The time values the object model reads: the fixed-step time, the frame
// time, the current time (the fixed-step time while the fixed-step sub-loop
// runs, the frame time elsewhere) and the frame count. This holds only the
// values; the player loop (or a test) advances them through the setters.
//
// Threading: main thread only.

#include <cstdint>

class TimeManager
{
public:
    double GetFixedTime() const { return m_FixedTime; }
    double GetFrameTime() const { return m_FrameTime; }
    double GetCurTime() const { return m_CurTime; }
    int32_t GetFrameCount() const { return m_FrameCount; }

    void SetFixedTime(double time) { m_FixedTime = time; }
    void SetFrameTime(double time) { m_FrameTime = time; }
    void SetCurTime(double time) { m_CurTime = time; }
    void SetFrameCount(int32_t frameCount) { m_FrameCount = frameCount; }
    // All four at once, for tests and probes.
    void SetTime(double fixedTime, double frameTime, double curTime, int32_t frameCount);

private:
    double m_FixedTime = 0.0;
    double m_FrameTime = 0.0;
    double m_CurTime = 0.0;
    int32_t m_FrameCount = 0;
};

// The process-wide time values (static storage, never null).
TimeManager& GetTimeManager();
