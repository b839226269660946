/*
 * Versions the storage behind a vertex or index buffer. The constructor creates nothing, so
 * current stays null until NewVersion succeeds. NewVersion retires the current VKBuffer, then
 * takes back the oldest spare or creates a buffer with flags derived from the description.
 */
#include "Runtime/GfxDevice/vulkan/VKGfxBuffer.h"

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

namespace
{
// Target bits: 1 vertex data, 2 index data. The device layer's own default
// vertex buffers come with no bits, so only the index bit makes an index
// buffer.
constexpr int32_t kTargetIndexBit = 2;
} // namespace

VKGfxBuffer::VKGfxBuffer(const GfxBufferDesc& description, BufferMemoryManager& memory, VKReleaseQueue& releaseQueue,
                         bool deviceLocal)
    : m_Memory(memory), m_ReleaseQueue(releaseQueue), m_DeviceLocal(deviceLocal)
{
    desc = description;
}

VKGfxBuffer::~VKGfxBuffer()
{
    // Has to run before ReleaseSpares: a dynamic buffer's current version moves into spares here
    // and is released along with them.
    RetireCurrent();
    ReleaseSpares();
}

void VKGfxBuffer::RetireCurrent()
{
    if (current != nullptr)
    {
        if (IsDynamic())
            spares.push_back(current);
        else
            current->Release(m_ReleaseQueue);
        current = nullptr;
    }
}

void VKGfxBuffer::ReleaseSpares()
{
    for (VKBuffer* spare : spares)
        spare->Release(m_ReleaseQueue);
    spares.clear();
}

VkFlags VKGfxBuffer::GetVersionUsage() const
{
    VkFlags usage =
        (desc.target & kTargetIndexBit) != 0 ? VK_BUFFER_USAGE_INDEX_BUFFER_BIT : VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (desc.usage != 1 && desc.usage != 2 && m_DeviceLocal)
        usage |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    return usage;
}

VkMemoryPropertyFlags VKGfxBuffer::GetVersionMemoryFlags() const
{
    // Same condition as in GetVersionUsage: device-local memory is filled by copies, so it has to
    // come with the transfer destination bit.
    if (desc.usage != 1 && desc.usage != 2 && m_DeviceLocal)
        return VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    return VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
}

bool VKGfxBuffer::NewVersion()
{
    // From here current is null, so a false return leaves the buffer without a version.
    RetireCurrent();
    if (IsDynamic() && !spares.empty())
    {
        VKBuffer* oldest = spares.front();
        // If the oldest spare is too small, every spare is dropped, larger ones included.
        if (oldest->GetSize() < static_cast<uint64_t>(desc.size))
            ReleaseSpares();
        else if (!oldest->IsInFlight())
        {
            spares.pop_front();
            current = oldest;
            return true;
        }
    }
    if (desc.size <= 0)
        return false;
    current = m_Memory.CreateBuffer(static_cast<uint64_t>(desc.size), GetVersionUsage(), GetVersionMemoryFlags());
    return current != nullptr;
}
