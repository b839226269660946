#pragma once

// The texture records of the Direct3D 9 device, allocated from blocks of
// 255: each block keeps the index of its first free record and its free
// count, and each free record the index of the next free one. A new record
// comes from the last block that had room, else from the first block with
// room, else from a new block appended to the chain; a freed record goes
// back onto its own block's list. Blocks live until the pool goes.
//
// Threading: the thread that owns the device.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/d3d/d3d9/D3D9Interfaces.h"

// A texture id's native texture and sampler settings.
struct D3D9TextureRecord
{
    d3d9::Texture* texture = nullptr;
    uint32_t address = d3d9::kAddressClamp;
    uint32_t minFilter = d3d9::kFilterPoint;
    uint32_t magFilter = d3d9::kFilterPoint;
    uint32_t mipFilter = d3d9::kFilterNone;
    uint32_t maxAnisotropy = 1;
    float mipBias = 0.0f;
    bool srgb = false;
};

class D3D9TextureRecordPool
{
public:
    static constexpr int32_t kRecordsPerBlock = 255;

    D3D9TextureRecordPool() = default;
    ~D3D9TextureRecordPool();
    D3D9TextureRecordPool(const D3D9TextureRecordPool&) = delete;
    D3D9TextureRecordPool& operator=(const D3D9TextureRecordPool&) = delete;

    // A record holding the defaults.
    D3D9TextureRecord* Allocate();
    // A record of this pool (null is ignored).
    void Free(D3D9TextureRecord* record);
    int32_t GetBlockCount() const;
    int32_t GetLiveCount() const { return m_Live; }

private:
    struct Block
    {
        D3D9TextureRecord records[kRecordsPerBlock];
        uint8_t nextFree[kRecordsPerBlock];
        Block* next;
        uint8_t firstFree;
        uint8_t freeCount;
    };
    static Block* NewBlock();
    static D3D9TextureRecord* Take(Block& block);

    Block* m_First = nullptr;
    Block* m_LastWithRoom = nullptr;
    int32_t m_Live = 0;
};
