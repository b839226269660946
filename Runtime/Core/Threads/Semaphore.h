#pragma once

// Counting semaphore over the POSIX one. Signal raises the count and wakes
// that many waiters; WaitForSignal blocks until the count is above zero and
// takes one; WaitForSignalFor gives up after a timeout (measured on the
// monotonic clock, so a change of the wall clock neither ends nor stretches
// the wait). Any thread.
//
// A pollable semaphore (kPollable) keeps its count in an eventfd instead, so
// a waiter can wait for it together with other descriptors (the window
// system's, while messages are pumped): GetDescriptor is readable while the
// count is above zero. The others answer -1.

#include <semaphore.h>

class Semaphore
{
public:
    enum PollableTag
    {
        kPollable
    };
    explicit Semaphore(unsigned initialCount = 0);
    Semaphore(unsigned initialCount, PollableTag);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void WaitForSignal();
    // Takes one count without blocking; false when the count is zero.
    bool TryWaitForSignal();
    // Takes one count, waiting at most `seconds`; false when the time ran out.
    bool WaitForSignalFor(double seconds);
    void Signal(int count = 1);
    // Takes counts until none is left: the count starts again from 0. Only
    // the semaphore's one waiter may call it (another thread's signal may
    // land before or after it).
    void Reset();
    // The eventfd of a pollable semaphore, else -1.
    int GetDescriptor() const { return m_Descriptor; }

private:
    sem_t m_Semaphore;
    int m_Descriptor = -1;
};
