/*
 * Checks how view ids are handed out in batches of 50 and how a client gets further batches from
 * the server. TestHost plays the manager and registers itself as the global host, so a test makes
 * one before it calls the batch RPC handlers. The handlers are called directly with parameters
 * that Call builds, one for the client's request on the server and one for the server's grant on
 * the client. No message leaves the process, so the tests read the outcome from the allocator's
 * counts and owners and from the captured log.
 */
#include <gtest/gtest.h>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Networking/Legacy/NetworkViewIDAllocator.h"
#include "Runtime/Networking/Legacy/NetworkViewIDBatches.h"
#include "tests/Runtime/Networking/NetworkLogCapture.h"

namespace
{
const char* const kDryText = "Failed to allocate view id because no NetworkView's were available to allocate from. "
                             "You should increase the minimum client NetworkViewID count.";
// Logged once for each request the stopped peer refuses, so its count is the number of requests
// tried.
const char* const kRequestFailed = "Failed to request view id batch";

// The manager's side of the batch flow. Its peer never starts, so every
// send is refused and logged: the logs count the calls that went out.
struct TestHost : NetworkViewIDHost
{
    PeerType type = kDisconnected;
    int debugLevel = 0;
    orvexrak::RakPeerInterface* peer = orvexrak::RakNetworkFactory::GetRakPeerInterface();
    orvexrak::SystemAddress server{0x0100007Fu, 50005};
    orvexrak::SystemAddress player{0x0100007Fu, 50006};
    int32_t playerID = 1;
    NetworkViewIDAllocator allocator;

    // The handlers take no host argument and find it through this registration, so the host made
    // last is the one they use.
    TestHost() { SetNetworkViewIDHost(this); }
    ~TestHost() override
    {
        // Unregistered before the peer goes, so the global never names a host that is half
        // destroyed.
        SetNetworkViewIDHost(nullptr);
        orvexrak::RakNetworkFactory::DestroyRakPeerInterface(peer);
    }
    PeerType GetPeerType() const override { return type; }
    int GetDebugLevel() const override { return debugLevel; }
    orvexrak::RakPeerInterface* GetPeer() override { return peer; }
    orvexrak::SystemAddress GetServerAddress() const override { return server; }
    int32_t FindPlayerID(const orvexrak::SystemAddress& address) const override
    {
        // One address is known; others give -1, the server's own included, which the grant test
        // uses as a stranger.
        return address == player ? playerID : -1;
    }
    NetworkViewIDAllocator& GetViewIDAllocator() override { return allocator; }

    // A client admitted by a server with the default batch size.
    void AdmitAsClient(int32_t ownID, int32_t minimum)
    {
        type = kClient;
        allocator.Reset(50, minimum, 0, ownID);
        // A second allocator acts as the server, so the indices are those a real admission would
        // give. Batch 0 stays with the server; for a minimum of 100 the client gets batches 1 and
        // 2, ids 50 to 149.
        NetworkViewIDAllocator serverSide;
        serverSide.ResetAsServer(minimum);
        const uint32_t batches = serverSide.GetAdmissionBatchCount();
        for (uint32_t i = 0; i < batches; ++i)
            allocator.AddOwnBatch(serverSide.AddBatchOwner(ownID));
    }
};

orvexrak::RPCParameters Call(orvexrak::BitStream& bits, const orvexrak::SystemAddress& sender)
{
    // The parameters point into the stream's buffer, so the stream must outlive them. The length
    // is in bits, which lets a handler notice a payload that is too short.
    orvexrak::RPCParameters parameters;
    parameters.input = bits.GetData();
    parameters.numberOfBitsOfData = bits.GetWriteOffset();
    parameters.sender = sender;
    return parameters;
}

TEST(NetworkViewIDAllocator, TheServerStartsWithBatchZeroAndAddsBatchesBelowTheMinimum)
{
    NetworkLogCapture log;
    TestHost host;
    host.type = NetworkViewIDHost::kServer;
    host.allocator.ResetAsServer(100);
    // Batch 0 has 50 ids, but id 0 is not given out, which leaves 49.
    EXPECT_EQ(49u, host.allocator.GetAvailableIDs());

    // 49 free, below 100: two batches (ids 50 .. 149), and id 1 first.
    EXPECT_EQ(NetworkViewID::Allocated(1), AllocateViewID(host));
    EXPECT_EQ(3u, host.allocator.GetBatchCount());
    // 49 + 2 * 50 - 1 taken = 148.
    EXPECT_EQ(148u, host.allocator.GetAvailableIDs());
    for (uint32_t id = 2; id < 150; ++id)
        EXPECT_EQ(id, host.allocator.TakeID().GetIndex());
    // TakeID adds no batch by itself, unlike AllocateViewID, so an empty allocator gives the
    // unassigned id.
    EXPECT_TRUE(host.allocator.TakeID().IsUnassigned());

    // The server's own batches are the server player's, the one its views
    // compare with; a scene view is the server's, beyond the table is -1.
    EXPECT_EQ(0, host.allocator.GetOwner(NetworkViewID::Allocated(75)));
    EXPECT_EQ(0, host.allocator.GetOwner(NetworkViewID::Scene(7, 2)));
    // 175 / 50 is batch 3, while the table holds batches 0 to 2. The batch added next gets index 3
    // and makes player 4 its owner.
    EXPECT_EQ(-1, host.allocator.GetOwner(NetworkViewID::Allocated(175)));
    host.allocator.AddBatchOwner(4);
    EXPECT_EQ(4, host.allocator.GetOwner(NetworkViewID::Allocated(175)));
    EXPECT_TRUE(log.Get().empty());
}

TEST(NetworkViewIDAllocator, AClientAsksForOneBatchACallAndCountsItUntilItArrives)
{
    NetworkLogCapture log;
    TestHost host;
    host.AdmitAsClient(2, 100);
    ASSERT_EQ(2u, host.allocator.GetOwnBatchCount());
    EXPECT_EQ(2, host.allocator.GetOwner(NetworkViewID::Allocated(60)));
    // Batch 3 is not the client's yet. A client counts such an id as the server's, where the
    // server itself answers -1.
    EXPECT_EQ(0, host.allocator.GetOwner(NetworkViewID::Allocated(175)));

    // 100 free: no request; then 99 free: one request.
    EXPECT_EQ(NetworkViewID::Allocated(50), AllocateViewID(host));
    EXPECT_EQ(0, log.Count(kRequestFailed));
    EXPECT_EQ(NetworkViewID::Allocated(51), AllocateViewID(host));
    EXPECT_EQ(1, log.Count(kRequestFailed));
    EXPECT_EQ(1u, host.allocator.GetPendingRequests());
    // The pending batch counts as available: no second request yet.
    AllocateViewID(host);
    EXPECT_EQ(1, log.Count(kRequestFailed));

    // The grant: accepted from the server only, with its 32 bits.
    orvexrak::BitStream grant;
    grant.Write(uint32_t(3));
    orvexrak::RPCParameters fromPlayer = Call(grant, host.player);
    RPCReceiveViewIDBatch(&fromPlayer);
    orvexrak::BitStream cut;
    // Sixteen bits cannot hold the 32-bit index, so this one is refused although the server sent
    // it.
    cut.Write(uint16_t(3));
    orvexrak::RPCParameters shortCall = Call(cut, host.server);
    RPCReceiveViewIDBatch(&shortCall);
    EXPECT_EQ(2, log.Count("Failed receiving RPC batch index"));
    // Neither refused grant settles the request; the pending count drops with the real one below.
    EXPECT_EQ(1u, host.allocator.GetPendingRequests());
    orvexrak::RPCParameters fromServer = Call(grant, host.server);
    RPCReceiveViewIDBatch(&fromServer);
    EXPECT_EQ(0u, host.allocator.GetPendingRequests());
    EXPECT_EQ(2, host.allocator.GetOwner(NetworkViewID::Allocated(175)));

    // Disconnected, a dry allocator only reports.
    TestHost dry;
    EXPECT_TRUE(AllocateViewID(dry).IsUnassigned());
    EXPECT_EQ(1, log.Count(kDryText));
}

TEST(NetworkViewIDAllocator, TheServerGrantsTheNextFreeIndexToKnownPlayersOnly)
{
    NetworkLogCapture log;
    TestHost host;
    host.type = NetworkViewIDHost::kServer;
    host.allocator.ResetAsServer(100);
    // What an admission does: the player gets batches 1 and 2 after the server's batch 0.
    for (uint32_t i = 0; i < host.allocator.GetAdmissionBatchCount(); ++i)
        host.allocator.AddBatchOwner(host.playerID);
    ASSERT_EQ(3u, host.allocator.GetBatchCount());

    orvexrak::BitStream none;
    orvexrak::RPCParameters stranger = Call(none, host.server);
    RPCRequestViewIDBatch(&stranger);
    EXPECT_EQ(1, log.Count("Failed to send RPC batch to because he is not in the player list!"));
    // The player list is checked before a batch is set aside, so a stranger uses up no index.
    EXPECT_EQ(3u, host.allocator.GetBatchCount());

    // A known player's batch is recorded at the next index (the send itself
    // is refused by the stopped peer).
    orvexrak::RPCParameters known = Call(none, host.player);
    RPCRequestViewIDBatch(&known);
    EXPECT_EQ(4u, host.allocator.GetBatchCount());
    // The new batch has index 3, ids 150 to 199. It stays recorded for the player even though its
    // send failed.
    EXPECT_EQ(host.playerID, host.allocator.GetOwner(NetworkViewID::Allocated(175)));
    EXPECT_EQ(1, log.Count("Failed to send RPC batch to client!"));
}

TEST(NetworkViewIDAllocator, ALoadedSceneViewTakesTheCurrentLevelPrefix)
{
    struct Case
    {
        NetworkViewID id;
        uint32_t awakeMode;
        NetworkViewID expected;
    };
    // The prefix 3 goes only into the scene id awoken with mode 1. With mode 2 the id keeps prefix
    // 0, and an allocated id has no prefix to set.
    const Case cases[] = {
        {NetworkViewID::Scene(5, 0), 1, NetworkViewID::Scene(5, 3)},
        {NetworkViewID::Scene(5, 0), 2, NetworkViewID::Scene(5, 0)},
        {NetworkViewID::Allocated(5), 1, NetworkViewID::Allocated(5)},
    };
    for (const Case& c : cases)
    {
        NetworkViewID id = c.id;
        AssignLoadedLevelPrefix(id, c.awakeMode, 3);
        EXPECT_EQ(c.expected, id) << c.awakeMode;
    }
    char text[NetworkViewID::kTextCapacity];
    EXPECT_STREQ("SceneID: 5 Level Prefix: 3", cases[0].expected.ToString(text));
}
} // namespace
