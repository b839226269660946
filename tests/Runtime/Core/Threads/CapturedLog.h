/*
 * Registers a log listener that formats each message into one static list, which the constructor
 * empties, so captured text outlives the object until the next one is built.
 */
#pragma once

// Collects the text of every logged message while it lives (test helper).

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"

class CapturedLog
{
public:
    CapturedLog()
    {
        Messages().clear();
        AddLogListener(&Listen);
    }
    ~CapturedLog() { CleanupLogListeners(); }

    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }

private:
    static bool Listen(LogType, const char* format, va_list args)
    {
        char text[2048];
        // Text beyond 2047 characters is cut off; vsnprintf still terminates the string.
        std::vsnprintf(text, sizeof(text), format, args);
        std::string message(text);
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        Messages().push_back(message);
        return true;
    }
};
