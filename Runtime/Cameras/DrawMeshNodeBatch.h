#pragma once

// DrawMeshNodeBatch: draws a run of render nodes that share a material pass.
// Nodes of one static batch go in one DrawBuffers over merged index ranges;
// small meshes are combined by jobs into one chunk of the device's dynamic
// geometry buffer (dynamic batching); every other node is drawn alone by its
// own draw function.
//
// Threading: main thread (the device's owner); the batch jobs write only
// their own ranges of the chunk and are waited for before it is drawn.
//
// It lives with the render nodes in orvex_rendering, above the device and the
// mesh layer whose MeshRenderingData and TransformBatchVertices it uses
// (Runtime/Meshes/MeshRenderingData.h); its dynamic batches are
// dynamic-geometry jobs of the device.
//
// Where the pieces live (batched drawing):
// Runtime/Cameras/DrawMeshNodeBatch.h; instanced drawing of node batches and
// instance sheets (a pass's per-instance arrays from its
// InstancingPropertySummary, the last applied pass kept by GetLastAppliedPass
// in Runtime/Shaders/RuntimeShader.h): Runtime/Cameras/InstancingProps.h; the
// instanced and indirect one-frame renderers:
// Runtime/Renderers/InstancedMeshIntermediateRenderer.h.

#include <cstdint>

#include "Runtime/Cameras/RenderNode.h"

class GfxDevice;

struct RenderNodeBatchEntry
{
    int32_t nodeIndex;
    int32_t subMesh;
};

enum : uint32_t
{
    kMaxBatchedMeshVertices = 300,
    kMaxBatchedMeshAttributes = 900,
    kMaxDynamicBatchVertices = 65535,
    kMaxDynamicBatchIndices = 32000,
    kMaxStaticBatchIndices = 64000,
    kDynamicBatchSliceNodes = 88,
    kDynamicBatchJobMeshes = 64,
};

// With the pass's `instancing` (and no custom batcher) the run is drawn
// instanced (InstancingProps::DrawMeshNodeBatch).
void DrawMeshNodeBatch(GfxDevice& device, const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count,
                       bool allowDynamicBatching, CustomRenderNodeBatcher custom, uint32_t channelMask,
                       const InstancingProps* instancing = nullptr);
