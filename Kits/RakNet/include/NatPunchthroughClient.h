#pragma once

// The NAT punch-through plug-in: asks a facilitator, to which the peer is
// connected, to open the way to another peer known to the facilitator by
// its GUID. The request is 64 and the target's 64-bit GUID (most
// significant byte first), reliable ordered on channel 0. The facilitator
// answers with the results of MessageIdentifiers.h:
//   69 the target is not connected to the facilitator, then its GUID;
//   71 the target stopped answering, then its GUID;
//   73 the attempt failed, then one byte: whether this side asked;
//   74 the attempt succeeded, then one byte: whether this side asked, and
//      the other side's address (when absent the packet's sender is it).

#include <cstdint>

#include "Kits/RakNet/include/PluginInterface.h"
#include "Kits/RakNet/include/RakNetTypes.h"

namespace orvexrak
{
class NatPunchthroughClient : public PluginInterface
{
public:
    // False when not attached or the send is refused.
    bool OpenNAT(RakNetGUID target, SystemAddress facilitator);

    // The fields after a result's id byte; false when the packet is too
    // short for them.
    static bool ReadTarget(const uint8_t* data, uint32_t length, RakNetGUID& target);
    static bool ReadAsked(const uint8_t* data, uint32_t length, bool& asked);
    // 74's fields: the other side is `sender` unless the packet names it.
    static bool ReadSucceeded(const uint8_t* data, uint32_t length, SystemAddress sender, bool& asked,
                              SystemAddress& other);
};
} // namespace orvexrak
