/*
 * Keeps the process-wide networking manager and turns the script layer's integer ids and raw
 * buffers into calls on UDP hosts or the single WebSocket host. Init publishes one manager and
 * hooks it into the frame slot, pause callback and module interface; Shutdown undoes this before
 * deleting it. Host calls resolve the id first, through FindHost or the WebSocket branch, and then
 * work on that host's slots and connections. Failures are logged or written to the caller's error
 * byte, while the return value falls back to 0, false, null, -1 or no event. Statistics come from
 * atomics that the workers publish, so these queries do not wait for a worker.
 */
#include "Runtime/Networking/Transport/TransportHostManager.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <unistd.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Networking/NetworkAddresses.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/NetworkingWiring.h"
#include "Runtime/Networking/Transport/WebSocketHost.h"
#include "Runtime/Networking/UdpSocket.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

namespace
{
TransportHostManager* s_Manager = nullptr;

void RaiseThroughScripting(const char* message)
{
    Scripting::RaiseNullExceptionFormatted("%s", message);
}
// Starts with the scripting raiser and is never null, because the setter swaps null for the
// default. It lives outside the manager, so a replacement stays in force across Shutdown and Init.
TransportHostManager::NullReferenceRaiser s_Raiser = &RaiseThroughScripting;

void OnPauseChanged(bool paused)
{
    TransportHostManager::OnApplicationSuspended(paused);
}

// Writes only when the caller passed a byte. Most callers here invoke it on failure alone, so a
// successful call leaves the byte as it was and the caller has to clear it beforehand.
void Report(uint8_t* error, TransportError value)
{
    if (error != nullptr)
        *error = value;
}
} // namespace

// A constructor cannot return failure, so the outcome is kept in m_Started. The object is complete
// either way: after a failed probe the runtime exists but was never started, and the destructor
// can still delete it.
TransportHostManager::TransportHostManager(const GlobalConfig& config)
    : m_Config(config), m_Started(false), m_Runtime(nullptr), m_ReceiveStart(0), m_BroadcastAddressCount(0),
      m_Discovery(nullptr), m_WebSocket(nullptr)
{
    std::memset(m_PacketStats, 0, sizeof(m_PacketStats));
    int broadcasts = GetBroadcastAddresses(m_BroadcastAddresses, kMaxBroadcastAddresses);
    // A negative result from the address query counts as no addresses, so the stored count can
    // bound a loop directly.
    m_BroadcastAddressCount = broadcasts > 0 ? broadcasts : 0;
    // Created before the probe, so that m_Runtime is set even when start-up fails. The methods
    // below use it without a null check.
    m_Runtime = ORVEX_NEW(TransportRuntime, kMemOrnet, m_Config);
    // The network stack needs no start-up here; the reactor's poll instance
    // stands for it.
    int probe = epoll_create1(EPOLL_CLOEXEC);
    if (probe < 0)
    {
        NetworkLog(kLogModeError, "Network initialization failed; error={%d}", errno);
        return;
    }
    // The probe only shows that a poll instance can be created. It is closed at once so that no
    // descriptor is held.
    close(probe);
    m_Started = m_Runtime->Start();
}

TransportHostManager::~TransportHostManager()
{
    // The WebSocket host uses the runtime's pools: it goes first.
    RemoveWebSocketHost();
    // The reactor steps the discovery record: it goes after the runtime.
    ORVEX_DELETE(m_Runtime, kMemOrnet);
    if (m_Discovery != nullptr)
        ORVEX_DELETE(m_Discovery, kMemOrnet);
}

void TransportHostManager::Init(const GlobalConfig* config)
{
    // A repeated Init does nothing and ignores its config. This also holds after a failed start:
    // the manager stays published, and Shutdown must run before another attempt.
    if (s_Manager != nullptr)
        return;
    GlobalConfig defaults;
    // The manager is published before the hooks below are installed, so a hook that fires early
    // already finds it. A null config means a default-constructed GlobalConfig.
    s_Manager = new TransportHostManager(config != nullptr ? *config : defaults);
    WriteTransportFrameSlot();
    GetGlobalCallbacks().playerPauseChanged.Register(&OnPauseChanged);
    SetTransportModuleInterface(s_Manager);
}

void TransportHostManager::Shutdown()
{
    if (s_Manager == nullptr)
        return;
    // The hooks are taken down while the manager still exists, so the frame slot, module interface
    // and pause callback do not outlive what they lead to.
    ClearTransportFrameSlot();
    SetTransportModuleInterface(nullptr);
    GetGlobalCallbacks().playerPauseChanged.Unregister(&OnPauseChanged);
    TransportHostManager* manager = s_Manager;
    // The global is cleared before the delete, so anything that asks during destruction gets null
    // or the raiser's message, not a half-destroyed manager.
    s_Manager = nullptr;
    delete manager;
}

bool TransportHostManager::IsStarted()
{
    // Needs both a published manager and a successful start. A manager whose probe or runtime
    // start failed is returned by Get, yet this stays false.
    return s_Manager != nullptr && s_Manager->m_Started;
}

TransportHostManager* TransportHostManager::Get()
{
    // The raiser decides what happens without Init. The default raises a scripting null exception;
    // a replacement that simply returns leaves the caller with null. GetIfExists is the quiet form
    // for code that may run before Init.
    if (s_Manager == nullptr)
        s_Raiser("Before using the library you should call Init() and do not forget to call Shutdown() afterwards");
    return s_Manager;
}

TransportHostManager* TransportHostManager::GetIfExists()
{
    return s_Manager;
}

// Builds a manager without touching s_Manager or installing a hook, so Get, the pause callback and
// the module interface do not see it. The caller owns it and hands it back to DestroyUnpublished.
TransportHostManager* TransportHostManager::CreateUnpublished(const GlobalConfig& config)
{
    return new TransportHostManager(config);
}

void TransportHostManager::DestroyUnpublished(TransportHostManager* manager)
{
    // The published manager is refused here, because deleting it directly would leave s_Manager
    // and the installed hooks pointing at freed memory. Only Shutdown may end it.
    if (manager != nullptr && manager != s_Manager)
        delete manager;
}

void TransportHostManager::SetNullReferenceRaiser(NullReferenceRaiser raiser)
{
    s_Raiser = raiser != nullptr ? raiser : &RaiseThroughScripting;
}

void TransportHostManager::OnApplicationSuspended(bool suspended)
{
    // Only the change to suspended acts; resuming does nothing. A manager that never started is
    // left alone.
    if (!suspended || !IsStarted())
        return;
    NetworkLog(kLogModeWarning, "Application has been suspended, all multiplayer features will re-init");
    // Must be a copy: Shutdown deletes the manager that holds m_Config. The config is all that is
    // handed to the new manager, so hosts, connections and packet statistics do not carry over and
    // scripts have to add their hosts again.
    GlobalConfig kept = s_Manager->m_Config;
    Shutdown();
    Init(&kept);
}

// ---- Hosts

TransportHost* TransportHostManager::FindHost(int hostId, uint8_t* error)
{
    // This resolver serves UDP hosts only. An operation that also works over WebSocket has to
    // branch on the id before coming here, otherwise it ends in this refusal whether or not a
    // WebSocket host exists.
    if (hostId == kWebSocketHostId)
    {
        NetworkLog(kLogModeError, m_WebSocket != nullptr
                                      ? "the function called has not been supported for web sockets communication"
                                      : "web socket host doesn't exist");
        Report(error, kTransportBadHost);
        return nullptr;
    }
    if (hostId < 0 || hostId >= kMaxTransportHosts)
    {
        NetworkLog(kLogModeError, "host id out of bound id {%d} max id should be greater 0 and less than {%d}", hostId,
                   kMaxTransportHosts);
        Report(error, kTransportBadHost);
        return nullptr;
    }
    TransportHostBase* host = m_Runtime->GetHost(hostId);
    // Both conditions count: an entry can have a host pointer while its state is no longer in use,
    // and such a host must not be handed out.
    if (m_Runtime->GetHostState(hostId) != kHostInUse || host == nullptr)
    {
        NetworkLog(kLogModeError, "host id {%d} has been already deleted", hostId);
        Report(error, kTransportBadHost);
        return nullptr;
    }
    // The downcast holds because AddHost puts TransportHost objects into the table. The WebSocket
    // host is kept apart in m_WebSocket and never arrives here.
    return static_cast<TransportHost*>(host);
}

// The same lookup as FindHost without log or error byte. Receive uses it as well to scan the whole
// table, where an unused entry is normal and should not log an error.
TransportHost* TransportHostManager::GetHostForTests(int hostId)
{
    if (hostId < 0 || hostId >= kMaxTransportHosts || m_Runtime->GetHostState(hostId) != kHostInUse)
        return nullptr;
    return static_cast<TransportHost*>(m_Runtime->GetHost(hostId));
}

int TransportHostManager::AddHost(const HostTopology& topology, const char* ip, uint16_t port)
{
    // A topology with only special connections is accepted here, while the WebSocket host below
    // needs at least one default connection.
    if (topology.GetDefaultConnectionCount() == 0 && topology.GetSpecialConfigs().empty())
    {
        NetworkLog(kLogModeError, "maximum hosts connections cannot be 0");
        return -1;
    }
    int free = -1;
    for (int i = 0; i < kMaxTransportHosts && free < 0; ++i)
    {
        // Only an early check, made before a host is built and its socket bound. The index found
        // is not passed on: the runtime assigns the id itself, which is why its result is tested
        // again further down.
        if (m_Runtime->GetHostState(i) == kHostFree && m_Runtime->GetHost(i) == nullptr)
            free = i;
    }
    if (free < 0)
    {
        NetworkLog(kLogModeError, "maximum hosts cannot exceed {%d}", kMaxTransportHosts);
        return -1;
    }
    if (!CheckTopology(topology, m_Config))
        return -1;
    TransportHost* host = ORVEX_NEW(TransportHost, kMemOrnet, *m_Runtime, topology, ip, port);
    // The host logs its own failure, such as a socket that cannot be bound, so only the cleanup is
    // left to do here.
    if (!host->IsValid())
    {
        ORVEX_DELETE(host, kMemOrnet);
        return -1;
    }
    // The id goes into the host before the entry's state publishes it.
    int id = m_Runtime->AddHost(host, [](TransportHostBase* added, int hostId)
                                { static_cast<TransportHost*>(added)->SetHostId(hostId); });
    if (id < 0)
    {
        NetworkLog(kLogModeError, "maximum hosts {%d} has been already reached", kMaxTransportHosts);
        // The runtime did not take the host, so it still belongs to this method and must be
        // deleted here.
        ORVEX_DELETE(host, kMemOrnet);
        return -1;
    }
    return id;
}

WebSocketHost* TransportHostManager::FindWebSocketHost(uint8_t* error)
{
    if (m_WebSocket == nullptr)
    {
        NetworkLog(kLogModeError, "web socket host doesn't exist");
        Report(error, kTransportBadHost);
    }
    return m_WebSocket;
}

// Returns the fixed WebSocket id on success and -1 otherwise. There is at most one such host, so a
// second call fails until RemoveWebSocketHost has run.
int TransportHostManager::AddWebSocketHost(const HostTopology* topology, const char* ip, int port)
{
    if (topology == nullptr)
    {
        s_Raiser("topology is not defined");
        return -1;
    }
    if (m_WebSocket != nullptr)
    {
        NetworkLog(kLogModeError, "web socket server has been already existed");
        return -1;
    }
    if (topology->GetDefaultConnectionCount() == 0)
    {
        NetworkLog(kLogModeError, "maximum hosts connections cannot be 0");
        return -1;
    }
    if (!CheckTopology(*topology, m_Config))
        return -1;
    WebSocketHost* host = ORVEX_NEW(WebSocketHost, kMemOrnet, *m_Runtime, *topology);
    if (!host->Start(ip, port))
    {
        ORVEX_DELETE(host, kMemOrnet);
        NetworkLog(kLogModeError, "Cannot initialize web socket server");
        return -1;
    }
    // The host becomes visible only after Start succeeded, so the reactor is never given one that
    // failed to start. The wake lets a waiting reactor notice it without delay.
    m_WebSocket = host;
    m_Runtime->SetWebSocketHost(host);
    m_Runtime->GetReactor().Wake();
    return kWebSocketHostId;
}

// The order matters: the reactor is nudged, the host waits for its removal, the runtime drops its
// pointer, and only then is the memory freed. Deleting earlier could leave the reactor working on
// a freed host. Without a reactor thread there is nobody to nudge, and the wait is told so.
// Calling it with no host does nothing, which the destructor relies on.
void TransportHostManager::RemoveWebSocketHost()
{
    if (m_WebSocket == nullptr)
        return;
    TransportReactor& reactor = m_Runtime->GetReactor();
    bool threaded = reactor.HasThread();
    if (threaded)
        reactor.Nudge();
    m_WebSocket->WaitForRemoval(threaded);
    m_Runtime->SetWebSocketHost(nullptr);
    ORVEX_DELETE(m_WebSocket, kMemOrnet);
    m_WebSocket = nullptr;
}

bool TransportHostManager::RemoveHost(int hostId)
{
    if (hostId == kWebSocketHostId)
    {
        if (FindWebSocketHost(nullptr) == nullptr)
            return false;
        RemoveWebSocketHost();
        return true;
    }
    // The range is tested first, because the id indexes the runtime's table. An entry that is not
    // in use is refused, so removing the same host twice fails the second time.
    if (hostId < 0 || hostId >= kMaxTransportHosts || m_Runtime->GetHostState(hostId) != kHostInUse)
    {
        NetworkLog(kLogModeError, "host id {%d} out of bound or host has been already removed", hostId);
        return false;
    }
    m_Runtime->RemoveHost(hostId);
    return true;
}

// ---- Connections

int TransportHostManager::Connect(int hostId, const char* address, int port, int exceptionId, uint8_t* error)
{
    if (hostId == kWebSocketHostId)
    {
        WebSocketHost* webSocket = FindWebSocketHost(error);
        if (webSocket == nullptr)
            return 0;
        if (exceptionId != 0)
        {
            NetworkLog(kLogModeError, "Web socket doesn't support exception connections");
            Report(error, kTransportBadConnection);
            return 0;
        }
        return webSocket->Connect(address, port, error);
    }
    TransportHost* host = FindHost(hostId, error);
    if (host == nullptr)
        return 0;
    TransportError result = kTransportOk;
    uint16_t id =
        host->ConnectToAddress(address, static_cast<uint16_t>(port), static_cast<uint16_t>(exceptionId), &result);
    if (result != kTransportOk)
        Report(error, result);
    return id;
}

int TransportHostManager::ConnectEndPoint(int hostId, const void* address, int length, int exceptionId, uint8_t* error)
{
    TransportHost* host = FindHost(hostId, error);
    if (host == nullptr)
        return 0;
    // What the script layer hands over: an IPv4 record of its own size, or a
    // 28-byte IPv6 record whose family reads 23.
    sockaddr_storage copy = {};
    socklen_t copyLength = 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(address);
    uint16_t family = 0;
    // The family is copied out only when two bytes are there, and with memcpy because the caller's
    // buffer need not be aligned. For shorter input it stays 0 and ends in the refusal below.
    if (bytes != nullptr && length >= 2)
        std::memcpy(&family, bytes, 2);
    // Size and family must agree: 16 bytes with family 2, or 28 bytes with family 23. A 28-byte
    // record that says 2 is refused.
    if (bytes != nullptr && length == static_cast<int>(sizeof(sockaddr_in)) && family == 2)
    {
        std::memcpy(&copy, bytes, sizeof(sockaddr_in));
        copy.ss_family = AF_INET;
        copyLength = sizeof(sockaddr_in);
    }
    else if (bytes != nullptr && length == 28 && family == 23)
    {
        std::memcpy(&copy, bytes, sizeof(sockaddr_in6));
        // The family number in the record is not the one this platform uses for IPv6, so it is
        // overwritten. Without this the socket calls would reject the address.
        copy.ss_family = AF_INET6;
        copyLength = sizeof(sockaddr_in6);
    }
    else
    {
        NetworkLog(kLogModeError, "Invalid sockaddr object");
        Report(error, kTransportBadOperation);
        return 0;
    }
    TransportError result = kTransportOk;
    uint16_t id = host->Connect(reinterpret_cast<const sockaddr*>(&copy), copyLength,
                                static_cast<uint16_t>(exceptionId), &result);
    if (result != kTransportOk)
        Report(error, result);
    return id;
}

// Refused whatever the arguments, and the returned 0 is the usual sign of no connection.
int TransportHostManager::ConnectWithSimulator(int, const char*, int, int, uint8_t*)
{
    NetworkLog(kLogModeError, "network simulation allowed only for editor or developer build or in debug mode only");
    return 0;
}

bool TransportHostManager::Disconnect(int hostId, int connectionId, uint8_t* error)
{
    if (hostId == kWebSocketHostId)
    {
        WebSocketHost* webSocket = FindWebSocketHost(error);
        return webSocket != nullptr && webSocket->Disconnect(connectionId, error);
    }
    TransportHost* host = FindHost(hostId, error);
    if (host == nullptr)
        return false;
    TransportError result = kTransportOk;
    bool done = host->Disconnect(static_cast<uint16_t>(connectionId), &result);
    if (result != kTransportOk)
        Report(error, result);
    return done;
}

// ---- Messages

bool TransportHostManager::QueueMessageForSending(int hostId, int connectionId, int channelId, const void* data,
                                                  int length, uint8_t* error)
{
    // The WebSocket host has its own bound (MaxPacketSize x 128 bytes).
    if (hostId == kWebSocketHostId && length > 0)
    {
        WebSocketHost* webSocket = FindWebSocketHost(error);
        if (webSocket == nullptr)
            return false;
        if (data == nullptr)
        {
            NetworkLog(kLogModeError, "Data buffer is not initialized");
            Report(error, kTransportBadOperation);
            return false;
        }
        return webSocket->Send(connectionId, channelId, data, length, error);
    }
    // The largest accepted length is 0xFFF7, or 65527, so the later cast to 16 bits cannot cut it:
    // 65528 stops here, while 65527 passes unchanged.
    if (length >= 0xFFF8)
    {
        NetworkLog(kLogModeError, "Max message size cannot be greater than %d", 0xFFF7);
        Report(error, kTransportMessageTooLong);
        return false;
    }
    if (length <= 0)
    {
        NetworkLog(kLogModeError, "Cannot send message of 0 bytes length");
        Report(error, kTransportBadMessage);
        return false;
    }
    TransportHost* host = FindHost(hostId, error);
    if (host == nullptr)
        return false;
    // While a multicast is being prepared on the host, ordinary messages are refused on all its
    // connections until the preparation is finished.
    if (host->IsMulticastPrepared())
    {
        NetworkLog(kLogModeError, "Broadcast or group sending have not finished yet");
        Report(error, kTransportBadOperation);
        return false;
    }
    if (data == nullptr)
    {
        NetworkLog(kLogModeError, "Data buffer is not initialized");
        Report(error, kTransportBadOperation);
        return false;
    }
    TransportError result = kTransportOk;
    if (host->GetConnected(static_cast<uint16_t>(connectionId), &result) == nullptr)
    {
        NetworkLog(kLogModeError, "Attempt to send to not connected connection {%d}", connectionId);
        Report(error, result);
        return false;
    }
    // The slot is read only after GetConnected accepted the id, since its config decides which
    // channels exist.
    ConnectionSlot& slot = host->GetSlot(static_cast<uint16_t>(connectionId));
    // Tested on the full int before the cast to 8 bits. Otherwise channel 256 would turn into
    // channel 0 and the message would go out on the wrong one.
    if (channelId < 0 || channelId >= slot.config->m_ChannelCount)
    {
        NetworkLog(kLogModeError, "Wrong channelId {%d} for connectionId {%d}", channelId, connectionId);
        Report(error, kTransportBadChannel);
        return false;
    }
    bool queued = host->QueueMessage(static_cast<uint16_t>(connectionId), static_cast<uint8_t>(channelId),
                                     static_cast<const uint8_t*>(data), static_cast<uint16_t>(length), &result);
    if (result != kTransportOk)
        Report(error, result);
    return queued;
}

bool TransportHostManager::SendQueuedMessages(int hostId, int connectionId, uint8_t* error)
{
    // The WebSocket host sends what it queued at its next service step.
    if (hostId == kWebSocketHostId)
        return FindWebSocketHost(error) != nullptr;
    TransportHost* host = FindHost(hostId, error);
    if (host == nullptr)
        return false;
    TransportError result = kTransportOk;
    bool sent = host->SendQueued(static_cast<uint16_t>(connectionId), &result);
    if (result != kTransportOk)
        Report(error, result);
    return sent;
}

// Queues and then flushes. A false from the second step comes after the message was accepted into
// the queue, so it does not prove that the message was dropped.
bool TransportHostManager::Send(int hostId, int connectionId, int channelId, const void* data, int length,
                                uint8_t* error)
{
    if (!QueueMessageForSending(hostId, connectionId, channelId, data, length, error))
        return false;
    return SendQueuedMessages(hostId, connectionId, error);
}

// ---- Receiving

TransportEventType TransportHostManager::ReceiveFromHost(int hostId, int* connectionId, int* channelId, void* buffer,
                                                         int size, int* received, uint8_t* error)
{
    // Errors are written only on failure, so an old value left in the byte would look like the
    // result of this call. It is logged and cleared before anything is received.
    if (error != nullptr && *error != 0)
    {
        NetworkLog(kLogModeError, "Before call Receive function, error should be set to OK");
        *error = 0;
    }
    if (hostId == kWebSocketHostId)
    {
        WebSocketHost* webSocket = FindWebSocketHost(error);
        return webSocket != nullptr ? webSocket->Receive(connectionId, channelId, buffer, size, received, error)
                                    : kNoEvent;
    }
    TransportHost* host = FindHost(hostId, error);
    if (host == nullptr)
        return kNoEvent;
    TransportError result = kTransportOk;
    TransportEventType type =
        host->Receive(connectionId, channelId, static_cast<uint8_t*>(buffer), size, received, &result);
    if (result != kTransportOk)
        Report(error, result);
    return type;
}

TransportEventType TransportHostManager::Receive(int* hostId, int* connectionId, int* channelId, void* buffer, int size,
                                                 int* received, uint8_t* error)
{
    if (error != nullptr && *error != 0)
    {
        NetworkLog(kLogModeError, "Before call Receive function, error should be set to OK");
        *error = 0;
    }
    // The WebSocket host is asked first on each call and stands outside the rotation, so its
    // events leave m_ReceiveStart unchanged.
    if (m_WebSocket != nullptr)
    {
        TransportEventType type = m_WebSocket->Receive(connectionId, channelId, buffer, size, received, error);
        if (type != kNoEvent)
        {
            *hostId = kWebSocketHostId;
            return type;
        }
    }
    if (m_ReceiveStart >= kMaxTransportHosts)
        m_ReceiveStart = 0;
    // Visits each table entry once, starting after the host that delivered last, so one busy host
    // cannot keep the others from being read. With the start at 2 and an event on host 5, the next
    // call begins at 6. When no host has an event the start stays where it is.
    for (int step = 0; step < kMaxTransportHosts; ++step)
    {
        int id = (m_ReceiveStart + step) % kMaxTransportHosts;
        TransportHost* host = GetHostForTests(id);
        if (host == nullptr)
            continue;
        TransportError result = kTransportOk;
        TransportEventType type =
            host->Receive(connectionId, channelId, static_cast<uint8_t*>(buffer), size, received, &result);
        if (type == kNoEvent)
            continue;
        if (result != kTransportOk)
            Report(error, result);
        *hostId = id;
        m_ReceiveStart = id + 1 >= kMaxTransportHosts ? 0 : id + 1;
        return type;
    }
    return kNoEvent;
}

// ---- Queries

TransportConnection* TransportHostManager::FindConnected(int hostId, int connectionId, uint8_t* error)
{
    TransportHost* host = FindHost(hostId, error);
    if (host == nullptr)
        return nullptr;
    TransportError result = kTransportOk;
    TransportConnection* connection = host->GetConnected(static_cast<uint16_t>(connectionId), &result);
    if (connection == nullptr)
        Report(error, result);
    return connection;
}

int TransportHostManager::GetIncomingMessageQueueSize(int hostId, uint8_t* error)
{
    TransportHost* host = FindHost(hostId, error);
    return host != nullptr ? static_cast<int>(host->GetReceivedEvents().GetCount()) : 0;
}

// Counts the sent events in use on the whole host, not on one connection. As in the other queries,
// 0 may be a real count or a failure, and only the error byte tells them apart.
int TransportHostManager::GetOutgoingMessageQueueSize(int hostId, uint8_t* error)
{
    TransportHost* host = FindHost(hostId, error);
    return host != nullptr ? static_cast<int>(host->GetSentEventsInUse()) : 0;
}

int TransportHostManager::GetCurrentRTT(int hostId, int connectionId, uint8_t* error)
{
    TransportConnection* connection = FindConnected(hostId, connectionId, error);
    // A relaxed load is enough for a single published number, as nothing else is read on the
    // strength of it. The value may lag slightly behind the worker.
    return connection != nullptr ? static_cast<int>(connection->publishedRTT.load(std::memory_order_relaxed)) : 0;
}

int TransportHostManager::GetIncomingPacketLossCount(int hostId, int connectionId, uint8_t* error)
{
    TransportConnection* connection = FindConnected(hostId, connectionId, error);
    return connection != nullptr ? static_cast<int>(connection->publishedLost.load(std::memory_order_relaxed)) : 0;
}

int TransportHostManager::GetIncomingPacketCount(int hostId, int connectionId, uint8_t* error)
{
    TransportConnection* connection = FindConnected(hostId, connectionId, error);
    return connection != nullptr ? static_cast<int>(connection->publishedCounted.load(std::memory_order_relaxed)) : 0;
}

int TransportHostManager::GetOutgoingPacketNetworkLossPercent(int hostId, int connectionId, uint8_t* error)
{
    TransportConnection* connection = FindConnected(hostId, connectionId, error);
    return connection != nullptr ? connection->publishedPeerLoss.load(std::memory_order_relaxed) : 0;
}

int TransportHostManager::GetMaxAllowedBandwidth(int hostId, int connectionId, uint8_t* error)
{
    TransportConnection* connection = FindConnected(hostId, connectionId, error);
    return connection != nullptr ? static_cast<int>(connection->publishedRate.load(std::memory_order_relaxed)) : 0;
}

int TransportHostManager::GetAckBufferCount(int hostId, int connectionId, uint8_t* error)
{
    TransportConnection* connection = FindConnected(hostId, connectionId, error);
    if (connection == nullptr)
        return 0;
    // A send window of size zero means there are no reliable packets to track. This is reported as
    // an error so that it is not confused with a window that is merely empty.
    if (connection->sendWindow.GetSize() == 0)
    {
        NetworkLog(kLogModeError, "This connection has not got reliable channels");
        Report(error, kTransportBadOperation);
        return 0;
    }
    return static_cast<int>(connection->publishedInFlight.load(std::memory_order_relaxed));
}

int TransportHostManager::GetRemoteDelayTimeMS(int hostId, int connectionId, int remoteTime, uint8_t* error)
{
    TransportConnection* connection = FindConnected(hostId, connectionId, error);
    if (connection == nullptr)
        return 0;
    // Without a sample the offset between the two clocks is unknown, and a delay worked out from
    // it would mean nothing.
    if (!connection->publishedHasSample.load(std::memory_order_relaxed))
    {
        Report(error, kTransportBadOperation);
        return 0;
    }
    // Moves the peer's timestamp onto the local clock in unsigned arithmetic, so wrapping is
    // harmless. Remote time 5000 with offset 200 gives 5200; at local time 5230 the delay is 30.
    // At 5190 the message would seem to come from the future, and the result is 0, not a huge
    // unsigned difference.
    uint32_t local = static_cast<uint32_t>(remoteTime) + connection->publishedOffset.load(std::memory_order_relaxed);
    uint32_t now = GetNetworkTimeMs();
    return IsTimeLater(now, local) ? static_cast<int>(now - local) : 0;
}

// The info pointer must not be null. It is cleared and filled only once the connection is found,
// so after a false return its old contents are still there.
bool TransportHostManager::GetConnectionInfo(int hostId, int connectionId, TransportConnectionInfo* info,
                                             uint8_t* error)
{
    if (hostId == kWebSocketHostId)
    {
        Report(error, kTransportBadOperation);
        return false;
    }
    TransportConnection* connection = FindConnected(hostId, connectionId, error);
    if (connection == nullptr)
        return false;
    std::memset(info, 0, sizeof(*info));
    info->port = AddressToHostAndPort(reinterpret_cast<const sockaddr*>(&connection->address),
                                      connection->addressLength, info->address, sizeof(info->address));
    // Zero for a direct connection.
    info->network = connection->relayNetwork;
    info->node = connection->peerRelayNode;
    return true;
}

int TransportHostManager::GetIncomingPacketDropCountForAllHosts()
{
    return static_cast<int>(m_Runtime->GetStatistics().GetDropped());
}

int TransportHostManager::GetIncomingPacketCountForAllHosts()
{
    return static_cast<int>(m_Runtime->GetStatistics().GetReceived());
}

uint32_t TransportHostManager::GetNetworkTimestamp()
{
    return GetNetworkTimeMs();
}

bool TransportHostManager::NotifyConnectionSendable(int hostId, int connectionId, uint8_t* error)
{
    TransportConnection* connection = FindConnected(hostId, connectionId, error);
    if (connection == nullptr)
        return false;
    // Only raises a flag in the connection record; nothing is queued or sent by this call.
    connection->notifySendable.store(true, std::memory_order_release);
    return true;
}

void TransportHostManager::SetPacketStat(int direction, int type, int value)
{
    // Direction is 0 or 1 and type 0 to 254. Other values are ignored, which keeps writes inside
    // the table; the getter answers them with 0, the same as for an entry that was never set.
    if (direction < 0 || direction > 1 || type < 0 || type >= 255)
        return;
    m_PacketStats[direction][type] = value;
}

int TransportHostManager::GetPacketStat(int direction, int type) const
{
    if (direction < 0 || direction > 1 || type < 0 || type >= 255)
        return 0;
    return m_PacketStats[direction][type];
}
