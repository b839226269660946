#include "Runtime/GfxDevice/GfxJobsDevices.h"

#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Internal/GfxCommandStream.h"

namespace
{
struct BlockPool
{
    LockFreeStack freeBlocks;
    std::atomic<int32_t> blocksAllocated{0};
    std::atomic<int64_t> bytesInUse{0};
    std::atomic<int32_t> allocations{0};
    std::atomic<int32_t> frees{0};
};
BlockPool& Blocks()
{
    // Never destroyed: job threads may give blocks back until the pool is
    // emptied by DestroyGfxJobsDevices.
    static BlockPool* pool = new BlockPool();
    return *pool;
}

struct DevicePool
{
    Mutex lock;
    dynamic_array<GfxDeviceClient*> freeList{kMemGfxDevice};
    dynamic_array<GfxDeviceClient*> inUse{kMemGfxDevice};
};
DevicePool& Devices()
{
    static DevicePool* pool = new DevicePool();
    return *pool;
}

void ReleaseBlockToPool(void*, void* block, uint32_t size)
{
    FreeGfxJobBlocks(block, size);
}

// What the old block holds at its published position after a switch.
struct GfxUnitContinueBlock
{
    void* piece;
    uint32_t startOffset;
    uint32_t grantedSize;
    uint32_t endOffset;
    uint32_t padding;
};
} // namespace

// --- Blocks -----------------------------------------------------------------

void* AllocateGfxJobBlocks(uint32_t size, uint32_t& granted)
{
    BlockPool& pool = Blocks();
    const uint64_t blocks = size == 0 ? 1 : (uint64_t(size) + kGfxJobBlockSize - 1) / kGfxJobBlockSize;
    granted = static_cast<uint32_t>(blocks * kGfxJobBlockSize);
    void* memory = nullptr;
    if (blocks == 1)
    {
        memory = pool.freeBlocks.Pop();
        if (memory == nullptr)
        {
            memory = ORVEX_MALLOC_ALIGNED(kMemGfxThread, kGfxJobBlockSize, 16);
            pool.blocksAllocated.fetch_add(1, std::memory_order_relaxed);
        }
    }
    else
    {
        memory = ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, granted, 16);
    }
    pool.bytesInUse.fetch_add(granted, std::memory_order_relaxed);
    pool.allocations.fetch_add(1, std::memory_order_relaxed);
    return memory;
}

void FreeGfxJobBlocks(void* memory, uint32_t granted)
{
    if (memory == nullptr)
        return;
    BlockPool& pool = Blocks();
    pool.bytesInUse.fetch_sub(granted, std::memory_order_relaxed);
    pool.frees.fetch_add(1, std::memory_order_relaxed);
    if (granted == kGfxJobBlockSize)
        pool.freeBlocks.Push(static_cast<LockFreeNode*>(memory));
    else
        ORVEX_FREE(kMemTempJobAlloc, memory);
}

GfxJobBlockCounters GetGfxJobBlockCounters()
{
    BlockPool& pool = Blocks();
    return GfxJobBlockCounters{pool.blocksAllocated.load(), pool.bytesInUse.load(), pool.allocations.load(),
                               pool.frees.load()};
}

void ContinueInNewBlock(BlockStreamBuffer* stream, uint32_t* writeOffset, uint32_t* neededEnd)
{
    static_cast<GfxJobStream*>(stream)->ContinueWriting(writeOffset, neededEnd);
}

void GfxJobStream::ContinueWriting(uint32_t* writeOffset, uint32_t* neededEnd)
{
    // Offsets are block-local: a job stream starts every block at base 0.
    // The published position is the end of a command (see
    // PublishInsideGfxCommand), so the reader meets the switch there.
    const uint32_t published = GetPublishedWritePosition();
    const uint32_t written = GetWriteOffset();
    const uint32_t start = published % 16;
    const uint32_t tail = written - published;
    const uint32_t pending = *neededEnd - *writeOffset;
    const uint32_t gap = *writeOffset - written; // alignment of the pending unit
    uint32_t granted = 0;
    const uint64_t need = uint64_t(start) + tail + gap + pending + kGfxJobStreamReservedTail;
    ORVEX_ASSERT(need <= 0xFFFFFFFFu);
    uint8_t* piece = static_cast<uint8_t*>(AllocateGfxJobBlocks(static_cast<uint32_t>(need), granted));
    uint8_t* old = static_cast<uint8_t*>(GetWriteBuffer());
    if (old == nullptr)
    {
        // Written outside a job (a device being destroyed): nobody reads it.
        SetWriteBlock(piece, granted, 0);
        SetReadBlock(piece, 0, granted, 0);
        *neededEnd -= *writeOffset;
        *writeOffset = 0;
        return;
    }
    if (tail != 0)
        std::memcpy(piece + start, old + published, tail);
    // The reserved tail keeps room for this after the published position.
    const uint32_t id = kGfxCmdContinueInNextBlock;
    const GfxUnitContinueBlock unit{piece, start, granted, start + tail, 0};
    std::memcpy(old + published, &id, 4);
    std::memcpy(old + published + 4, &unit, sizeof(unit));
    // Published up to the copy's start; the copied tail stays unpublished
    // until the command it belongs to ends.
    SetWriteBlock(piece, granted, start);
    m_Write.offset = start + tail;
    *writeOffset = start + tail + gap;
    *neededEnd = *writeOffset + pending;
}

// The reader's half of the switch (kGfxCmdContinueInNextBlock).
bool ReadGfxContinueBlock(CrossThreadStreamBuffer& stream)
{
    GfxUnitContinueBlock unit{};
    if (!ReadGfxUnit(stream, unit))
        return false;
    // Gives the old block back to the pool through the release handler.
    // The copied tail becomes readable as the writer publishes it.
    stream.SetReadBlock(unit.piece, unit.startOffset, unit.grantedSize, unit.startOffset);
    return true;
}

// --- Job streams --------------------------------------------------------------

GfxJobStream::GfxJobStream(GfxDeviceClient* client) : owner(client), completion(0)
{
    // No buffer of its own: blocks come from the pool. Payloads of up to half
    // a pool block travel inline.
    Create(kModeBlocks, 0, kMemGfxThread);
    m_BlockSize = kGfxJobBlockSize;
}

GfxJobStream::~GfxJobStream()
{
    GiveBackBlock();
    Destroy();
}

void GfxJobStream::Reset()
{
    if (GetWriteBuffer() == nullptr)
    {
        uint32_t granted = 0;
        void* block = AllocateGfxJobBlocks(kGfxJobBlockSize, granted);
        SetWriteBlock(block, granted, 0);
        SetReadBlock(block, 0, granted, 0);
    }
    SetReservedTail(kGfxJobStreamReservedTail);
    SetBlockCallbacks(&ContinueInNewBlock, &ReleaseBlockToPool, nullptr);
}

void GfxJobStream::GiveBackBlock()
{
    void* block = GetReadBuffer();
    const uint32_t size = m_Read.size;
    if (block == nullptr)
        return;
    ClearCursors();
    FreeGfxJobBlocks(block, size);
}

// --- The device pool ------------------------------------------------------------

GfxDeviceClient* AcquireGfxJobsDevice()
{
    DevicePool& pool = Devices();
    GfxDeviceClient* device = nullptr;
    {
        Mutex::AutoLock lock(pool.lock);
        if (!pool.freeList.empty())
        {
            device = pool.freeList.back();
            pool.freeList.pop_back();
        }
    }
    if (device == nullptr)
    {
        GfxDevice* made = InitializeGfxDevice(kGfxCreateJobsDevice);
        device = dynamic_cast<GfxDeviceClient*>(made);
        if (device == nullptr || !device->IsJobsDevice())
        {
            // Not a job device (no threaded client to borrow from): none.
            ORVEX_DELETE(made, kMemGfxDevice);
            return nullptr;
        }
    }
    Mutex::AutoLock lock(pool.lock);
    pool.inUse.push_back(device);
    return device;
}

void ReleaseGfxJobsDevice(GfxDeviceClient* device)
{
    if (device == nullptr || IsMainThread())
        return;
    if (GfxJobStream* stream = device->GetJobStream())
        stream->GiveBackBlock();
    DevicePool& pool = Devices();
    Mutex::AutoLock lock(pool.lock);
    for (uint32_t i = 0; i < pool.inUse.size(); ++i)
    {
        if (pool.inUse[i] != device)
            continue;
        pool.freeList.push_back(device);
        pool.inUse.erase(pool.inUse.begin() + i);
        return;
    }
}

void DestroyGfxJobsDevices()
{
    DevicePool& pool = Devices();
    {
        Mutex::AutoLock lock(pool.lock);
        for (dynamic_array<GfxDeviceClient*>* list : {&pool.freeList, &pool.inUse})
        {
            for (GfxDeviceClient* device : *list)
                ORVEX_DELETE(device, kMemGfxDevice);
            list->clear_dealloc();
        }
    }
    BlockPool& blocks = Blocks();
    while (LockFreeNode* block = blocks.freeBlocks.Pop())
    {
        ORVEX_FREE(kMemGfxThread, block);
        blocks.blocksAllocated.fetch_sub(1, std::memory_order_relaxed);
    }
}

int32_t GetGfxJobsDeviceCount(bool inUse)
{
    DevicePool& pool = Devices();
    Mutex::AutoLock lock(pool.lock);
    return static_cast<int32_t>(inUse ? pool.inUse.size() : pool.freeList.size());
}
