/*
 * Runs message connections over one UDP socket. Send cuts messages into pieces and queues them per
 * connection; the network thread's Update then flushes the queues into datagrams and repeats what
 * was not acknowledged. Incoming datagrams go from ReceiveDatagram through ReceiveConnected, which
 * checks and acknowledges, to Arrived, which restores order, and Deliver, which queues a Packet
 * for Receive. Connections, attempts and packets are shared between the callers and the thread
 * under m_Lock; private helpers expect it to be held. Startup comes before Connect and Send, and a
 * received packet goes back through DeallocatePacket.
 */
#include "Kits/RakNet/src/RakPeer.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "Kits/RakNet/include/MessageIdentifiers.h"
#include "Kits/RakNet/include/PluginInterface.h"
#include "Kits/RakNet/include/StringCompressor.h"
#include "Runtime/Core/Log/LogMessage.h"

namespace orvexrak
{
namespace
{
// Unconnected datagram kinds and their fields.
enum : uint8_t
{
    // guid (64), the address we sent to (32 raw + 16 port), password length (8), password.
    kOfflineConnectRequest = 1,
    // guid (64), the requester's address as seen (32 raw + 16 port).
    kOfflineConnectAccepted = 2,
    // The three refusals carry no body, and the receiver drops one that has extra bytes.
    kOfflineNoFreeConnections = 3,
    kOfflineInvalidPassword = 4,
    kOfflineAlreadyConnected = 5,
    // time (64), only when accepting (8).
    kOfflinePing = 6,
    // time (64), guid (64), reply data.
    kOfflinePong = 7,
};

// Kit-internal connected messages (flag bit 3); the first byte is the kind.
enum : uint8_t
{
    // sender time (64)
    kInternalPing = 1,
    // the ping's time (64), the answering side's time (64)
    kInternalPong = 2,
    // Has no fields. It is sent reliably and ordered, so the receiver handles it after earlier
    // ordered messages of channel 0.
    kInternalDisconnect = 3,
};

const char* const kUnknownRpcError = "Internal RPC error. Invalid RPC index, function not registered.";
const char* const kMalformedRpcError = "Internal RPC error. Malformed RPC packet.";
// Holds on both sides: a longer reply text is cut when it is set, and a pong with more data is
// dropped.
const unsigned kMaxPongData = 400;
const int kMaxRpcName = 256;

// Both Flush and ReceiveConnected ask this to decide whether a message header has the 4-byte
// reliable number, so a change here changes the wire format. The same goes for HasOrderIndex and
// the order index.
bool IsReliable(uint8_t r)
{
    return r == RELIABLE || r == RELIABLE_ORDERED || r == RELIABLE_SEQUENCED;
}

bool HasOrderIndex(uint8_t r)
{
    return r == UNRELIABLE_SEQUENCED || r == RELIABLE_ORDERED || r == RELIABLE_SEQUENCED;
}

void Put8(NetBytes& out, uint8_t v)
{
    out.push_back(v);
}
void Put16(NetBytes& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void Put32(NetBytes& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}
void Put64(NetBytes& out, uint64_t v)
{
    for (int s = 56; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}
// The four address bytes go out as they are stored, unlike in BitStream, which inverts them. With
// the port that makes 6 bytes.
void PutAddress(NetBytes& out, SystemAddress a)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&a.binaryAddress);
    out.insert(out.end(), b, b + 4);
    Put16(out, a.port);
}

// Bounded reads over one datagram: a read past the end fails and every later
// read fails with it.
struct Reader
{
    const uint8_t* p;
    size_t left;
    bool ok = true;

    Reader(const uint8_t* data, size_t length) : p(data), left(length) {}
    // Once ok is false it stays false, so a caller can read several fields in a row and test ok
    // once at the end.
    bool Need(size_t n)
    {
        if (!ok || left < n)
            ok = false;
        return ok;
    }
    // Most significant byte first, matching the Put functions. A failed read gives 0, which means
    // nothing until ok has been checked.
    uint64_t Number(int bytes)
    {
        if (!Need(size_t(bytes)))
            return 0;
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | p[i];
        p += bytes;
        left -= size_t(bytes);
        return v;
    }
    uint8_t U8() { return uint8_t(Number(1)); }
    uint16_t U16() { return uint16_t(Number(2)); }
    uint32_t U32() { return uint32_t(Number(4)); }
    uint64_t U64() { return Number(8); }
    // Returns a pointer into the datagram, not a copy, so it is good only as long as the receive
    // buffer. Asking for 0 bytes succeeds.
    const uint8_t* Bytes(size_t n)
    {
        if (!Need(n))
            return nullptr;
        const uint8_t* at = p;
        p += n;
        left -= n;
        return at;
    }
    SystemAddress Address()
    {
        SystemAddress a;
        const uint8_t* b = Bytes(4);
        if (b)
            memcpy(&a.binaryAddress, b, 4);
        a.port = U16();
        return a;
    }
};

uint64_t Read64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

void Write64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (56 - 8 * i));
}

// Mixes random words with the clock. The value with all bits set is replaced by 1, so it is never
// returned.
uint64_t DrawGuid()
{
    std::random_device device;
    uint64_t g = (uint64_t(device()) << 32) ^ device() ^
                 uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return g == ~uint64_t(0) ? 1 : g;
}

// Shared by all peers of the process, so the notice is logged once and not once per peer.
std::atomic<bool> s_SecurityNoticeLogged{false};
} // namespace

// How long Flush waits for an acknowledgement before it repeats a message. Until a round trip was
// measured it is 200 ms.
RakNetTime Connection::RetransmitTimeout() const
{
    if (!rttKnown)
        return 200;
    // A smoothed time of 50 with a variance of 10 gives 50 + 40 + 5 = 95 ms. The bounds of 30 and
    // 1000 keep a very quick link from repeating too eagerly and a slow one from stalling.
    double rto = smoothedRtt + 4 * rttVariance + 5;
    if (rto < 30)
        rto = 30;
    if (rto > 1000)
        rto = 1000;
    return RakNetTime(rto);
}

RakPeerInterface* RakNetworkFactory::GetRakPeerInterface()
{
    return ORVEX_NEW(RakPeer, kMemNetwork);
}

// The peer must come from GetRakPeerInterface, since the cast is not checked.
void RakNetworkFactory::DestroyRakPeerInterface(RakPeerInterface* peer)
{
    ORVEX_DELETE(static_cast<RakPeer*>(peer), kMemNetwork);
}

// The guid is drawn once per object, so it stays the same over Shutdown and a new Startup.
RakPeer::RakPeer()
{
    m_Guid.g = DrawGuid();
    m_Thread.SetName("Network kit");
}

RakPeer::~RakPeer()
{
    // Plugins are detached while the peer is still whole, because OnDetach is handed this object.
    // DetachPlugin shortens the list, which ends the loop.
    while (!m_Plugins.empty())
        DetachPlugin(m_Plugins.back());
    Shutdown(0, 0, LOW_PRIORITY);
    // Shutdown returns at once on an inactive peer, so the clearing is not left to it.
    ClearAll();
}

// Opens and binds the socket, publishes the state, then starts the network thread. An active peer
// returns true and keeps its settings. Only the first descriptor is used, and a failure closes the
// socket again.
bool RakPeer::Startup(unsigned short maxConnections, int threadSleepTimer, SocketDescriptor* socketDescriptors,
                      unsigned socketDescriptorCount, int)
{
    if (m_Active)
        return true;
    if (socketDescriptors == nullptr || socketDescriptorCount == 0 || maxConnections == 0)
        return false;
    // Non-blocking, so that the receive loop of the thread ends when the socket has nothing more
    // to give.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(socketDescriptors[0].port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (socketDescriptors[0].hostAddress[0] &&
        inet_pton(AF_INET, socketDescriptors[0].hostAddress, &address.sin_addr) != 1)
    {
        close(fd);
        return false;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(fd);
        return false;
    }
    // Asks for 1 MiB in each direction. The results are not needed: after a refusal the system's
    // own sizes stay in force.
    const int buffer = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof(buffer));
    sockaddr_in bound = {};
    socklen_t boundLength = sizeof(bound);
    // With port 0 the system picks a port, so the real one is read back from the socket.
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    {
        Mutex::AutoLock lock(m_Lock);
        m_Socket = fd;
        // A socket bound to all interfaces has no single address of its own, so the loopback
        // address is recorded for it.
        m_Own.binaryAddress =
            bound.sin_addr.s_addr == htonl(INADDR_ANY) ? htonl(INADDR_LOOPBACK) : bound.sin_addr.s_addr;
        m_Own.port = ntohs(bound.sin_port);
        m_MaxConnections = maxConnections;
        if (m_MaxIncoming > maxConnections)
            m_MaxIncoming = maxConnections;
        // poll takes a negative time as waiting without limit, which would stop resends and
        // timeouts on a quiet socket, so negative values become 0.
        m_SleepMs = threadSleepTimer < 0 ? 0 : threadSleepTimer;
        m_Active = true;
    }
    // Started after the state is stored, because the thread reads m_Socket and m_SleepMs from its
    // first round on. If it cannot start, the state is taken back.
    if (!m_Thread.Run(&RakPeer::ThreadEntry, this))
    {
        Mutex::AutoLock lock(m_Lock);
        close(fd);
        m_Socket = -1;
        m_Active = false;
        return false;
    }
    return true;
}

// Makes the peer active with neither socket nor thread. Nothing here then calls Update, and
// outgoing datagrams can be observed through the sink.
void RakPeer::StartWithoutSocket(unsigned short maxConnections, SystemAddress own)
{
    Mutex::AutoLock lock(m_Lock);
    m_MaxConnections = maxConnections;
    m_MaxIncoming = maxConnections;
    m_Own = own;
    m_Active = true;
}

void* RakPeer::ThreadEntry(void* self)
{
    static_cast<RakPeer*>(self)->ThreadLoop();
    return nullptr;
}

void RakPeer::ThreadLoop()
{
    uint8_t buffer[2048];
    while (!m_Thread.IsQuitSignaled())
    {
        pollfd watch = {m_Socket, POLLIN, 0};
        // Returns early when a datagram arrives; otherwise m_SleepMs is the longest pause between
        // two calls of Update.
        poll(&watch, 1, m_SleepMs);
        // At most 512 datagrams are taken per round, so heavy traffic cannot keep Update from
        // running. The lock is taken anew for each one, which lets callers in between them.
        for (int i = 0; i < 512; ++i)
        {
            sockaddr_in from = {};
            socklen_t fromLength = sizeof(from);
            const ssize_t n =
                recvfrom(m_Socket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0)
                break;
            const SystemAddress sender(from.sin_addr.s_addr, ntohs(from.sin_port));
            Mutex::AutoLock lock(m_Lock);
            ReceiveDatagram(buffer, size_t(n), sender, Now());
        }
        Mutex::AutoLock lock(m_Lock);
        Update(Now());
    }
}

void RakPeer::InitializeSecurity(const char*, const char*, const char*, const char*)
{
    if (!s_SecurityNoticeLogged.exchange(true))
        ORVEX_LOG("The legacy networking's security layer is not available in this player: connections are not "
                  "encrypted.");
    m_Security = true;
}

void RakPeer::DisableSecurity()
{
    m_Security = false;
}

bool RakPeer::IsSecurityInitialized() const
{
    return m_Security;
}

// Lowering the number closes nothing. It is compared when a new request or a ping that asks for
// free places comes in.
void RakPeer::SetMaximumIncomingConnections(unsigned short numberAllowed)
{
    Mutex::AutoLock lock(m_Lock);
    m_MaxIncoming = numberAllowed;
}

unsigned short RakPeer::GetMaximumIncomingConnections() const
{
    return m_MaxIncoming;
}

unsigned short RakPeer::GetMaximumNumberOfPeers() const
{
    return m_MaxConnections;
}

// Connections that are closing are left out here, although they still occupy a place in
// m_Connections until they are erased.
unsigned short RakPeer::NumberOfConnections() const
{
    Mutex::AutoLock lock(m_Lock);
    unsigned short n = 0;
    for (const auto& entry : m_Connections)
        n += entry.second.closing ? 0 : 1;
    return n;
}

// Cut to 255 bytes because the connect request has one byte for the length. Null or a length of 0
// or less clears the password, and then only requests with an empty one match.
void RakPeer::SetIncomingPassword(const char* passwordData, int passwordDataLength)
{
    Mutex::AutoLock lock(m_Lock);
    if (passwordData == nullptr || passwordDataLength <= 0)
        m_Password.clear();
    else
        m_Password.assign(passwordData, size_t(passwordDataLength > 255 ? 255 : passwordDataLength));
}

// passwordDataLength holds the capacity on entry and the full length on return. A 10-byte password
// with a capacity of 4 copies 4 bytes and reports 10. No terminating zero is added, and a null
// passwordData just asks for the length.
void RakPeer::GetIncomingPassword(char* passwordData, int* passwordDataLength)
{
    Mutex::AutoLock lock(m_Lock);
    if (passwordDataLength == nullptr)
        return;
    const int length = int(m_Password.size());
    if (passwordData)
        memcpy(passwordData, m_Password.data(), size_t(length < *passwordDataLength ? length : *passwordDataLength));
    *passwordDataLength = length;
}

// Records an attempt and returns; the outcome arrives later as a packet. False when the peer is
// inactive, host is not a numeric address, or the target is already connected or being tried.
bool RakPeer::Connect(const char* host, unsigned short remotePort, const char* passwordData, int passwordDataLength,
                      unsigned, unsigned sendConnectionAttemptCount, unsigned timeBetweenSendConnectionAttemptsMS,
                      RakNetTime timeoutTime)
{
    SystemAddress target(host, remotePort);
    Mutex::AutoLock lock(m_Lock);
    if (!m_Active || target == UNASSIGNED_SYSTEM_ADDRESS || Find(target))
        return false;
    for (const ConnectAttempt& attempt : m_Attempts)
        if (attempt.address == target)
            return false;
    ConnectAttempt attempt;
    attempt.address = target;
    if (passwordData && passwordDataLength > 0)
        attempt.password.assign(passwordData, size_t(passwordDataLength > 255 ? 255 : passwordDataLength));
    // Zero attempts or a zero interval would make no sense to Update, so both are raised to 1.
    attempt.attemptsLeft = sendConnectionAttemptCount ? sendConnectionAttemptCount : 1;
    attempt.interval = timeBetweenSendConnectionAttemptsMS ? timeBetweenSendConnectionAttemptsMS : 1;
    // Zero makes the first request go out in the next Update.
    attempt.nextSend = 0;
    // Zero leaves the connection's default timeout in place once the request is accepted.
    attempt.timeout = timeoutTime;
    m_Attempts.push_back(attempt);
    return true;
}

// Without a notification the connection is erased at once, along with its unsent messages. With
// one it stays, marked closing, until everything is acknowledged or a second has passed.
void RakPeer::CloseConnection(SystemAddress target, bool sendDisconnectionNotification, unsigned char, PacketPriority)
{
    Mutex::AutoLock lock(m_Lock);
    Connection* c = Find(target);
    if (c == nullptr || c->closing)
        return;
    if (!sendDisconnectionNotification)
    {
        Remove(target);
        return;
    }
    SendInternal(*c, kInternalDisconnect, nullptr, 0, RELIABLE_ORDERED);
    c->closing = true;
    c->closeDeadline = Now() + 1000;
}

// With a blockDuration, the connected peers are told and given up to that many milliseconds to
// drain, which needs the network thread to be running. With 0 everything is dropped without a
// notice.
void RakPeer::Shutdown(unsigned blockDuration, unsigned char, PacketPriority)
{
    if (!m_Active)
        return;
    if (blockDuration > 0 && m_Thread.IsRunning())
    {
        {
            Mutex::AutoLock lock(m_Lock);
            for (auto& entry : m_Connections)
                if (!entry.second.closing)
                {
                    SendInternal(entry.second, kInternalDisconnect, nullptr, 0, RELIABLE_ORDERED);
                    entry.second.closing = true;
                    entry.second.closeDeadline = Now() + blockDuration;
                }
        }
        const RakNetTime deadline = GetTime() + blockDuration;
        while (GetTime() < deadline)
        {
            {
                // Held just for the test, so the network thread can work on the connections while
                // this one sleeps.
                Mutex::AutoLock lock(m_Lock);
                if (m_Connections.empty())
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Stopped before m_Lock is taken and before the socket is closed: the thread takes that lock
    // in its rounds and uses the descriptor outside it.
    if (m_Thread.IsRunning())
        m_Thread.Stop(true);
    Mutex::AutoLock lock(m_Lock);
    if (m_Socket >= 0)
        close(m_Socket);
    m_Socket = -1;
    m_Active = false;
    ClearAll();
}

// Frees the packets nobody has received yet. Those already handed out by Receive are no longer in
// the list and stay with their holders. The password, procedures and plugins are kept.
void RakPeer::ClearAll()
{
    m_Connections.clear();
    m_Attempts.clear();
    for (Packet* packet : m_Packets)
        ORVEX_FREE(kMemNetwork, packet);
    m_Packets.clear();
    m_HasHeld = false;
    m_Held.clear();
}

bool RakPeer::IsActive() const
{
    return m_Active;
}

bool RakPeer::IsConnected(SystemAddress target) const
{
    Mutex::AutoLock lock(m_Lock);
    const Connection* c = Find(target);
    return c && !c->closing;
}

// With a null remoteSystems the count alone is returned. Otherwise numberOfSystems is the capacity
// on entry and the number written on return: 5 connections and room for 3 give 3.
bool RakPeer::GetConnectionList(SystemAddress* remoteSystems, unsigned short* numberOfSystems) const
{
    if (numberOfSystems == nullptr)
        return false;
    Mutex::AutoLock lock(m_Lock);
    unsigned short n = 0;
    for (const auto& entry : m_Connections)
    {
        if (entry.second.closing)
            continue;
        if (remoteSystems && n < *numberOfSystems)
            remoteSystems[n] = entry.first;
        ++n;
    }
    *numberOfSystems = remoteSystems && n > *numberOfSystems ? *numberOfSystems : n;
    return true;
}

// The unassigned address selects the connections that exist now; later ones start with their own
// default.
void RakPeer::SetTimeoutTime(RakNetTime timeMS, SystemAddress target)
{
    Mutex::AutoLock lock(m_Lock);
    for (auto& entry : m_Connections)
        if (target == UNASSIGNED_SYSTEM_ADDRESS || entry.first == target)
            entry.second.timeout = timeMS;
}

// Needs m_Lock. The pointer leads into m_Connections, so it has to be looked up again after
// anything that may erase the entry.
Connection* RakPeer::Find(SystemAddress address)
{
    auto it = m_Connections.find(address);
    return it == m_Connections.end() ? nullptr : &it->second;
}

const Connection* RakPeer::Find(SystemAddress address) const
{
    auto it = m_Connections.find(address);
    return it == m_Connections.end() ? nullptr : &it->second;
}

// The handshake calls this after Find returned nothing, so the entry starts fresh. Setting
// lastReceive to now starts the timeout from this moment.
Connection& RakPeer::Create(SystemAddress address, RakNetGUID guid, bool incoming, RakNetTime now)
{
    Connection& c = m_Connections[address];
    c.address = address;
    c.guid = guid;
    c.incoming = incoming;
    c.lastReceive = now;
    c.lastSend = now;
    return c;
}

// Adds a connection without a handshake, counted as incoming, and queues no event for it.
void RakPeer::AddConnection(SystemAddress address, RakNetGUID guid, RakNetTime now)
{
    Mutex::AutoLock lock(m_Lock);
    Create(address, guid, true, now);
}

void RakPeer::Remove(SystemAddress address)
{
    m_Connections.erase(address);
}

// Counts closing connections too, so an incoming place becomes free when the entry is erased and
// not when closing begins.
unsigned RakPeer::IncomingCount() const
{
    unsigned n = 0;
    for (const auto& entry : m_Connections)
        n += entry.second.incoming ? 1 : 0;
    return n;
}

// The filter is called from SendDatagram with m_Lock held; so is the sink.
void RakPeer::SetDatagramFilter(DatagramFilter filter, void* user)
{
    Mutex::AutoLock lock(m_Lock);
    m_Filter = filter;
    m_FilterUser = user;
}

void RakPeer::SetDatagramSink(DatagramSink sink, void* user)
{
    Mutex::AutoLock lock(m_Lock);
    m_Sink = sink;
    m_SinkUser = user;
}

// The amount to add to a time of the remote side to get this peer's time. 0 for an unknown
// address.
int64_t RakPeer::GetClockOffset(SystemAddress target) const
{
    Mutex::AutoLock lock(m_Lock);
    const Connection* c = Find(target);
    return c ? c->clockOffset : 0;
}

// ---- sending ----

bool RakPeer::Send(const char* data, int length, PacketPriority priority, PacketReliability reliability,
                   char orderingChannel, SystemAddress systemAddress, bool broadcast)
{
    // A message may fill at most kMaxPieces pieces. The casts to unsigned turn negative enum
    // values into large ones, so a single comparison covers both ends of the range.
    if (data == nullptr || length <= 0 || size_t(length) > size_t(kMaxPieces) * kPieceBytes || orderingChannel < 0 ||
        orderingChannel >= kNumberOfOrderedStreams || unsigned(reliability) > RELIABLE_SEQUENCED ||
        unsigned(priority) >= NUMBER_OF_PRIORITIES)
        return false;
    Mutex::AutoLock lock(m_Lock);
    if (!m_Active)
        return false;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    if (!broadcast)
    {
        Connection* c = Find(systemAddress);
        if (c == nullptr || c->closing)
            return false;
        Queue(*c, bytes, BitSize_t(length) * 8, priority, reliability, orderingChannel, false);
        return true;
    }
    bool any = false;
    for (auto& entry : m_Connections)
    {
        // In a broadcast systemAddress names the one to leave out, such as the sender of a relayed
        // message.
        if (entry.first == systemAddress || entry.second.closing)
            continue;
        Queue(entry.second, bytes, BitSize_t(length) * 8, priority, reliability, orderingChannel, false);
        any = true;
    }
    return any;
}

bool RakPeer::Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
                   char orderingChannel, SystemAddress systemAddress, bool broadcast)
{
    if (bitStream == nullptr)
        return false;
    // The other overload counts in bytes, so the receiver's bitSize is a multiple of 8 even when
    // the stream ended inside a byte.
    return Send(reinterpret_cast<const char*>(bitStream->GetData()), int(bitStream->GetNumberOfBytesUsed()), priority,
                reliability, orderingChannel, systemAddress, broadcast);
}

void RakPeer::Queue(Connection& c, const uint8_t* data, BitSize_t bits, PacketPriority priority,
                    PacketReliability reliability, int channel, bool internal)
{
    const size_t bytes = (bits + 7) / 8;
    // The order number is taken when the message is queued, from the counter of its channel, so it
    // follows the order of the calls. Ordered and sequenced messages count separately.
    uint8_t kind = uint8_t(reliability);
    uint32_t orderIndex = 0;
    if (kind == RELIABLE_ORDERED)
        orderIndex = c.nextOrder[channel]++;
    else if (HasOrderIndex(kind))
        orderIndex = c.nextSequence[channel]++;
    if (bytes <= size_t(kPieceBytes))
    {
        OutMessage m;
        m.data.assign(data, data + bytes);
        m.bits = bits;
        m.reliability = kind;
        m.channel = uint8_t(channel);
        m.internal = internal;
        m.orderIndex = orderIndex;
        c.queue[priority].push_back(std::move(m));
        return;
    }
    // Pieces travel reliably so that the whole arrives.
    if (kind == UNRELIABLE)
        kind = RELIABLE;
    else if (kind == UNRELIABLE_SEQUENCED)
        kind = RELIABLE_SEQUENCED;
    // Rounds up: 2 * kPieceBytes + 1 bytes make 3 pieces.
    const size_t count = (bytes + kPieceBytes - 1) / kPieceBytes;
    if (count > size_t(kMaxPieces))
        return;
    const uint32_t splitId = c.nextSplitId++;
    for (size_t i = 0; i < count; ++i)
    {
        OutMessage m;
        const size_t begin = i * kPieceBytes;
        const size_t end = begin + kPieceBytes < bytes ? begin + kPieceBytes : bytes;
        m.data.assign(data + begin, data + end);
        // Full pieces are whole bytes, and the last one takes the bits that remain. The receiver
        // works out the same lengths and refuses others.
        m.bits = i + 1 < count ? BitSize_t(kPieceBytes * 8) : bits - BitSize_t(begin * 8);
        m.reliability = kind;
        m.channel = uint8_t(channel);
        m.internal = internal;
        // The pieces share one order index, since they form one message in the channel's order.
        m.orderIndex = orderIndex;
        m.piece = true;
        m.splitId = splitId;
        m.splitIndex = uint16_t(i);
        m.splitCount = uint16_t(count);
        // Repeated in each piece, as the receiver may see any of them first.
        m.totalBits = bits;
        c.queue[priority].push_back(std::move(m));
    }
}

// The body holds 32 bytes including the kind, so extraLength may be at most 31; a pong uses 16.
// The message waits in the queue until the next Flush.
void RakPeer::SendInternal(Connection& c, uint8_t kind, const uint8_t* extra, size_t extraLength,
                           PacketReliability reliability)
{
    uint8_t body[32];
    body[0] = kind;
    if (extraLength)
        memcpy(body + 1, extra, extraLength);
    Queue(c, body, BitSize_t(1 + extraLength) * 8, SYSTEM_PRIORITY, reliability, 0, true);
}

// Sent unreliably on purpose: a repeated ping would carry its old time and make the round trip
// look longer than it is.
void RakPeer::SendPing(Connection& c, RakNetTime now)
{
    uint8_t time[8];
    Write64(time, now);
    SendInternal(c, kInternalPing, time, 8, UNRELIABLE);
    c.lastPing = now;
}

// States what has arrived: every reliable number below expectedReliable, then ranges of those
// above it. With 5 expected and 7, 8 and 10 received, the header says 5 and the ranges 7-8 and
// 10-10. Ranges beyond kMaxAckRanges are left for a later header.
void RakPeer::WriteAckHeader(Connection& c, NetBytes& out)
{
    Put8(out, kDatagramConnected);
    Put32(out, c.expectedReliable);
    // The number of ranges is not known yet, so its byte is reserved here and filled in at the
    // end.
    const size_t countAt = out.size();
    Put8(out, 0);
    uint8_t ranges = 0;
    auto it = c.receivedAbove.begin();
    while (it != c.receivedAbove.end() && ranges < kMaxAckRanges)
    {
        const uint32_t first = *it;
        uint32_t last = first;
        ++it;
        while (it != c.receivedAbove.end() && *it == last + 1)
            last = *it++;
        Put32(out, first);
        Put32(out, last);
        ++ranges;
    }
    out[countAt] = ranges;
}

// Sends what is due on one connection: overdue reliable messages first, then the queues by
// priority, packed into as few datagrams as the order allows. Every datagram begins with the
// acknowledgement header.
void RakPeer::Flush(Connection& c, RakNetTime now, bool forceAck)
{
    NetBytes datagram;
    size_t countAt = 0;
    uint16_t count = 0;
    auto begin = [&]()
    {
        datagram.clear();
        WriteAckHeader(c, datagram);
        countAt = datagram.size();
        Put16(datagram, 0);
        count = 0;
    };
    // Fills in the message count and sends. The header has just carried all due acknowledgements,
    // so ackDue can be cleared.
    auto finish = [&]()
    {
        datagram[countAt] = uint8_t(count >> 8);
        datagram[countAt + 1] = uint8_t(count);
        SendDatagram(datagram.data(), datagram.size(), c.address);
        c.lastSend = now;
        c.ackDue = false;
    };
    auto add = [&](const OutMessage& m)
    {
        // Has to match the bytes written below: flags and channel 2, reliable number 4, order
        // index 4, piece fields 4 + 2 + 2 + 4, bit count 4. A reliable ordered message of 10 bytes
        // takes 2 + 4 + 4 + 4 + 10 = 24.
        const size_t size = 2 + (IsReliable(m.reliability) ? 4 : 0) + (HasOrderIndex(m.reliability) ? 4 : 0) +
                            (m.piece ? 12 : 0) + 4 + m.data.size();
        // Without the test of count, a message too large for the space behind the header would
        // first send an empty datagram.
        if (count > 0 && datagram.size() + size > size_t(kMaxDatagramBytes))
        {
            finish();
            begin();
        }
        // The low three bits hold the reliability, 8 marks an internal message and 16 a piece.
        // ReceiveConnected takes them apart in the same way.
        Put8(datagram, uint8_t(m.reliability | (m.internal ? 8 : 0) | (m.piece ? 16 : 0)));
        Put8(datagram, m.channel);
        if (IsReliable(m.reliability))
            Put32(datagram, m.reliableNumber);
        if (HasOrderIndex(m.reliability))
            Put32(datagram, m.orderIndex);
        if (m.piece)
        {
            Put32(datagram, m.splitId);
            Put16(datagram, m.splitIndex);
            Put16(datagram, m.splitCount);
            Put32(datagram, m.totalBits);
        }
        Put32(datagram, m.bits);
        datagram.insert(datagram.end(), m.data.begin(), m.data.end());
        ++count;
    };
    begin();
    const RakNetTime rto = c.RetransmitTimeout();
    for (auto& entry : c.unacked)
    {
        OutMessage& m = entry.second;
        // Sent too recently for its acknowledgement to be overdue.
        if (now - m.sentAt < rto)
            continue;
        add(m);
        m.sentAt = now;
        // A count above 1 also keeps the message out of the round trip measurement.
        ++m.sendCount;
        ++m_Resends;
    }
    for (int p = 0; p < NUMBER_OF_PRIORITIES; ++p)
    {
        auto& queue = c.queue[p];
        while (!queue.empty())
        {
            OutMessage& m = queue.front();
            if (IsReliable(m.reliability))
            {
                // Too many messages are unacknowledged. The queue stops here, so later messages in
                // it wait as well, while the loop still looks at the next priority.
                if (c.unacked.size() >= kSendWindow)
                    break;
                // Numbered when first sent and not when queued, so the numbers on the wire rise
                // without gaps whatever the priorities do.
                m.reliableNumber = c.nextReliable++;
                m.sentAt = now;
                m.sendCount = 1;
                // Written out before the move below, which takes the data away from the queue
                // entry.
                add(m);
                const uint32_t number = m.reliableNumber;
                c.unacked.emplace(number, std::move(m));
            }
            else
                add(m);
            queue.pop_front();
        }
    }
    // A datagram without messages still goes out when an acknowledgement is owed or the link was
    // quiet for too long; the latter keeps the other side from timing out.
    if (count > 0 || c.ackDue || forceAck || now - c.lastSend >= kKeepAliveInterval)
        finish();
}

// The last stop of all outgoing datagrams. The filter may pass one, drop it, or hold it back until
// another has gone out, which swaps their order.
void RakPeer::SendDatagram(const uint8_t* data, size_t length, SystemAddress to)
{
    FilterAction action = m_Filter ? m_Filter(m_FilterUser, data, length, to) : kFilterPass;
    auto out = [&](const uint8_t* bytes, size_t n, SystemAddress where)
    {
        if (m_Sink)
            m_Sink(m_SinkUser, bytes, n, where);
        // Without a socket the sink is the single receiver.
        if (m_Socket < 0)
            return;
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = where.binaryAddress;
        address.sin_port = htons(where.port);
        // A failed send counts as a lost datagram: reliable messages are repeated by Flush, and
        // connect requests by Update.
        sendto(m_Socket, bytes, n, 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    };
    if (action == kFilterDrop)
        return;
    // There is room for one held datagram. A second one to be held is sent now and releases the
    // first behind it.
    if (action == kFilterHold && !m_HasHeld)
    {
        m_Held.assign(data, data + length);
        m_HeldTo = to;
        m_HasHeld = true;
        return;
    }
    out(data, length, to);
    if (m_HasHeld)
    {
        m_HasHeld = false;
        out(m_Held.data(), m_Held.size(), m_HeldTo);
    }
}

void RakPeer::SendUnconnected(SystemAddress to, uint8_t kind, const uint8_t* body, size_t length)
{
    NetBytes datagram;
    Put8(datagram, kDatagramUnconnected);
    Put8(datagram, kind);
    if (length)
        datagram.insert(datagram.end(), body, body + length);
    SendDatagram(datagram.data(), datagram.size(), to);
}

// ---- the network thread's round ----

void RakPeer::Update(RakNetTime now)
{
    // Three attempts 500 ms apart go out at 0, 500 and 1000; the failure is reported at 1500, so
    // the last request also gets its full time for an answer.
    for (auto it = m_Attempts.begin(); it != m_Attempts.end();)
    {
        if (now < it->nextSend)
        {
            ++it;
            continue;
        }
        if (it->attemptsLeft == 0)
        {
            DeliverEvent(ID_CONNECTION_ATTEMPT_FAILED, it->address, UNASSIGNED_RAKNET_GUID);
            it = m_Attempts.erase(it);
            continue;
        }
        // The field order is the one the connect request case of ReceiveUnconnected reads.
        NetBytes body;
        Put64(body, m_Guid.g);
        PutAddress(body, it->address);
        Put8(body, uint8_t(it->password.size()));
        body.insert(body.end(), it->password.begin(), it->password.end());
        SendUnconnected(it->address, kOfflineConnectRequest, body.data(), body.size());
        --it->attemptsLeft;
        it->nextSend = now + it->interval;
        ++it;
    }
    for (auto it = m_Connections.begin(); it != m_Connections.end();)
    {
        Connection& c = it->second;
        // The first test keeps a lastReceive later than now from being taken for a long silence. A
        // connection that was closing disappears without an event.
        if (now > c.lastReceive && now - c.lastReceive > c.timeout)
        {
            if (!c.closing)
                DeliverEvent(ID_CONNECTION_LOST, c.address, c.guid);
            it = m_Connections.erase(it);
            continue;
        }
        if (c.closing)
        {
            // Drained means nothing queued and nothing unacknowledged, so the disconnect notice
            // has arrived too.
            bool drained = c.unacked.empty();
            for (const auto& queue : c.queue)
                drained = drained && queue.empty();
            if (drained || now >= c.closeDeadline)
            {
                it = m_Connections.erase(it);
                continue;
            }
        }
        else if (m_OccasionalPing && now - c.lastPing >= m_PingInterval)
            SendPing(c, now);
        // Comes after the ping was queued, so that it leaves in this same round.
        Flush(c, now, false);
        ++it;
    }
}

// ---- receiving ----

void RakPeer::ReceiveDatagram(const uint8_t* data, size_t length, SystemAddress from, RakNetTime now)
{
    // Needs m_Lock. The first byte separates handshake traffic from connection traffic; the latter
    // counts only from an address that has a connection.
    if (length < 1)
    {
        ++m_DroppedDatagrams;
        return;
    }
    if (data[0] == kDatagramUnconnected)
    {
        ReceiveUnconnected(data, length, from, now);
        return;
    }
    Connection* c = Find(from);
    if (data[0] != kDatagramConnected || c == nullptr)
    {
        ++m_DroppedDatagrams;
        return;
    }
    if (!ReceiveConnected(*c, data, length, now))
    {
        ++m_DroppedDatagrams;
        return;
    }
}

void RakPeer::ReceiveUnconnected(const uint8_t* data, size_t length, SystemAddress from, RakNetTime now)
{
    Reader r(data + 1, length - 1);
    const uint8_t kind = r.U8();
    if (!r.ok)
    {
        ++m_DroppedDatagrams;
        return;
    }
    // Answers to a connect request are accepted only from an address that is being tried, which
    // this finds.
    auto attemptFor = [&](SystemAddress address)
    {
        for (auto it = m_Attempts.begin(); it != m_Attempts.end(); ++it)
            if (it->address == address)
                return it;
        return m_Attempts.end();
    };
    switch (kind)
    {
    case kOfflineConnectRequest:
    {
        const RakNetGUID guid(r.U64());
        const SystemAddress target = r.Address();
        const uint8_t passwordLength = r.U8();
        const uint8_t* password = r.Bytes(passwordLength);
        // The guid test refuses a peer that tries to connect to itself.
        if (!r.ok || r.left != 0 || m_MaxConnections == 0 || guid == m_Guid)
        {
            ++m_DroppedDatagrams;
            return;
        }
        Connection* existing = Find(from);
        if (existing)
        {
            // A repeated request (our acceptance was lost) gets the
            // acceptance again; a different peer from a connected
            // address is refused. Neither makes anything new.
            if (existing->guid == guid && existing->incoming && !existing->closing)
            {
                NetBytes body;
                Put64(body, m_Guid.g);
                PutAddress(body, from);
                SendUnconnected(from, kOfflineConnectAccepted, body.data(), body.size());
            }
            else
                SendUnconnected(from, kOfflineAlreadyConnected, nullptr, 0);
            return;
        }
        // The lengths are compared first, so memcmp stays within both passwords.
        if (passwordLength != m_Password.size() ||
            (passwordLength && memcmp(password, m_Password.data(), passwordLength) != 0))
        {
            SendUnconnected(from, kOfflineInvalidPassword, nullptr, 0);
            return;
        }
        // Closing connections still count, so both limits hold for the entries that really exist.
        if (IncomingCount() >= m_MaxIncoming || m_Connections.size() >= m_MaxConnections)
        {
            SendUnconnected(from, kOfflineNoFreeConnections, nullptr, 0);
            return;
        }
        Connection& c = Create(from, guid, true, now);
        // The address under which the requester reached this peer, later given out by
        // GetExternalID.
        c.externalSeen = target;
        NetBytes body;
        Put64(body, m_Guid.g);
        PutAddress(body, from);
        SendUnconnected(from, kOfflineConnectAccepted, body.data(), body.size());
        DeliverEvent(ID_NEW_INCOMING_CONNECTION, from, guid);
        // Pinging at once gives the connection a round trip time and clock offset before the first
        // interval has passed.
        SendPing(c, now);
        return;
    }
    case kOfflineConnectAccepted:
    {
        const RakNetGUID guid(r.U64());
        const SystemAddress seen = r.Address();
        auto attempt = attemptFor(from);
        // A repeated acceptance ends here, because the first one removed the attempt.
        if (!r.ok || r.left != 0 || attempt == m_Attempts.end() || Find(from))
        {
            ++m_DroppedDatagrams;
            return;
        }
        // Copied first, since erasing the attempt ends the iterator.
        const RakNetTime timeout = attempt->timeout;
        m_Attempts.erase(attempt);
        Connection& c = Create(from, guid, false, now);
        c.externalSeen = seen;
        if (timeout)
            c.timeout = timeout;
        DeliverEvent(ID_CONNECTION_REQUEST_ACCEPTED, from, guid);
        SendPing(c, now);
        return;
    }
    case kOfflineNoFreeConnections:
    case kOfflineInvalidPassword:
    case kOfflineAlreadyConnected:
    {
        auto attempt = attemptFor(from);
        // Without an attempt the refusal has nothing to refuse, so it is counted as dropped.
        if (r.left != 0 || attempt == m_Attempts.end())
        {
            ++m_DroppedDatagrams;
            return;
        }
        m_Attempts.erase(attempt);
        DeliverEvent(kind == kOfflineNoFreeConnections ? ID_NO_FREE_INCOMING_CONNECTIONS
                     : kind == kOfflineInvalidPassword ? ID_INVALID_PASSWORD
                                                       : ID_ALREADY_CONNECTED,
                     from, UNASSIGNED_RAKNET_GUID);
        return;
    }
    case kOfflinePing:
    {
        const uint64_t time = r.U64();
        const uint8_t onlyWhenAccepting = r.U8();
        if (!r.ok || r.left != 0)
        {
            ++m_DroppedDatagrams;
            return;
        }
        // The asker wanted an answer only from a peer with a free place, so a full one stays
        // silent.
        if (onlyWhenAccepting && (IncomingCount() >= m_MaxIncoming || m_Connections.size() >= m_MaxConnections))
            return;
        NetBytes body;
        // The asker's time goes back unchanged, so it can work out the round trip without
        // remembering the ping.
        Put64(body, time);
        Put64(body, m_Guid.g);
        body.insert(body.end(), m_PongData.begin(), m_PongData.end());
        SendUnconnected(from, kOfflinePong, body.data(), body.size());
        return;
    }
    case kOfflinePong:
    {
        const uint64_t time = r.U64();
        const RakNetGUID guid(r.U64());
        if (!r.ok || r.left > kMaxPongData)
        {
            ++m_DroppedDatagrams;
            return;
        }
        // The packet is the id, the 8 bytes of the echoed time and the reply text; the guid
        // travels beside it in the Packet.
        NetBytes packet;
        Put8(packet, ID_PONG);
        Put64(packet, time);
        packet.insert(packet.end(), r.p, r.p + r.left);
        Enqueue(from, guid, packet.data(), uint32_t(packet.size()), BitSize_t(packet.size()) * 8);
        return;
    }
    default:
        ++m_DroppedDatagrams;
        return;
    }
}

namespace
{
// One message header taken apart and checked. bytes points into the datagram, so the struct is
// good only during ReceiveConnected.
struct ParsedMessage
{
    uint8_t reliability;
    uint8_t channel;
    bool internal;
    bool piece;
    uint32_t reliableNumber;
    uint32_t orderIndex;
    uint32_t splitId;
    uint16_t splitIndex;
    uint16_t splitCount;
    uint32_t totalBits;
    uint32_t bits;
    const uint8_t* bytes;
};
} // namespace

bool RakPeer::ReceiveConnected(Connection& c, const uint8_t* data, size_t length, RakNetTime now)
{
    // Everything is checked before anything is applied.
    Reader r(data + 1, length - 1);
    const uint32_t cumulative = r.U32();
    const uint8_t rangeCount = r.U8();
    // Checked before the loop, as ranges has room for kMaxAckRanges entries.
    if (!r.ok || rangeCount > kMaxAckRanges)
        return false;
    uint32_t ranges[kMaxAckRanges][2];
    for (int i = 0; i < rangeCount; ++i)
    {
        ranges[i][0] = r.U32();
        ranges[i][1] = r.U32();
        // A range has to start at or above the cumulative number, run forwards and stay narrower
        // than the receive window; otherwise the whole datagram is refused.
        if (!r.ok || ranges[i][0] < cumulative || ranges[i][1] < ranges[i][0] ||
            ranges[i][1] - ranges[i][0] >= kReceiveWindow)
            return false;
    }
    const uint16_t messageCount = r.U16();
    // The smallest message has 7 bytes: flags, channel, a 4-byte bit count and one byte of data.
    // More than this many cannot fit, so the array below is large enough.
    if (!r.ok || messageCount > kMaxDatagramBytes / 7)
        return false;
    ParsedMessage messages[kMaxDatagramBytes / 7];
    for (int i = 0; i < messageCount; ++i)
    {
        ParsedMessage& m = messages[i];
        const uint8_t flags = r.U8();
        m.reliability = flags & 7;
        m.internal = (flags & 8) != 0;
        m.piece = (flags & 16) != 0;
        m.channel = r.U8();
        // The upper three flag bits have no meaning and must be zero.
        if (!r.ok || (flags & 0xE0) || m.reliability > RELIABLE_SEQUENCED || m.channel >= kNumberOfOrderedStreams)
            return false;
        // The optional fields follow the same two tests as in Flush; a difference would shift
        // everything behind them.
        m.reliableNumber = IsReliable(m.reliability) ? r.U32() : 0;
        m.orderIndex = HasOrderIndex(m.reliability) ? r.U32() : 0;
        m.splitId = m.splitIndex = m.splitCount = 0;
        m.totalBits = 0;
        if (m.piece)
        {
            m.splitId = r.U32();
            m.splitIndex = r.U16();
            m.splitCount = r.U16();
            m.totalBits = r.U32();
            const uint64_t pieceBits = uint64_t(kPieceBytes) * 8;
            // A piece must be reliable, and the total has to need exactly splitCount pieces: more
            // than splitCount - 1 full ones, at most splitCount.
            if (!r.ok || !IsReliable(m.reliability) || m.splitCount < 2 || m.splitCount > kMaxPieces ||
                m.splitIndex >= m.splitCount || m.totalBits <= (m.splitCount - 1) * pieceBits ||
                m.totalBits > m.splitCount * pieceBits)
                return false;
        }
        m.bits = r.U32();
        if (!r.ok || m.bits == 0 || m.bits > BitSize_t(kPieceBytes) * 8)
            return false;
        if (m.piece)
        {
            // Every piece but the last is full, and the last has what remains of the total. Fixed
            // lengths let the pieces be joined in order without storing offsets.
            const uint32_t expected = m.splitIndex + 1 < m.splitCount
                                          ? uint32_t(kPieceBytes) * 8
                                          : m.totalBits - uint32_t(m.splitCount - 1) * uint32_t(kPieceBytes) * 8;
            if (m.bits != expected)
                return false;
        }
        m.bytes = r.Bytes((m.bits + 7) / 8);
        if (!r.ok)
            return false;
    }
    // Bytes behind the last message make the datagram invalid.
    if (r.left != 0)
        return false;

    // Set after all checks, so a malformed datagram does not keep a connection alive.
    c.lastReceive = now;
    // Acknowledgements.
    auto acknowledge = [&](NetMap<uint32_t, OutMessage>::iterator it)
    {
        // Measured only on messages sent once: for a repeated one it is unknown which copy was
        // acknowledged.
        if (it->second.sendCount == 1)
        {
            const double sample = double(now - it->second.sentAt);
            if (!c.rttKnown)
            {
                c.smoothedRtt = sample;
                c.rttVariance = sample / 2;
                c.rttKnown = true;
            }
            else
            {
                // The variance comes first because it needs the old average. With average 40,
                // variance 20 and a sample of 60 it becomes 15 + 5 = 20, and the average becomes
                // 35 + 7.5 = 42.5.
                c.rttVariance = 0.75 * c.rttVariance +
                                0.25 * (c.smoothedRtt > sample ? c.smoothedRtt - sample : sample - c.smoothedRtt);
                c.smoothedRtt = 0.875 * c.smoothedRtt + 0.125 * sample;
            }
        }
        return c.unacked.erase(it);
    };
    // The cumulative number is the first one the other side still lacks, so it is not itself
    // acknowledged.
    for (auto it = c.unacked.begin(); it != c.unacked.end() && it->first < cumulative;)
        it = acknowledge(it);
    for (int i = 0; i < rangeCount; ++i)
        for (auto it = c.unacked.lower_bound(ranges[i][0]); it != c.unacked.end() && it->first <= ranges[i][1];)
            it = acknowledge(it);

    // Copied because c may be erased while the messages are handled, and the lookup below needs
    // it.
    const SystemAddress address = c.address;
    for (int i = 0; i < messageCount; ++i)
    {
        const ParsedMessage& m = messages[i];
        // The connection may have ended inside a message (a notice).
        Connection* live = Find(address);
        if (live == nullptr)
            return true;
        if (IsReliable(m.reliability))
        {
            const uint32_t n = m.reliableNumber;
            // Already received, so probably the acknowledgement was lost. It is sent again, or the
            // other side would keep repeating the message.
            if (n < c.expectedReliable || c.receivedAbove.count(n))
            {
                c.ackDue = true;
                continue;
            }
            // Cannot wrap, as smaller numbers were handled above. A message this far ahead is
            // ignored without an acknowledgement, so it will be sent again.
            if (n - c.expectedReliable >= kReceiveWindow)
                continue;
            if (m.piece)
            {
                // Decided before the number is marked as received, because a piece that is turned
                // away must not be acknowledged.
                auto found = c.splits.find(m.splitId);
                if (found == c.splits.end() && c.splits.size() >= size_t(kMaxOpenSplits))
                    continue; // not acknowledged: the sender sends it again later
                if (found != c.splits.end())
                {
                    const Split& s = found->second;
                    if (s.totalBits != m.totalBits || s.count != m.splitCount || s.reliability != m.reliability ||
                        s.channel != m.channel || s.internal != m.internal || s.orderIndex != m.orderIndex)
                        continue; // one whole size per split id: a mismatch is dropped
                }
            }
            if (n == c.expectedReliable)
            {
                // Moves past the numbers that had arrived early. With 5 expected and 6, 7 and 9
                // waiting, the arrival of 5 makes 8 the next and leaves 9.
                ++c.expectedReliable;
                while (!c.receivedAbove.empty() && *c.receivedAbove.begin() == c.expectedReliable)
                {
                    c.receivedAbove.erase(c.receivedAbove.begin());
                    ++c.expectedReliable;
                }
            }
            else
                c.receivedAbove.insert(n);
            c.ackDue = true;
        }
        // A connection closing on this side takes nothing more.
        if (c.closing)
            continue;
        if (!m.piece)
        {
            Arrived(c, m.reliability, m.channel, m.internal, m.orderIndex, m.bytes, m.bits, now);
            continue;
        }
        auto found = c.splits.find(m.splitId);
        if (found == c.splits.end())
        {
            Split s;
            s.totalBits = m.totalBits;
            s.count = m.splitCount;
            s.reliability = m.reliability;
            s.channel = m.channel;
            s.internal = m.internal;
            s.orderIndex = m.orderIndex;
            s.pieces.resize(m.splitCount);
            found = c.splits.emplace(m.splitId, std::move(s)).first;
        }
        Split& s = found->second;
        // A stored piece is never empty, since zero-bit messages were refused above, so emptiness
        // can mark a missing one.
        if (!s.pieces[m.splitIndex].empty())
            continue;
        s.pieces[m.splitIndex].assign(m.bytes, m.bytes + (m.bits + 7) / 8);
        if (++s.received < s.count)
            continue;
        // All pieces but the last are whole bytes, so joining the bytes also joins the bits.
        NetBytes whole;
        whole.reserve((s.totalBits + 7) / 8);
        for (const NetBytes& piece : s.pieces)
            whole.insert(whole.end(), piece.begin(), piece.end());
        // Moved out and erased before the message is delivered, because delivery may end the
        // connection and destroy its splits.
        const Split done = std::move(s);
        c.splits.erase(found);
        Arrived(c, done.reliability, done.channel, done.internal, done.orderIndex, whole.data(), done.totalBits, now);
    }
    return true;
}

void RakPeer::Arrived(Connection& c, uint8_t reliability, int channel, bool internal, uint32_t orderIndex,
                      const uint8_t* data, BitSize_t bits, RakNetTime now)
{
    switch (reliability)
    {
    case RELIABLE_ORDERED:
    {
        uint32_t& expected = c.expectedOrder[channel];
        if (orderIndex < expected)
            return;
        if (orderIndex > expected)
        {
            if (orderIndex - expected < kReceiveWindow * 4 && c.heldCount < kMaxHeldMessages &&
                !c.held[channel].count(orderIndex))
            {
                // Keeps a copy, as data points into the datagram or a joined buffer that does not
                // outlive this call.
                ++c.heldCount;
                HeldMessage& h = c.held[channel][orderIndex];
                h.data.assign(data, data + (bits + 7) / 8);
                h.bits = bits;
                h.internal = internal;
            }
            return;
        }
        // Advanced before delivery, since c may no longer exist afterwards; the address is copied
        // for the same reason.
        ++expected;
        const SystemAddress address = c.address;
        Deliver(c, internal, data, bits, now);
        // Held ones that are now next, while the connection lasts (a
        // notice among them ends it).
        for (;;)
        {
            Connection* live = Find(address);
            if (live == nullptr)
                return;
            auto it = live->held[channel].find(live->expectedOrder[channel]);
            if (it == live->held[channel].end())
                return;
            // Taken out of the map before delivery. With 4 expected and 5 and 6 held, the arrival
            // of 4 delivers 4, 5 and 6 and leaves 7 expected.
            HeldMessage h = std::move(it->second);
            live->held[channel].erase(it);
            --live->heldCount;
            ++live->expectedOrder[channel];
            Deliver(*live, h.internal, h.data.data(), h.bits, now);
        }
    }
    case UNRELIABLE_SEQUENCED:
    case RELIABLE_SEQUENCED:
        // Sequenced messages that come late are dropped, not held: of 3, 5, 4 the last is ignored.
        // Both sequenced kinds share one counter per channel.
        if (orderIndex < c.nextExpectedSequence[channel])
            return;
        c.nextExpectedSequence[channel] = orderIndex + 1;
        Deliver(c, internal, data, bits, now);
        return;
    default:
        Deliver(c, internal, data, bits, now);
        return;
    }
}

void RakPeer::Deliver(Connection& c, bool internal, const uint8_t* data, BitSize_t bits, RakNetTime now)
{
    const uint32_t length = (bits + 7) / 8;
    if (!internal)
    {
        // Queues the message first and then changes the time stamp in the packet's own copy. The
        // stamp takes bytes 1 to 8, so 9 bytes are needed; a stamp of 1000 with an offset of -200
        // becomes 800.
        Enqueue(c.address, c.guid, data, length, bits);
        // A time stamp is rewritten into this peer's clock.
        Packet* packet = m_Packets.back();
        if (length >= 9 && packet->data[0] == ID_TIMESTAMP)
            Write64(packet->data + 1, uint64_t(int64_t(Read64(packet->data + 1)) + c.clockOffset));
        return;
    }
    Reader r(data, length);
    const uint8_t kind = r.U8();
    switch (kind)
    {
    case kInternalPing:
    {
        const uint64_t time = r.U64();
        if (!r.ok)
            return;
        uint8_t body[16];
        // Echoes the sender's time and adds this side's, from which the other side gets both the
        // round trip and the clock difference.
        Write64(body, time);
        Write64(body + 8, now);
        SendInternal(c, kInternalPong, body, 16, UNRELIABLE);
        return;
    }
    case kInternalPong:
    {
        const uint64_t sent = r.U64();
        const uint64_t remote = r.U64();
        // A ping time in the future cannot be an echo of this peer's clock, and it would make the
        // round trip wrap.
        if (!r.ok || sent > now)
            return;
        const int rtt = int(now - sent);
        c.lastPingMs = rtt;
        // A ring of the last five round trips, filled from index 0, as GetAveragePing relies on.
        c.pingHistory[c.pingCount % 5] = rtt;
        ++c.pingCount;
        // Assumes the answer was stamped halfway through the round trip. Sent at 1000, back at
        // 1040 with a remote time of 5000 gives 1020 - 5000 = -3980, and adding that to a remote
        // time yields the local one.
        c.clockOffset = int64_t(sent + uint64_t(rtt) / 2) - int64_t(remote);
        return;
    }
    case kInternalDisconnect:
    {
        if (c.closing)
            return;
        // The acknowledgement goes out before the connection ends.
        Flush(c, now, true);
        // Both are copied because Remove destroys c, and the event still needs them.
        const SystemAddress address = c.address;
        const RakNetGUID guid = c.guid;
        Remove(address);
        DeliverEvent(ID_DISCONNECTION_NOTIFICATION, address, guid);
        return;
    }
    default:
        return;
    }
}

// An event is a packet of one byte, its id, so the application receives it through the same queue
// as messages.
void RakPeer::DeliverEvent(uint8_t id, SystemAddress address, RakNetGUID guid)
{
    Enqueue(address, guid, &id, 1, 8);
}

void RakPeer::Enqueue(SystemAddress address, RakNetGUID guid, const uint8_t* data, uint32_t length, BitSize_t bits)
{
    // Header and data share one allocation, so one free releases both. No destructor runs on that
    // free, so Packet must not own anything.
    Packet* packet = static_cast<Packet*>(ORVEX_MALLOC(kMemNetwork, sizeof(Packet) + length));
    new (packet) Packet();
    packet->systemAddress = address;
    packet->guid = guid;
    packet->length = length;
    packet->bitSize = bits;
    packet->data = reinterpret_cast<unsigned char*>(packet + 1);
    memcpy(packet->data, data, length);
    m_Packets.push_back(packet);
}

// Hands out the oldest packet, or null when there is none. It belongs to the caller from then on
// and goes back through DeallocatePacket.
Packet* RakPeer::Receive()
{
    Mutex::AutoLock lock(m_Lock);
    if (m_Packets.empty())
        return nullptr;
    Packet* packet = m_Packets.front();
    m_Packets.pop_front();
    return packet;
}

// Uses no state of the peer, so no lock is needed; null is allowed.
void RakPeer::DeallocatePacket(Packet* packet)
{
    if (packet)
        ORVEX_FREE(kMemNetwork, packet);
}

// ---- remote procedure calls ----

void RakPeer::RegisterAsRemoteProcedureCall(const char* uniqueID, RPCFunction functionPointer)
{
    if (uniqueID == nullptr || functionPointer == nullptr)
        return;
    Mutex::AutoLock lock(m_Lock);
    // Registering a name again replaces its function.
    m_Rpcs[NetString(uniqueID)] = functionPointer;
}

void RakPeer::UnregisterAsRemoteProcedureCall(const char* uniqueID)
{
    if (uniqueID == nullptr)
        return;
    Mutex::AutoLock lock(m_Lock);
    m_Rpcs.erase(NetString(uniqueID));
}

bool RakPeer::RPC(const char* uniqueID, const BitStream* bitStream, PacketPriority priority,
                  PacketReliability reliability, char orderingChannel, SystemAddress systemAddress, bool broadcast,
                  RakNetTime* includedTimestamp)
{
    if (uniqueID == nullptr || uniqueID[0] == 0)
        return false;
    BitStream out;
    WriteRPCPacket(out, uniqueID, bitStream, includedTimestamp);
    return Send(&out, priority, reliability, orderingChannel, systemAddress, broadcast);
}

// The layout is the id byte, the coded name, one bit for the presence of a time stamp, the stamp
// if present, a 32-bit count of payload bits and the payload. Nothing is aligned, so
// HandleRPCPacket must read the fields in just this order.
void WriteRPCPacket(BitStream& out, const char* uniqueID, const BitStream* bitStream,
                    const RakNetTime* includedTimestamp)
{
    out.Write(uint8_t(ID_RPC));
    StringCompressor::Instance()->EncodeString(uniqueID, kMaxRpcName, &out, 0);
    out.Write(includedTimestamp != nullptr);
    if (includedTimestamp)
        out.Write(uint64_t(*includedTimestamp));
    // Takes the stream from its beginning, whatever has been read from it already.
    const BitSize_t bits = bitStream ? bitStream->GetNumberOfBitsUsed() : 0;
    out.Write(uint32_t(bits));
    if (bits)
        out.WriteBits(bitStream->GetData(), bits, false);
}

// Decodes a call, looks up the function and runs it on the calling thread. Returns null on success
// and a constant error text otherwise, which the caller must not free.
const char* RakPeer::HandleRPCPacket(const char* data, int length, SystemAddress sender)
{
    if (data == nullptr || length < 1 || uint8_t(data[0]) != ID_RPC)
        return kMalformedRpcError;
    // Reads straight from the caller's bytes without copying them; the cast is harmless as the
    // stream is never written to.
    BitStream in(reinterpret_cast<unsigned char*>(const_cast<char*>(data)), unsigned(length), false);
    in.IgnoreBits(8);
    char name[kMaxRpcName + 1];
    bool stamped = false;
    uint64_t stamp = 0;
    uint32_t bits = 0;
    // The stamp is read only when its flag is set. The bit count is compared with what is left
    // before the input buffer is sized by it.
    if (!StringCompressor::Instance()->DecodeString(name, sizeof(name), &in, 0) || !in.Read(stamped) ||
        (stamped && !in.Read(stamp)) || !in.Read(bits) || bits > in.GetNumberOfUnreadBits())
        return kMalformedRpcError;
    NetBytes input((bits + 7) / 8);
    if (bits)
        in.ReadBits(input.data(), bits, false);
    // Looked up under the lock but called after its release, so the function can use this peer's
    // own methods, which take the lock themselves.
    RPCFunction function = nullptr;
    {
        Mutex::AutoLock lock(m_Lock);
        auto it = m_Rpcs.find(NetString(name));
        if (it != m_Rpcs.end())
            function = it->second;
        if (stamped)
        {
            // Brings the stamp into this peer's clock. For a sender without a connection it stays
            // as sent.
            const Connection* c = Find(sender);
            stamp = uint64_t(int64_t(stamp) + (c ? c->clockOffset : 0));
        }
    }
    if (function == nullptr)
        return kUnknownRpcError;
    // Input and name live in local buffers, so the function must copy what it wants to keep after
    // it returns.
    RPCParameters parameters;
    parameters.input = bits ? input.data() : nullptr;
    parameters.numberOfBitsOfData = bits;
    parameters.sender = sender;
    parameters.recipient = this;
    parameters.remoteTimestamp = stamped ? stamp : 0;
    parameters.functionName = name;
    function(&parameters);
    return nullptr;
}

// ---- pings and addresses ----

void RakPeer::SetOccasionalPing(bool doPing)
{
    Mutex::AutoLock lock(m_Lock);
    m_OccasionalPing = doPing;
}

// Queues a ping for the next Update; an address without a connection is ignored.
void RakPeer::Ping(SystemAddress target)
{
    Mutex::AutoLock lock(m_Lock);
    if (Connection* c = Find(target))
        SendPing(*c, Now());
}

// Sends one ping at once, without a connection and without repeats. An answer arrives as an
// ID_PONG packet.
bool RakPeer::Ping(const char* host, unsigned short remotePort, bool onlyReplyOnAcceptingConnections, unsigned)
{
    const SystemAddress target(host, remotePort);
    Mutex::AutoLock lock(m_Lock);
    if (!m_Active || target == UNASSIGNED_SYSTEM_ADDRESS)
        return false;
    NetBytes body;
    Put64(body, Now());
    Put8(body, onlyReplyOnAcceptingConnections ? 1 : 0);
    SendUnconnected(target, kOfflinePing, body.data(), body.size());
    return true;
}

void RakPeer::SetOfflinePingResponse(const char* data, unsigned length)
{
    Mutex::AutoLock lock(m_Lock);
    // Null clears the text, and a longer one is cut to kMaxPongData, which pongs must not exceed.
    if (data == nullptr)
        length = 0;
    if (length > kMaxPongData)
        length = kMaxPongData;
    m_PongData.assign(data, data + length);
}

// Mean of up to the last five round trips, rounded down: 40, 50 and 61 give 50. -1 when none was
// measured or the address is unknown.
int RakPeer::GetAveragePing(SystemAddress target)
{
    Mutex::AutoLock lock(m_Lock);
    const Connection* c = Find(target);
    if (c == nullptr || c->pingCount == 0)
        return -1;
    const int n = c->pingCount < 5 ? c->pingCount : 5;
    int sum = 0;
    for (int i = 0; i < n; ++i)
        sum += c->pingHistory[i];
    return sum / n;
}

int RakPeer::PongsReceived(SystemAddress target) const
{
    Mutex::AutoLock lock(m_Lock);
    const Connection* c = Find(target);
    return c ? c->pingCount : 0;
}

int RakPeer::GetLastPing(SystemAddress target) const
{
    Mutex::AutoLock lock(m_Lock);
    const Connection* c = Find(target);
    return c ? c->lastPingMs : -1;
}

// The argument is not used; the answer is the address recorded at startup.
SystemAddress RakPeer::GetInternalID(SystemAddress) const
{
    return m_Active ? m_Own : UNASSIGNED_SYSTEM_ADDRESS;
}

// The address under which the other side reached or saw this peer, as exchanged in the handshake.
// The unassigned address asks for the first connection that knows one.
SystemAddress RakPeer::GetExternalID(SystemAddress target) const
{
    Mutex::AutoLock lock(m_Lock);
    if (target == UNASSIGNED_SYSTEM_ADDRESS)
    {
        for (const auto& entry : m_Connections)
            if (entry.second.externalSeen != UNASSIGNED_SYSTEM_ADDRESS)
                return entry.second.externalSeen;
        return UNASSIGNED_SYSTEM_ADDRESS;
    }
    const Connection* c = Find(target);
    return c ? c->externalSeen : UNASSIGNED_SYSTEM_ADDRESS;
}

RakNetGUID RakPeer::GetGuidFromSystemAddress(SystemAddress systemAddress) const
{
    // The unassigned address stands for this peer itself.
    if (systemAddress == UNASSIGNED_SYSTEM_ADDRESS)
        return m_Guid;
    Mutex::AutoLock lock(m_Lock);
    const Connection* c = Find(systemAddress);
    return c ? c->guid : UNASSIGNED_RAKNET_GUID;
}

SystemAddress RakPeer::GetSystemAddressFromGuid(RakNetGUID guid) const
{
    Mutex::AutoLock lock(m_Lock);
    if (guid == m_Guid)
        return m_Own;
    for (const auto& entry : m_Connections)
        if (entry.second.guid == guid)
            return entry.first;
    return UNASSIGNED_SYSTEM_ADDRESS;
}

bool RakPeer::AttachPlugin(PluginInterface* plugin)
{
    if (plugin == nullptr || HasPlugin(plugin))
        return false;
    // A plugin belongs to one peer at a time, so it leaves the old one first.
    if (RakPeerInterface* other = plugin->GetPeer())
        other->DetachPlugin(plugin);
    // Listed before OnAttach, so HasPlugin is already true inside that call.
    m_Plugins.push_back(plugin);
    plugin->OnAttach(this);
    return true;
}

bool RakPeer::DetachPlugin(PluginInterface* plugin)
{
    for (size_t i = 0; i < m_Plugins.size(); ++i)
    {
        if (m_Plugins[i] != plugin)
            continue;
        // Removed before OnDetach, so the callback sees a list without the plugin. Returning right
        // after matters, since the erase shifted the later entries.
        m_Plugins.erase(m_Plugins.begin() + long(i));
        plugin->OnDetach(this);
        return true;
    }
    return false;
}

bool RakPeer::HasPlugin(const PluginInterface* plugin) const
{
    for (const PluginInterface* held : m_Plugins)
        if (held == plugin)
            return true;
    return false;
}

} // namespace orvexrak
