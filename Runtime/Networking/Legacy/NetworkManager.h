#pragma once

// The legacy high-level networking's manager (class 149, manager slot 13):
// one peer of the networking kit, run as server or as client. It holds the
// connected players, the view-id allocator and the settings; every frame
// (loop slot 66, while playing) it drains the peer's packets into
// ProcessPacket and, at the send rate, sends the state of the synchronised
// views. Connection events reach the scripts as messages to every active
// game object.
//
// Stored fields, after GlobalGameManager's: "m_DebugLevel", "m_Sendrate"
// (a non-finite rate reads as 15) and "m_AssetToPrefab" (a map from a
// prefab asset's GUID, ordered by its four words first word first, to the
// prefab's game object; a GUID stored twice keeps its first entry, with a
// warning naming the file). The reverse map, prefab instance id to GUID, is
// rebuilt after every read.
//
// Threading: main thread only; the kit runs its own thread behind the peer.

#include <cstdint>
#include <utility>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/RakNetTypes.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Networking/Legacy/NetworkRPC.h"
#include "Runtime/Networking/Legacy/NetworkViewIDAllocator.h"
#include "Runtime/Networking/Legacy/NetworkViewIDBatches.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

// Whether an address names a host: the facilitator's and the tester's carry
// their default ports before a host is given.
inline bool IsAssigned(const orvexrak::SystemAddress& address)
{
    return address.binaryAddress != orvexrak::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress;
}

// A service's host, dotted text or a name (looked up with the system's
// resolver), into the address (its port kept); false, address unchanged,
// when it is neither.
bool ResolveHostAddress(const char* host, orvexrak::SystemAddress& address);

class GameObject;
class NetworkView;
struct NetworkMessageInfo;
struct Quaternionf;
struct Vector3f;
class ConnectionTester;
namespace orvexrak
{
class NatPunchthroughClient;
}
class PingRequest;
class PingService;
class ScriptMessageId;

// The result codes scripts see as connection errors.
enum NetworkConnectionResult : int32_t
{
    kNetworkNoError = 0,
    kNetworkCreateSocketOrThreadFailure = -2,
    kNetworkConnectFailed = -3,
    kNetworkEmptyConnectTarget = -4,
    kNetworkInternalConnectTimeout = -5,
};

// The engine's message identifiers on the wire.
enum : uint8_t
{
    kNetworkStateUpdate = 127,
    kNetworkInitialState = 128,
    kNetworkPlayerID = 129,
    kNetworkRemoveRPCs = 130,
    kNetworkClientInit = 131,
    kNetworkProxyClientInit = 132,
    kNetworkProxyClientPrefix = 133,
    kNetworkProxyRelay = 134,
    kNetworkProxyRelayed = 135,
    kNetworkProxyServerInit = 136,
    kNetworkLastMessage = 136,
};

// The networking's log levels: errors always, informational entries above
// debug level 0, full ones above 1.
enum LegacyNetworkLogLevel
{
    kLegacyLogError,
    kLegacyLogInfo,
    kLegacyLogFull,
};
bool IsLegacyNetworkLogShown(int32_t debugLevel, LegacyNetworkLogLevel level);
void LegacyNetworkLog(int32_t debugLevel, LegacyNetworkLogLevel level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

struct ConnectedPlayer
{
    int32_t playerID = -1;
    int32_t scopeIndex = 0;
    orvexrak::SystemAddress address;
    uint32_t receiveGroups = ~0u;
    uint32_t sendGroups = ~0u;
    bool leaving = false;
    bool proxied = false;
    char guidText[32] = {};
};

// Whether a state send is due: the interval is 1 / send rate (a rate of 0
// never sends, a negative one always does).
bool IsStateSendDue(float sendRate, double lastSendTime, double now);

class NetworkManager : public GlobalGameManager, public NetworkViewIDHost
{
public:
    DECLARE_OBJECT_SERIALIZE()

    static constexpr uint16_t kDefaultFacilitatorPort = 50005;
    static constexpr uint16_t kDefaultConnectionTesterPort = 10737;
    static constexpr uint16_t kDefaultProxyPort = 10746;
    static constexpr uint32_t kClientProtocolVersion = 1;
    static constexpr int64_t kInternalConnectSeconds = 5;

    NetworkManager(MemoryLabel label, ObjectCreationMode mode);
    ~NetworkManager() override;

    ORVEX_DECLARE_CLASS(NetworkManager, GlobalGameManager)

    // Debug level 0, send rate 15.
    void Reset() override;
    void CleanupBeforeDestroy() override;
    void OnApplicationQuitHook() override { NetworkOnApplicationQuit(); }
    void NetworkUpdateHook() override { NetworkUpdate(); }

    int32_t InitializeServer(int32_t connections, uint16_t listenPort, bool useNat);
    int32_t Connect(const char* address, uint16_t remotePort, uint16_t localPort, const CoreString& password);
    // One address: Connect. Several: the internal connect (an unconnected
    // ping to each; the first to answer is connected to). None: -4.
    int32_t ConnectToAddresses(const dynamic_array<CoreString>& addresses, uint16_t remotePort, uint16_t localPort,
                               const CoreString& password);
    bool IsInternalConnectPending() const { return m_InternalConnectPending; }
    void Disconnect(uint32_t blockDurationMs, bool reset);
    void CloseConnection(int32_t player, bool notify);
    void InitializeSecurity();

    void NetworkUpdate();
    // Does nothing unless the quit goes ahead.
    void NetworkOnApplicationQuit();

    // The handling of one packet by its message id (the update hands every
    // packet of the peer here).
    void ProcessPacket(uint8_t id, orvexrak::Packet& packet);

    // Server: admits the sender of a 131 (address unassigned for a direct
    // client, else the address behind the proxy).
    void AcceptClient(orvexrak::Packet& packet, const orvexrak::SystemAddress& proxiedAddress);
    // Client: the server's 129.
    void ReceivePlayerID(orvexrak::Packet& packet);
    void RemovePlayer(const orvexrak::SystemAddress& address);
    // 127 and 128 (the packet is in the message stream); the views apply
    // the state.
    void ReceiveStateUpdate(const orvexrak::SystemAddress& sender);
    // Server: a client's 130, accepted for the sender's own player id only;
    // it removes the matching buffered calls. Answers whether it was
    // accepted.
    bool ReceiveRemoveRPCs(orvexrak::Packet& packet);
    void ServerConnectionLost(int32_t reason);
    int32_t AllocateScopeIndex();

    NetworkViewID AllocateViewID() { return ::AllocateViewID(*this); }

    // A script's [RPC] method name joins the peer's call table; the call's
    // body reaches the script through the views (none exist yet, so an
    // arriving call is taken and dropped).
    void RegisterScriptRPC(const char* name);

    // The network views: every awake view, and the enabled ones by mode
    // (synchronised for modes 1 and 2, unsynchronised for 0). Kept by the
    // views themselves.
    void AddView(NetworkView& view, bool synchronised);
    void RemoveView(NetworkView& view, bool synchronised);
    void AddToAllViews(NetworkView& view);
    void RemoveFromAllViews(NetworkView& view);
    const dynamic_array<NetworkView*>& GetSynchronisedViews() const { return m_SyncViews; }
    const dynamic_array<NetworkView*>& GetUnsynchronisedViews() const { return m_NonSyncViews; }
    const dynamic_array<NetworkView*>& GetAllViews() const { return m_AllViews; }
    // The synchronised list, then the unsynchronised one; null (with its
    // log) when absent.
    NetworkView* FindNetworkView(const NetworkViewID& id) const;
    // One state round: every synchronised view whose group is in the send
    // mask (a server sends to all but the owner, a client its own views to
    // the server). Views that sit out the rounds (NetworkView.h) are passed
    // over without being read; all are visited again once the players, the
    // send mask, the peer's addresses or the instance-id map's erasures
    // differ from the last round's.
    void SendStates();
    // A view that sat out the rounds is visited in the next one.
    void WakeSyncView(const NetworkView& view);
    // How many views the last state round visited.
    uint32_t GetLastStateRoundVisits() const { return m_LastRoundVisits; }
    // A view's message to one player: wrapped for the proxy when the player
    // is proxied. The error texts name the failure of either path; false
    // when the send was refused.
    bool SendViewMessage(const orvexrak::BitStream& stream, orvexrak::PacketReliability reliability,
                         const ConnectedPlayer& player, const char* directError, const char* relayError,
                         const char* relayLog);
    // A test seam: every view message goes to the observer instead of the
    // peer (its answer is the send's).
    typedef bool (*OutgoingObserver)(NetworkManager& manager, const orvexrak::SystemAddress& to, const uint8_t* data,
                                     uint32_t size, orvexrak::PacketReliability reliability);
    static void SetOutgoingObserver(OutgoingObserver observer);
    static OutgoingObserver GetOutgoingObserver();
    // The peer's own address (unassigned while it is not active).
    orvexrak::SystemAddress GetInternalAddress() const;
    uint32_t GetScopeIndexCount() const { return m_ScopeBitCount; }

    // Remote procedure calls (NetworkRPC.h). The stream holds a call's
    // whole parameters; the time stamp is the call's (null: none).
    // Client: to the server; server: to every player, buffered with the
    // buffered bit.
    void SendRPCByMode(const char* name, uint8_t mode, const orvexrak::BitStream& stream, const NetworkViewID& view,
                       uint32_t group);
    void BroadcastRPC(const char* name, const orvexrak::BitStream& stream, const orvexrak::SystemAddress& excluded,
                      const orvexrak::RakNetTime* stamp, uint32_t group);
    void SendRPCToPlayer(const char* name, int32_t player, const orvexrak::BitStream& stream, uint32_t group);
    // Server: a client's call goes on to the others (audience 1 and 2) and
    // into the buffer (buffered bit).
    void RelayRPC(const char* name, uint8_t mode, const NetworkViewID& view, uint32_t group,
                  const orvexrak::RakNetTime* stamp, const orvexrak::SystemAddress& sender,
                  const orvexrak::BitStream& stream);
    void RelayRPCToPlayer(const char* name, const orvexrak::BitStream& stream, int32_t target);
    void BufferRPC(const char* name, int32_t player, const NetworkViewID& view, uint32_t group,
                   const orvexrak::BitStream& stream);
    void SendBufferedRPCs(const ConnectedPlayer& player);
    // Player -1: any; an unassigned view: any; the mask selects groups. A
    // client asks the server (130).
    void RemoveRPCs(int32_t player, const NetworkViewID& view, uint32_t groupMask);
    const dynamic_array<BufferedRPC>& GetBufferedRPCs() const { return m_BufferedRPCs; }
    // Network instantiation and destruction (NetworkInstantiate.cpp): a
    // listed prefab (or one of its components) cloned on every peer with
    // the same view ids, through the buffered call "__RPCNetworkInstantiate";
    // the clone (the game object, or the cloned component), or null.
    Object* Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int32_t group);
    Object* DoInstantiate(orvexrak::BitStream& stream, const NetworkMessageInfo& info);
    // The view's game object everywhere, through "__RPCNetworkDestroy".
    void DestroyViewID(const NetworkViewID& id);
    // Every object whose view id the player owns.
    void DestroyPlayerObjects(int32_t player);
    static void NetworkInstantiateHandler(orvexrak::RPCParameters* parameters);
    static void NetworkDestroyHandler(orvexrak::RPCParameters* parameters);

    // The handler of every registered scripted call.
    static void ReceiveRPC(orvexrak::RPCParameters* parameters);
    // The manager whose peer that is (null for none).
    static NetworkManager* FromPeer(const orvexrak::RakPeerInterface* peer);

    // Player queries.
    int32_t GetPlayerID() const { return m_PlayerID; }
    const dynamic_array<ConnectedPlayer>& GetPlayers() const { return m_Players; }
    int32_t GetPlayerIDFromAddress(const orvexrak::SystemAddress& address) const;
    orvexrak::SystemAddress GetAddressOfPlayer(int32_t player) const;
    ConnectedPlayer* FindPlayer(int32_t player);
    // A server behind the proxy stands for itself as this player once the
    // relay is granted: the proxy's address, the relay port, the proxy's GUID.
    static constexpr int32_t kProxyServerPlayer = -2;
    // "0" for an unknown player.
    const char* GetPlayerGUID(int32_t player) const;
    int32_t GetAveragePing(int32_t player);
    // The dotted address without port ("" for an unknown player) and the
    // port (0 for an unknown player).
    CoreString GetPlayerIP(int32_t player) const;
    uint16_t GetPlayerPort(int32_t player) const;
    // The port of the peer's own address, 0 while the peer is not active.
    uint16_t GetInternalPort() const;
    // This peer's address as the connected systems saw it (unassigned before
    // one told it) and the decimal text of the peer's own GUID.
    orvexrak::SystemAddress GetExternalAddress() const;
    CoreString GetOwnGUID() const;

    void SetReceivingEnabled(int32_t player, int32_t group, bool enabled);
    void SetSendingEnabled(int32_t player, int32_t group, bool enabled);
    void SetSendingGroupEnabled(int32_t group, bool enabled);
    uint32_t GetSendingGroups() const { return m_SendingGroups; }

    // Queues an ICMP ping (the service takes a reference): pings run one at
    // a time in the order started, the next one from NetworkUpdate once the
    // ping thread is idle.
    void StartPing(PingRequest* request);
    size_t GetQueuedPingCount() const;

    // Network time in seconds (the kit's clock).
    double GetTime() const;

    // The prefab map: entries in GUID order; null for a prefab not listed.
    typedef std::pair<GUID, PPtr<GameObject>> PrefabEntry;
    const dynamic_array<PrefabEntry>& GetAssetToPrefab() const { return m_AssetToPrefab; }
    // False (nothing changes) when the GUID is listed already.
    bool AddPrefab(const GUID& asset, PPtr<GameObject> prefab);
    const GUID* GetAssetOfPrefab(int32_t prefabInstanceID) const;

    // Settings.
    void SetDebugLevel(int32_t level) { m_DebugLevel = level; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    bool IsMessageQueueRunning() const { return m_MessageQueueRunning; }
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    int32_t GetMinimumAllocatableViewIDs() const { return m_MinimumViewIDs; }
    void SetMinimumAllocatableViewIDs(int32_t count);
    uint32_t GetLevelPrefix() const { return m_LevelPrefix; }
    void SetLevelPrefix(uint32_t prefix) { m_LevelPrefix = prefix; }
    int32_t GetMaxConnections() const { return m_MaxConnections; }
    // -1: the current number of players.
    void SetMaxConnections(int32_t connections);
    void SetIncomingPassword(const CoreString& password);
    CoreString GetIncomingPassword() const;
    bool HasIncomingPassword() const;
    bool GetUseNat() const { return m_UseNat; }
    // Turning it on attaches the punch-through plug-in to the peer, off
    // detaches it; the same value again does nothing.
    void SetUseNat(bool use);
    bool HasNatPlugin() const;
    // A client's connect through the facilitator to the server of a GUID
    // text: 0, or -2 when the peer cannot start or the facilitator cannot
    // be reached.
    int32_t ConnectToGuid(const char* guidText, const CoreString& password);
    bool GetUseProxy() const { return m_UseProxy; }
    void SetUseProxy(bool use) { m_UseProxy = use; }
    const orvexrak::SystemAddress& GetFacilitatorAddress() const { return m_FacilitatorAddress; }
    void SetFacilitatorAddress(const orvexrak::SystemAddress& address)
    {
        m_FacilitatorAddress = address;
        m_FacilitatorHost.clear();
    }
    // A dotted address is taken at once; a host name is kept (the address
    // unassigned, port kept) and looked up at first use.
    void SetFacilitatorHost(const char* host);
    // Looks the kept host name up while the address is unassigned; whether
    // the address is assigned.
    bool ResolveFacilitatorAddress();
    const orvexrak::SystemAddress& GetConnectionTesterAddress() const { return m_ConnectionTesterAddress; }
    const orvexrak::SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    void SetProxyAddress(const orvexrak::SystemAddress& address) { m_ProxyAddress = address; }
    const CoreString& GetProxyPassword() const { return m_ProxyPassword; }
    void SetProxyPassword(const CoreString& password) { m_ProxyPassword = password; }
    int32_t GetLastTestStatus() const { return m_LastTestStatus; }

    // The master server's address: packets from it go to the master
    // server's handler (set by the master server interface; null drops them).
    typedef void (*MasterServerPacketHandler)(orvexrak::Packet& packet);
    void SetMasterServerAddress(const orvexrak::SystemAddress& address) { m_MasterServerAddress = address; }
    static void SetMasterServerPacketHandler(MasterServerPacketHandler handler);

    // A test seam: every script message this manager sends, with its value,
    // before it goes to the game objects.
    typedef void (*ScriptMessageObserver)(const char* message, int32_t value);
    static void SetScriptMessageObserver(ScriptMessageObserver observer);
    // A message with an integer to every active game object (through the
    // observer first); the master server interface's go this way too.
    static void SendScriptMessageToAll(const ScriptMessageId& message, int32_t value);

    // The master server's redirect: the facilitator moves (the old one is
    // closed and kept as the previous one, whose disconnection notice a
    // server ignores; a peer connected to it connects to the new one), and
    // the old master server is remembered likewise.
    void ChangeFacilitatorAddress(const orvexrak::SystemAddress& address);
    void SetPreviousMasterServerAddress(const orvexrak::SystemAddress& address)
    {
        m_PreviousMasterServerAddress = address;
    }
    const orvexrak::SystemAddress& GetPreviousFacilitatorAddress() const { return m_PreviousFacilitatorAddress; }

    // The connection tester (ConnectionTester.h), made on first use:
    // returns the last status unless it is -1 or a new test is forced.
    int32_t TestConnection(bool forceNat, bool forceTest);
    ConnectionTester* GetConnectionTester() const { return m_Tester; }
    // The tester's address and port: stored here and in the tester (made
    // if needed), which starts over; the last status becomes -1.
    void SetConnectionTesterAddress(const orvexrak::SystemAddress& address);

    // NetworkViewIDHost.
    PeerType GetPeerType() const override { return m_PeerType; }
    int GetDebugLevel() const override { return m_DebugLevel; }
    orvexrak::RakPeerInterface* GetPeer() override { return m_Peer; }
    orvexrak::SystemAddress GetServerAddress() const override { return m_ServerAddress; }
    int32_t FindPlayerID(const orvexrak::SystemAddress& address) const override
    {
        return GetPlayerIDFromAddress(address);
    }
    NetworkViewIDAllocator& GetViewIDAllocator() override { return m_ViewIDAllocator; }

    // An offline session for replays and tests that feed ProcessPacket
    // directly, with no socket: as server (player 0, first batch taken) with
    // a player admitted per address, or as a client connecting to server.
    void BeginOfflineServer(const orvexrak::SystemAddress* players, uint32_t count);
    void BeginOfflineClient(const orvexrak::SystemAddress& server);

    // The message last built or read (129 after an admission).
    const orvexrak::BitStream& GetMessageStream() const { return m_MessageStream; }
    // The id a packet is dispatched by: its first byte, or the byte after
    // the time stamp when it begins with one and is longer than 9 bytes.
    static uint8_t GetPacketMessageID(const orvexrak::Packet& packet);

    // The real time of the last state send (-1 after a reset) and how many
    // sends happened (the views' sends are counted once per round).
    double GetLastSendTime() const { return m_LastSendTime; }
    uint32_t GetSendRounds() const { return m_SendRounds; }

private:
    void SendScriptMessage(const ScriptMessageId& message, int32_t value, bool hasValue);
    void SendFailedToConnect(int32_t code);
    void HandleDisconnect(uint8_t id, orvexrak::Packet& packet);
    // The facilitator's acceptance and the punch-through results.
    void HandleNatPacket(uint8_t id, orvexrak::Packet& packet);
    void HandlePong(orvexrak::Packet& packet);
    // Connects the peer to the facilitator; false when it cannot.
    bool ConnectToFacilitator(const char* refusedError);
    bool ConnectToProxy(const char* refusedError);
    // The proxy's acceptance, its relay grant and the messages it relays.
    void HandleProxyPacket(uint8_t id, orvexrak::Packet& packet);
    void HandleRelayed(orvexrak::Packet& packet);
    bool IsProxyStandIn(int32_t player) const;

public:
    // A client's init to the proxy (132): the server, its password, use NAT.
    void WriteProxyClientInit(orvexrak::BitStream& out) const;
    uint16_t GetRelayPort() const { return m_RelayPort; }

private:
    // One kit call, through the outgoing observer when one is set; to a
    // proxied player it goes wrapped to the proxy, and a client using the
    // proxy prefixes it.
    bool SendCall(const char* name, const orvexrak::BitStream& stream, const orvexrak::SystemAddress& to,
                  const orvexrak::RakNetTime* stamp, bool proxied = false);
    void RemoveBufferedRPCs(int32_t player, const NetworkViewID& view, uint32_t groupMask);
    void Log(LegacyNetworkLogLevel level, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    // Sorts the stored prefab map, drops repeated GUIDs (warning about
    // path) and rebuilds the reverse map.
    void FixPrefabMap(const char* path);

    float m_Sendrate = 15.0f;
    double m_LastSendTime = -1.0;
    PeerType m_PeerType = kDisconnected;
    int32_t m_PlayerID = -1;
    int32_t m_LastPlayerID = 0;
    int32_t m_MinimumViewIDs = 100;
    orvexrak::RakPeerInterface* m_Peer = nullptr;
    orvexrak::Packet* m_Packet = nullptr;
    uint32_t m_LevelPrefix = 0;
    orvexrak::BitStream m_MessageStream;
    orvexrak::SystemAddress m_ServerAddress;
    CoreString m_ServerPassword;
    dynamic_array<ConnectedPlayer> m_Players;
    int32_t m_DebugLevel = 0;
    NetworkViewIDAllocator m_ViewIDAllocator;
    uint32_t m_SendingGroups = 0;
    bool m_UseNat = false;
    bool m_MessageQueueRunning = true;
    bool m_UseProxy = false;
    orvexrak::SystemAddress m_FacilitatorAddress;
    CoreString m_FacilitatorHost;
    orvexrak::SystemAddress m_MasterServerAddress;
    orvexrak::SystemAddress m_PreviousMasterServerAddress;
    orvexrak::SystemAddress m_PreviousFacilitatorAddress;
    ConnectionTester* m_Tester = nullptr;
    orvexrak::NatPunchthroughClient* m_NatClient = nullptr;
    // The internal connect: unconnected pings to every address, the first
    // pong wins; none within kInternalConnectSeconds fails.
    uint16_t m_RelayPort = 0;
    char m_ProxyGuidText[32] = {};
    bool m_InternalConnectPending = false;
    int64_t m_InternalConnectStart = 0;
    orvexrak::RakNetGUID m_TargetGuid;
    orvexrak::SystemAddress m_ConnectionTesterAddress;
    orvexrak::SystemAddress m_ProxyAddress;
    CoreString m_ProxyPassword;
    dynamic_array<uint32_t> m_ScopeBits;
    uint32_t m_ScopeBitCount = 0;
    int32_t m_LastTestStatus = -1;
    int32_t m_MaxConnections = 0;
    uint32_t m_SendRounds = 0;
    PingService* m_PingService = nullptr;
    dynamic_array<PrefabEntry> m_AssetToPrefab;
    dynamic_array<std::pair<int32_t, GUID>> m_PrefabToAsset;
    dynamic_array<NetworkView*> m_SyncViews;
    // Per entry of m_SyncViews: 1 while the view sits out the rounds.
    dynamic_array<uint8_t> m_SyncViewsResting{kMemNetwork};
    // What every resting view's last round depended on outside the view.
    struct RoundKey
    {
        dynamic_array<ConnectedPlayer> players{kMemNetwork};
        uint32_t sendingGroups = 0;
        int32_t peerType = -1;
        orvexrak::SystemAddress own;
        orvexrak::SystemAddress server;
        uint64_t erasures = 0;
        uint32_t motionGeneration = 0;
    };
    // Whether the key of this round differs from the last one's (which it
    // then becomes).
    bool RoundKeyChanged();
    RoundKey m_RoundKey;
    uint32_t m_LastRoundVisits = 0;
    // Counts the view lists' changes (a state round's scripts may change them).
    uint32_t m_SyncViewChanges = 0;
    dynamic_array<NetworkView*> m_NonSyncViews;
    dynamic_array<NetworkView*> m_AllViews;
    dynamic_array<BufferedRPC> m_BufferedRPCs;
};

// The manager in slot 13, or null.
NetworkManager* GetNetworkManager();
