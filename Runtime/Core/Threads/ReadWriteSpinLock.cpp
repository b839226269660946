#include "Runtime/Core/Threads/ReadWriteSpinLock.h"

#include "Runtime/Core/Threads/Internal/CpuPause.h"

bool ReadWriteSpinLock::TryReadLock()
{
    int32_t count = m_Word.load(std::memory_order_relaxed);
    return count != kWriterHeld &&
           m_Word.compare_exchange_strong(count, count + 1, std::memory_order_acquire, std::memory_order_relaxed);
}

void ReadWriteSpinLock::ReadLock()
{
    int32_t count = m_Word.load(std::memory_order_relaxed);
    for (;;)
    {
        if (count == kWriterHeld)
        {
            CpuPause();
            count = m_Word.load(std::memory_order_relaxed);
            continue;
        }
        // A failed swap reloads `count`: another reader came or went.
        if (m_Word.compare_exchange_weak(count, count + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
}

bool ReadWriteSpinLock::TryWriteLock()
{
    int32_t expected = 0;
    return m_Word.compare_exchange_strong(expected, kWriterHeld, std::memory_order_acquire, std::memory_order_relaxed);
}

void ReadWriteSpinLock::WriteLock()
{
    for (;;)
    {
        int32_t expected = 0;
        if (m_Word.compare_exchange_weak(expected, kWriterHeld, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        // Wait on plain loads, so the waiting writer does not keep taking the
        // line from the holders.
        do
            CpuPause();
        while (m_Word.load(std::memory_order_relaxed) != 0);
    }
}
