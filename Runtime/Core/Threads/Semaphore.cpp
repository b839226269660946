#include "Runtime/Core/Threads/Semaphore.h"

#include <cerrno>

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

void Semaphore::Signal(int count)
{
    for (int i = 0; i < count; ++i)
        sem_post(&m_Semaphore);
}
