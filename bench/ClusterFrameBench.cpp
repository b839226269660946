// Cluster rendering's frame data and lock-step.
//
// Frame data: writing and then reading the engine's frame data (the random
// state, the input manager's state, the time state and 256 cluster inputs),
// beside a plain memcpy of the same number of bytes there and back (the
// floor). Each field travels through a transfer of its own, so the target
// is at most 4x the floor.
//
// Lock-step: frames per second of a master and one slave in one process on
// loopback, 2 KB of frame data each (the master publishes, the slave takes
// it and acknowledges, the master waits for the acknowledgement), beside a
// plain UDP echo of the same 2 KB over two sockets and a thread (the peer).
// A frame waits for the transport's periods (ThreadAwakeTimeout 1 ms) and
// for the nodes' 1 ms polling sleeps, both the nodes' rule: most of a
// frame's time is those waits. Target: at least 300 frames per second.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Networking/Cluster/ClusterInput.h"
#include "Runtime/Networking/Cluster/ClusterRenderer.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
constexpr int kInputs = 256;
constexpr size_t kLockStepBytes = 2048;

template<class T>
T* Make(int32_t slot)
{
    T* object = static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(slot, object);
    return object;
}

struct World
{
    World()
    {
        InitializeCore();
        InitializeObjectModel();
        Make<TimeManager>(kTimeManagerSlot);
        Make<InputManager>(kInputManagerSlot);
        ClusterInputManager* inputs = Make<ClusterInputManager>(kClusterInputManagerSlot);
        for (int i = 0; i < kInputs; ++i)
            inputs->AddInput(("input" + std::to_string(i)).c_str(), "Device", "", i % 32, i % 4);
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

void BM_FrameData_Engine(benchmark::State& state)
{
    GetWorld();
    dynamic_array<uint8_t> frame(kMemTempAlloc);
    for (auto _ : state)
    {
        frame.resize_uninitialized(0);
        WriteEngineClusterFrame(frame);
        benchmark::DoNotOptimize(ReadEngineClusterFrame(frame.data(), frame.size()));
    }
    state.counters["bytes"] = double(frame.size());
}
BENCHMARK(BM_FrameData_Engine);

void BM_FrameData_Floor(benchmark::State& state)
{
    GetWorld();
    dynamic_array<uint8_t> frame(kMemTempAlloc);
    WriteEngineClusterFrame(frame);
    std::vector<uint8_t> state0(frame.begin(), frame.end());
    std::vector<uint8_t> there(frame.size()), back(frame.size());
    for (auto _ : state)
    {
        std::memcpy(there.data(), state0.data(), there.size());
        benchmark::ClobberMemory();
        std::memcpy(back.data(), there.data(), back.size());
        benchmark::DoNotOptimize(back.data());
    }
}
BENCHMARK(BM_FrameData_Floor);

// The input manager's part alone (its own record), for its share.
void BM_FrameInputState_Engine(benchmark::State& state)
{
    GetWorld();
    InputManager& input = *GetInputManager();
    dynamic_array<uint8_t> record(kMemTempAlloc);
    for (auto _ : state)
    {
        record.resize_uninitialized(0);
        input.WriteClusterState(record);
        benchmark::DoNotOptimize(input.ReadClusterState(record));
    }
    state.counters["bytes"] = double(record.size());
}
BENCHMARK(BM_FrameInputState_Engine);

class FixedFrames : public ClusterFrameData
{
public:
    void Write(dynamic_array<uint8_t>& out) override { out.resize_initialized(kLockStepBytes, 1); }
    bool Read(const uint8_t*, size_t size) override { return size == kLockStepBytes; }
};

int FreePort()
{
    int handle = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    close(handle);
    return ntohs(address.sin_port);
}

void BM_LockStepFrames_Cluster(benchmark::State& state)
{
    const std::string address = "127.0.0.1:" + std::to_string(FreePort());
    FixedFrames frames;
    ClusterMasterNode master(1, address.c_str(), 5000, kClusterDefaultPacketSize, kClusterDefaultFragmentSize,
                             frames);
    ClusterSlaveNode slave(0, address.c_str(), "127.0.0.1:0", 5000, kClusterDefaultPacketSize,
                           kClusterDefaultFragmentSize, frames);
    std::atomic<bool> stop{false};
    std::thread slaveThread([&] {
        while (!stop.load() && !slave.IsDisconnected())
            slave.FrameStep();
    });
    // The first frame waits for the slave.
    master.FrameStep();
    for (auto _ : state)
        master.FrameStep();
    stop = true;
    // The slave's last wait ends with its time-out or one more frame.
    master.FrameStep();
    slaveThread.join();
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LockStepFrames_Cluster)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LockStepFrames_PlainPeer(benchmark::State& state)
{
    int a = socket(AF_INET, SOCK_DGRAM, 0);
    int b = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(a, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    bind(b, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    sockaddr_in aAddress = {}, bAddress = {};
    getsockname(a, reinterpret_cast<sockaddr*>(&aAddress), &length);
    length = sizeof(bAddress);
    getsockname(b, reinterpret_cast<sockaddr*>(&bAddress), &length);
    connect(a, reinterpret_cast<sockaddr*>(&bAddress), sizeof(bAddress));
    connect(b, reinterpret_cast<sockaddr*>(&aAddress), sizeof(aAddress));
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        std::vector<uint8_t> buffer(kLockStepBytes);
        timeval wait = {0, 100000};
        setsockopt(b, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        while (!stop.load())
        {
            if (recv(b, buffer.data(), buffer.size(), 0) > 0)
            {
                const uint8_t ack = 1;
                send(b, &ack, 1, 0);
            }
        }
    });
    std::vector<uint8_t> frame(kLockStepBytes, 1);
    for (auto _ : state)
    {
        send(a, frame.data(), frame.size(), 0);
        uint8_t ack = 0;
        recv(a, &ack, 1, 0);
    }
    stop = true;
    echo.join();
    close(a);
    close(b);
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LockStepFrames_PlainPeer)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace
