// The base device's geometry paths: immediate-mode drawing in chunks of the
// dynamic geometry buffer, buffer-write jobs, dynamic-geometry jobs and the
// default vertex buffers.

#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobBatchScheduler.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Internal/GeometryState.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"

namespace
{
constexpr uint32_t kGroupIndexMask = 0xFFFFFF;

// The layout of ImmediateVertex restricted to `mask`.
VertexChannelsInfo ImmediateLayout(uint32_t mask)
{
    static const uint8_t kOffsets[7] = {0, 12, 24, 40, 52, 64, 76};
    static const uint8_t kDimensions[7] = {3, 3, 4, 3, 3, 3, 3};
    VertexChannelsInfo layout;
    for (uint32_t c = 0; c < 7; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        layout.channels[c].offset = kOffsets[c];
        layout.channels[c].format = kVertexFormatFloat;
        layout.channels[c].dimension = kDimensions[c];
    }
    return layout;
}

uint64_t GreatestCommonDivisor(uint64_t a, uint64_t b)
{
    while (b != 0)
    {
        const uint64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

uint64_t RoundUp(uint64_t value, uint64_t multiple)
{
    return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}
} // namespace

// --- Immediate mode ---------------------------------------------------------

namespace
{
bool StartImmediateChunk(GfxDevice& device, ImmediateModeState& state)
{
    state.writePointer = nullptr;
    state.count = 0;
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (buffer == nullptr ||
        !buffer->GetChunk(sizeof(ImmediateVertex), kImmediateChunkVertices, 0, state.topology, state.chunk))
    {
        state.chunk = DynamicGeometryChunk();
        return false;
    }
    state.writePointer = state.chunk.vertices;
    return state.writePointer != nullptr;
}

void WriteImmediateVertex(ImmediateModeState& state, const ImmediateVertex& vertex)
{
    std::memcpy(state.writePointer, &vertex, sizeof(ImmediateVertex));
    state.writePointer += sizeof(ImmediateVertex);
    ++state.count;
}
} // namespace

void GfxDevice::ImmediateBegin(int32_t topology, int32_t channelMask)
{
    ImmediateModeState& state = *m_Immediate;
    if (state.writePointer != nullptr)
        return;
    state.channelMask = channelMask == -1 ? 127 : channelMask;
    state.topology = topology;
    StartImmediateChunk(*this, state);
    state.ResetCurrentVertex();
}

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    ImmediateModeState& state = *m_Immediate;
    state.current.position[0] = x;
    state.current.position[1] = y;
    state.current.position[2] = z;
    if (state.writePointer == nullptr)
        return;
    WriteImmediateVertex(state, state.current);
    if (state.count <= kImmediateChunkVertices - 2)
        return;
    const bool strip = state.topology == kPrimitiveTriangleStrip;
    if (strip && state.count == kImmediateChunkVertices - 1)
        state.saved = state.current;
    if (state.count == kImmediateChunkVertices)
    {
        ImmediateEnd();
        // A failed chunk leaves no pointer: the rest of the primitive is dropped.
        if (StartImmediateChunk(*this, state) && strip)
        {
            WriteImmediateVertex(state, state.saved);
            WriteImmediateVertex(state, state.current);
        }
    }
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    float* n = m_Immediate->current.normal;
    n[0] = x;
    n[1] = y;
    n[2] = z;
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    float* c = m_Immediate->current.color;
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    for (float* t : m_Immediate->current.texCoords)
    {
        t[0] = x;
        t[1] = y;
        t[2] = z;
    }
}

void GfxDevice::ImmediateTexCoord(int32_t unit, float x, float y, float z)
{
    if (unit < 0 || unit > 3)
        return;
    float* t = m_Immediate->current.texCoords[unit];
    t[0] = x;
    t[1] = y;
    t[2] = z;
}

void GfxDevice::ImmediateEnd()
{
    ImmediateModeState& state = *m_Immediate;
    if (state.writePointer == nullptr)
        return;
    const int32_t primitives = GetPrimitiveCount(state.topology, state.count);
    const bool active = IsShaderActive(1);
    if (!active)
        ORVEX_ERROR("GL.End requires material.SetPass before!");
    VertexDeclaration* declaration = GetVertexDeclaration(ImmediateLayout(static_cast<uint32_t>(state.channelMask)));
    DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer();
    buffer->ReleaseChunk(state.chunk, static_cast<uint32_t>(state.count), 0);
    if (primitives > 0 && active)
        buffer->DrawChunk(state.chunk, static_cast<ChannelAssigns>(state.channelMask),
                          static_cast<uint32_t>(state.channelMask), declaration, nullptr, 0);
    state.chunk = DynamicGeometryChunk();
    state.writePointer = nullptr;
    state.count = 0;
}

// --- Buffer-write jobs ------------------------------------------------------

int32_t GfxDevice::AllocateBufferWriteJobGroup()
{
    dynamic_array<uint32_t>& generations = m_GeometryJobs->generations;
    uint32_t index = 0;
    while (index < generations.size() && (generations[index] & 1u) != 0)
        ++index;
    ORVEX_ERROR_RETURN(index <= kGroupIndexMask, -1, "Too many buffer-write job groups");
    if (index == generations.size())
        generations.push_back(0);
    generations[index] = (generations[index] + 1) & 0x7F; // odd: handed out
    return static_cast<int32_t>((generations[index] << 24) | index);
}

bool GfxDevice::IsBufferWriteJobGroupValid(int32_t id) const
{
    if (id < 0)
        return false;
    const uint32_t index = static_cast<uint32_t>(id) & kGroupIndexMask;
    const dynamic_array<uint32_t>& generations = m_GeometryJobs->generations;
    return index < generations.size() && (generations[index] & 1u) != 0 &&
           generations[index] == (static_cast<uint32_t>(id) >> 24);
}

namespace
{
void EndBufferWriteEntry(GfxDevice& device, GfxDevice::GeometryJobs::Entry& entry)
{
    if (entry.buffers[0] == nullptr && entry.buffers[1] == nullptr)
        return;
    SyncFence(entry.fence);
    for (int i = 0; i < 2; ++i)
    {
        if (entry.buffers[i] != nullptr)
            device.EndBufferWrite(entry.buffers[i], entry.writeSizes[i]);
        entry.buffers[i] = nullptr;
        entry.writeSizes[i] = 0;
    }
}
} // namespace

void GfxDevice::ScheduleBufferWriteJobs(BufferWriteJobFunction function, BufferWriteRequest* requests, int32_t count)
{
    if (count <= 0)
        return;
    ORVEX_ERROR_RETURN_VOID(IsJobSystemCreated(), "Buffer-write jobs need the job system");
    JobBatchScheduler batch(0, 64);
    dynamic_array<GeometryJobs::Entry>& entries = m_GeometryJobs->entries;
    for (int32_t r = 0; r < count; ++r)
    {
        BufferWriteRequest& request = requests[r];
        if (!IsBufferWriteJobGroupValid(request.groupId))
            continue;
        const uint32_t index = static_cast<uint32_t>(request.groupId) & kGroupIndexMask;
        if (index >= entries.size())
            entries.resize_initialized(index + 1);
        GeometryJobs::Entry& entry = entries[index];
        for (int i = 0; i < 2; ++i)
        {
            if (request.buffers[i] == nullptr)
                continue;
            void* mapped = BeginBufferWrite(request.buffers[i], 0, request.mapSizes[i]);
            if (mapped == nullptr)
                continue;
            entry.buffers[i] = request.buffers[i];
            entry.writeSizes[i] = request.writeSizes[i];
            if (request.output != nullptr)
            {
                request.output->pointers[i] = mapped;
                request.output->sizes[i] = request.mapSizes[i];
            }
        }
        batch.ScheduleJobDepends(entry.fence, function, request.output, JobFence());
    }
    batch.KickJobs();
}

void GfxDevice::WaitOnBufferWriteJobs(int32_t group)
{
    if (!IsBufferWriteJobGroupValid(group))
        return;
    const uint32_t index = static_cast<uint32_t>(group) & kGroupIndexMask;
    m_GeometryJobs->generations[index] = (m_GeometryJobs->generations[index] + 1) & 0x7F;
    if (index < m_GeometryJobs->entries.size())
        EndBufferWriteEntry(*this, m_GeometryJobs->entries[index]);
}

void GfxDevice::EndAllBufferWriteJobs()
{
    if (m_GeometryJobs == nullptr)
        return;
    for (GeometryJobs::Entry& entry : m_GeometryJobs->entries)
        EndBufferWriteEntry(*this, entry);
    for (uint32_t& generation : m_GeometryJobs->generations)
    {
        if ((generation & 1u) != 0)
            generation = (generation + 1) & 0x7F;
    }
}

// --- Dynamic-geometry jobs --------------------------------------------------

namespace
{
void RunDynamicGeometryJob(void* userData, unsigned index)
{
    GfxDevice::GeometryJobs* jobs = static_cast<GfxDevice::GeometryJobs*>(userData);
    jobs->function(&jobs->requests[index]);
}
} // namespace

void GfxDevice::FinishDynamicGeometryJobs()
{
    GeometryJobs& jobs = *m_GeometryJobs;
    int32_t expected = 1;
    if (!jobs.pending.compare_exchange_strong(expected, 0))
        return;
    SyncFence(jobs.fence);
    if (jobs.chunk.IsValid() && m_DynamicGeometryBuffer != nullptr)
        m_DynamicGeometryBuffer->ReleaseChunk(jobs.chunk, jobs.vertexCount, jobs.indexCount);
    jobs.chunk = DynamicGeometryChunk();
    jobs.vertexCount = 0;
    jobs.indexCount = 0;
}

int32_t GfxDevice::ScheduleDynamicGeometryJobs(DynamicGeometryJobFunction jobFunction,
                                               DynamicGeometryCompletion completion, DynamicGeometryAfterFunction after,
                                               DynamicGeometryRequest* requests, int32_t count, int32_t topology,
                                               DynamicGeometryChunk& chunk)
{
    FinishDynamicGeometryJobs();
    GeometryJobs& jobs = *m_GeometryJobs;
    chunk = DynamicGeometryChunk();
    if (count < 0)
        count = 0;

    // The common stride; requests of stride 0 without vertices take no part.
    uint64_t stride = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint64_t s = requests[i].stride;
        if (s == 0)
            continue;
        stride = stride == 0 ? s : stride / GreatestCommonDivisor(stride, s) * s;
        if (stride > 0xFFFFFFFFu)
            break;
    }
    // Totals past 2^48 bytes are refused; stopping there keeps the sums from
    // wrapping.
    constexpr uint64_t kTooMuch = uint64_t(1) << 48;
    uint64_t bytes = 0;
    uint64_t indices = 0;
    for (int32_t i = 0; i < count && bytes <= kTooMuch; ++i)
    {
        const uint64_t rounded = RoundUp(bytes, requests[i].stride);
        const uint64_t size = uint64_t(requests[i].vertexCount) * requests[i].stride;
        bytes = size > kTooMuch ? kTooMuch + 1 : rounded + size;
        indices += requests[i].indexCount;
    }
    const uint64_t vertices = stride != 0 ? RoundUp(bytes, stride) / stride : 0;
    bool gotChunk = false;
    if (vertices != 0 || indices != 0)
    {
        const bool fits =
            stride <= 0xFFFFFFFFu && bytes <= kTooMuch && vertices <= 0xFFFFFFFFu && indices <= 0xFFFFFFFFu;
        DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer();
        gotChunk = fits && buffer != nullptr &&
                   buffer->GetChunk(static_cast<uint32_t>(stride), static_cast<uint32_t>(vertices),
                                    static_cast<uint32_t>(indices), topology, jobs.chunk);
        if (!fits)
            ORVEX_ERROR("Dynamic geometry request of %llu vertices and %llu indices passes the buffer's limits",
                        static_cast<unsigned long long>(vertices), static_cast<unsigned long long>(indices));
        chunk = jobs.chunk;
        if (gotChunk)
        {
            jobs.vertexCount = static_cast<uint32_t>(vertices);
            jobs.indexCount = static_cast<uint32_t>(indices);
            jobs.pending.store(1);
        }
    }

    uint64_t offset = 0;
    uint64_t indexOffset = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        DynamicGeometryRequest& request = requests[i];
        offset = RoundUp(offset, request.stride);
        request.vertices =
            gotChunk && request.vertexCount != 0 && chunk.vertices != nullptr ? chunk.vertices + offset : nullptr;
        request.indices =
            gotChunk && request.indexCount != 0 && chunk.indices != nullptr ? chunk.indices + indexOffset : nullptr;
        offset += uint64_t(request.vertexCount) * request.stride;
        indexOffset += request.indexCount;
    }

    jobs.function = jobFunction;
    jobs.requests = requests;
    if (IsJobSystemCreated())
        ScheduleJobForEachDepends(jobs.fence, &RunDynamicGeometryJob, &jobs, count, JobFence(), completion);
    else
    {
        // Without workers the jobs run here, in order.
        for (int32_t i = 0; i < count; ++i)
            RunDynamicGeometryJob(&jobs, static_cast<unsigned>(i));
        if (completion != nullptr)
            completion(&jobs);
    }
    if (!gotChunk)
    {
        // Nothing to release later: the jobs are waited for here.
        SyncFence(jobs.fence);
    }
    return after != nullptr ? after(jobs.fence) : 0;
}

// --- Default vertex buffers -----------------------------------------------------

DefaultVertexBuffer GfxDevice::GetDefaultVertexBuffer(int32_t kind, int32_t vertexCount)
{
    if (kind < 0 || kind > 2)
        kind = 0;
    if (vertexCount < 1)
        vertexCount = 1;
    const uint32_t stride = kind == 2 ? 28u : 8u;
    GfxBuffer*& slot = m_DefaultVertexBuffers[kind];
    if (slot != nullptr && uint64_t(slot->desc.size) >= uint64_t(stride) * uint32_t(vertexCount))
        return DefaultVertexBuffer{slot, stride};
    if (slot != nullptr)
        DeleteBuffer(slot);
    slot = nullptr;
    uint32_t rounded = 1;
    while (rounded < static_cast<uint32_t>(vertexCount) && rounded < (1u << 24))
        rounded <<= 1;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.resize_uninitialized(rounded * stride);
    for (uint32_t v = 0; v < rounded; ++v)
    {
        uint8_t* at = data.data() + size_t(v) * stride;
        if (kind == 2)
        {
            const float values[7] = {0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f};
            std::memcpy(at, values, sizeof(values));
        }
        else if (kind == 1)
        {
            const uint8_t colors[8] = {0, 0, 255, 0, 255, 0, 0, 0};
            std::memcpy(at, colors, sizeof(colors));
        }
        else
        {
            const uint32_t words[2] = {0xFFFFFFFFu, 0u};
            std::memcpy(at, words, sizeof(words));
        }
    }
    GfxBufferDesc desc;
    desc.size = static_cast<int32_t>(rounded * stride);
    desc.target = 1; // the vertex bit (2 is index)
    desc.usage = 0;
    desc.stride = static_cast<int32_t>(stride);
    slot = CreateBuffer(desc, data.data(), 0);
    return DefaultVertexBuffer{slot, stride};
}

void GfxDevice::ReleaseDefaultVertexBuffers()
{
    for (GfxBuffer*& buffer : m_DefaultVertexBuffers)
    {
        if (buffer != nullptr)
            DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

void GfxDevice::ReleaseDynamicGeometryBuffer()
{
    ORVEX_DELETE(m_DynamicGeometryBuffer, m_MemoryLabel);
    m_DynamicGeometryBuffer = nullptr;
}

// --- Dynamic batching --------------------------------------------------------

uint16_t* WriteBatchIndices(const uint16_t* indices, uint32_t count, int32_t topology, int32_t rebase, bool joinStrip,
                            uint16_t* out, uint16_t* end)
{
    auto put = [&](uint32_t index)
    {
        if (out < end)
            *out++ = static_cast<uint16_t>(static_cast<int32_t>(index) + rebase);
    };
    if (topology == kPrimitiveQuads)
    {
        for (uint32_t q = 0; q + 3 < count; q += 4)
        {
            const uint16_t* i = indices + q;
            put(i[0]), put(i[1]), put(i[2]), put(i[0]), put(i[2]), put(i[3]);
        }
    }
    else if (topology == kPrimitiveTriangleStrip && count != 0)
    {
        if (joinStrip && out < end)
        {
            // Joined to the previous strip by degenerate triangles.
            *out = out[-1];
            ++out;
            put(indices[0]);
        }
        for (uint32_t i = 0; i < count; ++i)
            put(indices[i]);
        if ((count & 1u) != 0)
            put(indices[count - 1]);
    }
    else
    {
        for (uint32_t i = 0; i < count; ++i)
            put(indices[i]);
    }
    return out;
}

void GfxDevice::BeginDynamicBatching(ChannelAssigns shaderChannels, uint32_t meshChannels, uint32_t stride,
                                     const VertexChannelsInfo& layout, uint32_t maxVertices, uint32_t maxIndices,
                                     int32_t topology)
{
    if (m_GeometryJobs == nullptr)
        return;
    DynamicBatchState& batch = m_GeometryJobs->batch;
    batch = DynamicBatchState();
    batch.startTime = EngineSeconds();
    batch.shaderChannels = shaderChannels;
    batch.meshChannels = meshChannels;
    batch.stride = stride;
    batch.maxVertices = maxVertices;
    batch.topology = topology;
    const uint64_t capacity = topology == kPrimitiveQuads ? uint64_t(maxIndices) / 4 * 6 : maxIndices;
    if (capacity > UINT32_MAX || stride == 0 || GetGfxDeviceHooks().transformBatchVertices == nullptr)
        return;
    batch.indexCapacity = static_cast<uint32_t>(capacity);
    DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    batch.declaration = GetVertexDeclaration(layout);
    const int32_t chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    batch.active =
        buffer->GetChunk(stride, maxVertices, batch.indexCapacity, chunkTopology, batch.chunk) && batch.chunk.IsValid();
    batch.vertexWrite = batch.chunk.vertices;
    batch.indexWrite = batch.chunk.indices;
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const GfxRefCountedObject& vertexData, uint32_t firstVertex,
                                 uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t flags)
{
    if (m_GeometryJobs == nullptr)
        return;
    DynamicBatchState& batch = m_GeometryJobs->batch;
    if (!batch.active)
        return;
    // A mesh that does not fit, or whose vertices the transform refuses, is
    // dropped whole: its indices would point at vertices the chunk lacks.
    if (uint64_t(batch.vertexCount) + vertexCount > batch.maxVertices || batch.vertexWrite == nullptr)
        return;
    if (indexCount != 0 && (indices == nullptr || batch.indexWrite == nullptr))
        return;
    if (!GetGfxDeviceHooks().transformBatchVertices(matrix, vertexData, firstVertex, vertexCount, batch.stride,
                                                    batch.vertexWrite, flags))
        return;
    if (indexCount != 0)
    {
        uint16_t* end = batch.chunk.indices + batch.indexCapacity;
        uint16_t* out = WriteBatchIndices(indices, indexCount, batch.topology,
                                          static_cast<int32_t>(batch.vertexCount) - static_cast<int32_t>(firstVertex),
                                          batch.indexCount != 0, batch.indexWrite, end);
        batch.indexCount += static_cast<uint32_t>(out - batch.indexWrite);
        batch.indexWrite = out;
    }
    batch.vertexWrite += size_t(vertexCount) * batch.stride;
    batch.vertexCount += vertexCount;
    batch.primitiveCount += GetBatchPrimitiveCount(batch.topology, indexCount);
    ++batch.meshCount;
}

void GfxDevice::EndDynamicBatching(uint32_t transformType)
{
    if (m_GeometryJobs == nullptr)
        return;
    DynamicBatchState& batch = m_GeometryJobs->batch;
    if (!batch.active)
        return;
    batch.active = false;
    DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer();
    buffer->ReleaseChunk(batch.chunk, batch.vertexCount, batch.indexCount);
    Matrix4x4f identity;
    identity.SetIdentity();
    SetWorldMatrixAndType(identity, transformType);
    buffer->DrawChunk(batch.chunk, batch.shaderChannels, batch.meshChannels, batch.declaration, nullptr, 0);
    m_FrameStats.AddDynamicBatch(batch.meshCount, batch.primitiveCount, batch.vertexCount,
                                 EngineSeconds() - batch.startTime);
}

void GfxDevice::AddBatchingStats()
{
    ++m_FrameStats.counters.batches;
}
