#pragma once

// Lays a graph of structures linked by OffsetPtr out into one fresh byte
// block (a blob). The caller allocates the root region at offset 0 and
// transfers the root's fields; each pointer's target is appended, aligned,
// behind everything written so far, depth first. A structure's fields land
// at their in-memory offsets inside its region (padding stays zero), so a
// blob can be used in place as the structures it was built from.
//
// Offsets are 8-byte slots holding the signed distance from the slot to its
// target (0 for null), the in-memory form of OffsetPtr; transfer flag
// kBlobSwapBytes writes each offset byte-swapped (one big-endian 64-bit
// number); values are always copied in native order.
//
// Threading: one builder is used by one thread.
//
// Raw WriteValue calls advance byte by byte.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/SerializedFile/OffsetPtr.h"

constexpr uint32_t kBlobSwapBytes = 0x200;
constexpr uint32_t kBlobOffsetSize = 8;
// The out record of a pointer without target holds this in every field.
constexpr uint32_t kBlobNoTarget = 0xFFFFF;

// Where a pointer was written: the slot's position, the target's position
// and the blob size when it was written.
struct BlobOffsetRecord
{
    uint32_t pointerPosition;
    uint32_t targetPosition;
    uint32_t outputSize;
};

class BlobBuilder
{
public:
    BlobBuilder(dynamic_array<uint8_t>& output, uint32_t transferFlags, int targetPlatform);

    uint32_t GetTransferFlags() const { return m_TransferFlags; }
    int GetTargetPlatform() const { return m_TargetPlatform; }

    // Pushes a zero-filled region of `size` bytes at the blob's size rounded
    // up to `alignment` (a power of two) for the data at `source`, and ends
    // a pending pointee.
    void AllocateAligned(size_t size, const void* source, size_t alignment);
    // Drops the top region once its last value is written.
    void PopRegion();
    size_t GetRegionCount() const { return m_Regions.size(); }

    // The current write position: the top region's start plus its bytes used.
    size_t GetPosition() const;

    // Writes one offset slot at the current position aimed at the output's
    // size rounded up to `alignment`, or 0 without a target; with a target
    // the next value written starts the pointee.
    void TransferOffsetPtr(bool hasTarget, BlobOffsetRecord* record, size_t alignment);

    // Copies `size` bytes to the current position and advances. A pending
    // pointee first gets a region of its own, popped after this one value.
    void WriteValue(const void* data, size_t size);

    // One field of the structure being written (a number, an OffsetPtr or a
    // structure with a `Transfer(BlobBuilder&)` member), placed at its
    // offset inside the top region when it lies inside that region's source.
    template<class T>
    void Transfer(T& field);

    // An offset pointer to `count` consecutive targets aligned to `alignment`.
    template<class T>
    void TransferPointer(OffsetPtr<T>& pointer, uint32_t count, size_t alignment);

private:
    struct Region
    {
        size_t start;
        size_t used;
        const void* source;
        size_t size;
    };

    template<class T>
    struct IsOffsetPtr : std::false_type
    {
    };
    template<class T>
    struct IsOffsetPtr<OffsetPtr<T>> : std::true_type
    {
    };

    template<class T>
    void TransferInPlace(T& field);
    template<class T>
    void TransferPointerInPlace(OffsetPtr<T>& pointer, uint32_t count, size_t alignment);
    void PlaceField(const void* field);
    void WriteBytes(const void* data, size_t size);
    void EnsureOutputSize(size_t size);

    dynamic_array<uint8_t>& m_Output;
    uint32_t m_TransferFlags;
    int m_TargetPlatform;
    bool m_PointeePending;
    size_t m_PendingAlignment;
    dynamic_array<Region> m_Regions;
};

template<class T>
void BlobBuilder::Transfer(T& field)
{
    if (!m_PointeePending)
    {
        TransferInPlace(field);
        return;
    }
    AllocateAligned(sizeof(T), &field, m_PendingAlignment);
    TransferInPlace(field);
    PopRegion();
}

template<class T>
void BlobBuilder::TransferPointer(OffsetPtr<T>& pointer, uint32_t count, size_t alignment)
{
    if (!m_PointeePending)
    {
        TransferPointerInPlace(pointer, count, alignment);
        return;
    }
    AllocateAligned(sizeof(pointer), &pointer, m_PendingAlignment);
    TransferPointerInPlace(pointer, count, alignment);
    PopRegion();
}

template<class T>
void BlobBuilder::TransferInPlace(T& field)
{
    if constexpr (IsOffsetPtr<T>::value)
    {
        TransferPointerInPlace(field, 1, alignof(typename T::value_type));
    }
    else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
    {
        PlaceField(&field);
        WriteBytes(&field, sizeof(T));
    }
    else
    {
        PlaceField(&field);
        field.Transfer(*this);
    }
}

template<class T>
void BlobBuilder::TransferPointerInPlace(OffsetPtr<T>& pointer, uint32_t count, size_t alignment)
{
    PlaceField(&pointer);
    T* target = count != 0 ? pointer.Get() : nullptr;
    TransferOffsetPtr(target != nullptr, nullptr, alignment);
    if (target == nullptr)
        return;
    AllocateAligned(sizeof(T) * count, target, alignment);
    for (uint32_t i = 0; i < count; ++i)
        TransferInPlace(target[i]);
    PopRegion();
}
