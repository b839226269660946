/*
 * Holds a contiguous block with a size and a capacity, and shifts elements with raw memory copies,
 * which is why T must be trivially copyable. Growth goes through reserve, the one place that
 * allocates; the methods that add elements call it before they write. Reallocation may move the
 * block, so pointers and references taken earlier do not survive growth. Indexes are not checked.
 */
#pragma once

// Growable array of trivially copyable keys for the animation curves, owning
// its memory under one label (DynamicArray by default). A small stand-in for
// dynamic_array (Runtime/Core/Utilities/DynamicArray.h): the curves move over
// to it later.

#include <cstddef>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"

template<class T>
class KeyframeArray
{
public:
    explicit KeyframeArray(MemoryLabel label = kMemDynamicArray) : m_Label(label) {}
    KeyframeArray(const KeyframeArray& o) : m_Label(o.m_Label) { assign(o.begin(), o.end()); }
    KeyframeArray& operator=(const KeyframeArray& o)
    {
        if (this != &o)
            assign(o.begin(), o.end());
        return *this;
    }
    ~KeyframeArray() { ORVEX_FREE(m_Label, m_Data); }

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Size; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    // The array must not be empty, because m_Size - 1 would wrap around.
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }

    void reserve(size_t n)
    {
        if (n <= m_Capacity)
            return;
        m_Data = static_cast<T*>(ORVEX_REALLOC(m_Label, m_Data, n * sizeof(T)));
        m_Capacity = n;
    }
    void clear() { m_Size = 0; }
    void resize(size_t n)
    {
        // Elements gained by growing are left uninitialised, so the caller has to fill them.
        reserve(n);
        m_Size = n;
    }
    void push_back(const T& v) { insert(m_Size, v); }
    void insert(size_t index, const T& v)
    {
        // Doubling from 4 (4, 8, 16) keeps repeated push_back cheap; the range overload below
        // grows to the exact size instead.
        if (m_Size == m_Capacity)
            reserve(m_Capacity < 4 ? 4 : m_Capacity * 2);
        std::memmove(m_Data + index + 1, m_Data + index, (m_Size - index) * sizeof(T));
        m_Data[index] = v;
        ++m_Size;
    }
    void insert(size_t index, const T* first, const T* last)
    {
        size_t n = size_t(last - first);
        if (n == 0)
            return;
        reserve(m_Size + n);
        std::memmove(m_Data + index + n, m_Data + index, (m_Size - index) * sizeof(T));
        std::memcpy(m_Data + index, first, n * sizeof(T));
        m_Size += n;
    }
    // Removes the half-open range [first, last): with 5 elements, erase(1, 3) moves the last 2
    // down to index 1 and leaves 3.
    void erase(size_t first, size_t last)
    {
        // An empty array has no block to move within.
        if (m_Size > last)
            std::memmove(m_Data + first, m_Data + last, (m_Size - last) * sizeof(T));
        m_Size -= last - first;
    }
    void erase(size_t index) { erase(index, index + 1); }
    void assign(const T* first, const T* last)
    {
        size_t n = size_t(last - first);
        reserve(n);
        // memmove lets the source be part of this array: such a range already fits the capacity,
        // so reserve has not moved it.
        if (n)
            std::memmove(m_Data, first, n * sizeof(T));
        m_Size = n;
    }

private:
    T* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
    MemoryLabel m_Label;
};
