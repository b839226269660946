// The job system beside oneTBB, at 8 threads each: the main job queue with 7 workers plus the waiting main
// thread, and a TBB arena of 8 (7 workers plus the main thread). Each case runs in both, so one run shows the
// ratio. The tiny-job case also counts the process's context switches per job.
//
// The starvation case runs with more threads than cores (pin the run to two cores): waiters spin on a long
// dependency while the worker that runs it needs a core. Its peer is the long work done on the main thread
// alone; a ratio near 1 means spinning waiters left the core to the dependency.

#include <benchmark/benchmark.h>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/JobSystem.h"

namespace
{
const int kThreads = 8;

void StartJobs(int workers = kThreads - 1)
{
    InitializeMainThreadMemory();
    if (!IsJobSystemCreated())
        CreateJobSystem("Bench Job System", "Worker Thread", workers);
}

void StopJobs()
{
    ShutdownJobSystem();
}

// An arena of `threads` (the main thread and threads - 1 workers), 2..kThreads.
tbb::task_arena& Arena(int threads = kThreads)
{
    static tbb::global_control limit(tbb::global_control::max_allowed_parallelism, kThreads);
    static tbb::task_arena* arenas[kThreads + 1] = {};
    if (arenas[threads] == nullptr)
        arenas[threads] = new tbb::task_arena(threads);
    return *arenas[threads];
}

// Context switches of the whole process, and the voluntary ones (sleeps) of the calling thread.
long ContextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// Processor time of the whole process in microseconds: with more threads than cores, time spent polling
// beside the long dependency shows here.
double ProcessCpuMicroseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

long OwnSleeps()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// Work per item: light is a multiply-add, heavy a few microseconds of arithmetic.
inline float LightItem(float x)
{
    return x * 1.0001f + 0.5f;
}

float HeavyItem(float x)
{
    for (int i = 0; i < 400; ++i)
        x = std::sqrt(x * x + 1.0f) * 0.999f;
    return x;
}

struct ForData
{
    std::vector<float> values;
    BlockRange ranges[kMaxJobsPerRange];
    bool heavy;
};

void RunRange(void* userData, unsigned index)
{
    ForData* data = static_cast<ForData*>(userData);
    const BlockRange& range = data->ranges[index];
    float* values = data->values.data();
    if (data->heavy)
        for (int i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
            values[i] = HeavyItem(values[i]);
    else
        for (int i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
            values[i] = LightItem(values[i]);
}

// ---------------------------------------------------------------------------------------------------------------
// Parallel-for: range 0 = 1e6 light items, 1 = 1e3 heavy items

void ParallelForArgs(benchmark::internal::Benchmark* b)
{
    b->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
}

void BM_ParallelFor_Jobs(benchmark::State& state)
{
    StartJobs();
    ForData data;
    data.heavy = state.range(0) == 1;
    int items = data.heavy ? 1000 : 1000000;
    data.values.assign(items, 1.0f);
    for (auto _ : state)
    {
        int count = ConfigureBlockRanges(data.ranges, items, 1);
        JobFence fence;
        ScheduleJobForEach(fence, RunRange, &data, count, nullptr);
        SyncFence(fence);
        benchmark::DoNotOptimize(data.values.data());
    }
    StopJobs();
}
BENCHMARK(BM_ParallelFor_Jobs)->Apply(ParallelForArgs);

void BM_ParallelFor_TBB(benchmark::State& state)
{
    bool heavy = state.range(0) == 1;
    int items = heavy ? 1000 : 1000000;
    std::vector<float> values(items, 1.0f);
    float* v = values.data();
    for (auto _ : state)
    {
        Arena().execute(
            [&]
            {
                tbb::parallel_for(tbb::blocked_range<int>(0, items),
                                  [&](const tbb::blocked_range<int>& r)
                                  {
                                      if (heavy)
                                          for (int i = r.begin(); i < r.end(); ++i)
                                              v[i] = HeavyItem(v[i]);
                                      else
                                          for (int i = r.begin(); i < r.end(); ++i)
                                              v[i] = LightItem(v[i]);
                                  });
            });
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ParallelFor_TBB)->Apply(ParallelForArgs);

// ---------------------------------------------------------------------------------------------------------------
// 200 waves of 32 small jobs, each wave depending on the one before; time per wave

const int kWaves = 200;
const int kWaveJobs = 32;

void SmallWork(std::atomic<int>* counter)
{
    float x = 1.0f;
    for (int i = 0; i < 50; ++i)
        x = x * 1.0001f + 0.5f;
    benchmark::DoNotOptimize(x);
    counter->fetch_add(1, std::memory_order_relaxed);
}

void WaveJob(void* userData, unsigned)
{
    SmallWork(static_cast<std::atomic<int>*>(userData));
}

void BM_DependentWaves_Jobs(benchmark::State& state)
{
    StartJobs();
    std::atomic<int> counter{0};
    for (auto _ : state)
    {
        std::vector<JobFence> fences(kWaves);
        JobFence previous;
        for (int w = 0; w < kWaves; ++w)
        {
            ScheduleJobForEachDepends(fences[w], WaveJob, &counter, kWaveJobs, previous, nullptr);
            previous = fences[w];
        }
        SyncFence(fences[kWaves - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kWaves);
    StopJobs();
}
BENCHMARK(BM_DependentWaves_Jobs)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_DependentWaves_TBB(benchmark::State& state)
{
    std::atomic<int> counter{0};
    for (auto _ : state)
    {
        Arena().execute(
            [&]
            {
                tbb::task_group group;
                for (int w = 0; w < kWaves; ++w)
                {
                    for (int j = 0; j < kWaveJobs; ++j)
                        group.run([&] { SmallWork(&counter); });
                    group.wait();
                }
            });
    }
    state.SetItemsProcessed(state.iterations() * kWaves);
}
BENCHMARK(BM_DependentWaves_TBB)->UseRealTime()->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------------------------
// 10,000 tiny single jobs scheduled one by one, then waited for; time and context switches per job, at 4 and 8
// threads (the main thread with 3 or 7 workers). The peer waits once for its task group, running tasks while
// it waits; wait 0 does the same here: the main thread runs ready jobs until every job has run, then clears
// the fences (all done by then). Wait 1 syncs every job's fence in turn, the engine's usual shape, which adds a
// look at each job's group after the work.

const int kTinyJobs = 10000;

void TinyJob(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1, std::memory_order_relaxed);
}

inline void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void BM_TinyJobs_Jobs(benchmark::State& state)
{
    StartJobs(int(state.range(0)) - 1);
    bool syncEach = state.range(1) == 1;
    std::atomic<int> counter{0};
    std::vector<JobFence> fences(kTinyJobs);
    long switches = 0;
    long sleeps = 0;
    for (auto _ : state)
    {
        long before = ContextSwitches();
        long slept = OwnSleeps();
        int target = counter.load(std::memory_order_relaxed) + kTinyJobs;
        for (int i = 0; i < kTinyJobs; ++i)
            ScheduleJob(fences[i], TinyJob, &counter);
        if (syncEach)
        {
            for (int i = 0; i < kTinyJobs; ++i)
                SyncFence(fences[i]);
        }
        else
        {
            while (counter.load(std::memory_order_acquire) < target)
                if (!ExecuteOneJob())
                    SpinPause();
            for (int i = 0; i < kTinyJobs; ++i)
                ClearFence(fences[i]);
        }
        switches += ContextSwitches() - before;
        sleeps += OwnSleeps() - slept;
    }
    state.SetItemsProcessed(state.iterations() * kTinyJobs);
    state.counters["ctxsw/job"] = double(switches) / double(state.iterations() * kTinyJobs);
    state.counters["mainsleeps"] = double(sleeps) / double(state.iterations());
    StopJobs();
}
BENCHMARK(BM_TinyJobs_Jobs)
    ->ArgNames({"threads", "wait"})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Args({4, 1})
    ->Args({8, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_TinyJobs_TBB(benchmark::State& state)
{
    std::atomic<int> counter{0};
    long switches = 0;
    for (auto _ : state)
    {
        long before = ContextSwitches();
        Arena(int(state.range(0)))
            .execute(
                [&]
                {
                    tbb::task_group group;
                    for (int i = 0; i < kTinyJobs; ++i)
                        group.run([&] { TinyJob(&counter); });
                    group.wait();
                });
        switches += ContextSwitches() - before;
    }
    state.SetItemsProcessed(state.iterations() * kTinyJobs);
    state.counters["ctxsw/job"] = double(switches) / double(state.iterations() * kTinyJobs);
}
BENCHMARK(BM_TinyJobs_TBB)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------------------------
// Starvation: 8 workers (run on two cores); one job does long work, 7 jobs wait for it on workers and the
// main thread waits for all. Peer: the long work alone on the main thread.

float LongWork()
{
    float x = 1.0f;
    for (int i = 0; i < 1000; ++i)
        x = HeavyItem(x);
    return x;
}

struct StarvationData
{
    JobFence longFence;
    std::atomic<float> result{0.0f};
};

void LongJob(void* userData)
{
    static_cast<StarvationData*>(userData)->result.store(LongWork(), std::memory_order_relaxed);
}

void WaitingJob(void* userData, unsigned)
{
    WaitForFence(static_cast<StarvationData*>(userData)->longFence);
}

void BM_LongDependency_Jobs(benchmark::State& state)
{
    StartJobs(kThreads);
    StarvationData data;
    double cpu = 0.0;
    for (auto _ : state)
    {
        double before = ProcessCpuMicroseconds();
        ScheduleJob(data.longFence, LongJob, &data);
        JobFence waiters;
        ScheduleJobForEach(waiters, WaitingJob, &data, kThreads - 1, nullptr);
        SyncFence(waiters);
        SyncFence(data.longFence);
        cpu += ProcessCpuMicroseconds() - before;
    }
    state.counters["processCpu_us"] = cpu / double(state.iterations());
    StopJobs();
}
BENCHMARK(BM_LongDependency_Jobs)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_LongDependency_Alone(benchmark::State& state)
{
    double cpu = 0.0;
    for (auto _ : state)
    {
        double before = ProcessCpuMicroseconds();
        benchmark::DoNotOptimize(LongWork());
        cpu += ProcessCpuMicroseconds() - before;
    }
    state.counters["processCpu_us"] = cpu / double(state.iterations());
}
BENCHMARK(BM_LongDependency_Alone)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace
