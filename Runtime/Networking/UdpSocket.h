#pragma once

// The UDP socket object and the address routines shared by the transport and
// the legacy networking, over POSIX sockets.
//
// A UdpSocket either wraps a handle it is given (switched to non-blocking
// mode; the address family is then unknown, 0) or creates its own IPv4 UDP
// handle (close-on-exec). It closes only a handle it owns. The common flags
// are or-ed into every send and receive, besides each record's own flags.
// After a send or receive that did not fail the thread's errno is reset to
// 0; WouldBlock tells that the last failure was "would block" or
// "interrupted". One thread at a time per socket.

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>

#include "Runtime/Core/Utilities/CoreString.h"

class UdpSocket
{
public:
    // A new IPv4 UDP handle, owned; failure is reported by CheckSocketError
    // ("unable to create socket") and leaves the socket without a handle.
    UdpSocket();
    // Wraps an existing handle (owned when valid) and makes it non-blocking.
    explicit UdpSocket(int handle);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    void Close();
    bool IsValid() const { return m_Handle >= 0; }
    int GetHandle() const { return m_Handle; }
    // Gives the handle up without closing it.
    int Release();
    int GetFamily() const { return m_Family; }

    bool SetNonBlocking();
    bool EnableBroadcast(bool enable);
    bool SetReceiveBufferSize(int bytes);
    // The bound port in host order, -1 on failure.
    int GetLocalPort() const;

    void SetFlags(uint32_t flags) { m_Flags = flags; }
    // The destination of Send (null for a connected send).
    void SetDestination(const sockaddr* address, socklen_t length, uint32_t flags = 0);

    // Byte counts, or -1 with errno set.
    long Send(const void* data, size_t size);
    long SendTo(const void* data, size_t size, const sockaddr* address, socklen_t length);
    // The source of the datagram goes to `from` (its room given in and its
    // length given back in `fromLength`) when asked for.
    long Receive(void* data, size_t size, sockaddr* from = nullptr, socklen_t* fromLength = nullptr);

    static bool WouldBlock();

private:
    int m_Handle;
    uint32_t m_Flags;
    uint32_t m_SendFlags;
    const sockaddr* m_SendAddress;
    socklen_t m_SendAddressLength;
    uint32_t m_ReceiveFlags;
    bool m_OwnsHandle;
    int m_Family;
};

// For a valid handle: clears errno and returns false. Otherwise false when
// errno is the ignored error; else logs "Socket: %s, error: %s(%d)" when a
// text is given, and returns true.
bool CheckSocketError(int handle, int ignoredError, const char* text);

// Binds a UDP socket for host and port, preferring a dual-stack IPv6 socket
// (IPV6_V6ONLY off), then every other result in order. The handle (blocking,
// close-on-exec) or -1 after printing why; the family goes to *family.
int BindUdpSocket(const char* host, uint16_t port, int* family = nullptr);

// Numeric host text into an address of the family (for IPv6 an IPv4 text
// gives the mapped address). The address length, or -1.
int ResolveAddress(const char* host, uint16_t port, int family, sockaddr* address, socklen_t size);

// "host:port" in numeric form; "xxxx:xx" when the address cannot be turned
// into text.
CoreString AddressToText(const sockaddr* address, socklen_t length);
// The numeric host into `host` and the port, or -1.
int AddressToHostAndPort(const sockaddr* address, socklen_t length, char* host, size_t hostSize);

// A filter in front of every datagram the transport's reactor sends (tests
// drop, duplicate, hold back and reorder with it). The filter sends what it
// lets through itself, with SendUdpDatagramUnfiltered, now or at a later call.
typedef void (*UdpSendFilter)(void* context, int handle, const void* data, size_t size, const sockaddr* to,
                              socklen_t toLength);
// Null removes the filter. Any thread: a removal waits for a call of the
// filter under way, so its context may go once this returns. The filter
// must not set or remove a filter itself.
void SetUdpSendFilter(UdpSendFilter filter, void* context);
// Through the filter when one is set.
long SendUdpDatagram(int handle, const void* data, size_t size, const sockaddr* to, socklen_t toLength);
long SendUdpDatagramUnfiltered(int handle, const void* data, size_t size, const sockaddr* to, socklen_t toLength);
