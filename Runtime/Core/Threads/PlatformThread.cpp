#include "Runtime/Core/Threads/PlatformThread.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace
{
// gettid is a system call; main-thread tests run on every allocation.
thread_local ThreadId t_CurrentThreadId = 0;

std::atomic<ThreadSleepHook> g_ThreadSleepHook{nullptr};

// The child of a fork runs as a new thread; its cached identifier is stale.
void ForgetThreadIdInChild()
{
    t_CurrentThreadId = 0;
}

struct ForkHandlerRegistration
{
    ForkHandlerRegistration() { pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild); }
} g_ForkHandlerRegistration;

void SystemSleep(uint32_t milliseconds)
{
    if (milliseconds == 0)
    {
        sched_yield();
        return;
    }
    timespec remaining;
    remaining.tv_sec = milliseconds / 1000;
    remaining.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // A signal cuts the sleep short; sleep the rest.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}
} // namespace

ThreadId CurrentThreadId()
{
    if (t_CurrentThreadId == 0)
        t_CurrentThreadId = static_cast<ThreadId>(gettid());
    return t_CurrentThreadId;
}

void ThreadSleep(double seconds)
{
    double milliseconds = seconds * 1000.0;
    uint32_t whole = 0;
    if (milliseconds >= 4294967295.0)
        whole = 0xFFFFFFFFu;
    else if (milliseconds >= 1.0)
        whole = static_cast<uint32_t>(milliseconds);
    ThreadSleepHook hook = g_ThreadSleepHook.load(std::memory_order_acquire);
    if (hook != nullptr)
        hook(whole);
    else
        SystemSleep(whole);
}

ThreadSleepHook SetThreadSleepHook(ThreadSleepHook hook)
{
    return g_ThreadSleepHook.exchange(hook, std::memory_order_acq_rel);
}

void CutThreadNameForKernel(const char* name, char* out)
{
    size_t length = std::strlen(name);
    if (length > kKernelThreadNameLength)
    {
        length = kKernelThreadNameLength;
        // Step back over continuation bytes so no character is split.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(out, name, length);
    out[length] = '\0';
}

void SetThreadDebugName(ThreadId thread, const char* name)
{
    if (name == nullptr)
        return;
    char cut[kKernelThreadNameLength + 1];
    CutThreadNameForKernel(name, cut);
    if (thread == CurrentThreadId())
    {
        pthread_setname_np(pthread_self(), cut);
        return;
    }
    // Another thread of this process: its name lives in the task's comm file.
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%u/comm", thread);
    FILE* file = std::fopen(path, "w");
    if (file == nullptr)
        return;
    std::fputs(cut, file);
    std::fclose(file);
}
