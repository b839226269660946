/*
 * Wraps POSIX datagram sockets in an owning object and adds free routines that bind, resolve and
 * send on raw handles. BindUdpSocket hands back a plain handle that the caller must close or give
 * to a UdpSocket, which then switches it to non-blocking mode. Results travel as return values
 * plus the thread's errno, so a caller has to look at errno before its next system call. The send
 * filter is process-wide state behind one lock and applies to SendUdpDatagram only; the object's
 * own Send and SendTo go straight to the socket.
 */
#include "Runtime/Networking/UdpSocket.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Networking/NetworkLog.h"

UdpSocket::UdpSocket()
    : m_Handle(-1), m_Flags(0), m_SendFlags(0), m_SendAddress(nullptr), m_SendAddressLength(0), m_ReceiveFlags(0),
      m_OwnsHandle(false), m_Family(AF_INET)
{
    int handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    // With 0 as the ignored error, a real failure is logged here; returning early leaves the
    // handle at -1 and unowned, so the destructor has nothing to close.
    if (CheckSocketError(handle, 0, "unable to create socket"))
        return;
    m_Handle = handle;
    m_OwnsHandle = true;
}

UdpSocket::UdpSocket(int handle)
    : m_Handle(handle), m_Flags(0), m_SendFlags(0), m_SendAddress(nullptr), m_SendAddressLength(0),
      m_ReceiveFlags(0), m_OwnsHandle(handle >= 0), m_Family(0)
{
    // A negative handle is accepted and simply gives an invalid socket. When the mode switch
    // fails, Close also closes the handle passed in, because ownership was already taken; the
    // caller must not use that handle again.
    if (m_Handle >= 0 && !SetNonBlocking())
    {
        NetworkLog(kLogModeError, "failed to set blocking mode");
        NetworkLog(kLogModeError, "Error: cannot set socket in non block mode\n");
        Close();
    }
}

UdpSocket::~UdpSocket()
{
    Close();
}

// Resetting both members makes a second call harmless, so an explicit Close followed by the
// destructor closes the handle once. This matters because the system may already have given the
// same number to another descriptor.
void UdpSocket::Close()
{
    if (m_Handle >= 0 && m_OwnsHandle)
        close(m_Handle);
    m_Handle = -1;
    m_OwnsHandle = false;
}

// After this the caller owns the handle; the destructor sees -1 and leaves it open.
int UdpSocket::Release()
{
    int handle = m_Handle;
    m_Handle = -1;
    m_OwnsHandle = false;
    return handle;
}

bool UdpSocket::SetNonBlocking()
{
    // The current flags are read first and written back with O_NONBLOCK added, since F_SETFL
    // replaces the whole set of status flags.
    int flags = fcntl(m_Handle, F_GETFL, 0);
    return flags >= 0 && fcntl(m_Handle, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool UdpSocket::EnableBroadcast(bool enable)
{
    int value = enable ? 1 : 0;
    return setsockopt(m_Handle, SOL_SOCKET, SO_BROADCAST, &value, sizeof(value)) == 0;
}

bool UdpSocket::SetReceiveBufferSize(int bytes)
{
    return setsockopt(m_Handle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)) == 0;
}

int UdpSocket::GetLocalPort() const
{
    // The storage type is large enough for either family, and the family the system reports picks
    // the structure to read, so this also works when m_Family is 0.
    sockaddr_storage address;
    socklen_t length = sizeof(address);
    if (getsockname(m_Handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return -1;
}

void UdpSocket::SetDestination(const sockaddr* address, socklen_t length, uint32_t flags)
{
    // Only the pointer is kept, so the address must stay alive and unchanged until the last Send
    // that uses it or until another destination is set.
    m_SendAddress = address;
    m_SendAddressLength = length;
    m_SendFlags = flags;
}

long UdpSocket::Send(const void* data, size_t size)
{
    ssize_t sent = m_SendAddress != nullptr
                       ? sendto(m_Handle, data, size, static_cast<int>(m_Flags | m_SendFlags), m_SendAddress,
                                m_SendAddressLength)
                       : send(m_Handle, data, size, static_cast<int>(m_Flags));
    // Zero counts as success because an empty datagram is valid. Clearing errno keeps WouldBlock
    // from reporting a failure left over from an earlier call.
    if (sent >= 0)
        errno = 0;
    return sent;
}

long UdpSocket::SendTo(const void* data, size_t size, const sockaddr* address, socklen_t length)
{
    ssize_t sent = sendto(m_Handle, data, size, static_cast<int>(m_Flags), address, length);
    if (sent >= 0)
        errno = 0;
    return sent;
}

long UdpSocket::Receive(void* data, size_t size, sockaddr* from, socklen_t* fromLength)
{
    // A result of 0 is an empty datagram, not an end of stream. A datagram longer than the buffer
    // is cut to the given size and the rest is lost.
    ssize_t received =
        recvfrom(m_Handle, data, size, static_cast<int>(m_Flags | m_ReceiveFlags), from, fromLength);
    if (received >= 0)
        errno = 0;
    return received;
}

bool UdpSocket::WouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

bool CheckSocketError(int handle, int ignoredError, const char* text)
{
    if (handle >= 0)
    {
        errno = 0;
        return false;
    }
    // Saved at once, because the logging call may itself change errno.
    int error = errno;
    // The handle is still invalid on this path, so a false result alone does not prove that a
    // socket exists.
    if (error == ignoredError)
        return false;
    if (text != nullptr)
        NetworkLog(kLogModeError, "Socket: %s, error: %s(%d)", text, std::strerror(error), error);
    return true;
}

namespace
{
// Opens the socket but does not bind it; the caller does that. With dualStack the entry must be
// IPv6, and a system that refuses to clear IPV6_V6ONLY makes the call fail so that the caller can
// fall back.
int OpenBoundSocket(const addrinfo* entry, bool dualStack)
{
    int handle = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
    if (handle < 0)
    {
        // Made without the flag, inheritance is switched off afterwards.
        handle = socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
        if (handle < 0)
            return -1;
        fcntl(handle, F_SETFD, FD_CLOEXEC);
    }
    if (dualStack)
    {
        int off = 0;
        if (setsockopt(handle, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) != 0)
        {
            NetworkLog(kLogModeError, "Cannot switch socket in dual mode");
            close(handle);
            return -1;
        }
    }
    return handle;
}
} // namespace

int BindUdpSocket(const char* host, uint16_t port, int* family)
{
    // The longest port text, "65535", takes six bytes with its terminator.
    char service[8];
    std::snprintf(service, sizeof(service), "%hu", port);
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // With a null host this flag yields the wildcard address, so the socket accepts datagrams on
    // all local interfaces; with a host given it has no effect.
    hints.ai_flags = AI_PASSIVE;
    addrinfo* results = nullptr;
    int status = getaddrinfo(host, service, &hints, &results);
    if (status != 0)
    {
        NetworkLog(kLogModeError, "getaddrinfo: %s\n", gai_strerror(status));
        return -1;
    }
    int handle = -1;
    const addrinfo* chosen = nullptr;
    for (const addrinfo* entry = results; entry != nullptr && handle < 0; entry = entry->ai_next)
    {
        if (entry->ai_family != AF_INET6)
            continue;
        handle = OpenBoundSocket(entry, true);
        chosen = entry;
    }
    // Runs only if no dual-stack socket could be opened. IPv6 entries get a second try here, this
    // time with their default V6ONLY setting.
    for (const addrinfo* entry = results; entry != nullptr && handle < 0; entry = entry->ai_next)
    {
        handle = OpenBoundSocket(entry, false);
        chosen = entry;
    }
    if (handle < 0)
    {
        freeaddrinfo(results);
        NetworkLog(kLogModeError, "Error: cannot bind socket\n");
        return -1;
    }
    // The loops stop as soon as a handle opens, so `chosen` is the entry that handle was made from
    // and its address matches the socket's family.
    if (bind(handle, chosen->ai_addr, chosen->ai_addrlen) != 0)
    {
        if (errno == EADDRINUSE)
            NetworkLog(kLogModeError, "Socket: bind failed, error: Only one usage of each socket address "
                                      "(protocol/network address/port) is normally permitted.\n");
        else
            NetworkLog(kLogModeError, "Error: cannot bind socket\n");
        close(handle);
        freeaddrinfo(results);
        return -1;
    }
    if (family != nullptr)
        *family = chosen->ai_family;
    // `chosen` points into this list, so the list is freed only after the family has been read.
    freeaddrinfo(results);
    return handle;
}

namespace
{
int ResolveNumeric(const char* host, const char* service, int family, sockaddr* address, socklen_t size,
                   bool report)
{
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    // Both numeric flags rule out any name lookup: a host name fails at once instead of blocking
    // on DNS.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* results = nullptr;
    int status = getaddrinfo(host, service, &hints, &results);
    if (status != 0)
    {
        if (report)
            NetworkLog(kLogModeError, "getaddrinfo: %s\n", gai_strerror(status));
        return -1;
    }
    int length = -1;
    // A result too large for the caller's room is not copied and gives -1 without a log line.
    if (results->ai_addrlen <= size)
    {
        std::memcpy(address, results->ai_addr, results->ai_addrlen);
        length = static_cast<int>(results->ai_addrlen);
    }
    freeaddrinfo(results);
    return length;
}
} // namespace

int ResolveAddress(const char* host, uint16_t port, int family, sockaddr* address, socklen_t size)
{
    char service[8];
    std::snprintf(service, sizeof(service), "%hu", port);
    if (family == AF_INET)
        return ResolveNumeric(host, service, AF_INET, address, size, true);
    if (family == AF_INET6)
    {
        // Tried silently, because failing is normal for IPv4 text; only the mapped attempt below
        // reports an error.
        int length = ResolveNumeric(host, service, AF_INET6, address, size, false);
        if (length >= 0)
            return length;
        char mapped[96];
        std::snprintf(mapped, sizeof(mapped), "::FFFF:%s", host);
        return ResolveNumeric(mapped, service, AF_INET6, address, size, true);
    }
    NetworkLog(kLogModeError, "invalid address {%s} or port {%d}\n", host, port);
    return -1;
}

CoreString AddressToText(const sockaddr* address, socklen_t length)
{
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    int status = getnameinfo(address, length, host, sizeof(host), service, sizeof(service),
                             NI_NUMERICHOST | NI_NUMERICSERV);
    if (status != 0)
    {
        NetworkLog(kLogModeError, "getnameinfo: %s\n", gai_strerror(status));
        return CoreString("xxxx:xx");
    }
    CoreString text(host);
    text.Append(":");
    text.Append(service);
    return text;
}

int AddressToHostAndPort(const sockaddr* address, socklen_t length, char* host, size_t hostSize)
{
    char service[NI_MAXSERV];
    int status = getnameinfo(address, length, host, static_cast<socklen_t>(hostSize), service, sizeof(service),
                             NI_NUMERICHOST | NI_NUMERICSERV);
    if (status != 0)
    {
        NetworkLog(kLogModeError, "getnameinfo: %s\n", gai_strerror(status));
        return -1;
    }
    // The service text is numeric because of NI_NUMERICSERV, so it converts directly to the port
    // in host order.
    return std::atoi(service);
}

namespace
{
// The filter and its context change together under the lock, and a call of
// the filter holds it: a removal waits for the call under way, so the
// context is never used after its owner removed it. Without a filter a
// send reads only the flag.
Mutex s_SendFilterLock;
std::atomic<bool> s_SendFiltered{false};
UdpSendFilter s_SendFilter = nullptr;
void* s_SendFilterContext = nullptr;
} // namespace

void SetUdpSendFilter(UdpSendFilter filter, void* context)
{
    Mutex::AutoLock lock(s_SendFilterLock);
    s_SendFilterContext = context;
    s_SendFilter = filter;
    // Stored last, while the lock is still held: a sender that sees true and then takes the lock
    // finds the filter and context of one and the same call.
    s_SendFiltered.store(filter != nullptr, std::memory_order_release);
}

long SendUdpDatagram(int handle, const void* data, size_t size, const sockaddr* to, socklen_t toLength)
{
    if (s_SendFiltered.load(std::memory_order_acquire))
    {
        Mutex::AutoLock lock(s_SendFilterLock);
        // Checked again under the lock, since the filter may have been removed after the flag was
        // read; the datagram then takes the ordinary path below.
        if (s_SendFilter != nullptr)
        {
            s_SendFilter(s_SendFilterContext, handle, data, size, to, toLength);
            // The full size is reported whatever the filter did: a dropped 1200-byte datagram
            // still returns 1200, so the sender sees a normal send.
            return static_cast<long>(size);
        }
    }
    return SendUdpDatagramUnfiltered(handle, data, size, to, toLength);
}

long SendUdpDatagramUnfiltered(int handle, const void* data, size_t size, const sockaddr* to, socklen_t toLength)
{
    // Takes no lock, which lets a filter call it while SendUdpDatagram holds the filter lock.
    // Unlike UdpSocket::SendTo, it leaves errno as it is after a success.
    return sendto(handle, data, size, 0, to, toLength);
}
