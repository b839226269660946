// One instanced batch of 10,000 mesh nodes at 500 instances per draw on the
// null device: the run split into segments, 20 per-instance sheets built and
// filled (world matrices and one colour from each node's property block) and
// handed over, and 20 instanced draws. Beside it the floor: the same
// 10,000 matrices and colours copied into plain arrays.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/InstancingProps.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadersWiring.h"

namespace
{
constexpr int kNodes = 10000;
constexpr int kPerDraw = 500;

// The null device, counting the draws it is asked for.
class CountingDevice : public NullGfxDevice
{
public:
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int32_t, const DrawBufferRange* ranges, int32_t count,
                     VertexDeclaration*, ChannelAssigns) override
    {
        // One call can carry several ranges, so instances are summed over the ranges while `draws`
        // goes up once per call.
        for (int32_t i = 0; i < count; ++i)
            instances += ranges[i].instanceCount;
        ++draws;
    }
    int64_t draws = 0;
    int64_t instances = 0;
};

// The fixture both cases share. It holds pointers into itself: the nodes point at `colors`, and
// the device registered as main and current is the `device` member. It must therefore stay at one
// address for as long as it is used; a copy would still refer to the first object.
struct BatchWorld
{
    BatchWorld() : colors(kMemShader)
    {
        InitializeCore();
        InitializeObjectModel();
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        InstallShadersWiring();
        // The name map is created only if none exists yet, and before `_Color` is interned further
        // down.
        if (!HasShaderPropertyNameMap())
            FastPropertyName::StaticInitialize();

        // Both parameters are arrays of `kPerDraw` elements in the same per-instance buffer. That
        // size sets the split: 10000 nodes / 500 per draw = 20 draws.
        const int32_t buffer = layout.AddConstantBuffer("PerInstance", 2, 0, kConstantBufferPerInstance);
        layout.AddMatrixParam("orvex_ObjectToWorldArray", 0, kPerDraw, 0, 4, 4, buffer, nullptr);
        layout.AddVectorParam("_Color", 0, kPerDraw, 0, 4, buffer, nullptr);
        // Only the first stage has a layout; the null entries stand for stages without parameters.
        const GpuProgramParamLayout* const layouts[kPassProgramStageCount] = {&layout, nullptr, nullptr,
                                                                              nullptr, nullptr, nullptr};
        props.Build(layouts, nullptr);

        mesh = static_cast<Mesh*>(
            Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 3);
        const int32_t indices[3] = {0, 1, 2};
        mesh->SetIndicesForSubMesh(indices, 3, 0, kPrimitiveTriangles, true);
        mesh->UploadMeshData();
        // The snapshot is built from the mesh, so it comes after the vertices, indices and upload.
        // All nodes share it, which lets them form one batch.
        snapshot = ORVEX_NEW(MeshRenderingData, kMemVertexData, *mesh, nullptr, mesh->GetInstanceID(), nullptr, nullptr);

        colors.SetVector(InternShaderPropertyName("_Color"), Vector4f(1.0f, 0.5f, 0.25f, 1.0f));
        // The hash is computed after the last change to the sheet, because the loop below copies
        // it into each node. A property set later would leave the nodes with hashes of the old
        // contents.
        colors.ComputeHash();
        nodes.resize(kNodes);
        for (int i = 0; i < kNodes; ++i)
        {
            RenderNode& node = nodes[size_t(i)];
            node.sceneRecord.worldMatrix.SetIdentity();
            // Only this element differs between nodes: node 3 holds 3.0, so no two world matrices
            // are equal, while mesh and colour stay the same.
            node.sceneRecord.worldMatrix.m_Data[12] = float(i);
            node.sceneRecord.SetField(RendererSceneRecord::kTypeShift, 6, kRendererKindMesh);
            node.sceneRecord.propertyBlock = &colors;
            node.propertySheetHash[0] = colors.GetHash();
            node.propertySheetHash[1] = colors.GetLayoutHash();
            node.mesh = snapshot;
            entries.push_back({i, 0});
        }
    }
    CountingDevice device;
    GpuProgramParamLayout layout;
    InstancingProps props;
    Mesh* mesh = nullptr;
    MeshRenderingData* snapshot = nullptr;
    ShaderPropertySheet colors;
    std::vector<RenderNode> nodes;
    std::vector<RenderNodeBatchEntry> entries;
};

BatchWorld& World()
{
    // Built on the first call, which both cases make before their timed loop, so set-up is not
    // measured.
    static BatchWorld world;
    return world;
}

void BM_InstancedNodeBatch(benchmark::State& state)
{
    BatchWorld& world = World();
    // The benchmark library may call this function several times with growing iteration counts
    // while the world persists, so counts left from an earlier call would fail the check below.
    world.device.draws = world.device.instances = 0;
    for (auto _ : state)
        world.props.DrawMeshNodeBatch(world.device, world.nodes.data(), world.entries.data(), kNodes, 7);
    // Three iterations must yield 30000 instances; a node dropped or drawn twice changes the sum,
    // and the case then reports an error instead of a misleading time.
    if (world.device.instances != int64_t(kNodes) * int64_t(state.iterations()))
        state.SkipWithError("the batch did not draw every node");
    state.counters["draws"] = benchmark::Counter(double(world.device.draws) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_InstancedNodeBatch)->Unit(benchmark::kMicrosecond);

// The floor: each node's matrix and colour copied into plain arrays.
void BM_InstancedNodeBatchFloor(benchmark::State& state)
{
    BatchWorld& world = World();
    std::vector<Matrix4x4f> matrices(kNodes);
    std::vector<Vector4f> colors(kNodes);
    for (auto _ : state)
    {
        for (int i = 0; i < kNodes; ++i)
        {
            // The node is looked up through its entry, so the floor also pays for the indirection
            // that the batch input carries.
            const RenderNode& node = world.nodes[size_t(world.entries[size_t(i)].nodeIndex)];
            matrices[size_t(i)] = node.sceneRecord.worldMatrix;
            // Reading from the start of the value data works because `_Color` is the only property
            // in the sheet; adding another could put different bytes there.
            std::memcpy(&colors[size_t(i)], node.sceneRecord.propertyBlock->GetValueData(), sizeof(Vector4f));
        }
        benchmark::DoNotOptimize(matrices.data());
        benchmark::DoNotOptimize(colors.data());
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_InstancedNodeBatchFloor)->Unit(benchmark::kMicrosecond);
} // namespace
