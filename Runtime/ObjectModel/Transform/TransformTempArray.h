#pragma once

// A scratch array of plain records for one walk of a hierarchy: on the stack up
// to 2000 bytes, above that from the thread's temporary memory (label 1
// "TempAlloc"), freed when the walk ends.

#include <cstddef>

#include "Runtime/Core/Memory/MemoryAllocation.h"

template<class T>
class TransformTempArray
{
public:
    enum
    {
        kStackBytes = 2000,
        kStackCount = kStackBytes / sizeof(T),
    };

    explicit TransformTempArray(int count) : m_Data(m_Stack)
    {
        if (size_t(count) * sizeof(T) > kStackBytes)
            m_Data = static_cast<T*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, size_t(count) * sizeof(T), alignof(T)));
    }
    ~TransformTempArray()
    {
        if (m_Data != m_Stack)
            ORVEX_FREE(kMemTempAlloc, m_Data);
    }
    TransformTempArray(const TransformTempArray&) = delete;
    TransformTempArray& operator=(const TransformTempArray&) = delete;

    T& operator[](int i) { return m_Data[i]; }
    T* data() { return m_Data; }

private:
    T* m_Data;
    T m_Stack[kStackCount];
};
