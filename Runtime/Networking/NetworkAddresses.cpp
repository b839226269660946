/*
 * Answers questions about the host's IPv4 addresses through the system's interface list, resolver
 * and sockets. The functions that read the interface list fetch it, pass it to a Collect function
 * that filters it into the caller's array, and free it afterwards. Numeric addresses are compared
 * and combined in host byte order, so each is converted with ntohl first. Each function releases
 * the lists and sockets it obtained before returning.
 */
#include "Runtime/Networking/NetworkAddresses.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Runtime/Networking/NetworkLog.h"

int CollectLocalAddresses(const ifaddrs* interfaces, LocalAddressText* list)
{
    int count = 0;
    for (const ifaddrs* entry = interfaces; entry != nullptr && count < kMaxLocalAddresses; entry = entry->ifa_next)
    {
        // An interface without an address has a null ifa_addr, so that test has to come before the
        // family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN];
        const in_addr& address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if (inet_ntop(AF_INET, &address, text, sizeof(text)) == nullptr || std::strcmp(text, "127.0.0.1") == 0)
            continue;
        // The longest dotted text has 15 characters, which with its terminator exactly fills a
        // 16-byte entry.
        std::memcpy(list[count], text, std::strlen(text) + 1);
        ++count;
    }
    return count;
}

int GetLocalAddressList(LocalAddressText* list)
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
    {
        // Saved before logging, because the calls made there may change errno before the second
        // message needs it.
        int error = errno;
        NetworkLog(kLogModeError, "GetIpAddrTable failed with error %d\n", error);
        NetworkLog(kLogModeError, "Error: %s", std::strerror(error));
        return 0;
    }
    int count = CollectLocalAddresses(interfaces, list);
    // The entries are already copied as text, so the list is no longer needed.
    freeifaddrs(interfaces);
    return count;
}

namespace
{
// Takes the address in host byte order, where the first octet is the most significant and a range
// is a plain numeric comparison. The bounds of every range are themselves excluded or trimmed, so
// a network's own all-zero and all-one host addresses do not count as private.
bool IsPrivate(uint32_t a)
{
    auto ip = [](uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) { return b0 << 24 | b1 << 16 | b2 << 8 | b3; };
    return (a >= ip(10, 0, 0, 1) && a <= ip(10, 255, 255, 254)) ||
           (a > ip(169, 254, 0, 0) && a < ip(169, 254, 255, 255)) ||
           (a > ip(172, 16, 0, 0) && a < ip(172, 31, 255, 255)) ||
           (a > ip(192, 168, 0, 0) && a < ip(192, 168, 255, 255)) || a == ip(127, 0, 0, 1);
}
} // namespace

bool HasPublicAddress(const LocalAddressText* list, int count)
{
    // Also keeps count - 1 from indexing before the list.
    if (count <= 0)
        return false;
    in_addr address;
    if (inet_pton(AF_INET, list[count - 1], &address) != 1)
        return false;
    return !IsPrivate(ntohl(address.s_addr));
}

bool HasPublicAddress()
{
    LocalAddressText list[kMaxLocalAddresses];
    int count = GetLocalAddressList(list);
    return HasPublicAddress(list, count);
}

int CollectBroadcastAddresses(const ifaddrs* interfaces, uint32_t* addresses, int capacity)
{
    int count = 0;
    for (const ifaddrs* entry = interfaces; entry != nullptr && count < capacity; entry = entry->ifa_next)
    {
        // The netmask may be missing as well, and the broadcast address cannot be formed without
        // it.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || entry->ifa_netmask == nullptr)
            continue;
        unsigned flags = entry->ifa_flags;
        if ((flags & IFF_UP) == 0 || (flags & IFF_LOOPBACK) != 0 || (flags & IFF_BROADCAST) == 0)
            continue;
        uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        // Sets all host bits: with a 24-bit mask, an address ending in 20 gives one ending in 255.
        uint32_t broadcast = address | ~mask;
        // Two interfaces on the same subnet give the same broadcast address, which is stored once.
        // The search covers only the filled part of the array.
        if (std::find(addresses, addresses + count, broadcast) == addresses + count)
            addresses[count++] = broadcast;
    }
    // Sorting comes after the capacity cut, so when there are more addresses than room, interface
    // order decides which are kept.
    std::sort(addresses, addresses + count);
    return count;
}

int GetBroadcastAddresses(uint32_t* addresses, int capacity)
{
    ifaddrs* interfaces = nullptr;
    // A failure gives -1, which a caller can tell from 0, a readable list with no match.
    if (getifaddrs(&interfaces) != 0)
        return -1;
    int count = CollectBroadcastAddresses(interfaces, addresses, capacity);
    freeifaddrs(interfaces);
    return count;
}

namespace
{
int LookUpIPv4(const char* name, addrinfo** results)
{
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from repeating each address for every type.
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_CANONNAME;
    return getaddrinfo(name, nullptr, &hints, results);
}
} // namespace

CoreString DNSLookup(const char* hostName)
{
    addrinfo* results = nullptr;
    int status = LookUpIPv4(hostName, &results);
    // The results are only valid when the status is 0, so it is tested first.
    if (status == 0 && results->ai_canonname != nullptr && std::strcmp(results->ai_canonname, hostName) != 0)
    {
        // The name is an alias: the address is its target's.
        addrinfo* target = nullptr;
        // The canonical name belongs to the first result list, so that list is freed only after
        // the second look-up. If that look-up fails, the first list stays and its address is used.
        if (LookUpIPv4(results->ai_canonname, &target) == 0)
        {
            freeaddrinfo(results);
            results = target;
        }
    }
    if (status != 0)
    {
        NetworkLog(kLogModeError, "DNSLookup: Error looking up %s (%d)\n", hostName, status);
        return CoreString();
    }
    char text[INET_ADDRSTRLEN] = "";
    // Only the first entry of the result list is used.
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(results->ai_addr)->sin_addr, text, sizeof(text));
    freeaddrinfo(results);
    return CoreString(text);
}

CoreString GetLocalIP(const char* probeAddress, uint16_t probePort)
{
    int handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (handle < 0)
    {
        NetworkLog(kLogModeError, "GetLocalIP: Error setting socket, %d", errno);
        return CoreString("0.0.0.0");
    }
    sockaddr_in target;
    std::memset(&target, 0, sizeof(target));
    target.sin_family = AF_INET;
    target.sin_port = htons(probePort);
    // Connecting a datagram socket makes the kernel choose a route and with it the local address,
    // which getsockname then reads.
    if (inet_pton(AF_INET, probeAddress, &target.sin_addr) != 1 ||
        connect(handle, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0)
    {
        NetworkLog(kLogModeError, "GetLocalIP: Error during connect, %d\n", errno);
        close(handle);
        return CoreString("0.0.0.0");
    }
    sockaddr_in local;
    socklen_t length = sizeof(local);
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length) != 0)
    {
        NetworkLog(kLogModeError, "GetLocalIP: Error using getsockname, %d\n", errno);
        close(handle);
        return CoreString("0.0.0.0");
    }
    close(handle);
    char text[INET_ADDRSTRLEN] = "0.0.0.0";
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text));
    return CoreString(text);
}
