#pragma once

// The arena that receives a blob read from a stream: records and arrays
// linked by OffsetPtr are carved from a chain of blocks that never move while
// the arena lives, so the offsets between them stay valid until Release.
//
// Reserve(size) is called by the owning object with the blob's stored size
// before the root record is allocated: an empty arena gets one block of that
// capacity, a used one a further block of max(size, default block size).
// Allocate bumps through the current block, moves on to a reserved block
// after it, and adds a block of its own when none has room. Blocks are
// 16-byte aligned, each starting with its header; data begins at the first
// 16-byte boundary after it. Memory is given back only when the whole arena
// is released.
//
// The owner hands its arena to a stream pass with BlobTransferScope (the
// pass's user data); readers and writers that must allocate (array elements,
// a null single record) take it with GetBlobAllocator.
//
// BlobBumpAllocator carves from one caller-supplied buffer and fails (null,
// nothing changed) when an aligned request would pass its end.
//
// Threading: an arena belongs to its owning object and is used by one thread
// at a time. Ownership: the arena owns its blocks.

#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/Core/Memory/MemoryLabel.h"

class BlobAllocator
{
public:
    static constexpr size_t kDefaultBlockSize = 16 * 1024;
    static constexpr size_t kBlockAlignment = 16;

    explicit BlobAllocator(MemoryLabel label = kMemAnimation, size_t defaultBlockSize = kDefaultBlockSize)
        : m_Label(label), m_DefaultBlockSize(defaultBlockSize)
    {
    }
    ~BlobAllocator() { Release(); }
    BlobAllocator(const BlobAllocator&) = delete;
    BlobAllocator& operator=(const BlobAllocator&) = delete;

    // Adds a block for a blob of `size` bytes (nothing for 0); false when the
    // memory cannot be had.
    bool Reserve(size_t size);
    // The second form: reserves only while the arena has no block, with
    // capacity max(size, default block size).
    bool ReserveIfEmpty(size_t size);

    // `size` bytes aligned to `alignment` (a power of two up to 16), zeroed;
    // null when no memory can be had.
    void* Allocate(size_t size, size_t alignment);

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

    // A record and its child array carved from this arena are given back with
    // the arena; the call exists so that owners free records alike whether
    // they came from an arena or not. Nothing is freed here.
    void FreeWithChildArray(void* record, void* childArray);

    // Frees every block and leaves the arena empty.
    void Release();

    MemoryLabel GetMemoryLabel() const { return m_Label; }
    uint32_t GetBlockCount() const;
    // Whether `address` lies inside one of the arena's blocks.
    bool Contains(const void* address) const;
    // Bytes handed out so far (alignment padding included).
    size_t GetUsedSize() const { return m_Used; }

private:
    struct BlockHeader
    {
        BlockHeader* next;
        uint8_t* data;
        size_t capacity;
    };

    BlockHeader* NewBlock(size_t capacity);
    void LinkAfterCurrent(BlockHeader* block);

    MemoryLabel m_Label;
    size_t m_DefaultBlockSize;
    BlockHeader* m_First = nullptr;
    BlockHeader* m_Current = nullptr;
    uint8_t* m_Cursor = nullptr;
    size_t m_Used = 0;
};

class BlobBumpAllocator
{
public:
    BlobBumpAllocator(void* buffer, size_t size)
        : m_Base(static_cast<uint8_t*>(buffer)), m_Current(static_cast<uint8_t*>(buffer)), m_Size(size)
    {
    }
    // Null (nothing changed) when the aligned request passes the end.
    void* Allocate(size_t size, size_t alignment);
    size_t GetUsedSize() const { return size_t(m_Current - m_Base); }

private:
    uint8_t* m_Base;
    uint8_t* m_Current;
    size_t m_Size;
};

// The arena a stream pass allocates blob memory from (null when none).
template<class TransferFunction>
BlobAllocator* GetBlobAllocator(TransferFunction& transfer)
{
    return static_cast<BlobAllocator*>(transfer.GetUserData());
}

// Hands `arena` to `transfer` for the scope's life, then restores the pass's
// user data.
template<class TransferFunction>
class BlobTransferScope
{
public:
    BlobTransferScope(TransferFunction& transfer, BlobAllocator& arena)
        : m_Transfer(transfer), m_Saved(transfer.GetUserData())
    {
        transfer.SetUserData(&arena);
    }
    ~BlobTransferScope() { m_Transfer.SetUserData(m_Saved); }
    BlobTransferScope(const BlobTransferScope&) = delete;
    BlobTransferScope& operator=(const BlobTransferScope&) = delete;

private:
    TransferFunction& m_Transfer;
    void* m_Saved;
};
