/*
 * Runs real hosts against each other over loopback UDP and checks what the library's user sees:
 * connect, data and disconnect events, errors and queue sizes. A fixture starts the library for
 * each test, and its helpers poll Receive while the library's own threads do the sending. A
 * datagram filter drops, doubles, holds or blocks traffic where a test needs a bad link. Other
 * tests write the packets by hand from a plain socket, playing a peer with another version, a
 * broken peer or a relay. The waits are bounded, so a missing event makes a test fail instead of
 * hang.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tests/Runtime/Networking/NetworkLogCapture.h"
#include "tests/Runtime/Networking/TransportPair.h"

namespace
{
// Sorts the received events: data goes to `arrived`, while other events go to `seen`, so that a
// connect or disconnect met while waiting for data is kept.
class TransportLink : public ::testing::Test, public TransportFixtureBase
{
protected:
    // Each test gets a library of its own, so hosts and connections do not carry over.
    void SetUp() override { StartLibrary(); }
    void TearDown() override { StopLibrary(); }

    // Receives until `count` data events arrived in all (every data event
    // also goes to `arrived`, in order); the new ones are returned.
    std::vector<ReceivedEvent> ReceiveData(int hostId, size_t count, int bufferSize = 70000)
    {
        // Because `count` covers the whole test, this can hold fewer events than asked for: with 1
        // already in `arrived`, a count of 41 returns 40.
        std::vector<ReceivedEvent> data;
        // The thread sleeps only when nothing was there, so a backlog is taken at full speed.
        // After 20000 rounds the loop ends with what it has, and callers must check the size.
        for (int i = 0; i < 20000 && arrived.size() < count; ++i)
        {
            ReceivedEvent event = ReceiveOne(hostId, bufferSize);
            if (event.type == kDataEvent)
            {
                data.push_back(event);
                arrived.push_back(event);
            }
            else if (event.type == kNoEvent)
                ThreadSleep(0.001);
            else
                seen.push_back(event);
        }
        return data;
    }
    // Lets the threads run for a while, taking what arrives.
    void Drain(int hostId, int rounds)
    {
        // `rounds` counts Receive calls, not milliseconds; only the empty ones take about a
        // millisecond, so busy rounds pass faster.
        for (int i = 0; i < rounds; ++i)
        {
            ReceivedEvent event = ReceiveOne(hostId);
            if (event.type == kNoEvent)
                ThreadSleep(0.001);
            else if (event.type == kDataEvent)
                arrived.push_back(event);
            else
                seen.push_back(event);
        }
    }
    // Never cleared within a test. Events taken straight through ReceiveOne are not in it.
    std::vector<ReceivedEvent> arrived;
};

std::vector<uint8_t> Message(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    // The pattern depends on seed and position, so mixed-up or shifted messages show. With seed 1
    // the first bytes are 31 / 2 = 15 and 38 / 2 = 19.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((seed * 31 + i * 7) >> 1);
    return bytes;
}
} // namespace

TEST_F(TransportLink, HandshakeGivesBothSidesAConnectEventWithEachOthersAddress)
{
    int server = AddHost(FastConfig());
    int client = AddHost(FastConfig());
    ASSERT_GE(server, 0);
    ASSERT_GE(client, 0);
    int clientConnection = 0;
    int serverConnection = 0;
    // The two sides number their connections independently, so each id may be used only with its
    // own host.
    ASSERT_TRUE(ConnectPair(client, server, &clientConnection, &serverConnection));
    uint8_t error = 0;
    TransportConnectionInfo info;
    ASSERT_TRUE(manager->GetConnectionInfo(client, clientConnection, &info, &error));
    EXPECT_EQ(info.port, PortOf(server));
    EXPECT_STREQ(info.address, "127.0.0.1");
    ASSERT_TRUE(manager->GetConnectionInfo(server, serverConnection, &info, &error));
    // The client was not given a fixed port, so the server can know this one only from the
    // datagrams it received.
    EXPECT_EQ(info.port, PortOf(client));
}

TEST_F(TransportLink, RefusedConnectsReportThePeersReasonAndFreeTheSlot)
{
    // A different configuration gives a CRC mismatch; a host without free
    // slots refuses with reason 4.
    ConnectionConfig other = FastConfig();
    // The ping timeout is one of the fields in the handshake CRC, so one changed value is enough
    // for a mismatch.
    other.m_PingTimeout = 51;
    int mismatched = AddHost(other);
    HostTopology single(FastConfig(), 1);
    int full = manager->AddHost(single, "127.0.0.1", 0);
    int client = AddHost(FastConfig());
    int occupant = AddHost(FastConfig());
    int a = 0;
    int b = 0;
    // Takes the only slot of the host `full`; the client's attempt below then finds none free.
    ASSERT_TRUE(ConnectPair(occupant, full, &a, &b));

    struct Case
    {
        int host;
        uint8_t error;
    };
    const Case cases[] = {{mismatched, kTransportConfigMismatch}, {full, kTransportNoResources}};
    for (const Case& c : cases)
    {
        uint8_t error = 0;
        int connection = manager->Connect(client, "127.0.0.1", PortOf(c.host), 0, &error);
        // 0 is never a valid connection id and means that Connect failed.
        ASSERT_NE(connection, 0);
        // Read now, because freeing the slot after the refusal gives it a new session id.
        uint16_t session = manager->GetHostForTests(client)->GetSlot(static_cast<uint16_t>(connection)).sessionId;
        ReceivedEvent event;
        ASSERT_TRUE(WaitFor(client, kDisconnectEvent, &event));
        EXPECT_EQ(event.connection, connection);
        EXPECT_EQ(event.error, c.error);
        ConnectionSlot& slot = manager->GetHostForTests(client)->GetSlot(static_cast<uint16_t>(connection));
        // By the time the user sees the event, the slot is already free for reuse.
        EXPECT_EQ(slot.GetState(), static_cast<uint32_t>(kSlotFree));
        // Each new session id is odd and differs from the slot's last.
        EXPECT_NE(slot.sessionId.load(), session);
        EXPECT_EQ(slot.sessionId.load() & 1, 1);
        // The slot is taken again by the next connect.
        EXPECT_EQ(manager->Connect(client, "127.0.0.1", PortOf(c.host), 0, &error), connection);
        // The second refusal is awaited as well; otherwise its event would be taken for that of
        // the next case.
        ASSERT_TRUE(WaitFor(client, kDisconnectEvent, &event));
    }
}

TEST_F(TransportLink, AVersionInNeitherByteOrderIsRefusedWithReasonNine)
{
    int server = AddHost(FastConfig());
    UdpSocket raw;
    sockaddr_in to = {};
    ResolveAddress("127.0.0.1", static_cast<uint16_t>(PortOf(server)), AF_INET, reinterpret_cast<sockaddr*>(&to),
                   sizeof(to));
    // Two zero bytes mark a system packet. Then come the type, packet id 1, session 3, the
    // sender's connection id 1, a destination of 0, four version bytes and four CRC bytes, each
    // number with its high byte first. The version 9, 9, 9, 9 matches no layout in either byte
    // order.
    uint8_t request[kConnectRequestSize] = {0, 0, kSystemConnect, 0, 1, 0, 3, 0, 1, 0, 0, 9, 9, 9, 9, 0, 0, 0, 0};
    ASSERT_EQ(raw.SendTo(request, sizeof(request), reinterpret_cast<sockaddr*>(&to), sizeof(to)), 19);
    uint8_t answer[64];
    long size = -1;
    for (int i = 0; i < 5000 && size < 0; ++i)
    {
        size = raw.Receive(answer, sizeof(answer));
        if (size < 0)
            ThreadSleep(0.001);
    }
    ASSERT_EQ(size, kDisconnectSize);
    EXPECT_EQ(answer[2], kSystemDisconnect);
    // The reason is the last field, after the version bytes at 11 to 14.
    EXPECT_EQ(answer[15], kDisconnectVersionMismatch);
    // The peer's own connection id comes back; the refusing side names none.
    EXPECT_EQ(answer[10], 1);
    EXPECT_EQ(answer[8], 0);
}

TEST_F(TransportLink, AVersionRefusalNamingAKnownVersionSwitchesAndRetries)
{
    // The peer is a plain socket that refuses the first request with reason
    // 9 and the version bytes of the case, then stays silent.
    struct Case
    {
        const char* what;
        uint8_t version[4];
        bool switches;
    };
    // Only a version that is known and differs from the one just tried is worth a retry. Repeating
    // the request's own version would bring the same refusal again.
    const Case cases[] = {
        {"layout A", {0x00, 0x01, 0x00, 0x01}, true},
        {"unknown", {9, 9, 9, 9}, false},
        {"the request's own", {0x01, 0x00, 0x02, 0x00}, false},
    };
    ConnectionConfig config = FastConfig();
    // A limit of 3 means two requests per round of attempts: the third expiry gives up instead of
    // sending.
    config.m_MaxConnectionAttempt = 3;
    config.m_ConnectTimeout = 150;
    int client = AddHost(config);
    for (const Case& k : cases)
    {
        UdpSocket peer(BindUdpSocket("127.0.0.1", 0));
        uint8_t error = 0;
        int connection = manager->Connect(client, "127.0.0.1", static_cast<uint16_t>(peer.GetLocalPort()), 0, &error);
        ASSERT_NE(connection, 0) << k.what;
        // Every connect request the peer sees, with the address it came from.
        std::vector<std::vector<uint8_t>> requests;
        sockaddr_storage from = {};
        // Adds to `requests` until it holds `wanted` in all or the rounds run out. Datagrams that
        // are not connect requests are passed over. `from` keeps the sender's address for the
        // answer.
        auto receiveRequests = [&](int rounds, size_t wanted) {
            for (int i = 0; i < rounds && requests.size() < wanted; ++i)
            {
                uint8_t bytes[64];
                socklen_t length = sizeof(from);
                long size = peer.Receive(bytes, sizeof(bytes), reinterpret_cast<sockaddr*>(&from), &length);
                if (size == kConnectRequestSize && bytes[2] == kSystemConnect)
                    requests.emplace_back(bytes, bytes + size);
                else if (size < 0)
                    ThreadSleep(0.001);
            }
        };
        receiveRequests(5000, 1);
        ASSERT_EQ(requests.size(), 1u) << k.what;
        // The first attempt always speaks the version 1, 0, 2, 0; the version bytes sit at 11 to
        // 14.
        EXPECT_EQ(std::vector<uint8_t>(requests[0].begin() + 11, requests[0].begin() + 15),
                  (std::vector<uint8_t>{0x01, 0x00, 0x02, 0x00}))
            << k.what;
        // The client finds the connection by the destination at bytes 9 and 10, so its own id is
        // copied there from the sender field at bytes 7 and 8 of the request.
        uint8_t refusal[kDisconnectSize] = {0, 0, kSystemDisconnect, 0, 0, 0, 0, 0, 0,
                                            requests[0][7], requests[0][8], k.version[0], k.version[1],
                                            k.version[2], k.version[3], kDisconnectVersionMismatch};
        peer.SendTo(refusal, sizeof(refusal), reinterpret_cast<sockaddr*>(&from), sizeof(sockaddr_in));

        ReceivedEvent event;
        ASSERT_TRUE(WaitFor(client, kDisconnectEvent, &event)) << k.what;
        EXPECT_EQ(event.connection, connection) << k.what;
        // Ten requests are more than will come, so this uses all its rounds and picks up those
        // still waiting in the socket as well as stray late ones.
        receiveRequests(200, 10);
        if (k.switches)
        {
            // Two more requests, both in layout A (the attempts start
            // again), then the silence ends the connect.
            EXPECT_EQ(event.error, kTransportTimeout) << k.what;
            // One request in the first layout plus two after the switch.
            ASSERT_EQ(requests.size(), 3u) << k.what;
            for (size_t i = 1; i < requests.size(); ++i)
                EXPECT_EQ(std::vector<uint8_t>(requests[i].begin() + 11, requests[i].begin() + 15),
                          (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x01}))
                    << k.what;
        }
        else
        {
            EXPECT_EQ(event.error, kTransportVersionMismatch) << k.what;
            // The refusal is final at once: no second request was sent.
            EXPECT_EQ(requests.size(), 1u) << k.what;
        }
    }
}

TEST_F(TransportLink, TheFirstHostsDatagramsLeaveWithinAPeriod)
{
    // In place before the host exists, so that the very first request is counted.
    DatagramFilter filter;
    int client = AddHost(FastConfig());
    // The port is bound but nobody reads it. An unbound port would make the system answer that it
    // is unreachable, which is not the silence wanted here.
    int silentHandle = BindUdpSocket("127.0.0.1", 0);
    UdpSocket bound(silentHandle);
    uint8_t error = 0;
    ASSERT_NE(manager->Connect(client, "127.0.0.1", static_cast<uint16_t>(bound.GetLocalPort()), 0, &error), 0);
    // The reactor flushes once per period (1 ms here) from its first wait on.
    for (int i = 0; i < 2000 && filter.connectRequests.load() == 0; ++i)
        ThreadSleep(0.001);
    EXPECT_GE(filter.connectRequests.load(), 1);
}

TEST_F(TransportLink, ConnectAttemptsAndSilenceEndWithTimeout)
{
    DatagramFilter filter;
    ConnectionConfig config = FastConfig();
    // Four attempts give three requests, 20 ms apart; the fourth expiry ends the connect with a
    // timeout.
    config.m_MaxConnectionAttempt = 4;
    config.m_ConnectTimeout = 20;
    config.m_DisconnectTimeout = 200;
    int client = AddHost(config);
    // A port that never answers.
    int silentHandle = BindUdpSocket("127.0.0.1", 0);
    UdpSocket bound(silentHandle);
    uint8_t error = 0;
    int connection = manager->Connect(client, "127.0.0.1", static_cast<uint16_t>(bound.GetLocalPort()), 0, &error);
    ReceivedEvent event;
    ASSERT_TRUE(WaitFor(client, kDisconnectEvent, &event));
    EXPECT_EQ(event.connection, connection);
    EXPECT_EQ(event.error, kTransportTimeout);
    EXPECT_EQ(filter.connectRequests.load(), 3);

    // An established connection that hears nothing more times out too.
    int server = AddHost(config);
    int a = 0;
    int b = 0;
    ASSERT_TRUE(ConnectPair(client, server, &a, &b));
    // Blocks only what is sent to the client. The server may still hear the client, but the client
    // hears nothing and gives up after its 200 ms.
    filter.blockPort = PortOf(client);
    ASSERT_TRUE(WaitFor(client, kDisconnectEvent, &event));
    // The id `a` is the client's; the event is read on the client, the side that went deaf.
    EXPECT_EQ(event.connection, a);
    EXPECT_EQ(event.error, kTransportTimeout);
}

TEST_F(TransportLink, MessageSizesAndChannelsAreCheckedBeforeQueueing)
{
    ConnectionConfig config = FastConfig();
    uint8_t reliable = config.AddChannel(static_cast<uint8_t>(QosType::Reliable));
    int server = AddHost(config);
    int client = AddHost(config);
    int a = 0;
    int b = 0;
    ASSERT_TRUE(ConnectPair(client, server, &a, &b));
    // Large enough for the longest length tried, 0xFFF8 = 65528, so the check itself is what
    // refuses it and no call names memory outside the buffer.
    std::vector<uint8_t> bytes(0x10000);
    struct Case
    {
        int channel;
        int length;
        bool queued;
        uint8_t error;
        const char* text;
    };
    // 1462 is the longest message this configuration takes and 1463 is one too many. 65528 is one
    // over the absolute limit, which has a log text of its own. The configuration has a single
    // channel, so 5 does not exist.
    const Case cases[] = {
        {reliable, 1462, true, kTransportOk, nullptr},
        {reliable, 1463, false, kTransportMessageTooLong, nullptr},
        {reliable, 0xFFF8, false, kTransportMessageTooLong, "Max message size cannot be greater than 65527"},
        {reliable, 0, false, kTransportBadMessage, "Cannot send message of 0 bytes length"},
        {5, 10, false, kTransportBadChannel, nullptr},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so that a count of 1 belongs to this call alone.
        NetworkLogCapture log;
        uint8_t error = 0;
        EXPECT_EQ(manager->QueueMessageForSending(client, a, c.channel, bytes.data(), c.length, &error), c.queued)
            << c.length;
        EXPECT_EQ(error, c.error) << c.length;
        if (c.text != nullptr)
        {
            EXPECT_EQ(log.Count(c.text), 1) << c.text;
        }
    }
    NetworkLogCapture log;
    uint8_t error = 0;
    // Repeated outside the table because the expected text contains the connection id, which is
    // known only at run time.
    manager->QueueMessageForSending(client, a, 5, bytes.data(), 10, &error);
    EXPECT_EQ(log.Count("Wrong channelId {5} for connectionId {" + std::to_string(a) + "}"), 1);
}

TEST_F(TransportLink, EveryQualityOfServiceKeepsItsPromiseThroughALossyLink)
{
    DatagramFilter filter;
    // Rates are per thousand datagrams: 10 percent dropped, 5 percent duplicated and 5 percent
    // held back.
    filter.dropPerMille = 100;
    filter.duplicatePerMille = 50;
    filter.holdPerMille = 50;
    ConnectionConfig config = FastConfig();
    // A message of 1400 bytes is cut into three fragments of at most 500, so losing one datagram
    // can leave it incomplete until a resend.
    config.m_FragmentSize = 500;
    // The position is the channel number used below: 2 and 5 are fragmented, 3 is the only one
    // that may lose messages, 1 and 5 must also keep their order.
    const QosType kinds[] = {QosType::Reliable,           QosType::ReliableSequenced,
                             QosType::ReliableFragmented, QosType::UnreliableSequenced,
                             QosType::AllCostDelivery,    QosType::ReliableFragmentedSequenced};
    for (QosType kind : kinds)
        config.AddChannel(static_cast<uint8_t>(kind));
    int server = AddHost(config);
    int client = AddHost(config);
    int a = 0;
    int b = 0;
    ASSERT_TRUE(ConnectPair(client, server, &a, &b));
    const int kPerChannel = 60;
    size_t expected = 0;
    for (int i = 0; i < kPerChannel; ++i)
    {
        for (int channel = 0; channel < 6; ++channel)
        {
            bool fragmented = channel == 2 || channel == 5;
            std::vector<uint8_t> bytes = Message(fragmented ? 1400 : 20 + i, static_cast<uint32_t>(i * 10 + channel));
            // The first byte carries the message's number within its channel. 60 messages fit
            // easily in one byte.
            bytes[0] = static_cast<uint8_t>(i);
            uint8_t error = 0;
            ASSERT_TRUE(manager->Send(client, a, channel, bytes.data(), static_cast<int>(bytes.size()), &error))
                << int(error);
            // Lost messages are legal on channel 3, so it is left out: 60 * 5 = 300 must arrive.
            if (channel != 3)
                ++expected;
        }
        // Takes some events between bursts, so that the receiver's queue does not have to hold the
        // whole test.
        if (i % 10 == 9)
            Drain(server, 5);
    }
    // Everything reliable, and the unreliable ones that made it.
    for (int i = 0; i < 20000; ++i)
    {
        size_t reliableCount = 0;
        for (const ReceivedEvent& event : arrived)
            reliableCount += event.channel != 3 ? 1 : 0;
        if (reliableCount >= expected)
            break;
        Drain(server, 1);
    }
    // Waits a little longer after the last expected message, so that one delivered twice would
    // still turn up and break the counts below.
    Drain(server, 100);
    std::map<int, std::vector<int>> byChannel;
    for (const ReceivedEvent& event : arrived)
        byChannel[event.channel].push_back(event.data[0]);
    for (int channel : {0, 1, 2, 4, 5})
    {
        std::vector<int> order = byChannel[channel];
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        // Exactly 60 entries that sort to 0 to 59 mean that none is missing and none came twice.
        ASSERT_EQ(sorted.size(), size_t(kPerChannel)) << channel;
        for (int i = 0; i < kPerChannel; ++i)
            EXPECT_EQ(sorted[i], i) << channel;
        // Plain reliable, plain fragmented and all-cost channels may deliver out of order, so the
        // order of arrival is checked only for the sequenced ones.
        if (channel == 1 || channel == 5)
        {
            EXPECT_EQ(order, sorted) << channel;
        }
    }
    // The unreliable sequenced channel never goes back.
    const std::vector<int>& sequenced = byChannel[3];
    EXPECT_TRUE(std::is_sorted(sequenced.begin(), sequenced.end()));
    // is_sorted accepts equal neighbours; the set shows that no number came twice.
    EXPECT_EQ(std::set<int>(sequenced.begin(), sequenced.end()).size(), sequenced.size());
    // Makes sure the link really was bad. Without this the test could pass on a filter that did
    // nothing.
    EXPECT_GT(filter.dropped.load(), 0);
    EXPECT_GT(filter.duplicated.load(), 0);
    EXPECT_GT(filter.held.load(), 0);
    // Fragmented messages arrive whole.
    for (const ReceivedEvent& event : arrived)
    {
        if (event.channel == 2 || event.channel == 5)
        {
            EXPECT_EQ(event.data.size(), 1400u);
        }
    }
}

TEST_F(TransportLink, QueuedStateUpdatesSendOnlyTheNewestAndFullWindowsHoldTheRest)
{
    ConnectionConfig config = FastConfig();
    uint8_t state = config.AddChannel(static_cast<uint8_t>(QosType::StateUpdate));
    uint8_t reliable = config.AddChannel(static_cast<uint8_t>(QosType::Reliable));
    config.m_ResendTimeout = 5000;
    int server = AddHost(config);
    int client = AddHost(config);
    int a = 0;
    int b = 0;
    ASSERT_TRUE(ConnectPair(client, server, &a, &b));
    uint8_t error = 0;
    // Three updates are queued before anything is sent; each one makes the one before it outdated,
    // so only the value 3 may go out.
    for (uint8_t value = 1; value <= 3; ++value)
    {
        uint8_t bytes[4] = {value, value, value, value};
        ASSERT_TRUE(manager->QueueMessageForSending(client, a, state, bytes, 4, &error));
    }
    ASSERT_TRUE(manager->SendQueuedMessages(client, a, &error));
    std::vector<ReceivedEvent> data = ReceiveData(server, 1);
    Drain(server, 50);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].data, std::vector<uint8_t>(4, 3));
    // Any event other than data, such as a disconnect, would have been put here.
    EXPECT_TRUE(seen.empty());

    // Nothing comes back: 32 reliable messages fill the window, the rest wait.
    DatagramFilter filter;
    // The messages still reach the server, but its acknowledgements do not reach the client, so
    // nothing leaves the client's window.
    filter.blockPort = PortOf(client);
    for (int i = 0; i < 40; ++i)
    {
        std::vector<uint8_t> bytes = Message(200, static_cast<uint32_t>(i));
        ASSERT_TRUE(manager->Send(client, a, reliable, bytes.data(), 200, &error));
        // Gives the library's threads a moment between sends, so that the messages go out one by
        // one.
        Drain(client, 2);
    }
    Drain(client, 50);
    // Of the 40 messages 32 are sent and await an acknowledgement; the others must stay in the
    // outgoing queue, neither sent nor refused.
    EXPECT_EQ(manager->GetAckBufferCount(client, a, &error), 32);
    EXPECT_GT(manager->GetOutgoingMessageQueueSize(client, &error), 0);
    filter.blockPort = 0;
    // The total of 41 is the state update from above plus all 40 reliable messages, so the held
    // ones followed once acknowledgements came through.
    ReceiveData(server, 41);
    EXPECT_EQ(arrived.size(), 41u);
}

TEST_F(TransportLink, ReceiveKeepsAMessageTooLongForTheBufferAndSplitsCombinedOnes)
{
    ConnectionConfig config = FastConfig();
    uint8_t reliable = config.AddChannel(static_cast<uint8_t>(QosType::Reliable));
    int server = AddHost(config);
    int client = AddHost(config);
    int a = 0;
    int b = 0;
    ASSERT_TRUE(ConnectPair(client, server, &a, &b));
    uint8_t error = 0;
    std::vector<uint8_t> twenty = Message(20, 1);
    ASSERT_TRUE(manager->Send(client, a, reliable, twenty.data(), 20, &error));
    ReceivedEvent event;
    for (int i = 0; i < 5000; ++i)
    {
        // The buffer of 10 bytes is too small for the 20-byte message, on purpose. ReceiveOne is
        // called directly, so that the refused try is not recorded as arrived.
        event = ReceiveOne(server, 10);
        if (event.type == kDataEvent)
            break;
        ThreadSleep(0.001);
    }
    ASSERT_EQ(event.type, kDataEvent);
    EXPECT_EQ(event.error, kTransportMessageTooLong);
    // The reported size is what the message needs, so a caller can come back with a large enough
    // buffer.
    EXPECT_EQ(event.data.size(), 20u);
    // The failed call left the message in the queue; it is delivered whole, in exactly 20 bytes.
    event = ReceiveOne(server, 20);
    ASSERT_EQ(event.type, kDataEvent);
    EXPECT_EQ(event.error, 0);
    EXPECT_EQ(event.data, twenty);

    // Three small messages queued together travel as one combined message
    // and come back one per call.
    for (uint8_t i = 0; i < 3; ++i)
    {
        uint8_t bytes[3] = {i, i, i};
        ASSERT_TRUE(manager->QueueMessageForSending(client, a, reliable, bytes, 3, &error));
    }
    ASSERT_TRUE(manager->SendQueuedMessages(client, a, &error));
    // Waits until something is queued, then 20 ms more: messages travelling separately would raise
    // the count above 1 in that time.
    for (int i = 0; i < 5000 && manager->GetIncomingMessageQueueSize(server, &error) == 0; ++i)
        ThreadSleep(0.001);
    ThreadSleep(0.02);
    EXPECT_EQ(manager->GetIncomingMessageQueueSize(server, &error), 1);
    // The 20-byte message was not put in `arrived`, so a total of 3 means three new events here.
    std::vector<ReceivedEvent> data = ReceiveData(server, 3);
    ASSERT_EQ(data.size(), 3u);
    for (uint8_t i = 0; i < 3; ++i)
        EXPECT_EQ(data[i].data, std::vector<uint8_t>(3, i));
}

TEST_F(TransportLink, ReceiveAlternatesBetweenHostsAndResetsAStaleError)
{
    ConnectionConfig config = FastConfig();
    int first = AddHost(config);
    int second = AddHost(config);
    int client = AddHost(config);
    uint8_t error = 0;
    ASSERT_NE(manager->Connect(client, "127.0.0.1", PortOf(first), 0, &error), 0);
    ASSERT_NE(manager->Connect(client, "127.0.0.1", PortOf(second), 0, &error), 0);
    // Both servers hold their ConnectEvent before anyone receives.
    for (int i = 0; i < 5000 && (manager->GetIncomingMessageQueueSize(first, &error) == 0 ||
                                 manager->GetIncomingMessageQueueSize(second, &error) == 0);
         ++i)
        ThreadSleep(0.001);
    // Starts after the setup, so that only the two Receive calls below can add lines.
    NetworkLogCapture log;
    std::vector<int> hosts;
    for (int i = 0; i < 2; ++i)
    {
        int host = -1;
        int connection = 0;
        int channel = 0;
        int received = 0;
        uint8_t buffer[16];
        // A leftover error from an earlier call. Receive has to set it to 0 and log a line, once
        // per call.
        error = 7;
        TransportEventType type = manager->Receive(&host, &connection, &channel, buffer, 16, &received, &error);
        EXPECT_EQ(error, 0);
        if (type == kConnectEvent)
            hosts.push_back(host);
    }
    EXPECT_EQ(log.Count("Before call Receive function, error should be set to OK"), 2);
    ASSERT_EQ(hosts.size(), 2u);
    // Both hosts had an event waiting, so serving one host twice would leave the other starved.
    EXPECT_NE(hosts[0], hosts[1]);
}

TEST_F(TransportLink, DisconnectReachesThePeerAndStaleConnectionsAreRefused)
{
    int server = AddHost(FastConfig());
    int client = AddHost(FastConfig());
    int a = 0;
    int b = 0;
    uint8_t error = 0;
    // A connection still connecting cannot be disconnected.
    int pending = manager->Connect(client, "127.0.0.1", PortOf(server), 0, &error);
    // The handshake needs an answer from the server, so right after Connect the slot is still
    // connecting. The refusal must not disturb the connect, which completes below.
    EXPECT_FALSE(manager->Disconnect(client, pending, &error));
    EXPECT_EQ(error, kTransportBadConnection);
    ASSERT_TRUE(WaitFor(client, kConnectEvent, nullptr));
    ASSERT_TRUE(WaitFor(server, kConnectEvent, nullptr));
    a = pending;
    // The refused call left its error code here; it is cleared before the next one.
    error = 0;
    ASSERT_TRUE(manager->Disconnect(client, a, &error));
    ReceivedEvent event;
    ASSERT_TRUE(WaitFor(server, kDisconnectEvent, &event));
    // An ordinary disconnect carries no error, unlike a timeout or a refusal. The side that asked
    // for it gets its own event as well.
    EXPECT_EQ(event.error, kTransportOk);
    ASSERT_TRUE(WaitFor(client, kDisconnectEvent, &event));
    EXPECT_EQ(event.connection, a);
    (void)b;
}

TEST_F(TransportLink, NotifyConnectionSendableCallsTheCallbackOnce)
{
    // SetUp has already started a library without the callback. The callback is part of the global
    // configuration passed at the start, so the library has to be started anew.
    StopLibrary();
    // Static, because a lambda without captures can reach nothing local, and only such a lambda
    // converts to a plain function pointer. Atomic, as the library may call it from another
    // thread. It is reset for repeated runs in one process.
    static std::atomic<int> calls{0};
    calls = 0;
    GlobalConfig global = FastGlobalConfig();
    global.m_ConnectionSendable = [](int, int) { calls.fetch_add(1); };
    StartLibrary(global);
    ConnectionConfig config = FastConfig();
    uint8_t reliable = config.AddChannel(static_cast<uint8_t>(QosType::Reliable));
    int server = AddHost(config);
    int client = AddHost(config);
    int a = 0;
    int b = 0;
    ASSERT_TRUE(ConnectPair(client, server, &a, &b));
    uint8_t error = 0;
    ASSERT_TRUE(manager->NotifyConnectionSendable(client, a, &error));
    uint8_t bytes[8] = {};
    ASSERT_TRUE(manager->Send(client, a, reliable, bytes, 8, &error));
    ReceiveData(server, 1);
    // Leaves time for a second call, which must not come: one request for notification gives one
    // callback.
    Drain(client, 200);
    EXPECT_EQ(calls.load(), 1);
}

namespace
{
// A peer of our own over a plain socket: it runs the handshake itself, so
// it knows its packet ids and session.
struct RawPeer
{
    // Reads and writes go straight through this socket, so the tests see datagrams exactly as the
    // host sent them.
    UdpSocket socket;
    sockaddr_in to = {};
    uint16_t session = 0x0F0F;
    // Raised before each use, so the first packet carries 101 and no id is used twice.
    uint16_t packetId = 100;
    // Both are 0 until Connect has read them from the host's ping.
    uint16_t hostConnection = 0;
    uint16_t hostSession = 0;

    // Relayed, the peer plays the relay server as well: its requests are of
    // type 2 naming the two nodes and the network, and what the host sends
    // back must start with the relay prefix (the relay would strip it).
    bool relayed = false;
    // These are the values the tests expect to find again: the nodes in each relay prefix, the
    // network in the connection info.
    uint16_t ownNode = 9;
    uint16_t hostNode = 7;
    uint64_t network = 0x1122334455667788ull;

    void SendRequest(uint32_t crc, LibraryVersionIndex layout = kLayoutB)
    {
        ConnectRequest request = {};
        // The peer calls its own connection 1. The destination is 0 because the host has not told
        // its id yet.
        request.header = SystemHeader{relayed ? uint8_t(kSystemRelayConnect) : uint8_t(kSystemConnect), ++packetId,
                                      session, 1, 0};
        request.layout = layout;
        request.crc = crc;
        // From the sender's view the host is the peer. These fields are filled in for both kinds
        // of request.
        request.peerRelayNodeId = hostNode;
        request.ownRelayNodeId = ownNode;
        std::memcpy(request.networkId, &network, sizeof(network));
        uint8_t bytes[64];
        Send(bytes, WriteConnectRequest(request, bytes, sizeof(bytes)));
    }
    // The next datagram from the host (its relay prefix checked and taken
    // off when relayed), empty when none came.
    std::vector<uint8_t> Next()
    {
        uint8_t bytes[2048];
        // Waits about five seconds at most; the caller sees silence as an empty vector.
        for (int i = 0; i < 5000; ++i)
        {
            long size = socket.Receive(bytes, sizeof(bytes));
            if (size < 0)
            {
                ThreadSleep(0.001);
                continue;
            }
            size_t skip = 0;
            if (relayed)
            {
                uint16_t destination = 0;
                uint16_t sender = 0;
                EXPECT_TRUE(ReadRelayPrefix(bytes, static_cast<size_t>(size), &destination, &sender));
                // In this direction the host is the sender and this peer the destination. EXPECT
                // is used because ASSERT cannot leave a function that returns a value.
                EXPECT_EQ(destination, ownNode);
                EXPECT_EQ(sender, hostNode);
                skip = kRelayPrefixSize;
            }
            // Without a relay nothing is skipped; with one the caller gets the same bytes as on a
            // direct connection, so both cases share their offsets.
            return std::vector<uint8_t>(bytes + skip, bytes + size);
        }
        return {};
    }

    bool Connect(TransportHost& host, int port, LibraryVersionIndex layout = kLayoutB)
    {
        ResolveAddress("127.0.0.1", static_cast<uint16_t>(port), AF_INET, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        // The configuration keeps the CRC in big-endian memory order, while the request takes a
        // plain number, so it is swapped for a little-endian machine.
        SendRequest(__builtin_bswap32(host.GetConfigs().m_Configs[0].m_CRC), layout);
        uint8_t bytes[64];
        PingPacket ping = {};
        for (int i = 0; i < 100; ++i)
        {
            // Anything but a ping is passed over. The host answers an accepted request with a ping
            // that names its connection and session.
            std::vector<uint8_t> next = Next();
            if (next.size() == kPingSize && ReadPing(next.data(), next.size(), &ping))
                break;
        }
        // Still 0 when no ping came, as a real connection id is never 0.
        if (ping.header.senderConnectionId == 0)
            return false;
        hostConnection = ping.header.senderConnectionId;
        hostSession = ping.header.sessionId;
        // Answers with the host's own send time and session, which shows that the peer received
        // its ping. The host can then report the connect, so callers go on to wait for that event.
        PingPacket answer = {
            SystemHeader{kSystemPing, ++packetId, session, 1, hostConnection}, 1, ping.sentTime, 0, 0, 0, hostSession};
        Send(bytes, WritePing(answer, bytes, sizeof(bytes)));
        return true;
    }
    void Send(const uint8_t* bytes, size_t size)
    {
        socket.SendTo(bytes, size, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
    // A user packet with AcksType 1 and the body.
    void SendUser(const std::vector<uint8_t>& body, uint16_t withSession)
    {
        // 12 bytes is the header's size with one 32-bit word of acknowledgements. The session is a
        // parameter so that a test can also send a wrong one.
        std::vector<uint8_t> bytes(12);
        UserPacketHeader header = {hostConnection, ++packetId, withSession, 0, {0xFFFFFFFFu, 0, 0, 0}};
        WriteUserPacketHeader(header, 1, bytes.data(), bytes.size());
        bytes.insert(bytes.end(), body.begin(), body.end());
        Send(bytes.data(), bytes.size());
    }
};
} // namespace

TEST_F(TransportLink, ForeignDatagramsAreCountedAndViolationsCloseOnlyTheirConnection)
{
    ConnectionConfig config = FastConfig();
    // Small, so that a fragment that is too long still fits in a short hand-written packet.
    config.m_FragmentSize = 100;
    config.AddChannel(static_cast<uint8_t>(QosType::ReliableFragmented));
    int server = AddHost(config);
    int other = AddHost(config);
    int c = 0;
    int d = 0;
    // A healthy connection on the same host; `d` is its id there and must survive each violation
    // below.
    ASSERT_TRUE(ConnectPair(other, server, &c, &d));
    TransportHost* host = manager->GetHostForTests(server);

    // Layout B, inside a reliable block: a channel beyond the connection's,
    // a fragment index at its count, a fragment over the fragment size, and
    // a datagram longer than the largest packet size + 6.
    std::vector<uint8_t> tooLong(112, 1);
    // 255 opens the reliable block, and lengths above 127 take two bytes, the first with its high
    // bit set. 109 is 112 less the three bytes before it. After id 1 and channel 0 comes length
    // 104: three bytes of fragment header (id 1, index 0, count 2) and 101 bytes of data, one over
    // the limit of 100.
    const uint8_t tooLongHead[] = {255, 0x80, 109, 0, 1, 0, 0x80, 104, 1, 0, 2};
    std::copy(std::begin(tooLongHead), std::end(tooLongHead), tooLong.begin());
    struct Case
    {
        const char* what;
        std::vector<uint8_t> body;
    };
    // The first case names channel 7 where only channel 0 exists. The last adds 1500 bytes to a
    // 12-byte header, which makes a datagram of 1512.
    const Case cases[] = {
        {"channel", {255, 5, 0, 1, 7, 1, 0}},
        {"index", {255, 8, 0, 1, 0, 5, 1, 3, 3, 9, 9}},
        {"size", tooLong},
        {"datagram", std::vector<uint8_t>(1500, 0)},
    };
    for (const Case& k : cases)
    {
        // A violation ends the connection, so each case needs a peer of its own.
        RawPeer peer;
        ASSERT_TRUE(peer.Connect(*host, PortOf(server))) << k.what;
        ReceivedEvent event;
        ASSERT_TRUE(WaitFor(server, kConnectEvent, &event)) << k.what;
        int connection = event.connection;
        // From a stranger's address, or in another session: dropped and
        // counted, nothing closes.
        uint32_t before = host->GetCounters().foreignDropped.load();
        UdpSocket stranger;
        std::vector<uint8_t> header(12);
        // Connection and session are both right here; only the address it is sent from is wrong.
        UserPacketHeader fine = {peer.hostConnection, 3, peer.session, 0, {0xFFFFFFFFu, 0, 0, 0}};
        WriteUserPacketHeader(fine, 1, header.data(), header.size());
        stranger.SendTo(header.data(), header.size(), reinterpret_cast<sockaddr*>(&peer.to), sizeof(peer.to));
        // Right address but wrong session: an empty packet is enough, as it must be dropped before
        // its body matters.
        peer.SendUser({}, static_cast<uint16_t>(peer.session + 2));
        for (int i = 0; i < 5000 && host->GetCounters().foreignDropped.load() < before + 2; ++i)
            ThreadSleep(0.001);
        // Exactly two more: each datagram is counted once.
        EXPECT_EQ(host->GetCounters().foreignDropped.load(), before + 2) << k.what;
        EXPECT_EQ(host->GetSlot(static_cast<uint16_t>(connection)).GetState(), static_cast<uint32_t>(kSlotConnected));

        // Now both address and session are right, so the host reads the body and finds the
        // violation.
        peer.SendUser(k.body, peer.session);
        ASSERT_TRUE(WaitFor(server, kDisconnectEvent, &event)) << k.what;
        EXPECT_EQ(event.connection, connection) << k.what;
        EXPECT_EQ(event.error, kTransportBadMessage) << k.what;
        // The other connection is still up, so the damage stays with the peer that caused it.
        EXPECT_EQ(host->GetSlot(static_cast<uint16_t>(d)).GetState(), static_cast<uint32_t>(kSlotConnected));
    }
}

TEST_F(TransportLink, APeerSpeakingLayoutAGetsLayoutAPacketsWithCombinedReliableMessages)
{
    ConnectionConfig config = FastConfig();
    uint8_t reliable = config.AddChannel(static_cast<uint8_t>(QosType::Reliable));
    int server = AddHost(config);
    TransportHost* host = manager->GetHostForTests(server);
    RawPeer peer;
    // The layout named in the request decides how the host writes to this peer from then on.
    ASSERT_TRUE(peer.Connect(*host, PortOf(server), kLayoutA));
    ReceivedEvent event;
    ASSERT_TRUE(WaitFor(server, kConnectEvent, &event));
    int connection = event.connection;
    uint8_t error = 0;
    // Queued without sending, so that the one SendQueuedMessages call below can combine them.
    for (uint8_t i = 1; i <= 3; ++i)
    {
        uint8_t bytes[2] = {i, i};
        ASSERT_TRUE(manager->QueueMessageForSending(server, connection, reliable, bytes, 2, &error));
    }
    ASSERT_TRUE(manager->SendQueuedMessages(server, connection, &error));
    // The first user packet carries one combined message of three entries.
    uint8_t packet[2048];
    long size = -1;
    for (int i = 0; i < 5000; ++i)
    {
        size = peer.socket.Receive(packet, sizeof(packet));
        // System packets, such as pings, begin with a connection id of 0; the first datagram with
        // another id is a user packet.
        if (size > 6 && (packet[0] != 0 || packet[1] != 0))
            break;
        ThreadSleep(0.001);
    }
    ASSERT_GT(size, 12);
    const uint8_t qos[] = {static_cast<uint8_t>(QosType::Reliable)};
    // The messages start after the 12-byte header. The reader needs the channel table, since a
    // message's form depends on its channel's type.
    LayoutAReader reader(packet + 12, static_cast<size_t>(size) - 12, ChannelTable{qos, 1});
    TransportMessage message;
    ASSERT_TRUE(reader.Next(&message));
    EXPECT_TRUE(message.combined);
    // One id for all three entries: they are acknowledged and resent together.
    EXPECT_EQ(message.reliableId, 1);
    CombinedEntryReader entries(message.payload, message.payloadSize, false, false);
    const uint8_t* entry = nullptr;
    size_t entrySize = 0;
    // The entries must come out in the order they were queued: {1, 1}, {2, 2}, {3, 3}.
    for (uint8_t i = 1; i <= 3; ++i)
    {
        ASSERT_TRUE(entries.Next(&entry, &entrySize));
        EXPECT_EQ(std::vector<uint8_t>(entry, entry + entrySize), std::vector<uint8_t>(2, i));
    }
    // A layout-A message of the peer is delivered.
    uint8_t body[16];
    TransportMessage answer = {};
    answer.channel = reliable;
    // The peer's first reliable message is also number 1, because each direction counts its own
    // ids.
    answer.reliableId = 1;
    const uint8_t hello[] = {'h', 'i'};
    answer.payload = hello;
    answer.payloadSize = 2;
    // Returns the number of bytes written; only these are sent, not the whole buffer.
    size_t length = WriteLayoutAMessage(answer, qos[0], body, sizeof(body));
    peer.SendUser(std::vector<uint8_t>(body, body + length), peer.session);
    std::vector<ReceivedEvent> data = ReceiveData(server, 1);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].data, std::vector<uint8_t>(hello, hello + 2));
}

TEST_F(TransportLink, AConnectionThroughTheRelayPrefixesWhatItSendsAndNamesItsNetwork)
{
    ConnectionConfig config = FastConfig();
    uint8_t reliable = config.AddChannel(static_cast<uint8_t>(QosType::Reliable));
    uint8_t unreliable = config.AddChannel(static_cast<uint8_t>(QosType::Unreliable));
    int server = AddHost(config);
    TransportHost* host = manager->GetHostForTests(server);

    // A request through the relay with another configuration is refused
    // through the relay too.
    RawPeer refused;
    refused.relayed = true;
    // Connect would send the right CRC, so the address is resolved and the request sent by hand.
    ResolveAddress("127.0.0.1", static_cast<uint16_t>(PortOf(server)), AF_INET,
                   reinterpret_cast<sockaddr*>(&refused.to), sizeof(refused.to));
    refused.SendRequest(0x12345678u);
    // Next checks the relay prefix and takes it off, so a refusal sent without one would fail
    // here.
    std::vector<uint8_t> refusal = refused.Next();
    ASSERT_EQ(refusal.size(), static_cast<size_t>(kDisconnectSize));
    EXPECT_EQ(refusal[2], kSystemDisconnect);
    EXPECT_EQ(refusal[15], kDisconnectCRCMismatch);

    // Accepted: the ping answering the request, the user packets and the
    // disconnect all carry the prefix; the peer's datagrams come from the
    // relay's address without one.
    RawPeer peer;
    // Has to be set before Connect, as it decides the type of the request and whether prefixes are
    // expected.
    peer.relayed = true;
    ASSERT_TRUE(peer.Connect(*host, PortOf(server)));
    ReceivedEvent event;
    ASSERT_TRUE(WaitFor(server, kConnectEvent, &event));
    int connection = event.connection;
    uint8_t error = 0;
    TransportConnectionInfo info;
    ASSERT_TRUE(manager->GetConnectionInfo(server, connection, &info, &error));
    EXPECT_EQ(info.network, peer.network);
    // Connections through one relay share its address, so network and node are what tell the peers
    // apart. The port is that of the relay, played here by the same socket.
    EXPECT_EQ(info.node, peer.ownNode);
    EXPECT_EQ(info.port, peer.socket.GetLocalPort());

    const uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(manager->Send(server, connection, reliable, hello, sizeof(hello), &error));
    std::vector<uint8_t> packet;
    // Passes over pings and other system packets, which start with two zero bytes.
    for (int i = 0; i < 100; ++i)
    {
        packet = peer.Next();
        if (packet.size() > 2 && (packet[0] != 0 || packet[1] != 0))
            break;
    }
    // Our connection id, then (after the 12-byte header) the message.
    ASSERT_GT(packet.size(), 12u);
    // The host addresses the packet to the id this peer chose for itself in its request.
    EXPECT_EQ(packet[0] << 8 | packet[1], 1);
    // Nothing follows the message in the packet, so its text is the last five bytes.
    EXPECT_EQ(std::vector<uint8_t>(packet.end() - 5, packet.end()), std::vector<uint8_t>(hello, hello + 5));

    std::vector<uint8_t> body(16);
    TransportMessage answer = {};
    answer.channel = unreliable;
    answer.payload = hello;
    answer.payloadSize = 2;
    // The write returns the length used, and the body is cut to it, so that no spare zero bytes
    // are sent as another message.
    body.resize(WriteLayoutBMessage(answer, static_cast<uint8_t>(QosType::Unreliable), body.data(), body.size()));
    // Goes out without a relay prefix, as the relay would already have taken it off.
    peer.SendUser(body, peer.session);
    std::vector<ReceivedEvent> data = ReceiveData(server, 1);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].data, std::vector<uint8_t>(hello, hello + 2));

    ASSERT_TRUE(manager->Disconnect(server, connection, &error));
    std::vector<uint8_t> last;
    // Other packets may come before the disconnect, so up to 100 datagrams are looked through.
    for (int i = 0; i < 100; ++i)
    {
        last = peer.Next();
        if (last.size() == kDisconnectSize && last[2] == kSystemDisconnect)
            break;
    }
    ASSERT_EQ(last.size(), static_cast<size_t>(kDisconnectSize));
    // The host ended the connection itself, so the peer is told the normal reason and not an
    // error.
    EXPECT_EQ(last[15], kDisconnectNormal);
}
