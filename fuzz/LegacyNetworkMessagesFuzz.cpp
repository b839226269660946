// Packets of every message id from any peer through the network manager's
// dispatch, without sockets: a server with two admitted players, or a
// client connecting to a server. Byte 0: bit 0 picks the server. Then
// packets, each a length byte, a sender byte (0 and 1 the players or the
// server, 2 a stranger) and that many bytes (cut to what is left).
// Properties: no crash or read past a packet; player ids stay distinct and
// positive on a server (on a client the server's entry is not the own
// id); a client
// holds at most the server; a server's peer type never changes.

#include <cstdint>
#include <vector>

#include "Kits/RakNet/include/RakNetTypes.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
const orvexrak::SystemAddress kSenders[3] = {{0x0100007Fu, 40001}, {0x0100007Fu, 40002}, {0x0100007Fu, 40003}};

void Initialize()
{
    fuzzobjects::Initialize();
}

void CheckPlayers(const NetworkManager& manager, bool server)
{
    const dynamic_array<ConnectedPlayer>& players = manager.GetPlayers();
    for (size_t i = 0; i < players.size(); ++i)
    {
        FUZZ_CHECK(server ? players[i].playerID > 0 : players[i].playerID != manager.GetPlayerID());
        for (size_t j = 0; j < i; ++j)
            FUZZ_CHECK(players[i].playerID != players[j].playerID);
    }
    if (!server)
        FUZZ_CHECK(players.size() <= 1);
}
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool server = (data[0] & 1) != 0;
    fuzzobjects::TypedObjectHolder<NetworkManager> holder;
    NetworkManager& manager = *holder.object;
    manager.SetDebugLevel(2);
    if (server)
        manager.BeginOfflineServer(kSenders, 2);
    else
        manager.BeginOfflineClient(kSenders[0]);

    size_t at = 1;
    while (at + 2 <= size)
    {
        size_t length = data[at];
        const orvexrak::SystemAddress& sender = kSenders[data[at + 1] % 3];
        at += 2;
        if (length > size - at)
            length = size - at;
        // A copy of its own, so a read past it is caught.
        std::vector<uint8_t> bytes(data + at, data + at + length);
        at += length;
        orvexrak::Packet packet;
        packet.systemAddress = sender;
        packet.data = bytes.empty() ? nullptr : bytes.data();
        packet.length = uint32_t(bytes.size());
        packet.bitSize = packet.length * 8;
        manager.ProcessPacket(NetworkManager::GetPacketMessageID(packet), packet);
        if (server)
            FUZZ_CHECK(manager.GetPeerType() == NetworkViewIDHost::kServer);
        CheckPlayers(manager, server);
    }
    return 0;
}

// The seeds: a client's init, a player id message, a remove-calls message,
// a disconnection and a time-stamped state, for either side.
void SeedLegacyNetworkMessages(const std::filesystem::path& folder)
{
    const std::vector<uint8_t> init = {kNetworkClientInit, 0, 0, 0, 1};
    const std::vector<uint8_t> playerID = {
        kNetworkPlayerID, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 50, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2};
    const std::vector<uint8_t> remove = {kNetworkRemoveRPCs, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> lost = {20};
    const std::vector<uint8_t> state = {27, 0, 0, 0, 0, 0, 0, 0, 1, kNetworkStateUpdate, 0, 5};
    for (int side = 0; side < 2; ++side)
    {
        std::vector<uint8_t> input = {uint8_t(side)};
        for (const std::vector<uint8_t>* message : {&init, &playerID, &remove, &state, &lost})
        {
            input.push_back(uint8_t(message->size()));
            input.push_back(message == &init ? 2 : 0);
            input.insert(input.end(), message->begin(), message->end());
        }
        FuzzSeed(folder, "legacy_network_messages", side ? "server" : "client", input);
    }
}
FUZZ_SEEDS(SeedLegacyNetworkMessages)
