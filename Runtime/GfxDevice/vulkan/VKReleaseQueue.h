#pragma once

// Deferred destruction of GPU objects. A FrameTrackedObject is stamped with
// the last frame that used it (MarkUsed); releasing it destroys it at once
// when that frame has completed (or its destroy-now flag is set), else
// queues it on the VKReleaseQueue. Collect, once per frame on the device
// thread, destroys queued objects from the front while they are no longer in
// flight and stops at the first one still in flight: objects behind it wait
// for a later frame even when they are complete. DestroyAll waits for the
// device to be idle and destroys everything.
//
// Objects are allocated under the label "GfxDevice" (ORVEX_NEW with
// kMemGfxDevice) and freed here. The queue's mutex serialises pushes from
// recording threads and the device thread's collection.

#include <atomic>
#include <cstdint>
#include <deque>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"

class VKReleaseQueue;

class FrameTrackedObject
{
public:
    virtual ~FrameTrackedObject() = default;
    // Stamps the object with the current frame (from any recording thread:
    // graphics jobs draw with shared buffers).
    void MarkUsed();
    bool IsInFlight() const;
    // Destroys now, or queues until the stamped frame completes.
    void Release(VKReleaseQueue& queue);

    uint64_t GetFrameStamp() const { return m_Frame.load(std::memory_order_relaxed); }
    void SetFrameStamp(uint64_t frame) { m_Frame.store(frame, std::memory_order_relaxed); }
    bool destroyNow = false;

private:
    std::atomic<uint64_t> m_Frame{0};
};

class VKReleaseQueue
{
public:
    explicit VKReleaseQueue(VkDevice device);
    ~VKReleaseQueue();
    VKReleaseQueue(const VKReleaseQueue&) = delete;
    VKReleaseQueue& operator=(const VKReleaseQueue&) = delete;

    void Push(FrameTrackedObject* object);
    void Collect();
    void DestroyAll();

    VkDevice GetDevice() const { return m_Device; }
    size_t GetQueuedCount();

private:
    VkDevice m_Device;
    std::deque<FrameTrackedObject*> m_Queue;
    Mutex m_Mutex;
};
