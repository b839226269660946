/*
 * Tests the master server client, MasterServerInterface, together with NetworkManager, and the
 * database table format and plugin beneath them. Some tests hand it raw bytes through Deliver to
 * check parsing and limits without a connection, while others exchange real packets with
 * FakeMasterServer by running frames in Pump. Script messages end up in gMessages and time comes
 * from gNow, which moves only when a test changes it. The fixture resets both and builds fresh
 * managers for each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/LightweightDatabaseClient.h"
#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Networking/Legacy/ConnectionTester.h"
#include "Runtime/Networking/Legacy/MasterServerInterface.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "tests/Runtime/Networking/Legacy/Fakes/FakeServices.h"
#include "tests/Runtime/Networking/NetworkLogCapture.h"
#include "tests/Support/EngineFixture.h"

using orvexrak::BitStream;
using orvexrak::DatabaseCell;
using orvexrak::DatabaseNamedCell;
using orvexrak::DatabaseRow;
using orvexrak::SystemAddress;

namespace
{
// Each script message as its name, a space and its value, such as "OnMasterServerEvent 3". Tests
// clear it before a step when they need to know that a message came from that step.
std::vector<std::string> gMessages;
// The clock the managers see, in seconds. Pump sleeps in real time but does not advance it, so
// timed behaviour depends on the test alone.
int64_t gNow = 1000;

void Observe(const char* message, int32_t value)
{
    gMessages.push_back(std::string(message) + " " + std::to_string(value));
}

int64_t Now()
{
    return gNow;
}

// Creates an engine object from the type's static description. The caller has to release it with
// DestroyAndFreeObject, as TearDown does.
template<class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

// Builds the eight cells a host sends when registering, in the order MakeRow expects. The fixed
// numbers 1, 3, 9 and 1 are the NAT flag, connected players, player limit and password flag that
// the host list test looks for.
std::vector<DatabaseNamedCell> Cells(const std::string& name, const std::string& ip, double port,
                                     const std::string& comment)
{
    const char* names[] = {"NAT",  "Game name", "Connected players", "Player limit", "Password protected", "IP address",
                           "Port", "Comment"};
    // The address cell is raw with an explicit size, because Slots pads with zero bytes that a C
    // string would end at.
    DatabaseCell cells[] = {DatabaseCell::Numeric(1),    DatabaseCell::Text(name),
                            DatabaseCell::Numeric(3),    DatabaseCell::Numeric(9),
                            DatabaseCell::Numeric(1),    DatabaseCell::Raw(ip.data(), uint32_t(ip.size())),
                            DatabaseCell::Numeric(port), DatabaseCell::Text(comment)};
    std::vector<DatabaseNamedCell> out;
    for (int i = 0; i < 8; ++i)
        out.push_back({names[i], cells[i]});
    return out;
}

// Dotted texts in 16-byte zero-padded slots.
std::string Slots(const std::vector<std::string>& addresses)
{
    std::string bytes;
    for (const std::string& address : addresses)
    {
        std::string slot = address;
        slot.resize(16, '\0');
        bytes += slot;
    }
    return bytes;
}

class MasterServerTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        gMessages.clear();
        gNow = 1000;
        // The clock and the observer are installed before the managers are created, so both are in
        // place for whatever the managers do from then on.
        SetLegacyNetworkClock(&Now);
        NetworkManager::SetScriptMessageObserver(&Observe);
        network = Produce<NetworkManager>();
        master = Produce<MasterServerInterface>();
        SetManagerInContext(kNetworkManagerSlot, network);
        SetManagerInContext(kMasterServerInterfaceSlot, master);
    }
    void TearDown() override
    {
        // The context slots are emptied before the objects are destroyed, so that no slot is left
        // pointing at a freed manager. The observer and the clock are removed after that.
        SetManagerInContext(kMasterServerInterfaceSlot, nullptr);
        SetManagerInContext(kNetworkManagerSlot, nullptr);
        DestroyAndFreeObject(master);
        DestroyAndFreeObject(network);
        NetworkManager::SetScriptMessageObserver(nullptr);
        SetLegacyNetworkClock(nullptr);
        EngineFixture::TearDown();
    }

    void Deliver(std::vector<uint8_t> bytes)
    {
        orvexrak::Packet packet;
        packet.systemAddress = SystemAddress("127.0.0.1", 23466);
        packet.data = bytes.data();
        packet.length = uint32_t(bytes.size());
        packet.bitSize = packet.length * 8;
        master->ProcessPacket(packet);
    }
    void Deliver(const BitStream& stream)
    {
        Deliver(std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()));
    }

    // Runs the frames of both managers and the fakes until done answers
    // true (false when it never does within the step bound).
    bool Pump(const std::function<bool()>& done, std::vector<fakes::FakeMasterServer*> masters)
    {
        // The bound allows at least 4 s of sleeping before the wait fails. The condition is tested
        // after a full frame, so a condition that is always true runs exactly one frame.
        for (int step = 0; step < 4000; ++step)
        {
            // The fakes run on this thread, so without these calls they would neither accept
            // messages nor answer them.
            for (fakes::FakeMasterServer* fake : masters)
                fake->Update();
            network->NetworkUpdate();
            master->NetworkUpdate();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Compares the whole text including the value, so "OnMasterServerEvent 3" is not found by
    // asking for the name alone.
    bool Saw(const std::string& message) const
    {
        for (const std::string& seen : gMessages)
            if (seen == message)
                return true;
        return false;
    }

    // Must come before RegisterHost, which refuses to work without a running server. Port 0 lets
    // the system choose the game port, and the fake's port has to be read from it because it is
    // chosen at run time too.
    void StartServerAt(const fakes::FakeMasterServer& fake)
    {
        ASSERT_EQ(0, network->InitializeServer(4, 0, false));
        master->SetAddress("127.0.0.1");
        master->SetPort(fake.Port());
    }

    NetworkManager* network = nullptr;
    MasterServerInterface* master = nullptr;
};
} // namespace

TEST(LegacyDatabaseTable, ATableReadsBackAndEveryTruncationIsRefused)
{
    std::vector<DatabaseRow> rows = {
        fakes::FakeMasterServer::MakeRow(7, Cells("name", Slots({"10.0.0.2"}), 25000, ""), "42")};
    BitStream out;
    fakes::FakeMasterServer::WriteReply(out, rows);
    const unsigned size = out.GetNumberOfBytesUsed();
    // Starts at 1 because the id byte is skipped before reading. Each shorter length cuts the
    // table somewhere else, and only the full size may succeed.
    for (unsigned cut = 1; cut <= size; ++cut)
    {
        BitStream in(out.GetData(), cut, false);
        in.IgnoreBits(8);
        orvexrak::DatabaseTable table;
        const bool read = orvexrak::ReadDatabaseTable(in, table);
        EXPECT_EQ(cut == size, read) << cut;
        if (!read)
        {
            // A failed read must leave nothing half filled, neither columns nor rows.
            EXPECT_TRUE(table.rows.empty() && table.columns.empty());
        }
        else
        {
            ASSERT_EQ(1u, table.rows.size());
            EXPECT_EQ(7u, table.rows[0].rowId);
            ASSERT_EQ(13u, table.rows[0].cells.size());
            // Four cells precede the registration's own, so the name, second of those, is at index
            // 5 and the port, seventh, at index 10.
            EXPECT_EQ("name", table.rows[0].cells[5].bytes);
            EXPECT_EQ(25000.0, table.rows[0].cells[10].number);
        }
    }
}

TEST(LegacyDatabasePlugin, APluginAttachesOnceAndMovesBetweenPeers)
{
    orvexrak::RakPeerInterface* a = orvexrak::RakNetworkFactory::GetRakPeerInterface();
    orvexrak::RakPeerInterface* b = orvexrak::RakNetworkFactory::GetRakPeerInterface();
    orvexrak::LightweightDatabaseClient client;
    // Without a peer the client has nothing to send through and must report failure.
    EXPECT_FALSE(client.QueryTable(orvexrak::DatabaseQuery(), SystemAddress("127.0.0.1", 1), false));
    EXPECT_TRUE(a->AttachPlugin(&client));
    EXPECT_FALSE(a->AttachPlugin(&client));
    EXPECT_EQ(a, client.GetPeer());
    // Attaching to the second peer takes the plugin away from the first, which the next two checks
    // confirm from the first peer's side.
    EXPECT_TRUE(b->AttachPlugin(&client));
    EXPECT_FALSE(a->HasPlugin(&client));
    EXPECT_FALSE(a->DetachPlugin(&client));
    // The peer is destroyed while the plugin is still attached, and it must clear the plugin's
    // pointer to it. The client is a local variable, so it outlives both peers.
    orvexrak::RakNetworkFactory::DestroyRakPeerInterface(b);
    EXPECT_EQ(nullptr, client.GetPeer());
    orvexrak::RakNetworkFactory::DestroyRakPeerInterface(a);
}

TEST_F(MasterServerTest, HostListRowsAreTakenOnlyWhenTheirCellsHold)
{
    struct Case
    {
        const char* what;
        DatabaseRow row;
        bool taken;
        std::vector<std::string> ips;
        const char* error;
    };
    DatabaseRow shortRow = fakes::FakeMasterServer::MakeRow(1, Cells("a", Slots({"10.0.0.2"}), 1, ""), "1");
    // Drops the GUID at the end, leaving 12 cells where 13 are needed.
    shortRow.cells.pop_back();
    DatabaseRow numericName = fakes::FakeMasterServer::MakeRow(1, Cells("a", Slots({"10.0.0.2"}), 1, ""), "1");
    // Keeps the cell count right and changes only the type, so the refusal can come only from the
    // type check.
    numericName.cells[kHostCellGameName] = DatabaseCell::Numeric(4);
    const char* malformed = "Received malformed data in the host list from the master server\n";
    // A bad address cell is handled in two ways. A 40-byte cell is not a whole number of 16-byte
    // slots (32 or 48 would be), and the host is kept with no addresses. An empty cell refuses the
    // whole row.
    const Case cases[] = {
        {"two addresses",
         fakes::FakeMasterServer::MakeRow(1, Cells("game", Slots({"10.0.0.2", "192.168.1.4"}), 25000, "hi"), "77"),
         true,
         {"10.0.0.2", "192.168.1.4"},
         nullptr},
        {"an empty slot ends the list",
         fakes::FakeMasterServer::MakeRow(1, Cells("game", Slots({"10.0.0.2", "", "10.0.0.9"}), 25000, "hi"), "77"),
         true,
         {"10.0.0.2"},
         nullptr},
        {"a 40-byte address cell",
         fakes::FakeMasterServer::MakeRow(1, Cells("game", std::string(40, 'x'), 25000, "hi"), "77"),
         true,
         {},
         "Malformed data inside IP information packet. Size was 40.000000"},
        {"port 0",
         fakes::FakeMasterServer::MakeRow(1, Cells("game", Slots({"10.0.0.2"}), 0, ""), "77"),
         false,
         {},
         malformed},
        {"no address cell",
         fakes::FakeMasterServer::MakeRow(1, Cells("game", "", 25000, ""), "77"),
         false,
         {},
         malformed},
        {"twelve cells", shortRow, false, {}, malformed},
        {"a numeric name", numericName, false, {}, malformed},
    };
    for (const Case& c : cases)
    {
        NetworkLogCapture log;
        // The reply does not carry the game type. The "test-type" expected in each host further
        // down comes from this request, so it has to precede the reply.
        master->RequestHostList("test-type");
        BitStream reply;
        fakes::FakeMasterServer::WriteReply(reply, {c.row});
        gMessages.clear();
        Deliver(reply);
        const dynamic_array<HostData> hosts = master->PollHostList();
        EXPECT_EQ(c.taken ? 1u : 0u, hosts.size()) << c.what;
        // Event 4 reports that a list has arrived and is sent even when its only row was refused.
        EXPECT_TRUE(Saw("OnMasterServerEvent 4")) << c.what;
        if (c.error != nullptr)
        {
            EXPECT_EQ(1, log.Count(c.error)) << c.what;
        }
        // Keeps hosts[0] from being read on an empty list after the size check has failed, since
        // EXPECT does not stop the test.
        if (!c.taken || hosts.empty())
            continue;
        const HostData& host = hosts[0];
        ASSERT_EQ(c.ips.size(), host.IP.size()) << c.what;
        for (size_t i = 0; i < c.ips.size(); ++i)
            EXPECT_STREQ(c.ips[i].c_str(), host.IP[i].c_str()) << c.what;
        EXPECT_STREQ("test-type", host.gameType.c_str());
        EXPECT_STREQ("game", host.gameName.c_str());
        EXPECT_STREQ("hi", host.comment.c_str());
        EXPECT_STREQ("77", host.guid.c_str());
        EXPECT_EQ(1, host.useNat);
        EXPECT_EQ(3, host.connectedPlayers);
        EXPECT_EQ(9, host.playerLimit);
        EXPECT_EQ(25000, host.port);
        EXPECT_TRUE(host.passwordProtected);
    }
    // An unreadable table leaves the list empty.
    Deliver(std::vector<uint8_t>{78, 0, 0});
    EXPECT_EQ(0u, master->PollHostList().size());
}

TEST_F(MasterServerTest, TheMasterServersOwnMessagesAreBoundedByThePacket)
{
    NetworkLogCapture log;
    Deliver(std::vector<uint8_t>{200, 0, 0, 1, 2});
    // The id is read with the high byte first, so 0, 0, 1, 2 gives 0x102. The following message
    // has only two bytes of id and must leave this value as it is.
    EXPECT_EQ(0x102, master->GetRowIdentifier());
    EXPECT_TRUE(Saw("OnMasterServerEvent 3"));
    Deliver(std::vector<uint8_t>{200, 0, 0});
    EXPECT_EQ(0x102, master->GetRowIdentifier());

    Deliver(std::vector<uint8_t>{202, 0, 0, 0, 2, 'h', 'i'});
    EXPECT_EQ(1, log.Count("Message from master server: hi"));
    // A length beyond the packet reads nothing.
    Deliver(std::vector<uint8_t>{202, 0xFF, 0xFF, 0xFF, 0xF0, 'h', 'i'});
    // A length of zero is the other edge. Neither it nor the oversized length before it may add a
    // message line, and the two together produce a single "Malformed message" line.
    Deliver(std::vector<uint8_t>{202, 0, 0, 0, 0});
    EXPECT_EQ(1, log.Count("Message from master server: hi"));
    EXPECT_EQ(1, log.Count("Malformed message from master server 127.0.0.1|23466"));

    // Two bytes cannot hold the two addresses of a redirect, so it must be refused and logged.
    Deliver(std::vector<uint8_t>{201, 1, 2});
    EXPECT_EQ(1, log.Count("Malformed redirect from master server 127.0.0.1|23466"));
    Deliver(std::vector<uint8_t>{150});
    EXPECT_EQ(1, log.Count("Unknown message from master server (127.0.0.1|23466) 150"));
}

TEST_F(MasterServerTest, ARegistrationNeedsATypeANameAndARunningServer)
{
    struct Case
    {
        const char *type, *name;
        bool running;
        const char* message;
        const char* error;
    };
    const Case cases[] = {
        {"", "name", true, "OnMasterServerEvent 0", "Empty game type given during host registration, aborting"},
        {"type", "", true, "OnMasterServerEvent 1", "Empty game name given during host registration, aborting"},
        {"type", "name", false, "OnMasterServerEvent 2", "It's not possible to register a host until it is running."},
    };
    // The first two cases run with a server, so only the empty text can stop them. The third gives
    // valid texts and stops the server, so only the missing server can.
    for (const Case& c : cases)
    {
        if (c.running)
            ASSERT_EQ(0, network->InitializeServer(2, 0, false));
        else
            network->Disconnect(0, true);
        // The capture starts after the server has been started or stopped, which keeps lines from
        // that step out of the count.
        NetworkLogCapture log;
        gMessages.clear();
        master->RegisterHost(c.type, c.name, "");
        // Comparing the whole list also proves that no second event was sent.
        EXPECT_EQ(std::vector<std::string>{c.message}, gMessages);
        EXPECT_EQ(1, log.Count(c.error));
        EXPECT_FALSE(master->IsRegistered());
    }
    // No master server address is compiled in.
    ASSERT_EQ(0, network->InitializeServer(2, 0, false));
    NetworkLogCapture log;
    master->RegisterHost("type", "name", "");
    master->RequestHostList("type");
    // Registering and asking for the list each log this once, which makes two.
    EXPECT_EQ(2, log.Count("Cannot resolve master server address, you must be connected to the internet before "
                           "using it or set the address to something accessible to you."));
    EXPECT_FALSE(master->IsQueryPending());
}

TEST_F(MasterServerTest, AnEmptyGameTypeQueriesNothing)
{
    NetworkLogCapture log;
    master->SetAddress("127.0.0.1");
    master->RequestHostList("");
    EXPECT_EQ(1, log.Count("Empty game type given in QueryHostList(), aborting query."));
    EXPECT_FALSE(master->IsQueryPending());
    // The type is checked before anything is started, so even the interface's own peer stays
    // inactive.
    EXPECT_FALSE(master->GetPeer()->IsActive());
}

TEST_F(MasterServerTest, AMasterServerGivenByNameIsLookedUpAtFirstUse)
{
    fakes::FakeMasterServer fake;
    master->SetAddress("localhost");
    master->SetPort(fake.Port());
    // Until the name is resolved, GetAddress returns an empty string and not the name. The request
    // below triggers the lookup, after which the numeric address is reported.
    EXPECT_STREQ("", master->GetAddress().c_str());
    master->RequestHostList("test-type");
    EXPECT_STREQ("127.0.0.1", master->GetAddress().c_str());
    ASSERT_TRUE(Pump([&] { return fake.Count("query test-type") == 1; }, {&fake}));
}

TEST_F(MasterServerTest, AServerRegistersUpdatesReRegistersAndIsListed)
{
    fakes::FakeMasterServer fake;
    StartServerAt(fake);
    master->RegisterHost("test-type", "probe", "ok");
    EXPECT_TRUE(master->IsRegistrationPending());
    ASSERT_TRUE(Pump([&] { return Saw("OnMasterServerEvent 3"); }, {&fake}));
    EXPECT_EQ(1u, fake.Count("register test-type probe ok"));
    // A new fake numbers its rows from 1, so the first registration must come back as 1. The
    // "update 1" and "remove 1" lines below rely on that id.
    EXPECT_EQ(1, master->GetRowIdentifier());

    // A second registration within 2 s is dropped without a word.
    gMessages.clear();
    // The clock has not moved since the first call, so this one falls inside the window however
    // long the pumping took in real time.
    master->RegisterHost("test-type", "other", "");
    EXPECT_TRUE(gMessages.empty());
    EXPECT_STREQ("probe", master->GetGameName().c_str());

    // Periodic updates carry changes only.
    gNow += 11;
    // Runs a single frame with the clock 11 s on, past the update interval of 10 s. Nothing about
    // the host has changed, so no update is due.
    ASSERT_TRUE(Pump([&] { return true; }, {&fake}));
    EXPECT_EQ(0u, fake.Count("update"));
    // Changes the player limit to give the next periodic update something to carry.
    network->SetMaxConnections(6);
    gNow += 11;
    ASSERT_TRUE(Pump([&] { return fake.Count("update 1") == 1; }, {&fake}));

    // The host list has the server's port and local addresses.
    master->RequestHostList("test-type");
    ASSERT_TRUE(Pump([&] { return master->PollHostList().size() == 1; }, {&fake}));
    const HostData host = master->PollHostList()[0];
    EXPECT_STREQ("probe", host.gameName.c_str());
    EXPECT_STREQ("ok", host.comment.c_str());
    EXPECT_EQ(int32_t(network->GetInternalPort()), host.port);
    // The server counts itself as a player: 6 allowed connections are listed as a limit of 7, and
    // no clients as 1 connected.
    EXPECT_EQ(7, host.playerLimit);
    EXPECT_EQ(1, host.connectedPlayers);

    // Losing the master while serving sends the row again, no script told.
    gMessages.clear();
    Deliver(std::vector<uint8_t>{20});
    EXPECT_TRUE(gMessages.empty());
    // The count reaches 2 under the same id, so the row was updated and not registered a second
    // time.
    ASSERT_TRUE(Pump([&] { return fake.Count("update 1") == 2; }, {&fake}));

    // The disconnect removes the row.
    network->Disconnect(200, true);
    ASSERT_TRUE(Pump([&] { return fake.Count("remove 1") == 1; }, {&fake}));
    // The table itself still exists in the fake, but its only row is gone.
    EXPECT_EQ(0u, fake.RowCount("test-type"));
    EXPECT_FALSE(master->IsRegistered());
}

TEST_F(MasterServerTest, AOneCharacterNameRegistersButNeverUpdates)
{
    fakes::FakeMasterServer fake;
    StartServerAt(fake);
    master->RegisterHost("test-type", "p", "");
    ASSERT_TRUE(Pump([&] { return Saw("OnMasterServerEvent 3"); }, {&fake}));
    // The limit changes and 100 s pass, which for a longer name would be enough to send an update.
    network->SetMaxConnections(9);
    gNow += 100;
    // Each call runs one frame, which gives an update 50 chances to be sent and received before
    // the count is checked.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(Pump([&] { return true; }, {&fake}));
    EXPECT_EQ(0u, fake.Count("update"));
}

TEST_F(MasterServerTest, ARedirectMovesTheMasterAndTheFacilitatorAndRegistersAgain)
{
    fakes::FakeMasterServer first, second;
    StartServerAt(first);
    master->RegisterHost("test-type", "probe", "ok");
    ASSERT_TRUE(Pump([&] { return Saw("OnMasterServerEvent 3"); }, {&first, &second}));
    // Nothing has to listen on this port. The test only checks that the address is taken over.
    const SystemAddress facilitator("127.0.0.1", 50123);
    SystemAddress server = network->GetInternalAddress();
    // The fake knows the server by its loopback connection, so the internal address keeps its port
    // and has its IP replaced with 127.0.0.1. Otherwise the redirect would be addressed to a
    // system the fake is not connected to.
    server.binaryAddress = SystemAddress("127.0.0.1", 0).binaryAddress;
    gMessages.clear();
    first.SendRedirect(server, second.Address(), facilitator);
    // Both fakes are pumped, since the first has to deliver the redirect and the second has to
    // accept the new registration.
    ASSERT_TRUE(Pump([&] { return second.Count("register test-type probe ok") == 1; }, {&first, &second}));
    EXPECT_EQ(second.Address(), master->GetMasterServerAddress());
    EXPECT_EQ(facilitator, network->GetFacilitatorAddress());
    // The old master's disconnection notice goes unheard.
    ASSERT_TRUE(Pump([&] { return first.Peer().NumberOfConnections() == 0; }, {&first, &second}));
    // Checked only once the first master has no connections left, so that its closing had the
    // chance to produce a message.
    EXPECT_FALSE(Saw("OnDisconnectedFromMasterServer 19"));
    // Changing masters must not stop the game server itself.
    EXPECT_EQ(network->GetPeerType(), NetworkViewIDHost::kServer);
}

TEST_F(MasterServerTest, TheQuitForgetsEverything)
{
    // Gives each setting a value other than its default, so that the checks after the quit show a
    // real reset: an empty address, port 23466, rate 10, not dedicated and row -1, which stands
    // for no row.
    master->SetAddress("127.0.0.1");
    master->SetPort(4000);
    master->SetUpdateRate(3);
    master->SetDedicatedServer(true);
    master->NetworkOnApplicationQuit();
    EXPECT_STREQ("", master->GetAddress().c_str());
    EXPECT_EQ(23466, master->GetPort());
    EXPECT_EQ(10, master->GetUpdateRate());
    EXPECT_FALSE(master->GetDedicatedServer());
    EXPECT_EQ(-1, master->GetRowIdentifier());
}
