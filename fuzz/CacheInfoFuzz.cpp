// The download cache's two index files ("__info" of a cache and of an
// entry) against round trips: an accepted cache index written back in the
// cache's own form reads the same expiry; an accepted entry index gives
// names without line ends, and written back it reads the same time and
// names.

#include <string>

#include "Runtime/PlayerLoop/CachingManager.h"
#include "fuzz/FuzzSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    int64_t expiresAt = 0;
    if (ParseCacheInfo(text, size, expiresAt))
    {
        const std::string written = std::to_string(static_cast<unsigned long long>(expiresAt)) + "\n1\n0\n";
        int64_t again = 0;
        FUZZ_CHECK(ParseCacheInfo(written.data(), written.size(), again));
        FUZZ_CHECK(again == expiresAt);
    }

    dynamic_array<CoreString> files(kMemTempAlloc);
    int64_t time = 0;
    if (!ParseEntryInfo(text, size, files, time))
        return 0;
    std::string written =
        "-1\n" + std::to_string(static_cast<unsigned long long>(time)) + "\n" + std::to_string(files.size()) + "\n";
    for (const CoreString& name : files)
    {
        FUZZ_CHECK(!name.empty());
        FUZZ_CHECK(std::string(name.c_str(), name.size()).find('\n') == std::string::npos);
        written += std::string(name.c_str(), name.size()) + "\n";
    }
    dynamic_array<CoreString> filesAgain(kMemTempAlloc);
    int64_t timeAgain = 0;
    FUZZ_CHECK(ParseEntryInfo(written.data(), written.size(), filesAgain, timeAgain));
    FUZZ_CHECK(timeAgain == time && filesAgain.size() == files.size());
    for (size_t i = 0; i < files.size(); ++i)
        FUZZ_CHECK(filesAgain[i] == files[i]);
    return 0;
}
