#pragma once

// Helpers shared by the log, crash and command-line suites.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Utilities/CommandLine.h"

namespace logtest
{
// A per-process path under the test temporary folder.
inline std::string TempPath(const char* name)
{
    const char* base = std::getenv("ORVEX_TEST_TMP");
    std::string dir = base != nullptr ? base : "/tmp";
    mkdir(dir.c_str(), 0700);
    return dir + "/" + name + "." + std::to_string(getpid());
}

inline std::string ReadFile(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// Holds an argument vector for the command-line store; the destructor
// empties the store again.
class ScopedCommandLine
{
public:
    ~ScopedCommandLine() { ParseCommonCommandLineOptions(0, nullptr); }
    void Parse(std::vector<const char*> args)
    {
        m_Args = std::move(args);
        ParseCommonCommandLineOptions(static_cast<int32_t>(m_Args.size()), m_Args.data());
    }

private:
    std::vector<const char*> m_Args;
};
} // namespace logtest
