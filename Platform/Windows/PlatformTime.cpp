#include "Platform/Windows/PlatformTime.h"

#include "Kits/Win32/Win32System.h"

namespace
{
const int64_t kNotStarted = -1;

PlatformClockSources SystemSources()
{
    PlatformClockSources sources;
    sources.queryFrequency = &win32::QueryPerformanceFrequency;
    sources.queryCounter = &win32::QueryPerformanceCounter;
    sources.timeGetTime = &win32::TimeGetTime;
    sources.tickCount = &win32::GetTickCount;
    return sources;
}

PlatformClockSources g_Sources = SystemSources();
int64_t g_Start = kNotStarted;
double g_SecondsPerTick = 0.0;
bool g_HasCounter = false;
uint32_t g_StartTickCount = 0;

int64_t ReadSource()
{
    if (g_HasCounter)
    {
        int64_t counter = 0;
        g_Sources.queryCounter(&counter);
        return counter;
    }
    // The millisecond timer wraps after about 49.7 days, and so does the
    // clock then (as on the system this player comes from).
    return static_cast<int64_t>(g_Sources.timeGetTime());
}
} // namespace

void SetPlatformClockSources(const PlatformClockSources* sources)
{
    g_Sources = sources != nullptr ? *sources : SystemSources();
    g_Start = kNotStarted;
}

double GetTimeSinceStartup()
{
    if (g_Start == kNotStarted)
    {
        int64_t frequency = 0;
        g_HasCounter = g_Sources.queryFrequency(&frequency) && frequency > 0;
        g_SecondsPerTick = g_HasCounter ? 1.0 / static_cast<double>(frequency) : 0.001;
        g_StartTickCount = g_Sources.tickCount();
        g_Start = ReadSource();
    }
    const int64_t now = ReadSource();
    return static_cast<double>(now - g_Start) * g_SecondsPerTick;
}

uint32_t GetStartupTickCount()
{
    return g_StartTickCount;
}
