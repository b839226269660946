#pragma once

// One pointer-sized value per thread, kept in a POSIX thread-local slot. Each
// thread reads null until it stores its own value. Nothing is freed when a
// thread ends: whoever stores a value releases it.

#include <pthread.h>

class ThreadLocalValue
{
public:
    ThreadLocalValue() { m_Valid = pthread_key_create(&m_Key, nullptr) == 0; }
    ~ThreadLocalValue()
    {
        if (m_Valid)
            pthread_key_delete(m_Key);
    }
    ThreadLocalValue(const ThreadLocalValue&) = delete;
    ThreadLocalValue& operator=(const ThreadLocalValue&) = delete;

    void* GetValue() const { return m_Valid ? pthread_getspecific(m_Key) : nullptr; }
    // False when the slot could not be created or the value not stored.
    bool SetValue(void* value) { return m_Valid && pthread_setspecific(m_Key, value) == 0; }

private:
    pthread_key_t m_Key;
    bool m_Valid;
};
