/*
 * Turns meshes and line geometry into device draws, either at once under a matrix from the caller
 * or as callbacks of render nodes. On the mesh path the buffers and a submesh range come from the
 * mesh, ToDeviceRange converts the range, and DrawBuffers takes both. Line nodes have no mesh:
 * their vertex ranges go to the device's dynamic geometry buffer together with the chunk that
 * holds them. The draws rely on the pass already set on the device, and node shader values are
 * applied just before the draw that needs them.
 */
#include "Runtime/Cameras/DrawUtil.h"

#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Shaders/ShadingContext.h"

namespace
{
bool PrepareBuffers(Mesh& mesh, uint32_t channels, MeshDrawBuffers& buffers)
{
    return mesh.GetVertexBuffers(buffers, channels, nullptr, false);
}
// Position, colour and the first texture coordinate.
constexpr uint32_t kLineGeometryChannels =
    (1u << kVertexChannelPosition) | (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);
// Ranges of a batch up to this many bytes stay on the stack.
constexpr size_t kLineRangeStackBytes = 2000;
// The 24-byte line and trail vertex in the default channel formats
// (float3 position, colour bytes, float2 texcoord0), resolved at graphics
// start-up.
StaticVertexFormat s_LineVertexFormat(kLineGeometryChannels);

// Line vertices are drawn without indices, so just the topology and the vertex span are filled in;
// the index fields stay as DrawBufferRange constructs them.
DrawBufferRange LineRangeOf(const RenderNode& node)
{
    DrawBufferRange range;
    range.topology = node.geometryTopology;
    range.firstVertex = node.firstVertex;
    range.vertexCount = node.vertexCount;
    return range;
}

void DrawLineRanges(GfxDevice& device, const DynamicGeometryChunk& chunk, uint32_t channels,
                    const DrawBufferRange* ranges, int32_t count)
{
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    // Devices read the vertices through the declaration: without it they
    // would see none of the three channels.
    VertexFormat* format = s_LineVertexFormat.format;
    VertexDeclaration* declaration =
        format != nullptr ? format->GetVertexDeclaration(channels, nullptr, false) : nullptr;
    buffer->DrawChunk(chunk, channels, kLineGeometryChannels, declaration, ranges, count);
}
} // namespace

DrawBufferRange ToDeviceRange(const MeshDrawRange& sub)
{
    DrawBufferRange range;
    range.topology = sub.topology;
    range.firstIndexByte = sub.firstByte;
    range.indexCount = sub.indexCount;
    range.baseVertex = sub.baseVertex;
    range.firstVertex = sub.firstVertex;
    range.vertexCount = sub.vertexCount;
    return range;
}

namespace DrawUtil
{
void DrawMeshRaw(const MeshDrawBuffers& buffers, const Mesh& mesh, uint32_t channels, int32_t subMesh)
{
    // The count is made signed so that a negative subMesh compares as negative. With 3 submeshes,
    // 7 becomes 2 and -1 becomes 0; a count of 0 also gives 0.
    const int32_t count = int32_t(mesh.GetSubMeshCount());
    if (subMesh >= count)
        subMesh = count > 0 ? count - 1 : 0;
    if (subMesh < 0)
        subMesh = 0;
    GfxDevice& device = GetGfxDevice();
    // The range is asked for with the current tessellation state, so it has to be fetched per draw
    // and not kept across a change of that state.
    const MeshDrawRange sub = mesh.GetSubMeshRange(uint32_t(subMesh), IsTessellationActive(device));
    if (sub.indexCount == 0)
        return;
    const DrawBufferRange range = ToDeviceRange(sub);
    device.DrawBuffers(buffers.indexBuffer, buffers.vertexBuffers, int32_t(buffers.vertexBufferCount), &range, 1,
                       buffers.declaration, channels);
}

void DrawMesh(uint32_t channels, Mesh& mesh, const Matrix4x4f& matrix, int32_t subMesh, uint32_t matrixKind)
{
    GfxDevice& device = GetGfxDevice();
    // Held by value, so that setting the new matrix cannot alter what is put back at the end.
    const Matrix4x4f saved = device.GetWorldMatrix();
    device.SetWorldMatrixAndType(matrix, matrixKind);
    MeshDrawBuffers buffers;
    if (PrepareBuffers(mesh, channels, buffers))
    {
        // -1 has to be caught here, because DrawMeshRaw would clamp it to submesh 0. Other
        // negative values do reach that clamp and draw submesh 0.
        if (subMesh == -1)
        {
            for (int32_t i = 0; i < int32_t(mesh.GetSubMeshCount()); ++i)
                DrawMeshRaw(buffers, mesh, channels, i);
        }
        else
            DrawMeshRaw(buffers, mesh, channels, subMesh);
    }
    // Outside the buffer check, so the caller's matrix comes back even when the buffers could not
    // be prepared and nothing was drawn.
    device.SetWorldMatrix(saved);
}

void DrawMeshTRS(uint32_t channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation, int32_t subMesh)
{
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    DrawMesh(channels, mesh, matrix, subMesh);
}

// Unlike DrawMesh, this touches no matrix: submesh 0 is drawn under whatever world matrix the
// device holds at the call.
void DrawMeshWholeMesh(uint32_t channels, Mesh& mesh)
{
    // Every device of this build draws from the mesh's own buffers.
    MeshDrawBuffers buffers;
    if (PrepareBuffers(mesh, channels, buffers))
        DrawMeshRaw(buffers, mesh, channels, 0);
}
} // namespace DrawUtil

bool DrawMeshNodeRange(const RenderNode& node, uint32_t channels, int32_t subMesh)
{
    if (node.mesh == nullptr)
        return false;
    MeshDrawBuffers buffers;
    MeshDrawRange sub;
    // Buffers and range are filled by one call, and indexCount is read only once that call has
    // succeeded. A negative index becomes 0, but a large one is passed on unclamped, unlike in
    // DrawMeshRaw. Returning here leaves the device's shader values as they were.
    if (!node.mesh->GetSubMeshDrawParams(channels, uint32_t(subMesh < 0 ? 0 : subMesh), buffers, sub, false) ||
        sub.indexCount == 0)
        return false;
    GfxDevice& device = GetGfxDevice();
    // The order matters: material values first, then the property block, so that a property set in
    // both ends with the renderer's value. No world matrix is set here, so the caller must have
    // set it.
    if (node.passParameters != nullptr)
        device.ApplyShaderParametersForward(node.passParameters);
    // The renderer's own values (a property block, a one-frame renderer's
    // sheet) over the material's.
    if (node.sceneRecord.propertyBlock != nullptr)
        device.ApplyPropertySheet(*node.sceneRecord.propertyBlock);
    const DrawBufferRange range = ToDeviceRange(sub);
    device.DrawBuffers(buffers.indexBuffer, buffers.vertexBuffers, int32_t(buffers.vertexBufferCount), &range, 1,
                       buffers.declaration, channels);
    return true;
}

void DrawMeshRenderNode(const RenderNode* nodes, int32_t nodeIndex, uint32_t channels, int32_t subMesh)
{
    DrawMeshNodeRange(nodes[nodeIndex], channels, subMesh);
}

void ReleaseMeshRenderNode(RenderNode& node)
{
    if (node.mesh == nullptr)
        return;
    GetGfxDevice().ReleaseRefCountedObject(node.mesh);
    // Cleared so that a second release returns early instead of dropping the reference twice, and
    // a later draw of the node returns false.
    node.mesh = nullptr;
}

void DrawLineGeometryNode(const RenderNode* nodes, int32_t nodeIndex, uint32_t channels, int32_t /*subMesh*/)
{
    const RenderNode& node = nodes[nodeIndex];
    if (node.geometryChunk == nullptr || node.vertexCount == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // The chunk's vertices are drawn as stored, with no transform per node. The identity stays on
    // the device afterwards; unlike DrawMesh, nothing is restored.
    device.SetWorldMatrix(Matrix4x4f());
    if (node.passParameters != nullptr)
        device.ApplyShaderParametersForward(node.passParameters);
    const DrawBufferRange range = LineRangeOf(node);
    DrawLineRanges(device, *node.geometryChunk, channels, &range, 1);
}

// Draws the whole run with a single DrawChunk call. That call takes only the first node's chunk,
// so every node of the run must have its vertices there: firstVertex of each node is read against
// that one chunk.
void DrawLineGeometryNodeBatch(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count,
                               CustomRenderNodeBatcher custom, uint32_t channels, const InstancingProps* /*instancing*/)
{
    if (count <= 0)
        return;
    // Checked before the chunk and the matrix, so a custom batcher also gets runs whose first node
    // has no chunk, and finds the world matrix unchanged.
    if (custom != nullptr)
    {
        custom(nodes, run, count, channels);
        return;
    }
    const RenderNode& first = nodes[run[0].nodeIndex];
    if (first.geometryChunk == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrix(Matrix4x4f());
    // The stack array is sized by bytes: if a range took 40 bytes, 50 would fit and a run of 51
    // would use the temporary heap array. That array may start uninitialized because the loop
    // below writes all `count` entries, and it must outlive the draw, which reads through
    // `ranges`.
    constexpr int32_t kStackRanges = int32_t(kLineRangeStackBytes / sizeof(DrawBufferRange));
    DrawBufferRange stackRanges[kStackRanges];
    dynamic_array<DrawBufferRange> heapRanges(kMemTempAlloc);
    DrawBufferRange* ranges = stackRanges;
    if (count > kStackRanges)
    {
        heapRanges.resize_uninitialized(uint32_t(count));
        ranges = heapRanges.data();
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = nodes[run[i].nodeIndex];
        ranges[i] = LineRangeOf(node);
        // Parameters are applied while the ranges are gathered, but the draw comes after the loop.
        // It therefore sees the values left by the last node that has any, which is why the nodes
        // of a run have to agree on them.
        if (node.passParameters != nullptr)
            device.ApplyShaderParametersForward(node.passParameters);
    }
    DrawLineRanges(device, *first.geometryChunk, channels, ranges, count);
}

void ApplyRenderNodeProperties(const ShaderPropertySheet* sheet)
{
    if (sheet == nullptr)
        return;
    // The pass is set up already: the device takes the sheet for this draw,
    // its textures included (a sprite's texture is its "_MainTex").
    if (GfxDevice* device = GetGfxDevicePointer())
        device->ApplyPropertySheet(*sheet);
    ShadingContext* context = ShadingContext::GetGlobal();
    if (context == nullptr)
        return;
    // Properties of one type sit next to each other in the sheet, so each loop walks a half-open
    // index span and an empty span does nothing. Textures are not copied to the context; they
    // reach the draw through the device alone.
    for (int32_t i = sheet->GetTypeBegin(kShaderPropertyFloat); i < sheet->GetTypeEnd(kShaderPropertyFloat); ++i)
        context->values.SetFloat(sheet->GetNameByIndex(i), sheet->GetFloatByIndex(i));
    for (int32_t i = sheet->GetTypeBegin(kShaderPropertyVector); i < sheet->GetTypeEnd(kShaderPropertyVector); ++i)
        context->values.CopyVectorProperty(*sheet, i);
}
