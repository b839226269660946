#pragma once

// An engine version such as "5.6.0f3": major, minor, revision, release type
// (0 a, 1 b, 2 f, 3 p, 4 x) and release number. Parsing never fails as a
// whole: it logs the first malformed part and keeps what it read.

#include <cstdint>

// This player's engine version text: stamped into the files it writes
// (archives) and the one serialized files without type trees must carry.
inline constexpr char kPlayerEngineVersion[] = "5.6.0f3";

struct EngineVersion
{
    int32_t major = 0;
    int32_t minor = 0;
    int32_t revision = 0;
    int32_t releaseType = 0;
    int32_t releaseNumber = 0;

    static EngineVersion Parse(const char* text);

    bool operator<(const EngineVersion& o) const;
    bool operator==(const EngineVersion& o) const
    {
        return major == o.major && minor == o.minor && revision == o.revision && releaseType == o.releaseType &&
               releaseNumber == o.releaseNumber;
    }
};
