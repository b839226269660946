/*
 * Packs active readers, waiting readers and writers into one atomic word, so a single
 * compare-and-swap both records a thread and tells it whether to wait. Threads that must wait
 * sleep on one of two semaphores; whoever leaves changes the counts first and posts afterwards. A
 * woken thread does not touch the word again, because it has been counted as a holder by then.
 */
#include "Runtime/Files/FileSystem/ReadWriteLock.h"

#include <cerrno>

namespace
{
const uint32_t kReaderMask = 0x7FF;
const int kWaitingShift = 11;
const int kWriterShift = 22;
const uint32_t kActiveOne = 1;
const uint32_t kWaitingOne = 1u << kWaitingShift;
const uint32_t kWriterOne = 1u << kWriterShift;

// Each counter reads as a signed number of its width.
int ActiveOf(uint32_t status)
{
    int32_t v = int32_t(status & kReaderMask);
    return v >= 1024 ? v - 2048 : v;
}
int WaitingOf(uint32_t status)
{
    int32_t v = int32_t((status >> kWaitingShift) & kReaderMask);
    return v >= 1024 ? v - 2048 : v;
}
int WritersOf(uint32_t status)
{
    // The arithmetic shift needs no mask, since the writer field is the top one.
    return int32_t(status) >> kWriterShift;
}

// Waits until the semaphore is obtained; a wait cut short by a signal waits again.
void WaitOn(sem_t* semaphore)
{
    while (sem_wait(semaphore) != 0 && errno == EINTR)
    {
    }
}
} // namespace

ReadWriteLock::ReadWriteLock() : m_Status(0)
{
    sem_init(&m_ReaderSemaphore, 0, 0);
    sem_init(&m_WriterSemaphore, 0, 0);
}

ReadWriteLock::~ReadWriteLock()
{
    sem_destroy(&m_ReaderSemaphore);
    sem_destroy(&m_WriterSemaphore);
}

// The compare-and-swap loop of taking the read lock, from the status the
// inline first turn read: with writers present the reader queues behind them.
void ReadWriteLock::ReadLockLoop(uint32_t status)
{
    uint32_t next;
    do
    {
        next = WritersOf(status) > 0 ? status + kWaitingOne : status + kActiveOne;
    } while (!m_Status.compare_exchange_weak(status, next, std::memory_order_acquire, std::memory_order_relaxed));
    // A failed swap reloads status, so after the loop it holds the word this thread's swap
    // replaced, and the test matches the choice made.
    if (WritersOf(status) > 0)
        WaitOn(&m_ReaderSemaphore);
}

void ReadWriteLock::WakeWriter()
{
    sem_post(&m_WriterSemaphore);
}

void ReadWriteLock::WriteLock()
{
    uint32_t status = m_Status.load(std::memory_order_relaxed);
    uint32_t next;
    do
    {
        next = status + kWriterOne;
    } while (!m_Status.compare_exchange_weak(status, next, std::memory_order_acquire, std::memory_order_relaxed));
    // The writer is counted before it waits, so readers arriving from now on queue behind it.
    if (ActiveOf(status) > 0 || WritersOf(status) > 0)
        WaitOn(&m_WriterSemaphore);
}

void ReadWriteLock::WriteUnlock()
{
    uint32_t status = m_Status.load(std::memory_order_relaxed);
    uint32_t next;
    int waiting;
    do
    {
        waiting = WaitingOf(status);
        next = status - kWriterOne;
        if (waiting > 0)
        {
            // Queued readers become active in the same swap: one writer with three waiting,
            // 0x401800, becomes 0x000003. A writer arriving next sees three active readers and
            // waits.
            next &= ~(kReaderMask << kWaitingShift);
            next = (next & ~kReaderMask) | uint32_t(waiting);
        }
    } while (!m_Status.compare_exchange_weak(status, next, std::memory_order_release, std::memory_order_relaxed));
    if (waiting > 0)
    {
        // One post per reader, as each post releases one wait.
        for (int i = 0; i < waiting; ++i)
            sem_post(&m_ReaderSemaphore);
    }
    else if (WritersOf(next) > 0)
        sem_post(&m_WriterSemaphore);
}

int ReadWriteLock::ActiveReaders() const
{
    return ActiveOf(m_Status.load(std::memory_order_acquire));
}

int ReadWriteLock::WaitingReaders() const
{
    return WaitingOf(m_Status.load(std::memory_order_acquire));
}

int ReadWriteLock::Writers() const
{
    return WritersOf(m_Status.load(std::memory_order_acquire));
}
