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

#include <cstdint>

typedef uint32_t ChannelAssigns;
struct VertexDeclaration;
struct DrawBufferRange;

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

// A chunk handle: valid when either pointer is set.
struct DynamicGeometryChunk
{
    uint8_t* vertices = nullptr;
    uint16_t* indices = nullptr;
    uint32_t reserved[2] = {};
    int32_t id = -1;

    bool IsValid() const { return vertices != nullptr || indices != nullptr; }
};

class DynamicGeometryBuffer
{
public:
    virtual ~DynamicGeometryBuffer() = default;
    // A chunk of `maxVertices` of `stride` bytes and `maxIndices` 16-bit
    // indices; false (and an invalid chunk) when the request passes the
    // buffer's limits or a chunk is still open.
    virtual bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int32_t topology,
                          DynamicGeometryChunk& chunk) = 0;
    virtual void ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t verticesWritten, uint32_t indicesWritten) = 0;
    // Draws the last released chunk: `ranges` null draws all of it.
    virtual void DrawChunk(const DynamicGeometryChunk& chunk, ChannelAssigns shaderChannels, uint32_t meshChannels,
                           VertexDeclaration* declaration, const DrawBufferRange* ranges, int32_t rangeCount) = 0;
    virtual void AdvanceFrame(uint32_t frame) { m_Frame = frame; }
    uint32_t GetFrame() const { return m_Frame; }

private:
    uint32_t m_Frame = 0;
};
