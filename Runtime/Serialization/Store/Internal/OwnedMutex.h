#pragma once

// The store's recursive locks, which also know whether the calling thread
// holds them: the loading code asserts its lock order with it (the store lock
// is never taken for the first time while the activation lock is held) and
// callers that are about to wait for the loading thread can ask whether they
// hold a loading lock.
//
// Threading: any thread. The owner is written only by the holder (set on the
// first lock, cleared before the last unlock), so a thread reading its own id
// there holds the lock; the depth is read and written by the holder only.

#include <atomic>
#include <cstdint>
#include <thread>

#include "Runtime/Core/Threads/Mutex.h"

class OwnedMutex
{
public:
    OwnedMutex() = default;
    OwnedMutex(const OwnedMutex&) = delete;
    OwnedMutex& operator=(const OwnedMutex&) = delete;

    // A thread that holds the lock already only counts one more level: the
    // underlying mutex is taken once per outermost hold.
    void Lock()
    {
        if (IsHeldByCurrentThread())
        {
            ++m_Depth;
            return;
        }
        m_Mutex.Lock();
        Enter();
    }
    bool TryLock()
    {
        if (IsHeldByCurrentThread())
        {
            ++m_Depth;
            return true;
        }
        if (!m_Mutex.TryLock())
            return false;
        Enter();
        return true;
    }
    void Unlock()
    {
        if (--m_Depth != 0)
            return;
        m_Owner.store(std::thread::id(), std::memory_order_relaxed);
        m_Mutex.Unlock();
    }
    bool IsHeldByCurrentThread() const
    {
        return m_Owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    class AutoLock
    {
    public:
        explicit AutoLock(OwnedMutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
        ~AutoLock() { m_Mutex.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        OwnedMutex& m_Mutex;
    };

private:
    void Enter()
    {
        m_Depth = 1;
        m_Owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }

    Mutex m_Mutex;
    std::atomic<std::thread::id> m_Owner{};
    // Written by the holder only.
    int32_t m_Depth = 0;
};
