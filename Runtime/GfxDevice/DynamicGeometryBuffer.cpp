#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace
{
constexpr uint32_t kInitialRecordCapacity = 64;
// Device ranges of a draw live on the stack below this size.
constexpr size_t kStackRangeBytes = 2000;
std::atomic<uint32_t> s_FrameCounter{0};
} // namespace

uint32_t DynamicGeometryBuffer::NextFrameCounter()
{
    return s_FrameCounter.fetch_add(1, std::memory_order_relaxed);
}

DynamicGeometryBuffer::DynamicGeometryBuffer()
    : m_FrameRecords{dynamic_array<DynamicGeometryChunkRecord>(kMemRenderer),
                     dynamic_array<DynamicGeometryChunkRecord>(kMemRenderer)},
      m_OtherThreadRecords(kMemRenderer), m_QuadIndices(kMemTempAlloc), m_OtherThread(!IsMainThread())
{
}

void DynamicGeometryBuffer::BeginFrame(uint32_t frame)
{
    m_OtherThreadGeneration = (frame + 1) & ~kOtherThreadStampBit;
    m_OtherThreadChunkCount.store(0, std::memory_order_relaxed);
}

void DynamicGeometryBuffer::ClearFrameRecords(uint32_t frame)
{
    m_FrameRecords[frame & 1].clear();
    m_OtherThreadRecords.clear();
}

bool DynamicGeometryBuffer::ValidateHandle(const DynamicGeometryChunk& chunk) const
{
    if (chunk.id < 0)
        return false;
    if (chunk.stamp & kOtherThreadStampBit)
        return m_OtherThread && chunk.stamp == (m_OtherThreadGeneration | kOtherThreadStampBit);
    return !m_OtherThread && chunk.stamp == (m_Frame & ~kOtherThreadStampBit);
}

void DynamicGeometryBuffer::IssueHandle(DynamicGeometryChunk& chunk)
{
    if (m_OtherThread)
    {
        chunk.id = int32_t(m_OtherThreadChunkCount.fetch_add(1, std::memory_order_relaxed));
        chunk.stamp = m_OtherThreadGeneration | kOtherThreadStampBit;
    }
    else
    {
        chunk.id = int32_t(m_FrameChunkCount.fetch_add(1, std::memory_order_relaxed));
        chunk.stamp = m_Frame & ~kOtherThreadStampBit;
    }
}

dynamic_array<DynamicGeometryChunkRecord>& DynamicGeometryBuffer::RecordsOf(uint32_t stamp)
{
    if (stamp & kOtherThreadStampBit)
        return m_OtherThreadRecords;
    return m_FrameRecords[stamp & 1];
}

DynamicGeometryChunkRecord* DynamicGeometryBuffer::GetChunkRecord(const DynamicGeometryChunk& chunk, bool create)
{
    if (chunk.id < 0)
        return nullptr;
    dynamic_array<DynamicGeometryChunkRecord>& records = RecordsOf(chunk.stamp);
    const uint32_t index = uint32_t(chunk.id);
    if (index >= records.size())
    {
        if (!create)
            return nullptr;
        // Buffers that keep their chunks otherwise never allocate records.
        if (records.capacity() == 0)
            records.reserve(kInitialRecordCapacity);
        records.resize_initialized(index + 1);
    }
    return &records[index];
}

bool DynamicGeometryBuffer::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int32_t topology,
                                     DynamicGeometryChunk& chunk)
{
    SyncWithDevice();
    chunk.vertices = nullptr;
    chunk.indices = nullptr;
    if (m_ChunkOpen)
        return false;
    if (!ValidateHandle(chunk))
        IssueHandle(chunk);
    DynamicGeometryChunkRecord& record = *GetChunkRecord(chunk, true);
    record = DynamicGeometryChunkRecord();
    record.indexed = maxIndices > 0 ? 1 : 0;
    record.stride = stride;
    record.vertexCount = maxVertices;
    record.indexCount = maxIndices;
    record.topology = topology;

    // 64-bit sizes: a request past 4 GB fails instead of wrapping.
    const uint64_t vertexBytes = uint64_t(stride) * maxVertices;
    const uint64_t indexBytes = uint64_t(maxIndices) * 2u;
    bool reserveIndices = indexBytes > 0;
    m_QuadsPending = false;
    if (topology == kPrimitiveQuads && m_EmulateQuads)
    {
        reserveIndices = false;
        m_QuadIndices.resize_uninitialized(maxIndices);
        if (maxIndices > 0 && m_QuadIndices.empty())
        {
            FinishChunk(chunk, 0, 0);
            return false;
        }
        chunk.indices = maxIndices > 0 ? m_QuadIndices.data() : nullptr;
        m_QuadsPending = true;
    }

    bool ok = vertexBytes <= 0xFFFFFFFFu && indexBytes <= 0xFFFFFFFFu;
    if (ok && vertexBytes > 0)
    {
        chunk.vertices = ReserveVertexSpace(uint32_t(vertexBytes), chunk);
        ok = chunk.vertices != nullptr;
    }
    if (ok && reserveIndices)
    {
        chunk.indices = ReserveIndexSpace(uint32_t(indexBytes), chunk);
        ok = chunk.indices != nullptr;
    }
    if (!ok)
    {
        FinishChunk(chunk, 0, 0);
        chunk.vertices = nullptr;
        chunk.indices = nullptr;
        m_QuadIndices.clear_dealloc();
        m_QuadsPending = false;
        return false;
    }
    m_ChunkOpen = true;
    return true;
}

void DynamicGeometryBuffer::ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t verticesWritten, uint32_t indicesWritten)
{
    DynamicGeometryChunkRecord* record = GetChunkRecord(chunk, false);
    if (!m_ChunkOpen || record == nullptr)
        return;
    m_ChunkOpen = false;
    // Never more than was reserved.
    if (verticesWritten > record->vertexCount)
        verticesWritten = record->vertexCount;
    if (indicesWritten > record->indexCount)
        indicesWritten = record->indexCount;
    record->vertexCount = verticesWritten;
    record->indexCount = indicesWritten;

    if (m_QuadsPending)
    {
        m_QuadsPending = false;
        const uint32_t n = record->indexed ? indicesWritten : verticesWritten;
        uint32_t triangleIndices = 0;
        if (n > 3)
        {
            const uint32_t quads = n / 4;
            uint16_t* out = ReserveIndexSpace(quads * 12u, chunk);
            if (out != nullptr)
            {
                for (uint32_t q = 0; q < quads; ++q)
                {
                    uint16_t corner[4];
                    for (uint32_t k = 0; k < 4; ++k)
                        corner[k] = record->indexed ? m_QuadIndices[q * 4 + k] : uint16_t(q * 4 + k);
                    const uint16_t six[6] = {corner[0], corner[1], corner[2], corner[0], corner[2], corner[3]};
                    std::memcpy(out + q * 6, six, sizeof(six));
                }
                triangleIndices = quads * 6;
            }
        }
        record->indexed = 1;
        record->topology = kPrimitiveTriangles;
        record->indexCount = triangleIndices;
        m_QuadIndices.clear_dealloc();
    }
    FinishChunk(chunk, record->vertexCount, record->indexCount);
}

void DynamicGeometryBuffer::DrawChunk(const DynamicGeometryChunk& chunk, ChannelAssigns shaderChannels, uint32_t,
                                      VertexDeclaration* declaration, const DrawBufferRange* ranges, int32_t rangeCount)
{
    SyncWithDevice();
    const DynamicGeometryChunkRecord* record = ValidateHandle(chunk) ? GetChunkRecord(chunk, false) : nullptr;
    if (record == nullptr || record->vertexCount == 0 || (record->indexed && record->indexCount == 0))
        return;

    DrawBufferRange whole;
    if (ranges == nullptr || rangeCount <= 0)
    {
        whole.vertexCount = record->vertexCount;
        whole.indexCount = record->indexCount;
        ranges = &whole;
        rangeCount = 1;
    }
    const size_t bytes = sizeof(DrawBufferRange) * size_t(rangeCount);
    DrawBufferRange stackRanges[kStackRangeBytes / sizeof(DrawBufferRange)];
    DrawBufferRange* deviceRanges = stackRanges;
    if (bytes >= kStackRangeBytes)
        deviceRanges =
            static_cast<DrawBufferRange*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, bytes, alignof(DrawBufferRange)));
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        DrawBufferRange range;
        range.topology = record->topology;
        if (record->indexed)
        {
            range.firstIndexByte = ranges[i].firstIndexByte;
            range.indexCount = ranges[i].indexCount;
        }
        range.firstVertex = ranges[i].firstVertex;
        range.vertexCount = ranges[i].vertexCount;
        deviceRanges[i] = range;
    }
    DrawChunkOnDevice(chunk, *record, shaderChannels, declaration, deviceRanges, rangeCount, record->stride);
    if (deviceRanges != stackRanges)
        ORVEX_FREE(kMemTempAlloc, deviceRanges);
}
