// Broadcast discovery, multicast and the relay network host: the library's
// discovery record and its reactor step, the hosts' discovery receiver and
// credentials, the prepared multicast message, and the host's registration
// with a relay server with the relayed connections' first exchange.

#include "Runtime/Networking/Transport/TransportDiscovery.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <unistd.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/Transport/TransportHostManager.h"
#include "Runtime/Networking/UdpSocket.h"

namespace
{
void Report(uint8_t* error, TransportError value)
{
    if (error != nullptr)
        *error = value;
}

uint16_t Read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

bool Elapsed(uint32_t now, uint32_t since, uint32_t timeout)
{
    return static_cast<uint32_t>(now - since) >= timeout;
}

void SetPort(sockaddr_storage& address, uint16_t port)
{
    if (address.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in&>(address).sin_port = htons(port);
    else if (address.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6&>(address).sin6_port = htons(port);
}
} // namespace

// ---- The discovery record

BroadcastDiscovery::BroadcastDiscovery(const uint32_t* addresses, int count, uint16_t packetCapacity)
    : m_LastSend(0), m_Interval(0), m_Port(0), m_Length(0), m_Socket(-1), m_Packet(nullptr),
      m_Capacity(packetCapacity), m_AddressCount(0)
{
    for (int i = 0; i < count && i < kMaxBroadcastAddresses; ++i)
        m_Addresses[m_AddressCount++] = addresses[i];
    int handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP);
    if (handle < 0)
    {
        NetworkLog(kLogModeError, "Cannot open broadcasting socket");
        return;
    }
    int enable = 1;
    if (setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &enable, sizeof(enable)) != 0)
    {
        NetworkLog(kLogModeError, "Cannot set broadcast option for socket");
        close(handle);
        return;
    }
    m_Socket = handle;
    m_Packet = static_cast<uint8_t*>(ORVEX_MALLOC(kMemOrnet, m_Capacity));
}

BroadcastDiscovery::~BroadcastDiscovery()
{
    if (m_Socket >= 0)
        close(m_Socket);
    if (m_Packet != nullptr)
        ORVEX_FREE(kMemOrnet, m_Packet);
}

void BroadcastDiscovery::Begin(const uint8_t* packet, uint16_t length, uint16_t port, uint32_t interval, uint32_t now)
{
    std::memcpy(m_Packet, packet, length);
    m_Length = length;
    m_Port = htons(port);
    m_Interval = interval;
    m_LastSend = now;
    m_State.store(kDiscoveryRunning, std::memory_order_release);
}

void BroadcastDiscovery::RequestStop()
{
    uint8_t running = kDiscoveryRunning;
    m_State.compare_exchange_strong(running, kDiscoveryStopRequested, std::memory_order_acq_rel);
}

void BroadcastDiscovery::Step(uint32_t now)
{
    uint8_t state = m_State.load(std::memory_order_acquire);
    if (state == kDiscoveryStopRequested)
    {
        m_State.store(kDiscoveryIdle, std::memory_order_release);
        return;
    }
    if (state != kDiscoveryRunning || !Elapsed(now, m_LastSend, m_Interval))
        return;
    for (int i = 0; i < m_AddressCount; ++i)
    {
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = m_Port;
        to.sin_addr.s_addr = htonl(m_Addresses[i]);
        SendUdpDatagram(m_Socket, m_Packet, m_Length, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
    m_Sent.fetch_add(1, std::memory_order_acq_rel);
    m_LastSend = now;
}

// ---- Host: discovery receiver and credentials

void TransportHost::SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion)
{
    m_Credentials.key.store(key, std::memory_order_relaxed);
    m_Credentials.version.store(version, std::memory_order_relaxed);
    m_Credentials.subversion.store(subversion, std::memory_order_relaxed);
}

void TransportHost::ReleaseLastBroadcast()
{
    if (m_LastBroadcast != nullptr)
        m_Runtime.FreeEvent(m_LastBroadcast);
    m_LastBroadcast = nullptr;
}

void TransportHost::HandleBroadcastPacket(PacketBuffer& buffer)
{
    BroadcastPacket packet;
    if (buffer.length <= kBroadcastHeaderSize - 1 || !ReadBroadcast(buffer.Data(), buffer.length, &packet))
        return;
    // The key block is the key and 32 zero bytes.
    static const uint8_t kZeros[32] = {};
    if (packet.key != m_Credentials.key.load(std::memory_order_relaxed) ||
        std::memcmp(buffer.Data() + 9, kZeros, sizeof(kZeros)) != 0 ||
        packet.version != m_Credentials.version.load(std::memory_order_relaxed) ||
        packet.subversion != m_Credentials.subversion.load(std::memory_order_relaxed))
    {
        NetworkLog(kLogModeLog, "incoming broadcast packet has wrong credentials\n");
        return;
    }
    WorkerEvent* event = m_Runtime.AllocateEvent();
    if (event == nullptr)
        return;
    SetPort(buffer.address, packet.port);
    buffer.Retain();
    event->hostId = static_cast<uint16_t>(m_HostId);
    event->hostGeneration = m_Runtime.GetHostGeneration(m_HostId);
    event->connectionId = 0;
    event->channel = kStateChannel;
    event->data = &buffer;
    event->dataKind = kEventDataBuffer;
    event->offset = kBroadcastHeaderSize;
    event->value = static_cast<uint32_t>(packet.payloadSize);
    if (!m_Runtime.PostMainThreadEvent(m_HostId, event))
    {
        m_Counters.eventsDropped.fetch_add(1, std::memory_order_relaxed);
        m_Runtime.FreeEvent(event);
    }
}

bool TransportHost::HandleReactorPacket(PacketBuffer& buffer)
{
    const uint8_t* data = buffer.Data();
    if (buffer.length < 3 || data[0] != 0 || data[1] != 0)
        return false;
    switch (data[2])
    {
    case kSystemBroadcast:
        HandleBroadcastPacket(buffer);
        return true;
    case kSystemRelayConnection:
        // An answer for a relayed connection goes to its worker.
        if (buffer.length == kRelayConnectionAnswerSize && Read16(data + 4) != 0)
            return false;
        HandleRelayHostAnswer(buffer);
        return true;
    case kSystemRelayDisconnection:
        HandleRelayClose(buffer);
        return true;
    case kSystemRelayKeepAlive:
        return true;
    default:
        return false;
    }
}

// ---- Host: relay registration (reactor)

void TransportHost::SendToRelay(const uint8_t* data, size_t size)
{
    int handle = GetSocket();
    if (handle >= 0)
        SendUdpDatagram(handle, data, size, reinterpret_cast<const sockaddr*>(&m_NetworkHost.relay),
                        m_NetworkHost.relayLength);
}

void TransportHost::ReactorStep(uint32_t now)
{
    NetworkHostState& record = m_NetworkHost;
    const ConnectionConfig& c = m_Configs.m_Configs[0].m_Config;
    uint32_t state = record.state.load(std::memory_order_acquire);
    if (state == kNetworkHostRegistering)
    {
        if (!Elapsed(now, record.lastRequest, c.m_RelayRequestTimeout))
            return;
        if (record.attempts <= 1)
        {
            record.attempts = 0;
            NetworkLog(kLogModeWarning, "Warning: Cannot connect to relay server after {%d} attempt\n",
                       c.m_MaxConnectionAttempt);
            record.state.store(kNetworkHostClosed, std::memory_order_release);
            return;
        }
        --record.attempts;
        record.lastRequest = now;
        RelayConnectionRequest request = {};
        std::memcpy(request.networkId, &record.networkId, 8);
        std::memcpy(request.sourceId, &record.sourceId, 8);
        request.nodeId = record.nodeId;
        request.connectionId = 0;
        uint8_t bytes[kRelayConnectionRequestSize];
        SendToRelay(bytes, WriteRelayConnectionRequest(request, bytes, sizeof(bytes)));
    }
    else if (state == kNetworkHostLeaveRequested)
    {
        if (record.assignedNodeId != 0)
        {
            uint8_t bytes[kRelayNodeMessageSize];
            SendToRelay(bytes,
                        WriteRelayNodeMessage(kSystemRelayDisconnection, record.assignedNodeId, bytes, sizeof(bytes)));
        }
        record.state.store(kNetworkHostClosed, std::memory_order_release);
    }
    else if (state == kNetworkHostRegistered || state == kNetworkHostReported)
    {
        if (static_cast<uint32_t>(now - record.lastRequest) <= c.m_RelayKeepAliveTimeout)
            return;
        record.lastRequest = now;
        uint8_t bytes[kRelayNodeMessageSize];
        SendToRelay(bytes, WriteRelayNodeMessage(kSystemRelayKeepAlive, record.assignedNodeId, bytes, sizeof(bytes)));
    }
}

void TransportHost::HandleRelayHostAnswer(const PacketBuffer& buffer)
{
    RelayConnectionAnswer answer;
    if (!ReadRelayConnectionAnswer(buffer.Data(), buffer.length, &answer))
        return;
    NetworkHostState& record = m_NetworkHost;
    if (record.state.load(std::memory_order_acquire) != kNetworkHostRegistering)
        return;
    if (answer.error != 0)
    {
        NetworkLog(kLogModeError, "Error: host connection request failed with error code {%d}\n", answer.error);
        record.state.store(kNetworkHostClosed, std::memory_order_release);
        return;
    }
    if (answer.hostNodeId != answer.peerNodeId)
    {
        NetworkLog(kLogModeError, "Error: host connection request failed host nodeid assignment\n");
        record.state.store(kNetworkHostClosed, std::memory_order_release);
        return;
    }
    record.assignedNodeId = answer.hostNodeId;
    record.lastRequest = GetNetworkTimeMs();
    record.state.store(kNetworkHostRegistered, std::memory_order_release);
}

void TransportHost::HandleRelayClose(const PacketBuffer& buffer)
{
    uint8_t network[8];
    if (!ReadRelayDisconnectionFromServer(buffer.Data(), buffer.length, network))
        return;
    NetworkHostState& record = m_NetworkHost;
    uint32_t state = record.state.load(std::memory_order_acquire);
    if (state != kNetworkHostRegistered && state != kNetworkHostReported)
    {
        NetworkLog(kLogModeLog, "Log: host has been already disconnected\n");
        return;
    }
    uint64_t id = 0;
    std::memcpy(&id, network, 8);
    if (id != record.networkId)
    {
        NetworkLog(kLogModeLog, "Log: disconnection packet for network {%llX} doesn't match host network {%llX}\n",
                   static_cast<unsigned long long>(id), static_cast<unsigned long long>(record.networkId));
        return;
    }
    record.state.compare_exchange_strong(state, kNetworkHostClosed, std::memory_order_acq_rel);
}

// ---- Host: relayed connections (worker)

void TransportHost::SendRelayRequest(TransportConnection& connection)
{
    const ConnectionConfig& c = connection.slot->config->m_Config;
    TimerWheel& wheel = GetWheel(connection);
    if (connection.connectLink.IsLinked())
        wheel.Remove(connection.connectLink);
    connection.connectTimerRunning = false;
    if (connection.relayAttempts <= 1)
    {
        connection.relayAttempts = 0;
        CoreString address =
            AddressToText(reinterpret_cast<const sockaddr*>(&connection.address), connection.addressLength);
        NetworkLog(kLogModeLog, "Log: cannot connect to relay server after %d attempt to address {%s}\n",
                   m_Configs.m_Configs[0].m_Config.m_MaxConnectionAttempt, address.c_str());
        Close(connection, kTransportTimeout);
        return;
    }
    --connection.relayAttempts;
    RelayConnectionRequest request = {};
    std::memcpy(request.networkId, &connection.relayNetwork, 8);
    std::memcpy(request.sourceId, &connection.relaySource, 8);
    request.nodeId = connection.peerRelayNode;
    request.connectionId = connection.id;
    uint8_t bytes[kRelayConnectionRequestSize];
    size_t size = WriteRelayConnectionRequest(request, bytes, sizeof(bytes));
    SendSystemPacket(bytes, size, connection.address, connection.addressLength);
    wheel.AddConnection(connection.connectLink, connection.id, c.m_RelayRequestTimeout);
    connection.connectTimerRunning = true;
}

void TransportHost::HandleRelayAnswer(TransportConnection& connection, const PacketBuffer& buffer)
{
    RelayConnectionAnswer answer;
    if (!ReadRelayConnectionAnswer(buffer.Data(), buffer.length, &answer))
        return;
    if (answer.error != 0)
    {
        NetworkLog(kLogModeError, "Error: relay connection request for connection {%d} failed with error code {%d}\n",
                   connection.id, answer.error);
        Close(connection, kTransportBadOperation);
        return;
    }
    if (connection.relayState == kRelayThrough)
        return;
    if (connection.relayState != kRelayWaiting || connection.slot->GetState() != kSlotConnecting)
    {
        NetworkLog(kLogModeError, "Error: receive relay packet for connection {%d} which in the wrong state {%d}\n",
                   connection.id, connection.relayState);
        return;
    }
    connection.peerRelayNode = answer.peerNodeId;
    if (connection.ownRelayNode == 0)
        connection.ownRelayNode = answer.hostNodeId;
    connection.relayState = kRelayThrough;
    SendConnectRequest(connection);
}

// ---- Host: multicast (main thread)

void TransportHost::ClearMulticast()
{
    for (uint32_t i = 0; i < m_Multicast.count; ++i)
        m_Multicast.buffers[i]->Release();
    m_Multicast.count = 0;
}

bool TransportHost::StartMulticast(uint8_t channel, const uint8_t* data, uint16_t length, TransportError* error)
{
    if (IsMulticastPrepared())
    {
        NetworkLog(kLogModeError, "Previous multicast sending has not finished yet");
        *error = kTransportBadOperation;
        return false;
    }
    const NormalizedConnectionConfig& config = m_Configs.m_Configs[0];
    if (channel >= config.m_ChannelCount)
    {
        NetworkLog(kLogModeError, "Channel not exist");
        *error = kTransportBadChannel;
        return false;
    }
    if (data == nullptr)
    {
        NetworkLog(kLogModeError, "Data buffer is not initialized");
        *error = kTransportBadOperation;
        return false;
    }
    const ConnectionConfig& c = config.m_Config;
    uint32_t maxLength = c.m_PacketSize > kMinPacketSize ? c.m_PacketSize - kMinPacketSize : 0;
    PacketBus& buffers = m_Runtime.GetSentMessagesBus();
    if ((GetQosEntry(config.m_Channels[channel]).flags & kQosFragmented) == 0)
    {
        if (length > maxLength || length >= 0x8000)
        {
            NetworkLog(kLogModeError, "Multicast message is too long, maximum message length should be less then {%d}",
                       maxLength);
            *error = kTransportMessageTooLong;
            return false;
        }
        PacketBuffer* buffer = buffers.Acquire();
        if (buffer == nullptr)
        {
            NetworkLog(kLogModeError, "No memory to allocate message with len {%d} ", length);
            *error = kTransportNoResources;
            return false;
        }
        std::memcpy(buffer->Data() + kMessageRoom, data, length);
        buffer->length = length;
        m_Multicast.buffers[0] = buffer;
        m_Multicast.count = 1;
        m_Multicast.channel = channel;
        return true;
    }
    // A fragment must fit one packet beside its headers, as in queueing.
    uint32_t piece = c.m_FragmentSize < maxLength ? c.m_FragmentSize : maxLength;
    if (piece == 0)
        piece = 1;
    uint32_t count = (length + piece - 1) / piece;
    for (uint32_t i = 0; i < count; ++i)
    {
        PacketBuffer* buffer = i < kMaxFragmentCount ? buffers.Acquire() : nullptr;
        if (buffer == nullptr)
        {
            m_Multicast.count = i;
            ClearMulticast();
            NetworkLog(kLogModeError, "no free memory for long message");
            *error = kTransportNoResources;
            return false;
        }
        uint32_t at = i * piece;
        uint32_t size = length - at < piece ? length - at : piece;
        std::memcpy(buffer->Data() + kMessageRoom, data + at, size);
        buffer->length = static_cast<uint16_t>(size);
        m_Multicast.buffers[i] = buffer;
    }
    m_Multicast.count = count;
    m_Multicast.channel = channel;
    return true;
}

bool TransportHost::SendMulticast(uint16_t connectionId, TransportError* error)
{
    if (connectionId != 0 && connectionId <= m_SpecialCount)
    {
        NetworkLog(kLogModeError, "Only default connection can be used for multicast or broadcast sending");
        *error = kTransportBadConnection;
        return false;
    }
    if (connectionId >= m_SlotCount)
    {
        NetworkLog(kLogModeError, "Connection Id is too large");
        *error = kTransportBadConnection;
        return false;
    }
    if (!IsMulticastPrepared())
    {
        NetworkLog(kLogModeError, "No multicast/brodacst messages were initialized");
        *error = kTransportBadOperation;
        return false;
    }
    if (connectionId == 0 || m_Slots[connectionId].GetState() != kSlotConnected)
    {
        NetworkLog(kLogModeError, "Attempt to send to not connected connection");
        *error = kTransportBadConnection;
        return false;
    }
    ConnectionSlot& slot = m_Slots[connectionId];
    const ConnectionConfig& c = slot.config->m_Config;
    ChannelSlot& channelSlot = slot.channels[m_Multicast.channel];
    bool fragmented = (channelSlot.flags & kQosFragmented) != 0;
    uint32_t count = m_Multicast.count;
    uint32_t queued = slot.queued.load(std::memory_order_acquire);
    uint32_t room = c.m_MaxSentMessageQueueSize > queued ? c.m_MaxSentMessageQueueSize - queued : 0;
    uint32_t poolFree = m_SentMessagePoolSize > GetSentEventsInUse() ? m_SentMessagePoolSize - GetSentEventsInUse() : 0;
    bool stateUpdate = !fragmented && (channelSlot.flags & kQosStateUpdate) != 0;
    if (count > room || count > kMaxFragmentCount)
    {
        NetworkLog(kLogModeError, fragmented ? "no free events for long message in the queue for multicast call"
                                             : "no free events for message in the queue for multicast call");
        *error = kTransportNoResources;
        return false;
    }
    if (poolFree < (stateUpdate ? 2u : count))
    {
        NetworkLog(kLogModeError, fragmented ? "no free events for long message in the pool in multicast call"
                                             : "no free events for message in the pool for multicast call");
        *error = kTransportNoResources;
        return false;
    }
    WorkerEvent* events[kMaxFragmentCount];
    uint32_t made = 0;
    for (; made < count + (stateUpdate ? 1u : 0u); ++made)
    {
        events[made] = m_Runtime.AllocateEvent();
        if (events[made] == nullptr)
            break;
    }
    if (made < count + (stateUpdate ? 1u : 0u))
    {
        for (uint32_t i = 0; i < made; ++i)
            m_Runtime.FreeEvent(events[i]);
        NetworkLog(kLogModeError, fragmented ? "no free events for long message in the pool in multicast call"
                                             : "no free events for message in the pool for multicast call");
        *error = kTransportNoResources;
        return false;
    }
    uint32_t generation = m_Runtime.GetHostGeneration(m_HostId);
    for (uint32_t i = 0; i < count; ++i)
    {
        PacketBuffer* buffer = m_Multicast.buffers[i];
        buffer->Retain();
        WorkerEvent* event = events[i];
        event->kind = kQueuedMessage;
        event->data = buffer;
        event->dataKind = kEventDataBuffer;
        event->value = buffer->length;
        event->offset = kMessageRoom;
        event->channel = m_Multicast.channel;
        event->fragmentIndex = static_cast<uint8_t>(i);
        event->fragmentCount = static_cast<uint8_t>(count);
        event->connectionId = connectionId;
        event->hostGeneration = generation;
    }
    if (!stateUpdate)
    {
        slot.queued.fetch_add(count, std::memory_order_acq_rel);
        m_SentEventsInUse.fetch_add(count, std::memory_order_acq_rel);
        for (uint32_t i = 0; i < count; ++i)
            slot.outgoing->Push(events[i]);
        return true;
    }
    // As in queueing: the newest message replaces the waiting one, and only
    // the first of them puts a marker into the queue.
    WorkerEvent* event = events[0];
    WorkerEvent* marker = events[1];
    event->kind = kPendingMessage;
    m_SentEventsInUse.fetch_add(1, std::memory_order_acq_rel);
    WorkerEvent* replaced = channelSlot.pendingOutgoing.exchange(event, std::memory_order_acq_rel);
    if (replaced != nullptr)
    {
        m_SentEventsInUse.fetch_sub(1, std::memory_order_acq_rel);
        m_Runtime.FreeEvent(replaced);
        m_Runtime.FreeEvent(marker);
        return true;
    }
    marker->kind = kQueuedMessage;
    marker->channel = m_Multicast.channel;
    marker->connectionId = connectionId;
    slot.queued.fetch_add(1, std::memory_order_acq_rel);
    m_SentEventsInUse.fetch_add(1, std::memory_order_acq_rel);
    slot.outgoing->Push(marker);
    return true;
}

bool TransportHost::FinishMulticast(TransportError* error)
{
    if (!IsMulticastPrepared())
    {
        NetworkLog(kLogModeError, "No Multicast operation was invoked");
        *error = kTransportBadOperation;
        return false;
    }
    ClearMulticast();
    return true;
}

// ---- Host: relayed connection set-up (main thread)

uint16_t TransportHost::ConnectToNetworkPeer(const sockaddr* relay, socklen_t length, uint16_t exceptionId,
                                             uint16_t ownNode, uint64_t network, uint64_t source, uint16_t node,
                                             uint32_t bytesPerSecond, float bucketFactor, TransportError* error)
{
    RelaySetup setup;
    setup.ownNode = ownNode;
    setup.network = network;
    setup.source = source;
    setup.node = node;
    setup.bytesPerSecond = bytesPerSecond;
    setup.bucketFactor = bucketFactor;
    return Connect(relay, length, exceptionId, error, &setup);
}

void TransportHost::ApplyRelaySetup(TransportConnection& connection, const RelaySetup& setup)
{
    connection.relayAttempts = m_Configs.m_Configs[0].m_Config.m_MaxConnectionAttempt;
    if (setup.bytesPerSecond != 0 && setup.bucketFactor != 0.0f)
    {
        uint32_t rate = setup.bytesPerSecond;
        if (static_cast<double>(rate) / setup.bucketFactor >= 268435456.0)
            rate = 0xFFFFFFF;
        connection.bucket.Init(rate, setup.bucketFactor, GetNetworkTimeMs(), false);
    }
    connection.ownRelayNode = setup.ownNode;
    connection.relayNetwork = setup.network;
    connection.relaySource = setup.source;
    connection.peerRelayNode = setup.node;
    connection.relayState = kRelayWaiting;
}

// ---- The library's operations

bool TransportHostManager::StartBroadcastDiscovery(int hostId, int broadcastPort, int key, int version, int subversion,
                                                   const void* data, int length, int interval, uint8_t* error)
{
    if (broadcastPort <= 0 || broadcastPort >= 0xFFFF || key < 0 || version < 0 || subversion < 0)
    {
        NetworkLog(kLogModeError, "check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, "
                                  "version, subversion < 0xFFFFFFFF");
        Report(error, kTransportBadOperation);
        return false;
    }
    TransportHost* host = FindHost(hostId, error);
    if (host == nullptr)
        return false;
    if (m_BroadcastAddressCount == 0)
    {
        NetworkLog(kLogModeError, "By some reason host doesn't have broadcast addreses");
        Report(error, kTransportBadOperation);
        return false;
    }
    if (data == nullptr || length < 0)
        length = 0;
    if (length > static_cast<int>(m_Config.m_MaxPacketSize) - kBroadcastHeaderSize)
    {
        NetworkLog(kLogModeError, "Broadcast message is too long to be sent");
        Report(error, kTransportMessageTooLong);
        return false;
    }
    if (m_Discovery == nullptr)
    {
        BroadcastDiscovery* discovery = ORVEX_NEW(BroadcastDiscovery, kMemOrnet, m_BroadcastAddresses,
                                                  m_BroadcastAddressCount, m_Config.m_MaxPacketSize);
        if (!discovery->IsValid())
        {
            ORVEX_DELETE(discovery, kMemOrnet);
            Report(error, kTransportNoResources);
            return false;
        }
        m_Discovery = discovery;
        m_Runtime->SetDiscovery(discovery);
    }
    if (m_Discovery->GetState() != kDiscoveryIdle)
    {
        NetworkLog(kLogModeError,
                   "Broadcast discovery has been already running. Stop discovery first before repeat this call");
        Report(error, kTransportBadOperation);
        return false;
    }
    BroadcastPacket packet = {};
    int port = host->GetPort();
    packet.port = static_cast<uint16_t>(port > 0 ? port : 0);
    packet.key = static_cast<uint32_t>(key);
    packet.version = static_cast<uint32_t>(version);
    packet.subversion = static_cast<uint32_t>(subversion);
    packet.payload = static_cast<const uint8_t*>(data);
    packet.payloadSize = static_cast<size_t>(length);
    uint8_t* bytes = static_cast<uint8_t*>(ORVEX_MALLOC(kMemOrnet, kBroadcastHeaderSize + length));
    size_t size = WriteBroadcast(packet, bytes, kBroadcastHeaderSize + length);
    m_Discovery->Begin(bytes, static_cast<uint16_t>(size), static_cast<uint16_t>(broadcastPort),
                       static_cast<uint32_t>(interval), GetNetworkTimeMs());
    ORVEX_FREE(kMemOrnet, bytes);
    return true;
}

void TransportHostManager::StopBroadcastDiscovery()
{
    if (m_Discovery == nullptr)
    {
        NetworkLog(kLogModeError, "Broadcasting socket doesn't exist");
        return;
    }
    m_Discovery->RequestStop();
}

bool TransportHostManager::IsBroadcastDiscoveryRunning() const
{
    return m_Discovery != nullptr && m_Discovery->GetState() != kDiscoveryIdle;
}

bool TransportHostManager::SetBroadcastCredentials(int hostId, int key, int version, int subversion, uint8_t* error)
{
    TransportHost* host = FindHost(hostId, error);
    if (host == nullptr)
        return false;
    host->SetBroadcastCredentials(static_cast<uint32_t>(key), static_cast<uint32_t>(version),
                                  static_cast<uint32_t>(subversion));
    return true;
}

bool TransportHostManager::GetBroadcastConnectionInfo(int hostId, char* address, int size, int* port, uint8_t* error)
{
    TransportHost* host = FindHost(hostId, error);
    if (host == nullptr)
        return false;
    const WorkerEvent* event = host->GetLastBroadcast();
    if (event == nullptr)
    {
        NetworkLog(kLogModeError, "No diecovery message received");
        Report(error, kTransportBadOperation);
        return false;
    }
    const PacketBuffer* buffer = static_cast<const PacketBuffer*>(event->data);
    char text[64] = {};
    int found = AddressToHostAndPort(reinterpret_cast<const sockaddr*>(&buffer->address), buffer->addressLength, text,
                                     sizeof(text));
    if (address != nullptr && size > 0)
    {
        std::strncpy(address, text, static_cast<size_t>(size) - 1);
        address[size - 1] = 0;
    }
    if (port != nullptr)
        *port = found;
    return true;
}

bool TransportHostManager::GetBroadcastConnectionMessage(int hostId, void* buffer, int size, int* length,
                                                         uint8_t* error)
{
    TransportHost* host = FindHost(hostId, error);
    if (host == nullptr)
        return false;
    const WorkerEvent* event = host->GetLastBroadcast();
    if (event == nullptr)
    {
        NetworkLog(kLogModeError, "No diecovery message received");
        Report(error, kTransportBadOperation);
        return false;
    }
    const PacketBuffer* packet = static_cast<const PacketBuffer*>(event->data);
    int needed = static_cast<int>(event->value);
    if (length != nullptr)
        *length = needed;
    if (size < needed)
    {
        Report(error, kTransportMessageTooLong);
        return false;
    }
    if (needed != 0)
        std::memcpy(buffer, packet->Data() + event->offset, static_cast<size_t>(needed));
    return true;
}

void TransportHostManager::SetBroadcastAddressesForTests(const uint32_t* addresses, int count)
{
    m_BroadcastAddressCount = 0;
    for (int i = 0; i < count && i < kMaxBroadcastAddresses; ++i)
        m_BroadcastAddresses[m_BroadcastAddressCount++] = addresses[i];
}

bool TransportHostManager::StartSendMulticast(int hostId, int channelId, const void* data, int length, uint8_t* error)
{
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
    if (channelId < 0 || channelId > 0xFF)
        channelId = 0xFF;
    TransportError result = kTransportOk;
    bool done = host->StartMulticast(static_cast<uint8_t>(channelId), static_cast<const uint8_t*>(data),
                                     static_cast<uint16_t>(length), &result);
    if (result != kTransportOk)
        Report(error, result);
    return done;
}

bool TransportHostManager::SendMulticast(int hostId, int connectionId, uint8_t* error)
{
    TransportHost* host = FindHost(hostId, error);
    if (host == nullptr)
        return false;
    if (connectionId < 0 || connectionId > 0xFFFF)
        connectionId = 0xFFFF;
    TransportError result = kTransportOk;
    bool done = host->SendMulticast(static_cast<uint16_t>(connectionId), &result);
    if (result != kTransportOk)
        Report(error, result);
    return done;
}

bool TransportHostManager::FinishSendMulticast(int hostId, uint8_t* error)
{
    TransportHost* host = FindHost(hostId, error);
    if (host == nullptr)
        return false;
    TransportError result = kTransportOk;
    bool done = host->FinishMulticast(&result);
    if (result != kTransportOk)
        Report(error, result);
    return done;
}

bool TransportHostManager::ConnectAsNetworkHost(int hostId, const char* relayAddress, int port, uint64_t network,
                                                uint64_t source, uint16_t node, uint8_t* error)
{
    TransportHost* host = GetHostForTests(hostId);
    if (host == nullptr)
    {
        NetworkLog(kLogModeError, "Host doesn't exist");
        Report(error, kTransportBadHost);
        return false;
    }
    NetworkHostState& record = host->GetNetworkHost();
    uint32_t state = record.state.load(std::memory_order_acquire);
    if (state != kNetworkHostIdle)
    {
        NetworkLog(kLogModeWarning, "Network host has been already existed state={%d}", static_cast<int>(state));
        Report(error, kTransportNoResources);
        return false;
    }
    sockaddr_storage relay = {};
    int length = relayAddress != nullptr ? ResolveAddress(relayAddress, static_cast<uint16_t>(port), host->GetFamily(),
                                                          reinterpret_cast<sockaddr*>(&relay), sizeof(relay))
                                         : -1;
    if (length < 0 || port <= 0 || port > 0xFFFF)
    {
        NetworkLog(kLogModeError, "Wrong ip address {%s} or port {%d}", relayAddress != nullptr ? relayAddress : "",
                   port);
        Report(error, kTransportBadOperation);
        return false;
    }
    // The reactor reads the record only in the states below; idle is ours.
    const ConnectionConfig& c = host->GetConfigs().m_Configs[0].m_Config;
    record.relay = relay;
    record.relayLength = static_cast<socklen_t>(length);
    record.networkId = network;
    record.sourceId = source;
    record.nodeId = node;
    record.assignedNodeId = 0;
    record.attempts = c.m_MaxConnectionAttempt;
    record.lastRequest = GetNetworkTimeMs() - c.m_RelayRequestTimeout;
    record.state.store(kNetworkHostRegistering, std::memory_order_release);
    return true;
}

bool TransportHostManager::DisconnectNetworkHost(int hostId, uint8_t* error)
{
    TransportHost* host = FindHost(hostId, error);
    if (host == nullptr)
        return false;
    NetworkHostState& record = host->GetNetworkHost();
    uint32_t state = kNetworkHostReported;
    if (!record.state.compare_exchange_strong(state, kNetworkHostLeaveRequested, std::memory_order_acq_rel))
    {
        NetworkLog(kLogModeWarning, "Host in the wrong state {%d}", static_cast<int>(state));
        Report(error, kTransportBadOperation);
        return false;
    }
    return true;
}

TransportEventType TransportHostManager::ReceiveRelayEventFromHost(int hostId, uint8_t* error)
{
    TransportHost* host = FindHost(hostId, error);
    if (host == nullptr)
        return kNoEvent;
    NetworkHostState& record = host->GetNetworkHost();
    uint32_t state = kNetworkHostRegistered;
    if (record.state.compare_exchange_strong(state, kNetworkHostReported, std::memory_order_acq_rel))
        return kConnectEvent;
    state = kNetworkHostClosed;
    if (record.state.compare_exchange_strong(state, kNetworkHostIdle, std::memory_order_acq_rel))
        return kDisconnectEvent;
    return kNoEvent;
}

int TransportHostManager::ConnectToNetworkPeer(int hostId, const char* relayAddress, int port, int exceptionId,
                                               uint16_t ownNode, uint64_t network, uint64_t source, uint16_t node,
                                               uint32_t bytesPerSecond, float bucketFactor, uint8_t* error)
{
    TransportHost* host = FindHost(hostId, error);
    if (host == nullptr)
        return 0;
    sockaddr_storage relay = {};
    int length = relayAddress != nullptr && relayAddress[0] != 0
                     ? ResolveAddress(relayAddress, static_cast<uint16_t>(port), host->GetFamily(),
                                      reinterpret_cast<sockaddr*>(&relay), sizeof(relay))
                     : -1;
    if (length < 0)
    {
        NetworkLog(kLogModeError, "Wrong ip address {%s} or port {%d}", relayAddress != nullptr ? relayAddress : "",
                   port);
        Report(error, kTransportBadOperation);
        return 0;
    }
    TransportError result = kTransportOk;
    uint16_t id = host->ConnectToNetworkPeer(reinterpret_cast<const sockaddr*>(&relay), static_cast<socklen_t>(length),
                                             static_cast<uint16_t>(exceptionId), ownNode, network, source, node,
                                             bytesPerSecond, bucketFactor, &result);
    if (result != kTransportOk)
        Report(error, result);
    return id;
}
