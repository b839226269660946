#pragma once

// CopyBlob: a contiguous, relocatable copy of a blob record and everything it
// points to. The blob builder lays the record and its targets out into one
// byte block as they are in memory (depth first, each target aligned); the
// block is copied into one 16-byte aligned region of the destination. Since
// every OffsetPtr inside is self-relative and its target lies in the same
// region, a byte copy of the region is a working record too. Null pointers
// stay null.
//
// Threading: one call on one thread. Ownership: the copy lives in the
// destination allocator.

#include <cstddef>
#include <cstring>

#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"
#include "Runtime/Serialization/SerializedFile/BlobBuilder.h"

// The target platform CopyBlob builds for: native order and OffsetPtr's
// 8-byte slots, so the copy is used in place.
constexpr int kBlobCopyTargetPlatform = 19;

// The copy (null when the destination has no memory) and its size in bytes,
// which is reported either way.
template<class T>
T* CopyBlob(const T& root, BlobAllocator& destination, size_t& size)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    BlobBuilder builder(bytes, 0, kBlobCopyTargetPlatform);
    builder.BuildRoot(const_cast<T&>(root));
    size = bytes.size();
    void* region = destination.Allocate(size, 16);
    if (region == nullptr)
        return nullptr;
    std::memcpy(region, bytes.data(), size);
    return static_cast<T*>(region);
}
