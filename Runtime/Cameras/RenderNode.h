#pragma once

// RenderNode: one thing a camera draws this frame, as the render loops hand
// it to the batch drawing (DrawMeshNodeBatch.h).
//
// Least form: the fields batching reads, and what a renderer type's node
// adder sets up (InitFromRenderer, SetupMaterials; the queue and the adders'
// table are RenderNodeQueue.h). Node kinds (drawKind): 0 ordinary renderers,
// 1 custom-drawn nodes, 2 instanced one-frame meshes, 3 one-frame meshes,
// 4 indirect one-frame meshes.
//
// Threading: filled before the draw, read-only while drawn.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"

class MaterialSharedData;
class MeshRenderingData;
class Renderer;
class ShaderPropertySheet;
struct DynamicGeometryChunk;
struct ShaderParameterPack;
struct RenderNode;
struct RenderNodeBatchEntry;

typedef void (*RenderNodeDrawFunction)(const RenderNode* nodes, int32_t nodeIndex, uint32_t channelMask,
                                       int32_t subMesh);
// A run's own batcher: when a run carries one, it draws the whole run in
// place of the nodes' batch drawing.
typedef void (*CustomRenderNodeBatcher)(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count,
                                        uint32_t channelMask);
// Draws a run of nodes that share material and pass (through `custom` when
// the run carries one).
typedef void (*RenderNodeBatchDrawFunction)(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count,
                                            CustomRenderNodeBatcher custom, uint32_t channelMask);
// Drops what the node holds at the end of the frame.
typedef void (*RenderNodeCleanupFunction)(RenderNode* nodes, int32_t nodeIndex);

enum : uint32_t
{
    kRenderNodeKindMask = 0x3F,
    kRendererKindMesh = 1,
    // Renderer kinds from here on have a mesh too.
    kRendererKindFirstMeshLike = 9,
    // Transform type bit: non-uniform scale.
    kTransformNonUniformScale = 2,
    // Node flag: never batched dynamically.
    kRenderNodeNoDynamicBatching = 4,
};

enum : int32_t
{
    kRenderNodeKindRenderer = 0,
    kRenderNodeKindCustom = 1,
    kRenderNodeKindInstancedMesh = 2,
    kRenderNodeKindOneFrameMesh = 3,
    kRenderNodeKindIndirectMesh = 4,
};

// One material of a node: the material's shared data (a counted reference
// the node holds) and its custom render queue as stored (-1: the shader's;
// also -1 for the default material that fills an empty slot).
struct RenderNodeMaterial
{
    MaterialSharedData* shared = nullptr;
    int32_t customRenderQueue = -1;
};

struct RenderNode
{
    Matrix4x4f worldMatrix;
    uint32_t transformType = 0;
    int32_t staticBatchKey = 0;
    bool isStaticBatch = false;
    uint32_t rendererFlags = 0; // kind in the low 6 bits
    uint32_t nodeFlags = 0;
    MeshRenderingData* mesh = nullptr;
    const ShaderParameterPack* passParameters = nullptr;
    RenderNodeDrawFunction draw = nullptr;
    // Line-geometry nodes: their 24-byte vertices in the frame's dynamic
    // geometry chunk.
    const DynamicGeometryChunk* geometryChunk = nullptr;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    int32_t geometryTopology = 1; // triangle strip

    // Set by the renderer types' node adders: the node's own data (in the
    // queue's frame memory), its draw kind, run draw and clean-up.
    void* nodeData = nullptr;
    int32_t drawKind = 0;
    RenderNodeBatchDrawFunction batchDraw = nullptr;
    RenderNodeCleanupFunction cleanup = nullptr;
    // The renderer's own shader values for this draw, or null.
    const ShaderPropertySheet* customProperties = nullptr;
    // The renderer's materials that are set (SetupMaterials).
    int32_t materialCount = 0;
    int32_t firstMaterialID = 0;
    // The renderable's layer; a mesh value of one-frame mesh renderers (the
    // mesh's instance id); the level-of-detail fade; the submesh a one-frame
    // mesh renderer draws; a word some renderer types keep; the renderer
    // type a line or trail node keeps; the component's instance id (0 for
    // one-frame renderers).
    int32_t layer = 0;
    int32_t lightmapWord = 0;
    float userWord = 0.0f;
    int32_t subMeshIndex = 0;
    int16_t subBatchWord = 0;
    int32_t nodeTypeWord = 0;
    int32_t rendererInstanceID = 0;
    // materialCount pairs in the queue's frame memory, or null (one-frame
    // renderers set them; their clean-up drops the references).
    RenderNodeMaterial* materials = nullptr;

    uint32_t GetRendererKind() const { return rendererFlags & kRenderNodeKindMask; }

    // The world matrix and renderer type of the renderer.
    void InitFromRenderer(const Renderer& renderer);
    // The renderer's set materials; false when none is set (nothing to draw).
    bool SetupMaterials(const Renderer& renderer);
};
