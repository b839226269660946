#pragma once

// VKBuffer: one Vulkan buffer with its memory from the device-memory
// allocator (VKMemoryAllocator.h, persistently mapped when host-visible),
// its usage, size and requested memory flags, and the last stage and access
// that TrackBufferAccess keeps for it. Its destruction waits for the GPU
// through FrameTrackedObject (VKReleaseQueue.h). BufferMemoryManager, one
// per core device, makes them: the lowest memory type holding every
// requested flag; a buffer without memory is destroyed and null returned.
//
// Map (1 read, 2 write) gives the mapped pointer, invalidating non-coherent
// memory before a read; Unmap after a write and Flush flush non-coherent
// memory. A buffer with a texel-buffer usage has three texel views (R32
// float, signed and unsigned integer). WriteData writes host-visible memory
// directly and anything else through a host-visible staging buffer copied
// in the given command buffer; it never writes at or past the buffer's end.
// Destruction tells the resource listeners (VKImage.h) about each view and
// the buffer before the handles go.
//
// VKComputeBuffer: the device's compute buffer, a device-local storage
// buffer (with texel views unless it is an append or counter buffer, which
// instead get a 4-byte counter buffer) and the last access of each.
//
// Threading: CreateBuffer takes the manager's mutex; a buffer is used by one
// recording thread at a time.

#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"
#include "Runtime/GfxDevice/vulkan/VKMemoryAllocator.h"
#include "Runtime/GfxDevice/vulkan/VKReleaseQueue.h"

class BufferMemoryManager;

class VKBuffer : public FrameTrackedObject
{
public:
    VKBuffer(VKMemoryAllocator& allocator, VkDevice device, VkBuffer buffer, const VKMemoryAllocation& memory,
             VkFlags usage, uint64_t size, VkMemoryPropertyFlags requestedFlags);
    ~VKBuffer() override;

    void* Map(int32_t mode);
    void Unmap(int32_t mode);
    void Flush(uint64_t offset, uint64_t size);
    void FlushAll();

    VkBuffer GetHandle() const { return m_Buffer; }
    const VKMemoryAllocation& GetMemory() const { return m_Memory; }
    uint64_t GetSize() const { return m_Size; }
    VkFlags GetUsage() const { return m_Usage; }
    VkMemoryPropertyFlags GetRequestedFlags() const { return m_RequestedFlags; }
    bool IsCoherent() const;
    bool IsHostVisible() const;
    // Index 1 to 3: the R32_SFLOAT, R32_SINT and R32_UINT view; 0 or a
    // buffer without views: null.
    VkBufferView GetTexelView(int32_t index) const;
    bool HasTexelViews() const { return m_TexelViews[0] != nullptr; }
    void SetTexelViews(const VkBufferView views[3]);

    // Writes min(size, buffer size - offset) bytes of `data` (zeros when
    // null) at `offset`. Memory the host cannot see is written through a
    // staging buffer whose copy `commands` records; the staging buffer is
    // released through `releaseQueue` after this frame. False when nothing
    // was written: size 0, offset at or past the end, no command buffer for
    // device-local memory, or no staging memory.
    bool WriteData(const void* data, uint64_t size, uint64_t offset, VKCommandBuffer* commands,
                   BufferMemoryManager& manager, VKReleaseQueue& releaseQueue);

    VKBufferAccess access;

private:
    VKMemoryAllocator& m_Allocator;
    VkDevice m_Device;
    VkBuffer m_Buffer;
    VKMemoryAllocation m_Memory;
    VkFlags m_Usage;
    uint64_t m_Size;
    VkMemoryPropertyFlags m_RequestedFlags;
    VkBufferView m_TexelViews[3] = {};
};

class BufferMemoryManager
{
public:
    BufferMemoryManager(VkDevice device, VKMemoryAllocator& allocator,
                        const VkPhysicalDeviceMemoryProperties& properties);
    // Null when the buffer could not be made or got no memory.
    VKBuffer* CreateBuffer(uint64_t size, VkFlags usage, VkMemoryPropertyFlags flags);
    VkDevice GetDevice() const { return m_Device; }

private:
    Mutex m_Mutex;
    VkDevice m_Device;
    VKMemoryAllocator& m_Allocator;
    const VkPhysicalDeviceMemoryProperties& m_Properties;
};

// Compute-buffer type flags of the device layer that decide the buffers.
constexpr uint32_t kVKComputeBufferAppend = 2;
constexpr uint32_t kVKComputeBufferCounter = 4;
constexpr uint32_t kVKComputeBufferIndirectArguments = 0x100;

class VKComputeBuffer
{
public:
    // `buffer` null afterwards when the memory manager could not make it.
    VKComputeBuffer(uint64_t size, uint32_t type, BufferMemoryManager& manager);
    // Releases both buffers through the queue.
    void Release(VKReleaseQueue& queue);

    uint32_t type;
    uint64_t size;
    VKBuffer* buffer = nullptr;
    // Null unless the type has the append or counter flag.
    VKBuffer* counter = nullptr;
    BufferMemoryManager* manager;
};
