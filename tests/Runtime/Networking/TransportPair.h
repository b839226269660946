/*
 * Gives networking tests a lossy loopback link and a fixture that drives the transport library by
 * polling. DatagramFilter hooks the UDP send path: sends arrive in its static callback, which
 * counts them and then drops, holds or forwards them through SendUdpDatagramUnfiltered.
 * TransportFixtureBase starts and stops the TransportHostManager, adds hosts on ports the system
 * picks and turns a receive call into a ReceivedEvent. StartLibrary has to run before the helpers
 * that use the manager. The two classes share no state, so the fixture also works without a
 * filter.
 */
#pragma once

// Two transport hosts on 127.0.0.1 in one process, with a datagram filter in
// front of every send: it counts what passes and drops, duplicates, holds
// back (reorders) or blocks datagrams by rules, deterministically.

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Networking/Transport/TransportHostManager.h"
#include "Runtime/Networking/UdpSocket.h"

// The hook keeps this object's address as its context, so the filter must stay in place until its
// destructor has run.
class DatagramFilter
{
public:
    DatagramFilter() { SetUdpSendFilter(&Filter, this); }
    ~DatagramFilter()
    {
        // The hook is cleared first, then the packets still held go out. A packet held last, with
        // nothing sent after it, is therefore late and not discarded.
        SetUdpSendFilter(nullptr, nullptr);
        for (Held& held : m_Held)
            SendUdpDatagramUnfiltered(held.handle, held.bytes.data(), held.bytes.size(),
                                      reinterpret_cast<sockaddr*>(&held.to), held.length);
    }

    // Per mille of user packets dropped, duplicated and held back until the
    // next datagram of that socket.
    std::atomic<int> dropPerMille{0};
    std::atomic<int> duplicatePerMille{0};
    // Held packets of all sockets leave together, after the next datagram that passes the filter,
    // whichever socket sends it.
    std::atomic<int> holdPerMille{0};
    // Every datagram to this port is dropped (0: none).
    std::atomic<int> blockPort{0};
    // Counts datagrams with two zero bytes followed by a 1. The count is taken before blockPort
    // applies, so blocked attempts are included.
    std::atomic<int> connectRequests{0};
    // Rises for datagrams stopped by blockPort as well as for user packets dropped by rate.
    std::atomic<int> dropped{0};
    std::atomic<int> duplicated{0};
    std::atomic<int> held{0};
    // Includes user packets that are then dropped or held, but not those that blockPort stops
    // first.
    std::atomic<int> userPackets{0};

    // Every datagram seen (for seeds).
    std::vector<std::vector<uint8_t>> Recorded()
    {
        // Filter appends under the same lock, so the caller gets a consistent copy even while
        // hosts are sending.
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Recorded;
    }
    // Set it before traffic starts: it is a plain bool that Filter reads during sends.
    bool record = false;

private:
    // Owns its bytes and address, because the pointers handed to Filter belong to the sender. The
    // socket handle is only borrowed.
    struct Held
    {
        int handle;
        std::vector<uint8_t> bytes;
        sockaddr_storage to;
        socklen_t length;
    };
    static int PortOf(const sockaddr* to)
    {
        // Any family other than AF_INET is read as IPv6. The result is in host byte order, as
        // blockPort is.
        if (to->sa_family == AF_INET)
            return ntohs(reinterpret_cast<const sockaddr_in*>(to)->sin_port);
        return ntohs(reinterpret_cast<const sockaddr_in6*>(to)->sin6_port);
    }
    // A linear congruential step from a fixed seed: the same order of draws gives the same
    // decisions in each run. The shift discards the low bits, which repeat soonest in such a
    // generator. Results lie in 0..999, so a rate of 0 never hits and 1000 always does.
    int Next()
    {
        m_Seed = m_Seed * 1103515245u + 12345u;
        return static_cast<int>((m_Seed >> 8) % 1000);
    }
    // The lock covers the whole decision, so concurrent senders cannot mix their draws or touch
    // the held list at the same time.
    static void Filter(void* context, int handle, const void* data, size_t size, const sockaddr* to, socklen_t length)
    {
        DatagramFilter& self = *static_cast<DatagramFilter*>(context);
        std::lock_guard<std::mutex> lock(self.m_Lock);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // A user packet starts with its connection id, high byte first. Bytes 0, 5 are a user
        // packet for connection 5; 0, 0 is not a user packet.
        bool user = size >= 2 && (bytes[0] != 0 || bytes[1] != 0);
        if (self.record)
            self.m_Recorded.emplace_back(bytes, bytes + size);
        if (!user && size >= 3 && bytes[2] == 1)
            self.connectRequests.fetch_add(1);
        if (self.blockPort.load() != 0 && PortOf(to) == self.blockPort.load())
        {
            self.dropped.fetch_add(1);
            return;
        }
        if (user)
        {
            self.userPackets.fetch_add(1);
            // Each rule takes its own draw, even at rate 0. With dropPerMille at 100, draws 0 to
            // 99 drop the packet, about one in ten.
            if (self.Next() < self.dropPerMille.load())
            {
                self.dropped.fetch_add(1);
                return;
            }
            // A held packet returns before the loop at the end, so it cannot release itself. If A
            // is held and B passes, B is sent first and A follows.
            if (self.Next() < self.holdPerMille.load())
            {
                Held entry{handle, std::vector<uint8_t>(bytes, bytes + size), {}, length};
                std::memcpy(&entry.to, to, length);
                self.m_Held.push_back(entry);
                self.held.fetch_add(1);
                return;
            }
        }
        // This must go around the filter: a filtered send would re-enter this function and lock
        // the non-recursive mutex twice.
        SendUdpDatagramUnfiltered(handle, data, size, to, length);
        // Drawn only for packets that were really sent, so a dropped or held packet is not
        // duplicated.
        if (user && self.Next() < self.duplicatePerMille.load())
        {
            self.duplicated.fetch_add(1);
            SendUdpDatagramUnfiltered(handle, data, size, to, length);
        }
        // What was held goes after this one: the order changes.
        for (Held& entry : self.m_Held)
            SendUdpDatagramUnfiltered(entry.handle, entry.bytes.data(), entry.bytes.size(),
                                      reinterpret_cast<sockaddr*>(&entry.to), entry.length);
        self.m_Held.clear();
    }

    std::mutex m_Lock;
    uint32_t m_Seed = 12345;
    std::vector<Held> m_Held;
    std::vector<std::vector<uint8_t>> m_Recorded;
};

// One result of a receive call. When error is set on a data event, data has the reported length
// but holds only zeros.
struct ReceivedEvent
{
    TransportEventType type;
    int connection;
    int channel;
    uint8_t error;
    std::vector<uint8_t> data;
};

// The library with fast timers, and helpers that poll hosts (bounded, never
// timed).
class TransportFixtureBase
{
public:
    static GlobalConfig FastGlobalConfig()
    {
        GlobalConfig global;
        global.m_ThreadAwakeTimeout = 1;
        global.m_ThreadPoolSize = 2;
        return global;
    }
    static ConnectionConfig FastConfig()
    {
        // The disconnect timeout is thirty times the ping timeout (1500 to 50), which leaves room
        // for lost pings before a peer is given up.
        ConnectionConfig config;
        config.m_ConnectTimeout = 100;
        config.m_DisconnectTimeout = 1500;
        config.m_PingTimeout = 50;
        config.m_ReducedPingTimeout = 20;
        config.m_ResendTimeout = 60;
        config.m_AckDelay = 4;
        config.m_SendDelay = 0;
        config.m_MinUpdateTimeout = 1;
        config.m_InitialBandwidth = 50000000;
        return config;
    }

    // Sets manager, which the helpers below use without a null check.
    void StartLibrary(const GlobalConfig& global = FastGlobalConfig())
    {
        TransportHostManager::Init(&global);
        manager = TransportHostManager::GetIfExists();
    }
    void StopLibrary()
    {
        TransportHostManager::Shutdown();
        manager = nullptr;
    }

    int AddHost(const ConnectionConfig& config, uint16_t connections = 4)
    {
        HostTopology topology(config, connections);
        // Port 0 lets the system choose a free port; PortOf reads it back.
        return manager->AddHost(topology, "127.0.0.1", 0);
    }
    int PortOf(int hostId) { return manager->GetHostForTests(hostId)->GetPort(); }

    // One receive call on the host; NoEvent when nothing is there.
    ReceivedEvent ReceiveOne(int hostId, int bufferSize = 70000)
    {
        ReceivedEvent event;
        // The extra byte keeps data() a valid pointer even when bufferSize is 0.
        m_Buffer.resize(static_cast<size_t>(bufferSize) + 1);
        int received = 0;
        event.error = 0;
        event.type = manager->ReceiveFromHost(hostId, &event.connection, &event.channel, m_Buffer.data(), bufferSize,
                                              &received, &event.error);
        // With an error such as a message longer than the buffer, received can exceed what
        // m_Buffer holds. Copying would then read past its end, so only the length is kept.
        if (event.type == kDataEvent && event.error == 0)
            event.data.assign(m_Buffer.begin(), m_Buffer.begin() + received);
        else if (event.type == kDataEvent)
            event.data.resize(static_cast<size_t>(received));
        return event;
    }

    // Polls the host until an event of the type arrives; other events are
    // kept in `seen`.
    bool WaitFor(int hostId, TransportEventType type, ReceivedEvent* out, int rounds = 10000)
    {
        // The limit counts rounds, not time. Only an empty poll sleeps; an event of another type
        // uses up a round at once.
        for (int i = 0; i < rounds; ++i)
        {
            ReceivedEvent event = ReceiveOne(hostId);
            if (event.type == type)
            {
                if (out != nullptr)
                    *out = event;
                return true;
            }
            if (event.type == kNoEvent)
                ThreadSleep(0.001);
            else
                seen.push_back(event);
        }
        return false;
    }

    // Client host connects to the server host; both see their ConnectEvent.
    bool ConnectPair(int client, int server, int* clientConnection, int* serverConnection)
    {
        uint8_t error = 0;
        *clientConnection = manager->Connect(client, "127.0.0.1", PortOf(server), 0, &error);
        // Id 0 means that no connection was made.
        if (*clientConnection == 0 || error != 0)
        {
            ADD_FAILURE() << "connect " << *clientConnection << " error " << int(error);
            return false;
        }
        ReceivedEvent a;
        ReceivedEvent b;
        // Each wait polls just one host, so the client's event stays queued while the server's is
        // awaited.
        if (!WaitFor(server, kConnectEvent, &b))
        {
            ADD_FAILURE() << "no connect event on the server; seen " << seen.size() << " first type "
                          << (seen.empty() ? -1 : int(seen[0].type)) << " error "
                          << (seen.empty() ? -1 : int(seen[0].error));
            return false;
        }
        if (!WaitFor(client, kConnectEvent, &a))
        {
            ADD_FAILURE() << "no connect event on the client";
            return false;
        }
        *serverConnection = b.connection;
        // A mismatch here returns false without adding a test failure, so callers should assert
        // the result.
        return a.connection == *clientConnection;
    }

    TransportHostManager* manager = nullptr;
    std::vector<ReceivedEvent> seen;

private:
    std::vector<uint8_t> m_Buffer;
};
