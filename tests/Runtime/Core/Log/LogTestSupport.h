#pragma once

// Helpers shared by the log, crash and command-line suites (scratch files come
// from Support/Scratch.h).

#include <utility>
#include <vector>

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Support/Scratch.h"

namespace logtest
{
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
