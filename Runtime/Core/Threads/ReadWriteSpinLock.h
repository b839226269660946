#pragma once

// ReadWriteSpinLock: a reader/writer lock in one 32-bit word, for short
// critical sections read far more often than written (lookup caches that any
// thread may search and that grow now and then).
//
// The word holds the number of shared holders, or kWriterHeld while the one
// exclusive holder has it. A reader moves the count from n to n + 1 with a
// compare-and-swap and spins (with the processor's pause hint) while a writer
// holds the word; a writer swaps 0 for kWriterHeld and spins while anyone
// holds it. Waiting writers get no preference, and nothing blocks in the
// kernel: keep the sections a few hundred instructions long.
//
// Not recursive: a holder that locks again (either way) spins forever.
// Any thread; the lock is neither copied nor moved.

#include <atomic>
#include <cstdint>

class ReadWriteSpinLock
{
public:
    static constexpr int32_t kWriterHeld = -15;

    ReadWriteSpinLock() = default;
    ReadWriteSpinLock(const ReadWriteSpinLock&) = delete;
    ReadWriteSpinLock& operator=(const ReadWriteSpinLock&) = delete;

    void ReadLock();
    void ReadUnlock() { m_Word.fetch_sub(1, std::memory_order_release); }
    // One attempt, no spin.
    bool TryReadLock();

    void WriteLock();
    void WriteUnlock() { m_Word.store(0, std::memory_order_release); }
    bool TryWriteLock();

    // The word as it stands (shared holders, 0, or kWriterHeld): for tests and
    // assertions only.
    int32_t GetWord() const { return m_Word.load(std::memory_order_relaxed); }

    class AutoReadLock
    {
    public:
        explicit AutoReadLock(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
        ~AutoReadLock() { m_Lock.ReadUnlock(); }
        AutoReadLock(const AutoReadLock&) = delete;
        AutoReadLock& operator=(const AutoReadLock&) = delete;

    private:
        ReadWriteSpinLock& m_Lock;
    };

    class AutoWriteLock
    {
    public:
        explicit AutoWriteLock(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
        ~AutoWriteLock() { m_Lock.WriteUnlock(); }
        AutoWriteLock(const AutoWriteLock&) = delete;
        AutoWriteLock& operator=(const AutoWriteLock&) = delete;

    private:
        ReadWriteSpinLock& m_Lock;
    };

private:
    std::atomic<int32_t> m_Word{0};
};
