#pragma once

// The submission object: every piece of work the core device hands to the
// GPU (command lists, frame-fence signals, presents, tile-mapping updates,
// returned context devices, releases after earlier work, plug-in callbacks)
// goes through it. Threaded, each operation writes one command into a 64 KiB
// single-writer stream that the "D3D12 Submission Thread" executes in order;
// direct ("force-gfx-direct"), each acts at once on the caller's thread.
//
// It also keeps the one global record of resource states. At each
// submission, in submission order, the states a list expects are reconciled
// with the global states: the transitions a list needs go at the end of the
// list before it, or into a short fix-up list in front of the first one.
// Resources never registered with SetResourceState are never transitioned.
//
// Every command is written and read through one record type per command, so
// writer and reader cannot disagree on its layout; variable parts follow
// their record as arrays of their element type.
//
// Threading: the commands from the main thread only; SetResourceState,
// ForgetResourceState and ExecuteExternalCommandList from any thread (the
// state map is locked when threaded, the fix-up pool always).

#include <cstdint>
#include <vector>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/DenseHashMap.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12CommandList.h"

namespace d3d12backend
{
class D3D12Fence;

// A plug-in's resource and the states its list expects and leaves.
typedef D3D12ResourceState ExternalResourceState;

enum D3D12SubmissionCommand : uint32_t
{
    kD3D12CmdWaitForJobFence = 10001,
    kD3D12CmdSubmitCommandLists = 10002,
    kD3D12CmdReleaseAfterSubmission = 10004,
    kD3D12CmdPresent = 10005,
    kD3D12CmdReturnContextDevice = 10007,
    kD3D12CmdSignalFrameFence = 10008,
    kD3D12CmdWaitForCopyFence = 10009,
    kD3D12CmdUpdateTileMappings = 10010,
    kD3D12CmdUnmapTileRegion = 10011,
    kD3D12CmdRunOnSubmissionThread = 10012,
    kD3D12CmdStop = 10013,
};

class D3D12SubmissionQueue
{
public:
    typedef void (*Callback)(void* argument);
    // Presents a swap chain: the record and two further words.
    typedef void (*PresentFunction)(void* swapChain, uint32_t syncInterval, uint32_t flags);

    D3D12SubmissionQueue(bool threaded, D3D12Fence* frameFence, D3D12Fence* copyFence);
    ~D3D12SubmissionQueue();
    D3D12SubmissionQueue(const D3D12SubmissionQueue&) = delete;
    D3D12SubmissionQueue& operator=(const D3D12SubmissionQueue&) = delete;

    // Starts the thread (threaded only).
    void Start();
    bool IsThreaded() const { return m_Threaded; }
    const char* GetThreadName() const { return m_Thread.GetName(); }
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }
    // Where returned context devices go (10007).
    void SetContextDeviceReturn(Callback returnDevice) { m_ReturnDevice = returnDevice; }

    // The commands.
    void WaitForJobFence(JobFence& fence);
    void SubmitCommandLists(uint64_t frameFenceValue, uint32_t count, D3D12CommandListBase* const* lists);
    void ReleaseAfterSubmission(d3d12::Unknown* object);
    void PresentOnSubmissionThread(PresentFunction present, void* swapChain, uint32_t syncInterval, uint32_t flags);
    void ReturnContextDevice(void* device);
    void SignalFrameFence(uint64_t value);
    void WaitForCopyFence(uint64_t value);
    void UpdateTileMappings(d3d12::Resource* resource, uint32_t regionCount,
                            const d3d12::TiledResourceCoordinate* coordinates, const d3d12::TileRegionSize* sizes,
                            d3d12::Heap* heap, uint32_t rangeCount, const uint32_t* rangeFlags,
                            const uint32_t* heapStartOffsets, const uint32_t* rangeTileCounts, uint32_t flags);
    void UnmapTileRegion(d3d12::Resource* resource, const d3d12::TiledResourceCoordinate& coordinate,
                         const d3d12::TileRegionSize& size);
    void RunOnSubmissionThread(Callback function, void* argument);
    // 10013: the thread ends and this waits for it.
    void StopSubmissionThread();

    // Always immediate.
    void SetResourceState(d3d12::Resource* resource, uint32_t state);
    void ForgetResourceState(d3d12::Resource* resource);
    // The tracked state, or -1 when the resource is not registered.
    int32_t GetResourceState(d3d12::Resource* resource);
    void ExecuteExternalCommandList(uint64_t frameFenceValue, d3d12::GraphicsCommandList* list, int32_t count,
                                    const ExternalResourceState* states);

    // The submission steps, as the thread runs them.
    D3D12CommandListBase* ResolveListStates(D3D12CommandListBase* list, D3D12CommandListBase* previous);
    void ExecuteCommandLists(uint64_t frameFenceValue, D3D12CommandListBase* const* lists, uint32_t count);
    // Resets every fix-up list whose frame-fence value was reached.
    void RecycleFixUpLists(uint64_t completedValue);

    uint64_t GetLastSignalledValue() const { return __atomic_load_n(&m_LastSignalled, __ATOMIC_ACQUIRE); }
    uint64_t GetPendingCopyFenceWait() const { return m_PendingCopyWait; }
    size_t GetFixUpListCount();
    // A command of any identifier without payload (the dispatcher reads and
    // ignores the ones it does not know).
    void WriteCommandForTests(uint32_t id);
    // Threaded: waits until the thread executed everything written so far.
    void WaitForIdle();

private:
    struct FixUpInFlight
    {
        uint64_t value;
        D3D12CommandListBase* list;
    };

    static void* ThreadEntry(void* self);
    bool Dispatch();
    template<class Record>
    void Write(uint32_t id, const Record& record)
    {
        m_Stream.WriteValueType(id);
        m_Stream.WriteValueType(record);
    }
    template<class Element>
    void WriteArray(const Element* elements, uint32_t count)
    {
        if (count != 0)
            m_Stream.WriteData(elements, static_cast<uint32_t>(sizeof(Element) * count), alignof(Element));
    }
    template<class Element>
    void ReadArray(std::vector<Element>& out, uint32_t count)
    {
        out.resize(count);
        if (count != 0)
            m_Stream.ReadData(out.data(), static_cast<uint32_t>(sizeof(Element) * count), alignof(Element));
    }
    void Publish() { m_Stream.SubmitData(); }
    D3D12CommandListBase* TakeFixUpList();
    void PutInFlight(uint64_t value, D3D12CommandListBase* list);
    void DoSignal(uint64_t value);
    void Lock()
    {
        if (m_Threaded)
            m_MapLock.Lock();
    }
    void Unlock()
    {
        if (m_Threaded)
            m_MapLock.Unlock();
    }

    bool m_Threaded;
    D3D12Fence* m_FrameFence;
    D3D12Fence* m_CopyFence;
    CrossThreadStreamBuffer m_Stream;
    Thread m_Thread;
    uint64_t m_PendingCopyWait = 0;
    uint64_t m_LastSignalled = 0;
    std::vector<D3D12CommandListBase*> m_IdleFixUps;
    std::vector<FixUpInFlight> m_FixUpsInFlight;
    dense_hash_map<d3d12::Resource*, uint16_t> m_States;
    Mutex m_MapLock;
    // The fix-up pool: the submission thread and plug-in threads take lists.
    Mutex m_PoolLock;
    D3D12BarrierArray m_Barriers;
    Callback m_ReturnDevice = nullptr;
};
} // namespace d3d12backend
