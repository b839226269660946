// The receive path of an established transport connection on datagrams from
// anywhere, without sockets or threads. The first byte picks the message
// layout (bit 0: B) and the AcksType ((byte >> 1) % 4 + 1); the rest is a
// sequence of datagrams, each a 16-bit big-endian length and its bytes. Each
// datagram gets the connection's id and the peer's session and address, as
// if the connected peer sent it, and goes through the worker's step (packet
// window, acknowledgements, reliable window, ordering, reassembly, delivery);
// then the main thread takes every event. A delivered message is never
// longer than what arrived, and nothing is left held once the host is gone.

#include <cstring>
#include <netinet/in.h>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/Transport/TransportHost.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
uint32_t s_Now = 1000;
uint32_t FuzzClock()
{
    return s_Now;
}
void Quiet(const char*) {}

const uint16_t kPeerSession = 0x1235;

sockaddr_storage PeerAddress(socklen_t* length)
{
    sockaddr_storage address = {};
    sockaddr_in& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(4000);
    v4.sin_addr.s_addr = htonl(0x7F000001);
    *length = sizeof(sockaddr_in);
    return address;
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    NetworkLogSink previousSink = SetNetworkLogSink(&Quiet);
    NetworkClock previousClock = SetNetworkClock(&FuzzClock);
    s_Now = 1000;
    GlobalConfig global;
    global.m_ReactorMaximumReceivedMessages = 64;
    global.m_ReactorMaximumSentMessages = 64;
    global.m_MaxPacketSize = 1600;
    size_t total = 0;
    {
        TransportRuntime runtime(global);
        ConnectionConfig config;
        config.m_FragmentSize = 300;
        config.m_AcksType = static_cast<uint32_t>((data[0] >> 1) % 4 + 1);
        for (uint8_t qos = 0; qos < kQosTypeCount; ++qos)
            config.AddChannel(qos);
        HostTopology topology(config, 2);
        topology.m_ReceivedPoolSize = 64;
        TransportHost* host = ORVEX_NEW(TransportHost, kMemOrnet, runtime, topology, nullptr, 0, false);
        int hostId = runtime.AddHost(host, [](TransportHostBase* added, int id)
                                     { static_cast<TransportHost*>(added)->SetHostId(id); });
        FUZZ_CHECK(hostId == 0);
        socklen_t length = 0;
        sockaddr_storage peer = PeerAddress(&length);
        host->EstablishConnection(1, peer, length, 7, kPeerSession, (data[0] & 1) ? kLayoutB : kLayoutA, 0);
        TransportWorker& worker = runtime.GetWorker(0);
        std::vector<uint8_t> received(70000);
        size_t at = 1;
        while (at + 2 <= size)
        {
            size_t datagram = static_cast<size_t>(data[at] << 8 | data[at + 1]);
            at += 2;
            if (datagram > size - at)
                datagram = size - at;
            PacketBuffer* buffer = runtime.GetReceivedMessagesBus().Acquire();
            if (buffer == nullptr)
                break;
            size_t copied = datagram < buffer->capacity ? datagram : buffer->capacity;
            std::memcpy(buffer->Data(), data + at, copied);
            at += datagram;
            if (copied >= kMinDatagramSize)
            {
                // From the peer, in its session, to connection 1.
                buffer->Data()[0] = 0;
                buffer->Data()[1] = 1;
                buffer->Data()[4] = static_cast<uint8_t>(kPeerSession >> 8);
                buffer->Data()[5] = static_cast<uint8_t>(kPeerSession);
            }
            buffer->length = static_cast<uint16_t>(copied);
            buffer->address = peer;
            buffer->addressLength = length;
            buffer->hostId = 0;
            buffer->hostGeneration = runtime.GetHostGeneration(0);
            total += copied;
            if (copied >= kMinDatagramSize)
                worker.PostDatagram(buffer);
            buffer->Release();
            s_Now += 7;
            worker.RunIteration();
            // The main thread's side: every event now there.
            for (;;)
            {
                int connection = 0;
                int channel = 0;
                int got = 0;
                TransportError error = kTransportOk;
                TransportEventType type = host->Receive(&connection, &channel, received.data(),
                                                        static_cast<int>(received.size()), &got, &error);
                if (type == kNoEvent)
                    break;
                if (type == kDataEvent)
                {
                    FUZZ_CHECK(got >= 0 && static_cast<size_t>(got) <= total);
                    FUZZ_CHECK(channel >= 0 && channel < kQosTypeCount);
                }
                worker.RunIteration();
            }
            // The packets the worker sent are only released.
            while (PacketBuffer* sent = host->GetOutgoing().Pop())
                sent->Release();
        }
        // Time passes: resends, pings and the time-out run.
        for (int i = 0; i < 8; ++i)
        {
            s_Now += 400;
            worker.RunIteration();
            while (PacketBuffer* sent = host->GetOutgoing().Pop())
                sent->Release();
        }
        runtime.Shutdown();
        // The host took everything it held with it.
        FUZZ_CHECK(runtime.GetFragmentedMessageAllocator().GetInUse() == 0);
        FUZZ_CHECK(runtime.GetReceivedMessagesBus().GetInUse() == 0);
        FUZZ_CHECK(runtime.GetSentMessagesBus().GetInUse() == 0);
        FUZZ_CHECK(runtime.GetSentPacketBus().GetInUse() == 0);
    }
    SetNetworkClock(previousClock);
    SetNetworkLogSink(previousSink);
    return 0;
}

namespace
{
// One datagram of the input: its length and bytes.
void Append(std::vector<uint8_t>& input, const uint8_t* bytes, size_t size)
{
    input.push_back(static_cast<uint8_t>(size >> 8));
    input.push_back(static_cast<uint8_t>(size));
    input.insert(input.end(), bytes, bytes + size);
}

size_t Header(uint8_t* out, uint16_t packetId, uint32_t acksType)
{
    UserPacketHeader header = {1, packetId, kPeerSession, 0, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}};
    return WriteUserPacketHeader(header, acksType, out, 64);
}
} // namespace

void SeedOrnetConnection(const std::filesystem::path& folder)
{
    const char* target = "ornet_connection";
    uint8_t payload[900];
    for (size_t i = 0; i < sizeof(payload); ++i)
        payload[i] = static_cast<uint8_t>(i * 13);
    uint8_t packet[1500];

    // Layout B, AcksType 1: a reliable block, then the three fragments of a
    // reliable fragmented message out of order, then a duplicate.
    std::vector<uint8_t> b = {1};
    {
        size_t at = Header(packet, 10, 1);
        TransportMessage reliable = {};
        reliable.channel = static_cast<uint8_t>(QosType::Reliable);
        reliable.payload = payload;
        reliable.payloadSize = 40;
        uint8_t inner[64];
        size_t content = WriteLayoutBMessage(reliable, static_cast<uint8_t>(QosType::Reliable), inner, sizeof(inner));
        at += WriteLayoutBBlockHeader(1, content, packet + at, sizeof(packet) - at);
        std::memcpy(packet + at, inner, content);
        Append(b, packet, at + content);
        Append(b, packet, at + content);
        for (uint8_t index : {2, 0, 1})
        {
            size_t start = Header(packet, static_cast<uint16_t>(11 + index), 1);
            TransportMessage fragment = {};
            fragment.channel = static_cast<uint8_t>(QosType::ReliableFragmented);
            fragment.fragmentId = 1;
            fragment.fragmentIndex = index;
            fragment.fragmentCount = 3;
            fragment.payload = payload + index * 300;
            fragment.payloadSize = index == 2 ? 100 : 300;
            uint8_t body[400];
            size_t bodySize = WriteLayoutBMessage(fragment, fragment.channel, body, sizeof(body));
            start += WriteLayoutBBlockHeader(static_cast<uint16_t>(2 + index), bodySize, packet + start,
                                             sizeof(packet) - start);
            std::memcpy(packet + start, body, bodySize);
            Append(b, packet, start + bodySize);
        }
    }
    FuzzSeed(folder, target, "layout-b-block-fragments", b);

    // Layout A, AcksType 2: a combined reliable message, a sequenced one, a
    // state update and an unreliable one.
    std::vector<uint8_t> a = {2};
    {
        size_t at = Header(packet, 20, 2);
        uint8_t entries[64];
        size_t used = 0;
        for (size_t k = 0; k < 3; ++k)
            used += WriteCombinedEntry(payload + k * 5, 5, false, false, entries + used, sizeof(entries) - used);
        TransportMessage combined = {};
        combined.channel = static_cast<uint8_t>(QosType::Reliable);
        combined.combined = true;
        combined.reliableId = 1;
        combined.payload = entries;
        combined.payloadSize = used;
        at += WriteLayoutAMessage(combined, combined.channel, packet + at, sizeof(packet) - at);
        const QosType kinds[] = {QosType::ReliableSequenced, QosType::StateUpdate, QosType::Unreliable};
        uint16_t id = 2;
        for (QosType kind : kinds)
        {
            TransportMessage message = {};
            message.channel = static_cast<uint8_t>(kind);
            message.reliableId = id++;
            message.sequence = 1;
            message.payload = payload;
            message.payloadSize = 30;
            at += WriteLayoutAMessage(message, message.channel, packet + at, sizeof(packet) - at);
        }
        Append(a, packet, at);
    }
    FuzzSeed(folder, target, "layout-a-mixed", a);
}

FUZZ_SEEDS(SeedOrnetConnection)
