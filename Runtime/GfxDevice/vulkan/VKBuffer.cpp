#include "Runtime/GfxDevice/vulkan/VKBuffer.h"

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"

using namespace vkapi;

namespace
{
constexpr int32_t kMapRead = 1;
constexpr int32_t kMapWrite = 2;
} // namespace

VKBuffer::VKBuffer(VKMemoryAllocator& allocator, VkDevice device, VkBuffer buffer, const VKMemoryAllocation& memory,
                   VkFlags usage, uint64_t size, VkMemoryPropertyFlags requestedFlags)
    : m_Allocator(allocator),
      m_Device(device),
      m_Buffer(buffer),
      m_Memory(memory),
      m_Usage(usage),
      m_Size(size),
      m_RequestedFlags(requestedFlags)
{
}

VKBuffer::~VKBuffer()
{
    if (m_Buffer != VK_NULL_HANDLE)
        vkDestroyBuffer(m_Device, m_Buffer, nullptr);
    m_Allocator.Free(m_Device, m_Memory);
}

bool VKBuffer::IsCoherent() const
{
    return (m_Memory.flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
}

void* VKBuffer::Map(int32_t mode)
{
    if (m_Memory.mapped == nullptr)
        return nullptr;
    if (mode != kMapWrite && !IsCoherent())
    {
        VkMappedMemoryRange range = {};
        range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
        range.memory = m_Memory.memory;
        range.offset = m_Memory.offset;
        range.size = m_Memory.size;
        vkInvalidateMappedMemoryRanges(m_Device, 1, &range);
    }
    return m_Memory.mapped;
}

void VKBuffer::Unmap(int32_t mode)
{
    if (mode == kMapRead || IsCoherent())
        return;
    FlushAll();
}

void VKBuffer::Flush(uint64_t offset, uint64_t size)
{
    if (IsCoherent() || m_Memory.mapped == nullptr)
        return;
    VkMappedMemoryRange range = {};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    range.memory = m_Memory.memory;
    range.offset = m_Memory.offset + offset;
    range.size = size;
    vkFlushMappedMemoryRanges(m_Device, 1, &range);
}

void VKBuffer::FlushAll()
{
    Flush(0, m_Memory.size);
}

BufferMemoryManager::BufferMemoryManager(VkDevice device, VKMemoryAllocator& allocator,
                                         const VkPhysicalDeviceMemoryProperties& properties)
    : m_Device(device), m_Allocator(allocator), m_Properties(properties)
{
}

VKBuffer* BufferMemoryManager::CreateBuffer(uint64_t size, VkFlags usage, VkMemoryPropertyFlags flags)
{
    Mutex::AutoLock lock(m_Mutex);
    VkBufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    if (vkCreateBuffer(m_Device, &info, nullptr, &buffer) != VK_SUCCESS || buffer == VK_NULL_HANDLE)
        return nullptr;
    VkMemoryRequirements requirements = {};
    vkGetBufferMemoryRequirements(m_Device, buffer, &requirements);
    uint32_t type = 0;
    while (type < m_Properties.memoryTypeCount &&
           !((requirements.memoryTypeBits & (1u << type)) != 0 &&
             (m_Properties.memoryTypes[type].propertyFlags & flags) == flags))
        ++type;
    VKMemoryAllocation memory;
    if (type < m_Properties.memoryTypeCount)
        memory = m_Allocator.Allocate(m_Device, m_Properties, requirements.size, type, requirements.alignment);
    if (!memory.HasMemory())
    {
        vkDestroyBuffer(m_Device, buffer, nullptr);
        return nullptr;
    }
    vkBindBufferMemory(m_Device, buffer, memory.memory, memory.offset);
    return ORVEX_NEW_ALIGNED(VKBuffer, kMemGfxDevice, 16, m_Allocator, m_Device, buffer, memory, usage, size, flags);
}
