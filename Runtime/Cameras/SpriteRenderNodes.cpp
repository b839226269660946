#include "Runtime/Cameras/SpriteRenderNodes.h"

#include <algorithm>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/SpriteRenderData.h"

namespace
{
constexpr uint32_t kFirstBatchChannel = 2; // colour
constexpr uint32_t kLastBatchChannel = 6;  // texture coordinate 3

uint8_t NormalizedFloatToByte(float value)
{
    // Written so that NaN becomes 0.
    const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    return uint8_t(clamped * 255.0f + 0.5f);
}
} // namespace

bool PrepareSpriteRenderNodeData(const SpriteRenderData& renderData, const ColorRGBAf& color, bool flipX, bool flipY,
                                 SpriteRenderNodeData& out)
{
    SharedMeshData* mesh = renderData.AcquireMeshData();
    if (mesh == nullptr || mesh->m_SubMeshes.size() != 1)
    {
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
    data.buffers = nullptr;
    data.mesh = nullptr;
}

bool SetupSpriteDrawBuffers(const SpriteRenderNodeData& data, uint32_t requestedChannels, MeshDrawBuffers& out)
{
    out = MeshDrawBuffers();
    if (data.buffers == nullptr || data.buffers->format == nullptr || data.mesh == nullptr)
        return false;
    const VertexData& vertices = data.mesh->m_VertexData;
    const uint32_t vertexCount = vertices.GetVertexCount();
    if (vertexCount == 0)
        return false;
    out.indexBuffer = data.buffers->indexBuffer;
    for (const VertexStreamSource& stream : data.buffers->vertexBuffers)
        if (stream.buffer != nullptr && out.vertexBufferCount < kMeshVertexBufferSlots)
            out.vertexBuffers[out.vertexBufferCount++] = stream;
    out.vertexBufferCount = AddDefaultVertexStreams(GetGfxDevice(), out.vertexBuffers, out.vertexBufferCount,
                                                    vertexCount, requestedChannels, vertices.GetChannelMask());
    out.declaration = data.buffers->format->GetVertexDeclaration(requestedChannels, nullptr, false);
    return out.indexBuffer != nullptr || out.vertexBufferCount != 0;
}

uint32_t SpriteNodeColor32(const ColorRGBAf& color, bool linear, bool swapRedBlue)
{
    float r = color.r, g = color.g, b = color.b;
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

uint32_t SpriteBatchChannelCount(uint32_t requestedChannels)
{
    uint32_t mask = requestedChannels;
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
    return node.indexCount != 0 && node.vertexCount <= kSpriteBatchMaxFirstVertices &&
           uint64_t(channels) * node.vertexCount <= kSpriteBatchMaxVertexChannels &&
           uint64_t(node.indexCount) * 2 < kSpriteBatchMaxFirstIndexBytes;
}

bool SameRequestedLayout(const SpriteBatchNode& a, const SpriteBatchNode& b, uint32_t requested)
{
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
            runs.push_back({at, 1, false});
            ++at;
            continue;
        }
        uint64_t vertices = first.vertexCount, indices = first.indexCount;
        uint32_t end = at + 1;
        for (; end < count; ++end)
        {
            const SpriteBatchNode& next = nodes[end];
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
