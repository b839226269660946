#include "Runtime/Meshes/MeshRenderingData.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

bool MeshRenderingData::PrepareVertexStreams(uint32_t) const
{
    return vertexCount != 0 && stride != 0 && layout.channels[kVertexChannelPosition].dimension != 0 &&
           uint64_t(vertexCount) * stride <= vertices.size();
}

void MeshRenderingData::GetChannelFormats(uint8_t formats[kVertexChannelCount]) const
{
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
        formats[c] = layout.channels[c].dimension != 0 ? layout.channels[c].format : 0xFF;
}

namespace
{
void TransformFloat3(const Matrix4x4f& m, const float in[3], float out[3], bool point)
{
    for (int r = 0; r < 3; ++r)
    {
        float v = point ? m.m_Data[12 + r] : 0.0f;
        for (int c = 0; c < 3; ++c)
            v += m.m_Data[c * 4 + r] * in[c];
        out[r] = v;
    }
}
} // namespace

namespace
{
struct FillChannel
{
    uint32_t flag;
    uint32_t channel;
    uint8_t format;
    uint8_t dimension;
};
constexpr FillChannel kFillChannels[] = {
    {kBatchFillNormal, kVertexChannelNormal, kVertexFormatFloat, 3},
    {kBatchFillColor, kVertexChannelColor, kVertexFormatColor, 4},
    {kBatchFillTexCoord0, kVertexChannelTexCoord0, kVertexFormatFloat, 2},
    {kBatchFillTangent, kVertexChannelTangent, kVertexFormatFloat, 4},
};

void WriteFloats(uint8_t* out, std::initializer_list<float> values)
{
    for (float v : values)
    {
        std::memcpy(out, &v, sizeof(v));
        out += sizeof(v);
    }
}

// Transforms the float direction at `offset` (renormalized on request).
void TransformDirection(const Matrix4x4f& matrix, const uint8_t* in, uint8_t* out, bool renormalize)
{
    float d[3];
    std::memcpy(d, in, sizeof(d));
    float t[3];
    TransformFloat3(matrix, d, t, false);
    if (renormalize)
    {
        const float length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        if (length > 0.0f)
            for (float& x : t)
                x /= length;
    }
    std::memcpy(out, t, sizeof(t));
}
} // namespace

uint32_t GetBatchFillFlags(uint32_t shaderChannels, uint32_t meshChannels)
{
    const uint32_t lacking = shaderChannels & ~meshChannels;
    uint32_t flags = 0;
    for (const FillChannel& fill : kFillChannels)
        if (lacking & (1u << fill.channel))
            flags |= fill.flag;
    return flags;
}

BatchVertexLayout GetBatchVertexLayout(const MeshRenderingData& mesh, uint32_t flags)
{
    BatchVertexLayout result;
    result.layout = mesh.layout;
    result.stride = mesh.stride;
    for (const FillChannel& fill : kFillChannels)
    {
        ChannelInfo& channel = result.layout.channels[fill.channel];
        const uint32_t size = fill.dimension * GetVertexFormatSize(fill.format);
        if ((flags & fill.flag) == 0 || channel.dimension != 0 || result.stride + size > 255)
            continue;
        channel.stream = 0;
        channel.offset = uint8_t(result.stride);
        channel.format = fill.format;
        channel.dimension = fill.dimension;
        result.stride += size;
        result.fillFlags |= fill.flag;
    }
    return result;
}

void TransformVerticesForBatch(const Matrix4x4f& matrix, const MeshRenderingData& mesh, uint32_t first, uint32_t count,
                               uint8_t* destination, uint32_t flags)
{
    if (uint64_t(first) + count > mesh.vertexCount)
        return;
    const BatchVertexLayout target = GetBatchVertexLayout(mesh, flags);
    const VertexChannelsInfo& out = target.layout;
    const ChannelInfo& position = mesh.layout.channels[kVertexChannelPosition];
    const ChannelInfo& normal = mesh.layout.channels[kVertexChannelNormal];
    const ChannelInfo& tangent = mesh.layout.channels[kVertexChannelTangent];
    const bool hasPosition = position.dimension >= 3 && position.format == kVertexFormatFloat;
    const bool hasNormal = normal.dimension >= 3 && normal.format == kVertexFormatFloat;
    const bool hasTangent = tangent.dimension >= 3 && tangent.format == kVertexFormatFloat;
    const bool renormalize = (flags & kBatchRenormalize) != 0;
    for (uint32_t v = 0; v < count; ++v)
    {
        const uint8_t* in = mesh.vertices.data() + size_t(first + v) * mesh.stride;
        uint8_t* vertex = destination + size_t(v) * target.stride;
        std::memcpy(vertex, in, mesh.stride);
        if (hasPosition)
        {
            float p[3];
            std::memcpy(p, in + position.offset, sizeof(p));
            float t[3];
            TransformFloat3(matrix, p, t, true);
            std::memcpy(vertex + position.offset, t, sizeof(t));
        }
        if (hasNormal)
            TransformDirection(matrix, in + normal.offset, vertex + normal.offset, renormalize);
        if (hasTangent)
            TransformDirection(matrix, in + tangent.offset, vertex + tangent.offset, renormalize);
        if (target.fillFlags & kBatchFillNormal)
            WriteFloats(vertex + out.channels[kVertexChannelNormal].offset, {0.0f, 0.0f, -1.0f});
        if (target.fillFlags & kBatchFillColor)
            std::memset(vertex + out.channels[kVertexChannelColor].offset, 0xFF, 4);
        if (target.fillFlags & kBatchFillTexCoord0)
            WriteFloats(vertex + out.channels[kVertexChannelTexCoord0].offset, {0.0f, 0.0f});
        if (target.fillFlags & kBatchFillTangent)
            WriteFloats(vertex + out.channels[kVertexChannelTangent].offset, {1.0f, 0.0f, 0.0f, -1.0f});
    }
}
