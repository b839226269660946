#include "Runtime/Meshes/DynamicGeometry.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Textures/Texture.h"

bool MemoryDynamicGeometryBuffer::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int32_t topology,
                                           DynamicGeometryChunk& chunk)
{
    chunk = DynamicGeometryChunk();
    const uint64_t vertexBytes = uint64_t(stride) * maxVertices;
    const uint64_t indexBytes = uint64_t(maxIndices) * 2u;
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

namespace
{
bool TransformMeshBatchVertices(const Matrix4x4f& matrix, const GfxRefCountedObject& vertexData, uint32_t first,
                                uint32_t count, uint32_t stride, uint8_t* destination, uint32_t flags)
{
    const MeshRenderingData& mesh = static_cast<const MeshRenderingData&>(vertexData);
    if (GetBatchVertexLayout(mesh, flags).stride != stride)
        return false;
    return TransformBatchVertices(matrix, mesh, first, count, destination, flags);
}
// The shared format of the full static layout, looked up on each call (the
// manager keeps it; warm-up runs on the main thread).
VertexDeclaration* WarmupVertexDeclaration(uint32_t channels)
{
    VertexChannelsInfo layout;
    VertexData::CalculateStreamLayout(0x9F, kDefaultChannelFormats, layout.channels);
    return GetMeshVertexFormatManager().GetVertexFormat(layout)->GetVertexDeclaration(channels, nullptr, false);
}
} // namespace

void InstallMeshDeviceHooks()
{
    GfxDeviceHooks hooks = {};
    hooks.createMemoryDynamicGeometryBuffer = &CreateMemoryDynamicGeometryBuffer;
    hooks.nextDynamicGeometryFrame = &GetDynamicGeometryFrame;
    hooks.transformBatchVertices = &TransformMeshBatchVertices;
    hooks.warmupVertexDeclaration = &WarmupVertexDeclaration;
    SetGfxDeviceHooks(&hooks);
    // The texture layer asks for every sprite's render data to be rebuilt.
    TextureHooks textureHooks = GetTextureHooks();
    textureHooks.markSpritesDirty = &MarkAllSpritesDirty;
    SetTextureHooks(&textureHooks);
}
