/*
 * Times a full canvas rebuild, a plain write of the same geometry, and the depth sort alone, on
 * one static scene of quad records. The scene's constructor starts the engine parts it needs,
 * installs a device whose buffers are ordinary memory, and then fills the records. The rebuild
 * hands the records to the job chain and waits for its buffer writes, while the other two call the
 * vertex fill and sort functions directly on the benchmark thread. No GPU work is part of the
 * figures.
 */
#include <benchmark/benchmark.h>

// A rebuild of a canvas of 10,000 quads with four materials through the
// batching job chain (4 workers) beside its floor: a plain loop that writes
// the same 40,000 vertices and 60,000 indices in element order without
// sorting or batching. The depth-grid sort is also timed on its own.
// Elements per second are reported.

#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasBatchGeometry.h"
#include "Runtime/UI/CanvasBatching.h"

namespace
{
constexpr int kQuads = 10000;

// Adds CPU storage to the buffer record, so buffer writes have real memory to land in.
struct MemoryBuffer : GfxBuffer
{
    std::vector<uint8_t> bytes;
};

// Replaces the null device's buffer calls with ones backed by memory. The casts below rely on each
// buffer given to this device having come from its own CreateBuffer.
class MemoryDevice : public NullGfxDevice
{
public:
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void*, uint32_t) override
    {
        MemoryBuffer* buffer = new MemoryBuffer;
        buffer->desc = desc;
        buffer->bytes.resize(size_t(desc.size));
        return buffer;
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t) override
    {
        // The storage gets its full size at creation and is not resized here, so the pointer stays
        // valid while jobs write through it.
        return static_cast<MemoryBuffer*>(buffer)->bytes.data() + offset;
    }
    // Deleting through the derived type is what frees the byte vector along with the buffer.
    void DeleteBuffer(GfxBuffer* buffer) override { delete static_cast<MemoryBuffer*>(buffer); }
};

// Shared input of the three benchmarks. The device is a member because the engine is given its
// address, so it must last as long as the scene.
struct Canvas10k
{
    MemoryDevice device;
    SharedMeshData* mesh = nullptr;
    std::vector<CanvasRendererRecord> records;
    BatchSettings settings;

    Canvas10k()
    {
        InitializeMainThreadMemory();
        InitializeObjectModel();
        if (!HasShaderPropertyNameMap())
            FastPropertyName::StaticInitialize();
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        if (!IsJobSystemCreated())
            CreateJobSystem("Bench Job System", "Worker Thread", 4);
        int32_t materials[4];
        for (int32_t& material : materials)
            material = Material::CreateMaterial(nullptr, 0)->GetInstanceID();
        // A single unit quad serves all records; position and size come from each record's matrix.
        mesh = SharedMeshData::Create(kMemGeometry);
        mesh->m_VertexData.Resize(4, (1u << kVertexChannelPosition) | (1u << kVertexChannelColor), 0,
                                  kVertexStreamsSingle, kDefaultChannelFormats);
        const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        for (uint32_t v = 0; v < 4; ++v)
        {
            // A position is three floats, 12 bytes, and a colour is four bytes, all 255 for opaque
            // white.
            std::memcpy(mesh->m_VertexData.GetChannelDataPointer(kVertexChannelPosition, v).address, corners[v], 12);
            std::memset(mesh->m_VertexData.GetChannelDataPointer(kVertexChannelColor, v).address, 255, 4);
        }
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        // The index buffer is sized in bytes: 6 indices of 2 bytes each.
        mesh->m_IndexBuffer.resize_initialized(12);
        std::memcpy(mesh->m_IndexBuffer.data(), quad, 12);
        SubMesh sub;
        sub.indexCount = 6;
        sub.vertexCount = 4;
        records.resize(kQuads);
        for (int i = 0; i < kQuads; ++i)
        {
            CanvasRendererRecord& record = records[size_t(i)];
            record.geometry = mesh;
            record.subMeshCount = 1;
            record.subMeshes[0] = sub;
            // Neighbouring quads always differ in material, the worst element order for batching.
            // The texture alternates in step with it, so there are still only four pairs:
            // materials 0 and 2 use texture 1, materials 1 and 3 use texture 2.
            record.materials[0] = materials[i % 4];
            record.texture = 1 + i % 2;
            // Entries 0 and 5 scale the unit quad to 18 and entries 12 and 13 move it on a 100 x
            // 100 grid with a pitch of 20. Quad 205 sits at (100, 40) and ends at x = 118, so a
            // gap of 2 remains and no quads overlap.
            record.localToCanvas[0] = 18.0f;
            record.localToCanvas[5] = 18.0f;
            record.localToCanvas[12] = float(i % 100) * 20.0f;
            record.localToCanvas[13] = float(i / 100) * 20.0f;
            record.localBounds = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 0));
            // Comes last, once the record's matrix and local bounds are in place.
            UpdateCanvasRecordBounds(record);
        }
        settings.cullEmptyRects = 1;
        settings.sortingGridNormalizedSize = 0.1f;
    }
};

Canvas10k& Shared()
{
    static Canvas10k canvas;
    return canvas;
}

void BM_CanvasRebuild(benchmark::State& state)
{
    Canvas10k& canvas = Shared();
    // The batch data lives across iterations and is destroyed once after the loop, so the cost of
    // releasing it is not timed.
    CanvasBatchData batch;
    for (auto _ : state)
    {
        Canvas::ScheduleBatchJobs(batch, kQuads, canvas.records.data(), 1.0f, 4 * kQuads, 6 * kQuads, canvas.settings);
        // The fence covers the batching jobs and the second wait the buffer writes. Both belong to
        // the timing, and the records and batch must not be reused before they finish. The id is
        // then cleared for the next round.
        SyncFence(batch.batchFence);
        canvas.device.WaitOnBufferWriteJobs(batch.writeJobId);
        batch.writeJobId = 0;
    }
    DestroyCanvasBatchData(batch);
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_CanvasRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same vertices and indices in element order.
void BM_CanvasPlainWrite(benchmark::State& state)
{
    Canvas10k& canvas = Shared();
    // 24 bytes a vertex, the same stride that is passed to the fill call: 960,000 bytes in all.
    std::vector<uint8_t> vertices(size_t(24) * 4 * kQuads);
    std::vector<uint16_t> indices(size_t(6) * kQuads);
    const ColorRGBAf white(1, 1, 1, 1);
    for (auto _ : state)
    {
        for (int i = 0; i < kQuads; ++i)
        {
            const CanvasRendererRecord& record = canvas.records[size_t(i)];
            FillCanvasVerticesRGBAGamma(record.geometry->m_VertexData, uint32_t(4 * i), record.localToCanvas, 0, 4,
                                        vertices.data(), white, 0, 24);
            for (int k = 0; k < 6; ++k)
                indices[size_t(6 * i + k)] =
                    uint16_t(reinterpret_cast<const uint16_t*>(canvas.mesh->m_IndexBuffer.data())[k] + 4 * i);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_CanvasPlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The depth grid and the sort alone, on the instances the rebuild makes.
void BM_CanvasDepthGridAndSort(benchmark::State& state)
{
    Canvas10k& canvas = Shared();
    std::vector<UIInstance> instances(kQuads);
    for (int i = 0; i < kQuads; ++i)
    {
        // Instances are filled once outside the timed loop, since only the keys and their sort are
        // measured.
        FillInstance(0, canvas.records[size_t(i)], instances[size_t(i)], true);
        instances[size_t(i)].index = i;
    }
    std::vector<UISortKey> keys(kQuads);
    for (auto _ : state)
    {
        // Keys are computed anew in each iteration. Without this the sort would get its own sorted
        // output from the second iteration on.
        ComputeSortKeys(instances.data(), kQuads, keys.data(), 200);
        SortKeys(keys.data(), kQuads);
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_CanvasDepthGridAndSort)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
