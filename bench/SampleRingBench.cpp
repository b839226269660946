// The sample ring of video audio across two threads beside its peer: ten
// seconds of 48 kHz stereo written by a producer thread in 1,024-frame
// blocks and read by the calling thread in blocks of 1,024 floats (the
// kit's mixer's share), through the lock-free SampleRing and through the
// same ring guarded by a mutex (the peer; the figure to reach: the lock-free
// ring at least as fast, a time ratio of at most 1.0). Floats per second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/SampleRing.h"
#include "Runtime/Core/Memory/CoreStartup.h"

namespace
{
constexpr uint32_t kCapacity = 524288;
constexpr uint32_t kTotalFloats = 48000 * 2 * 10;
constexpr uint32_t kWriteBlock = 2048;
constexpr uint32_t kReadBlock = 1024;

// The peer: plain positions under one lock.
struct MutexRing
{
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kCapacity);
    std::mutex lock;
    uint32_t read = 0;
    uint32_t write = 0;

    uint32_t Move(uint8_t* data, uint32_t bytes, bool reading)
    {
        std::lock_guard<std::mutex> guard(lock);
        uint32_t done = 0;
        for (int pass = 0; pass < 2 && done < bytes; ++pass)
        {
            uint32_t& own = reading ? read : write;
            const uint32_t used = write - read;
            const uint32_t room = reading ? used : kCapacity - used;
            const uint32_t offset = own & (kCapacity - 1);
            uint32_t part = std::min({kCapacity - offset, room, bytes - done});
            part -= part % 8;
            if (part == 0)
                break;
            if (reading)
                std::memcpy(data + done, buffer.data() + offset, part);
            else
                std::memcpy(buffer.data() + offset, data + done, part);
            own += part;
            done += part;
        }
        return done / 4;
    }
};

template<class Write, class Read>
void Transfer(Write write, Read read)
{
    std::thread producer(
        [&write]
        {
            std::vector<float> block(kWriteBlock, 0.25f);
            uint32_t sent = 0;
            while (sent < kTotalFloats)
            {
                const uint32_t wrote = write(block.data(), std::min(kWriteBlock, kTotalFloats - sent));
                sent += wrote;
                if (wrote == 0)
                    std::this_thread::yield();
            }
        });
    std::vector<float> out(kReadBlock);
    uint32_t received = 0;
    while (received < kTotalFloats)
    {
        const uint32_t got = read(out.data(), kReadBlock);
        received += got;
        if (got == 0)
            std::this_thread::yield();
    }
    producer.join();
    benchmark::DoNotOptimize(out.data());
}

void BM_SampleRingAcrossThreads(benchmark::State& state)
{
    InitializeCore();
    SampleRing ring;
    ring.Allocate(kCapacity, kMemAudio);
    for (auto _ : state)
        Transfer([&ring](const float* data, uint32_t count) { return ring.Write(data, count, 2); },
                 [&ring](float* data, uint32_t count) { return ring.Read(data, count, 2); });
    ring.FreeBuffer();
    state.SetItemsProcessed(state.iterations() * int64_t(kTotalFloats));
}

void BM_MutexRingAcrossThreads(benchmark::State& state)
{
    MutexRing ring;
    for (auto _ : state)
        Transfer([&ring](const float* data, uint32_t count)
                 { return ring.Move(reinterpret_cast<uint8_t*>(const_cast<float*>(data)), count * 4, false); },
                 [&ring](float* data, uint32_t count)
                 { return ring.Move(reinterpret_cast<uint8_t*>(data), count * 4, true); });
    state.SetItemsProcessed(state.iterations() * int64_t(kTotalFloats));
}
} // namespace

BENCHMARK(BM_SampleRingAcrossThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MutexRingAcrossThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
