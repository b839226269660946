#include "Runtime/Cameras/DrawUtil.h"

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderingData.h"

namespace
{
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

bool PrepareBuffers(Mesh& mesh, uint32_t channels, MeshDrawBuffers& buffers)
{
    return mesh.GetVertexBuffers(buffers, channels, nullptr, false);
}
} // namespace

namespace DrawUtil
{
void DrawMeshRaw(const MeshDrawBuffers& buffers, const Mesh& mesh, uint32_t channels, int32_t subMesh)
{
    const int32_t count = int32_t(mesh.GetSubMeshCount());
    if (subMesh >= count)
        subMesh = count > 0 ? count - 1 : 0;
    if (subMesh < 0)
        subMesh = 0;
    GfxDevice& device = GetGfxDevice();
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
    const Matrix4x4f saved = device.GetWorldMatrix();
    device.SetWorldMatrixAndType(matrix, matrixKind);
    MeshDrawBuffers buffers;
    if (PrepareBuffers(mesh, channels, buffers))
    {
        if (subMesh == -1)
        {
            for (int32_t i = 0; i < int32_t(mesh.GetSubMeshCount()); ++i)
                DrawMeshRaw(buffers, mesh, channels, i);
        }
        else
            DrawMeshRaw(buffers, mesh, channels, subMesh);
    }
    device.SetWorldMatrix(saved);
}

void DrawMeshTRS(uint32_t channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation, int32_t subMesh)
{
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    DrawMesh(channels, mesh, matrix, subMesh);
}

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
    if (!node.mesh->GetSubMeshDrawParams(channels, uint32_t(subMesh < 0 ? 0 : subMesh), buffers, sub, false) ||
        sub.indexCount == 0)
        return false;
    GfxDevice& device = GetGfxDevice();
    if (node.passParameters != nullptr)
        device.ApplyShaderParametersForward(node.passParameters);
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
    node.mesh = nullptr;
}
