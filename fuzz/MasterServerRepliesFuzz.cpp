// The master server's replies and the facilitator's, tester's and proxy's
// packets, without sockets: a network manager (an offline server, or a
// client connecting to a server) in slot 13 and a master server interface
// in slot 14 whose master server is 127.0.0.1:23466. Byte 0: bit 0 picks
// the server, bit 1 turns use NAT on. Then packets, each a length byte, a
// route byte and that many bytes (cut to what is left), whose first byte is
// replaced by an identifier the route chooses: an even route hands a 78,
// 200, 201 or 202 from the master server to the interface; an odd one a 14,
// 69, 71, 73, 74, 108 or 132 to 136 from the facilitator, a player or a
// stranger to the manager's dispatch.
// Properties: no crash or read past a packet; every listed host has a game
// name, a port and addresses of at most 15 characters; a server's peer
// type never changes.

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/LightweightDatabaseClient.h"
#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Networking/Legacy/MasterServerInterface.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
const orvexrak::SystemAddress kMaster(0x0100007Fu, MasterServerInterface::kDefaultPort);
const orvexrak::SystemAddress kSenders[3] = {{0x0100007Fu, 50005}, {0x0100007Fu, 40001}, {0x0100007Fu, 40003}};
const uint8_t kMasterIds[] = {78, 200, 201, 202};
const uint8_t kManagerIds[] = {14, 69, 71, 73, 74, 108, 132, 133, 134, 135, 136};

void Initialize()
{
    fuzzobjects::Initialize();
}

orvexrak::Packet MakePacket(std::vector<uint8_t>& bytes, const orvexrak::SystemAddress& sender)
{
    orvexrak::Packet packet;
    packet.systemAddress = sender;
    packet.data = bytes.empty() ? nullptr : bytes.data();
    packet.length = uint32_t(bytes.size());
    packet.bitSize = packet.length * 8;
    return packet;
}

void CheckHosts(const MasterServerInterface& master)
{
    for (const HostData& host : master.PollHostList())
    {
        FUZZ_CHECK(!host.gameName.empty());
        FUZZ_CHECK(host.port != 0);
        for (const CoreString& ip : host.IP)
            FUZZ_CHECK(!ip.empty() && ip.size() <= 15);
    }
}
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool server = (data[0] & 1) != 0;
    fuzzobjects::TypedObjectHolder<NetworkManager> network;
    fuzzobjects::TypedObjectHolder<MasterServerInterface> master;
    SetManagerInContext(kNetworkManagerSlot, network.object);
    SetManagerInContext(kMasterServerInterfaceSlot, master.object);
    network.object->SetDebugLevel(2);
    network.object->SetUseNat((data[0] & 2) != 0);
    network.object->SetFacilitatorAddress(kSenders[0]);
    if (server)
        network.object->BeginOfflineServer(&kSenders[1], 1);
    else
        network.object->BeginOfflineClient(kSenders[1]);
    master.object->SetAddress("127.0.0.1");
    // The query a reply answers.
    master.object->RequestHostList("test-type");

    size_t at = 1;
    while (at + 2 <= size)
    {
        size_t length = data[at];
        const uint8_t route = data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        // A copy of its own, so a read past it is caught.
        std::vector<uint8_t> bytes(data + at, data + at + length);
        at += length;
        if (bytes.empty())
            bytes.push_back(0);
        if (route % 2 == 0)
        {
            bytes[0] = kMasterIds[(route / 2) % sizeof(kMasterIds)];
            orvexrak::Packet packet = MakePacket(bytes, kMaster);
            master.object->ProcessPacket(packet);
            CheckHosts(*master.object);
        }
        else
        {
            bytes[0] = kManagerIds[(route / 2) % sizeof(kManagerIds)];
            orvexrak::Packet packet = MakePacket(bytes, kSenders[(route / 2) % 3]);
            network.object->ProcessPacket(NetworkManager::GetPacketMessageID(packet), packet);
        }
        if (server)
            FUZZ_CHECK(network.object->GetPeerType() == NetworkViewIDHost::kServer);
    }
    master.object->UnregisterHost();
    SetManagerInContext(kMasterServerInterfaceSlot, nullptr);
    SetManagerInContext(kNetworkManagerSlot, nullptr);
    return 0;
}

// The seeds: a host list of two rows as the master server sends it (one
// with a 40-byte address cell), a row identifier, a redirect and a text;
// the punch-through results, a NAT type and a proxy's relay grant.
void SeedMasterServerReplies(const std::filesystem::path& folder)
{
    using orvexrak::DatabaseCell;
    orvexrak::DatabaseTable table;
    const char* const columns[] = {"Row ID",    "System address",    "System port",  "Last ping time",     "NAT",
                                   "Game name", "Connected players", "Player limit", "Password protected", "IP address",
                                   "Port",      "Comment",           "GUID"};
    for (const char* column : columns)
        table.columns.push_back({column, orvexrak::DATABASE_NUMERIC});
    for (uint32_t ipSize : {16u, 40u})
    {
        std::vector<char> ips(ipSize, '\0');
        std::memcpy(ips.data(), "127.0.0.1", 9);
        orvexrak::DatabaseRow row;
        row.rowId = ipSize;
        row.cells = {DatabaseCell::Numeric(1),     DatabaseCell::Text("127.0.0.1"),
                     DatabaseCell::Numeric(0),     DatabaseCell::Numeric(0),
                     DatabaseCell::Numeric(0),     DatabaseCell::Text("probe"),
                     DatabaseCell::Numeric(1),     DatabaseCell::Numeric(5),
                     DatabaseCell::Numeric(0),     DatabaseCell::Raw(ips.data(), ipSize),
                     DatabaseCell::Numeric(25000), DatabaseCell::Text("ok"),
                     DatabaseCell::Text("1000003")};
        table.rows.push_back(row);
    }
    orvexrak::BitStream reply;
    orvexrak::WriteDatabaseTable(reply, table);
    const std::vector<uint8_t> list(reply.GetData(), reply.GetData() + reply.GetNumberOfBytesUsed());
    orvexrak::BitStream redirect;
    redirect.Write(uint8_t(201));
    redirect.Write(orvexrak::SystemAddress(0x0100007Fu, 23467));
    redirect.Write(orvexrak::SystemAddress(0x0100007Fu, 50006));
    const std::vector<uint8_t> moved(redirect.GetData(), redirect.GetData() + redirect.GetNumberOfBytesUsed());
    const std::vector<uint8_t> id = {200, 0, 0, 0, 1};
    const std::vector<uint8_t> text = {202, 0, 0, 0, 2, 'h', 'i'};
    // Routes: 0, 2, 4, 6 the master's 78, 200, 201, 202; 1 + 2k the
    // manager's k-th identifier from sender k % 3.
    const std::vector<std::pair<uint8_t, std::vector<uint8_t>>> messages = {
        {0, list},
        {2, id},
        {4, moved},
        {6, text},
        {1, {14}},
        {3, {69, 0, 0, 0, 0, 0, 0, 0, 5}},
        {5, {71, 0, 0, 0, 0, 0, 0, 0, 5}},
        {7, {73, 1}},
        {9, {74, 1, 0x80, 0xFF, 0xFF, 0xFE, 0x9C, 0x40}},
        {11, {108, 1}},
        {19, {136, 0, 0, 0, 1, 0x9C, 0x40}},
    };
    for (int side = 0; side < 4; ++side)
    {
        std::vector<uint8_t> input = {uint8_t(side)};
        for (const auto& message : messages)
        {
            input.push_back(uint8_t(message.second.size()));
            input.push_back(message.first);
            input.insert(input.end(), message.second.begin(), message.second.end());
        }
        static const char* const kNames[] = {"client", "server", "client_nat", "server_nat"};
        FuzzSeed(folder, "master_server_replies", kNames[side], input);
    }
}
FUZZ_SEEDS(SeedMasterServerReplies)
