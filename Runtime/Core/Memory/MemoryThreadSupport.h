#pragma once

// Stand-ins used by the memory code until the shared thread layer provides
// them: the recorded main-thread identifier, a sleep with a test hook and a
// tagged lock-free free-list stack. Internal to Runtime/Core/Memory.

#include <cstdint>
#include <pthread.h>

// Records the calling thread as the main thread (first call wins unless
// `force` is set).
void MemorySetMainThread(bool force);
bool MemoryHasMainThread();
bool MemoryIsMainThread();

// Sleeps seconds x 1000 milliseconds, truncated; tests may replace the sleep.
typedef void (*MemorySleepHook)(uint32_t milliseconds);
void MemorySleep(double seconds);
void MemorySetSleepHook(MemorySleepHook hook);

// Lock-free stack of records whose first word is the link. The head packs
// the top pointer and a change counter into 16 bytes, exchanged with one
// 128-bit compare-exchange, so a record popped and pushed again between a
// read and the exchange is not mistaken for the old head.
class alignas(16) MemoryFreeListStack
{
public:
    MemoryFreeListStack() : m_Top(nullptr), m_Tag(0) {}
    void Push(void* node);
    // Pushes a chain already linked from first to last.
    void PushList(void* first, void* last);
    void* Pop();
    void* PopAll();
    bool IsEmpty() const;

    static void* GetNext(void* node) { return __atomic_load_n(static_cast<void**>(node), __ATOMIC_RELAXED); }
    static void SetNext(void* node, void* next) { __atomic_store_n(static_cast<void**>(node), next, __ATOMIC_RELAXED); }

private:
    void* volatile m_Top;
    volatile uint64_t m_Tag;
};
