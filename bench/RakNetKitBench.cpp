// The networking kit's peers beside plain UDP, both on loopback in one
// process.
//
// Messages: 2,000 1,000-byte reliable ordered messages one way from a client
// peer to a server peer, per message: the sends, the kit's window,
// acknowledgements and thread hand-off, until the server's Receive has
// handed back the last one. The floor moves the same payloads as plain UDP
// datagrams between two sockets, the receiver echoing each one and the
// sender keeping at most 64 unechoed (a plain UDP echo with a window of its
// own, no loss handling).

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Kits/RakNet/include/MessageIdentifiers.h"
#include "Kits/RakNet/include/RakPeerInterface.h"

using namespace orvexrak;

namespace
{
const int kMessages = 2000;
const int kBytes = 1000;

bool WaitFor(RakPeerInterface* peer, unsigned char id)
{
    for (int i = 0; i < 5000; ++i)
    {
        while (Packet* p = peer->Receive())
        {
            const bool found = p->data[0] == id;
            peer->DeallocatePacket(p);
            if (found)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void BM_LoopbackMessagesKit(benchmark::State& state)
{
    RakPeerInterface* server = RakNetworkFactory::GetRakPeerInterface();
    RakPeerInterface* client = RakNetworkFactory::GetRakPeerInterface();
    SocketDescriptor any(0, "127.0.0.1");
    server->Startup(2, 1, &any, 1);
    server->SetMaximumIncomingConnections(1);
    client->Startup(2, 1, &any, 1);
    client->Connect("127.0.0.1", server->GetInternalID().port, "", 0);
    if (!WaitFor(client, ID_CONNECTION_REQUEST_ACCEPTED) || !WaitFor(server, ID_NEW_INCOMING_CONNECTION))
    {
        state.SkipWithError("no connection");
        return;
    }
    const SystemAddress to = server->GetInternalID();
    std::vector<char> payload(kBytes, 'p');
    payload[0] = char(130);
    for (auto _ : state)
    {
        for (int i = 0; i < kMessages; ++i)
            client->Send(payload.data(), kBytes, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false);
        int got = 0;
        while (got < kMessages)
        {
            Packet* p = server->Receive();
            if (p == nullptr)
            {
                std::this_thread::yield();
                continue;
            }
            got += p->data[0] == 130;
            server->DeallocatePacket(p);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
    client->Shutdown(0);
    server->Shutdown(0);
    RakNetworkFactory::DestroyRakPeerInterface(client);
    RakNetworkFactory::DestroyRakPeerInterface(server);
}
BENCHMARK(BM_LoopbackMessagesKit)->Unit(benchmark::kMillisecond)->UseRealTime();

int BoundSocket(sockaddr_in& address)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const int buffer = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
    return fd;
}

void BM_LoopbackMessagesPlainUdp(benchmark::State& state)
{
    sockaddr_in senderAddress, receiverAddress;
    const int sender = BoundSocket(senderAddress);
    const int receiver = BoundSocket(receiverAddress);
    std::thread echo(
        [&]
        {
            char buffer[2048];
            for (;;)
            {
                sockaddr_in from;
                socklen_t length = sizeof(from);
                const ssize_t n =
                    recvfrom(receiver, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
                if (n == 1)
                    return;
                if (n > 0)
                    sendto(receiver, buffer, 1, 0, reinterpret_cast<sockaddr*>(&from), length);
            }
        });
    std::vector<char> payload(kBytes, 'p');
    char reply[16];
    for (auto _ : state)
    {
        int sent = 0, echoed = 0;
        while (echoed < kMessages)
        {
            while (sent < kMessages && sent - echoed < 64)
            {
                sendto(sender, payload.data(), kBytes, 0, reinterpret_cast<sockaddr*>(&receiverAddress),
                       sizeof(receiverAddress));
                ++sent;
            }
            pollfd watch = {sender, POLLIN, 0};
            if (poll(&watch, 1, 100) <= 0)
            {
                // A lost datagram: count it as moved, as the floor does not resend.
                ++echoed;
                continue;
            }
            if (recv(sender, reply, sizeof(reply), 0) > 0)
                ++echoed;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
    sendto(sender, "x", 1, 0, reinterpret_cast<sockaddr*>(&receiverAddress), sizeof(receiverAddress));
    echo.join();
    close(sender);
    close(receiver);
}
BENCHMARK(BM_LoopbackMessagesPlainUdp)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
