#include "Runtime/Core/Memory/MemoryThreadSupport.h"

#include "Runtime/Core/Threads/MainThread.h"

#include <atomic>
#include <ctime>

namespace
{
MemorySleepHook g_SleepHook = nullptr;

typedef unsigned __int128 HeadWord;

HeadWord MakeHead(void* top, uint64_t tag)
{
    return (static_cast<HeadWord>(tag) << 64) | static_cast<HeadWord>(reinterpret_cast<uintptr_t>(top));
}

void* HeadTop(HeadWord head)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(head));
}

uint64_t HeadTag(HeadWord head)
{
    return static_cast<uint64_t>(head >> 64);
}

HeadWord* HeadOf(const MemoryFreeListStack* stack)
{
    return reinterpret_cast<HeadWord*>(const_cast<MemoryFreeListStack*>(stack));
}

HeadWord ReadHead(const MemoryFreeListStack* stack)
{
    // An exchange of equal values is an atomic 16-byte read.
    return __sync_val_compare_and_swap(HeadOf(stack), HeadWord(0), HeadWord(0));
}
} // namespace

// The main thread is the one the threads layer records; the memory code only
// records it itself when start-up has not done so yet.
void MemorySetMainThread(bool force)
{
    if (!force && GetMainThreadId() != 0)
        return;
    SetMainThreadId(CurrentThreadId());
}

bool MemoryHasMainThread()
{
    return GetMainThreadId() != 0;
}

bool MemoryIsMainThread()
{
    return IsMainThread();
}

void MemorySleep(double seconds)
{
    uint32_t milliseconds = static_cast<uint32_t>(seconds * 1000.0);
    if (g_SleepHook)
    {
        g_SleepHook(milliseconds);
        return;
    }
    timespec request;
    request.tv_sec = milliseconds / 1000;
    request.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    nanosleep(&request, nullptr);
}

void MemorySetSleepHook(MemorySleepHook hook)
{
    g_SleepHook = hook;
}

void MemoryFreeListStack::Push(void* node)
{
    PushList(node, node);
}

void MemoryFreeListStack::PushList(void* first, void* last)
{
    HeadWord head = ReadHead(this);
    for (;;)
    {
        SetNext(last, HeadTop(head));
        HeadWord desired = MakeHead(first, HeadTag(head) + 1);
        HeadWord observed = __sync_val_compare_and_swap(HeadOf(this), head, desired);
        if (observed == head)
            return;
        head = observed;
    }
}

void* MemoryFreeListStack::Pop()
{
    HeadWord head = ReadHead(this);
    while (HeadTop(head) != nullptr)
    {
        HeadWord desired = MakeHead(GetNext(HeadTop(head)), HeadTag(head) + 1);
        HeadWord observed = __sync_val_compare_and_swap(HeadOf(this), head, desired);
        if (observed == head)
            return HeadTop(head);
        head = observed;
    }
    return nullptr;
}

void* MemoryFreeListStack::PopAll()
{
    HeadWord head = ReadHead(this);
    while (HeadTop(head) != nullptr)
    {
        HeadWord observed = __sync_val_compare_and_swap(HeadOf(this), head, MakeHead(nullptr, HeadTag(head) + 1));
        if (observed == head)
            return HeadTop(head);
        head = observed;
    }
    return nullptr;
}

bool MemoryFreeListStack::IsEmpty() const
{
    return HeadTop(ReadHead(this)) == nullptr;
}
