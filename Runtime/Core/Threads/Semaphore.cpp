/*
 * Counts signals either in a POSIX semaphore or, when constructed with the tag, in a non-blocking
 * eventfd; the methods use the eventfd when the descriptor is 0 or above. Waits on the eventfd
 * first try to take a count and poll only when there is none. Calls interrupted by a signal
 * handler are repeated.
 */
#include "Runtime/Core/Threads/Semaphore.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace
{
// Reads one count of a semaphore-mode eventfd (blocking or not, as the
// descriptor is); false when none was there.
bool TakeEvent(int descriptor)
{
    for (;;)
    {
        uint64_t value = 0;
        // Semaphore mode takes one count per read; on an empty non-blocking descriptor the read
        // fails with EAGAIN, which gives false.
        if (read(descriptor, &value, sizeof(value)) == static_cast<ssize_t>(sizeof(value)))
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Waits until the descriptor is readable, at most `milliseconds` (-1: no
// limit); false when the time ran out.
bool PollReadable(int descriptor, int milliseconds)
{
    pollfd entry = {descriptor, POLLIN, 0};
    for (;;)
    {
        const int ready = poll(&entry, 1, milliseconds);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}
} // namespace

Semaphore::Semaphore(unsigned initialCount)
{
    sem_init(&m_Semaphore, 0, initialCount);
}

Semaphore::Semaphore(unsigned initialCount, PollableTag)
{
    sem_init(&m_Semaphore, 0, 0);
    m_Descriptor = eventfd(initialCount, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
}

Semaphore::~Semaphore()
{
    if (m_Descriptor >= 0)
        close(m_Descriptor);
    sem_destroy(&m_Semaphore);
}

void Semaphore::WaitForSignal()
{
    if (m_Descriptor >= 0)
    {
        // Readable is no promise: another waiter may take the count first, so the loop tries
        // again.
        while (!TakeEvent(m_Descriptor))
            PollReadable(m_Descriptor, -1);
        return;
    }
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

bool Semaphore::TryWaitForSignal()
{
    if (m_Descriptor >= 0)
        return TakeEvent(m_Descriptor);
    for (;;)
    {
        if (sem_trywait(&m_Semaphore) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool Semaphore::WaitForSignalFor(double seconds)
{
    if (seconds <= 0.0)
        return TryWaitForSignal();
    if (m_Descriptor >= 0)
    {
        timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;)
        {
            if (TakeEvent(m_Descriptor))
                return true;
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            // Measured from start in each round, so losing a count to another waiter does not
            // restart the time limit.
            const double left =
                seconds - (double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) * 1e-9);
            if (left <= 0.0)
                return false;
            // The added millisecond matters when 0.4 ms is left: that truncates to 0, poll would
            // return at once and the wait would become a busy loop.
            PollReadable(m_Descriptor, static_cast<int>(left * 1000.0) + 1);
        }
    }
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long nanoseconds = static_cast<long long>(seconds * 1e9);
    deadline.tv_sec += static_cast<time_t>(nanoseconds / 1000000000LL);
    deadline.tv_nsec += static_cast<long>(nanoseconds % 1000000000LL);
    // sem_clockwait rejects a nanosecond part of a full second or more. Waiting 1.75 s from 10.5 s
    // gives 11 s and 1,250,000,000 ns, carried to 12 s and 250,000,000 ns.
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;)
    {
        if (sem_clockwait(&m_Semaphore, CLOCK_MONOTONIC, &deadline) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

void Semaphore::Signal(int count)
{
    if (m_Descriptor >= 0)
    {
        // A negative count would turn into a huge unsigned value.
        if (count > 0)
        {
            const uint64_t value = static_cast<uint64_t>(count);
            while (write(m_Descriptor, &value, sizeof(value)) < 0 && errno == EINTR)
            {
            }
        }
        return;
    }
    for (int i = 0; i < count; ++i)
        sem_post(&m_Semaphore);
}

void Semaphore::Reset()
{
    // Takes counts until none is left; signals sent meanwhile may be drained too.
    while (TryWaitForSignal())
    {
    }
}
