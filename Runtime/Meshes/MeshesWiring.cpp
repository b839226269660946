#include "Runtime/Meshes/MeshesWiring.h"

#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Meshes/DynamicGeometry.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Textures/Texture.h"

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

void InstallMeshesWiring()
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
