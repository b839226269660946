/*
 * Checks the command stream that a VKCommandBuffer writes beside its Vulkan command buffers.
 * Commands are either recorded directly into an open Vulkan buffer or appended to the stream as an
 * identifier followed by aligned items, and the tests tell the two apart by reading the stream
 * back. Reading works only if items are taken in the order and with the types they were written.
 * The streams are examined here, not executed.
 */
#include <gtest/gtest.h>

#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandStream.h"
#include "VulkanTestBuffers.h"
#include "VulkanTestSupport.h"

namespace
{
// Returns the identifiers in stream order. The walk has to consume each command's items exactly,
// because the next identifier is found only by reading past them; one item too few and payload
// would be taken for a command.
std::vector<uint32_t> StreamCommands(const VKCommandBuffer& commands)
{
    // Walks only the commands these tests write.
    std::vector<uint32_t> ids;
    VKCommandStreamReader reader(commands.GetStreamData(), commands.GetStreamSize());
    while (!reader.AtEnd())
    {
        const VKStreamCommand id = reader.Command();
        ids.push_back(id);
        switch (id)
        {
        case kVKCmdExecuteSecondary: reader.Item<VkCommandBuffer>(); break;
        case kVKCmdBufferBarriers:
        {
            // The two stage masks, source then destination, come before the barrier count.
            reader.Item<uint32_t>();
            reader.Item<uint32_t>();
            const uint32_t count = reader.Item<uint32_t>();
            reader.Array<VkBufferMemoryBarrier>(count);
            break;
        }
        case kVKCmdCopyBuffer:
        {
            reader.Item<VkBuffer>();
            reader.Item<VkBuffer>();
            const uint32_t count = reader.Item<uint32_t>();
            reader.Array<VkBufferCopy>(count);
            break;
        }
        case kVKCmdBeginRenderPass:
        {
            // The number of clear values that follow is taken from the copied structure itself;
            // its pClearValues pointer is not followed.
            const VkRenderPassBeginInfo info = reader.Item<VkRenderPassBeginInfo>();
            reader.Array<VkClearValue>(info.clearValueCount);
            break;
        }
        case kVKCmdEndRenderPass: reader.Item<uint64_t>(); break;
        // The size of an unknown command's items is not known, so the walk cannot continue and
        // returns what it has.
        default: ADD_FAILURE() << "unexpected command " << id; return ids;
        }
    }
    return ids;
}

using VulkanCommandBufferTest = VulkanContextTest;
} // namespace

TEST(VulkanCommandStream, ItemsAlignToThemselvesAfterTheIdentifier)
{
    GrowableBuffer buffer(kMemGfxDevice, 64, 64);
    VKCommandStreamWriter writer(buffer);
    writer.Command(kVKCmdEndRenderPass); // at 0: the handle needs four bytes of padding
    writer.Item(uint64_t(0x1122334455667788ull));
    writer.Item(uint32_t(7));             // at 16
    writer.Command(kVKCmdEndRenderPass); // at 20, an odd multiple of 4: no padding
    writer.Item(uint64_t(42));
    // The second command takes bytes 20 to 24, so 42 already lies on a multiple of 8 and ends at
    // 32. Padding each command to 8 bytes would give a larger total.
    EXPECT_EQ(buffer.GetWritePosition(), 32u);
    uint64_t first = 0;
    std::memcpy(&first, buffer.GetData() + 8, 8);
    EXPECT_EQ(first, 0x1122334455667788ull);
    uint32_t id = 99;
    std::memcpy(&id, buffer.GetData() + 20, 4);
    EXPECT_EQ(id, static_cast<uint32_t>(kVKCmdEndRenderPass));

    // The reader must skip the same padding as the writer added. It works this out from position
    // and type, so the reads repeat the order and types of the writes.
    VKCommandStreamReader reader(buffer.GetData(), buffer.GetWritePosition());
    EXPECT_EQ(reader.Command(), kVKCmdEndRenderPass);
    EXPECT_EQ(reader.Item<uint64_t>(), 0x1122334455667788ull);
    EXPECT_EQ(reader.Item<uint32_t>(), 7u);
    EXPECT_EQ(reader.Command(), kVKCmdEndRenderPass);
    EXPECT_EQ(reader.Item<uint64_t>(), 42u);
    EXPECT_TRUE(reader.AtEnd());
    // The records as laid out on this platform.
    EXPECT_EQ(sizeof(VkRenderPassBeginInfo), 64u);
    // Made of seventeen 32-bit fields, this record has a size that is a multiple of 4 but not of
    // 8, so an 8-byte item after it may need padding.
    EXPECT_EQ(sizeof(VkImageCopy), 68u);
    EXPECT_EQ(alignof(VkBufferImageCopy), 8u);
}

TEST_F(VulkanCommandBufferTest, CopiesRecordDirectlyOnlyInModesZeroAndTwo)
{
    TestHostBuffer source(Context().physicalDevice, Context().device, 256);
    TestHostBuffer destination(Context().physicalDevice, Context().device, 256);
    const VkBufferCopy region = {0, 0, 64};

    VKCommandBuffer commands(Context().device, Context().queueFamilyIndex, false);
    EXPECT_EQ(commands.GetMode(), static_cast<uint32_t>(kVKModeNotBegun));
    commands.CopyBuffer(source.buffer, destination.buffer, 1, &region); // nothing open: streamed
    EXPECT_EQ(StreamCommands(commands), (std::vector<uint32_t>{kVKCmdCopyBuffer}));

    commands.Begin(kVKModeOutsideRenderPass, VK_NULL_HANDLE, VK_NULL_HANDLE);
    // Taken after Begin, so that the comparison covers the copy alone.
    const uint32_t before = commands.GetStreamSize();
    commands.CopyBuffer(source.buffer, destination.buffer, 1, &region); // direct
    EXPECT_EQ(commands.GetStreamSize(), before);

    // A render pass begun in mode 2 still goes to the stream.
    VkClearValue clear = {};
    // The render pass and framebuffer handles stay null. That is enough here, since the pass goes
    // to the stream and is only read back.
    VkRenderPassBeginInfo pass = {};
    pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    pass.clearValueCount = 1;
    pass.pClearValues = &clear;
    commands.BeginRenderPass(pass);
    EXPECT_TRUE(commands.IsInRecordedRenderPass());
    EXPECT_FALSE(commands.IsAtBoundary());
    commands.EndRenderPass(5);
    EXPECT_FALSE(commands.IsInRecordedRenderPass());
    // Kept to recognise this Vulkan buffer when it is handed out again after the reset.
    const VkCommandBuffer ended = commands.End();
    EXPECT_TRUE(commands.IsAtBoundary());
    EXPECT_FALSE(commands.HasOpenBuffer());

    commands.Begin(kVKModeInsideRenderPass, VK_NULL_HANDLE, VK_NULL_HANDLE);
    commands.CopyBuffer(source.buffer, destination.buffer, 1, &region); // mode 1: streamed
    commands.End();
    // The copy made in mode 2 is absent because it went straight into the Vulkan buffer. Each End
    // appends one execute command, so the secondary buffer follows the render pass commands that
    // were streamed while it was open.
    EXPECT_EQ(StreamCommands(commands),
              (std::vector<uint32_t>{kVKCmdCopyBuffer, kVKCmdBeginRenderPass, kVKCmdEndRenderPass,
                                     kVKCmdExecuteSecondary, kVKCmdCopyBuffer, kVKCmdExecuteSecondary}));

    // Reset empties the stream and hands the same Vulkan buffers out again.
    commands.Reset();
    EXPECT_EQ(commands.GetStreamSize(), 0u);
    EXPECT_EQ(commands.GetMode(), static_cast<uint32_t>(kVKModeNotBegun));
    EXPECT_TRUE(commands.GetAllocated().empty());
    commands.Begin(kVKModeOutsideRenderPass, VK_NULL_HANDLE, VK_NULL_HANDLE);
    // Has to be read before End, after which no buffer is open.
    const VkCommandBuffer reused = commands.GetOpenBuffer();
    commands.End();
    commands.Begin(kVKModeOutsideRenderPass, VK_NULL_HANDLE, VK_NULL_HANDLE);
    // Two Vulkan buffers were in use before the reset and the order of their return is left open,
    // so either of the two Begin calls may yield the remembered one.
    EXPECT_TRUE(reused == ended || commands.GetOpenBuffer() == ended);
    commands.End();
}

TEST_F(VulkanCommandBufferTest, BufferAccessTrackingEmitsExactlyTheNeededBarriers)
{
    const VkAccessFlags read = VK_ACCESS_UNIFORM_READ_BIT;
    const VkAccessFlags read2 = VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT;
    const VkAccessFlags write = VK_ACCESS_TRANSFER_WRITE_BIT;
    const VkPipelineStageFlags vs = VK_PIPELINE_STAGE_VERTEX_SHADER_BIT;
    const VkPipelineStageFlags tr = VK_PIPELINE_STAGE_TRANSFER_BIT;
    // Each row gives the last access, the new one, whether a barrier is due and the state left
    // behind. Reads accumulate, so a later write waits for all of them; when a write is on either
    // side, a barrier is emitted and the new access replaces the old.
    const struct
    {
        const char* name;
        VKBufferAccess last;
        VkPipelineStageFlags stage;
        VkAccessFlags access;
        bool barrier;
        VKBufferAccess after;
    } cases[] = {
        {"first access", {0, 0}, vs, read, false, {vs, read}},
        {"read after read", {tr, read2}, vs, read, false, {tr | vs, read2 | read}},
        {"write after read", {vs, read}, tr, write, true, {tr, write}},
        {"read after write", {tr, write}, vs, read, true, {vs, read}},
        {"write after write", {tr, write}, tr, write, true, {tr, write}},
    };
    // A made-up handle is enough: the command buffer is never begun, so the barrier goes to the
    // stream and the handle is only copied and compared.
    const VkBuffer buffer = reinterpret_cast<VkBuffer>(uintptr_t(0x1234));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VKCommandBuffer commands(Context().device, Context().queueFamilyIndex, false);
        // A copy, because tracking updates the state in place and the barrier is compared with the
        // old state below.
        VKBufferAccess state = c.last;
        TrackBufferAccess(commands, buffer, state, c.stage, c.access);
        EXPECT_EQ(state.stage, c.after.stage);
        EXPECT_EQ(state.access, c.after.access);
        const std::vector<uint32_t> ids = StreamCommands(commands);
        ASSERT_EQ(ids.size(), c.barrier ? 1u : 0u);
        if (!c.barrier)
            continue;
        // StreamCommands discards the items, so a second reader goes over the single command. The
        // identifier must be read first to reach them.
        VKCommandStreamReader reader(commands.GetStreamData(), commands.GetStreamSize());
        reader.Command();
        EXPECT_EQ(reader.Item<uint32_t>(), c.last.stage);
        EXPECT_EQ(reader.Item<uint32_t>(), c.stage);
        ASSERT_EQ(reader.Item<uint32_t>(), 1u);
        const VkBufferMemoryBarrier barrier = *reader.Array<VkBufferMemoryBarrier>(1);
        EXPECT_EQ(barrier.srcAccessMask, c.last.access);
        EXPECT_EQ(barrier.dstAccessMask, c.access);
        EXPECT_EQ(barrier.buffer, buffer);
        EXPECT_EQ(barrier.size, VK_WHOLE_SIZE);
        // Ignored queue families mean the barrier orders accesses without transferring ownership
        // between queues.
        EXPECT_EQ(barrier.srcQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
    }
}
