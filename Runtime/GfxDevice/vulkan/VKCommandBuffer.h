#pragma once

// VKCommandBuffer: a Vulkan command pool with the command buffers taken from
// it since the last reset, and the recorded command stream
// (VKCommandStream.h). Recording modes: 0 primary (direct recording), 1
// secondary inside a render pass, 2 secondary outside render passes, 3 not
// begun (after construction and reset). An operation records directly when
// a Vulkan command buffer is open in mode 0 or 2, else appends its command
// to the stream; render pass begin and end record directly only in mode 0.
// `End` closes the open Vulkan command buffer and names it in the stream
// (command 0), so the submission side replays the stream into a primary
// command buffer, executing each ended secondary one where the stream names
// it. The stream is emptied, not freed, on reset.
//
// TrackBufferAccess decides the buffer barriers: after a write (mask
// 0x15540) any access waits with one barrier; after reads (mask 0xAABF) a
// further read only adds its stage and access, a write waits with one
// barrier; the first access needs none.
//
// Threading: one thread at a time (the recording thread, then the
// submission side); handed over through the task executor.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/GrowableBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"

enum VKCommandBufferMode : uint32_t
{
    kVKModePrimary = 0,
    kVKModeInsideRenderPass = 1,
    kVKModeOutsideRenderPass = 2,
    kVKModeNotBegun = 3,
};

// The last access of a buffer, kept by each buffer object.
struct VKBufferAccess
{
    VkPipelineStageFlags stage = 0;
    VkAccessFlags access = 0;
};

constexpr VkAccessFlags kVKWriteAccessMask = 0x15540;
constexpr VkAccessFlags kVKReadAccessMask = 0xAABF;

class VKCommandBuffer
{
public:
    VKCommandBuffer(VkDevice device, uint32_t queueFamilyIndex, bool primary);
    ~VKCommandBuffer();
    VKCommandBuffer(const VKCommandBuffer&) = delete;
    VKCommandBuffer& operator=(const VKCommandBuffer&) = delete;

    // Begins a Vulkan command buffer in `mode`; either handle may be null.
    void Begin(uint32_t mode, VkRenderPass renderPass, VkFramebuffer framebuffer);
    VkCommandBuffer AllocateVkCommandBuffer();
    // Returns the ended handle.
    VkCommandBuffer End();
    void Reset();

    void BeginRenderPass(const VkRenderPassBeginInfo& info);
    void EndRenderPass(uint64_t handle);
    void ImageBarriers(VkPipelineStageFlags source, VkPipelineStageFlags destination, uint32_t count,
                       const VkImageMemoryBarrier* barriers);
    void BufferBarriers(VkPipelineStageFlags source, VkPipelineStageFlags destination, uint32_t count,
                        const VkBufferMemoryBarrier* barriers);
    // Global memory barriers (no image or buffer named).
    void MemoryBarriers(VkPipelineStageFlags source, VkPipelineStageFlags destination, uint32_t count,
                        const VkMemoryBarrier* barriers);
    void ClearDepthStencilImage(VkImage image, uint32_t layout, const VkClearDepthStencilValue& value,
                                uint32_t rangeCount, const VkImageSubresourceRange* ranges);
    void ClearColorImage(VkImage image, uint32_t layout, const VkClearColorValue& value, uint32_t rangeCount,
                         const VkImageSubresourceRange* ranges);
    void CopyBuffer(VkBuffer source, VkBuffer destination, uint32_t count, const VkBufferCopy* regions);
    void CopyImage(VkImage source, uint32_t sourceLayout, VkImage destination, uint32_t destinationLayout,
                   uint32_t count, const VkImageCopy* regions);
    void CopyBufferToImage(VkBuffer source, VkImage destination, uint32_t layout, uint32_t count,
                           const VkBufferImageCopy* regions);
    void CopyImageToBuffer(VkImage source, uint32_t layout, VkBuffer destination, uint32_t count,
                           const VkBufferImageCopy* regions);
    void BlitImage(VkImage source, uint32_t sourceLayout, VkImage destination, uint32_t destinationLayout,
                   uint32_t count, const VkImageBlit* regions, uint32_t filter);
    void ResolveImage(VkImage source, uint32_t sourceLayout, VkImage destination, uint32_t destinationLayout,
                      uint32_t count, const VkImageResolve* regions);

    VkCommandBuffer GetOpenBuffer() const { return m_Open; }
    bool HasOpenBuffer() const { return m_Open != nullptr; }
    uint32_t GetMode() const { return m_Mode; }
    uint32_t GetKind() const { return m_Kind; }
    bool IsInRecordedRenderPass() const { return m_InRenderPass; }
    bool IsAtBoundary() const { return m_Boundary; }
    VkRenderPass GetRenderPass() const { return m_RenderPass; }
    VkFramebuffer GetFramebuffer() const { return m_Framebuffer; }
    const uint8_t* GetStreamData() const { return m_Stream.GetData(); }
    uint32_t GetStreamSize() const { return m_Stream.GetWritePosition(); }
    // The recorded stream, for writers of commands without an operation here.
    GrowableBuffer& GetStream() { return m_Stream; }
    const dynamic_array<VkCommandBuffer>& GetAllocated() const { return m_Allocated; }
    VkCommandPool GetPool() const { return m_Pool; }

private:
    bool RecordsDirectly() const { return m_Open != nullptr && (m_Mode == kVKModePrimary || m_Mode == kVKModeOutsideRenderPass); }
    void CreatePool();

    VkCommandBuffer m_Open = nullptr;
    VkDevice m_Device;
    uint32_t m_QueueFamilyIndex;
    uint32_t m_Mode = kVKModeNotBegun;
    dynamic_array<VkCommandBuffer> m_Free;
    dynamic_array<VkCommandBuffer> m_Allocated;
    VkCommandPool m_Pool = nullptr;
    GrowableBuffer m_Stream;
    bool m_InRenderPass = false;
    uint32_t m_Kind;
    bool m_Boundary = true;
    VkRenderPass m_RenderPass = nullptr;
    VkFramebuffer m_Framebuffer = nullptr;
};

// Records the barrier the new access needs (if any) into `commands` and
// updates `state`.
void TrackBufferAccess(VKCommandBuffer& commands, VkBuffer buffer, VKBufferAccess& state,
                       VkPipelineStageFlags stage, VkAccessFlags access);
