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
// memory. Texel views, data writes through staging buffers and compute
// buffers are built on this record by the buffer code that uses them.
//
// Threading: CreateBuffer takes the manager's mutex; a buffer is used by one
// recording thread at a time.

#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"
#include "Runtime/GfxDevice/vulkan/VKMemoryAllocator.h"
#include "Runtime/GfxDevice/vulkan/VKReleaseQueue.h"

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
    VKBufferAccess access;

private:
    VKMemoryAllocator& m_Allocator;
    VkDevice m_Device;
    VkBuffer m_Buffer;
    VKMemoryAllocation m_Memory;
    VkFlags m_Usage;
    uint64_t m_Size;
    VkMemoryPropertyFlags m_RequestedFlags;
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
