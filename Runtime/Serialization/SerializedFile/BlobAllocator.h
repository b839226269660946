#pragma once

// Where blob records get their memory. BlobAllocator is the interface the
// blob readers, creators and copies allocate through (Allocate, Deallocate);
// two kinds implement it here:
//
// ChainedBlobAllocator, the arena an asset (clip, controller, avatar) owns:
// records and arrays linked by OffsetPtr are carved from a chain of chunks
// that never move while the arena lives, so the offsets between them stay
// valid until Release. Allocate rounds the cursor up to the alignment and
// bumps through the current chunk; a request that does not fit gets a new
// chunk of max(default chunk size, size). Reserve(size), called by the owner
// with the blob's stored size before the root record is allocated, appends
// one chunk of that capacity and makes it current, so the blob read next
// lands in one block. Chunks are 16-byte aligned, each starting with its
// header; data begins at the first 16-byte boundary after it, and every
// allocation is zeroed. Deallocate does nothing: memory goes back only when
// the whole arena is released.
//
// LinearBlobAllocator carves from one caller-supplied buffer and fails (null,
// nothing changed) when an aligned request would pass its end; Deallocate
// does nothing either.
//
// The owner hands its allocator to a stream pass with BlobTransferScope (the
// pass's user data); readers and writers that must allocate (array elements,
// a null single record) take it with GetBlobAllocator.
//
// Threading: an allocator belongs to its owning object and is used by one
// thread at a time. Ownership: the chained arena owns its chunks; the linear
// allocator's buffer stays the caller's.

#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/Core/Memory/MemoryLabel.h"

class BlobAllocator
{
public:
    explicit BlobAllocator(MemoryLabel label) : m_Label(label) {}
    virtual ~BlobAllocator() = default;
    BlobAllocator(const BlobAllocator&) = delete;
    BlobAllocator& operator=(const BlobAllocator&) = delete;

    // `size` bytes aligned to `alignment` (a power of two up to 16); null
    // when no memory can be had.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    // Hands back memory from Allocate (null is accepted).
    virtual void Deallocate(void* address) = 0;

    // `count` default-constructed elements of T; null for 0 or without memory.
    template<class T>
    T* Construct(uint32_t count = 1)
    {
        if (count == 0)
            return nullptr;
        void* memory = Allocate(sizeof(T) * size_t(count), alignof(T));
        if (memory == nullptr)
            return nullptr;
        T* elements = static_cast<T*>(memory);
        for (uint32_t i = 0; i < count; ++i)
            new (elements + i) T();
        return elements;
    }

    // Hands back a record and its child array, the array first.
    void FreeWithChildArray(void* record, void* childArray)
    {
        Deallocate(childArray);
        Deallocate(record);
    }

    MemoryLabel GetMemoryLabel() const { return m_Label; }

private:
    MemoryLabel m_Label;
};

class ChainedBlobAllocator final : public BlobAllocator
{
public:
    static constexpr size_t kDefaultChunkSize = 4096;
    static constexpr size_t kChunkAlignment = 16;

    explicit ChainedBlobAllocator(MemoryLabel label = kMemAnimation, size_t defaultChunkSize = kDefaultChunkSize)
        : BlobAllocator(label), m_DefaultChunkSize(defaultChunkSize)
    {
    }
    ~ChainedBlobAllocator() override { Release(); }

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}

    // Appends a chunk of `size` bytes (rounded up to 16) and makes it current
    // (nothing for 0); false when the memory cannot be had.
    bool Reserve(size_t size);
    // Reserves only while the arena has no chunk, with capacity
    // max(size, default chunk size).
    bool ReserveIfEmpty(size_t size);

    // Frees every chunk and leaves the arena empty.
    void Release();

    uint32_t GetChunkCount() const;
    // Whether `address` lies inside one of the arena's chunks.
    bool Contains(const void* address) const;
    // Bytes handed out so far (alignment padding included).
    size_t GetUsedSize() const { return m_Used; }

private:
    struct ChunkHeader
    {
        ChunkHeader* next;
        uint8_t* data;
        size_t capacity;
    };

    ChunkHeader* NewChunk(size_t capacity);
    void Append(ChunkHeader* chunk);

    size_t m_DefaultChunkSize;
    ChunkHeader* m_First = nullptr;
    ChunkHeader* m_Last = nullptr;
    ChunkHeader* m_Current = nullptr;
    uint8_t* m_Cursor = nullptr;
    size_t m_Used = 0;
};

class LinearBlobAllocator final : public BlobAllocator
{
public:
    LinearBlobAllocator(void* buffer, size_t size, MemoryLabel label = kMemAnimation)
        : BlobAllocator(label), m_Base(static_cast<uint8_t*>(buffer)), m_Current(static_cast<uint8_t*>(buffer)),
          m_Size(size)
    {
    }
    // Null (nothing changed) when the aligned request passes the end.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    size_t GetUsedSize() const { return size_t(m_Current - m_Base); }

private:
    uint8_t* m_Base;
    uint8_t* m_Current;
    size_t m_Size;
};

// The allocator a stream pass allocates blob memory from (null when none).
template<class TransferFunction>
BlobAllocator* GetBlobAllocator(TransferFunction& transfer)
{
    return static_cast<BlobAllocator*>(transfer.GetUserData());
}

// Hands `allocator` to `transfer` for the scope's life, then restores the
// pass's user data.
template<class TransferFunction>
class BlobTransferScope
{
public:
    BlobTransferScope(TransferFunction& transfer, BlobAllocator& allocator)
        : m_Transfer(transfer), m_Saved(transfer.GetUserData())
    {
        transfer.SetUserData(&allocator);
    }
    ~BlobTransferScope() { m_Transfer.SetUserData(m_Saved); }
    BlobTransferScope(const BlobTransferScope&) = delete;
    BlobTransferScope& operator=(const BlobTransferScope&) = delete;

private:
    TransferFunction& m_Transfer;
    void* m_Saved;
};
