/*
 * Runs one peer's side of a legacy network session: starting a server or connecting as a client,
 * admitting players, handing out view id batches and sending view states. InitializeServer and
 * Connect first go through Disconnect, which resets the session. A server then becomes kServer at
 * once, while a client stays kDisconnected until ReceivePlayerID accepts the reply written by
 * AcceptClient. NetworkUpdate drives the rest: it drains packets, advances the connection tester
 * and sends states when due. m_SyncViews, m_SyncViewsResting and the list index held by each view
 * describe the same order and must change together.
 */
#include "Runtime/Networking/Legacy/NetworkManager.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Kits/RakNet/include/MessageIdentifiers.h"
#include "Kits/RakNet/include/NatPunchthroughClient.h"
#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Networking/Legacy/ConnectionTester.h"
#include "Runtime/Networking/Legacy/MasterServerInterface.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Networking/NetworkAddresses.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/Ping.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

using orvexrak::BitStream;
using orvexrak::Packet;
using orvexrak::SystemAddress;

namespace
{
// These hooks are shared by all managers in the process. While null, script messages go to the
// game objects alone, master server packets are dropped and view messages go out through the peer.
NetworkManager::ScriptMessageObserver gObserver = nullptr;
NetworkManager::MasterServerPacketHandler gMasterServerHandler = nullptr;
NetworkManager::OutgoingObserver gOutgoingObserver = nullptr;

// Every manager that exists, for the call handlers, which know only the
// peer.
std::vector<NetworkManager*>& LiveManagers()
{
    // Built on first use, so a manager may be constructed before this file's own globals are.
    static std::vector<NetworkManager*> managers;
    return managers;
}

// Removes the first match and keeps the order of the rest; a view that is not listed is no error.
void RemoveOne(dynamic_array<NetworkView*>& list, NetworkView* view)
{
    auto found = std::find(list.begin(), list.end(), view);
    if (found != list.end())
        list.erase(found);
}

// Longer messages are cut to 1023 characters and the terminator by vsnprintf.
constexpr int kLogTextCapacity = 1024;

void VLog(uint32_t mode, const char* format, va_list args)
{
    char text[kLogTextCapacity];
    vsnprintf(text, sizeof(text), format, args);
    // The finished text goes through "%s", so a percent sign inside it is not read as a format
    // again.
    NetworkLog(mode, "%s", text);
}

// Two unassigned addresses compare equal. Without the first test, a master server address that was
// never set would match a packet whose address is unassigned.
bool SameAssigned(const SystemAddress& a, const SystemAddress& b)
{
    return IsAssigned(a) && a == b;
}

// Groups are bits of a 32-bit mask. Shifting by a group outside 0 to 31 would be undefined, so the
// setters below test it before SetBit.
bool ValidGroup(int32_t group)
{
    return group >= 0 && group < 32;
}

// Group 3 sets or clears the bit of value 8 and leaves the others. The group must already have
// passed ValidGroup.
void SetBit(uint32_t& mask, int32_t group, bool enabled)
{
    if (enabled)
        mask |= 1u << group;
    else
        mask &= ~(1u << group);
}

// Compares the four words from first to last. DoInstantiate searches the map with the same order,
// so the two must agree.
bool GUIDLess(const GUID& a, const GUID& b)
{
    return std::lexicographical_compare(a.data, a.data + 4, b.data, b.data + 4);
}

bool EntryLess(const NetworkManager::PrefabEntry& a, const NetworkManager::PrefabEntry& b)
{
    return GUIDLess(a.first, b.first);
}

// Without a time manager the clock stands at 0.
double RealtimeNow()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
}
} // namespace

// Errors show at every debug level, info from level 1 and the rest from level 2.
bool IsLegacyNetworkLogShown(int32_t debugLevel, LegacyNetworkLogLevel level)
{
    switch (level)
    {
    case kLegacyLogError:
        return true;
    case kLegacyLogInfo:
        return debugLevel > 0;
    default:
        return debugLevel > 1;
    }
}

void LegacyNetworkLog(int32_t debugLevel, LegacyNetworkLogLevel level, const char* format, ...)
{
    if (!IsLegacyNetworkLogShown(debugLevel, level))
        return;
    va_list args;
    va_start(args, format);
    VLog(level == kLegacyLogError ? kLogModeError : kLogModeLog, format, args);
    va_end(args);
}

// At a rate of 15 the gap is about 0.067 seconds. Disconnect sets the last time to -1, so the
// first round is due once the clock passes about -0.93, which means at once. A rate of 0 gives an
// infinite gap and no round is ever due.
bool IsStateSendDue(float sendRate, double lastSendTime, double now)
{
    return now > lastSendTime + 1.0 / double(sendRate);
}

ORVEX_IMPLEMENT_CLASS(NetworkManager, 149)
IMPLEMENT_OBJECT_SERIALIZE(NetworkManager)

NetworkManager::NetworkManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_ServerPassword(kMemNetwork), m_Players(kMemNetwork),
      m_FacilitatorAddress(orvexrak::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress, kDefaultFacilitatorPort),
      m_ConnectionTesterAddress(orvexrak::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress, kDefaultConnectionTesterPort),
      m_ProxyAddress(orvexrak::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress, kDefaultProxyPort),
      m_ProxyPassword(kMemNetwork), m_ScopeBits(kMemNetwork), m_AssetToPrefab(kMemNetwork),
      m_PrefabToAsset(kMemNetwork), m_SyncViews(kMemNetwork), m_NonSyncViews(kMemNetwork), m_AllViews(kMemNetwork),
      m_BufferedRPCs(kMemNetwork)
{
    // The peer comes first because the registrations and the Disconnect below use it. The NAT
    // client is created here but attached only by SetUseNat.
    m_Peer = orvexrak::RakNetworkFactory::GetRakPeerInterface();
    m_NatClient = new orvexrak::NatPunchthroughClient();
    // Listed before the handlers are registered, since they find their manager through FromPeer.
    LiveManagers().push_back(this);
    RegisterViewIDBatchCalls(*m_Peer);
    m_Peer->RegisterAsRemoteProcedureCall(kRPCNetworkInstantiate, &NetworkManager::NetworkInstantiateHandler);
    m_Peer->RegisterAsRemoteProcedureCall(kRPCNetworkDestroy, &NetworkManager::NetworkDestroyHandler);
    m_Peer->SetOccasionalPing(true);
    // The first manager becomes the view id host and a later one leaves it in place. The
    // destructor gives the role up only if it is this manager's.
    if (GetNetworkViewIDHost() == nullptr)
        SetNetworkViewIDHost(this);
    // The last two arguments are the server's id and this peer's own, -1 while it has none.
    m_ViewIDAllocator.Reset(50, m_MinimumViewIDs, 0, -1);
    // Puts the session fields into the same idle state that the end of a session leaves.
    Disconnect(0, true);
}

NetworkManager::~NetworkManager()
{
    // Taken off the list first, so FromPeer no longer returns a manager that is being torn down.
    LiveManagers().erase(std::find(LiveManagers().begin(), LiveManagers().end(), this));
    // The views outlive no manager: they stop reaching this one.
    for (NetworkView* view : m_AllViews)
        view->DetachManager();
    // The lists are filled by separate calls, so each is walked; a view in two of them is detached
    // twice.
    for (NetworkView* view : m_SyncViews)
        view->DetachManager();
    for (NetworkView* view : m_NonSyncViews)
        view->DetachManager();
    if (m_PingService != nullptr)
        ORVEX_DELETE(m_PingService, kMemNetwork);
    if (GetNetworkViewIDHost() == this)
        SetNetworkViewIDHost(nullptr);
    delete m_Tester;
    // The peer holds a pointer to the plugin, so it must let go before the delete. The peer itself
    // is destroyed last.
    if (m_Peer != nullptr)
        m_Peer->DetachPlugin(m_NatClient);
    delete m_NatClient;
    if (m_Peer != nullptr)
        orvexrak::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
}

// Closes the connections without waiting, but keeps the peer object, which the destructor still
// uses.
void NetworkManager::CleanupBeforeDestroy()
{
    if (m_Peer != nullptr)
        m_Peer->Shutdown(0);
    Super::CleanupBeforeDestroy();
}

// The prefab map is stored as a map but held as a sorted array, so reading ends with a pass that
// restores the order the searches rely on.
template<class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    // Entries from before the read must not mix with those of the file.
    if constexpr (TransferFunction::IsReading())
        m_AssetToPrefab.clear();
    transfer.TransferWithTypeString(m_AssetToPrefab, "m_AssetToPrefab", "map", kNoTransferFlags);
    if constexpr (TransferFunction::IsReading())
    {
        // NaN would make the test in IsStateSendDue false for good, and an infinite rate would
        // remove the gap between rounds, so both fall back to 15.
        if (!std::isfinite(m_Sendrate))
            m_Sendrate = 15.0f;
        FixPrefabMap(transfer.GetCachedReader().GetPathName());
    }
}

// Sorts the assets, drops repeated ones and rebuilds the reverse map. The stable sort keeps file
// order among equal GUIDs: A1, B, A2 sorts to A1, A2, B and ends as A1, B. It must run after each
// change to m_AssetToPrefab, because the lookups are binary searches.
void NetworkManager::FixPrefabMap(const char* path)
{
    std::stable_sort(m_AssetToPrefab.begin(), m_AssetToPrefab.end(), &EntryLess);
    size_t kept = 0;
    for (size_t i = 0; i < m_AssetToPrefab.size(); ++i)
    {
        if (kept > 0 && m_AssetToPrefab[kept - 1].first == m_AssetToPrefab[i].first)
        {
            NetworkLog(kLogModeWarning,
                       "The network manager of %s lists the prefab asset %s more than once; the "
                       "first entry is kept",
                       path != nullptr ? path : "", GUIDToString(m_AssetToPrefab[i].first).c_str());
            continue;
        }
        // kept never passes i, so compacting in place does not overwrite an entry that is still to
        // be read.
        m_AssetToPrefab[kept++] = m_AssetToPrefab[i];
    }
    m_AssetToPrefab.resize_uninitialized(kept);
    m_PrefabToAsset.clear();
    for (const PrefabEntry& entry : m_AssetToPrefab)
        m_PrefabToAsset.push_back(std::make_pair(entry.second.GetInstanceID(), entry.first));
    // A prefab listed under two assets keeps both entries. They were added in GUID order and the
    // sort is stable, so GetAssetOfPrefab returns the lower GUID.
    std::stable_sort(m_PrefabToAsset.begin(), m_PrefabToAsset.end(),
                     [](const std::pair<int32_t, GUID>& a, const std::pair<int32_t, GUID>& b)
                     { return a.first < b.first; });
}

// Returns false and changes nothing if the asset is already listed. Otherwise the entry is
// appended and both maps are put in order again, which ends the life of pointers returned by
// GetAssetOfPrefab.
bool NetworkManager::AddPrefab(const GUID& asset, PPtr<GameObject> prefab)
{
    const PrefabEntry entry(asset, prefab);
    auto position = std::lower_bound(m_AssetToPrefab.begin(), m_AssetToPrefab.end(), entry, &EntryLess);
    if (position != m_AssetToPrefab.end() && position->first == asset)
        return false;
    m_AssetToPrefab.push_back(entry);
    FixPrefabMap(nullptr);
    return true;
}

// The result points into m_PrefabToAsset, so it holds only until that map is rebuilt or cleared.
// Null means the prefab is not listed.
const GUID* NetworkManager::GetAssetOfPrefab(int32_t prefabInstanceID) const
{
    auto position =
        std::lower_bound(m_PrefabToAsset.begin(), m_PrefabToAsset.end(), prefabInstanceID,
                         [](const std::pair<int32_t, GUID>& entry, int32_t id) { return entry.first < id; });
    if (position == m_PrefabToAsset.end() || position->first != prefabInstanceID)
        return nullptr;
    return &position->second;
}

// Covers the settings that Transfer stores; the session and its peer are not touched.
void NetworkManager::Reset()
{
    Super::Reset();
    m_DebugLevel = 0;
    m_Sendrate = 15.0f;
    m_AssetToPrefab.clear();
    m_PrefabToAsset.clear();
}

void NetworkManager::Log(LegacyNetworkLogLevel level, const char* format, ...) const
{
    if (!IsLegacyNetworkLogShown(m_DebugLevel, level))
        return;
    va_list args;
    va_start(args, format);
    VLog(level == kLegacyLogError ? kLogModeError : kLogModeLog, format, args);
    va_end(args);
}

void NetworkManager::SetScriptMessageObserver(ScriptMessageObserver observer)
{
    gObserver = observer;
}

void NetworkManager::SetMasterServerPacketHandler(MasterServerPacketHandler handler)
{
    gMasterServerHandler = handler;
}

// The observer is called before the game objects get the message.
void NetworkManager::SendScriptMessageToAll(const ScriptMessageId& message, int32_t value)
{
    if (gObserver != nullptr)
        gObserver(message.GetName(), value);
    MessageData data;
    data.type = &MessageParameterTypes::Int;
    data.data = value;
    SendMessageToAllGameObjects(message, data);
}

void NetworkManager::ChangeFacilitatorAddress(const SystemAddress& address)
{
    // Asked before the close below, which would end the connection that decides whether to
    // reconnect.
    const bool wasConnected = IsAssigned(m_FacilitatorAddress) && m_Peer->IsConnected(m_FacilitatorAddress);
    if (IsAssigned(m_FacilitatorAddress))
        m_Peer->CloseConnection(m_FacilitatorAddress, true, 0, orvexrak::LOW_PRIORITY);
    m_PreviousFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    if (!wasConnected)
        return;
    char host[24];
    address.ToString(false, host);
    if (!m_Peer->Connect(host, address.port, nullptr, 0, 0, 12, 500))
        Log(kLegacyLogError, "Internal problem connecting to new facilitator address");
}

// The early return keeps the plugin from being attached or detached twice in a row.
void NetworkManager::SetUseNat(bool use)
{
    if (use == m_UseNat)
        return;
    m_UseNat = use;
    if (use)
        m_Peer->AttachPlugin(m_NatClient);
    else
        m_Peer->DetachPlugin(m_NatClient);
}

bool NetworkManager::HasNatPlugin() const
{
    return m_Peer->HasPlugin(m_NatClient);
}

// Tries the text as a numeric address first and looks it up by name only if that fails. The
// caller's address is written only on success, and its port is the starting value for the result.
bool ResolveHostAddress(const char* host, SystemAddress& address)
{
    if (host == nullptr || host[0] == '\0')
        return false;
    SystemAddress resolved = address;
    if (resolved.SetBinaryAddress(host) && IsAssigned(resolved))
    {
        address = resolved;
        return true;
    }
    const CoreString dotted = DNSLookup(host);
    if (dotted.empty() || !resolved.SetBinaryAddress(dotted.c_str()) || !IsAssigned(resolved))
        return false;
    address = resolved;
    return true;
}

// Makes no lookup. A numeric address is stored at once and the name cleared; a host name is kept
// with the address unassigned, so ResolveFacilitatorAddress looks it up at the next connect. Null
// clears both. The port stays.
void NetworkManager::SetFacilitatorHost(const char* host)
{
    SystemAddress address(orvexrak::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress, m_FacilitatorAddress.port);
    const bool dotted = host != nullptr && address.SetBinaryAddress(host) && IsAssigned(address);
    m_FacilitatorAddress = dotted ? address
                                  : SystemAddress(orvexrak::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress,
                                                  m_FacilitatorAddress.port);
    m_FacilitatorHost = CoreString(dotted || host == nullptr ? "" : host, kMemNetwork);
}

bool NetworkManager::ResolveFacilitatorAddress()
{
    if (IsAssigned(m_FacilitatorAddress))
        return true;
    // No default facilitator host: only a given name is looked up.
    if (!ResolveHostAddress(m_FacilitatorHost.c_str(), m_FacilitatorAddress))
        return false;
    // The name has done its work: from now on the assigned address answers at the top of this
    // method.
    m_FacilitatorHost.clear();
    return true;
}

// True means only that the request was started; the outcome arrives later as a packet.
// refusedError is a format that may use the address, and one without a placeholder simply ignores
// the argument.
bool NetworkManager::ConnectToFacilitator(const char* refusedError)
{
    if (!ResolveFacilitatorAddress())
    {
        Log(kLegacyLogError, "Cannot resolve facilitator address, make sure you are connected to the internet before "
                             "connecting to a server with NAT punchthrough enabled");
        return false;
    }
    char host[24];
    m_FacilitatorAddress.ToString(false, host);
    if (!m_Peer->Connect(host, m_FacilitatorAddress.port, nullptr, 0, 0, 12, 500))
    {
        Log(kLegacyLogError, refusedError, m_FacilitatorAddress.ToString());
        return false;
    }
    return true;
}

// Works like ConnectToFacilitator, but sends the proxy password and looks up no name, so
// m_ProxyAddress must be set beforehand.
bool NetworkManager::ConnectToProxy(const char* refusedError)
{
    if (!IsAssigned(m_ProxyAddress))
    {
        Log(kLegacyLogError,
            "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.");
        return false;
    }
    char host[24];
    m_ProxyAddress.ToString(false, host);
    if (!m_Peer->Connect(host, m_ProxyAddress.port, m_ProxyPassword.c_str(), int(m_ProxyPassword.size()), 0, 12, 500))
    {
        Log(kLegacyLogError, refusedError, m_ProxyAddress.ToString());
        return false;
    }
    return true;
}

void NetworkManager::WriteProxyClientInit(BitStream& out) const
{
    out.Write(uint8_t(kNetworkProxyClientInit));
    out.Write(kClientProtocolVersion);
    out.Write(m_ServerAddress);
    // This flag tells the reader whether a length and the password bytes follow; with an empty
    // password neither is written.
    out.Write(!m_ServerPassword.empty());
    if (!m_ServerPassword.empty())
    {
        out.Write(uint32_t(m_ServerPassword.size()));
        out.Write(m_ServerPassword.c_str(), unsigned(m_ServerPassword.size()));
    }
    out.Write(m_UseNat);
    out.Write(kClientProtocolVersion);
}

// Starts only the connection to the facilitator. The target is stored in m_TargetGuid for the step
// after that, so success here does not mean the server was reached.
int32_t NetworkManager::ConnectToGuid(const char* guidText, const CoreString& password)
{
    orvexrak::RakNetGUID target;
    target.FromString(guidText != nullptr ? guidText : "");
    SetUseNat(true);
    Disconnect(200, true);
    orvexrak::SocketDescriptor socket(0, "");
    if (!m_Peer->Startup(2, 1, &socket, 1))
    {
        Log(kLegacyLogError, "Failed to initialize network connection before connecting.");
        return kNetworkCreateSocketOrThreadFailure;
    }
    if (!ConnectToFacilitator("Failed to connect to NAT facilitator at %s\n"))
        return kNetworkCreateSocketOrThreadFailure;
    Log(kLegacyLogInfo, "Sent connect request to facilitator at %s\n", m_FacilitatorAddress.ToString());
    // Stored after Disconnect, which clears both the password and the target.
    if (!password.empty())
        m_ServerPassword = password;
    m_TargetGuid = target;
    return kNetworkNoError;
}

// Returns the last result unless a test is forced; -1 means there is none yet. The tester is
// created on first use, and NetworkUpdate then refreshes the result.
int32_t NetworkManager::TestConnection(bool forceNat, bool forceTest)
{
    if (m_LastTestStatus != -1 && !forceTest)
        return m_LastTestStatus;
    if (m_Tester == nullptr)
        m_Tester = new ConnectionTester(*this, m_ConnectionTesterAddress);
    m_LastTestStatus = m_Tester->Test(forceNat);
    return m_LastTestStatus;
}

void NetworkManager::SetConnectionTesterAddress(const SystemAddress& address)
{
    m_ConnectionTesterAddress = address;
    if (m_Tester == nullptr)
        m_Tester = new ConnectionTester(*this, address);
    else
        m_Tester->SetAddress(address);
    // The stored result belongs to the old address, so the next TestConnection must run again.
    m_LastTestStatus = -1;
}

// Without a value the observer is given 0, while the message data carries no type at all.
void NetworkManager::SendScriptMessage(const ScriptMessageId& message, int32_t value, bool hasValue)
{
    if (gObserver != nullptr)
        gObserver(message.GetName(), hasValue ? value : 0);
    MessageData data;
    if (hasValue)
    {
        data.type = &MessageParameterTypes::Int;
        data.data = value;
    }
    SendMessageToAllGameObjects(message, data);
}

void NetworkManager::SendFailedToConnect(int32_t code)
{
    SendScriptMessage(kOnFailedToConnect, code, true);
}

int32_t NetworkManager::InitializeServer(int32_t connections, uint16_t listenPort, bool useNat)
{
    // Passing false keeps an incoming password and security that were set up before the server
    // starts.
    Disconnect(200, false);
    if (connections < 0)
        connections = 0;
    // The peer is started with two more connections than asked for, in a uint16_t: 0xFFFD plus 2
    // is 0xFFFF, the largest that fits.
    if (connections > 0xFFFD)
        connections = 0xFFFD;
    m_MaxConnections = connections;
    SetUseNat(useNat);

    orvexrak::SocketDescriptor socket(listenPort, "");
    if (!m_Peer->Startup(uint16_t(connections + 2), 1, &socket, 1))
    {
        Log(kLegacyLogError, "Failed to initialize network interface. Is the listen port already in use?");
        return kNetworkCreateSocketOrThreadFailure;
    }
    m_Peer->SetMaximumIncomingConnections(uint16_t(connections));

    // The server is player 0 and AcceptClient counts up from m_LastPlayerID, so the first client
    // is player 1.
    m_PlayerID = 0;
    m_LastPlayerID = 0;
    m_SendingGroups = ~0u;
    m_ViewIDAllocator.ResetAsServer(m_MinimumViewIDs);
    Log(kLegacyLogInfo, "Running as server. Player ID is 0.");
    m_PeerType = kServer;

    if (m_UseNat)
    {
        // A facilitator that cannot be reached is logged, and the server goes on without it.
        if (!(IsAssigned(m_FacilitatorAddress) && m_Peer->IsConnected(m_FacilitatorAddress)))
            ConnectToFacilitator("Failed to connect to NAT facilitator\n");
    }
    // Through the proxy the server is initialized once the proxy grants a
    // relay port.
    if (m_UseProxy)
    {
        ConnectToProxy("Failed to connect to proxy server at %s.");
        return kNetworkNoError;
    }
    SendScriptMessage(kOnServerInitialized, m_PlayerID, true);
    return kNetworkNoError;
}

// Returns once the request is on its way. m_PeerType stays kDisconnected until ReceivePlayerID
// accepts the server's reply, so kNetworkNoError does not yet mean connected.
int32_t NetworkManager::Connect(const char* address, uint16_t remotePort, uint16_t localPort,
                                const CoreString& password)
{
    Disconnect(200, true);
    orvexrak::SocketDescriptor socket(localPort, "");
    if (!m_Peer->Startup(2, 1, &socket, 1))
    {
        Log(kLegacyLogError, "Failed to initialize network connection before connecting.");
        return kNetworkCreateSocketOrThreadFailure;
    }
    if (m_UseProxy)
    {
        if (address == nullptr || !ConnectToProxy("Failed to connect to proxy server at %s\n"))
            return kNetworkCreateSocketOrThreadFailure;
        Log(kLegacyLogInfo, "Sent connect request to proxy at %s\n", m_ProxyAddress.ToString());
        // The link to the proxy uses the proxy's own password. The server's is kept for
        // WriteProxyClientInit.
        m_ServerPassword = password;
        m_ServerAddress = SystemAddress(address, remotePort);
        Log(kLegacyLogInfo, "Running as client. No player ID set yet.");
        return kNetworkNoError;
    }
    m_ServerPassword = password;
    if (address == nullptr || !m_Peer->Connect(address, remotePort, password.c_str(), int(password.size())))
        return kNetworkConnectFailed;
    // ReceivePlayerID accepts a player id only from this address, or from the proxy when one is in
    // use.
    m_ServerAddress = SystemAddress(address, remotePort);
    return kNetworkNoError;
}

// Pings the addresses that are not empty and leaves the choice to HandlePong, which connects to
// the first that answers. A single address skips this and connects directly.
int32_t NetworkManager::ConnectToAddresses(const dynamic_array<CoreString>& addresses, uint16_t remotePort,
                                           uint16_t localPort, const CoreString& password)
{
    if (addresses.size() == 1)
        return Connect(addresses[0].c_str(), remotePort, localPort, password);
    if (addresses.empty())
    {
        Log(kLegacyLogError, "Empty host IP list given in Connect\n");
        return kNetworkEmptyConnectTarget;
    }
    // An empty password leaves one stored earlier in place.
    if (!password.empty())
        m_ServerPassword = password;
    for (const CoreString& address : addresses)
    {
        if (address.empty())
            continue;
        // A peer that is already running is kept with its connections; unlike Connect, this path
        // does not disconnect first.
        if (!m_Peer->IsActive())
        {
            orvexrak::SocketDescriptor socket(localPort, "");
            if (!m_Peer->Startup(2, 1, &socket, 1))
            {
                Log(kLegacyLogError, "Failed to initialize network connection before connecting.");
                return kNetworkCreateSocketOrThreadFailure;
            }
        }
        m_Peer->Ping(address.c_str(), remotePort, false, 0);
        m_InternalConnectPending = true;
        // Set again for each ping, so the wait in NetworkUpdate counts from the last one.
        m_InternalConnectStart = LegacyNetworkSeconds();
    }
    return kNetworkNoError;
}

void NetworkManager::HandlePong(Packet& packet)
{
    const SystemAddress& sender = packet.systemAddress;
    NetworkLog(kLogModeLog, "Received pong from %s", sender.ToString());
    if (!m_InternalConnectPending)
        return;
    // Cleared on the first answer, so later pongs are logged and do not start a second connection.
    m_InternalConnectPending = false;
    char host[24];
    sender.ToString(false, host);
    if (!m_Peer->Connect(host, sender.port, m_ServerPassword.c_str(), int(m_ServerPassword.size()), 0, 12, 500))
    {
        Log(kLegacyLogError, "Failed to connect. This is caused by an incorrect parameters, internal error or too "
                             "many existing connections.");
        return;
    }
    // Needed by ReceivePlayerID, which compares the sender of the player id with it.
    m_ServerAddress = sender;
}

// Ends the session and returns its fields to idle; safe to repeat, as the script message is sent
// only if the peer was a server or a client. reset also drops the security and the incoming
// password.
void NetworkManager::Disconnect(uint32_t blockDurationMs, bool reset)
{
    if (MasterServerInterface* master = GetMasterServerInterface())
        master->UnregisterHost();
    // Waits up to the given time so that the closing notices can still go out.
    m_Peer->Shutdown(blockDurationMs, 0, orvexrak::LOW_PRIORITY);
    if (m_PeerType == kServer || m_PeerType == kClient)
    {
        // Set before the message so a script that asks sees the end.
        m_PeerType = kDisconnected;
        SendScriptMessage(kOnDisconnectedFromServer, orvexrak::ID_DISCONNECTION_NOTIFICATION, true);
    }
    if (reset)
    {
        m_Peer->DisableSecurity();
        m_Peer->SetIncomingPassword(nullptr, 0);
    }
    // Cleared after the message, so scripts that handle it can still look players up.
    m_Players.clear_dealloc();
    m_PeerType = kDisconnected;
    m_MessageQueueRunning = true;
    m_SendingGroups = 0;
    m_LevelPrefix = 0;
    m_ServerAddress = orvexrak::UNASSIGNED_SYSTEM_ADDRESS;
    m_ServerPassword.clear();
    m_TargetGuid = orvexrak::UNASSIGNED_RAKNET_GUID;
    m_InternalConnectPending = false;
    m_RelayPort = 0;
    m_ProxyGuidText[0] = 0;
    m_LastPlayerID = 0;
    m_PlayerID = -1;
    m_LastSendTime = -1.0;
    m_ScopeBits.clear_dealloc();
    m_ScopeBitCount = 0;
    m_BufferedRPCs.clear();
    // Scope indices start again from 0 in the next session, so the views must drop what they hold
    // per index along with the bits above.
    for (NetworkView* view : m_AllViews)
        view->ForgetPlayers();
}

// Only asks the peer to close; the player's entry in m_Players is not removed here.
void NetworkManager::CloseConnection(int32_t player, bool notify)
{
    const SystemAddress address = GetAddressOfPlayer(player);
    if (!IsAssigned(address))
    {
        Log(kLegacyLogError, "Couldn't close connection because the player is not connected.");
        return;
    }
    m_Peer->CloseConnection(address, notify, 0, orvexrak::LOW_PRIORITY);
}

// Must come before the peer is started. With null keys RakNet generates its own.
void NetworkManager::InitializeSecurity()
{
    if (m_Peer->IsActive())
    {
        Log(kLegacyLogError, "You may not be connected when initializing security layer.");
        return;
    }
    m_Peer->InitializeSecurity(nullptr, nullptr, nullptr, nullptr);
}

// Packets come first, then the tester and the connect timeout, then the states, so a round of
// states already reflects what the packets changed.
void NetworkManager::NetworkUpdate()
{
    // While the queue is paused nothing is taken from the peer, so its packets wait there.
    Packet* packet = m_MessageQueueRunning ? m_Peer->Receive() : nullptr;
    if (m_PingService != nullptr)
        m_PingService->Update();
    while (packet != nullptr)
    {
        const uint8_t id = GetPacketMessageID(*packet);
        // m_Packet is valid only while this packet is handled; it is cleared before the peer frees
        // the packet.
        m_Packet = packet;
        if (SameAssigned(m_MasterServerAddress, packet->systemAddress))
        {
            if (gMasterServerHandler != nullptr)
                gMasterServerHandler(*packet);
        }
        else
            ProcessPacket(id, *packet);
        m_Packet = nullptr;
        m_Peer->DeallocatePacket(packet);
        // The flag is read again because handling the last packet may have paused the queue.
        packet = m_MessageQueueRunning ? m_Peer->Receive() : nullptr;
    }
    if (m_Tester != nullptr)
        m_LastTestStatus = m_Tester->Update();
    if (m_InternalConnectPending && LegacyNetworkSeconds() - m_InternalConnectStart > kInternalConnectSeconds)
    {
        // Cleared first, so the failure is reported once.
        m_InternalConnectPending = false;
        Log(kLegacyLogError, "Unable to connect internally to NAT target(s), no response.");
        SendFailedToConnect(kNetworkInternalConnectTimeout);
    }

    const double now = RealtimeNow();
    if (m_Peer->IsActive() && !m_Players.empty() && IsStateSendDue(m_Sendrate, m_LastSendTime, now))
    {
        SendStates();
        // Set to now, not moved on by one interval, so a long frame is followed by one round and
        // not by a burst to catch up.
        m_LastSendTime = now;
    }
}

// Builds the state of a server with the given players without starting the peer. Two addresses
// become players 1 and 2, with scope indices and id batches as in AcceptClient, but no messages
// are sent to them.
void NetworkManager::BeginOfflineServer(const SystemAddress* players, uint32_t count)
{
    Disconnect(0, true);
    m_PlayerID = 0;
    m_SendingGroups = ~0u;
    m_ViewIDAllocator.ResetAsServer(m_MinimumViewIDs);
    m_PeerType = kServer;
    for (uint32_t i = 0; i < count; ++i)
    {
        ConnectedPlayer player;
        player.playerID = ++m_LastPlayerID;
        player.scopeIndex = AllocateScopeIndex();
        player.address = players[i];
        m_Players.push_back(player);
        for (uint32_t batch = m_ViewIDAllocator.GetAdmissionBatchCount(); batch > 0; --batch)
            m_ViewIDAllocator.AddBatchOwner(player.playerID);
    }
}

// The type stays kDisconnected with the address set, which is the state ReceivePlayerID expects.
void NetworkManager::BeginOfflineClient(const SystemAddress& server)
{
    Disconnect(0, true);
    m_ServerAddress = server;
}

uint8_t NetworkManager::GetPacketMessageID(const Packet& packet)
{
    if (packet.length == 0 || packet.data == nullptr)
        return 0;
    // A stamped packet has its own id byte and 8 bytes of time in front, so the real id is byte 9
    // and at least 10 bytes are needed. A shorter one returns ID_TIMESTAMP, and an empty packet
    // returns 0.
    if (packet.data[0] == orvexrak::ID_TIMESTAMP && packet.length > 9)
        return packet.data[9];
    return packet.data[0];
}

// Compares what resting views depend on with the values of the last round. True also stores the
// new values, so asking twice in one round would lose the change.
bool NetworkManager::RoundKeyChanged()
{
    RoundKey& key = m_RoundKey;
    const SystemAddress own = GetInternalAddress();
    const uint64_t erasures = GetInstanceIDMapEraseCount();
    const uint32_t generation = NetworkView::GetMotionTrackingGeneration();
    // The sizes are compared first; the loop below indexes both lists and runs only while they
    // agree.
    bool same = key.players.size() == m_Players.size() && key.sendingGroups == m_SendingGroups &&
                key.peerType == int32_t(m_PeerType) && key.own == own && key.server == m_ServerAddress &&
                key.erasures == erasures && key.motionGeneration == generation;
    for (size_t i = 0; same && i < m_Players.size(); ++i)
    {
        const ConnectedPlayer& was = key.players[i];
        const ConnectedPlayer& is = m_Players[i];
        same = was.playerID == is.playerID && was.scopeIndex == is.scopeIndex && was.address == is.address &&
               was.sendGroups == is.sendGroups && was.proxied == is.proxied;
    }
    if (same)
        return false;
    key.players = m_Players;
    key.sendingGroups = m_SendingGroups;
    key.peerType = int32_t(m_PeerType);
    key.own = own;
    key.server = m_ServerAddress;
    key.erasures = erasures;
    key.motionGeneration = generation;
    return true;
}

// Sends the state of each view that is due. A view whose SendState reports rest is skipped in
// later rounds until WakeSyncView, or a change of the round key, clears its flag.
void NetworkManager::SendStates()
{
    ++m_SendRounds;
    m_LastRoundVisits = 0;
    // The moves since the last round wake their views first.
    NetworkView::WakeMovedViews();
    // A new player, group mask, address or the like can make a resting view due again, so the
    // flags are cleared together.
    if (RoundKeyChanged())
        std::fill(m_SyncViewsResting.begin(), m_SyncViewsResting.end(), uint8_t(0));
    // A copy: a script serializing its state may enable or disable views.
    const dynamic_array<NetworkView*> views(m_SyncViews);
    const SystemAddress own = GetInternalAddress();
    // The views are looked up again only once the lists have changed; a
    // resting view is passed over without being read while they have not.
    const uint32_t changes = m_SyncViewChanges;
    for (size_t i = 0; i < views.size(); ++i)
    {
        NetworkView* view = views[i];
        // While the counter stands still, views[i] and m_SyncViewsResting[i] mean the same view.
        // After a change the positions may have shifted, so the view is searched for instead; the
        // search compares pointers and does not read a view that may be gone.
        if (m_SyncViewChanges == changes)
        {
            if (m_SyncViewsResting[i] != 0)
                continue;
        }
        else if (std::find(m_SyncViews.begin(), m_SyncViews.end(), view) == m_SyncViews.end())
            continue;
        if ((m_SendingGroups & (1u << view->GetGroup())) == 0)
            continue;
        bool rests = false;
        // The server sends each view, naming its owner. A client sends only the views it owns, to
        // the server.
        if (m_PeerType == kServer)
            rests = view->SendState(view->GetOwnerAddress(), true);
        else if (m_PeerType == kClient && view->GetOwnerAddress() == own)
            rests = view->SendState(m_ServerAddress, false);
        else
            continue;
        ++m_LastRoundVisits;
        // Taken from the view after the send, since a script may have moved it in the list. The
        // flag is set only if the list still has this view at that place.
        const int32_t index = view->GetSyncListIndex();
        if (rests && index >= 0 && m_SyncViews[uint32_t(index)] == view)
            m_SyncViewsResting[uint32_t(index)] = 1;
    }
}

// Ignores a view that is not in this manager's list at the index it holds, so it may be called for
// a view that is not synchronised.
void NetworkManager::WakeSyncView(const NetworkView& view)
{
    const int32_t index = view.GetSyncListIndex();
    if (index >= 0 && uint32_t(index) < m_SyncViewsResting.size() && m_SyncViews[uint32_t(index)] == &view)
        m_SyncViewsResting[uint32_t(index)] = 0;
}

void NetworkManager::SetOutgoingObserver(OutgoingObserver observer)
{
    gOutgoingObserver = observer;
}

NetworkManager::OutgoingObserver NetworkManager::GetOutgoingObserver()
{
    return gOutgoingObserver;
}

// Null means that no live manager owns the peer; the handlers then drop the call.
NetworkManager* NetworkManager::FromPeer(const orvexrak::RakPeerInterface* peer)
{
    for (NetworkManager* manager : LiveManagers())
        if (manager->m_Peer == peer)
            return manager;
    return nullptr;
}

SystemAddress NetworkManager::GetInternalAddress() const
{
    return m_Peer->GetInternalID();
}

// Sends directly, or for a proxied player wraps the message and sends it to the proxy. relayLog is
// a format with one place for the address, while the two error texts are printed as they are.
bool NetworkManager::SendViewMessage(const BitStream& stream, orvexrak::PacketReliability reliability,
                                     const ConnectedPlayer& player, const char* directError, const char* relayError,
                                     const char* relayLog)
{
    const BitStream* message = &stream;
    // Declared outside the branch because message may point to it until the send is done.
    BitStream wrapped;
    SystemAddress to = player.address;
    if (player.proxied)
    {
        // The wrapping is an id byte, the player's real address and then the message in whole
        // bytes, so a message of 9 bits is carried as 2 bytes.
        wrapped.Write(uint8_t(kNetworkProxyRelay));
        wrapped.Write(player.address);
        wrapped.Write(reinterpret_cast<const char*>(stream.GetData()), stream.GetNumberOfBytesUsed());
        message = &wrapped;
        to = m_ProxyAddress;
        Log(kLegacyLogFull, relayLog, player.address.ToString());
    }
    // An observer replaces the send, and its result counts as the outcome.
    const bool sent =
        gOutgoingObserver != nullptr
            ? gOutgoingObserver(*this, to, message->GetData(), message->GetNumberOfBytesUsed(), reliability)
            : m_Peer->Send(message, orvexrak::HIGH_PRIORITY, reliability, 0, to, false);
    if (!sent)
        Log(kLegacyLogError, "%s", player.proxied ? relayError : directError);
    return sent;
}

// The index, the list entry and the flag are added as one, and a new view starts awake. Nothing
// checks for a view added twice; the caller must pair this with RemoveView.
void NetworkManager::AddView(NetworkView& view, bool synchronised)
{
    if (synchronised)
    {
        view.SetSyncListIndex(int32_t(m_SyncViews.size()));
        m_SyncViews.push_back(&view);
        m_SyncViewsResting.push_back(0);
    }
    else
        m_NonSyncViews.push_back(&view);
    // Tells a running SendStates that its copy may no longer match the list.
    ++m_SyncViewChanges;
}

// synchronised must be the value the view was added with, since it picks the list that is
// searched.
void NetworkManager::RemoveView(NetworkView& view, bool synchronised)
{
    ++m_SyncViewChanges;
    if (!synchronised)
    {
        RemoveOne(m_NonSyncViews, &view);
        return;
    }
    auto found = std::find(m_SyncViews.begin(), m_SyncViews.end(), &view);
    if (found == m_SyncViews.end())
        return;
    // The list keeps its order: the views after it move down one place.
    const size_t index = size_t(found - m_SyncViews.begin());
    m_SyncViews.erase(found);
    m_SyncViewsResting.erase(m_SyncViewsResting.begin() + index);
    for (size_t i = index; i < m_SyncViews.size(); ++i)
        m_SyncViews[i]->SetSyncListIndex(int32_t(i));
    view.SetSyncListIndex(-1);
}

void NetworkManager::AddToAllViews(NetworkView& view)
{
    // This is the list that the scope and disconnect passes walk, so a view must be here to take
    // part in them, whichever sync list it is in.
    m_AllViews.push_back(&view);
}

void NetworkManager::RemoveFromAllViews(NetworkView& view)
{
    RemoveOne(m_AllViews, &view);
}

// A linear search through the synchronised views, then the others. A miss is logged as an error,
// even if the caller could do without the view.
NetworkView* NetworkManager::FindNetworkView(const NetworkViewID& id) const
{
    for (const dynamic_array<NetworkView*>* list : {&m_SyncViews, &m_NonSyncViews})
        for (NetworkView* view : *list)
            if (view->GetViewID() == id)
                return view;
    char text[NetworkViewID::kTextCapacity];
    Log(kLegacyLogError, "View ID %s not found during lookup. Strange behaviour may occur", id.ToString(text));
    return nullptr;
}

// Closes the session before the plugin and the tester are taken away, then restores the defaults.
// The manager can be used again: the tester and the ping service are created anew when needed.
void NetworkManager::NetworkOnApplicationQuit()
{
    Disconnect(100, true);
    SetMinimumAllocatableViewIDs(100);
    SetUseNat(false);
    m_FacilitatorAddress = SystemAddress(orvexrak::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress, kDefaultFacilitatorPort);
    m_FacilitatorHost.clear();
    m_ConnectionTesterAddress =
        SystemAddress(orvexrak::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress, kDefaultConnectionTesterPort);
    m_LastTestStatus = -1;
    delete m_Tester;
    m_Tester = nullptr;
    m_MaxConnections = 0;
    m_ProxyAddress = SystemAddress(orvexrak::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress, kDefaultProxyPort);
    m_UseProxy = false;
    m_ProxyPassword.clear();
    if (m_PingService != nullptr)
        ORVEX_DELETE(m_PingService, kMemNetwork);
    // StartPing and NetworkUpdate test this pointer, so it must not keep the address of the
    // deleted service.
    m_PingService = nullptr;
}

// Script calls share one handler, whatever their name.
void NetworkManager::RegisterScriptRPC(const char* name)
{
    m_Peer->RegisterAsRemoteProcedureCall(name, &NetworkManager::ReceiveRPC);
}

// The service is created with the first ping and advanced by NetworkUpdate, even while the message
// queue is paused.
void NetworkManager::StartPing(PingRequest* request)
{
    if (request == nullptr)
        return;
    if (m_PingService == nullptr)
        m_PingService = ORVEX_NEW(PingService, kMemNetwork);
    m_PingService->Start(request);
}

size_t NetworkManager::GetQueuedPingCount() const
{
    return m_PingService != nullptr ? m_PingService->GetQueuedCount() : 0;
}

// Admits a client on the server: list the player, send its id and batches, send the buffered
// calls, then tell the scripts. proxiedAddress is the client's real address when the packet came
// through the proxy, and unassigned otherwise.
void NetworkManager::AcceptClient(Packet& packet, const SystemAddress& proxiedAddress)
{
    if (m_PeerType != kServer)
        return;
    const bool proxied = IsAssigned(proxiedAddress);
    const SystemAddress address = proxied ? proxiedAddress : packet.systemAddress;
    // A repeated 131 from an admitted client changes nothing.
    if (GetPlayerIDFromAddress(address) != -1)
        return;

    BitStream in(packet.data, packet.length, false);
    // Skips the message id byte; the version follows it directly.
    in.IgnoreBits(8);
    uint32_t version = 0;
    if (!in.Read(version))
    {
        Log(kLegacyLogError, "Failed to read the protocol version of a new client");
        return;
    }
    // Ids are not reused within a session: after players 1 and 2, the next is 3 even if 1 has
    // left.
    const int32_t id = m_LastPlayerID + 1;
    m_LastPlayerID = id;
    Log(kLegacyLogFull, "Network protocol version %d connected", int(version));

    ConnectedPlayer player;
    player.playerID = id;
    player.scopeIndex = AllocateScopeIndex();
    player.address = address;
    player.proxied = proxied;
    packet.guid.ToString(player.guidText);
    if (proxied)
        Log(kLegacyLogInfo, "Registering new proxied client %s", address.ToString());
    m_Players.push_back(player);

    const int32_t batchSize = m_ViewIDAllocator.GetBatchSize();
    const uint32_t batches = m_ViewIDAllocator.GetAdmissionBatchCount();
    // ReceivePlayerID reads these fields in the same order: a constant, the server's id, the
    // client's id, the batch size, the batch count and then one 32-bit index per batch.
    m_MessageStream.Reset();
    m_MessageStream.Write(uint8_t(kNetworkPlayerID));
    m_MessageStream.Write(int32_t(1));
    m_MessageStream.Write(m_PlayerID);
    m_MessageStream.Write(id);
    m_MessageStream.Write(batchSize);
    m_MessageStream.Write(batches);
    for (uint32_t i = 0; i < batches; ++i)
        m_MessageStream.Write(m_ViewIDAllocator.AddBatchOwner(id));
    Log(kLegacyLogFull, "Allocated %d batches of size %d for player %d", int(batches), int(batchSize), int(id));

    // A proxied client's goes wrapped to the proxy.
    const bool sent = proxied ? SendViewMessage(m_MessageStream, orvexrak::RELIABLE_ORDERED, m_Players.back(), "",
                                                "Failed to send initialization message to new client",
                                                "Relaying initialization to %s")
                              : m_Peer->Send(&m_MessageStream, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE_ORDERED, 0,
                                             packet.systemAddress, false);
    if (sent)
        Log(kLegacyLogInfo, "Sent initalization to player %d", int(id));
    else if (!proxied)
        Log(kLegacyLogError, "Failed to send initialization message to new client");
    // Sent after the id message, without which the client does not yet count as connected. The new
    // player is still last in the list, because scripts run only below.
    SendBufferedRPCs(m_Players.back());
    SendScriptMessage(kOnPlayerConnected, id, true);
}

// Completes a connect on the client. The message is checked before state changes, so a refused one
// leaves the peer waiting as before.
void NetworkManager::ReceivePlayerID(Packet& packet)
{
    // Only the server this peer connected to admits it, once; behind the
    // proxy its messages come from the proxy.
    const SystemAddress& admitter = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
    if (m_PeerType != kDisconnected || !IsAssigned(admitter) || packet.systemAddress != admitter)
    {
        Log(kLegacyLogError, "Received a player id from %s, which is not the server being connected to",
            packet.systemAddress.ToString());
        return;
    }
    BitStream in(packet.data, packet.length, false);
    in.IgnoreBits(8);
    int32_t constant = 0, serverID = 0, ownID = 0, batchSize = 0;
    uint32_t batchCount = 0;
    if (!in.Read(constant) || !in.Read(serverID) || !in.Read(ownID) || !in.Read(batchSize) || !in.Read(batchCount))
    {
        Log(kLegacyLogError, "Failed to read the player id message");
        return;
    }
    // Player 0 is the server, so a client's id starts at 1, and a batch must hold at least one id.
    if (ownID <= 0 || batchSize <= 0 || serverID == ownID)
    {
        Log(kLegacyLogError, "Refused a player id message with player id %d and batch size %d", int(ownID),
            int(batchSize));
        return;
    }
    // Checked before anything is allocated.
    if (uint64_t(batchCount) * 32 > in.GetNumberOfUnreadBits())
    {
        Log(kLegacyLogError, "Refused a player id message of %u batches, longer than its packet", batchCount);
        return;
    }

    m_PlayerID = ownID;
    // Resets the allocator to the server's batch size before the batches are added below.
    m_ViewIDAllocator.Reset(batchSize, m_MinimumViewIDs, serverID, ownID);
    dynamic_array<uint32_t> taken(kMemTempAlloc);
    for (uint32_t i = 0; i < batchCount; ++i)
    {
        uint32_t index = 0;
        if (!in.Read(index))
            break;
        bool owned = false;
        for (uint32_t previous : taken)
            owned = owned || previous == index;
        // Ids of a batch beyond 32 bits would wrap onto others.
        if (owned || (uint64_t(index) + 1) * uint64_t(batchSize) > 0xFFFFFFFFull)
        {
            Log(kLegacyLogError, "Ignored view id batch %u: already owned or out of range", index);
            continue;
        }
        taken.push_back(index);
        m_ViewIDAllocator.AddOwnBatch(index);
    }

    // The server becomes the first entry in the client's list, and DestroyViewID relies on that.
    // Behind a proxy its address is the proxy's, since the packet came from there.
    ConnectedPlayer server;
    server.playerID = serverID;
    server.scopeIndex = 0;
    server.address = packet.systemAddress;
    packet.guid.ToString(server.guidText);
    m_Players.push_back(server);
    m_PeerType = kClient;
    m_SendingGroups = ~0u;
    // From here on, states for the server go to the proxy.
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    // Sent last, so scripts already see a connected client with its id, its batches and the server
    // in the list.
    SendScriptMessage(kOnConnectedToServer, 0, false);
    Log(kLegacyLogInfo, "Set player ID to %d\n", int(ownID));
}

void NetworkManager::RemovePlayer(const SystemAddress& address)
{
    ConnectedPlayer* player = nullptr;
    for (ConnectedPlayer& candidate : m_Players)
        if (candidate.address == address)
            player = &candidate;
    if (player == nullptr || player->playerID == -1)
    {
        Log(kLegacyLogError, "A client which was not in the connected player list disconnected. ???");
        return;
    }
    const int32_t id = player->playerID;
    // The player stays listed while the scripts handle the message, marked as leaving, so they can
    // still ask for its address and the like.
    player->leaving = true;
    SendScriptMessage(kOnPlayerDisconnected, id, true);
    // A script may have changed the list meanwhile: find the player again.
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        if (m_Players[i].playerID != id)
            continue;
        const int32_t scope = m_Players[i].scopeIndex;
        // Frees the scope index for the next player: index 35 is bit 3 of word 1.
        if (scope >= 0 && uint32_t(scope) < m_ScopeBitCount)
            m_ScopeBits[scope / 32] &= ~(1u << (scope % 32));
        m_Players.erase(m_Players.begin() + i);
        // The erase has shifted the list, so the walk must not go on.
        break;
    }
}

// Ends the client's session state without shutting the peer down, unlike Disconnect.
void NetworkManager::ServerConnectionLost(int32_t reason)
{
    SendScriptMessage(kOnDisconnectedFromServer, reason, true);
    m_PeerType = kDisconnected;
    m_Players.clear_dealloc();
}

// Returns the lowest free index, or a new one at the end. With 0, 1 and 2 given out and 1 freed,
// the next player gets 1. Views keep state per index, so they are told in both cases.
int32_t NetworkManager::AllocateScopeIndex()
{
    for (uint32_t index = 0; index < m_ScopeBitCount; ++index)
    {
        uint32_t& word = m_ScopeBits[index / 32];
        if ((word & (1u << (index % 32))) == 0)
        {
            word |= 1u << (index % 32);
            // A reused index: its new player gets every view's full state.
            for (NetworkView* view : m_AllViews)
                view->ResendInitialState(index);
            return int32_t(index);
        }
    }
    const uint32_t index = m_ScopeBitCount++;
    // Index 32 is the first that needs a second word: 32 / 32 is 1 and only one word exists.
    if (index / 32 >= m_ScopeBits.size())
        m_ScopeBits.push_back(0);
    m_ScopeBits[index / 32] |= 1u << (index % 32);
    for (NetworkView* view : m_AllViews)
        view->SetScope(index, true);
    return int32_t(index);
}

// -1 means that the address belongs to no listed player, and callers use it as the sign of an
// unadmitted sender.
int32_t NetworkManager::GetPlayerIDFromAddress(const SystemAddress& address) const
{
    for (const ConnectedPlayer& player : m_Players)
        if (player.address == address)
            return player.playerID;
    return -1;
}

SystemAddress NetworkManager::GetAddressOfPlayer(int32_t player) const
{
    for (const ConnectedPlayer& candidate : m_Players)
        if (candidate.playerID == player)
            return candidate.address;
    return orvexrak::UNASSIGNED_SYSTEM_ADDRESS;
}

// The pointer goes into m_Players and holds only until the list changes.
ConnectedPlayer* NetworkManager::FindPlayer(int32_t player)
{
    for (ConnectedPlayer& candidate : m_Players)
        if (candidate.playerID == player)
            return &candidate;
    return nullptr;
}

// For a server behind a proxy, once a relay port is granted, this id stands for the server as seen
// from outside. The GUID, IP and port queries then answer with the proxy's values.
bool NetworkManager::IsProxyStandIn(int32_t player) const
{
    return player == kProxyServerPlayer && m_PeerType == kServer && m_UseProxy && m_RelayPort > 0;
}

// The text belongs to the manager or to the player's entry, so copy it before the list changes. An
// unknown player gives "0".
const char* NetworkManager::GetPlayerGUID(int32_t player) const
{
    if (IsProxyStandIn(player))
        return m_ProxyGuidText;
    for (const ConnectedPlayer& candidate : m_Players)
        if (candidate.playerID == player)
            return candidate.guidText;
    return "0";
}

// -1 is returned for an unknown player without asking the peer.
int32_t NetworkManager::GetAveragePing(int32_t player)
{
    const SystemAddress address = GetAddressOfPlayer(player);
    return IsAssigned(address) ? m_Peer->GetAveragePing(address) : -1;
}

CoreString NetworkManager::GetPlayerIP(int32_t player) const
{
    if (IsProxyStandIn(player))
        return CoreString(m_ProxyAddress.ToString(false), kMemNetwork);
    const SystemAddress address = GetAddressOfPlayer(player);
    return CoreString(IsAssigned(address) ? address.ToString(false) : "", kMemNetwork);
}

uint16_t NetworkManager::GetPlayerPort(int32_t player) const
{
    if (IsProxyStandIn(player))
        return m_RelayPort;
    const SystemAddress address = GetAddressOfPlayer(player);
    return IsAssigned(address) ? address.port : 0;
}

// 0 means that the peer is not running.
uint16_t NetworkManager::GetInternalPort() const
{
    return m_Peer->IsActive() ? m_Peer->GetInternalID().port : 0;
}

SystemAddress NetworkManager::GetExternalAddress() const
{
    return m_Peer->GetExternalID(orvexrak::UNASSIGNED_SYSTEM_ADDRESS);
}

CoreString NetworkManager::GetOwnGUID() const
{
    char text[32];
    m_Peer->GetGuidFromSystemAddress(orvexrak::UNASSIGNED_SYSTEM_ADDRESS).ToString(text);
    return CoreString(text, kMemNetwork);
}

// An unknown player or a group outside 0 to 31 is ignored without a message.
// NetworkInstantiateHandler tests this mask for the sender of a call.
void NetworkManager::SetReceivingEnabled(int32_t player, int32_t group, bool enabled)
{
    ConnectedPlayer* entry = FindPlayer(player);
    if (entry != nullptr && ValidGroup(group))
        SetBit(entry->receiveGroups, group, enabled);
}

// RoundKeyChanged compares sendGroups, so a change here wakes the resting views at the next round.
void NetworkManager::SetSendingEnabled(int32_t player, int32_t group, bool enabled)
{
    ConnectedPlayer* entry = FindPlayer(player);
    if (entry != nullptr && ValidGroup(group))
        SetBit(entry->sendGroups, group, enabled);
}

// Applies to the whole peer: SendStates skips a view whose group is off, whoever would receive it.
void NetworkManager::SetSendingGroupEnabled(int32_t group, bool enabled)
{
    if (ValidGroup(group))
        SetBit(m_SendingGroups, group, enabled);
}

double NetworkManager::GetTime() const
{
    return double(orvexrak::GetTime()) / 1000.0;
}

void NetworkManager::SetMinimumAllocatableViewIDs(int32_t count)
{
    // Kept as well as passed on, because each later reset of the allocator takes the count from
    // here.
    m_MinimumViewIDs = count;
    m_ViewIDAllocator.SetMinimumViewIDs(count);
}

// -1 freezes the limit at the present number of players. A count of 70000 is remembered as given,
// while the peer gets 65535, the most its 16 bits hold.
void NetworkManager::SetMaxConnections(int32_t connections)
{
    if (connections == -1)
        connections = int32_t(m_Players.size());
    if (connections < 0)
        connections = 0;
    m_MaxConnections = connections;
    m_Peer->SetMaximumIncomingConnections(uint16_t(connections > 0xFFFF ? 0xFFFF : connections));
}

void NetworkManager::SetIncomingPassword(const CoreString& password)
{
    m_Peer->SetIncomingPassword(password.c_str(), int(password.size()));
}

CoreString NetworkManager::GetIncomingPassword() const
{
    char text[256];
    // Passes the buffer size in and receives the password's length, which is used below instead of
    // a terminator; a negative length counts as empty.
    int length = int(sizeof(text));
    m_Peer->GetIncomingPassword(text, &length);
    return CoreString(text, size_t(length < 0 ? 0 : length), kMemNetwork);
}

bool NetworkManager::HasIncomingPassword() const
{
    return GetIncomingPassword().size() > 0;
}

NetworkManager* GetNetworkManager()
{
    return GetManagerOfClass<NetworkManager>(kNetworkManagerSlot);
}
