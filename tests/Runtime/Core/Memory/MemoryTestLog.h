/*
 * A log listener formats each message into a process-wide list, which a scope object empties on
 * entry and queries through Count and Logs.
 */
#pragma once

// Captures log messages in tests (texts and types), one capture at a time.

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"

struct CapturedLog
{
    LogType type;
    std::string text;
};

// An inline function with a static local gives all including sources the same list.
inline std::vector<CapturedLog>& CapturedLogs()
{
    static std::vector<CapturedLog> logs;
    return logs;
}

inline bool CaptureLogListener(LogType type, const char* format, va_list args)
{
    // Longer messages are cut to 4095 characters.
    char buffer[4096];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    CapturedLogs().push_back({type, buffer});
    return true;
}

class ScopedLogCapture
{
public:
    ScopedLogCapture()
    {
        CapturedLogs().clear();
        AddLogListener(CaptureLogListener);
    }
    ~ScopedLogCapture() { CleanupLogListeners(); }
    // Counts messages, not occurrences: a text found twice in one message adds one.
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const CapturedLog& log : CapturedLogs())
            count += log.text.find(text) != std::string::npos;
        return count;
    }
    const std::vector<CapturedLog>& Logs() const { return CapturedLogs(); }
};
