#pragma once

// The render nodes of particle renderers and their draws. A node carries a
// copy of its renderer's render data (ParticleRenderData.h) and render mode
// in the queue's memory; it is a custom-drawn node whose batching key is the
// renderer's stream-list hash. Material subset 1 draws the trails, every
// other subset the particles.
//
// Billboard draws go to the device in one call per batch: every node's
// particles in ranges of at most 16384 quads over its chunk's shared quad
// index list. Mesh draws issue one call per chunk of the node's chunk table,
// with the node's mesh-particle matrix (transform type 4 when the winding is
// flipped). Trails of a batch go in one triangle-strip call. A node whose
// chunk is not of this frame draws nothing.
//
// Node adders: ParticleSystemRenderer::AddAsRenderNode (sorting bias
// "m_SortingFudge") and the two batch preparations of renderer type 7 (main
// thread and jobs; their nodes keep a sorting bias of 0). A renderer without
// materials makes no node.
//
// Threading: adders as RenderNodeQueue.h says; draws on the thread that
// renders the camera.

#include <cstdint>

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Particles/Rendering/ParticleRenderData.h"

class ParticleSystemRenderer;
struct PagedBumpBuffer;

// What a particle node holds.
struct ParticleRenderNodeData
{
    ParticleRenderData renderData;
    uint32_t renderMode = 0;
};

// The common node set-up, then the payload and callbacks; the node's index,
// or -1 (no materials, or the set-up failed).
int32_t AddParticleRenderNode(RenderNodeQueue& queue, ParticleSystemRenderer& renderer, float userWord,
                              int32_t nodeIndex, bool mayLoad, PagedBumpBuffer* pagedBuffer, float sortingFudge);

void DrawBillboardParticles(const RenderNode* nodes, const RenderNodeBatchEntry* pairs, int32_t count,
                            CustomRenderNodeBatcher custom, uint32_t channels, const InstancingProps* instancing);
void DrawBillboardParticlesSingle(const RenderNode* nodes, int32_t nodeIndex, uint32_t channels, int32_t subset);
void DrawMeshParticles(const RenderNode* nodes, const RenderNodeBatchEntry* pairs, int32_t count,
                       CustomRenderNodeBatcher custom, uint32_t channels, const InstancingProps* instancing);
void DrawMeshParticlesSingle(const RenderNode* nodes, int32_t nodeIndex, uint32_t channels, int32_t subset);

// The batch preparations of renderer type 7, registered with the class.
void RegisterParticleRenderNodes();
void UnregisterParticleRenderNodes();
