// The networking kit's peer over loopback UDP: connections and their limits,
// passwords, closing, delivery through a lossy filter of the kit's socket,
// pings, time stamps and remote procedure calls; and the datagram reader
// driven directly (no socket, no thread) with bad input.

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Kits/RakNet/include/MessageIdentifiers.h"
#include "Kits/RakNet/include/StringCompressor.h"
#include "Kits/RakNet/src/RakPeer.h"

using namespace orvexrak;

namespace
{
// Owns a copy of the packet's bytes, so the packet can go back to the peer as soon as it is read.
struct Received
{
    std::vector<uint8_t> data;
    SystemAddress from;
    RakNetGUID guid;
    BitSize_t bits;
};

// A peer on 127.0.0.1 and what it received.
struct TestPeer
{
    // Owned by this object and destroyed with it, so a TestPeer must not be copied: two of them
    // would destroy the same peer.
    RakPeerInterface* peer = RakNetworkFactory::GetRakPeerInterface();
    // The kit's test hooks.
    RakPeer* kit() const { return static_cast<RakPeer*>(peer); }
    std::vector<Received> got;

    ~TestPeer() { RakNetworkFactory::DestroyRakPeerInterface(peer); }
    // With port 0 the system picks a free port, and Address() tells afterwards which one it was.
    bool Start(unsigned short connections, unsigned short incoming, uint16_t port = 0)
    {
        SocketDescriptor socket(port, "127.0.0.1");
        // Fails, for instance, when the requested port is already taken.
        if (!peer->Startup(connections, 1, &socket, 1))
            return false;
        peer->SetMaximumIncomingConnections(incoming);
        return true;
    }
    SystemAddress Address() const { return peer->GetInternalID(); }
    void Drain()
    {
        while (Packet* p = peer->Receive())
        {
            // The copy has to be made before DeallocatePacket, which ends the life of the packet's
            // data.
            got.push_back({std::vector<uint8_t>(p->data, p->data + p->length), p->systemAddress, p->guid, p->bitSize});
            peer->DeallocatePacket(p);
        }
    }
    size_t Count(uint8_t id) const
    {
        // Reads the first byte unchecked, so it counts on packets of at least one byte.
        return size_t(std::count_if(got.begin(), got.end(), [id](const Received& r) { return r.data[0] == id; }));
    }
    bool Connect(const TestPeer& server, const char* password = "")
    {
        // A true result only says that the attempt has begun. Acceptance or refusal comes later as
        // a packet.
        return peer->Connect("127.0.0.1", server.Address().port, password, int(strlen(password)), 0, 12, 100);
    }
};

// Polls every peer until done() holds, or gives up after a generous bound.
bool WaitFor(std::initializer_list<TestPeer*> peers, const std::function<bool()>& done)
{
    // 3000 rounds with 2 ms of sleep come to at least 6 seconds before the wait is given up.
    for (int i = 0; i < 3000; ++i)
    {
        // Drained before done() is asked, so the condition sees what has just arrived. Peers not
        // in the list are not drained, and their packets wait.
        for (TestPeer* p : peers)
            p->Drain();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

TEST(KitPeerThread, ConnectionLimitsPasswordsAndPorts)
{
    TestPeer server;
    // Six connections in all, but only four of them open to incoming peers. The fifth client is
    // thus refused by the incoming limit while the total still has room.
    ASSERT_TRUE(server.Start(4 + 2, 4));
    EXPECT_EQ(server.peer->GetMaximumNumberOfPeers(), 6);
    server.peer->SetIncomingPassword("pw", 2);
    char stored[8];
    // Goes in as the size of the buffer and comes back as the length of the password. The string
    // is built from that length and needs no terminator.
    int storedLength = sizeof(stored);
    server.peer->GetIncomingPassword(stored, &storedLength);
    EXPECT_EQ(std::string(stored, size_t(storedLength)), "pw");

    // The refused peer must not use up a place: all four clients with the right password still get
    // in below.
    TestPeer wrong;
    ASSERT_TRUE(wrong.Start(2, 0));
    ASSERT_TRUE(wrong.Connect(server, "nope"));
    ASSERT_TRUE(WaitFor({&wrong}, [&] { return wrong.Count(ID_INVALID_PASSWORD) == 1; }));
    EXPECT_EQ(wrong.Count(ID_CONNECTION_REQUEST_ACCEPTED), 0u);

    TestPeer clients[5];
    for (TestPeer& c : clients)
    {
        ASSERT_TRUE(c.Start(2, 0));
        ASSERT_TRUE(c.Connect(server, "pw"));
        // One at a time, so that the fifth is the one refused.
        ASSERT_TRUE(WaitFor({&c}, [&] { return !c.got.empty(); }));
    }
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_EQ(clients[i].got.size(), 1u);
        EXPECT_EQ(clients[i].got[0].data[0], ID_CONNECTION_REQUEST_ACCEPTED);
        // Asked about the unassigned address, a peer returns its own GUID.
        EXPECT_EQ(clients[i].got[0].guid, server.peer->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS));
        // The external address is the one the server sees. On loopback nothing translates it, so
        // it equals the client's own.
        EXPECT_EQ(clients[i].peer->GetExternalID(server.Address()), clients[i].Address());
    }
    ASSERT_EQ(clients[4].got.size(), 1u);
    EXPECT_EQ(clients[4].got[0].data[0], ID_NO_FREE_INCOMING_CONNECTIONS);
    ASSERT_TRUE(WaitFor({&server}, [&] { return server.Count(ID_NEW_INCOMING_CONNECTION) == 4; }));
    EXPECT_EQ(server.peer->NumberOfConnections(), 4);
    EXPECT_EQ(
        server.peer->GetSystemAddressFromGuid(clients[2].peer->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS)),
        clients[2].Address());
    // A full peer still answers an unconnected ping, with its reply data.
    server.peer->SetOfflinePingResponse("game", 4);
    ASSERT_TRUE(clients[4].peer->Ping("127.0.0.1", server.Address().port, false));
    ASSERT_TRUE(WaitFor({&clients[4]}, [&] { return clients[4].Count(ID_PONG) == 1; }));
    const Received& pong = clients[4].got.back();
    // One byte of identifier, eight more bytes, then the four bytes of reply data, which therefore
    // start at index 9.
    ASSERT_EQ(pong.data.size(), 13u);
    EXPECT_EQ(std::string(pong.data.begin() + 9, pong.data.end()), "game");

    // A second peer on a port in use does not start.
    TestPeer second;
    EXPECT_FALSE(second.Start(2, 0, server.Address().port));
    EXPECT_FALSE(second.peer->IsActive());
    // A connection to a socket that never answers fails after its attempts.
    const int silent = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in bound = {};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the system chooses one, and getsockname reads it back for
    // the Connect call.
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)), 0);
    socklen_t boundLength = sizeof(bound);
    getsockname(silent, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    TestPeer lonely;
    ASSERT_TRUE(lonely.Start(2, 0));
    ASSERT_TRUE(lonely.peer->Connect("127.0.0.1", ntohs(bound.sin_port), "", 0, 0, 2, 20));
    ASSERT_TRUE(WaitFor({&lonely}, [&] { return lonely.Count(ID_CONNECTION_ATTEMPT_FAILED) == 1; }));
    EXPECT_FALSE(lonely.peer->IsConnected(SystemAddress("127.0.0.1", ntohs(bound.sin_port))));
    // Kept open until the attempt has failed, so the port stays silent and cannot go to another
    // socket.
    close(silent);
}

TEST(KitPeerThread, ClosingWithAndWithoutNoticeAndShutdown)
{
    TestPeer server, a, b, c;
    ASSERT_TRUE(server.Start(5, 3));
    for (TestPeer* p : {&a, &b, &c})
    {
        ASSERT_TRUE(p->Start(2, 0));
        ASSERT_TRUE(p->Connect(server));
    }
    ASSERT_TRUE(WaitFor({&server, &a, &b, &c}, [&] { return server.Count(ID_NEW_INCOMING_CONNECTION) == 3; }));
    ASSERT_TRUE(WaitFor({&a, &b, &c}, [&] { return c.Count(ID_CONNECTION_REQUEST_ACCEPTED) == 1; }));

    // With true the other side is told, and it reports a disconnection rather than a lost
    // connection.
    a.peer->CloseConnection(server.Address(), true);
    ASSERT_TRUE(WaitFor({&server}, [&] { return server.Count(ID_DISCONNECTION_NOTIFICATION) == 1; }));
    EXPECT_EQ(server.got.back().from, a.Address());

    // Shortened to 300 ms for this one connection, so that the silent close below is noticed well
    // within WaitFor's bound.
    server.peer->SetTimeoutTime(300, b.Address());
    b.peer->CloseConnection(server.Address(), false);
    // The closing side forgets the connection at once. Only the server has to wait for the
    // timeout.
    EXPECT_FALSE(b.peer->IsConnected(server.Address()));
    ASSERT_TRUE(WaitFor({&server}, [&] { return server.Count(ID_CONNECTION_LOST) == 1; }));
    EXPECT_EQ(server.got.back().from, b.Address());

    // Shutdown with 200 ms lets the notice out.
    server.peer->Shutdown(200);
    EXPECT_FALSE(server.peer->IsActive());
    ASSERT_TRUE(WaitFor({&c}, [&] { return c.Count(ID_DISCONNECTION_NOTIFICATION) == 1; }));
    // Together with the check above this shows that the notice ended the connection, not a
    // timeout.
    EXPECT_EQ(c.Count(ID_CONNECTION_LOST), 0u);
}

// A lossy, reordering filter: drops every tenth datagram, holds every
// twentieth back behind the next (a deterministic sequence).
FilterAction Lossy(void* user, const uint8_t*, size_t, SystemAddress)
{
    // The generator's state lives with the caller, so each direction has a sequence of its own.
    unsigned& n = *static_cast<unsigned*>(user);
    // A linear congruential step. It relies on unsigned arithmetic wrapping round.
    n = n * 1103515245u + 12345u;
    // The upper half is used because the low bits of such a generator repeat after short periods.
    // Seed 1 gives 1103527590, which shifted is 16838, so r is 38 and the datagram passes.
    const unsigned r = (n >> 16) % 100;
    return r < 10 ? kFilterDrop : r < 15 ? kFilterHold : kFilterPass;
}

TEST(KitPeerThread, DeliveryUnderLossAndReordering)
{
    TestPeer server, client;
    ASSERT_TRUE(server.Start(2, 1));
    ASSERT_TRUE(client.Start(2, 0));
    ASSERT_TRUE(client.Connect(server));
    // The client sends only once it has the server's acceptance too.
    ASSERT_TRUE(WaitFor({&server, &client}, [&] {
        return server.Count(ID_NEW_INCOMING_CONNECTION) == 1 && client.Count(ID_CONNECTION_REQUEST_ACCEPTED) == 1;
    }));
    // The filters write through these addresses, so both variables must stay in place until the
    // filters are taken off again.
    unsigned seedA = 1, seedB = 2;
    client.kit()->SetDatagramFilter(&Lossy, &seedA);
    server.kit()->SetDatagramFilter(&Lossy, &seedB);
    const SystemAddress to = server.Address();

    // Reliable ordered: once and in order, pieces of large ones included.
    std::vector<std::vector<uint8_t>> sent;
    for (int i = 0; i < 300; ++i)
    {
        // Message 7 has 2 + 259 % 200 = 61 bytes plus 5000, so 5061 in all. Six of the 300 get the
        // extra 5000. The minimum of 2 keeps the first and the last byte apart.
        std::vector<uint8_t> m(size_t(2 + (i * 37) % 200 + (i % 50 == 7 ? 5000 : 0)), uint8_t(i));
        m[0] = 130;
        // The fill byte holds only the low part of i. The last byte adds the high part, so
        // messages 1 and 257 differ here.
        m[m.size() - 1] = uint8_t(i >> 8);
        sent.push_back(m);
        ASSERT_TRUE(client.peer->Send(reinterpret_cast<const char*>(m.data()), int(m.size()), HIGH_PRIORITY,
                                      RELIABLE_ORDERED, 0, to, false));
    }
    // Reliable: once, any order.
    for (int i = 0; i < 100; ++i)
    {
        const uint8_t m[3] = {131, uint8_t(i), 0};
        ASSERT_TRUE(client.peer->Send(reinterpret_cast<const char*>(m), 3, MEDIUM_PRIORITY, RELIABLE, 0, to, false));
    }
    // Looks through server.got anew at each call, so it can be polled while packets keep coming
    // in.
    auto ofId = [&](uint8_t id)
    {
        std::vector<std::vector<uint8_t>> out;
        for (const Received& r : server.got)
            if (r.data[0] == id)
                out.push_back(r.data);
        return out;
    };
    // At least, not exactly: a duplicate then shows up in the comparisons below instead of making
    // the wait run out.
    ASSERT_TRUE(WaitFor({&server, &client}, [&] { return ofId(130).size() >= 300 && ofId(131).size() >= 100; }));
    // One comparison covers loss, duplicates, order and content.
    EXPECT_EQ(ofId(130), sent);
    std::vector<int> reliable;
    for (const auto& m : ofId(131))
        reliable.push_back(m[1]);
    // This kind of delivery promises no order, so the numbers are sorted first and must then be 0
    // to 99, each once.
    std::sort(reliable.begin(), reliable.end());
    ASSERT_EQ(reliable.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(reliable[size_t(i)], i);
    // Confirms that the filter really cost datagrams and that the delivery above rested on
    // resending.
    EXPECT_GT(client.kit()->Resends(), 0u);

    // Unreliable sequenced: what arrives only ever moves forward.
    for (int i = 0; i < 200; ++i)
    {
        // Only 200 numbers, so the byte does not wrap and can be compared with a plain less-than.
        const uint8_t m[2] = {127, uint8_t(i)};
        ASSERT_TRUE(
            client.peer->Send(reinterpret_cast<const char*>(m), 2, HIGH_PRIORITY, UNRELIABLE_SEQUENCED, 0, to, false));
        // Fifty pauses of at least 1 ms spread the sends out instead of leaving them as one burst.
        if (i % 4 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Unreliable messages may be missing, so their number cannot be waited for. This reliable one
    // marks the end of the run instead.
    const uint8_t last[2] = {128, 0};
    ASSERT_TRUE(
        client.peer->Send(reinterpret_cast<const char*>(last), 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false));
    ASSERT_TRUE(WaitFor({&server, &client}, [&] { return ofId(128).size() == 1; }));
    const auto sequenced = ofId(127);
    EXPECT_FALSE(sequenced.empty());
    EXPECT_LT(sequenced.size(), 200u);
    for (size_t i = 1; i < sequenced.size(); ++i)
        EXPECT_LT(sequenced[i - 1][1], sequenced[i][1]);

    // The engine's own identifiers pass untouched, in bytes and bits. A
    // datagram the filter held back still goes out behind the next one, so
    // late sequenced messages may arrive first: they are left out here.
    client.kit()->SetDatagramFilter(nullptr, nullptr);
    server.kit()->SetDatagramFilter(nullptr, nullptr);
    // Also invalidates what was drained before, so the checks below see only what comes in from
    // now on.
    server.got.clear();
    const uint8_t ids[] = {129, 132, 133, 134, 135, 136, 200, 201, 202, 253, 254};
    for (uint8_t id : ids)
    {
        // The identifier stands at both ends, so a message that is cut or shifted would not
        // compare equal.
        const uint8_t m[4] = {id, 1, 2, id};
        ASSERT_TRUE(
            client.peer->Send(reinterpret_cast<const char*>(m), 4, LOW_PRIORITY, RELIABLE_ORDERED, 0, to, false));
    }
    auto engine = [&]
    {
        std::vector<Received> out;
        // An empty message is kept rather than skipped, so it would show up as a mismatch, and its
        // first byte is not read.
        for (const Received& r : server.got)
            if (r.data.empty() || r.data[0] != 127)
                out.push_back(r);
        return out;
    };
    // The elements are single bytes, so sizeof gives their number, 11.
    ASSERT_TRUE(WaitFor({&server, &client}, [&] { return engine().size() >= sizeof(ids); }));
    const std::vector<Received> got = engine();
    ASSERT_EQ(got.size(), sizeof(ids));
    // All were sent reliable ordered on one channel, so message i must carry identifier i.
    for (size_t i = 0; i < sizeof(ids); ++i)
    {
        EXPECT_EQ(got[i].data, (std::vector<uint8_t>{ids[i], 1, 2, ids[i]}));
        EXPECT_EQ(got[i].bits, 32u);
        EXPECT_EQ(got[i].from, client.Address());
        EXPECT_EQ(got[i].guid, client.peer->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS));
    }
}

struct RpcSeen
{
    int calls = 0;
    std::vector<uint8_t> bits;
    BitSize_t count = 0;
    SystemAddress sender;
    RakNetTime stamp = 0;
};
// Global because the handler is a plain function without a pointer to the test's own data.
RpcSeen s_Seen;

void Handler(RPCParameters* p)
{
    ++s_Seen.calls;
    s_Seen.count = p->numberOfBitsOfData;
    // Rounds the bit count up to bytes: 17 bits take (17 + 7) / 8 = 3. The bytes are copied so
    // that they can be checked after the call.
    s_Seen.bits.assign(p->input, p->input + (p->numberOfBitsOfData + 7) / 8);
    s_Seen.sender = p->sender;
    s_Seen.stamp = p->remoteTimestamp;
}

TEST(KitPeerThread, PingsTimeStampsAndRemoteProcedureCalls)
{
    TestPeer server, client;
    ASSERT_TRUE(server.Start(2, 1));
    ASSERT_TRUE(client.Start(2, 0));
    // The client's clock runs 100 s ahead of the server's.
    const int64_t skew = 100000;
    // Set before connecting, so that the first ping already measures the shifted clock.
    client.kit()->SetClockSkew(skew);
    server.peer->SetOccasionalPing(true);
    // Only the server pings repeatedly, so the two sides' pong counts can be told apart below.
    server.kit()->SetOccasionalPingInterval(20);
    ASSERT_TRUE(client.Connect(server));
    ASSERT_TRUE(WaitFor({&server, &client},
                        [&] {
                            // A negative average means no measurement yet. Both sides need one
                            // before the clock offset can be checked.
                            return server.peer->GetAveragePing(client.Address()) >= 0 &&
                                   client.peer->GetAveragePing(server.Address()) >= 0;
                        }));
    // The offset is what the server adds to the client's time to reach its own, hence the minus
    // sign.
    EXPECT_NEAR(double(server.kit()->GetClockOffset(client.Address())), double(-skew), 50);
    EXPECT_EQ(server.peer->GetAveragePing(UNASSIGNED_SYSTEM_ADDRESS), -1);
    // The occasional ping goes out at its interval; the other side, without
    // it, pinged once at the connection.
    ASSERT_TRUE(WaitFor({&server, &client}, [&] { return server.kit()->PongsReceived(client.Address()) >= 3; }));
    EXPECT_EQ(client.kit()->PongsReceived(server.Address()), 1);

    // A time-stamped message arrives in the server's clock.
    const RakNetTime before = GetTime();
    BitStream stamped;
    stamped.Write(uint8_t(ID_TIMESTAMP));
    // GetTime() here is the unshifted clock. Adding the skew makes the stamp what the client's
    // clock would show.
    stamped.Write(uint64_t(GetTime() + uint64_t(skew)));
    stamped.Write(uint8_t(127));
    ASSERT_TRUE(client.peer->Send(&stamped, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server.Address(), false));
    ASSERT_TRUE(WaitFor({&server}, [&] { return server.Count(ID_TIMESTAMP) == 1; }));
    const RakNetTime after = GetTime();
    // Reads the stored bytes in place, so server.got must not change while this stream is in use.
    BitStream arrived(server.got.back().data.data(), unsigned(server.got.back().data.size()), false);
    // Skips the identifier byte, after which the 64-bit time starts.
    arrived.IgnoreBits(8);
    uint64_t local = 0;
    ASSERT_TRUE(arrived.Read(local));
    const int rtt = server.peer->GetAveragePing(client.Address());
    // The offset is estimated from pings and can be off by part of a round trip, so both bounds
    // are widened by rtt and 2 ms.
    EXPECT_GE(int64_t(local), int64_t(before) - rtt - 2);
    EXPECT_LE(int64_t(local), int64_t(after) + rtt + 2);

    // A registered name's handler gets the bits, the sender and the stamp.
    server.peer->RegisterAsRemoteProcedureCall("__RPCNetworkInstantiate", &Handler);
    BitStream args;
    // The lone bit shifts the number: 1 followed by 1011 1110 1110 1111 is 17 bits, packed as 0xDF
    // 0x77 0x80.
    args.Write(true);
    args.Write(uint16_t(0xBEEF));
    RakNetTime when = GetTime() + RakNetTime(skew);
    ASSERT_TRUE(client.peer->RPC("__RPCNetworkInstantiate", &args, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server.Address(),
                                 false, &when));
    ASSERT_TRUE(
        client.peer->RPC("NoSuchCall", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server.Address(), false, nullptr));
    // Both calls arrive, the unknown name included. The name is looked up only when the packet
    // goes to HandleRPCPacket.
    ASSERT_TRUE(WaitFor({&server}, [&] { return server.Count(ID_RPC) == 2; }));
    // These point into server.got. Draining the server again could move its elements, so that must
    // wait until the pointers are done with.
    std::vector<const Received*> calls;
    for (const Received& r : server.got)
        if (r.data[0] == ID_RPC)
            calls.push_back(&r);
    // The name travels coded, not as text.
    const std::string wire(calls[0]->data.begin(), calls[0]->data.end());
    EXPECT_EQ(wire.find("Instantiate"), std::string::npos);
    // Starts from zero, so the count below belongs to this one packet.
    s_Seen = RpcSeen();
    // Null means that the handler ran. A refusal returns its error text.
    EXPECT_EQ(server.peer->HandleRPCPacket(reinterpret_cast<const char*>(calls[0]->data.data()),
                                           int(calls[0]->data.size()), calls[0]->from),
              nullptr);
    EXPECT_EQ(s_Seen.calls, 1);
    EXPECT_EQ(s_Seen.count, 17u);
    EXPECT_EQ(s_Seen.bits, (std::vector<uint8_t>{0xDF, 0x77, 0x80}));
    EXPECT_EQ(s_Seen.sender, client.Address());
    EXPECT_NEAR(double(s_Seen.stamp), double(GetTime()), 200);
    const char* error = server.peer->HandleRPCPacket(reinterpret_cast<const char*>(calls[1]->data.data()),
                                                     int(calls[1]->data.size()), calls[1]->from);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "Internal RPC error. Invalid RPC index, function not registered.");
    server.peer->UnregisterAsRemoteProcedureCall("__RPCNetworkInstantiate");
    // The same bytes that worked before are now refused, and the handler's count stays at 1.
    EXPECT_NE(server.peer->HandleRPCPacket(reinterpret_cast<const char*>(calls[0]->data.data()),
                                           int(calls[0]->data.size()), calls[0]->from),
              nullptr);
    EXPECT_EQ(s_Seen.calls, 1);
    // A cut packet is refused, not read past.
    EXPECT_NE(server.peer->HandleRPCPacket(reinterpret_cast<const char*>(calls[0]->data.data()), 3, calls[0]->from),
              nullptr);

    // Security is a flag only.
    EXPECT_FALSE(server.peer->IsSecurityInitialized());
    server.peer->InitializeSecurity(nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(server.peer->IsSecurityInitialized());
    server.peer->DisableSecurity();
    EXPECT_FALSE(server.peer->IsSecurityInitialized());
}

// ---- the datagram reader, driven directly ----

std::vector<std::vector<uint8_t>> s_Out;
// Stands in for the socket: keeps a copy of each datagram the peer sends, in order, for the test
// to examine.
void Sink(void*, const uint8_t* data, size_t length, SystemAddress)
{
    s_Out.emplace_back(data, data + length);
}

// Builds a connection request by hand: the kind, request code 1, the GUID with its high byte
// first, the address and port it is meant for, and the password behind a one-byte length, which
// limits it to 255 bytes. The address bytes are not inverted here, unlike in a BitStream.
std::vector<uint8_t> Request(uint64_t guid, const std::string& password)
{
    std::vector<uint8_t> d = {kDatagramUnconnected, 1};
    for (int s = 56; s >= 0; s -= 8)
        d.push_back(uint8_t(guid >> s));
    // 0x10 0x00 is port 4096, the one the peer under test is started with.
    d.insert(d.end(), {127, 0, 0, 1, 0x10, 0x00, uint8_t(password.size())});
    d.insert(d.end(), password.begin(), password.end());
    return d;
}

TEST(KitPeerReader, RepeatedRequestsAllocateNothingNew)
{
    RakPeer peer;
    // Without a socket or a thread each datagram is handled inside ReceiveDatagram, so results can
    // be checked straight after it. The last argument of that call is the time, which the test
    // sets itself.
    peer.StartWithoutSocket(4, SystemAddress("127.0.0.1", 4096));
    peer.SetDatagramSink(&Sink, nullptr);
    s_Out.clear();
    const SystemAddress from("127.0.0.1", 5000);
    const auto request = Request(7, "");
    peer.ReceiveDatagram(request.data(), request.size(), from, 10);
    // The same GUID from the same address, as when the first acceptance got lost: it is accepted
    // again but opens no second connection.
    peer.ReceiveDatagram(request.data(), request.size(), from, 11);
    // Another GUID from an address that is already connected gets a different answer, code 5, and
    // leaves the existing connection alone.
    const auto other = Request(8, "");
    peer.ReceiveDatagram(other.data(), other.size(), from, 12);
    EXPECT_EQ(peer.NumberOfConnections(), 1);
    int accepted = 0, already = 0;
    for (const auto& d : s_Out)
        if (d[0] == kDatagramUnconnected)
        {
            // Adds 1 when the comparison holds. Code 2 is the acceptance.
            accepted += d[1] == 2;
            already += d[1] == 5;
        }
    EXPECT_EQ(accepted, 2);
    EXPECT_EQ(already, 1);
    int events = 0;
    while (Packet* p = peer.Receive())
    {
        events += p->data[0] == ID_NEW_INCOMING_CONNECTION;
        peer.DeallocatePacket(p);
    }
    // The repeated request was answered again but not announced again.
    EXPECT_EQ(events, 1);
}

// Puts the kind byte in front, so the cases below spell out only what follows it.
std::vector<uint8_t> Datagram(std::initializer_list<uint8_t> body)
{
    std::vector<uint8_t> d = {kDatagramConnected};
    d.insert(d.end(), body);
    return d;
}

TEST(KitPeerReader, BadDatagramsAreDroppedWhole)
{
    // Header: cumulative 0, ranges; then messages.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> datagram;
    };
    // The good datagram further down shows the layout: four bytes of cumulative number, one byte
    // of range count, two bytes of message count, then for a message its reliability, its channel,
    // four bytes of length in bits and the data. A range adds two four-byte numbers, first and
    // last. In the case past the end, the length is 64 bits, or 8 bytes, and one byte follows.
    const Case cases[] = {
        {"empty connected", Datagram({})},
        {"cut header", Datagram({0, 0, 0})},
        {"too many ranges", Datagram({0, 0, 0, 0, 33})},
        {"range below cumulative", Datagram({0, 0, 0, 5, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0})},
        {"range backwards", Datagram({0, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 2, 0, 0})},
        {"range too wide", Datagram({0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0})},
        {"message past the end", Datagram({0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0xAB})},
        {"length of zero bits", Datagram({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xAB})},
        {"bad reliability", Datagram({0, 0, 0, 0, 0, 0, 1, 7, 0, 0, 0, 0, 8, 0xAB})},
        {"bad channel", Datagram({0, 0, 0, 0, 0, 0, 1, 0, 40, 0, 0, 0, 8, 0xAB})},
        {"trailing bytes", Datagram({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 8, 0xAB, 0})},
        {"piece index beyond count", Datagram({0, 0, 0, 0, 0, 0, 1, 16 | 2, 0,    0,    0, 0, 0, 0, 0,
                                               0, 1, 0, 3, 0, 2, 0, 0,      0x22, 0x60, 0, 0, 0, 8, 0xAB})},
        {"piece count too large", Datagram({0, 0, 0, 0, 0,    0,    1, 16 | 2, 0,    0,    0, 0, 0, 0, 0,
                                            0, 1, 0, 0, 0xFF, 0xFF, 0, 0,      0x22, 0x60, 0, 0, 0, 8, 0xAB})},
        {"piece of the wrong length", Datagram({0, 0, 0, 0, 0, 0, 1, 16 | 2, 0,    0, 0, 0, 0, 0,   0,
                                                0, 0, 0, 0, 2, 0, 0, 0x22,   0x68, 0, 0, 0, 8, 0xAB})},
        {"unknown kind", {0x00, 1, 2}},
        {"cut request", {kDatagramUnconnected, 1, 0, 0}},
        {"request password past the end",
         {kDatagramUnconnected, 1, 0, 0, 0, 0, 0, 0, 0, 7, 127, 0, 0, 1, 0x10, 0, 9, 'a'}},
        {"unknown unconnected kind", {kDatagramUnconnected, 99}},
    };
    RakPeer peer;
    peer.StartWithoutSocket(4, SystemAddress("127.0.0.1", 4096));
    const SystemAddress connected("127.0.0.1", 6000);
    // The connection is entered directly, without a handshake. All cases come from this sender, so
    // it is their content that gets them dropped.
    peer.AddConnection(connected, RakNetGUID(3), 0);
    for (const Case& c : cases)
    {
        const uint64_t before = peer.DroppedDatagrams();
        peer.ReceiveDatagram(c.datagram.data(), c.datagram.size(), connected, 1);
        // Exactly one more, whatever is wrong inside, so a datagram with bad content counts once.
        EXPECT_EQ(peer.DroppedDatagrams(), before + 1) << c.name;
        // In the case with trailing bytes the message itself is complete, yet nothing may come
        // out. The whole datagram has to be checked before any of it is delivered.
        EXPECT_EQ(peer.Receive(), nullptr) << c.name;
    }
    // A good one is taken, and one from an unconnected sender is not.
    const auto good = Datagram({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 8, 0xAB});
    // Tried first, so that a message wrongly taken from this sender would be seen before the good
    // one is sent.
    peer.ReceiveDatagram(good.data(), good.size(), SystemAddress("127.0.0.1", 6001), 1);
    EXPECT_EQ(peer.Receive(), nullptr);
    peer.ReceiveDatagram(good.data(), good.size(), connected, 1);
    Packet* p = peer.Receive();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->length, 1u);
    EXPECT_EQ(p->data[0], 0xAB);
    peer.DeallocatePacket(p);
}
} // namespace

namespace
{
// Builds a datagram with no ranges and a single reliable ordered message on channel 0. It carries
// its reliable number, its place in the order and a length of 8 bits, followed by the one data
// byte.
std::vector<uint8_t> Ordered(uint32_t reliableNumber, uint32_t orderIndex)
{
    std::vector<uint8_t> d = {kDatagramConnected, 0, 0, 0, 0, 0, 0, 1, RELIABLE_ORDERED, 0};
    // Writes each number with its high byte first, so the length 8 becomes 0, 0, 0, 8.
    for (uint32_t v : {reliableNumber, orderIndex, 8u})
        for (int s = 24; s >= 0; s -= 8)
            d.push_back(uint8_t(v >> s));
    d.push_back(130);
    return d;
}

TEST(KitPeerReader, OrderedMessagesHeldBackAreBounded)
{
    RakPeer peer;
    peer.StartWithoutSocket(4, SystemAddress("127.0.0.1", 4096));
    const SystemAddress from("127.0.0.1", 6000);
    peer.AddConnection(from, RakNetGUID(3), 0);
    // 5,000 messages (reliable numbers in a row) after a first one that is
    // missing: at most 4,096 wait.
    for (uint32_t i = 0; i < 5000; ++i)
    {
        // The order indices run from 1 to 5000 while index 0 is left out, so no message can be
        // delivered yet.
        const auto d = Ordered(i, i + 1);
        peer.ReceiveDatagram(d.data(), d.size(), from, 1);
    }
    EXPECT_EQ(peer.Receive(), nullptr);
    // Takes the next free reliable number, as 0 to 4999 are used, and fills the gap at order index
    // 0, which releases the messages that waited.
    const auto first = Ordered(5000, 0);
    peer.ReceiveDatagram(first.data(), first.size(), from, 1);
    int delivered = 0;
    while (Packet* p = peer.Receive())
    {
        ++delivered;
        peer.DeallocatePacket(p);
    }
    // The missing one and the 4096 that were held. The other 904 went beyond the bound and are not
    // delivered.
    EXPECT_EQ(delivered, 1 + 4096);
}
} // namespace
