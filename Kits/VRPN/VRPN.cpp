/*
 * Implements polled UDP clients for the three device kinds. A remote's constructor turns its name
 * into a connected, non-blocking socket, and mainloop does the rest on the caller's thread. It
 * sends a hello when the server has gone quiet, then passes each pending datagram to ReadDatagram,
 * which checks type, sequence and length before the subclass decodes the fields in HandleUpdate
 * and calls its handler. Socket, timing and sequence state live in the base class, so the
 * subclasses can read at fixed offsets without checks of their own.
 */
#include "Kits/VRPN/VRPN.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Monotonic, so a change of the wall clock neither drops a connection nor delays a hello. Handlers
// get wall time from Now instead.
int64_t NowMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

uint32_t ReadU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

int32_t ReadI32(const uint8_t* bytes)
{
    return int32_t(ReadU32(bytes));
}

// Built from bytes and copied with memcpy because the doubles sit at odd offsets in the datagram
// (an analog's first one at 9), where a cast pointer would be misaligned.
double ReadF64(const uint8_t* bytes)
{
    uint64_t bits = uint64_t(ReadU32(bytes)) | uint64_t(ReadU32(bytes + 4)) << 32;
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Type byte and sequence number in front of every update.
constexpr size_t kUpdateHeader = 5;
// 5 + 8 = 13 bytes for a button; a tracker has 5 + 4 + 56 = 65.
constexpr size_t kButtonLength = kUpdateHeader + 8;
constexpr size_t kAnalogHeader = kUpdateHeader + 4;
constexpr size_t kTrackerLength = kUpdateHeader + 4 + 7 * 8;

char UpdateType(VRPNDeviceKind kind)
{
    return kind == kVRPNButton ? 'B' : kind == kVRPNAnalog ? 'N' : 'T';
}
} // namespace

// Example: "Wand@cave:4000" gives device "Wand", host "cave" and port 4000. A device name that is
// too long is cut, but a host that does not fit fails, since a cut host would name another
// machine. The outputs may be partly written when the result is false.
bool ParseVRPNDeviceName(const char* name, char* device, size_t deviceSize, char* host, size_t hostSize, int* port)
{
    if (name == nullptr || deviceSize == 0 || hostSize == 0)
        return false;
    const char* at = std::strchr(name, '@');
    if (at == nullptr || at == name || at[1] == '\0')
        return false;
    size_t deviceLength = std::min<size_t>(size_t(at - name), deviceSize - 1);
    std::memcpy(device, name, deviceLength);
    device[deviceLength] = '\0';
    const char* server = at + 1;
    const char* colon = std::strrchr(server, ':');
    size_t hostLength = colon != nullptr ? size_t(colon - server) : std::strlen(server);
    if (hostLength == 0 || hostLength >= hostSize)
        return false;
    std::memcpy(host, server, hostLength);
    host[hostLength] = '\0';
    *port = kVRPNDefaultPort;
    if (colon != nullptr)
    {
        char* end = nullptr;
        long value = std::strtol(colon + 1, &end, 10);
        // Rejects "host:" (no digits), "host:40x" (trailing text) and ports outside 1..65535.
        if (end == colon + 1 || *end != '\0' || value <= 0 || value > 65535)
            return false;
        *port = int(value);
    }
    return true;
}

// Returns the bytes written, or 0 when the buffer is too small. The name is capped at 255 because
// its length travels in one byte; it is not terminated on the wire.
size_t WriteVRPNHello(uint8_t* out, size_t size, VRPNDeviceKind kind, const char* device)
{
    const size_t length = std::min<size_t>(std::strlen(device), 255);
    if (size < 3 + length)
        return 0;
    out[0] = 'H';
    out[1] = kind;
    out[2] = uint8_t(length);
    std::memcpy(out + 3, device, length);
    return 3 + length;
}

// A failure at any step leaves m_Socket at -1, which HasSocket reports and mainloop takes as
// nothing to do. The name is resolved once, here, and this lookup can block, unlike mainloop.
vrpn_BaseRemote::vrpn_BaseRemote(const char* name, VRPNDeviceKind kind)
    : m_Kind(kind), m_Socket(-1), m_LastHeard(0), m_LastHello(0), m_LastSequence(0), m_HasSequence(false),
      m_Hellos(0)
{
    m_Device[0] = '\0';
    char host[256];
    int port = 0;
    if (!ParseVRPNDeviceName(name, m_Device, sizeof(m_Device), host, sizeof(host), &port))
        return;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
        return;
    sockaddr_in address;
    std::memcpy(&address, found->ai_addr, sizeof(address));
    freeaddrinfo(found);
    address.sin_port = htons(uint16_t(port));
    int handle = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return;
    // Connected: the kernel passes only the server's datagrams.
    if (connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(handle);
        return;
    }
    m_Socket = handle;
}

vrpn_BaseRemote::~vrpn_BaseRemote()
{
    if (m_Socket >= 0)
        close(m_Socket);
}

timeval vrpn_BaseRemote::Now()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return now;
}

// Worked out from the age of the last datagram at each call: 1999 ms still counts as connected,
// 2000 ms does not. Zero in m_LastHeard means nothing was ever heard.
int vrpn_BaseRemote::connected() const
{
    return m_LastHeard != 0 && NowMs() - m_LastHeard < kVRPNAliveTimeoutMs ? 1 : 0;
}

void vrpn_BaseRemote::SendHello(int64_t now)
{
    uint8_t hello[3 + 255];
    const size_t length = WriteVRPNHello(hello, sizeof(hello), m_Kind, m_Device);
    m_LastHello = now;
    ++m_Hellos;
    // Refused or unreachable servers are only not heard.
    (void)send(m_Socket, hello, length, MSG_DONTWAIT | MSG_NOSIGNAL);
}

void vrpn_BaseRemote::mainloop()
{
    if (m_Socket < 0)
        return;
    const int64_t now = NowMs();
    // The first hello goes out at once, later ones at the set interval. Once the server falls
    // silent past the timeout, hellos start again, so a restarted server learns of this remote.
    if (!connected() && (m_Hellos == 0 || now - m_LastHello >= kVRPNHelloIntervalMs))
        SendHello(now);
    // Room for the largest valid update, an analog one of 128 channels: 9 + 128 * 8 = 1033 bytes.
    uint8_t datagram[2048];
    for (;;)
    {
        ssize_t received = recv(m_Socket, datagram, sizeof(datagram), MSG_DONTWAIT);
        if (received < 0)
        {
            // A refusal of an earlier hello; the next datagram may be there.
            if (errno == ECONNREFUSED)
                continue;
            // Usually EAGAIN: the queue is empty. Other errors also end this round, and the next
            // mainloop call tries again.
            break;
        }
        // Set before the content is looked at, so even a datagram that ReadDatagram ignores keeps
        // the remote connected. Calling ReadDatagram directly does not touch this time.
        m_LastHeard = NowMs();
        ReadDatagram(datagram, size_t(received));
    }
}

void vrpn_BaseRemote::ReadDatagram(const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr || length == 0)
        return;
    if (bytes[0] == 'A')
        return;
    if (length < kUpdateHeader || bytes[0] != uint8_t(UpdateType(m_Kind)))
        return;
    const uint32_t sequence = ReadU32(bytes + 1);
    // The signed difference keeps the order across wraparound: after 0xFFFFFFFF, 0 gives +1 and is
    // taken, while a repeat gives 0 and a late one a negative value. The first update is taken
    // whatever its number.
    if (m_HasSequence && int32_t(sequence - m_LastSequence) <= 0)
        return;
    switch (m_Kind)
    {
    case kVRPNButton:
        if (length != kButtonLength)
            return;
        break;
    case kVRPNAnalog:
    {
        if (length < kAnalogHeader)
            return;
        const int32_t count = ReadI32(bytes + kUpdateHeader);
        // The count is bounded before it is multiplied and before HandleUpdate uses it to index
        // channel[]. Two channels need exactly 9 + 16 = 25 bytes.
        if (count < 0 || count > vrpn_CHANNEL_MAX || length != kAnalogHeader + size_t(count) * 8)
            return;
        break;
    }
    case kVRPNTracker:
        if (length != kTrackerLength)
            return;
        break;
    }
    // Recorded only after the length checks, so a malformed datagram does not use up its sequence
    // number. An update is used up even when no handler is registered.
    m_HasSequence = true;
    m_LastSequence = sequence;
    HandleUpdate(bytes, length);
}

vrpn_Button_Remote::vrpn_Button_Remote(const char* name) : vrpn_BaseRemote(name, kVRPNButton) {}

// A second call replaces the handler; there is no list.
int vrpn_Button_Remote::register_change_handler(void* userdata, vrpn_BUTTONCHANGEHANDLER handler)
{
    m_Handler = handler;
    m_UserData = userdata;
    return 0;
}

void vrpn_Button_Remote::HandleUpdate(const uint8_t* bytes, size_t)
{
    if (m_Handler == nullptr)
        return;
    vrpn_BUTTONCB info;
    info.msg_time = Now();
    info.button = ReadI32(bytes + kUpdateHeader);
    info.state = ReadI32(bytes + kUpdateHeader + 4);
    m_Handler(m_UserData, info);
}

vrpn_Analog_Remote::vrpn_Analog_Remote(const char* name) : vrpn_BaseRemote(name, kVRPNAnalog) {}

int vrpn_Analog_Remote::register_change_handler(void* userdata, vrpn_ANALOGCHANGEHANDLER handler)
{
    m_Handler = handler;
    m_UserData = userdata;
    return 0;
}

void vrpn_Analog_Remote::HandleUpdate(const uint8_t* bytes, size_t)
{
    if (m_Handler == nullptr)
        return;
    // Zeroed so that channels past num_channel read as 0 in the handler.
    vrpn_ANALOGCB info = {};
    info.msg_time = Now();
    info.num_channel = ReadI32(bytes + kUpdateHeader);
    for (int32_t i = 0; i < info.num_channel; ++i)
        info.channel[i] = ReadF64(bytes + kAnalogHeader + size_t(i) * 8);
    m_Handler(m_UserData, info);
}

vrpn_Tracker_Remote::vrpn_Tracker_Remote(const char* name) : vrpn_BaseRemote(name, kVRPNTracker) {}

int vrpn_Tracker_Remote::register_change_handler(void* userdata, vrpn_TRACKERCHANGEHANDLER handler,
                                                 vrpn_int32 sensor)
{
    m_Handler = handler;
    m_UserData = userdata;
    m_Sensor = sensor;
    return 0;
}

void vrpn_Tracker_Remote::HandleUpdate(const uint8_t* bytes, size_t)
{
    if (m_Handler == nullptr)
        return;
    vrpn_TRACKERCB info;
    info.msg_time = Now();
    info.sensor = ReadI32(bytes + kUpdateHeader);
    // Sensors share one sequence, so an update filtered out here has already advanced it.
    if (m_Sensor != vrpn_ALL_SENSORS && info.sensor != m_Sensor)
        return;
    const uint8_t* values = bytes + kUpdateHeader + 4;
    for (int i = 0; i < 3; ++i)
        info.pos[i] = ReadF64(values + i * 8);
    // The quaternion follows the three position doubles, 3 * 8 = 24 bytes in.
    for (int i = 0; i < 4; ++i)
        info.quat[i] = ReadF64(values + 24 + i * 8);
    m_Handler(m_UserData, info);
}
