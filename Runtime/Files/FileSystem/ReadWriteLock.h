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

    void ReadLock();
    void ReadUnlock();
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
    // bits 0-10 active readers, 11-21 waiting readers, 22-31 writers.
    std::atomic<uint32_t> m_Status;
    sem_t m_ReaderSemaphore;
    sem_t m_WriterSemaphore;
};
