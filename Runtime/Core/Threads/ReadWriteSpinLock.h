#pragma once

// ReadWriteSpinLock: one 32-bit word for tables that are read far more often
// than written (interned names, keywords, tags). 0 is free; each shared holder
// counts the word up; the exclusive holder sets it to kExclusive (-15).
// Waiting spins with the processor's pause hint: no fairness, no recursion, no
// sleeping, so hold it only for a lookup or an insertion.
//
// Threading: any thread.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Internal/CpuPause.h"

class ReadWriteSpinLock
{
public:
    static constexpr int32_t kExclusive = -15;

    // Counts up from the value last seen; while the word is held exclusively,
    // pauses and tries again from 0.
    void LockShared()
    {
        int32_t expected = m_Word.load(std::memory_order_relaxed);
        for (;;)
        {
            if (expected == kExclusive)
            {
                CpuPause();
                expected = 0;
            }
            if (m_Word.compare_exchange_weak(expected, expected + 1, std::memory_order_acquire,
                                             std::memory_order_relaxed))
                return;
        }
    }
    void UnlockShared() { m_Word.fetch_sub(1, std::memory_order_release); }

    void Lock()
    {
        int32_t expected = 0;
        while (!m_Word.compare_exchange_weak(expected, kExclusive, std::memory_order_acquire,
                                             std::memory_order_relaxed))
        {
            CpuPause();
            expected = 0;
        }
    }
    void Unlock() { m_Word.store(0, std::memory_order_release); }

    class SharedLock
    {
    public:
        explicit SharedLock(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.LockShared(); }
        ~SharedLock() { m_Lock.UnlockShared(); }
        SharedLock(const SharedLock&) = delete;
        SharedLock& operator=(const SharedLock&) = delete;

    private:
        ReadWriteSpinLock& m_Lock;
    };

    class ExclusiveLock
    {
    public:
        explicit ExclusiveLock(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
        ~ExclusiveLock() { m_Lock.Unlock(); }
        ExclusiveLock(const ExclusiveLock&) = delete;
        ExclusiveLock& operator=(const ExclusiveLock&) = delete;

    private:
        ReadWriteSpinLock& m_Lock;
    };

private:
    std::atomic<int32_t> m_Word{0};
};
