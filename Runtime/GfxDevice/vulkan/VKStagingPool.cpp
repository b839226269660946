/*
 * Hands out mapped upload buffers and takes them back for reuse. Acquire searches the kept list
 * under the mutex and creates a buffer outside it when none fits; Recycle puts a buffer back or
 * passes it to the release queue. A buffer that was handed out is no longer in the list or in the
 * byte count.
 */
#include "Runtime/GfxDevice/vulkan/VKStagingPool.h"

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKReleaseQueue.h"

VKStagingPool::VKStagingPool(BufferMemoryManager& manager, VKReleaseQueue& releaseQueue, uint64_t capacity)
    : m_Manager(manager), m_ReleaseQueue(releaseQueue), m_Capacity(capacity)
{
}

VKStagingPool::~VKStagingPool()
{
    for (VKBuffer* buffer : m_Kept)
        buffer->Release(m_ReleaseQueue);
}

VKBuffer* VKStagingPool::Acquire(uint64_t size)
{
    // 300 KB rounds up to 512 KB. A kept buffer of 2 MB then still qualifies, while one of 2.25 MB
    // is passed over so that small uploads do not tie up large buffers.
    const uint64_t rounded = (size + kSizeStep - 1) / kSizeStep * kSizeStep;
    {
        Mutex::AutoLock lock(m_Mutex);
        size_t best = m_Kept.size();
        for (size_t i = 0; i < m_Kept.size(); ++i)
        {
            const uint64_t kept = m_Kept[i]->GetSize();
            if (kept < size || kept / 4 > rounded || m_Kept[i]->IsInFlight())
                continue;
            if (best == m_Kept.size() || kept < m_Kept[best]->GetSize())
                best = i;
        }
        if (best != m_Kept.size())
        {
            // The order of the list has no meaning, so the last entry fills the gap.
            VKBuffer* buffer = m_Kept[best];
            m_Kept[best] = m_Kept.back();
            m_Kept.pop_back();
            m_KeptBytes -= buffer->GetSize();
            return buffer;
        }
    }
    VKBuffer* buffer =
        m_Manager.CreateBuffer(rounded, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    if (buffer != nullptr && buffer->Map(2) == nullptr)
    {
        buffer->Release(m_ReleaseQueue);
        buffer = nullptr;
    }
    return buffer;
}

void VKStagingPool::Recycle(VKBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    {
        Mutex::AutoLock lock(m_Mutex);
        // The limit is inclusive: with 60 MB kept of 64 MB, a 4 MB buffer stays.
        if (m_KeptBytes + buffer->GetSize() <= m_Capacity)
        {
            m_Kept.push_back(buffer);
            m_KeptBytes += buffer->GetSize();
            return;
        }
    }
    buffer->Release(m_ReleaseQueue);
}
