// The WebSocket host's receive path on frames from anywhere: the bytes are
// cut into fragments at fuzzed points and handed to the receive callback's
// body (without the WebSocket library) of one connection, then every event
// is taken out through the host's receive with a fuzzed buffer size. A
// message is at most MaxPacketSize x 128 bytes, its channel is one the
// connection has, and a message that did not fit the buffer comes again
// whole.
//
// Input: 2 bytes buffer size, then chunks of [length, final flag, bytes].

#include <cstring>
#include <vector>

#include "Runtime/Networking/Transport/WebSocketHost.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

namespace
{
enum
{
    kMaxPacketSize = 64,
    kLongest = kMaxPacketSize * 128,
};

void Drain(WebSocketHost& host, int bufferSize)
{
    std::vector<uint8_t> buffer(kLongest + 1);
    for (int i = 0; i < 100000; ++i)
    {
        int connection = 0;
        int channel = 0;
        int received = 0;
        uint8_t error = 0;
        TransportEventType type = host.Receive(&connection, &channel, buffer.data(), bufferSize, &received, &error);
        if (type == kNoEvent)
            return;
        if (type != kDataEvent)
            continue;
        FUZZ_CHECK(received >= 0 && received <= kLongest);
        FUZZ_CHECK(channel >= 0 && channel < 2);
        if (error == kTransportMessageTooLong)
        {
            FUZZ_CHECK(received > bufferSize);
            int again = 0;
            error = 0;
            FUZZ_CHECK(host.Receive(&connection, &channel, buffer.data(), kLongest + 1, &again, &error) ==
                       kDataEvent);
            FUZZ_CHECK(again == received && error == 0);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    GlobalConfig global;
    global.m_MaxPacketSize = kMaxPacketSize;
    TransportRuntime runtime(global);
    ConnectionConfig config;
    config.AddChannel(static_cast<uint8_t>(QosType::Reliable));
    config.AddChannel(static_cast<uint8_t>(QosType::Unreliable));
    HostTopology topology(config, 1);
    topology.m_ReceivedPoolSize = 8;
    WebSocketHost host(runtime, topology);
    FUZZ_CHECK(host.Start(nullptr, 0, false));
    WebSocketConnection* connection = host.AcceptForTests();
    FUZZ_CHECK(connection != nullptr);
    int bufferSize = data[0] << 8 | data[1];
    size_t at = 2;
    while (at + 2 <= size)
    {
        size_t length = data[at];
        bool final = (data[at + 1] & 1) != 0;
        at += 2;
        if (length > size - at)
            length = size - at;
        // Longer runs: a length byte of 255 repeats its bytes to a large fragment.
        if (data[at - 2] == 255 && length != 0)
        {
            std::vector<uint8_t> large(4000);
            for (size_t i = 0; i < large.size(); ++i)
                large[i] = data[at + i % length];
            host.OnReceive(*connection, large.data(), large.size(), final);
        }
        else
            host.OnReceive(*connection, data + at, length, final);
        at += length;
        Drain(host, bufferSize);
    }
    Drain(host, bufferSize);
    return 0;
}

// The seeds (SeedSupport.h): the native suites' frames.
void SeedOrnetWebSocketMessages(const std::filesystem::path& folder)
{
    const char* target = "ornet_websocket_messages";
    FuzzSeed(folder, target, "one-byte-frame", {0x10, 0, 1, 1, 1});
    FuzzSeed(folder, target, "empty-and-bad-channel", {0x10, 0, 0, 1, 3, 1, 2, 9, 9});
    FuzzSeed(folder, target, "short-buffer", {0, 2, 4, 1, 0, 7, 8, 9});
    FuzzSeed(folder, target, "fragments", {0x10, 0, 3, 0, 1, 5, 6, 2, 0, 7, 8, 1, 1, 9});
    FuzzSeed(folder, target, "over-long", {0x20, 0, 255, 0, 1, 255, 0, 1, 255, 0, 1, 1, 1, 1});
}
FUZZ_SEEDS(SeedOrnetWebSocketMessages)
