#pragma once

// The master server interface (class 155, manager slot 14): registers the
// running server of the network manager with a master server and asks the
// master server for the servers of a game type. The master server keeps one
// table per game type (the networking kit's table plug-in,
// LightweightDatabaseClient.h); every registered server is a row of eight
// cells. Queries travel over a peer of the interface's own; registrations,
// updates and removals over the network manager's peer, so that the master
// server sees the server's own address and port. The master server's own
// messages: 200 (the registered row's identifier), 201 (a redirect to
// another master server and facilitator) and 202 (a text).
//
// No master server host is compiled in: until a script or a test sets the
// address, resolving it fails with its error and nothing is sent.
//
// Threading: main thread only.

#include <cstdint>

#include "Kits/RakNet/include/RakNetTypes.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"

namespace orvexrak
{
class BitStream;
class LightweightDatabaseClient;
class RakPeerInterface;
struct DatabaseRow;
struct DatabaseNamedCell;
} // namespace orvexrak
class NetworkManager;

// One server of a host list.
struct HostData
{
    int32_t useNat = 0;
    CoreString gameType;
    CoreString gameName;
    int32_t connectedPlayers = 0;
    int32_t playerLimit = 0;
    // Dotted texts of at most 15 characters.
    dynamic_array<CoreString> IP;
    int32_t port = 0;
    bool passwordProtected = false;
    CoreString comment;
    CoreString guid;
};

// The script codes of "OnMasterServerEvent".
enum MasterServerEvent : int32_t
{
    kRegistrationFailedGameType = 0,
    kRegistrationFailedGameName = 1,
    kRegistrationFailedNoServer = 2,
    kRegistrationSucceeded = 3,
    kHostListReceived = 4,
};

// Where a host list row keeps its cells (the first four are the master
// server's own).
enum HostListCell : uint32_t
{
    kHostCellUseNat = 4,
    kHostCellGameName = 5,
    kHostCellConnectedPlayers = 6,
    kHostCellPlayerLimit = 7,
    kHostCellPasswordProtected = 8,
    kHostCellIP = 9,
    kHostCellPort = 10,
    kHostCellComment = 11,
    kHostCellGUID = 12,
    kHostCellCount = 13,
};

// The host of one table row, or false (after its error) when the row does
// not hold one. gameType is the query's.
bool ReadHostRow(const orvexrak::DatabaseRow& row, const CoreString& gameType, HostData& host);

class MasterServerInterface : public GlobalGameManager
{
public:
    static constexpr uint16_t kDefaultPort = 23466;
    static constexpr int32_t kDefaultUpdateRate = 10;
    static constexpr uint32_t kRowCellCount = 8;

    MasterServerInterface(MemoryLabel label, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    ORVEX_DECLARE_CLASS(MasterServerInterface, GlobalGameManager)

    void CleanupBeforeDestroy() override;
    void NetworkUpdateHook() override { NetworkUpdate(); }
    void OnApplicationQuitHook() override { NetworkOnApplicationQuit(); }

    void RequestHostList(const CoreString& gameType);
    dynamic_array<HostData> PollHostList() const { return m_HostList; }
    void ClearHostList() { m_HostList.clear(); }
    void RegisterHost(const CoreString& gameType, const CoreString& gameName, const CoreString& comment);
    void SendHostUpdate();
    void UnregisterHost();
    // One packet of the master server (of the own peer, or of the network
    // manager's peer when its sender is the master server).
    void ProcessPacket(orvexrak::Packet& packet);
    void NetworkUpdate();
    void NetworkOnApplicationQuit();

    // The master server's address: a dotted text is taken at once, a host
    // name is kept and looked up at first use; read back as dotted text (""
    // while unresolved).
    void SetAddress(const char* dottedText);
    CoreString GetAddress() const;
    const orvexrak::SystemAddress& GetMasterServerAddress() const { return m_Address; }
    uint16_t GetPort() const { return m_Address.port; }
    void SetPort(uint16_t port);
    int32_t GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int32_t seconds) { m_UpdateRate = seconds; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }

    bool IsRegistered() const { return m_Registered; }
    bool IsRegistrationPending() const { return m_PendingRegister; }
    bool IsQueryPending() const { return m_PendingQuery; }
    int32_t GetRowIdentifier() const { return m_RowID; }
    orvexrak::RakPeerInterface* GetPeer() const { return m_Peer; }
    const CoreString& GetGameName() const { return m_GameName; }

private:
    // False (after the error) while the address cannot be resolved.
    bool ResolveAddress();
    void ConnectOwnPeer();
    // Whether the network manager's peer is connected to the master server;
    // else starts connecting it (the pending registration then sends).
    bool EnsureServerConnection(NetworkManager& network);
    // Rebuilds the eight cells from the network manager; whether any changed.
    bool RebuildRow(NetworkManager& network);
    void SendRow(NetworkManager& network, bool withRowId);
    void ReadHostList(orvexrak::Packet& packet);
    void Redirect(orvexrak::Packet& packet);
    int32_t DebugLevel() const;

    orvexrak::RakPeerInterface* m_Peer = nullptr;
    orvexrak::LightweightDatabaseClient* m_QueryClient = nullptr;
    orvexrak::LightweightDatabaseClient* m_RegisterClient = nullptr;
    bool m_PendingRegister = false;
    bool m_PendingQuery = false;
    bool m_Registered = false;
    bool m_DedicatedServer = false;
    CoreString m_GameType;
    CoreString m_GameName;
    CoreString m_Comment;
    dynamic_array<HostData> m_HostList;
    int32_t m_RowID = -1;
    int64_t m_LastSend = 0;
    int64_t m_LastQuery = 0;
    orvexrak::SystemAddress m_Address;
    CoreString m_HostName;
    int32_t m_UpdateRate = kDefaultUpdateRate;
    orvexrak::DatabaseNamedCell* m_Cells = nullptr;
};

// The interface in slot 14, or null.
MasterServerInterface* GetMasterServerInterface();

// The calendar clock of the master server's and the tester's time rules, in
// seconds; a test may replace it (null restores the system's).
int64_t LegacyNetworkSeconds();
void SetLegacyNetworkClock(int64_t (*clock)());
