#pragma once

// A pointer stored as a signed 64-bit distance from its own address to its
// target; 0 means null. Structures linked this way can be moved as one byte
// block (a blob) and stay valid, and 64 bits reach a target in any other
// allocation too. Copying an OffsetPtr re-aims the copy at the same target.
//
// BlobBuilder therefore writes 8-byte offset slots whatever the target
// platform; no stored file holds offsets, so no file format depends on this.

#include <cstdint>

template<class T>
class OffsetPtr
{
public:
    typedef T value_type;

    OffsetPtr() : m_Offset(0) {}
    OffsetPtr(const OffsetPtr& other) : m_Offset(0) { Set(other.Get()); }
    OffsetPtr& operator=(const OffsetPtr& other)
    {
        Set(other.Get());
        return *this;
    }
    OffsetPtr& operator=(T* target)
    {
        Set(target);
        return *this;
    }

    void Set(T* target)
    {
        m_Offset = target == nullptr
                       ? 0
                       : static_cast<int64_t>(reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(this));
    }
    T* Get() const
    {
        if (m_Offset == 0)
            return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(this) + static_cast<uintptr_t>(m_Offset));
    }
    bool IsNull() const { return m_Offset == 0; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](int64_t index) const { return Get()[index]; }

    int64_t GetOffset() const { return m_Offset; }
    void SetOffset(int64_t offset) { m_Offset = offset; }

private:
    int64_t m_Offset;
};
static_assert(sizeof(OffsetPtr<int>) == 8, "offset pointers are 8-byte slots");
