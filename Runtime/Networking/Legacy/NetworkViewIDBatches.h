#pragma once

// How view-id batches move between the peers: the allocation behind a
// script's view id and a network instantiation, the client's request of a
// batch ("__RPCRequestViewIDBatch", no parameters) and the server's grant
// ("__RPCReceiveViewIDBatch", one 32-bit batch index), both sent high
// priority, reliable ordered, on channel 0, without a time stamp.
//
// The network manager is the host: it holds the allocator, the peer and the
// player list. The kit's call handlers are plain functions, so they find
// the host installed with SetNetworkViewIDHost.

#include <cstdint>

#include "Kits/RakNet/include/RakNetTypes.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"

namespace orvexrak
{
class RakPeerInterface;
}
class NetworkViewIDAllocator;

class NetworkViewIDHost
{
public:
    enum PeerType { kDisconnected, kServer, kClient };

    virtual ~NetworkViewIDHost() = default;
    virtual PeerType GetPeerType() const = 0;
    // Errors go out always, informational texts above 0, full ones above 1.
    virtual int GetDebugLevel() const = 0;
    virtual orvexrak::RakPeerInterface* GetPeer() = 0;
    virtual orvexrak::SystemAddress GetServerAddress() const = 0;
    // The player id of the connected system at address, -1 when none.
    virtual int32_t FindPlayerID(const orvexrak::SystemAddress& address) const = 0;
    virtual NetworkViewIDAllocator& GetViewIDAllocator() = 0;
};

extern const char* const kRPCRequestViewIDBatch;
extern const char* const kRPCReceiveViewIDBatch;

// The host the batch calls reach (null: the calls do nothing).
void SetNetworkViewIDHost(NetworkViewIDHost* host);
NetworkViewIDHost* GetNetworkViewIDHost();
// Registers both calls with the peer by name.
void RegisterViewIDBatchCalls(orvexrak::RakPeerInterface& peer);

// The next free view id. When the ids available (free ones and those of the
// batches asked for) fall below the minimum, a server adds batches of its
// own and a client asks the server for them, one call a batch; a client
// that ran dry gets the unassigned identifier until the answers arrive.
NetworkViewID AllocateViewID(NetworkViewIDHost& host);

// The call handlers (public for the peer's registration and the tests).
void RPCRequestViewIDBatch(orvexrak::RPCParameters* parameters);
void RPCReceiveViewIDBatch(orvexrak::RPCParameters* parameters);

// A scene view loaded from disk (awake mode with its lowest bit set) takes
// the current level prefix, so the same scene id in two levels differs.
void AssignLoadedLevelPrefix(NetworkViewID& id, uint32_t awakeMode, uint32_t currentLevelPrefix);
