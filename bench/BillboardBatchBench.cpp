#include <benchmark/benchmark.h>

// The batched build of 100,000 billboards of one quad asset on 4 workers
// (the main thread and 3 job threads): the instances grouped into draws of
// at most 65535 vertices, each group split into jobs of about 512
// instances, every job filling its vertices and indices into one buffer;
// beside the floor of writing the same vertex and index bytes once with
// the same jobs. Target: under 2 ms per build.

#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Renderers/BillboardRenderer.h"

namespace
{
constexpr int32_t kBillboards = 100000;

struct Batch
{
    BillboardData data{kMemTempAlloc};
    std::vector<BillboardInstance> instances;
    std::vector<BillboardVertex> vertices;
    std::vector<uint16_t> indices;
    dynamic_array<BillboardBatchGroup> groups{kMemTempAlloc};
    struct Job
    {
        int32_t first, end;
        uint32_t baseVertex;
        size_t vertexAt, indexAt;
    };
    std::vector<Job> jobs;

    Batch()
    {
        InitializeMainThreadMemory();
        if (!IsJobSystemCreated())
            CreateJobSystem("Bench Job System", "Worker Thread", 3);
        const Vector2f quad[4] = {Vector2f(-0.5f, 0), Vector2f(0.5f, 0), Vector2f(0.5f, 1), Vector2f(-0.5f, 1)};
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        for (const Vector2f& v : quad)
            data.vertices.push_back(v);
        for (uint16_t i : triangles)
            data.indices.push_back(i);
        data.UpdateDrawable();
        for (int32_t i = 0; i < kBillboards; ++i)
        {
            BillboardInstance instance;
            instance.data = &data;
            instance.position = Vector3f(float(i % 300), 0.0f, float(i / 300));
            instance.parameters = Vector4f(1.0f + float(i % 3), 2.0f, float(i % 628) * 0.01f, 0.0f);
            instances.push_back(instance);
        }
        vertices.resize(size_t(kBillboards) * 4);
        indices.resize(size_t(kBillboards) * 6);
    }
    // The groups and their job ranges, as the batched draw makes them.
    void Plan()
    {
        PlanBillboardBatch(instances.data(), kBillboards, groups);
        jobs.clear();
        dynamic_array<BillboardBatchGroup> ranges(kMemTempAlloc);
        for (const BillboardBatchGroup& group : groups)
        {
            SplitBillboardJobs(group.first, group.end - group.first, ranges);
            for (const BillboardBatchGroup& range : ranges)
                jobs.push_back(Job{range.first, range.end, uint32_t(range.first - group.first) * 4u,
                                   size_t(range.first) * 4u, size_t(range.first) * 6u});
        }
    }
};

Batch& TheBatch()
{
    static Batch batch;
    return batch;
}

void FillJob(void* userData, unsigned index)
{
    Batch& batch = *static_cast<Batch*>(userData);
    const Batch::Job& job = batch.jobs[index];
    FillBillboardGeometry(&batch.vertices[job.vertexAt], &batch.indices[job.indexAt], batch.data,
                          batch.instances.data(), job.first, job.end, job.baseVertex);
}

void WriteJob(void* userData, unsigned index)
{
    Batch& batch = *static_cast<Batch*>(userData);
    const Batch::Job& job = batch.jobs[index];
    const size_t count = size_t(job.end - job.first);
    std::memset(static_cast<void*>(&batch.vertices[job.vertexAt]), 1, count * 4 * sizeof(BillboardVertex));
    std::memset(&batch.indices[job.indexAt], 2, count * 6 * sizeof(uint16_t));
}

void RunJobs(Batch& batch, JobForEachFunction function)
{
    JobFence fence;
    ScheduleJobForEach(fence, function, &batch, int(batch.jobs.size()), nullptr);
    SyncFence(fence);
}

void BuildBatch(benchmark::State& state)
{
    Batch& batch = TheBatch();
    for (auto _ : state)
    {
        batch.Plan();
        RunJobs(batch, &FillJob);
        benchmark::DoNotOptimize(batch.vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBillboards);
    state.counters["jobs"] = double(batch.jobs.size());
}

// The floor: the same bytes written by the same jobs, with no geometry.
void WriteBytes(benchmark::State& state)
{
    Batch& batch = TheBatch();
    batch.Plan();
    for (auto _ : state)
    {
        RunJobs(batch, &WriteJob);
        benchmark::DoNotOptimize(batch.vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBillboards);
}
} // namespace

BENCHMARK(BuildBatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
