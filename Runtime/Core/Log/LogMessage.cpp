// Minimal log pipeline: messages go to the listeners and to standard output,
// one formatted line each.

#include "Runtime/Core/Log/LogMessage.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
std::vector<LogListener>* g_Listeners = nullptr;
thread_local bool t_InsideLog = false;

void NotifyLogListeners(LogType type, const char* format, ...)
{
    if (g_Listeners == nullptr)
        return;
    for (LogListener listener : *g_Listeners)
    {
        va_list args;
        va_start(args, format);
        listener(type, format, args);
        va_end(args);
    }
}
} // namespace

LogType LogTypeFromMode(uint32_t mode)
{
    if (mode & kLogModeAnyException)
        return kLogTypeException;
    if (mode & kLogModeAnyError)
        return kLogTypeError;
    if (mode & kLogModeAnyAssert)
        return kLogTypeAssert;
    if (mode & kLogModeAnyWarning)
        return kLogTypeWarning;
    return kLogTypeLog;
}

void LogMessage(const char* message, int errorNumber, const char*, int, uint32_t mode, int32_t, uint64_t)
{
    if (t_InsideLog)
        return;
    t_InsideLog = true;
    LogType type = LogTypeFromMode(mode);
    if (errorNumber != 0)
        NotifyLogListeners(type, "%s (Error: %d)\n\n", message, errorNumber);
    else
        NotifyLogListeners(type, "%s\n\n", message);
    std::fprintf(stdout, "%s\n", message);
    std::fflush(stdout);
    t_InsideLog = false;
}

void LogMessageFormat(const char* file, int line, uint32_t mode, int32_t instanceId, const char* format, ...)
{
    char local[1024];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(local, sizeof(local), format, args);
    va_end(args);
    if (length < 0)
        return;
    if (static_cast<size_t>(length) < sizeof(local))
    {
        LogMessage(local, 0, file, line, mode, instanceId, 0);
        return;
    }
    std::vector<char> heap(static_cast<size_t>(length) + 1);
    va_start(args, format);
    std::vsnprintf(heap.data(), heap.size(), format, args);
    va_end(args);
    LogMessage(heap.data(), 0, file, line, mode, instanceId, 0);
}

void AddLogListener(LogListener listener)
{
    if (g_Listeners == nullptr)
        g_Listeners = new std::vector<LogListener>();
    g_Listeners->push_back(listener);
}

void CleanupLogListeners()
{
    delete g_Listeners;
    g_Listeners = nullptr;
}

void ConsolePrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}
