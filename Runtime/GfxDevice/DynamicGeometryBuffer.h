#pragma once

// The per-frame vertex and index chunks of a device (immediate mode, batching
// and generated geometry): a device creates one on first use
// (CreateDynamicGeometryBuffer) and passes each new frame number on. A caller
// asks for a chunk, writes into it, releases it with the counts it wrote and
// draws it. The mesh layer gives the buffer that keeps its chunks in memory
// (MemoryDynamicGeometryBuffer, Runtime/Meshes).
//
// Threading: chunks are asked for, released and drawn on the thread that
// owns the device; jobs write only into the ranges handed to them.
//
// The device's geometry paths (GfxDeviceGeometry.cpp, state in
// Internal/GeometryState.h): immediate mode writes 88-byte vertices into
// chunks of 768; buffer-write jobs map buffers, run the fill functions as jobs
// and end the writes when their group is waited for (or at
// EndAllBufferWriteJobs); dynamic-geometry jobs share one chunk of the
// requests' common stride (64-bit, stride-0 requests without vertices left
// out, a chunk past the buffer's limits refused) and are finished once, by the
// next schedule or whoever waits first.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"

class Matrix4x4f;
typedef uint32_t ChannelAssigns;
struct VertexDeclaration;
struct DrawBufferRange;
struct GfxBuffer;

enum GfxPrimitiveType : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// Primitives that `count` vertices (or indices) of the topology make.
inline int32_t GetPrimitiveCount(int32_t topology, int32_t count)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return count / 3;
    case kPrimitiveTriangleStrip:
        return count > 2 ? count - 2 : 0;
    case kPrimitiveQuads:
        return count / 4;
    case kPrimitiveLines:
        return count / 2;
    case kPrimitiveLineStrip:
        return count > 1 ? count - 1 : 0;
    case kPrimitivePoints:
        return count;
    default:
        return 0;
    }
}

// The primitives one batched mesh of `count` indices adds to the frame
// statistics: quads count as two triangles each.
inline uint32_t GetBatchPrimitiveCount(int32_t topology, uint32_t count)
{
    const int32_t clamped = static_cast<int32_t>(count < 0x7FFFFFFFu ? count : 0x7FFFFFFFu);
    return static_cast<uint32_t>(topology == kPrimitiveQuads ? clamped / 4 * 2 : GetPrimitiveCount(topology, clamped));
}

// Writes one batched mesh's indices into [out, end), each rebased by
// `rebase`: quads become the triangles (i0, i1, i2) and (i0, i2, i3); a strip
// is joined to the indices written before `out` (when `joinStrip`) by
// repeating the last of them and its own first index, and an odd-length strip
// repeats its last index. Returns the new write pointer; never writes past
// `end`.
uint16_t* WriteBatchIndices(const uint16_t* indices, uint32_t count, int32_t topology, int32_t rebase, bool joinStrip,
                            uint16_t* out, uint16_t* end);

// A chunk handle: valid when either pointer is set. `id` and `stamp` name
// the chunk's record in the buffers that keep records (-1: none): a handle
// holds only in the frame that issued it.
struct DynamicGeometryChunk
{
    uint8_t* vertices = nullptr;
    uint16_t* indices = nullptr;
    uint32_t reserved[2] = {};
    int32_t id = -1;
    uint32_t stamp = 0;

    bool IsValid() const { return vertices != nullptr || indices != nullptr; }
};

// What a buffer keeps of one chunk of the frame: its shape, and where the
// device buffers hold it (the pooled buffer).
struct DynamicGeometryChunkRecord
{
    uint8_t indexed = 0;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t topology = kPrimitiveTriangles;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexOffset = 0;
    uint32_t indexOffset = 0;
};

// The base keeps the chunk handles and records and emulates quads; the space
// itself comes from the implementation (ReserveVertexSpace and its kin).
// Buffers that keep their chunks some other way (MemoryDynamicGeometryBuffer)
// replace GetChunk, ReleaseChunk and DrawChunk whole.
//
// Handles: a buffer made on the main thread numbers its chunks per frame and
// stamps them with the frame & 0x7FFFFFFF, the frame's parity choosing one of
// two record arrays, so a frame's chunks stay valid while the next starts; a
// buffer made on another thread (a job device's) numbers them per generation
// (frame + 1, set by BeginFrame) and stamps them with the top bit set.
class DynamicGeometryBuffer
{
public:
    static constexpr uint32_t kOtherThreadStampBit = 0x80000000u;

    DynamicGeometryBuffer();
    virtual ~DynamicGeometryBuffer() = default;
    // A chunk of `maxVertices` of `stride` bytes and `maxIndices` 16-bit
    // indices; false (and an invalid chunk) when the request passes the
    // buffer's limits or a chunk is still open.
    virtual bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int32_t topology,
                          DynamicGeometryChunk& chunk);
    virtual void ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t verticesWritten, uint32_t indicesWritten);
    // Draws a released chunk of this frame: `ranges` (relative to the chunk)
    // null draws all of it.
    virtual void DrawChunk(const DynamicGeometryChunk& chunk, ChannelAssigns shaderChannels, uint32_t meshChannels,
                           VertexDeclaration* declaration, const DrawBufferRange* ranges, int32_t rangeCount);
    // Once per frame: the frame counter moves on and the frame's chunk
    // numbering starts again.
    virtual void AdvanceFrame(uint32_t frame)
    {
        m_Frame = frame;
        m_FrameChunkCount.store(0, std::memory_order_relaxed);
    }
    uint32_t GetFrame() const { return m_Frame; }
    // The process's dynamic-geometry frame counter: its current value, then
    // one more. The frame synchronisation passes each value to AdvanceFrame.
    static uint32_t NextFrameCounter();
    // Empties the new frame's records; the base resets the other-thread
    // numbering only.
    virtual void BeginFrame(uint32_t frame);

    // True when the handle names a chunk of the current frame (or of the
    // current other-thread generation). A buffer that keeps its chunks some
    // other way answers for its own handles.
    virtual bool ValidateHandle(const DynamicGeometryChunk& chunk) const;
    // The record of a handle; with `create` the record array grows to hold
    // it. Null for a handle without a record.
    DynamicGeometryChunkRecord* GetChunkRecord(const DynamicGeometryChunk& chunk, bool create);
    bool IsOtherThreadBuffer() const { return m_OtherThread; }

protected:
    // The implementation's space: a write address for `bytes` more bytes of
    // the chunk, or null when there is none.
    virtual uint8_t* ReserveVertexSpace(uint32_t /*bytes*/, const DynamicGeometryChunk& /*chunk*/) { return nullptr; }
    virtual uint16_t* ReserveIndexSpace(uint32_t /*bytes*/, const DynamicGeometryChunk& /*chunk*/) { return nullptr; }
    // Draws the device ranges (relative to the chunk) of a chunk.
    virtual void DrawChunkOnDevice(const DynamicGeometryChunk& /*chunk*/, const DynamicGeometryChunkRecord& /*record*/,
                                   ChannelAssigns /*shaderChannels*/, VertexDeclaration* /*declaration*/,
                                   DrawBufferRange* /*ranges*/, int32_t /*rangeCount*/, uint32_t /*stride*/)
    {
    }
    // Ends the chunk's writes with the counts written.
    virtual void FinishChunk(const DynamicGeometryChunk& /*chunk*/, uint32_t /*vertexCount*/, uint32_t /*indexCount*/)
    {
    }
    // Empties the records of the frame's parity and the other-thread ones.
    void ClearFrameRecords(uint32_t frame);
    // Waits until no graphics job writes into the buffer.
    virtual void SyncWithDevice() {}

    // Whether the device draws quads itself; when not, quad chunks are
    // written into a temporary array and turned into triangles at release.
    bool m_EmulateQuads = false;

private:
    void IssueHandle(DynamicGeometryChunk& chunk);
    dynamic_array<DynamicGeometryChunkRecord>& RecordsOf(uint32_t stamp);

    uint32_t m_Frame = 0;
    std::atomic<uint32_t> m_FrameChunkCount{0};
    uint32_t m_OtherThreadGeneration = 0;
    std::atomic<uint32_t> m_OtherThreadChunkCount{0};
    dynamic_array<DynamicGeometryChunkRecord> m_FrameRecords[2];
    dynamic_array<DynamicGeometryChunkRecord> m_OtherThreadRecords;
    dynamic_array<uint16_t> m_QuadIndices;
    bool m_QuadsPending = false;
    bool m_ChunkOpen = false;
    bool m_OtherThread = false;
};

// Filling a chunk from a mesh's vertices (the sprite draws). The output
// vertex is packed in one stream, channels in channel order: the mesh's
// channels in their own format, and the filled ones (a normal of 3 floats,
// a colour of 4 bytes, a tangent of 4 floats).
enum : uint32_t
{
    kGeometryFillNormal = 0x01,
    // The colour channel is written with the given 32-bit colour (the mesh's
    // own colour, if any, is replaced).
    kGeometryFillColor = 0x02,
    kGeometryFillTangent = 0x08,
    // The sign s of the filled normal (0, 0, s) and tangent (1, 0, 0, s) is
    // -1 (else +1).
    kGeometryFillNegativeSign = 0x20,
    // Mirror the position's x, resp. y, before any transform.
    kGeometryFillFlipX = 0x40,
    kGeometryFillFlipY = 0x80,
};

// Where one channel of the source vertices is read.
struct DynamicGeometrySource
{
    const uint8_t* data = nullptr;
    uint32_t stride = 0;
    uint8_t format = 0;
    // 0: the mesh lacks the channel.
    uint8_t dimension = 0;
};

// The output layout for the sources' channels in `meshChannels` plus the
// filled ones; the stride, or 0 when a channel offset would pass one byte.
uint32_t CalculateDynamicGeometryLayout(const DynamicGeometrySource sources[kVertexChannelCount], uint32_t meshChannels,
                                        uint32_t fillFlags, VertexChannelsInfo& layout);
// Writes `vertexCount` vertices of `layout` (stride `stride`). With a matrix
// positions (3 floats) are transformed as points, normals and tangents by
// its 3x3 part; flips apply to float positions first. Every source must hold
// `vertexCount` vertices.
void FillDynamicGeometryVertices(uint8_t* out, const VertexChannelsInfo& layout, uint32_t stride,
                                 const DynamicGeometrySource sources[kVertexChannelCount], uint32_t vertexCount,
                                 uint32_t meshChannels, uint32_t fillFlags, uint32_t color, const Matrix4x4f* matrix);
// Copies 16-bit indices, each plus `rebase`; answers the next write address.
uint16_t* CopyDynamicGeometryIndices(const uint16_t* indices, uint32_t count, uint32_t rebase, uint16_t* out);
