#pragma once

// The high-resolution clock of the player: seconds since its first query,
// from the performance counter, or from the millisecond timer when there is
// no counter. The first query also records the 32-bit tick count.
//
// The counter, timer and tick sources are injectable
// (SetPlatformClockSources), so tests drive the clock without wall time;
// installing sources restarts the clock at its next query.
//
// Threading: any thread once the first query (start-up, main thread) ran.

#include <cstdint>

struct PlatformClockSources
{
    // False when there is no performance counter.
    bool (*queryFrequency)(int64_t* frequency) = nullptr;
    bool (*queryCounter)(int64_t* counter) = nullptr;
    // Milliseconds; both wrap at 32 bits.
    uint32_t (*timeGetTime)() = nullptr;
    uint32_t (*tickCount)() = nullptr;
};

// Null restores the system's sources.
void SetPlatformClockSources(const PlatformClockSources* sources);

// Seconds since the first call (which returns 0).
double GetTimeSinceStartup();
// The tick count at the first GetTimeSinceStartup call.
uint32_t GetStartupTickCount();
