/*
 * Sends a one-byte request to a tester and picks the type byte out of the answer.
 */
#include "Kits/RakNet/include/NatTypeDetectionClient.h"

#include "Kits/RakNet/include/MessageIdentifiers.h"
#include "Kits/RakNet/include/RakPeerInterface.h"

namespace orvexrak
{
bool NatTypeDetectionClient::DetectNATType(SystemAddress tester)
{
    RakPeerInterface* peer = GetPeer();
    const char request = char(ID_NAT_TYPE_DETECTION_REQUEST);
    return peer != nullptr && peer->Send(&request, 1, HIGH_PRIORITY, RELIABLE, 0, tester, false);
}

// type is written only when the id matches and a second byte exists; otherwise it keeps its value.
bool NatTypeDetectionClient::ReadResult(const uint8_t* data, uint32_t length, uint8_t& type)
{
    if (data == nullptr || length < 2 || data[0] != ID_NAT_TYPE_DETECTION_RESULT)
        return false;
    type = data[1];
    return true;
}
} // namespace orvexrak
