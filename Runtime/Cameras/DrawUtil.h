#pragma once

// Immediate mesh draws with an explicit matrix on the current device, with
// whatever material pass is set: one submesh (the index clamped to the last
// one), every submesh (-1), or submesh 0 of the whole mesh. The world matrix
// is restored after each draw.
//
// Threading: main thread (the device's owner).

#include <cstdint>

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Core/Math/Matrix4x4.h"

class Mesh;
class ShaderPropertySheet;
struct DrawBufferRange;
struct MeshDrawBuffers;
struct MeshDrawRange;
struct RenderNode;
struct RenderNodeBatchEntry;
struct Quaternionf;
struct Vector3f;

namespace DrawUtil
{
// One submesh of a mesh whose draw buffers are prepared; nothing for an
// empty range.
void DrawMeshRaw(const MeshDrawBuffers& buffers, const Mesh& mesh, uint32_t channels, int32_t subMesh);
void DrawMesh(uint32_t channels, Mesh& mesh, const Matrix4x4f& matrix, int32_t subMesh, uint32_t matrixKind = 0);
// Translation and rotation, no scale.
void DrawMeshTRS(uint32_t channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation, int32_t subMesh);
void DrawMeshWholeMesh(uint32_t channels, Mesh& mesh);
} // namespace DrawUtil

// The device range of a mesh's submesh range (no instances).
DrawBufferRange ToDeviceRange(const MeshDrawRange& sub);

// The render-node callbacks of mesh nodes: the draw takes the node's
// snapshot for the submesh and channels, applies the node's shader values
// when it has any and draws one range (false when nothing was drawn); the
// release drops the node's snapshot reference.
bool DrawMeshNodeRange(const RenderNode& node, uint32_t channels, int32_t subMesh);
void DrawMeshRenderNode(const RenderNode* nodes, int32_t nodeIndex, uint32_t channels, int32_t subMesh);
void ReleaseMeshRenderNode(RenderNode& node);

// The callbacks of line-geometry nodes: an identity world matrix, the node's
// shader values, and its vertices (position, colour, one texture coordinate:
// 24 bytes) drawn from its chunk; the batch draws one range per node, all in
// one draw of the first node's chunk (a run's own batcher draws the run in
// its place; line vertices are never instanced).
void DrawLineGeometryNode(const RenderNode* nodes, int32_t nodeIndex, uint32_t channels, int32_t subMesh);
void DrawLineGeometryNodeBatch(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count,
                               CustomRenderNodeBatcher custom, uint32_t channels, const InstancingProps* instancing);

// A node's per-renderer shader values, bound for the draw that follows: the
// device applies `sheet` to its current program (values and textures), and
// its floats and vectors also go into the global shading context's values,
// which the next pass set-up reads. Nothing without a sheet.
void ApplyRenderNodeProperties(const ShaderPropertySheet* sheet);
