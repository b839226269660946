// A service's block queue: 100,000 events of 200 bytes queued from the main
// thread and saved by the service's worker in blocks of 100 (each block a
// folder with its "s" and "e" files), events per second, beside writing the
// same lines with fwrite into one file per 100 events (the floor: the
// bytes on disk without the queue).
//
// Figure: within 2x of the floor, or the share of the rule that keeps it
// above stated (the reference-counted record and the job on the worker per
// event, the folder and header file per block; the texts are queued ready,
// without an event's envelope).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Web/Services/CloudJobScheduler.h"
#include "Runtime/Web/Services/EventBlockQueue.h"

namespace
{
constexpr int kEvents = 100000;
constexpr int kPerBlock = 100;

std::string Event(int n)
{
    std::string json = "{\"n\":" + std::to_string(n) + ",\"pad\":\"";
    json.append(200 - json.size() - 2, 'x');
    json += "\"}";
    return json;
}

std::string Scratch(const char* name)
{
    static bool started = [] {
        InitializeCore();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        return true;
    }();
    (void)started;
    const std::string folder =
        (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

void BM_ServiceQueueSave(benchmark::State& state)
{
    const std::string archive = Scratch("orvex-service-queue");
    std::string events[16];
    for (int i = 0; i < 16; ++i)
        events[i] = Event(i);
    for (auto _ : state)
    {
        CloudJobScheduler scheduler;
        scheduler.Init();
        EventBlockQueue queue;
        queue.Init(CoreString(archive.c_str()), &scheduler);
        queue.Start(CoreString("{\"session\":\"bench\"}"), kPerBlock, 100000);
        for (int i = 0; i < kEvents; ++i)
        {
            const std::string& json = events[i & 15];
            EventRecord* record = EventRecord::Create(json.data(), json.size(), 0);
            queue.QueueEvent(record);
            record->Release();
        }
        // Every add and save has run once the worker is idle.
        scheduler.WaitIdle();
        queue.Stop();
        scheduler.Shutdown();
        state.PauseTiming();
        const auto stored = std::distance(std::filesystem::directory_iterator(archive),
                                          std::filesystem::directory_iterator());
        if (stored != kEvents / kPerBlock)
        {
            state.SkipWithError("the queue did not store one folder per 100 events");
            break;
        }
        std::filesystem::remove_all(archive);
        std::filesystem::create_directories(archive);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
    std::filesystem::remove_all(archive);
}
BENCHMARK(BM_ServiceQueueSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ServiceQueueSaveFloor(benchmark::State& state)
{
    const std::string folder = Scratch("orvex-service-floor");
    std::string events[16];
    for (int i = 0; i < 16; ++i)
        events[i] = Event(i) + "\n";
    for (auto _ : state)
    {
        for (int block = 0; block < kEvents / kPerBlock; ++block)
        {
            const std::string path = folder + "/" + std::to_string(block);
            FILE* file = std::fopen(path.c_str(), "wb");
            for (int i = 0; i < kPerBlock; ++i)
            {
                const std::string& line = events[(block * kPerBlock + i) & 15];
                std::fwrite(line.data(), 1, line.size(), file);
            }
            std::fclose(file);
        }
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ServiceQueueSaveFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

