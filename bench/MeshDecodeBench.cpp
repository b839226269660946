// Compressed meshes: decoding a 65,535-vertex mesh (position, normal, one
// UV set) from its packed vectors, beside meshoptimizer's vertex-buffer
// decoder over the same vertex count and vertex size (the figure to beat);
// and uploading that mesh to the test device beside a memcpy of its bytes.

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "tests/Runtime/GfxDevice/TestGfxDevice.h"

namespace
{
// Builds one grid mesh and its compressed form, then times decoding it into fresh and into kept
// buffers, beside meshoptimizer decoding the same vertex bytes. A second pair times the mesh
// upload against a memcpy of as many bytes. TheSource holds the shared input and builds it on
// first use, which the decode and memcpy cases trigger before their loops. The upload case has its
// own static world, whose mesh is filled by the same FillVertices and takes its indices from
// TheSource.
constexpr uint32_t kVertexCount = 65535;
constexpr uint32_t kChannels =
    (1u << kVertexChannelPosition) | (1u << kVertexChannelNormal) | (1u << kVertexChannelTexCoord0);
// Position, normal and UV: 32 bytes a vertex.
constexpr size_t kVertexSize = 32;

// Resize must come first, since it sets the layout from which the channel pointers are taken. The
// addresses are asked for per vertex, so the loop needs no knowledge of offsets or stride.
void FillVertices(VertexData& vertices)
{
    vertices.Resize(kVertexCount, kChannels, kVertexChannelMaskAll & ~kChannels, kVertexStreamsSingle,
                    kDefaultChannelFormats);
    for (uint32_t v = 0; v < kVertexCount; ++v)
    {
        // Vertices lie row by row, 256 to a row: v = 300 gives x = 44, z = 1. As 65,535 is one
        // short of 256 x 256, the last row lacks its final vertex.
        const float x = float(v % 256), z = float(v / 256);
        float* p = reinterpret_cast<float*>(vertices.GetChannelDataPointer(kVertexChannelPosition, v).address);
        p[0] = x * 0.1f;
        p[1] = std::sin(x * 0.05f) * std::cos(z * 0.05f);
        p[2] = z * 0.1f;
        float* n = reinterpret_cast<float*>(vertices.GetChannelDataPointer(kVertexChannelNormal, v).address);
        n[0] = 0.0f;
        n[1] = 1.0f;
        n[2] = 0.0f;
        float* uv = reinterpret_cast<float*>(vertices.GetChannelDataPointer(kVertexChannelTexCoord0, v).address);
        uv[0] = x / 255.0f;
        uv[1] = z / 255.0f;
    }
}

struct Source
{
    Source()
    {
        FillVertices(vertices);
        // A sliding window over the vertices: (0, 1, 2), (1, 2, 3) and so on, 65,533 triangles or
        // 196,599 indices. The highest index is 65,534, so the casts to 16 bits lose nothing.
        for (uint32_t i = 0; i + 2 < kVertexCount; ++i)
            for (uint16_t index : {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)})
            {
                // Each index is stored as two bytes, low byte first: 300 becomes 44, 1. Hence the
                // buffer's size in bytes is twice the index count.
                indices.push_back(uint8_t(index & 0xFF));
                indices.push_back(uint8_t(index >> 8));
            }
        MeshCompressionData parts;
        // The parts only point at the members, so Compress reads the vertices and indices in
        // place; both must be filled by now.
        parts.vertexData = &vertices;
        parts.indexBuffer = &indices;
        compressed.Compress(parts, MeshCompressionBits{16, 8, 10, 6});
    }
    VertexData vertices;
    dynamic_array<uint8_t> indices{kMemVertexData};
    CompressedMesh compressed;
};

Source& TheSource()
{
    static Source source;
    return source;
}

void BM_DecodeCompressedMesh(benchmark::State& state)
{
    Source& source = TheSource();
    for (auto _ : state)
    {
        // Declared inside the loop, so allocating and freeing the output is part of the measured
        // time.
        VertexData vertices;
        dynamic_array<uint8_t> indices(kMemTempAlloc);
        MeshCompressionData parts;
        parts.vertexData = &vertices;
        parts.indexBuffer = &indices;
        const bool decoded = source.compressed.Decompress(parts);
        benchmark::DoNotOptimize(decoded);
        benchmark::DoNotOptimize(vertices.GetDataPtr());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertexCount);
}

// The same decode into vertex and index buffers kept across iterations, as
// the peer below decodes into a buffer it was given: the difference to the
// fresh decode above is the zero-filled pages of new buffers.
void BM_DecodeCompressedMeshIntoKeptBuffers(benchmark::State& state)
{
    Source& source = TheSource();
    VertexData vertices;
    dynamic_array<uint8_t> indices(kMemTempAlloc);
    MeshCompressionData parts;
    parts.vertexData = &vertices;
    parts.indexBuffer = &indices;
    for (auto _ : state)
    {
        const bool decoded = source.compressed.Decompress(parts);
        benchmark::DoNotOptimize(decoded);
        benchmark::DoNotOptimize(vertices.GetDataPtr());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertexCount);
}

void BM_MeshoptDecodeVertexBuffer(benchmark::State& state)
{
    Source& source = TheSource();
    std::vector<uint8_t> raw(size_t(kVertexCount) * kVertexSize);
    // Copies 65,535 x 32 = 2,097,120 bytes in one go, which relies on the single stream being
    // packed at exactly kVertexSize bytes a vertex. A change of channels or formats must change
    // that constant too.
    std::memcpy(raw.data(), source.vertices.GetDataPtr(), raw.size());
    // The bound is the worst case; the encoder returns the bytes it really wrote, and the buffer
    // is cut to that length because the decoder is told the encoded size.
    std::vector<uint8_t> encoded(meshopt_encodeVertexBufferBound(kVertexCount, kVertexSize));
    encoded.resize(meshopt_encodeVertexBuffer(encoded.data(), encoded.size(), raw.data(), kVertexCount, kVertexSize));
    std::vector<uint8_t> decoded(raw.size());
    for (auto _ : state)
    {
        const int result =
            meshopt_decodeVertexBuffer(decoded.data(), kVertexCount, kVertexSize, encoded.data(), encoded.size());
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(decoded.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertexCount);
}

// The device and the object world for the upload.
struct UploadWorld
{
    // The order matters: the core and the object model start before an object is produced, and the
    // device is set for the process and this thread before the mesh exists.
    UploadWorld()
    {
        InitializeCore();
        InitializeObjectModel();
        device.countOnly = true;
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        mesh =
            static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        mesh->UnshareMeshData();
        // The reference is taken after UnshareMeshData, so the fill below goes to the data the
        // mesh holds from then on.
        SharedMeshData& data = mesh->GetSharedMeshData();
        FillVertices(data.m_VertexData);
        data.m_IndexBuffer = TheSource().indices;
        // Two bytes an index, so the byte size is halved.
        data.m_SubMeshes[0].indexCount = data.m_IndexBuffer.size() / 2;
        data.m_SubMeshes[0].vertexCount = kVertexCount;
    }
    gfxtest::TestGfxDevice device;
    Mesh* mesh = nullptr;
};

void BM_UploadMesh(benchmark::State& state)
{
    static UploadWorld world;
    for (auto _ : state)
    {
        // Marked anew on every pass, so no upload depends on marks left by the one before.
        world.mesh->MarkDataDirty(true, true);
        world.mesh->UploadMeshData();
    }
    const SharedMeshData& data = world.mesh->GetSharedMeshData();
    // Vertex and index bytes together, the same sum that BM_MemcpyMeshBytes copies, so the two
    // rates in bytes per second compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(data.m_VertexData.GetDataSize() + data.m_IndexBuffer.size()));
}

void BM_MemcpyMeshBytes(benchmark::State& state)
{
    Source& source = TheSource();
    const size_t size = source.vertices.GetDataSize() + source.indices.size();
    // Both vectors are written in full here, so their pages are already in place and the loop
    // measures copying alone.
    std::vector<uint8_t> from(size, 1), to(size);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
} // namespace

BENCHMARK(BM_DecodeCompressedMesh);
BENCHMARK(BM_DecodeCompressedMeshIntoKeptBuffers);
BENCHMARK(BM_MeshoptDecodeVertexBuffer);
BENCHMARK(BM_UploadMesh);
BENCHMARK(BM_MemcpyMeshBytes);
