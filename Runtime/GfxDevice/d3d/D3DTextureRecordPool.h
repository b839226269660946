#pragma once

// The texture records of the Direct3D back ends, allocated from blocks of
// 255: each block keeps the index of its first free record and its free
// count, and each free record the index of the next free one. A new record
// comes from the last block that had room, else from the first block with
// room, else from a new block appended to the chain, and is handed out as
// the given fresh value; a freed record goes back onto its own block's list.
// Blocks live until the pool goes.
//
// Threading: the thread that owns the device.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryAllocation.h"

template<class Record>
class D3DTextureRecordPool
{
public:
    static constexpr int32_t kRecordsPerBlock = 255;

    D3DTextureRecordPool() = default;
    ~D3DTextureRecordPool()
    {
        for (Block* block = m_First; block != nullptr;)
        {
            Block* next = block->next;
            ORVEX_DELETE(block, kMemGfxDevice);
            block = next;
        }
    }
    D3DTextureRecordPool(const D3DTextureRecordPool&) = delete;
    D3DTextureRecordPool& operator=(const D3DTextureRecordPool&) = delete;

    Record* Allocate(const Record& fresh = Record())
    {
        Block* from = m_LastWithRoom != nullptr && m_LastWithRoom->freeCount != 0 ? m_LastWithRoom : nullptr;
        Block* last = nullptr;
        for (Block* block = m_First; from == nullptr && block != nullptr; block = block->next)
        {
            if (block->freeCount != 0)
                from = block;
            last = block;
        }
        if (from == nullptr)
        {
            from = ORVEX_NEW(Block, kMemGfxDevice);
            for (int32_t i = 0; i < kRecordsPerBlock; ++i)
                from->nextFree[i] = static_cast<uint8_t>(i + 1);
            if (last == nullptr)
                m_First = from;
            else
                last->next = from;
        }
        m_LastWithRoom = from;
        ++m_Live;
        const uint8_t index = from->firstFree;
        from->firstFree = from->nextFree[index];
        --from->freeCount;
        from->records[index] = fresh;
        return &from->records[index];
    }
    // A record of this pool back onto its block's list (null and records
    // of another pool are ignored).
    void Free(Record* record)
    {
        if (record == nullptr)
            return;
        for (Block* block = m_First; block != nullptr; block = block->next)
        {
            if (record < block->records || record >= block->records + kRecordsPerBlock)
                continue;
            const uint8_t index = static_cast<uint8_t>(record - block->records);
            block->nextFree[index] = block->firstFree;
            block->firstFree = index;
            ++block->freeCount;
            --m_Live;
            return;
        }
    }
    int32_t GetBlockCount() const
    {
        int32_t count = 0;
        for (const Block* block = m_First; block != nullptr; block = block->next)
            ++count;
        return count;
    }
    int32_t GetLiveCount() const { return m_Live; }

private:
    struct Block
    {
        Record records[kRecordsPerBlock];
        uint8_t nextFree[kRecordsPerBlock];
        Block* next = nullptr;
        uint8_t firstFree = 0;
        uint8_t freeCount = kRecordsPerBlock;
    };

    Block* m_First = nullptr;
    Block* m_LastWithRoom = nullptr;
    int32_t m_Live = 0;
};
