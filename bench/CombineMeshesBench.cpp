// Combining meshes: 65 meshes of 1,000 vertices (position, normal, one UV
// set, 1,998 triangles each) under 65 transforms into one merged mesh, the
// most a 16-bit combined mesh holds in whole copies (100 copies would pass
// the 65,535-vertex limit, which is refused); beside a plain loop that only
// transforms the same positions into one array (the floor).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Meshes/CombineMeshes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "tests/Runtime/GfxDevice/TestGfxDevice.h"

namespace
{
constexpr uint32_t kMeshCount = 65;
constexpr uint32_t kVertices = 1000;

struct CombineWorld
{
    // The device is installed after core and object-model start-up and before the first NewMesh
    // call; keep this order when adding set-up.
    CombineWorld()
    {
        InitializeCore();
        InitializeObjectModel();
        device.countOnly = true;
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        std::vector<Vector3f> normals(kVertices, Vector3f(0.0f, 1.0f, 0.0f));
        std::vector<float> uvs(kVertices * 2);
        std::vector<int32_t> triangles;
        for (uint32_t v = 0; v < kVertices; ++v)
        {
            // The vertices form a grid 40 wide and 25 deep, with a sine wave as height. The
            // integer division v / 40 picks the row: v = 85 gives x = 5, z = 2 and UV (0.125,
            // 0.08).
            positions.push_back(Vector3f(float(v % 40), std::sin(float(v) * 0.1f), float(v / 40)));
            uvs[v * 2] = float(v % 40) / 40.0f;
            uvs[v * 2 + 1] = float(v / 40) / 25.0f;
        }
        // Each vertex starts a triangle with its two successors, so the last start is 997 and no
        // index passes 999: 998 triangles, 2,994 indices. Triangles such as 38, 39, 40 span the
        // end of one row and the start of the next.
        for (uint32_t v = 0; v + 2 < kVertices; ++v)
            for (uint32_t corner : {v, v + 1, v + 2})
                triangles.push_back(int32_t(corner));
        for (uint32_t m = 0; m < kMeshCount; ++m)
        {
            Mesh* mesh = NewMesh();
            mesh->SetVertices(positions.data(), kVertices);
            mesh->SetNormals(normals.data(), kVertices);
            mesh->SetUV(0, uvs.data(), 2, kVertices);
            mesh->SetIndicesForSubMesh(triangles.data(), uint32_t(triangles.size()), -1, kPrimitiveTriangles, true);
            CombineInstance instance;
            instance.mesh = mesh;
            // The step of 50 exceeds the grid's width of 39, so neighbouring copies stay apart in
            // x.
            instance.transform.Get(0, 3) = float(m) * 50.0f;
            instance.transform.Get(1, 1) = 2.0f;
            instances.push_back(instance);
        }
        target = NewMesh();
    }
    static Mesh* NewMesh()
    {
        return static_cast<Mesh*>(
            Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }
    // The global device pointers refer to this member, so the world must keep its address while
    // they are in use.
    gfxtest::TestGfxDevice device;
    std::vector<Vector3f> positions;
    std::vector<CombineInstance> instances;
    Mesh* target = nullptr;
};

// Built on the first call and shared by both benchmarks. Each calls it before its timed loop, so
// set-up is never measured.
CombineWorld& World()
{
    static CombineWorld world;
    return world;
}

void BM_CombineMeshes(benchmark::State& state)
{
    CombineWorld& world = World();
    for (auto _ : state)
    {
        // Every round writes to the same target, so from the second round on it already holds the
        // previous result.
        CombineMeshes(world.instances.data(), world.instances.size(), *world.target, true, true);
        benchmark::DoNotOptimize(world.target->GetVertexCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMeshCount * kVertices);
}

void BM_TransformPositionsOnly(benchmark::State& state)
{
    CombineWorld& world = World();
    // Sized up front to keep allocation out of the timing; vertex 5 of mesh 2 lands at index
    // 2,005.
    std::vector<Vector3f> out(kMeshCount * kVertices);
    for (auto _ : state)
    {
        for (uint32_t m = 0; m < kMeshCount; ++m)
            for (uint32_t v = 0; v < kVertices; ++v)
                out[m * kVertices + v] = world.instances[m].transform.MultiplyPoint3(world.positions[v]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMeshCount * kVertices);
}
} // namespace

BENCHMARK(BM_CombineMeshes);
BENCHMARK(BM_TransformPositionsOnly);
