#pragma once

// The engine's growable array. It owns a block taken under its memory label
// (68 "DynamicArray" by default) with the element's alignment, or wraps a
// caller's buffer that it never frees or reallocates: the top bit of the
// capacity word marks such memory. Growth by push_back doubles the capacity
// word (1, 2, 4, 8, ...); reserve and resize grow to exactly what is asked.
//
// Elements move by byte copy when the block is reallocated, so element types
// must not point into themselves (CoreString and every plain type qualify).
//
// Threading: a value is used by one thread at a time.
//
// Included everywhere: keep <string>, <vector> and stream headers out of this
// header.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "Runtime/Core/Memory/MemoryAllocation.h"

template<class T, size_t Align = alignof(T)>
class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef uint32_t size_type;

    static constexpr uint32_t kNotOwnedBit = 0x80000000u;
    static constexpr uint32_t kCapacityMask = 0x7FFFFFFFu;

    dynamic_array() : m_Data(nullptr), m_Label(kMemDynamicArray), m_Size(0), m_Capacity(0) {}
    explicit dynamic_array(MemoryLabel label) : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0) {}
    dynamic_array(size_type count, const T& value, MemoryLabel label = kMemDynamicArray)
        : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0)
    {
        reserve(count);
        for (size_type i = 0; i < count; ++i)
            new (m_Data + i) T(value);
        m_Size = count;
    }
    dynamic_array(const dynamic_array& other) : m_Data(nullptr), m_Label(other.m_Label), m_Size(0), m_Capacity(0)
    {
        if (other.m_Size != 0)
        {
            reserve(other.m_Size);
            CopyConstruct(m_Data, other.m_Data, other.m_Size);
            m_Size = other.m_Size;
        }
    }
    dynamic_array(dynamic_array&& other) noexcept
        : m_Data(other.m_Data), m_Label(other.m_Label), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }
    ~dynamic_array()
    {
        DestroyRange(0, m_Size);
        deallocate();
    }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this == &other)
            return *this;
        clear();
        if (capacity() < other.m_Size)
            reserve(other.m_Size);
        CopyConstruct(m_Data, other.m_Data, other.m_Size);
        m_Size = other.m_Size;
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this == &other)
            return *this;
        if (other.m_Label != m_Label || !other.owns_data())
            return *this = static_cast<const dynamic_array&>(other);
        clear_dealloc();
        m_Data = other.m_Data;
        m_Size = other.m_Size;
        m_Capacity = other.m_Capacity;
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
        return *this;
    }

    // Wraps a caller's buffer of `end - begin` live elements; the array
    // never frees it and copies it out when it must grow.
    void assign_external(T* begin, T* end)
    {
        DestroyRange(0, m_Size);
        deallocate();
        m_Data = begin;
        m_Size = size_type(end - begin);
        m_Capacity = m_Size | kNotOwnedBit;
    }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    size_type size() const { return m_Size; }
    size_type capacity() const { return m_Capacity & kCapacityMask; }
    bool empty() const { return m_Size == 0; }
    bool owns_data() const { return (m_Capacity & kNotOwnedBit) == 0; }
    MemoryLabel get_label() const { return m_Label; }
    void set_label(MemoryLabel label)
    {
        if (m_Data == nullptr)
            m_Label = label;
    }

    T& operator[](size_type i) { return m_Data[i]; }
    const T& operator[](size_type i) const { return m_Data[i]; }
    T& front() { return m_Data[0]; }
    const T& front() const { return m_Data[0]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }
    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }

    void reserve(size_type n)
    {
        if (capacity() >= n)
            return;
        if (!owns_data())
        {
            T* block = Allocate(n);
            if (m_Size != 0)
                CopyConstruct(block, m_Data, m_Size);
            m_Data = block;
        }
        else
        {
            m_Data = static_cast<T*>(ORVEX_REALLOC_ALIGNED(m_Label, m_Data, size_t(n) * sizeof(T), Alignment()));
        }
        m_Capacity = n;
    }

    void push_back(const T& value)
    {
        if (m_Size + 1 > capacity())
        {
            // The value may live inside this array.
            T copy(value);
            Grow();
            new (m_Data + m_Size) T(static_cast<T&&>(copy));
        }
        else
            new (m_Data + m_Size) T(value);
        ++m_Size;
    }
    template<class... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_Size + 1 > capacity())
            Grow();
        T* slot = new (m_Data + m_Size) T(static_cast<Args&&>(args)...);
        ++m_Size;
        return *slot;
    }
    // Appends one element without initializing it (plain types).
    T& push_back_uninitialized()
    {
        if (m_Size + 1 > capacity())
            Grow();
        return m_Data[m_Size++];
    }
    void pop_back()
    {
        --m_Size;
        DestroyRange(m_Size, m_Size + 1);
    }

    // Grows to exactly `count` when needed; new elements are zero-filled
    // (default-constructed for types with constructors); shrinking only
    // lowers the size. An array without storage adopts `label` first.
    void resize_initialized(size_type count, MemoryLabel label)
    {
        set_label(label);
        resize_initialized(count);
    }
    void resize_initialized(size_type count)
    {
        const size_type old = m_Size;
        Resize(count);
        if (count > old)
        {
            if constexpr (std::is_trivially_default_constructible_v<T>)
                std::memset(static_cast<void*>(m_Data + old), 0, size_t(count - old) * sizeof(T));
            else
                for (size_type i = old; i < count; ++i)
                    new (m_Data + i) T();
        }
    }
    void resize_with_value(size_type count, const T& value)
    {
        const size_type old = m_Size;
        if (count > capacity())
        {
            T copy(value);
            Resize(count);
            for (size_type i = old; i < count; ++i)
                new (m_Data + i) T(copy);
        }
        else
        {
            Resize(count);
            for (size_type i = old; i < count; ++i)
                new (m_Data + i) T(value);
        }
    }
    // Sets the size without initializing new elements (plain types only).
    void resize_uninitialized(size_type count)
    {
        static_assert(std::is_trivially_destructible_v<T>, "resize_uninitialized needs a plain element type");
        Resize(count);
    }

    void erase(iterator position) { erase(position, position + 1); }
    void erase(iterator first, iterator last)
    {
        const size_type from = size_type(first - m_Data);
        const size_type count = size_type(last - first);
        if (count == 0)
            return;
        DestroyRange(from, from + count);
        std::memmove(static_cast<void*>(first), last, size_t(m_Size - from - count) * sizeof(T));
        m_Size -= count;
    }
    void insert(iterator position, const T& value)
    {
        const size_type at = size_type(position - m_Data);
        T copy(value);
        if (m_Size + 1 > capacity())
            Grow();
        std::memmove(static_cast<void*>(m_Data + at + 1), m_Data + at, size_t(m_Size - at) * sizeof(T));
        new (m_Data + at) T(static_cast<T&&>(copy));
        ++m_Size;
    }
    void clear()
    {
        DestroyRange(0, m_Size);
        m_Size = 0;
    }
    // Frees owned storage (not the elements' contents: call clear first for
    // types with destructors) and clears the pointer.
    void deallocate()
    {
        if (owns_data() && m_Data != nullptr)
            FreeWithLabel(m_Data, m_Label);
        m_Data = nullptr;
    }
    void clear_dealloc()
    {
        DestroyRange(0, m_Size);
        deallocate();
        m_Size = 0;
        m_Capacity = 0;
    }
    // Owned storage shrinks to exactly the size.
    void shrink_to_fit()
    {
        if (!owns_data() || capacity() == m_Size)
            return;
        if (m_Size == 0)
        {
            deallocate();
            m_Capacity = 0;
            return;
        }
        m_Data = static_cast<T*>(ORVEX_REALLOC_ALIGNED(m_Label, m_Data, size_t(m_Size) * sizeof(T), Alignment()));
        m_Capacity = m_Size;
    }

private:
    static constexpr size_t Alignment() { return Align < alignof(T) ? alignof(T) : Align; }

    T* Allocate(size_type n)
    {
        return static_cast<T*>(ORVEX_MALLOC_ALIGNED(m_Label, size_t(n) * sizeof(T), Alignment()));
    }
    void Grow()
    {
        const uint32_t doubled = m_Capacity << 1;
        reserve(doubled != 0 ? doubled : 1);
    }
    void Resize(size_type count)
    {
        if (count > capacity())
            reserve(count);
        if (count < m_Size)
            DestroyRange(count, m_Size);
        m_Size = count;
    }
    // Elements of a caller's buffer belong to the caller.
    void DestroyRange(size_type from, size_type to)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            if (owns_data())
                for (size_type i = from; i < to; ++i)
                    m_Data[i].~T();
    }
    static void CopyConstruct(T* dst, const T* src, size_type n)
    {
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (n != 0)
                std::memcpy(static_cast<void*>(dst), src, size_t(n) * sizeof(T));
        }
        else
            for (size_type i = 0; i < n; ++i)
                new (dst + i) T(src[i]);
    }

    T* m_Data;
    MemoryLabel m_Label;
    size_type m_Size;
    uint32_t m_Capacity;
};
