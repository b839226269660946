#pragma once

// Fixed-size blocks from large chunks taken under one label, with a free list
// threaded through the free blocks. Chunks stay until ReleaseAll. No lock.
// Pools registered in the global list are destroyed at shut-down.
//
// The smallest block is one pointer (8 bytes); a chunk holds at least one
// block.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class PoolAllocator
{
public:
    PoolAllocator(MemoryLabel label, bool flag, const char* name, size_t blockSize, size_t chunkSize,
                  size_t alignment = 16);
    ~PoolAllocator();
    PoolAllocator(const PoolAllocator&) = delete;
    PoolAllocator& operator=(const PoolAllocator&) = delete;

    void* Allocate(size_t size);
    void* AllocateBlock() { return Allocate(m_BlockSize); }
    void Deallocate(void* block);
    void ReleaseAll();

    void SetCanGrow(bool canGrow) { m_CanGrow = canGrow; }
    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetChunkSize() const { return m_ChunkSize; }
    uint32_t GetBlocksPerChunk() const { return m_BlocksPerChunk; }
    size_t GetChunkCount() const { return m_ChunkCount; }

private:
    void AddChunk();

    uint32_t m_BlockSize;
    uint32_t m_ChunkSize;
    uint32_t m_BlocksPerChunk;
    void** m_Chunks;
    size_t m_ChunkCount;
    size_t m_ChunkCapacity;
    void* m_FreeHead;
    bool m_CanGrow;
    uint32_t m_Alignment;
    MemoryLabel m_Label;
};

// The global pool list: registered pools are owned by it (their objects must
// come from label 72, PoolAlloc).
void RegisterPoolAllocator(PoolAllocator* pool);
void CreatePoolAllocatorList();
void DestroyPoolAllocators();
size_t GetRegisteredPoolAllocatorCount();
