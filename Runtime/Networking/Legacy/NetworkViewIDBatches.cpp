/*
 * Keeps a peer's stock of view ids above its minimum and carries batch indexes from server to
 * client. AllocateViewID measures the shortage and either adds batches locally or sends requests;
 * RPCRequestViewIDBatch records an owner and answers with the index, and RPCReceiveViewIDBatch
 * turns that index into free ids. The two handlers work on gHost, so a host has to be set before
 * they have any effect, while AllocateViewID gets its host as an argument.
 */
#include "Runtime/Networking/Legacy/NetworkViewIDBatches.h"

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Networking/Legacy/NetworkViewIDAllocator.h"
#include "Runtime/Networking/NetworkLog.h"

const char* const kRPCRequestViewIDBatch = "__RPCRequestViewIDBatch";
const char* const kRPCReceiveViewIDBatch = "__RPCReceiveViewIDBatch";

namespace
{
NetworkViewIDHost* gHost = nullptr;

bool SendBatchCall(orvexrak::RakPeerInterface* peer, const char* name, const orvexrak::BitStream& parameters,
                   const orvexrak::SystemAddress& target)
{
    return peer != nullptr &&
           peer->RPC(name, &parameters, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE_ORDERED, 0, target, false, nullptr);
}
} // namespace

void SetNetworkViewIDHost(NetworkViewIDHost* host)
{
    gHost = host;
}

NetworkViewIDHost* GetNetworkViewIDHost()
{
    return gHost;
}

void RegisterViewIDBatchCalls(orvexrak::RakPeerInterface& peer)
{
    peer.RegisterAsRemoteProcedureCall(kRPCRequestViewIDBatch, RPCRequestViewIDBatch);
    peer.RegisterAsRemoteProcedureCall(kRPCReceiveViewIDBatch, RPCReceiveViewIDBatch);
}

NetworkViewID AllocateViewID(NetworkViewIDHost& host)
{
    NetworkViewIDAllocator& allocator = host.GetViewIDAllocator();
    const uint32_t needed = allocator.GetBatchesNeeded();
    if (needed > 0 && host.GetPeerType() == NetworkViewIDHost::kServer)
    {
        // The server's own batches belong to the server's player id, the
        // one its views compare with (its allocator's own id is -1).
        for (uint32_t i = 0; i < needed; ++i)
            allocator.AddBatchRange(allocator.AddBatchOwner(allocator.GetServerPlayer()));
    }
    else if (needed > 0 && host.GetPeerType() == NetworkViewIDHost::kClient)
    {
        // Pending batches count as available, so the next allocation does not ask for the same
        // shortage again. With a minimum of 100, batches of 50 and 49 free ids, two requests go
        // out; the next call sees 48 + 100 ids and sends none.
        allocator.AddPendingRequests(needed);
        const orvexrak::BitStream empty;
        for (uint32_t i = 0; i < needed; ++i)
        {
            if (!SendBatchCall(host.GetPeer(), kRPCRequestViewIDBatch, empty, host.GetServerAddress()))
                NETWORK_ERROR("Failed to request view id batch");
        }
    }

    // Taken after the refill, so a server can draw on the batches it has just added.
    const NetworkViewID id = allocator.TakeID();
    if (id.IsUnassigned())
        NETWORK_ERROR("Failed to allocate view id because no NetworkView's were available to allocate from. You should "
                      "increase the minimum client NetworkViewID count.");
    if (host.GetDebugLevel() > 0)
    {
        char text[NetworkViewID::kTextCapacity];
        NetworkLog(kLogModeLog, "Allocating view ID %s.\n", id.ToString(text));
    }
    return id;
}

void RPCRequestViewIDBatch(orvexrak::RPCParameters* parameters)
{
    NetworkViewIDHost* host = gHost;
    if (host == nullptr || parameters == nullptr || host->GetPeerType() != NetworkViewIDHost::kServer)
        return;
    const int32_t player = host->FindPlayerID(parameters->sender);
    // Unknown senders are turned away before AddBatchOwner, so they use up no batch index.
    if (player == -1)
    {
        NETWORK_ERROR("Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    NetworkViewIDAllocator& allocator = host->GetViewIDAllocator();
    const uint32_t index = allocator.AddBatchOwner(player);
    orvexrak::BitStream answer;
    answer.Write(index);
    if (!SendBatchCall(host->GetPeer(), kRPCReceiveViewIDBatch, answer, parameters->sender))
    {
        NETWORK_ERROR("Failed to send RPC batch to client!");
        return;
    }
    if (host->GetDebugLevel() > 1)
        NetworkLog(kLogModeLog, "Sent batch %d of size %d to %d\n", int(index), int(allocator.GetBatchSize()),
                   int(player));
}

void RPCReceiveViewIDBatch(orvexrak::RPCParameters* parameters)
{
    NetworkViewIDHost* host = gHost;
    if (host == nullptr || parameters == nullptr)
        return;
    // Rounds the bit count up to whole bytes: 32 bits need 4 bytes, 33 need 5.
    orvexrak::BitStream input(parameters->input, uint32_t((parameters->numberOfBitsOfData + 7) / 8), false);
    // Sets the end of the data to the exact bit count, so padding bits in the last byte are not
    // readable.
    input.SetWriteOffset(parameters->numberOfBitsOfData);
    uint32_t index = 0;
    // The index is used only when this peer is a client, the read succeeded and the sender is the
    // server.
    if (host->GetPeerType() != NetworkViewIDHost::kClient || !input.Read(index) ||
        parameters->sender != host->GetServerAddress())
    {
        NETWORK_ERROR("Failed receiving RPC batch index");
        return;
    }
    NetworkViewIDAllocator& allocator = host->GetViewIDAllocator();
    allocator.AddOwnBatch(index);
    // Free ids grow by one batch as the pending count drops by one, so the available total stays
    // level: 48 free and 2 pending make 148, then 98 free and 1 pending make 148 again.
    allocator.ReceivedRequestedBatch();
}

void AssignLoadedLevelPrefix(NetworkViewID& id, uint32_t awakeMode, uint32_t currentLevelPrefix)
{
    if ((awakeMode & 1u) != 0 && id.IsSceneID())
        id.SetLevelPrefix(currentLevelPrefix);
}
