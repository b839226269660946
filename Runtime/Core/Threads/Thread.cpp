#include "Runtime/Core/Threads/Thread.h"

#include "Runtime/Core/Memory/MemoryManager.h"

#include <atomic>
#include <sys/resource.h>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/CrashHandler.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/Semaphore.h"

namespace
{
const size_t kDefaultTempAllocatorSize = 65536;

// The per-thread memory set-up and tear-down of the memory manager: the only
// place that a started thread's temporary memory is bound to it.
// Every engine thread owns a temporary stack allocator for its lifetime.
void InitializeThreadMemory(size_t tempAllocatorSize)
{
    GetMemoryManager().ThreadInitialize(tempAllocatorSize);
}

void CleanupThreadMemory()
{
    GetMemoryManager().ThreadCleanup();
}

int PlatformPriority(int priority, bool* known)
{
    *known = true;
    switch (priority)
    {
    case kThreadPriorityLowest:
        return -2;
    case kThreadPriorityBelowNormal:
        return -1;
    case kThreadPriorityNormal:
        return 0;
    case kThreadPriorityHighest:
        return 2;
    default:
        *known = false;
        return 0;
    }
}

void SystemSetPriority(ThreadId thread, int platformPriority)
{
    // Per-thread nice values; failure (no privilege to raise) is ignored.
    int nice = -5 * platformPriority;
    setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice);
}

std::atomic<ThreadPriorityHook> g_ThreadPriorityHook{nullptr};
} // namespace

ThreadPriorityHook SetThreadPriorityHook(ThreadPriorityHook hook)
{
    return g_ThreadPriorityHook.exchange(hook, std::memory_order_acq_rel);
}

Thread::Thread()
    : m_Thread(), m_HasThread(false), m_ThreadId(0), m_UserData(nullptr), m_EntryPoint(nullptr), m_Running(0),
      m_ShouldQuit(0), m_Priority(kThreadPriorityNormal), m_TempAllocatorSize(kDefaultTempAllocatorSize),
      m_Name(nullptr), m_ExitCode(nullptr), m_StartedSignal(nullptr)
{
}

Thread::~Thread()
{
    if (m_HasThread && !IsCurrentThread())
        WaitForExit();
}

bool Thread::Run(EntryFunction entry, void* userData, size_t stackSize, uint32_t)
{
    if (m_HasThread)
    {
        ORVEX_ERROR_RETURN(!IsRunning(), false, "Thread '%s' is already running", m_Name ? m_Name : "");
        // Ended on its own but not joined yet.
        WaitForExit();
    }
    m_EntryPoint = entry;
    m_UserData = userData;
    m_ExitCode = nullptr;
    __atomic_store_n(&m_ShouldQuit, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&m_Running, 1, __ATOMIC_SEQ_CST);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attributes, stackSize);
    Semaphore started;
    m_StartedSignal = &started;
    // Set before the thread exists, so that the thread itself may read it.
    m_HasThread = true;
    int result = pthread_create(&m_Thread, &attributes, &Thread::StartRoutine, this);
    pthread_attr_destroy(&attributes);
    if (result != 0)
    {
        m_StartedSignal = nullptr;
        m_HasThread = false;
        __atomic_store_n(&m_Running, 0, __ATOMIC_SEQ_CST);
        ORVEX_ERROR("Thread '%s' could not be created (error %d)", m_Name ? m_Name : "", result);
        return false;
    }
    // The identifier is known only on the new thread.
    started.WaitForSignal();
    m_StartedSignal = nullptr;
    return true;
}

void* Thread::StartRoutine(void* argument)
{
    // The crash handler runs on this stack when the thread's own one is used
    // up; it is freed when the routine returns.
    orvex::ThreadSignalStack signalStack;
    Thread* thread = static_cast<Thread*>(argument);
    thread->m_ThreadId = CurrentThreadId();
    // Named before Run returns, so the system's thread list shows the name
    // as soon as the owner goes on.
    SetThreadDebugName(thread->m_ThreadId, thread->m_Name);
    static_cast<Semaphore*>(thread->m_StartedSignal)->Signal();

    InitializeThreadMemory(thread->m_TempAllocatorSize);
    if (thread->GetPriority() != kThreadPriorityNormal)
        thread->ApplyPriority();

    void* result = thread->m_EntryPoint(thread->m_UserData);
    thread->m_ExitCode = result;

    __atomic_store_n(&thread->m_Running, 0, __ATOMIC_SEQ_CST);
    // The owner may have moved on: the thread object is not touched again.
    CleanupThreadMemory();
    return result;
}

void Thread::SetPriority(int priority)
{
    if (priority == GetPriority())
        return;
    __atomic_store_n(&m_Priority, priority, __ATOMIC_RELAXED);
    if (IsRunning())
        ApplyPriority();
}

int Thread::GetPriority() const
{
    return __atomic_load_n(&m_Priority, __ATOMIC_RELAXED);
}

void Thread::ApplyPriority()
{
    bool known;
    int platformPriority = PlatformPriority(GetPriority(), &known);
    if (!known)
        return;
    ThreadPriorityHook hook = g_ThreadPriorityHook.load(std::memory_order_acquire);
    if (hook != nullptr)
        hook(m_ThreadId, platformPriority);
    else
        SystemSetPriority(m_ThreadId, platformPriority);
}

void Thread::SignalQuit()
{
    __atomic_store_n(&m_ShouldQuit, 1, __ATOMIC_SEQ_CST);
}

bool Thread::IsQuitSignaled() const
{
    return __atomic_load_n(&m_ShouldQuit, __ATOMIC_SEQ_CST) != 0;
}

bool Thread::IsRunning() const
{
    return __atomic_load_n(&m_Running, __ATOMIC_SEQ_CST) != 0;
}

bool Thread::IsCurrentThread() const
{
    return m_HasThread && m_ThreadId == CurrentThreadId();
}

void Thread::WaitForExit()
{
    if (!m_HasThread)
        return;
    ORVEX_ERROR_RETURN_VOID(!IsCurrentThread(), "***Thread '%s' tried to join itself!***", m_Name ? m_Name : "");
    // Joined even after the entry has returned: the thread still tears its
    // memory down after clearing the running flag, and a POSIX thread must be
    // joined to release it.
    pthread_join(m_Thread, nullptr);
    m_HasThread = false;
}

void Thread::Stop(bool signalQuit)
{
    if (signalQuit && IsRunning())
        SignalQuit();
    WaitForExit();
    __atomic_store_n(&m_Running, 0, __ATOMIC_SEQ_CST);
}
