#pragma once

// VKTaskExecutor: the one place where the Vulkan back end talks to the
// graphics queue. It ends command buffers, submits them with the acquire
// semaphore and a fence, presents, and replays the recorded command streams
// of VKCommandBuffer (VKCommandStream.h) into its current, primary command
// buffer.
//
// Modes: 0 direct (every writer does its work at once on the caller), 1 a
// stream without a thread (drained by the caller in Sync and Stop), 2 a
// stream read by the "Vulkan Submission Thread" (graphics jobs). The stream
// carries small commands, each a u32 identifier and its payload, every item
// at the alignment of its own type (writer and reader share the types):
//   0 wait for a CPU semaphore      6 release a VKAsyncObject reference
//   1 acquired image and semaphore  7 submit, then present an image
//   2 set the current buffer        8 two words, skipped
//   3 clear the current buffer      9 return a CPU semaphore record
//   4 submit with a fence          10 sync (mode 2: signal the done
//   5 replay recorded buffers         semaphore; mode 1: end the drain)
//                                  11 stop
// Every command but 5 releases its read as soon as its payload is read, so
// the writer may reuse the space while the work runs; 5 releases after the
// replay, which reads the list pointers in place.
//
// Replay (`ReplayRecorded`): a batch whose first buffer is a primary one
// (kind 0) only appends the ended Vulkan command buffers its streams name to
// the submit list. Otherwise each stream is replayed in order: barrier
// commands become pending groups (never merged), recorded in order at the
// next flushing command or submission; a recorded render pass begin is kept
// pending until its end, which begins it with the final render pass given
// there and executes every secondary buffer collected in between at once.
// Timestamps and query copies do not flush. An identifier above 16 ends the
// replay of that stream.
//
// Threading: in mode 2 one producer (the device thread) writes and the
// submission thread runs the commands; all other fields belong to the thread
// that runs commands. The device thread calls Sync before it touches what
// the submission side may still use. The present of command 7 goes through
// the device's present hook, which takes the swap chain's lock.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"

struct VKContext;
class VKCommandBuffer;
class GfxDeviceVK;

// A reference-counted object whose last reference may be dropped on the
// submission side (command 6). Allocated with kMemGfxDevice.
class VKAsyncObject
{
public:
    virtual ~VKAsyncObject() = default;
    void AddRef() { m_Count.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one deletes the object.
    void Release();
    int32_t GetRefCount() const { return m_Count.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_Count{1};
};

// A CPU semaphore record of the core device: jobs count the counter down
// and the one that brings it to zero signals the semaphore.
struct VKCpuSemaphore
{
    Semaphore* semaphore;
    std::atomic<int32_t> counter;
};

enum VKExecutorMode : int32_t
{
    kVKExecutorDirect = 0,
    kVKExecutorStream = 1,
    kVKExecutorThreaded = 2,
};

enum VKExecutorCommand : uint32_t
{
    kVKExecWaitForHandle = 0,
    kVKExecSetAcquiredImage = 1,
    kVKExecSetCommandBuffer = 2,
    kVKExecClearCommandBuffer = 3,
    kVKExecSubmitCommands = 4,
    kVKExecExecuteRecorded = 5,
    kVKExecReleaseLater = 6,
    kVKExecSubmitAndPresent = 7,
    kVKExecSkipTwoWords = 8,
    kVKExecReturnCpuSemaphore = 9,
    kVKExecSync = 10,
    kVKExecStop = 11,
};

class VKTaskExecutor
{
public:
    // Presents `imageIndex` waiting on `semaphore` (the swap chain's present,
    // under its lock); null while the device has no swap chain.
    typedef void (*PresentFunction)(void* userData, VkSemaphore semaphore, uint32_t imageIndex);

    VKTaskExecutor(GfxDeviceVK* device, VKContext* context, int32_t mode);
    ~VKTaskExecutor();
    VKTaskExecutor(const VKTaskExecutor&) = delete;
    VKTaskExecutor& operator=(const VKTaskExecutor&) = delete;

    // Mode 2: starts the submission thread.
    void Start();
    void SetPresentFunction(PresentFunction present, void* userData);

    void WaitForHandle(Semaphore* handle);
    void SetAcquiredImage(uint32_t imageIndex, VkSemaphore semaphore);
    void SetCommandBuffer(VKCommandBuffer* commands);
    void ClearCommandBuffer();
    void SubmitCommands(VkFence fence);
    // The buffers must stay alive and unchanged until the command has run.
    void ExecuteRecorded(VKCommandBuffer* const* lists, uint32_t count);
    void ReleaseLater(VKAsyncObject* object);
    void SubmitAndPresent(void* swapChain, uint32_t imageIndex, VkFence fence);
    void ReturnCpuSemaphore(VKCpuSemaphore* record);
    // Returns once every command written before has run.
    void Sync();
    // Runs everything written before, then ends the thread (mode 2).
    void Stop();

    int32_t Submit(VkFence fence, VkSemaphore signal);
    void ReplayRecorded(VKCommandBuffer* const* lists, uint32_t count);
    void FlushPendingBarriers(VkCommandBuffer commands);

    int32_t GetMode() const { return m_Mode; }
    const char* GetThreadName() const;
    // The thread that runs commands may read these.
    VKCommandBuffer* GetCommandBuffer() const { return m_CommandBuffer; }
    int32_t GetAcquiredImageIndex() const { return m_ImageIndex; }
    VkSemaphore GetAcquireSemaphore() const { return m_AcquireSemaphore; }
    VkSemaphore GetPresentSemaphore() const { return m_OwnSemaphore; }
    size_t GetPendingBarrierGroupCount() const { return m_BarrierGroups.size(); }
    size_t GetCollectedSecondaryCount() const { return m_Secondaries.size(); }
    size_t GetSubmitListSize() const { return m_SubmitList.size(); }
    // The stream's published read position (any thread).
    uint32_t GetReleasedReadPosition() const { return m_Stream.GetPublishedReadPosition(); }
    uint32_t GetWritePosition() const { return m_Stream.GetWritePosition(); }

private:
    struct BarrierGroup
    {
        VkPipelineStageFlags source;
        VkPipelineStageFlags destination;
        uint32_t bufferCount;
        const VkBufferMemoryBarrier* buffers;
        uint32_t imageCount;
        const VkImageMemoryBarrier* images;
        uint32_t memoryCount;
        const VkMemoryBarrier* memories;
    };

    static void* ThreadEntry(void* userData);
    // Runs commands until 11 (or, in mode 1, until 10).
    void CommandLoop();
    template<class T>
    void Write(const T& value)
    {
        m_Stream.WriteValueType(value);
    }
    void WriteCommand(VKExecutorCommand command) { Write(static_cast<uint32_t>(command)); }
    void Publish() { m_Stream.SubmitData(); }
    template<class T>
    T Read()
    {
        T value{};
        m_Stream.ReadValueType(value);
        return value;
    }
    void DoSubmitCommands(VkFence fence);
    void DoSubmitAndPresent(uint32_t imageIndex, VkFence fence);
    void ReplayList(const VKCommandBuffer& list);
    VkCommandBuffer BegunCommandBuffer();

    GfxDeviceVK* m_Device;
    VKContext* m_Context;
    int32_t m_Mode;
    CrossThreadStreamBuffer m_Stream;
    Thread m_Thread;
    Semaphore* m_Done = nullptr;
    int32_t m_ImageIndex = -1;
    VkSemaphore m_AcquireSemaphore = nullptr;
    VKCommandBuffer* m_CommandBuffer = nullptr;
    VkSemaphore m_OwnSemaphore = nullptr;
    dynamic_array<VkCommandBuffer> m_SubmitList;
    dynamic_array<VkCommandBuffer> m_Secondaries;
    dynamic_array<BarrierGroup> m_BarrierGroups;
    const VkRenderPassBeginInfo* m_PendingPass = nullptr;
    const VkClearValue* m_PendingClears = nullptr;
    PresentFunction m_Present = nullptr;
    void* m_PresentUserData = nullptr;
};
