/*
 * Decides how a particle vertex is laid out and how mesh particles are split into draws.
 * UpdateVertexLayout turns the stream list, custom or built in, into a stride, channel formats and
 * a vertex format kept in the renderer's data, and returns early while they still hold.
 * PlanMeshChunks walks the particles in order, picks their meshes through ChooseParticleMesh and
 * cuts the run into chunks by a vertex limit. The table it fills holds references to mesh data
 * that ReleaseMeshChunkTable has to give back.
 */
#include "Runtime/Particles/Rendering/ParticleVertexLayout.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/Rand4.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"

namespace
{
constexpr uint32_t kStreamHashSeed = 0x8F37154Bu;
// What the mesh-choice random adds to a particle's seed.
constexpr uint32_t kMeshChoiceKey = 0xBC524E5Fu; // -0x43ADB1A1

// Bytes of each stream id (0-38).
constexpr uint8_t kStreamBytes[kParticleStreamCount] = {
    12, 12, 16, 4,                  // 0-3 fixed channels
    8,  8,  8,  8,                  // 4-7 texture coordinate sets
    4,  4,  12, 4,                  // 8-11 sheet blend and frame, centre, vertex id
    4,  8,  12, 4,  12, 4, 12,      // 12-18 sizes, rotations, angular velocities
    12, 4,  4,  4,                  // 19-22 velocity, speed, age, inverse lifetime
    4,  8,  12, 16, 4,  8, 12, 16,  // 23-30 randoms
    4,  8,  12, 16, 4,  8, 12, 16}; // 31-38 custom data

void SetChannel(ChannelFormat formats[kVertexChannelCount], uint32_t& mask, uint32_t channel, uint8_t format,
                uint8_t dimension)
{
    formats[channel] = ChannelFormat{format, dimension};
    mask |= 1u << channel;
}
} // namespace

// Counts the floats an id takes in the packed texture coordinates: id 10 has 12 bytes, so 3. Fixed
// channels and unknown ids give 0, and the same test keeps the table index in range.
int32_t GetParticleStreamLanes(uint8_t id)
{
    if (id < kParticleStreamUV || id >= kParticleStreamCount)
        return 0;
    return kStreamBytes[id] / 4;
}

void UpdateVertexLayout(ParticleSystemRenderer& renderer)
{
    ParticleRendererData& d = renderer.GetData();
    const bool custom = d.m_UseCustomVertexStreams;
    const bool meshMode = d.GetDrawnRenderMode() == kParticleRenderModeMesh;
    // A layout never built is built now.
    bool rebuild = d.vertexFormat == nullptr || d.appliedCustomStreams != custom;
    // Custom lists are compared over the whole buffer. The built-in mesh layout depends on the
    // channels of the current mesh, so it is rebuilt on each call. Without custom streams, a
    // switch from mesh mode to another is not seen here and needs vertexFormat cleared.
    if (custom)
        rebuild = rebuild || std::memcmp(d.m_VertexStreams, d.appliedStreams, kParticleStreamBufferSize) != 0;
    else
        rebuild = rebuild || meshMode;
    if (!rebuild)
        return;

    // The copy comes first because the built-in lists below are written into appliedStreams;
    // m_VertexStreams keeps the list that was set.
    std::memcpy(d.appliedStreams, d.m_VertexStreams, kParticleStreamBufferSize);
    d.appliedCustomStreams = custom;
    d.vertexStride = 0;
    d.texCoordBytes = 0;
    d.uvSetCount = 0;
    uint32_t mask = 0;
    ChannelFormat formats[kVertexChannelCount] = {};

    const Mesh* mesh = meshMode ? d.meshes[0] : nullptr;
    if (!custom)
    {
        uint8_t* list = d.appliedStreams;
        int32_t n = 0;
        if (mesh != nullptr)
        {
            list[n++] = kParticleStreamPosition;
            if (mesh->GetVertexData().HasChannel(kVertexChannelNormal))
                list[n++] = kParticleStreamNormal;
            list[n++] = kParticleStreamColor;
            if (mesh->GetVertexData().HasChannel(kVertexChannelTangent))
                list[n++] = kParticleStreamTangent;
            list[n] = kParticleStreamEnd;
        }
        else if (!meshMode)
        {
            const uint8_t builtin[] = {kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor,
                                       kParticleStreamUV, kParticleStreamEnd};
            std::memcpy(list, builtin, sizeof(builtin));
        }
    }

    uint32_t stride = 0;
    int32_t lanes = 0;
    int32_t channel = 0;
    for (int32_t i = 0; i < kMaxParticleStreams && d.appliedStreams[i] != kParticleStreamEnd; ++i)
    {
        const uint8_t id = d.appliedStreams[i];
        switch (id)
        {
        case kParticleStreamPosition:
            stride += 12;
            SetChannel(formats, mask, kVertexChannelPosition, kVertexFormatFloat, 3);
            continue;
        case kParticleStreamNormal:
            stride += 12;
            SetChannel(formats, mask, kVertexChannelNormal, kVertexFormatFloat, 3);
            continue;
        case kParticleStreamTangent:
            stride += 16;
            SetChannel(formats, mask, kVertexChannelTangent, kVertexFormatFloat, 4);
            continue;
        case kParticleStreamColor:
            stride += 4;
            SetChannel(formats, mask, kVertexChannelColor, kVertexFormatColor, 4);
            continue;
        default:
            break;
        }
        const int32_t k = GetParticleStreamLanes(id);
        if (k == 0)
        {
            ORVEX_ERROR("Unexpected Particle System vertex stream (%d)", int(id));
            continue;
        }
        d.texCoordBytes = uint16_t(d.texCoordBytes + 4 * k);
        // Streams are packed without gaps into four-float channels. At most 3 lanes are pending
        // and a stream adds at most 4, so one subtraction is enough. Ids 4 and 10 bring 2 + 3
        // lanes: channel 0 takes 4, and the 1 left over goes to channel 1 after the loop.
        lanes += k;
        if (lanes > 3)
        {
            SetChannel(formats, mask, kVertexChannelTexCoord0 + uint32_t(std::min(channel, 3)), kVertexFormatFloat, 4);
            ++channel;
            lanes -= 4;
        }
        if (id <= kParticleStreamUV4)
            ++d.uvSetCount;
    }
    if (lanes != 0)
        SetChannel(formats, mask, kVertexChannelTexCoord0 + uint32_t(std::min(channel, 3)), kVertexFormatFloat,
                   uint8_t(lanes));
    stride += d.texCoordBytes;

    if (!custom && mesh != nullptr)
    {
        // The built-in mesh layout carries the mesh's own texture sets.
        int32_t highest = 0;
        // Gaps count as well: a mesh with sets 0 and 2 gets three sets.
        for (int32_t set = 0; set < 4; ++set)
            if (mesh->GetVertexData().HasChannel(kVertexChannelTexCoord0 + uint32_t(set)))
                highest = set + 1;
        if (highest > 0)
            d.uvSetCount = uint16_t(highest);
        // Set 1 takes four floats and the others two, hence 8 extra bytes once there is a second
        // set: three sets make 24 + 8 = 32.
        stride += 8u * d.uvSetCount + (d.uvSetCount > 1 ? 8u : 0u);
        for (int32_t set = 0; set < d.uvSetCount; ++set)
            SetChannel(formats, mask, kVertexChannelTexCoord0 + uint32_t(set), kVertexFormatFloat, set == 1 ? 4 : 2);
    }
    d.vertexStride = uint16_t(stride);

    VertexChannelsInfo layout = {};
    VertexData::CalculateStreamLayout(mask, formats, layout.channels);
    d.vertexLayout = layout;
    d.vertexFormat = GetMeshVertexFormatManager().GetVertexFormat(layout);
    d.streamHash = custom ? XXH32(d.appliedStreams, kParticleStreamBufferSize, kStreamHashSeed) : 0u;
}

float ParticleMeshChoiceRandom(uint32_t randomSeed)
{
    return ParticleRandom01(randomSeed + kMeshChoiceKey);
}

int32_t ChooseParticleMesh(uint32_t randomSeed, int32_t meshCount)
{
    if (meshCount <= 1)
        return 0;
    const float r = ParticleMeshChoiceRandom(randomSeed);
    const float m = float(meshCount);
    // The range [0, 1] is cut into equal parts, and an r on a shared bound goes to the lower one.
    // With three meshes, 0.6 lies between 1/3 and 2/3 and picks mesh 1. Neighbours compute their
    // common bound by the same division, so rounding leaves no gap; -1 remains for an r outside
    // the range.
    for (int32_t j = 0; j < meshCount; ++j)
        if (float(j) / m <= r && r <= float(j + 1) / m)
            return j;
    return -1;
}

void PlanMeshChunks(const ParticleSystemRenderer& renderer, const ParticleArrays* particles, MeshChunkTable& table)
{
    // The reset drops old pointers without releasing them, so a table that still holds mesh data
    // has to go through ReleaseMeshChunkTable first.
    table = MeshChunkTable();
    const ParticleRendererData& d = renderer.GetData();
    int32_t m = 0;
    int32_t vertexCounts[kMaxParticleMeshes] = {};
    for (; m < kMaxParticleMeshes && d.meshes[m] != nullptr; ++m)
    {
        const Mesh& mesh = *d.meshes[m];
        // The mesh may have changed since the cache was made.
        const SubMesh* submesh = GetParticleMeshSubMesh(mesh);
        // The usable meshes are a leading run, so the first that fails ends it. The test precedes
        // AcquireSharedMeshData, so a rejected mesh leaves no reference behind.
        if (submesh == nullptr || mesh.GetVertexCount() == 0)
            break;
        MeshChunkTable::MeshEntry& entry = table.meshes[m];
        if (submesh->topology == kPrimitiveTriangleStrip)
        {
            const dynamic_array<uint16_t>& triangles = renderer.GetStripTriangles(m);
            entry.triangles = triangles.data();
            entry.indexCount = int32_t(triangles.size());
        }
        else
        {
            entry.triangles = mesh.GetSubMeshIndexData(0);
            entry.indexCount = int32_t(submesh->indexCount / 3 * 3);
        }
        entry.meshData = mesh.AcquireSharedMeshData();
        vertexCounts[m] = int32_t(mesh.GetVertexCount());
        table.largestVertexCount = std::max(table.largestVertexCount, vertexCounts[m]);
    }
    table.meshCount = uint16_t(m);
    if (m == 0)
        return;

    const uint32_t count = particles != nullptr ? particles->GetCount() : 0;
    int64_t v = 0, i = 0, s = 0;
    for (uint32_t p = 0; p < count; ++p)
    {
        const int32_t j = m == 1 ? 0 : ChooseParticleMesh(particles->randomSeed[p], m);
        const int32_t meshVertices = j >= 0 ? vertexCounts[j] : 0;
        const int32_t meshIndices = j >= 0 ? table.meshes[j].indexCount : 0;
        // The chunk closes before the particle that would reach the limit, so its ends are
        // exclusive; they are running totals over all chunks. If the limit were 100 and meshes had
        // 24 vertices, particle 4 would make 120, so the chunk ends at particle 4 and vertex 96. A
        // particle without a mesh (-1) adds nothing but stays in the range.
        if (v + meshVertices >= s + kParticleChunkVertexLimit)
        {
            table.particleEnd[table.chunkCount] = p;
            table.vertexEnd[table.chunkCount] = int32_t(v);
            table.indexEnd[table.chunkCount] = int32_t(i);
            ++table.chunkCount;
            s = v;
            if (table.chunkCount == kMaxParticleMeshChunks)
                break;
        }
        v += meshVertices;
        i += meshIndices;
    }
    // A free chunk means the loop passed the last particle; the remainder, or an empty range
    // without particles, becomes the final chunk. Otherwise particle p found no chunk, and it and
    // those after it are left out with the warning.
    if (table.chunkCount < kMaxParticleMeshChunks)
    {
        table.particleEnd[table.chunkCount] = count;
        table.vertexEnd[table.chunkCount] = int32_t(v);
        table.indexEnd[table.chunkCount] = int32_t(i);
        ++table.chunkCount;
        return;
    }
    const uint32_t limit = uint32_t(kMaxParticleMeshChunks) * uint32_t(kParticleChunkVertexLimit);
    // The loop stopped early, so there is no true total. The figure is an estimate from the first
    // mesh's vertex count, raised to limit + 1 where it would not exceed the limit the message
    // names.
    uint32_t excess = uint32_t(vertexCounts[0]) * uint32_t(m) * count / uint32_t(m);
    if (excess <= limit)
        excess = limit + 1;
    ORVEX_WARNING("Mesh particle system has too many vertices - some particles will be ignored (%zu exceeds limit of "
                  "%d)",
                  size_t(excess), int(limit));
}

void ReleaseMeshChunkTable(MeshChunkTable& table)
{
    for (MeshChunkTable::MeshEntry& entry : table.meshes)
    {
        if (entry.meshData != nullptr)
            entry.meshData->Release();
        // Cleared so that a second call releases nothing.
        entry.meshData = nullptr;
    }
}
