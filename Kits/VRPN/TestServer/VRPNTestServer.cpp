/*
 * Runs a loopback UDP server that plays named button, analog and tracker devices to whichever
 * clients say hello to them. A background thread answers hellos, records the senders as
 * subscribers and sends periodic alive bytes, while callers on other threads set device values
 * that go out at once from the calling thread. Both sides share the device list, its subscribers
 * and the hello count under one lock. Values set before a client appears are kept and replayed on
 * its first accepted hello.
 */
#include "Kits/VRPN/TestServer/VRPNTestServer.h"

#include <arpa/inet.h>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Least significant byte first whatever the host's order: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// The double's bit pattern goes low word first, so all eight bytes are little-endian: 1.0 becomes
// six zero bytes, then F0 3F.
void PutF64(std::vector<uint8_t>& out, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    PutU32(out, uint32_t(bits));
    PutU32(out, uint32_t(bits >> 32));
}

// Monotonic, so a change of the wall clock can't disturb the alive interval.
int64_t NowMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Both sides are in network byte order, so no conversion is needed. The port counts too, because
// clients on one machine share the address.
bool SameAddress(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}
} // namespace

VRPNTestServer::VRPNTestServer() : m_Socket(-1), m_Port(0), m_Hellos(0)
{
    m_Thread.SetName("VRPNTestServer");
}

VRPNTestServer::~VRPNTestServer()
{
    Stop();
}

bool VRPNTestServer::Start(int port)
{
    Stop();
    int handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return false;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    socklen_t length = sizeof(address);
    // With port 0 the system picks a free port; getsockname reads back the one really bound, which
    // GetAddress then reports.
    if (bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        close(handle);
        return false;
    }
    // Set before the thread starts, since Serve reads the socket without the lock.
    m_Socket = handle;
    m_Port = ntohs(address.sin_port);
    return m_Thread.Run(&ThreadEntry, this);
}

// The thread is stopped before its socket is closed, as Serve still polls it. Devices, subscribers
// and the hello count survive a stop and a later Start.
void VRPNTestServer::Stop()
{
    if (m_Thread.IsRunning())
        m_Thread.Stop(true);
    if (m_Socket >= 0)
        close(m_Socket);
    m_Socket = -1;
}

std::string VRPNTestServer::GetAddress() const
{
    return "127.0.0.1:" + std::to_string(m_Port);
}

void* VRPNTestServer::ThreadEntry(void* self)
{
    static_cast<VRPNTestServer*>(self)->Serve();
    return nullptr;
}

void VRPNTestServer::Serve()
{
    int64_t lastAlive = NowMs();
    const uint8_t alive = 'A';
    while (!m_Thread.IsQuitSignaled())
    {
        pollfd entry = {m_Socket, POLLIN, 0};
        // The 20 ms timeout bounds how long a quit signal or a due alive byte waits when no
        // datagram arrives.
        if (poll(&entry, 1, 20) > 0)
        {
            uint8_t datagram[512];
            sockaddr_in from = {};
            socklen_t fromLength = sizeof(from);
            ssize_t received = recvfrom(m_Socket, datagram, sizeof(datagram), MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&from), &fromLength);
            // A hello is 'H', the device kind, the name's length and the name, with nothing after
            // it: a 5-character name makes 8 bytes. A failed receive gives -1 and stops at the
            // first test, before the unsigned cast.
            if (received >= 3 && datagram[0] == 'H' && size_t(received) == 3u + datagram[2])
            {
                std::string name(reinterpret_cast<const char*>(datagram + 3), datagram[2]);
                std::lock_guard<std::mutex> lock(m_Lock);
                // Counts every well-formed hello, even one for an unknown device or the wrong
                // kind.
                ++m_Hellos;
                Device* device = Find(name.c_str());
                if (device != nullptr && device->kind == datagram[1])
                {
                    bool known = false;
                    for (const sockaddr_in& subscriber : device->subscribers)
                        known = known || SameAddress(subscriber, from);
                    if (!known)
                        device->subscribers.push_back(from);
                    // A repeated hello is answered as well, but only a new subscriber gets the
                    // stored values below.
                    SendTo(from, &alive, 1);
                    if (!known)
                    {
                        for (auto& latest : device->latest)
                        {
                            std::vector<uint8_t> bytes = latest.second;
                            // Replays draw on the device's shared counter: if the last report was
                            // 7, the replay takes 8 and existing subscribers next see 9.
                            const uint32_t sequence = ++device->sequence;
                            std::memcpy(bytes.data() + 1, &sequence, 4);
                            SendTo(from, bytes.data(), bytes.size());
                        }
                    }
                }
            }
        }
        const int64_t now = NowMs();
        if (now - lastAlive >= kVRPNAliveIntervalMs)
        {
            lastAlive = now;
            std::lock_guard<std::mutex> lock(m_Lock);
            for (const Device& device : m_Devices)
                for (const sockaddr_in& subscriber : device.subscribers)
                    SendTo(subscriber, &alive, 1);
        }
    }
}

// A name already present keeps its first device and kind.
void VRPNTestServer::AddDevice(const char* name, VRPNDeviceKind kind)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (Find(name) != nullptr)
        return;
    Device device;
    device.name = name;
    device.kind = kind;
    m_Devices.push_back(device);
}

// The caller must hold m_Lock, and may use the pointer only while holding it, because adding a
// device can move the list's elements.
VRPNTestServer::Device* VRPNTestServer::Find(const char* name)
{
    for (Device& device : m_Devices)
    {
        if (device.name == name)
            return &device;
    }
    return nullptr;
}

const VRPNTestServer::Device* VRPNTestServer::Find(const char* name) const
{
    return const_cast<VRPNTestServer*>(this)->Find(name);
}

void VRPNTestServer::SendTo(const sockaddr_in& to, const uint8_t* bytes, size_t length)
{
    // Without a socket nothing is sent, yet the setters still store their values for later
    // subscribers.
    if (m_Socket >= 0)
        (void)sendto(m_Socket, bytes, length, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

// Runs under the caller's lock. Bytes 1 to 4 of a report are a placeholder that receives the
// device's next sequence number here; index is the key under which the latest report is kept, so a
// newer one replaces it.
void VRPNTestServer::Publish(Device& device, int32_t index, std::vector<uint8_t> bytes, bool keep)
{
    if (bytes.size() >= 5)
    {
        const uint32_t sequence = ++device.sequence;
        for (int i = 0; i < 4; ++i)
            bytes[1 + i] = uint8_t(sequence >> (8 * i));
    }
    for (const sockaddr_in& subscriber : device.subscribers)
        SendTo(subscriber, bytes.data(), bytes.size());
    if (!keep)
        return;
    for (auto& latest : device.latest)
    {
        if (latest.first == index)
        {
            latest.second = bytes;
            return;
        }
    }
    device.latest.emplace_back(index, bytes);
}

void VRPNTestServer::SetButton(const char* name, int32_t button, int32_t state)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    Device* device = Find(name);
    if (device == nullptr || device->kind != kVRPNButton)
        return;
    std::vector<uint8_t> bytes = {'B'};
    PutU32(bytes, 0);
    PutU32(bytes, uint32_t(button));
    PutU32(bytes, uint32_t(state));
    Publish(*device, button, bytes, true);
}

// All channels travel in one report, hence the single key 0: two values make 1 + 4 + 4 + 16 = 25
// bytes.
void VRPNTestServer::SetAnalog(const char* name, const double* values, int32_t count)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    Device* device = Find(name);
    if (device == nullptr || device->kind != kVRPNAnalog)
        return;
    std::vector<uint8_t> bytes = {'N'};
    PutU32(bytes, 0);
    PutU32(bytes, uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        PutF64(bytes, values[i]);
    Publish(*device, 0, bytes, true);
}

// Each sensor keeps its own latest report of 65 bytes: a 9-byte head, three position doubles and
// four quaternion doubles.
void VRPNTestServer::SetTracker(const char* name, int32_t sensor, const double position[3],
                                const double quaternion[4])
{
    std::lock_guard<std::mutex> lock(m_Lock);
    Device* device = Find(name);
    if (device == nullptr || device->kind != kVRPNTracker)
        return;
    std::vector<uint8_t> bytes = {'T'};
    PutU32(bytes, 0);
    PutU32(bytes, uint32_t(sensor));
    for (int i = 0; i < 3; ++i)
        PutF64(bytes, position[i]);
    for (int i = 0; i < 4; ++i)
        PutF64(bytes, quaternion[i]);
    Publish(*device, sensor, bytes, true);
}

// Sends the bytes untouched, with no sequence number written and nothing stored, so later
// subscribers never receive them.
void VRPNTestServer::SendRaw(const char* name, const uint8_t* bytes, size_t length)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (Device* device = Find(name))
    {
        for (const sockaddr_in& subscriber : device->subscribers)
            SendTo(subscriber, bytes, length);
    }
}

int32_t VRPNTestServer::GetHelloCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Hellos;
}

int32_t VRPNTestServer::GetSubscriberCount(const char* name) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const Device* device = Find(name);
    return device != nullptr ? int32_t(device->subscribers.size()) : 0;
}
