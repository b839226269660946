#include "Runtime/Meshes/MeshRenderingData.h"

#include <cmath>
#include <cstring>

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

bool IsVertexLayoutSuitableForBatch(const VertexChannelsInfo& layout)
{
    for (uint32_t c : {kVertexChannelPosition, kVertexChannelNormal, kVertexChannelTangent})
        if (layout.channels[c].dimension != 0 && layout.channels[c].format != kVertexFormatFloat)
            return false;
    uint32_t texCoordBytes = 0;
    for (uint32_t c = kVertexChannelTexCoord0; c <= kVertexChannelTexCoord3; ++c)
        texCoordBytes += layout.channels[c].dimension * GetVertexFormatSize(layout.channels[c].format);
    return texCoordBytes % 4 == 0;
}

void TransformVerticesForBatch(const Matrix4x4f& matrix, const MeshRenderingData& mesh, uint32_t first, uint32_t count,
                               uint8_t* destination, uint32_t flags)
{
    if (uint64_t(first) + count > mesh.vertexCount)
        return;
    const ChannelInfo& position = mesh.layout.channels[kVertexChannelPosition];
    const ChannelInfo& normal = mesh.layout.channels[kVertexChannelNormal];
    const bool hasNormal = normal.dimension >= 3 && normal.format == kVertexFormatFloat;
    for (uint32_t v = 0; v < count; ++v)
    {
        const uint8_t* in = mesh.vertices.data() + size_t(first + v) * mesh.stride;
        uint8_t* out = destination + size_t(v) * mesh.stride;
        std::memcpy(out, in, mesh.stride);
        if (position.dimension >= 3 && position.format == kVertexFormatFloat)
        {
            float p[3];
            std::memcpy(p, in + position.offset, sizeof(p));
            float t[3];
            TransformFloat3(matrix, p, t, true);
            std::memcpy(out + position.offset, t, sizeof(t));
        }
        if (hasNormal)
        {
            float n[3];
            std::memcpy(n, in + normal.offset, sizeof(n));
            float t[3];
            TransformFloat3(matrix, n, t, false);
            if (flags & kBatchRenormalize)
            {
                const float length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
                if (length > 0.0f)
                    for (float& x : t)
                        x /= length;
            }
            std::memcpy(out + normal.offset, t, sizeof(t));
        }
    }
}
