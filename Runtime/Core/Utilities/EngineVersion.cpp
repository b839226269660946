#include "Runtime/Core/Utilities/EngineVersion.h"

#include "Runtime/Core/Log/LogMessage.h"

namespace
{
void ReportUnexpected(const char* expected, char got)
{
    ORVEX_ERROR("Invalid version provided - %s or end of string expected, got %c", expected, got);
}

bool ReadNumber(const char*& p, int32_t& out)
{
    out = 0;
    if (*p == 0)
        return true;
    if (*p < '0' || *p > '9')
    {
        ReportUnexpected("number digit(0 - 9)", *p);
        return false;
    }
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9')
        value = value * 10 + static_cast<uint32_t>(*p++ - '0');
    out = static_cast<int32_t>(value);
    return true;
}

bool ReadSeparator(const char*& p)
{
    if (*p == 0)
        return true;
    if (*p != '.')
    {
        ReportUnexpected("separator (.)", *p);
        return false;
    }
    ++p;
    return true;
}

bool ReadReleaseType(const char*& p, int32_t& out)
{
    if (*p == 0)
    {
        out = 2;
        return true;
    }
    static const char kTypes[] = "abfpx";
    char c = *p;
    if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    for (int i = 0; i < 5; ++i)
    {
        if (kTypes[i] == c)
        {
            out = i;
            ++p;
            return true;
        }
    }
    ReportUnexpected("release type(a|b|f|p|x)", *p);
    return false;
}
} // namespace

EngineVersion EngineVersion::Parse(const char* text)
{
    EngineVersion v;
    const char* p = text;
    if (!ReadNumber(p, v.major) || !ReadSeparator(p) || !ReadNumber(p, v.minor) || !ReadSeparator(p) ||
        !ReadNumber(p, v.revision) || !ReadReleaseType(p, v.releaseType))
        return v;
    if (v.releaseType == 4)
        return v;
    ReadNumber(p, v.releaseNumber);
    return v;
}

bool EngineVersion::operator<(const EngineVersion& o) const
{
    if (major != o.major)
        return major < o.major;
    if (minor != o.minor)
        return minor < o.minor;
    if (revision != o.revision)
        return revision < o.revision;
    if (releaseType != o.releaseType)
        return releaseType < o.releaseType;
    return releaseNumber < o.releaseNumber;
}
