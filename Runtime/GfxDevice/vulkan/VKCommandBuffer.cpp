/*
 * Records GPU commands in one of two ways: straight into an open VkCommandBuffer, or as entries
 * written to m_Stream. Begin takes a native buffer from the pool and opens it, End closes it and
 * notes it in the stream, and Reset recycles everything for the next round. The copy, clear and
 * barrier methods ask RecordsDirectly, then either issue the Vulkan call or write the same
 * arguments to the stream. TrackBufferAccess works on top of this and places buffer barriers
 * between accesses.
 */
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKCommandStream.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"

using namespace vkapi;

namespace
{
constexpr uint32_t kInitialStreamBytes = 1024;
constexpr int32_t kRecreatePoolSwitch = 3; // vendor switch 4
} // namespace

// TrackBufferAccess sorts accesses into reads and writes by these two masks. A bit missing from
// them would make it overlook an access and leave out a barrier, so a mismatch stops the build.
static_assert(kVKWriteAccessMask ==
                  (VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
                   VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT |
                   VK_ACCESS_HOST_WRITE_BIT | VK_ACCESS_MEMORY_WRITE_BIT),
              "write accesses");
static_assert(kVKReadAccessMask ==
                  (VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_INDEX_READ_BIT |
                   VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_UNIFORM_READ_BIT |
                   VK_ACCESS_INPUT_ATTACHMENT_READ_BIT | VK_ACCESS_SHADER_READ_BIT |
                   VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                   VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_HOST_READ_BIT | VK_ACCESS_MEMORY_READ_BIT),
              "the eleven read accesses");

VKCommandBuffer::VKCommandBuffer(VkDevice device, uint32_t queueFamilyIndex, bool primary)
    : m_Device(device),
      m_QueueFamilyIndex(queueFamilyIndex),
      m_Free(kMemGfxDevice),
      m_Allocated(kMemGfxDevice),
      m_Stream(kMemGfxDevice, kInitialStreamBytes, kInitialStreamBytes),
      m_Kind(primary ? 0 : 2)
{
    CreatePool();
}

// Destroying a pool frees the command buffers allocated from it, so neither list is walked. The
// GPU must have finished with them.
VKCommandBuffer::~VKCommandBuffer()
{
    if (m_Pool != VK_NULL_HANDLE && vkDestroyCommandPool != nullptr)
        vkDestroyCommandPool(m_Device, m_Pool, nullptr);
}

// The handle is cleared first, so that it is null and not stale when the create function is not
// loaded; Reset and the destructor test for that. No pool flags are set, so a single buffer cannot
// be reset by itself, only the whole pool.
void VKCommandBuffer::CreatePool()
{
    VkCommandPoolCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    info.queueFamilyIndex = m_QueueFamilyIndex;
    m_Pool = VK_NULL_HANDLE;
    if (vkCreateCommandPool != nullptr)
        vkCreateCommandPool(m_Device, &info, nullptr, &m_Pool);
}

// Prefers a recycled handle to a new one. Each handle given out is noted in m_Allocated, from
// which Reset refills m_Free: after three Begins and a pool reset, the next three Begins allocate
// nothing.
VkCommandBuffer VKCommandBuffer::AllocateVkCommandBuffer()
{
    VkCommandBuffer buffer = VK_NULL_HANDLE;
    if (!m_Free.empty())
    {
        buffer = m_Free.back();
        m_Free.pop_back();
    }
    else
    {
        VkCommandBufferAllocateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        info.commandPool = m_Pool;
        // The level follows m_Mode, so Begin has to store the mode before it calls this method.
        info.level = m_Mode != kVKModePrimary ? VK_COMMAND_BUFFER_LEVEL_SECONDARY : VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        info.commandBufferCount = 1;
        vkAllocateCommandBuffers(m_Device, &info, &buffer);
    }
    m_Allocated.push_back(buffer);
    return buffer;
}

void VKCommandBuffer::Begin(uint32_t mode, VkRenderPass renderPass, VkFramebuffer framebuffer)
{
    m_Mode = mode;
    m_Open = AllocateVkCommandBuffer();
    VkCommandBufferInheritanceInfo inheritance = {};
    inheritance.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_INHERITANCE_INFO;
    inheritance.renderPass = renderPass;
    inheritance.subpass = 0;
    inheritance.framebuffer = framebuffer;
    VkCommandBufferBeginInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    // Only secondary buffers inherit state. The continue flag declares that the whole buffer lies
    // inside a render pass, so it needs both handles; a secondary buffer begun without them holds
    // work outside a pass.
    if (mode != kVKModePrimary)
    {
        info.pInheritanceInfo = &inheritance;
        if (renderPass != VK_NULL_HANDLE && framebuffer != VK_NULL_HANDLE)
            info.flags |= VK_COMMAND_BUFFER_USAGE_RENDER_PASS_CONTINUE_BIT;
    }
    if (m_Open != VK_NULL_HANDLE)
        vkBeginCommandBuffer(m_Open, &info);
    m_RenderPass = renderPass;
    m_Framebuffer = framebuffer;
}

// With m_Open cleared, render-pass calls that follow go to the stream until the next Begin. The
// entry written here keeps the ended buffer's place among them.
VkCommandBuffer VKCommandBuffer::End()
{
    VkCommandBuffer ended = m_Open;
    if (ended != VK_NULL_HANDLE)
        vkEndCommandBuffer(ended);
    VKCommandStreamWriter writer(m_Stream);
    writer.Command(kVKCmdExecuteSecondary, ended);
    m_Open = VK_NULL_HANDLE;
    m_Boundary = true;
    return ended;
}

// Call this only when the GPU is done with the buffers handed out, as Vulkan forbids resetting or
// destroying a pool while any of them is pending.
void VKCommandBuffer::Reset()
{
    if (GetGraphicsCaps().vkVendorSwitch[kRecreatePoolSwitch])
    {
        if (m_Pool != VK_NULL_HANDLE)
            vkDestroyCommandPool(m_Device, m_Pool, nullptr);
        // The pool's buffers went with it.
        m_Free.clear();
        CreatePool();
    }
    else
    {
        // Resetting the pool puts its buffers back in the initial state but keeps the handles
        // valid, so they can move to the free list.
        if (m_Pool != VK_NULL_HANDLE)
            vkResetCommandPool(m_Device, m_Pool, 0);
        for (VkCommandBuffer buffer : m_Allocated)
            m_Free.push_back(buffer);
    }
    m_Allocated.clear();
    m_Stream.Reset();
    m_Open = VK_NULL_HANDLE;
    m_RenderPass = VK_NULL_HANDLE;
    m_Framebuffer = VK_NULL_HANDLE;
    m_InRenderPass = false;
    m_Boundary = true;
    m_Mode = kVKModeNotBegun;
}

// A pass begun in an open primary buffer takes its contents from secondary command buffers, so
// draws cannot be recorded inline in it. Otherwise the call is streamed, and only then is
// m_InRenderPass set.
void VKCommandBuffer::BeginRenderPass(const VkRenderPassBeginInfo& info)
{
    if (m_Open != VK_NULL_HANDLE && m_Mode == kVKModePrimary)
        vkCmdBeginRenderPass(m_Open, &info, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
    else
    {
        VKCommandStreamWriter writer(m_Stream);
        writer.Command(kVKCmdBeginRenderPass);
        writer.Item(info);
        // `info` holds just a pointer to the clear values, so the values follow as an array of
        // their own.
        writer.Array(info.pClearValues, info.clearValueCount);
        m_InRenderPass = true;
    }
    m_Boundary = false;
    m_RenderPass = info.renderPass;
    m_Framebuffer = info.framebuffer;
}

// The test must come out as it did in the matching BeginRenderPass, or the pass would end in a
// different place from where it began. `handle` is used only by the stream entry.
void VKCommandBuffer::EndRenderPass(uint64_t handle)
{
    if (m_Open != VK_NULL_HANDLE && m_Mode == kVKModePrimary)
        vkCmdEndRenderPass(m_Open);
    else
    {
        VKCommandStreamWriter writer(m_Stream);
        writer.Command(kVKCmdEndRenderPass);
        writer.Item(handle);
        m_InRenderPass = false;
    }
    m_RenderPass = VK_NULL_HANDLE;
    m_Framebuffer = VK_NULL_HANDLE;
}

// The streamed form sets the pattern for the methods below: the command and its fixed arguments,
// with the count among them, then the array. Whatever decodes the stream depends on that order, so
// the two must change together.
void VKCommandBuffer::ImageBarriers(VkPipelineStageFlags source, VkPipelineStageFlags destination, uint32_t count,
                                    const VkImageMemoryBarrier* barriers)
{
    if (RecordsDirectly())
    {
        vkCmdPipelineBarrier(m_Open, source, destination, 0, 0, nullptr, 0, nullptr, count, barriers);
        return;
    }
    VKCommandStreamWriter writer(m_Stream);
    writer.Command(kVKCmdImageBarriers, source, destination, count);
    writer.Array(barriers, count);
}

void VKCommandBuffer::BufferBarriers(VkPipelineStageFlags source, VkPipelineStageFlags destination, uint32_t count,
                                     const VkBufferMemoryBarrier* barriers)
{
    if (RecordsDirectly())
    {
        vkCmdPipelineBarrier(m_Open, source, destination, 0, 0, nullptr, count, barriers, 0, nullptr);
        return;
    }
    VKCommandStreamWriter writer(m_Stream);
    writer.Command(kVKCmdBufferBarriers, source, destination, count);
    writer.Array(barriers, count);
}

void VKCommandBuffer::MemoryBarriers(VkPipelineStageFlags source, VkPipelineStageFlags destination, uint32_t count,
                                     const VkMemoryBarrier* barriers)
{
    if (RecordsDirectly())
    {
        vkCmdPipelineBarrier(m_Open, source, destination, 0, count, barriers, 0, nullptr, 0, nullptr);
        return;
    }
    VKCommandStreamWriter writer(m_Stream);
    writer.Command(kVKCmdMemoryBarriers, source, destination, count);
    writer.Array(barriers, count);
}

// Layouts arrive as uint32_t and become VkImageLayout only for the direct call. Vulkan allows this
// command, like the image clear, copies, blit and resolve below, only outside a render pass.
void VKCommandBuffer::ClearDepthStencilImage(VkImage image, uint32_t layout, const VkClearDepthStencilValue& value,
                                             uint32_t rangeCount, const VkImageSubresourceRange* ranges)
{
    if (RecordsDirectly())
    {
        vkCmdClearDepthStencilImage(m_Open, image, static_cast<VkImageLayout>(layout), &value, rangeCount, ranges);
        return;
    }
    VKCommandStreamWriter writer(m_Stream);
    writer.Command(kVKCmdClearDepthStencilImage, image, layout, value, rangeCount);
    writer.Array(ranges, rangeCount);
}

void VKCommandBuffer::ClearColorImage(VkImage image, uint32_t layout, const VkClearColorValue& value,
                                      uint32_t rangeCount, const VkImageSubresourceRange* ranges)
{
    if (RecordsDirectly())
    {
        vkCmdClearColorImage(m_Open, image, static_cast<VkImageLayout>(layout), &value, rangeCount, ranges);
        return;
    }
    VKCommandStreamWriter writer(m_Stream);
    writer.Command(kVKCmdClearColorImage, image, layout, value, rangeCount);
    writer.Array(ranges, rangeCount);
}

void VKCommandBuffer::CopyBuffer(VkBuffer source, VkBuffer destination, uint32_t count, const VkBufferCopy* regions)
{
    if (RecordsDirectly())
    {
        vkCmdCopyBuffer(m_Open, source, destination, count, regions);
        return;
    }
    VKCommandStreamWriter writer(m_Stream);
    writer.Command(kVKCmdCopyBuffer, source, destination, count);
    writer.Array(regions, count);
}

void VKCommandBuffer::CopyImage(VkImage source, uint32_t sourceLayout, VkImage destination, uint32_t destinationLayout,
                                uint32_t count, const VkImageCopy* regions)
{
    if (RecordsDirectly())
    {
        vkCmdCopyImage(m_Open, source, static_cast<VkImageLayout>(sourceLayout), destination,
                       static_cast<VkImageLayout>(destinationLayout), count, regions);
        return;
    }
    VKCommandStreamWriter writer(m_Stream);
    writer.Command(kVKCmdCopyImage, source, sourceLayout, destination, destinationLayout, count);
    writer.Array(regions, count);
}

void VKCommandBuffer::CopyBufferToImage(VkBuffer source, VkImage destination, uint32_t layout, uint32_t count,
                                        const VkBufferImageCopy* regions)
{
    if (RecordsDirectly())
    {
        vkCmdCopyBufferToImage(m_Open, source, destination, static_cast<VkImageLayout>(layout), count, regions);
        return;
    }
    VKCommandStreamWriter writer(m_Stream);
    writer.Command(kVKCmdCopyBufferToImage, source, destination, layout, count);
    writer.Array(regions, count);
}

void VKCommandBuffer::CopyImageToBuffer(VkImage source, uint32_t layout, VkBuffer destination, uint32_t count,
                                        const VkBufferImageCopy* regions)
{
    if (RecordsDirectly())
    {
        vkCmdCopyImageToBuffer(m_Open, source, static_cast<VkImageLayout>(layout), destination, count, regions);
        return;
    }
    VKCommandStreamWriter writer(m_Stream);
    writer.Command(kVKCmdCopyImageToBuffer, source, layout, destination, count);
    writer.Array(regions, count);
}

void VKCommandBuffer::BlitImage(VkImage source, uint32_t sourceLayout, VkImage destination, uint32_t destinationLayout,
                                uint32_t count, const VkImageBlit* regions, uint32_t filter)
{
    if (RecordsDirectly())
    {
        vkCmdBlitImage(m_Open, source, static_cast<VkImageLayout>(sourceLayout), destination,
                       static_cast<VkImageLayout>(destinationLayout), count, regions, static_cast<VkFilter>(filter));
        return;
    }
    VKCommandStreamWriter writer(m_Stream);
    writer.Command(kVKCmdBlitImage, source, sourceLayout, destination, destinationLayout, count);
    writer.Array(regions, count);
    // The filter follows the regions instead of standing with the other arguments, so it has to be
    // read after the array.
    writer.Item(filter);
}

void VKCommandBuffer::ResolveImage(VkImage source, uint32_t sourceLayout, VkImage destination,
                                   uint32_t destinationLayout, uint32_t count, const VkImageResolve* regions)
{
    if (RecordsDirectly())
    {
        vkCmdResolveImage(m_Open, source, static_cast<VkImageLayout>(sourceLayout), destination,
                          static_cast<VkImageLayout>(destinationLayout), count, regions);
        return;
    }
    VKCommandStreamWriter writer(m_Stream);
    writer.Command(kVKCmdResolveImage, source, sourceLayout, destination, destinationLayout, count);
    writer.Array(regions, count);
}

// Call this before recording the command that makes the access, since the barrier must precede it.
// `state` covers the whole buffer, not a range. For example, a first vertex read only sets the
// state, a compute read is then merged into it, and a transfer write issues one barrier from both
// stages to transfer and becomes the new state.
void TrackBufferAccess(VKCommandBuffer& commands, VkBuffer buffer, VKBufferAccess& state, VkPipelineStageFlags stage,
                       VkAccessFlags access)
{
    const bool lastWrote = (state.access & kVKWriteAccessMask) != 0;
    const bool lastRead = (state.access & kVKReadAccessMask) != 0;
    // Reads after reads are gathered, so that the barrier of the next write waits for all of them.
    // Overwriting the state here would lose the earlier readers.
    if (!lastWrote && lastRead && (access & kVKWriteAccessMask) == 0)
    {
        state.stage |= stage;
        state.access |= access;
        return;
    }
    // A state with neither read nor write bits means no known earlier access, so there is nothing
    // to wait for.
    if (lastWrote || lastRead)
    {
        VkBufferMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        barrier.srcAccessMask = state.access;
        barrier.dstAccessMask = access;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = buffer;
        barrier.offset = 0;
        barrier.size = VK_WHOLE_SIZE;
        commands.BufferBarriers(state.stage, stage, 1, &barrier);
    }
    state.stage = stage;
    state.access = access;
}
