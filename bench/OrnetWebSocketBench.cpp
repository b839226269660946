// 1,000-byte binary messages echoed through the transport's WebSocket host
// (the reactor services it, the main thread receives each message and sends
// it back) beside the floor: a plain echo server over the same WebSocket
// library on its own service thread. The same client (a blocking socket
// client on a thread of its own) keeps kWindow messages in flight in both.
// Reported as messages per second. The host's messages also pass its queues
// (one copy into the connection's send queue) and wait up to one reactor
// period (ThreadAwakeTimeout, 1 ms here) to be serviced.

#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <libwebsockets.h>
#include <thread>
#include <vector>

#include "Runtime/Networking/Transport/TransportHostManager.h"
#include "Runtime/Networking/Transport/WebSocketHost.h"
#include "tests/Runtime/Networking/WebSocketTestClient.h"

namespace
{
// One benchmark iteration exchanges this many messages, so the item count at the end of each case
// is iterations times 2000.
constexpr int kMessages = 2000;
// Each echo read lets one more message out, so the pipe stays full and the figure measures
// throughput rather than the round trip of a single message.
constexpr int kWindow = 64;
constexpr size_t kSize = 1000;

// Binds loopback with port zero so the kernel picks a free port, reads the choice back with
// getsockname and closes the socket. The port is not reserved after that, so callers listen on it
// straight away.
int FreePort()
{
    int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    close(handle);
    return ntohs(address.sin_port);
}

// kMessages echoes with at most kWindow in flight; false when one failed.
bool Exchange(WebSocketTestClient& client)
{
    // A frame is one leading zero byte and then kSize bytes of 7, 1001 bytes in all, and both
    // servers echo the same frame.
    std::vector<uint8_t> message(kSize + 1, 7);
    message[0] = 0;
    int sent = 0;
    int received = 0;
    while (received < kMessages)
    {
        // The first pass sends 64 messages; after that each counted echo opens one slot. Once all
        // 2000 are sent, the outer loop only drains the last echoes.
        while (sent < kMessages && sent - received < kWindow)
        {
            client.SendFrame(WebSocketTestClient::kBinary, message);
            ++sent;
        }
        int opcode = 0;
        std::vector<uint8_t> echo;
        if (!client.ReadFrame(&opcode, &echo))
            return false;
        // Only binary frames count as echoes. A ping is answered with its own payload, as the
        // protocol asks, and leaves the window unchanged.
        if (opcode == WebSocketTestClient::kBinary)
            ++received;
        else if (opcode == WebSocketTestClient::kPing)
            client.SendFrame(WebSocketTestClient::kPong, echo);
    }
    return true;
}

// Sets up in the order manager, host, client, echo thread. The early returns come before the
// thread exists, so they only have to shut the manager down.
void RunHost(benchmark::State& state, uint32_t period)
{
    GlobalConfig global;
    global.m_ThreadAwakeTimeout = period;
    TransportHostManager::Init(&global);
    TransportHostManager* manager = TransportHostManager::GetIfExists();
    ConnectionConfig config;
    config.AddChannel(static_cast<uint8_t>(QosType::Reliable));
    HostTopology topology(config, 4);
    int port = FreePort();
    if (manager->AddWebSocketHost(&topology, "127.0.0.1", port) != kWebSocketHostId)
    {
        state.SkipWithError("no WebSocket host");
        TransportHostManager::Shutdown();
        return;
    }
    WebSocketTestClient client;
    if (!client.Connect(port))
    {
        state.SkipWithError("no connection");
        TransportHostManager::Shutdown();
        return;
    }
    std::vector<uint8_t> buffer(70000);
    std::atomic<bool> running{true};
    std::atomic<bool> failed{false};
    // The main thread's side: every message back on its channel.
    std::thread echo([&] {
        while (running.load(std::memory_order_acquire))
        {
            int connection = 0;
            int channel = 0;
            int received = 0;
            uint8_t error = 0;
            // With no event the thread yields and polls again instead of blocking. Events other
            // than data are taken off the queue and otherwise ignored.
            TransportEventType type = manager->ReceiveFromHost(kWebSocketHostId, &connection, &channel, buffer.data(),
                                                               static_cast<int>(buffer.size()), &received, &error);
            if (type == kDataEvent)
                manager->Send(kWebSocketHostId, connection, channel, buffer.data(), received, &error);
            else if (type == kNoEvent)
                std::this_thread::yield();
        }
    });
    for (auto _ : state)
    {
        if (!Exchange(client))
        {
            failed = true;
            break;
        }
    }
    // The echo thread uses the manager and the local buffer, so it is stopped and joined before
    // the shutdown.
    running = false;
    echo.join();
    client.Close();
    TransportHostManager::Shutdown();
    if (failed)
        state.SkipWithError("an echo was lost");
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_WebSocketEcho_Host(benchmark::State& state)
{
    RunHost(state, 1);
}

// The same with a 2 ms period: what it adds is the period's share.
void BM_WebSocketEcho_HostPeriod2(benchmark::State& state)
{
    RunHost(state, 2);
}

// The floor: the library's own echo server.
struct PlainServer
{
    // Finished echoes wait here, each with LWS_PRE spare bytes in front, until the socket is
    // writable. Both containers belong to the server, not to a connection, which suits the single
    // client.
    std::deque<std::vector<uint8_t>> pending;
    std::vector<uint8_t> assembling;

    // The library takes a plain function pointer, so the server is found through the context's
    // user pointer; without one the callback does nothing.
    static int Callback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t length)
    {
        lws_context* context = lws_get_context(wsi);
        PlainServer* server = context != nullptr ? static_cast<PlainServer*>(lws_context_user(context)) : nullptr;
        if (server == nullptr)
            return 0;
        switch (reason)
        {
        case LWS_CALLBACK_RECEIVE:
        {
            const uint8_t* data = static_cast<const uint8_t*>(in);
            server->assembling.insert(server->assembling.end(), data, data + length);
            // A message may arrive in several pieces, which gather in assembling until the final
            // one; only then is an echo queued.
            if (!lws_is_final_fragment(wsi))
                return 0;
            // lws_write puts the frame header into the bytes just before the payload, so the
            // buffer starts with LWS_PRE bytes of room.
            std::vector<uint8_t> message(LWS_PRE + server->assembling.size());
            std::copy(server->assembling.begin(), server->assembling.end(), message.begin() + LWS_PRE);
            server->assembling.clear();
            server->pending.push_back(std::move(message));
            lws_callback_on_writable(wsi);
            return 0;
        }
        case LWS_CALLBACK_SERVER_WRITEABLE:
            if (!server->pending.empty())
            {
                std::vector<uint8_t>& message = server->pending.front();
                lws_write(wsi, message.data() + LWS_PRE, message.size() - LWS_PRE, LWS_WRITE_BINARY);
                server->pending.pop_front();
                // One message is written per writable callback, so another callback is requested
                // while echoes remain.
                if (!server->pending.empty())
                    lws_callback_on_writable(wsi);
            }
            return 0;
        default:
            return 0;
        }
    }
};

void BM_WebSocketEcho_Floor(benchmark::State& state)
{
    PlainServer server;
    // The second, zeroed entry ends the protocol list.
    lws_protocols protocols[2] = {};
    protocols[0].name = "zazoraver";
    protocols[0].callback = &PlainServer::Callback;
    protocols[0].per_session_data_size = sizeof(void*);
    lws_context_creation_info info = {};
    int port = FreePort();
    info.port = port;
    info.iface = "127.0.0.1";
    info.protocols = protocols;
    info.user = &server;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    info.gid = -1;
    info.uid = -1;
    lws_set_log_level(LLL_ERR, nullptr);
    lws_context* context = lws_create_context(&info);
    if (context == nullptr)
    {
        state.SkipWithError("no server");
        return;
    }
    std::atomic<bool> running{true};
    std::thread service([&] {
        while (running.load(std::memory_order_acquire))
            lws_service(context, 0);
    });
    WebSocketTestClient client;
    // A failed connection still runs through the common teardown below, because the first
    // iteration breaks out at once.
    bool failed = !client.Connect(port);
    for (auto _ : state)
    {
        if (failed || !Exchange(client))
        {
            failed = true;
            break;
        }
    }
    client.Close();
    // The flag is cleared before the cancel, so a service call woken by it finds the loop ended.
    // The join must precede the destroy, since the thread still uses the context.
    running = false;
    lws_cancel_service(context);
    service.join();
    lws_context_destroy(context);
    if (failed)
        state.SkipWithError("an echo was lost");
    state.SetItemsProcessed(state.iterations() * kMessages);
}
} // namespace

// Wall time is the base because much of the work runs on other threads, which the benchmark
// thread's CPU time would miss.
BENCHMARK(BM_WebSocketEcho_Host)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebSocketEcho_HostPeriod2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebSocketEcho_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();
