#pragma once

// RenderNode: one thing a camera draws this frame, as the render loops hand
// it to the batch drawing (DrawMeshNodeBatch.h): a plain copy of what drawing
// needs, so the render loops never touch the renderer components.
//
// A node starts as a byte copy of its renderable's scene record (matrices,
// boxes, sorting key, lightmap data, property block, flags: the renderer type
// in the low 6 bits) and holds one reference on the record's property block;
// its materials are counted references too. The queue that holds the node
// drops both (RenderNodeQueue::Cleanup). Node set-up: InitFromRenderer,
// SetupLightProbes, SetupMaterials / SetupMaterialsNoLoad, and
// PrepareRenderNodeForRenderer (RenderNodeQueue.h) that runs the three.
//
// Node kinds (drawKind): 0 ordinary renderers, 1 custom-drawn nodes, 2
// instanced one-frame meshes, 3 one-frame meshes, 4 indirect one-frame
// meshes.
//
// Threading: filled before the draw, read-only while drawn.
//
// Where the pieces live (render nodes): Runtime/Cameras/RenderNode.h; their
// common set-up for every renderer type's node adder
// (PrepareRenderNodeForRenderer), the queue, its paged memory and the adders'
// table: RenderNodeQueue.h; the render-scene data of a culling result, built
// once: RenderSceneData.h. The least light probe sampler (no probes yet):
// Runtime/Lighting/LightProbeSampler.h. A node's lighting inputs (lightmap,
// shadow-mask and mixed-lighting keywords, the two reflection probes of a
// node, the soft-vegetation pass filter):
// Runtime/Lighting/RenderNodeLighting.h, with the probe candidate order and
// weights ReflectionProbeWeights.h; the per-node light lists and the forward
// lights block: ForwardLightsBlock.h (the lists are jobs of the render-scene
// data); a light's shader values, vertex lights and scissor:
// LightShaderValues.h. Light probe proxy volumes (the component, the manager
// the renderer scene's pre-render step updates, the grid fill on jobs, the
// render records and the lookup a render node's probe set-up asks):
// Runtime/Lighting/LightProbeProxyVolume.h.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Lighting/LightProbeSampler.h"
#include "Runtime/Renderers/RenderableBase.h"

class MaterialSharedData;
class MeshRenderingData;
struct PagedBumpBuffer;
class RenderNodeQueue;
class ShaderPropertySheet;
class ShadingContext;
struct DynamicGeometryChunk;
struct ShaderParameterPack;
struct RenderNode;
struct RenderNodeBatchEntry;
class InstancingProps;

typedef void (*RenderNodeDrawFunction)(const RenderNode* nodes, int32_t nodeIndex, uint32_t channelMask,
                                       int32_t subMesh);
// A run's own batcher: when a run carries one, it draws the whole run in
// place of the nodes' batch drawing.
typedef void (*CustomRenderNodeBatcher)(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count,
                                        uint32_t channelMask);
// Draws a run of nodes that share material and pass (through `custom` when
// the run carries one); `instancing` is the pass's per-instance description
// when the run is to be drawn instanced (InstancingProps.h), else null.
typedef void (*RenderNodeBatchDrawFunction)(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count,
                                            CustomRenderNodeBatcher custom, uint32_t channelMask,
                                            const InstancingProps* instancing);
// Drops what the node holds at the end of the frame.
typedef void (*RenderNodeCleanupFunction)(RenderNode* nodes, int32_t nodeIndex);
// Draws an extra node (one appended behind the visible ones) as a whole.
typedef void (*RenderNodeExtraDrawFunction)(const RenderNode* nodes, int32_t nodeIndex, ShadingContext& context);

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
    // The renderable's record as it was when the node was made: the world
    // matrix and its transform type drawing uses, the flags (renderer type in
    // the low 6 bits), the property block (one reference the node holds).
    RendererSceneRecord sceneRecord;
    // Custom flags (kRenderNodeNoDynamicBatching); 0 when made.
    uint32_t nodeFlags = 0;
    int32_t staticBatchKey = 0;
    bool isStaticBatch = false;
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
    // queue's paged memory), its draw kind, run draw and clean-up. The
    // clean-up drops what the own data holds; the queue drops the materials
    // and the property block after it.
    void* nodeData = nullptr;
    int32_t drawKind = 0;
    RenderNodeBatchDrawFunction batchDraw = nullptr;
    RenderNodeCleanupFunction cleanup = nullptr;
    // Extra nodes: the render queue the node draws at and its draw.
    int32_t extraRenderQueue = 0;
    RenderNodeExtraDrawFunction extraDraw = nullptr;
    // The renderable's material count, and that many pairs in the queue's
    // paged memory (null when the count is below 1).
    int32_t materialCount = 0;
    RenderNodeMaterial* materials = nullptr;
    // The renderable's layer; a mesh value of one-frame mesh renderers (the
    // mesh's instance id); the level-of-detail fade (negative: fading out,
    // positive: cross-fading, 0 none); the sorting fudge, a distance the
    // sorts push the node away by (0 unless the renderer sets one); the
    // submesh a one-frame mesh renderer draws; a word some renderer types
    // keep (canvas batches: the secondary sort order, read unsigned); the
    // renderer type a line or trail node keeps; the component's instance id
    // (renderer types 0..8, else 0).
    int32_t layer = 0;
    int32_t lightmapWord = 0;
    float userWord = 0.0f;
    float sortingFudge = 0.0f;
    int32_t subMeshIndex = 0;
    int16_t subBatchWord = 0;
    int32_t nodeTypeWord = 0;
    int32_t rendererInstanceID = 0;
    // The two hash words of the property block (0 without one).
    uint32_t propertySheetHash[2] = {0, 0};
    // The light probe proxy volume the node samples, -1 for none; the chosen
    // reflection probes, -1 for none.
    int16_t proxyVolumeIndex = -1;
    int16_t reflectionProbeIndex[2] = {-1, -1};
    // Where the node samples light probes: the tetrahedron and weights at its
    // position, or (fixed probe flag) zero weights and the probe's index.
    LightProbeInterpolation probeInterpolation;
    // The reflection probe of the node's anchor object (its index in the
    // frame's probe table, -1 none) with its importance, and the bounds the
    // probe choice samples with (the world bounds, or centred on the anchor).
    int16_t reflectionProbeAnchorIndex = -1;
    int16_t reflectionProbeImportance = 0;
    AABB reflectionSamplingBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    // The source of the node.
    RenderableBase* renderable = nullptr;

    uint32_t GetRendererKind() const { return sceneRecord.GetRendererType(); }
    // The node takes its ambient light from light probes: it asks for
    // blended probes (and `allowBlendProbes`) or names a single probe (and
    // `allowSingleProbe`), and neither lightmap index selects a lightmap.
    bool UsesLightProbes(bool allowBlendProbes, bool allowSingleProbe) const;

    // On a node that holds nothing yet: clears the node's words, copies the
    // record (a reference on its property block), the user word, the
    // renderable's layer, its instance id for renderer types 0..8 and the
    // renderable itself.
    void InitFromRenderer(RenderableBase& source, const RendererSceneRecord& record, float user);
    // The probe part of the node: the reflection probe anchor (the anchor's
    // cube probe with its record index and importance, or sampling bounds
    // centred on the anchor; ResolveProbeAnchor) and the proxy volume the
    // renderer uses (LightProbeProxyVolumeManager::GetVolumeIndex); one asked
    // for without one becomes blended probes in the node's flags. With probe
    // usage the interpolation record is filled: the renderer's fixed probe,
    // else the cell at the anchor's position (the centre of its world bounds
    // without one) found from the renderer's last cell, which the renderer
    // keeps as its next hint.
    void SetupLightProbes(RenderableBase& source, const RendererSceneRecord& record, const LightProbeSampler& sampler);
    // The renderable's materials as pairs from `buffer`: each slot's material
    // (loaded when needed) with a reference on its shared data and its custom
    // render queue, or the default material with -1 for an empty or
    // unusable slot. True.
    bool SetupMaterials(const RenderableBase& source, PagedBumpBuffer& buffer);
    // As SetupMaterials, but never loads: a slot naming an object that is
    // not loaded, or a material whose shared data is not ready, releases the
    // pairs made so far and answers false.
    bool SetupMaterialsNoLoad(const RenderableBase& source, PagedBumpBuffer& buffer);
    // Drops the material references and the property block's (the queue's
    // end of a node).
    void ReleaseReferences();
    // For nodes drawn without probes: no light or reflection probe usage in
    // the node's record, no proxy volume and no second reflection probe.
    void DisableProbes();
};

// Node `index` of a list of `count` nodes, or null outside the list.
inline const RenderNode* RenderNodeAt(const RenderNode* nodes, int32_t count, int32_t index)
{
    return nodes != nullptr && index >= 0 && index < count ? &nodes[index] : nullptr;
}

// The material of a node's slot, or null for a slot the node does not have.
inline MaterialSharedData* RenderNodeMaterialAt(const RenderNode& node, int32_t slot)
{
    if (slot < 0 || slot >= node.materialCount || node.materials == nullptr)
        return nullptr;
    return node.materials[slot].shared;
}
