/*
 * Carries messages over WebSocket connections with libwebsockets, using a server and a client
 * context. The main thread takes ids, queues connects, sends and disconnects, and reads results
 * with Receive; the reactor thread runs Service, from which the library calls back into
 * HandleCallback. The two sides meet in the event queues and in each connection's atomic state.
 * Connect and disconnect events carry no type: Receive derives it from that state, so the state is
 * stored before its event is pushed. Start creates the connection array and has to come before the
 * other calls.
 */
#include "Runtime/Networking/Transport/WebSocketHost.h"

#include <cstring>
#include <libwebsockets.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Networking/NetworkLog.h"

namespace
{
const char kProtocolName[] = "zazoraver";
const char kCipherList[] =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:DHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-SHA384:"
    "HIGH:!aNULL:!eNULL:!EXPORT:!DES:!MD5:!PSK:!RC4:!HMAC_SHA1:!SHA1:!DHE-RSA-AES128-GCM-SHA256:!DHE-RSA-AES128-"
    "SHA256:!AES128-GCM-SHA256:!AES128-SHA256:!DHE-RSA-AES256-SHA256:!AES256-GCM-SHA384:!AES256-SHA256";
const uint8_t kPingPayload[5] = {'p', 'i', 'n', 'g', 0};
const int kServiceRounds = 16;

void Report(uint8_t* error, TransportError value)
{
    if (error != nullptr)
        *error = value;
}
} // namespace

// ---- Ping wheel

WebSocketPingWheel::WebSocketPingWheel(uint32_t pingTimeout, uint32_t disconnectTimeout, uint32_t now)
    : m_PingTimeout(pingTimeout), m_Width(pingTimeout <= 1 ? 1 : pingTimeout / 2), m_Count(0), m_Current(0),
      m_Deadline(now)
{
    // A bucket covers half a ping timeout, and the buckets together span the disconnect timeout.
    // With 500 and 2000 ms the width is 250 and the count 2000 / 250 + 1 = 9. A ping timeout of 0
    // or 1 gives width 1, which keeps this division valid.
    m_Count = disconnectTimeout / m_Width + 1;
    m_Buckets = static_cast<WebSocketConnection**>(ORVEX_MALLOC(kMemOrnet, sizeof(WebSocketConnection*) * m_Count));
    std::memset(m_Buckets, 0, sizeof(WebSocketConnection*) * m_Count);
}

WebSocketPingWheel::~WebSocketPingWheel()
{
    Clear();
    ORVEX_FREE(kMemOrnet, m_Buckets);
}

void WebSocketPingWheel::Clear()
{
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        while (m_Buckets[i] != nullptr)
            Remove(*m_Buckets[i]);
    }
}

// A bucket of -1 means not scheduled, so removing twice does nothing. A connection without a
// previous one is the head of its list, so the bucket itself has to be moved on to the next.
void WebSocketPingWheel::Remove(WebSocketConnection& connection)
{
    if (connection.bucket < 0)
        return;
    if (connection.previous != nullptr)
        connection.previous->next = connection.next;
    else
        m_Buckets[connection.bucket] = connection.next;
    if (connection.next != nullptr)
        connection.next->previous = connection.previous;
    connection.previous = nullptr;
    connection.next = nullptr;
    connection.bucket = -1;
}

// Moves the connection to the bucket one ping timeout ahead, replacing its earlier place, so
// activity keeps postponing the visit. With 500 ms and width 250, ahead is 2: from current bucket
// 8 of 9 it lands in (8 + 2) % 9 = 1.
void WebSocketPingWheel::Schedule(WebSocketConnection& connection)
{
    uint32_t ahead = m_PingTimeout / m_Width;
    if (ahead == 0)
        ahead = 1;
    // Reached when the disconnect timeout is too short for the ping timeout: 500 ms for the ping
    // and 300 for the disconnect give two buckets and ahead 2.
    if (ahead >= m_Count)
    {
        NetworkLog(kLogModeError, "Requested timeout for ping is to big: {%d}", m_PingTimeout);
        // Still watched: at the farthest bucket.
        ahead = m_Count - 1 == 0 ? 1 : m_Count - 1;
    }
    Remove(connection);
    uint32_t bucket = (m_Current + ahead) % m_Count;
    connection.bucket = static_cast<int>(bucket);
    connection.previous = nullptr;
    connection.next = m_Buckets[bucket];
    if (connection.next != nullptr)
        connection.next->previous = &connection;
    m_Buckets[bucket] = &connection;
}

template <typename Visit>
void WebSocketPingWheel::Run(uint32_t now, Visit expired)
{
    // Each turn drains one bucket and moves the deadline on by one width, so a late call catches
    // up on several buckets instead of skipping their connections.
    while (IsTimeLater(now, m_Deadline))
    {
        uint32_t bucket = m_Current;
        m_Current = (m_Current + 1) % m_Count;
        m_Deadline += m_Width;
        while (WebSocketConnection* connection = m_Buckets[bucket])
        {
            Remove(*connection);
            expired(*connection);
        }
    }
}

// ---- Host

WebSocketHost::WebSocketHost(TransportRuntime& runtime, const HostTopology& topology)
    : m_Runtime(runtime), m_Topology(topology), m_Config(topology.GetDefaultConfig()),
      m_Count(topology.GetDefaultConnectionCount()), m_ReceivedPoolSize(topology.m_ReceivedPoolSize),
      m_SentMessagePoolSize(topology.m_SentMessagePoolSize),
      m_MaxMessage(static_cast<uint32_t>(runtime.GetConfig().m_MaxPacketSize) * kFragmentsPerBlock),
      m_FreeIds(nullptr), m_FreeHead(0), m_FreeCount(0),
      m_Wheel(topology.GetDefaultConfig().m_PingTimeout, topology.GetDefaultConfig().m_DisconnectTimeout,
              GetNetworkTimeMs()),
      m_Connections(nullptr), m_Server(nullptr), m_Client(nullptr),
      m_ReceivedEvents("ReceivedEventBus", topology.m_ReceivedPoolSize),
      m_SentEvents("SentEventBus", topology.m_SentMessagePoolSize), m_PendingReceived(nullptr),
      m_PendingSent(nullptr), m_PingMessage(nullptr), m_ServerUser{this, 1}, m_ClientUser{this, 0},
      m_ServerProtocols(nullptr), m_ClientProtocols(nullptr), m_WithLibrary(false)
{
    // The free ids form a ring that starts with 1 to m_Count. Id 0 is left out because it tells
    // callers there is no connection. The extra element keeps the allocation non-empty when
    // m_Count is 0.
    m_FreeIds = static_cast<uint16_t*>(ORVEX_MALLOC(kMemOrnet, sizeof(uint16_t) * (m_Count + 1u)));
    for (uint32_t i = 0; i < m_Count; ++i)
        m_FreeIds[i] = static_cast<uint16_t>(i + 1);
    m_FreeCount = m_Count;
    // The payload sits behind LWS_PRE spare bytes because lws_write builds the frame header in
    // front of the data it is given. One buffer serves the pings of every connection.
    m_PingMessage = static_cast<uint8_t*>(ORVEX_MALLOC(kMemOrnet, LWS_PRE + sizeof(kPingPayload)));
    std::memcpy(m_PingMessage + LWS_PRE, kPingPayload, sizeof(kPingPayload));
}

WebSocketHost::~WebSocketHost()
{
    // The wheel's lists run through the connections, and the wheel member is destroyed after this
    // body, so it has to let go of them before the array is deleted.
    m_Wheel.Clear();
    // Contexts go before the connections, queues and protocol arrays because destroying them can
    // still raise close callbacks, which use these. Events queued by such callbacks are picked up
    // by the loops below.
    DestroyContexts();
    while (WebSocketConnection* connection = static_cast<WebSocketConnection*>(m_Connects.Pop()))
        (void)connection;
    if (m_PendingSent != nullptr)
        ReleaseSent(m_PendingSent);
    while (WorkerEvent* event = m_SentEvents.Pop())
        ReleaseSent(event);
    if (m_PendingReceived != nullptr)
        FreeEventData(m_PendingReceived);
    while (WorkerEvent* event = m_ReceivedEvents.Pop())
        FreeEventData(event);
    if (m_Connections != nullptr)
    {
        for (uint32_t i = 0; i <= m_Count; ++i)
        {
            WebSocketConnection& connection = m_Connections[i];
            while (WorkerEvent* event = static_cast<WorkerEvent*>(connection.sendQueue->Pop()))
                ReleaseSent(event);
            if (connection.assembly != nullptr)
                m_Runtime.GetWebSocketAllocator().Deallocate(connection.assembly);
            ORVEX_DELETE(connection.sendQueue, kMemOrnet);
        }
        delete[] m_Connections;
    }
    ORVEX_FREE(kMemOrnet, m_PingMessage);
    ORVEX_FREE(kMemOrnet, m_FreeIds);
    ORVEX_FREE(kMemOrnet, m_ServerProtocols);
    ORVEX_FREE(kMemOrnet, m_ClientProtocols);
}

void WebSocketHost::DestroyContexts()
{
    if (m_Server != nullptr)
        lws_context_destroy(m_Server);
    if (m_Client != nullptr)
        lws_context_destroy(m_Client);
    m_Server = nullptr;
    m_Client = nullptr;
}

bool WebSocketHost::Start(const char* ip, int port, bool withLibrary)
{
    // One element more than m_Count lets an id index the array directly; slot 0 belongs to no
    // connection.
    m_Connections = new WebSocketConnection[m_Count + 1u];
    for (uint32_t i = 0; i <= m_Count; ++i)
    {
        m_Connections[i].id = static_cast<uint16_t>(i);
        m_Connections[i].sendQueue = ORVEX_NEW(PointerQueue, kMemOrnet);
    }
    m_WithLibrary = withLibrary;
    // Without the library there are no contexts and connections have a null wsi, which is why the
    // reactor methods test for it.
    if (!withLibrary)
        return true;
    lws_set_log_level(LLL_ERR, nullptr);
    for (int side = 0; side < 2; ++side)
    {
        // The second, zeroed entry ends the list for the library. The arrays are kept in members
        // because a context goes on using the one it was given.
        lws_protocols* protocols = static_cast<lws_protocols*>(ORVEX_MALLOC(kMemOrnet, sizeof(lws_protocols) * 2));
        std::memset(protocols, 0, sizeof(lws_protocols) * 2);
        protocols[0].name = kProtocolName;
        protocols[0].callback = reinterpret_cast<lws_callback_function*>(&WebSocketHost::Callback);
        protocols[0].per_session_data_size = sizeof(void*);
        protocols[0].rx_buffer_size = m_Config.m_WebSocketReceiveBufferMaxSize;
        protocols[0].user = side == 0 ? static_cast<void*>(&m_ServerUser) : static_cast<void*>(&m_ClientUser);
        (side == 0 ? m_ServerProtocols : m_ClientProtocols) = protocols;
    }
    if (port != 0)
    {
        lws_context_creation_info info;
        std::memset(&info, 0, sizeof(info));
        info.port = port;
        info.iface = ip != nullptr && ip[0] != 0 ? ip : nullptr;
        info.protocols = static_cast<lws_protocols*>(m_ServerProtocols);
        info.user = &m_ServerUser;
        info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
        info.gid = -1;
        info.uid = -1;
        // TLS is used just when both a certificate and a key path are set; one alone leaves the
        // server on plain WebSocket.
        if (m_Config.m_SSLCertFilePath[0] != 0 && m_Config.m_SSLPrivateKeyFilePath[0] != 0)
        {
            info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
            info.ssl_cert_filepath = m_Config.m_SSLCertFilePath;
            info.ssl_private_key_filepath = m_Config.m_SSLPrivateKeyFilePath;
            if (m_Config.m_SSLCAFilePath[0] != 0)
                info.ssl_ca_filepath = m_Config.m_SSLCAFilePath;
            info.ssl_cipher_list = kCipherList;
        }
        m_Server = lws_create_context(&info);
        if (m_Server == nullptr)
        {
            NetworkLog(kLogModeError, "libwebsocket init failed");
            return false;
        }
    }
    lws_context_creation_info info;
    std::memset(&info, 0, sizeof(info));
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = static_cast<lws_protocols*>(m_ClientProtocols);
    info.user = &m_ClientUser;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    info.gid = -1;
    info.uid = -1;
    m_Client = lws_create_context(&info);
    if (m_Client == nullptr)
    {
        DestroyContexts();
        NetworkLog(kLogModeError, "libwebsocket client init failed");
        return false;
    }
    return true;
}

int WebSocketHost::GetServerPort() const
{
    if (m_Server == nullptr)
        return 0;
    lws_vhost* vhost = lws_get_vhost_by_name(m_Server, "default");
    return vhost != nullptr ? lws_get_vhost_listen_port(vhost) : 0;
}

// ---- Ids and events

uint16_t WebSocketHost::TakeId()
{
    // Both threads take and return ids: the main thread in Connect and Receive, the reactor when
    // it accepts and closes.
    Mutex::AutoLock lock(m_FreeLock);
    if (m_FreeCount == 0)
        return 0;
    uint16_t id = m_FreeIds[m_FreeHead];
    m_FreeHead = (m_FreeHead + 1) % m_Count;
    --m_FreeCount;
    return id;
}

// Adds the id at the ring's tail, so it rests as long as possible before reuse. With m_Count 4,
// taking id 1 leaves head 1 and count 3; returning it writes index (1 + 3) % 4 = 0. Id 0 is
// ignored, so callers may pass on the result of a failed TakeId.
void WebSocketHost::ReturnId(uint16_t id)
{
    Mutex::AutoLock lock(m_FreeLock);
    if (id == 0 || m_FreeCount >= m_Count)
        return;
    m_FreeIds[(m_FreeHead + m_FreeCount) % m_Count] = id;
    ++m_FreeCount;
}

// Caps what waits for the main thread at the pool size. Callers treat null as out of resources,
// and have to push or free an event they get.
WorkerEvent* WebSocketHost::TakeReceivedEvent()
{
    if (m_ReceivedEvents.GetCount() >= m_ReceivedPoolSize)
        return nullptr;
    return m_Runtime.AllocateEvent();
}

void WebSocketHost::FreeEventData(WorkerEvent* event)
{
    if (event->data != nullptr)
        m_Runtime.GetWebSocketAllocator().Deallocate(event->data);
    event->data = nullptr;
    m_Runtime.FreeEvent(event);
}

// Counterpart of the m_SentInUse increment in Send and Disconnect. An event that was not counted
// has to go to FreeEvent instead, or the count ends up wrong and the pool limit with it.
void WebSocketHost::ReleaseSent(WorkerEvent* event)
{
    FreeEventData(event);
    m_SentInUse.fetch_sub(1, std::memory_order_acq_rel);
}

// The null data marks this as a state event for Receive. The connection's state must already be
// stored, because the main thread may pop the event right after the push.
void WebSocketHost::QueueStateEvent(WebSocketConnection& connection, WorkerEvent* event)
{
    event->hostId = kWebSocketHostId;
    event->connectionId = connection.id;
    event->channel = 0;
    event->value = 0;
    event->data = nullptr;
    if (!m_ReceivedEvents.Push(event))
        m_Runtime.FreeEvent(event);
}

// ---- Main thread

uint16_t WebSocketHost::Connect(const char* address, int port, uint8_t* error)
{
    uint16_t id = TakeId();
    if (id == 0)
    {
        NetworkLog(kLogModeError, "no reosurces for connection");
        Report(error, kTransportNoResources);
        return 0;
    }
    WebSocketConnection& connection = m_Connections[id];
    std::strncpy(connection.address, address != nullptr ? address : "", sizeof(connection.address) - 1);
    connection.port = port;
    connection.pingPending = 0;
    connection.state.store(kWsOpening, std::memory_order_release);
    // The reactor opens it (it owns the client context) and is woken for it.
    m_Connects.Push(&connection);
    if (m_Client != nullptr)
        lws_cancel_service(m_Client);
    return id;
}

// Closes in two halves: the state becomes kWsClosing here, and the queued event without data makes
// DispatchSent ask for a writable callback, where OnWritable deals with the closing state. A
// connection whose connect event Receive has not yet returned is not kWsConnected and is refused.
bool WebSocketHost::Disconnect(int connectionId, uint8_t* error)
{
    if (connectionId <= 0 || connectionId > m_Count ||
        m_Connections[connectionId].state.load(std::memory_order_acquire) != kWsConnected)
    {
        Report(error, kTransportBadOperation);
        return false;
    }
    if (m_SentInUse.load(std::memory_order_acquire) >= m_SentMessagePoolSize)
    {
        Report(error, kTransportNoResources);
        return false;
    }
    WorkerEvent* event = m_Runtime.AllocateEvent();
    if (event == nullptr)
    {
        Report(error, kTransportNoResources);
        return false;
    }
    m_SentInUse.fetch_add(1, std::memory_order_acq_rel);
    event->hostId = kWebSocketHostId;
    event->connectionId = static_cast<uint16_t>(connectionId);
    event->channel = 0;
    event->data = nullptr;
    event->value = 0;
    // A peer that closed meanwhile wins: its disconnect event is on its way.
    uint32_t connected = kWsConnected;
    if (!m_Connections[connectionId].state.compare_exchange_strong(connected, kWsClosing, std::memory_order_acq_rel))
    {
        ReleaseSent(event);
        return true;
    }
    if (!m_SentEvents.Push(event))
        ReleaseSent(event);
    return true;
}

// Queues a message for the reactor and reports success without looking at the connection's state;
// DispatchSent drops the message if the connection is not kWsConnected by then.
bool WebSocketHost::Send(int connectionId, int channel, const void* data, int length, uint8_t* error)
{
    if (connectionId <= 0 || connectionId > m_Count)
    {
        Report(error, kTransportBadConnection);
        return false;
    }
    // A negative length becomes a huge unsigned value and is refused here too.
    if (static_cast<uint32_t>(length) > m_MaxMessage)
    {
        NetworkLog(kLogModeError, "Message too long; The max message length shoule be <= {%d} bytes", m_MaxMessage);
        Report(error, kTransportMessageTooLong);
        return false;
    }
    if (m_SentInUse.load(std::memory_order_acquire) >= m_SentMessagePoolSize)
    {
        Report(error, kTransportNoResources);
        return false;
    }
    WorkerEvent* event = m_Runtime.AllocateEvent();
    uint8_t* block = event != nullptr ? static_cast<uint8_t*>(m_Runtime.GetWebSocketAllocator().Allocate()) : nullptr;
    if (block == nullptr)
    {
        if (event != nullptr)
            m_Runtime.FreeEvent(event);
        Report(error, kTransportNoResources);
        return false;
    }
    m_SentInUse.fetch_add(1, std::memory_order_acq_rel);
    // The block holds LWS_PRE spare bytes, the channel byte, then the payload, so a message of 10
    // bytes is sent as 11. Even an empty message has a block, so its data is not null and it
    // cannot be taken for a disconnect.
    block[LWS_PRE] = static_cast<uint8_t>(channel);
    if (length > 0)
        std::memcpy(block + LWS_PRE + 1, data, static_cast<size_t>(length));
    event->hostId = kWebSocketHostId;
    event->data = block;
    event->offset = LWS_PRE;
    event->value = static_cast<uint32_t>(length) + 1;
    event->channel = static_cast<uint8_t>(channel);
    event->connectionId = static_cast<uint16_t>(connectionId);
    if (!m_SentEvents.Push(event))
    {
        ReleaseSent(event);
        Report(error, kTransportNoResources);
        return false;
    }
    return true;
}

// Returns one event per call, or kNoEvent when nothing is queued. A data event is copied out and
// freed with its block; for a state event the connection's state tells what happened.
TransportEventType WebSocketHost::Receive(int* connectionId, int* channelId, void* buffer, int size, int* received,
                                          uint8_t* error)
{
    for (;;)
    {
        WorkerEvent* event = m_PendingReceived;
        m_PendingReceived = nullptr;
        if (event == nullptr)
        {
            event = m_ReceivedEvents.Pop();
            if (event == nullptr)
                return kNoEvent;
            if (event->data == nullptr)
            {
                uint16_t id = event->connectionId;
                m_Runtime.FreeEvent(event);
                WebSocketConnection& connection = m_Connections[id];
                *connectionId = id;
                *channelId = 0;
                *received = 0;
                // If the connection closed before its connect event was read, the state is already
                // kWsClosed: the first event then reports the disconnect, and the second is
                // skipped if it finds kWsFree.
                uint32_t state = kWsEstablished;
                if (connection.state.compare_exchange_strong(state, kWsConnected, std::memory_order_acq_rel))
                    return kConnectEvent;
                state = kWsClosed;
                if (connection.state.compare_exchange_strong(state, kWsFree, std::memory_order_acq_rel))
                {
                    // The id goes back after the state is kWsFree, so a new user of the id cannot
                    // have its state overwritten here.
                    ReturnId(id);
                    return kDisconnectEvent;
                }
                continue;
            }
        }
        int length = static_cast<int>(event->value);
        *received = length;
        *connectionId = event->connectionId;
        *channelId = event->channel;
        // The full length is already in *received, so a caller whose 256-byte buffer met a
        // 300-byte message knows to come back with 300.
        if (size < length)
        {
            // Kept for the next call with a larger buffer.
            m_PendingReceived = event;
            Report(error, kTransportMessageTooLong);
            return kDataEvent;
        }
        if (length > 0)
            std::memcpy(buffer, event->data, static_cast<size_t>(length));
        FreeEventData(event);
        return kDataEvent;
    }
}

void WebSocketHost::WaitForRemoval(bool reactorThread)
{
    m_WaitingForRemoval.store(true, std::memory_order_release);
    if (reactorThread)
        m_Removal.WaitForSignal();
}

// ---- Reactor thread

void WebSocketHost::Established(WebSocketConnection& connection, lws* wsi)
{
    connection.wsi = wsi;
    connection.lastActivity = GetNetworkTimeMs();
    connection.pingPending = 0;
    connection.assembled = 0;
    connection.overflowed = false;
    // This state lasts until Receive returns the connect event and makes it kWsConnected. Until
    // then incoming data is accepted, but DispatchSent drops messages sent to the connection.
    connection.state.store(kWsEstablished, std::memory_order_release);
    m_Wheel.Schedule(connection);
}

void WebSocketHost::Refresh(WebSocketConnection& connection)
{
    connection.lastActivity = GetNetworkTimeMs();
    m_Wheel.Schedule(connection);
}

// Gives back the assembly buffer and the unsent messages, then tells the main thread. The id is
// normally returned by Receive once it has reported the disconnect; if no event can be had, the id
// is freed here and no disconnect is reported.
void WebSocketHost::OnClosed(WebSocketConnection& connection)
{
    m_Wheel.Remove(connection);
    connection.pingPending = 0;
    connection.wsi = nullptr;
    if (connection.assembly != nullptr)
        m_Runtime.GetWebSocketAllocator().Deallocate(connection.assembly);
    connection.assembly = nullptr;
    connection.assembled = 0;
    while (WorkerEvent* event = static_cast<WorkerEvent*>(connection.sendQueue->Pop()))
        ReleaseSent(event);
    WorkerEvent* event = TakeReceivedEvent();
    if (event == nullptr)
    {
        NetworkLog(kLogModeError, "No free events for disconnection events");
        connection.state.store(kWsFree, std::memory_order_release);
        ReturnId(connection.id);
        return;
    }
    // If the event were pushed first, Receive could find the old state, skip the event and leave
    // the id unreturned.
    connection.state.store(kWsClosed, std::memory_order_release);
    QueueStateEvent(connection, event);
}

WebSocketConnection* WebSocketHost::AcceptForTests()
{
    uint16_t id = TakeId();
    WorkerEvent* event = id != 0 ? TakeReceivedEvent() : nullptr;
    if (event == nullptr)
    {
        ReturnId(id);
        return nullptr;
    }
    WebSocketConnection& connection = m_Connections[id];
    Established(connection, nullptr);
    QueueStateEvent(connection, event);
    return &connection;
}

void WebSocketHost::OnReceive(WebSocketConnection& connection, const uint8_t* data, size_t size, bool final)
{
    uint32_t state = connection.state.load(std::memory_order_acquire);
    if (state != kWsConnected && state != kWsEstablished)
        return;
    // Fragments are gathered (bounded) before the channel byte is read.
    const uint8_t* frame = data;
    size_t frameSize = size;
    // A message that arrives whole is read straight from data. The other two tests send the last
    // fragment of a split message the same way as its earlier ones.
    if (!final || connection.assembled != 0 || connection.overflowed)
    {
        if (!connection.overflowed)
        {
            if (connection.assembly == nullptr)
                connection.assembly = static_cast<uint8_t*>(m_Runtime.GetWebSocketAllocator().Allocate());
            // The extra 1 is the channel byte. With m_MaxMessage 1000, fragments of 600 and 401
            // bytes fit in 1001, while 600 and 402 overflow. The flag then makes the rest of the
            // message be skipped up to its final fragment.
            if (connection.assembly == nullptr || connection.assembled + size > m_MaxMessage + 1)
                connection.overflowed = true;
            else
            {
                std::memcpy(connection.assembly + connection.assembled, data, size);
                connection.assembled += static_cast<uint32_t>(size);
            }
        }
        if (!final)
            return;
        frame = connection.assembly;
        frameSize = connection.assembled;
        bool overflowed = connection.overflowed;
        // Reset before the exits below so that the next message starts empty. The buffer itself
        // stays, since frame points into it, and is reused until OnClosed.
        connection.assembled = 0;
        connection.overflowed = false;
        if (overflowed)
        {
            NetworkLog(kLogModeLog, "Received web socket message is too long to be handled. Max message length should be <= "
                           "{%d}\n",
                           m_MaxMessage);
            Refresh(connection);
            return;
        }
    }
    Refresh(connection);
    if (frameSize == 0)
    {
        NetworkLog(kLogModeWarning, "Received empty web socket frame on connection {%d}", connection.id);
        return;
    }
    if (frameSize - 1 > m_MaxMessage)
    {
        NetworkLog(kLogModeLog, "Received web socket message is too long to be handled. Max message length should be <= {%d}\n",
                       m_MaxMessage);
        return;
    }
    uint8_t channel = frame[0];
    if (channel >= m_Config.GetChannelCount())
    {
        NetworkLog(kLogModeError, "Wrong channelId {%d} for connectionId {%d}", channel, connection.id);
        return;
    }
    WorkerEvent* event = TakeReceivedEvent();
    // A block is allocated even for an empty payload, since null data would make Receive read this
    // as a state event. Without an event or a block the message is dropped and the connection
    // stays.
    uint8_t* block = event != nullptr ? static_cast<uint8_t*>(m_Runtime.GetWebSocketAllocator().Allocate()) : nullptr;
    if (block == nullptr)
    {
        if (event != nullptr)
            m_Runtime.FreeEvent(event);
        NetworkLog(kLogModeLog, "No free events for incoming message\n");
        return;
    }
    std::memcpy(block, frame + 1, frameSize - 1);
    event->hostId = kWebSocketHostId;
    event->connectionId = connection.id;
    event->channel = channel;
    event->data = block;
    event->value = static_cast<uint32_t>(frameSize - 1);
    if (!m_ReceivedEvents.Push(event))
        FreeEventData(event);
}

// Looks at queued messages first, then at a due ping, then at closing, and handles one of these
// per call. False makes HandleCallback return -1, on which the library closes the socket.
bool WebSocketHost::OnWritable(WebSocketConnection& connection)
{
    if (WorkerEvent* event = static_cast<WorkerEvent*>(connection.sendQueue->Pop()))
    {
        // What waits goes while the socket takes it, not one frame a
        // service step.
        for (;;)
        {
            uint8_t* block = static_cast<uint8_t*>(event->data);
            if (block != nullptr && connection.wsi != nullptr)
                lws_write(connection.wsi, block + LWS_PRE, event->value, LWS_WRITE_BINARY);
            // The block can be given back at once because lws_write keeps a copy of what the
            // socket did not take.
            ReleaseSent(event);
            if (connection.wsi == nullptr || lws_send_pipe_choked(connection.wsi))
                break;
            event = static_cast<WorkerEvent*>(connection.sendQueue->Pop());
            if (event == nullptr)
                break;
        }
        if (!connection.sendQueue->IsEmpty() && connection.wsi != nullptr)
            lws_callback_on_writable(connection.wsi);
        return true;
    }
    if (connection.pingPending != 0 && connection.state.load(std::memory_order_acquire) != kWsClosing)
    {
        connection.pingPending = 0;
        if (connection.wsi != nullptr)
            lws_write(connection.wsi, m_PingMessage + LWS_PRE, sizeof(kPingPayload), LWS_WRITE_PING);
        return true;
    }
    if (connection.state.load(std::memory_order_acquire) == kWsClosing)
    {
        // The peer gets a close frame (a time-out already set the same).
        if (connection.wsi != nullptr)
            lws_close_reason(connection.wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
        // The clean-up is done before the library closes the socket, and HandleCallback ignores a
        // later close callback that finds kWsClosed or kWsFree.
        OnClosed(connection);
        return false;
    }
    return true;
}

void WebSocketHost::OpenQueuedConnects()
{
    while (WebSocketConnection* connection = static_cast<WebSocketConnection*>(m_Connects.Pop()))
    {
        if (m_Client == nullptr)
        {
            // A connect that cannot start takes the normal closing path, so the main thread hears
            // of it as a disconnect event and the id comes back.
            OnClosed(*connection);
            continue;
        }
        lws_client_connect_info info;
        std::memset(&info, 0, sizeof(info));
        info.context = m_Client;
        info.address = connection->address;
        info.port = connection->port;
        info.path = "/";
        info.host = connection->address;
        info.origin = connection->address;
        info.protocol = kProtocolName;
        info.ietf_version_or_minus_one = -1;
        info.userdata = connection;
        if (lws_client_connect_via_info(&info) == nullptr)
        {
            NetworkLog(kLogModeError, "Cannot create connection to {%s}:{%d}", connection->address, connection->port);
            OnClosed(*connection);
        }
    }
}

void WebSocketHost::DispatchSent()
{
    // Bounds the work of one Service call. With a pool of 8, up to 7 events are handled, and an
    // eighth, if present, is kept in m_PendingSent and goes first next time.
    uint32_t limit = m_SentMessagePoolSize > 1 ? m_SentMessagePoolSize - 1u : 1u;
    for (uint32_t handled = 0; handled < limit; ++handled)
    {
        WorkerEvent* event = m_PendingSent;
        m_PendingSent = nullptr;
        if (event == nullptr)
            event = m_SentEvents.Pop();
        if (event == nullptr)
            return;
        WebSocketConnection& connection = m_Connections[event->connectionId];
        uint32_t state = connection.state.load(std::memory_order_acquire);
        if (state == kWsConnected && event->data != nullptr)
        {
            connection.sendQueue->Push(event);
            if (connection.wsi != nullptr)
                lws_callback_on_writable(connection.wsi);
            continue;
        }
        // A disconnect's event ends here: it triggers the writable callback and is then released,
        // as it holds no data to send.
        if (state == kWsClosing && connection.wsi != nullptr)
            lws_callback_on_writable(connection.wsi);
        // Anything else is dropped (a peer that closed meanwhile).
        ReleaseSent(event);
    }
    m_PendingSent = m_SentEvents.Pop();
}

// One step of the reactor. Connects and sends come before lws_service so that the sockets and
// writable requests they make can be served in this same step.
void WebSocketHost::Service()
{
    OpenQueuedConnects();
    DispatchSent();
    uint32_t now = GetNetworkTimeMs();
    uint32_t disconnectTimeout = m_Config.m_DisconnectTimeout;
    m_Wheel.Run(now, [&](WebSocketConnection& connection) {
        // With a timeout of 2000 ms and the last activity at 1000, a visit at 2500 sends a ping
        // and one at 3200 starts the close. A connection being closed is not scheduled again.
        if (IsTimeLater(now, connection.lastActivity + disconnectTimeout))
        {
            connection.state.store(kWsClosing, std::memory_order_release);
            if (connection.wsi != nullptr)
                lws_close_reason(connection.wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
        }
        else
        {
            // Watched again: a peer that never answers is still timed out.
            m_Wheel.Schedule(connection);
        }
        connection.pingPending = 1;
        if (connection.wsi != nullptr)
            lws_callback_on_writable(connection.wsi);
    });
    // A negative time-out: the library's service does not wait. A context
    // that had frames to read or write is serviced again (a few rounds at
    // most), so a busy connection does not wait a reactor period for each
    // read of the library's receive buffer.
    for (lws_context* context : {m_Server, m_Client})
    {
        if (context == nullptr)
            continue;
        for (int round = 0; round < kServiceRounds; ++round)
        {
            // The read and write callbacks raise m_Traffic, so an unchanged value after
            // lws_service shows a round with nothing to move and ends the loop.
            uint64_t before = m_Traffic;
            lws_service(context, -1);
            if (m_Traffic == before)
                break;
        }
    }
}

int WebSocketHost::Callback(lws* wsi, int reason, void* user, void* in, size_t length)
{
    const lws_protocols* protocol = wsi != nullptr ? lws_get_protocol(wsi) : nullptr;
    if (protocol == nullptr || protocol->user == nullptr)
        return 0;
    ProtocolUser* record = static_cast<ProtocolUser*>(protocol->user);
    bool server = record->isServer != 0;
    // Server connections keep the record's address in their user data;
    // client connections were given the record itself.
    WebSocketConnection* client = static_cast<WebSocketConnection*>(user);
    WebSocketConnection** slot = server ? static_cast<WebSocketConnection**>(user) : &client;
    return record->host->HandleCallback(wsi, reason, user != nullptr ? slot : nullptr, server, in, length);
}

int WebSocketHost::HandleCallback(lws* wsi, int reason, WebSocketConnection** slot, bool server, void* in,
                                  size_t length)
{
    WebSocketConnection* connection = slot != nullptr ? *slot : nullptr;
    switch (reason)
    {
    case LWS_CALLBACK_ESTABLISHED:
    {
        // Id and event are both obtained before the connection is set up, so a peer is refused
        // when the main thread could not be told of it. The event is freed if just the slot is
        // missing.
        uint16_t id = TakeId();
        WorkerEvent* event = id != 0 ? TakeReceivedEvent() : nullptr;
        if (event == nullptr || slot == nullptr)
        {
            ReturnId(id);
            if (event != nullptr)
                m_Runtime.FreeEvent(event);
            lws_close_reason(wsi, LWS_CLOSE_STATUS_UNEXPECTED_CONDITION, nullptr, 0);
            return -1;
        }
        *slot = &m_Connections[id];
        Established(m_Connections[id], wsi);
        QueueStateEvent(m_Connections[id], event);
        return 0;
    }
    case LWS_CALLBACK_CLIENT_ESTABLISHED:
    {
        WorkerEvent* event = connection != nullptr ? TakeReceivedEvent() : nullptr;
        if (event == nullptr)
        {
            lws_close_reason(wsi, LWS_CLOSE_STATUS_UNEXPECTED_CONDITION, nullptr, 0);
            return -1;
        }
        Established(*connection, wsi);
        QueueStateEvent(*connection, event);
        return 0;
    }
    case LWS_CALLBACK_CLOSED:
    case LWS_CALLBACK_CLIENT_CLOSED:
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
    {
        if (connection == nullptr)
            return 0;
        uint32_t state = connection->state.load(std::memory_order_acquire);
        if (state == kWsClosed || state == kWsFree)
            return 0;
        OnClosed(*connection);
        return reason == LWS_CALLBACK_CLIENT_CONNECTION_ERROR ? 0 : -1;
    }
    case LWS_CALLBACK_RECEIVE:
    case LWS_CALLBACK_CLIENT_RECEIVE:
        ++m_Traffic;
        if (connection != nullptr)
            OnReceive(*connection, static_cast<const uint8_t*>(in), length, lws_is_final_fragment(wsi) != 0);
        return 0;
    case LWS_CALLBACK_CLIENT_RECEIVE_PONG:
    case LWS_CALLBACK_RECEIVE_PONG:
        if (connection != nullptr)
            Refresh(*connection);
        return 0;
    case LWS_CALLBACK_CLIENT_WRITEABLE:
    case LWS_CALLBACK_SERVER_WRITEABLE:
        ++m_Traffic;
        if (connection == nullptr)
            return 0;
        return OnWritable(*connection) ? 0 : -1;
    default:
        (void)server;
        return 0;
    }
}
