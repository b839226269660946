#include "Runtime/Core/Threads/Semaphore.h"

#include <cerrno>
#include <ctime>

Semaphore::Semaphore(unsigned initialCount)
{
    sem_init(&m_Semaphore, 0, initialCount);
}

Semaphore::~Semaphore()
{
    sem_destroy(&m_Semaphore);
}

void Semaphore::WaitForSignal()
{
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

bool Semaphore::TryWaitForSignal()
{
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
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long nanoseconds = static_cast<long long>(seconds * 1e9);
    deadline.tv_sec += static_cast<time_t>(nanoseconds / 1000000000LL);
    deadline.tv_nsec += static_cast<long>(nanoseconds % 1000000000LL);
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
    for (int i = 0; i < count; ++i)
        sem_post(&m_Semaphore);
}
