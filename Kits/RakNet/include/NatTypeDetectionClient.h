#pragma once

// The NAT type detection plug-in: asks a connection tester which kind of
// router stands in front of this peer. The request is the byte 107 alone,
// sent to the tester (reliable, channel 0); the tester answers 108 followed
// by one type byte (NatType).

#include <cstdint>

#include "Kits/RakNet/include/PluginInterface.h"
#include "Kits/RakNet/include/RakNetTypes.h"

namespace orvexrak
{
enum NatType : uint8_t
{
    NAT_TYPE_NONE = 0,
    NAT_TYPE_FULL_CONE = 1,
    NAT_TYPE_ADDRESS_RESTRICTED = 2,
    NAT_TYPE_PORT_RESTRICTED = 3,
    NAT_TYPE_SYMMETRIC = 4,
};

class NatTypeDetectionClient : public PluginInterface
{
public:
    // False when not attached or the send is refused.
    bool DetectNATType(SystemAddress tester);
    // The type byte of a 108 reply; false for a packet too short or of
    // another identifier.
    static bool ReadResult(const uint8_t* data, uint32_t length, uint8_t& type);
};
} // namespace orvexrak
