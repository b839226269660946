#pragma once

// A named engine thread. Thread::Run starts the entry function on a new
// thread whose start routine first gives the thread an alternate signal stack
// for the crash handler (orvex::ThreadSignalStack), sets up the thread's
// temporary memory (a stack allocator of GetTempAllocatorSize bytes), applies
// the priority and the name, and after the entry returns clears the running
// flag and tears the memory and the signal stack down again. The entry polls IsQuitSignaled to learn when to stop.
//
// The owner calls Run, SetPriority, Stop and WaitForExit; the flags may be
// read from any thread. A stopped thread object may be run again.
//
// The kernel is given the first 15 bytes of the name, cut back to a whole
// UTF-8 character; the record keeps the full text. Priorities are per-thread
// nice values (platform priority x -5: lowest 10, below normal 5, normal 0,
// highest -10); raising needs privileges, and a refused change is ignored and
// never fails the thread. SetThreadPriorityHook and SetThreadSleepHook
// (CoreHooks.h) let tests observe priority changes and sleeps.
//
// Run returns once the new thread has published its identifier. WaitForExit
// joins whenever a started thread has not been joined, even after the entry
// returned: the thread still tears its memory down after clearing its running
// flag, and a POSIX thread must be joined to be released.

#include <cstddef>
#include <cstdint>
#include <pthread.h>

#include "Runtime/Core/CoreHooks.h"

#include "Runtime/Core/Threads/PlatformThread.h"

enum ThreadPriority
{
    kThreadPriorityLowest = 0,
    kThreadPriorityBelowNormal = 1,
    kThreadPriorityNormal = 2,
    kThreadPriorityHighest = 4,
};

// Platform priorities: -2 lowest, -1 below normal, 0 normal, +2 highest.
// The system applies them as nice values; raising a thread above normal needs
// privileges and is skipped silently without them.

class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    Thread();
    // Joins a thread that was started and not yet joined.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts entry(userData) on a new thread with the given stack size (0 =
    // the system default). The affinity mask is accepted and not used. False,
    // with an error, when the thread is still running or cannot be created.
    bool Run(EntryFunction entry, void* userData, size_t stackSize = 0, uint32_t affinityMask = 0);

    // Stores the priority; applied at once while running, else at start.
    void SetPriority(int priority);
    int GetPriority() const;

    void SignalQuit();
    bool IsQuitSignaled() const;
    bool IsRunning() const;

    // Waits for the thread to end and releases it. Called on the thread
    // itself, it logs an error and returns without waiting.
    void WaitForExit();
    // Signals quit (when asked to and running), waits for the exit and clears
    // the running flag.
    void Stop(bool signalQuit = true);

    // The full name; the kernel is given its first 15 bytes. The text is not
    // copied and must outlive the thread.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }

    void SetTempAllocatorSize(size_t size) { m_TempAllocatorSize = size; }
    size_t GetTempAllocatorSize() const { return m_TempAllocatorSize; }

    // The identifier of the started thread (0 before the first Run).
    ThreadId GetThreadId() const { return m_ThreadId; }
    // The entry function's result once the thread has been joined.
    void* GetExitCode() const { return m_ExitCode; }
    // True on the thread this object runs.
    bool IsCurrentThread() const;

private:
    static void* StartRoutine(void* argument);
    void ApplyPriority();

    pthread_t m_Thread;
    bool m_HasThread;
    ThreadId m_ThreadId;
    void* m_UserData;
    EntryFunction m_EntryPoint;
    uint8_t m_Running;
    uint8_t m_ShouldQuit;
    int m_Priority;
    size_t m_TempAllocatorSize;
    const char* m_Name;
    void* m_ExitCode;
    // Set while Run waits for the new thread to publish its identifier.
    void* m_StartedSignal;
};
