/*
 * Feeds the Vulkan graphics queue with work that arrives as small commands. In direct mode a
 * writer does its work on the spot; otherwise it writes an identifier and payload into a stream
 * that CommandLoop reads back in the same order, on the submission thread or inside Sync. Running
 * commands gradually fills shared state: the current command buffer, pending barriers, collected
 * secondaries, a pending render pass and the submit list. Submit turns what has been gathered into
 * one queue submission, which waits on the last acquire semaphore. A frame therefore needs its
 * acquired image and its command buffer set before the replay and the submission that use them.
 */
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandStream.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"

using namespace vkapi;

namespace
{
constexpr uint32_t kStreamSize = 64 * 1024;
constexpr const char* kThreadName = "Vulkan Submission Thread";
// Recorded commands carry no length that the replay could use to step over an unknown one, so a
// higher identifier stops the stream. A new command with a higher number needs this limit raised
// as well as its own case in ReplayList.
constexpr uint32_t kLastRecordedCommand = kVKCmdMemoryBarriers;
// The debug-marker begin record, skipped in the player.
struct VKDebugMarkerRecord
{
    // Only the size counts: reading the record moves the stream reader on by 28 bytes, and a byte
    // array adds no alignment of its own.
    uint8_t bytes[28];
};
} // namespace

void VKAsyncObject::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call dropped the last
    // reference. The release half publishes this thread's writes to the object, and the acquire
    // half lets the deleting thread see those of the others.
    if (m_Count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ORVEX_DELETE(this, kMemGfxDevice);
}

VKTaskExecutor::VKTaskExecutor(GfxDeviceVK* device, VKContext* context, int32_t mode)
    : m_Device(device),
      m_Context(context),
      m_Mode(mode),
      m_SubmitList(kMemGfxDevice),
      m_Secondaries(kMemGfxDevice),
      m_BarrierGroups(kMemGfxDevice)
{
    // Mode 1 has no reader waiting beside the writer, so its stream grows
    // instead of waiting for room; the drain rewinds it.
    if (mode == kVKExecutorThreaded)
        m_Stream.Create(CrossThreadStreamBuffer::kModeRing, kStreamSize, kMemUtility);
    else if (mode == kVKExecutorStream)
        m_Stream.Create(CrossThreadStreamBuffer::kModeGrowing, kStreamSize, kMemUtility);
    // The thread is only prepared here; it runs from Start on. Direct mode gets neither stream nor
    // thread.
    if (mode == kVKExecutorThreaded)
    {
        m_Thread.SetName(kThreadName);
        m_Done = ORVEX_NEW(Semaphore, kMemGfxDevice, 0);
    }
    // Made in every mode, because direct mode presents too. Submit signals it and the present
    // waits on it, so the queue finishes the frame before the image is shown.
    VkSemaphoreCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore own = VK_NULL_HANDLE;
    ORVEX_VK_CHECK(vkCreateSemaphore(context->device, &info, nullptr, &own));
    m_OwnSemaphore = own;
}

VKTaskExecutor::~VKTaskExecutor()
{
    // The thread goes first, since it reads the stream and signals m_Done, which are freed next. A
    // mode 1 stream is destroyed without running what it still holds.
    if (m_Mode == kVKExecutorThreaded)
    {
        if (m_Thread.IsRunning())
            Stop();
        ORVEX_DELETE(m_Done, kMemGfxDevice);
    }
    if (m_Mode != kVKExecutorDirect)
        m_Stream.Destroy();
    // Vulkan requires that no submitted work still uses the semaphore at this point, so the queue
    // must be done with it before the executor is destroyed.
    if (m_OwnSemaphore != VK_NULL_HANDLE)
        vkDestroySemaphore(m_Context->device, m_OwnSemaphore, nullptr);
}

const char* VKTaskExecutor::GetThreadName() const
{
    return m_Thread.GetName();
}

void VKTaskExecutor::Start()
{
    // A second call while the thread runs does nothing, and the other modes ignore it.
    if (m_Mode == kVKExecutorThreaded && !m_Thread.IsRunning())
        m_Thread.Run(&VKTaskExecutor::ThreadEntry, this);
}

void VKTaskExecutor::SetPresentFunction(PresentFunction present, void* userData)
{
    // Both fields are set directly, not through the stream, while DoSubmitAndPresent reads them on
    // the thread that runs commands. In mode 2 call this with the submission side drained, or a
    // present may pair the new function with the old user data.
    m_Present = present;
    m_PresentUserData = userData;
}

void* VKTaskExecutor::ThreadEntry(void* userData)
{
    static_cast<VKTaskExecutor*>(userData)->CommandLoop();
    return nullptr;
}

// --- Writers ----------------------------------------------------------

void VKTaskExecutor::WaitForHandle(Semaphore* handle)
{
    if (m_Mode == kVKExecutorDirect)
    {
        handle->WaitForSignal();
        return;
    }
    // The streamed writers share this pattern: identifier, payload, Publish. The order and types
    // of the payload must match the reads of the same case in CommandLoop, as nothing in the
    // stream describes them.
    WriteCommand(kVKExecWaitForHandle);
    Write(handle);
    Publish();
}

void VKTaskExecutor::SetAcquiredImage(uint32_t imageIndex, VkSemaphore semaphore)
{
    if (m_Mode == kVKExecutorDirect)
    {
        // The index is kept signed so that -1 can mean that no image has been acquired yet.
        m_ImageIndex = static_cast<int32_t>(imageIndex);
        m_AcquireSemaphore = semaphore;
        return;
    }
    WriteCommand(kVKExecSetAcquiredImage);
    Write(imageIndex);
    Write(semaphore);
    Publish();
}

void VKTaskExecutor::SetCommandBuffer(VKCommandBuffer* commands)
{
    if (m_Mode == kVKExecutorDirect)
    {
        m_CommandBuffer = commands;
        return;
    }
    // In the streamed modes the current buffer changes only when this command is reached, so
    // commands written earlier still use the previous one.
    WriteCommand(kVKExecSetCommandBuffer);
    Write(commands);
    Publish();
}

void VKTaskExecutor::ClearCommandBuffer()
{
    if (m_Mode == kVKExecutorDirect)
    {
        m_CommandBuffer = nullptr;
        return;
    }
    WriteCommand(kVKExecClearCommandBuffer);
    Publish();
}

void VKTaskExecutor::SubmitCommands(VkFence fence)
{
    if (m_Mode == kVKExecutorDirect)
    {
        DoSubmitCommands(fence);
        return;
    }
    WriteCommand(kVKExecSubmitCommands);
    Write(fence);
    Publish();
}

void VKTaskExecutor::ExecuteRecorded(VKCommandBuffer* const* lists, uint32_t count)
{
    if (m_Mode == kVKExecutorDirect)
    {
        ReplayRecorded(lists, count);
        return;
    }
    WriteCommand(kVKExecExecuteRecorded);
    Write(count);
    // The pointers themselves travel in the stream after the count, for example 3 lists as 24
    // bytes with 8-byte pointers. The caller's array is not needed afterwards, unlike the buffers
    // it points to.
    m_Stream.WriteData(lists, static_cast<uint32_t>(sizeof(VKCommandBuffer*) * count), alignof(VKCommandBuffer*));
    Publish();
}

void VKTaskExecutor::ReleaseLater(VKAsyncObject* object)
{
    if (m_Mode == kVKExecutorDirect)
    {
        object->Release();
        return;
    }
    WriteCommand(kVKExecReleaseLater);
    Write(object);
    Publish();
}

void VKTaskExecutor::SubmitAndPresent(void* swapChain, uint32_t imageIndex, VkFence fence)
{
    if (m_Mode == kVKExecutorDirect)
    {
        DoSubmitAndPresent(imageIndex, fence);
        return;
    }
    WriteCommand(kVKExecSubmitAndPresent);
    Write(swapChain);
    Write(imageIndex);
    Write(fence);
    Publish();
}

void VKTaskExecutor::ReturnCpuSemaphore(VKCpuSemaphore* record)
{
    if (m_Mode == kVKExecutorDirect)
    {
        // Without a device the record is simply not handed back, here as in the streamed case.
        if (m_Device != nullptr)
            m_Device->ReleaseCpuSemaphoreLater(record);
        return;
    }
    WriteCommand(kVKExecReturnCpuSemaphore);
    Write(record);
    Publish();
}

void VKTaskExecutor::Sync()
{
    if (m_Mode == kVKExecutorThreaded)
    {
        // A fresh semaphore per sync: a signal left over from an earlier
        // one never ends this wait early.
        ORVEX_DELETE(m_Done, kMemGfxDevice);
        m_Done = ORVEX_NEW(Semaphore, kMemGfxDevice, 0);
        // Written after m_Done is replaced, because the submission thread loads that pointer when
        // it reaches the command. As the field is shared, only one thread at a time may call Sync.
        WriteCommand(kVKExecSync);
        Publish();
        m_Done->WaitForSignal();
    }
    else if (m_Mode == kVKExecutorStream)
    {
        WriteCommand(kVKExecSync);
        Publish();
        // The caller becomes the reader and runs everything up to the sync command just written,
        // which ends the loop.
        CommandLoop();
    }
}

void VKTaskExecutor::Stop()
{
    if (m_Mode == kVKExecutorThreaded)
    {
        // With no thread to read it, a stop command would stay in the stream and end the next
        // thread started on it.
        if (!m_Thread.IsRunning())
            return;
        // The command queues behind all earlier ones, so they still run before the thread leaves
        // its loop.
        WriteCommand(kVKExecStop);
        Publish();
        m_Thread.Stop(false);
    }
    else if (m_Mode == kVKExecutorStream)
        Sync();
}

// --- Reader -----------------------------------------------------------

void VKTaskExecutor::CommandLoop()
{
    // The loop has no test for an empty stream: in mode 1 it relies on the sync command that Sync
    // writes before draining. Payloads are copied into locals before the release, because the
    // writer may overwrite the space afterwards.
    for (;;)
    {
        const uint32_t id = Read<uint32_t>();
        switch (id)
        {
        case kVKExecWaitForHandle:
        {
            Semaphore* handle = Read<Semaphore*>();
            m_Stream.ReleaseReadData();
            if (handle != nullptr)
                handle->WaitForSignal();
            break;
        }
        case kVKExecSetAcquiredImage:
        {
            const uint32_t index = Read<uint32_t>();
            const VkSemaphore semaphore = Read<VkSemaphore>();
            m_Stream.ReleaseReadData();
            m_ImageIndex = static_cast<int32_t>(index);
            m_AcquireSemaphore = semaphore;
            break;
        }
        case kVKExecSetCommandBuffer:
            m_CommandBuffer = Read<VKCommandBuffer*>();
            m_Stream.ReleaseReadData();
            break;
        case kVKExecClearCommandBuffer:
            m_Stream.ReleaseReadData();
            m_CommandBuffer = nullptr;
            break;
        case kVKExecSubmitCommands:
        {
            const VkFence fence = Read<VkFence>();
            m_Stream.ReleaseReadData();
            DoSubmitCommands(fence);
            break;
        }
        case kVKExecExecuteRecorded:
        {
            const uint32_t count = Read<uint32_t>();
            const void* lists = m_Stream.GetReadDataPointer(static_cast<uint32_t>(sizeof(VKCommandBuffer*) * count),
                                                            alignof(VKCommandBuffer*));
            if (lists != nullptr)
                ReplayRecorded(static_cast<VKCommandBuffer* const*>(lists), count);
            // Released only now because lists points into the stream; an earlier release would let
            // the writer overwrite the pointers during the replay.
            m_Stream.ReleaseReadData();
            break;
        }
        case kVKExecReleaseLater:
        {
            VKAsyncObject* object = Read<VKAsyncObject*>();
            m_Stream.ReleaseReadData();
            if (object != nullptr)
                object->Release();
            break;
        }
        case kVKExecSubmitAndPresent:
        {
            // Read only to move past it and reach the index; the present hook gets its target
            // through its own user data.
            Read<void*>();
            const uint32_t index = Read<uint32_t>();
            const VkFence fence = Read<VkFence>();
            m_Stream.ReleaseReadData();
            DoSubmitAndPresent(index, fence);
            break;
        }
        case kVKExecSkipTwoWords:
            Read<uint32_t>();
            Read<uint32_t>();
            m_Stream.ReleaseReadData();
            break;
        case kVKExecReturnCpuSemaphore:
        {
            VKCpuSemaphore* record = Read<VKCpuSemaphore*>();
            m_Stream.ReleaseReadData();
            if (m_Device != nullptr && record != nullptr)
                m_Device->ReleaseCpuSemaphoreLater(record);
            break;
        }
        case kVKExecSync:
            // Released before the signal, so once Sync returns the published read position already
            // covers the sync command.
            m_Stream.ReleaseReadData();
            if (m_Mode == kVKExecutorStream)
            {
                // Everything written is consumed: start the stream over.
                m_Stream.SetStreamPosition(0);
                return;
            }
            m_Done->Signal();
            break;
        case kVKExecStop: m_Stream.ReleaseReadData(); return;
        // Only the identifier is consumed here. A new command with a payload needs its own case,
        // or its payload would be read as the next identifier.
        default: m_Stream.ReleaseReadData(); break;
        }
    }
}

// --- Submission -------------------------------------------------------

void VKTaskExecutor::DoSubmitCommands(VkFence fence)
{
    // Submit ends the current command buffer into the submit list.
    Submit(fence, VK_NULL_HANDLE);
}

void VKTaskExecutor::DoSubmitAndPresent(uint32_t imageIndex, VkFence fence)
{
    // Without a present (no swap chain) nothing would wait on the own
    // semaphore, and signalling it again next frame would not be valid.
    if (m_Present == nullptr)
    {
        Submit(fence, VK_NULL_HANDLE);
        return;
    }
    // Each signal of the own semaphore is paired with one wait by the present that follows, which
    // is what a binary semaphore needs before it can be signalled again.
    Submit(fence, m_OwnSemaphore);
    m_Present(m_PresentUserData, m_OwnSemaphore, imageIndex);
}

VkCommandBuffer VKTaskExecutor::BegunCommandBuffer()
{
    // Begins the current buffer on first use and returns the same open one on later calls. Null
    // means there is no current buffer, and callers must check for it before recording.
    if (m_CommandBuffer == nullptr)
        return VK_NULL_HANDLE;
    if (!m_CommandBuffer->HasOpenBuffer())
        m_CommandBuffer->Begin(kVKModePrimary, VK_NULL_HANDLE, VK_NULL_HANDLE);
    return m_CommandBuffer->GetOpenBuffer();
}

void VKTaskExecutor::FlushPendingBarriers(VkCommandBuffer commands)
{
    if (commands != VK_NULL_HANDLE)
    {
        // Each group keeps its own call, so its stage masks apply to its own barriers only. The
        // groups hold the pointers returned by the stream reader, not copies of the barriers, so
        // the memory behind them must still be intact here.
        for (const BarrierGroup& group : m_BarrierGroups)
            vkCmdPipelineBarrier(commands, group.source, group.destination, 0, group.memoryCount, group.memories,
                                 group.bufferCount, group.buffers, group.imageCount, group.images);
    }
    // The groups are dropped even when there was no buffer to record them into.
    m_BarrierGroups.clear();
}

int32_t VKTaskExecutor::Submit(VkFence fence, VkSemaphore signal)
{
    // Barriers recorded after the last flushing command have not reached a buffer yet. This opens
    // one if needed so they are part of this submission, and records them ahead of any secondaries
    // left.
    if (!m_BarrierGroups.empty() || !m_Secondaries.empty())
    {
        VkCommandBuffer commands = BegunCommandBuffer();
        FlushPendingBarriers(commands);
        if (commands != VK_NULL_HANDLE && !m_Secondaries.empty())
            vkCmdExecuteCommands(commands, static_cast<uint32_t>(m_Secondaries.size()), m_Secondaries.data());
        m_Secondaries.clear();
    }
    // The current buffer joins the list last. If a replay has already appended primaries A and B,
    // the queue receives A, B and then this one.
    if (m_CommandBuffer != nullptr && m_CommandBuffer->HasOpenBuffer())
    {
        VkCommandBuffer ended = m_CommandBuffer->End();
        if (ended != VK_NULL_HANDLE)
            m_SubmitList.push_back(ended);
    }
    // Only colour output waits for the acquired image; earlier stages such as vertex work may
    // start before it is available.
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    if (m_AcquireSemaphore != VK_NULL_HANDLE)
    {
        info.waitSemaphoreCount = 1;
        info.pWaitSemaphores = &m_AcquireSemaphore;
        info.pWaitDstStageMask = &waitStage;
    }
    // An empty list still makes a valid submission, so the fence and the semaphores are processed
    // even when nothing was recorded.
    info.commandBufferCount = static_cast<uint32_t>(m_SubmitList.size());
    info.pCommandBuffers = m_SubmitList.data();
    if (signal != VK_NULL_HANDLE)
    {
        info.signalSemaphoreCount = 1;
        info.pSignalSemaphores = &signal;
    }
    // Vulkan wants a fence that is unsignalled and not in use by another submission; a null fence
    // is allowed and signals nothing.
    const VkResult result = vkQueueSubmit(m_Context->graphicsQueue, 1, &info, fence);
    ORVEX_VK_CHECK(result);
    // One acquire allows one wait, so only the first submission after it waits and later ones in
    // the frame do not. It is cleared after the submit call because info points at this field.
    m_AcquireSemaphore = VK_NULL_HANDLE;
    m_SubmitList.clear();
    return static_cast<int32_t>(result);
}

// --- Replay -----------------------------------------------------------

void VKTaskExecutor::ReplayRecorded(VKCommandBuffer* const* lists, uint32_t count)
{
    if (count == 0)
        return;
    // The kind of the first list decides for the whole batch, so primary and other buffers must
    // not be mixed in one call.
    if (lists[0]->GetKind() == 0)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            VKCommandStreamReader reader(lists[i]->GetStreamData(), lists[i]->GetStreamSize());
            // Reading the identifier consumes it, and the handle follows. The first command of
            // another kind ends this list, and nothing is recorded into the current buffer on this
            // path.
            while (!reader.AtEnd() && reader.Command() == kVKCmdExecuteSecondary)
            {
                const VkCommandBuffer ended = reader.Item<VkCommandBuffer>();
                if (ended != VK_NULL_HANDLE)
                    m_SubmitList.push_back(ended);
            }
        }
        return;
    }
    BegunCommandBuffer();
    for (uint32_t i = 0; i < count; ++i)
        ReplayList(*lists[i]);
}

void VKTaskExecutor::ReplayList(const VKCommandBuffer& list)
{
    // Pending barriers, the pending pass and its secondaries are members, so they outlive one
    // stream: list 1 may begin a pass, list 2 add its secondaries and list 3 end it. Each case
    // must read its whole payload, or the next identifier is taken from the wrong place.
    VkCommandBuffer commands = BegunCommandBuffer();
    if (commands == VK_NULL_HANDLE)
        return;
    VKCommandStreamReader reader(list.GetStreamData(), list.GetStreamSize());
    while (!reader.AtEnd())
    {
        const uint32_t id = reader.Command();
        if (id > kLastRecordedCommand)
            return;
        switch (id)
        {
        case kVKCmdExecuteSecondary:
        {
            const VkCommandBuffer secondary = reader.Item<VkCommandBuffer>();
            // A pending pass has not begun in the Vulkan buffer yet, so barriers flushed here land
            // before it even if they were recorded between its begin and its end.
            FlushPendingBarriers(commands);
            if (secondary == VK_NULL_HANDLE)
                break;
            if (m_PendingPass != nullptr)
                m_Secondaries.push_back(secondary);
            else
                vkCmdExecuteCommands(commands, 1, &secondary);
            break;
        }
        case kVKCmdBeginRenderPass:
        {
            const VkRenderPassBeginInfo* info = reader.Array<VkRenderPassBeginInfo>(1);
            // The clear values follow the begin record in the stream. They are kept separately and
            // replace the record's own pClearValues when the pass really begins.
            m_PendingClears = reader.Array<VkClearValue>(info->clearValueCount);
            FlushPendingBarriers(commands);
            m_PendingPass = info;
            break;
        }
        case kVKCmdEndRenderPass:
        {
            // The handle is stored as 64 bits. Null keeps the render pass of the begin record;
            // another one must be compatible, by Vulkan's rules, with the framebuffer and with the
            // pass the secondaries were recorded for.
            const VkRenderPass final = reinterpret_cast<VkRenderPass>(reader.Item<uint64_t>());
            FlushPendingBarriers(commands);
            // Ending a pass that never began is not valid Vulkan: without a
            // pending begin (from this batch or an earlier one) nothing ends.
            const bool begun = m_PendingPass != nullptr;
            if (begun)
            {
                // A copy is changed, so the recorded stream stays as it was.
                VkRenderPassBeginInfo info = *m_PendingPass;
                info.pClearValues = m_PendingClears;
                if (final != VK_NULL_HANDLE)
                    info.renderPass = final;
                // With these contents Vulkan accepts only vkCmdExecuteCommands inside the subpass,
                // which is why the secondaries are collected until now rather than recorded as
                // they come.
                vkCmdBeginRenderPass(commands, &info, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
                m_PendingPass = nullptr;
                m_PendingClears = nullptr;
            }
            if (!m_Secondaries.empty())
            {
                vkCmdExecuteCommands(commands, static_cast<uint32_t>(m_Secondaries.size()), m_Secondaries.data());
                m_Secondaries.clear();
            }
            if (begun)
                vkCmdEndRenderPass(commands);
            break;
        }
        case kVKCmdImageBarriers:
        case kVKCmdBufferBarriers:
        case kVKCmdMemoryBarriers:
        {
            // Zeroing leaves the two other kinds with a count of 0 and no array, so one flush call
            // serves all three. Two image barriers, for example, give imageCount 2 and bufferCount
            // and memoryCount 0.
            BarrierGroup group = {};
            group.source = reader.Item<uint32_t>();
            group.destination = reader.Item<uint32_t>();
            const uint32_t barrierCount = reader.Item<uint32_t>();
            if (id == kVKCmdImageBarriers)
            {
                group.imageCount = barrierCount;
                group.images = reader.Array<VkImageMemoryBarrier>(barrierCount);
            }
            else if (id == kVKCmdMemoryBarriers)
            {
                group.memoryCount = barrierCount;
                group.memories = reader.Array<VkMemoryBarrier>(barrierCount);
            }
            else
            {
                group.bufferCount = barrierCount;
                group.buffers = reader.Array<VkBufferMemoryBarrier>(barrierCount);
            }
            m_BarrierGroups.push_back(group);
            break;
        }
        case kVKCmdClearDepthStencilImage:
        {
            const VkImage image = reader.Item<VkImage>();
            const uint32_t layout = reader.Item<uint32_t>();
            const VkClearDepthStencilValue value = reader.Item<VkClearDepthStencilValue>();
            const uint32_t rangeCount = reader.Item<uint32_t>();
            const VkImageSubresourceRange* ranges = reader.Array<VkImageSubresourceRange>(rangeCount);
            // Clears and copies are not allowed inside a render pass. One met while a pass is
            // pending is recorded ahead of it, since the pass begins only at its end command.
            FlushPendingBarriers(commands);
            vkCmdClearDepthStencilImage(commands, image, static_cast<VkImageLayout>(layout), &value, rangeCount,
                                        ranges);
            break;
        }
        case kVKCmdClearColorImage:
        {
            const VkImage image = reader.Item<VkImage>();
            const uint32_t layout = reader.Item<uint32_t>();
            const VkClearColorValue value = reader.Item<VkClearColorValue>();
            const uint32_t rangeCount = reader.Item<uint32_t>();
            const VkImageSubresourceRange* ranges = reader.Array<VkImageSubresourceRange>(rangeCount);
            // The layout given to the clear must be the one the image is in at that moment, so a
            // transition still pending has to be recorded first.
            FlushPendingBarriers(commands);
            vkCmdClearColorImage(commands, image, static_cast<VkImageLayout>(layout), &value, rangeCount, ranges);
            break;
        }
        case kVKCmdCopyBuffer:
        {
            const VkBuffer source = reader.Item<VkBuffer>();
            const VkBuffer destination = reader.Item<VkBuffer>();
            const uint32_t regionCount = reader.Item<uint32_t>();
            const VkBufferCopy* regions = reader.Array<VkBufferCopy>(regionCount);
            // A pending barrier may guard the source or the destination, so it must precede the
            // copy in the buffer.
            FlushPendingBarriers(commands);
            vkCmdCopyBuffer(commands, source, destination, regionCount, regions);
            break;
        }
        case kVKCmdCopyImage:
        case kVKCmdResolveImage:
        case kVKCmdBlitImage:
        {
            const VkImage source = reader.Item<VkImage>();
            const uint32_t sourceLayout = reader.Item<uint32_t>();
            const VkImage destination = reader.Item<VkImage>();
            const uint32_t destinationLayout = reader.Item<uint32_t>();
            const uint32_t regionCount = reader.Item<uint32_t>();
            FlushPendingBarriers(commands);
            const VkImageLayout from = static_cast<VkImageLayout>(sourceLayout);
            const VkImageLayout to = static_cast<VkImageLayout>(destinationLayout);
            // The three commands share the payload up to the region count; the region type depends
            // on the identifier, and only a blit has a filter after the regions.
            if (id == kVKCmdCopyImage)
                vkCmdCopyImage(commands, source, from, destination, to, regionCount,
                               reader.Array<VkImageCopy>(regionCount));
            else if (id == kVKCmdResolveImage)
                vkCmdResolveImage(commands, source, from, destination, to, regionCount,
                                  reader.Array<VkImageResolve>(regionCount));
            else
            {
                // Regions and filter are read in separate statements because C++ does not fix the
                // order in which call arguments are evaluated, and the filter lies behind the
                // regions.
                const VkImageBlit* regions = reader.Array<VkImageBlit>(regionCount);
                const uint32_t filter = reader.Item<uint32_t>();
                vkCmdBlitImage(commands, source, from, destination, to, regionCount, regions,
                               static_cast<VkFilter>(filter));
            }
            break;
        }
        case kVKCmdCopyBufferToImage:
        {
            const VkBuffer source = reader.Item<VkBuffer>();
            const VkImage destination = reader.Item<VkImage>();
            const uint32_t layout = reader.Item<uint32_t>();
            const uint32_t regionCount = reader.Item<uint32_t>();
            const VkBufferImageCopy* regions = reader.Array<VkBufferImageCopy>(regionCount);
            FlushPendingBarriers(commands);
            vkCmdCopyBufferToImage(commands, source, destination, static_cast<VkImageLayout>(layout), regionCount,
                                   regions);
            break;
        }
        case kVKCmdCopyImageToBuffer:
        {
            const VkImage source = reader.Item<VkImage>();
            // The layout belongs to the image and follows it directly, so here it comes before the
            // buffer, whereas the opposite copy has it after both handles.
            const uint32_t layout = reader.Item<uint32_t>();
            const VkBuffer destination = reader.Item<VkBuffer>();
            const uint32_t regionCount = reader.Item<uint32_t>();
            const VkBufferImageCopy* regions = reader.Array<VkBufferImageCopy>(regionCount);
            FlushPendingBarriers(commands);
            vkCmdCopyImageToBuffer(commands, source, static_cast<VkImageLayout>(layout), destination, regionCount,
                                   regions);
            break;
        }
        // The marker is not replayed, but its bytes must still be read to reach the next command.
        case kVKCmdDebugMarkerBegin: reader.Item<VKDebugMarkerRecord>(); break;
        case kVKCmdDebugMarkerEnd: break;
        case kVKCmdWriteTimestamp:
        {
            const uint32_t stage = reader.Item<uint32_t>();
            const VkQueryPool pool = reader.Item<VkQueryPool>();
            const uint32_t query = reader.Item<uint32_t>();
            // As pending barriers stay pending here, the order can shift: a recorded barrier,
            // timestamp and copy end up as timestamp, barrier and copy.
            vkCmdWriteTimestamp(commands, static_cast<VkPipelineStageFlagBits>(stage), pool, query);
            break;
        }
        case kVKCmdCopyQueryResults:
        {
            const VkQueryPool pool = reader.Item<VkQueryPool>();
            const uint32_t queryCount = reader.Item<uint32_t>();
            const VkBuffer destination = reader.Item<VkBuffer>();
            // The stride of 16 holds two 64-bit words per query, the result and its availability:
            // query 3 writes its value at byte 48 and its availability at byte 56. The copy does
            // not wait, so a zero availability marks a result that was not ready.
            vkCmdCopyQueryPoolResults(commands, pool, 0, queryCount, destination, 0, 16,
                                      VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
            // Vulkan requires a reset before a query is used again. It follows the copy in the
            // same buffer, so the values are copied out before they are discarded.
            vkCmdResetQueryPool(commands, pool, 0, queryCount);
            break;
        }
        // An identifier within the limit but without a case is treated as having no payload.
        default: break;
        }
    }
}
