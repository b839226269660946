/*
 * Exercises the address helpers, the UDP socket wrapper and the ping service, mostly over
 * loopback. The tests of interface scanning build their own linked ifaddrs lists, so they give the
 * same result whatever network cards the machine has. The socket test binds a port chosen by the
 * system, sends one datagram to it and polls until it arrives. The ping tests start requests on a
 * service and pump it until it is idle, then read the results after the service has been
 * destroyed. They skip themselves when the process may not open an ICMP socket.
 */
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Networking/NetworkAddresses.h"
#include "Runtime/Networking/Ping.h"
#include "Runtime/Networking/UdpSocket.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "tests/Runtime/Networking/IcmpSupport.h"
#include "tests/Runtime/Networking/NetworkLogCapture.h"

namespace
{
// An interface list of the given entries, linked in order.
struct InterfaceList
{
    struct Entry
    {
        const char* address;
        const char* mask;
        unsigned flags;
    };
    // All three vectors get their final size before the first pointer is taken, so the pointers
    // stored in the nodes stay valid. Their elements start zeroed, which leaves the ifaddrs fields
    // not set here null.
    explicit InterfaceList(const std::vector<Entry>& entries)
        : nodes(entries.size()), addresses(entries.size()), masks(entries.size())
    {
        for (size_t i = 0; i < entries.size(); ++i)
        {
            addresses[i].sin_family = AF_INET;
            inet_pton(AF_INET, entries[i].address, &addresses[i].sin_addr);
            masks[i].sin_family = AF_INET;
            inet_pton(AF_INET, entries[i].mask, &masks[i].sin_addr);
            nodes[i].ifa_addr = reinterpret_cast<sockaddr*>(&addresses[i]);
            nodes[i].ifa_netmask = reinterpret_cast<sockaddr*>(&masks[i]);
            nodes[i].ifa_flags = entries[i].flags;
            // The last node ends the list with null; with two entries, node 0 points to node 1 and
            // node 1 to nothing.
            nodes[i].ifa_next = i + 1 < entries.size() ? &nodes[i + 1] : nullptr;
        }
    }
    // An empty list is a null head, because nodes[0] does not exist then.
    const ifaddrs* Head() const { return nodes.empty() ? nullptr : &nodes[0]; }
    // The nodes point into the two vectors below. A copy of this struct would still point into the
    // original's, so it must be used where it was built and outlive the calls that read it.
    std::vector<ifaddrs> nodes;
    std::vector<sockaddr_in> addresses;
    std::vector<sockaddr_in> masks;
};

const unsigned kUp = IFF_UP | IFF_BROADCAST;
const unsigned kLoopback = IFF_UP | IFF_LOOPBACK;

uint32_t IPv4(const char* text)
{
    in_addr address;
    inet_pton(AF_INET, text, &address);
    return ntohl(address.s_addr);
}
} // namespace

TEST(NetworkAddresses, LocalListSkipsLoopbackAndTheLastEntryDecidesPublic)
{
    InterfaceList interfaces({{"127.0.0.1", "255.0.0.0", kLoopback}, {"192.168.1.10", "255.255.255.0", kUp}});
    LocalAddressText list[kMaxLocalAddresses];
    ASSERT_EQ(CollectLocalAddresses(interfaces.Head(), list), 1);
    EXPECT_STREQ(list[0], "192.168.1.10");
    EXPECT_FALSE(HasPublicAddress(list, 1));
    // The count decides, not the array: with 0 entries there is no last address, and the answer is
    // not public.
    EXPECT_FALSE(HasPublicAddress(list, 0));

    // Eleven entries that are up and not loopback; the count returned must still be
    // kMaxLocalAddresses, the length of the array passed in.
    InterfaceList twelve({{"10.0.0.1", "255.0.0.0", kUp}, {"10.0.0.2", "255.0.0.0", kUp}, {"10.0.0.3", "255.0.0.0", kUp},
                          {"10.0.0.4", "255.0.0.0", kUp}, {"10.0.0.5", "255.0.0.0", kUp}, {"10.0.0.6", "255.0.0.0", kUp},
                          {"10.0.0.7", "255.0.0.0", kUp}, {"10.0.0.8", "255.0.0.0", kUp}, {"10.0.0.9", "255.0.0.0", kUp},
                          {"10.0.0.10", "255.0.0.0", kUp}, {"10.0.0.11", "255.0.0.0", kUp}});
    EXPECT_EQ(CollectLocalAddresses(twelve.Head(), list), kMaxLocalAddresses);
}

TEST(NetworkAddresses, PrivateRangesAndTheirBounds)
{
    struct Case
    {
        const char* last;
        bool isPublic;
    };
    const Case cases[] = {
        {"10.0.0.0", true},        {"10.0.0.1", false},       {"10.255.255.254", false}, {"10.255.255.255", true},
        {"169.254.0.0", true},     {"169.254.0.1", false},    {"169.254.255.254", false}, {"169.254.255.255", true},
        {"172.16.0.0", true},      {"172.16.0.1", false},     {"172.31.255.254", false}, {"172.31.255.255", true},
        {"192.168.0.0", true},     {"192.168.0.1", false},    {"192.168.255.254", false}, {"192.168.255.255", true},
        {"127.0.0.1", false},      {"8.8.4.4", true},
    };
    for (const Case& c : cases)
    {
        // An earlier private entry never decides.
        LocalAddressText list[2] = {"192.168.1.10", ""};
        // The initialiser zeroed the whole entry, so copying at most size - 1 characters leaves a
        // terminator.
        std::strncpy(list[1], c.last, sizeof(list[1]) - 1);
        EXPECT_EQ(HasPublicAddress(list, 2), c.isPublic) << c.last;
    }
}

TEST(NetworkAddresses, BroadcastAddressesAreUniqueSortedAndFromUpBroadcastInterfaces)
{
    InterfaceList interfaces({{"192.168.1.10", "255.255.255.0", kUp},
                              {"10.1.2.3", "255.255.0.0", kUp},
                              {"127.0.0.1", "255.0.0.0", kLoopback | IFF_BROADCAST},
                              {"172.20.0.5", "255.255.0.0", IFF_BROADCAST},
                              {"172.21.0.5", "255.255.0.0", IFF_UP},
                              {"192.168.1.77", "255.255.255.0", kUp}});
    uint32_t addresses[8];
    ASSERT_EQ(CollectBroadcastAddresses(interfaces.Head(), addresses, 8), 2);
    EXPECT_EQ(addresses[0], IPv4("10.1.255.255"));
    EXPECT_EQ(addresses[1], IPv4("192.168.1.255"));
}

TEST(NetworkAddresses, TextFormsAndResolution)
{
    NetworkLogCapture log;
    sockaddr_storage address;
    std::memset(&address, 0, sizeof(address));
    // A family that is neither IPv4 nor IPv6 gives a fixed placeholder text instead of a failure.
    address.ss_family = 77;
    EXPECT_STREQ(AddressToText(reinterpret_cast<sockaddr*>(&address), sizeof(address)).c_str(), "xxxx:xx");

    sockaddr_in6 mapped;
    // IPv4 text asked for as AF_INET6 comes back in the mapped form ::ffff:a.b.c.d. The return
    // value is the length of the address written, or -1 on failure.
    ASSERT_EQ(ResolveAddress("127.0.0.1", 4000, AF_INET6, reinterpret_cast<sockaddr*>(&mapped), sizeof(mapped)),
              static_cast<int>(sizeof(sockaddr_in6)));
    EXPECT_STREQ(AddressToText(reinterpret_cast<sockaddr*>(&mapped), sizeof(mapped)).c_str(), "::ffff:127.0.0.1:4000");
    char host[64];
    EXPECT_EQ(AddressToHostAndPort(reinterpret_cast<sockaddr*>(&mapped), sizeof(mapped), host, sizeof(host)), 4000);
    EXPECT_STREQ(host, "::ffff:127.0.0.1");

    sockaddr_in plain;
    // An IPv6 literal does not fit an IPv4 result. The next call fails for its family instead, and
    // the port 2 in the log line tells the two failures apart.
    EXPECT_EQ(ResolveAddress("::1", 1, AF_INET, reinterpret_cast<sockaddr*>(&plain), sizeof(plain)), -1);
    EXPECT_EQ(ResolveAddress("127.0.0.1", 2, AF_UNIX, reinterpret_cast<sockaddr*>(&plain), sizeof(plain)), -1);
    EXPECT_EQ(log.Count("invalid address {127.0.0.1} or port {2}\n"), 1);

    EXPECT_STREQ(DNSLookup("localhost").c_str(), "127.0.0.1");
    EXPECT_STREQ(GetLocalIP("127.0.0.1", 9).c_str(), "127.0.0.1");
}

TEST(UdpSocket, BindSendReceiveAndTheSecondBindOfAPort)
{
    NetworkLogCapture log;
    int family = 0;
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the port is read
    // back below.
    int handle = BindUdpSocket("127.0.0.1", 0, &family);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(family, AF_INET);
    UdpSocket receiver(handle);
    int port = receiver.GetLocalPort();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(receiver.SetReceiveBufferSize(1 << 16));
    EXPECT_TRUE(receiver.EnableBroadcast(true));

    // The receiver still holds the port, so this bind has to fail. The logged wording is fixed
    // text, not what strerror would give.
    EXPECT_EQ(BindUdpSocket("127.0.0.1", static_cast<uint16_t>(port)), -1);
    EXPECT_EQ(log.Count("Socket: bind failed, error: Only one usage of each socket address (protocol/network "
                        "address/port) is normally permitted.\n"),
              1);

    char buffer[16];
    // Nothing has been sent yet, and the socket does not block, so the call returns -1 at once.
    // WouldBlock takes no argument and judges the last failure, so no other call may come between
    // the two.
    EXPECT_EQ(receiver.Receive(buffer, sizeof(buffer)), -1);
    EXPECT_TRUE(UdpSocket::WouldBlock());

    UdpSocket sender;
    ASSERT_TRUE(sender.IsValid());
    EXPECT_EQ(sender.GetFamily(), AF_INET);
    sockaddr_in target;
    ASSERT_GT(ResolveAddress("127.0.0.1", static_cast<uint16_t>(port), AF_INET, reinterpret_cast<sockaddr*>(&target),
                             sizeof(target)),
              0);
    sender.SetDestination(reinterpret_cast<sockaddr*>(&target), sizeof(target));
    // A stale error is planted to show that a successful Send sets errno back to 0.
    errno = EINVAL;
    EXPECT_EQ(sender.Send("ping", 4), 4);
    EXPECT_EQ(errno, 0);
    sockaddr_storage from;
    socklen_t fromLength = sizeof(from);
    long received = -1;
    // Even on loopback the datagram may take a moment, so this polls for up to 1000 rounds of
    // about a millisecond each.
    for (int i = 0; i < 1000 && received < 0; ++i, ThreadSleep(0.001))
        received = receiver.Receive(buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&from), &fromLength);
    ASSERT_EQ(received, 4);
    EXPECT_EQ(std::memcmp(buffer, "ping", 4), 0);
    // The sender was never bound by hand; sending gave it a port, which must be the one the
    // receiver sees.
    EXPECT_EQ(AddressToText(reinterpret_cast<sockaddr*>(&from), fromLength).c_str(),
              "127.0.0.1:" + std::to_string(sender.GetLocalPort()));
}

TEST(UdpSocket, CheckSocketErrorIgnoresOneErrorAndNamesTheOthers)
{
    NetworkLogCapture log;
    errno = EBADF;
    // A result that is not negative means success: the answer is false, and the old EBADF is
    // cleared.
    EXPECT_FALSE(CheckSocketError(3, 0, "valid"));
    EXPECT_EQ(errno, 0);
    errno = EAGAIN;
    // A failure whose errno equals the second argument is not reported as an error. Below, EACCES
    // differs from EAGAIN, so it is reported and logged.
    EXPECT_FALSE(CheckSocketError(-1, EAGAIN, "ignored"));
    errno = EACCES;
    EXPECT_TRUE(CheckSocketError(-1, EAGAIN, "unable to create socket"));
    EXPECT_EQ(log.Count("Socket: unable to create socket, error: " + std::string(std::strerror(EACCES)) + "(" +
                        std::to_string(EACCES) + ")"),
              1);
    // Just one entry in all, so neither the success nor the ignored error wrote to the log.
    EXPECT_EQ(log.Get().size(), 1u);
}

namespace
{
using icmptest::DropEcho;
using icmptest::HaveIcmpSocket;

// Waits for the service's thread to finish the requests it holds.
void WaitForPings(PingService& service)
{
    // Both conditions are needed: between two requests the service may not be pinging while one is
    // still queued. After 5000 rounds the wait gives up silently, and the caller's expectations
    // show the failure.
    for (int i = 0; i < 5000 && (service.IsPinging() || service.GetQueuedCount() != 0); ++i)
    {
        service.Update();
        ThreadSleep(0.001);
    }
}
} // namespace

TEST(PingThread, LoopbackAnswersOrTheTestNamesTheMissingPermission)
{
    if (!HaveIcmpSocket())
        GTEST_SKIP() << "no ICMP socket: net.ipv4.ping_group_range excludes this group and there is no CAP_NET_RAW";
    PingRequest* request = PingRequest::Create("127.0.0.1");
    {
        // The service is destroyed at the end of this block, so the results and the reference
        // count are read when it can no longer touch the request.
        PingService service;
        service.Start(request);
        WaitForPings(service);
    }
    EXPECT_TRUE(request->IsDone());
    EXPECT_GE(request->GetTime(), 0);
    EXPECT_LE(request->GetTime(), 1000);
    // Only the reference from Create is left, and the Release below gives it back.
    EXPECT_EQ(request->GetReferenceCount(), 1);
    request->Release();
}

TEST(PingThread, AnUnansweredEchoLeavesTheRequestNotDoneAndQueuedRequestsRunInOrder)
{
    if (!HaveIcmpSocket())
        GTEST_SKIP() << "no ICMP socket: net.ipv4.ping_group_range excludes this group and there is no CAP_NET_RAW";
    NetworkLogCapture log;
    // The hook stays in place until the service is gone; putting the previous one back earlier
    // could let the echo go out.
    PingSendHook previous = SetPingSendHook(&DropEcho);
    PingRequest* dropped = PingRequest::Create("127.0.0.1");
    PingRequest* invalid = PingRequest::Create("not an address");
    {
        PingService service;
        service.Start(dropped);
        service.Start(invalid);
        // The first request is taken at once, so only the second one waits in the queue.
        EXPECT_EQ(service.GetQueuedCount(), 1u);
        WaitForPings(service);
    }
    SetPingSendHook(previous);
    EXPECT_FALSE(dropped->IsDone());
    EXPECT_EQ(dropped->GetTime(), -1);
    EXPECT_FALSE(invalid->IsDone());
    // The order of the two lines shows that the invalid address was tried only after the dropped
    // echo had run into its timeout.
    EXPECT_EQ(log.Get(), (std::vector<std::string>{
                             "Ping: Error performing ICMP transmission. Possibly because of a timeout\n",
                             "Ping: Error creating icmp handle\n"}));
    dropped->Release();
    invalid->Release();
}
