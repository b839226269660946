/*
 * Connects a server and a client NetworkManager through a fake facilitator in one process and
 * checks how NAT results become log lines and script messages. The fixture points both managers at
 * the fake and collects their script messages in one shared list. Pump advances facilitator,
 * server and client in turn until a condition holds. The result-mapping test delivers packets
 * straight to the client instead.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/ObjectModel/Object.h"
#include "tests/Runtime/Networking/Legacy/Fakes/FakeServices.h"
#include "tests/Runtime/Networking/Legacy/LegacyPacketSupport.h"
#include "tests/Runtime/Networking/NetworkLogCapture.h"
#include "tests/Support/EngineFixture.h"

using orvexrak::SystemAddress;

namespace
{
// The observer is set on the class, not on one manager, so messages of both managers land here, in
// the order sent.
std::vector<std::string> gNatMessages;

void ObserveNat(const char* message, int32_t value)
{
    gNatMessages.push_back(std::string(message) + " " + std::to_string(value));
}

NetworkManager* ProduceManager()
{
    // The cast holds because the type passed in is NetworkManager's own. The caller owns the
    // result and frees it with DestroyAndFreeObject.
    return static_cast<NetworkManager*>(
        Object::Produce(&NetworkManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

class NatPunchthroughTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        gNatMessages.clear();
        NetworkManager::SetScriptMessageObserver(&ObserveNat);
        server = ProduceManager();
        client = ProduceManager();
        server->SetFacilitatorAddress(facilitator.Address());
        client->SetFacilitatorAddress(facilitator.Address());
    }
    void TearDown() override
    {
        // Both managers go while the observer is still set and the engine fixture still stands.
        DestroyAndFreeObject(client);
        DestroyAndFreeObject(server);
        NetworkManager::SetScriptMessageObserver(nullptr);
        EngineFixture::TearDown();
    }
    bool Pump(const std::function<bool()>& done)
    {
        // Gives up after 4000 rounds of at least 1 ms. The condition is tested after the updates,
        // so at least one round runs even when it already holds.
        for (int step = 0; step < 4000; ++step)
        {
            facilitator.Update();
            server->NetworkUpdate();
            client->NetworkUpdate();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // As a member it exists before SetUp reads its address, and it outlives the managers destroyed
    // in TearDown.
    fakes::FakeFacilitator facilitator;
    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
};
} // namespace

TEST_F(NatPunchthroughTest, AClientReachesAServerByItsGuidThroughTheFacilitator)
{
    ASSERT_EQ(0, server->InitializeServer(4, 0, true));
    EXPECT_TRUE(server->HasNatPlugin());
    // The facilitator can introduce only a server it is connected to, so the client must not ask
    // earlier.
    ASSERT_TRUE(Pump([&] { return facilitator.Peer().NumberOfConnections() == 1; }));
    // A facilitator given by name is looked up when it is first needed.
    client->SetFacilitatorHost("localhost");
    // Giving a name drops the address stored by SetUp; ConnectToGuid below has to fill it in
    // again.
    EXPECT_FALSE(IsAssigned(client->GetFacilitatorAddress()));
    ASSERT_EQ(0, client->ConnectToGuid(server->GetOwnGUID().c_str(), CoreString()));
    EXPECT_EQ(facilitator.Address(), client->GetFacilitatorAddress());
    ASSERT_TRUE(Pump([&] { return client->GetPeerType() == NetworkViewIDHost::kClient; }));
    EXPECT_EQ(1, facilitator.Requests());
    EXPECT_EQ(1u, server->GetPlayers().size());
    // The server keeps its facilitator.
    EXPECT_TRUE(server->GetPeer()->IsConnected(facilitator.Address()));
}

TEST_F(NatPunchthroughTest, AServerThatLosesItsFacilitatorConnectsAgain)
{
    ASSERT_EQ(0, server->InitializeServer(4, 0, true));
    ASSERT_TRUE(Pump([&] { return facilitator.Peer().NumberOfConnections() == 1; }));
    NetworkLogCapture log;
    SystemAddress own = server->GetInternalAddress();
    // CloseConnection needs the server as the facilitator sees it: the server's own port, but the
    // IP both share on this machine.
    own.binaryAddress = facilitator.Address().binaryAddress;
    facilitator.Peer().CloseConnection(own, true, 0, orvexrak::LOW_PRIORITY);
    // The log line is awaited first because a count of 1 alone cannot tell the new connection from
    // the old one.
    ASSERT_TRUE(Pump([&] { return log.Count("Connection lost to NAT facilitator, reconnecting.\n") == 1; }));
    ASSERT_TRUE(Pump([&] { return facilitator.Peer().NumberOfConnections() == 1; }));
    EXPECT_EQ(server->GetPeerType(), NetworkViewIDHost::kServer);
}

TEST_F(NatPunchthroughTest, AnUnknownGuidFailsWithItsCode)
{
    ASSERT_EQ(0, client->ConnectToGuid("12345", CoreString()));
    ASSERT_TRUE(Pump([&] { return !gNatMessages.empty(); }));
    EXPECT_EQ(std::vector<std::string>{"OnFailedToConnect 69"}, gNatMessages);
}

TEST_F(NatPunchthroughTest, ResultsMapToTheirTextsAndCodes)
{
    // Sets 5 as the pending target. The 73 packets carry no GUID, so the 5 in their text has to
    // come from here.
    ASSERT_EQ(0, client->ConnectToGuid("5", CoreString()));
    const std::string at = facilitator.Address().ToString();
    struct Case
    {
        // The id comes first. For 69 and 71 an eight-byte GUID follows, high byte first, so seven
        // zeros and a 5 read as 5. For 73 one byte follows: 1 on the initiating side, 0 on the
        // receiving side.
        std::vector<uint8_t> packet;
        // Null means the text holds the facilitator's address and is built in the loop; a null
        // message means the scripts must hear nothing.
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {{69, 0, 0, 0, 0, 0, 0, 0, 5}, nullptr, "OnFailedToConnect 69"},
        {{71, 0, 0, 0, 0, 0, 0, 0, 5}, "Connection to target 5 lost\n", "OnFailedToConnect 71"},
        {{73, 1}, "Initiating NAT punchthrough attempt to target 5 failed\n", "OnFailedToConnect 73"},
        {{73, 0}, "Receiving NAT punchthrough attempt from target 127.0.0.1|50005 failed\n", nullptr},
        {{69, 0, 0}, "Malformed NAT punchthrough result 69 from 127.0.0.1|50005", nullptr},
        {{74}, "Malformed NAT punchthrough result 74 from 127.0.0.1|50005", nullptr},
    };
    for (const Case& c : cases)
    {
        NetworkLogCapture log;
        gNatMessages.clear();
        DeliverToManager(*client, c.packet, orvexrak::SystemAddress("127.0.0.1", 50005));
        const std::string text =
            c.text != nullptr ? c.text : "NAT target 5 not connected to NAT facilitator " + at + "\n";
        EXPECT_EQ(1, log.Count(text)) << int(c.packet[0]);
        EXPECT_EQ(c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{}, gNatMessages)
            << int(c.packet[0]);
    }
}

TEST_F(NatPunchthroughTest, SettingUseNatToItsValueChangesNothing)
{
    EXPECT_FALSE(server->HasNatPlugin());
    // The repeated calls must neither disturb the attached plugin nor trip over one already
    // removed.
    server->SetUseNat(true);
    server->SetUseNat(true);
    EXPECT_TRUE(server->HasNatPlugin());
    EXPECT_TRUE(server->GetUseNat());
    server->SetUseNat(false);
    EXPECT_FALSE(server->HasNatPlugin());
    server->SetUseNat(false);
    EXPECT_FALSE(server->GetUseNat());
}

TEST_F(NatPunchthroughTest, AServerWithoutAFacilitatorLogsTheResolveFailure)
{
    server->SetFacilitatorAddress(orvexrak::SystemAddress(orvexrak::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress,
                                                          NetworkManager::kDefaultFacilitatorPort));
    NetworkLogCapture log;
    // The start still answers 0: an unresolved facilitator costs a log entry, not the server.
    EXPECT_EQ(0, server->InitializeServer(2, 0, true));
    EXPECT_EQ(1, log.Count("Cannot resolve facilitator address, make sure you are connected to the internet before "
                           "connecting to a server with NAT punchthrough enabled"));
}
