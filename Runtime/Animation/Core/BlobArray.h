#pragma once

// The building blocks of the animation runtime's blob records and their
// transfers, for every stream kind:
// - arrays held through an OffsetPtr: a 32-bit count and an OffsetPtr to the
//   first element, both fields of the owner; declared "vector" / "Array" /
//   "data" and stored as the count followed by the elements;
// - a single record held through an OffsetPtr: declared "OffsetPtr" with one
//   child "data", stored as the record itself;
// - "staticvector" arrays: a fixed capacity inline in the owner, stored as a
//   count and that many elements (the writer always writes the capacity).
//
// Elements and null records are allocated in the blob arena the owner hands
// to the pass (BlobTransferScope). A new element holds its type's default
// value (its default constructor). Counts come from the data: the binary
// readers refuse a count (negative ones included) whose elements cannot fit
// in the rest of the object's range before anything is allocated; the
// refused array reads as empty and the cursor reports the corrupt data. A
// "staticvector" count beyond the capacity fills the capacity and the rest
// is read and dropped. Without an arena nothing is allocated: an array then
// reads as empty (its stored elements consumed), a null record is read into
// a scratch copy, and both log an error. The blob builder and its size pass
// (BlobBuilder.h, BlobSizer.h) take a counted array as its count and pointer
// and a "staticvector" as its elements, laid out as they are in memory.
//
// Threading: as the stream pass. Ownership: elements belong to the arena.

#include <cstdint>
#include <type_traits>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"
#include "Runtime/Serialization/SerializedFile/BlobSizer.h"
#include "Runtime/Serialization/SerializedFile/OffsetPtr.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

namespace BlobArray
{
// Stores `count` elements of T, each holding the value of a new element, in
// `pointer` (null for 0); false (count 0, null) without arena or memory.
template<class T>
bool Allocate(BlobAllocator* arena, uint32_t& countField, OffsetPtr<T>& pointer, uint32_t count)
{
    countField = 0;
    pointer.Set(nullptr);
    if (count == 0)
        return true;
    T* elements = arena != nullptr ? arena->Construct<T>(count) : nullptr;
    if (elements == nullptr)
        return false;
    countField = count;
    pointer.Set(elements);
    return true;
}

// `count` 32-bit values all equal to `value`.
template<class T>
bool AllocateFilled(BlobAllocator* arena, uint32_t& countField, OffsetPtr<T>& pointer, uint32_t count, T value)
{
    static_assert(sizeof(T) == 4, "32-bit values");
    if (!Allocate(arena, countField, pointer, count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        pointer.Get()[i] = value;
    return true;
}

// One record with its default values as the target of `pointer`.
template<class T>
T* AllocateRecord(BlobAllocator* arena, OffsetPtr<T>& pointer)
{
    T* record = arena != nullptr ? arena->Construct<T>(1) : nullptr;
    pointer.Set(record);
    return record;
}
} // namespace BlobArray

// The least bytes one stored element takes: what a count is checked against.
template<class T>
constexpr size_t BlobElementStoredBytes()
{
    if constexpr (std::is_arithmetic_v<T>)
        return sizeof(T);
    else
        return 4;
}

// A single record held through an OffsetPtr ("OffsetPtr" with child "data").
template<class T>
struct SerializeTraits<OffsetPtr<T>>
{
    typedef OffsetPtr<T> value_type;
    static const char* GetTypeString() { return "OffsetPtr"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr bool kIsContainer = false;

    template<class TransferFunction>
    static void Transfer(OffsetPtr<T>& pointer, TransferFunction& transfer)
    {
        if constexpr (IsBlobLayoutPass<TransferFunction>::value)
            transfer.Transfer(pointer, "data");
        else if constexpr (TransferFunction::IsBuildingTypeTree())
        {
            T local;
            transfer.Transfer(local, "data");
        }
        else if constexpr (TransferFunction::IsRemapping())
        {
            if (!pointer.IsNull())
                transfer.Transfer(*pointer, "data");
        }
        else
        {
            // A null record is read or written with its defaults and stays
            // allocated in the owner's arena.
            if (pointer.IsNull() && BlobArray::AllocateRecord(GetBlobAllocator(transfer), pointer) == nullptr)
            {
                ORVEX_ERROR("A '%s' record has no blob arena to live in", SerializeTraits<T>::GetTypeString());
                T scratch;
                transfer.Transfer(scratch, "data");
                return;
            }
            transfer.Transfer(*pointer, "data");
        }
    }
};

// Declares an OffsetPtr array of T ("vector" / "Array" / "data").
template<class T, class TransferFunction>
void TransferOffsetPtrArrayTypeTree(TransferFunction& transfer, const char* name, TransferMetaFlags meta,
                                    const char* typeName = "vector")
{
    dynamic_array<T> declaration(kMemTempAlloc);
    transfer.TransferWithTypeString(declaration, name, typeName, meta);
}

template<class T, class TransferFunction>
void TransferOffsetPtrArrayWrite(TransferFunction& transfer, uint32_t count, OffsetPtr<T>& data)
{
    int32_t stored = static_cast<int32_t>(count);
    transfer.TransferBasicData(stored);
    T* elements = data.Get();
    if (elements == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
        SerializeTraits<T>::Transfer(elements[i], transfer);
}

// Native and swapped binary reads.
template<class T, class TransferFunction>
void TransferOffsetPtrArrayRead(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& data)
{
    int32_t stored = 0;
    transfer.TransferBasicData(stored);
    uint32_t wanted = static_cast<uint32_t>(stored);
    // A negative count is refused like one beyond the bytes left.
    if (!transfer.AcceptCount(stored < 0 ? 0xFFFFFFFFu : wanted, BlobElementStoredBytes<T>()) || stored < 0)
        wanted = 0;
    if (BlobArray::Allocate(GetBlobAllocator(transfer), count, data, wanted))
    {
        T* elements = data.Get();
        for (uint32_t i = 0; i < count; ++i)
            SerializeTraits<T>::Transfer(elements[i], transfer);
        return;
    }
    ORVEX_ERROR("An array of %u '%s' elements could not be allocated in its blob arena", wanted,
                SerializeTraits<T>::GetTypeString());
    for (uint32_t i = 0; i < wanted; ++i)
    {
        T scratch;
        SerializeTraits<T>::Transfer(scratch, transfer);
    }
}

// The converting read: the stored count from the "Array" node, each element
// looked up as "data"; an array the data lacks keeps its contents.
template<class T, class TransferFunction>
void TransferOffsetPtrArrayMatchingRead(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& data,
                                        const char* name, const char* typeName = "vector")
{
    if (transfer.BeginTransfer(name, typeName, nullptr, true) == 0)
        return;
    int32_t stored = 0;
    if (transfer.BeginArrayTransfer("Array", "Array", stored))
    {
        const uint32_t wanted = stored > 0 ? static_cast<uint32_t>(stored) : 0u;
        if (BlobArray::Allocate(GetBlobAllocator(transfer), count, data, wanted))
        {
            T* elements = data.Get();
            for (uint32_t i = 0; i < count; ++i)
                transfer.Transfer(elements[i], "data");
        }
        else
        {
            ORVEX_ERROR("An array of %u '%s' elements could not be allocated in its blob arena", wanted,
                        SerializeTraits<T>::GetTypeString());
        }
        transfer.EndArrayTransfer();
    }
    transfer.EndTransfer();
}

// One OffsetPtr array field, for every stream kind; arrays of bool are
// aligned to 4 after their bytes.
template<class T, class TransferFunction>
void TransferOffsetPtrArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& data, const char* name,
                            TransferMetaFlags meta = kNoTransferFlags)
{
    if constexpr (IsBlobLayoutPass<TransferFunction>::value)
        transfer.TransferArray(count, data);
    else if constexpr (TransferFunction::IsBuildingTypeTree())
        TransferOffsetPtrArrayTypeTree<T>(transfer, name, meta);
    else if constexpr (TransferFunction::IsRemapping())
    {
        if constexpr (!SerializeTraits<T>::kIsBasicType)
            for (uint32_t i = 0; i < count; ++i)
                transfer.Transfer(data.Get()[i], "data", meta);
    }
    else if constexpr (TransferFunction::IsMatchingReader())
        TransferOffsetPtrArrayMatchingRead(transfer, count, data, name);
    else if constexpr (TransferFunction::IsReading())
        TransferOffsetPtrArrayRead(transfer, count, data);
    else
        TransferOffsetPtrArrayWrite(transfer, count, data);
    if constexpr (std::is_same_v<T, bool>)
        transfer.Align();
}

// A "staticvector" of capacity N stored inline in the owner.
template<class T, uint32_t N, class TransferFunction>
void TransferStaticVector(TransferFunction& transfer, T (&data)[N], const char* name,
                          TransferMetaFlags meta = kNoTransferFlags)
{
    if constexpr (IsBlobLayoutPass<TransferFunction>::value)
    {
        for (uint32_t i = 0; i < N; ++i)
            transfer.Transfer(data[i], "data");
    }
    else if constexpr (TransferFunction::IsBuildingTypeTree())
        TransferOffsetPtrArrayTypeTree<T>(transfer, name, meta, "staticvector");
    else if constexpr (TransferFunction::IsRemapping())
    {
        if constexpr (!SerializeTraits<T>::kIsBasicType)
            for (uint32_t i = 0; i < N; ++i)
                transfer.Transfer(data[i], "data", meta);
    }
    else if constexpr (TransferFunction::IsMatchingReader())
    {
        if (transfer.BeginTransfer(name, "staticvector", nullptr, true) == 0)
            return;
        int32_t stored = 0;
        if (transfer.BeginArrayTransfer("Array", "Array", stored))
        {
            const uint32_t count = stored > 0 ? static_cast<uint32_t>(stored) : 0u;
            for (uint32_t i = 0; i < count && i < N; ++i)
                transfer.Transfer(data[i], "data");
            transfer.EndArrayTransfer();
        }
        transfer.EndTransfer();
    }
    else if constexpr (TransferFunction::IsReading())
    {
        int32_t stored = 0;
        transfer.TransferBasicData(stored);
        uint32_t count = static_cast<uint32_t>(stored);
        if (!transfer.AcceptCount(stored < 0 ? 0xFFFFFFFFu : count, BlobElementStoredBytes<T>()) || stored < 0)
            count = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            if (i < N)
                SerializeTraits<T>::Transfer(data[i], transfer);
            else
            {
                T dropped;
                SerializeTraits<T>::Transfer(dropped, transfer);
            }
        }
    }
    else
    {
        int32_t capacity = static_cast<int32_t>(N);
        transfer.TransferBasicData(capacity);
        for (uint32_t i = 0; i < N; ++i)
            SerializeTraits<T>::Transfer(data[i], transfer);
    }
}
