#pragma once

// Counting semaphore over the POSIX one. Signal raises the count and wakes
// that many waiters; WaitForSignal blocks until the count is above zero and
// takes one; WaitForSignalFor gives up after a timeout (measured on the
// monotonic clock, so a change of the wall clock neither ends nor stretches
// the wait). Any thread.

#include <semaphore.h>

class Semaphore
{
public:
    explicit Semaphore(unsigned initialCount = 0);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void WaitForSignal();
    // Takes one count without blocking; false when the count is zero.
    bool TryWaitForSignal();
    // Takes one count, waiting at most `seconds`; false when the time ran out.
    bool WaitForSignalFor(double seconds);
    void Signal(int count = 1);

private:
    sem_t m_Semaphore;
};
