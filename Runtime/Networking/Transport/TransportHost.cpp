#include "Runtime/Networking/Transport/TransportHost.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/random.h>

#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/UdpSocket.h"

uint16_t DrawSessionId(uint16_t previous)
{
    for (;;)
    {
        uint16_t value = 0;
        if (getrandom(&value, sizeof(value), 0) != sizeof(value))
            value = static_cast<uint16_t>(previous * 40503u + 2u);
        value = static_cast<uint16_t>(value | 1);
        if (value != previous)
            return value;
    }
}

namespace
{
uint16_t RandomPacketId()
{
    uint16_t value = 0;
    if (getrandom(&value, sizeof(value), 0) != sizeof(value))
        value = 1;
    return value;
}

// The bytes of an IPv4 address, also when it is mapped into IPv6; false for
// another IPv6 address.
bool GetIPv4(const sockaddr_storage& address, uint32_t* ip, uint16_t* port)
{
    if (address.ss_family == AF_INET)
    {
        const sockaddr_in& v4 = reinterpret_cast<const sockaddr_in&>(address);
        *ip = v4.sin_addr.s_addr;
        *port = v4.sin_port;
        return true;
    }
    if (address.ss_family == AF_INET6)
    {
        const sockaddr_in6& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        if (std::memcmp(v6.sin6_addr.s6_addr, kMapped, 12) != 0)
            return false;
        std::memcpy(ip, v6.sin6_addr.s6_addr + 12, 4);
        *port = v6.sin6_port;
        return true;
    }
    return false;
}

bool SameAddress(const sockaddr_storage& a, const sockaddr_storage& b)
{
    uint32_t ipA = 0;
    uint32_t ipB = 0;
    uint16_t portA = 0;
    uint16_t portB = 0;
    bool v4A = GetIPv4(a, &ipA, &portA);
    bool v4B = GetIPv4(b, &ipB, &portB);
    if (v4A || v4B)
        return v4A && v4B && ipA == ipB && portA == portB;
    if (a.ss_family != AF_INET6 || b.ss_family != AF_INET6)
        return false;
    const sockaddr_in6& x = reinterpret_cast<const sockaddr_in6&>(a);
    const sockaddr_in6& y = reinterpret_cast<const sockaddr_in6&>(b);
    return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof(x.sin6_addr)) == 0;
}

uint16_t Read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
} // namespace

void TransportConnection::OnTimer(int, TimerKind kind, TimerLink* link)
{
    host->OnConnectionTimer(*this, kind, link);
}

TransportHost::TransportHost(TransportRuntime& runtime, const HostTopology& topology, const char* ip, uint16_t port,
                             bool bindSocket)
    : TransportHostBase(-1, 0, runtime.GetConfig().m_ReactorMaximumSentMessages, runtime.GetConfig().m_MaxPacketSize),
      m_Runtime(runtime), m_Configs(NormalizeTopology(topology)), m_Valid(false), m_HostId(-1), m_Generation(0),
      m_Family(AF_INET), m_SlotCount(0), m_SpecialCount(static_cast<uint16_t>(topology.GetSpecialConfigs().size())),
      m_Slots(nullptr), m_Connections(nullptr), m_ReceivedPoolSize(topology.m_ReceivedPoolSize),
      m_SentMessagePoolSize(topology.m_SentMessagePoolSize), m_Current(nullptr), m_CurrentPosition(0),
      m_LastBroadcast(nullptr)
{
    m_SlotCount = m_Configs.m_SlotCount;
    if ((m_SlotCount & 0xFFFF) == 0 || m_SlotCount > 0xFFFF)
    {
        NetworkLog(kLogModeError, "Internal error: Max comnnection == 0");
        m_SlotCount = 0;
        return;
    }
    SetSlotCount(m_SlotCount);
    SetEventBusCapacities(m_ReceivedPoolSize, m_SentMessagePoolSize);
    m_Slots = new ConnectionSlot[m_SlotCount];
    m_Connections = new TransportConnection[m_SlotCount];
    for (uint32_t i = 0; i < m_SlotCount; ++i)
    {
        ConnectionSlot& slot = m_Slots[i];
        const NormalizedConnectionConfig& config = m_Configs.ForConnection(i);
        const ConnectionConfig& c = config.m_Config;
        slot.id = static_cast<uint16_t>(i);
        slot.config = &config;
        slot.channels = new ChannelSlot[config.m_ChannelCount == 0 ? 1 : config.m_ChannelCount];
        for (uint32_t k = 0; k < config.m_ChannelCount; ++k)
        {
            slot.channels[k].qos = config.m_Channels[k];
            slot.channels[k].flags = GetQosEntry(config.m_Channels[k]).flags;
        }
        slot.outgoing = new PointerQueue();
        slot.sessionId.store(DrawSessionId(0), std::memory_order_relaxed);

        TransportConnection& connection = m_Connections[i];
        connection.host = this;
        connection.slot = &slot;
        connection.id = slot.id;
        connection.connectLink.owner = &connection;
        connection.ackLink.owner = &connection;
        connection.sendLink.owner = &connection;
        connection.sendWindow.Init(c.m_AcksType, &connection);
        connection.channels = new ChannelRecord[config.m_ChannelCount == 0 ? 1 : config.m_ChannelCount];
        uint32_t windowSlots = c.m_AcksType == 0 ? 32 : 32 * c.m_AcksType + 2;
        for (uint32_t k = 0; k < config.m_ChannelCount; ++k)
        {
            uint8_t flags = slot.channels[k].flags;
            ChannelRecord& record = connection.channels[k];
            if (flags & kQosFragmented)
            {
                record.fragments = new FragmentWindow();
                record.fragments->Init(windowSlots, (flags & kQosReliable) != 0, (flags & kQosSequenced) != 0,
                                       c.m_FragmentSize, &m_Runtime.GetFragmentedMessageAllocator());
            }
            else if ((flags & kQosSequenced) && (flags & kQosReliable))
            {
                record.sequence = new SequenceWindow();
                record.sequence->Init(windowSlots);
            }
        }
        connection.pendingCapacity = c.m_MaxSentMessageQueueSize == 0 ? 1 : c.m_MaxSentMessageQueueSize;
        connection.pending = new WorkerEvent*[connection.pendingCapacity];
        ResetConnection(connection);
    }

    if (!bindSocket)
    {
        m_Valid = true;
        return;
    }
    int family = AF_INET;
    int handle = BindUdpSocket(ip, port, &family);
    if (handle < 0)
    {
        NetworkLog(kLogModeError,
                   "Cannot open socket on ip {%s} and port {%d}; check please your network, most probably port has "
                   "been already occupied",
                   ip != nullptr ? ip : "*", port);
        return;
    }
    m_Family = family;
    uint32_t receiveBuffer = m_Configs.m_Configs[0].m_Config.m_UdpSocketReceiveBufferMaxSize;
    if (receiveBuffer != 0)
    {
        int bytes = static_cast<int>(receiveBuffer);
        if (setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)) != 0)
            NetworkLog(kLogModeError, "Cannot increase udp recv buffer");
    }
    SetSocket(handle);
    m_Valid = true;
}

TransportHost::~TransportHost()
{
    if (m_Current != nullptr)
        m_Runtime.FreeEvent(m_Current);
    ReleaseLastBroadcast();
    ClearMulticast();
    for (uint32_t i = 0; i < m_SlotCount; ++i)
    {
        TransportConnection& connection = m_Connections[i];
        ReleaseConnectionData(connection);
        ConnectionSlot& slot = m_Slots[i];
        for (uint32_t k = 0; k < slot.config->m_ChannelCount; ++k)
        {
            delete connection.channels[k].fragments;
            delete connection.channels[k].sequence;
        }
        delete[] connection.channels;
        delete[] connection.pending;
        delete slot.outgoing;
        delete[] slot.channels;
    }
    delete[] m_Connections;
    delete[] m_Slots;
}

int TransportHost::GetPort() const
{
    sockaddr_storage address;
    socklen_t length = sizeof(address);
    if (GetSocket() < 0 || getsockname(GetSocket(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port);
}

TimerWheel& TransportHost::GetWheel(TransportConnection& connection)
{
    return m_Runtime.GetWorker(connection.slot->worker.load(std::memory_order_acquire)).GetTimerWheel();
}

// ---- Records

void TransportHost::ReleaseMessage(TransportConnection& connection, WorkerEvent* event)
{
    if (event == nullptr)
        return;
    connection.slot->queued.fetch_sub(1, std::memory_order_acq_rel);
    m_SentEventsInUse.fetch_sub(1, std::memory_order_acq_rel);
    m_Runtime.FreeEvent(event);
}

void TransportHost::ClearQueues(TransportConnection& connection)
{
    ConnectionSlot& slot = *connection.slot;
    while (connection.pendingCount > 0)
    {
        ReleaseMessage(connection, connection.pending[connection.pendingHead]);
        connection.pendingHead = (connection.pendingHead + 1) % connection.pendingCapacity;
        --connection.pendingCount;
    }
    connection.pendingHead = 0;
    while (WorkerEvent* event = static_cast<WorkerEvent*>(slot.outgoing->Pop()))
        ReleaseMessage(connection, event);
    for (uint32_t k = 0; k < slot.config->m_ChannelCount; ++k)
    {
        if (WorkerEvent* event = slot.channels[k].pendingOutgoing.exchange(nullptr, std::memory_order_acq_rel))
            m_Runtime.FreeEvent(event);
    }
}

void TransportHost::ReleaseConnectionData(TransportConnection& connection)
{
    ConnectionSlot& slot = *connection.slot;
    uint8_t worker = slot.worker.load(std::memory_order_acquire);
    TimerWheel* wheel = worker != kNoWorker ? &m_Runtime.GetWorker(worker).GetTimerWheel() : nullptr;
    if (wheel != nullptr)
    {
        if (connection.connectLink.IsLinked())
            wheel->Remove(connection.connectLink);
        if (connection.ackLink.IsLinked())
            wheel->Remove(connection.ackLink);
        if (connection.sendLink.IsLinked())
            wheel->Remove(connection.sendLink);
    }
    connection.connectTimerRunning = false;
    connection.sendWindow.Clear(wheel);
    if (connection.packet != nullptr)
        connection.packet->Release();
    connection.packet = nullptr;
    connection.packetLength = 0;
    ClearQueues(connection);
    for (uint32_t k = 0; k < slot.config->m_ChannelCount; ++k)
    {
        ChannelRecord& record = connection.channels[k];
        if (record.fragments != nullptr)
            record.fragments->Clear();
        if (record.sequence != nullptr)
        {
            while (void* item = record.sequence->TakeAny())
                m_Runtime.FreeEvent(static_cast<WorkerEvent*>(item));
            record.sequence->Init(connection.sendWindow.GetSize() == 0 ? 32 : connection.sendWindow.GetSize() + 2);
        }
        if (WorkerEvent* event = slot.channels[k].pendingReceived.exchange(nullptr, std::memory_order_acq_rel))
            m_Runtime.FreeEvent(event);
    }
}

void TransportHost::ResetConnection(TransportConnection& connection)
{
    const ConnectionConfig& c = connection.slot->config->m_Config;
    uint32_t now = GetNetworkTimeMs();
    connection.peerConnectionId = 0;
    connection.peerSessionId = 0;
    std::memset(&connection.address, 0, sizeof(connection.address));
    connection.addressLength = 0;
    connection.version = kLayoutB;
    connection.packetId = RandomPacketId();
    connection.attemptsLeft = c.m_MaxConnectionAttempt;
    connection.lastReceive = now - 1500;
    connection.lastSend = now;
    connection.headerLength = static_cast<uint8_t>(GetUserPacketHeaderSize(c.m_AcksType));
    connection.headerOffset = 0;
    connection.relayState = kRelayDirect;
    connection.peerRelayNode = 0;
    connection.ownRelayNode = 0;
    connection.relayNetwork = 0;
    connection.relaySource = 0;
    connection.relayAttempts = 0;
    connection.reliableId = 0;
    connection.receivedReliable.Reset(c.m_AcksType);
    connection.receivedPackets.Reset();
    connection.acksOwed = 0;
    connection.roundTrip.Reset();
    connection.loss = LossStatistics();
    for (uint32_t k = 0; k < connection.slot->config->m_ChannelCount; ++k)
    {
        ChannelRecord& record = connection.channels[k];
        record.sendSequence = 0;
        record.sendFragmentId = 0;
        record.lastReceivedSequence = 0;
        if (record.fragments != nullptr)
            record.fragments->Init(c.m_AcksType == 0 ? 32 : 32 * c.m_AcksType + 2,
                                   (connection.slot->channels[k].flags & kQosReliable) != 0,
                                   (connection.slot->channels[k].flags & kQosSequenced) != 0, c.m_FragmentSize,
                                   &m_Runtime.GetFragmentedMessageAllocator());
    }
    connection.notifySendable.store(false, std::memory_order_release);
    PublishRates(connection);
}

void TransportHost::PublishRates(TransportConnection& connection)
{
    connection.publishedRTT.store(connection.roundTrip.m_RTT, std::memory_order_relaxed);
    connection.publishedOffset.store(connection.roundTrip.m_Offset, std::memory_order_relaxed);
    connection.publishedHasSample.store(connection.roundTrip.m_HasSample, std::memory_order_relaxed);
    connection.publishedCounted.store(connection.loss.m_Counted, std::memory_order_relaxed);
    connection.publishedLost.store(connection.loss.m_Lost, std::memory_order_relaxed);
    connection.publishedPeerLoss.store(connection.loss.m_PeerLossPercent, std::memory_order_relaxed);
    connection.publishedRate.store(connection.bucket.GetRate(), std::memory_order_relaxed);
    connection.publishedInFlight.store(connection.sendWindow.GetInFlight(), std::memory_order_relaxed);
}

void TransportHost::EstablishConnection(uint16_t id, const sockaddr_storage& peer, socklen_t length,
                                        uint16_t peerConnection, uint16_t peerSession, uint8_t version, int worker)
{
    TransportError error = kTransportOk;
    if (id == 0 || id >= m_SlotCount || AllocateSlot(id <= m_SpecialCount ? id : 0, &error, false) != id)
        return;
    TransportConnection& connection = m_Connections[id];
    connection.address = peer;
    connection.addressLength = length;
    connection.peerConnectionId = peerConnection;
    connection.peerSessionId = peerSession;
    connection.version = version;
    connection.lastReceive = GetNetworkTimeMs();
    m_Slots[id].worker.store(static_cast<uint8_t>(worker), std::memory_order_release);
    SetWorkerHolds(worker, true);
    m_Slots[id].ChangeState(kSlotReserved, kSlotConnected);
}

// ---- Main thread: slots, connect, disconnect

uint16_t TransportHost::AllocateSlot(uint16_t exceptionId, TransportError* error, bool log)
{
    uint16_t found = 0;
    if (exceptionId != 0)
    {
        if (exceptionId > m_SpecialCount)
        {
            if (log)
                NetworkLog(kLogModeError, "connection Id {%d} greater then registered amount of connection exceptions",
                           exceptionId);
        }
        else if (!m_Slots[exceptionId].ChangeState(kSlotFree, kSlotReserved))
        {
            if (log)
                NetworkLog(kLogModeError, " Connection {%d} has been already in use", exceptionId);
        }
        else
            found = exceptionId;
    }
    else
    {
        for (uint32_t id = m_SpecialCount + 1u; id < m_SlotCount && found == 0; ++id)
        {
            if (m_Slots[id].ChangeState(kSlotFree, kSlotReserved))
                found = static_cast<uint16_t>(id);
        }
    }
    if (found == 0)
    {
        if (log)
            NetworkLog(kLogModeError, "No free connection");
        *error = kTransportNoResources;
        return 0;
    }
    const ConnectionConfig& c = m_Slots[found].config->m_Config;
    m_Connections[found].bucket.Init(c.m_InitialBandwidth, c.m_BandwidthPeakFactor, GetNetworkTimeMs(), true);
    return found;
}

uint16_t TransportHost::ConnectToAddress(const char* ip, uint16_t port, uint16_t exceptionId, TransportError* error)
{
    if (ip == nullptr || ip[0] == 0)
    {
        NetworkLog(kLogModeError, "Wrong ip address {} or port {%d}", port);
        *error = kTransportBadOperation;
        return 0;
    }
    sockaddr_storage address;
    int length = ResolveAddress(ip, port, m_Family, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    if (length < 0)
    {
        NetworkLog(kLogModeError, "Wrong ip address {%s} or port {%d}", ip, port);
        *error = kTransportBadOperation;
        return 0;
    }
    return Connect(reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(length), exceptionId, error);
}

uint16_t TransportHost::Connect(const sockaddr* address, socklen_t length, uint16_t exceptionId, TransportError* error,
                               const RelaySetup* relay)
{
    uint16_t id = AllocateSlot(exceptionId, error, true);
    if (id == 0)
        return 0;
    ConnectionSlot& slot = m_Slots[id];
    TransportConnection& connection = m_Connections[id];
    sockaddr_storage target = {};
    socklen_t targetLength = length;
    if (address->sa_family == AF_INET && m_Family == AF_INET6)
    {
        // A dual-stack socket reaches an IPv4 peer through its mapped address.
        const sockaddr_in& v4 = *reinterpret_cast<const sockaddr_in*>(address);
        sockaddr_in6& v6 = reinterpret_cast<sockaddr_in6&>(target);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = v4.sin_port;
        v6.sin6_addr.s6_addr[10] = 0xFF;
        v6.sin6_addr.s6_addr[11] = 0xFF;
        std::memcpy(v6.sin6_addr.s6_addr + 12, &v4.sin_addr, 4);
        targetLength = sizeof(sockaddr_in6);
    }
    else
        std::memcpy(&target, address, length > sizeof(target) ? sizeof(target) : length);
    connection.address = target;
    connection.addressLength = targetLength;
    if (relay != nullptr)
        ApplyRelaySetup(connection, *relay);
    int worker = m_Runtime.AssignWorker();
    slot.worker.store(static_cast<uint8_t>(worker), std::memory_order_release);
    SetWorkerHolds(worker, true);
    WorkerEvent* event = m_Runtime.AllocateEvent();
    if (event == nullptr)
    {
        slot.worker.store(kNoWorker, std::memory_order_release);
        slot.ChangeState(kSlotReserved, kSlotFree);
        *error = kTransportNoResources;
        return 0;
    }
    slot.ChangeState(kSlotReserved, kSlotConnecting);
    event->kind = kWorkerEventConnect;
    event->hostId = static_cast<uint16_t>(m_HostId);
    event->hostGeneration = m_Runtime.GetHostGeneration(m_HostId);
    event->connectionId = id;
    event->sessionId = slot.sessionId.load(std::memory_order_acquire);
    m_Runtime.PostEvent(worker, event);
    return id;
}

bool TransportHost::Disconnect(uint16_t connectionId, TransportError* error)
{
    if (connectionId == 0 || connectionId >= m_SlotCount)
    {
        *error = kTransportBadConnection;
        return false;
    }
    ConnectionSlot& slot = m_Slots[connectionId];
    uint32_t state = kSlotConnected;
    if (!slot.state.compare_exchange_strong(state, kSlotDisconnectRequested, std::memory_order_acq_rel))
    {
        // A worker that closed the connection meanwhile wins: the close
        // reaches the caller as its DisconnectEvent.
        if (state == kSlotClosing || state == kSlotCloseSeen)
            return true;
        *error = kTransportBadConnection;
        return false;
    }
    WorkerEvent* event = m_Runtime.AllocateEvent();
    if (event == nullptr)
    {
        *error = kTransportNoResources;
        return false;
    }
    event->kind = kWorkerEventDisconnect;
    event->hostId = static_cast<uint16_t>(m_HostId);
    event->hostGeneration = m_Runtime.GetHostGeneration(m_HostId);
    event->connectionId = connectionId;
    event->sessionId = slot.sessionId.load(std::memory_order_acquire);
    m_Runtime.PostEvent(slot.worker.load(std::memory_order_acquire), event);
    return true;
}

TransportConnection* TransportHost::GetConnected(uint16_t connectionId, TransportError* error)
{
    if (connectionId == 0 || connectionId >= m_SlotCount || m_Slots[connectionId].GetState() != kSlotConnected)
    {
        *error = kTransportBadConnection;
        return nullptr;
    }
    return &m_Connections[connectionId];
}

// ---- Reactor: routing

bool TransportHost::SendSystemPacket(const uint8_t* data, size_t size, const sockaddr_storage& to, socklen_t length,
                                     const uint16_t* route)
{
    PacketBuffer* buffer = m_Runtime.GetSentPacketBus().Acquire();
    if (buffer == nullptr)
    {
        NetworkLog(kLogModeError, "Error: Cannot allocate new packet for sending\n");
        return false;
    }
    size_t prefix = route != nullptr ? WriteRelayPrefix(route[0], route[1], buffer->Data(), kRelayPrefixSize) : 0;
    std::memcpy(buffer->Data() + prefix, data, size);
    buffer->length = static_cast<uint16_t>(prefix + size);
    buffer->address = to;
    buffer->addressLength = length;
    bool sent = m_Runtime.SendDatagram(m_HostId, buffer);
    buffer->Release();
    return sent;
}

bool TransportHost::SendToPeer(TransportConnection& connection, const uint8_t* data, size_t size)
{
    const uint16_t route[2] = {connection.peerRelayNode, connection.ownRelayNode};
    return SendSystemPacket(data, size, connection.address, connection.addressLength,
                            connection.relayState == kRelayThrough ? route : nullptr);
}

void TransportHost::SendRefusal(const PacketBuffer& request, uint8_t reason)
{
    SystemHeader header;
    if (!ReadSystemHeader(request.Data(), request.length, &header))
        return;
    // A request that came through the relay is answered through it: to the
    // node it names as its own, from the node it names as ours.
    const uint8_t* data = request.Data();
    uint16_t route[2] = {0, 0};
    bool relayed = header.type == kSystemRelayConnect && request.length >= kRelayConnectRequestSize;
    if (relayed)
    {
        route[0] = Read16(data + 21);
        route[1] = Read16(data + 19);
    }
    DisconnectPacket refusal = {};
    refusal.header.type = kSystemDisconnect;
    refusal.header.packetId = 0;
    refusal.header.sessionId = 0;
    refusal.header.senderConnectionId = 0;
    refusal.header.receiverConnectionId = header.senderConnectionId;
    refusal.reason = reason;
    uint8_t bytes[kDisconnectSize];
    size_t size = WriteDisconnect(refusal, bytes, sizeof(bytes));
    SendSystemPacket(bytes, size, request.address, request.addressLength, relayed ? route : nullptr);
}

int TransportHost::RouteDatagram(const PacketBuffer& buffer)
{
    const uint8_t* data = buffer.Data();
    uint16_t first = Read16(data);
    if (first != 0)
    {
        if (first >= m_SlotCount)
        {
            NetworkLog(kLogModeWarning, "Warning: wrong connectionId in received user packet\n");
            m_Counters.foreignDropped.fetch_add(1, std::memory_order_relaxed);
            return -1;
        }
        uint8_t worker = m_Slots[first].worker.load(std::memory_order_acquire);
        return worker == kNoWorker ? -1 : worker;
    }
    uint8_t type = ReadSystemType(data, buffer.length);
    if (type == kSystemRelayConnection && buffer.length == kRelayConnectionAnswerSize)
    {
        // The relay's answer for one of our relayed connections.
        uint16_t connection = Read16(data + 4);
        if (connection == 0 || connection >= m_SlotCount)
        {
            NetworkLog(kLogModeLog, "Log: malformed connection packet from relay come in, connection id is not in the "
                                    "allowed range\n");
            return -1;
        }
        uint8_t worker = m_Slots[connection].worker.load(std::memory_order_acquire);
        return worker == kNoWorker ? -1 : worker;
    }
    if (type == 0 || type == kSystemRelayConnection || type == kSystemRelayDisconnection || type == kSystemBroadcast ||
        type == kSystemRelayKeepAlive || buffer.length < kSystemHeaderSize)
        return -1;
    uint16_t receiver = Read16(data + 9);
    if (receiver >= m_SlotCount)
    {
        NetworkLog(kLogModeWarning, "Warning: received system packet has wrong connection id\n");
        return -1;
    }
    if (type == kSystemConnect || type == kSystemRelayConnect)
    {
        m_Counters.connectRequests.fetch_add(1, std::memory_order_relaxed);
        TransportError error = kTransportOk;
        uint16_t id = AllocateSlot(0, &error, false);
        if (id == 0)
        {
            NetworkLog(kLogModeWarning, "Warning: no free slot for incoming connection\n");
            SendRefusal(buffer, kDisconnectNoResources);
            return -1;
        }
        // The reactor's own buffer: the new slot is written into it before
        // any worker sees it.
        uint8_t* writable = const_cast<uint8_t*>(data);
        writable[9] = static_cast<uint8_t>(id >> 8);
        writable[10] = static_cast<uint8_t>(id);
        int worker = m_Runtime.AssignWorker();
        m_Slots[id].worker.store(static_cast<uint8_t>(worker), std::memory_order_release);
        SetWorkerHolds(worker, true);
        return worker;
    }
    if (receiver == 0)
        return -1;
    uint8_t worker = m_Slots[receiver].worker.load(std::memory_order_acquire);
    return worker == kNoWorker ? -1 : worker;
}

// ---- Workers: system packets and the state machine

bool TransportHost::FromPeer(const TransportConnection& connection, const PacketBuffer& buffer) const
{
    return connection.addressLength != 0 && SameAddress(connection.address, buffer.address);
}

void TransportHost::HandleSystemPacket(int, PacketBuffer& buffer)
{
    if (buffer.length == kRelayConnectionAnswerSize && ReadSystemType(buffer.Data(), buffer.length) ==
                                                           kSystemRelayConnection)
    {
        uint16_t id = Read16(buffer.Data() + 4);
        if (id != 0 && id < m_SlotCount)
            HandleRelayAnswer(m_Connections[id], buffer);
        return;
    }
    SystemHeader header;
    if (!ReadSystemHeader(buffer.Data(), buffer.length, &header) || header.receiverConnectionId == 0 ||
        header.receiverConnectionId >= m_SlotCount)
        return;
    TransportConnection& connection = m_Connections[header.receiverConnectionId];
    uint32_t state = connection.slot->GetState();
    if (state == kSlotFree || state == kSlotDisconnectRequested || state == kSlotCleanedUp || state == kSlotClosing ||
        state == kSlotCloseSeen)
        return;
    bool request = header.type == kSystemConnect || header.type == kSystemRelayConnect;
    if (request)
    {
        if (state == kSlotReserved)
            HandleConnectRequest(connection, buffer);
        return;
    }
    // Everything else must come from the peer, in its session.
    if (!FromPeer(connection, buffer))
    {
        m_Counters.foreignDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (connection.peerSessionId != 0 && header.sessionId != connection.peerSessionId &&
        header.type != kSystemDisconnect)
    {
        NetworkLog(kLogModeWarning, "Warning: received system packet belongs to wrong session\n");
        m_Counters.foreignDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    switch (header.type)
    {
    case kSystemDisconnect:
        HandleDisconnect(connection, buffer);
        break;
    case kSystemPing:
        HandlePing(connection, buffer);
        break;
    default:
        NetworkLog(kLogModeWarning, "Warning: received unknown type of system request\n");
        break;
    }
}

void TransportHost::HandleConnectRequest(TransportConnection& connection, const PacketBuffer& buffer)
{
    ConnectionSlot& slot = *connection.slot;
    uint32_t now = GetNetworkTimeMs();
    uint8_t reason = kDisconnectNormal;
    ConnectRequest request;
    connection.version = kLayoutB;
    const uint8_t* data = buffer.Data();
    if (buffer.length >= kConnectRequestSize)
    {
        LibraryVersionIndex index = FindLibraryVersion(data + 11);
        if (index == kNoLibraryVersion)
            reason = kDisconnectVersionMismatch;
        else
            connection.version = static_cast<uint8_t>(index);
    }
    else
        reason = kDisconnectVersionMismatch;
    if (reason == kDisconnectNormal && !ReadConnectRequest(data, buffer.length, &request))
        reason = kDisconnectVersionMismatch;
    if (reason == kDisconnectNormal)
    {
        // The slot's CRC is kept in network byte order.
        uint32_t crc = __builtin_bswap32(slot.config->m_CRC);
        bool matches = connection.version == kLayoutA ? ConnectRequestMatchesCRC(request, crc) : request.crc == crc;
        if (!matches)
            reason = kDisconnectCRCMismatch;
    }
    if (reason != kDisconnectNormal)
    {
        connection.version = kNoLibraryVersion;
        SendRefusal(buffer, reason);
        int worker = slot.worker.load(std::memory_order_acquire);
        slot.worker.store(kNoWorker, std::memory_order_release);
        (void)worker;
        ResetConnection(connection);
        slot.ChangeState(kSlotReserved, kSlotFree);
        return;
    }
    ClearQueues(connection);
    connection.lastReceive = now;
    connection.address = buffer.address;
    connection.addressLength = buffer.addressLength;
    connection.peerConnectionId = request.header.senderConnectionId;
    connection.peerSessionId = request.header.sessionId;
    if (request.header.type == kSystemRelayConnect)
    {
        // The requester's own node is our peer's; the node it names for us
        // is ours.
        connection.peerRelayNode = request.ownRelayNodeId;
        connection.ownRelayNode = request.peerRelayNodeId;
        std::memcpy(&connection.relayNetwork, request.networkId, sizeof(connection.relayNetwork));
        connection.relayState = kRelayThrough;
    }
    SendPing(connection);
    if (!connection.connectTimerRunning)
        GetWheel(connection).AddPing(connection.connectLink, connection.id, slot.config->m_Config.m_MinUpdateTimeout);
    slot.ChangeState(kSlotReserved, kSlotAccepted);
}

void TransportHost::SendConnectRequest(TransportConnection& connection)
{
    ConnectionSlot& slot = *connection.slot;
    const ConnectionConfig& c = slot.config->m_Config;
    TimerWheel& wheel = GetWheel(connection);
    if (connection.connectLink.IsLinked())
        wheel.Remove(connection.connectLink);
    connection.connectTimerRunning = false;
    if (connection.attemptsLeft-- <= 1)
    {
        CoreString address =
            AddressToText(reinterpret_cast<const sockaddr*>(&connection.address), connection.addressLength);
        NetworkLog(kLogModeLog, "Log: cannot connect after {%d} attempt address {%s}\n", c.m_MaxConnectionAttempt,
                   address.c_str());
        Close(connection, kTransportTimeout);
        return;
    }
    ConnectRequest request = {};
    request.header.type = connection.relayState == kRelayThrough ? kSystemRelayConnect : kSystemConnect;
    request.header.packetId = ++connection.packetId;
    request.header.sessionId = slot.sessionId.load(std::memory_order_acquire);
    request.header.senderConnectionId = connection.id;
    request.header.receiverConnectionId = connection.peerConnectionId;
    request.layout = connection.version == kLayoutA ? kLayoutA : kLayoutB;
    request.crc = __builtin_bswap32(slot.config->m_CRC);
    request.peerRelayNodeId = connection.peerRelayNode;
    request.ownRelayNodeId = connection.ownRelayNode;
    std::memcpy(request.networkId, &connection.relayNetwork, sizeof(request.networkId));
    uint8_t bytes[kRelayConnectRequestSize];
    size_t size = WriteConnectRequest(request, bytes, sizeof(bytes));
    SendToPeer(connection, bytes, size);
    wheel.AddConnection(connection.connectLink, connection.id, c.m_ConnectTimeout);
    connection.connectTimerRunning = true;
}

void TransportHost::SendPing(TransportConnection& connection)
{
    ConnectionSlot& slot = *connection.slot;
    uint32_t now = GetNetworkTimeMs();
    PingPacket ping = {};
    ping.header.type = kSystemPing;
    ping.header.packetId = ++connection.packetId;
    ping.header.sessionId = slot.sessionId.load(std::memory_order_acquire);
    ping.header.senderConnectionId = connection.id;
    ping.header.receiverConnectionId = connection.peerConnectionId;
    ping.sentTime = now;
    ping.echoedTime = connection.roundTrip.m_PeerPingTime;
    ping.delay = connection.roundTrip.m_PeerPingTime != 0 ? connection.roundTrip.GetEchoDelay(now) : 0;
    ping.overflowPercent = m_Runtime.GetStatistics().GetOverflowPercent();
    ping.lossPercent = connection.loss.TakeLossPercent();
    ping.receiverSessionId = connection.peerSessionId;
    uint8_t bytes[kPingSize];
    size_t size = WritePing(ping, bytes, sizeof(bytes));
    SendToPeer(connection, bytes, size);
    connection.lastSend = now;
}

void TransportHost::Confirm(TransportConnection& connection, uint16_t packetId)
{
    if (connection.relayState == kRelayThrough && connection.headerOffset == 0)
    {
        connection.headerOffset = kRelayPrefixSize;
        connection.headerLength = static_cast<uint8_t>(connection.headerLength + kRelayPrefixSize);
    }
    connection.receivedPackets.Init(packetId);
    uint32_t state = connection.slot->GetState();
    if ((state == kSlotConnecting || state == kSlotAccepted) && connection.slot->ChangeState(state, kSlotConfirmed))
        PostStateEvent(connection);
}

void TransportHost::HandlePing(TransportConnection& connection, const PacketBuffer& buffer)
{
    ConnectionSlot& slot = *connection.slot;
    const ConnectionConfig& c = slot.config->m_Config;
    uint32_t now = GetNetworkTimeMs();
    const uint8_t* data = buffer.Data();
    uint16_t packetId = Read16(data + 3);
    if (connection.receivedPackets.IsInitialised())
    {
        uint32_t lost = 0;
        ReceivedPacketWindow::Result result = connection.receivedPackets.Accept(packetId, &lost);
        if (result == ReceivedPacketWindow::kDuplicate)
        {
            NetworkLog(kLogModeWarning, "Warning: Packet has been already received, connection {%d}\n", connection.id);
            return;
        }
        if (result == ReceivedPacketWindow::kTooFar)
        {
            NetworkLog(kLogModeWarning,
                       "Warning: From ping lost enormous amount of packet, connection {%d} will be closed\n",
                       connection.id);
            Close(connection, kTransportBadMessage);
            return;
        }
        connection.loss.m_Counted += lost + 1;
        connection.loss.m_Lost += lost;
        connection.lastReceive = now;
    }
    PingPacket ping;
    if (!ReadPing(data, buffer.length, &ping))
        return;
    if (ping.receiverSessionId != slot.sessionId.load(std::memory_order_acquire))
        return;
    uint32_t state = slot.GetState();
    if (state == kSlotConnecting || state == kSlotAccepted)
    {
        TimerWheel& wheel = GetWheel(connection);
        if (connection.connectLink.IsLinked())
            wheel.Remove(connection.connectLink);
        connection.connectTimerRunning = false;
        if (connection.peerConnectionId == 0)
        {
            connection.peerConnectionId = ping.header.senderConnectionId;
            connection.peerSessionId = ping.header.sessionId;
        }
        connection.lastReceive = now;
        connection.roundTrip.OnPing(now, ping.sentTime, ping.echoedTime, ping.delay);
        SendPing(connection);
        wheel.AddPing(connection.connectLink, connection.id, c.m_ReducedPingTimeout);
        Confirm(connection, packetId);
    }
    else if (connection.receivedPackets.GetNewest() == packetId)
        connection.roundTrip.OnPing(now, ping.sentTime, ping.echoedTime, ping.delay);
    connection.loss.m_PeerOverflowPercent = ping.overflowPercent;
    connection.loss.m_PeerLossPercent = ping.lossPercent;
    if (!connection.bucket.Adapt(ping.overflowPercent, c.m_OverflowDropThreshold))
    {
        NetworkLog(kLogModeWarning, "Warning: From ping, allowed bandwidth is zero; connection {%d} will be closed\n",
                   connection.id);
        Close(connection, kTransportTimeout);
    }
    PublishRates(connection);
}

void TransportHost::HandleDisconnect(TransportConnection& connection, const PacketBuffer& buffer)
{
    ConnectionSlot& slot = *connection.slot;
    DisconnectPacket packet;
    if (!ReadDisconnect(buffer.Data(), buffer.length, &packet))
        return;
    ReportDisconnectReason(packet.reason);
    if (packet.reason == kDisconnectVersionMismatch && AdoptPeerVersion(connection, packet.version))
        return;
    switch (packet.reason)
    {
    case kDisconnectNormal:
        break;
    case kDisconnectNoResources:
        slot.error.store(kTransportNoResources, std::memory_order_release);
        break;
    case kDisconnectVersionMismatch:
        slot.error.store(kTransportVersionMismatch, std::memory_order_release);
        break;
    case kDisconnectCRCMismatch:
        slot.error.store(kTransportConfigMismatch, std::memory_order_release);
        break;
    default:
        slot.error.store(kTransportBadMessage, std::memory_order_release);
        break;
    }
    uint32_t state = slot.GetState();
    if (state == kSlotConnected)
        Close(connection, slot.error.load(std::memory_order_acquire));
    else if (state == kSlotConnecting || state == kSlotConfirmed || state == kSlotAccepted)
        Cleanup(connection);
}

bool TransportHost::AdoptPeerVersion(TransportConnection& connection, LibraryVersionIndex version)
{
    // A refusal naming a version we speak, other than the one our request
    // used: the next request uses it, with every attempt again. A refusal
    // naming our own version would repeat forever and ends the connect.
    if (version == kNoLibraryVersion || version == connection.version ||
        connection.slot->GetState() != kSlotConnecting)
        return false;
    connection.version = static_cast<uint8_t>(version);
    connection.attemptsLeft = connection.slot->config->m_Config.m_MaxConnectionAttempt;
    return true;
}

void TransportHost::Close(TransportConnection& connection, uint8_t error)
{
    ConnectionSlot& slot = *connection.slot;
    for (uint32_t from : {kSlotConnected, kSlotAccepted, kSlotConnecting})
    {
        if (slot.ChangeState(from, kSlotClosing))
        {
            if (error != kTransportOk)
                slot.error.store(error, std::memory_order_release);
            PostStateEvent(connection);
            return;
        }
    }
}

void TransportHost::Cleanup(TransportConnection& connection)
{
    ReleaseConnectionData(connection);
    ResetConnection(connection);
    // From whichever state the worker cleans up in (2, 64, or 4, 8, 20 on
    // the peer's refusal): the main thread does not change those.
    uint32_t state = connection.slot->GetState();
    while (!connection.slot->state.compare_exchange_weak(state, kSlotCleanedUp, std::memory_order_acq_rel))
    {
    }
    PostStateEvent(connection);
}

void TransportHost::PostStateEvent(TransportConnection& connection)
{
    WorkerEvent* event = m_Runtime.AllocateEvent();
    if (event == nullptr)
    {
        m_Counters.eventsDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    event->hostId = static_cast<uint16_t>(m_HostId);
    event->hostGeneration = m_Runtime.GetHostGeneration(m_HostId);
    event->connectionId = connection.id;
    event->channel = kStateChannel;
    event->sessionId = connection.slot->sessionId.load(std::memory_order_acquire);
    if (!m_Runtime.PostMainThreadEvent(m_HostId, event))
    {
        m_Counters.eventsDropped.fetch_add(1, std::memory_order_relaxed);
        m_Runtime.FreeEvent(event);
    }
}

void TransportHost::HandleEvent(int, const WorkerEvent& event)
{
    if (event.connectionId == 0 || event.connectionId >= m_SlotCount)
        return;
    TransportConnection& connection = m_Connections[event.connectionId];
    ConnectionSlot& slot = *connection.slot;
    if (event.sessionId != slot.sessionId.load(std::memory_order_acquire))
        return;
    uint32_t state = slot.GetState();
    switch (state)
    {
    case kSlotDisconnectRequested:
    {
        DisconnectPacket packet = {};
        packet.header.type = kSystemDisconnect;
        packet.header.sessionId = slot.sessionId.load(std::memory_order_acquire);
        packet.header.senderConnectionId = connection.id;
        packet.header.receiverConnectionId = connection.peerConnectionId;
        packet.reason = kDisconnectNormal;
        uint8_t bytes[kDisconnectSize];
        size_t size = WriteDisconnect(packet, bytes, sizeof(bytes));
        SendToPeer(connection, bytes, size);
        Cleanup(connection);
        break;
    }
    case kSlotCloseSeen:
        Cleanup(connection);
        break;
    case kSlotConnecting:
        if (!connection.connectTimerRunning)
        {
            ClearQueues(connection);
            connection.version = kLayoutB;
            if (connection.relayState == kRelayWaiting)
                SendRelayRequest(connection);
            else
                SendConnectRequest(connection);
        }
        break;
    case kSlotConnected:
        if (event.kind == kWorkerEventSend && !connection.sendLink.IsLinked())
        {
            uint32_t delay = slot.config->m_Config.m_SendDelay;
            if (delay == 0)
                SendMessages(connection, false);
            else
                ScheduleSend(connection, delay);
        }
        break;
    default:
        NetworkLog(kLogModeLog, "connection in user state {%d}\n", static_cast<int>(state));
        break;
    }
}

void TransportHost::OnConnectionTimer(TransportConnection& connection, TimerKind kind, TimerLink* link)
{
    ConnectionSlot& slot = *connection.slot;
    const ConnectionConfig& c = slot.config->m_Config;
    uint32_t state = slot.GetState();
    switch (kind)
    {
    case kTimerConnect:
        connection.connectTimerRunning = false;
        if (state == kSlotConnecting && connection.relayState == kRelayWaiting)
            SendRelayRequest(connection);
        else if (state == kSlotConnecting)
            SendConnectRequest(connection);
        break;
    case kTimerPing:
    {
        if (state != kSlotConnecting && state != kSlotConfirmed && state != kSlotConnected && state != kSlotAccepted)
            break;
        uint32_t now = GetNetworkTimeMs();
        if (IsTimeLater(now, connection.lastReceive + c.m_DisconnectTimeout) ||
            connection.roundTrip.m_RTT > c.m_DisconnectTimeout)
        {
            CoreString address =
                AddressToText(reinterpret_cast<const sockaddr*>(&connection.address), connection.addressLength);
            NetworkLog(kLogModeLog, "Log: connection {%d} has been disconnected by timeout; address {%s}\n",
                       connection.id, address.c_str());
            Close(connection, kTransportTimeout);
            break;
        }
        SendPing(connection);
        GetWheel(connection)
            .AddPing(connection.connectLink, connection.id,
                     state == kSlotAccepted ? c.m_ReducedPingTimeout : c.m_PingTimeout);
        if (connection.notifySendable.load(std::memory_order_acquire) &&
            slot.queued.load(std::memory_order_acquire) < c.m_MaxSentMessageQueueSize &&
            connection.notifySendable.exchange(false, std::memory_order_acq_rel))
            m_Runtime.GetConfig().m_ConnectionSendable(m_HostId, connection.id);
        PublishRates(connection);
        break;
    }
    case kTimerResend:
        if (state == kSlotConnected || state == kSlotConfirmed || state == kSlotAccepted)
            OnResend(connection, link);
        break;
    case kTimerSend:
        if (state == kSlotConnected)
            SendMessages(connection, false);
        break;
    case kTimerForcedSend:
        if (state == kSlotConnected || state == kSlotConfirmed || state == kSlotAccepted)
            SendMessages(connection, true);
        break;
    default:
        break;
    }
}

void TransportHost::CleanupConnections(int worker)
{
    for (uint32_t i = 1; i < m_SlotCount; ++i)
    {
        ConnectionSlot& slot = m_Slots[i];
        if (slot.worker.load(std::memory_order_acquire) != worker)
            continue;
        ReleaseConnectionData(m_Connections[i]);
    }
}
