#pragma once

// Remote procedure calls of the legacy networking: a script calls a method
// of the scripts on the other peers' copies of a networked object by its
// name. The call travels as one of the kit's calls named by the method,
// whose parameters are the view id (packed), the mode (3 bits: the audience
// in the low two, 0 the server, 1 the others, 2 all, 3 one player; 4 =
// buffered) and, for one player, a relay flag and the target's id, then the
// arguments. The server relays calls between clients, keeps the buffered
// ones and replays them to every player it admits later.
//
// The scripting side (finding the method on the object's scripts, checking
// and coding the arguments by their declared types, invoking an arriving
// call) sits behind NetworkRPCScripting, installed by the scripting
// binding; with none installed a call finds no method.
//
// Threading: main thread only.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"

namespace orvexrak
{
class BitStream;
}
class GameObject;
class NetworkView;
struct NetworkMessageInfo;

enum : uint8_t
{
    kRPCServer = 0,
    kRPCOthers = 1,
    kRPCAll = 2,
    kRPCTarget = 3,
    kRPCBuffered = 4,
    kRPCAudienceMask = 3,
    kRPCModeBits = 3,
};

class NetworkRPCScripting
{
public:
    virtual ~NetworkRPCScripting() = default;
    // Checks the arguments against the first script of the view's game
    // object that declares `name` and writes them; false after logging why.
    virtual bool PackCall(NetworkView& view, const char* name, orvexrak::BitStream& stream, void* arguments) = 0;
    // Reads the arguments of an arriving call (the stream is at them) and
    // runs the method of the first script that takes them.
    virtual void InvokeCall(NetworkView& view, const char* name, orvexrak::BitStream& stream,
                            const NetworkMessageInfo& info) = 0;
    // "OnNetworkInstantiate" for every script of a network-instantiated
    // hierarchy, in hierarchy order.
    virtual void SendNetworkInstantiateMessage(GameObject& root, const NetworkMessageInfo& info) = 0;
};
void SetNetworkRPCScripting(NetworkRPCScripting* scripting);

// The reserved calls of network instantiation and destruction.
extern const char* const kRPCNetworkInstantiate;
extern const char* const kRPCNetworkDestroy;
NetworkRPCScripting* GetNetworkRPCScripting();

// One call the server keeps for later players, in arrival order; the
// parameters are a copy of the call's whole stream.
struct BufferedRPC
{
    CoreString name{kMemNetwork};
    int32_t playerID = -1;
    NetworkViewID viewID;
    uint32_t group = 0;
    dynamic_array<uint8_t> bytes{kMemNetwork};
    uint32_t bitCount = 0;
};
