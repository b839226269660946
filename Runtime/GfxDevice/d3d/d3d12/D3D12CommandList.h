#pragma once

// Command lists: a direct command allocator and graphics command list with
// the state of every resource the list touched. A list does not know in
// which state a resource will be when it runs (lists are recorded on several
// threads at once), so it keeps per resource the first state it needs and
// the state it leaves; the submission path (D3D12SubmissionQueue.h) moves
// each resource from its global state into the first state just before the
// list runs and records the last state as the new global one.
//
// Recording state: 0 reset and empty, 1 commands recorded, 2 closed. A list
// is reset only after its fence value was reached.
//
// Threading: a list is used by one thread at a time (the device holding it,
// then the submission thread until it completed).

#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/DenseHashMap.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12DeviceState.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Interfaces.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PageAllocators.h"

namespace d3d12backend
{
class UploadBuffer;
class DescriptorBlock;

// Upload memory of the current frame for a holder of a scratch page and a
// current 1 MiB upload buffer: a one-frame buffer from 1048577 bytes on,
// else the scratch page (up to 65536 bytes), else the current buffer, a new
// one (kept with the calling thread's frame) taken when the request does
// not fit; a null CPU address after a failure. `bufferLock`, when given,
// is held around the use of the current buffer.
UploadAllocation AllocateFrameUpload(ScratchPageRecord& page, UploadBuffer*& current, uint32_t size,
                                     uint32_t alignment, Mutex* bufferLock);

// One resource's states in one list: the state the list expects it in when
// it starts, and the state it leaves it in.
struct ResourceStateRecord
{
    uint16_t initialState;
    uint16_t finalState;
};

// The resource states the back end uses.
enum : uint32_t
{
    kD3D12StateCommon = 0,
    kD3D12StateRenderTarget = 4,
    kD3D12StateUnorderedAccess = 8,
    kD3D12StateDepthWrite = 16,
    kD3D12StateIndirectArgument = 512,
    kD3D12StateCopyDest = 1024,
    kD3D12StateCopySource = 2048,
    kD3D12StateGenericRead = 2755,
};

typedef dynamic_array<d3d12::ResourceBarrier> D3D12BarrierArray;
typedef dense_hash_map<d3d12::Resource*, ResourceStateRecord> D3D12ListStateMap;

// The all-ones pointer: the deleted key of the back end's resource maps.
inline d3d12::Resource* DeletedResourceKey()
{
    return reinterpret_cast<d3d12::Resource*>(~uintptr_t(0));
}

// Appends one transition barrier (all flags clear).
void AppendTransition(D3D12BarrierArray& barriers, d3d12::Resource* resource, uint32_t before, uint32_t after,
                      uint32_t subresource);
// Records one transition barrier into the list.
void RecordTransition(d3d12::GraphicsCommandList* list, d3d12::Resource* resource, uint32_t before, uint32_t after,
                      uint32_t subresource);

class D3D12CommandListBase
{
public:
    D3D12CommandListBase();
    virtual ~D3D12CommandListBase();
    D3D12CommandListBase(const D3D12CommandListBase&) = delete;
    D3D12CommandListBase& operator=(const D3D12CommandListBase&) = delete;

    // True for the short lists the submission path records fix-ups into.
    virtual bool IsBarrierList() const { return true; }
    virtual void ResetRecordingState();

    // The API list, state 1 from here on.
    d3d12::GraphicsCommandList* Begin()
    {
        if (m_State == 0)
            m_State = 1;
        return m_List;
    }
    void Close();
    // Only a closed list is reset (the allocator, the list, the state map);
    // otherwise nothing happens and null is returned.
    d3d12::GraphicsCommandList* Reset();

    void SetResourceState(d3d12::Resource* resource, uint32_t state);
    void QueueResourceState(d3d12::Resource* resource, uint32_t state, D3D12BarrierArray& barriers);
    bool TransitionSubresource(d3d12::Resource* resource, uint32_t before, uint32_t after, uint32_t subresource);

    int32_t GetRecordingState() const { return m_State; }
    bool IsValid() const { return m_List != nullptr && m_Allocator != nullptr; }
    d3d12::GraphicsCommandList* GetList() const { return m_List; }
    D3D12ListStateMap& GetResourceStates() { return m_States; }
    // The list's scratch page and its CBV/SRV/UAV (0) and sampler (1)
    // descriptor pages, handed back when the list is reset or destroyed.
    ScratchPageRecord& GetScratchPage() { return m_ScratchPage; }
    DescriptorPageRecord& GetDescriptorPage(uint32_t heapType) { return m_DescriptorPages[heapType]; }
    // Hands the pages back to their allocators.
    void ReleasePages();

protected:
    d3d12::CommandAllocator* m_Allocator = nullptr;
    d3d12::GraphicsCommandList* m_List = nullptr;
    int32_t m_State = 0;
    D3D12ListStateMap m_States;
    ScratchPageRecord m_ScratchPage;
    DescriptorPageRecord m_DescriptorPages[2];
    UploadBuffer* m_UploadBuffer = nullptr;
};

// A stage's descriptor table of constant buffers only, as a list last wrote
// and bound it: a draw whose buffers have the same addresses and sizes binds
// it again without writing new descriptors.
struct D3D12ConstantTable
{
    bool bound = false;
    uint32_t pageTaken = 0;
    uint32_t count = 0;
    uint64_t addresses[16] = {};
    uint32_t sizes[16] = {};
};

// The list every device records into; it adds the render-target and compute
// records and the descriptor blocks of the later recording paths.
class D3D12CommandList : public D3D12CommandListBase
{
public:
    D3D12CommandList();
    bool IsBarrierList() const override { return false; }
    void ResetRecordingState() override;

    // Upload memory of the list's scratch page and buffer
    // (AllocateFrameUpload).
    UploadAllocation AllocateUpload(uint32_t size, uint32_t alignment);
    // A block with at least `count` free render-target (depth-stencil)
    // descriptors; null after a failure.
    DescriptorBlock* GetRTVBlock(uint32_t count);
    DescriptorBlock* GetDSVBlock(uint32_t count);
    // What the list last recorded of the render pass (zero after a reset).
    D3D12RenderPassState& GetRecordedPass() { return m_Recorded; }
    D3D12ComputePassState& GetRecordedCompute() { return m_RecordedCompute; }
    D3D12ConstantTable& GetConstantTable(int32_t stage) { return m_ConstantTables[stage]; }
    void ForgetConstantTables();

private:
    DescriptorBlock* GetBlock(DescriptorBlock*& current, uint32_t heapType, uint32_t count);

    DescriptorBlock* m_RtvBlock = nullptr;
    DescriptorBlock* m_DsvBlock = nullptr;
    D3D12RenderPassState m_Recorded;
    D3D12ComputePassState m_RecordedCompute;
    D3D12ConstantTable m_ConstantTables[kD3D12StageCount];
};
} // namespace d3d12backend
