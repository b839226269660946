// The particle renderer's preparation and geometry jobs into the null
// device's memory buffer ("items" are particles: the rate printed is
// particles per second, ns per particle its inverse):
// - 100,000 camera-facing billboards of one renderer (one job, so one
//   worker whatever the job system has), and the same 100,000 spread over 8
//   renderers on 1 and on 4 workers (the main thread and 3 job threads);
// - 10,000 mesh particles of a 24-vertex mesh (positions, normals, one UV
//   set), one renderer;
// beside the floors: a plain scalar loop over the same particle arrays
// writing the same four 36-byte vertices per particle (position, normal,
// colour, corner UV), and the same transformed mesh copy per particle
// (rotation about the particle's axis, size, translation; normals turned;
// colour; the mesh's UV) with its rebased indices.
// Targets: the billboard jobs within 2x of the floor on one worker; the
// 100,000 billboards on 4 workers in under 4 ms (8 renderers: one job a
// renderer); the mesh path within 2x of its floor.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Rendering/ParticleRenderPreparation.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"

namespace
{
constexpr uint32_t kBillboards = 100000;
constexpr uint32_t kMeshParticles = 10000;
constexpr uint32_t kMeshVertices = 24;
constexpr uint32_t kStride = 36;

// Chunks in plain memory of any size: the figure is the jobs' own.
class BenchGeometryBuffer : public DynamicGeometryBuffer
{
public:
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int32_t,
                  DynamicGeometryChunk& chunk) override
    {
        chunk = DynamicGeometryChunk();
        vertices.resize(size_t(stride) * maxVertices + 16);
        indices.resize(size_t(maxIndices) + 1);
        chunk.vertices = vertices.data();
        chunk.indices = indices.data();
        chunk.id = 0;
        return true;
    }
    void ReleaseChunk(DynamicGeometryChunk&, uint32_t, uint32_t) override {}
    void DrawChunk(const DynamicGeometryChunk&, ChannelAssigns, uint32_t, VertexDeclaration*, const DrawBufferRange*,
                   int32_t) override
    {
    }
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};

class BenchDevice : public NullGfxDevice
{
public:
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        return ORVEX_NEW(BenchGeometryBuffer, kMemGfxDevice);
    }
};

struct BenchSystem : ParticleSystem
{
    BenchSystem() : ParticleSystem(kMemParticles, kObjectCreateRegisterLocked) {}
};
struct BenchRenderer : ParticleSystemRenderer
{
    BenchRenderer() : ParticleSystemRenderer(kMemParticles, kObjectCreateRegisterLocked) { Reset(); }
};

void Fill(ParticleArrays& particles, uint32_t count, uint32_t first)
{
    particles.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t k = first + i;
        particles.position.x[i] = float(k % 300) * 0.1f;
        particles.position.y[i] = float(k % 7);
        particles.position.z[i] = float(k / 300) * 0.1f;
        particles.startSize.x[i] = 0.5f + float(k % 5) * 0.1f;
        particles.startColor[i] = 0xFF000000u | k;
        particles.rotation.z[i] = float(k % 628) * 0.01f;
        particles.agePercent[i] = float(k % 100);
        particles.randomSeed[i] = k * 2654435761u;
    }
}

struct Scene
{
    BenchDevice device;
    std::vector<std::unique_ptr<BenchSystem>> systems;
    std::vector<std::unique_ptr<BenchRenderer>> renderers;
    std::vector<ParticleRendererEntry> entries;
    Matrix4x4f view;

    Scene()
    {
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        view.SetTranslate(Vector3f(-15.0f, -3.0f, 20.0f));
    }
    ~Scene()
    {
        device.FinishDynamicGeometryJobs();
        entries.clear();
        renderers.clear();
        systems.clear();
        SetGfxDeviceForCurrentThread(nullptr);
        SetMainGfxDevice(nullptr);
    }
    BenchRenderer& Add(uint32_t count, uint32_t first)
    {
        systems.push_back(std::make_unique<BenchSystem>());
        renderers.push_back(std::make_unique<BenchRenderer>());
        Fill(systems.back()->GetParticles(), count, first);
        entries.push_back(ParticleRendererEntry{renderers.back().get(), systems.back().get()});
        return *renderers.back();
    }
    void Run()
    {
        // A new camera each time: nothing is reused.
        view.m_Data[12] += 1e-3f;
        PrepareParticleRendererEntries(entries.data(), int32_t(entries.size()), nullptr, view);
        device.FinishDynamicGeometryJobs();
    }
};

void StartCore(int workers)
{
    static const bool started = []
    {
        InitializeCore();
        return true;
    }();
    (void)started;
    if (IsJobSystemCreated())
        ShutdownJobSystem();
    if (workers > 0)
        CreateJobSystem("Bench Job System", "Worker Thread", workers);
}

void Billboards(benchmark::State& state, uint32_t renderers, int workers)
{
    StartCore(workers);
    {
        Scene scene;
        const uint32_t each = kBillboards / renderers;
        for (uint32_t r = 0; r < renderers; ++r)
            scene.Add(each, r * each);
        for (auto _ : state)
            scene.Run();
        state.SetItemsProcessed(state.iterations() * kBillboards);
    }
    StartCore(0);
}

void BM_BillboardJobsOneRenderer(benchmark::State& state)
{
    Billboards(state, 1, 0);
}
void BM_BillboardJobsEightRenderersOneWorker(benchmark::State& state)
{
    Billboards(state, 8, 0);
}
void BM_BillboardJobsEightRenderersFourWorkers(benchmark::State& state)
{
    Billboards(state, 8, 3);
}

// The floor: four vertices a particle written by plain scalar code.
void BM_BillboardFloor(benchmark::State& state)
{
    StartCore(0);
    ParticleArrays* particles = ParticleArrays::Create();
    Fill(*particles, kBillboards, 0);
    std::vector<uint8_t> out(size_t(kBillboards) * 4 * kStride);
    const Vector3f right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), normal(0.0f, 0.0f, -1.0f);
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (auto _ : state)
    {
        uint8_t* at = out.data();
        for (uint32_t i = 0; i < kBillboards; ++i)
        {
            const float half = particles->startSize.x[i] * 0.5f;
            const float c = std::cos(particles->rotation.z[i]), s = std::sin(particles->rotation.z[i]);
            const Vector3f r = right * c + up * s, u = up * c - right * s;
            const Vector3f p(particles->position.x[i], particles->position.y[i], particles->position.z[i]);
            for (const float* corner : corners)
            {
                const Vector3f position = p + (r * corner[0] + u * corner[1]) * half;
                const float values[9] = {position.x,
                                         position.y,
                                         position.z,
                                         normal.x,
                                         normal.y,
                                         normal.z,
                                         0.0f,
                                         (corner[0] + 1) * 0.5f,
                                         (corner[1] + 1) * 0.5f};
                std::memcpy(at, values, sizeof(values));
                std::memcpy(at + 24, &particles->startColor[i], 4);
                at += kStride;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBillboards);
    particles->Release();
}

// A 24-vertex mesh (a box of 6 quads) with normals and one UV set.
Mesh* MakeBox()
{
    Mesh* mesh = ORVEX_NEW(Mesh, kMemParticles, kMemParticles, kObjectCreateRegisterLocked);
    Vector3f positions[kMeshVertices], normals[kMeshVertices];
    float uvs[kMeshVertices * 2];
    std::vector<int32_t> indices;
    for (uint32_t face = 0; face < 6; ++face)
    {
        const int axis = int(face / 2);
        const float sign = face % 2 == 0 ? 1.0f : -1.0f;
        for (uint32_t k = 0; k < 4; ++k)
        {
            float v[3] = {0, 0, 0};
            v[axis] = 0.5f * sign;
            v[(axis + 1) % 3] = (k == 1 || k == 2) ? 0.5f : -0.5f;
            v[(axis + 2) % 3] = k >= 2 ? 0.5f : -0.5f;
            positions[face * 4 + k] = Vector3f(v[0], v[1], v[2]);
            float n[3] = {0, 0, 0};
            n[axis] = sign;
            normals[face * 4 + k] = Vector3f(n[0], n[1], n[2]);
            uvs[(face * 4 + k) * 2] = float(k & 1);
            uvs[(face * 4 + k) * 2 + 1] = float(k >> 1);
        }
        for (int32_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(int32_t(face * 4) + i);
    }
    mesh->SetVertices(positions, kMeshVertices);
    mesh->SetNormals(normals, kMeshVertices);
    mesh->SetUV(0, uvs, 2, kMeshVertices);
    mesh->SetIndicesForSubMesh(indices.data(), uint32_t(indices.size()), -1, kPrimitiveTriangles, true);
    return mesh;
}

void BM_MeshJobs(benchmark::State& state)
{
    StartCore(0);
    Mesh* mesh = MakeBox();
    {
        Scene scene;
        BenchRenderer& renderer = scene.Add(kMeshParticles, 0);
        renderer.GetData().m_RenderMode = kParticleRenderModeMesh;
        renderer.GetData().meshes[0] = mesh;
        for (auto _ : state)
            scene.Run();
        state.SetItemsProcessed(state.iterations() * kMeshParticles);
    }
    ORVEX_DELETE(mesh, kMemParticles);
}

// The floor: the same mesh copy a particle, transformed by plain code.
void BM_MeshFloor(benchmark::State& state)
{
    StartCore(0);
    Mesh* mesh = MakeBox();
    ParticleArrays* particles = ParticleArrays::Create();
    Fill(*particles, kMeshParticles, 0);
    const VertexData& data = mesh->GetVertexData();
    const StridedRange positions = data.GetTypedChannelRange(kVertexChannelPosition);
    const StridedRange normals = data.GetTypedChannelRange(kVertexChannelNormal);
    const StridedPointer uvs = data.GetChannelDataPointer(kVertexChannelTexCoord0);
    const uint16_t* triangles = mesh->GetSubMeshIndexData(0);
    std::vector<uint8_t> out(size_t(kMeshParticles) * kMeshVertices * kStride);
    std::vector<uint16_t> indices(size_t(kMeshParticles) * 36);
    for (auto _ : state)
    {
        uint8_t* at = out.data();
        uint16_t* index = indices.data();
        uint32_t base = 0;
        for (uint32_t i = 0; i < kMeshParticles; ++i)
        {
            const float half = particles->rotation.z[i] * 0.5f;
            Matrix4x4f matrix;
            matrix.SetTR(Vector3f(particles->position.x[i], particles->position.y[i], particles->position.z[i]),
                         Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
            const Matrix3x3f turn(matrix);
            const float size = particles->startSize.x[i];
            matrix.Scale(Vector3f(size, size, size));
            if (base + kMeshVertices > 65535)
                base = 0;
            for (uint32_t v = 0; v < kMeshVertices; ++v)
            {
                Vector3f p, n;
                std::memcpy(&p, positions.begin.address + v * positions.begin.stride, 12);
                std::memcpy(&n, normals.begin.address + v * normals.begin.stride, 12);
                const Vector3f moved = matrix.MultiplyPoint3(p), turned = turn.MultiplyVector3(n);
                const float values[6] = {moved.x, moved.y, moved.z, turned.x, turned.y, turned.z};
                std::memcpy(at, values, sizeof(values));
                std::memcpy(at + 24, &particles->startColor[i], 4);
                std::memcpy(at + 28, uvs.address + v * uvs.stride, 8);
                at += kStride;
            }
            for (uint32_t k = 0; k < 36; ++k)
                *index++ = uint16_t(triangles[k] + base);
            base += kMeshVertices;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * kMeshParticles);
    particles->Release();
    ORVEX_DELETE(mesh, kMemParticles);
}
} // namespace

BENCHMARK(BM_BillboardJobsOneRenderer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillboardJobsEightRenderersOneWorker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillboardJobsEightRenderersFourWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BillboardFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshJobs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshFloor)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
