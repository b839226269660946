/*
 * Each writer either acts at once on the caller's thread or puts an id, a record and its arrays
 * into the ring stream, from which Dispatch takes one command at a time and does the same work.
 * Submitted lists go through ExecuteCommandLists, which queues any pending copy-fence wait, has
 * ResolveListStates compare each list with m_States, closes the lists and hands them to the direct
 * queue in one call. Fix-up lists come from a pool, are filed under the frame-fence value of their
 * submission, and return to the pool when a present finds that value completed. In threaded mode
 * Start has to run before any written command takes effect.
 */
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Fence.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"

namespace d3d12backend
{
namespace
{
constexpr uint32_t kStreamSize = 64 * 1024;
// The Direct3D 12 flag for a range of null tiles: the region ends up mapped to no heap memory,
// which is why the unmap calls pass a null heap.
constexpr uint32_t kTileRangeNull = 1;

// One record per command; the variable parts follow as arrays.
struct JobFenceRecord
{
    JobFence fence;
};
// Followed in the stream by `count` list pointers. `value` is the frame-fence value under which a
// fix-up list made for this submission is filed.
struct SubmitRecord
{
    uint64_t value;
    uint32_t count;
};
struct ObjectRecord
{
    d3d12::Unknown* object;
};
struct PresentRecord
{
    D3D12SubmissionQueue::PresentFunction present;
    void* swapChain;
    uint32_t syncInterval;
    uint32_t flags;
};
struct DeviceRecord
{
    void* device;
};
struct ValueRecord
{
    uint64_t value;
};
// Followed by five arrays in this order: coordinates and sizes with regionCount elements each,
// then range flags, heap offsets and tile counts with rangeCount elements each.
struct TileMappingRecord
{
    d3d12::Resource* resource;
    d3d12::Heap* heap;
    uint32_t regionCount;
    uint32_t rangeCount;
    uint32_t flags;
};
// Holds the coordinate and size by value, because the caller's references may be gone when the
// thread reads them.
struct UnmapRecord
{
    d3d12::Resource* resource;
    d3d12::TiledResourceCoordinate coordinate;
    d3d12::TileRegionSize size;
};
struct CallRecord
{
    D3D12SubmissionQueue::Callback function;
    void* argument;
};

void SignalSemaphore(void* semaphore)
{
    static_cast<Semaphore*>(semaphore)->Signal();
}

// Lists handed to the queue: on the stack below 2000 bytes, else allocated.
class ListArray
{
public:
    explicit ListArray(uint32_t count)
    {
        // With 8-byte pointers m_Local has 2000 / 8 - 1 = 249 slots, or 1992 bytes. A count of 248
        // stays on the stack; 249 already reaches 1992 and is allocated.
        if (count * sizeof(d3d12::CommandList*) >= sizeof(m_Local))
            m_Lists =
                static_cast<d3d12::CommandList**>(ORVEX_MALLOC(kMemTempAlloc, count * sizeof(d3d12::CommandList*)));
    }
    ~ListArray()
    {
        if (m_Lists != m_Local)
            ORVEX_FREE(kMemTempAlloc, m_Lists);
    }
    d3d12::CommandList** Get() { return m_Lists; }

private:
    d3d12::CommandList* m_Local[2000 / sizeof(void*) - 1];
    d3d12::CommandList** m_Lists = m_Local;
};
} // namespace

// The map reserves nullptr and DeletedResourceKey() as its empty and deleted markers, so neither
// can ever be registered as a resource.
D3D12SubmissionQueue::D3D12SubmissionQueue(bool threaded, D3D12Fence* frameFence, D3D12Fence* copyFence)
    : m_Threaded(threaded), m_FrameFence(frameFence), m_CopyFence(copyFence),
      m_States(nullptr, DeletedResourceKey(), 32, kMemGfxDevice), m_Barriers(kMemGfxDevice)
{
    m_Barriers.reserve(512);
    if (m_Threaded)
    {
        m_Stream.Create(CrossThreadStreamBuffer::kModeRing, kStreamSize, kMemUtility);
        m_Thread.SetName("D3D12 Submission Thread");
        m_Thread.SetPriority(0);
    }
}

D3D12SubmissionQueue::~D3D12SubmissionQueue()
{
    // The thread has to end first, since it uses the pool and the stream released below.
    StopSubmissionThread();
    // The largest value counts every in-flight list as completed, so all of them move to the idle
    // pool and the loop below deletes them. The frame fence is not read here, so the GPU must have
    // finished with these lists beforehand.
    RecycleFixUpLists(~uint64_t(0));
    for (D3D12CommandListBase* list : m_IdleFixUps)
        ORVEX_DELETE(list, kMemGfxDevice);
    m_IdleFixUps.clear();
    if (m_Threaded)
        m_Stream.Destroy();
}

void D3D12SubmissionQueue::Start()
{
    if (m_Threaded && !m_Thread.IsRunning())
        m_Thread.Run(&D3D12SubmissionQueue::ThreadEntry, this);
}

void* D3D12SubmissionQueue::ThreadEntry(void* self)
{
    D3D12SubmissionQueue* queue = static_cast<D3D12SubmissionQueue*>(self);
    // Dispatch returns false for the stop command alone, so an unknown id does not end the thread.
    while (queue->Dispatch())
    {
    }
    return nullptr;
}

// --- Writers ---------------------------------------------------------------

void D3D12SubmissionQueue::WaitForJobFence(JobFence& fence)
{
    if (!m_Threaded)
    {
        if (!fence.IsEmpty())
            SyncFence(fence);
        fence = JobFence();
        return;
    }
    Write(kD3D12CmdWaitForJobFence, JobFenceRecord{fence});
    // The record now carries the wait, so the caller's fence is reset and the same job is not
    // waited for twice.
    fence = JobFence();
    Publish();
}

void D3D12SubmissionQueue::SubmitCommandLists(uint64_t value, uint32_t count, D3D12CommandListBase* const* lists)
{
    if (!m_Threaded)
    {
        ExecuteCommandLists(value, lists, count);
        return;
    }
    // Only the pointers are copied. The caller may reuse its array at once, but the lists
    // themselves must stay alive and untouched until the thread has executed the command.
    Write(kD3D12CmdSubmitCommandLists, SubmitRecord{value, count});
    WriteArray(lists, count);
    Publish();
}

void D3D12SubmissionQueue::ReleaseAfterSubmission(d3d12::Unknown* object)
{
    if (!m_Threaded)
    {
        if (object != nullptr)
            object->Release();
        return;
    }
    // The caller's reference passes to the thread, which drops it once all earlier commands were
    // handed over. No fence is consulted, so this orders the release after submission, not after
    // completion on the GPU.
    Write(kD3D12CmdReleaseAfterSubmission, ObjectRecord{object});
    Publish();
}

void D3D12SubmissionQueue::PresentOnSubmissionThread(PresentFunction present, void* swapChain, uint32_t syncInterval,
                                                     uint32_t flags)
{
    if (!m_Threaded)
    {
        if (present != nullptr)
            present(swapChain, syncInterval, flags);
        // Presents are where fix-up lists get reused. Without a frame fence the completed value is
        // taken as 0, so a list filed under 1 or more stays in flight.
        RecycleFixUpLists(m_FrameFence != nullptr ? m_FrameFence->GetCompletedValue() : 0);
        return;
    }
    Write(kD3D12CmdPresent, PresentRecord{present, swapChain, syncInterval, flags});
    Publish();
}

void D3D12SubmissionQueue::ReturnContextDevice(void* device)
{
    if (!m_Threaded)
    {
        if (m_ReturnDevice != nullptr)
            m_ReturnDevice(device);
        return;
    }
    Write(kD3D12CmdReturnContextDevice, DeviceRecord{device});
    Publish();
}

void D3D12SubmissionQueue::SignalFrameFence(uint64_t value)
{
    if (!m_Threaded)
    {
        DoSignal(value);
        return;
    }
    Write(kD3D12CmdSignalFrameFence, ValueRecord{value});
    Publish();
}

void D3D12SubmissionQueue::WaitForCopyFence(uint64_t value)
{
    if (!m_Threaded)
    {
        // Nothing waits yet: the next ExecuteCommandLists that has lists to run applies the value.
        // A later value replaces one still pending, so 5 followed by 7 leaves one wait for 7,
        // which covers both because fence values grow.
        m_PendingCopyWait = value;
        return;
    }
    Write(kD3D12CmdWaitForCopyFence, ValueRecord{value});
    Publish();
}

void D3D12SubmissionQueue::UpdateTileMappings(d3d12::Resource* resource, uint32_t regionCount,
                                              const d3d12::TiledResourceCoordinate* coordinates,
                                              const d3d12::TileRegionSize* sizes, d3d12::Heap* heap,
                                              uint32_t rangeCount, const uint32_t* rangeFlags,
                                              const uint32_t* heapStartOffsets, const uint32_t* rangeTileCounts,
                                              uint32_t flags)
{
    if (!m_Threaded)
    {
        if (d3d12::CommandQueue* queue = GetD3D12DirectQueue())
            queue->UpdateTileMappings(resource, regionCount, coordinates, sizes, heap, rangeCount, rangeFlags,
                                      heapStartOffsets, rangeTileCounts, flags);
        return;
    }
    // The arrays are copied into the stream, so each must hold as many elements as its count says.
    // The resource and heap travel as bare pointers with no reference added, and must outlive the
    // command.
    Write(kD3D12CmdUpdateTileMappings, TileMappingRecord{resource, heap, regionCount, rangeCount, flags});
    WriteArray(coordinates, regionCount);
    WriteArray(sizes, regionCount);
    WriteArray(rangeFlags, rangeCount);
    WriteArray(heapStartOffsets, rangeCount);
    WriteArray(rangeTileCounts, rangeCount);
    Publish();
}

void D3D12SubmissionQueue::UnmapTileRegion(d3d12::Resource* resource, const d3d12::TiledResourceCoordinate& coordinate,
                                           const d3d12::TileRegionSize& size)
{
    if (!m_Threaded)
    {
        // One region and one null range: with a single range Direct3D 12 lets the tile counts be
        // null and takes the range to cover the whole region.
        const uint32_t rangeFlag = kTileRangeNull;
        if (d3d12::CommandQueue* queue = GetD3D12DirectQueue())
            queue->UpdateTileMappings(resource, 1, &coordinate, &size, nullptr, 1, &rangeFlag, nullptr, nullptr, 0);
        return;
    }
    Write(kD3D12CmdUnmapTileRegion, UnmapRecord{resource, coordinate, size});
    Publish();
}

void D3D12SubmissionQueue::RunOnSubmissionThread(Callback function, void* argument)
{
    if (!m_Threaded)
    {
        if (function != nullptr)
            function(argument);
        return;
    }
    Write(kD3D12CmdRunOnSubmissionThread, CallRecord{function, argument});
    Publish();
}

void D3D12SubmissionQueue::StopSubmissionThread()
{
    // Without a running thread a stop command would stay in the stream and end a thread started
    // later as soon as it got that far.
    if (!m_Threaded || !m_Thread.IsRunning())
        return;
    // The stop command has no record. It queues behind everything already written, so that work is
    // still executed before the thread ends.
    m_Stream.WriteValueType(static_cast<uint32_t>(kD3D12CmdStop));
    Publish();
    m_Thread.Stop(false);
}

void D3D12SubmissionQueue::WriteCommandForTests(uint32_t id)
{
    if (!m_Threaded)
        return;
    // Only the id is written. An id whose case reads a record must not be passed, because the
    // dispatcher would take the bytes of the next command for that record.
    m_Stream.WriteValueType(id);
    Publish();
}

void D3D12SubmissionQueue::WaitForIdle()
{
    if (!m_Threaded || !m_Thread.IsRunning())
        return;
    // The semaphore lives in this stack frame, so the function may not return before the callback
    // has signalled it. Calling this on the submission thread would wait forever, as that thread
    // is the one that runs the callback.
    Semaphore done;
    RunOnSubmissionThread(&SignalSemaphore, &done);
    done.WaitForSignal();
}

// --- The dispatcher ----------------------------------------------------------

bool D3D12SubmissionQueue::Dispatch()
{
    // Each case copies its whole payload into locals, releases the ring space and only then does
    // the work. A long fence wait or present therefore does not keep the writer from reusing that
    // space, and nothing may be read from the payload after ReleaseReadData.
    uint32_t id = 0;
    m_Stream.ReadValueType(id);
    switch (id)
    {
    case kD3D12CmdWaitForJobFence:
    {
        JobFenceRecord record{};
        m_Stream.ReadValueType(record);
        m_Stream.ReleaseReadData();
        if (!record.fence.IsEmpty())
            SyncFence(record.fence);
        return true;
    }
    case kD3D12CmdSubmitCommandLists:
    {
        SubmitRecord record{};
        m_Stream.ReadValueType(record);
        std::vector<D3D12CommandListBase*> lists;
        // The pointers must be read with the count just taken from the record; a different number
        // would leave the stream in the middle of a command.
        ReadArray(lists, record.count);
        m_Stream.ReleaseReadData();
        ExecuteCommandLists(record.value, lists.data(), record.count);
        return true;
    }
    case kD3D12CmdReleaseAfterSubmission:
    {
        ObjectRecord record{};
        m_Stream.ReadValueType(record);
        m_Stream.ReleaseReadData();
        if (record.object != nullptr)
            record.object->Release();
        return true;
    }
    case kD3D12CmdPresent:
    {
        PresentRecord record{};
        m_Stream.ReadValueType(record);
        m_Stream.ReleaseReadData();
        if (record.present != nullptr)
            record.present(record.swapChain, record.syncInterval, record.flags);
        RecycleFixUpLists(m_FrameFence != nullptr ? m_FrameFence->GetCompletedValue() : 0);
        return true;
    }
    case kD3D12CmdReturnContextDevice:
    {
        DeviceRecord record{};
        m_Stream.ReadValueType(record);
        m_Stream.ReleaseReadData();
        if (m_ReturnDevice != nullptr)
            m_ReturnDevice(record.device);
        return true;
    }
    case kD3D12CmdSignalFrameFence:
    {
        ValueRecord record{};
        m_Stream.ReadValueType(record);
        m_Stream.ReleaseReadData();
        DoSignal(record.value);
        return true;
    }
    case kD3D12CmdWaitForCopyFence:
    {
        ValueRecord record{};
        m_Stream.ReadValueType(record);
        m_Stream.ReleaseReadData();
        m_PendingCopyWait = record.value;
        return true;
    }
    case kD3D12CmdUpdateTileMappings:
    {
        TileMappingRecord record{};
        m_Stream.ReadValueType(record);
        std::vector<d3d12::TiledResourceCoordinate> coordinates;
        std::vector<d3d12::TileRegionSize> sizes;
        std::vector<uint32_t> rangeFlags, offsets, counts;
        // The reads mirror the writes in UpdateTileMappings, in order and in count. With 2 regions
        // and 1 range that is two coordinates, two sizes, one flag, one offset and one tile count.
        ReadArray(coordinates, record.regionCount);
        ReadArray(sizes, record.regionCount);
        ReadArray(rangeFlags, record.rangeCount);
        ReadArray(offsets, record.rangeCount);
        ReadArray(counts, record.rangeCount);
        m_Stream.ReleaseReadData();
        if (d3d12::CommandQueue* queue = GetD3D12DirectQueue())
            queue->UpdateTileMappings(record.resource, record.regionCount, coordinates.data(), sizes.data(),
                                      record.heap, record.rangeCount, rangeFlags.data(), offsets.data(), counts.data(),
                                      record.flags);
        return true;
    }
    case kD3D12CmdUnmapTileRegion:
    {
        UnmapRecord record{};
        m_Stream.ReadValueType(record);
        m_Stream.ReleaseReadData();
        const uint32_t rangeFlag = kTileRangeNull;
        if (d3d12::CommandQueue* queue = GetD3D12DirectQueue())
            queue->UpdateTileMappings(record.resource, 1, &record.coordinate, &record.size, nullptr, 1, &rangeFlag,
                                      nullptr, nullptr, 0);
        return true;
    }
    case kD3D12CmdRunOnSubmissionThread:
    {
        CallRecord record{};
        m_Stream.ReadValueType(record);
        m_Stream.ReleaseReadData();
        if (record.function != nullptr)
            record.function(record.argument);
        return true;
    }
    case kD3D12CmdStop:
        m_Stream.ReleaseReadData();
        return false;
    default:
        // Just the id has been consumed. This works for commands without a payload; any further
        // bytes would be read as the next id.
        m_Stream.ReleaseReadData();
        return true;
    }
}

void D3D12SubmissionQueue::DoSignal(uint64_t value)
{
    // A missing fence or a removed device skips the signal but not the store below, so
    // GetLastSignalledValue still advances. The release store comes after Signal, so a thread that
    // reads the value with acquire knows the call was already made.
    if (m_FrameFence != nullptr && !IsD3D12DeviceRemoved())
        m_FrameFence->Signal(value, GetD3D12DirectQueue());
    __atomic_store_n(&m_LastSignalled, value, __ATOMIC_RELEASE);
}

// --- Global resource states ------------------------------------------------

void D3D12SubmissionQueue::SetResourceState(d3d12::Resource* resource, uint32_t state)
{
    if (resource == nullptr || resource == DeletedResourceKey())
        return;
    Lock();
    // Registers the resource or overwrites its state. States are kept in 16 bits, so 0x10000 would
    // be stored as 0.
    m_States.insert(resource, 0) = static_cast<uint16_t>(state);
    Unlock();
}

void D3D12SubmissionQueue::ForgetResourceState(d3d12::Resource* resource)
{
    // An entry is keyed by address alone. If it stayed after the resource was destroyed, a new
    // resource at the same address would inherit the old state.
    Lock();
    m_States.erase(resource);
    Unlock();
}

int32_t D3D12SubmissionQueue::GetResourceState(d3d12::Resource* resource)
{
    Lock();
    const uint16_t* state = m_States.find(resource);
    // Stored states range from 0 to 65535, so -1 cannot be mistaken for one. The value is copied
    // before Unlock because another thread may change the map afterwards.
    const int32_t result = state != nullptr ? *state : -1;
    Unlock();
    return result;
}

D3D12CommandListBase* D3D12SubmissionQueue::TakeFixUpList()
{
    // The returned list is open for recording and belongs to neither pool vector. The caller has
    // to pass it to PutInFlight, or it is never reused, counted or deleted.
    D3D12CommandListBase* list = nullptr;
    m_PoolLock.Lock();
    if (!m_IdleFixUps.empty())
    {
        list = m_IdleFixUps.back();
        m_IdleFixUps.pop_back();
    }
    m_PoolLock.Unlock();
    if (list == nullptr)
        list = ORVEX_NEW(D3D12CommandListBase, kMemGfxDevice);
    list->Begin();
    return list;
}

void D3D12SubmissionQueue::PutInFlight(uint64_t value, D3D12CommandListBase* list)
{
    // `value` should be a frame-fence value signalled after the submission that uses the list; one
    // reached earlier would let the list be reset while the GPU still reads it.
    Mutex::AutoLock lock(m_PoolLock);
    m_FixUpsInFlight.push_back({value, list});
}

size_t D3D12SubmissionQueue::GetFixUpListCount()
{
    Mutex::AutoLock lock(m_PoolLock);
    return m_IdleFixUps.size() + m_FixUpsInFlight.size();
}

void D3D12SubmissionQueue::RecycleFixUpLists(uint64_t completedValue)
{
    Mutex::AutoLock lock(m_PoolLock);
    // Entries still in flight are packed to the front in place; `kept` never passes the entry
    // being read. With values 5, 7, 6 and a completed value of 6, the lists of 5 and 6 become
    // idle, 7 moves to index 0 and the size becomes 1.
    size_t kept = 0;
    for (FixUpInFlight& entry : m_FixUpsInFlight)
    {
        if (entry.value <= completedValue)
        {
            entry.list->Reset();
            m_IdleFixUps.push_back(entry.list);
        }
        else
            m_FixUpsInFlight[kept++] = entry;
    }
    m_FixUpsInFlight.resize(kept);
}

D3D12CommandListBase* D3D12SubmissionQueue::ResolveListStates(D3D12CommandListBase* list,
                                                              D3D12CommandListBase* previous)
{
    // This shared array is refilled on each call, so only one thread at a time may resolve lists.
    m_Barriers.clear();
    Lock();
    list->GetResourceStates().for_each(
        [this](d3d12::Resource* resource, const ResourceStateRecord& record)
        {
            uint16_t* tracked = m_States.find(resource);
            if (tracked == nullptr)
                return;
            // A resource tracked as render target, which the list first samples and leaves as copy
            // source, gets one transition from render target to shader resource and is then
            // tracked as copy source. The final state is stored even without a transition, because
            // the next list is compared against it.
            if (*tracked != record.initialState)
                AppendTransition(m_Barriers, resource, *tracked, record.initialState, d3d12::kAllSubresources);
            *tracked = record.finalState;
        });
    Unlock();
    // With nothing to record, a null `previous` is returned as null, which tells
    // ExecuteCommandLists that the first list needs no fix-up.
    if (m_Barriers.empty())
        return previous;
    // The barriers are appended to the end of `previous`, which must therefore still be open.
    D3D12CommandListBase* target = previous != nullptr ? previous : TakeFixUpList();
    if (d3d12::GraphicsCommandList* api = target->Begin())
        api->ResourceBarrier(m_Barriers.size(), m_Barriers.data());
    return target;
}

void D3D12SubmissionQueue::ExecuteCommandLists(uint64_t value, D3D12CommandListBase* const* lists, uint32_t count)
{
    // An early return leaves the tracked states and a pending copy wait as they were.
    if (count == 0 || IsD3D12DeviceRemoved())
        return;
    d3d12::CommandQueue* queue = GetD3D12DirectQueue();
    if (m_PendingCopyWait != 0)
    {
        // The wait is queued on the GPU and does not block this thread. It is left out when the
        // copy fence has already reached the value, and the pending value is cleared either way.
        if (m_CopyFence != nullptr && queue != nullptr && m_PendingCopyWait > m_CopyFence->GetCompletedValue())
            queue->Wait(m_CopyFence->GetFence(), m_PendingCopyWait);
        m_PendingCopyWait = 0;
    }
    // The first list has no predecessor, so its transitions go to a fix-up list; those of list i
    // go to the end of list i - 1.
    D3D12CommandListBase* fixUp = ResolveListStates(lists[0], nullptr);
    for (uint32_t i = 1; i < count; ++i)
        ResolveListStates(lists[i], lists[i - 1]);
    // Closing has to wait until all lists are resolved, since resolving list i may still record
    // into list i - 1.
    for (uint32_t i = 0; i < count; ++i)
        lists[i]->Close();
    // One slot more than the lists, for the fix-up list that must run ahead of them.
    ListArray array(count + 1);
    uint32_t total = 0;
    if (fixUp != nullptr)
    {
        fixUp->Close();
        PutInFlight(value, fixUp);
        if (fixUp->GetList() != nullptr)
            array.Get()[total++] = fixUp->GetList();
    }
    for (uint32_t i = 0; i < count; ++i)
        if (lists[i]->GetList() != nullptr)
            array.Get()[total++] = lists[i]->GetList();
    if (queue != nullptr && total != 0)
        queue->ExecuteCommandLists(total, array.Get());
}

void D3D12SubmissionQueue::ExecuteExternalCommandList(uint64_t value, d3d12::GraphicsCommandList* list, int32_t count,
                                                      const ExternalResourceState* states)
{
    // A local array, because plug-in threads may get here while the submission thread is filling
    // m_Barriers.
    D3D12BarrierArray barriers(kMemTempAlloc);
    Lock();
    for (int32_t i = 0; i < count; ++i)
    {
        d3d12::Resource* resource = static_cast<d3d12::Resource*>(states[i].resource);
        uint16_t* tracked = m_States.find(resource);
        if (tracked == nullptr)
            continue;
        // Both sides are compared as 16 bits, the width in which the map keeps states.
        if (*tracked != static_cast<uint16_t>(states[i].expected))
            AppendTransition(barriers, resource, *tracked, static_cast<uint32_t>(states[i].expected),
                             d3d12::kAllSubresources);
        *tracked = static_cast<uint16_t>(states[i].current);
    }
    d3d12::CommandQueue* queue = GetD3D12DirectQueue();
    if (barriers.empty())
    {
        Unlock();
        if (queue != nullptr && list != nullptr && !IsD3D12DeviceRemoved())
        {
            d3d12::CommandList* lists[1] = {list};
            queue->ExecuteCommandLists(1, lists);
        }
        return;
    }
    // The map already holds the states the plug-in's list leaves behind, so the lock is not needed
    // while the fix-up list is taken and recorded.
    Unlock();
    D3D12CommandListBase* fixUp = TakeFixUpList();
    if (fixUp->GetList() != nullptr)
        fixUp->GetList()->ResourceBarrier(barriers.size(), barriers.data());
    fixUp->Close();
    // Filed whether or not it gets submitted below, so the list finds its way back to the pool in
    // either case.
    PutInFlight(value, fixUp);
    if (queue != nullptr && list != nullptr && fixUp->GetList() != nullptr && !IsD3D12DeviceRemoved())
    {
        // Both lists go in one call, so the transitions run directly before the plug-in's list and
        // no other submission can come between them.
        d3d12::CommandList* lists[2] = {fixUp->GetList(), list};
        queue->ExecuteCommandLists(2, lists);
    }
}
} // namespace d3d12backend
