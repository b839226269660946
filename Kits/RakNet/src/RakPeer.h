#pragma once

// The peer behind RakPeerInterface, its connections and reliability layer.
// Included by the kit's sources, its suite and its fuzz target (which drive
// ReceiveDatagram and Update directly, without socket or thread).
//
// Datagrams (all numbers most significant byte first):
//   connected: 0xD7, cumulative acknowledgement (32: every reliable number
//     below it arrived), range count (8, at most kMaxAckRanges), per range its
//     first and last number (32 each; first >= cumulative, last >= first,
//     last - first < kReceiveWindow), message count (16), then per message:
//     flags (8: bits 0-2 reliability, bit 3 kit-internal, bit 4 piece),
//     ordering channel (8, < 32), reliable number (32, reliable kinds),
//     order index (32, ordered and sequenced kinds), for a piece its split id
//     (32), index (16), count (16) and the whole message's bit length (32),
//     the bit length (32), then the bytes.
//   unconnected: 0xD8, kind (8), then the kind's fields (RakPeer.cpp).
// Every field is checked against the datagram's end before it is read; a
// datagram that fails any check is dropped whole.

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

namespace orvexrak
{
// Container memory of the kit, from the core allocator.
template<class T>
struct NetAllocator
{
    typedef T value_type;
    NetAllocator() = default;
    template<class U>
    NetAllocator(const NetAllocator<U>&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(ORVEX_MALLOC(kMemNetwork, n * sizeof(T))); }
    void deallocate(T* p, size_t) { ORVEX_FREE(kMemNetwork, p); }
    template<class U>
    bool operator==(const NetAllocator<U>&) const
    {
        return true;
    }
    template<class U>
    bool operator!=(const NetAllocator<U>&) const
    {
        return false;
    }
};

typedef std::vector<uint8_t, NetAllocator<uint8_t>> NetBytes;
typedef std::basic_string<char, std::char_traits<char>, NetAllocator<char>> NetString;
template<class K, class V>
using NetMap = std::map<K, V, std::less<K>, NetAllocator<std::pair<const K, V>>>;

enum : uint8_t
{
    kDatagramConnected = 0xD7,
    kDatagramUnconnected = 0xD8,
};

const int kMaxDatagramBytes = 1400;
// Payload of one message piece.
const int kPieceBytes = 1100;
// At most 4,096 pieces a message (4.5 MB), 8 messages in pieces at a time
// and 4,096 ordered messages held back a connection.
const int kMaxPieces = 4096;
const int kMaxAckRanges = 32;
const uint32_t kReceiveWindow = 4096;
const size_t kSendWindow = 512;
const int kMaxOpenSplits = 8;
const size_t kMaxHeldMessages = 4096;
const RakNetTime kDefaultTimeout = 10000;
const RakNetTime kOccasionalPingInterval = 5000;
const RakNetTime kKeepAliveInterval = 1000;

// What a test's filter does with an outgoing datagram: send it, drop it, or
// hold it back and send it after the next one (a reordering).
enum FilterAction
{
    kFilterPass,
    kFilterDrop,
    kFilterHold,
};
typedef FilterAction (*DatagramFilter)(void* user, const uint8_t* data, size_t length, SystemAddress to);
// Where a datagram goes when the peer has no socket (fuzzing, tests).
typedef void (*DatagramSink)(void* user, const uint8_t* data, size_t length, SystemAddress to);

struct OutMessage
{
    NetBytes data;
    BitSize_t bits = 0;
    uint8_t reliability = UNRELIABLE;
    uint8_t channel = 0;
    bool internal = false;
    bool piece = false;
    uint32_t reliableNumber = 0;
    uint32_t orderIndex = 0;
    uint32_t splitId = 0;
    uint16_t splitIndex = 0;
    uint16_t splitCount = 0;
    uint32_t totalBits = 0;
    RakNetTime sentAt = 0;
    int sendCount = 0;
};

struct Split
{
    uint32_t totalBits = 0;
    uint16_t count = 0;
    uint16_t received = 0;
    uint8_t reliability = 0;
    uint8_t channel = 0;
    bool internal = false;
    uint32_t orderIndex = 0;
    std::vector<NetBytes, NetAllocator<NetBytes>> pieces;
};

struct HeldMessage
{
    NetBytes data;
    BitSize_t bits = 0;
    bool internal = false;
};

struct Connection
{
    SystemAddress address;
    RakNetGUID guid;
    bool incoming = false;
    // Closing with notice: the notice waits for its acknowledgement.
    bool closing = false;
    RakNetTime closeDeadline = 0;
    RakNetTime lastReceive = 0;
    RakNetTime lastSend = 0;
    RakNetTime lastPing = 0;
    RakNetTime timeout = kDefaultTimeout;
    // Our own address as this system saw it.
    SystemAddress externalSeen;

    // Sending.
    uint32_t nextReliable = 0;
    uint32_t nextOrder[kNumberOfOrderedStreams] = {};
    uint32_t nextSequence[kNumberOfOrderedStreams] = {};
    uint32_t nextSplitId = 0;
    std::deque<OutMessage, NetAllocator<OutMessage>> queue[NUMBER_OF_PRIORITIES];
    NetMap<uint32_t, OutMessage> unacked;

    // Receiving.
    uint32_t expectedReliable = 0;
    std::set<uint32_t, std::less<uint32_t>, NetAllocator<uint32_t>> receivedAbove;
    bool ackDue = false;
    uint32_t expectedOrder[kNumberOfOrderedStreams] = {};
    NetMap<uint32_t, HeldMessage> held[kNumberOfOrderedStreams];
    size_t heldCount = 0;
    uint32_t nextExpectedSequence[kNumberOfOrderedStreams] = {};
    NetMap<uint32_t, Split> splits;

    // Round trip and clock.
    double smoothedRtt = 0;
    double rttVariance = 0;
    bool rttKnown = false;
    int lastPingMs = -1;
    int pingHistory[5] = {};
    int pingCount = 0;
    // This peer's clock minus the remote one.
    int64_t clockOffset = 0;

    RakNetTime RetransmitTimeout() const;
};

struct ConnectAttempt
{
    SystemAddress address;
    NetString password;
    unsigned attemptsLeft = 0;
    unsigned interval = 500;
    RakNetTime nextSend = 0;
    RakNetTime timeout = 0;
};

class RakPeer : public RakPeerInterface
{
public:
    RakPeer();
    ~RakPeer() override;

    bool Startup(unsigned short maxConnections, int threadSleepTimer, SocketDescriptor* socketDescriptors,
                 unsigned socketDescriptorCount, int threadPriority) override;
    void InitializeSecurity(const char*, const char*, const char*, const char*) override;
    void DisableSecurity() override;
    bool IsSecurityInitialized() const override;
    void SetMaximumIncomingConnections(unsigned short numberAllowed) override;
    unsigned short GetMaximumIncomingConnections() const override;
    unsigned short GetMaximumNumberOfPeers() const override;
    unsigned short NumberOfConnections() const override;
    void SetIncomingPassword(const char* passwordData, int passwordDataLength) override;
    void GetIncomingPassword(char* passwordData, int* passwordDataLength) override;
    bool Connect(const char* host, unsigned short remotePort, const char* passwordData, int passwordDataLength,
                 unsigned connectionSocketIndex, unsigned sendConnectionAttemptCount,
                 unsigned timeBetweenSendConnectionAttemptsMS, RakNetTime timeoutTime) override;
    void CloseConnection(SystemAddress target, bool sendDisconnectionNotification, unsigned char orderingChannel,
                         PacketPriority priority) override;
    void Shutdown(unsigned blockDuration, unsigned char orderingChannel, PacketPriority priority) override;
    bool IsActive() const override;
    bool IsConnected(SystemAddress target) const override;
    bool GetConnectionList(SystemAddress* remoteSystems, unsigned short* numberOfSystems) const override;
    void SetTimeoutTime(RakNetTime timeMS, SystemAddress target) override;
    bool Send(const char* data, int length, PacketPriority priority, PacketReliability reliability,
              char orderingChannel, SystemAddress systemAddress, bool broadcast) override;
    bool Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, char orderingChannel,
              SystemAddress systemAddress, bool broadcast) override;
    Packet* Receive() override;
    void DeallocatePacket(Packet* packet) override;
    void RegisterAsRemoteProcedureCall(const char* uniqueID, RPCFunction functionPointer) override;
    void UnregisterAsRemoteProcedureCall(const char* uniqueID) override;
    bool RPC(const char* uniqueID, const BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
             char orderingChannel, SystemAddress systemAddress, bool broadcast, RakNetTime* includedTimestamp) override;
    const char* HandleRPCPacket(const char* data, int length, SystemAddress sender) override;
    void SetOccasionalPing(bool doPing) override;
    void Ping(SystemAddress target) override;
    bool Ping(const char* host, unsigned short remotePort, bool onlyReplyOnAcceptingConnections,
              unsigned connectionSocketIndex) override;
    void SetOfflinePingResponse(const char* data, unsigned length) override;
    int GetAveragePing(SystemAddress target) override;
    int GetLastPing(SystemAddress target) const override;
    SystemAddress GetInternalID(SystemAddress systemAddress) const override;
    SystemAddress GetExternalID(SystemAddress target) const override;
    RakNetGUID GetGuidFromSystemAddress(SystemAddress systemAddress) const override;
    SystemAddress GetSystemAddressFromGuid(RakNetGUID guid) const override;
    bool AttachPlugin(PluginInterface* plugin) override;
    bool DetachPlugin(PluginInterface* plugin) override;
    bool HasPlugin(const PluginInterface* plugin) const override;

    // The receive step: one datagram from `from` at kit time `now`.
    void ReceiveDatagram(const uint8_t* data, size_t length, SystemAddress from, RakNetTime now);
    // One round of the network thread's work: sends, resends,
    // acknowledgements, pings, attempts and time-outs.
    void Update(RakNetTime now);
    // Tests: without a socket, sets the limits and a pretend address.
    void StartWithoutSocket(unsigned short maxConnections, SystemAddress own);
    // Tests: a connection made without the handshake.
    void AddConnection(SystemAddress address, RakNetGUID guid, RakNetTime now);
    void SetDatagramFilter(DatagramFilter filter, void* user);
    void SetDatagramSink(DatagramSink sink, void* user);
    // Tests: shifts this peer's clock (as its pings and pongs carry it).
    void SetClockSkew(int64_t skewMs) { m_ClockSkew = skewMs; }
    // Tests: the occasional ping's interval.
    void SetOccasionalPingInterval(RakNetTime interval) { m_PingInterval = interval; }
    // Tests: the clock offset measured for a connection (0 when none).
    int64_t GetClockOffset(SystemAddress target) const;
    // Tests: how many of this peer's pings a connection has answered.
    int PongsReceived(SystemAddress target) const;
    // Counts of what the reader dropped and what was resent.
    uint64_t DroppedDatagrams() const { return m_DroppedDatagrams; }
    uint64_t Resends() const { return m_Resends; }

private:
    std::vector<PluginInterface*> m_Plugins;
    static void* ThreadEntry(void* self);
    void ThreadLoop();
    RakNetTime Now() const { return RakNetTime(int64_t(GetTime()) + m_ClockSkew); }

    Connection* Find(SystemAddress address);
    const Connection* Find(SystemAddress address) const;
    Connection& Create(SystemAddress address, RakNetGUID guid, bool incoming, RakNetTime now);
    void Remove(SystemAddress address);
    unsigned IncomingCount() const;

    void Queue(Connection& c, const uint8_t* data, BitSize_t bits, PacketPriority priority,
               PacketReliability reliability, int channel, bool internal);
    void SendInternal(Connection& c, uint8_t kind, const uint8_t* extra, size_t extraLength,
                      PacketReliability reliability);
    void SendPing(Connection& c, RakNetTime now);
    void Flush(Connection& c, RakNetTime now, bool forceAck);
    void WriteAckHeader(Connection& c, NetBytes& out);
    void SendDatagram(const uint8_t* data, size_t length, SystemAddress to);
    void SendUnconnected(SystemAddress to, uint8_t kind, const uint8_t* body, size_t length);

    void ReceiveUnconnected(const uint8_t* data, size_t length, SystemAddress from, RakNetTime now);
    bool ReceiveConnected(Connection& c, const uint8_t* data, size_t length, RakNetTime now);
    void Arrived(Connection& c, uint8_t reliability, int channel, bool internal, uint32_t orderIndex,
                 const uint8_t* data, BitSize_t bits, RakNetTime now);
    void Deliver(Connection& c, bool internal, const uint8_t* data, BitSize_t bits, RakNetTime now);
    void DeliverEvent(uint8_t id, SystemAddress address, RakNetGUID guid);
    void Enqueue(SystemAddress address, RakNetGUID guid, const uint8_t* data, uint32_t length, BitSize_t bits);
    void ClearAll();

    mutable Mutex m_Lock;
    Thread m_Thread;
    volatile bool m_Quit = false;
    bool m_Active = false;
    int m_Socket = -1;
    int m_SleepMs = 1;
    SystemAddress m_Own;
    RakNetGUID m_Guid;
    unsigned short m_MaxConnections = 0;
    unsigned short m_MaxIncoming = 0;
    NetString m_Password;
    NetBytes m_PongData;
    bool m_Security = false;
    bool m_OccasionalPing = false;
    RakNetTime m_PingInterval = kOccasionalPingInterval;
    int64_t m_ClockSkew = 0;
    NetMap<SystemAddress, Connection> m_Connections;
    std::deque<ConnectAttempt, NetAllocator<ConnectAttempt>> m_Attempts;
    std::deque<Packet*, NetAllocator<Packet*>> m_Packets;
    NetMap<NetString, RPCFunction> m_Rpcs;
    DatagramFilter m_Filter = nullptr;
    void* m_FilterUser = nullptr;
    DatagramSink m_Sink = nullptr;
    void* m_SinkUser = nullptr;
    NetBytes m_Held;
    SystemAddress m_HeldTo;
    bool m_HasHeld = false;
    uint64_t m_DroppedDatagrams = 0;
    uint64_t m_Resends = 0;
    // The text HandleRPCPacket last answered.
    NetString m_RpcError;
};
} // namespace orvexrak
