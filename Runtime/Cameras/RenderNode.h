#pragma once

// RenderNode: one thing a camera draws this frame, as the render loops hand
// it to the batch drawing (DrawMeshNodeBatch.h).
//
// Least form: the fields batching reads.
//
// Threading: filled before the draw, read-only while drawn.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"

class MeshRenderingData;
struct DynamicGeometryChunk;
struct ShaderParameterPack;
struct RenderNode;

typedef void (*RenderNodeDrawFunction)(const RenderNode* nodes, int32_t nodeIndex, uint32_t channelMask,
                                       int32_t subMesh);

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

    uint32_t GetRendererKind() const { return rendererFlags & kRenderNodeKindMask; }
};
