/*
 * Hands out texture records from a linked list of fixed-size blocks, each with its own free list
 * of byte indices. Allocate looks for a block with room, appending a new one if necessary, and
 * Take unlinks the record; Free finds the owning block by address and links the record back.
 * Blocks stay until the pool is destroyed, so a record's address holds for as long as it is taken.
 */
#include "Runtime/GfxDevice/d3d/d3d9/D3D9TexturePool.h"

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

// Frees the memory only. A record has no destructor, so textures still held in records must be
// released beforehand.
D3D9TextureRecordPool::~D3D9TextureRecordPool()
{
    for (Block* block = m_First; block != nullptr;)
    {
        Block* next = block->next;
        ORVEX_DELETE(block, kMemGfxDevice);
        block = next;
    }
}

D3D9TextureRecordPool::Block* D3D9TextureRecordPool::NewBlock()
{
    Block* block = ORVEX_NEW(Block, kMemGfxDevice);
    // Each entry links to its neighbour, 0 to 1 and so on; the last holds the record count, an
    // index freeCount keeps from being used.
    for (int32_t i = 0; i < kRecordsPerBlock; ++i)
        block->nextFree[i] = static_cast<uint8_t>(i + 1);
    block->next = nullptr;
    block->firstFree = 0;
    block->freeCount = kRecordsPerBlock;
    return block;
}

D3D9TextureRecord* D3D9TextureRecordPool::Take(Block& block)
{
    const uint8_t index = block.firstFree;
    block.firstFree = block.nextFree[index];
    --block.freeCount;
    // Resetting here and not in Free gives a reused record its default settings and a null
    // texture.
    block.records[index] = D3D9TextureRecord();
    return &block.records[index];
}

D3D9TextureRecord* D3D9TextureRecordPool::Allocate()
{
    // The block used last is tried first, so a run of allocations does not walk the list.
    Block* from = m_LastWithRoom != nullptr && m_LastWithRoom->freeCount != 0 ? m_LastWithRoom : nullptr;
    Block* last = nullptr;
    for (Block* block = m_First; from == nullptr && block != nullptr; block = block->next)
    {
        if (block->freeCount != 0)
            from = block;
        // When no block has room the walk ends with the tail here, and the new block is linked
        // behind it.
        last = block;
    }
    if (from == nullptr)
    {
        from = NewBlock();
        if (last == nullptr)
            m_First = from;
        else
            last->next = from;
    }
    m_LastWithRoom = from;
    ++m_Live;
    return Take(*from);
}

void D3D9TextureRecordPool::Free(D3D9TextureRecord* record)
{
    if (record == nullptr)
        return;
    for (Block* block = m_First; block != nullptr; block = block->next)
    {
        if (record < block->records || record >= block->records + kRecordsPerBlock)
            continue;
        const uint8_t index = static_cast<uint8_t>(record - block->records);
        // The record becomes the head of the list, so the next Take from this block returns it. It
        // must be a record currently taken, since nothing here checks that.
        block->nextFree[index] = block->firstFree;
        block->firstFree = index;
        ++block->freeCount;
        --m_Live;
        return;
    }
    ORVEX_ASSERT(false && "the record is not of this pool");
}

int32_t D3D9TextureRecordPool::GetBlockCount() const
{
    int32_t count = 0;
    for (const Block* block = m_First; block != nullptr; block = block->next)
        ++count;
    return count;
}
