#include "tests/Runtime/Networking/Legacy/Fakes/FakeServices.h"

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/MessageIdentifiers.h"

using orvexrak::BitStream;
using orvexrak::DatabaseCell;
using orvexrak::DatabaseNamedCell;
using orvexrak::DatabaseRow;
using orvexrak::Packet;
using orvexrak::SystemAddress;

namespace fakes
{
namespace
{
// Headers of a query reply, in the order MakeRow lays out its cells: four leading ones, eight from
// the registration, then the GUID. Moving a name here means moving its type below and the cell in
// MakeRow as well.
const char* const kHostColumns[] = {
    "Row ID",       "System address",     "System port", "Last ping time", "NAT",     "Game name", "Connected players",
    "Player limit", "Password protected", "IP address",  "Port",           "Comment", "GUID"};
const orvexrak::DatabaseCellType kHostTypes[] = {
    orvexrak::DATABASE_NUMERIC, orvexrak::DATABASE_STRING, orvexrak::DATABASE_NUMERIC, orvexrak::DATABASE_NUMERIC,
    orvexrak::DATABASE_NUMERIC, orvexrak::DATABASE_STRING, orvexrak::DATABASE_NUMERIC, orvexrak::DATABASE_NUMERIC,
    orvexrak::DATABASE_NUMERIC, orvexrak::DATABASE_BINARY, orvexrak::DATABASE_NUMERIC, orvexrak::DATABASE_STRING,
    orvexrak::DATABASE_STRING};
const unsigned kHostColumnCount = sizeof(kHostColumns) / sizeof(kHostColumns[0]);

// The caller owns the returned peer and hands it to DestroyRakPeerInterface. With port 0 the
// system picks a free port, so the real number has to be read back from the peer afterwards.
orvexrak::RakPeerInterface* StartPeer(uint16_t port)
{
    orvexrak::RakPeerInterface* peer = orvexrak::RakNetworkFactory::GetRakPeerInterface();
    orvexrak::SocketDescriptor socket(port, "127.0.0.1");
    peer->Startup(32, 1, &socket, 1);
    // RakNet accepts no incoming connections until this limit is raised, so without it clients
    // could not connect.
    peer->SetMaximumIncomingConnections(32);
    return peer;
}

// Returns the text of the first cell with this column name, or an empty string when there is none,
// so a registration without a comment still gets its log line.
std::string Text(const std::vector<DatabaseNamedCell>& cells, const char* column)
{
    for (const DatabaseNamedCell& cell : cells)
        if (cell.column == column)
            return cell.cell.bytes;
    return std::string();
}
} // namespace

FakeMasterServer::FakeMasterServer(uint16_t port) : m_Peer(StartPeer(port)) {}

FakeMasterServer::~FakeMasterServer()
{
    orvexrak::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
}

uint16_t FakeMasterServer::Port() const
{
    // Reads the port actually bound, which also holds when the constructor was given 0.
    return m_Peer->GetInternalID().port;
}

SystemAddress FakeMasterServer::Address() const
{
    return SystemAddress("127.0.0.1", Port());
}

// Matches by prefix only: "update 1" also counts a line "update 12", and "update" does not count
// "bad update". An empty prefix counts the whole log.
size_t FakeMasterServer::Count(const std::string& prefix) const
{
    size_t count = 0;
    for (const std::string& line : m_Log)
        count += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return count;
}

size_t FakeMasterServer::RowCount(const std::string& table) const
{
    // Uses find because operator[] would create the table, and HandleQuery answers differently for
    // a table that exists.
    auto found = m_Tables.find(table);
    return found == m_Tables.end() ? 0 : found->second.size();
}

void FakeMasterServer::Update()
{
    while (Packet* packet = m_Peer->Receive())
    {
        // An empty packet is treated as id 0 and falls through to the default, so data[0] is not
        // read.
        switch (packet->length > 0 ? packet->data[0] : 0)
        {
        case orvexrak::ID_DATABASE_UPDATE_ROW:
            HandleUpdate(*packet);
            break;
        case orvexrak::ID_DATABASE_QUERY_REQUEST:
            HandleQuery(*packet);
            break;
        case orvexrak::ID_DATABASE_REMOVE_ROW:
            HandleRemove(*packet);
            break;
        default:
            break;
        }
        // The handlers return early in several places and leave freeing to this line, so they must
        // not free the packet or keep pointers into it.
        m_Peer->DeallocatePacket(packet);
    }
}

// Serves both registration and update. A message with a row id matches on that id, one without
// matches the sender's existing row, and either replaces all the cells of the row. When nothing
// matches, a new row is added under a fresh id, even if the message named another one. Only a new
// row is answered.
void FakeMasterServer::HandleUpdate(Packet& packet)
{
    // The stream reads the packet's own memory without copying it, so it must not outlive the
    // packet. The next line skips the id byte, as the reader starts at the body.
    BitStream in(packet.data, packet.length, false);
    in.IgnoreBits(8);
    orvexrak::DatabaseRowUpdate update;
    if (!orvexrak::ReadDatabaseRowUpdate(in, update))
    {
        m_Log.push_back("bad update");
        return;
    }
    std::vector<Row>& rows = m_Tables[update.table];
    for (Row& row : rows)
    {
        if ((update.hasRowId && row.id == update.rowId) || (!update.hasRowId && row.owner == packet.systemAddress))
        {
            row.cells = update.cells;
            m_Log.push_back("update " + std::to_string(row.id));
            return;
        }
    }
    Row row;
    // Ids start at 1, are shared by all tables and are not reused after a removal.
    row.id = m_NextId++;
    row.owner = packet.systemAddress;
    row.cells = update.cells;
    rows.push_back(row);
    m_Log.push_back("register " + update.table + " " + Text(update.cells, "Game name") + " " +
                    Text(update.cells, "Comment"));
    // Tells the sender its row id as 200 followed by the 32-bit id, which it can name in later
    // updates and removals.
    BitStream out;
    out.Write(uint8_t(200));
    out.Write(row.id);
    m_Peer->Send(&out, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE_ORDERED, 0, packet.systemAddress, false);
}

// Removes at most one row, the first that has the given id or belongs to the sender. The emptied
// table stays in the map, so a later query gets a reply with no rows and not the unknown-table
// answer.
void FakeMasterServer::HandleRemove(Packet& packet)
{
    BitStream in(packet.data, packet.length, false);
    in.IgnoreBits(8);
    orvexrak::DatabaseRowRemoval removal;
    if (!orvexrak::ReadDatabaseRowRemoval(in, removal))
        return;
    std::vector<Row>& rows = m_Tables[removal.table];
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (rows[i].id == removal.rowId || rows[i].owner == packet.systemAddress)
        {
            // The log line is built before the erase, since the id is read from the row that is
            // about to go.
            m_Log.push_back("remove " + std::to_string(rows[i].id));
            rows.erase(rows.begin() + long(i));
            return;
        }
    }
}

// Cells are placed by position and their column names are dropped, so the caller must pass them in
// the order of kHostColumns. With eight cells the row has 4 + 8 + 1 = 13, which puts the game name
// at index 5 and the port at index 10.
DatabaseRow FakeMasterServer::MakeRow(uint32_t id, const std::vector<DatabaseNamedCell>& cells, const std::string& guid)
{
    DatabaseRow row;
    row.rowId = id;
    row.cells.push_back(DatabaseCell::Numeric(id));
    row.cells.push_back(DatabaseCell::Text("127.0.0.1"));
    row.cells.push_back(DatabaseCell::Numeric(0));
    row.cells.push_back(DatabaseCell::Numeric(0));
    for (const DatabaseNamedCell& cell : cells)
        row.cells.push_back(cell.cell);
    row.cells.push_back(DatabaseCell::Text(guid));
    return row;
}

void FakeMasterServer::WriteReply(BitStream& out, const std::vector<DatabaseRow>& rows)
{
    orvexrak::DatabaseTable table;
    for (unsigned i = 0; i < kHostColumnCount; ++i)
        table.columns.push_back({kHostColumns[i], kHostTypes[i]});
    table.rows = rows;
    orvexrak::WriteDatabaseTable(out, table);
}

void FakeMasterServer::HandleQuery(Packet& packet)
{
    BitStream in(packet.data, packet.length, false);
    in.IgnoreBits(8);
    orvexrak::DatabaseQuery query;
    if (!orvexrak::ReadDatabaseQuery(in, query))
        return;
    m_Log.push_back("query " + query.table);
    auto found = m_Tables.find(query.table);
    if (found == m_Tables.end())
    {
        const char unknown = char(orvexrak::ID_DATABASE_UNKNOWN_TABLE);
        m_Peer->Send(&unknown, 1, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE_ORDERED, 0, packet.systemAddress, false);
        return;
    }
    std::vector<DatabaseRow> rows;
    // The GUID text is derived from the row id: row 1 gives "1000003" and row 2 "2000006". The
    // product may wrap at 32 bits, but the odd factor keeps the texts of different ids distinct.
    for (const Row& row : found->second)
        rows.push_back(MakeRow(row.id, row.cells, std::to_string(row.id * 1000003u)));
    BitStream out;
    WriteReply(out, rows);
    m_Peer->Send(&out, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE_ORDERED, 0, packet.systemAddress, false);
}

// The receiver must already be connected to this peer. The master's address goes first and the
// facilitator's second, and nothing in the message labels them.
void FakeMasterServer::SendRedirect(SystemAddress to, SystemAddress master, SystemAddress facilitator)
{
    BitStream out;
    out.Write(uint8_t(201));
    out.Write(master);
    out.Write(facilitator);
    m_Peer->Send(&out, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE_ORDERED, 0, to, false);
}

void FakeMasterServer::SendText(SystemAddress to, const std::string& text)
{
    BitStream out;
    out.Write(uint8_t(202));
    // The length goes before the characters: "hi" is sent as 202, 0, 0, 0, 2, 'h', 'i'. Five whole
    // bytes precede the text, so the aligned write adds no padding.
    out.Write(uint32_t(text.size()));
    out.WriteAlignedBytes(reinterpret_cast<const unsigned char*>(text.data()), unsigned(text.size()));
    m_Peer->Send(&out, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE_ORDERED, 0, to, false);
}

FakeFacilitator::FakeFacilitator() : m_Peer(StartPeer(0)) {}

FakeFacilitator::~FakeFacilitator()
{
    orvexrak::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
}

SystemAddress FakeFacilitator::Address() const
{
    return SystemAddress("127.0.0.1", m_Peer->GetInternalID().port);
}

void FakeFacilitator::Send(SystemAddress to, const std::vector<uint8_t>& bytes)
{
    m_Peer->Send(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), orvexrak::HIGH_PRIORITY,
                 orvexrak::RELIABLE_ORDERED, 0, to, false);
}

void FakeFacilitator::Update()
{
    while (Packet* packet = m_Peer->Receive())
    {
        // Nine bytes are the id and a 64-bit GUID. Shorter requests are neither counted nor
        // answered.
        if (packet->length >= 9 && packet->data[0] == orvexrak::ID_NAT_PUNCHTHROUGH_REQUEST)
        {
            ++m_Requests;
            BitStream in(packet->data, packet->length, false);
            in.IgnoreBits(8);
            uint64_t guid = 0;
            in.Read(guid);
            // The lookup knows only peers connected to this facilitator, so the target has to
            // connect before anyone asks for it.
            const SystemAddress target = m_Peer->GetSystemAddressFromGuid(orvexrak::RakNetGUID(guid));
            if (target == orvexrak::UNASSIGNED_SYSTEM_ADDRESS)
            {
                BitStream out;
                out.Write(uint8_t(orvexrak::ID_NAT_TARGET_NOT_CONNECTED));
                out.Write(guid);
                m_Peer->Send(&out, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE_ORDERED, 0, packet->systemAddress,
                             false);
            }
            else
            {
                // Side 0 is the asker, which gets flag 1 and the target's address. Side 1 is the
                // target, which gets flag 0 and the asker's address.
                for (int side = 0; side < 2; ++side)
                {
                    BitStream out;
                    out.Write(uint8_t(orvexrak::ID_NAT_PUNCHTHROUGH_SUCCEEDED));
                    out.Write(uint8_t(side == 0 ? 1 : 0));
                    out.Write(side == 0 ? target : packet->systemAddress);
                    m_Peer->Send(&out, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE_ORDERED, 0,
                                 side == 0 ? packet->systemAddress : target, false);
                }
            }
        }
        m_Peer->DeallocatePacket(packet);
    }
}

FakeProxy::FakeProxy() : m_Peer(StartPeer(0)) {}

FakeProxy::~FakeProxy()
{
    orvexrak::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
}

SystemAddress FakeProxy::Address() const
{
    return SystemAddress("127.0.0.1", m_Peer->GetInternalID().port);
}

void FakeProxy::SetPassword(const std::string& password)
{
    m_Peer->SetIncomingPassword(password.data(), int(password.size()));
}

std::string FakeProxy::GuidText() const
{
    char text[32];
    // Passing the unassigned address asks the peer for its own GUID.
    m_Peer->GetGuidFromSystemAddress(orvexrak::UNASSIGNED_SYSTEM_ADDRESS).ToString(text);
    return text;
}

namespace
{
// Packs the 32-bit address above the 16-bit port into one map key, so clients on the same host
// stay apart by port. An address value of 0x7F000001 with port 0x61A8 gives 0x7F00000161A8.
uint64_t AddressKey(const SystemAddress& address)
{
    return (uint64_t(address.binaryAddress) << 16) | address.port;
}
} // namespace

void FakeProxy::ToServer(const SystemAddress& client, const uint8_t* inner, uint32_t size)
{
    // A sender that has not been paired with a server by a 132 is dropped here and not counted, so
    // Update can call this for any sender.
    auto found = m_Clients.find(AddressKey(client));
    if (found == m_Clients.end())
        return;
    BitStream out;
    out.Write(uint8_t(135));
    out.Write(client);
    out.Write(reinterpret_cast<const char*>(inner), size);
    m_Peer->Send(&out, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE_ORDERED, 0, found->second, false);
    ++m_ToServers;
}

void FakeProxy::Update()
{
    while (Packet* packet = m_Peer->Receive())
    {
        const SystemAddress from = packet->systemAddress;
        const uint8_t id = packet->length > 0 ? packet->data[0] : 0;
        if (id == 136)
        {
            m_Servers.push_back(from);
            BitStream out;
            out.Write(uint8_t(136));
            out.Write(uint32_t(1));
            out.Write(m_RelayPort);
            m_Peer->Send(&out, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE_ORDERED, 0, from, false);
        }
        else if (id == 132)
        {
            // The bytes are copied because the packet is freed at the end of this pass.
            m_ClientInits.push_back(std::vector<uint8_t>(packet->data, packet->data + packet->length));
            BitStream in(packet->data, packet->length, false);
            // Skips the id byte and a 32-bit field to reach the server address. The client is
            // paired only if that address has already announced itself with 136, so the server
            // must come first.
            in.IgnoreBits(8 + 32);
            SystemAddress server;
            if (in.Read(server))
                for (const SystemAddress& known : m_Servers)
                    if (known == server)
                    {
                        m_Clients[AddressKey(from)] = server;
                        const uint8_t init[5] = {131, 0, 0, 0, 1};
                        ToServer(from, init, sizeof(init));
                    }
        }
        else if (id == 133 && packet->length > 1)
            ToServer(from, packet->data + 1, packet->length - 1);
        else if (id == orvexrak::ID_DISCONNECTION_NOTIFICATION || id == orvexrak::ID_CONNECTION_LOST)
        {
            const uint8_t left = orvexrak::ID_DISCONNECTION_NOTIFICATION;
            // The notice goes out before the erase, because ToServer finds the server through the
            // entry being removed.
            ToServer(from, &left, 1);
            m_Clients.erase(AddressKey(from));
        }
        else if (id == 134 && packet->length > 7)
        {
            BitStream in(packet->data, packet->length, false);
            in.IgnoreBits(8);
            SystemAddress to;
            in.Read(to);
            // The payload starts at byte 7, after the id and a six-byte address, so a 10-byte
            // message passes on its last 3 bytes. At least one payload byte is required.
            m_Peer->Send(reinterpret_cast<const char*>(packet->data + 7), int(packet->length - 7),
                         orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE_ORDERED, 0, to, false);
            ++m_ToClients;
        }
        m_Peer->DeallocatePacket(packet);
    }
}

FakeConnectionTester::FakeConnectionTester() : m_Peer(StartPeer(0)) {}

FakeConnectionTester::~FakeConnectionTester()
{
    orvexrak::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
}

SystemAddress FakeConnectionTester::Address() const
{
    return SystemAddress("127.0.0.1", m_Peer->GetInternalID().port);
}

void FakeConnectionTester::Update()
{
    while (Packet* packet = m_Peer->Receive())
    {
        const uint8_t id = packet->length > 0 ? packet->data[0] : 0;
        if (id == orvexrak::ID_NAT_TYPE_DETECTION_REQUEST)
        {
            ++m_NatRequests;
            if (m_Silent)
            {
                // The continue skips the common release at the end of the loop, so the packet is
                // freed here. The request has already been counted.
                m_Peer->DeallocatePacket(packet);
                continue;
            }
            const char reply[2] = {char(orvexrak::ID_NAT_TYPE_DETECTION_RESULT), char(m_NatType)};
            m_Peer->Send(reply, 2, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE, 0, packet->systemAddress, false);
        }
        else if (id == 253)
        {
            ++m_PublicRequests;
            if (m_Silent)
            {
                m_Peer->DeallocatePacket(packet);
                continue;
            }
            BitStream in(packet->data, packet->length, false);
            in.IgnoreBits(8);
            uint32_t port = 0;
            // Success sends no message of its own: the connection back to the given port is the
            // answer. Being scripted as unreachable or failing to read the port leads to the 254
            // reply.
            if (m_Reachable && in.Read(port))
                m_Peer->Connect("127.0.0.1", uint16_t(port), nullptr, 0, 0, 12, 500);
            else
            {
                const char failed = char(254);
                m_Peer->Send(&failed, 1, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE, 0, packet->systemAddress, false);
            }
        }
        m_Peer->DeallocatePacket(packet);
    }
}
} // namespace fakes
