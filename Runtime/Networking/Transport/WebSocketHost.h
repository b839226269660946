#pragma once

// The transport's one WebSocket host (id 0xFFFE): a listening server context
// (made only for a port) and a client context of the WebSocket library, a
// fixed table of M connections with a ring of free ids, the host's two event
// buses, a ping wheel and the messages waiting per connection. Every
// message is one binary frame: the channel byte, then the payload.
//
// Threading: Connect, Disconnect, Send and Receive run on the main thread;
// the service step and the library's callbacks on the reactor thread
// "ORNET". They share the buses, the count of sent events in use, the
// connections' state words, the free-id ring and the queue of outgoing
// connects. The ping wheel, the send queues' consumption, the frames being
// assembled and both contexts belong to the reactor thread.
//
// Connection states: 1 free, 4 opening (outgoing), 8 established (its
// connect event waits), 12 connected, 2 closing, 3 closed (its disconnect
// event waits) -> 1 when the main thread receives it.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Networking/Transport/TransportHost.h"

struct lws;
struct lws_context;

enum
{
    kWebSocketHostId = 0xFFFE,
};

enum WebSocketConnectionState : uint32_t
{
    kWsFree = 1,
    kWsClosing = 2,
    kWsClosed = 3,
    kWsOpening = 4,
    kWsEstablished = 8,
    kWsConnected = 12,
};

struct WebSocketConnection
{
    // The ping wheel bucket's links (bucket -1: in none).
    WebSocketConnection* previous = nullptr;
    WebSocketConnection* next = nullptr;
    int bucket = -1;
    lws* wsi = nullptr;
    uint32_t lastActivity = 0;
    uint16_t id = 0;
    std::atomic<uint32_t> state{kWsFree};
    PointerQueue* sendQueue = nullptr;
    uint8_t pingPending = 0;
    // Reactor: the message being assembled from its fragments.
    uint8_t* assembly = nullptr;
    uint32_t assembled = 0;
    bool overflowed = false;
    // Main thread -> reactor: where an outgoing connection goes.
    char address[256] = {};
    int port = 0;
};

class WebSocketPingWheel
{
public:
    WebSocketPingWheel(uint32_t pingTimeout, uint32_t disconnectTimeout, uint32_t now);
    ~WebSocketPingWheel();
    WebSocketPingWheel(const WebSocketPingWheel&) = delete;
    WebSocketPingWheel& operator=(const WebSocketPingWheel&) = delete;

    // After activity: PingTimeout ahead, or the error when that does not fit.
    void Schedule(WebSocketConnection& connection);
    void Remove(WebSocketConnection& connection);
    // Every bucket whose deadline passed; `expired` is called for each of
    // its connections (taken out of the wheel).
    template <typename Visit>
    void Run(uint32_t now, Visit expired);

    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetCount() const { return m_Count; }
    void Clear();

private:
    uint32_t m_PingTimeout;
    uint32_t m_Width;
    uint32_t m_Count;
    uint32_t m_Current;
    uint32_t m_Deadline;
    WebSocketConnection** m_Buckets;
};

class WebSocketHost
{
public:
    WebSocketHost(TransportRuntime& runtime, const HostTopology& topology);
    ~WebSocketHost();
    WebSocketHost(const WebSocketHost&) = delete;
    WebSocketHost& operator=(const WebSocketHost&) = delete;

    // Creates the contexts (the server one only for a port other than 0).
    // Without `withLibrary` nothing of the WebSocket library is made: a host
    // fed by hand (tests, the fuzz target).
    bool Start(const char* ip, int port, bool withLibrary = true);
    uint16_t Connect(const char* address, int port, uint8_t* error);
    bool Disconnect(int connectionId, uint8_t* error);
    bool Send(int connectionId, int channel, const void* data, int length, uint8_t* error);
    TransportEventType Receive(int* connectionId, int* channelId, void* buffer, int size, int* received,
                               uint8_t* error);

    // Reactor thread, once per iteration.
    void Service();
    // Main thread: asks the reactor to stop servicing the host and waits
    // until it has (at once when no reactor thread services it).
    void WaitForRemoval(bool reactorThread);
    bool IsWaitingForRemoval() const { return m_WaitingForRemoval.load(std::memory_order_acquire); }
    // Reactor thread: the host is no longer serviced.
    void AcknowledgeRemoval() { m_Removal.Signal(); }

    // The receive callback's body (reactor thread): one fragment of a frame.
    void OnReceive(WebSocketConnection& connection, const uint8_t* data, size_t size, bool final);
    // A server connection as the established callback makes it, without a
    // socket (tests, the fuzz target); null when no id or event is free.
    WebSocketConnection* AcceptForTests();
    WebSocketConnection& GetConnection(uint16_t id) { return m_Connections[id]; }
    uint32_t GetMaxMessageLength() const { return m_MaxMessage; }
    uint16_t GetConnectionCount() const { return m_Count; }
    int GetServerPort() const;
    TransportEventBus& GetReceivedEvents() { return m_ReceivedEvents; }
    TransportEventBus& GetSentEvents() { return m_SentEvents; }

    // The library's callback (one for both contexts).
    static int Callback(lws* wsi, int reason, void* user, void* in, size_t length);

private:
    struct ProtocolUser
    {
        WebSocketHost* host;
        int isServer;
    };
    int HandleCallback(lws* wsi, int reason, WebSocketConnection** slot, bool server, void* in, size_t length);
    uint16_t TakeId();
    void ReturnId(uint16_t id);
    WorkerEvent* TakeReceivedEvent();
    void QueueStateEvent(WebSocketConnection& connection, WorkerEvent* event);
    // The connection closed on the reactor thread: its disconnect event, or
    // the id straight back when no event is free.
    void OnClosed(WebSocketConnection& connection);
    void Established(WebSocketConnection& connection, lws* wsi);
    void Refresh(WebSocketConnection& connection);
    bool OnWritable(WebSocketConnection& connection);
    void ReleaseSent(WorkerEvent* event);
    void FreeEventData(WorkerEvent* event);
    void OpenQueuedConnects();
    void DispatchSent();
    void DestroyContexts();

    TransportRuntime& m_Runtime;
    HostTopology m_Topology;
    ConnectionConfig m_Config;
    uint16_t m_Count;
    uint16_t m_ReceivedPoolSize;
    uint16_t m_SentMessagePoolSize;
    uint32_t m_MaxMessage;
    // Free ids: a ring of M entries.
    uint16_t* m_FreeIds;
    uint32_t m_FreeHead;
    uint32_t m_FreeCount;
    Mutex m_FreeLock;
    WebSocketPingWheel m_Wheel;
    WebSocketConnection* m_Connections;
    lws_context* m_Server;
    lws_context* m_Client;
    TransportEventBus m_ReceivedEvents;
    TransportEventBus m_SentEvents;
    std::atomic<uint32_t> m_SentInUse{0};
    // Main thread: the event whose payload did not fit the caller's buffer.
    WorkerEvent* m_PendingReceived;
    // Reactor: the event left when a step reached its limit.
    WorkerEvent* m_PendingSent;
    uint8_t* m_PingMessage;
    Semaphore m_Removal;
    std::atomic<bool> m_WaitingForRemoval{false};
    // Outgoing connects for the reactor to open.
    PointerQueue m_Connects;
    // Reactor: callbacks that read or wrote frames (the service rounds).
    uint64_t m_Traffic = 0;
    ProtocolUser m_ServerUser;
    ProtocolUser m_ClientUser;
    void* m_ServerProtocols;
    void* m_ClientProtocols;
    bool m_WithLibrary;
};
