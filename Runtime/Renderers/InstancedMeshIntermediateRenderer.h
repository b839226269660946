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

#include "Runtime/Cameras/RenderNode.h"

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include "Runtime/Renderers/IntermediateRenderer.h"

class Camera;
class GfxDevice;
class InstancingProps;
class Material;
class Mesh;
class MeshRenderingData;
class ShaderPropertySheet;
struct RenderNode;
struct RenderNodeBatchEntry;

class InstancedMeshIntermediateRenderer : public IntermediateRenderer, private MeshListener
{
public:
    InstancedMeshIntermediateRenderer(Mesh* mesh, int32_t subMeshIndex);
    ~InstancedMeshIntermediateRenderer() override;

    // No mesh: -1. Otherwise a node of kind 2 holding a mesh snapshot and a
    // reference on the instance sheet, drawn only through instanced batches.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;
    int32_t GetSubsetIndex(int32_t) const override { return m_SubMeshIndex; }
    // Takes over the caller's reference.
    void SetInstanceSheet(ShaderPropertySheet* sheet);
    const ShaderPropertySheet* GetInstanceSheet() const { return m_InstanceSheet; }
    Mesh* GetMesh() const { return m_Mesh; }

    static InstancedMeshIntermediateRenderer* Create(Mesh* mesh, int32_t subMeshIndex);
    void Destroy() override;

    // Batch draw of kind-2 nodes: each node's sheet in chunks, with the
    // batch's instancing description (nothing without one).
    static void DrawBatch(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count,
                          CustomRenderNodeBatcher custom, uint32_t channelMask, const InstancingProps* instancing);

private:
    void OnMeshDestroyed(Mesh& mesh) override;
    void OnMeshBoundsChanged(Mesh&) override {}

    Mesh* m_Mesh = nullptr;
    int32_t m_SubMeshIndex = 0;
    ShaderPropertySheet* m_InstanceSheet = nullptr;
};

class IndirectMeshIntermediateRenderer : public IntermediateRenderer, private MeshListener
{
public:
    IndirectMeshIntermediateRenderer(Mesh* mesh, int32_t subMeshIndex, ComputeBufferID argumentBuffer,
                                     uint32_t argumentOffset);
    ~IndirectMeshIntermediateRenderer() override;

    // No mesh: -1. Otherwise a node of kind 4 with a mesh snapshot and the
    // argument buffer and offset.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;
    int32_t GetSubsetIndex(int32_t) const override { return m_SubMeshIndex; }
    Mesh* GetMesh() const { return m_Mesh; }

    static IndirectMeshIntermediateRenderer* Create(Mesh* mesh, int32_t subMeshIndex, ComputeBufferID argumentBuffer,
                                                    uint32_t argumentOffset);
    void Destroy() override;

    static void DrawSingle(const RenderNode* nodes, int32_t nodeIndex, uint32_t channelMask, int32_t subMesh);
    static void DrawBatch(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count,
                          CustomRenderNodeBatcher custom, uint32_t channelMask, const InstancingProps* instancing);

private:
    void OnMeshDestroyed(Mesh& mesh) override;
    void OnMeshBoundsChanged(Mesh&) override {}

    Mesh* m_Mesh = nullptr;
    int32_t m_SubMeshIndex = 0;
    ComputeBufferID m_ArgumentBuffer = 0;
    uint32_t m_ArgumentOffset = 0;
};

// Queues a draw of `count` instances of `mesh` (the first `count` matrices of
// `matrices`; count must be 0..the array length) with `block`'s values (null:
// none) for `camera` (null: every camera of the rest of the frame). A count
// of 0 queues nothing; a negative count logs an error and queues nothing.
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
