#pragma once

// Device memory of the Vulkan back end. Per memory type, VKMemoryAllocator
// keeps a VKMemoryTypeAllocator (made on first use) with up to 128 chunks of
// 256 KB, each one VkDeviceMemory allocated the first time a block in it is
// needed (chunk 0 when the type allocator is made), carved by the lock-free
// BuddyBitmaskAllocator. Requests larger than a chunk, or aligned more
// strictly than the smallest block, get memory of their own from the
// dedicated allocator. A host-visible chunk is mapped once; a block's mapped
// address is the chunk's plus the block offset. Freed blocks return to the
// buddy allocator at once (the caller frees after the last use completed);
// chunks live until the allocator is destroyed.
//
// Only the creation of a type allocator and of a chunk takes a mutex, with a
// check before and after taking it, so concurrent first uses make one
// object. VKDedicatedAllocator is virtual so tests can stand in for the
// device's allocations.
//
// AllocateImageMemory picks the first allowed memory type holding every
// required flag, allocates and binds; no other type is tried when it fails,
// and an image without memory is left unbound.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/vulkan/BuddyBitmaskAllocator.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"

// An all-zero record means "no memory".
struct VKMemoryAllocation
{
    VkDeviceMemory memory = nullptr;
    uint64_t offset = 0;
    uint64_t size = 0;
    void* mapped = nullptr;
    VkMemoryPropertyFlags flags = 0;
    uint32_t typeIndex = 0;
    // 0 for memory that is not part of a chunk.
    uint32_t buddyHandle = 0;

    bool HasMemory() const { return memory != nullptr || offset != 0; }
};

class VKDedicatedAllocator
{
public:
    virtual ~VKDedicatedAllocator() = default;
    // vkAllocateMemory of the size and type (result not examined); a
    // host-visible type is mapped whole at once and stays mapped.
    virtual VKMemoryAllocation Allocate(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                        uint64_t size, uint32_t typeIndex, uint64_t alignment);
    virtual void Free(VkDevice device, const VKMemoryAllocation& record);
};
VKDedicatedAllocator& GetVKDedicatedAllocator();

class VKMemoryTypeAllocator
{
public:
    VKMemoryTypeAllocator(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties, uint32_t typeIndex,
                          uint64_t alignment, uint32_t minimumBlock, uint32_t chunkSize, uint32_t chunkCount,
                          VKDedicatedAllocator& dedicated);
    ~VKMemoryTypeAllocator();

    // The empty record when the alignment is above the minimum block or no
    // block is left.
    VKMemoryAllocation Allocate(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties, uint64_t size,
                                uint32_t typeIndex, uint64_t alignment);
    void Free(const VKMemoryAllocation& record);
    const VKMemoryAllocation* GetChunk(uint32_t index, VkDevice device,
                                       const VkPhysicalDeviceMemoryProperties& properties, uint32_t chunkSize,
                                       uint32_t typeIndex);
    // Created chunks (inspection).
    int32_t GetChunkCount() const;
    const BuddyBitmaskAllocator& GetBuddy() const { return m_Buddy; }

private:
    Mutex m_Mutex;
    VkDevice m_Device;
    BuddyBitmaskAllocator m_Buddy;
    VKMemoryAllocation* m_Chunks;
    std::atomic<VKMemoryAllocation*>* m_ChunkPointers;
    uint32_t m_ChunkSize;
    uint32_t m_ChunkCount;
    VKDedicatedAllocator& m_Dedicated;
};

class VKMemoryAllocator
{
public:
    static constexpr int32_t kMaxMemoryTypes = 32;

    VKMemoryAllocator(VkDevice device, uint32_t minimumBlock, uint32_t chunkSize, uint32_t chunkCount,
                      VKDedicatedAllocator* dedicated = nullptr);
    virtual ~VKMemoryAllocator();
    VKMemoryAllocator(const VKMemoryAllocator&) = delete;
    VKMemoryAllocator& operator=(const VKMemoryAllocator&) = delete;

    virtual VKMemoryAllocation Allocate(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                        uint64_t size, uint32_t typeIndex, uint64_t alignment);
    virtual void Free(VkDevice device, const VKMemoryAllocation& record);

    // Null until the type's first use.
    VKMemoryTypeAllocator* GetTypeAllocator(uint32_t typeIndex) const;

private:
    uint32_t m_MinimumBlock;
    uint32_t m_ChunkSize;
    uint32_t m_ChunkCount;
    VkDevice m_Device;
    VKDedicatedAllocator& m_Dedicated;
    std::atomic<VKMemoryTypeAllocator*> m_Types[kMaxMemoryTypes];
    Mutex m_Mutex;
};

VKMemoryAllocation AllocateImageMemory(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                       VKMemoryAllocator& allocator, VkImage image,
                                       VkMemoryPropertyFlags requiredFlags);
