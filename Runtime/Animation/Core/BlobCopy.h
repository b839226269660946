#pragma once

// CopyBlob: a contiguous, relocatable copy of a blob record and everything it
// points to. The record goes through the blob writer and is read back into a
// fresh arena reserved for all of it, so every record lands in one block;
// that block's bytes are then copied into one 16-byte aligned region of the
// destination. Since every OffsetPtr inside is self-relative and its target
// lies in the same region, a byte copy of the region is a working record too.
//
// Threading: one call on one thread. Ownership: the copy lives in the
// destination arena.

#include <cstddef>
#include <cstring>

#include "Runtime/Animation/Core/BlobRecordStreams.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

// The copy (null when the destination has no memory or the record does not
// read back) and its size in bytes, which is reported either way.
template<class T>
T* CopyBlob(const T& root, BlobAllocator& destination, size_t& size)
{
    size = 0;
    ChainedBlobAllocator scratch(kMemTempAlloc);
    const dynamic_array<uint8_t> bytes = WriteBlobRecord(const_cast<T&>(root), scratch);
    // A first read measures what the records take in memory.
    ChainedBlobAllocator measure(kMemTempAlloc);
    T* probe = measure.Construct<T>();
    if (probe == nullptr ||
        !ReadBlobRecord(*probe, measure, bytes.data(), bytes.size(), kBlobReadNative, nullptr, "CopyBlob"))
        return nullptr;
    const size_t needed = measure.GetUsedSize();
    ChainedBlobAllocator single(kMemTempAlloc);
    // A new block starts aligned where one block pads: room for that too.
    single.Reserve(needed + ChainedBlobAllocator::kChunkAlignment * (measure.GetChunkCount() + 1));
    T* laid = single.Construct<T>();
    if (laid == nullptr ||
        !ReadBlobRecord(*laid, single, bytes.data(), bytes.size(), kBlobReadNative, nullptr, "CopyBlob") ||
        single.GetChunkCount() != 1)
        return nullptr;
    size = single.GetUsedSize();
    void* region = destination.Allocate(size, 16);
    if (region == nullptr)
        return nullptr;
    std::memcpy(region, laid, size);
    return static_cast<T*>(region);
}
