#pragma once

// The ICMP rule of the ping tests: a ping can run when this process may open
// an ICMP datagram socket (its group within net.ipv4.ping_group_range) or a
// raw one; DropEcho stands in for the echo's send and sends nothing.

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace icmptest
{
inline bool HaveIcmpSocket()
{
    int probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (probe < 0)
        probe = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (probe >= 0)
        close(probe);
    return probe >= 0;
}

inline ssize_t DropEcho(int, const void*, size_t size, const sockaddr*, socklen_t)
{
    return static_cast<ssize_t>(size);
}
} // namespace icmptest
