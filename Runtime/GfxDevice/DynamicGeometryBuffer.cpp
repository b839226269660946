/*
 * Hands out short-lived vertex and index space in chunks and draws them. GetChunk reserves space
 * and opens a chunk, the caller writes its data, ReleaseChunk fixes the real counts, and DrawChunk
 * may then draw it with the same handle. A handle is an id plus a stamp made from the frame or the
 * other-thread generation; the id finds the chunk's record and the stamp tells whether the handle
 * is still current. Storage and drawing go through ReserveVertexSpace, ReserveIndexSpace,
 * FinishChunk and DrawChunkOnDevice. The free functions at the end lay out and fill the vertices
 * and copy the indices.
 */
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"

#include <cstring>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace
{
constexpr uint32_t kInitialRecordCapacity = 64;
// Device ranges of a draw live on the stack below this size.
constexpr size_t kStackRangeBytes = 2000;
// Shared by all buffers, so a number is not handed out twice until the 32-bit counter wraps.
std::atomic<uint32_t> s_FrameCounter{0};
} // namespace

// Returns the value before the increment, so the first call gives 0. Relaxed order is enough
// because only the number itself matters.
uint32_t DynamicGeometryBuffer::NextFrameCounter()
{
    return s_FrameCounter.fetch_add(1, std::memory_order_relaxed);
}

// The thread that constructs the buffer decides for good which kind of handles it issues and
// accepts.
DynamicGeometryBuffer::DynamicGeometryBuffer()
    : m_FrameRecords{dynamic_array<DynamicGeometryChunkRecord>(kMemRenderer),
                     dynamic_array<DynamicGeometryChunkRecord>(kMemRenderer)},
      m_OtherThreadRecords(kMemRenderer), m_QuadIndices(kMemTempAlloc), m_OtherThread(!IsMainThread())
{
}

void DynamicGeometryBuffer::BeginFrame(uint32_t frame)
{
    // The mask frees the bit that marks other-thread stamps, so the generation number itself can
    // never set it. A new generation makes the earlier other-thread handles fail ValidateHandle,
    // which is why their ids can start again at 0.
    m_OtherThreadGeneration = (frame + 1) & ~kOtherThreadStampBit;
    m_OtherThreadChunkCount.store(0, std::memory_order_relaxed);
}

void DynamicGeometryBuffer::ClearFrameRecords(uint32_t frame)
{
    // Two record arrays alternate by the lowest frame bit: frame 7 clears array 1 and leaves the
    // records of frame 6 in array 0.
    m_FrameRecords[frame & 1].clear();
    m_OtherThreadRecords.clear();
}

// A handle is current only in a buffer of the same thread kind and with exactly the present stamp.
// One from an earlier frame fails, so GetChunk gives it a new id and DrawChunk ignores it.
bool DynamicGeometryBuffer::ValidateHandle(const DynamicGeometryChunk& chunk) const
{
    if (chunk.id < 0)
        return false;
    if (chunk.stamp & kOtherThreadStampBit)
        return m_OtherThread && chunk.stamp == (m_OtherThreadGeneration | kOtherThreadStampBit);
    return !m_OtherThread && chunk.stamp == (m_Frame & ~kOtherThreadStampBit);
}

// The id is the next free number of its counter and becomes the position of the record. The
// counters are atomic, so two callers cannot get the same id.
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

// The stamp picks the array and the id the position in it; whether the stamp is current is not
// checked here. The pointer is good only until that array grows.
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
        // Ids may arrive out of order, so the gap is filled with initialized records: id 5 in an
        // array of 2 makes it 6 long.
        records.resize_initialized(index + 1);
    }
    return &records[index];
}

// On success the chunk stays open until ReleaseChunk, and only one can be open at a time. On
// failure nothing stays open, both pointers are null and no release is needed.
bool DynamicGeometryBuffer::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int32_t topology,
                                     DynamicGeometryChunk& chunk)
{
    SyncWithDevice();
    chunk.vertices = nullptr;
    chunk.indices = nullptr;
    if (m_ChunkOpen)
        return false;
    // A handle that is still current keeps its id, so its record is reused and overwritten below;
    // any other gets a new one.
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
    // Indices are 16 bits wide, two bytes each.
    const uint64_t indexBytes = uint64_t(maxIndices) * 2u;
    bool reserveIndices = indexBytes > 0;
    m_QuadsPending = false;
    // With quad emulation the caller writes its quad indices into ordinary memory. The device's
    // index space is reserved in ReleaseChunk, when the number of quads is known. Quads without
    // indices take this path too, with a null index pointer.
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
    // A request for no vertices succeeds and leaves chunk.vertices null.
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
        // Closes whatever was already reserved, such as vertex space when the index reservation
        // failed, with nothing written.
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

// Does nothing unless a chunk is open and the handle has a record. The counts may be lower than
// those asked for in GetChunk, and they replace the reserved counts in the record.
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
        // Emulated quads count corners, taken from the indices if there are any and otherwise from
        // the vertices. 10 corners make 10 / 4 = 2 quads and the last 2 are dropped.
        const uint32_t n = record->indexed ? indicesWritten : verticesWritten;
        uint32_t triangleIndices = 0;
        if (n > 3)
        {
            const uint32_t quads = n / 4;
            // Each quad becomes two triangles, 6 indices of 2 bytes, hence 12 bytes per quad.
            uint16_t* out = ReserveIndexSpace(quads * 12u, chunk);
            if (out != nullptr)
            {
                for (uint32_t q = 0; q < quads; ++q)
                {
                    uint16_t corner[4];
                    for (uint32_t k = 0; k < 4; ++k)
                        corner[k] = record->indexed ? m_QuadIndices[q * 4 + k] : uint16_t(q * 4 + k);
                    // Splits the quad along the diagonal from corner 0 to corner 2. Without source
                    // indices, quad 1 has corners 4 to 7 and becomes 4, 5, 6 and 4, 6, 7.
                    const uint16_t six[6] = {corner[0], corner[1], corner[2], corner[0], corner[2], corner[3]};
                    std::memcpy(out + q * 6, six, sizeof(six));
                }
                triangleIndices = quads * 6;
            }
        }
        // Changed only after the loop, which still reads the old flag to choose the source of the
        // corners. With fewer than 4 corners or no index space the count is 0, and DrawChunk then
        // skips the chunk.
        record->indexed = 1;
        record->topology = kPrimitiveTriangles;
        record->indexCount = triangleIndices;
        m_QuadIndices.clear_dealloc();
    }
    FinishChunk(chunk, record->vertexCount, record->indexCount);
}

// Draws the given ranges of a released chunk, or all of it when there are none. A stale handle or
// an empty chunk draws nothing.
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
    // Fewer bytes than the limit always fit in the stack array; a list of exactly that size
    // already goes to the heap.
    if (bytes >= kStackRangeBytes)
        deviceRanges =
            static_cast<DrawBufferRange*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, bytes, alignof(DrawBufferRange)));
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        DrawBufferRange range;
        // The topology comes from the record and not from the caller's range, since released quads
        // may have become triangles.
        range.topology = record->topology;
        if (record->indexed)
        {
            range.firstIndexByte = ranges[i].firstIndexByte;
            range.indexCount = ranges[i].indexCount;
            // Indices relative to a range's own first vertex.
            range.baseVertex = ranges[i].baseVertex;
        }
        range.firstVertex = ranges[i].firstVertex;
        range.vertexCount = ranges[i].vertexCount;
        deviceRanges[i] = range;
    }
    // The range array is gone once this function returns, so the device call must not keep the
    // pointer.
    DrawChunkOnDevice(chunk, *record, shaderChannels, declaration, deviceRanges, rangeCount, record->stride);
    if (deviceRanges != stackRanges)
        ORVEX_FREE(kMemTempAlloc, deviceRanges);
}

namespace
{
// The filled channels and their shapes.
struct FilledChannel
{
    uint32_t channel;
    uint32_t flag;
    uint8_t format;
    uint8_t dimension;
};
// Channels that can be given one constant value instead of mesh data, each with the fill flag that
// asks for it.
constexpr FilledChannel kFilledChannels[] = {
    {kVertexChannelNormal, kGeometryFillNormal, kVertexFormatFloat, 3},
    {kVertexChannelColor, kGeometryFillColor, kVertexFormatColor, 4},
    {kVertexChannelTangent, kGeometryFillTangent, kVertexFormatFloat, 4},
};

// Gives null when the channel cannot be filled or its flag is not set; the channel then comes from
// the mesh.
const FilledChannel* FilledChannelOf(uint32_t channel, uint32_t fillFlags)
{
    for (const FilledChannel& filled : kFilledChannels)
        if (filled.channel == channel && (fillFlags & filled.flag) != 0)
            return &filled;
    return nullptr;
}

void StoreFloats(uint8_t* out, const float* values, uint32_t count)
{
    std::memcpy(out, values, count * sizeof(float));
}
} // namespace

// Packs the channels in channel order without padding and returns the stride: 3 floats followed by
// 4 floats lie at 0 and 12, stride 28. A fill flag wins over mesh data for the same channel. The
// result is 0 when no channel is used or an offset does not fit.
uint32_t CalculateDynamicGeometryLayout(const DynamicGeometrySource sources[kVertexChannelCount], uint32_t meshChannels,
                                        uint32_t fillFlags, VertexChannelsInfo& layout)
{
    layout = VertexChannelsInfo();
    uint32_t offset = 0;
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
    {
        uint8_t format = 0, dimension = 0;
        if (const FilledChannel* filled = FilledChannelOf(c, fillFlags))
            format = filled->format, dimension = filled->dimension;
        else if ((meshChannels & (1u << c)) != 0 && sources[c].dimension != 0)
            format = sources[c].format, dimension = sources[c].dimension;
        else
            continue;
        // Offsets are stored in one byte. Only the start of a channel is limited, so the stride
        // itself may pass 255.
        if (offset > 255)
            return 0;
        layout.channels[c].offset = uint8_t(offset);
        layout.channels[c].format = format;
        layout.channels[c].dimension = dimension;
        offset += GetVertexFormatSize(format) * dimension;
    }
    return offset;
}

// Works through one channel at a time over all vertices. The layout and stride should come from
// CalculateDynamicGeometryLayout with the same channels and flags. A mesh channel without source
// data is skipped, and its bytes in the output stay as they were.
void FillDynamicGeometryVertices(uint8_t* out, const VertexChannelsInfo& layout, uint32_t stride,
                                 const DynamicGeometrySource sources[kVertexChannelCount], uint32_t vertexCount,
                                 uint32_t meshChannels, uint32_t fillFlags, uint32_t color, const Matrix4x4f* matrix)
{
    const float sign = (fillFlags & kGeometryFillNegativeSign) != 0 ? -1.0f : 1.0f;
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& channel = layout.channels[c];
        if (channel.dimension == 0)
            continue;
        const uint32_t size = GetVertexFormatSize(channel.format) * channel.dimension;
        const FilledChannel* filled = FilledChannelOf(c, fillFlags);
        const DynamicGeometrySource& source = sources[c];
        if (filled == nullptr && ((meshChannels & (1u << c)) == 0 || source.data == nullptr))
            continue;
        // Positions, normals and tangents of 3 or more floats are the ones a
        // matrix or a flip changes.
        const bool floats3 = channel.format == kVertexFormatFloat && channel.dimension >= 3;
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            uint8_t* dst = out + size_t(v) * stride + channel.offset;
            if (filled != nullptr)
            {
                if (c == kVertexChannelColor)
                {
                    std::memcpy(dst, &color, sizeof(color));
                    continue;
                }
                // The filled normal points along z with the chosen sign and the tangent along x.
                // The sign also goes into the tangent's fourth value, which the matrix does not
                // touch; a normal stores only three values.
                Vector3f axis = c == kVertexChannelNormal ? Vector3f(0.0f, 0.0f, sign) : Vector3f(1.0f, 0.0f, 0.0f);
                if (matrix != nullptr)
                    axis = matrix->MultiplyVector3(axis);
                const float values[4] = {axis.x, axis.y, axis.z, sign};
                StoreFloats(dst, values, channel.dimension);
                continue;
            }
            const uint8_t* src = source.data + size_t(v) * source.stride;
            std::memcpy(dst, src, size);
            if (c == kVertexChannelPosition && channel.format == kVertexFormatFloat)
            {
                // Starts at zero so that positions of one or two floats can use the same code.
                // Flips come before the matrix, so they act in the mesh's own space.
                float p[4] = {};
                std::memcpy(p, dst, size < sizeof(p) ? size : sizeof(p));
                if ((fillFlags & kGeometryFillFlipX) != 0)
                    p[0] = -p[0];
                if ((fillFlags & kGeometryFillFlipY) != 0 && channel.dimension >= 2)
                    p[1] = -p[1];
                if (matrix != nullptr && floats3)
                {
                    const Vector3f moved = matrix->MultiplyPoint3(Vector3f(p[0], p[1], p[2]));
                    p[0] = moved.x, p[1] = moved.y, p[2] = moved.z;
                }
                // Writes at most three floats; the fourth of a 4-float position keeps the value
                // copied from the source.
                StoreFloats(dst, p, channel.dimension < 3 ? channel.dimension : 3);
            }
            else if (matrix != nullptr && floats3 && (c == kVertexChannelNormal || c == kVertexChannelTangent))
            {
                // Only the first three floats are turned, so a tangent's fourth value stays as
                // copied.
                float n[3];
                std::memcpy(n, dst, sizeof(n));
                const Vector3f turned = matrix->MultiplyVector3(Vector3f(n[0], n[1], n[2]));
                n[0] = turned.x, n[1] = turned.y, n[2] = turned.z;
                StoreFloats(dst, n, 3);
            }
        }
    }
}

// Adds rebase to each index, so indices 0, 1, 2 with rebase 100 become 100, 101, 102. Sums have to
// stay within 65535, as only the low 16 bits are kept: 65530 + 10 gives 4. The returned pointer is
// just past the last index written, where the next mesh can continue.
uint16_t* CopyDynamicGeometryIndices(const uint16_t* indices, uint32_t count, uint32_t rebase, uint16_t* out)
{
    for (uint32_t i = 0; i < count; ++i)
        *out++ = uint16_t(indices[i] + rebase);
    return out;
}
