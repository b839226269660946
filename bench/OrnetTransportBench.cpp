// Two transport hosts in one process on loopback (ThreadAwakeTimeout 1,
// SendDelay 0, MinUpdateTimeout 1) beside plain UDP sockets.
//
// One way: batches of 256 1,000-byte Unreliable messages from one host to the
// other, messages per second delivered; the floor is a plain UDP sender and
// receiver pair moving the same payloads on one thread. Target: at least
// 0.5x the floor.
//
// Round trip: a 64-byte Reliable message to the other host, which answers
// with the same payload, round trips per second; the floor is a plain UDP
// echo thread. The design is period-driven: a datagram a worker builds
// leaves at the reactor's next flush and a datagram read is handled at the
// workers' next release, both once per ThreadAwakeTimeout (1 ms here), so a
// round trip takes about four periods at most and two at least. Target:
// below 3 ms a round trip.
//
// The period's cost: the same two cases with ThreadAwakeTimeout 2
// (the Period2 rows); the time they add over the 1 ms rows is the number of
// periods a batch or a round trip waits, times one period.

#include <benchmark/benchmark.h>

#include <atomic>
#include <netinet/in.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/Transport/TransportHostManager.h"
#include "Runtime/Networking/UdpSocket.h"

namespace
{
constexpr int kBatch = 256;

struct Pair
{
    int server = -1;
    int client = -1;
    int serverConnection = 0;
    int clientConnection = 0;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(70000);

    TransportEventType Receive(int host, int* connection, int* received)
    {
        int channel = 0;
        uint8_t error = 0;
        return TransportHostManager::GetIfExists()->ReceiveFromHost(host, connection, &channel, buffer.data(),
                                                                    static_cast<int>(buffer.size()), received, &error);
    }

    bool Start(uint32_t period)
    {
        GlobalConfig global;
        global.m_ThreadAwakeTimeout = period;
        global.m_ThreadPoolSize = 2;
        global.m_ReactorMaximumReceivedMessages = 4096;
        global.m_ReactorMaximumSentMessages = 4096;
        TransportHostManager::Init(&global);
        TransportHostManager& manager = *TransportHostManager::GetIfExists();
        ConnectionConfig config;
        config.AddChannel(static_cast<uint8_t>(QosType::Unreliable));
        config.AddChannel(static_cast<uint8_t>(QosType::Reliable));
        config.m_SendDelay = 0;
        config.m_MinUpdateTimeout = 1;
        config.m_AckDelay = 2;
        config.m_InitialBandwidth = 1000000000;
        config.m_MaxSentMessageQueueSize = 4096;
        // As large a socket buffer as the floor's.
        config.m_UdpSocketReceiveBufferMaxSize = 4 << 20;
        HostTopology topology(config, 2);
        topology.m_ReceivedPoolSize = 4096;
        topology.m_SentMessagePoolSize = 4096;
        server = manager.AddHost(topology, "127.0.0.1", 0);
        client = manager.AddHost(topology, "127.0.0.1", 0);
        uint8_t error = 0;
        clientConnection = manager.Connect(client, "127.0.0.1", manager.GetHostForTests(server)->GetPort(), 0, &error);
        bool serverUp = false;
        bool clientUp = false;
        for (int i = 0; i < 10000 && !(serverUp && clientUp); ++i)
        {
            int connection = 0;
            int received = 0;
            if (Receive(server, &connection, &received) == kConnectEvent)
            {
                serverUp = true;
                serverConnection = connection;
            }
            if (Receive(client, &connection, &received) == kConnectEvent)
                clientUp = true;
            ThreadSleep(0.001);
        }
        return serverUp && clientUp;
    }
    ~Pair() { TransportHostManager::Shutdown(); }
};

void Quiet(const char*) {}

// The connected pair, or null with the benchmark skipped.
TransportHostManager* Connected(Pair& pair, benchmark::State& state, uint32_t period)
{
    SetNetworkLogSink(&Quiet);
    if (pair.Start(period))
        return TransportHostManager::GetIfExists();
    state.SkipWithError("no connection");
    return nullptr;
}

void UnreliableOneWay(benchmark::State& state, uint32_t period)
{
    Pair pair;
    TransportHostManager* connected = Connected(pair, state, period);
    if (connected == nullptr)
        return;
    TransportHostManager& manager = *connected;
    std::vector<uint8_t> payload(1000, 0x5A);
    int64_t delivered = 0;
    for (auto _ : state)
    {
        uint8_t error = 0;
        for (int i = 0; i < kBatch; ++i)
            manager.QueueMessageForSending(pair.client, pair.clientConnection, 0, payload.data(), 1000, &error);
        manager.SendQueuedMessages(pair.client, pair.clientConnection, &error);
        int got = 0;
        // What arrives of the batch; a loss ends the wait after 20 ms.
        for (int idle = 0; got < kBatch && idle < 20000;)
        {
            int connection = 0;
            int received = 0;
            if (pair.Receive(pair.server, &connection, &received) == kDataEvent)
            {
                ++got;
                idle = 0;
            }
            else
                ++idle, std::this_thread::yield();
        }
        delivered += got;
    }
    state.SetItemsProcessed(delivered);
    SetNetworkLogSink(nullptr);
}
void BM_UnreliableOneWay(benchmark::State& state)
{
    UnreliableOneWay(state, 1);
}
BENCHMARK(BM_UnreliableOneWay)->UseRealTime()->MinTime(2.0);
void BM_UnreliableOneWayPeriod2(benchmark::State& state)
{
    UnreliableOneWay(state, 2);
}
BENCHMARK(BM_UnreliableOneWayPeriod2)->UseRealTime()->MinTime(2.0);

struct PlainSockets
{
    int sender = -1;
    int receiver = -1;
    sockaddr_storage to = {};
    socklen_t toLength = 0;
    PlainSockets()
    {
        receiver = BindUdpSocket("127.0.0.1", 0);
        sender = BindUdpSocket("127.0.0.1", 0);
        int bytes = 4 << 20;
        setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
        toLength = sizeof(to);
        getsockname(receiver, reinterpret_cast<sockaddr*>(&to), &toLength);
    }
    ~PlainSockets()
    {
        close(sender);
        close(receiver);
    }
};

void BM_UnreliableOneWayPlain(benchmark::State& state)
{
    PlainSockets sockets;
    std::vector<uint8_t> payload(1000, 0x5A);
    std::vector<uint8_t> buffer(2000);
    int64_t delivered = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            sendto(sockets.sender, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&sockets.to),
                   sockets.toLength);
        for (int i = 0; i < kBatch; ++i)
            delivered += recv(sockets.receiver, buffer.data(), buffer.size(), 0) > 0 ? 1 : 0;
    }
    state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_UnreliableOneWayPlain)->UseRealTime();

void ReliableRoundTrip(benchmark::State& state, uint32_t period)
{
    Pair pair;
    TransportHostManager* connected = Connected(pair, state, period);
    if (connected == nullptr)
        return;
    TransportHostManager& manager = *connected;
    std::vector<uint8_t> payload(64, 0x33);
    for (auto _ : state)
    {
        uint8_t error = 0;
        manager.Send(pair.client, pair.clientConnection, 1, payload.data(), 64, &error);
        for (bool answered = false; !answered;)
        {
            int connection = 0;
            int received = 0;
            if (pair.Receive(pair.server, &connection, &received) == kDataEvent)
                manager.Send(pair.server, pair.serverConnection, 1, pair.buffer.data(), received, &error);
            answered = pair.Receive(pair.client, &connection, &received) == kDataEvent;
            if (!answered)
                std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations());
    SetNetworkLogSink(nullptr);
}
void BM_ReliableRoundTrip(benchmark::State& state)
{
    ReliableRoundTrip(state, 1);
}
BENCHMARK(BM_ReliableRoundTrip)->UseRealTime()->MinTime(2.0);
void BM_ReliableRoundTripPeriod2(benchmark::State& state)
{
    ReliableRoundTrip(state, 2);
}
BENCHMARK(BM_ReliableRoundTripPeriod2)->UseRealTime()->MinTime(2.0);

void BM_ReliableRoundTripPlain(benchmark::State& state)
{
    PlainSockets sockets;
    std::atomic<bool> stop{false};
    // The echo answers each datagram to its sender.
    std::thread echo(
        [&]()
        {
            std::vector<uint8_t> buffer(2000);
            timeval wait = {0, 10000};
            setsockopt(sockets.receiver, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
            while (!stop.load())
            {
                sockaddr_storage from;
                socklen_t fromLength = sizeof(from);
                long size = recvfrom(sockets.receiver, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (size > 0)
                    sendto(sockets.receiver, buffer.data(), static_cast<size_t>(size), 0,
                           reinterpret_cast<sockaddr*>(&from), fromLength);
            }
        });
    std::vector<uint8_t> payload(64, 0x33);
    std::vector<uint8_t> buffer(2000);
    for (auto _ : state)
    {
        sendto(sockets.sender, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&sockets.to),
               sockets.toLength);
        recv(sockets.sender, buffer.data(), buffer.size(), 0);
    }
    stop = true;
    echo.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReliableRoundTripPlain)->UseRealTime();
} // namespace
