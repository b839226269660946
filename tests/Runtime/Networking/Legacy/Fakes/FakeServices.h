#pragma once

// Stand-ins of the outside services the legacy networking talks to, over
// the networking kit on 127.0.0.1: a master server keeping tables of rows
// (the kit's table protocol, LightweightDatabaseClient.h, plus its own
// messages 200, 201 and 202) and a connection tester answering the NAT type
// and the public address test with scripted values. Each runs on the
// calling thread: Update handles what has arrived. What they did is kept in
// a log of plain lines.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Kits/RakNet/include/LightweightDatabaseClient.h"
#include "Kits/RakNet/include/RakPeerInterface.h"

namespace fakes
{
class FakeMasterServer
{
public:
    // Listens on 127.0.0.1 (port 0: any free one).
    explicit FakeMasterServer(uint16_t port = 0);
    ~FakeMasterServer();
    FakeMasterServer(const FakeMasterServer&) = delete;
    FakeMasterServer& operator=(const FakeMasterServer&) = delete;

    void Update();
    uint16_t Port() const;
    orvexrak::SystemAddress Address() const;
    orvexrak::RakPeerInterface& Peer() { return *m_Peer; }

    // "register <table> <name> <comment>", "update <id>", "remove <id>",
    // "query <table>" in arrival order.
    const std::vector<std::string>& Log() const { return m_Log; }
    size_t Count(const std::string& prefix) const;
    // The 13-cell row a query returns for the registered row of `table`.
    size_t RowCount(const std::string& table) const;

    // The master server's own messages to a connected system.
    void SendRedirect(orvexrak::SystemAddress to, orvexrak::SystemAddress master, orvexrak::SystemAddress facilitator);
    void SendText(orvexrak::SystemAddress to, const std::string& text);

    // The query reply of one table (id byte first), as sent.
    static void WriteReply(orvexrak::BitStream& out, const std::vector<orvexrak::DatabaseRow>& rows);
    // A host row as the master server keeps it: its four cells, the eight
    // of the registration and the GUID text.
    static orvexrak::DatabaseRow MakeRow(uint32_t id, const std::vector<orvexrak::DatabaseNamedCell>& cells,
                                         const std::string& guid);

private:
    struct Row
    {
        uint32_t id = 0;
        orvexrak::SystemAddress owner;
        std::vector<orvexrak::DatabaseNamedCell> cells;
    };
    void HandleUpdate(orvexrak::Packet& packet);
    void HandleQuery(orvexrak::Packet& packet);
    void HandleRemove(orvexrak::Packet& packet);

    orvexrak::RakPeerInterface* m_Peer;
    std::map<std::string, std::vector<Row>> m_Tables;
    std::vector<std::string> m_Log;
    uint32_t m_NextId = 1;
};

// Pairs a punch-through request with the connected peer of its GUID: the
// asking side gets 74 (asked) with the target's address, the target 74 (not
// asked) with the asker's; a GUID not connected gets 69. Results may also be
// sent on demand.
class FakeFacilitator
{
public:
    FakeFacilitator();
    ~FakeFacilitator();
    FakeFacilitator(const FakeFacilitator&) = delete;
    FakeFacilitator& operator=(const FakeFacilitator&) = delete;

    void Update();
    orvexrak::SystemAddress Address() const;
    orvexrak::RakPeerInterface& Peer() { return *m_Peer; }
    int Requests() const { return m_Requests; }
    void Send(orvexrak::SystemAddress to, const std::vector<uint8_t>& bytes);

private:
    orvexrak::RakPeerInterface* m_Peer;
    int m_Requests = 0;
};

// A proxy that answers a server's 136 with its version 1 and a scripted
// relay port, and keeps every client's 132. It relays: a client's 132 for
// the server it names reaches that server as 135 with the client's address
// and a 131; a client's 133 reaches it as 135 with the rest of the message,
// and its leaving as 135 with 19; a server's 134 goes on to the address it
// names without the wrapping.
class FakeProxy
{
public:
    FakeProxy();
    ~FakeProxy();
    FakeProxy(const FakeProxy&) = delete;
    FakeProxy& operator=(const FakeProxy&) = delete;

    void Update();
    orvexrak::SystemAddress Address() const;
    std::string GuidText() const;
    void SetRelayPort(uint16_t port) { m_RelayPort = port; }
    void SetPassword(const std::string& password);
    const std::vector<std::vector<uint8_t>>& ClientInits() const { return m_ClientInits; }
    // Messages relayed to servers (135) and to clients (from 134).
    int RelayedToServers() const { return m_ToServers; }
    int RelayedToClients() const { return m_ToClients; }

private:
    void ToServer(const orvexrak::SystemAddress& client, const uint8_t* inner, uint32_t size);

    orvexrak::RakPeerInterface* m_Peer;
    uint16_t m_RelayPort = 0;
    std::vector<std::vector<uint8_t>> m_ClientInits;
    std::vector<orvexrak::SystemAddress> m_Servers;
    // Each relayed client with the server it reaches.
    std::map<uint64_t, orvexrak::SystemAddress> m_Clients;
    int m_ToServers = 0;
    int m_ToClients = 0;
};

class FakeConnectionTester
{
public:
    FakeConnectionTester();
    ~FakeConnectionTester();
    FakeConnectionTester(const FakeConnectionTester&) = delete;
    FakeConnectionTester& operator=(const FakeConnectionTester&) = delete;

    void Update();
    orvexrak::SystemAddress Address() const;
    // The type byte the NAT type reply carries.
    void SetNatType(uint8_t type) { m_NatType = type; }
    // Whether the public address test connects back to the server's port
    // (from the tester's own address), else it answers 254.
    void SetServerReachable(bool reachable) { m_Reachable = reachable; }
    // A silent tester counts the requests and answers none.
    void SetSilent(bool silent) { m_Silent = silent; }
    int NatRequests() const { return m_NatRequests; }
    int PublicRequests() const { return m_PublicRequests; }

private:
    orvexrak::RakPeerInterface* m_Peer;
    uint8_t m_NatType = 0;
    bool m_Reachable = false;
    bool m_Silent = false;
    int m_NatRequests = 0;
    int m_PublicRequests = 0;
};
} // namespace fakes
