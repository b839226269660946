#pragma once

// The frame fences of the Vulkan back end: the number F of the frame being
// recorded, the number C of the last frame known complete on the GPU, and N
// fences (three), frame F using fence F mod N. InitFrameFences makes the
// fences signalled with F = N and C = 0. GetFrameFence resets and returns
// the current frame's fence, which the frame's submission signals;
// AdvanceFrame moves both numbers on and waits for the fence of the new
// frame's slot, so the CPU never gets more than N - 1 frames ahead;
// WaitForCurrentFrame waits for the current fence, then counts every frame
// up to F as complete (C = F) and moves F on by N so the next frame reuses
// the same slot. An object stamped with frame f is in flight while f > C.
//
// Threading: written by the thread that owns the core device only; F and C
// are read anywhere without a lock (they only grow).

#include <cstdint>

#include "Runtime/GfxDevice/vulkan/VKHandles.h"

void InitFrameFences(VkDevice device, uint64_t count);
void DestroyFrameFences(VkDevice device);
VkFence GetFrameFence(VkDevice device);
void AdvanceFrame(VkDevice device);
void WaitForCurrentFrame(VkDevice device);
uint64_t GetCurrentFrameNumber();
uint64_t GetCompletedFrameNumber();
uint64_t GetFrameFenceCount();
// The fence of a slot (inspection), null outside the fences.
VkFence GetFrameFenceAt(uint64_t slot);
// The slot the last wait waited on (inspection), -1 before any wait.
int64_t GetLastWaitedFrameFenceSlot();
inline bool IsFrameInFlight(uint64_t frame)
{
    return frame > GetCompletedFrameNumber();
}
