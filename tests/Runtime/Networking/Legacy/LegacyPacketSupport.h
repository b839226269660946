#pragma once

// Hands bytes to a network manager as a packet from `sender`, the way its
// peer's receive loop does, without sockets.

#include <cstdint>
#include <vector>

#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"

inline void DeliverToManager(NetworkManager& to, std::vector<uint8_t> bytes, const orvexrak::SystemAddress& sender)
{
    orvexrak::Packet packet;
    packet.systemAddress = sender;
    packet.data = bytes.data();
    packet.length = uint32_t(bytes.size());
    packet.bitSize = packet.length * 8;
    to.ProcessPacket(NetworkManager::GetPacketMessageID(packet), packet);
}
