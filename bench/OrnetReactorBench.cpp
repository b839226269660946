// The transport's hot paths beside their floors.
//
// Datagrams: 100-byte datagrams that a sender thread sends to one loopback
// socket, read by the reactor and handed to a worker (one hand-off each),
// which returns each buffer to its bus; the floor is a plain receive loop on
// one thread over the same kind of socket pair. The sender keeps at most
// kWindow datagrams in flight, counted at the receiving end, so the kernel's
// queue never overflows. Reported as datagrams per second.
//
// Timers: 100,000 timers with deadlines spread over the wheel's range,
// scheduled and fired through TimerWheel, beside std::priority_queue over
// the same deadlines.

#include <benchmark/benchmark.h>

#include <atomic>
#include <netinet/in.h>
#include <queue>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/UdpSocket.h"
#include "Runtime/Networking/Transport/TimerWheel.h"
#include "Runtime/Networking/Transport/TransportRuntime.h"

namespace
{
constexpr int kBatch = 20000;
constexpr int kWindow = 512;

class CountingHost : public TransportHostBase
{
public:
    CountingHost(TransportRuntime& runtime, int handle)
        : TransportHostBase(handle, 8, runtime.GetConfig().m_ReactorMaximumSentMessages,
                            runtime.GetConfig().m_MaxPacketSize)
    {
    }
    int RouteDatagram(const PacketBuffer&) override { return 0; }
    void HandleUserPacket(int, PacketBuffer&) override { handled.fetch_add(1, std::memory_order_release); }
    void HandleSystemPacket(int, PacketBuffer&) override {}
    void HandleEvent(int, const WorkerEvent&) override {}
    void CleanupConnections(int) override {}
    std::atomic<int64_t> handled{0};
};

struct Loopback
{
    Loopback()
    {
        receiver = BindUdpSocket("127.0.0.1", 0);
        int size = 4 << 20;
        setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
        UdpSocket view(dup(receiver));
        ResolveAddress("127.0.0.1", static_cast<uint16_t>(view.GetLocalPort()), AF_INET,
                       reinterpret_cast<sockaddr*>(&target), sizeof(target));
    }
    int receiver;
    sockaddr_in target;
};

// Sends `count` datagrams, never more than kWindow ahead of `received`.
void Feed(UdpSocket& sender, const sockaddr_in& target, const std::atomic<int64_t>& received, int64_t base, int count)
{
    uint8_t packet[100] = {0, 1};
    for (int i = 0; i < count; ++i)
    {
        while (i - (received.load(std::memory_order_acquire) - base) >= kWindow)
            std::this_thread::yield();
        sender.SendTo(packet, sizeof(packet), reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    }
}

void BM_Datagrams_Reactor(benchmark::State& state)
{
    GlobalConfig config;
    config.m_ThreadAwakeTimeout = 1;
    Loopback loopback;
    TransportRuntime runtime(config);
    runtime.Start();
    CountingHost* host = ORVEX_NEW(CountingHost, kMemOrnet, runtime, loopback.receiver);
    runtime.AddHost(host);
    UdpSocket sender;
    for (auto _ : state)
    {
        int64_t base = host->handled.load();
        std::thread feeder([&] { Feed(sender, loopback.target, host->handled, base, kBatch); });
        while (host->handled.load(std::memory_order_acquire) - base < kBatch)
            std::this_thread::yield();
        feeder.join();
    }
    state.counters["dropped"] = runtime.GetStatistics().GetDropped();
    state.SetItemsProcessed(state.iterations() * kBatch);
    runtime.Shutdown();
}
BENCHMARK(BM_Datagrams_Reactor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Datagrams_PlainReceive(benchmark::State& state)
{
    Loopback loopback;
    UdpSocket sender;
    std::atomic<int64_t> received{0};
    uint8_t buffer[2000];
    for (auto _ : state)
    {
        int64_t base = received.load();
        std::thread feeder([&] { Feed(sender, loopback.target, received, base, kBatch); });
        for (int i = 0; i < kBatch; ++i)
        {
            recv(loopback.receiver, buffer, sizeof(buffer), 0);
            received.fetch_add(1, std::memory_order_release);
        }
        feeder.join();
    }
    close(loopback.receiver);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Datagrams_PlainReceive)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr int kTimers = 100000;

std::vector<uint32_t> Deadlines()
{
    std::mt19937 random(17);
    std::uniform_int_distribution<uint32_t> delay(1, 12000);
    std::vector<uint32_t> deadlines(kTimers);
    for (uint32_t& d : deadlines)
        d = delay(random);
    return deadlines;
}

void CountFired(void* context, TimerKind, TimerLink*)
{
    ++*static_cast<int*>(context);
}

void BM_Timers_Wheel(benchmark::State& state)
{
    const std::vector<uint32_t> deadlines = Deadlines();
    std::vector<TimerLink> links(kTimers);
    TimerWheel wheel(1, 12000, 0);
    uint32_t now = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kTimers; ++i)
            wheel.AddResend(links[i], deadlines[i]);
        int fired = 0;
        for (uint32_t end = now + 12001; now != end; ++now)
            wheel.Process(now, &CountFired, &fired);
        benchmark::DoNotOptimize(fired);
    }
    state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(BM_Timers_Wheel)->Unit(benchmark::kMillisecond);

void BM_Timers_PlainHeap(benchmark::State& state)
{
    const std::vector<uint32_t> deadlines = Deadlines();
    for (auto _ : state)
    {
        std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<uint32_t>> heap;
        for (uint32_t d : deadlines)
            heap.push(d);
        int fired = 0;
        while (!heap.empty())
        {
            heap.pop();
            ++fired;
        }
        benchmark::DoNotOptimize(fired);
    }
    state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(BM_Timers_PlainHeap)->Unit(benchmark::kMillisecond);
} // namespace
