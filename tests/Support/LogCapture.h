#pragma once

// Collects every message logged while an instance lives (type and text), one
// capture at a time; the destructor removes every log listener.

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

class LogCapture
{
public:
    LogCapture()
    {
        Captured().clear();
        AddLogListener(&Listen);
    }
    ~LogCapture() { CleanupLogListeners(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages in order, with their types.
    const std::vector<CapturedLog>& Logs() const { return Captured(); }
    // The texts alone.
    std::vector<std::string> Get() const
    {
        std::vector<std::string> texts;
        for (const CapturedLog& log : Captured())
            texts.push_back(log.text);
        return texts;
    }
    // How many messages contain `text`.
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const CapturedLog& log : Captured())
            count += log.text.find(text) != std::string::npos;
        return count;
    }

private:
    static std::vector<CapturedLog>& Captured()
    {
        static std::vector<CapturedLog> logs;
        return logs;
    }
    static bool Listen(LogType type, const char* format, va_list args)
    {
        char text[4096];
        std::vsnprintf(text, sizeof(text), format, args);
        Captured().push_back({type, text});
        return true;
    }
};
