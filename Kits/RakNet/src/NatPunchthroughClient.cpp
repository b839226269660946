/*
 * Sends a facilitator a request that names a target guid, and decodes related messages from raw
 * bytes, byte 0 being the message id.
 */
#include "Kits/RakNet/include/NatPunchthroughClient.h"

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/MessageIdentifiers.h"
#include "Kits/RakNet/include/RakPeerInterface.h"

namespace orvexrak
{
bool NatPunchthroughClient::OpenNAT(RakNetGUID target, SystemAddress facilitator)
{
    RakPeerInterface* peer = GetPeer();
    if (peer == nullptr)
        return false;
    BitStream out;
    out.Write(uint8_t(ID_NAT_PUNCHTHROUGH_REQUEST));
    out.Write(target.g);
    return peer->Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, facilitator, false);
}

// The 9 bytes are the id and the guid, most significant byte first as OpenNAT writes it. The id is
// not compared here, so the caller has to choose the decoder by it.
bool NatPunchthroughClient::ReadTarget(const uint8_t* data, uint32_t length, RakNetGUID& target)
{
    if (data == nullptr || length < 9)
        return false;
    uint64_t value = 0;
    for (int i = 1; i <= 8; ++i)
        value = (value << 8) | data[i];
    target = RakNetGUID(value);
    return true;
}

bool NatPunchthroughClient::ReadAsked(const uint8_t* data, uint32_t length, bool& asked)
{
    if (data == nullptr || length < 2)
        return false;
    asked = data[1] != 0;
    return true;
}
bool NatPunchthroughClient::ReadSucceeded(const uint8_t* data, uint32_t length, SystemAddress sender, bool& asked,
                                          SystemAddress& other)
{
    if (!ReadAsked(data, length, asked))
        return false;
    // A message under 8 bytes names no address, so the sender is taken. From 8 bytes on, the 6
    // after the first 2 are address and port, and port 0 is refused.
    other = sender;
    if (length < 8)
        return true;
    BitStream in(const_cast<uint8_t*>(data), length, false);
    in.IgnoreBytes(2);
    SystemAddress named;
    if (!in.Read(named) || named.port == 0)
        return false;
    other = named;
    return true;
}
} // namespace orvexrak
