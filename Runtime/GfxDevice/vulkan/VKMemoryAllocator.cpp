/*
 * Serves Vulkan memory requests in two stages: a block carved from a shared chunk if one fits,
 * otherwise a device allocation of its own. VKMemoryAllocator picks the type allocator by memory
 * type index and turns to the dedicated allocator whenever the record it gets back has no memory.
 * The record then steers Free: a nonzero buddyHandle sends it back to the type allocator's buddy,
 * zero to the dedicated allocator. Pointers to type allocators and chunks are published with
 * release stores and read with acquire loads, so a request that finds both already made takes no
 * mutex in this code.
 */
#include "Runtime/GfxDevice/vulkan/VKMemoryAllocator.h"

#include <new>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"

using namespace vkapi;

VKMemoryAllocation VKDedicatedAllocator::Allocate(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                                  uint64_t size, uint32_t typeIndex, uint64_t /*alignment*/)
{
    VKMemoryAllocation record;
    VkMemoryAllocateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = size;
    info.memoryTypeIndex = typeIndex;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (vkAllocateMemory(device, &info, nullptr, &memory) != VK_SUCCESS)
        memory = VK_NULL_HANDLE;
    // On failure the record still carries size, type and flags, so callers must ask HasMemory,
    // which looks at memory and offset only.
    record.memory = memory;
    record.size = size;
    record.typeIndex = typeIndex;
    record.flags = properties.memoryTypes[typeIndex].propertyFlags;
    if (memory != VK_NULL_HANDLE && (record.flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0)
    {
        if (vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &record.mapped) != VK_SUCCESS)
            record.mapped = nullptr;
    }
    return record;
}

void VKDedicatedAllocator::Free(VkDevice device, const VKMemoryAllocation& record)
{
    // An empty record meets neither condition and nothing is called, so a type allocator can hand
    // over chunks that were never created.
    if (record.mapped != nullptr)
        vkUnmapMemory(device, record.memory);
    if (record.HasMemory())
        vkFreeMemory(device, record.memory, nullptr);
}

VKDedicatedAllocator& GetVKDedicatedAllocator()
{
    static VKDedicatedAllocator allocator;
    return allocator;
}

// --- VKMemoryTypeAllocator ----------------------------------------------

VKMemoryTypeAllocator::VKMemoryTypeAllocator(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                             uint32_t typeIndex, uint64_t alignment, uint32_t minimumBlock,
                                             uint32_t chunkSize, uint32_t chunkCount, VKDedicatedAllocator& dedicated)
    : m_Device(device),
      m_Buddy(kMemGfxDevice, alignment > minimumBlock ? static_cast<uint32_t>(alignment) : minimumBlock, chunkSize,
              chunkCount),
      m_ChunkSize(chunkSize),
      m_ChunkCount(chunkCount),
      m_Dedicated(dedicated)
{
    m_Chunks = static_cast<VKMemoryAllocation*>(
        ORVEX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(VKMemoryAllocation) * chunkCount, 8));
    m_ChunkPointers = static_cast<std::atomic<VKMemoryAllocation*>*>(
        ORVEX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(std::atomic<VKMemoryAllocation*>) * chunkCount, 8));
    for (uint32_t i = 0; i < chunkCount; ++i)
    {
        new (&m_Chunks[i]) VKMemoryAllocation();
        new (&m_ChunkPointers[i]) std::atomic<VKMemoryAllocation*>(nullptr);
    }
    GetChunk(0, device, properties, chunkSize, typeIndex);
}

VKMemoryTypeAllocator::~VKMemoryTypeAllocator()
{
    // The chunks own the device memory and the blocks only borrow it: every block must be out of
    // use by now, whether or not it was freed.
    for (uint32_t i = 0; i < m_ChunkCount; ++i)
        m_Dedicated.Free(m_Device, m_Chunks[i]);
    ORVEX_FREE(kMemGfxDevice, m_Chunks);
    ORVEX_FREE(kMemGfxDevice, m_ChunkPointers);
}

const VKMemoryAllocation* VKMemoryTypeAllocator::GetChunk(uint32_t index, VkDevice device,
                                                          const VkPhysicalDeviceMemoryProperties& properties,
                                                          uint32_t chunkSize, uint32_t typeIndex)
{
    if (index >= m_ChunkCount)
        return nullptr;
    if (VKMemoryAllocation* chunk = m_ChunkPointers[index].load(std::memory_order_acquire))
        return chunk;
    Mutex::AutoLock lock(m_Mutex);
    // Another thread may have made the chunk while this one waited for the mutex; without the
    // second look its record would be overwritten and its memory leaked.
    if (VKMemoryAllocation* chunk = m_ChunkPointers[index].load(std::memory_order_acquire))
        return chunk;
    m_Chunks[index] = m_Dedicated.Allocate(device, properties, chunkSize, typeIndex, 0);
    // The record is complete before the release store, so a thread that loads the pointer with
    // acquire sees all of its fields.
    m_ChunkPointers[index].store(&m_Chunks[index], std::memory_order_release);
    return &m_Chunks[index];
}

VKMemoryAllocation VKMemoryTypeAllocator::Allocate(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                                   uint64_t size, uint32_t typeIndex, uint64_t alignment)
{
    // The buddy's smallest block was fixed when this allocator was made, from minimumBlock or the
    // first request's alignment, whichever was larger. A stricter alignment later gets the empty
    // record.
    if (alignment > m_Buddy.GetMinimumSize())
        return VKMemoryAllocation();
    // The size test comes before the cast, which would otherwise cut a 64-bit size down to its low
    // 32 bits. Handle 0 stands for no block.
    const uint32_t handle = size > m_ChunkSize ? 0 : m_Buddy.Allocate(static_cast<uint32_t>(size));
    if (handle == 0)
        return VKMemoryAllocation();
    const uint32_t offsetBits = handle & BuddyBitmaskAllocator::kOffsetMask;
    // One range of buddy offsets spans all chunks. With chunks of 262144 bytes, offset 294912 lies
    // in chunk 1 at 32768.
    const VKMemoryAllocation* chunk = GetChunk(offsetBits / m_ChunkSize, device, properties, m_ChunkSize, typeIndex);
    // GetChunk publishes a chunk even when its device memory failed, so the pointer alone does not
    // prove there is memory.
    if (chunk == nullptr || chunk->memory == nullptr)
    {
        // The chunk's memory could not be allocated: give the block back.
        m_Buddy.Free(handle);
        return VKMemoryAllocation();
    }
    VKMemoryAllocation record = *chunk;
    record.offset = offsetBits % m_ChunkSize;
    if (record.mapped != nullptr)
        record.mapped = static_cast<uint8_t*>(record.mapped) + record.offset;
    record.size = m_Buddy.BlockSize(handle);
    record.buddyHandle = handle;
    return record;
}

void VKMemoryTypeAllocator::Free(const VKMemoryAllocation& record)
{
    m_Buddy.Free(record.buddyHandle);
}

int32_t VKMemoryTypeAllocator::GetChunkCount() const
{
    int32_t count = 0;
    for (uint32_t i = 0; i < m_ChunkCount; ++i)
        count += m_ChunkPointers[i].load(std::memory_order_acquire) != nullptr;
    return count;
}

// --- VKMemoryAllocator --------------------------------------------------

VKMemoryAllocator::VKMemoryAllocator(VkDevice device, uint32_t minimumBlock, uint32_t chunkSize, uint32_t chunkCount,
                                     VKDedicatedAllocator* dedicated)
    : m_MinimumBlock(minimumBlock),
      m_ChunkSize(chunkSize),
      m_ChunkCount(chunkCount),
      m_Device(device),
      m_Dedicated(dedicated != nullptr ? *dedicated : GetVKDedicatedAllocator())
{
    for (std::atomic<VKMemoryTypeAllocator*>& type : m_Types)
        type.store(nullptr, std::memory_order_relaxed);
}

VKMemoryAllocator::~VKMemoryAllocator()
{
    for (std::atomic<VKMemoryTypeAllocator*>& type : m_Types)
    {
        // Deleting a type allocator frees its chunks through m_Dedicated, so a dedicated allocator
        // passed to the constructor must outlive this object.
        if (VKMemoryTypeAllocator* allocator = type.load(std::memory_order_acquire))
            ORVEX_DELETE(allocator, kMemGfxDevice);
    }
}

VKMemoryTypeAllocator* VKMemoryAllocator::GetTypeAllocator(uint32_t typeIndex) const
{
    return typeIndex < kMaxMemoryTypes ? m_Types[typeIndex].load(std::memory_order_acquire) : nullptr;
}

VKMemoryAllocation VKMemoryAllocator::Allocate(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                               uint64_t size, uint32_t typeIndex, uint64_t alignment)
{
    if (typeIndex >= kMaxMemoryTypes)
        return VKMemoryAllocation();
    VKMemoryTypeAllocator* type = m_Types[typeIndex].load(std::memory_order_acquire);
    if (type == nullptr)
    {
        Mutex::AutoLock lock(m_Mutex);
        type = m_Types[typeIndex].load(std::memory_order_acquire);
        if (type == nullptr)
        {
            // The alignment of this first request shapes the type's smallest block for good: with
            // a minimum block of 256 and an alignment of 1024, the smallest block is 1024.
            type = ORVEX_NEW_ALIGNED(VKMemoryTypeAllocator, kMemGfxDevice, 16, device, properties, typeIndex,
                                     alignment, m_MinimumBlock, m_ChunkSize, m_ChunkCount, m_Dedicated);
            m_Types[typeIndex].store(type, std::memory_order_release);
        }
    }
    VKMemoryAllocation record = type->Allocate(device, properties, size, typeIndex, alignment);
    // An empty record can mean too large, too strictly aligned, no free block or a chunk without
    // memory; each of these ends in an allocation of its own.
    if (record.HasMemory())
        return record;
    return m_Dedicated.Allocate(device, properties, size, typeIndex, alignment);
}

void VKMemoryAllocator::Free(VkDevice device, const VKMemoryAllocation& record)
{
    if (record.buddyHandle != 0)
    {
        if (VKMemoryTypeAllocator* type = GetTypeAllocator(record.typeIndex))
            type->Free(record);
        return;
    }
    m_Dedicated.Free(device, record);
}

VKMemoryAllocation AllocateImageMemory(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                       VKMemoryAllocator& allocator, VkImage image, VkMemoryPropertyFlags requiredFlags)
{
    if (image == VK_NULL_HANDLE)
        return VKMemoryAllocation();
    VkMemoryRequirements requirements = {};
    vkGetImageMemoryRequirements(device, image, &requirements);
    uint32_t typeIndex = VK_MAX_MEMORY_TYPES;
    for (uint32_t i = 0; i < VK_MAX_MEMORY_TYPES && i < properties.memoryTypeCount; ++i)
    {
        // All required flags must be present; extra ones do not matter. With memoryTypeBits 6,
        // type 0 is skipped and type 1 is taken if its flags match, otherwise type 2 is looked at.
        if ((requirements.memoryTypeBits & (1u << i)) != 0 &&
            (properties.memoryTypes[i].propertyFlags & requiredFlags) == requiredFlags)
        {
            typeIndex = i;
            break;
        }
    }
    if (typeIndex == VK_MAX_MEMORY_TYPES)
        return VKMemoryAllocation();
    VKMemoryAllocation record =
        allocator.Allocate(device, properties, requirements.size, typeIndex, requirements.alignment);
    if (!record.HasMemory())
        return VKMemoryAllocation();
    // A block shares its VkDeviceMemory with others, so the offset places the image; memory of its
    // own has offset 0.
    vkBindImageMemory(device, image, record.memory, record.offset);
    return record;
}
