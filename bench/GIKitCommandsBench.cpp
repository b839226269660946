// The realtime GI kit's worker beside plain peers.
//
// Commands: 100,000 48-byte GUID commands (an operation on the one system of
// the worker) queued on the kit's command ring and one Flush, per command;
// the peer pushes the same payloads through tbb::concurrent_bounded_queue to
// one std::thread that pops and runs them, and a last payload that signals
// the producer.
//
// Solve step: one step of 64 systems of 64 x 64 texels on a thread group of
// 4 (4 std::threads per step); the floor writes the same texels from one
// plain loop per system on 4 std::threads.

#include <benchmark/benchmark.h>

#include <tbb/concurrent_queue.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Kits/Enlighten/include/EnlightenUpdateManager.h"

namespace
{
const int kCommands = 100000;
const int kSystems = 64;
const int kSide = 64;
// Execute reads tasks[0] to tasks[kThreads - 1] and GetNumThreads reports the same number, so the
// two must agree. The floor starts this many threads as well.
const int kThreads = 4;

Geo::AnsiAllocator g_Allocator;

void Quiet(int, const char*)
{
}

void InstallKit()
{
    Geo::SetMemoryAllocator(&g_Allocator);
    Geo::SetReportHandler(&Quiet);
}

// The complement in B makes both halves depend on the id: 1 gives A = 1 and B =
// 0xfffffffffffffffe, and even id 0 does not give an all-zero GUID.
Geo::GeoGuid GuidOf(uint64_t id)
{
    Geo::GeoGuid guid;
    guid.A = id;
    guid.B = ~id;
    return guid;
}

// Records of one system in kit memory: an input workspace of one point and
// a core of kSide x kSide texels.
struct SystemRecords
{
    Enlighten::InputWorkspace m_Workspace = {};
    Enlighten::RadSystemCore m_Core = {};
    alignas(16) uint8_t m_Points[4 + 24] = {};

    // m_Blocks[0] points into this same object, so a copied or moved record would still refer to
    // the old one's points. The benchmarks keep each record in place until its manager is
    // released.
    explicit SystemRecords(uint64_t id)
    {
        Geo::GeoGuid guid = GuidOf(id);
        std::memcpy(m_Workspace.m_Header, &guid, 16);
        std::memcpy(m_Core.m_Header, &guid, 16);
        int32_t one = 1, side = kSide;
        std::memcpy(m_Points, &one, 4);
        m_Workspace.m_Blocks[0].m_Data = m_Points;
        m_Workspace.m_Blocks[0].m_Length = sizeof(m_Points);
        std::memcpy(m_Core.m_Header + 16, &side, 4);
        std::memcpy(m_Core.m_Header + 20, &side, 4);
    }
};

typedef Enlighten::SystemGuidCommand<Enlighten::InputLightingCopy> GuidCommand;

void BM_GuidCommands_Kit(benchmark::State& state)
{
    InstallKit();
    static_assert(sizeof(GuidCommand) == 48, "a 48-byte GUID command");
    Enlighten::MultithreadCpuUpdateManager* manager =
        new ("bench manager") Enlighten::MultithreadCpuUpdateManager(Enlighten::UpdateManagerProperties());
    SystemRecords records(1);
    manager->AddSystem(manager->AllocateSystem(&records.m_Workspace, nullptr, 1));
    const GuidCommand command(GuidOf(1), &Enlighten::CpuSystem::CopyInputLighting, Enlighten::InputLightingCopy());
    for (auto _ : state)
    {
        for (int i = 0; i < kCommands; ++i)
            manager->EnqueueCommand(command);
        // Flushing inside the timed loop counts the running of the commands and not just their
        // queuing, as the peer does by waiting for its last payload.
        manager->Flush();
    }
    manager->Shutdown();
    manager->Release();
    state.SetItemsProcessed(state.iterations() * kCommands);
    // The rate is commands per second and kInvert turns it into seconds per command. With 10
    // iterations in 0.5 s, 1,000,000 commands give 2,000,000 per second, inverted to 5e-7 s, which
    // is 500 ns.
    state.counters["ns_per_command"] =
        benchmark::Counter(double(state.iterations()) * kCommands, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The commands run on another thread, whose work the calling thread's CPU clock does not see, so
// the wall clock is used.
BENCHMARK(BM_GuidCommands_Kit)->Unit(benchmark::kMillisecond)->UseRealTime();

// A null m_Operation marks a control payload: with m_Done set it signals the producer, with m_Done
// null as well it ends the consumer.
struct Payload
{
    Geo::GeoGuid m_Guid;
    void (Enlighten::CpuSystem::*m_Operation)(Enlighten::InputLightingCopy);
    Enlighten::InputLightingCopy m_Parameter;
    std::atomic<bool>* m_Done;
};

void BM_GuidCommands_TBB(benchmark::State& state)
{
    InstallKit();
    Enlighten::CpuUpdateManager* manager =
        new ("bench manager") Enlighten::CpuUpdateManager(Enlighten::UpdateManagerProperties());
    SystemRecords records(1);
    Enlighten::CpuSystem* system = manager->AllocateSystem(&records.m_Workspace, nullptr, 1);
    std::vector<Enlighten::CpuSystem*> systems = {system};
    tbb::concurrent_bounded_queue<Payload> queue;
    std::thread consumer([&] {
        for (;;)
        {
            Payload payload;
            queue.pop(payload);
            if (payload.m_Operation == nullptr)
            {
                if (payload.m_Done == nullptr)
                    return;
                // Pairs with the acquire load in the producer: once that reads true, the effects
                // of the operations run before it are visible there. The flag belongs to the
                // producer's current iteration, so the consumer must not touch it after this
                // store.
                payload.m_Done->store(true, std::memory_order_release);
                continue;
            }
            for (Enlighten::CpuSystem* held : systems)
                if (held->GetGuid() == payload.m_Guid)
                {
                    (held->*payload.m_Operation)(payload.m_Parameter);
                    break;
                }
        }
    });
    const Payload payload = {GuidOf(1), &Enlighten::CpuSystem::CopyInputLighting, Enlighten::InputLightingCopy(),
                             nullptr};
    for (auto _ : state)
    {
        for (int i = 0; i < kCommands; ++i)
            queue.push(payload);
        std::atomic<bool> done{false};
        // One producer and one consumer share a first-in, first-out queue, so this payload is
        // reached after the 100,000 pushed before it.
        queue.push(Payload{Geo::GeoGuid(), nullptr, Enlighten::InputLightingCopy(), &done});
        while (!done.load(std::memory_order_acquire))
            std::this_thread::yield();
    }
    // Ends the consumer's loop. The join has to come before the system is removed, because the
    // consumer calls through its pointer.
    queue.push(Payload{Geo::GeoGuid(), nullptr, Enlighten::InputLightingCopy(), nullptr});
    consumer.join();
    manager->RemoveSystem(GuidOf(1), 0);
    manager->Release();
    state.SetItemsProcessed(state.iterations() * kCommands);
    state.counters["ns_per_command"] =
        benchmark::Counter(double(state.iterations()) * kCommands, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GuidCommands_TBB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each Execute runs its task records on kThreads new std::threads.
class BenchThreadGroup : public Enlighten::IThreadGroup
{
public:
    // The group is a local of the benchmark, so there is nothing to free here.
    void Release() override {}
    void Start() override {}
    void Stop() override {}
    int32_t GetNumThreads() const override { return kThreads; }
    void Execute(Enlighten::TaskRecord* tasks) override
    {
        std::thread threads[kThreads];
        // The task record is copied into the lambda, so the thread does not refer to the loop
        // variable or to the array. Joining below means that Execute returns after every task has
        // run.
        for (int i = 0; i < kThreads; ++i)
            threads[i] = std::thread([task = tasks[i]] { Enlighten::RunTask(task); });
        for (std::thread& thread : threads)
            thread.join();
    }
};

// Writes into a plain buffer, as the engine's updater over an atlas region.
class PlainUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    explicit PlainUpdater(uint8_t* destination) : m_Destination(destination) {}
    void Release() override { Geo::GeoDelete(this, "PlainUpdater"); }
    void* GetTextureDataPointer() override { return m_Destination; }
    int32_t GetRowBytes() override { return kSide * 4; }
    int32_t GetDestinationOffset() override { return 0; }
    bool CanWrite() override { return true; }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void BeginWrite() override {}
    void EndWrite() override {}
    bool IsTextureType(int32_t type) override { return type == Enlighten::kOutputTextureTypeRgb9e5; }

private:
    uint8_t* m_Destination;
};

// Owns its updater: Release frees the updater first and then the object itself, so neither pointer
// may be used afterwards. Both come from GeoNew and go back through GeoDelete.
class PlainTexture : public Enlighten::IGpuTexture
{
public:
    explicit PlainTexture(uint8_t* destination) : m_Updater(Geo::GeoNew<PlainUpdater>("PlainUpdater", destination)) {}
    void Release() override
    {
        m_Updater->Release();
        Geo::GeoDelete(this, "PlainTexture");
    }
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    PlainUpdater* m_Updater;
};

void BM_SolveStep_Kit(benchmark::State& state)
{
    InstallKit();
    BenchThreadGroup group;
    Enlighten::UpdateManagerProperties properties;
    properties.m_ThreadGroup = &group;
    Enlighten::MultithreadCpuUpdateManager* manager =
        new ("bench manager") Enlighten::MultithreadCpuUpdateManager(properties);
    std::vector<SystemRecords*> records;
    // Two outputs of 64 x 64 texels at 4 bytes for each system: 32,768 bytes a system, 2,097,152
    // in all. The size is fixed before the loop since the updaters keep raw pointers into the
    // buffer.
    std::vector<uint8_t> atlas(size_t(kSystems) * 2 * kSide * kSide * 4);
    for (int i = 0; i < kSystems; ++i)
    {
        // Allocated one by one so that their addresses hold while the vector grows; a record
        // points into itself and the kit is given its address.
        records.push_back(new SystemRecords(uint64_t(i) + 1));
        Enlighten::CpuSystem* system = manager->AllocateSystem(&records.back()->m_Workspace, nullptr, 1);
        manager->AddSystem(system);
        uint8_t* region = atlas.data() + size_t(i) * 2 * kSide * kSide * 4;
        Enlighten::IGpuTexture* outputs[2] = {Geo::GeoNew<PlainTexture>("PlainTexture", region),
                                              Geo::GeoNew<PlainTexture>("PlainTexture", region + kSide * kSide * 4)};
        system->SetSolutionSpaces(Enlighten::AllocateSystemSolutionSpace(&records.back()->m_Core, outputs,
                                                                         Enlighten::kIrradianceFormatRgb9e5));
    }
    for (auto _ : state)
    {
        // Nothing changes the input between iterations, so an update is forced before each Update
        // to have work in each step.
        manager->ForceUpdate(-1);
        manager->Update();
        manager->Flush();
    }
    manager->Shutdown();
    manager->Release();
    for (SystemRecords* record : records)
        delete record;
    benchmark::DoNotOptimize(atlas.data());
}
BENCHMARK(BM_SolveStep_Kit)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SolveStep_Floor(benchmark::State& state)
{
    std::vector<uint8_t> atlas(size_t(kSystems) * 2 * kSide * kSide * 4);
    const uint32_t irradiance = 0x7c0a0b0c;
    const uint8_t flat[4] = {128, 128, 255, 255};
    for (auto _ : state)
    {
        // fetch_add hands each index to one thread, so no two threads write the same region and no
        // lock is needed. Each of the 4 threads takes one index past the end before it stops,
        // leaving the counter at 68.
        std::atomic<int> next{0};
        std::thread threads[kThreads];
        for (std::thread& thread : threads)
            thread = std::thread([&] {
                for (int i = next.fetch_add(1); i < kSystems; i = next.fetch_add(1))
                {
                    uint8_t* region = atlas.data() + size_t(i) * 2 * kSide * kSide * 4;
                    for (int t = 0; t < kSide * kSide; ++t)
                        std::memcpy(region + 4 * t, &irradiance, 4);
                    for (int t = 0; t < kSide * kSide; ++t)
                        std::memcpy(region + kSide * kSide * 4 + 4 * t, flat, 4);
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(atlas.data());
}
BENCHMARK(BM_SolveStep_Floor)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
