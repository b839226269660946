#pragma once

// VKUploadRing: per-frame constant and upload memory written through
// host-visible buffers. Allocation is one atomic add on the current chunk's
// used counter (each size rounded up to the ring's alignment); when the
// chunk is full the ring, under its mutex, tries once more, then flushes the
// chunk, retires it and takes another: four times the request when the old
// chunk is smaller than twice (request + alignment), else one of the old
// size. The oldest retired chunk is reused once its buffers' frame has
// completed; a retired chunk too small for the request empties the retired
// queue. With the device-copy flag each chunk has a device-local twin that
// Flush fills with a recorded copy of the bytes written since the last one.
// Flush also flushes non-coherent memory, in whole atoms.
//
// Threading: the fast path is lock-free; the chunk switch and the locked
// flush take the ring's mutex. Frame numbers come from VKFence.h.

#include <atomic>
#include <cstdint>
#include <deque>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"

class VKBuffer;
class BufferMemoryManager;
class VKCommandBuffer;
class VKReleaseQueue;

struct VKUploadChunk
{
    uint32_t size = 0;
    std::atomic<uint32_t> used{0};
    uint32_t copied = 0;
    uint32_t flushed = 0;
    VKBuffer* host = nullptr;
    VKBuffer* device = nullptr;
    uint8_t* mapped = nullptr;
};

// A null address means "none".
struct VKUploadAllocation
{
    void* address = nullptr;
    VkBuffer buffer = nullptr;
    uint64_t offset = 0;
    uint32_t size = 0;
    uint32_t reserved = 0;
};

class VKUploadRing
{
public:
    // `nonCoherentAtomSize` of the device limits; `releaseQueue` takes
    // chunk buffers still in flight when chunks are destroyed.
    VKUploadRing(BufferMemoryManager& manager, VkFlags usage, uint32_t firstChunkSize, bool deviceCopy,
                 uint32_t alignment, VKReleaseQueue& releaseQueue, uint64_t nonCoherentAtomSize,
                 bool hostCachedUploads);
    ~VKUploadRing();
    VKUploadRing(const VKUploadRing&) = delete;
    VKUploadRing& operator=(const VKUploadRing&) = delete;

    VKUploadAllocation Allocate(uint32_t size, VKCommandBuffer* commands);
    void Flush(VKCommandBuffer* commands);
    // Flush with the mutex held by the caller.
    void FlushLocked(VKCommandBuffer* commands);

    uint32_t GetCurrentChunkSize() const;
    size_t GetRetiredCount() const { return m_Retired.size(); }
    const VKUploadChunk* GetCurrentChunk() const { return m_Current.load(std::memory_order_acquire); }

private:
    bool TryAllocate(VKUploadChunk* chunk, uint32_t size, VKUploadAllocation& out);
    VKUploadChunk* CreateChunk(uint32_t size);
    VKUploadChunk* TakeChunk(uint32_t size);
    void DestroyChunk(VKUploadChunk* chunk);
    void FlushChunk(VKUploadChunk& chunk, VKCommandBuffer* commands);

    std::atomic<VKUploadChunk*> m_Current{nullptr};
    std::deque<VKUploadChunk*> m_Retired;
    bool m_DeviceCopy;
    BufferMemoryManager& m_Manager;
    VkFlags m_Usage;
    Mutex m_Mutex;
    uint32_t m_Alignment;
    VKReleaseQueue& m_ReleaseQueue;
    uint64_t m_AtomSize;
    bool m_HostCached;
};
