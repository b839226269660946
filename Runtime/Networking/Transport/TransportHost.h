#pragma once

// A UDP host of the transport: its connection slots (slot 0 is the host
// itself, then the special connections 1 .. S, then the ordinary ones), the
// connection records its workers drive, and the socket it owns.
//
// ConnectionSlot is what the main thread and the workers share: the atomic
// state word (every change a compare-and-swap or a store followed by an
// event), the session id, the worker index, the error byte, the queue of
// messages to send and, per channel, the state-update messages exchanged
// atomically. TransportConnection is the worker's record of one slot: peer
// address and ids, packet ids, timers, the packet being filled, the windows
// and the rates. TransportHost is both: the main thread's side
// (TransportHostEntry: slots, events, the message being received) and the
// socket side the reactor and workers call.
//
// Connection slot states:
//   1 free -> 0 reserved -> 4 connecting (outgoing) or 20 accepted (incoming)
//   -> 8 confirmed (the ConnectEvent waits) -> 12 connected; 12 -> 2 user
//   disconnect; 4/12/20 -> 32 closing -> 64 (main thread saw it) -> 3
//   cleaned up (the DisconnectEvent waits) -> 1.

#include <atomic>
#include <cstdint>
#include <sys/socket.h>

#include "Runtime/Networking/Transport/PacketFormats.h"
#include "Runtime/Networking/Transport/TransportConfig.h"
#include "Runtime/Networking/Transport/TransportRates.h"
#include "Runtime/Networking/Transport/TransportRuntime.h"
#include "Runtime/Networking/Transport/TransportWindows.h"

enum TransportError : uint8_t
{
    kTransportOk = 0,
    kTransportBadHost = 1,
    kTransportBadConnection = 2,
    kTransportBadChannel = 3,
    kTransportNoResources = 4,
    kTransportBadMessage = 5,
    kTransportTimeout = 6,
    kTransportMessageTooLong = 7,
    kTransportBadOperation = 8,
    kTransportVersionMismatch = 9,
    kTransportConfigMismatch = 10,
};

enum TransportEventType
{
    kDataEvent = 0,
    kConnectEvent = 1,
    kDisconnectEvent = 2,
    kNoEvent = 3,
    kBroadcastEvent = 4,
};

enum ConnectionState : uint32_t
{
    kSlotReserved = 0,
    kSlotFree = 1,
    kSlotDisconnectRequested = 2,
    kSlotCleanedUp = 3,
    kSlotConnecting = 4,
    kSlotConfirmed = 8,
    kSlotConnected = 12,
    kSlotAccepted = 20,
    kSlotClosing = 32,
    kSlotCloseSeen = 64,
};

// How a connection reaches its peer: directly, waiting for the relay
// server's answer, or through the relay (every datagram to the relay then
// starts with the relay prefix naming the peer's node and ours).
enum RelayState : uint8_t
{
    kRelayDirect = 1,
    kRelayWaiting = 4,
    kRelayThrough = 12,
};

enum
{
    kStateChannel = 255,
    kNoWorker = 255,
    // Queued messages of a layout-B connection start this far into their
    // buffer (unused room kept for the fields a packer may put in front).
    kMessageRoom = 0,
};

class TransportHost;

// The kinds of the messages a connection queues for sending.
enum QueuedMessageKind : uint8_t
{
    // A queued message (counts into the slot's queue).
    kQueuedMessage = 10,
    // The newest message of a state-update channel, held beside the queue.
    kPendingMessage = 11,
};

// Per channel of a slot.
struct ChannelSlot
{
    uint8_t qos;
    uint8_t flags;
    // State-update channels: the newest message waiting to be sent and the
    // newest received one, exchanged atomically by both sides.
    std::atomic<WorkerEvent*> pendingOutgoing{nullptr};
    std::atomic<WorkerEvent*> pendingReceived{nullptr};
};

struct ConnectionSlot
{
    uint16_t id = 0;
    std::atomic<uint32_t> state{kSlotFree};
    // The session as the wire carries it (its 16-bit value, odd).
    std::atomic<uint16_t> sessionId{1};
    std::atomic<uint8_t> worker{kNoWorker};
    std::atomic<uint8_t> error{0};
    const NormalizedConnectionConfig* config = nullptr;
    ChannelSlot* channels = nullptr;
    // Messages queued by the main thread, taken by the worker.
    PointerQueue* outgoing = nullptr;
    // Queued and not yet sent (or released).
    std::atomic<uint32_t> queued{0};

    bool ChangeState(uint32_t from, uint32_t to)
    {
        return state.compare_exchange_strong(from, to, std::memory_order_acq_rel);
    }
    uint32_t GetState() const { return state.load(std::memory_order_acquire); }
};

// Per channel of a connection: what the worker keeps.
struct ChannelRecord
{
    uint8_t sendSequence = 0;
    uint8_t sendFragmentId = 0;
    uint8_t lastReceivedSequence = 0;
    SequenceWindow* sequence = nullptr;
    FragmentWindow* fragments = nullptr;
};

class TransportConnection : public TransportTimerTarget
{
public:
    void OnTimer(int worker, TimerKind kind, TimerLink* link) override;

    TransportHost* host = nullptr;
    ConnectionSlot* slot = nullptr;
    uint16_t id = 0;
    uint16_t peerConnectionId = 0;
    uint16_t peerSessionId = 0;
    sockaddr_storage address = {};
    socklen_t addressLength = 0;
    uint8_t version = kLayoutB;
    uint16_t packetId = 0;
    uint8_t attemptsLeft = 0;
    uint32_t lastReceive = 0;
    uint32_t lastSend = 0;
    // Connect and ping share one link.
    TimerLink connectLink;
    TimerLink ackLink;
    TimerLink sendLink;
    bool connectTimerRunning = false;
    // The user packet header, plus the relay prefix in front of it when
    // relayed (then headerOffset is the prefix's size).
    uint8_t headerLength = 6;
    uint8_t headerOffset = 0;
    uint8_t relayState = kRelayDirect;
    uint16_t peerRelayNode = 0;
    uint16_t ownRelayNode = 0;
    // The relay session's network id, as the connect request carried it.
    uint64_t relayNetwork = 0;
    uint64_t relaySource = 0;
    // Registration requests left while waiting for the relay's answer.
    uint8_t relayAttempts = 0;
    // The packet being filled and its length.
    PacketBuffer* packet = nullptr;
    size_t packetLength = 0;
    uint16_t reliableId = 0;
    ReliableSendWindow sendWindow;
    AckBits receivedReliable;
    ReceivedPacketWindow receivedPackets;
    uint8_t acksOwed = 0;
    RoundTrip roundTrip;
    BandwidthBucket bucket;
    LossStatistics loss;
    ChannelRecord* channels = nullptr;
    // Messages taken off the slot's queue, oldest first.
    WorkerEvent** pending = nullptr;
    uint32_t pendingCapacity = 0;
    uint32_t pendingHead = 0;
    uint32_t pendingCount = 0;
    std::atomic<bool> notifySendable{false};

    // What the main thread's queries read (the worker publishes them).
    std::atomic<uint32_t> publishedRTT{0};
    std::atomic<bool> publishedHasSample{false};
    std::atomic<uint32_t> publishedOffset{0};
    std::atomic<uint32_t> publishedCounted{0};
    std::atomic<uint32_t> publishedLost{0};
    std::atomic<uint8_t> publishedPeerLoss{0};
    std::atomic<uint32_t> publishedRate{0};
    std::atomic<uint32_t> publishedInFlight{0};
};

struct HostCounters
{
    // Datagrams for no slot, another session or from another address.
    std::atomic<uint32_t> foreignDropped{0};
    // Events the received-event bus had no room for.
    std::atomic<uint32_t> eventsDropped{0};
    std::atomic<uint32_t> connectRequests{0};
};

// The host's registration with a relay server.
enum NetworkHostStateValue : uint32_t
{
    kNetworkHostIdle = 1,
    kNetworkHostLeaveRequested = 2,
    kNetworkHostClosed = 3,
    kNetworkHostRegistering = 4,
    kNetworkHostRegistered = 8,
    kNetworkHostReported = 12,
};

struct NetworkHostState
{
    uint64_t networkId = 0;
    uint64_t sourceId = 0;
    uint16_t nodeId = 0;
    // What the relay assigned (0 until known).
    uint16_t assignedNodeId = 0;
    std::atomic<uint32_t> state{kNetworkHostIdle};
    uint8_t attempts = 0;
    uint32_t lastRequest = 0;
    sockaddr_storage relay = {};
    socklen_t relayLength = 0;
};

// What a discovery packet must carry: the key (then 32 zero bytes), version
// and subversion. The main thread sets them, the reactor compares.
struct BroadcastCredentials
{
    std::atomic<uint32_t> key{0};
    std::atomic<uint32_t> version{0};
    std::atomic<uint32_t> subversion{0};
};

// One message prepared for several connections: its buffers (one per
// fragment on a fragmented channel) each hold one reference for the
// preparation.
struct MulticastPreparation
{
    PacketBuffer* buffers[kMaxFragmentCount] = {};
    uint32_t count = 0;
    uint8_t channel = 0;
};

// What a connection through a relay server starts with.
struct RelaySetup
{
    uint16_t ownNode = 0;
    uint64_t network = 0;
    uint64_t source = 0;
    uint16_t node = 0;
    uint32_t bytesPerSecond = 0;
    float bucketFactor = 0.0f;
};

class TransportHost : public TransportHostBase
{
public:
    // Builds slots, connections and channels and binds the socket (unless
    // told not to: a host fed by hand); IsValid tells whether it worked (the
    // failure is logged).
    TransportHost(TransportRuntime& runtime, const HostTopology& topology, const char* ip, uint16_t port,
                  bool bindSocket = true);
    ~TransportHost() override;

    bool IsValid() const { return m_Valid; }
    void SetHostId(int id) { m_HostId = id; }
    int GetHostId() const { return m_HostId; }
    uint32_t GetGeneration() const { return m_Generation; }
    void SetGeneration(uint32_t generation) { m_Generation = generation; }
    int GetPort() const;
    int GetFamily() const { return m_Family; }
    const HostConfigs& GetConfigs() const { return m_Configs; }
    TransportRuntime& GetRuntime() { return m_Runtime; }
    HostCounters& GetCounters() { return m_Counters; }

    // ---- Main thread
    // Slot allocation: the exception slot k, or the first free ordinary slot.
    uint16_t AllocateSlot(uint16_t exceptionId, TransportError* error, bool log);
    // With a relay setup the address is the relay server's: the connection
    // first asks the relay for its peer.
    uint16_t Connect(const sockaddr* address, socklen_t length, uint16_t exceptionId, TransportError* error,
                     const RelaySetup* relay = nullptr);
    uint16_t ConnectToAddress(const char* ip, uint16_t port, uint16_t exceptionId, TransportError* error);
    bool Disconnect(uint16_t connectionId, TransportError* error);
    bool QueueMessage(uint16_t connectionId, uint8_t channel, const uint8_t* data, uint16_t size,
                      TransportError* error);
    bool SendQueued(uint16_t connectionId, TransportError* error);
    TransportEventType Receive(int* connectionId, int* channelId, uint8_t* buffer, int size, int* received,
                               TransportError* error);
    bool HasPendingEvent() const;
    // The connected slot's connection, else null with BadConnection.
    TransportConnection* GetConnected(uint16_t connectionId, TransportError* error);
    ConnectionSlot& GetSlot(uint16_t id) { return m_Slots[id]; }
    TransportConnection& GetConnection(uint16_t id) { return m_Connections[id]; }
    uint32_t GetSentEventsInUse() const { return m_SentEventsInUse.load(std::memory_order_acquire); }
    // Puts the slot into the connected state with the peer's address, ids
    // and layout, owned by the worker, as a finished handshake leaves it (a
    // host fed datagrams by hand).
    void EstablishConnection(uint16_t id, const sockaddr_storage& peer, socklen_t length, uint16_t peerConnection,
                             uint16_t peerSession, uint8_t version, int worker);

    // ---- Reactor and workers
    int RouteDatagram(const PacketBuffer& buffer) override;
    void HandleUserPacket(int worker, PacketBuffer& buffer) override;
    void HandleSystemPacket(int worker, PacketBuffer& buffer) override;
    void HandleEvent(int worker, const WorkerEvent& event) override;
    void CleanupConnections(int worker) override;
    bool HandleReactorPacket(PacketBuffer& buffer) override;
    void ReactorStep(uint32_t now) override;

    // ---- Discovery, multicast, relay (main thread)
    void SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion);
    // The last event returned was a BroadcastEvent: its sender (the port the
    // packet announced) and payload; null otherwise.
    const WorkerEvent* GetLastBroadcast() const { return m_LastBroadcast; }
    bool StartMulticast(uint8_t channel, const uint8_t* data, uint16_t length, TransportError* error);
    bool SendMulticast(uint16_t connectionId, TransportError* error);
    bool FinishMulticast(TransportError* error);
    bool IsMulticastPrepared() const { return m_Multicast.count != 0; }
    NetworkHostState& GetNetworkHost() { return m_NetworkHost; }
    uint16_t ConnectToNetworkPeer(const sockaddr* relay, socklen_t length, uint16_t exceptionId, uint16_t ownNode,
                                  uint64_t network, uint64_t source, uint16_t node, uint32_t bytesPerSecond,
                                  float bucketFactor, TransportError* error);

    // Worker side of one connection.
    void OnConnectionTimer(TransportConnection& connection, TimerKind kind, TimerLink* link);
    void SendConnectRequest(TransportConnection& connection);
    void SendPing(TransportConnection& connection);
    // A relayed connection asks the relay server for its peer.
    void SendRelayRequest(TransportConnection& connection);
    void HandleRelayAnswer(TransportConnection& connection, const PacketBuffer& buffer);
    void HandleConnectRequest(TransportConnection& connection, const PacketBuffer& buffer);
    void HandlePing(TransportConnection& connection, const PacketBuffer& buffer);
    void HandleDisconnect(TransportConnection& connection, const PacketBuffer& buffer);
    // A version refusal naming another version we know: switch to it and
    // keep connecting (true), else false.
    bool AdoptPeerVersion(TransportConnection& connection, LibraryVersionIndex version);
    void Close(TransportConnection& connection, uint8_t error);
    void Cleanup(TransportConnection& connection);
    void Confirm(TransportConnection& connection, uint16_t packetId);
    // Packs and sends queued messages (forced: carry acknowledgements even
    // when nothing else goes).
    void SendMessages(TransportConnection& connection, bool forced);
    bool SendUserPacket(TransportConnection& connection);
    void OnResend(TransportConnection& connection, TimerLink* link);
    TimerWheel& GetWheel(TransportConnection& connection);

private:
    void ResetConnection(TransportConnection& connection);
    void ApplyRelaySetup(TransportConnection& connection, const RelaySetup& setup);
    void ReleaseConnectionData(TransportConnection& connection);
    void ClearQueues(TransportConnection& connection);
    uint16_t DrawSession(uint16_t previous);
    // Sends a system packet; a non-null route puts the relay prefix
    // (destination node, sender node) in front of it.
    bool SendSystemPacket(const uint8_t* data, size_t size, const sockaddr_storage& to, socklen_t length,
                          const uint16_t* route = nullptr);
    // To the connection's peer, through the relay when relayed.
    bool SendToPeer(TransportConnection& connection, const uint8_t* data, size_t size);
    void SendRefusal(const PacketBuffer& request, uint8_t reason);
    void PostStateEvent(TransportConnection& connection);
    bool PostData(TransportConnection& connection, WorkerEvent* event);
    void ReleaseMessage(TransportConnection& connection, WorkerEvent* event);
    void HandleMessages(TransportConnection& connection, const uint8_t* data, size_t size, PacketBuffer& buffer);
    bool DeliverMessage(TransportConnection& connection, const TransportMessage& message, PacketBuffer& buffer);
    bool DeliverFragment(TransportConnection& connection, const TransportMessage& message);
    void PublishRates(TransportConnection& connection);
    bool FromPeer(const TransportConnection& connection, const PacketBuffer& buffer) const;
    bool EnsurePacket(TransportConnection& connection);
    WorkerEvent* PeekPending(TransportConnection& connection);
    void PopPending(TransportConnection& connection);
    void PackLayoutA(TransportConnection& connection, bool forced);
    void PackLayoutB(TransportConnection& connection, bool forced);
    void FinishSend(TransportConnection& connection, bool forced);
    void ScheduleSend(TransportConnection& connection, uint32_t delay);
    void ScheduleAckSend(TransportConnection& connection);
    uint32_t GetResendTimeout(TransportConnection& connection);
    void TakeDataEvent(WorkerEvent* event);
    TransportEventType ReceiveEvent(int* connectionId, int* channelId, uint8_t* buffer, int size, int* received,
                                    TransportError* error);
    void HandleBroadcastPacket(PacketBuffer& buffer);
    void HandleRelayHostAnswer(const PacketBuffer& buffer);
    void HandleRelayClose(const PacketBuffer& buffer);
    void SendToRelay(const uint8_t* data, size_t size);
    void ReleaseLastBroadcast();
    void ClearMulticast();
    TransportEventType ReturnData(int* connectionId, int* channelId, uint8_t* buffer, int size, int* received,
                                  TransportError* error);

    TransportRuntime& m_Runtime;
    HostConfigs m_Configs;
    bool m_Valid;
    int m_HostId;
    uint32_t m_Generation;
    int m_Family;
    uint32_t m_SlotCount;
    uint16_t m_SpecialCount;
    ConnectionSlot* m_Slots;
    TransportConnection* m_Connections;
    uint16_t m_ReceivedPoolSize;
    uint16_t m_SentMessagePoolSize;
    std::atomic<uint32_t> m_SentEventsInUse{0};
    HostCounters m_Counters;
    // Main thread: the event being returned across calls and where its next
    // combined entry starts.
    WorkerEvent* m_Current;
    size_t m_CurrentPosition;
    BroadcastCredentials m_Credentials;
    WorkerEvent* m_LastBroadcast;
    MulticastPreparation m_Multicast;
    NetworkHostState m_NetworkHost;
};

// The host's session generator: getrandom, made odd and different from the
// previous value.
uint16_t DrawSessionId(uint16_t previous);
