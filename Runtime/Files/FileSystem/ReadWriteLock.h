#pragma once

// Non-recursive reader-writer lock. Any number of readers share it; a writer
// has it alone. Readers that arrive while a writer holds or waits queue behind
// it, so writers are not starved; when a writer leaves, every reader queued
// behind it enters together before the next writer. Any thread; a holder must
// not take it again.

#include <atomic>
#include <cstdint>
#include <semaphore.h>

class ReadWriteLock
{
public:
    ReadWriteLock();
    ~ReadWriteLock();
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    // A reader's two steps are inline: taking the lock is the status word's
    // compare-and-swap loop, of which the first turn runs here; leaving is
    // one atomic subtraction. Waiting and waking are out of line. The first
    // turn swaps against an idle word (0) without reading it first: alone it
    // succeeds, and among other readers the failed swap is the read, leaving
    // the word's cache line with this core for the second turn, where a
    // plain read would fetch the line only to fetch it again for the swap.
    void ReadLock()
    {
        uint32_t status = 0;
        if (m_Status.compare_exchange_weak(status, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        if (!HasWriters(status) &&
            m_Status.compare_exchange_weak(status, status + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        ReadLockLoop(status);
    }
    void ReadUnlock()
    {
        // Acquire as well as release: the last reader out wakes a waiting
        // writer, and its post must carry every earlier reader's accesses,
        // not only its own, so each reader takes over those released before
        // it. A leaving reader's change never depends on the status.
        const uint32_t status = m_Status.fetch_sub(1, std::memory_order_acq_rel);
        if ((status & 0x7FFu) == 1 && HasWriters(status))
            WakeWriter();
    }
    void WriteLock();
    void WriteUnlock();

    // Counters of the status word, for tests and diagnostics.
    int ActiveReaders() const;
    int WaitingReaders() const;
    int Writers() const;

    class AutoReadLock
    {
    public:
        explicit AutoReadLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
        ~AutoReadLock() { m_Lock.ReadUnlock(); }
        AutoReadLock(const AutoReadLock&) = delete;
        AutoReadLock& operator=(const AutoReadLock&) = delete;

    private:
        ReadWriteLock& m_Lock;
    };

    class AutoWriteLock
    {
    public:
        explicit AutoWriteLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
        ~AutoWriteLock() { m_Lock.WriteUnlock(); }
        AutoWriteLock(const AutoWriteLock&) = delete;
        AutoWriteLock& operator=(const AutoWriteLock&) = delete;

    private:
        ReadWriteLock& m_Lock;
    };

private:
    // Writers are present when the signed writer field (bits 22-31) is above 0.
    static bool HasWriters(uint32_t status) { return int32_t(status) >= (1 << 22); }
    void ReadLockLoop(uint32_t status);
    void WakeWriter();

    // bits 0-10 active readers, 11-21 waiting readers, 22-31 writers.
    std::atomic<uint32_t> m_Status;
    sem_t m_ReaderSemaphore;
    sem_t m_WriterSemaphore;
};
