// The device operations of vertex and index buffers, vertex declarations
// and the draws from buffers.

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Buffers.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Fence.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PageAllocators.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PipelineDesc.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Skinning.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"

using namespace d3d12backend;

namespace
{
// Both draw functions size their view arrays by this, and BindVertexAndIndexBuffers stops at it.
// With a streamCount of 10 the first 8 streams are bound and the last 2 ignored, so the arrays are
// not overrun.
constexpr int32_t kMaxDrawStreams = 8;

// An unchecked downcast: the caller must pass a buffer made by CreateBuffer. Null stays null,
// which the stream loop below relies on.
BufferD3D12* Own(GfxBuffer* buffer)
{
    return static_cast<BufferD3D12*>(buffer);
}

// Holds the core device's buffer mutex while graphics jobs are on.
class BufferLock
{
public:
    // The mutex is chosen once and kept, so the destructor unlocks exactly what was locked here,
    // even if the core's job setting changes in between. With no core device, or with native jobs
    // off, nothing is locked.
    explicit BufferLock(GfxDeviceD3D12* core)
        : m_Mutex(core != nullptr && core->UsesNativeGraphicsJobs() ? &core->GetBufferMutex() : nullptr)
    {
        if (m_Mutex != nullptr)
            m_Mutex->Lock();
    }
    ~BufferLock()
    {
        if (m_Mutex != nullptr)
            m_Mutex->Unlock();
    }
    BufferLock(const BufferLock&) = delete;
    BufferLock& operator=(const BufferLock&) = delete;

private:
    Mutex* m_Mutex;
};
} // namespace

// The buffer is registered with the core device whenever there is one, whichever device was asked.
// DeleteBuffer makes the same choice, so a buffer can be created through one device and deleted
// through another. The lock covers construction and registration together.
GfxBuffer* GfxDeviceD3D12Base::CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t)
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    BufferLock lock(core);
    BufferD3D12* buffer = ORVEX_NEW_ALIGNED(BufferD3D12, kMemGfxDevice, 16, desc, data);
    (core != nullptr ? static_cast<GfxDevice*>(core) : this)->RegisterBuffer(buffer);
    return buffer;
}

void GfxDeviceD3D12Base::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    BufferLock lock(core);
    // The buffer must leave the device's list before its memory goes, or the list would keep a
    // dangling entry. One that was never registered, or was already taken out, skips the step.
    if (buffer->IsInList())
        (core != nullptr ? static_cast<GfxDevice*>(core) : this)->UnregisterBuffer(buffer);
    // Deleted through the concrete type that CreateBuffer allocated.
    BufferD3D12* own = Own(buffer);
    ORVEX_DELETE(own, kMemGfxDevice);
}

void GfxDeviceD3D12Base::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer != nullptr)
        Own(buffer)->UpdateBufferContents(data, false);
}

// Returns null for a null buffer, so callers must test the pointer before writing. Offset and size
// are narrowed to 32 bits, which requires both to stay below 4 GiB.
void* GfxDeviceD3D12Base::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    return Own(buffer)->MapBufferForWrite(static_cast<uint32_t>(offset), static_cast<uint32_t>(size));
}

// The size written is not used: the mapping is closed the same way however much of it was filled.
void GfxDeviceD3D12Base::EndBufferWrite(GfxBuffer* buffer, size_t)
{
    if (buffer != nullptr)
        Own(buffer)->Unmap();
}

void* GfxDeviceD3D12Base::GetNativeVertexBufferPtr(GfxBuffer* buffer)
{
    return buffer != nullptr ? Own(buffer)->resource : nullptr;
}

void* GfxDeviceD3D12Base::GetNativeIndexBufferPtr(GfxBuffer* buffer)
{
    return buffer != nullptr ? Own(buffer)->resource : nullptr;
}

void GfxDeviceD3D12Base::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer != nullptr && name != nullptr)
        SetD3D12ObjectName(Own(buffer)->resource, name);
}

// Declarations come from the core device's cache whichever device is asked; without a core device
// the result is null.
VertexDeclaration* GfxDeviceD3D12Base::GetVertexDeclaration(const VertexChannelsInfo& layout)
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    return core != nullptr ? core->GetVertexDeclarationCache().GetVertexDecl(layout) : nullptr;
}

// Fills the views and moves the buffers to a readable state, but sets nothing on the input
// assembler: the callers do that with the returned count. `views` must have room for
// kMaxDrawStreams entries. `indexView` is left alone when there is no index buffer, so callers
// zero it first.
int32_t GfxDeviceD3D12Base::BindVertexAndIndexBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams,
                                                      int32_t streamCount, d3d12::VertexBufferView* views,
                                                      d3d12::IndexBufferView* indexView)
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    // The value the end of the frame being recorded signals.
    const uint64_t frameValue = core != nullptr ? core->GetFrameFence().GetLastValue() + 1 : 0;
    // DEFAULT buffers are read in GENERIC_READ; upload ones are always in it.
    const auto use = [&](BufferD3D12& buffer)
    {
        // Marks the buffer as used by the frame still being recorded. If the fence last handed out
        // 41, the stamp is 42, a value not yet signalled, so the buffer counts as busy until that
        // frame ends.
        buffer.lastUse = frameValue;
        if (buffer.resource != nullptr && buffer.desc.usage != 1 && buffer.desc.usage != 2 && m_CurrentList != nullptr)
            m_CurrentList->SetResourceState(buffer.resource, kD3D12StateGenericRead);
    };
    int32_t count = 0;
    for (int32_t i = 0; i < streamCount && i < kMaxDrawStreams; ++i)
    {
        // A stream with no buffer, or whose buffer has no resource, keeps this empty view instead
        // of being left out. Later streams thus stay in their slots: with A, null, C, the third
        // one is still slot 2.
        views[count] = {0, 0, streams[i].stride};
        if (BufferD3D12* buffer = Own(streams[i].buffer))
        {
            use(*buffer);
            if (buffer->resource != nullptr)
                views[count] = {buffer->gpuAddress, static_cast<uint32_t>(buffer->desc.size), streams[i].stride};
        }
        ++count;
    }
    if (indexBuffer != nullptr && indexView != nullptr)
    {
        BufferD3D12& buffer = *Own(indexBuffer);
        use(buffer);
        *indexView = {buffer.gpuAddress, static_cast<uint32_t>(buffer.desc.size), 57};
    }
    return count;
}

void GfxDeviceD3D12Base::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                     const DrawBufferRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                                     ChannelAssigns)
{
    if (m_CurrentList == nullptr || ranges == nullptr || rangeCount <= 0)
        return;
    // An index buffer whose creation failed draws nothing.
    if (indexBuffer != nullptr && Own(indexBuffer)->resource == nullptr)
        return;
    // Left uninitialised on purpose of cost alone would be no excuse, but only the first `count`
    // entries are filled and only those are passed on.
    d3d12::VertexBufferView views[kMaxDrawStreams];
    d3d12::IndexBufferView indices = {};
    const int32_t count = BindVertexAndIndexBuffers(indexBuffer, streams, streamCount, views, &indices);
    DrawWithBufferViews(views, count, indexBuffer != nullptr ? &indices : nullptr, ranges, rangeCount, declaration);
}

// The arguments at `offset` of a compute buffer: 16 bytes of a draw, 20 of
// an indexed draw (GfxDeviceD3D12Draw.cpp).
void GfxDeviceD3D12Base::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams,
                                             int32_t streamCount, int32_t topology, VertexDeclaration* declaration,
                                             ChannelAssigns, ComputeBufferID arguments, uint32_t offset)
{
    if (m_CurrentList == nullptr || (indexBuffer != nullptr && Own(indexBuffer)->resource == nullptr))
        return;
    // Checked before anything is bound, so a bad buffer or offset leaves the command list
    // untouched.
    d3d12::Resource* buffer = IndirectArguments(arguments, offset, indexBuffer != nullptr ? 20 : 16);
    if (buffer == nullptr)
        return;
    d3d12::VertexBufferView views[kMaxDrawStreams];
    d3d12::IndexBufferView indices = {};
    const int32_t count = BindVertexAndIndexBuffers(indexBuffer, streams, streamCount, views, &indices);
    // PrepareDraw stands last in the condition below, so it runs only once the index view and the
    // topology are known to be usable.
    const uint32_t primitive = DrawTopology(topology);
    if ((indexBuffer != nullptr && indices.bufferLocation == 0) || primitive == kTopologyUndefined ||
        !PrepareDraw(topology, declaration))
        return;
    d3d12::GraphicsCommandList* commands = m_CurrentList->Begin();
    if (count > 0)
        commands->IASetVertexBuffers(0, static_cast<uint32_t>(count), views);
    if (indexBuffer != nullptr)
        commands->IASetIndexBuffer(&indices);
    commands->IASetPrimitiveTopology(primitive);
    // The signature kind has to agree with the argument size checked above: kind 1 goes with 20
    // bytes, kind 0 with 16.
    ExecuteIndirectArguments(indexBuffer != nullptr ? 1 : 0, buffer, offset);
}

GPUSkinningInfo* GfxDeviceD3D12Base::CreateGPUSkinningInfo()
{
    // SkinOnGPU casts the handle back to this type, so only records made here are skinned.
    return ORVEX_NEW(SkinningDataD3D12, kMemGfxDevice);
}

void GfxDeviceD3D12Base::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    if (info != nullptr)
        ORVEX_DELETE(info, kMemGfxDevice);
}

// Runs in a fixed order: wait for the job's fence, upload the matrices, run the kernel, then call
// `release`. Null data is the one case that returns without a release.
void GfxDeviceD3D12Base::SkinOnGPU(GPUSkinningInfo* info, const SkinMeshJobData* data)
{
    if (data == nullptr)
        return;
    // The matrices may still be being written by the job behind this fence, so it is synced before
    // they are read.
    if (data->fence != nullptr)
        SyncFence(*data->fence);
    // Gives null for a null info or one of another type; the skinning is then skipped, but the
    // data is still released below.
    SkinningDataD3D12* record = dynamic_cast<SkinningDataD3D12*>(info);
    // With the mesh's buffers the vertices are skinned into the output now:
    // the draw that follows reads it.
    if (record != nullptr && m_CurrentList != nullptr &&
        UpdateSkinningData(*record, data->matrices, data->boneCount, *m_CurrentList) &&
        data->gpuSourceBuffer != nullptr && data->gpuDestinationBuffer != nullptr && data->gpuSkinBuffer != nullptr)
        RunSkinningKernel(*this, *m_CurrentList, *record, *data);
    // Reached whether or not anything was skinned, so the job data is handed back even when the
    // upload fails or a buffer is missing.
    if (data->release != nullptr)
        data->release(data);
}
