/*
 * Formats each logged message into a static list shared by all instances. Constructing an instance
 * empties that list, so it then holds only later messages.
 */
#pragma once

// Collects the formatted texts of logged messages while a test runs.

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"

class UtilitiesLogCapture
{
public:
    UtilitiesLogCapture()
    {
        Messages().clear();
        AddLogListener(&Listen);
    }
    ~UtilitiesLogCapture() { CleanupLogListeners(); }
    const std::vector<std::string>& messages() const { return Messages(); }

private:
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> s_Messages;
        return s_Messages;
    }
    static bool Listen(LogType, const char* format, va_list args)
    {
        char text[2048];
        // vsnprintf uses up the list it reads, so it works on a copy and args stays intact. Text
        // beyond 2047 characters is cut.
        va_list copy;
        va_copy(copy, args);
        vsnprintf(text, sizeof(text), format, copy);
        va_end(copy);
        Messages().push_back(text);
        return true;
    }
};
