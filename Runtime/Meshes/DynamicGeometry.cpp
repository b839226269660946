/*
 * Lends out one vertex and index chunk at a time from two arrays. GetChunk opens a chunk and sizes
 * the arrays, the caller fills them, and ReleaseChunk closes it and records how much was written.
 */
#include "Runtime/Meshes/DynamicGeometry.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"

bool MemoryDynamicGeometryBuffer::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int32_t topology,
                                           DynamicGeometryChunk& chunk)
{
    chunk = DynamicGeometryChunk();
    // Computed in 64 bits, because 65536 * 65536 would wrap to 0 in 32 bits and pass the limit.
    const uint64_t vertexBytes = uint64_t(stride) * maxVertices;
    const uint64_t indexBytes = uint64_t(maxIndices) * 2u;
    // Refused before the arrays are resized, so the last released chunk stays intact.
    if (m_Open || vertexBytes > kVertexBytes || indexBytes > kIndexBytes || (vertexBytes == 0 && indexBytes == 0))
        return false;
    m_Vertices.resize_initialized(static_cast<uint32_t>(vertexBytes));
    m_Indices.resize_initialized(maxIndices);
    m_Open = true;
    m_Stride = stride;
    m_Topology = topology;
    m_ReleasedVertices = m_ReleasedIndices = 0;
    chunk.vertices = vertexBytes != 0 ? m_Vertices.data() : nullptr;
    chunk.indices = indexBytes != 0 ? m_Indices.data() : nullptr;
    chunk.id = 0;
    return true;
}

void MemoryDynamicGeometryBuffer::ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t verticesWritten,
                                               uint32_t indicesWritten)
{
    if (!m_Open || !chunk.IsValid())
        return;
    m_Open = false;
    const uint32_t vertexCapacity = m_Stride != 0 ? m_Vertices.size() / m_Stride : 0;
    // Clamped to the chunk's capacity, so the recorded counts never exceed what the arrays hold.
    m_ReleasedVertices = verticesWritten < vertexCapacity ? verticesWritten : vertexCapacity;
    m_ReleasedIndices = indicesWritten < m_Indices.size() ? indicesWritten : m_Indices.size();
}

DynamicGeometryBuffer* CreateMemoryDynamicGeometryBuffer(MemoryLabel label)
{
    return ORVEX_NEW(MemoryDynamicGeometryBuffer, label, label);
}

uint32_t GetDynamicGeometryFrame()
{
    return DynamicGeometryBuffer::NextFrameCounter();
}
