#pragma once

// GfxDeviceWorker: owns the real API device behind a GfxDeviceClient and
// replays the client's command stream (Internal/GfxCommandStream.h) on it,
// each command by its own handler, found by id in a table made from the
// command list (Internal/GfxCommandList.h).
// With a thread ("OrvexGfxDeviceWorker", 256 KB temporary allocator,
// default priority and affinity) it takes the real device into its own
// thread slot and loops over the main stream until command 10106; without a
// thread RunLoop may be called by the owner of the stream (tests).
//
// Signals (all Semaphores, initial count 0): completion (every round trip
// and the quit), 0 present done, 1 released once at construction, 2 CPU
// fence passed. The fence and present counters and the published
// swap-chain buffer index are written by the worker only. The GPU-program
// request queue is lock-free (many producers). The statistics lock guards
// the published statistics against the client.
//
// Display lists (GfxDisplayList.h) replay from a stack of at most
// kListStreamCount levels, each read in place through a read-only stream; a
// call that would go deeper logs "Display list nested deeper than %d levels;
// the call is skipped" and replays nothing. At the end of the outermost list
// the worker goes back to the stream the call came from.
//
// An unknown command id is logged once ("Gfx command not handled") and
// replay stops for good: the sizes of an unknown command are unknown, so the
// rest of the stream cannot be read. Every waiter is released then, so a
// client that waits for a round trip does not hang.

#include <atomic>
#include <cstdint>
#include <utility>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class CrossThreadStreamBuffer;
class LockFreeQueue;
class Thread;
class GpuProgram;
class GfxDisplayList;
class GfxJobStream;

// Fence numbers advance by one and skip 0; the arithmetic is done on
// uint32_t so that the step past 0x7fffffff is defined.
int32_t NextCPUFenceNumber(int32_t fence);
// The sign of fence - reference as 32-bit numbers on a circle: > 0 when
// `fence` is ahead.
int32_t CompareCPUFences(int32_t fence, int32_t reference);

class GfxDeviceWorker
{
public:
    enum
    {
        kReleaseEvery = 128,
        kListStreamCount = 4,
        kTempAllocatorSize = 0x40000,
    };

    GfxDeviceWorker(int32_t listStreamCount, CrossThreadStreamBuffer* mainStream);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    virtual void ReportUnknownCommand(uint32_t lastCommand, uint32_t id, CrossThreadStreamBuffer& stream);
    virtual int32_t GetThreadAffinityMask() const { return -1; }
    virtual int32_t GetThreadPriority() const { return 2; }
    virtual void RunLoop();

    // Creates the real device through the device factory (null on failure,
    // no thread then); with startThread the device moves to the worker thread.
    GfxDevice* Startup(int32_t renderer, bool startThread, bool reference);
    // Starts the thread after a Startup without one; the real device moves
    // to it.
    void StartThread();
    // Test seam: both fence counters start at `value` (before any fence).
    void SetFenceCounter(int32_t value) { m_FenceCounter.store(value, std::memory_order_release); }
    // Lets the worker replay onto a device made elsewhere (non-threaded).
    // The worker does not destroy such a device.
    void AttachRealDevice(GfxDevice* device) { m_RealDevice = device; }
    static void* ThreadEntry(void* userData);
    // Reads and executes one command; false when replay must stop (an
    // unknown id or a stream that ended).
    bool RunCommand(CrossThreadStreamBuffer& stream);

    // Replays a list to its end on the calling thread (a client without a
    // worker thread calls its lists this way); the values were patched in
    // place.
    void RunDisplayList(GfxDisplayList& list);
    int32_t GetDisplayListDepth() const { return m_ListDepth; }

    // Without a thread: runs every published command on the calling thread
    // (a client recording without a worker thread replays at its round trips).
    void RunPending();
    // Takes one release of signal `index` if there is one.
    bool TryTakeSignal(int32_t index) { return m_Signals[index].TryWaitForSignal(); }

    // Stops the thread (after 10106), destroys the real device.
    void Shutdown();

    void WaitForCompletion();
    void SignalCompletion() { m_Completion.Signal(); }
    void ReleaseSignal(int32_t index) { m_Signals[index].Signal(); }
    void WaitForSignal(int32_t index);
    // The present wait that keeps posted window messages moving
    // (GfxDeviceHooks::waitPumpingMessages; a plain wait without it).
    void WaitForSignalPumpingMessages(int32_t index);
    void WaitForFence(int32_t fence);
    int32_t GetFenceCounter() const { return m_FenceCounter.load(std::memory_order_acquire); }
    int32_t GetPresentedCount() const { return m_PresentedCount.load(std::memory_order_acquire); }
    // The real device's swap-chain buffer index as the worker last saw it
    // (after the start, each replayed frame begin and each present): the
    // client's cache reads this, never the device the worker may be using.
    int32_t GetSwapChainBufferIndex() const { return m_SwapChainBufferIndex.load(std::memory_order_acquire); }

    // Queues a program creation for command 10174; the caller waits on
    // `done` and then reads *result.
    struct GpuProgramRequest
    {
        int32_t type;
        dynamic_array<uint8_t> source;
        void* output;
        GpuProgram** result;
        Semaphore done;
    };
    void EnqueueGpuProgramRequest(GpuProgramRequest* request);
    void RunGpuProgramRequests();

    void CopyPublishedStats(GfxDeviceStats& out);

    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    Thread* GetThread() const { return m_Thread; }
    bool IsThreaded() const { return m_Thread != nullptr; }
    bool HasStopped() const { return m_Stopped.load(std::memory_order_acquire); }
    bool IsQuitting() const { return m_Quit; }
    uint32_t GetLastCommand() const { return m_LastCommand.load(std::memory_order_relaxed); }
    CrossThreadStreamBuffer* GetMainStream() const { return m_MainStream; }

private:
    void StopReplay();
    // One handler per replayed command of Internal/GfxCommandList.h, called
    // by RunCommand with the real device once the id is read; false stops
    // replay.
#define ORVEX_GFX_COMMAND(name, id) bool Replay##name(GfxDevice& device, CrossThreadStreamBuffer& stream);
#include "Runtime/GfxDevice/Internal/GfxCommandList.h"
#undef ORVEX_GFX_COMMAND
    using CommandHandler = bool (GfxDeviceWorker::*)(GfxDevice& device, CrossThreadStreamBuffer& stream);
    // The end of every upload: the chunk buffer is let go, the read released.
    void EndUpload(CrossThreadStreamBuffer& stream);
    // The 3D and 2D-array uploads: their unit and payload, then `upload`.
    template<class Upload>
    void UploadVolume(CrossThreadStreamBuffer& stream, Upload upload);
    // The end of a round trip: the semaphore of the job stream being read,
    // else the completion semaphore.
    void SignalRoundTrip();
    // The quit and the device's hand-overs: the read given back, then the
    // completion semaphore (never a job stream's).
    void ReleaseAndSignalCompletion(CrossThreadStreamBuffer& stream);
    // Pushes a list whose reference the stack now holds; false (the reference
    // dropped) when the stack is full.
    bool PushDisplayList(GfxDisplayList* list);
    void PopDisplayList();
    // Ends every replay above `depth` (a replay that stopped inside a list).
    void UnwindDisplayLists(int32_t depth);

    dynamic_array<uint8_t> m_ChunkBuffer;
    // The real buffer's handles of the chunks released this frame, by the
    // client's number of each (the client's own handle means nothing to the
    // real buffer); a recorded draw draws the chunk of its number, a draw
    // without one the last released chunk. Emptied when the frame advances.
    dynamic_array<std::pair<uint32_t, DynamicGeometryChunk>> m_ReleasedChunks;
    DynamicGeometryChunk m_ReleasedChunk;
    // The first is pollable: the client waits for it pumping window messages.
    Semaphore m_Signals[3] = {Semaphore(0, Semaphore::kPollable), Semaphore(0), Semaphore(0)};
    Semaphore m_Spare;
    Semaphore m_Completion;
    Mutex m_StatsLock;
    GfxDeviceStats m_PublishedStats;
    std::atomic<uint32_t> m_LastCommand{0};
    GfxDevice* m_RealDevice = nullptr;
    bool m_OwnsRealDevice = false;
    Thread* m_Thread = nullptr;
    CrossThreadStreamBuffer* m_CurrentStream;
    CrossThreadStreamBuffer* m_MainStream;
    CrossThreadStreamBuffer* m_ListStreams[kListStreamCount] = {};
    int32_t m_ListStreamCount;
    GfxDisplayList* m_ListStack[kListStreamCount] = {};
    int32_t m_ListDepth = 0;
    CrossThreadStreamBuffer* m_ListReturnStream = nullptr;
    // While a job's stream is replayed (Runtime/GfxDevice/GfxJobsDevices.h).
    GfxJobStream* m_JobStream = nullptr;
    CrossThreadStreamBuffer* m_JobReturnStream = nullptr;
    std::atomic<int32_t> m_FenceCounter{0};
    std::atomic<int32_t> m_PresentedCount{0};
    std::atomic<int32_t> m_SwapChainBufferIndex{0};
    bool m_Quit = false;
    std::atomic<bool> m_Stopped{false};
    LockFreeQueue* m_ProgramRequests = nullptr;
};
