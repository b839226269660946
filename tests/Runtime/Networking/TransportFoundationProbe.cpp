// Binds a dual-stack socket on 127.0.0.1 (its IPv4-mapped address) with
// BindUdpSocket, starts the transport's reactor with two workers over it and
// a host stand-in that prints every system packet it reads, then prints
//   port <n>
// and runs until its standard input closes. Printed per packet:
//   connect type <t> packet <id> session <hex> sender <id> receiver <id> layout <A|B> crc <hex> match <0|1>
//   ping packet <id> session <hex> sent <ms> echoed <ms> delay <ms> overflow <p> loss <p> receiver-session <hex>
// where match tells whether the CRC is that of the probe's configuration (a
// default one with an Unreliable and a Reliable channel). First it pings
// 127.0.0.1 and prints "icmp time <ms>", or "icmp skip <reason>".

#include <cstdio>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Networking/Ping.h"
#include "Runtime/Networking/UdpSocket.h"
#include "Runtime/Networking/Transport/PacketFormats.h"
#include "Runtime/Networking/Transport/TransportRuntime.h"

namespace
{
std::mutex g_Print;
uint32_t g_ExpectedCRC;

class ProbeHost : public TransportHostBase
{
public:
    ProbeHost(TransportRuntime& runtime, int handle)
        : TransportHostBase(handle, 2, runtime.GetConfig().m_ReactorMaximumSentMessages,
                            runtime.GetConfig().m_MaxPacketSize)
    {
    }
    int RouteDatagram(const PacketBuffer&) override { return 1; }
    void HandleUserPacket(int, PacketBuffer&) override {}
    void HandleEvent(int, const WorkerEvent&) override {}
    void CleanupConnections(int) override {}
    void HandleSystemPacket(int worker, PacketBuffer& buffer) override
    {
        std::lock_guard<std::mutex> lock(g_Print);
        ConnectRequest request;
        PingPacket ping;
        if (ReadConnectRequest(buffer.Data(), buffer.length, &request))
            std::printf("connect type %d packet %d session %04x sender %d receiver %d layout %s crc %08x match %d "
                        "worker %d\n",
                        request.header.type, request.header.packetId, request.header.sessionId,
                        request.header.senderConnectionId, request.header.receiverConnectionId,
                        request.layout == kLayoutA ? "A" : "B", request.crc,
                        ConnectRequestMatchesCRC(request, g_ExpectedCRC) ? 1 : 0, worker);
        else if (ReadSystemType(buffer.Data(), buffer.length) == kSystemPing &&
                 ReadPing(buffer.Data(), buffer.length, &ping))
            std::printf("ping packet %d session %04x sent %u echoed %u delay %u overflow %d loss %d receiver-session "
                        "%04x\n",
                        ping.header.packetId, ping.header.sessionId, ping.sentTime, ping.echoedTime, ping.delay,
                        ping.overflowPercent, ping.lossPercent, ping.receiverSessionId);
        else
            std::printf("refused %d bytes\n", buffer.length);
        std::fflush(stdout);
    }
};

void PingLoopback()
{
    int probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (probe < 0)
        probe = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (probe < 0)
    {
        std::printf("icmp skip no ICMP socket (net.ipv4.ping_group_range and CAP_NET_RAW)\n");
        return;
    }
    close(probe);
    PingRequest* request = PingRequest::Create("127.0.0.1");
    {
        PingService service;
        service.Start(request);
        while (service.IsPinging())
            ThreadSleep(0.001);
    }
    if (request->IsDone())
        std::printf("icmp time %d\n", request->GetTime());
    else
        std::printf("icmp skip no reply\n");
    request->Release();
}
} // namespace

int main()
{
    InitializeCore();
    PingLoopback();

    ConnectionConfig config;
    config.AddChannel(static_cast<uint8_t>(QosType::Unreliable));
    config.AddChannel(static_cast<uint8_t>(QosType::Reliable));
    g_ExpectedCRC = config.MakeCopy().ComputeCRC();

    int family = 0;
    int handle = BindUdpSocket("::ffff:127.0.0.1", 0, &family);
    if (handle < 0)
        return 1;
    UdpSocket view(dup(handle));
    int port = view.GetLocalPort();

    GlobalConfig global;
    global.m_ThreadPoolSize = 2;
    TransportRuntime runtime(global);
    if (!runtime.Start())
        return 1;
    runtime.AddHost(ORVEX_NEW(ProbeHost, kMemOrnet, runtime, handle));
    {
        std::lock_guard<std::mutex> lock(g_Print);
        std::printf("port %d family %s\n", port, family == AF_INET6 ? "ipv6" : "ipv4");
        std::fflush(stdout);
    }
    char line[256];
    while (std::fgets(line, sizeof(line), stdin) != nullptr)
    {
    }
    runtime.Shutdown();
    return 0;
}
