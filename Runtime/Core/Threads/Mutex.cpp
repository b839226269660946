/*
 * Wraps a recursive pthread mutex whose Lock polls before it blocks, so that a short hold can be
 * waited out without sleeping.
 */
#include "Runtime/Core/Threads/Mutex.h"

namespace
{
const int kMutexSpinCount = 200;
}

Mutex::Mutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&m_Mutex);
}

void Mutex::Lock()
{
    for (int i = 0; i < kMutexSpinCount; ++i)
    {
        if (pthread_mutex_trylock(&m_Mutex) == 0)
            return;
        __builtin_ia32_pause();
    }
    pthread_mutex_lock(&m_Mutex);
}

void Mutex::Unlock()
{
    pthread_mutex_unlock(&m_Mutex);
}

bool Mutex::TryLock()
{
    return pthread_mutex_trylock(&m_Mutex) == 0;
}

void Mutex::BlockUntilUnlocked()
{
    // A caller that already holds the mutex passes straight through, as the lock is recursive.
    Lock();
    Unlock();
}
