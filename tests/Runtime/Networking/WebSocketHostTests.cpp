/*
 * Exercises the web socket host through the TransportHostManager with real TCP clients on the
 * loopback address, and in the last test directly, with no client. The fixture starts and stops
 * the library around each test, AddWebSocket opens the server on a port found free, and Wait polls
 * kWebSocketHostId until an event of the wanted type arrives. Events of other types met on the way
 * go to seen and are not returned by a later Wait, so the order of waits in a test matters. Data
 * messages carry their channel in the first byte, in both directions.
 */
#include <gtest/gtest.h>

#include "Runtime/Networking/Transport/WebSocketHost.h"
#include "tests/Runtime/Networking/NetworkLogCapture.h"
#include "tests/Runtime/Networking/TransportPair.h"
#include "tests/Runtime/Networking/WebSocketTestClient.h"

namespace
{
// Static because the raiser is a plain function pointer without a context.
std::string s_Raised;
void FakeRaiser(const char* message)
{
    s_Raised = message;
}

// Binds to port 0, reads back the port the system chose and closes the socket, so that the caller
// can use the number. The socket neither listens nor connects, so no old connection is left behind
// on that port.
int FreeTcpPort()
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

// GoogleTest makes a new fixture object for each test, so seen and port start fresh.
class WebSocketHostThreadTest : public ::testing::Test, public TransportFixtureBase
{
protected:
    void SetUp() override { StartLibrary(); }
    void TearDown() override { StopLibrary(); }

    // The order of the calls sets the channel ids: 0 is reliable, 1 is unreliable, and 2 does not
    // exist.
    static ConnectionConfig TwoChannels()
    {
        ConnectionConfig config = FastConfig();
        config.AddChannel(static_cast<uint8_t>(QosType::Reliable));
        config.AddChannel(static_cast<uint8_t>(QosType::Unreliable));
        return config;
    }
    int AddWebSocket(const ConnectionConfig& config, uint16_t connections = 4)
    {
        HostTopology topology(config, connections);
        // Kept in the fixture because the clients need the number to connect.
        port = FreeTcpPort();
        return manager->AddWebSocketHost(&topology, "127.0.0.1", port);
    }
    // Differs from WaitFor in its fixed host, its choice of buffer size and its result by value.
    // When the rounds run out it records a failure and returns a kNoEvent with connection 0, so
    // the test goes on to its next checks.
    ReceivedEvent Wait(TransportEventType type, int bufferSize = 70000)
    {
        for (int i = 0; i < 10000; ++i)
        {
            ReceivedEvent event = ReceiveOne(kWebSocketHostId, bufferSize);
            if (event.type == type)
                return event;
            if (event.type == kNoEvent)
                ThreadSleep(0.001);
            else
                seen.push_back(event);
        }
        ADD_FAILURE() << "no event of type " << int(type);
        return ReceivedEvent{kNoEvent, 0, 0, 0, {}};
    }
    int port = 0;
};
} // namespace

TEST_F(WebSocketHostThreadTest, FramesCarryTheirChannelAndMessagesSurviveAShortBuffer)
{
    ASSERT_EQ(AddWebSocket(TwoChannels()), kWebSocketHostId);
    WebSocketTestClient client;
    ASSERT_TRUE(client.Connect(port));
    ReceivedEvent connected = Wait(kConnectEvent);
    int id = connected.connection;
    EXPECT_EQ(id, 1);

    NetworkLogCapture log;
    // A frame of the channel byte alone, an empty frame and a channel the
    // connection does not have (both dropped), then a fragmented message.
    client.SendFrame(WebSocketTestClient::kBinary, {1});
    client.SendFrame(WebSocketTestClient::kBinary, {});
    client.SendFrame(WebSocketTestClient::kBinary, {2, 9, 9});
    std::vector<uint8_t> message(3000);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> first(message.begin(), message.begin() + 1000);
    // Only the first frame of a message carries the channel byte. The three frames hold 1001, 1000
    // and 1000 bytes, which leaves a message of 3000.
    first.insert(first.begin(), 0);
    client.SendFrame(WebSocketTestClient::kBinary, first, false);
    client.SendFrame(WebSocketTestClient::kContinuation,
                     std::vector<uint8_t>(message.begin() + 1000, message.begin() + 2000), false);
    client.SendFrame(WebSocketTestClient::kContinuation, std::vector<uint8_t>(message.begin() + 2000, message.end()));

    // The frame with just the channel byte is a valid empty message. The two dropped frames give
    // no event, so the next data event is already the long message.
    ReceivedEvent empty = Wait(kDataEvent);
    EXPECT_EQ(empty.channel, 1);
    EXPECT_EQ(empty.data.size(), 0u);
    // One byte too short for the 3000. The call reports the real length and leaves the message
    // queued, so the next Wait, with a larger buffer, gets it whole.
    ReceivedEvent shortBuffer = Wait(kDataEvent, 2999);
    EXPECT_EQ(shortBuffer.error, kTransportMessageTooLong);
    EXPECT_EQ(shortBuffer.data.size(), 3000u);
    ReceivedEvent whole = Wait(kDataEvent);
    EXPECT_EQ(whole.error, 0);
    EXPECT_EQ(whole.channel, 0);
    EXPECT_EQ(whole.data, message);
    EXPECT_EQ(log.Count("Received empty web socket frame on connection {1}"), 1);
    EXPECT_EQ(log.Count("Wrong channelId {2} for connectionId {1}"), 1);

    // Sending: one binary frame, channel byte first.
    uint8_t error = 0;
    const uint8_t reply[3] = {4, 5, 6};
    ASSERT_TRUE(manager->Send(kWebSocketHostId, id, 1, reply, 3, &error));
    int opcode = 0;
    std::vector<uint8_t> frame;
    ASSERT_TRUE(client.ReadFrame(&opcode, &frame));
    EXPECT_EQ(opcode, WebSocketTestClient::kBinary);
    EXPECT_EQ(frame, (std::vector<uint8_t>{1, 4, 5, 6}));
    // Too long for the host's bound.
    std::vector<uint8_t> huge(manager->GetWebSocketHost()->GetMaxMessageLength() + 1);
    // One byte above the limit is refused by the call itself, so nothing is queued.
    EXPECT_FALSE(manager->Send(kWebSocketHostId, id, 0, huge.data(), static_cast<int>(huge.size()), &error));
    EXPECT_EQ(error, kTransportMessageTooLong);

    // Our own close: the client sees the close, the host the disconnect.
    error = 0;
    ASSERT_TRUE(manager->Disconnect(kWebSocketHostId, id, &error));
    // The first call already marks the connection as closing, so a second is refused even though
    // the disconnect event has not been read yet.
    EXPECT_FALSE(manager->Disconnect(kWebSocketHostId, id, &error));
    EXPECT_EQ(error, kTransportBadOperation);
    EXPECT_GE(client.ReadCloseCode(true), 0);
    // The host gets this event for its own close too, and with the same id.
    EXPECT_EQ(Wait(kDisconnectEvent).connection, id);
}

TEST_F(WebSocketHostThreadTest, AClientBeyondTheTableIsClosedUntilASlotIsFree)
{
    ASSERT_EQ(AddWebSocket(TwoChannels(), 2), kWebSocketHostId);
    WebSocketTestClient a;
    WebSocketTestClient b;
    WebSocketTestClient c;
    ASSERT_TRUE(a.Connect(port));
    ASSERT_TRUE(b.Connect(port));
    int first = Wait(kConnectEvent).connection;
    int second = Wait(kConnectEvent).connection;
    EXPECT_NE(first, second);
    // The result is not checked, because a close after the handshake is expected here; the close
    // code is what counts.
    c.Connect(port);
    // 1011 is the web socket status for a server that met an unexpected condition, here a table
    // with both slots taken.
    EXPECT_EQ(c.ReadCloseCode(true), 1011);

    // A peer that closed: a send to it is accepted and dropped later.
    a.Close();
    uint8_t error = 0;
    const uint8_t data[1] = {1};
    ReceivedEvent gone = Wait(kDisconnectEvent);
    // The id is still accepted after its disconnect event was read, so a caller that has not
    // caught up gets no error.
    EXPECT_TRUE(manager->Send(kWebSocketHostId, gone.connection, 0, data, 1, &error));
    EXPECT_EQ(error, 0);
    WebSocketTestClient d;
    ASSERT_TRUE(d.Connect(port));
    // With two slots and one client still connected, the new client must receive the id that was
    // just freed.
    EXPECT_EQ(Wait(kConnectEvent).connection, gone.connection);
    // The queue has to drain first, so that the message for the old client has been dealt with
    // before the new client is checked.
    for (int i = 0; i < 5000 && manager->GetOutgoingMessageQueueSize(kWebSocketHostId, &error) != 0; ++i)
        ThreadSleep(0.001);
    int opcode = 0;
    std::vector<uint8_t> frame;
    // The new client has the old one's id but must not get its message. Only a binary frame fails
    // the check; a ping would be fine.
    EXPECT_FALSE(d.ReadFrame(&opcode, &frame, 50) && opcode == WebSocketTestClient::kBinary);
}

TEST_F(WebSocketHostThreadTest, SilencePastTheDisconnectTimeoutClosesWithNormalStatus)
{
    ConnectionConfig config = TwoChannels();
    config.m_PingTimeout = 20;
    config.m_DisconnectTimeout = 100;
    ASSERT_EQ(AddWebSocket(config), kWebSocketHostId);
    WebSocketTestClient live;
    ASSERT_TRUE(live.Connect(port));
    Wait(kConnectEvent);
    // The ping's payload is "ping" and its zero.
    int opcode = 0;
    std::vector<uint8_t> frame;
    ASSERT_TRUE(live.ReadFrame(&opcode, &frame));
    EXPECT_EQ(opcode, WebSocketTestClient::kPing);
    EXPECT_EQ(frame, (std::vector<uint8_t>{'p', 'i', 'n', 'g', 0}));
    // Answered pings keep a quiet client well past the time-out.
    live.SendFrame(WebSocketTestClient::kPong, frame);
    // Twelve more pings at a period of 20 take about 240, more than twice the disconnect timeout
    // of 100.
    for (int pings = 0; pings < 12;)
    {
        ASSERT_TRUE(live.ReadFrame(&opcode, &frame));
        ASSERT_EQ(opcode, WebSocketTestClient::kPing);
        live.SendFrame(WebSocketTestClient::kPong, frame);
        ++pings;
    }
    // No disconnect was queued in the meantime, which shows that the answers alone kept the
    // connection alive.
    EXPECT_EQ(ReceiveOne(kWebSocketHostId).type, kNoEvent);
    // Unanswered, it is closed with 1000 and disconnected.
    int pings = 0;
    // This read counts the pings it meets and leaves them unanswered. 1000 is the web socket
    // status for a normal close.
    EXPECT_EQ(live.ReadCloseCode(false, &pings), 1000);
    EXPECT_GE(pings, 1);
    Wait(kDisconnectEvent);
}

TEST_F(WebSocketHostThreadTest, OutgoingConnectionsReachAServerOfTheSameHost)
{
    ASSERT_EQ(AddWebSocket(TwoChannels()), kWebSocketHostId);
    uint8_t error = 0;
    // The host connects to its own listening port, so both ends belong to the same host id and one
    // connection gives two connect events.
    int outgoing = manager->Connect(kWebSocketHostId, "127.0.0.1", port, 0, &error);
    ASSERT_NE(outgoing, 0);
    ReceivedEvent one = Wait(kConnectEvent);
    ReceivedEvent two = Wait(kConnectEvent);
    // The two events can come in either order, so the accepted end is found by ruling out the id
    // that Connect returned.
    int incoming = one.connection == outgoing ? two.connection : one.connection;
    const uint8_t hello[5] = {'h', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(manager->Send(kWebSocketHostId, outgoing, 1, hello, 5, &error));
    ReceivedEvent data = Wait(kDataEvent);
    EXPECT_EQ(data.connection, incoming);
    EXPECT_EQ(data.channel, 1);
    EXPECT_EQ(data.data, std::vector<uint8_t>(hello, hello + 5));
    // A connect nobody answers ends in a disconnect that frees its id.
    int refused = manager->Connect(kWebSocketHostId, "127.0.0.1", FreeTcpPort(), 0, &error);
    // Connect still returns an id, because the failure is known only later and arrives as an
    // event.
    ASSERT_NE(refused, 0);
    EXPECT_EQ(Wait(kDisconnectEvent).connection, refused);
}

TEST_F(WebSocketHostThreadTest, TheManagersAddRemoveAndRefusals)
{
    NetworkLogCapture log;
    TransportHostManager::SetNullReferenceRaiser(&FakeRaiser);
    // Cleared first, so a message left by an earlier run cannot satisfy the check below.
    s_Raised.clear();
    EXPECT_EQ(manager->AddWebSocketHost(nullptr, "127.0.0.1", 1), -1);
    EXPECT_EQ(s_Raised, "topology is not defined");
    // The raiser is static and would outlive this test, so it is taken out again as soon as it has
    // been used.
    TransportHostManager::SetNullReferenceRaiser(nullptr);
    uint8_t error = 0;
    // No web socket host exists yet, and the call logs that. The same call further down, with the
    // host present, logs instead that the function is not supported.
    EXPECT_EQ(manager->GetCurrentRTT(kWebSocketHostId, 1, &error), 0);
    EXPECT_EQ(log.Count("web socket host doesn't exist"), 1);

    // An empty certificate path: a plain server even with a key path.
    ConnectionConfig config = TwoChannels();
    std::strcpy(config.m_SSLPrivateKeyFilePath, "/nonexistent/key.pem");
    ASSERT_EQ(AddWebSocket(config), kWebSocketHostId);
    WebSocketTestClient client;
    EXPECT_TRUE(client.Connect(port));
    HostTopology topology(TwoChannels(), 2);
    // The manager holds one web socket host at a time; a second is refused before its port
    // matters.
    EXPECT_EQ(manager->AddWebSocketHost(&topology, "127.0.0.1", port), -1);
    EXPECT_EQ(log.Count("web socket server has been already existed"), 1);
    error = 0;
    EXPECT_EQ(manager->GetCurrentRTT(kWebSocketHostId, 1, &error), 0);
    EXPECT_EQ(error, kTransportBadHost);
    EXPECT_EQ(log.Count("the function called has not been supported for web sockets communication"), 1);
    error = 0;
    // The fourth argument is 1 here, while the connects that succeed pass 0. Any such exception
    // connection is refused with id 0.
    EXPECT_EQ(manager->Connect(kWebSocketHostId, "127.0.0.1", port, 1, &error), 0);
    EXPECT_EQ(error, kTransportBadConnection);
    EXPECT_EQ(log.Count("Web socket doesn't support exception connections"), 1);
    TransportConnectionInfo info;
    EXPECT_FALSE(manager->GetConnectionInfo(kWebSocketHostId, 1, &info, &error));

    // The host has to go before the next attempt, or that would fail because a host exists and not
    // because the port is taken.
    EXPECT_TRUE(manager->RemoveHost(kWebSocketHostId));
    EXPECT_EQ(manager->GetWebSocketHost(), nullptr);
    // A port another listener holds.
    int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(holder, 1);
    socklen_t length = sizeof(address);
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    // The holder is bound and listening, so the server cannot open the port. The failure gives the
    // same -1 as the other refusals, and the log line tells them apart.
    EXPECT_EQ(manager->AddWebSocketHost(&topology, "127.0.0.1", ntohs(address.sin_port)), -1);
    EXPECT_EQ(log.Count("Cannot initialize web socket server"), 1);
    close(holder);
}

TEST_F(WebSocketHostThreadTest, ATlsServerWithTheTestCertificateAcceptsATlsClient)
{
    // The certificate is made at run time, so the test is skipped on machines without the tool.
    if (system("command -v openssl > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no openssl command to make the test certificate";
    // mkdtemp writes the final name into the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/orvex-ws-tls-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string key = std::string(folder) + "/key.pem";
    std::string certificate = std::string(folder) + "/cert.pem";
    std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + key +
                          " -out " + certificate + " > /dev/null 2>&1";
    // -nodes leaves the key without a passphrase, so the server can load it without being asked
    // for one.
    ASSERT_EQ(system(command.c_str()), 0);
    ConnectionConfig config = TwoChannels();
    std::strcpy(config.m_SSLCertFilePath, certificate.c_str());
    std::strcpy(config.m_SSLPrivateKeyFilePath, key.c_str());
    ASSERT_EQ(AddWebSocket(config), kWebSocketHostId);
    WebSocketTestClient client;
    ASSERT_TRUE(client.Connect(port, "zazoraver", true));
    Wait(kConnectEvent);
    client.SendFrame(WebSocketTestClient::kBinary, {1, 42});
    ReceivedEvent data = Wait(kDataEvent);
    EXPECT_EQ(data.channel, 1);
    EXPECT_EQ(data.data, std::vector<uint8_t>{42});
    // The files go first, since rmdir removes only an empty folder.
    std::remove(key.c_str());
    std::remove(certificate.c_str());
    rmdir(folder);
}

TEST(WebSocketHostReceive, FragmentsAreBoundedAndAssembledBeforeTheChannelIsRead)
{
    GlobalConfig global;
    // The longest message is 128 packets of this size: 100 x 128 = 12800 bytes.
    global.m_MaxPacketSize = 100;
    TransportRuntime runtime(global);
    ConnectionConfig config;
    config.AddChannel(static_cast<uint8_t>(QosType::Reliable));
    HostTopology topology(config, 2);
    WebSocketHost host(runtime, topology);
    ASSERT_TRUE(host.Start(nullptr, 0, false));
    // The connection is made by hand and OnReceive is called directly, so the outcome does not
    // depend on network timing.
    WebSocketConnection* connection = host.AcceptForTests();
    ASSERT_NE(connection, nullptr);
    int id = 0;
    int channel = 0;
    int received = 0;
    uint8_t error = 0;
    uint8_t buffer[20000];
    // The accepted connection queues a connect event, which has to be taken before the data events
    // can be read.
    EXPECT_EQ(host.Receive(&id, &channel, buffer, sizeof(buffer), &received, &error), kConnectEvent);
    NetworkLogCapture log;
    // The longest message (100 x 128 bytes) in pieces, then one byte more.
    std::vector<uint8_t> message(12801, 3);
    message[0] = 0;
    // Both sizes include the channel byte. 12801 carries 12800 bytes, just at the limit, and 12802
    // carries one too many.
    for (int size : {12801, 12802})
    {
        message.resize(static_cast<size_t>(size), 3);
        for (size_t at = 0; at < message.size(); at += 4000)
        {
            size_t piece = std::min<size_t>(4000, message.size() - at);
            // The last argument is true for the final piece only: 12801 bytes go in as 4000, 4000,
            // 4000 and 801. The channel byte stands at the start of the first.
            host.OnReceive(*connection, message.data() + at, piece, at + piece == message.size());
        }
    }
    EXPECT_EQ(host.Receive(&id, &channel, buffer, sizeof(buffer), &received, &error), kDataEvent);
    // The channel byte is not part of the length reported to the caller.
    EXPECT_EQ(received, 12800);
    // The longer message is dropped whole and logged once; no shortened part of it is delivered.
    EXPECT_EQ(host.Receive(&id, &channel, buffer, sizeof(buffer), &received, &error), kNoEvent);
    EXPECT_EQ(log.Count("Received web socket message is too long to be handled. Max message length should be <= "
                        "{12800}\n"),
              1);
}
