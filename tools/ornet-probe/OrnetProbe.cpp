// A transport peer for the check from outside: "ornet-probe server" or
// "ornet-probe client <port>", on 127.0.0.1, through the host manager with a
// Reliable (0), a ReliableFragmented (1) and an UnreliableSequenced (2)
// channel. The server prints "port <n>" once its host is bound. The client
// sends 1,000 reliable messages of pseudo-random lengths (1 .. 1400 bytes,
// fixed seed), 20 fragmented ones of 3,000 bytes and 100 unreliable
// sequenced ones, waits until every reliable message is acknowledged and
// disconnects. Both print one line per channel: "channel <c> count <n>
// sha256 <hex>" over the messages sent or delivered.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <openssl/evp.h>
#include <vector>

#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Networking/Transport/TransportHostManager.h"

namespace
{
enum
{
    kReliableCount = 1000,
    kFragmentedCount = 20,
    kSequencedCount = 100,
    kChannels = 3,
};

// The messages of one channel. Reliable and ReliableFragmented promise
// every message once, not their order: the digest goes over the messages
// sorted (each a 4-byte big-endian length and its bytes), so that both ends
// agree whatever order the link made.
struct Stream
{
    std::vector<std::vector<uint8_t>> messages;
    void Add(const uint8_t* data, size_t size) { messages.emplace_back(data, data + size); }
    void Print(int channel)
    {
        std::sort(messages.begin(), messages.end());
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
        for (const std::vector<uint8_t>& message : messages)
        {
            uint8_t length[4] = {static_cast<uint8_t>(message.size() >> 24), static_cast<uint8_t>(message.size() >> 16),
                                 static_cast<uint8_t>(message.size() >> 8), static_cast<uint8_t>(message.size())};
            EVP_DigestUpdate(context, length, 4);
            EVP_DigestUpdate(context, message.data(), message.size());
        }
        unsigned char digest[32];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        EVP_MD_CTX_free(context);
        int count = static_cast<int>(messages.size());
        std::printf("channel %d count %d sha256 ", channel, count);
        for (unsigned int i = 0; i < length; ++i)
            std::printf("%02x", digest[i]);
        std::printf("\n");
    }
};

uint32_t s_Seed = 20261231;
uint32_t NextRandom()
{
    s_Seed = s_Seed * 1664525u + 1013904223u;
    return s_Seed >> 8;
}

HostTopology MakeTopology()
{
    ConnectionConfig config;
    config.AddChannel(static_cast<uint8_t>(QosType::Reliable));
    config.AddChannel(static_cast<uint8_t>(QosType::ReliableFragmented));
    config.AddChannel(static_cast<uint8_t>(QosType::UnreliableSequenced));
    config.m_SendDelay = 1;
    config.m_MinUpdateTimeout = 1;
    config.m_AckDelay = 5;
    config.m_ResendTimeout = 200;
    config.m_DisconnectTimeout = 5000;
    config.m_MaxSentMessageQueueSize = 2048;
    config.m_InitialBandwidth = 20000000;
    HostTopology topology(config, 4);
    topology.m_SentMessagePoolSize = 4096;
    return topology;
}

// Receives on the host until `done` says so or nothing came for a long time.
template<class Done>
void Pump(TransportHostManager& manager, int host, Stream* streams, bool* disconnected, Done done)
{
    std::vector<uint8_t> buffer(70000);
    int idle = 0;
    while (!done() && idle < 30000)
    {
        int connection = 0;
        int channel = 0;
        int received = 0;
        uint8_t error = 0;
        TransportEventType type = manager.ReceiveFromHost(host, &connection, &channel, buffer.data(),
                                                          static_cast<int>(buffer.size()), &received, &error);
        if (type == kNoEvent)
        {
            ++idle;
            ThreadSleep(0.001);
            continue;
        }
        idle = 0;
        if (type == kDataEvent && error == 0 && channel >= 0 && channel < kChannels)
            streams[channel].Add(buffer.data(), static_cast<size_t>(received));
        else if (type == kDisconnectEvent)
            *disconnected = true;
    }
}

int RunServer()
{
    GlobalConfig global;
    global.m_ThreadAwakeTimeout = 1;
    global.m_ThreadPoolSize = 2;
    TransportHostManager::Init(&global);
    TransportHostManager& manager = *TransportHostManager::Get();
    int host = manager.AddHost(MakeTopology(), "127.0.0.1", 0);
    if (host < 0)
        return 1;
    std::printf("port %d\n", manager.GetHostForTests(host)->GetPort());
    std::fflush(stdout);
    Stream streams[kChannels];
    bool disconnected = false;
    Pump(manager, host, streams, &disconnected, [&]() { return disconnected; });
    for (int c = 0; c < kChannels; ++c)
        streams[c].Print(c);
    TransportHostManager::Shutdown();
    return 0;
}

int RunClient(int port)
{
    GlobalConfig global;
    global.m_ThreadAwakeTimeout = 1;
    global.m_ThreadPoolSize = 2;
    TransportHostManager::Init(&global);
    TransportHostManager& manager = *TransportHostManager::Get();
    int host = manager.AddHost(MakeTopology(), "127.0.0.1", 0);
    uint8_t error = 0;
    int connection = manager.Connect(host, "127.0.0.1", port, 0, &error);
    if (connection == 0)
        return 1;
    Stream streams[kChannels];
    bool connected = false;
    bool disconnected = false;
    std::vector<uint8_t> buffer(70000);
    for (int i = 0; i < 20000 && !connected && !disconnected; ++i)
    {
        int id = 0;
        int channel = 0;
        int received = 0;
        error = 0;
        TransportEventType type = manager.ReceiveFromHost(host, &id, &channel, buffer.data(),
                                                          static_cast<int>(buffer.size()), &received, &error);
        connected = type == kConnectEvent;
        disconnected = type == kDisconnectEvent;
        if (type == kNoEvent)
            ThreadSleep(0.001);
    }
    if (!connected)
    {
        std::printf("connect failed\n");
        return 1;
    }
    std::vector<uint8_t> message(3000);
    int sequenced = 0;
    int fragmented = 0;
    for (int i = 0; i < kReliableCount; ++i)
    {
        size_t size = 1 + NextRandom() % 1400;
        for (size_t k = 0; k < size; ++k)
            message[k] = static_cast<uint8_t>(NextRandom());
        // A full queue or pool waits for acknowledgements.
        for (int tries = 0; tries < 20000; ++tries)
        {
            error = 0;
            if (manager.Send(host, connection, 0, message.data(), static_cast<int>(size), &error))
                break;
            ThreadSleep(0.001);
        }
        streams[0].Add(message.data(), size);
        if (i % 50 == 0 && fragmented < kFragmentedCount)
        {
            error = 0;
            if (manager.Send(host, connection, 1, message.data(), 3000, &error))
            {
                streams[1].Add(message.data(), 3000);
                ++fragmented;
            }
        }
        if (i % 10 == 0 && sequenced < kSequencedCount)
        {
            error = 0;
            if (manager.Send(host, connection, 2, message.data(), 16, &error))
            {
                streams[2].Add(message.data(), 16);
                ++sequenced;
            }
        }
        // The client takes its own events too.
        int id = 0;
        int channel = 0;
        int received = 0;
        error = 0;
        manager.ReceiveFromHost(host, &id, &channel, buffer.data(), static_cast<int>(buffer.size()), &received, &error);
    }
    // Every reliable message acknowledged, nothing left queued.
    for (int i = 0; i < 60000; ++i)
    {
        error = 0;
        int inFlight = manager.GetAckBufferCount(host, connection, &error);
        int queued = manager.GetOutgoingMessageQueueSize(host, &error);
        if (inFlight == 0 && queued == 0)
            break;
        ThreadSleep(0.001);
    }
    ThreadSleep(0.1);
    error = 0;
    manager.Disconnect(host, connection, &error);
    ThreadSleep(0.1);
    for (int c = 0; c < kChannels; ++c)
        streams[c].Print(c);
    TransportHostManager::Shutdown();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "server") == 0)
        return RunServer();
    if (argc >= 3 && std::strcmp(argv[1], "client") == 0)
        return RunClient(std::atoi(argv[2]));
    std::fprintf(stderr, "usage: ornet-probe server | ornet-probe client <port>\n");
    return 2;
}
