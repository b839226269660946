#pragma once

// The 8-byte time value of files: seconds since 1970-01-01 as a 48-bit number
// (high 16 bits, a 16-bit sub-second field, then the low 32 bits). Zero means
// no time.

#include <cstdint>

struct DateTime
{
    uint16_t highSeconds;
    uint16_t fraction; // sub-second part in 1/65536 s
    uint32_t lowSeconds;

    DateTime() : highSeconds(0), fraction(0), lowSeconds(0) {}

    static DateTime FromSeconds(int64_t seconds, uint16_t fraction = 0);
    // From seconds and nanoseconds since 1970 (a POSIX timespec).
    static DateTime FromUnixTime(int64_t seconds, int64_t nanoseconds);
    // From a count of 100 ns intervals since 1601-01-01.
    static DateTime FromWindowsFileTime(uint64_t fileTime);

    int64_t GetSeconds() const;
    bool IsZero() const { return highSeconds == 0 && fraction == 0 && lowSeconds == 0; }

    bool operator==(const DateTime& other) const
    {
        return highSeconds == other.highSeconds && fraction == other.fraction && lowSeconds == other.lowSeconds;
    }
    bool operator!=(const DateTime& other) const { return !(*this == other); }
    bool operator<(const DateTime& other) const;
};

static_assert(sizeof(DateTime) == 8, "DateTime is an 8-byte value");
