#pragma once

// A device server for tests: serves named devices of the kit's datagrams on
// 127.0.0.1 with the values a test sets. A remote's hello for a served
// device (of the same kind) makes it a subscriber: it gets an alive datagram
// at once, the values set so far and every later change, and an alive
// datagram every kVRPNAliveIntervalMs. Hellos for other names get nothing.
//
// Threading: the setters and queries take the server's lock and may be
// called from any thread; the server reads and sends on a thread of its own.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <vector>

#include "Kits/VRPN/VRPN.h"
#include "Runtime/Core/Threads/Thread.h"

class VRPNTestServer
{
public:
    VRPNTestServer();
    ~VRPNTestServer();
    VRPNTestServer(const VRPNTestServer&) = delete;
    VRPNTestServer& operator=(const VRPNTestServer&) = delete;

    // Binds 127.0.0.1 at the port (0: one the system picks) and starts the
    // thread; false when the socket cannot be made.
    bool Start(int port = 0);
    void Stop();
    int GetPort() const { return m_Port; }
    // "127.0.0.1:<port>".
    std::string GetAddress() const;

    void AddDevice(const char* name, VRPNDeviceKind kind);
    void SetButton(const char* device, int32_t button, int32_t state);
    void SetAnalog(const char* device, const double* values, int32_t count);
    void SetTracker(const char* device, int32_t sensor, const double position[3], const double quaternion[4]);
    // A datagram as it is, to every subscriber of the device.
    void SendRaw(const char* device, const uint8_t* bytes, size_t length);

    int32_t GetHelloCount() const;
    int32_t GetSubscriberCount(const char* device) const;

private:
    struct Device
    {
        std::string name;
        VRPNDeviceKind kind;
        uint32_t sequence = 0;
        std::vector<sockaddr_in> subscribers;
        // The last update per index (button, sensor; 0 for analog), resent
        // to a new subscriber.
        std::vector<std::pair<int32_t, std::vector<uint8_t>>> latest;
    };

    static void* ThreadEntry(void* self);
    void Serve();
    Device* Find(const char* name);
    const Device* Find(const char* name) const;
    // Numbers the update and sends it to every subscriber; keeps it when
    // index >= -1 as that index's latest.
    void Publish(Device& device, int32_t index, std::vector<uint8_t> bytes, bool keep);
    void SendTo(const sockaddr_in& to, const uint8_t* bytes, size_t length);

    mutable std::mutex m_Lock;
    std::vector<Device> m_Devices;
    int m_Socket;
    int m_Port;
    int32_t m_Hellos;
    Thread m_Thread;
};
