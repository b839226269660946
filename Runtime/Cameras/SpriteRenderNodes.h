#pragma once

// What a sprite render node carries and how runs of them batch: the node's
// data (its own references on the sprite mesh and its device buffers, so a
// node in flight keeps drawing what it took while the sprite changes), the
// renderer colour as the 32-bit vertex colour the draws bake in, and the
// partition of a run of nodes into dynamic batches and single draws.
//
// Batching limits: a batch starts only at a node with indices, at most 300
// vertices, at most 900 vertex-channel products (vertices × the requested
// channels, gaps between the lowest and highest of colour and the four
// texture coordinates filled) and fewer than 64000 index bytes; following
// nodes join while the batch stays at or below 65535 vertices and 32000
// indices and their meshes match the first one's requested channels (the
// channel set, and each of channels 2-6 in format and dimension). Nodes
// outside batches draw alone.
//
// Nodes (renderer type 3, custom-drawn kind, no probes): the adders walk a
// queue context's run of sprite renderers; the main-thread one prepares each
// renderer's data, the threaded one takes only renderers whose data are ready
// and defers the rest. A renderer with more than one material is not drawn
// and the main thread warns each time it would be. A
// node's data live in the queue's frame memory. Draws copy the sprite's CPU
// mesh into a chunk of the device's dynamic geometry buffer: a single draw
// in the node's space with its colour and flips baked in; a batch in world
// space, each mesh with its own colour and flips, after the node's values
// and "_RendererColor" (1, 1, 1, 1) and "_Flip" (1, 1, 0, 0) are applied (so
// the shader adds nothing to what the vertices carry).
//
// Threading: node data are made on the thread that adds the node and
// dropped at the end of the frame; the reference counts change atomically.
// Draws run on the device's owner.

#include <cstdint>
#include <vector>

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector4.h"

class MeshBuffers;
struct RenderNode;
struct RenderNodeBatchEntry;
struct RenderNodePrepareJob;
class SharedMeshData;
class SpriteRenderData;
struct MeshDrawBuffers;

inline constexpr uint32_t kSpriteBatchMaxFirstVertices = 300;
inline constexpr uint32_t kSpriteBatchMaxVertexChannels = 900;
inline constexpr uint32_t kSpriteBatchMaxFirstIndexBytes = 64000;
inline constexpr uint32_t kSpriteBatchMaxVertices = 65535;
inline constexpr uint32_t kSpriteBatchMaxIndices = 32000;
inline constexpr int32_t kSpriteRendererType = 3;
inline constexpr int32_t kSpriteNodeDrawKind = kRenderNodeKindCustom;

struct SpriteRenderNodeData
{
    MeshBuffers* buffers = nullptr;
    SharedMeshData* mesh = nullptr;
    Vector4f uvTransform;
    ColorRGBAf color;
    uint8_t flipX = 0;
    uint8_t flipY = 0;
};

// Takes one reference on the render data's mesh and one on its buffers
// record. A mesh without exactly one submesh is refused: nothing is held and
// "Incomplete mesh data in Sprite. Please reimport or recreate the Sprite."
// is logged.
bool PrepareSpriteRenderNodeData(const SpriteRenderData& renderData, const ColorRGBAf& color, bool flipX, bool flipY,
                                 SpriteRenderNodeData& out);
// Drops the node's two references (the last holder frees a record).
void CleanupSpriteRenderNodeData(SpriteRenderNodeData& data);

// The node's static device buffers for a direct draw: the index buffer, the
// vertex streams that have a buffer, a shared default stream for each channel
// the shader needs that the device has and the mesh lacks, and the vertex
// declaration of the requested channels. False, with `out` cleared, when the
// buffers have no vertex format or the mesh no vertices; else true when there
// is an index buffer or a stream.
bool SetupSpriteDrawBuffers(const SpriteRenderNodeData& data, uint32_t requestedChannels, MeshDrawBuffers& out);

// Each channel clamped to [0, 1], × 255 + 0.5, truncated; red, green, blue
// and alpha in memory order, or blue, green, red, alpha with `swapRedBlue`.
// `linear` first takes red, green and blue from gamma to linear space.
uint32_t SpriteNodeColor32(const ColorRGBAf& color, bool linear, bool swapRedBlue);
// The same for the active colour space and the device's colour order.
uint32_t SpriteNodeColor32(const ColorRGBAf& color);

// The channel count the batching limit multiplies by.
uint32_t SpriteBatchChannelCount(uint32_t requestedChannels);

// What the batching reads of one node's mesh.
struct SpriteBatchNode
{
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t channelMask = 0;
    // Format and dimension of channels 2-6 (colour, texture coordinates 0-3).
    uint8_t formats[5] = {};
    uint8_t dimensions[5] = {};
};

// Reads a node's mesh for the batching.
SpriteBatchNode DescribeSpriteBatchNode(const SharedMeshData& mesh);

struct SpriteDrawRun
{
    uint32_t first = 0;
    uint32_t count = 0;
    // A dynamic batch (count >= 1), else one single draw (count 1).
    bool batched = false;
};

// The run's draws in order; `allowBatching` false draws every node alone.
std::vector<SpriteDrawRun> PlanSpriteDraws(const SpriteBatchNode* nodes, uint32_t count, uint32_t requestedChannels,
                                           bool allowBatching);

// The renderer-type node callbacks (RenderNodeQueue.h) of sprite renderers:
// the main-thread adder and the job-side collector.
void AddSpriteRenderNodes(RenderNodePrepareJob& job);
void CollectSpriteRenderNodes(RenderNodePrepareJob& job);
// Installs both for renderer type 3.
void RegisterSpriteRendererNodeType();

// One node through the dynamic geometry buffer (nothing when no chunk is
// granted); the caller has set the node's world matrix.
void DrawSpriteRenderNode(const RenderNode* nodes, int32_t nodeIndex, uint32_t requestedChannels, int32_t subMesh);
// A run of nodes sharing material and pass: drawn by the run's own batcher
// when it carries one; instanced when the pass's `instancing` is given; else
// batches where the plan allows, the rest one by one with their world
// matrices.
void DrawSpriteRenderNodesBatched(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count,
                                  CustomRenderNodeBatcher custom, uint32_t requestedChannels,
                                  const InstancingProps* instancing = nullptr);
// One dynamic batch of `count` nodes (their vertex and index totals given)
// whose meshes share the first one's layout `meshChannels`; false, drawing
// nothing, for an empty run, more than 65535 vertices or when no chunk is
// granted.
bool DrawSpriteBatch(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count, uint32_t totalVertices,
                     uint32_t totalIndices, uint32_t requestedChannels, uint32_t meshChannels);
// Drops the node's references.
void CleanupSpriteRenderNode(RenderNode* nodes, int32_t nodeIndex);
