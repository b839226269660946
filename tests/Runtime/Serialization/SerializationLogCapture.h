/*
 * Formats each logged message into one static list that all instances share. Captures must
 * therefore not overlap: constructing a second one empties the list, and destroying either cleans
 * up the listeners.
 */
#pragma once

// Collects the text of every message logged while an instance lives, for the
// serialization suites.

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"

class SerializationLogCapture
{
public:
    SerializationLogCapture()
    {
        Messages().clear();
        AddLogListener(&Listen);
    }
    ~SerializationLogCapture() { CleanupLogListeners(); }

    const std::vector<std::string>& Get() const { return Messages(); }
    // Counts messages that contain the text; several occurrences within one message count once.
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const std::string& message : Messages())
            count += message.find(text) != std::string::npos;
        return count;
    }

private:
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }
    static bool Listen(LogType, const char* format, va_list args)
    {
        char text[2048];
        // Text beyond 2047 characters is cut off.
        std::vsnprintf(text, sizeof(text), format, args);
        Messages().push_back(text);
        return true;
    }
};
