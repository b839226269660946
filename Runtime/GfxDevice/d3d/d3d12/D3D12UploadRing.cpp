/*
 * Stages upload data in a mapped ring buffer and records the copies either on a copy queue or on
 * the calling device's own command list. A CopyContext picks one of the two roads when it is built
 * and keeps to it. On the ring road, Allocate hands out memory, GetCommandList opens the list that
 * takes the copies, and Submit runs that list and signals the copy fence. Parts and lists are
 * tagged with the value of that fence, and Retire takes them back once the value is reached.
 * CopyContext::Finish ends an upload by submitting and waiting.
 */
#include "Runtime/GfxDevice/d3d/d3d12/D3D12UploadRing.h"

#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12CommandList.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Fence.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Memory.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"

namespace d3d12backend
{
namespace
{
constexpr uint32_t kMiB = 1048576;

// Works for powers of two; 0 and 1 leave the value as it is. For 300 and 256 it gives (300 + 255)
// & ~255 = 512. The mask is widened to 64 bits before it is inverted, so the upper half of the
// value survives.
uint64_t AlignUp(uint64_t value, uint32_t alignment)
{
    return alignment > 1 ? (value + alignment - 1) & ~uint64_t(alignment - 1) : value;
}
} // namespace

UploadRing::UploadRing(d3d12::Device* device, D3D12Fence& copyFence, d3d12::CommandQueue* copyQueue)
    : m_Device(device), m_CopyFence(copyFence), m_Queue(copyQueue)
{
    // Without a device or after a failed call m_Allocator stays null, and GetCommandList then
    // returns null instead of opening a list.
    void* allocator = nullptr;
    if (m_Device != nullptr && d3d12::Succeeded(m_Device->CreateCommandAllocator(
                                   d3d12::kCommandListCopy, d3d12::kIidCommandAllocator, &allocator)))
        m_Allocator = static_cast<d3d12::CommandAllocator*>(allocator);
}

UploadRing::~UploadRing()
{
    // The order matters: Release submits what is open and waits for the newest part, Retire with
    // the largest value then moves each list in flight to the free lists whatever its fence value,
    // and the allocator goes after the lists recorded from it.
    Release(true);
    Retire(~uint64_t(0));
    for (d3d12::GraphicsCommandList* list : m_FreeLists)
        list->Release();
    m_FreeLists.clear();
    d3d12::ReleaseAndNull(m_Allocator);
}

bool UploadRing::Create(uint32_t size)
{
    // A request of 4 MiB plus one byte gives 5 MiB. Size 0 stays 0, and a size above 4095 MiB
    // rounds up to 4 GiB, which becomes 0 in 32 bits; both end at the capacity check below.
    m_Capacity = static_cast<uint32_t>(AlignUp(size, kMiB));
    if (m_Device == nullptr || m_Capacity == 0)
        return false;
    const d3d12::HeapProperties heap = {d3d12::kHeapTypeUpload, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown, 1,
                                        1};
    const d3d12::ResourceDesc desc = BufferResourceDesc(m_Capacity, d3d12::kResourceFlagNone, 0);
    void* out = nullptr;
    if (!d3d12::Succeeded(m_Device->CreateCommittedResource(
            &heap, d3d12::kHeapFlagNone, &desc, d3d12::kStateGenericRead, nullptr, d3d12::kIidResource, &out)) ||
        out == nullptr)
        return false;
    m_Resource = static_cast<d3d12::Resource*>(out);
    SetD3D12ObjectName(m_Resource, "UploadRing");
    // The empty range tells the driver that the CPU will not read the buffer. It stays mapped
    // until Release, so Allocate only has to add an offset to m_Cpu.
    const d3d12::Range none = {0, 0};
    void* cpu = nullptr;
    if (!d3d12::Succeeded(m_Resource->Map(0, &none, &cpu)) || cpu == nullptr)
    {
        d3d12::ReleaseAndNull(m_Resource);
        return false;
    }
    m_Cpu = static_cast<uint8_t*>(cpu);
    m_Gpu = m_Resource->GetGPUVirtualAddress();
    return true;
}

// Both queues are filled with fence values that never go down, so checking the front is enough:
// the first entry above `completed` ends each loop. Parts are simply forgotten, while lists move
// to m_FreeLists for GetCommandList to reset and use again.
void UploadRing::Retire(uint64_t completed)
{
    while (!m_InFlight.empty() && m_InFlight.front().fenceValue <= completed)
        m_InFlight.pop_front();
    while (!m_ListsInFlight.empty() && m_ListsInFlight.front().fenceValue <= completed)
    {
        m_FreeLists.push_back(m_ListsInFlight.front().list);
        m_ListsInFlight.pop_front();
    }
}

UploadAllocation UploadRing::Allocate(uint32_t size, uint32_t alignment)
{
    // A ring that is too small is replaced, not extended. Release(false) submits the open list
    // first, since its copies read the old buffer, and leaves that buffer to the frame's release
    // list. The new ring starts with no parts, so the loop below is skipped and the request gets
    // offset 0.
    if (size > m_Capacity || m_Resource == nullptr)
    {
        Release(false);
        if (!Create(size))
            return UploadAllocation();
    }
    uint64_t position = 0;
    while (!m_InFlight.empty())
    {
        Retire(m_CopyFence.GetCompletedValue());
        if (m_InFlight.empty())
            break;
        // Parts lie in the ring in the order they were handed out, so the used space runs from the
        // oldest part to the end of the newest and may wrap past the end of the buffer.
        const Part& head = m_InFlight.front();
        const Part& tail = m_InFlight.back();
        const uint64_t tailEnd = uint64_t(tail.offset) + tail.size;
        // Take a ring of 1048576 bytes, the oldest part at 600000 and the newest ending at
        // 1000000. A request for 100000 bytes aligned to 256 would start at 1000192 and run past
        // the end, but fits before 600000, so it gets position 0. The next request then sees the
        // wrapped case, with free space from 100000 to 600000.
        const uint64_t at = AlignUp(tailEnd, alignment);
        bool found = false;
        if (head.offset >= tailEnd)
        {
            // The free space lies between the newest part and the oldest.
            if (at + size <= head.offset)
                position = at, found = true;
        }
        else if (at + size <= m_Capacity)
            position = at, found = true;
        else if (size <= head.offset)
            position = 0, found = true;
        if (found)
            break;
        // The oldest part may carry a value that has not been signalled yet, so Submit must come
        // before the wait or the wait would have nothing to end it. Submit leaves m_InFlight
        // alone, which keeps the `head` reference valid. Once the wait succeeds the loop retires
        // the part and tries again.
        Submit();
        if (!m_CopyFence.Wait(head.fenceValue))
            return UploadAllocation();
    }
    // The part is tagged with the value the next Submit will signal. With 7 as the last value it
    // gets 8 and stays reserved until 8 completes, however many parts share that value.
    m_InFlight.push_back({static_cast<uint32_t>(position), size, m_CopyFence.GetLastValue() + 1});
    UploadAllocation result;
    result.cpuAddress = m_Cpu + position;
    result.gpuAddress = m_Gpu + position;
    result.resource = m_Resource;
    result.offset = position;
    return result;
}

d3d12::GraphicsCommandList* UploadRing::GetCommandList()
{
    if (m_Current != nullptr || m_Allocator == nullptr)
        return m_Current;
    // Retiring first gives the test below its best chance to find no list in flight. The single
    // allocator serves each list in turn, and D3D12 forbids resetting it while the GPU may still
    // run commands recorded from it.
    Retire(m_CopyFence.GetCompletedValue());
    // The allocator's memory comes back once nothing recorded from it is
    // pending.
    if (m_ListsInFlight.empty())
        m_Allocator->Reset();
    if (!m_FreeLists.empty())
    {
        m_Current = m_FreeLists.back();
        m_FreeLists.pop_back();
        // A list that cannot be reset is released and dropped from the pool; the caller gets null,
        // and a later call tries another list.
        if (!d3d12::Succeeded(m_Current->Reset(m_Allocator, nullptr)))
        {
            m_Current->Release();
            m_Current = nullptr;
        }
        return m_Current;
    }
    void* list = nullptr;
    if (d3d12::Succeeded(m_Device->CreateCommandList(0, d3d12::kCommandListCopy, m_Allocator, nullptr,
                                                     d3d12::kIidGraphicsCommandList, &list)))
        m_Current = static_cast<d3d12::GraphicsCommandList*>(list);
    return m_Current;
}

uint64_t UploadRing::Submit()
{
    // Parts taken since the last signal wait for the next one, even when
    // nothing was recorded for them.
    const bool partsWaiting = !m_InFlight.empty() && m_InFlight.back().fenceValue > m_CopyFence.GetLastValue();
    if (m_Current == nullptr && !partsWaiting)
        return m_CopyFence.GetLastValue();
    if (m_Current != nullptr)
    {
        // A list has to be closed before it can be executed. On a removed device the execution is
        // skipped, but the fence step and the bookkeeping below still run.
        m_Current->Close();
        d3d12::CommandList* lists[1] = {m_Current};
        if (m_Queue != nullptr && !IsD3D12DeviceRemoved())
            m_Queue->ExecuteCommandLists(1, lists);
    }
    // The signal follows the copies on the same queue, so reaching the value means they are done.
    // The list is then kept with that value until Retire can hand it back.
    const uint64_t value = m_CopyFence.NextValue();
    m_CopyFence.Signal(value, m_Queue);
    if (m_Current != nullptr)
        m_ListsInFlight.push_back({value, m_Current});
    m_Current = nullptr;
    return value;
}

void UploadRing::Release(bool wait)
{
    // Copies already recorded read from this buffer, so they are submitted before it is given up.
    // The last part holds the highest fence value, so waiting for it covers the parts before it.
    Submit();
    if (wait && !m_InFlight.empty())
        m_CopyFence.Wait(m_InFlight.back().fenceValue);
    m_InFlight.clear();
    if (m_Resource == nullptr)
        return;
    m_Resource->Unmap(0, nullptr);
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    if (wait || core == nullptr)
        m_Resource->Release();
    else
        core->ReleaseAfterFrame(m_Resource);
    m_Resource = nullptr;
    m_Cpu = nullptr;
    m_Gpu = 0;
}

// --- CopyContext -----------------------------------------------------------------------

CopyContext::CopyContext(bool useCopyQueue)
{
    // The choice is made once, and the other methods rely on it: with m_UseCopyQueue set they use
    // the core device and its ring without checking for null again.
    const GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    m_UseCopyQueue = useCopyQueue && IsMainThread() && core != nullptr && core->GetUploadRing() != nullptr;
}

D3D12CommandList* CopyContext::List() const
{
    // A graphics job records through its context device, so the thread's current device is asked
    // first. The core device steps in when the current one is not a D3D12 device.
    GfxDeviceD3D12Base* device = dynamic_cast<GfxDeviceD3D12Base*>(GetGfxDevicePointer());
    if (device == nullptr)
        device = GetGfxDeviceD3D12();
    return device != nullptr ? device->GetCurrentCommandList() : nullptr;
}

UploadAllocation CopyContext::Allocate(uint32_t size, uint32_t alignment)
{
    if (m_UseCopyQueue)
        return GetGfxDeviceD3D12()->GetUploadRing()->Allocate(size, alignment);
    D3D12CommandList* list = List();
    return list != nullptr ? list->AllocateUpload(size, alignment) : UploadAllocation();
}

void CopyContext::CopyTextureRegion(const d3d12::TextureCopyLocation& destination, uint32_t x, uint32_t y, uint32_t z,
                                    const d3d12::TextureCopyLocation& source, const d3d12::Box* box)
{
    if (m_UseCopyQueue)
    {
        // No state change is recorded on this road, and m_Recorded is set only once a copy is in
        // the list, which is what makes Finish submit.
        if (d3d12::GraphicsCommandList* list = GetGfxDeviceD3D12()->GetUploadRing()->GetCommandList())
        {
            list->CopyTextureRegion(&destination, x, y, z, &source, box);
            m_Recorded = true;
        }
        return;
    }
    D3D12CommandList* list = List();
    if (list == nullptr)
        return;
    // The texture is left in the copy state here, unlike the buffer copy below, which moves its
    // destination on to the state the caller names.
    list->SetResourceState(destination.resource, kD3D12StateCopyDest);
    list->Begin()->CopyTextureRegion(&destination, x, y, z, &source, box);
}

void CopyContext::CopyBufferRegion(uint32_t state, d3d12::Resource* destination, uint64_t destinationOffset,
                                   d3d12::Resource* source, uint64_t sourceOffset, uint64_t bytes)
{
    if (m_UseCopyQueue)
    {
        // The `state` argument plays no part on the copy queue; it matters only for the list of
        // the calling device further down.
        if (d3d12::GraphicsCommandList* list = GetGfxDeviceD3D12()->GetUploadRing()->GetCommandList())
        {
            list->CopyBufferRegion(destination, destinationOffset, source, sourceOffset, bytes);
            m_Recorded = true;
        }
        return;
    }
    D3D12CommandList* list = List();
    if (list == nullptr)
        return;
    list->SetResourceState(destination, kD3D12StateCopyDest);
    list->Begin()->CopyBufferRegion(destination, destinationOffset, source, sourceOffset, bytes);
    list->SetResourceState(destination, state);
}

void CopyContext::Finish()
{
    // With nothing recorded there is nothing to wait for. Clearing m_Recorded at the end makes a
    // second Finish without new copies return here.
    if (!m_UseCopyQueue || !m_Recorded)
        return;
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    const uint64_t value = core->GetUploadRing()->Submit();
    // The copies are waited for here as well: a queue-side wait for another
    // queue's fence hung the software device's queue (rarely, under load),
    // and with the value reached the direct queue's wait is a formality.
    core->GetCopyFence().Wait(value);
    core->GetSubmissionQueue().WaitForCopyFence(value);
    m_Recorded = false;
}
} // namespace d3d12backend
