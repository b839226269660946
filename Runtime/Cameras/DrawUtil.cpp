#include "Runtime/Cameras/DrawUtil.h"

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
bool TessellationActive(const GfxDevice& device)
{
    // Hull and domain stages.
    return device.IsShaderActive(4) || device.IsShaderActive(5);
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
    const MeshDrawRange sub = mesh.GetSubMeshRange(uint32_t(subMesh), TessellationActive(device));
    if (sub.indexCount == 0)
        return;
    DrawBufferRange range;
    range.topology = sub.topology;
    range.firstIndexByte = sub.firstByte;
    range.indexCount = sub.indexCount;
    range.baseVertex = sub.baseVertex;
    range.firstVertex = sub.firstVertex;
    range.vertexCount = sub.vertexCount;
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
