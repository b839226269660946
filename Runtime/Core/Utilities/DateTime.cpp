#include "Runtime/Core/Utilities/DateTime.h"

namespace
{
const int64_t kWindowsToUnixSeconds = 11644473600LL;
const uint64_t kWindowsTicksPerSecond = 10000000ULL;
} // namespace

DateTime DateTime::FromSeconds(int64_t seconds, uint16_t fraction)
{
    DateTime result;
    if (seconds < 0)
        return result;
    result.highSeconds = uint16_t((uint64_t(seconds) >> 32) & 0xFFFF);
    result.lowSeconds = uint32_t(uint64_t(seconds) & 0xFFFFFFFFu);
    result.fraction = fraction;
    return result;
}

DateTime DateTime::FromUnixTime(int64_t seconds, int64_t nanoseconds)
{
    if (nanoseconds < 0 || nanoseconds >= 1000000000LL)
        nanoseconds = 0;
    return FromSeconds(seconds, uint16_t((uint64_t(nanoseconds) << 16) / 1000000000ULL));
}

DateTime DateTime::FromWindowsFileTime(uint64_t fileTime)
{
    int64_t seconds = int64_t(fileTime / kWindowsTicksPerSecond) - kWindowsToUnixSeconds;
    return FromSeconds(seconds);
}

int64_t DateTime::GetSeconds() const
{
    return int64_t((uint64_t(highSeconds) << 32) | lowSeconds);
}

bool DateTime::operator<(const DateTime& other) const
{
    if (GetSeconds() != other.GetSeconds())
        return GetSeconds() < other.GetSeconds();
    return fraction < other.fraction;
}
