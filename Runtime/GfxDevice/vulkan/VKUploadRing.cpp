/*
 * Hands out slices of mapped buffers for data the GPU reads. Allocate takes a slice from the
 * current chunk without a lock and changes chunks under the mutex when that fails. The caller
 * writes through the returned address, and Flush then makes the bytes visible to the device, so it
 * has to come after the writes and before the work that reads them. A full chunk waits in the
 * retired queue until its frame is done, then serves again from offset zero.
 */
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKReleaseQueue.h"

using namespace vkapi;

namespace
{
uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
    // Division instead of a bit mask, so the alignment need not be a power of two. For 300 bytes
    // at 256: 555 / 256 * 256 = 512.
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}
} // namespace

VKUploadRing::VKUploadRing(BufferMemoryManager& manager, VkFlags usage, uint32_t firstChunkSize, bool deviceCopy,
                           uint32_t alignment, VKReleaseQueue& releaseQueue, uint64_t nonCoherentAtomSize,
                           bool hostCachedUploads)
    : m_DeviceCopy(deviceCopy),
      m_Manager(manager),
      m_Usage(usage),
      m_Alignment(alignment == 0 ? 1 : alignment),
      m_ReleaseQueue(releaseQueue),
      m_AtomSize(nonCoherentAtomSize == 0 ? 1 : nonCoherentAtomSize),
      m_HostCached(hostCachedUploads)
{
    m_Current.store(CreateChunk(firstChunkSize), std::memory_order_release);
}

VKUploadRing::~VKUploadRing()
{
    DestroyChunk(m_Current.load(std::memory_order_acquire));
    for (VKUploadChunk* chunk : m_Retired)
        DestroyChunk(chunk);
}

VKUploadChunk* VKUploadRing::CreateChunk(uint32_t size)
{
    VKUploadChunk* chunk = ORVEX_NEW_ALIGNED(VKUploadChunk, kMemGfxDevice, 16);
    chunk->size = size;
    const VkMemoryPropertyFlags hostFlags =
        m_HostCached ? (VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT)
                     : VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    chunk->host = m_Manager.CreateBuffer(size, m_Usage, hostFlags);
    if (m_DeviceCopy)
        chunk->device = m_Manager.CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                                               VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (chunk->host != nullptr)
        chunk->mapped = static_cast<uint8_t*>(chunk->host->Map(2));
    // A chunk without mapped memory answers no allocation.
    if (chunk->mapped == nullptr)
        chunk->size = 0;
    return chunk;
}

void VKUploadRing::DestroyChunk(VKUploadChunk* chunk)
{
    if (chunk == nullptr)
        return;
    for (VKBuffer* buffer : {chunk->host, chunk->device})
    {
        if (buffer != nullptr)
            buffer->Release(m_ReleaseQueue);
    }
    ORVEX_DELETE(chunk, kMemGfxDevice);
}

bool VKUploadRing::TryAllocate(VKUploadChunk* chunk, uint32_t size, VKUploadAllocation& out)
{
    const uint32_t aligned = AlignUp(size, m_Alignment);
    // The add reserves the range even when the test below fails, so `used` can pass the chunk's
    // size. With size 1024 and used 768, a request aligned to 512 gets start 768, fails on 1280 >
    // 1024 and leaves used at 1280.
    const uint32_t start = chunk->used.fetch_add(aligned, std::memory_order_acq_rel);
    if (static_cast<uint64_t>(start) + aligned > chunk->size)
        return false;
    chunk->host->MarkUsed();
    if (chunk->device != nullptr)
        chunk->device->MarkUsed();
    out.address = chunk->mapped + start;
    // With a device copy the GPU reads the twin while the CPU writes the host buffer. One offset
    // fits both because FlushChunk copies to the same position.
    out.buffer = (m_DeviceCopy && chunk->device != nullptr) ? chunk->device->GetHandle() : chunk->host->GetHandle();
    out.offset = start;
    out.size = size;
    out.reserved = 0;
    return true;
}

VKUploadChunk* VKUploadRing::TakeChunk(uint32_t size)
{
    // Only the front is looked at: chunks retire at the back, so the front is the oldest and the
    // first whose frame can complete. Its host buffer answers for the device twin too, as both are
    // marked used together.
    if (!m_Retired.empty() && m_Retired.front()->size < size)
    {
        for (VKUploadChunk* chunk : m_Retired)
            DestroyChunk(chunk);
        m_Retired.clear();
    }
    else if (!m_Retired.empty() && m_Retired.front()->host != nullptr && !m_Retired.front()->host->IsInFlight())
    {
        VKUploadChunk* chunk = m_Retired.front();
        m_Retired.pop_front();
        chunk->used.store(0, std::memory_order_release);
        chunk->copied = 0;
        chunk->flushed = 0;
        return chunk;
    }
    return CreateChunk(size);
}

VKUploadAllocation VKUploadRing::Allocate(uint32_t size, VKCommandBuffer* commands)
{
    VKUploadAllocation allocation;
    if (TryAllocate(m_Current.load(std::memory_order_acquire), size, allocation))
        return allocation;
    Mutex::AutoLock lock(m_Mutex);
    VKUploadChunk* current = m_Current.load(std::memory_order_acquire);
    // Another thread may have changed the chunk while this one waited for the mutex, in which case
    // no second change is needed.
    if (TryAllocate(current, size, allocation))
        return allocation;
    // Flush only handles the current chunk, so what is still pending here has to go out before the
    // chunk is retired.
    FlushChunk(*current, commands);
    m_Retired.push_back(current);
    // Computed in 64 bits so that doubling cannot wrap. For 1000 bytes at alignment 256 the limit
    // is 2512: a 2048-byte chunk is followed by one of 4000, a 4096-byte chunk by one of 4096.
    const uint64_t twice = 2ull * (static_cast<uint64_t>(size) + m_Alignment);
    const uint32_t next = current->size < twice ? 4 * size : current->size;
    VKUploadChunk* chunk = TakeChunk(next);
    m_Current.store(chunk, std::memory_order_release);
    if (!TryAllocate(chunk, size, allocation))
        return VKUploadAllocation();
    return allocation;
}

void VKUploadRing::FlushChunk(VKUploadChunk& chunk, VKCommandBuffer* commands)
{
    const uint32_t used = chunk.used.load(std::memory_order_acquire);
    // Failed allocations push `used` past the end, so it is cut to the chunk's size.
    const uint32_t written = used < chunk.size ? used : chunk.size;
    if (chunk.host == nullptr)
        return;
    if (!chunk.host->IsCoherent() && written > chunk.flushed)
    {
        // Vulkan wants flush ranges in whole atoms or ending at the end of the memory. With atom
        // 64, flushed 100 and written 300, start drops to 64 and length becomes 256, covering 64
        // to 320; the limit trims a range that would run past the memory.
        const uint64_t start = chunk.flushed / m_AtomSize * m_AtomSize;
        uint64_t length = (written - start + m_AtomSize - 1) / m_AtomSize * m_AtomSize;
        const uint64_t limit = chunk.host->GetMemory().size;
        if (start + length > limit)
            length = limit - start;
        chunk.host->Flush(start, length);
        chunk.flushed = written;
    }
    // Without a command buffer `copied` stays where it is, so the next flush that has one copies
    // these bytes as well.
    if (m_DeviceCopy && chunk.device != nullptr && chunk.copied < written && commands != nullptr)
    {
        VkBufferCopy region = {chunk.copied, chunk.copied, written - chunk.copied};
        commands->CopyBuffer(chunk.host->GetHandle(), chunk.device->GetHandle(), 1, &region);
        chunk.copied = written;
        chunk.host->MarkUsed();
        chunk.device->MarkUsed();
    }
}

void VKUploadRing::Flush(VKCommandBuffer* commands)
{
    Mutex::AutoLock lock(m_Mutex);
    FlushLocked(commands);
}

void VKUploadRing::FlushLocked(VKCommandBuffer* commands)
{
    FlushChunk(*m_Current.load(std::memory_order_acquire), commands);
}

uint32_t VKUploadRing::GetCurrentChunkSize() const
{
    return m_Current.load(std::memory_order_acquire)->size;
}
