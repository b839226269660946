#pragma once

// The device kit of cluster input: remotes of buttons, analog channels and
// trackers served by a device server over UDP. The calling surface is the
// one cluster input makes (a remote per device, opened on "device@server",
// change handlers, mainloop, the connected query); the datagrams are the
// kit's own:
//
//   hello        'H', kind (0 button, 1 analog, 2 tracker), name length,
//                the device name (client to server, sent while unconnected)
//   alive        'A' (server to client, at once after a hello of a served
//                device and then every 500 ms)
//   button       'B', u32 sequence, i32 button, i32 state
//   analog       'N', u32 sequence, i32 channel count (0..128), that many
//                doubles
//   tracker      'T', u32 sequence, i32 sensor, 3 doubles position,
//                4 doubles quaternion (x, y, z, w)
//
// Integers and doubles are little-endian. The server is "host" or
// "host:port" (kVRPNDefaultPort without a port). An update with a sequence
// number not after the last one taken is dropped; a datagram of the wrong
// length or an unknown type is ignored. A remote counts as connected while
// the last datagram of its server is less than kVRPNAliveTimeoutMs old.
//
// Threading: a remote belongs to the thread that calls its mainloop; the
// handlers run inside mainloop.

#include <cstddef>
#include <cstdint>
#include <sys/time.h>

typedef int32_t vrpn_int32;
typedef double vrpn_float64;

enum : int32_t
{
    kVRPNDefaultPort = 3883,
    kVRPNAliveIntervalMs = 500,
    kVRPNAliveTimeoutMs = 2000,
    // Hellos while unconnected, at most one per this many milliseconds.
    kVRPNHelloIntervalMs = 50,
    vrpn_CHANNEL_MAX = 128,
    vrpn_ALL_SENSORS = -1,
};

enum VRPNDeviceKind : uint8_t
{
    kVRPNButton = 0,
    kVRPNAnalog = 1,
    kVRPNTracker = 2,
};

struct vrpn_BUTTONCB
{
    timeval msg_time;
    vrpn_int32 button;
    vrpn_int32 state;
};

struct vrpn_ANALOGCB
{
    timeval msg_time;
    vrpn_int32 num_channel;
    vrpn_float64 channel[vrpn_CHANNEL_MAX];
};

struct vrpn_TRACKERCB
{
    timeval msg_time;
    vrpn_int32 sensor;
    vrpn_float64 pos[3];
    vrpn_float64 quat[4];
};

typedef void (*vrpn_BUTTONCHANGEHANDLER)(void* userdata, const vrpn_BUTTONCB info);
typedef void (*vrpn_ANALOGCHANGEHANDLER)(void* userdata, const vrpn_ANALOGCB info);
typedef void (*vrpn_TRACKERCHANGEHANDLER)(void* userdata, const vrpn_TRACKERCB info);

// What a remote shares: the socket to its server, the hellos, the reading of
// pending datagrams and the connected state.
class vrpn_BaseRemote
{
public:
    virtual ~vrpn_BaseRemote();
    vrpn_BaseRemote(const vrpn_BaseRemote&) = delete;
    vrpn_BaseRemote& operator=(const vrpn_BaseRemote&) = delete;

    // Sends a hello while unconnected, reads every pending datagram and
    // calls the handlers. Never blocks.
    void mainloop();
    // 1 while the server is heard, else 0.
    int connected() const;

    // One datagram as if it came from the server (mainloop's reader).
    void ReadDatagram(const uint8_t* bytes, size_t length);
    const char* GetDeviceName() const { return m_Device; }
    // False when the name had no server or the server did not resolve.
    bool HasSocket() const { return m_Socket >= 0; }
    uint32_t GetHelloCount() const { return m_Hellos; }

protected:
    vrpn_BaseRemote(const char* name, VRPNDeviceKind kind);
    // An update of this remote's kind, sequence already checked.
    virtual void HandleUpdate(const uint8_t* bytes, size_t length) = 0;
    static timeval Now();

private:
    void SendHello(int64_t now);

    VRPNDeviceKind m_Kind;
    char m_Device[128];
    int m_Socket;
    int64_t m_LastHeard;
    int64_t m_LastHello;
    uint32_t m_LastSequence;
    bool m_HasSequence;
    uint32_t m_Hellos;
};

class vrpn_Button_Remote : public vrpn_BaseRemote
{
public:
    explicit vrpn_Button_Remote(const char* name);
    int register_change_handler(void* userdata, vrpn_BUTTONCHANGEHANDLER handler);

private:
    void HandleUpdate(const uint8_t* bytes, size_t length) override;
    vrpn_BUTTONCHANGEHANDLER m_Handler = nullptr;
    void* m_UserData = nullptr;
};

class vrpn_Analog_Remote : public vrpn_BaseRemote
{
public:
    explicit vrpn_Analog_Remote(const char* name);
    int register_change_handler(void* userdata, vrpn_ANALOGCHANGEHANDLER handler);

private:
    void HandleUpdate(const uint8_t* bytes, size_t length) override;
    vrpn_ANALOGCHANGEHANDLER m_Handler = nullptr;
    void* m_UserData = nullptr;
};

class vrpn_Tracker_Remote : public vrpn_BaseRemote
{
public:
    explicit vrpn_Tracker_Remote(const char* name);
    // One handler, for every sensor (vrpn_ALL_SENSORS) or for one sensor.
    int register_change_handler(void* userdata, vrpn_TRACKERCHANGEHANDLER handler,
                                vrpn_int32 sensor = vrpn_ALL_SENSORS);

private:
    void HandleUpdate(const uint8_t* bytes, size_t length) override;
    vrpn_TRACKERCHANGEHANDLER m_Handler = nullptr;
    void* m_UserData = nullptr;
    vrpn_int32 m_Sensor = vrpn_ALL_SENSORS;
};

// Splits "device@server" and "host[:port]"; false without an "@" or with an
// empty device or host. The device is cut to deviceSize - 1 bytes.
bool ParseVRPNDeviceName(const char* name, char* device, size_t deviceSize, char* host, size_t hostSize,
                         int* port);

// The wire helpers the server shares.
size_t WriteVRPNHello(uint8_t* out, size_t size, VRPNDeviceKind kind, const char* device);
