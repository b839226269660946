/*
 * Records commands into one allocator and list pair and hands out the upload memory and descriptor
 * blocks those commands need. Constructing a list leaves it open in state 0; it goes through Begin
 * to 1, Close to 2 and Reset back to 0, so a new list must be closed before it can be reset. State
 * requests update the per-list map, which decides whether a barrier is due. Buffers and blocks
 * taken on the way are kept by the frame's release list, while the list holds only borrowed
 * pointers that a reset drops.
 */
#include "Runtime/GfxDevice/d3d/d3d12/D3D12CommandList.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Memory.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"

namespace d3d12backend
{
void AppendTransition(D3D12BarrierArray& barriers, d3d12::Resource* resource, uint32_t before, uint32_t after,
                      uint32_t subresource)
{
    d3d12::ResourceBarrier barrier = {};
    barrier.type = d3d12::kBarrierTransition;
    barrier.flags = 0;
    barrier.transition = {resource, subresource, before, after};
    barriers.push_back(barrier);
}

// A null list is ignored, so callers can pass the result of Begin even when the list's creation
// failed.
void RecordTransition(d3d12::GraphicsCommandList* list, d3d12::Resource* resource, uint32_t before, uint32_t after,
                      uint32_t subresource)
{
    if (list == nullptr)
        return;
    d3d12::ResourceBarrier barrier = {};
    barrier.type = d3d12::kBarrierTransition;
    barrier.transition = {resource, subresource, before, after};
    list->ResourceBarrier(1, &barrier);
}

// Null and the all-ones pointer are reserved keys of the state map, so neither can be tracked as a
// resource. Any failure leaves m_List null, and IsValid reports it.
D3D12CommandListBase::D3D12CommandListBase() : m_States(nullptr, DeletedResourceKey())
{
    d3d12::Device* device = GetD3D12Device();
    if (device == nullptr)
        return;
    void* allocator = nullptr;
    if (!d3d12::Succeeded(
            device->CreateCommandAllocator(d3d12::kCommandListDirect, d3d12::kIidCommandAllocator, &allocator)))
        return;
    m_Allocator = static_cast<d3d12::CommandAllocator*>(allocator);
    void* list = nullptr;
    // The API creates a list already open for recording, which is why m_State starts at 0 and not
    // at 2.
    if (d3d12::Succeeded(device->CreateCommandList(0, d3d12::kCommandListDirect, m_Allocator, nullptr,
                                                   d3d12::kIidGraphicsCommandList, &list)))
        m_List = static_cast<d3d12::GraphicsCommandList*>(list);
}

D3D12CommandListBase::~D3D12CommandListBase()
{
    ReleasePages();
    d3d12::ReleaseAndNull(m_List);
    d3d12::ReleaseAndNull(m_Allocator);
}

void D3D12CommandListBase::ReleasePages()
{
    // A block index below zero means that no page is held.
    if (m_ScratchPage.block >= 0)
        if (ScratchPageAllocator* scratch = FindScratchPageAllocator())
            scratch->ReleasePage(m_ScratchPage);
    for (uint32_t type = 0; type < 2; ++type)
        if (m_DescriptorPages[type].block >= 0)
            if (DescriptorPageAllocator* allocator = GetDescriptorPageAllocator(type))
                allocator->ReleasePage(m_DescriptorPages[type]);
}

void D3D12CommandListBase::ResetRecordingState()
{
    m_UploadBuffer = nullptr;
    ReleasePages();
}

void D3D12CommandListBase::Close()
{
    if (m_List != nullptr)
        m_List->Close();
    // The state becomes 2 even without an API list; Reset then refuses through IsValid.
    m_State = 2;
}

d3d12::GraphicsCommandList* D3D12CommandListBase::Reset()
{
    if (m_State != 2 || !IsValid())
        return nullptr;
    // The allocator goes first, because resetting the list starts recording into it again. Its
    // memory is reused, so the GPU must have finished the list's earlier commands.
    m_Allocator->Reset();
    m_List->Reset(m_Allocator, nullptr);
    m_States.clear();
    // A virtual call: a D3D12CommandList also clears its pass records and blocks here.
    ResetRecordingState();
    m_State = 0;
    return m_List;
}

void D3D12CommandListBase::SetResourceState(d3d12::Resource* resource, uint32_t state)
{
    bool inserted = false;
    const uint16_t wanted = static_cast<uint16_t>(state);
    // A first touch only stores the state as both initial and final and records no barrier. For
    // example, 1024 and then 2755 gives {1024, 1024}, then a barrier from 1024 to 2755 and the
    // record {1024, 2755}.
    ResourceStateRecord& record = m_States.insert(resource, {wanted, wanted}, &inserted);
    if (inserted || record.finalState == wanted)
        return;
    RecordTransition(Begin(), resource, record.finalState, wanted, d3d12::kAllSubresources);
    record.finalState = wanted;
}

// Works like SetResourceState but leaves the barrier in the caller's array. The map already holds
// the new state, so the caller must record the array into this list before any command or later
// transition that relies on it.
void D3D12CommandListBase::QueueResourceState(d3d12::Resource* resource, uint32_t state, D3D12BarrierArray& barriers)
{
    bool inserted = false;
    const uint16_t wanted = static_cast<uint16_t>(state);
    ResourceStateRecord& record = m_States.insert(resource, {wanted, wanted}, &inserted);
    if (inserted || record.finalState == wanted)
        return;
    // Marks the list as recorded now, since the queued barrier is going to be put into it.
    Begin();
    AppendTransition(barriers, resource, record.finalState, wanted, d3d12::kAllSubresources);
    record.finalState = wanted;
}

// Bypasses the state map, which knows one state per whole resource. The caller must bring the
// subresource back in line with the map before the resource is next requested there. The result
// tells whether a barrier was recorded.
bool D3D12CommandListBase::TransitionSubresource(d3d12::Resource* resource, uint32_t before, uint32_t after,
                                                 uint32_t subresource)
{
    if (before == after)
        return false;
    RecordTransition(Begin(), resource, before, after, subresource);
    return true;
}

D3D12CommandList::D3D12CommandList()
{
    // The base constructor cannot reach this class's override, so the records are cleared here.
    ResetRecordingState();
}

void D3D12CommandList::ResetRecordingState()
{
    D3D12CommandListBase::ResetRecordingState();
    // The blocks are only forgotten, not released: the release list of the frame that took them
    // keeps them.
    m_RtvBlock = nullptr;
    m_DsvBlock = nullptr;
    ResetRenderPassState(m_Recorded);
    std::memset(static_cast<void*>(&m_RecordedCompute), 0, sizeof m_RecordedCompute);
    ForgetConstantTables();
}

void D3D12CommandList::ForgetConstantTables()
{
    // Bindings do not survive a list reset. Clearing the flag is enough; the stored addresses and
    // sizes may stay stale.
    for (D3D12ConstantTable& table : m_ConstantTables)
        table.bound = false;
}

void ResetRenderPassState(D3D12RenderPassState& state)
{
    // Clearing bytes requires the state to remain plain data, with no owning or virtual members.
    std::memset(static_cast<void*>(&state), 0, sizeof state);
    state.pipeline.rasterOverride = -1;
}

namespace
{
// The frame release list of the calling thread's device.
D3D12FrameReleaseList* CallingThreadReleaseList(GfxDeviceD3D12& core)
{
    // The cast gives null when the thread has no device of this back end; the core device's list
    // then serves.
    GfxDeviceD3D12Base* device = dynamic_cast<GfxDeviceD3D12Base*>(GetGfxDevicePointer());
    D3D12FrameReleaseList* list = device != nullptr ? device->GetCurrentFrameReleaseList() : nullptr;
    return list != nullptr ? list : core.GetCurrentFrameReleaseList();
}
} // namespace

UploadAllocation AllocateFrameUpload(ScratchPageRecord& page, UploadBuffer*& current, uint32_t size,
                                     uint32_t alignment, Mutex* bufferLock)
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    if (core == nullptr)
        return UploadAllocation();
    if (size >= kUploadBufferSize + 1)
        return core->CreateFrameUploadBuffer(size);
    // The scratch page belongs to the caller and is used outside bufferLock. A request of 70000
    // bytes exceeds its 65536 and falls through to the shared buffer.
    UploadAllocation result = GetScratchPageAllocator()->Allocate(page, size, alignment);
    if (result.cpuAddress != nullptr)
        return result;
    if (bufferLock != nullptr)
        bufferLock->Lock();
    if (current != nullptr)
        result = current->Allocate(size, alignment);
    // With 1000000 bytes used, 48576 remain, so those 70000 bytes take a new buffer and the old
    // tail stays unused. The old buffer remains valid because its frame retained it when it was
    // taken.
    if (result.cpuAddress == nullptr)
        if (UploadBuffer* buffer = core->AcquireUploadBuffer())
        {
            buffer->ResetUsed();
            current = buffer;
            if (D3D12FrameReleaseList* list = CallingThreadReleaseList(*core))
                core->RetainForFrame(*list, buffer);
            result = buffer->Allocate(size, alignment);
        }
    if (bufferLock != nullptr)
        bufferLock->Unlock();
    return result;
}

UploadAllocation D3D12CommandList::AllocateUpload(uint32_t size, uint32_t alignment)
{
    return AllocateFrameUpload(m_ScratchPage, m_UploadBuffer, size, alignment, nullptr);
}

DescriptorBlock* D3D12CommandList::GetBlock(DescriptorBlock*& current, uint32_t heapType, uint32_t count)
{
    // The current block is reused while it has room; otherwise it is replaced and its leftover
    // descriptors are not used again.
    if (current != nullptr && current->GetFree() >= count)
        return current;
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    if (core == nullptr)
        return nullptr;
    DescriptorBlock* block = core->AcquireDescriptorBlock(heapType);
    if (block == nullptr)
        return nullptr;
    block->Reset();
    current = block;
    if (D3D12FrameReleaseList* list = CallingThreadReleaseList(*core))
        core->RetainForFrame(*list, block, heapType);
    return block;
}

DescriptorBlock* D3D12CommandList::GetRTVBlock(uint32_t count)
{
    return GetBlock(m_RtvBlock, d3d12::kDescriptorHeapRtv, count);
}

DescriptorBlock* D3D12CommandList::GetDSVBlock(uint32_t count)
{
    return GetBlock(m_DsvBlock, d3d12::kDescriptorHeapDsv, count);
}
} // namespace d3d12backend
