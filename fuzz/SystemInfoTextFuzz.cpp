// The readers of the system's text files ("/proc/cpuinfo", "/etc/os-release",
// an adapter's video memory and a driver module's version) against plain
// properties: a processor name has no line end and no blank at either end,
// its squeezed form starts with no whitespace and has no two whitespace
// characters in a row, the frequency is never negative, an os-release value
// and a module version never hold a line end, and the video memory is -1 or
// a positive size.

#include <cstring>
#include <string>

#include "Platform/Windows/SystemInfo.h"
#include "fuzz/FuzzSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const CoreString name = ParseCpuInfoProcessorName(text, size);
    const std::string plain(name.c_str(), name.size());
    FUZZ_CHECK(plain.find('\n') == std::string::npos);
    FUZZ_CHECK(plain.empty() || (!IsBlank(plain.front()) && !IsBlank(plain.back())));
    FUZZ_CHECK(ParseCpuInfoFrequencyMHz(text, size) >= 0);

    const std::string nulTerminated(text, strnlen(text, size));
    const CoreString squeezed = SqueezeProcessorName(nulTerminated.c_str());
    for (size_t i = 0; i < squeezed.size(); ++i)
    {
        FUZZ_CHECK(i != 0 || !IsBlank(squeezed.c_str()[0]));
        FUZZ_CHECK(i + 1 >= squeezed.size() || !(IsBlank(squeezed.c_str()[i]) && IsBlank(squeezed.c_str()[i + 1])));
    }
    FUZZ_CHECK(squeezed.size() <= nulTerminated.size());

    for (const char* key : {"PRETTY_NAME", "NAME", "ID"})
    {
        const CoreString value = ParseOsReleaseValue(text, size, key);
        FUZZ_CHECK(std::memchr(value.c_str(), '\n', value.size()) == nullptr);
    }
    const int megabytes = ParseVideoMemoryMB(text, size);
    FUZZ_CHECK(megabytes == -1 || megabytes > 0);
    const CoreString version = ParseModuleVersion(text, size);
    FUZZ_CHECK(std::memchr(version.c_str(), '\n', version.size()) == nullptr);
    FUZZ_CHECK(version.empty() || (!IsBlank(version.c_str()[0]) && !IsBlank(version.c_str()[version.size() - 1])));
    return 0;
}
