#pragma once

// The size pass of the blob builder: walks a record's fields in transfer
// order with a running size. Each field first rounds the size up to its
// alignment, then adds its own size: numbers their width (1 for a bool), an
// OffsetPtr the pointer width, a counted array its count once (two arrays
// sharing one count field count it once) and its pointer, a nested record
// its fields between a rounding to the record's alignment before and after
// (16 for records holding float3, float4 or xform members, whose size is
// 16 each way). The record's size is the result rounded up to the record's
// alignment; with the builder's 8-byte slots it equals the record's size in
// memory, which is what lets a built blob be used in place.
//
// Threading: one pass on one thread; it reads nothing of the record's data.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Serialization/SerializedFile/BlobBuilder.h"

class BlobSizer : public BlobLayoutPassBase<BlobSizer>
{
public:
    explicit BlobSizer(uint32_t pointerWidth = kBlobOffsetSize) : m_PointerWidth(pointerWidth) {}

    // The size of a default T with pointers `pointerWidth` wide.
    template<class T>
    static size_t SizeOf(uint32_t pointerWidth = kBlobOffsetSize)
    {
        BlobSizer sizer(pointerWidth);
        T local;
        SerializeTraits<T>::Transfer(local, sizer);
        sizer.RoundTo(sizer.RecordAlignment<T>());
        return sizer.m_Size;
    }

    size_t GetSize() const { return m_Size; }

    template<class T>
    void Transfer(T& field, const char* = nullptr, TransferMetaFlags = kNoTransferFlags)
    {
        if constexpr (blobdetail::IsOffsetPtr<T>::value)
            Add(m_PointerWidth, m_PointerWidth);
        else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>)
            Add(sizeof(T), alignof(T));
        else
        {
            RoundTo(RecordAlignment<T>());
            SerializeTraits<T>::Transfer(field, *this);
            RoundTo(RecordAlignment<T>());
        }
    }

    template<class T>
    void TransferArray(uint32_t& count, OffsetPtr<T>& data)
    {
        if (&count != m_LastCount)
            Transfer(count);
        m_LastCount = &count;
        Transfer(data);
    }

private:
    // 16 for records holding SIMD members; otherwise their memory alignment,
    // with pointers counted at the pass's width.
    template<class T>
    size_t RecordAlignment() const
    {
        if (alignof(T) >= 16)
            return alignof(T);
        const size_t pointerAlignment = m_PointerWidth > 4 ? m_PointerWidth : 4;
        return alignof(T) < pointerAlignment ? alignof(T) : pointerAlignment;
    }
    void RoundTo(size_t alignment)
    {
        if (alignment > 1)
            m_Size = (m_Size + alignment - 1) & ~(alignment - 1);
    }
    void Add(size_t size, size_t alignment)
    {
        RoundTo(alignment);
        m_Size += size;
    }

    uint32_t m_PointerWidth;
    size_t m_Size = 0;
    const uint32_t* m_LastCount = nullptr;
};

template<>
struct IsBlobLayoutPass<BlobSizer> : std::true_type
{
};
