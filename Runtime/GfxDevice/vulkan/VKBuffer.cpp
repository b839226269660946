/*
 * Pairs each Vulkan buffer with a piece of device memory and moves bytes into it. CreateBuffer
 * picks the memory and builds the record; from then on the flags requested at creation decide the
 * path of WriteData, either straight through the mapped pointer or through a temporary buffer and
 * a recorded copy. Map and Unmap bracket CPU access and maintain the caches of non-coherent
 * memory, so both need the same mode. VKComputeBuffer sits on top and mainly chooses usages.
 */
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKImage.h"

using namespace vkapi;

namespace
{
// The modes are compared for equality, not tested as bits: any mode but 2 invalidates in Map and
// any mode but 1 flushes in Unmap, so 3 does both.
constexpr int32_t kMapRead = 1;
constexpr int32_t kMapWrite = 2;
constexpr VkFlags kTexelUsage = VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
constexpr VkFlags kShaderUsage = kTexelUsage | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
// The order fixes GetTexelView's indices: entry 0 belongs to index 1 and entry 2 to index 3.
constexpr VkFormat kTexelViewFormats[3] = {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32_SINT, VK_FORMAT_R32_UINT};
} // namespace

VKBuffer::VKBuffer(VKMemoryAllocator& allocator, VkDevice device, VkBuffer buffer, const VKMemoryAllocation& memory,
                   VkFlags usage, uint64_t size, VkMemoryPropertyFlags requestedFlags)
    : m_Allocator(allocator), m_Device(device), m_Buffer(buffer), m_Memory(memory), m_Usage(usage), m_Size(size),
      m_RequestedFlags(requestedFlags)
{
}

VKBuffer::~VKBuffer()
{
    for (VkBufferView& view : m_TexelViews)
    {
        if (view == VK_NULL_HANDLE)
            continue;
        VKResourceListeners::Raise(kVKEventBufferViewDestroyed, reinterpret_cast<uint64_t>(view));
        vkDestroyBufferView(m_Device, view, nullptr);
        view = VK_NULL_HANDLE;
    }
    if (m_Buffer != VK_NULL_HANDLE)
    {
        VKResourceListeners::Raise(kVKEventBufferDestroyed, reinterpret_cast<uint64_t>(m_Buffer));
        if ((m_Usage & kShaderUsage) != 0)
            VKResourceListeners::Raise(kVKEventShaderBufferDestroyed, reinterpret_cast<uint64_t>(m_Buffer));
        vkDestroyBuffer(m_Device, m_Buffer, nullptr);
    }
    // The memory goes back last, when no buffer or view refers to it any longer, because the
    // allocator may then give the same range to another buffer.
    m_Allocator.Free(m_Device, m_Memory);
}

// Answers from the flags asked for, not from those of the memory type found: a device-local buffer
// that landed in host-visible memory still goes through staging in WriteData.
bool VKBuffer::IsHostVisible() const
{
    return (m_RequestedFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
}

VkBufferView VKBuffer::GetTexelView(int32_t index) const
{
    if (index < 1 || index > 3)
        return VK_NULL_HANDLE;
    return m_TexelViews[index - 1];
}

void VKBuffer::SetTexelViews(const VkBufferView views[3])
{
    for (int i = 0; i < 3; ++i)
        m_TexelViews[i] = views[i];
}

bool VKBuffer::WriteData(const void* data, uint64_t size, uint64_t offset, VKCommandBuffer* commands,
                         BufferMemoryManager& manager, VKReleaseQueue& releaseQueue)
{
    // Nothing is written at or past the end, whatever offset and size come.
    if (size == 0 || offset >= m_Size)
        return false;
    // Clamps by subtraction, because offset + size could wrap around; the check above keeps m_Size
    // - offset positive. Writing 100 bytes at 200 into a 256-byte buffer gives min(100, 56) = 56.
    const uint64_t count = size < m_Size - offset ? size : m_Size - offset;
    if (IsHostVisible())
    {
        uint8_t* mapped = static_cast<uint8_t*>(Map(kMapWrite));
        if (mapped == nullptr)
            return false;
        if (data != nullptr)
            std::memcpy(mapped + offset, data, count);
        else
            std::memset(mapped + offset, 0, count);
        Unmap(kMapWrite);
        return true;
    }
    if (commands == nullptr)
        return false;
    VKBuffer* staging =
        manager.CreateBuffer(count, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    if (staging == nullptr)
        return false;
    // The staging buffer was requested host-visible, so this nested call takes the mapped branch
    // and needs no command buffer. Its data starts at 0; only the copy region carries the
    // destination offset.
    staging->WriteData(data, count, 0, nullptr, manager, releaseQueue);
    if (!staging->IsCoherent())
        staging->FlushAll();
    VkBufferCopy region = {};
    region.srcOffset = 0;
    region.dstOffset = offset;
    region.size = count;
    commands->CopyBuffer(staging->GetHandle(), m_Buffer, 1, &region);
    // The GPU touches both buffers only when the recorded copy runs, so both are marked as used.
    // The staging buffer is marked before its release, so that the queue can hold it until then.
    staging->MarkUsed();
    staging->Release(releaseQueue);
    MarkUsed();
    return true;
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
    // `offset` counts from the buffer's start, while Vulkan counts from the start of the memory
    // object, which other allocations may share.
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
    // A buffer of no bytes is invalid in Vulkan.
    if (size == 0)
        return nullptr;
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
    // With memoryTypeBits 0b1010, types 0 and 2 are passed over whatever their flags; type 1 is
    // taken if it has every requested flag, otherwise type 3 is tried. No match leaves `type`
    // equal to memoryTypeCount, so nothing is allocated and the buffer is destroyed below.
    uint32_t type = 0;
    while (type < m_Properties.memoryTypeCount && !((requirements.memoryTypeBits & (1u << type)) != 0 &&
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
    VKBuffer* record =
        ORVEX_NEW_ALIGNED(VKBuffer, kMemGfxDevice, 16, m_Allocator, m_Device, buffer, memory, usage, size, flags);
    if ((usage & kTexelUsage) != 0)
    {
        VkBufferView views[3] = {};
        for (int i = 0; i < 3; ++i)
        {
            VkBufferViewCreateInfo view = {};
            view.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
            view.buffer = buffer;
            view.format = kTexelViewFormats[i];
            view.offset = 0;
            view.range = VK_WHOLE_SIZE;
            vkCreateBufferView(m_Device, &view, nullptr, &views[i]);
        }
        record->SetTexelViews(views);
    }
    return record;
}

VKComputeBuffer::VKComputeBuffer(uint64_t bytes, uint32_t kind, BufferMemoryManager& owner)
    : type(kind), size(bytes), manager(&owner)
{
    // For example, kind 0x102 is append plus indirect arguments: the main buffer gets transfer,
    // storage and indirect usage but no texel views, and a counter is made as well.
    const bool counted = (kind & (kVKComputeBufferAppend | kVKComputeBufferCounter)) != 0;
    const VkFlags transfer =
        VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    VkFlags usage = transfer;
    if ((kind & kVKComputeBufferIndirectArguments) != 0)
        usage |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    if (!counted)
        usage |= kTexelUsage;
    buffer = owner.CreateBuffer(bytes, usage, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (counted)
        counter = owner.CreateBuffer(4, transfer, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
}

// Each buffer is tested alone, as either creation can have failed. Clearing the pointers makes a
// second call do nothing.
void VKComputeBuffer::Release(VKReleaseQueue& queue)
{
    if (buffer != nullptr)
        buffer->Release(queue);
    if (counter != nullptr)
        counter->Release(queue);
    buffer = nullptr;
    counter = nullptr;
}
