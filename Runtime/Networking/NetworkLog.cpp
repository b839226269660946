/*
 * Formats networking messages and supplies the millisecond time, each with a replaceable hook. The
 * hooks are atomic pointers, so they can be exchanged while other threads log or read the time.
 */
#include "Runtime/Networking/NetworkLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{
std::atomic<NetworkLogSink> g_Sink{nullptr};
std::atomic<NetworkClock> g_Clock{nullptr};

bool IsConsoleText(const char* text, size_t length)
{
    // The length test comes first, since an empty text has no last character to look at.
    if (length == 0 || text[length - 1] != '\n')
        return false;
    return std::strncmp(text, "Warning:", 8) == 0 || std::strncmp(text, "Log:", 4) == 0 ||
           std::strncmp(text, "Error:", 6) == 0;
}
} // namespace

void NetworkLog(uint32_t mode, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (written < 0)
        return;
    // Measured from the buffer, because vsnprintf returns the untruncated length: a text of 2000
    // characters leaves 1023 here. A cut text also loses its final line feed and so goes to the
    // engine log.
    size_t length = std::strlen(text);
    if (NetworkLogSink sink = g_Sink.load(std::memory_order_acquire))
        sink(text);
    if (IsConsoleText(text, length))
        ConsolePrintf("%s", text);
    else
        LogMessage(text, 0, __FILE__, __LINE__, mode, 0, 0);
}

NetworkLogSink SetNetworkLogSink(NetworkLogSink sink)
{
    return g_Sink.exchange(sink, std::memory_order_acq_rel);
}

uint32_t GetNetworkTimeMs()
{
    if (NetworkClock clock = g_Clock.load(std::memory_order_acquire))
        return clock();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

NetworkClock SetNetworkClock(NetworkClock clock)
{
    return g_Clock.exchange(clock, std::memory_order_acq_rel);
}
