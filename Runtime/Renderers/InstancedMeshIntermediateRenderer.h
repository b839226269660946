#pragma once

// Instanced and indirect one-frame renderers: a script's draw of one mesh many
// times (one world matrix per instance, kept in the renderer's instance
// sheet as orvex_ObjectToWorldArray) or with instance counts taken from a GPU
// argument buffer. They are one-frame renderers (IntermediateRenderer.h), so
// cameras cull, sort and draw them like any other; their render nodes are of
// kinds 2 (instanced) and 4 (indirect).
//
// Threading: main thread for creation; the draws run where the render loop
// draws.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Camera;
class GfxDevice;
class Material;
class Mesh;
class MeshRenderingData;
class ShaderPropertySheet;

// Queues a draw of `count` instances of `mesh` (the first `count` matrices of
// `matrices`; count must be 0..the array length) with `block`'s values (null:
// none) for `camera` (null: every camera of the rest of the frame).
void AddInstancedMeshIntermediateRenderer(Mesh* mesh, int32_t subMeshIndex, Material* material,
                                          int32_t shadowCastingMode, bool receiveShadows, int32_t layer,
                                          Camera* camera, const Matrix4x4f* matrices, int32_t count,
                                          const ShaderPropertySheet* block);
// Queues an indirect draw; nothing without an argument buffer.
void AddIndirectMeshIntermediateRenderer(Mesh* mesh, int32_t subMeshIndex, Material* material, const AABB& worldBounds,
                                         const ShaderPropertySheet* block, int32_t shadowCastingMode,
                                         bool receiveShadows, int32_t layer, Camera* camera,
                                         ComputeBufferID argumentBuffer, uint32_t argumentOffset);

// Fills `sheet` as an instance sheet: `block`'s values when given, then the
// matrix array orvex_ObjectToWorldArray of `count` matrices.
void BuildInstancedDrawSheet(ShaderPropertySheet& sheet, const Matrix4x4f* matrices, int32_t count,
                             const ShaderPropertySheet* block);

// Draws submesh `subMesh` of `mesh` once per matrix of `instanceSheet` with the
// pass last applied to `device`, in chunks its per-instance arrays can hold.
// Nothing when the submesh's draw parameters do not resolve for
// `channelMask` or the pass cannot instance.
void DrawSubMeshInstanced(GfxDevice& device, const ShaderPropertySheet& instanceSheet, const MeshRenderingData& mesh,
                          int32_t subMesh, uint32_t channelMask);
