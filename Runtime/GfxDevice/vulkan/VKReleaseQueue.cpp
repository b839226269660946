/*
 * Compares each object's frame stamp with the frames in flight to choose between deleting it and
 * keeping it. Release either deletes the object or gives it to the queue, which then owns it, so
 * the caller must not touch it afterwards.
 */
#include "Runtime/GfxDevice/vulkan/VKReleaseQueue.h"

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"

using namespace vkapi;

void FrameTrackedObject::MarkUsed()
{
    m_Frame.store(GetCurrentFrameNumber(), std::memory_order_relaxed);
}

bool FrameTrackedObject::IsInFlight() const
{
    return !destroyNow && IsFrameInFlight(GetFrameStamp());
}

void FrameTrackedObject::Release(VKReleaseQueue& queue)
{
    if (IsInFlight())
        queue.Push(this);
    else
        ORVEX_DELETE(this, kMemGfxDevice);
}

VKReleaseQueue::VKReleaseQueue(VkDevice device) : m_Device(device) {}

VKReleaseQueue::~VKReleaseQueue()
{
    DestroyAll();
}

void VKReleaseQueue::Push(FrameTrackedObject* object)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Queue.push_back(object);
}

void VKReleaseQueue::Collect()
{
    Mutex::AutoLock lock(m_Mutex);
    // The stamp is read again here, so an object marked as used after it was queued waits for that
    // later frame.
    while (!m_Queue.empty() && !m_Queue.front()->IsInFlight())
    {
        FrameTrackedObject* object = m_Queue.front();
        m_Queue.pop_front();
        ORVEX_DELETE(object, kMemGfxDevice);
    }
}

void VKReleaseQueue::DestroyAll()
{
    // The wait comes before the lock, so threads that push are not held up by it.
    if (m_Device != VK_NULL_HANDLE && vkDeviceWaitIdle != nullptr)
        vkDeviceWaitIdle(m_Device);
    Mutex::AutoLock lock(m_Mutex);
    for (FrameTrackedObject* object : m_Queue)
        ORVEX_DELETE(object, kMemGfxDevice);
    m_Queue.clear();
}

size_t VKReleaseQueue::GetQueuedCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Queue.size();
}
