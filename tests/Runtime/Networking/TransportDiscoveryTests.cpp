#include <gtest/gtest.h>

#include <string>

#include <arpa/inet.h>

#include "tests/Runtime/Networking/FakeRelay.h"
#include "tests/Runtime/Networking/NetworkLogCapture.h"
#include "tests/Runtime/Networking/TransportPair.h"

namespace
{
const uint32_t kLoopback = 0x7F000001;

class TransportDiscoveryThread : public ::testing::Test, public TransportFixtureBase
{
protected:
    void SetUp() override
    {
        StartLibrary();
        manager->SetBroadcastAddressesForTests(&kLoopback, 1);
    }
    void TearDown() override { StopLibrary(); }

    static ConnectionConfig ReliableConfig()
    {
        ConnectionConfig config = FastConfig();
        config.AddChannel(static_cast<uint8_t>(QosType::Reliable));
        return config;
    }

    // Raw bytes to a host's port from a socket of the test's own.
    void SendRaw(int hostId, const std::vector<uint8_t>& bytes)
    {
        int handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(PortOf(hostId)));
        to.sin_addr.s_addr = htonl(kLoopback);
        sendto(handle, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        close(handle);
    }

    // A discovery packet as another host would send it.
    static std::vector<uint8_t> DiscoveryPacket(uint16_t port, uint32_t key, uint32_t version, size_t payload)
    {
        BroadcastPacket packet = {};
        packet.port = port;
        packet.key = key;
        packet.version = version;
        std::vector<uint8_t> data(payload, 0x5A);
        packet.payload = data.data();
        packet.payloadSize = payload;
        std::vector<uint8_t> bytes(kBroadcastHeaderSize + payload);
        WriteBroadcast(packet, bytes.data(), bytes.size());
        return bytes;
    }

    void WaitReactorIterations(int count)
    {
        uint64_t start = manager->GetRuntime().GetReactor().GetIterationCount();
        for (int i = 0; i < 10000 && manager->GetRuntime().GetReactor().GetIterationCount() < start + count; ++i)
            ThreadSleep(0.001);
    }

    template <typename Predicate>
    bool WaitUntil(Predicate predicate)
    {
        for (int i = 0; i < 10000; ++i)
        {
            if (predicate())
                return true;
            ThreadSleep(0.001);
        }
        return false;
    }
};
} // namespace

TEST_F(TransportDiscoveryThread, HostsWithoutCredentialsDiscoverEachOtherAndTheLastEventNamesTheSender)
{
    int a = AddHost(FastConfig());
    int b = AddHost(FastConfig());
    uint8_t error = 0;
    const uint8_t payload[3] = {7, 8, 9};
    ASSERT_TRUE(manager->StartBroadcastDiscovery(a, PortOf(b), 0, 0, 0, payload, 3, 5, &error));
    EXPECT_TRUE(manager->IsBroadcastDiscoveryRunning());
    ReceivedEvent event;
    ASSERT_TRUE(WaitFor(b, kBroadcastEvent, &event));
    EXPECT_EQ(event.connection, 0);

    char address[64] = {};
    int port = 0;
    ASSERT_TRUE(manager->GetBroadcastConnectionInfo(b, address, sizeof(address), &port, &error));
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(port, PortOf(a));
    uint8_t small[2];
    int length = 0;
    EXPECT_FALSE(manager->GetBroadcastConnectionMessage(b, small, sizeof(small), &length, &error));
    EXPECT_EQ(error, kTransportMessageTooLong);
    EXPECT_EQ(length, 3);
    uint8_t message[8] = {};
    error = 0;
    ASSERT_TRUE(manager->GetBroadcastConnectionMessage(b, message, sizeof(message), &length, &error));
    EXPECT_EQ(std::vector<uint8_t>(message, message + length), std::vector<uint8_t>(payload, payload + 3));

    // A second start is refused until a stop has been through the reactor.
    NetworkLogCapture log;
    EXPECT_FALSE(manager->StartBroadcastDiscovery(a, PortOf(b), 0, 0, 0, nullptr, 0, 5, &error));
    EXPECT_EQ(error, kTransportBadOperation);
    EXPECT_EQ(log.Count("Broadcast discovery has been already running. Stop discovery first before repeat this call"),
              1);
    manager->StopBroadcastDiscovery();
    WaitReactorIterations(2);
    EXPECT_FALSE(manager->IsBroadcastDiscoveryRunning());
    error = 0;
    EXPECT_TRUE(manager->StartBroadcastDiscovery(a, PortOf(b), 0, 0, 0, nullptr, 0, 5, &error));
    EXPECT_EQ(error, 0);
}

TEST_F(TransportDiscoveryThread, ReceivedPacketsNeedTheHostsCredentialsAndTheirHeader)
{
    int b = AddHost(FastConfig());
    uint8_t error = 0;
    ASSERT_TRUE(manager->SetBroadcastCredentials(b, 11, 2, 0, &error));
    NetworkLogCapture log;
    struct Case
    {
        uint32_t key;
        uint32_t version;
        size_t payload;
        int cut;
        bool event;
    };
    const Case cases[] = {
        {12, 2, 4, 0, false}, // another key
        {11, 3, 4, 0, false}, // another version
        {11, 2, 0, 1, false}, // 48 bytes: ignored
        {11, 2, 0, 0, true},  // 49 bytes: an empty payload
        {11, 2, 6, 0, true},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = DiscoveryPacket(4321, c.key, c.version, c.payload);
        bytes.resize(bytes.size() - static_cast<size_t>(c.cut));
        SendRaw(b, bytes);
        // A marker behind it: once the marker was seen, the packet was too.
        SendRaw(b, DiscoveryPacket(4000, 11, 2, 1));
        ReceivedEvent first;
        ASSERT_TRUE(WaitFor(b, kBroadcastEvent, &first));
        int length = 0;
        uint8_t message[16];
        manager->GetBroadcastConnectionMessage(b, message, sizeof(message), &length, &error);
        char address[64];
        int port = 0;
        manager->GetBroadcastConnectionInfo(b, address, sizeof(address), &port, &error);
        if (c.event)
        {
            EXPECT_EQ(port, 4321);
            EXPECT_EQ(length, static_cast<int>(c.payload));
            ASSERT_TRUE(WaitFor(b, kBroadcastEvent, &first));
        }
        EXPECT_EQ(manager->GetBroadcastConnectionInfo(b, address, sizeof(address), &port, &error), true);
        EXPECT_EQ(port, 4000) << "key " << c.key << " payload " << c.payload;
    }
    EXPECT_EQ(log.Count("incoming broadcast packet has wrong credentials\n"), 2);
    // Another event makes the broadcast queries refuse.
    int client = AddHost(FastConfig());
    int x = 0;
    int y = 0;
    ASSERT_TRUE(ConnectPair(client, b, &x, &y));
    int port = 0;
    char address[64];
    error = 0;
    EXPECT_FALSE(manager->GetBroadcastConnectionInfo(b, address, sizeof(address), &port, &error));
    EXPECT_EQ(error, kTransportBadOperation);
    EXPECT_EQ(log.Count("No diecovery message received"), 1);
}

TEST_F(TransportDiscoveryThread, StartRefusesBadParametersAndLongMessages)
{
    int a = AddHost(FastConfig());
    NetworkLogCapture log;
    const int longest = manager->GetConfig().m_MaxPacketSize - kBroadcastHeaderSize;
    std::vector<uint8_t> data(static_cast<size_t>(longest) + 1);
    struct Case
    {
        int host;
        int port;
        int key;
        int length;
        TransportError error;
        const char* text;
    };
    const Case cases[] = {
        {a, 0, 1, 0, kTransportBadOperation, "check parameters, all parameters should be > 0 and broadcastPort < "
                                             "0xFFFF, key, version, subversion < 0xFFFFFFFF"},
        {a, 0xFFFF, 1, 0, kTransportBadOperation, nullptr},
        {a, 5000, -1, 0, kTransportBadOperation, nullptr},
        {7, 5000, 1, 0, kTransportBadHost, "host id {7} has been already deleted"},
        {a, 5000, 1, longest + 1, kTransportMessageTooLong, "Broadcast message is too long to be sent"},
    };
    for (const Case& c : cases)
    {
        uint8_t error = 0;
        EXPECT_FALSE(manager->StartBroadcastDiscovery(c.host, c.port, c.key, 0, 0, data.data(), c.length, 5, &error));
        EXPECT_EQ(error, c.error) << c.port;
        if (c.text != nullptr)
            EXPECT_GE(log.Count(c.text), 1) << c.text;
    }
    uint8_t error = 0;
    EXPECT_TRUE(manager->StartBroadcastDiscovery(a, 5000, 1, 0, 0, data.data(), longest, 1000, &error));
    manager->SetBroadcastAddressesForTests(nullptr, 0);
    manager->StopBroadcastDiscovery();
    WaitReactorIterations(2);
    EXPECT_FALSE(manager->StartBroadcastDiscovery(a, 5000, 1, 0, 0, nullptr, 0, 5, &error));
    EXPECT_EQ(log.Count("By some reason host doesn't have broadcast addreses"), 1);
}

TEST_F(TransportDiscoveryThread, MulticastQueuesOneCopyToManyConnections)
{
    // Channel 0 sends without keeping anything; channel 1 keeps each
    // connection's copy for resends, never the shared one.
    ConnectionConfig config = FastConfig();
    config.AddChannel(static_cast<uint8_t>(QosType::Unreliable));
    config.AddChannel(static_cast<uint8_t>(QosType::Reliable));
    int server = AddHost(config, 8);
    std::vector<int> clients;
    std::vector<int> serverSide;
    for (int i = 0; i < 5; ++i)
    {
        clients.push_back(AddHost(config));
        int x = 0;
        int y = 0;
        ASSERT_TRUE(ConnectPair(clients.back(), server, &x, &y));
        serverSide.push_back(y);
    }
    NetworkLogCapture log;
    for (int channel = 0; channel < 2; ++channel)
    {
        std::vector<uint8_t> message(1000);
        for (size_t i = 0; i < message.size(); ++i)
            message[i] = static_cast<uint8_t>(i * 7 + channel);
        PacketBus& bus = manager->GetRuntime().GetSentMessagesBus();
        uint32_t before = bus.GetInUse();
        uint8_t error = 0;
        ASSERT_TRUE(manager->StartSendMulticast(server, channel, message.data(), 1000, &error));
        EXPECT_EQ(bus.GetInUse(), before + 1);

        // While prepared, queueing and receiving on the host are refused.
        EXPECT_FALSE(manager->Send(server, serverSide[0], 0, message.data(), 10, &error));
        EXPECT_EQ(error, kTransportBadOperation);
        error = 0;
        EXPECT_EQ(ReceiveOne(server).type, kNoEvent);
        EXPECT_FALSE(manager->StartSendMulticast(server, 0, message.data(), 10, &error));

        for (int id : serverSide)
        {
            error = 0;
            EXPECT_TRUE(manager->SendMulticast(server, id, &error));
            EXPECT_EQ(error, 0);
        }
        // The same buffer went to every connection.
        if (channel == 0)
            EXPECT_EQ(bus.GetInUse(), before + 1);
        ASSERT_TRUE(manager->FinishSendMulticast(server, &error));
        for (int id : serverSide)
            EXPECT_TRUE(manager->SendQueuedMessages(server, id, &error));
        for (int client : clients)
        {
            ReceivedEvent event;
            ASSERT_TRUE(WaitFor(client, kDataEvent, &event));
            EXPECT_EQ(event.channel, channel);
            EXPECT_EQ(event.data, message);
        }
    }
    EXPECT_EQ(log.Count("Broadcast or group sending have not finished yet"), 4);
    EXPECT_EQ(log.Count("Previous multicast sending has not finished yet"), 2);
    uint8_t error = 0;
    EXPECT_FALSE(manager->FinishSendMulticast(server, &error));
    EXPECT_EQ(log.Count("No Multicast operation was invoked"), 1);
}

TEST_F(TransportDiscoveryThread, MulticastRefusesWhatItCannotSend)
{
    ConnectionConfig config = ReliableConfig();
    HostTopology topology(config, 3);
    topology.AddSpecialConnectionConfig(config);
    int host = manager->AddHost(topology, "127.0.0.1", 0);
    ASSERT_GE(host, 0);
    NetworkLogCapture log;
    uint8_t data[2000] = {};
    struct Case
    {
        int channel;
        int length;
        TransportError error;
        const char* text;
    };
    const Case cases[] = {
        {1, 10, kTransportBadChannel, "Channel not exist"},
        {0, 0, kTransportBadMessage, "Cannot send message of 0 bytes length"},
        {0, 0xFFF8, kTransportMessageTooLong, "Max message size cannot be greater than 65527"},
        {0, 1500 - 37, kTransportMessageTooLong,
         "Multicast message is too long, maximum message length should be less then {1462}"},
    };
    for (const Case& c : cases)
    {
        uint8_t error = 0;
        EXPECT_FALSE(manager->StartSendMulticast(host, c.channel, data, c.length, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(log.Count(c.text), 1) << c.text;
    }
    uint8_t error = 0;
    EXPECT_FALSE(manager->SendMulticast(host, 2, &error));
    EXPECT_EQ(log.Count("No multicast/brodacst messages were initialized"), 1);
    ASSERT_TRUE(manager->StartSendMulticast(host, 0, data, 100, &error));
    const struct
    {
        int connection;
        const char* text;
    } sends[] = {
        {1, "Only default connection can be used for multicast or broadcast sending"},
        {5, "Connection Id is too large"},
        {2, "Attempt to send to not connected connection"},
    };
    for (const auto& s : sends)
    {
        error = 0;
        EXPECT_FALSE(manager->SendMulticast(host, s.connection, &error));
        EXPECT_EQ(error, kTransportBadConnection);
        EXPECT_EQ(log.Count(s.text), 1) << s.text;
    }
    EXPECT_TRUE(manager->FinishSendMulticast(host, &error));
}

TEST_F(TransportDiscoveryThread, RelayRegistrationFollowsTheRelaysAnswers)
{
    FakeRelay relay;
    ConnectionConfig config = FastConfig();
    config.m_RelayRequestTimeout = 20;
    config.m_RelayKeepAliveTimeout = 10;
    int host = AddHost(config);
    uint8_t error = 0;
    TransportHost* record = manager->GetHostForTests(host);
    ASSERT_TRUE(manager->ConnectAsNetworkHost(host, "127.0.0.1", relay.Port(), 0x1122334455667788ull, 7, 42, &error));
    EXPECT_FALSE(manager->ConnectAsNetworkHost(host, "127.0.0.1", relay.Port(), 1, 7, 42, &error));
    EXPECT_EQ(error, kTransportNoResources);
    ASSERT_TRUE(WaitUntil([&] { return record->GetNetworkHost().state.load() == kNetworkHostRegistered; }));
    EXPECT_EQ(manager->ReceiveRelayEventFromHost(host, &error), kConnectEvent);
    EXPECT_EQ(manager->ReceiveRelayEventFromHost(host, &error), kNoEvent);
    std::vector<uint8_t> request = relay.Received().front();
    const uint8_t golden[27] = {0,    0,    5,    0,    1,    1,    0,    0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22,
                                0x11, 7,    0,    0,    0,    0,    0,    0,    0,    0,    42,   0,    0};
    EXPECT_EQ(request, std::vector<uint8_t>(golden, golden + 27));
    // Keep-alives carry the node id.
    ASSERT_TRUE(WaitUntil([&] { return relay.keepAlives.load() >= 3; }));

    // A malformed answer and a close for another network change nothing.
    NetworkLogCapture log;
    const uint8_t shortAnswer[9] = {0, 0, 5, 0, 0, 0, 0, 42, 0};
    relay.SendTo(42, shortAnswer, sizeof(shortAnswer));
    uint8_t otherClose[11] = {0, 0, 6, 1, 2, 3, 4, 5, 6, 7, 8};
    relay.SendTo(42, otherClose, sizeof(otherClose));
    ASSERT_TRUE(WaitUntil([&] {
        return log.Count("Log: disconnection packet for network {807060504030201} doesn't match host network "
                         "{1122334455667788}\n") == 1;
    }));
    EXPECT_EQ(log.Count("Log: malformed connection packet from relay come in\n"), 1);
    EXPECT_EQ(record->GetNetworkHost().state.load(), kNetworkHostReported);

    // The relay closes the session.
    uint8_t close[11] = {0, 0, 6, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    relay.SendTo(42, close, sizeof(close));
    ASSERT_TRUE(WaitUntil([&] { return record->GetNetworkHost().state.load() == kNetworkHostClosed; }));
    EXPECT_EQ(manager->ReceiveRelayEventFromHost(host, &error), kDisconnectEvent);
    EXPECT_EQ(manager->ReceiveRelayEventFromHost(host, &error), kNoEvent);

    // Registered again, then left on our side.
    ASSERT_TRUE(manager->ConnectAsNetworkHost(host, "127.0.0.1", relay.Port(), 0x1122334455667788ull, 7, 42, &error));
    ASSERT_TRUE(WaitUntil([&] { return manager->ReceiveRelayEventFromHost(host, &error) == kConnectEvent; }));
    ASSERT_TRUE(manager->DisconnectNetworkHost(host, &error));
    EXPECT_FALSE(manager->DisconnectNetworkHost(host, &error));
    // Refused in whatever state the reactor has moved the host on to since
    // the first leave (requested, or already further).
    int refusals = 0;
    for (int state = 0; state < 8; ++state)
        refusals += log.Count("Host in the wrong state {" + std::to_string(state) + "}");
    EXPECT_EQ(refusals, 1);
    ASSERT_TRUE(WaitUntil([&] { return manager->ReceiveRelayEventFromHost(host, &error) == kDisconnectEvent; }));
    EXPECT_EQ(relay.leaves.load(), 1);
}

TEST_F(TransportDiscoveryThread, RelayRegistrationEndsOnAFailedAssignmentOrNoAnswer)
{
    FakeRelay relay;
    relay.otherNode = 43;
    ConnectionConfig config = FastConfig();
    config.m_RelayRequestTimeout = 5;
    config.m_MaxConnectionAttempt = 3;
    int host = AddHost(config);
    NetworkLogCapture log;
    uint8_t error = 0;
    ASSERT_TRUE(manager->ConnectAsNetworkHost(host, "127.0.0.1", relay.Port(), 1, 2, 42, &error));
    ASSERT_TRUE(WaitUntil([&] { return manager->ReceiveRelayEventFromHost(host, &error) == kDisconnectEvent; }));
    EXPECT_EQ(manager->ReceiveRelayEventFromHost(host, &error), kNoEvent);
    EXPECT_EQ(log.Count("Error: host connection request failed host nodeid assignment\n"), 1);

    // A relay that never answers: the attempts run out.
    int silent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    ASSERT_TRUE(manager->ConnectAsNetworkHost(host, "127.0.0.1", ntohs(address.sin_port), 1, 2, 42, &error));
    ASSERT_TRUE(WaitUntil([&] { return manager->ReceiveRelayEventFromHost(host, &error) == kDisconnectEvent; }));
    EXPECT_EQ(log.Count("Warning: Cannot connect to relay server after {3} attempt\n"), 1);
    close(silent);
}

TEST_F(TransportDiscoveryThread, ARelayedConnectionPrefixesItsDatagramsAndItsPeerReadsThemPlain)
{
    FakeRelay relay;
    ConnectionConfig config = ReliableConfig();
    config.m_RelayRequestTimeout = 20;
    int server = AddHost(config);
    int client = AddHost(config);
    uint8_t error = 0;
    ASSERT_TRUE(manager->ConnectAsNetworkHost(server, "127.0.0.1", relay.Port(), 9, 1, 42, &error));
    ASSERT_TRUE(WaitUntil([&] { return manager->ReceiveRelayEventFromHost(server, &error) == kConnectEvent; }));
    int id = manager->ConnectToNetworkPeer(client, "127.0.0.1", relay.Port(), 0, 0, 9, 2, 42, 0, 0.0f, &error);
    ASSERT_NE(id, 0);
    ReceivedEvent accepted;
    ASSERT_TRUE(WaitFor(server, kConnectEvent, &accepted));
    ASSERT_TRUE(WaitFor(client, kConnectEvent, nullptr));
    const uint8_t hello[5] = {'h', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(manager->Send(client, id, 0, hello, 5, &error));
    ReceivedEvent data;
    ASSERT_TRUE(WaitFor(server, kDataEvent, &data));
    EXPECT_EQ(data.data, std::vector<uint8_t>(hello, hello + 5));

    // The client's peer request (its connection id last), then prefixed
    // datagrams naming node 42 and the node the relay gave the client.
    std::vector<std::vector<uint8_t>> received = relay.Received();
    bool sawRequest = false;
    int prefixed = 0;
    for (const std::vector<uint8_t>& bytes : received)
    {
        if (bytes.size() == 27 && bytes[2] == 5 && bytes[26] == id)
            sawRequest = true;
        if (bytes.size() > 4 && bytes[0] == 0 && bytes[1] == 42)
        {
            ++prefixed;
            EXPECT_EQ(bytes[2] << 8 | bytes[3], 901);
        }
    }
    EXPECT_TRUE(sawRequest);
    EXPECT_GE(prefixed, 2);
    TransportConnectionInfo info;
    ASSERT_TRUE(manager->GetConnectionInfo(server, accepted.connection, &info, &error));
    EXPECT_EQ(info.network, 9u);
    EXPECT_EQ(info.node, 901);
}
