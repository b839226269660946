// The realtime GI runtime's worker group and file stream beside plain peers.
//
// Execute: one GIWorkerThreadGroup::Execute of 4 workers, each running one
// task (empty, or 50 us of spinning); the peer runs and waits the same four
// tasks with one tbb::task_group. Each Execute wakes every worker through its
// own semaphore and waits on each one's done semaphore, so the empty case
// measures that hand-over.
//
// Stream: a 4 MiB "vis" file read through GIFileStream (its length, then its
// body in one read, into a buffer kept between iterations), and
// ReadGIDataBlock over a file of 10,000 block headers (length 0 each), each
// from an open FileAccessor; the floors read() the same bytes in one call
// and in 4,096-byte pages.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"
#include "Runtime/GI/Enlighten/GIWorkerThreads.h"

namespace
{
const int kWorkers = 4;
const size_t kVisBytes = 4 << 20;
const int kHeaders = 10000;

Geo::AnsiAllocator g_Allocator;

void Quiet(int, const char*)
{
}

bool Spin(void* argument)
{
    const auto microseconds = *static_cast<const int*>(argument);
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    while (std::chrono::steady_clock::now() < end)
    {
    }
    return false;
}

struct Files
{
    std::string vis;
    std::string headers;
    Files()
    {
        InitializeCore();
        CreateFileSystem();
        Geo::SetMemoryAllocator(&g_Allocator);
        Geo::SetReportHandler(&Quiet);
        const char* temp = std::getenv("TMPDIR");
        const std::string folder = temp != nullptr ? temp : "/tmp";
        vis = folder + "/orvex-bench-gi-" + std::to_string(getpid()) + ".vis";
        headers = folder + "/orvex-bench-gi-" + std::to_string(getpid()) + ".blocks";
        std::vector<uint8_t> bytes(4 + kVisBytes, 0x5a);
        const uint32_t length = uint32_t(kVisBytes);
        std::memcpy(bytes.data(), &length, 4);
        Write(vis, bytes);
        std::vector<uint8_t> blocks(size_t(kHeaders) * 8, 0);
        for (int i = 0; i < kHeaders; ++i)
            blocks[size_t(i) * 8] = uint8_t(i);
        Write(headers, blocks);
    }
    ~Files()
    {
        std::remove(vis.c_str());
        std::remove(headers.c_str());
    }
    static void Write(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

void GroupExecute(benchmark::State& state)
{
    TheFiles();
    int microseconds = int(state.range(0));
    // The group's console lines (some begin with spaces) stay out of the
    // benchmark's JSON.
    std::fflush(stdout);
    const int console = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    GIWorkerThreadGroup* group = GIWorkerThreadGroup::Create(kWorkers);
    group->Start();
    // Each worker prints its line when it starts: one empty Execute waits
    // for all of them.
    Enlighten::TaskRecord none[kWorkers] = {};
    group->Execute(none);
    std::fflush(stdout);
    ::dup2(console, 1);
    ::close(null);
    ::close(console);
    Enlighten::TaskRecord tasks[kWorkers];
    for (Enlighten::TaskRecord& task : tasks)
        task = {&Spin, nullptr, &microseconds};
    for (auto _ : state)
        group->Execute(tasks);
    group->Release();
}

void TaskGroupTBB(benchmark::State& state)
{
    int microseconds = int(state.range(0));
    tbb::task_group group;
    for (auto _ : state)
    {
        for (int i = 0; i < kWorkers; ++i)
            group.run([&microseconds] { Spin(&microseconds); });
        group.wait();
    }
}

// The stream alone: the length, then the body into a buffer kept between
// iterations, as the floors keep theirs.
void StreamVis(benchmark::State& state)
{
    const Files& files = TheFiles();
    std::vector<uint8_t> buffer(kVisBytes);
    for (auto _ : state)
    {
        FileAccessor file;
        file.Open(files.vis.c_str(), kFileOpenRead);
        GIFileStream stream(&file);
        uint32_t length = 0;
        stream.Read(&length, 4, 1);
        benchmark::DoNotOptimize(stream.Read(buffer.data(), 1, length));
        file.Close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVisBytes));
}

void StreamHeaders(benchmark::State& state)
{
    const Files& files = TheFiles();
    for (auto _ : state)
    {
        FileAccessor file;
        file.Open(files.headers.c_str(), kFileOpenRead);
        GIFileStream stream(&file);
        Enlighten::DataBlock block;
        for (int i = 0; i < kHeaders; ++i)
            ReadGIDataBlock(block, stream);
        benchmark::DoNotOptimize(block);
        file.Close();
    }
}

// read() of a whole file, in one call (page 0) or in pages of `page` bytes.
void ReadFloor(benchmark::State& state, const std::string& path, size_t bytes, size_t page)
{
    std::vector<uint8_t> buffer(bytes + 4);
    for (auto _ : state)
    {
        const int descriptor = ::open(path.c_str(), O_RDONLY);
        size_t done = 0;
        for (;;)
        {
            const size_t want = page == 0 ? buffer.size() - done : page;
            const ssize_t got = ::read(descriptor, buffer.data() + done, std::min(want, buffer.size() - done));
            if (got <= 0)
                break;
            done += size_t(got);
        }
        benchmark::DoNotOptimize(done);
        ::close(descriptor);
    }
}

void VisReadFloor(benchmark::State& state)
{
    ReadFloor(state, TheFiles().vis, 4 + kVisBytes, 0);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVisBytes));
}

void VisPagesReadFloor(benchmark::State& state)
{
    ReadFloor(state, TheFiles().vis, 4 + kVisBytes, 4096);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVisBytes));
}

void HeadersReadFloor(benchmark::State& state)
{
    ReadFloor(state, TheFiles().headers, size_t(kHeaders) * 8, 0);
}

void HeadersPagesReadFloor(benchmark::State& state)
{
    ReadFloor(state, TheFiles().headers, size_t(kHeaders) * 8, 4096);
}
} // namespace

// The names pair each contender with its peer or floor (tools/bench).
BENCHMARK(GroupExecute)->Name("BM_Execute_Group")->Arg(0)->Arg(50)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(TaskGroupTBB)->Name("BM_Execute_TBB")->Arg(0)->Arg(50)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(StreamVis)->Name("BM_StreamVis_Stream")->Unit(benchmark::kMicrosecond);
BENCHMARK(VisReadFloor)->Name("BM_StreamVis_Floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(StreamVis)->Name("BM_StreamVisPages_Stream")->Unit(benchmark::kMicrosecond);
BENCHMARK(VisPagesReadFloor)->Name("BM_StreamVisPages_Floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(StreamHeaders)->Name("BM_StreamHeaders_Stream")->Unit(benchmark::kMicrosecond);
BENCHMARK(HeadersReadFloor)->Name("BM_StreamHeaders_Floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(StreamHeaders)->Name("BM_StreamHeaderPages_Stream")->Unit(benchmark::kMicrosecond);
BENCHMARK(HeadersPagesReadFloor)->Name("BM_StreamHeaderPages_Floor")->Unit(benchmark::kMicrosecond);
