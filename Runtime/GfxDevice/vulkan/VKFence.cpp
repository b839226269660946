/*
 * Paces the CPU against the GPU with a ring of fences indexed by frame number modulo the fence
 * count. InitFrameFences comes first; then, for each frame, GetFrameFence supplies the fence to
 * submit with, and AdvanceFrame or WaitForCurrentFrame follows the submission. Both keep the
 * current number exactly the fence count ahead of the completed one. The two numbers are atomics
 * for readers on other threads, while the fence array, count and last slot are plain data of the
 * owning thread.
 */
#include "Runtime/GfxDevice/vulkan/VKFence.h"

#include <atomic>
#include <cstdint>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"

using namespace vkapi;

namespace
{
std::atomic<uint64_t> s_CurrentFrame{0};
std::atomic<uint64_t> s_CompletedFrame{0};
uint64_t s_FrameCount = 0;
int64_t s_LastWaitedSlot = -1;

dynamic_array<VkFence>& Fences()
{
    static dynamic_array<VkFence> fences(kMemGfxDevice);
    return fences;
}

void WaitOnSlot(VkDevice device, uint64_t slot)
{
    s_LastWaitedSlot = static_cast<int64_t>(slot);
    VkFence fence = Fences()[slot];
    // Waits without a time limit, so the slot's fence must be signalled already or belong to
    // submitted work.
    ORVEX_VK_CHECK(vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX));
}
} // namespace

void InitFrameFences(VkDevice device, uint64_t count)
{
    s_CurrentFrame.store(count, std::memory_order_release);
    s_CompletedFrame.store(0, std::memory_order_release);
    s_FrameCount = count;
    s_LastWaitedSlot = -1;
    // Drops the handles without destroying them, so DestroyFrameFences must run before a second
    // initialisation.
    Fences().clear();
    VkFenceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    // Created signalled, so the first waits on slots that no frame has used yet return at once.
    info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    for (uint64_t i = 0; i < count; ++i)
    {
        VkFence fence = VK_NULL_HANDLE;
        vkCreateFence(device, &info, nullptr, &fence);
        Fences().push_back(fence);
    }
}

void DestroyFrameFences(VkDevice device)
{
    for (VkFence fence : Fences())
    {
        if (fence != VK_NULL_HANDLE)
            vkDestroyFence(device, fence, nullptr);
    }
    Fences().clear_dealloc();
    s_FrameCount = 0;
}

VkFence GetFrameFence(VkDevice device)
{
    if (s_FrameCount == 0)
        return VK_NULL_HANDLE;
    VkFence fence = Fences()[s_CurrentFrame.load(std::memory_order_acquire) % s_FrameCount];
    // Once reset, the fence is signalled again only by a submission, so call this once per frame,
    // just before submitting.
    vkResetFences(device, 1, &fence);
    return fence;
}

void AdvanceFrame(VkDevice device)
{
    s_CurrentFrame.fetch_add(1, std::memory_order_acq_rel);
    s_CompletedFrame.fetch_add(1, std::memory_order_acq_rel);
    if (s_FrameCount != 0)
        WaitOnSlot(device, s_CurrentFrame.load(std::memory_order_acquire) % s_FrameCount);
}

void WaitForCurrentFrame(VkDevice device)
{
    if (s_FrameCount == 0)
        return;
    const uint64_t current = s_CurrentFrame.load(std::memory_order_acquire);
    WaitOnSlot(device, current % s_FrameCount);
    s_CompletedFrame.store(current, std::memory_order_release);
    // With three fences and current frame 7, completed becomes 7 and current 10; both 7 and 10 use
    // slot 1.
    s_CurrentFrame.store(current + s_FrameCount, std::memory_order_release);
}

uint64_t GetCurrentFrameNumber()
{
    return s_CurrentFrame.load(std::memory_order_acquire);
}

uint64_t GetCompletedFrameNumber()
{
    return s_CompletedFrame.load(std::memory_order_acquire);
}

uint64_t GetFrameFenceCount()
{
    return s_FrameCount;
}

VkFence GetFrameFenceAt(uint64_t slot)
{
    return slot < Fences().size() ? Fences()[slot] : VK_NULL_HANDLE;
}

int64_t GetLastWaitedFrameFenceSlot()
{
    return s_LastWaitedSlot;
}
