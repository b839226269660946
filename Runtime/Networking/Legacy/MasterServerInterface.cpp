/*
 * Lists this game's running server with a master server and fetches the hosts of a game type from
 * it. Both jobs are asynchronous: when the connection is absent, the call starts connecting, sets
 * a pending flag and returns, and ProcessPacket repeats the call once the connection is accepted.
 * NetworkUpdate runs the timed row updates, shuts down an idle query peer and drains that peer's
 * packets. Packets from the network manager's peer reach the same ProcessPacket through a handler
 * set in the constructor. The last row built stays in m_Cells, so an update can tell whether
 * anything changed.
 */
#include "Runtime/Networking/Legacy/MasterServerInterface.h"

#include <cstring>
#include <ctime>
#include <string>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/LightweightDatabaseClient.h"
#include "Kits/RakNet/include/MessageIdentifiers.h"
#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/NetworkAddresses.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"

using orvexrak::BitStream;
using orvexrak::DatabaseCell;
using orvexrak::Packet;
using orvexrak::SystemAddress;

namespace
{
// Null selects the system clock.
int64_t (*gClock)() = nullptr;

// The master server's message identifiers.
enum : uint8_t
{
    kMasterRowIdentifier = 200,
    kMasterRedirect = 201,
    kMasterMessage = 202,
};

// No master server host is compiled in.
const char kDefaultMasterServerHost[] = "";
// The zero bytes belong to the value, so it is copied with its size and not as a C string.
const char kVersionBlock[3] = {2, 0, 0};
// The order must match the cell indexes that RebuildRow fills: the name at i is paired with
// cells[i].
const char* const kCellNames[MasterServerInterface::kRowCellCount] = {
    "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};

bool SameCell(const DatabaseCell& a, const DatabaseCell& b)
{
    return a.isEmpty == b.isEmpty && a.type == b.type && a.number == b.number && a.bytes == b.bytes;
}

// A row that is too short and a cell that is empty both give null, so callers need just one test.
const DatabaseCell* CellAt(const orvexrak::DatabaseRow& row, uint32_t index)
{
    return index < row.cells.size() && !row.cells[index].isEmpty ? &row.cells[index] : nullptr;
}

bool IsType(const DatabaseCell* cell, orvexrak::DatabaseCellType type)
{
    return cell != nullptr && cell->type == type;
}

// The range test comes before the cast because converting a double that int32_t cannot hold is
// undefined. NaN fails both comparisons and gives 0 too, as does a missing or non-numeric cell. A
// fraction is cut off: 3.9 gives 3.
int32_t NumberAt(const orvexrak::DatabaseRow& row, uint32_t index)
{
    const DatabaseCell* cell = CellAt(row, index);
    if (!IsType(cell, orvexrak::DATABASE_NUMERIC) || !(cell->number > -2147483648.0 && cell->number < 2147483648.0))
        return 0;
    return int32_t(cell->number);
}

bool ReadAddress(BitStream& in, SystemAddress& address)
{
    return in.Read(address);
}
} // namespace

int64_t LegacyNetworkSeconds()
{
    return gClock != nullptr ? gClock() : int64_t(std::time(nullptr));
}

void SetLegacyNetworkClock(int64_t (*clock)())
{
    gClock = clock;
}

bool ReadHostRow(const orvexrak::DatabaseRow& row, const CoreString& gameType, HostData& host)
{
    const DatabaseCell* name = CellAt(row, kHostCellGameName);
    const DatabaseCell* ip = CellAt(row, kHostCellIP);
    const DatabaseCell* guid = CellAt(row, kHostCellGUID);
    // Name, address, a non-zero port and GUID are required. The lookups above may run before this
    // size check because CellAt tests the index itself. The comment is optional, and the other
    // numbers fall back to 0.
    if (row.cells.size() < kHostCellCount || !IsType(name, orvexrak::DATABASE_STRING) ||
        !IsType(ip, orvexrak::DATABASE_BINARY) || ip->bytes.empty() || NumberAt(row, kHostCellPort) == 0 ||
        !IsType(guid, orvexrak::DATABASE_STRING))
    {
        NetworkLog(kLogModeError, "Received malformed data in the host list from the master server\n");
        return false;
    }
    // Starts from defaults so that a reused host keeps nothing of an earlier row, above all no old
    // entries in its IP list.
    host = HostData();
    host.useNat = NumberAt(row, kHostCellUseNat);
    host.gameType = gameType;
    host.gameName.assign(name->bytes.data(), name->bytes.size());
    host.connectedPlayers = NumberAt(row, kHostCellConnectedPlayers);
    host.playerLimit = NumberAt(row, kHostCellPlayerLimit);
    host.passwordProtected = NumberAt(row, kHostCellPasswordProtected) != 0;
    const size_t ipSize = ip->bytes.size();
    // A wrong size costs only the addresses: the error is logged, the IP list stays empty and the
    // host is still returned.
    if (ipSize % kLocalAddressTextSize != 0)
        NetworkLog(kLogModeError, "Malformed data inside IP information packet. Size was %f", double(ipSize));
    else
    {
        // The cell is a run of fixed-size text slots, and the first empty slot ends the list: with
        // three slots and the second one empty, one address is taken. The length is capped at one
        // less than the slot size, so a text without a terminator cannot run into the next slot.
        for (size_t offset = 0; offset < ipSize; offset += kLocalAddressTextSize)
        {
            const char* text = ip->bytes.data() + offset;
            const size_t length = strnlen(text, kLocalAddressTextSize - 1);
            if (length == 0)
                break;
            host.IP.push_back(CoreString(text, CoreString::size_type(length), kMemNetwork));
        }
    }
    host.port = NumberAt(row, kHostCellPort);
    const DatabaseCell* comment = CellAt(row, kHostCellComment);
    if (IsType(comment, orvexrak::DATABASE_STRING))
        host.comment.assign(comment->bytes.data(), comment->bytes.size());
    host.guid.assign(guid->bytes.data(), guid->bytes.size());
    return true;
}

ORVEX_IMPLEMENT_CLASS(MasterServerInterface, 155)

MasterServerInterface::MasterServerInterface(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_GameType(kMemNetwork), m_GameName(kMemNetwork), m_Comment(kMemNetwork),
      m_HostList(kMemNetwork), m_Address(orvexrak::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress, kDefaultPort)
{
    m_Peer = orvexrak::RakNetworkFactory::GetRakPeerInterface();
    m_QueryClient = new orvexrak::LightweightDatabaseClient();
    m_RegisterClient = new orvexrak::LightweightDatabaseClient();
    // The column names are written once here. Later code changes only the cell values, which lets
    // SendRow copy the whole array as it stands.
    m_Cells = new orvexrak::DatabaseNamedCell[kRowCellCount];
    for (uint32_t i = 0; i < kRowCellCount; ++i)
        m_Cells[i].column = kCellNames[i];
    // The handler captures nothing and looks the interface up for each packet, so it does not hold
    // a pointer to this object.
    NetworkManager::SetMasterServerPacketHandler(
        [](Packet& packet)
        {
            if (MasterServerInterface* master = GetMasterServerInterface())
                master->ProcessPacket(packet);
        });
}

MasterServerInterface::~MasterServerInterface()
{
    // The peers let go of the plug-ins before these go.
    if (orvexrak::RakPeerInterface* peer = m_RegisterClient->GetPeer())
        peer->DetachPlugin(m_RegisterClient);
    orvexrak::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
    delete m_QueryClient;
    delete m_RegisterClient;
    delete[] m_Cells;
}

void MasterServerInterface::CleanupBeforeDestroy()
{
    m_Peer->Shutdown(0);
    Super::CleanupBeforeDestroy();
}

// Without a network manager the level is 0.
int32_t MasterServerInterface::DebugLevel() const
{
    NetworkManager* network = GetNetworkManager();
    return network != nullptr ? network->GetDebugLevel() : 0;
}

void MasterServerInterface::SetAddress(const char* dottedText)
{
    // Starts from an unassigned address but keeps the current port, so address and port can be set
    // in either order.
    SystemAddress address(orvexrak::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress, m_Address.port);
    // A dotted text fills m_Address and empties m_HostName. Other text is kept in m_HostName and
    // leaves the address unassigned, which makes ResolveAddress look it up later. Null or an empty
    // text leaves neither set.
    const bool dotted = dottedText != nullptr && address.SetBinaryAddress(dottedText) && IsAssigned(address);
    if (!dotted)
        address.binaryAddress = orvexrak::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress;
    m_HostName = CoreString(dotted || dottedText == nullptr ? "" : dottedText, kMemNetwork);
    m_Address = address;
    if (NetworkManager* network = GetNetworkManager())
        network->SetMasterServerAddress(m_Address);
}

CoreString MasterServerInterface::GetAddress() const
{
    return IsAssigned(m_Address) ? CoreString(m_Address.ToString(false)) : CoreString();
}

void MasterServerInterface::SetPort(uint16_t port)
{
    m_Address.port = port;
    if (NetworkManager* network = GetNetworkManager())
        network->SetMasterServerAddress(m_Address);
}

bool MasterServerInterface::ResolveAddress()
{
    if (!IsAssigned(m_Address))
    {
        // A given host name, else the default one (none here); once found
        // the address is never looked up again.
        const char* host = !m_HostName.empty() ? m_HostName.c_str() : kDefaultMasterServerHost;
        if (!ResolveHostAddress(host, m_Address))
        {
            NetworkLog(kLogModeError, "Cannot resolve master server address, you must be connected to the internet "
                                      "before using it or set the address to something accessible to you.");
            return false;
        }
        m_HostName.clear();
    }
    // Passed on even when the address was already known, since the network manager may not have
    // existed when it was set.
    if (NetworkManager* network = GetNetworkManager())
        network->SetMasterServerAddress(m_Address);
    return true;
}

// The answer comes later: ReadHostList fills m_HostList, then scripts get kHostListReceived.
void MasterServerInterface::RequestHostList(const CoreString& gameType)
{
    // Noted before the early returns, so that even a call dropped because a query is pending
    // restarts the 20 second idle time after which NetworkUpdate shuts the peer down.
    m_LastQuery = LegacyNetworkSeconds();
    if (m_PendingQuery)
        return;
    if (gameType.empty())
    {
        NetworkLog(kLogModeError, "Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    // Stored because the repeat after connecting reads it, and because ReadHostList gives it to
    // each host of the reply.
    m_GameType = gameType;
    if (!ResolveAddress())
        return;
    // A connected peer can ask at once. Otherwise the query waits in m_PendingQuery until
    // ID_CONNECTION_REQUEST_ACCEPTED calls this method again.
    if (m_Peer->IsActive() && m_Peer->IsConnected(m_Address))
    {
        orvexrak::DatabaseQuery query;
        query.version.assign(kVersionBlock, sizeof(kVersionBlock));
        query.table = m_GameType.c_str();
        m_QueryClient->QueryTable(query, m_Address, false);
        return;
    }
    ConnectOwnPeer();
    m_PendingQuery = true;
}

void MasterServerInterface::ConnectOwnPeer()
{
    if (!ResolveAddress())
        return;
    // Port 0 lets the system choose a free local port; the peer is started for a single
    // connection, the one to the master server.
    orvexrak::SocketDescriptor socket(0, "");
    if (!m_Peer->Startup(1, 30, &socket, 1))
        NetworkManager::SendScriptMessageToAll(kOnFailedToConnectToMasterServer, -2);
    m_Peer->AttachPlugin(m_QueryClient);
    const char* host = m_Address.ToString(false);
    // Success means only that connecting has begun. The peer makes up to 12 attempts 500 ms apart,
    // about 6 seconds, and the outcome arrives as a packet in ProcessPacket.
    if (!m_Peer->Connect(host, m_Address.port, nullptr, 0, 0, 12, 500))
    {
        // A full peer is only logged; the other failure is also sent to the scripts.
        if (m_Peer->NumberOfConnections() >= m_Peer->GetMaximumNumberOfPeers())
            NetworkLog(kLogModeError, "Internal error while connecting to master server. Too many connected peers.");
        else
        {
            NetworkLog(kLogModeError, "Internal error while attempting to connect to master server.");
            NetworkManager::SendScriptMessageToAll(kOnFailedToConnectToMasterServer, -3);
        }
    }
}

bool MasterServerInterface::EnsureServerConnection(NetworkManager& network)
{
    if (!ResolveAddress())
        return false;
    orvexrak::RakPeerInterface* peer = network.GetPeer();
    // Attached before the connection test, so that the plug-in is in place both for a row sent
    // right away and for one sent after the connection is accepted.
    peer->AttachPlugin(m_RegisterClient);
    if (peer->IsActive() && peer->IsConnected(m_Address))
        return true;
    // A local buffer, because the text is needed again for the log line below.
    char host[24];
    m_Address.ToString(false, host);
    if (!peer->Connect(host, m_Address.port, nullptr, 0, 0, 12, 500))
    {
        NetworkLog(kLogModeError, "Internal error while attempting to connect to master server\n");
        NetworkManager::SendScriptMessageToAll(kOnFailedToConnectToMasterServer, -5);
    }
    LegacyNetworkLog(DebugLevel(), kLegacyLogInfo, "Attempting to connect to master server at %s:%d", host,
                     int(m_Address.port));
    // While this is set, RegisterHost and the timed update hold back. An accepted connection
    // clears it and calls RegisterHost with the stored names.
    m_PendingRegister = true;
    return false;
}

bool MasterServerInterface::RebuildRow(NetworkManager& network)
{
    DatabaseCell cells[kRowCellCount];
    // A server that is not dedicated counts its own player in both numbers: 3 connected players
    // with a limit of 7 are listed as 4 of 8, on a dedicated server as 3 of 7.
    const int32_t own = m_DedicatedServer ? 0 : 1;
    cells[0] = DatabaseCell::Numeric(network.GetUseNat() ? 1 : 0);
    cells[1] = DatabaseCell::Text(m_GameName.c_str());
    cells[2] = DatabaseCell::Numeric(double(network.GetPlayers().size()) + own);
    cells[3] = DatabaseCell::Numeric(double(network.GetMaxConnections()) + own);
    cells[4] = DatabaseCell::Numeric(network.HasIncomingPassword() ? 1 : 0);
    // The local addresses, then the loopback address (a host on this
    // machine is reached through it), at most kMaxLocalAddresses.
    LocalAddressText addresses[kMaxLocalAddresses + 1] = {};
    int count = GetLocalAddressList(addresses);
    if (count <= 0)
    {
        NetworkLog(kLogModeError, "Could not retrieve internal IP address. Host registration failed.");
        count = 0;
    }
    // A list that is already full leaves the loopback address out. The array starts zeroed, so the
    // rest of the slot after the text is zero bytes.
    if (count < kMaxLocalAddresses)
        std::memcpy(addresses[count++], "127.0.0.1", sizeof("127.0.0.1"));
    // Whole slots are sent, so the size is a multiple of kLocalAddressTextSize, which ReadHostRow
    // checks on the receiving side.
    cells[5] = DatabaseCell::Raw(addresses, uint32_t(count) * kLocalAddressTextSize);
    cells[6] = DatabaseCell::Numeric(network.GetInternalPort());
    cells[7] = DatabaseCell::Text(m_Comment.c_str());
    // Compared with the last row built. Cells that were reset by UnregisterHost, a redirect or a
    // lost connection differ from filled ones, so the next row after that counts as changed.
    bool changed = false;
    for (uint32_t i = 0; i < kRowCellCount; ++i)
        changed = changed || !SameCell(cells[i], m_Cells[i].cell);
    if (changed)
        for (uint32_t i = 0; i < kRowCellCount; ++i)
            m_Cells[i].cell = cells[i];
    return changed;
}

void MasterServerInterface::SendRow(NetworkManager& network, bool withRowId)
{
    orvexrak::DatabaseRowUpdate update;
    update.version.assign(kVersionBlock, sizeof(kVersionBlock));
    update.table = m_GameType.c_str();
    update.updateMode = 1;
    // With an identifier the update names an existing row. m_RowID is -1 until the master server
    // has sent one, so a caller passes true only when it is known.
    update.hasRowId = withRowId;
    update.rowId = withRowId ? uint32_t(m_RowID) : 0;
    update.cells.assign(m_Cells, m_Cells + kRowCellCount);
    // Restarts both the 2 second limit in RegisterHost and the update interval in NetworkUpdate.
    m_LastSend = LegacyNetworkSeconds();
    m_RegisterClient->UpdateRow(update, m_Address, false);
    (void)network;
}

void MasterServerInterface::RegisterHost(const CoreString& gameType, const CoreString& gameName,
                                         const CoreString& comment)
{
    // Calls that come too soon are dropped without an event. After a send at second 100, a call at
    // 101 does nothing and one at 102 goes on.
    if (m_PendingRegister || LegacyNetworkSeconds() - m_LastSend < 2)
        return;
    NetworkManager* network = GetNetworkManager();
    if (gameType.empty())
    {
        NetworkLog(kLogModeError, "Empty game type given during host registration, aborting");
        NetworkManager::SendScriptMessageToAll(kOnMasterServerEvent, kRegistrationFailedGameType);
        return;
    }
    if (gameName.empty())
    {
        NetworkLog(kLogModeError, "Empty game name given during host registration, aborting");
        NetworkManager::SendScriptMessageToAll(kOnMasterServerEvent, kRegistrationFailedGameName);
        return;
    }
    // An internal port of 0 is taken to mean that no server is running.
    if (network == nullptr || network->GetInternalPort() == 0)
    {
        NetworkLog(kLogModeError, "It's not possible to register a host until it is running.");
        NetworkManager::SendScriptMessageToAll(kOnMasterServerEvent, kRegistrationFailedNoServer);
        return;
    }
    // Stored before the connection is tested, since the repeat after an accepted connection
    // registers from these members.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    if (!EnsureServerConnection(*network))
        return;
    // The result is not needed: a registration sends the row even when no cell changed.
    RebuildRow(*network);
    SendRow(*network, false);
    if (IsLegacyNetworkLogShown(DebugLevel(), kLegacyLogFull))
    {
        NetworkLog(kLogModeLog,
                   "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, "
                   "%s, \"%s\"",
                   network->GetUseNat() ? "" : "non-", m_GameName.c_str(), int(m_Cells[2].cell.number),
                   int(m_Cells[3].cell.number),
                   m_Cells[4].cell.number != 0 ? "password protected" : "not password protected", m_Comment.c_str());
    }
    // This says that the row was sent, which turns the timed updates on. Success is reported to
    // scripts only when the row identifier arrives.
    m_Registered = true;
}

void MasterServerInterface::SendHostUpdate()
{
    NetworkManager* network = GetNetworkManager();
    if (network == nullptr || !EnsureServerConnection(*network))
        return;
    // An unchanged row leaves m_LastSend alone, so once the interval has passed NetworkUpdate
    // tries again each frame, and the next change goes out without another wait.
    if (!RebuildRow(*network))
        return;
    // No identifier has arrived yet, so there is no row to name and the data goes out as a new
    // one.
    if (m_RowID == -1)
    {
        SendRow(*network, false);
        LegacyNetworkLog(DebugLevel(), kLegacyLogInfo, "Sent new host update to master server");
    }
    else
    {
        SendRow(*network, true);
        LegacyNetworkLog(DebugLevel(), kLegacyLogInfo, "Sent host update to master server with identifier %d",
                         int(m_RowID));
    }
    m_Registered = true;
}

void MasterServerInterface::UnregisterHost()
{
    if (NetworkManager* network = GetNetworkManager())
    {
        orvexrak::RakPeerInterface* peer = network->GetPeer();
        if (IsAssigned(m_Address) && peer->IsConnected(m_Address))
        {
            // The removal goes out even when the plug-in was not attached yet.
            peer->AttachPlugin(m_RegisterClient);
            orvexrak::DatabaseRowRemoval removal;
            removal.table = m_GameType.c_str();
            removal.rowId = uint32_t(m_RowID);
            m_RegisterClient->RemoveRow(removal, m_Address, false);
        }
        if (network->GetPeerType() == NetworkViewIDHost::kServer)
            peer->DetachPlugin(m_RegisterClient);
    }
    // The local state is cleared whether or not a removal could be sent. With the identifier back
    // at -1, a later update does not refer to the removed row.
    m_RowID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
    for (uint32_t i = 0; i < kRowCellCount; ++i)
        m_Cells[i].cell = DatabaseCell();
}

void MasterServerInterface::ReadHostList(Packet& packet)
{
    // The old list goes first, so a reply that cannot be read leaves an empty list and not the
    // previous hosts.
    m_HostList.clear();
    LegacyNetworkLog(DebugLevel(), kLegacyLogInfo, "Incoming host list query response from master server.");
    BitStream in(packet.data, packet.length, false);
    // Skips the message identifier byte.
    in.IgnoreBits(8);
    orvexrak::DatabaseTable table;
    if (!orvexrak::ReadDatabaseTable(in, table))
        return;
    for (const orvexrak::DatabaseRow& row : table.rows)
    {
        HostData host;
        // A malformed row is left out after its error; the other rows are still used.
        if (ReadHostRow(row, m_GameType, host))
            m_HostList.push_back(host);
    }
}

void MasterServerInterface::Redirect(Packet& packet)
{
    BitStream in(packet.data, packet.length, false);
    in.IgnoreBits(8);
    SystemAddress master, facilitator;
    // Both addresses are read and checked before anything changes, so a malformed redirect leaves
    // the current master server and facilitator in use.
    if (!ReadAddress(in, master) || !ReadAddress(in, facilitator) || !IsAssigned(master) || master.port == 0 ||
        !IsAssigned(facilitator) || facilitator.port == 0)
    {
        NetworkLog(kLogModeError, "Malformed redirect from master server %s", packet.systemAddress.ToString());
        return;
    }
    NetworkManager* network = GetNetworkManager();
    // Kept because m_Address is overwritten below, while the connection to the old master server
    // still has to be closed by its address.
    const SystemAddress old = m_Address;
    if (network != nullptr)
    {
        network->ChangeFacilitatorAddress(facilitator);
        network->SetPreviousMasterServerAddress(old);
    }
    m_Address = master;
    if (network != nullptr)
        network->SetMasterServerAddress(m_Address);
    // A pending flag left over from the old server would make RequestHostList or RegisterHost
    // return at once.
    m_PendingRegister = false;
    m_PendingQuery = false;
    m_Registered = false;
    char masterText[24], facilitatorText[24];
    master.ToString(true, masterText);
    facilitator.ToString(true, facilitatorText);
    if (network != nullptr && network->GetPeerType() == NetworkViewIDHost::kServer)
    {
        network->GetPeer()->CloseConnection(old, true, 0, orvexrak::LOW_PRIORITY);
        LegacyNetworkLog(DebugLevel(), kLegacyLogInfo, "Redirecting master server host updates to %s", masterText);
        LegacyNetworkLog(DebugLevel(), kLegacyLogInfo, "Changing facilitator location to %s", facilitatorText);
        // The row is sent again in full.
        for (uint32_t i = 0; i < kRowCellCount; ++i)
            m_Cells[i].cell = DatabaseCell();
        // When the new master server is not connected yet, this starts connecting and leaves a
        // registration pending, which then sends the row from the stored names.
        SendHostUpdate();
        return;
    }
    LegacyNetworkLog(DebugLevel(), kLegacyLogInfo, "Redirecting master server host list queries to %s", masterText);
    LegacyNetworkLog(DebugLevel(), kLegacyLogInfo, "Changing facilitator location to %s", facilitatorText);
    // With its own peer shut down, RequestHostList finds no active connection and starts the peer
    // again towards the new address.
    m_Peer->Shutdown(200);
    m_Peer->DetachPlugin(m_QueryClient);
    // A copy, because RequestHostList assigns its argument to m_GameType.
    const CoreString gameType = m_GameType;
    RequestHostList(gameType);
}

void MasterServerInterface::ProcessPacket(Packet& packet)
{
    if (packet.data == nullptr || packet.length == 0)
        return;
    const int32_t level = DebugLevel();
    NetworkManager* network = GetNetworkManager();
    const char* sender = packet.systemAddress.ToString();
    switch (packet.data[0])
    {
    case orvexrak::ID_CONNECTION_REQUEST_ACCEPTED:
        LegacyNetworkLog(level, kLegacyLogInfo, "Connected to master server at %s", sender);
        // Both flags are looked at, so one accepted connection can serve a waiting registration
        // and a waiting query.
        if (m_PendingRegister)
        {
            m_PendingRegister = false;
            // Copies, because RegisterHost takes references and assigns them to these same
            // members.
            const CoreString type = m_GameType, name = m_GameName, comment = m_Comment;
            // The accepted connection sends at once.
            m_LastSend = 0;
            RegisterHost(type, name, comment);
        }
        if (m_PendingQuery)
        {
            // Cleared before the call, since RequestHostList returns early while a query is
            // pending.
            m_PendingQuery = false;
            const CoreString type = m_GameType;
            RequestHostList(type);
        }
        return;
    case orvexrak::ID_CONNECTION_ATTEMPT_FAILED:
        NetworkLog(kLogModeError, "Failed to connect to master server at %s", sender);
        NetworkManager::SendScriptMessageToAll(kOnFailedToConnectToMasterServer, 15);
        m_PendingRegister = m_PendingQuery = m_Registered = false;
        return;
    case orvexrak::ID_ALREADY_CONNECTED:
        LegacyNetworkLog(level, kLegacyLogError,
                         "Already connected to the master server, the server probably hasn't cleaned up because of "
                         "an abrupt disconnection.");
        NetworkManager::SendScriptMessageToAll(kOnFailedToConnectToMasterServer, 16);
        m_PendingQuery = false;
        return;
    case orvexrak::ID_DISCONNECTION_NOTIFICATION:
        LegacyNetworkLog(level, kLegacyLogInfo, "Disconnected from master server");
        NetworkManager::SendScriptMessageToAll(kOnDisconnectedFromMasterServer, 19);
        m_PendingQuery = false;
        return;
    case orvexrak::ID_CONNECTION_LOST:
        // A running server reconnects by itself and scripts get no disconnect event; in the other
        // cases they are told and nothing is retried.
        if (network != nullptr && network->GetPeerType() == NetworkViewIDHost::kServer)
        {
            LegacyNetworkLog(level, kLegacyLogInfo,
                             "Lost connection to master server, reconnecting and resending host info");
            m_PendingRegister = m_PendingQuery = m_Registered = false;
            // The cells are emptied so that the row counts as changed; otherwise SendHostUpdate
            // could stop before sending.
            for (uint32_t i = 0; i < kRowCellCount; ++i)
                m_Cells[i].cell = DatabaseCell();
            SendHostUpdate();
            return;
        }
        NetworkLog(kLogModeError, "Connection with master server lost");
        NetworkManager::SendScriptMessageToAll(kOnDisconnectedFromMasterServer, 20);
        m_PendingQuery = false;
        return;
    case orvexrak::ID_CONNECTION_BANNED:
        NetworkLog(kLogModeError, "Temporarily banned from the master server");
        NetworkManager::SendScriptMessageToAll(kOnFailedToConnectToMasterServer, 22);
        return;
    case orvexrak::ID_DATABASE_QUERY_REPLY:
        ReadHostList(packet);
        NetworkManager::SendScriptMessageToAll(kOnMasterServerEvent, kHostListReceived);
        return;
    case orvexrak::ID_DATABASE_UNKNOWN_TABLE:
        NetworkLog(kLogModeError, "Unkown game type");
        return;
    case orvexrak::ID_DATABASE_INCORRECT_PASSWORD:
        NetworkLog(kLogModeError, "Incorrect master server password");
        return;
    case kMasterRowIdentifier:
    {
        BitStream in(packet.data, packet.length, false);
        in.IgnoreBits(8);
        uint32_t id = 0;
        if (!in.Read(id))
        {
            NetworkLog(kLogModeError, "Malformed identifier from master server %s", sender);
            return;
        }
        LegacyNetworkLog(level, kLegacyLogInfo, "Received identifier %u from master server", id);
        // Kept signed so that -1 can stand for no identifier; SendRow casts it back to the same
        // unsigned value.
        m_RowID = int32_t(id);
        NetworkManager::SendScriptMessageToAll(kOnMasterServerEvent, kRegistrationSucceeded);
        return;
    }
    case kMasterRedirect:
        Redirect(packet);
        return;
    case kMasterMessage:
    {
        BitStream in(packet.data, packet.length, false);
        in.IgnoreBits(8);
        uint32_t length = 0;
        // The text is bounded by the packet before it is read.
        if (!in.Read(length) || length > in.GetNumberOfUnreadBits() / 8)
        {
            NetworkLog(kLogModeError, "Malformed message from master server %s", sender);
            return;
        }
        if (length > 0)
        {
            std::string text(length, '\0');
            in.ReadAlignedBytes(reinterpret_cast<unsigned char*>(&text[0]), length);
            NetworkLog(kLogModeLog, "Message from master server: %s", text.c_str());
        }
        return;
    }
    default:
        LegacyNetworkLog(level, kLegacyLogError, "Unknown message from master server (%s) %d", sender,
                         int(packet.data[0]));
        return;
    }
}

void MasterServerInterface::NetworkUpdate()
{
    if (m_Peer == nullptr)
        return;
    const int64_t now = LegacyNetworkSeconds();
    // A rate of 0 or less turns timed updates off, and names shorter than two bytes get none. The
    // comparison is strict: with a rate of 10 and a send at second 100, the first update is due at
    // 111.
    if (m_UpdateRate > 0 && m_Registered && now - m_LastSend > m_UpdateRate && m_GameName.size() >= 2 &&
        !m_PendingRegister)
        SendHostUpdate();
    // Closes the query peer when it is idle: after a request at second 100 it shuts down from 121
    // on. A sent or pending registration keeps it open.
    if (m_Peer->IsActive() && !m_Registered && !m_PendingRegister && now - m_LastQuery > 20)
        m_Peer->Shutdown(50, 0, orvexrak::LOW_PRIORITY);
    // Empties the queue in one frame. Each packet goes back to the peer it came from after it has
    // been handled.
    while (Packet* packet = m_Peer->Receive())
    {
        ProcessPacket(*packet);
        m_Peer->DeallocatePacket(packet);
    }
}

void MasterServerInterface::NetworkOnApplicationQuit()
{
    // Gives messages still waiting up to 100 ms to leave. The peer and both plug-ins stay
    // allocated, so the interface can be used again.
    m_Peer->Shutdown(100);
    m_HostList.clear();
    // Values set during play, such as the address, the dedicated flag and the update rate, return
    // to their starting values.
    m_Address = SystemAddress(orvexrak::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress, kDefaultPort);
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_PendingRegister = m_PendingQuery = m_Registered = m_DedicatedServer = false;
    m_RowID = -1;
    m_UpdateRate = kDefaultUpdateRate;
}

MasterServerInterface* GetMasterServerInterface()
{
    return GetManagerOfClass<MasterServerInterface>(kMasterServerInterfaceSlot);
}
