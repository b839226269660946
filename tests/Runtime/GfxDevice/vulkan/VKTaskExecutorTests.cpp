/*
 * Checks how recorded command streams turn into Vulkan calls and how submissions, waits and
 * presents are ordered in the executor's three modes. A fixture swaps the function pointers for
 * fakes that append text lines and submission records to one mutex-guarded driver object, reached
 * through a global pointer. Replay tests write commands into a list, execute it on the calling
 * thread and compare the text that comes out. Executor tests queue work, call Sync or Stop, and
 * only then read the records, because in the threaded mode the calls arrive from another thread.
 * The last test looks at the stream's read and write positions while that thread is at work.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandStream.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"

// The executor and the replay over a stand-in driver: the entry points they
// call are replaced by recorders, so the tests see exactly which Vulkan calls
// are made, in which order and on which thread, without a GPU.

namespace
{
using namespace vkapi;

// What one vkQueueSubmit carried, copied out because the caller's arrays need not outlive the
// call. The two counts are complete, but only the first wait and the first signal semaphore are
// kept, or VK_NULL_HANDLE when the count is zero.
struct Submission
{
    uint32_t waits;
    VkSemaphore wait;
    uint32_t signals;
    VkSemaphore signal;
    std::vector<VkCommandBuffer> buffers;
    VkFence fence;
    std::thread::id thread;
};

// The mutex guards calls, submissions and nextHandle, since the fakes may run on the submission
// thread while the test thread reads. duringExecute is not covered by it, so a test sets it before
// queuing the replay and clears it after a Sync.
struct FakeDriver
{
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<Submission> submissions;
    uintptr_t nextHandle = 0x1000;
    // Called inside a recorded vkCmdExecuteCommands (the replay is running).
    void (*duringExecute)() = nullptr;

    // Takes the mutex itself, and std::mutex is not recursive, so it must not be called by code
    // that already holds the lock.
    void Call(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(text);
    }
    // Gives out distinct non-zero values, 0x1010 first and then 0x1020 and so on, which stay clear
    // of the small constants the tests use as handles. The cast needs a target where Vulkan
    // handles are pointers, as they are by default on 64-bit.
    template<class T>
    T NewHandle()
    {
        std::lock_guard<std::mutex> lock(mutex);
        nextHandle += 0x10;
        return reinterpret_cast<T>(nextHandle);
    }
};
// Vulkan entry points are plain functions without a user pointer, so the fakes find the current
// fixture's driver here. It is null between tests.
FakeDriver* s_Driver = nullptr;

// Lower-case hex without a prefix: a handle of 0xA1 becomes "a1", which is the form the expected
// strings use. A 64-bit value needs at most 16 digits, so the buffer is large enough.
std::string Hex(const void* handle)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
    return text;
}

VKAPI_ATTR VkResult VKAPI_CALL FakeCreateSemaphore(VkDevice, const VkSemaphoreCreateInfo*,
                                                   const VkAllocationCallbacks*, VkSemaphore* semaphore)
{
    *semaphore = s_Driver->NewHandle<VkSemaphore>();
    return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL FakeDestroySemaphore(VkDevice, VkSemaphore, const VkAllocationCallbacks*) {}
// Reads only the first VkSubmitInfo and ignores the submit count, so a batch of several infos
// would be recorded as its first one.
VKAPI_ATTR VkResult VKAPI_CALL FakeQueueSubmit(VkQueue, uint32_t, const VkSubmitInfo* info, VkFence fence)
{
    Submission submission;
    submission.waits = info->waitSemaphoreCount;
    submission.wait = info->waitSemaphoreCount != 0 ? info->pWaitSemaphores[0] : VK_NULL_HANDLE;
    submission.signals = info->signalSemaphoreCount;
    submission.signal = info->signalSemaphoreCount != 0 ? info->pSignalSemaphores[0] : VK_NULL_HANDLE;
    submission.buffers.assign(info->pCommandBuffers, info->pCommandBuffers + info->commandBufferCount);
    submission.fence = fence;
    // Lets the present test compare the thread that submitted with the thread that presented.
    submission.thread = std::this_thread::get_id();
    // The record and its "submit" line are added under one lock, so a reader sees both or neither.
    // The line is pushed directly because Call would lock the same mutex a second time.
    std::lock_guard<std::mutex> lock(s_Driver->mutex);
    s_Driver->submissions.push_back(submission);
    s_Driver->calls.push_back("submit");
    return VK_SUCCESS;
}
VKAPI_ATTR VkResult VKAPI_CALL FakeCreateCommandPool(VkDevice, const VkCommandPoolCreateInfo*,
                                                     const VkAllocationCallbacks*, VkCommandPool* pool)
{
    *pool = s_Driver->NewHandle<VkCommandPool>();
    return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL FakeDestroyCommandPool(VkDevice, VkCommandPool, const VkAllocationCallbacks*) {}
VKAPI_ATTR VkResult VKAPI_CALL FakeResetCommandPool(VkDevice, VkCommandPool, VkCommandPoolResetFlags)
{
    return VK_SUCCESS;
}
// Writes a single handle whatever count the allocate info asks for, so it serves callers that
// allocate one buffer at a time.
VKAPI_ATTR VkResult VKAPI_CALL FakeAllocateCommandBuffers(VkDevice, const VkCommandBufferAllocateInfo*,
                                                          VkCommandBuffer* buffers)
{
    *buffers = s_Driver->NewHandle<VkCommandBuffer>();
    return VK_SUCCESS;
}
VKAPI_ATTR VkResult VKAPI_CALL FakeBeginCommandBuffer(VkCommandBuffer buffer, const VkCommandBufferBeginInfo*)
{
    s_Driver->Call("begin " + Hex(buffer));
    return VK_SUCCESS;
}
VKAPI_ATTR VkResult VKAPI_CALL FakeEndCommandBuffer(VkCommandBuffer buffer)
{
    s_Driver->Call("end " + Hex(buffer));
    return VK_SUCCESS;
}
// Builds one line per call, so two barrier groups merged into one call would show up as a single
// line with a higher count. Stage and access masks print in decimal and handles in hex: stages
// 0x400 and 0x80 give "barrier 1024>128". Only the first image and the first memory barrier are
// spelled out, and those parts are left off when their count is zero.
VKAPI_ATTR void VKAPI_CALL FakeCmdPipelineBarrier(VkCommandBuffer, VkPipelineStageFlags source,
                                                  VkPipelineStageFlags destination, VkDependencyFlags,
                                                  uint32_t memoryCount, const VkMemoryBarrier* memories,
                                                  uint32_t bufferCount, const VkBufferMemoryBarrier*,
                                                  uint32_t imageCount, const VkImageMemoryBarrier* images)
{
    s_Driver->Call("barrier " + std::to_string(source) + ">" + std::to_string(destination) + " b" +
                   std::to_string(bufferCount) + " i" + std::to_string(imageCount) +
                   (imageCount != 0 ? " image " + Hex(images[0].image) : std::string()) +
                   (memoryCount != 0
                        ? " m" + std::to_string(memoryCount) + " access " + std::to_string(memories[0].srcAccessMask) +
                              ">" + std::to_string(memories[0].dstAccessMask)
                        : std::string()));
}
VKAPI_ATTR void VKAPI_CALL FakeCmdExecuteCommands(VkCommandBuffer, uint32_t count, const VkCommandBuffer* buffers)
{
    std::string text = "execute";
    for (uint32_t i = 0; i < count; ++i)
        text += " " + Hex(buffers[i]);
    // Call has released the driver's mutex by the time the hook runs, so the hook may take that
    // lock itself.
    s_Driver->Call(text);
    if (s_Driver->duringExecute != nullptr)
        s_Driver->duringExecute();
}
// The clear value shows whether the replay supplied the array: std::to_string prints six decimals,
// so 0.25 reads "0.250000", and a null pointer reads "-1.000000". Contents 1 is
// VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS.
VKAPI_ATTR void VKAPI_CALL FakeCmdBeginRenderPass(VkCommandBuffer, const VkRenderPassBeginInfo* info,
                                                  VkSubpassContents contents)
{
    s_Driver->Call("beginpass " + Hex(info->renderPass) + " clears " + std::to_string(info->clearValueCount) + " " +
                   std::to_string(info->pClearValues != nullptr ? info->pClearValues[0].color.float32[0] : -1.0f) +
                   " contents " + std::to_string(contents));
}
VKAPI_ATTR void VKAPI_CALL FakeCmdEndRenderPass(VkCommandBuffer)
{
    s_Driver->Call("endpass");
}
VKAPI_ATTR void VKAPI_CALL FakeCmdCopyBuffer(VkCommandBuffer, VkBuffer, VkBuffer, uint32_t count, const VkBufferCopy*)
{
    s_Driver->Call("copy " + std::to_string(count));
}
VKAPI_ATTR void VKAPI_CALL FakeCmdWriteTimestamp(VkCommandBuffer, VkPipelineStageFlagBits stage, VkQueryPool,
                                                 uint32_t query)
{
    s_Driver->Call("timestamp " + std::to_string(stage) + " " + std::to_string(query));
}
VKAPI_ATTR void VKAPI_CALL FakeCmdCopyQueryPoolResults(VkCommandBuffer, VkQueryPool, uint32_t first, uint32_t count,
                                                       VkBuffer, VkDeviceSize, VkDeviceSize stride,
                                                       VkQueryResultFlags flags)
{
    s_Driver->Call("queries " + std::to_string(first) + " " + std::to_string(count) + " stride " +
                   std::to_string(stride) + " flags " + std::to_string(flags));
}
VKAPI_ATTR void VKAPI_CALL FakeCmdResetQueryPool(VkCommandBuffer, VkQueryPool, uint32_t first, uint32_t count)
{
    s_Driver->Call("resetqueries " + std::to_string(first) + " " + std::to_string(count));
}

// Installs the recorders and puts the real entry points back afterwards.
class FakeVulkanTest : public ::testing::Test
{
protected:
    // The driver pointer is set before the swap, so no fake can be reached while it is null. The
    // device and queue are made-up values that only the fakes can take, so Vulkan objects must be
    // created after this has run.
    void SetUp() override
    {
        s_Driver = &m_Driver;
        Swap();
        m_Context.device = reinterpret_cast<VkDevice>(uintptr_t(0xD0));
        m_Context.graphicsQueue = reinterpret_cast<VkQueue>(uintptr_t(0xE0));
    }
    // The real entries go back before the driver pointer is cleared. Derived fixtures delete their
    // Vulkan objects first and call this last, so driver calls made by those deletions still land
    // in the fakes.
    void TearDown() override
    {
        Swap();
        s_Driver = nullptr;
    }
    // Installs the recorders the first time, restores the saved entries the second.
    void Swap()
    {
// The entry point and the field of m_Saved share one name, so a single macro argument serves both.
// To replace another entry point, add a fake, a field in Saved and a line below. An entry that the
// code under test calls but that is not listed here keeps its real pointer and would be handed
// made-up handles.
#define ORVEX_SWAP(name, fake)                                                                                      \
    if (!m_Installed)                                                                                               \
    {                                                                                                               \
        m_Saved.name = name;                                                                                        \
        name = &fake;                                                                                               \
    }                                                                                                               \
    else                                                                                                            \
        name = m_Saved.name;
        ORVEX_SWAP(vkCreateSemaphore, FakeCreateSemaphore)
        ORVEX_SWAP(vkDestroySemaphore, FakeDestroySemaphore)
        ORVEX_SWAP(vkQueueSubmit, FakeQueueSubmit)
        ORVEX_SWAP(vkCreateCommandPool, FakeCreateCommandPool)
        ORVEX_SWAP(vkDestroyCommandPool, FakeDestroyCommandPool)
        ORVEX_SWAP(vkResetCommandPool, FakeResetCommandPool)
        ORVEX_SWAP(vkAllocateCommandBuffers, FakeAllocateCommandBuffers)
        ORVEX_SWAP(vkBeginCommandBuffer, FakeBeginCommandBuffer)
        ORVEX_SWAP(vkEndCommandBuffer, FakeEndCommandBuffer)
        ORVEX_SWAP(vkCmdPipelineBarrier, FakeCmdPipelineBarrier)
        ORVEX_SWAP(vkCmdExecuteCommands, FakeCmdExecuteCommands)
        ORVEX_SWAP(vkCmdBeginRenderPass, FakeCmdBeginRenderPass)
        ORVEX_SWAP(vkCmdEndRenderPass, FakeCmdEndRenderPass)
        ORVEX_SWAP(vkCmdCopyBuffer, FakeCmdCopyBuffer)
        ORVEX_SWAP(vkCmdWriteTimestamp, FakeCmdWriteTimestamp)
        ORVEX_SWAP(vkCmdCopyQueryPoolResults, FakeCmdCopyQueryPoolResults)
        ORVEX_SWAP(vkCmdResetQueryPool, FakeCmdResetQueryPool)
#undef ORVEX_SWAP
        m_Installed = !m_Installed;
    }
    // Returns a copy taken under the lock, so the result stays valid while more calls are
    // recorded.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_Driver.mutex);
        return m_Driver.calls;
    }
    std::vector<Submission> Submissions()
    {
        std::lock_guard<std::mutex> lock(m_Driver.mutex);
        return m_Driver.submissions;
    }
    // Drops the text lines only. Submissions and the handle counter carry on, so submission counts
    // cover the whole test.
    void ClearCalls()
    {
        std::lock_guard<std::mutex> lock(m_Driver.mutex);
        m_Driver.calls.clear();
    }

    // Holds the pointers found at the first Swap. Field names must match the entry points exactly
    // because ORVEX_SWAP uses the same token for both.
    struct Saved
    {
        PFN_vkCreateSemaphore vkCreateSemaphore = nullptr;
        PFN_vkDestroySemaphore vkDestroySemaphore = nullptr;
        PFN_vkQueueSubmit vkQueueSubmit = nullptr;
        PFN_vkCreateCommandPool vkCreateCommandPool = nullptr;
        PFN_vkDestroyCommandPool vkDestroyCommandPool = nullptr;
        PFN_vkResetCommandPool vkResetCommandPool = nullptr;
        PFN_vkAllocateCommandBuffers vkAllocateCommandBuffers = nullptr;
        PFN_vkBeginCommandBuffer vkBeginCommandBuffer = nullptr;
        PFN_vkEndCommandBuffer vkEndCommandBuffer = nullptr;
        PFN_vkCmdPipelineBarrier vkCmdPipelineBarrier = nullptr;
        PFN_vkCmdExecuteCommands vkCmdExecuteCommands = nullptr;
        PFN_vkCmdBeginRenderPass vkCmdBeginRenderPass = nullptr;
        PFN_vkCmdEndRenderPass vkCmdEndRenderPass = nullptr;
        PFN_vkCmdCopyBuffer vkCmdCopyBuffer = nullptr;
        PFN_vkCmdWriteTimestamp vkCmdWriteTimestamp = nullptr;
        PFN_vkCmdCopyQueryPoolResults vkCmdCopyQueryPoolResults = nullptr;
        PFN_vkCmdResetQueryPool vkCmdResetQueryPool = nullptr;
    } m_Saved;
    // Decides which way the next Swap goes, so calls must come in pairs. GoogleTest builds a new
    // fixture object for each test, so it starts out false every time.
    bool m_Installed = false;
    FakeDriver m_Driver;
    VKContext m_Context;
};

VkImageMemoryBarrier ImageBarrier(uintptr_t image)
{
    VkImageMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.image = reinterpret_cast<VkImage>(image);
    return barrier;
}

// Turns a constant into a handle that can be recognised in the output. The fakes print or store
// such handles and do not dereference them.
template<class T>
T Handle(uintptr_t value)
{
    return reinterpret_cast<T>(value);
}

// Counts its own destruction. The counter is atomic because the last reference may be dropped on
// the submission thread, and it must outlive the object.
class CountedObject : public VKAsyncObject
{
public:
    explicit CountedObject(std::atomic<int>* destroyed) : m_Destroyed(destroyed) {}
    ~CountedObject() override { m_Destroyed->fetch_add(1); }

private:
    std::atomic<int>* m_Destroyed;
};

// --- Replay -----------------------------------------------------------

class VulkanReplay : public FakeVulkanTest
{
protected:
    // Uses the direct mode, where the work is done inside the call, so these tests read the calls
    // straight after ExecuteRecorded without a Sync. The last constructor argument tells the two
    // buffers apart: true for the primary frame buffer that receives the calls, false for the list
    // that is replayed into it.
    void SetUp() override
    {
        FakeVulkanTest::SetUp();
        m_Executor = ORVEX_NEW(VKTaskExecutor, kMemGfxDevice, nullptr, &m_Context, kVKExecutorDirect);
        m_Frame = ORVEX_NEW(VKCommandBuffer, kMemGfxDevice, m_Context.device, 0, true);
        m_List = ORVEX_NEW(VKCommandBuffer, kMemGfxDevice, m_Context.device, 0, false);
        m_Executor->SetCommandBuffer(m_Frame);
    }
    // The buffers and the executor go while the fakes are still installed; the base class restores
    // the real entry points last.
    void TearDown() override
    {
        ORVEX_DELETE(m_List, kMemGfxDevice);
        ORVEX_DELETE(m_Frame, kMemGfxDevice);
        ORVEX_DELETE(m_Executor, kMemGfxDevice);
        FakeVulkanTest::TearDown();
    }
    // The calls of one replay of m_List, the begin of the frame buffer left out.
    std::vector<std::string> Replay()
    {
        ClearCalls();
        m_Executor->ExecuteRecorded(&m_List, 1);
        std::vector<std::string> calls = Calls();
        // The trailing space matters: "begin 1010" is removed, while a leading "beginpass ..."
        // stays. The frame buffer is begun on first use only, so later replays in the same test
        // may have nothing to remove.
        if (!calls.empty() && calls[0].rfind("begin ", 0) == 0)
            calls.erase(calls.begin());
        return calls;
    }
    // Makes a new writer on each call. What has been written lives in the stream, so a Command and
    // the Array after it still end up next to each other.
    VKCommandStreamWriter Writer() { return VKCommandStreamWriter(m_List->GetStream()); }
    // The count in the command and the length of the array that follows must agree, here both 1,
    // as the replay has only the count to tell it how much data belongs to the command.
    void WriteBarriers(uint32_t source, uint32_t destination, uintptr_t image)
    {
        const VkImageMemoryBarrier barrier = ImageBarrier(image);
        Writer().Command(kVKCmdImageBarriers, source, destination, uint32_t(1));
        Writer().Array(&barrier, 1);
    }
    void WriteCopy()
    {
        const VkBufferCopy region = {0, 0, 16};
        Writer().Command(kVKCmdCopyBuffer, Handle<VkBuffer>(0xB1), Handle<VkBuffer>(0xB2), uint32_t(1));
        Writer().Array(&region, 1);
    }
    // The info is recorded with a null pClearValues and a count of 1, and the value itself follows
    // as an array. The replay has to point the info at that array, which the clear value in the
    // expected "beginpass" line proves.
    void WritePassBegin(uintptr_t renderPass, float clear)
    {
        VkClearValue value = {};
        value.color.float32[0] = clear;
        VkRenderPassBeginInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        info.renderPass = Handle<VkRenderPass>(renderPass);
        info.clearValueCount = 1;
        Writer().Command(kVKCmdBeginRenderPass, info);
        Writer().Array(&value, 1);
    }

    VKTaskExecutor* m_Executor = nullptr;
    VKCommandBuffer* m_Frame = nullptr;
    VKCommandBuffer* m_List = nullptr;
};

// Barriers are held back until a command needs them. The copy pushes out the first two groups as
// separate calls in recording order, and the third, with nothing after it, stays pending in the
// executor beyond the end of the replay.
TEST_F(VulkanReplay, BarrierGroupsKeepTheirOrderAndAreNeverMerged)
{
    WriteBarriers(0x1, 0x2, 0xA1);
    WriteBarriers(0x1, 0x2, 0xA2); // same stages: still a group of its own
    WriteCopy();                   // flushes
    WriteBarriers(0x4, 0x8, 0xA3); // left pending after the batch
    EXPECT_EQ(Replay(), (std::vector<std::string>{"barrier 1>2 b0 i1 image a1", "barrier 1>2 b0 i1 image a2", "copy 1"}));
    EXPECT_EQ(m_Executor->GetPendingBarrierGroupCount(), 1u);

    // The submission records the pending group before it ends the buffer.
    ClearCalls();
    m_Executor->SubmitCommands(VK_NULL_HANDLE);
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "barrier 4>8 b0 i1 image a3");
    // A prefix test, since the frame buffer's handle in the rest of the line comes from the fake's
    // counter.
    EXPECT_EQ(calls[1].rfind("end ", 0), 0u);
    EXPECT_EQ(calls[2], "submit");
    EXPECT_EQ(m_Executor->GetPendingBarrierGroupCount(), 0u);
}

// A memory barrier and an image barrier recorded one after the other stay two calls, each with its
// own stages. In the expected text, 0x400>0x80 reads 1024>128 and access 0x100>0x20 reads 256>32.
TEST_F(VulkanReplay, MemoryBarriersReplayAsGroupsOfTheirOwn)
{
    VkMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = 0x100;
    barrier.dstAccessMask = 0x20;
    Writer().Command(kVKCmdMemoryBarriers, uint32_t(0x400), uint32_t(0x80), uint32_t(1));
    Writer().Array(&barrier, 1);
    WriteBarriers(0x1, 0x2, 0xA1);
    WriteCopy();
    EXPECT_EQ(Replay(), (std::vector<std::string>{"barrier 1024>128 b0 i0 m1 access 256>32",
                                                  "barrier 1>2 b0 i1 image a1", "copy 1"}));
}

// Beginning a pass only remembers it, and secondaries are collected, because the render pass to
// use is known only at the end. The end command names 0x502, which replaces the recorded 0x501,
// and then the begin, a single execute with c1 and c2, and the end are issued together. The
// barrier recorded between the secondaries therefore lands before the pass.
TEST_F(VulkanReplay, PassEndBeginsThePendingPassWithTheFinalRenderPassAndExecutesTheCollectedSecondariesOnce)
{
    WritePassBegin(0x501, 0.25f);
    Writer().Command(kVKCmdExecuteSecondary, Handle<VkCommandBuffer>(0xC1));
    WriteBarriers(0x1, 0x2, 0xA1); // recorded inside: flushed by the next command, before the pass begins
    Writer().Command(kVKCmdExecuteSecondary, Handle<VkCommandBuffer>(0xC2));
    Writer().Command(kVKCmdEndRenderPass, uint64_t(0x502));
    EXPECT_EQ(Replay(), (std::vector<std::string>{"barrier 1>2 b0 i1 image a1",
                                                  "beginpass 502 clears 1 0.250000 contents 1", "execute c1 c2",
                                                  "endpass"}));

    // A zero final render pass keeps the recorded one; a pass begun in one
    // batch is ended by a later one.
    m_List->Reset();
    WritePassBegin(0x601, 1.0f);
    Writer().Command(kVKCmdExecuteSecondary, Handle<VkCommandBuffer>(0xC3));
    // Nothing reaches the driver yet: the pass and its one secondary wait in the executor, not in
    // the list, which is why another list can end the pass.
    EXPECT_TRUE(Replay().empty());
    EXPECT_EQ(m_Executor->GetCollectedSecondaryCount(), 1u);
    VKCommandBuffer* later = ORVEX_NEW(VKCommandBuffer, kMemGfxDevice, m_Context.device, 0, false);
    VKCommandStreamWriter(later->GetStream()).Command(kVKCmdEndRenderPass, uint64_t(0));
    ClearCalls();
    m_Executor->ExecuteRecorded(&later, 1);
    // Compared without removing a "begin" line, because the frame buffer was already begun by the
    // first replay of this test.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"beginpass 601 clears 1 1.000000 contents 1", "execute c3",
                                                 "endpass"}));
    ORVEX_DELETE(later, kMemGfxDevice);
}

// An end command that names a render pass still needs a begun pass. Otherwise no begin, execute or
// end may be issued.
TEST_F(VulkanReplay, APassEndWithoutABegunPassEndsNothing)
{
    Writer().Command(kVKCmdEndRenderPass, uint64_t(0x502));
    EXPECT_TRUE(Replay().empty());
}

// A batch led by a primary list is not replayed into the frame buffer. Its leading execute
// commands only add their buffers to the next submission, and the first command of another kind
// stops the scan of that list, so 0xF9 is left out while 0xF3 from the next list is still taken.
TEST_F(VulkanReplay, PrimaryBatchesOnlyJoinTheSubmitList)
{
    VKCommandBuffer* upload = ORVEX_NEW(VKCommandBuffer, kMemGfxDevice, m_Context.device, 0, true);
    VKCommandBuffer* second = ORVEX_NEW(VKCommandBuffer, kMemGfxDevice, m_Context.device, 0, true);
    VKCommandStreamWriter(upload->GetStream()).Command(kVKCmdExecuteSecondary, Handle<VkCommandBuffer>(0xF1));
    VKCommandStreamWriter(upload->GetStream()).Command(kVKCmdExecuteSecondary, Handle<VkCommandBuffer>(0xF2));
    VKCommandStreamWriter(upload->GetStream()).Command(kVKCmdEndRenderPass, uint64_t(0)); // ends the scan
    VKCommandStreamWriter(upload->GetStream()).Command(kVKCmdExecuteSecondary, Handle<VkCommandBuffer>(0xF9));
    VKCommandStreamWriter(second->GetStream()).Command(kVKCmdExecuteSecondary, Handle<VkCommandBuffer>(0xF3));
    // The batch's kind comes from its first list: the recording one rides along.
    VKCommandBuffer* batch[] = {upload, second, m_List};
    VKCommandStreamWriter(m_List->GetStream()).Command(kVKCmdExecuteSecondary, Handle<VkCommandBuffer>(0xF4));
    ClearCalls();
    m_Executor->ExecuteRecorded(batch, 3);
    EXPECT_TRUE(Calls().empty()); // nothing recorded, not even a begin
    // Two buffers from the first list and one from each of the other two: 0xF1, 0xF2, 0xF3 and
    // 0xF4.
    EXPECT_EQ(m_Executor->GetSubmitListSize(), 4u);

    m_Executor->SubmitCommands(VK_NULL_HANDLE);
    const std::vector<Submission> submissions = Submissions();
    ASSERT_EQ(submissions.size(), 1u);
    // The frame buffer is missing from the submission because nothing was recorded into it, so it
    // was never begun.
    EXPECT_EQ(submissions[0].buffers,
              (std::vector<VkCommandBuffer>{Handle<VkCommandBuffer>(0xF1), Handle<VkCommandBuffer>(0xF2),
                                            Handle<VkCommandBuffer>(0xF3), Handle<VkCommandBuffer>(0xF4)}));
    ORVEX_DELETE(second, kMemGfxDevice);
    ORVEX_DELETE(upload, kMemGfxDevice);
}

// The barrier is recorded first but comes out after the timestamp and the query calls, since those
// do not flush. It is still pending when the unknown command ends the first list, and the copy in
// the second list flushes it.
TEST_F(VulkanReplay, TimestampsAndQueryCopiesDoNotFlushAndUnknownCommandsEndOnlyTheirList)
{
    WriteBarriers(0x1, 0x2, 0xA1);
    Writer().Command(kVKCmdWriteTimestamp, uint32_t(0x2000), Handle<VkQueryPool>(0x77), uint32_t(5));
    // One recorded command becomes two calls, a copy of queries 0 to 5 and a reset of the same
    // range. Flags 5 is VK_QUERY_RESULT_64_BIT (1) plus VK_QUERY_RESULT_WITH_AVAILABILITY_BIT (4),
    // so each query takes two 64-bit words, which gives the stride of 16.
    Writer().Command(kVKCmdCopyQueryResults, Handle<VkQueryPool>(0x77), uint32_t(6), Handle<VkBuffer>(0xB3));
    Writer().Command(kVKCmdDebugMarkerBegin);
    // The marker's 28 bytes of data must be stepped over exactly, or the replay would read them as
    // commands and miss what follows.
    Writer().Array(std::vector<uint8_t>(28, 0xEE).data(), 28);
    Writer().Command(kVKCmdDebugMarkerEnd);
    // One past kVKCmdMemoryBarriers, a value the replay does not know. With no way to tell how
    // long its data is, the replay cannot find the next command, so it gives up on this list and
    // moves on to the next.
    Writer().Command(static_cast<VKStreamCommand>(kVKCmdMemoryBarriers + 1));
    WriteCopy(); // after the unknown command: never replayed
    VKCommandBuffer* next = ORVEX_NEW(VKCommandBuffer, kMemGfxDevice, m_Context.device, 0, false);
    const VkBufferCopy region = {0, 0, 16};
    VKCommandStreamWriter(next->GetStream())
        .Command(kVKCmdCopyBuffer, Handle<VkBuffer>(0xB1), Handle<VkBuffer>(0xB2), uint32_t(2));
    VkBufferCopy regions[2] = {region, region};
    VKCommandStreamWriter(next->GetStream()).Array(regions, 2);
    VKCommandBuffer* batch[] = {m_List, next};
    ClearCalls();
    m_Executor->ExecuteRecorded(batch, 2);
    std::vector<std::string> calls = Calls();
    ASSERT_FALSE(calls.empty());
    calls.erase(calls.begin()); // the frame buffer's begin
    EXPECT_EQ(calls, (std::vector<std::string>{"timestamp 8192 5", "queries 0 6 stride 16 flags 5",
                                               "resetqueries 0 6", "barrier 1>2 b0 i1 image a1", "copy 2"}));
    ORVEX_DELETE(next, kMemGfxDevice);
}

// --- Executor ---------------------------------------------------------

struct PresentRecord
{
    std::mutex mutex;
    std::vector<std::pair<VkSemaphore, uint32_t>> presents;
    std::vector<std::thread::id> threads;
    size_t submissionsBefore = 0;
};

// Notes how many submissions the driver had seen when the present ran, which is how the test
// proves the order. The driver's lock is released before the record's is taken, so the two are not
// held together.
void RecordPresent(void* userData, VkSemaphore semaphore, uint32_t imageIndex)
{
    PresentRecord& record = *static_cast<PresentRecord*>(userData);
    size_t submissions = 0;
    {
        std::lock_guard<std::mutex> lock(s_Driver->mutex);
        submissions = s_Driver->submissions.size();
    }
    std::lock_guard<std::mutex> lock(record.mutex);
    record.presents.push_back({semaphore, imageIndex});
    record.threads.push_back(std::this_thread::get_id());
    record.submissionsBefore = submissions;
}

// Every case runs in the three modes; mode 2 is the submission thread.
class VulkanTaskExecutorThread : public FakeVulkanTest, public ::testing::WithParamInterface<int32_t>
{
protected:
    // The mode comes from the test parameter. Start is called in all three modes, so the test
    // bodies need no special case for the one with a thread.
    void SetUp() override
    {
        FakeVulkanTest::SetUp();
        m_Executor = ORVEX_NEW(VKTaskExecutor, kMemGfxDevice, nullptr, &m_Context, GetParam());
        m_Frame = ORVEX_NEW(VKCommandBuffer, kMemGfxDevice, m_Context.device, 0, true);
        m_Executor->Start();
        m_Executor->SetCommandBuffer(m_Frame);
    }
    // The executor goes before the frame buffer, so it does not outlive the buffer it was given.
    void TearDown() override
    {
        if (m_Executor != nullptr)
            ORVEX_DELETE(m_Executor, kMemGfxDevice);
        ORVEX_DELETE(m_Frame, kMemGfxDevice);
        FakeVulkanTest::TearDown();
    }
    VKTaskExecutor* m_Executor = nullptr;
    VKCommandBuffer* m_Frame = nullptr;
};

// The acquired semaphore is used up by the first submission after SetAcquiredImage: the three
// submissions wait on 0, 1 and 0 semaphores. The image index is not used up and still reads 2
// afterwards.
TEST_P(VulkanTaskExecutorThread, OnlyTheSubmissionAfterAnAcquiredImageWaitsAndOnExactlyOneSemaphore)
{
    const VkSemaphore acquired = Handle<VkSemaphore>(0x5E);
    m_Executor->SubmitCommands(Handle<VkFence>(0xFE));
    m_Executor->SetAcquiredImage(2, acquired);
    m_Executor->SubmitCommands(VK_NULL_HANDLE);
    m_Executor->SubmitCommands(VK_NULL_HANDLE);
    // In the threaded mode the submissions may not have happened before this returns.
    m_Executor->Sync();
    const std::vector<Submission> submissions = Submissions();
    ASSERT_EQ(submissions.size(), 3u);
    EXPECT_EQ(submissions[0].waits, 0u);
    EXPECT_EQ(submissions[0].fence, Handle<VkFence>(0xFE));
    EXPECT_EQ(submissions[1].waits, 1u);
    EXPECT_EQ(submissions[1].wait, acquired);
    EXPECT_EQ(submissions[2].waits, 0u);
    for (const Submission& submission : submissions)
        EXPECT_EQ(submission.signals, 0u);
    EXPECT_EQ(m_Executor->GetAcquiredImageIndex(), 2);
}

TEST_P(VulkanTaskExecutorThread, SyncReturnsAfterEveryEarlierCommandAndStopDrainsTheRest)
{
    std::atomic<int> destroyed{0};
    // At 16 bytes a command, the writer has to reuse space that the reader has already given back.
    constexpr int kCount = 5000; // 80 KB of commands: more than the 64 KB stream holds at once
    for (int i = 0; i < kCount; ++i)
        m_Executor->ReleaseLater(ORVEX_NEW(CountedObject, kMemGfxDevice, &destroyed));
    m_Executor->Sync();
    EXPECT_EQ(destroyed.load(), kCount);

    // A shared object is destroyed by whichever side drops the last reference.
    CountedObject* shared = ORVEX_NEW(CountedObject, kMemGfxDevice, &destroyed);
    // The count goes from 1 to 2, and the queued release takes it back to 1, so the object is
    // still alive after Stop. The test's own Release then destroys it and brings the counter to
    // 5001.
    shared->AddRef();
    m_Executor->ReleaseLater(shared);
    for (int i = 0; i < 10; ++i)
        m_Executor->SubmitCommands(VK_NULL_HANDLE);
    // There is no Sync before this, so the ten submissions and the release are only complete
    // because Stop runs what is still queued.
    m_Executor->Stop();
    EXPECT_EQ(Submissions().size(), 10u);
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared->Release();
    EXPECT_EQ(destroyed.load(), kCount + 1);
}

// The submission signals the executor's own semaphore and the present receives that same
// semaphore, so the image is not shown before its rendering is done. The single submission counted
// inside the callback shows that the submit came first.
TEST_P(VulkanTaskExecutorThread, PresentFollowsItsSubmissionWaitingOnTheExecutorsSemaphore)
{
    PresentRecord record;
    // The executor gets a pointer to a local record. It is replaced by null further down, before
    // the record goes out of scope.
    m_Executor->SetPresentFunction(&RecordPresent, &record);
    m_Executor->SubmitAndPresent(nullptr, 3, Handle<VkFence>(0xFE));
    m_Executor->Sync();
    const std::vector<Submission> submissions = Submissions();
    ASSERT_EQ(submissions.size(), 1u);
    EXPECT_EQ(submissions[0].signals, 1u);
    EXPECT_EQ(submissions[0].signal, m_Executor->GetPresentSemaphore());
    ASSERT_EQ(record.presents.size(), 1u);
    EXPECT_EQ(record.presents[0].first, m_Executor->GetPresentSemaphore());
    EXPECT_EQ(record.presents[0].second, 3u);
    EXPECT_EQ(record.submissionsBefore, 1u);
    // Direct and unthreaded executors present on the caller; the threaded
    // one on the submission thread, where the submission ran too.
    if (GetParam() == kVKExecutorThreaded)
        EXPECT_NE(record.threads[0], std::this_thread::get_id());
    else
        EXPECT_EQ(record.threads[0], std::this_thread::get_id());
    EXPECT_EQ(submissions[0].thread, record.threads[0]);

    // Without a present nothing would wait on the semaphore: none is signalled.
    m_Executor->SetPresentFunction(nullptr, nullptr);
    m_Executor->SubmitAndPresent(nullptr, 0, VK_NULL_HANDLE);
    m_Executor->Sync();
    ASSERT_EQ(Submissions().size(), 2u);
    EXPECT_EQ(Submissions()[1].signals, 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, VulkanTaskExecutorThread,
                         ::testing::Values(kVKExecutorDirect, kVKExecutorStream, kVKExecutorThreaded));

using VulkanSubmissionThread = FakeVulkanTest;

// The hook is a plain function pointer and cannot carry state, so the executor and the result pass
// through globals. They are atomic because the hook runs on the submission thread.
std::atomic<VKTaskExecutor*> s_Observed{nullptr};
std::atomic<uint32_t> s_ReleasedDuringReplay{0};

void ObserveReleasedPosition()
{
    s_ReleasedDuringReplay = s_Observed.load()->GetReleasedReadPosition();
}

// Most commands can give back their stream space before they run, which lets the writer go on
// during a long wait. A replay cannot, because it still reads its list pointers from that space,
// and the writer could overwrite them. This test checks one command of each kind.
TEST_F(VulkanSubmissionThread, CommandsReleaseTheirReadBeforeTheirWorkAndReplayOnlyAfterIt)
{
    VKTaskExecutor executor(nullptr, &m_Context, kVKExecutorThreaded);
    VKCommandBuffer frame(m_Context.device, 0, true);
    VKCommandBuffer list(m_Context.device, 0, false);
    executor.Start();
    executor.SetCommandBuffer(&frame);
    // Brings the reader level with the writer, so the positions read below belong to the commands
    // under test.
    executor.Sync();

    // The thread waits on the handle with the command already released.
    Semaphore handle(0);
    executor.WaitForHandle(&handle);
    // The position just behind the wait command. The released position can reach it while the
    // handle is still unsignalled only if the space is given back before the wait.
    const uint32_t afterWait = executor.GetWritePosition();
    // Polls for about two seconds at most, so a release that comes too late fails the check below
    // and does not hang the test.
    for (int spin = 0; spin < 2000 && executor.GetReleasedReadPosition() != afterWait; ++spin)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(executor.GetReleasedReadPosition(), afterWait);
    // Lets the thread go on. While it is blocked it cannot reach the replay, and the Sync below
    // would not return.
    handle.Signal();

    // The replay reads the list pointers in place: its read is released after it.
    VKCommandStreamWriter(list.GetStream()).Command(kVKCmdExecuteSecondary, Handle<VkCommandBuffer>(0xC1));
    s_Observed = &executor;
    m_Driver.duringExecute = &ObserveReleasedPosition;
    // The replay command starts here, so a released position at or below this value means its
    // space has not been given back yet.
    const uint32_t beforeReplay = executor.GetWritePosition();
    VKCommandBuffer* lists[] = {&list};
    executor.ExecuteRecorded(lists, 1);
    // The replay must be over before the hook is cleared and the sampled position is read.
    executor.Sync();
    m_Driver.duringExecute = nullptr;
    EXPECT_LE(s_ReleasedDuringReplay.load(), beforeReplay);
    EXPECT_EQ(executor.GetThreadName(), std::string("Vulkan Submission Thread"));
    // Locals are destroyed in reverse order, the list and the frame buffer before the executor, so
    // the thread has to be finished with them by now.
    executor.Stop();
}
} // namespace
