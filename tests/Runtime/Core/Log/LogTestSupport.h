#pragma once

// Helpers shared by the log, crash and command-line suites (scratch files come
// from Support/Scratch.h).

#include <utility>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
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
// Takes the entry listener's place while it lives and keeps a copy of every
// entry written meanwhile (the test main's assert listener is put back after).
class ScopedEntryCapture
{
public:
    struct Entry
    {
        std::string message;
        std::string file;
        int32_t line;
        uint32_t mode;
        int32_t instanceID;
    };

    ScopedEntryCapture() : m_Previous(SetLogEntryListener(&Record)) { Entries().clear(); }
    ~ScopedEntryCapture()
    {
        SetLogEntryListener(m_Previous);
        Entries().clear();
    }
    ScopedEntryCapture(const ScopedEntryCapture&) = delete;
    ScopedEntryCapture& operator=(const ScopedEntryCapture&) = delete;

    static std::vector<Entry>& Entries()
    {
        static std::vector<Entry> entries;
        return entries;
    }

private:
    static void Record(const LogEntry& entry)
    {
        Entries().push_back({entry.message, entry.file, entry.line, entry.mode, entry.instanceID});
    }

    LogEntryListener m_Previous;
};
} // namespace logtest

// The address and thread sanitizers handle SIGSEGV themselves (each with its
// own alternate stacks and its own overflow report), so a real fault shows
// their report, not ours: the crash tests that fault for real are skipped
// there.
#if defined(ORVEX_SANITIZER_ADDRESS) || defined(ORVEX_SANITIZER_THREAD)
#define ORVEX_SANITIZER_OWNS_SIGSEGV 1
#endif
