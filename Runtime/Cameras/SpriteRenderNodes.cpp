/*
 * Turns sprite renderers into render nodes and draws those nodes singly or merged into dynamic
 * batches. AddSpriteNodes walks a run of scene nodes, on a job or on the main thread, and gives
 * each render node references to the sprite's mesh and buffers, its colour and flips, and the draw
 * and cleanup callbacks. DrawSpriteRenderNodesBatched describes the nodes, has PlanSpriteDraws
 * split them into runs, and writes each batched run into the device's dynamic geometry buffer with
 * colour, flip and world matrix baked in. Where a batch fails, its nodes are drawn one at a time.
 * The references taken for a node last until CleanupSpriteRenderNode.
 */
#include "Runtime/Cameras/SpriteRenderNodes.h"

#include <algorithm>
#include <new>

#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Cameras/InstancingProps.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/SpriteRenderData.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// SpriteBatchNode's format and dimension arrays start at this channel, so channel c is stored at c
// - 2 and the range 2 to 6 fills five entries.
constexpr uint32_t kFirstBatchChannel = 2; // colour
constexpr uint32_t kLastBatchChannel = 6;  // texture coordinate 3
} // namespace

// On true, `out` holds references on the mesh and the buffers, which CleanupSpriteRenderNodeData
// must give back. On false nothing is held and `out` is untouched.
bool PrepareSpriteRenderNodeData(const SpriteRenderData& renderData, const ColorRGBAf& color, bool flipX, bool flipY,
                                 SpriteRenderNodeData& out)
{
    SharedMeshData* mesh = renderData.AcquireMeshData();
    // Exactly one submesh is required because the draw code sends the whole index buffer as a
    // single triangle list.
    if (mesh == nullptr || mesh->m_SubMeshes.size() != 1)
    {
        // The acquire already took a reference, so a mesh refused for its submesh count has to
        // give it back here.
        if (mesh != nullptr)
            mesh->Release();
        ORVEX_ERROR("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.");
        return false;
    }
    out.mesh = mesh;
    out.buffers = renderData.AcquireGpuBuffers();
    out.uvTransform = renderData.uvTransform;
    out.color = color;
    out.flipX = flipX ? 1 : 0;
    out.flipY = flipY ? 1 : 0;
    return true;
}

void CleanupSpriteRenderNodeData(SpriteRenderNodeData& data)
{
    ReleaseSpriteMeshBuffers(data.buffers);
    if (data.mesh != nullptr)
        data.mesh->Release();
    // Cleared so that the record no longer claims references it has returned.
    data.buffers = nullptr;
    data.mesh = nullptr;
}

bool SetupSpriteDrawBuffers(const SpriteRenderNodeData& data, uint32_t requestedChannels, MeshDrawBuffers& out)
{
    // Reset first, so the early failures below leave an empty description and not the last
    // caller's buffers.
    out = MeshDrawBuffers();
    if (data.buffers == nullptr || data.buffers->format == nullptr || data.mesh == nullptr)
        return false;
    const VertexData& vertices = data.mesh->m_VertexData;
    const uint32_t vertexCount = vertices.GetVertexCount();
    if (vertexCount == 0)
        return false;
    out.indexBuffer = data.buffers->indexBuffer;
    // Streams without a buffer take no slot: if only streams 0 and 2 have one, they land in slots
    // 0 and 1. Streams beyond the slot limit are dropped.
    for (const VertexStreamSource& stream : data.buffers->vertexBuffers)
        if (stream.buffer != nullptr && out.vertexBufferCount < kMeshVertexBufferSlots)
            out.vertexBuffers[out.vertexBufferCount++] = stream;
    // The call may append streams to the same array, so its answer replaces the count.
    out.vertexBufferCount = AddDefaultVertexStreams(GetGfxDevice(), out.vertexBuffers, out.vertexBufferCount,
                                                    vertexCount, requestedChannels, vertices.GetChannelMask());
    out.declaration = data.buffers->format->GetVertexDeclaration(requestedChannels, nullptr, false);
    // Either an index buffer or one vertex stream is enough for true.
    return out.indexBuffer != nullptr || out.vertexBufferCount != 0;
}

// Packs four bytes with the first channel lowest and alpha on top. Opaque red (1, 0, 0, 1) gives
// 0xFF0000FF, or 0xFFFF0000 with red and blue swapped.
uint32_t SpriteNodeColor32(const ColorRGBAf& color, bool linear, bool swapRedBlue)
{
    float r = color.r, g = color.g, b = color.b;
    // Alpha is left as it is, since it is coverage and not a light intensity.
    if (linear)
    {
        r = GammaToLinearSpace(r);
        g = GammaToLinearSpace(g);
        b = GammaToLinearSpace(b);
    }
    const uint32_t first = NormalizedFloatToByte(swapRedBlue ? b : r);
    const uint32_t third = NormalizedFloatToByte(swapRedBlue ? r : b);
    return first | (uint32_t(NormalizedFloatToByte(g)) << 8) | (third << 16) |
           (uint32_t(NormalizedFloatToByte(color.a)) << 24);
}

uint32_t SpriteNodeColor32(const ColorRGBAf& color)
{
    return SpriteNodeColor32(color, GetActiveColorSpace() == kLinearColorSpace,
                             GetGraphicsCaps().usesSwappedVertexColors);
}

// Counts the requested channels after closing any gap among channels 2 to 6. For channels 0, 2 and
// 5, lowest is 2 and highest 5, so 3 and 4 are added and the answer is 5, not 3. The result feeds
// the vertex-channel limit in MayStartBatch.
uint32_t SpriteBatchChannelCount(uint32_t requestedChannels)
{
    uint32_t mask = requestedChannels;
    // These starting values make the second loop empty when none of channels 2 to 6 is requested:
    // it would run from 7 up to 0.
    uint32_t lowest = kLastBatchChannel + 1, highest = 0;
    for (uint32_t c = kFirstBatchChannel; c <= kLastBatchChannel; ++c)
        if ((requestedChannels & (1u << c)) != 0)
        {
            lowest = std::min(lowest, c);
            highest = c;
        }
    for (uint32_t c = lowest; c <= highest; ++c)
        mask |= 1u << c;
    return uint32_t(__builtin_popcount(mask));
}

SpriteBatchNode DescribeSpriteBatchNode(const SharedMeshData& mesh)
{
    SpriteBatchNode node;
    const VertexData& vertices = mesh.m_VertexData;
    node.vertexCount = vertices.GetVertexCount();
    // The index buffer is stored as bytes and each index takes two, so a quad's 12 bytes are 6
    // indices.
    node.indexCount = mesh.m_IndexBuffer.size() / 2;
    node.channelMask = vertices.GetChannelMask();
    for (uint32_t c = kFirstBatchChannel; c <= kLastBatchChannel; ++c)
    {
        const ChannelInfo& channel = vertices.GetChannels().channels[c];
        node.formats[c - kFirstBatchChannel] = channel.format;
        node.dimensions[c - kFirstBatchChannel] = channel.dimension;
    }
    return node;
}

namespace
{
bool MayStartBatch(const SpriteBatchNode& node, uint32_t channels)
{
    // Limits for the sprite that opens a batch; those that join later are held only to the batch
    // totals. The products are taken in 64 bits so that a large mesh cannot wrap round and pass.
    return node.indexCount != 0 && node.vertexCount <= kSpriteBatchMaxFirstVertices &&
           uint64_t(channels) * node.vertexCount <= kSpriteBatchMaxVertexChannels &&
           uint64_t(node.indexCount) * 2 < kSpriteBatchMaxFirstIndexBytes;
}

bool SameRequestedLayout(const SpriteBatchNode& a, const SpriteBatchNode& b, uint32_t requested)
{
    // Only requested channels count. A mesh with an extra channel the shader does not read can
    // still join, but one that lacks a requested channel the other has cannot.
    if ((a.channelMask & requested) != (b.channelMask & requested))
        return false;
    for (uint32_t c = kFirstBatchChannel; c <= kLastBatchChannel; ++c)
    {
        if ((requested & (1u << c)) == 0)
            continue;
        const uint32_t i = c - kFirstBatchChannel;
        if (a.formats[i] != b.formats[i] || a.dimensions[i] != b.dimensions[i])
            return false;
    }
    return true;
}
} // namespace

// The runs cover the nodes from 0 to count - 1 in order, without gaps or overlaps, so batching
// does not change the order in which sprites blend. Each run grows until a node does not fit. If
// no limit is hit, layouts X, X, Y, Y, Y give {0, 2} and {2, 3}.
std::vector<SpriteDrawRun> PlanSpriteDraws(const SpriteBatchNode* nodes, uint32_t count, uint32_t requestedChannels,
                                           bool allowBatching)
{
    std::vector<SpriteDrawRun> runs;
    const uint32_t channels = SpriteBatchChannelCount(requestedChannels);
    uint32_t at = 0;
    while (at < count)
    {
        const SpriteBatchNode& first = nodes[at];
        if (!allowBatching || !MayStartBatch(first, channels))
        {
            // A run of one, marked for the single-draw path. The search then starts afresh at the
            // next node.
            runs.push_back({at, 1, false});
            ++at;
            continue;
        }
        // Summed in 64 bits so the limit tests below cannot be fooled by overflow.
        uint64_t vertices = first.vertexCount, indices = first.indexCount;
        // Starting one past the first node means a run is never empty, so the outer loop ends. A
        // sprite with no partner still forms a batched run of one.
        uint32_t end = at + 1;
        for (; end < count; ++end)
        {
            const SpriteBatchNode& next = nodes[end];
            // Compared with the first node and not the previous one, because the batch is written
            // in the first mesh's layout.
            if (vertices + next.vertexCount > kSpriteBatchMaxVertices ||
                indices + next.indexCount > kSpriteBatchMaxIndices ||
                !SameRequestedLayout(first, next, requestedChannels))
                break;
            vertices += next.vertexCount;
            indices += next.indexCount;
        }
        runs.push_back({at, end - at, true});
        at = end;
    }
    return runs;
}

namespace
{
const SpriteRenderNodeData* NodeDataOf(const RenderNode& node)
{
    // The cast is unchecked, so this is only for nodes filled by AddSpriteNodes. It gives null
    // once the node has been cleaned up.
    return static_cast<const SpriteRenderNodeData*>(node.nodeData);
}

void GetSpriteSources(const VertexData& vertices, DynamicGeometrySource sources[kVertexChannelCount])
{
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
    {
        // An absent channel keeps this default source, so nothing from a previous mesh can remain
        // in the array.
        sources[c] = DynamicGeometrySource();
        const ChannelInfo& channel = vertices.GetChannel(c);
        if (channel.dimension == 0 || vertices.GetDataPtr() == nullptr)
            continue;
        const StreamInfo& stream = vertices.GetStream(channel.stream);
        // Vertex i of the channel lies at stream offset + channel offset + i * stride. With
        // offsets 0 and 12 and a stride of 20, vertex 3 is at byte 72.
        sources[c] = {vertices.GetDataPtr() + stream.offset + channel.offset, stream.stride, channel.format,
                      channel.dimension};
    }
}

// Channels the draw fills: those the shader asks for that the device has and
// the mesh lacks, and the colour always (the renderer colour is baked in).
uint32_t FilledChannels(uint32_t requested, uint32_t meshChannels)
{
    // Example: the shader asks for position, normal and colour and the mesh has position and
    // colour. On a device that supports normals, normal is filled because it is missing, and
    // colour although the mesh has it.
    return (GetGraphicsCaps().vertexDeclarationChannels & ~meshChannels & requested) | (1u << kVertexChannelColor);
}

// Only normal, colour and tangent have a fill flag. Any other missing channel in the mask is
// ignored here.
uint32_t FillFlagsOf(uint32_t filled, uint32_t base)
{
    uint32_t flags = base;
    if ((filled & (1u << kVertexChannelNormal)) != 0)
        flags |= kGeometryFillNormal;
    if ((filled & (1u << kVertexChannelColor)) != 0)
        flags |= kGeometryFillColor;
    if ((filled & (1u << kVertexChannelTangent)) != 0)
        flags |= kGeometryFillTangent;
    return flags;
}

// Kept apart from the chunk's flags and added per mesh in WriteSpriteMesh, since sprites in one
// batch may be flipped differently.
uint32_t FlipFlagsOf(const SpriteRenderNodeData& data)
{
    return (data.flipX != 0 ? kGeometryFillFlipX : 0u) | (data.flipY != 0 ? kGeometryFillFlipY : 0u);
}

const uint16_t* IndicesOf(const SharedMeshData& mesh)
{
    return reinterpret_cast<const uint16_t*>(mesh.m_IndexBuffer.data());
}

// Copies one mesh into the chunk at vertex `firstVertex`; the index write
// address after it.
uint16_t* WriteSpriteMesh(const SpriteRenderNodeData& data, const VertexChannelsInfo& layout, uint32_t stride,
                          uint32_t flags, const Matrix4x4f* matrix, uint8_t* vertexOut, uint32_t firstVertex,
                          uint16_t* indexOut)
{
    const VertexData& vertices = data.mesh->m_VertexData;
    DynamicGeometrySource sources[kVertexChannelCount];
    GetSpriteSources(vertices, sources);
    // With a null matrix the positions stay in the sprite's own space and the draw must set the
    // world matrix. A batch passes the node's matrix, so sprites with different transforms can
    // share one draw.
    FillDynamicGeometryVertices(vertexOut + size_t(firstVertex) * stride, layout, stride, sources,
                                vertices.GetVertexCount(), vertices.GetChannelMask(), flags | FlipFlagsOf(data),
                                SpriteNodeColor32(data.color), matrix);
    // Indices are moved up by firstVertex: a quad's 0, 1, 2 written at vertex 4 become 4, 5, 6.
    return CopyDynamicGeometryIndices(IndicesOf(*data.mesh), uint32_t(data.mesh->m_IndexBuffer.size() / 2), firstVertex,
                                      indexOut);
}

// A chunk of the device's dynamic geometry buffer laid out for a mesh's
// channels plus the filled ones.
struct SpriteChunk
{
    VertexChannelsInfo layout;
    uint32_t stride = 0;
    uint32_t flags = 0;
    DynamicGeometryBuffer* buffer = nullptr;
    DynamicGeometryChunk chunk;

    // Works out the layout from one mesh, then asks for room for the given counts. On false the
    // caller must neither write to the chunk nor draw it.
    bool Open(const VertexData& vertices, uint32_t meshChannels, uint32_t baseFlags, uint32_t requestedChannels,
              uint32_t vertexCount, uint32_t indexCount)
    {
        DynamicGeometrySource sources[kVertexChannelCount];
        GetSpriteSources(vertices, sources);
        flags = FillFlagsOf(FilledChannels(requestedChannels, meshChannels), baseFlags);
        stride = CalculateDynamicGeometryLayout(sources, meshChannels, flags, layout);
        buffer = GetGfxDevice().GetDynamicGeometryBuffer();
        // The order matters: the buffer is tested before it is used, and the chunk is looked at
        // only after GetChunk has filled it.
        return stride != 0 && buffer != nullptr &&
               buffer->GetChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, chunk) && chunk.IsValid();
    }
    void Draw(uint32_t requestedChannels)
    {
        // Uses the declaration of the chunk's layout and not the mesh's own, because the copied
        // vertices follow the former. Call it after ReleaseChunk.
        buffer->DrawChunk(chunk, requestedChannels, layout.GetChannelMask(),
                          GetGfxDevice().GetVertexDeclaration(layout), nullptr, 0);
    }
};

// Whether a mesh's channels read into `layout` as the first mesh's did.
bool MatchesLayout(const VertexData& vertices, const VertexChannelsInfo& layout, uint32_t flags)
{
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& out = layout.channels[c];
        const bool filled = (c == kVertexChannelNormal && (flags & kGeometryFillNormal) != 0) ||
                            (c == kVertexChannelColor && (flags & kGeometryFillColor) != 0) ||
                            (c == kVertexChannelTangent && (flags & kGeometryFillTangent) != 0);
        // A filled channel is written from the flags and not from the mesh, so the mesh's format
        // for it does not matter. Channels absent from the layout are not written.
        if (out.dimension == 0 || filled)
            continue;
        const ChannelInfo& in = vertices.GetChannel(c);
        // A mesh that lacks the channel has dimension 0 and fails here too.
        if (in.format != out.format || in.dimension != out.dimension)
            return false;
    }
    return true;
}

// The run of sprite renderers from job.position. On a job, a renderer whose
// rendering data is not ready, or whose node finds no room or no node
// memory, is deferred to the main thread, which prepares the data itself.
template<bool kThreaded>
void AddSpriteNodes(RenderNodePrepareJob& job)
{
    for (; job.position < job.end; ++job.position)
    {
        const SceneNode& entry = job.GetNode();
        // Returns without advancing, so job.position is left at the first node that is not a
        // sprite. The `continue` paths below do advance.
        if (entry.renderable == nullptr || int32_t(entry.renderable->GetRendererType()) != kSpriteRendererType)
            return;
        if ((entry.flags & SceneNode::kRemovalPending) != 0)
            continue;
        SpriteRenderer& renderer = static_cast<SpriteRenderer&>(*entry.renderable);
        if (renderer.GetMaterialCount() > 1)
        {
            // Told on the main thread, each time the renderer would draw.
            if constexpr (kThreaded)
                RenderNodeQueue::PushNodeIndex(job);
            else
                ORVEX_WARNING("%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to "
                              "reset the SpriteRenderer's material list.",
                              renderer.GetName());
            continue;
        }
        if (renderer.GetCachedSprite() == nullptr)
            continue;
        if constexpr (kThreaded)
        {
            if (!renderer.IsRenderingDataReady())
            {
                RenderNodeQueue::PushNodeIndex(job);
                continue;
            }
        }
        else
            renderer.PrepareRenderingData();
        SpriteRenderData* renderData = renderer.GetRenderDataForDrawing();
        if (renderData == nullptr)
            continue;
        SpriteRenderNodeData data;
        // From here on `data` holds references, so each way out must either clean it up or hand it
        // to a node.
        if (!PrepareSpriteRenderNodeData(*renderData, renderer.GetColor(), renderer.GetFlipX(), renderer.GetFlipY(),
                                         data))
            continue;
        // Without a material there is nothing to draw here; on a job a
        // material that is not ready goes to the main thread too.
        void* memory = renderer.GetMaterialCount() > 0 ? job.AllocateNodeData(sizeof(SpriteRenderNodeData)) : nullptr;
        // Asked for only once there is memory, so a failed allocation uses up no slot.
        RenderNode* slot = memory != nullptr ? job.AddNodeSlot() : nullptr;
        RenderNodeSource source;
        source.renderable = &renderer;
        // The slot's place in the job's node array. The -1 is not used, since the test below stops
        // at a null slot before the source is passed on.
        source.nodeIndex = slot != nullptr ? int32_t(slot - job.nodes) : -1;
        source.pagedBuffer = &job.buffer;
        source.mayLoad = !kThreaded;
        if (slot == nullptr || PrepareRenderNodeForRenderer(*job.queue, source) < 0)
        {
            // The slot (holding nothing now) goes to the next node.
            if (slot != nullptr)
                --job.nextNode;
            // Gives back the references just taken. A deferred renderer takes new ones when the
            // main thread reaches it; on the main thread itself the sprite is simply not drawn.
            CleanupSpriteRenderNodeData(data);
            if constexpr (kThreaded)
                RenderNodeQueue::PushNodeIndex(job);
            continue;
        }
        RenderNode& node = *slot;
        node.DisableProbes();
        // This copy hands the references to the node, so `data` must not be cleaned up after it.
        // CleanupSpriteRenderNode returns them.
        node.nodeData = new (memory) SpriteRenderNodeData(data);
        node.drawKind = kSpriteNodeDrawKind;
        node.draw = &DrawSpriteRenderNode;
        node.batchDraw = &DrawSpriteRenderNodesBatched;
        node.cleanup = &CleanupSpriteRenderNode;
    }
}
} // namespace

void AddSpriteRenderNodes(RenderNodePrepareJob& job)
{
    AddSpriteNodes<false>(job);
}

void CollectSpriteRenderNodes(RenderNodePrepareJob& job)
{
    AddSpriteNodes<true>(job);
}

void RegisterSpriteRendererNodeType()
{
    RegisterRendererType(kSpriteRendererType, &AddSpriteRenderNodes, &CollectSpriteRenderNodes);
}

void CleanupSpriteRenderNode(RenderNode* nodes, int32_t nodeIndex)
{
    RenderNode& node = nodes[nodeIndex];
    if (SpriteRenderNodeData* data = static_cast<SpriteRenderNodeData*>(node.nodeData))
    {
        CleanupSpriteRenderNodeData(*data);
        // The record was built by placement new in the job's node memory, so it is destroyed by
        // hand and its memory is not freed here.
        data->~SpriteRenderNodeData();
    }
    // A null pointer makes a later draw or a second cleanup of this node do nothing.
    node.nodeData = nullptr;
}

// Copies one sprite into a chunk and draws it in its own space, so the caller must set the world
// matrix first, as DrawSpriteRenderNodesBatched does. If there is no mesh or no room, nothing is
// drawn.
void DrawSpriteRenderNode(const RenderNode* nodes, int32_t nodeIndex, uint32_t requestedChannels, int32_t /*subMesh*/)
{
    const RenderNode& node = nodes[nodeIndex];
    const SpriteRenderNodeData* data = NodeDataOf(node);
    if (data == nullptr || data->mesh == nullptr)
        return;
    const VertexData& vertices = data->mesh->m_VertexData;
    const uint32_t vertexCount = vertices.GetVertexCount();
    const uint32_t indexCount = uint32_t(data->mesh->m_IndexBuffer.size() / 2);
    SpriteChunk out;
    if (!out.Open(vertices, vertices.GetChannelMask(), kGeometryFillNegativeSign, requestedChannels, vertexCount,
                  indexCount))
        return;
    WriteSpriteMesh(*data, out.layout, out.stride, out.flags, nullptr, out.chunk.vertices, 0, out.chunk.indices);
    // The chunk is released with the counts written before it is drawn, so no vertex or index may
    // be written after this.
    out.buffer->ReleaseChunk(out.chunk, vertexCount, indexCount);
    ApplyRenderNodeProperties(node.sceneRecord.propertyBlock);
    out.Draw(requestedChannels);
}

// Writes a run of sprites into one chunk and draws it with one call. False means nothing was drawn
// and the caller may draw the nodes singly; after true it must not, or the sprites would appear
// twice.
bool DrawSpriteBatch(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count, uint32_t totalVertices,
                     uint32_t totalIndices, uint32_t requestedChannels, uint32_t meshChannels)
{
    // 16-bit indices address at most kSpriteBatchMaxVertices vertices.
    if (count <= 0 || totalVertices == 0 || totalIndices == 0 || totalVertices > kSpriteBatchMaxVertices)
        return false;
    const SpriteRenderNodeData* first = NodeDataOf(nodes[run[0].nodeIndex]);
    if (first == nullptr || first->mesh == nullptr)
        return false;
    SpriteChunk out;
    // The first mesh sets the layout for the whole batch, and the others are checked against it
    // before they are written.
    if (!out.Open(first->mesh->m_VertexData, meshChannels, 0, requestedChannels, totalVertices, totalIndices))
        return false;
    const VertexChannelsInfo& layout = out.layout;
    const uint32_t stride = out.stride, flags = out.flags;
    DynamicGeometryChunk& chunk = out.chunk;
    uint32_t vertices = 0;
    uint16_t* indexWrite = chunk.indices;
    uint16_t* const indexEnd = chunk.indices + totalIndices;
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = nodes[run[i].nodeIndex];
        const SpriteRenderNodeData* data = NodeDataOf(node);
        if (data == nullptr || data->mesh == nullptr)
            continue;
        const uint32_t meshVertices = data->mesh->m_VertexData.GetVertexCount();
        const uint32_t meshIndices = uint32_t(data->mesh->m_IndexBuffer.size() / 2);
        // The totals come from the plan; a mesh past them is left out.
        if (uint64_t(vertices) + meshVertices > totalVertices || meshIndices > size_t(indexEnd - indexWrite) ||
            !MatchesLayout(data->mesh->m_VertexData, layout, flags))
            continue;
        indexWrite = WriteSpriteMesh(*data, layout, stride, flags, &node.sceneRecord.worldMatrix, chunk.vertices,
                                     vertices, indexWrite);
        // The running total is the next mesh's first vertex: three quads start at 0, 4 and 8. A
        // skipped mesh does not move it, so the chunk has no holes.
        vertices += meshVertices;
    }
    // The counts written, which are below the planned totals when a mesh was left out.
    out.buffer->ReleaseChunk(chunk, vertices, uint32_t(indexWrite - chunk.indices));
    GfxDevice& device = GetGfxDevice();
    // The vertices already went through their nodes' matrices, so no single node's matrix may be
    // applied again here.
    device.SetWorldMatrixAndType(Matrix4x4f(), 0);
    out.Draw(requestedChannels);
    device.AddBatchingStats();
    return true;
}

void DrawSpriteRenderNodesBatched(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count,
                                  CustomRenderNodeBatcher custom, uint32_t requestedChannels,
                                  const InstancingProps* instancing)
{
    // A custom batcher takes over the whole run, ahead of instancing and of the property setup
    // below.
    if (custom != nullptr)
    {
        custom(nodes, run, count, requestedChannels);
        return;
    }
    if (count <= 0)
        return;
    if (instancing != nullptr)
    {
        instancing->DrawSpriteNodeBatch(GetGfxDevice(), nodes, run, count, requestedChannels);
        return;
    }
    const RenderNode& first = nodes[run[0].nodeIndex];
    // One batch has one set of properties, so the first node's are applied for the run.
    ApplyRenderNodeProperties(first.sceneRecord.propertyBlock);
    ShaderPropertySheet baked(kMemTempAlloc);
    // Colour and flip are already in the vertices, so the shader gets neutral values: white and a
    // scale of 1 on both axes. Otherwise a tint of 0.5 would be applied twice and give 0.25.
    // Applied after the node's own properties so that these values win.
    baked.SetVector(GetPropertyNameId("_RendererColor"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    baked.SetVector(GetPropertyNameId("_Flip"), Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    ApplyRenderNodeProperties(&baked);

    // One entry per node, even for a node without a mesh, so an index in the plan also fits `run`.
    std::vector<SpriteBatchNode> described(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        if (const SpriteRenderNodeData* data = NodeDataOf(nodes[run[i].nodeIndex]); data != nullptr && data->mesh)
            described[size_t(i)] = DescribeSpriteBatchNode(*data->mesh);
    // Read from the first node only and then applied to the whole run.
    const bool allowBatching = (first.nodeFlags & kRenderNodeNoDynamicBatching) == 0;
    GfxDevice& device = GetGfxDevice();
    for (const SpriteDrawRun& draw :
         PlanSpriteDraws(described.data(), uint32_t(count), requestedChannels, allowBatching))
    {
        if (draw.batched)
        {
            uint32_t vertices = 0, indices = 0;
            // The same counts the plan added up, so they stay within the batch limits and fit in
            // 32 bits.
            for (uint32_t i = draw.first; i < draw.first + draw.count; ++i)
                vertices += described[i].vertexCount, indices += described[i].indexCount;
            // The mesh channels are cut down to the requested ones, so the chunk carries no data
            // the shader does not read. PlanSpriteDraws has checked that the nodes of this run
            // agree on them.
            if (DrawSpriteBatch(nodes, run + draw.first, int32_t(draw.count), vertices, indices, requestedChannels,
                                described[draw.first].channelMask & requestedChannels))
                continue;
        }
        // Reached by runs that were not planned as a batch and by batches that found no room, so
        // lack of dynamic buffer space costs draw calls before it costs sprites.
        for (uint32_t i = draw.first; i < draw.first + draw.count; ++i)
        {
            const RenderNode& node = nodes[run[i].nodeIndex];
            // Set for each node because a single draw leaves its vertices in the sprite's own
            // space. This also replaces the matrix a previous batch left on the device.
            device.SetWorldMatrixAndType(node.sceneRecord.worldMatrix, node.sceneRecord.transformType);
            if (node.draw != nullptr)
                node.draw(nodes, run[i].nodeIndex, requestedChannels, run[i].subMesh);
        }
    }
}
