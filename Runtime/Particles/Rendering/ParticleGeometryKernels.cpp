#include "Runtime/Particles/Rendering/ParticleGeometryKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"

namespace
{
void Store(uint8_t* at, const float* values, int32_t count)
{
    std::memcpy(at, values, size_t(count) * sizeof(float));
}

void StoreVector(uint8_t* at, const Vector3f& v)
{
    const float values[3] = {v.x, v.y, v.z};
    Store(at, values, 3);
}

// The texture-coordinate block of one vertex: the set-up's per-particle
// values, then what the kernel writes itself.
void WriteTexCoordBlock(uint8_t* block, const ParticleStreamLayout& layout, const uint8_t* custom, const float uv[2],
                        const Vector3f& centre, float vertexID)
{
    if (layout.texCoordBytes <= 0)
        return;
    if (custom != nullptr)
        std::memcpy(block, custom, size_t(std::min(layout.customBytes, layout.texCoordBytes)));
    else
        std::memset(block, 0, size_t(layout.texCoordBytes));
    if (layout.hasUVs)
        for (uint8_t id = kParticleStreamUV; id <= kParticleStreamUV4; ++id)
            if (layout.idOffset[id] >= 0 && layout.idOffset[id] + 8 <= layout.texCoordBytes)
                Store(block + layout.idOffset[id], uv, 2);
    if (layout.hasCenter && layout.idOffset[kParticleStreamCenter] + 12 <= layout.texCoordBytes)
        StoreVector(block + layout.idOffset[kParticleStreamCenter], centre);
    if (layout.hasVertexID && layout.idOffset[kParticleStreamVertexID] + 4 <= layout.texCoordBytes)
        Store(block + layout.idOffset[kParticleStreamVertexID], &vertexID, 1);
}
} // namespace

ParticleStreamLayout::ParticleStreamLayout()
{
    for (int16_t& offset : idOffset)
        offset = -1;
}

ParticleStreamLayout MakeParticleStreamLayout(const ParticleRendererData& settings)
{
    ParticleStreamLayout layout;
    const ChannelInfo* channels = settings.vertexLayout.channels;
    auto offsetOf = [&](uint32_t channel)
    { return channels[channel].dimension != 0 ? int32_t(channels[channel].offset) : -1; };
    layout.positionOffset = offsetOf(kVertexChannelPosition);
    layout.normalOffset = offsetOf(kVertexChannelNormal);
    layout.colorOffset = offsetOf(kVertexChannelColor);
    layout.tangentOffset = offsetOf(kVertexChannelTangent);
    layout.texCoordOffset = offsetOf(kVertexChannelTexCoord0);
    layout.stride = settings.vertexStride;
    // The block stops where the declared texture channels end.
    int32_t declared = 0;
    for (uint32_t c = kVertexChannelTexCoord0; c <= kVertexChannelTexCoord3; ++c)
        declared += int32_t(channels[c].dimension) * 4;
    layout.texCoordBytes = layout.texCoordOffset >= 0 ? declared : 0;
    if (!settings.appliedCustomStreams)
    {
        // The built-in layouts carry the first texture set as corner or
        // mesh coordinates.
        if (layout.texCoordBytes >= 8)
        {
            layout.idOffset[kParticleStreamUV] = 0;
            layout.hasUVs = true;
        }
        return layout;
    }
    int32_t offset = 0;
    for (int32_t i = 0; i < kMaxParticleStreams && settings.appliedStreams[i] != kParticleStreamEnd; ++i)
    {
        const uint8_t id = settings.appliedStreams[i];
        const int32_t lanes = GetParticleStreamLanes(id);
        if (lanes == 0)
            continue;
        if (layout.idOffset[id] < 0)
            layout.idOffset[id] = int16_t(offset);
        offset += lanes * 4;
        layout.hasUVs = layout.hasUVs || id <= kParticleStreamUV4;
        layout.hasCenter = layout.hasCenter || id == kParticleStreamCenter;
        layout.hasVertexID = layout.hasVertexID || id == kParticleStreamVertexID;
    }
    layout.customBytes = offset;
    return layout;
}

ParticleStreamLayout ParticleSystemRenderer::WriteVertexStreams(const uint8_t* streams, uint8_t* scratch,
                                                                bool rotation3D, const ParticleGeometryJobData& data,
                                                                const ParticleRenderValues& values)
{
    ParticleStreamLayout layout = MakeParticleStreamLayout(data.settings);
    const ParticleArrays& p = *data.particles;
    const uint32_t count = p.GetCount();
    const int32_t bytes = layout.customBytes;
    if (scratch == nullptr || bytes == 0)
        return layout;
    std::memset(scratch, 0, size_t(bytes) * ((count + 3u) & ~3u));
    for (int32_t s = 0; s < kMaxParticleStreams && streams[s] != kParticleStreamEnd; ++s)
    {
        const uint8_t id = streams[s];
        if (id >= kParticleStreamCount)
        {
            ORVEX_ERROR("Unexpected Particle System vertex stream (%d)", int(id));
            continue;
        }
        const int32_t at = layout.idOffset[id];
        const int32_t lanes = GetParticleStreamLanes(id);
        if (at < 0 || lanes == 0)
            continue;
        for (uint32_t i = 0; i < count; ++i)
        {
            float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            switch (id)
            {
            case 12:
            case 13:
            case 14:
                v[0] = values.sizeX[i], v[1] = values.sizeY[i], v[2] = values.sizeZ[i];
                break;
            case 15:
                v[0] = p.rotation.z[i];
                break;
            case 16:
                v[0] = rotation3D ? p.rotation.x[i] : 0.0f;
                v[1] = rotation3D ? p.rotation.y[i] : 0.0f;
                v[2] = p.rotation.z[i];
                break;
            case 17:
                v[0] = p.hasAngularVelocity ? p.angularVelocity.z[i] : 0.0f;
                break;
            case 18:
                if (p.hasAngularVelocity)
                    v[0] = rotation3D ? p.angularVelocity.x[i] : 0.0f,
                    v[1] = rotation3D ? p.angularVelocity.y[i] : 0.0f, v[2] = p.angularVelocity.z[i];
                break;
            case 19:
            case 20:
            {
                const Vector3f velocity(p.velocity.x[i] + p.animatedVelocity.x[i],
                                        p.velocity.y[i] + p.animatedVelocity.y[i],
                                        p.velocity.z[i] + p.animatedVelocity.z[i]);
                if (id == 19)
                    v[0] = velocity.x, v[1] = velocity.y, v[2] = velocity.z;
                else
                    v[0] = Magnitude(velocity);
                break;
            }
            case 21:
                v[0] = p.agePercent[i] * 0.01f;
                break;
            case 22:
                v[0] = p.invStartLifetime[i];
                break;
            default:
                if (id >= 31)
                {
                    const int stream = id >= 35 ? 1 : 0;
                    if (p.hasCustomData[stream])
                        for (int32_t k = 0; k < lanes; ++k)
                            v[k] = p.customData[stream][k][i];
                }
                // The sheet (8, 9) and random (23-30) values come with their
                // modules; the kernel writes 4-7, 10 and 11.
                break;
            }
            std::memcpy(scratch + size_t(i) * size_t(bytes) + size_t(at), v, size_t(lanes) * sizeof(float));
        }
    }
    return layout;
}

void WriteCameraFacingBillboards(uint8_t* out, const ParticleGeometryJobData& data,
                                 const ParticleRendererData& settings, const ParticleSystemModules* /*modules*/,
                                 const ParticleArrays& particles, const ParticleRenderValues& values,
                                 const ParticleStreamLayout& layout, const uint8_t* custom)
{
    const uint32_t count = particles.GetCount();
    if (count == 0)
        return;
    const uint32_t padded = (count + 3u) & ~3u;
    const Vector3f right = data.cameraToWorld.GetAxisX();
    const Vector3f up = data.cameraToWorld.GetAxisY();
    const bool orthographic = data.orthographicMinSize != 0.0f || data.orthographicMaxSize != 0.0f;
    const float* depthRow = data.depthRow;
    static const float kCorners[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}};
    (void)settings;
    for (uint32_t k = 0; k < padded; ++k)
    {
        const uint32_t i = values.sortEntries != nullptr ? values.sortEntries[k].index : std::min(k, count - 1);
        const Vector3f p(particles.position.x[i], particles.position.y[i], particles.position.z[i]);
        const Vector3f centre = data.particleToWorld.MultiplyPoint3(p);
        float size = values.sizeX[i];
        float lo = data.orthographicMinSize, hi = data.orthographicMaxSize;
        if (!orthographic)
        {
            const float depth = depthRow[0] * p.x + depthRow[1] * p.y + depthRow[2] * p.z + depthRow[3];
            lo = data.perspectiveMinSize * depth;
            hi = data.perspectiveMaxSize * depth;
        }
        size = std::max(lo, std::min(size, hi));
        const float half = size * 0.5f;
        const float angle = particles.rotation.z[i];
        const float c = std::cos(angle), s = std::sin(angle);
        const Vector3f r = right * c + up * s;
        const Vector3f u = up * c - right * s;
        const uint32_t color = values.colors[i];
        const uint8_t* particleCustom = custom != nullptr ? custom + size_t(i) * size_t(layout.customBytes) : nullptr;
        for (int32_t corner = 0; corner < 4; ++corner)
        {
            uint8_t* vertex = out + (size_t(k) * 4u + size_t(corner)) * layout.stride;
            const float sx = kCorners[corner][0], sy = kCorners[corner][1];
            const Vector3f offset = r * sx + u * sy;
            if (layout.positionOffset >= 0)
                StoreVector(vertex + layout.positionOffset, centre + offset * half);
            if (layout.normalOffset >= 0)
                StoreVector(vertex + layout.normalOffset, offset * data.normalCosine + data.normalSine);
            if (layout.colorOffset >= 0)
                std::memcpy(vertex + layout.colorOffset, &color, 4);
            if (layout.tangentOffset >= 0)
            {
                const float tangent[4] = {r.x, r.y, r.z, -1.0f};
                Store(vertex + layout.tangentOffset, tangent, 4);
            }
            if (layout.texCoordOffset >= 0)
            {
                const float uv[2] = {(sx + 1.0f) * 0.5f, (sy + 1.0f) * 0.5f};
                WriteTexCoordBlock(vertex + layout.texCoordOffset, layout, particleCustom, uv, centre, float(corner));
            }
        }
    }
}

void WriteMeshParticle(const MeshChunkTable::MeshEntry& mesh, uint32_t /*particle*/, uint32_t color,
                       const ParticleRendererData& /*settings*/, const Matrix4x4f& matrix, const Matrix3x3f& rotation,
                       const ParticleStreamLayout& layout, const uint8_t* custom, uint8_t*& out)
{
    const VertexData& vertices = mesh.meshData->m_VertexData;
    const uint32_t vertexCount = vertices.GetVertexCount();
    const StridedRange positions = vertices.GetTypedChannelRange(kVertexChannelPosition);
    const StridedRange normals = vertices.GetTypedChannelRange(kVertexChannelNormal);
    const StridedRange tangents = vertices.GetTypedChannelRange(kVertexChannelTangent);
    const ChannelInfo& uvChannel = vertices.GetChannel(kVertexChannelTexCoord0);
    const StridedPointer uvs = uvChannel.format == kVertexFormatFloat && uvChannel.dimension >= 2
                                   ? vertices.GetChannelDataPointer(kVertexChannelTexCoord0)
                                   : StridedPointer();
    const Vector3f centre = matrix.GetPosition();
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        uint8_t* vertex = out + size_t(v) * layout.stride;
        if (layout.positionOffset >= 0)
        {
            Vector3f position(0.0f, 0.0f, 0.0f);
            if (positions.begin.address != nullptr)
                std::memcpy(&position, positions.begin.address + size_t(v) * positions.begin.stride, 12);
            StoreVector(vertex + layout.positionOffset, matrix.MultiplyPoint3(position));
        }
        if (layout.normalOffset >= 0)
        {
            Vector3f normal(0.0f, 0.0f, 1.0f);
            if (normals.begin.address != nullptr)
                std::memcpy(&normal, normals.begin.address + size_t(v) * normals.begin.stride, 12);
            StoreVector(vertex + layout.normalOffset, rotation.MultiplyVector3(normal));
        }
        if (layout.colorOffset >= 0)
            std::memcpy(vertex + layout.colorOffset, &color, 4);
        if (layout.tangentOffset >= 0)
        {
            float tangent[4] = {1.0f, 0.0f, 0.0f, 1.0f};
            if (tangents.begin.address != nullptr)
                std::memcpy(tangent, tangents.begin.address + size_t(v) * tangents.begin.stride, 16);
            const Vector3f turned = rotation.MultiplyVector3(Vector3f(tangent[0], tangent[1], tangent[2]));
            const float written[4] = {turned.x, turned.y, turned.z, tangent[3]};
            Store(vertex + layout.tangentOffset, written, 4);
        }
        if (layout.texCoordOffset >= 0)
        {
            float uv[2] = {0.0f, 0.0f};
            if (uvs.address != nullptr)
                std::memcpy(uv, uvs.address + size_t(v) * uvs.stride, 8);
            WriteTexCoordBlock(vertex + layout.texCoordOffset, layout, custom, uv, centre, float(v));
        }
    }
    out += size_t(vertexCount) * layout.stride;
}
