/*
 * Turns particle renderers into custom-drawn render nodes and issues their draw calls from
 * geometry that the preparation scheduled earlier. AddParticleRenderNode and the two registered
 * node preparations end in FillParticleNode, which copies the renderer's render data into the node
 * and picks the billboard or mesh callbacks. A draw callback hands the whole run to a custom
 * batcher if it is given one; otherwise it draws the trails first and then the particles. The
 * draws take offsets, counts and chunk handles from the copy, so the preparation has to run before
 * the nodes are made.
 */
#include "Runtime/Particles/Rendering/ParticleRenderNodes.h"

#include <algorithm>
#include <new>

#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"

namespace
{
// Transform type of a mirrored mesh-particle matrix.
constexpr uint32_t kTransformMirrored = 4;
// Compared with the subMesh of each batch entry: the trail pass takes the entries equal to it and
// the particle passes skip them, so no entry is drawn by both.
constexpr int32_t kTrailSubset = 1;

// The cast is unchecked: it holds for nodes filled by FillParticleNode, which sets the payload and
// these draw callbacks together.
const ParticleRenderNodeData& PayloadOf(const RenderNode& node)
{
    return *static_cast<const ParticleRenderNodeData*>(node.nodeData);
}

// Buffers, id and stamp must all agree, since ranges are merged into one draw call on the strength
// of this test.
bool SameChunk(const DynamicGeometryChunk& a, const DynamicGeometryChunk& b)
{
    return a.vertices == b.vertices && a.indices == b.indices && a.id == b.id && a.stamp == b.stamp;
}

// The handle's own check comes first, so the buffer is asked about it only when it was set at all;
// a missing buffer counts as not drawable.
bool IsDrawable(const DynamicGeometryChunk& chunk)
{
    const DynamicGeometryBuffer* buffer = GetGfxDevice().GetDynamicGeometryBuffer();
    return chunk.IsValid() && buffer != nullptr && buffer->ValidateHandle(chunk);
}

// The trails of every pair of the batch in one strip draw; the pairs'
// trail chunk is the first one found.
void DrawParticleTrails(const RenderNode* nodes, const RenderNodeBatchEntry* pairs, int32_t count, uint32_t channels)
{
    GfxDevice& device = GetGfxDevice();
    // One matrix serves the whole batch, which is what lets the trail ranges of several nodes
    // share a single DrawChunk call.
    device.SetWorldMatrixAndType(Matrix4x4f(), 0);
    DynamicGeometryChunk fence;
    dynamic_array<DrawBufferRange> ranges(kMemTempAlloc);
    for (int32_t i = 0; i < count; ++i)
    {
        if (pairs[i].subMesh != kTrailSubset)
            continue;
        const RenderNode& node = nodes[pairs[i].nodeIndex];
        const ParticleRenderData& data = PayloadOf(node).renderData;
        // The preparation resets the trail count to 0 for a renderer it rebuilds without ribbons,
        // so an old trail handle left in the data is not used here.
        if (data.particleCount == 0 || data.trailVertexCount == 0)
            continue;
        if (!fence.IsValid())
            fence = data.trailFence;
        ApplyRenderNodeProperties(node.sceneRecord.propertyBlock);
        DrawBufferRange range;
        range.topology = kPrimitiveTriangleStrip;
        // The offset was summed from whole 24-byte vertices, so the division is exact: a renderer
        // placed after 100 trail vertices has offset 2400 and starts at vertex 100.
        range.firstVertex = uint32_t(data.trailVertexByteOffset) / 24u;
        range.vertexCount = uint32_t(data.trailVertexCount);
        ranges.push_back(range);
    }
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (ranges.empty() || buffer == nullptr || !IsDrawable(fence))
        return;
    // The trail format is fixed here instead of being carried by the node. Three position floats,
    // four colour bytes and two texture floats make 12 + 4 + 8 = 24 bytes, which must stay equal
    // to the stride the preparation gives its trail requests.
    ChannelFormat formats[kVertexChannelCount] = {};
    formats[kVertexChannelPosition] = ChannelFormat{kVertexFormatFloat, 3};
    formats[kVertexChannelColor] = ChannelFormat{kVertexFormatColor, 4};
    formats[kVertexChannelTexCoord0] = ChannelFormat{kVertexFormatFloat, 2};
    VertexChannelsInfo layout = {};
    const uint32_t mask =
        (1u << kVertexChannelPosition) | (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);
    VertexData::CalculateStreamLayout(mask, formats, layout.channels);
    VertexFormat* format = GetMeshVertexFormatManager().GetVertexFormat(layout);
    buffer->DrawChunk(fence, channels, mask, format->GetVertexDeclaration(channels, nullptr, false), ranges.data(),
                      int32_t(ranges.size()));
}

// The payload (a copy of the render data and the drawn mode) and the
// node's callbacks.
void FillParticleNode(RenderNode& node, void* memory, const ParticleSystemRenderer& renderer)
{
    ParticleRenderNodeData* payload = new (memory) ParticleRenderNodeData();
    // Copied by value, so a later preparation for another camera can overwrite the renderer's own
    // record without moving the offsets of nodes already queued.
    payload->renderData = renderer.GetRenderData();
    payload->renderMode = renderer.GetData().GetDrawnRenderMode();
    node.nodeData = payload;
    node.drawKind = kRenderNodeKindCustom;
    node.staticBatchKey = int32_t(renderer.GetData().streamHash);
    const bool mesh = payload->renderMode == kParticleRenderModeMesh;
    node.draw = mesh ? &DrawMeshParticlesSingle : &DrawBillboardParticlesSingle;
    node.batchDraw = mesh ? &DrawMeshParticles : &DrawBillboardParticles;
    // With no cleanup callback nothing set up here runs the payload's destructor, so the payload
    // must not come to own anything that needs releasing.
    node.cleanup = nullptr;
}

// A run with its own batcher is drawn by it (false: nothing more to draw);
// otherwise its trails first.
bool DrawTrailsOfBatch(const RenderNode* nodes, const RenderNodeBatchEntry* pairs, int32_t count,
                       CustomRenderNodeBatcher custom, uint32_t channels)
{
    // The custom batcher receives the full run, trail entries included, which is why the caller
    // must stop after it.
    if (custom != nullptr)
    {
        custom(nodes, pairs, count, channels);
        return false;
    }
    DrawParticleTrails(nodes, pairs, count, channels);
    return true;
}

// The threaded variant may not load, so a renderer it cannot finish has its index pushed for the
// main thread to try again. The other variant drops such a renderer, except when no node slot was
// left, which pushes the index in both.
template<bool kThreaded>
void AddParticleNodes(RenderNodePrepareJob& job)
{
    for (; job.position < job.end; ++job.position)
    {
        const SceneNode& entry = job.GetNode();
        // Returning here skips the loop's increment, so job.position stays on the first entry of
        // another type. The continue statements below do advance it.
        if (entry.renderable == nullptr ||
            int32_t(entry.renderable->GetRendererType()) != int32_t(kRendererTypeParticleSystem))
            return;
        if ((entry.flags & SceneNode::kRemovalPending) != 0)
            continue;
        // The downcast relies on the renderer type test above.
        ParticleSystemRenderer& renderer =
            *static_cast<ParticleSystemRenderer*>(static_cast<Renderer*>(entry.renderable));
        if (renderer.GetMaterialCount() <= 0)
        {
            // Told on the main thread, which makes no node either.
            if constexpr (kThreaded)
                RenderNodeQueue::PushNodeIndex(job);
            continue;
        }
        RenderNode* slot = job.AddNodeSlot();
        if (slot == nullptr)
        {
            RenderNodeQueue::PushNodeIndex(job);
            continue;
        }
        void* memory = job.AllocateNodeData(sizeof(ParticleRenderNodeData));
        RenderNodeSource source;
        source.renderable = &renderer;
        // The set-up addresses nodes by index, so the slot pointer is turned into its position in
        // the job's node array.
        source.nodeIndex = int32_t(slot - job.nodes);
        source.pagedBuffer = &job.buffer;
        source.mayLoad = !kThreaded;
        // Memory is tested first, so the set-up does not run for a node that could not hold its
        // payload.
        if (memory == nullptr || PrepareRenderNodeForRenderer(*job.queue, source) < 0)
        {
            // Gives back the slot just taken; without this the job would keep a node with no
            // payload and no callbacks.
            --job.nextNode;
            if constexpr (kThreaded)
                RenderNodeQueue::PushNodeIndex(job);
            continue;
        }
        FillParticleNode(*slot, memory, renderer);
    }
}

void AddParticleRenderNodes(RenderNodePrepareJob& job)
{
    AddParticleNodes<false>(job);
}

void CollectParticleRenderNodes(RenderNodePrepareJob& job)
{
    AddParticleNodes<true>(job);
}
} // namespace

// Adds an empty node first and lets the common set-up fill it in place, so a failure has to undo
// the addition.
int32_t AddParticleRenderNode(RenderNodeQueue& queue, ParticleSystemRenderer& renderer, float userWord,
                              int32_t nodeIndex, bool mayLoad, PagedBumpBuffer* pagedBuffer, float sortingFudge)
{
    if (renderer.GetMaterialCount() <= 0)
        return -1;
    RenderNodeSource source;
    source.renderable = &renderer;
    source.userWord = userWord;
    source.nodeIndex = queue.AddNode(RenderNode(), nodeIndex);
    source.mayLoad = mayLoad;
    source.pagedBuffer = pagedBuffer;
    const int32_t index = PrepareRenderNodeForRenderer(queue, source);
    if (index < 0)
    {
        // PopNode removes the last node, so it is called only when the failed node is that one;
        // otherwise it would take away a different node.
        if (source.nodeIndex == queue.GetNodeCount() - 1)
            queue.PopNode();
        return -1;
    }
    RenderNode& node = queue.GetNodes()[index];
    // The payload has to live as long as the node, so it comes from the caller's paged buffer or,
    // without one, from the queue itself.
    void* memory = pagedBuffer != nullptr ? pagedBuffer->Allocate(sizeof(ParticleRenderNodeData))
                                          : queue.AllocateNodeData(sizeof(ParticleRenderNodeData));
    FillParticleNode(node, memory, renderer);
    node.sortingFudge = sortingFudge;
    return index;
}

int32_t ParticleSystemRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    return AddParticleRenderNode(queue, *this, request.lodFade, request.nodeIndex, true, nullptr, GetSortingFudge());
}

// Collects index ranges as long as successive nodes share a chunk and sends them in one call,
// flushing when the chunk changes and once more at the end.
void DrawBillboardParticles(const RenderNode* nodes, const RenderNodeBatchEntry* pairs, int32_t count,
                            CustomRenderNodeBatcher custom, uint32_t channels, const InstancingProps*)
{
    if (!DrawTrailsOfBatch(nodes, pairs, count, custom, channels))
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(Matrix4x4f(), 0);
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    DynamicGeometryChunk fence;
    VertexDeclaration* declaration = nullptr;
    dynamic_array<DrawBufferRange> ranges(kMemTempAlloc);
    // One call for the ranges of one chunk: nodes whose geometry another
    // preparation wrote (reused from an earlier camera) start the next call.
    auto flush = [&]()
    {
        // Ranges whose chunk no longer validates are dropped here, and the list is cleared either
        // way so that they cannot leak into the next chunk's call.
        if (!ranges.empty() && buffer != nullptr && IsDrawable(fence))
            buffer->DrawChunk(fence, channels, 0, declaration, ranges.data(), int32_t(ranges.size()));
        ranges.clear();
    };
    for (int32_t i = 0; i < count; ++i)
    {
        if (pairs[i].subMesh == kTrailSubset)
            continue;
        const RenderNode& node = nodes[pairs[i].nodeIndex];
        const ParticleRenderNodeData& payload = PayloadOf(node);
        const ParticleRenderData& data = payload.renderData;
        if (payload.renderMode == kParticleRenderModeNone || data.particleCount <= 0 || data.vertexStride == 0)
            continue;
        if (!fence.IsValid() || !SameChunk(fence, data.geometryFence))
        {
            // The flush must come before fence and declaration are replaced, because the lambda
            // reads both by reference. For the first node the list is empty and nothing is sent.
            flush();
            fence = data.geometryFence;
            declaration = data.vertexFormat != nullptr
                              ? data.vertexFormat->GetVertexDeclaration(channels, nullptr, false)
                              : nullptr;
        }
        ApplyRenderNodeProperties(node.sceneRecord.propertyBlock);
        uint32_t firstVertex = uint32_t(data.vertexByteOffset) / data.vertexStride;
        // Each range reuses the same index bytes and moves the base vertex instead, since 16384
        // quads already use all 65536 values of a 16-bit index. 40000 particles give ranges of
        // 16384, 16384 and 7232 quads, with base vertices 0, 65536 and 131072 past the node's
        // first.
        for (uint32_t done = 0; done < uint32_t(data.particleCount);)
        {
            const uint32_t c = std::min(uint32_t(data.particleCount) - done, kMaxParticleQuadsPerDraw);
            DrawBufferRange range;
            range.topology = kPrimitiveTriangles;
            range.firstIndexByte = uint32_t(data.indexByteOffset);
            range.indexCount = 6u * c;
            range.baseVertex = firstVertex;
            range.firstVertex = firstVertex;
            range.vertexCount = 4u * c;
            ranges.push_back(range);
            firstVertex += 4u * c;
            done += c;
        }
    }
    flush();
}

// Runs the batch path with one entry and no custom batcher, so subset 1 draws just this node's
// trails and other values its particles.
void DrawBillboardParticlesSingle(const RenderNode* nodes, int32_t nodeIndex, uint32_t channels, int32_t subset)
{
    const RenderNodeBatchEntry pair{nodeIndex, subset};
    DrawBillboardParticles(nodes, &pair, 1, nullptr, channels, nullptr);
}

void DrawMeshParticles(const RenderNode* nodes, const RenderNodeBatchEntry* pairs, int32_t count,
                       CustomRenderNodeBatcher custom, uint32_t channels, const InstancingProps*)
{
    if (!DrawTrailsOfBatch(nodes, pairs, count, custom, channels))
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    for (int32_t i = 0; i < count; ++i)
    {
        if (pairs[i].subMesh == kTrailSubset)
            continue;
        const RenderNode& node = nodes[pairs[i].nodeIndex];
        const ParticleRenderData& data = PayloadOf(node).renderData;
        const MeshChunkTable& table = data.chunkTable;
        // A renderer rebuilt without a usable mesh keeps the zero mesh count set by the
        // preparation and is passed over here.
        if (data.particleCount <= 0 || table.meshCount == 0 || data.vertexStride == 0)
            continue;
        // The matrix differs from node to node, so mesh nodes cannot share one call as billboards
        // do.
        device.SetWorldMatrixAndType(data.meshMatrix, data.flipWinding ? kTransformMirrored : 0u);
        ApplyRenderNodeProperties(node.sceneRecord.propertyBlock);
        if (buffer == nullptr || !IsDrawable(data.geometryFence) || data.vertexFormat == nullptr)
            continue;
        VertexDeclaration* declaration = data.vertexFormat->GetVertexDeclaration(channels, nullptr, false);
        const uint32_t first = uint32_t(data.vertexByteOffset) / data.vertexStride;
        for (uint32_t c = 0; c < table.chunkCount; ++c)
        {
            // The table stores running ends, so a chunk starts where the one before it ended: with
            // vertexEnd 60000 and 90000, chunk 1 starts at vertex 60000 and has 30000 vertices.
            const int32_t vertexStart = c == 0 ? 0 : table.vertexEnd[c - 1];
            const int32_t indexStart = c == 0 ? 0 : table.indexEnd[c - 1];
            DrawBufferRange range;
            range.topology = kPrimitiveTriangles;
            range.baseVertex = first + uint32_t(vertexStart);
            range.firstVertex = range.baseVertex;
            range.vertexCount = uint32_t(table.vertexEnd[c] - vertexStart);
            // Indices take 2 bytes each and count from the chunk's own first vertex, which
            // baseVertex adds back. If chunk 0 ends at index 90000, chunk 1 starts 180000 bytes
            // after the node's index offset.
            range.firstIndexByte = uint32_t(data.indexByteOffset) + 2u * uint32_t(indexStart);
            range.indexCount = uint32_t(table.indexEnd[c] - indexStart);
            buffer->DrawChunk(data.geometryFence, channels, 0, declaration, &range, 1);
        }
    }
}

void DrawMeshParticlesSingle(const RenderNode* nodes, int32_t nodeIndex, uint32_t channels, int32_t subset)
{
    const RenderNodeBatchEntry pair{nodeIndex, subset};
    DrawMeshParticles(nodes, &pair, 1, nullptr, channels, nullptr);
}

// The order of the two callbacks matters: the variant that may load comes first, the one for jobs
// second.
void RegisterParticleRenderNodes()
{
    RegisterRendererType(kRendererTypeParticleSystem, &AddParticleRenderNodes, &CollectParticleRenderNodes);
}

void UnregisterParticleRenderNodes()
{
    UnregisterRendererType(kRendererTypeParticleSystem);
}
