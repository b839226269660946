// A particle renderer's settings, its stream list and a small mesh's channel
// layout from bytes, then one geometry job over a few particles into buffers
// of exactly the reserved size. Bytes in order: render mode (u16, any
// value), alignment, sort mode, the custom-streams flag, the mesh's channel
// bits (normal, colour, tangent, UV sets 0..3) and UV dimension, the
// particle count (1..9), the texture sheet's tiles and channel mask, the
// pivot, size limits, scales and normal direction (each a byte mapped to a
// moderate range), 40 stream bytes, then per particle 16 bytes of position,
// velocity, rotation, size, age and seed. Whatever the data: the job writes
// inside its reservation (ASan), and every float of the positions, normals,
// tangents and texture-coordinate block it writes is finite.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Particles/Rendering/ParticleGeometryKernels.h"
#include "Runtime/Particles/Rendering/ParticleRenderPreparation.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Particles/Rendering/ParticleVertexLayout.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/SeedSupport.h"

using namespace fuzzobjects;

namespace
{
// A byte as a value in [-range, range].
float Moderate(uint8_t byte, float range)
{
    return (float(byte) / 127.5f - 1.0f) * range;
}

void FillMesh(Mesh& mesh, uint8_t channels, uint8_t uvDimension)
{
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0.5f), Vector3f(0, 1, 0)};
    mesh.SetVertices(positions, 4);
    if ((channels & 1) != 0)
    {
        const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1)};
        mesh.SetNormals(normals, 4);
    }
    if ((channels & 2) != 0)
    {
        const ColorRGBA32 colors[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 128),
                                       ColorRGBA32(0, 0, 255, 0), ColorRGBA32(127, 127, 127, 127)};
        mesh.SetColors32(colors, 4);
    }
    if ((channels & 4) != 0)
    {
        const Vector4f tangents[4] = {Vector4f(1, 0, 0, 1), Vector4f(0, 1, 0, -1), Vector4f(0, 0, 1, 1),
                                      Vector4f(1, 0, 0, -1)};
        mesh.SetTangents(tangents, 4);
    }
    const float uvs[16] = {0, 0, 0.5f, 1, 1, 0, 0.25f, 0.5f, 1, 1, 0, 0, 0, 1, 1, 0};
    for (int32_t set = 0; set < 4; ++set)
        if ((channels & (8 << set)) != 0)
            mesh.SetUV(set, uvs, 2 + uvDimension % 3, 4);
    const int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    mesh.SetIndicesForSubMesh(triangles, 6, -1, kPrimitiveTriangles, true);
}

void CheckFinite(const uint8_t* vertex, int32_t offset, int32_t floats)
{
    if (offset < 0)
        return;
    for (int32_t k = 0; k < floats; ++k)
    {
        float value;
        std::memcpy(&value, vertex + offset + 4 * k, 4);
        FUZZ_CHECK(std::isfinite(value));
    }
}
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    TypedObjectHolder<ParticleSystemRenderer> holder;
    ParticleSystemRenderer& renderer = *holder.object;
    renderer.Reset();
    ParticleRendererData& settings = renderer.GetData();
    settings.m_RenderMode = input.Take<uint16_t>();
    settings.m_RenderAlignment = input.Take<uint8_t>() % 5;
    settings.m_SortMode = input.Take<uint8_t>() % 5;
    settings.m_UseCustomVertexStreams = (input.Take<uint8_t>() & 1) != 0;
    const uint8_t channels = input.Take<uint8_t>();
    const uint8_t uvDimension = input.Take<uint8_t>();
    const uint32_t count = 1 + input.Take<uint8_t>() % 9;
    ParticleSystemModules modules;
    modules.uv.enabled = true;
    modules.uv.tilesX = input.Take<uint8_t>() % 6;
    modules.uv.tilesY = input.Take<uint8_t>() % 6;
    modules.uv.uvChannelMask = input.Take<uint8_t>() & 0x1F;
    modules.uv.flipU = Moderate(input.Take<uint8_t>(), 1.0f);
    modules.uv.flipV = Moderate(input.Take<uint8_t>(), 1.0f);
    settings.m_Pivot = Vector3f(Moderate(input.Take<uint8_t>(), 2.0f), Moderate(input.Take<uint8_t>(), 2.0f),
                                Moderate(input.Take<uint8_t>(), 2.0f));
    settings.m_MinParticleSize = Moderate(input.Take<uint8_t>(), 1.0f);
    settings.m_MaxParticleSize = Moderate(input.Take<uint8_t>(), 1.0f);
    settings.m_CameraVelocityScale = Moderate(input.Take<uint8_t>(), 4.0f);
    settings.m_VelocityScale = Moderate(input.Take<uint8_t>(), 4.0f);
    settings.m_LengthScale = Moderate(input.Take<uint8_t>(), 4.0f);
    settings.m_NormalDirection = Moderate(input.Take<uint8_t>(), 1.0f);
    for (uint8_t& id : settings.m_VertexStreams)
        id = input.Take<uint8_t>();

    TypedObjectHolder<Mesh> mesh;
    FillMesh(*mesh.object, channels, uvDimension);
    renderer.SetMeshReference(0, PPtr<Mesh>(mesh.object));
    renderer.RefreshMeshCache();
    UpdateVertexLayout(renderer);

    ParticleArrays* particles = ParticleArrays::Create();
    particles->SetCount(count);
    particles->Enable3DRotation();
    particles->Enable3DSize();
    particles->EnableAngularVelocity();
    particles->EnableCustomData(0);
    for (uint32_t i = 0; i < count; ++i)
    {
        particles->position.x[i] = Moderate(input.Take<uint8_t>(), 10.0f);
        particles->position.y[i] = Moderate(input.Take<uint8_t>(), 10.0f);
        particles->position.z[i] = Moderate(input.Take<uint8_t>(), 10.0f);
        particles->velocity.x[i] = Moderate(input.Take<uint8_t>(), 10.0f);
        particles->velocity.y[i] = Moderate(input.Take<uint8_t>(), 10.0f);
        particles->velocity.z[i] = Moderate(input.Take<uint8_t>(), 10.0f);
        particles->rotation.x[i] = Moderate(input.Take<uint8_t>(), 7.0f);
        particles->rotation.y[i] = Moderate(input.Take<uint8_t>(), 7.0f);
        particles->rotation.z[i] = Moderate(input.Take<uint8_t>(), 7.0f);
        // Sizes from 0 (the empty clamp) to 4.
        particles->startSize.x[i] = float(input.Take<uint8_t>()) / 64.0f;
        particles->startSize.y[i] = float(input.Take<uint8_t>()) / 64.0f;
        particles->startSize.z[i] = float(input.Take<uint8_t>()) / 64.0f;
        particles->agePercent[i] = float(input.Take<uint8_t>()) * 0.5f;
        particles->randomSeed[i] = input.Take<uint32_t>();
        particles->startColor[i] = 0xFF8040C0u;
    }
    particles->uses3DRotation = (channels & 0x80) != 0;
    particles->uses3DSize = (uvDimension & 0x80) != 0;

    // The record as the preparation fills it, without a system or camera.
    ParticleGeometryJobData record;
    SetupGeometryJobData(nullptr, renderer, nullptr, Matrix4x4f(), 1.0f, record);
    record.settings = renderer.GetData();
    record.particles = particles;
    record.modules = &modules;
    record.packed = (record.packed & ~0xFFFFFFu) | uint32_t(std::max(1, std::min(modules.uv.tilesX, 0xFFF))) |
                    (uint32_t(std::max(1, std::min(modules.uv.tilesY, 0xFFF))) << 12);
    const uint16_t mode = settings.GetDrawnRenderMode();
    uint32_t vertexCount = 0, indexCount = 0;
    if (mode == kParticleRenderModeMesh)
    {
        PlanMeshChunks(renderer, particles, record.chunkTable);
        vertexCount = uint32_t(record.chunkTable.GetTotalVertices());
        indexCount = uint32_t(record.chunkTable.GetTotalIndices());
    }
    else if (mode != kParticleRenderModeNone)
        vertexCount = 4u * ((count + 3u) & ~3u);
    const uint32_t stride = settings.vertexStride;
    if (stride == 0 || (mode == kParticleRenderModeMesh && record.chunkTable.meshCount == 0))
    {
        ReleaseMeshChunkTable(record.chunkTable);
        particles->Release();
        return 0;
    }
    // Exactly the reservation: ASan reports any write past it, and the
    // guard words behind it must stay as they were.
    constexpr size_t kGuard = 64;
    const size_t vertexBytes = size_t(vertexCount) * stride;
    std::vector<uint8_t> vertices(vertexBytes + kGuard, 0);
    std::vector<uint16_t> indices(indexCount + kGuard, 0xABCD);
    std::fill(vertices.begin() + std::ptrdiff_t(vertexBytes), vertices.end(), uint8_t(0xAB));
    DynamicGeometryRequest request;
    request.vertices = vertexCount != 0 ? vertices.data() : nullptr;
    request.indices = indexCount != 0 ? indices.data() : nullptr;
    request.vertexCount = vertexCount;
    request.indexCount = indexCount;
    request.stride = stride;
    request.userData = &record;
    const ParticleStreamLayout layout = MakeParticleStreamLayout(record.settings);
    // The job drops the record's storage and mesh references.
    ParticleGeometryJob(&request);
    for (size_t k = 0; k < kGuard; ++k)
        FUZZ_CHECK(vertices[vertexBytes + k] == 0xAB && indices[indexCount + k] == 0xABCD);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const uint8_t* vertex = vertices.data() + size_t(v) * stride;
        CheckFinite(vertex, layout.positionOffset, 3);
        CheckFinite(vertex, layout.normalOffset, 3);
        CheckFinite(vertex, layout.tangentOffset, 4);
        CheckFinite(vertex, layout.texCoordOffset, layout.texCoordBytes / 4);
    }
    return 0;
}

// The seeds: each render mode with the built-in and a custom list of every
// stream kind, a sheet with flips, 3D sizes and rotations.
void SeedParticleStreams(const std::filesystem::path& folder)
{
    for (uint16_t mode = 0; mode <= 6; ++mode)
        for (int custom = 0; custom < 2; ++custom)
        {
            std::vector<uint8_t> bytes;
            bytes.push_back(uint8_t(mode));
            bytes.push_back(0);
            bytes.push_back(uint8_t(mode % 4)); // alignment
            bytes.push_back(uint8_t(mode % 2)); // sort
            bytes.push_back(uint8_t(custom));
            bytes.push_back(0xFF); // every mesh channel, 3D rotations
            bytes.push_back(0x80); // 2D UVs, 3D sizes
            bytes.push_back(5);    // 6 particles
            bytes.push_back(2);
            bytes.push_back(3);
            bytes.push_back(0x1F);
            bytes.push_back(200);
            bytes.push_back(100);
            for (int k = 0; k < 3; ++k)
                bytes.push_back(uint8_t(100 + 20 * k));
            for (uint8_t value : {128, 200, 140, 160, 170, 255})
                bytes.push_back(value);
            // Streams: the standard four, then 4..38 as far as 40 bytes go.
            uint8_t streams[kParticleStreamBufferSize];
            for (int32_t k = 0; k < kParticleStreamBufferSize; ++k)
                streams[k] = uint8_t(k < 39 ? (custom ? (k + 3 * mode) % 39 : k) : kParticleStreamEnd);
            bytes.insert(bytes.end(), streams, streams + kParticleStreamBufferSize);
            for (int32_t i = 0; i < 6 * 16; ++i)
                bytes.push_back(uint8_t(37 * i + 11 * mode));
            FuzzSeed(folder, "particle_streams", ("mode" + std::to_string(mode) + (custom ? "-custom" : "")).c_str(),
                     bytes);
        }
}

FUZZ_SEEDS(SeedParticleStreams)
