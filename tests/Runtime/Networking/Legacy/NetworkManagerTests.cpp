/*
 * Drives NetworkManager over loopback and with hand-built packets, and checks connection state,
 * player ids, view id batches, logs, script messages, stored data and pings. Managers live outside
 * the manager table, so one test can hold a server and several clients; they all report to one
 * observer, whose list the fixture clears before each test. Pump runs their frames in the order
 * given until a condition holds. Tests that need exact or malformed bytes call ProcessPacket
 * directly with a packet that borrows the test's buffer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Networking/Legacy/LegacyNetworkingWiring.h"
#include "Runtime/Networking/Legacy/MasterServerInterface.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Ping.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "tests/Runtime/Networking/NetworkLogCapture.h"
#include "tests/Support/EngineFixture.h"

namespace
{
// Holds the messages of all managers in a test in the order sent. An entry is name and value, as
// in "OnPlayerConnected 1", and does not tell which manager sent it.
std::vector<std::string> gMessages;

void Observe(const char* message, int32_t value)
{
    gMessages.push_back(std::string(message) + " " + std::to_string(value));
}

// A manager outside the manager table, for several in one process.
struct Manager
{
    NetworkManager* manager = static_cast<NetworkManager*>(
        Object::Produce(&NetworkManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // A local Manager dies at the end of the test body, before TearDown takes the observer away
    // and closes the engine fixture.
    ~Manager() { DestroyAndFreeObject(manager); }
    NetworkManager* operator->() const { return manager; }
    // Servers here mostly start on port 0 and get a free port, so the real one is read back from
    // the peer. It needs a started peer.
    uint16_t Port() const { return manager->GetPeer()->GetInternalID().port; }
};

// The packet points into bytes and copies nothing, so the vector must outlive the packet and must
// not be resized meanwhile. Length and bit size have to agree: 9 bytes give 72 bits.
orvexrak::Packet MakePacket(std::vector<uint8_t>& bytes, const orvexrak::SystemAddress& sender)
{
    orvexrak::Packet packet;
    packet.systemAddress = sender;
    packet.data = bytes.data();
    packet.length = uint32_t(bytes.size());
    packet.bitSize = packet.length * 8;
    return packet;
}

std::vector<uint8_t> Bytes(const orvexrak::BitStream& stream)
{
    // Copies the written bytes, with a last partly filled byte counted whole, so the result stays
    // valid when the stream is written again.
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// The address is in network order: on a little-endian machine the word lies in memory as 7F 00 00
// 01, which logs as 127.0.0.1. No peer is connected from it, so sends to it fail.
const orvexrak::SystemAddress kFakeClient(0x0100007Fu, 40001);

class NetworkManagerTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        gMessages.clear();
        NetworkManager::SetScriptMessageObserver(&Observe);
    }
    void TearDown() override
    {
        NetworkManager::SetScriptMessageObserver(nullptr);
        EngineFixture::TearDown();
    }

    // Runs the managers' frames until done answers true (false when it never
    // does within the step bound).
    static bool Pump(std::vector<NetworkManager*> managers, const std::function<bool()>& done)
    {
        // Ends after 4000 rounds of at least 1 ms, so a lost connection fails the test instead of
        // hanging it. With an empty manager list it merely waits, which leaves packets unhandled
        // in their peers.
        for (int step = 0; step < 4000; ++step)
        {
            for (NetworkManager* manager : managers)
                manager->NetworkUpdate();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};
} // namespace

TEST(LegacyNetworkLog, LevelsGateInformationalAndFullEntries)
{
    struct Case
    {
        int32_t debugLevel;
        bool error, info, full;
    };
    // Errors pass at every level listed, informational entries from level 1 and full entries from
    // level 2.
    const Case cases[] = {{0, true, false, false}, {1, true, true, false}, {2, true, true, true}};
    for (const Case& c : cases)
    {
        NetworkLogCapture log;
        LegacyNetworkLog(c.debugLevel, kLegacyLogError, "error");
        LegacyNetworkLog(c.debugLevel, kLegacyLogInfo, "Running as server. Player ID is 0.");
        // Also checks that the arguments are formatted into the text: 2, 50 and 1 must appear in
        // the logged line.
        LegacyNetworkLog(c.debugLevel, kLegacyLogFull, "Allocated %d batches of size %d for player %d", 2, 50, 1);
        EXPECT_EQ(c.error ? 1 : 0, log.Count("error")) << c.debugLevel;
        EXPECT_EQ(c.info ? 1 : 0, log.Count("Running as server. Player ID is 0.")) << c.debugLevel;
        EXPECT_EQ(c.full ? 1 : 0, log.Count("Allocated 2 batches of size 50 for player 1")) << c.debugLevel;
    }
}

TEST(LegacyNetworkSendRate, TheIntervalIsOneOverTheRate)
{
    struct Case
    {
        float rate;
        double last, now;
        bool due;
    };
    // At rate 15 the interval is about 0.0667 s: 1/16 s (0.0625) is too short and 1/14 s (0.0714)
    // is enough. Rate 0 is never due, even after 1001 s, and a negative rate is due with no time
    // passed.
    const Case cases[] = {
        {15.0f, 1.0, 1.0 + 1.0 / 16.0, false},
        {15.0f, 1.0, 1.0 + 1.0 / 14.0, true},
        {15.0f, -1.0, 0.0, true},
        {0.0f, -1.0, 1000.0, false},
        {-1.0f, 5.0, 5.0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.due, IsStateSendDue(c.rate, c.last, c.now)) << c.rate << " " << c.now;
}

TEST(LegacyNetworkDispatch, ATimeStampedPacketIsDispatchedByTheByteAfterItsStamp)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        uint8_t id;
    };
    // An id of 27 is followed by an eight-byte stamp, so the real id sits at index 9. The
    // nine-byte packet ends with its stamp and keeps 27; the ten-byte one answers 127. An empty
    // packet answers 0 without reading data.
    const Case cases[] = {
        {{}, 0},
        {{131, 0, 0, 0, 1}, 131},
        {{27, 1, 2, 3, 4, 5, 6, 7, 8}, 27},
        {{27, 1, 2, 3, 4, 5, 6, 7, 8, 127}, 127},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = c.bytes;
        EXPECT_EQ(c.id, NetworkManager::GetPacketMessageID(MakePacket(bytes, kFakeClient))) << bytes.size();
    }
}

TEST_F(NetworkManagerTest, ConstructionLeavesItDisconnectedWithTheDefaults)
{
    Manager manager;
    EXPECT_EQ(NetworkViewIDHost::kDisconnected, manager->GetPeerType());
    // -1 means no player id; 0 cannot serve for that because it is the server's id.
    EXPECT_EQ(-1, manager->GetPlayerID());
    EXPECT_EQ(100, manager->GetMinimumAllocatableViewIDs());
    EXPECT_EQ(NetworkManager::kDefaultFacilitatorPort, manager->GetFacilitatorAddress().port);
    EXPECT_EQ(NetworkManager::kDefaultConnectionTesterPort, manager->GetConnectionTesterAddress().port);
    EXPECT_EQ(NetworkManager::kDefaultProxyPort, manager->GetProxyAddress().port);
    // The ports are known from the start while the IP stays unassigned, so a usable address needs
    // more than a nonzero port.
    EXPECT_EQ(orvexrak::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress, manager->GetFacilitatorAddress().binaryAddress);
    EXPECT_EQ(-1, manager->GetLastTestStatus());
    EXPECT_EQ(15.0f, manager->GetSendRate());
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(NetworkManagerTest, AServerStartsItsPeerForTwoMoreThanItsConnections)
{
    NetworkLogCapture log;
    Manager server;
    // The "Running as server" entry is informational and would not be logged at level 0.
    server->SetDebugLevel(1);
    ASSERT_EQ(kNetworkNoError, server->InitializeServer(4, 0, false));
    // 4 connections plus 2 gives 6 peers, while incoming connections stay at 4, so the two extra
    // places are not open to clients.
    EXPECT_EQ(6, server->GetPeer()->GetMaximumNumberOfPeers());
    EXPECT_EQ(4, server->GetPeer()->GetMaximumIncomingConnections());
    EXPECT_EQ(NetworkViewIDHost::kServer, server->GetPeerType());
    EXPECT_EQ(0, server->GetPlayerID());
    EXPECT_EQ(1, log.Count("Running as server. Player ID is 0."));
    EXPECT_EQ(std::vector<std::string>{"OnServerInitialized 0"}, gMessages);
    // The first batch is the server's at once.
    EXPECT_EQ(1u, server->GetViewIDAllocator().GetBatchCount());

    // A second server on the same port is refused.
    Manager second;
    // Uses the port the first server really got, since that one asked for port 0.
    EXPECT_EQ(kNetworkCreateSocketOrThreadFailure, second->InitializeServer(4, server.Port(), false));
    EXPECT_EQ(1, log.Count("Failed to initialize network interface. Is the listen port already in use?"));

    // Security while the peer runs; closing a player nobody knows.
    server->InitializeSecurity();
    EXPECT_EQ(1, log.Count("You may not be connected when initializing security layer."));
    server->CloseConnection(7, true);
    EXPECT_EQ(1, log.Count("Couldn't close connection because the player is not connected."));

    // Disconnecting tells the scripts and resets the ids.
    server->Disconnect(0, true);
    EXPECT_EQ("OnDisconnectedFromServer 19", gMessages.back());
    EXPECT_EQ(-1, server->GetPlayerID());
    EXPECT_EQ(NetworkViewIDHost::kDisconnected, server->GetPeerType());
}

TEST_F(NetworkManagerTest, AnEmptyAddressListIsRefused)
{
    NetworkLogCapture log;
    Manager client;
    dynamic_array<CoreString> none(kMemTempAlloc);
    // The list is refused before an attempt begins, so nothing stays pending that a later frame
    // could report as failed.
    EXPECT_EQ(kNetworkEmptyConnectTarget, client->ConnectToAddresses(none, 1, 0, CoreString()));
    EXPECT_EQ(1, log.Count("Empty host IP list given in Connect\n"));
    EXPECT_FALSE(client->IsInternalConnectPending());
}

TEST_F(NetworkManagerTest, AnInternalConnectTakesTheAddressThatAnswersAndFailsWithoutOne)
{
    // Static, so that the lambda can read it without a capture. Time moves only when the test
    // changes it, and it stands still at 100 during the first attempt, which therefore cannot time
    // out however long the pump takes.
    static int64_t now = 100;
    SetLegacyNetworkClock([] { return now; });
    Manager server;
    ASSERT_EQ(0, server->InitializeServer(4, 0, false));
    // A documentation address answers nothing; the server does.
    Manager client;
    dynamic_array<CoreString> two(kMemTempAlloc);
    two.push_back(CoreString("192.0.2.1"));
    two.push_back(CoreString("127.0.0.1"));
    NetworkLogCapture log;
    // The call only starts the attempt. Which address is used is settled in later frames, by the
    // pong that comes back, not by the place in the list.
    ASSERT_EQ(0, client->ConnectToAddresses(two, server.Port(), 0, CoreString()));
    EXPECT_TRUE(client->IsInternalConnectPending());
    ASSERT_TRUE(
        Pump({server.manager, client.manager}, [&] { return client->GetPeerType() == NetworkViewIDHost::kClient; }));
    EXPECT_EQ(orvexrak::SystemAddress("127.0.0.1", server.Port()), client->GetServerAddress());
    EXPECT_EQ(1, log.Count("Received pong from 127.0.0.1|" + std::to_string(server.Port())));

    Manager lonely;
    dynamic_array<CoreString> nowhere(kMemTempAlloc);
    nowhere.push_back(CoreString("192.0.2.1"));
    nowhere.push_back(CoreString("192.0.2.2"));
    ASSERT_EQ(0, lonely->ConnectToAddresses(nowhere, 9, 0, CoreString()));
    // Drops the messages of the successful connection, so that the list shows only what the
    // failing attempt sends.
    gMessages.clear();
    // The attempt began at 100. At 105 exactly 5 have passed and it is still open; at 106 it
    // fails. The limit itself is thus still within the time allowed.
    now += 5;
    lonely->NetworkUpdate();
    EXPECT_TRUE(gMessages.empty());
    now += 1;
    lonely->NetworkUpdate();
    EXPECT_EQ(std::vector<std::string>{"OnFailedToConnect -5"}, gMessages);
    EXPECT_EQ(1, log.Count("Unable to connect internally to NAT target(s), no response."));
    EXPECT_FALSE(lonely->IsInternalConnectPending());
    // The clock is shared by the process; left in place, it would stand still for the tests that
    // follow.
    SetLegacyNetworkClock(nullptr);
}

TEST_F(NetworkManagerTest, ClientsAreAdmittedWithIdsThatAreNeverReused)
{
    NetworkLogCapture log;
    Manager server, first, second;
    // The server needs level 2 for its "Allocated" entries, the first client level 1 for "Set
    // player ID".
    server->SetDebugLevel(2);
    first->SetDebugLevel(1);
    ASSERT_EQ(kNetworkNoError, server->InitializeServer(4, 0, false));
    const uint16_t port = server.Port();
    // No state goes out while nobody is connected.
    for (int frame = 0; frame < 3; ++frame)
        server->NetworkUpdate();
    EXPECT_EQ(0u, server->GetSendRounds());

    ASSERT_EQ(kNetworkNoError, first->Connect("127.0.0.1", port, 0, CoreString()));
    ASSERT_TRUE(
        Pump({server.manager, first.manager}, [&] { return first->GetPeerType() == NetworkViewIDHost::kClient; }));
    // The server holds id 0, so clients count from 1.
    EXPECT_EQ(1, first->GetPlayerID());
    EXPECT_EQ(1, log.Count("Set player ID to 1\n"));
    ASSERT_EQ(kNetworkNoError, second->Connect("127.0.0.1", port, 0, CoreString()));
    ASSERT_TRUE(Pump({server.manager, first.manager, second.manager},
                     [&] { return second->GetPeerType() == NetworkViewIDHost::kClient; }));
    EXPECT_EQ(2, second->GetPlayerID());
    EXPECT_LE(1u, server->GetSendRounds());
    // Two batches of 50 make the 100 view ids that are the default minimum.
    EXPECT_EQ(1, log.Count("Allocated 2 batches of size 50 for player 1"));
    EXPECT_EQ(1, log.Count("Allocated 2 batches of size 50 for player 2"));
    ASSERT_EQ(2u, server->GetPlayers().size());
    // Scope indices start at 0 and are separate from player ids: players 1 and 2 hold scopes 0 and
    // 1.
    EXPECT_EQ(0, server->GetPlayers()[0].scopeIndex);
    EXPECT_EQ(1, server->GetPlayers()[1].scopeIndex);
    // The queries answer from the player list.
    EXPECT_STREQ("127.0.0.1", server->GetPlayerIP(2).c_str());
    // On loopback no address translation lies between them, so the port the server sees is the
    // client's own.
    EXPECT_EQ(second->GetInternalPort(), server->GetPlayerPort(2));
    // An unknown player gets neutral answers instead of a failure: an empty IP, port 0 and the
    // GUID text "0".
    EXPECT_STREQ("", server->GetPlayerIP(9).c_str());
    EXPECT_EQ(0, server->GetPlayerPort(9));
    EXPECT_STREQ("0", server->GetPlayerGUID(9));
    // -1 lowers the limit to the players connected now, here 2, so nobody else can join.
    server->SetMaxConnections(-1);
    EXPECT_EQ(2, server->GetMaxConnections());
    EXPECT_EQ(2, server->GetPeer()->GetMaximumIncomingConnections());
    // Makes room again; the third client below has to be admitted.
    server->SetMaxConnections(4);
    // The client holds the server as its one player and its two batches.
    ASSERT_EQ(1u, first->GetPlayers().size());
    EXPECT_EQ(0, first->GetPlayers()[0].playerID);
    EXPECT_EQ(2u, first->GetViewIDAllocator().GetOwnBatchCount());

    // The first client leaves; the next one gets id 3 and the freed scope.
    first->Disconnect(200, true);
    // The first client has already stopped, so the server's frames alone are needed to take in its
    // notice.
    ASSERT_TRUE(Pump({server.manager}, [&] { return server->GetPlayers().size() == 1; }));
    Manager third;
    ASSERT_EQ(kNetworkNoError, third->Connect("127.0.0.1", port, 0, CoreString()));
    ASSERT_TRUE(Pump({server.manager, second.manager, third.manager},
                     [&] { return third->GetPeerType() == NetworkViewIDHost::kClient; }));
    EXPECT_EQ(3, third->GetPlayerID());
    // The list went from players 1, 2 to 2 and then to 2, 3, so the third client is at position 1.
    // It takes scope 0, freed by player 1, while its id moves on to 3.
    EXPECT_EQ(0, server->GetPlayers()[1].scopeIndex);

    const std::vector<std::string> serverSide = {"OnServerInitialized 0", "OnPlayerConnected 1", "OnPlayerConnected 2",
                                                 "OnPlayerDisconnected 1", "OnPlayerConnected 3"};
    std::vector<std::string> seen;
    // The clients write to the same list. Matching at position 0 keeps the messages that begin
    // with "OnServer" or "OnPlayer" and leaves out the clients' own.
    for (const std::string& message : gMessages)
        if (message.rfind("OnServer", 0) == 0 || message.rfind("OnPlayer", 0) == 0)
            seen.push_back(message);
    EXPECT_EQ(serverSide, seen);

    // A new start counts from 1 again.
    third->Disconnect(0, true);
    // The server is started again without a Disconnect and on its own port, so the start has to
    // give up the running peer before it can listen.
    ASSERT_EQ(kNetworkNoError, server->InitializeServer(4, port, false));
    Manager fourth;
    ASSERT_EQ(kNetworkNoError, fourth->Connect("127.0.0.1", port, 0, CoreString()));
    ASSERT_TRUE(
        Pump({server.manager, fourth.manager}, [&] { return fourth->GetPeerType() == NetworkViewIDHost::kClient; }));
    EXPECT_EQ(1, fourth->GetPlayerID());
}

TEST_F(NetworkManagerTest, ThePlayerIdMessageCarriesItsFieldsInOrder)
{
    NetworkLogCapture log;
    Manager server;
    ASSERT_EQ(kNetworkNoError, server->InitializeServer(4, 0, false));
    orvexrak::BitStream init;
    init.Write(uint8_t(kNetworkClientInit));
    // The version that follows the id in a 131; without it the request is refused.
    init.Write(uint32_t(1));
    std::vector<uint8_t> bytes = Bytes(init);
    orvexrak::Packet packet = MakePacket(bytes, kFakeClient);
    // Called directly, so the server acts on the request as if a client at the fake address had
    // sent it.
    server->ProcessPacket(kNetworkClientInit, packet);

    // No connection to the fake client: the send fails, the player stays.
    EXPECT_EQ(1, log.Count("Failed to send initialization message to new client"));
    ASSERT_EQ(1u, server->GetPlayers().size());
    EXPECT_EQ("OnPlayerConnected 1", gMessages.back());
    // 129, 1, server 0, player 1, batch size 50, 2 batches: 1 and 2.
    const std::vector<uint8_t> golden = {129, 0,  0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                                         0,   50, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2};
    // The stream still holds the message after the failed send. After the one-byte id come seven
    // four-byte integers, high byte first: 1 + 7 * 4 = 29 bytes.
    EXPECT_EQ(golden, Bytes(server->GetMessageStream()));
    // With batches of 50, id 60 falls into batch 1, which covers 50 to 99 and was just given to
    // player 1. Batch 0 stays with the server.
    EXPECT_EQ(1, server->GetViewIDAllocator().GetOwner(NetworkViewID::Allocated(60)));
}

TEST_F(NetworkManagerTest, UnknownIdsAndBadMessagesChangeNothing)
{
    NetworkLogCapture log;
    Manager server;
    ASSERT_EQ(kNetworkNoError, server->InitializeServer(4, 0, false));
    // The start has already sent OnServerInitialized, so the count is compared with this value,
    // not with zero.
    const size_t messages = gMessages.size();
    // 27 goes in as the id itself, with no stamp and no message behind it, and must end as
    // unhandled like the others.
    for (uint8_t id : {uint8_t(0), uint8_t(137), uint8_t(27)})
    {
        std::vector<uint8_t> bytes = {id};
        orvexrak::Packet packet = MakePacket(bytes, kFakeClient);
        server->ProcessPacket(id, packet);
        EXPECT_EQ(1, log.Count("Unhandled message " + std::to_string(id) + " from 127.0.0.1|40001"));
    }
    // A 131 without its version, a 129 to a server, a 130 for another player.
    struct Case
    {
        std::vector<uint8_t> bytes;
    };
    // The first holds two of the four version bytes. The second is complete (1, server 0, player
    // 1, batch size 50, no batches), so it has to be refused for the receiver's role, not its
    // length. The third names player 3, whom the server does not know.
    const Case cases[] = {
        {{kNetworkClientInit, 0, 0}},
        {{kNetworkPlayerID, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 50, 0, 0, 0, 0}},
        {{kNetworkRemoveRPCs, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = c.bytes;
        orvexrak::Packet packet = MakePacket(bytes, kFakeClient);
        server->ProcessPacket(bytes[0], packet);
    }
    EXPECT_TRUE(server->GetPlayers().empty());
    EXPECT_EQ(messages, gMessages.size());
    EXPECT_EQ(NetworkViewIDHost::kServer, server->GetPeerType());
}

TEST_F(NetworkManagerTest, AClientRefusesAPlayerIdMessageThatDoesNotHold)
{
    // A peer that listens and a client that connects to it, so the 129s
    // come from the server being connected to.
    Manager listener, client;
    ASSERT_EQ(kNetworkNoError, listener->InitializeServer(1, 0, false));
    const uint16_t port = listener.Port();
    ASSERT_EQ(kNetworkNoError, client->Connect("127.0.0.1", port, 0, CoreString()));
    // Neither manager is pumped, so the listener's own answer is never handled and the client sees
    // just the messages built here.
    const orvexrak::SystemAddress server(0x0100007Fu, port);

    struct Case
    {
        int32_t player;
        int32_t batchSize;
        std::vector<uint32_t> batches;
        // Kept apart from the list, so that a message can claim more batches than it carries.
        uint32_t count;
        const char* error;
    };
    // A client's id must be above 0, as 0 is the server's. The claimed count is held against the
    // bytes left: 1000000 batches would need 4000000 bytes, but two batches bring 8; the last case
    // claims 3 and brings none.
    const Case cases[] = {
        {0, 50, {1}, 1, "Refused a player id message with player id 0 and batch size 50"},
        {-3, 50, {1}, 1, "Refused a player id message with player id -3 and batch size 50"},
        {1, 50, {1, 2}, 1000000, "Refused a player id message of 1000000 batches, longer than its packet"},
        {1, 50, {}, 3, "Refused a player id message of 3 batches, longer than its packet"},
    };
    for (const Case& c : cases)
    {
        NetworkLogCapture log;
        orvexrak::BitStream message;
        message.Write(uint8_t(kNetworkPlayerID));
        // The leading 1 and server id 0 come in the same places as in the message a server builds.
        message.Write(int32_t(1));
        message.Write(int32_t(0));
        message.Write(c.player);
        message.Write(c.batchSize);
        message.Write(c.count);
        for (uint32_t batch : c.batches)
            message.Write(batch);
        std::vector<uint8_t> bytes = Bytes(message);
        orvexrak::Packet packet = MakePacket(bytes, server);
        client->ProcessPacket(kNetworkPlayerID, packet);
        EXPECT_EQ(1, log.Count(c.error)) << c.error;
        // A refusal leaves the client as it was, so the next case, and at last the good message,
        // start from the same state.
        EXPECT_EQ(NetworkViewIDHost::kDisconnected, client->GetPeerType());
    }

    // A batch given twice is taken once.
    NetworkLogCapture log;
    orvexrak::BitStream message;
    message.Write(uint8_t(kNetworkPlayerID));
    // In order: 1, server 0, player 1, batch size 50, count 3, then batches 1, 1 and 2. The second
    // 1 is logged and skipped, and the rest still counts: the client connects and owns two
    // batches.
    for (int32_t value : {1, 0, 1, 50, 3, 1, 1, 2})
        message.Write(value);
    std::vector<uint8_t> bytes = Bytes(message);
    orvexrak::Packet packet = MakePacket(bytes, server);
    client->ProcessPacket(kNetworkPlayerID, packet);
    EXPECT_EQ(1, log.Count("Ignored view id batch 1: already owned or out of range"));
    EXPECT_EQ(NetworkViewIDHost::kClient, client->GetPeerType());
    EXPECT_EQ(2u, client->GetViewIDAllocator().GetOwnBatchCount());
}

TEST_F(NetworkManagerTest, TheWiringFillsAndEmptiesBothLoopSlots)
{
    // A reference to the shared table, so the changes made by installing and uninstalling show
    // through it.
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    InstallLegacyNetworkingWiring();
    EXPECT_EQ(&LegacyNetworkUpdateStep, table[PlayerLoopSlot::LegacyNetworkUpdate]);
    EXPECT_EQ(&MasterServerUpdateStep, table[PlayerLoopSlot::MasterServerUpdate]);
    // Besides being tested, this leaves both slots empty for the tests that follow.
    UninstallLegacyNetworkingWiring();
    EXPECT_EQ(nullptr, table[PlayerLoopSlot::LegacyNetworkUpdate]);
    EXPECT_EQ(nullptr, table[PlayerLoopSlot::MasterServerUpdate]);
}

TEST_F(NetworkManagerTest, AStoredPrefabGUIDGivenTwiceKeepsItsFirstEntryAndABadRateReadsFifteen)
{
    Manager stored;
    const GUID first(1, 2, 3, 4), second(5, 6, 7, 8);
    ASSERT_TRUE(stored->AddPrefab(second, PPtr<GameObject>::FromInstanceID(4)));
    ASSERT_TRUE(stored->AddPrefab(first, PPtr<GameObject>::FromInstanceID(2)));
    // A GUID already in the list is refused even with another prefab, and prefab 6 must not become
    // findable through it.
    EXPECT_FALSE(stored->AddPrefab(first, PPtr<GameObject>::FromInstanceID(6)));
    ASSERT_NE(nullptr, stored->GetAssetOfPrefab(4));
    // The lookup runs from the prefab's instance id back to its GUID: 4 was added under the second
    // GUID.
    EXPECT_EQ(second, *stored->GetAssetOfPrefab(4));
    EXPECT_EQ(nullptr, stored->GetAssetOfPrefab(6));
    stored->SetSendRate(30.0f);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter backend(bytes);
        BinaryStreamWriter writer;
        writer.Init(0).InitWrite(backend);
        stored->TransferWrite(writer);
        // Completes the writing, so that bytes holds the whole record before it is patched below.
        ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    // The second GUID becomes the first, the rate not a number.
    const uint32_t secondWords[4] = {5, 6, 7, 8}, firstWords[4] = {1, 2, 3, 4};
    bool patched = false;
    for (size_t at = 0; at + 16 <= bytes.size() && !patched; ++at)
    {
        if (std::memcmp(bytes.data() + at, secondWords, 16) == 0)
        {
            std::memcpy(bytes.data() + at, firstWords, 16);
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    const float rate = 30.0f, notANumber = std::nanf("");
    // Replaces the bytes of 30.0f wherever they occur. Had none matched, the load would read 30
    // and the check for 15 would fail.
    for (size_t at = 0; at + 4 <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, &rate, 4) == 0)
            std::memcpy(bytes.data() + at, &notANumber, 4);

    NetworkLogCapture log;
    Manager loaded;
    {
        MemoryCacheReader backend(bytes);
        BinaryStreamReader reader(0, nullptr, kMemTempAlloc);
        reader.GetCachedReader().InitRead(backend, 0, bytes.size());
        loaded->TransferRead(reader);
        // Bad values are mended while loading; they must not count as a failed read.
        ASSERT_FALSE(reader.GetCachedReader().HasFailed());
    }
    EXPECT_EQ(15.0f, loaded->GetSendRate());
    // Two entries were stored, but after the patch they share a GUID, so one is left.
    ASSERT_EQ(1u, loaded->GetAssetToPrefab().size());
    EXPECT_EQ(first, loaded->GetAssetToPrefab()[0].first);
    // The whole load logs a single entry, and it has to name the stream the data came from.
    EXPECT_EQ(1u, log.Get().size());
    EXPECT_NE(std::string::npos, log.Get()[0].find("MemoryStream")) << log.Get()[0];
}

namespace
{
// The manager whose queue the observer stops; null makes the observer only record. It points to a
// manager local to the test, so it is cleared before that manager dies.
NetworkManager* gStopper = nullptr;

void StopOnDisconnect(const char* message, int32_t value)
{
    Observe(message, value);
    // Runs inside the server's NetworkUpdate, so the queue is stopped while further packets are
    // still waiting in the same frame.
    if (gStopper != nullptr && std::string(message) == "OnPlayerDisconnected")
        gStopper->SetMessageQueueRunning(false);
}
} // namespace

TEST_F(NetworkManagerTest, AHandlerThatStopsTheQueueLeavesTheOtherPacketsForLater)
{
    Manager server, first, second;
    ASSERT_EQ(kNetworkNoError, server->InitializeServer(4, 0, false));
    // Goes by pointer, as a copied Manager would destroy its manager a second time. The clients
    // connect one after the other, so the first is surely player 1 and the second player 2.
    for (Manager* client : {&first, &second})
    {
        ASSERT_EQ(kNetworkNoError, (*client)->Connect("127.0.0.1", server.Port(), 0, CoreString()));
        ASSERT_TRUE(Pump({server.manager, first.manager, second.manager},
                         [&] { return (*client)->GetPeerType() == NetworkViewIDHost::kClient; }));
    }
    // Both notices wait in the server's peer before its next frame.
    first->Disconnect(200, true);
    second->Disconnect(200, true);
    // No manager is passed, so the pump only waits: the notices reach the server's peer, but no
    // frame takes them out.
    ASSERT_TRUE(Pump({}, [&] { return server->GetPeer()->NumberOfConnections() == 0; }));

    gStopper = server.manager;
    NetworkManager::SetScriptMessageObserver(&StopOnDisconnect);
    gMessages.clear();
    // The first notice is handled and its handler stops the queue; the second must stay in the
    // peer and not be lost.
    server->NetworkUpdate();
    EXPECT_EQ(std::vector<std::string>{"OnPlayerDisconnected 1"}, gMessages);
    // With the queue stopped a frame handles nothing, so player 2 is still listed.
    server->NetworkUpdate();
    EXPECT_EQ(1u, server->GetPlayers().size());

    // Cleared first, or the second notice would stop the queue again.
    gStopper = nullptr;
    server->SetMessageQueueRunning(true);
    server->NetworkUpdate();
    EXPECT_EQ((std::vector<std::string>{"OnPlayerDisconnected 1", "OnPlayerDisconnected 2"}), gMessages);
    EXPECT_TRUE(server->GetPlayers().empty());
}

namespace
{
// Holds every echo until the test opens the gate, so that a ping is still
// running when the next one is started, however the threads are scheduled.
std::atomic<bool> gEchoGateOpen{false};

ssize_t SendEchoOnceOpen(int handle, const void* data, size_t size, const sockaddr* target, socklen_t length)
{
    // The wait has no limit, so the test must open the gate before it waits for a ping to end. The
    // flag is atomic because pings send from other threads.
    while (!gEchoGateOpen.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Passes on the result of sendto, so the ping sees what a plain send would give.
    return sendto(handle, data, size, 0, target, length);
}
} // namespace

TEST_F(NetworkManagerTest, PingsRunOneAtATimeInTheOrderStarted)
{
    Manager manager;
    // Closed before the hook is set, since the flag keeps its value when the test is repeated in
    // one process.
    gEchoGateOpen = false;
    PingSendHook previous = SetPingSendHook(&SendEchoOnceOpen);
    PingRequest* first = PingRequest::Create("127.0.0.1");
    PingRequest* second = PingRequest::Create("127.0.0.1");
    manager->StartPing(first);
    manager->StartPing(second);
    // The first ping is running, held at the gate, so only the second counts as queued.
    EXPECT_EQ(1u, manager->GetQueuedPingCount());
    gEchoGateOpen = true;
    // The second starts from a frame once the first is done.
    ASSERT_TRUE(Pump({manager.manager}, [&] { return second->IsDone(); }));
    EXPECT_TRUE(first->IsDone());
    EXPECT_EQ(0u, manager->GetQueuedPingCount());
    // Both pings are done by now, so none still needs the gated send.
    SetPingSendHook(previous);
    // The test gives up its hold on the pings only after its last look at them.
    first->Release();
    second->Release();
}

TEST_F(NetworkManagerTest, AScriptCallNameReachesThePeerOfTheManagerInItsSlot)
{
    NetworkLogCapture log;
    Manager server, client;
    // RegisterScriptRPCName takes no manager and finds it through this slot, which is filled for
    // that one call. Emptied again, the slot keeps no pointer to a manager that dies with the
    // test.
    SetManagerInContext(kNetworkManagerSlot, server.manager);
    RegisterScriptRPCName("Fire");
    SetManagerInContext(kNetworkManagerSlot, nullptr);
    // The name was registered before the start, so it has to survive the start to be known when
    // "Fire" arrives.
    ASSERT_EQ(kNetworkNoError, server->InitializeServer(4, 0, false));
    ASSERT_EQ(kNetworkNoError, client->Connect("127.0.0.1", server.Port(), 0, CoreString()));
    ASSERT_TRUE(
        Pump({server.manager, client.manager}, [&] { return client->GetPeerType() == NetworkViewIDHost::kClient; }));

    // A registered name runs quietly; another is the peer's error.
    const char* const unknown = "Internal RPC error. Invalid RPC index, function not registered.";
    const orvexrak::SystemAddress target = client->GetServerAddress();
    // Ordered: when "Other" failed, both "Fire" calls were handled.
    for (const char* name : {"Fire", "Fire", "Other"})
        ASSERT_TRUE(client->GetPeer()->RPC(name, nullptr, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE_ORDERED, 0,
                                           target, false, nullptr));
    // Had the "Fire" calls failed as well, the count would go past 1, up to 3, so a count of
    // exactly 1 belongs to "Other" alone.
    ASSERT_TRUE(Pump({server.manager, client.manager}, [&] { return log.Count(unknown) == 1; }));
    EXPECT_EQ(1, log.Count(unknown));
}
