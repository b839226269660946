/*
 * Puts the vertices and indices of dynamic geometry chunks into upload memory and draws them from
 * there by GPU address, without a copy into another buffer. For each chunk, Reserve allocates the
 * memory and notes address and size in a device record, FinishChunk corrects that record by what
 * was really written, and DrawChunkOnDevice builds the buffer views from it. The chunk's stamp
 * picks the record list and its id the place in the list, so the three steps must be given the
 * same handle. BeginFrame drops the old records and the memory behind new allocations.
 */
#include "Runtime/GfxDevice/d3d/d3d12/D3D12DynamicGeometry.h"

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Buffers.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12CommandList.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Memory.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"

namespace d3d12backend
{
namespace
{
constexpr uint32_t kInitialChunkRecords = 64;
constexpr uint32_t kChunkAlignment = 1024;
// The chunk's own stream plus at most one default stream for each vertex channel.
constexpr int32_t kMaxChunkViews = 1 + kVertexChannelCount;

// The first guards lookup and growth of the record lists, the second is handed to the upload
// allocator; neither is held while the other is taken.
Mutex s_ChunkRecordMutex;
Mutex s_ChunkUploadMutex;

bool UsesGraphicsJobs()
{
    const GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    return core != nullptr && core->UsesNativeGraphicsJobs();
}

// Locks `mutex` only while graphics jobs are enabled.
class JobLock
{
public:
    // The choice is made once and kept in m_Mutex, so the destructor unlocks exactly what was
    // locked even if the jobs setting reads differently by then.
    explicit JobLock(Mutex& mutex) : m_Mutex(UsesGraphicsJobs() ? &mutex : nullptr)
    {
        if (m_Mutex != nullptr)
            m_Mutex->Lock();
    }
    ~JobLock()
    {
        if (m_Mutex != nullptr)
            m_Mutex->Unlock();
    }
    JobLock(const JobLock&) = delete;
    JobLock& operator=(const JobLock&) = delete;

private:
    Mutex* m_Mutex;
};

// The other-thread bit wins over parity. Without it the lowest stamp bit decides: stamp 6 gives
// list 0, stamp 7 gives list 1.
uint32_t ListOf(const DynamicGeometryChunk& chunk)
{
    return (chunk.stamp & DynamicGeometryBuffer::kOtherThreadStampBit) != 0 ? 2u : (chunk.stamp & 1u);
}
} // namespace

D3D12DynamicGeometryBuffer::D3D12DynamicGeometryBuffer()
    : m_Records{dynamic_array<D3D12ChunkRecord>(kMemRenderer), dynamic_array<D3D12ChunkRecord>(kMemRenderer),
                dynamic_array<D3D12ChunkRecord>(kMemRenderer)}
{
    m_EmulateQuads = true;
    for (dynamic_array<D3D12ChunkRecord>& list : m_Records)
        list.reserve(kInitialChunkRecords);
}

D3D12DynamicGeometryBuffer::~D3D12DynamicGeometryBuffer()
{
    // A block of 0 or more means a page is held. The allocator is looked up each time because it
    // may no longer exist, and then there is nowhere to return the page to.
    if (m_ScratchPage.block >= 0)
        if (ScratchPageAllocator* scratch = FindScratchPageAllocator())
            scratch->ReleasePage(m_ScratchPage);
}

void D3D12DynamicGeometryBuffer::BeginFrame(uint32_t frame)
{
    DynamicGeometryBuffer::BeginFrame(frame);
    ClearFrameRecords(frame);
    // Frame 10 empties list 0 and leaves frame 9's records in list 1. List 2 has no parity and is
    // emptied on every call.
    m_Records[frame & 1].clear();
    m_Records[2].clear();
    // The memory of two frames ago returns with its frame slot.
    if (m_ScratchPage.block >= 0)
        if (ScratchPageAllocator* scratch = FindScratchPageAllocator())
            scratch->ReleasePage(m_ScratchPage);
    // Forgetting the page and the upload buffer makes the next Allocate start on new memory
    // instead of writing on into what the previous frame used.
    m_ScratchPage = ScratchPageRecord();
    m_UploadBuffer = nullptr;
}

D3D12ChunkRecord* D3D12DynamicGeometryBuffer::GetDeviceChunkRecord(const DynamicGeometryChunk& chunk, bool create)
{
    if (chunk.id < 0)
        return nullptr;
    JobLock lock(s_ChunkRecordMutex);
    dynamic_array<D3D12ChunkRecord>& list = m_Records[ListOf(chunk)];
    const uint32_t index = static_cast<uint32_t>(chunk.id);
    if (index >= list.size())
    {
        if (!create)
            return nullptr;
        // Asks for double the capacity, or for the exact need if that is larger: with capacity 64,
        // id 64 asks for 128, while id 200 asks for 201.
        if (index + 1 > list.capacity())
            list.reserve(list.capacity() * 2 > index + 1 ? list.capacity() * 2 : index + 1);
        list.resize_initialized(index + 1);
    }
    return &list[index];
}

UploadAllocation D3D12DynamicGeometryBuffer::Allocate(uint32_t size, uint32_t alignment)
{
    // The page and the buffer pointer are passed as the running state of the frame, so successive
    // chunks share them. The mutex is null without graphics jobs.
    return AllocateFrameUpload(m_ScratchPage, m_UploadBuffer, size, alignment,
                               UsesGraphicsJobs() ? &s_ChunkUploadMutex : nullptr);
}

uint8_t* D3D12DynamicGeometryBuffer::Reserve(uint32_t bytes, const DynamicGeometryChunk& chunk, bool indices)
{
    D3D12ChunkRecord* record = GetDeviceChunkRecord(chunk, true);
    if (record == nullptr)
        return nullptr;
    const UploadAllocation memory = Allocate(bytes, kChunkAlignment);
    // A failed allocation is recorded as 0 bytes. DrawChunkOnDevice then skips the chunk if the
    // vertices failed, or draws it without indices if only those did.
    const uint32_t got = memory.cpuAddress != nullptr ? bytes : 0;
    if (got != 0)
        CountBufferUpload(indices ? kBufferTargetIndex : kBufferTargetVertex, got);
    if (indices)
    {
        record->indexAddress = memory.gpuAddress;
        record->indexBytes = got;
        record->hasIndices = got != 0 ? 1 : 0;
    }
    else
    {
        record->vertexAddress = memory.gpuAddress;
        record->vertexBytes = got;
    }
    return memory.cpuAddress;
}

uint8_t* D3D12DynamicGeometryBuffer::ReserveVertexSpace(uint32_t bytes, const DynamicGeometryChunk& chunk)
{
    return Reserve(bytes, chunk, false);
}

// The size is in bytes, not indices: 300 indices need 600.
uint16_t* D3D12DynamicGeometryBuffer::ReserveIndexSpace(uint32_t bytes, const DynamicGeometryChunk& chunk)
{
    return reinterpret_cast<uint16_t*>(Reserve(bytes, chunk, true));
}

void D3D12DynamicGeometryBuffer::FinishChunk(const DynamicGeometryChunk& chunk, uint32_t vertexCount,
                                             uint32_t indexCount)
{
    // A chunk that failed or wrote nothing draws nothing.
    D3D12ChunkRecord* record = GetDeviceChunkRecord(chunk, false);
    if (record == nullptr)
        return;
    // No vertices wipes the whole record, so its zero vertexBytes stops the draw. No indices only
    // clears the flag, and the vertices can still be drawn unindexed.
    if (vertexCount == 0)
        *record = D3D12ChunkRecord();
    else if (indexCount == 0)
        record->hasIndices = 0;
}

void D3D12DynamicGeometryBuffer::DrawChunkOnDevice(const DynamicGeometryChunk& chunk,
                                                   const DynamicGeometryChunkRecord& record,
                                                   ChannelAssigns shaderChannels, VertexDeclaration* declaration,
                                                   DrawBufferRange* ranges, int32_t rangeCount, uint32_t stride)
{
    const D3D12ChunkRecord* device = GetDeviceChunkRecord(chunk, false);
    if (device == nullptr || stride == 0 || device->vertexBytes == 0)
        return;
    // The current device takes the draw if it is a Direct3D 12 one; otherwise the core device
    // does.
    GfxDeviceD3D12Base* target = dynamic_cast<GfxDeviceD3D12Base*>(GetGfxDevicePointer());
    if (target == nullptr)
        target = GetGfxDeviceD3D12();
    if (target == nullptr)
        return;
    // The default streams must reach as far as the longest range: ranges of 100, 340 and 20
    // vertices give 340.
    uint32_t vertices = 0;
    for (int32_t i = 0; i < rangeCount; ++i)
        vertices = ranges[i].vertexCount > vertices ? ranges[i].vertexCount : vertices;
    d3d12::VertexBufferView views[kMaxChunkViews];
    views[0] = {device->vertexAddress, device->vertexBytes, stride};
    VertexDeclarationD3D12* own = reinterpret_cast<VertexDeclarationD3D12*>(declaration);
    // Without a declaration no channel counts as provided, so every channel the shader needs is
    // left to the default streams.
    const uint32_t provided = own != nullptr ? own->GetChannelMask() : 0u;
    const int32_t count =
        1 + AppendDefaultVertexStreams(*target, provided, shaderChannels, vertices, views + 1, kMaxChunkViews - 1);
    // Both records must agree: the base's says the chunk is indexed, the device's that index
    // memory was really obtained and filled.
    const bool indexed = record.indexed != 0 && device->hasIndices != 0;
    // The view's format has to match the 16-bit indices that ReserveIndexSpace hands out.
    const d3d12::IndexBufferView indices = {device->indexAddress, device->indexBytes, 57};
    target->DrawWithBufferViews(views, count, indexed ? &indices : nullptr, ranges, rangeCount, declaration);
}
} // namespace d3d12backend
