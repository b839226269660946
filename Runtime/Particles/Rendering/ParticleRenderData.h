#pragma once

// ParticleRenderData: what one particle renderer's preparation for a camera
// leaves for its drawing: the chunk handles of its geometry and trail writes
// (a handle of an earlier frame, or none, draws nothing), its offsets and
// counts in those chunks, the mesh-particle matrix and chunk table, the
// camera state the geometry was built for (the reuse key) and the layout it
// was written in. Held by the renderer and copied whole into each render
// node. A plain record, written on the main thread by the preparation.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Particles/Rendering/ParticleVertexLayout.h"

class VertexFormat;

struct ParticleRenderData
{
    DynamicGeometryChunk geometryFence;
    int32_t vertexByteOffset = 0;
    int32_t indexByteOffset = 0;
    int32_t particleCount = 0;
    Matrix4x4f meshMatrix;
    MeshChunkTable chunkTable;
    Matrix4x4f cachedWorldToCamera;
    Matrix4x4f cachedWorldToClip;
    int32_t cachedCullingMask = 0;
    VertexFormat* vertexFormat = nullptr;
    VertexChannelsInfo vertexLayout = {};
    uint32_t vertexStride = 0;
    bool flipWinding = false;
    DynamicGeometryChunk trailFence;
    int32_t trailVertexCount = 0;
    int32_t trailVertexByteOffset = 0;
};
