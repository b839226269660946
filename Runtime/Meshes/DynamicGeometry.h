#pragma once

// The mesh layer's dynamic geometry for the graphics device: the buffer that
// keeps its per-frame chunks in plain memory (the null device's and the test
// devices'), and the dynamic-geometry frame counter the device's frame sync
// advances with.
//
// The memory buffer holds one chunk at a time, within fixed limits (4 MB of
// vertices, 64 KB of indices); a released chunk stays readable until the next
// one is asked for, so it can be drawn after its release.
//
// Threading: the counter and the buffer are used from the device's thread.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"

class MemoryDynamicGeometryBuffer : public DynamicGeometryBuffer
{
public:
    static constexpr uint64_t kVertexBytes = 4u << 20;
    static constexpr uint64_t kIndexBytes = 64u << 10;

    explicit MemoryDynamicGeometryBuffer(MemoryLabel label) : m_Label(label), m_Vertices(label), m_Indices(label) {}
    MemoryLabel GetMemoryLabel() const { return m_Label; }

    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int32_t topology,
                  DynamicGeometryChunk& chunk) override;
    void ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override;
    void DrawChunk(const DynamicGeometryChunk&, ChannelAssigns, uint32_t, VertexDeclaration*, const DrawBufferRange*,
                   int32_t) override
    {
    }

    // What the last released chunk holds.
    uint32_t GetReleasedVertexCount() const { return m_ReleasedVertices; }
    uint32_t GetReleasedIndexCount() const { return m_ReleasedIndices; }
    uint32_t GetStride() const { return m_Stride; }
    int32_t GetTopology() const { return m_Topology; }
    const uint8_t* GetVertexBytes() const { return m_Vertices.data(); }
    const uint16_t* GetIndices() const { return m_Indices.data(); }

private:
    MemoryLabel m_Label;
    dynamic_array<uint8_t, 16> m_Vertices;
    dynamic_array<uint16_t> m_Indices;
    bool m_Open = false;
    uint32_t m_Stride = 0;
    int32_t m_Topology = 0;
    uint32_t m_ReleasedVertices = 0;
    uint32_t m_ReleasedIndices = 0;
};

// Made under `label`; the device deletes it under its own label.
DynamicGeometryBuffer* CreateMemoryDynamicGeometryBuffer(MemoryLabel label);

// The current value of the frame counter (DynamicGeometryBuffer::
// NextFrameCounter), then one more.
uint32_t GetDynamicGeometryFrame();
