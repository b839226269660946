/*
 * Runs VRPN remotes against a test server the tests start themselves, and against datagrams built
 * by hand. Handlers registered on a remote copy each update into a Seen passed as the user
 * pointer, and Pump drives one remote's mainloop until the wanted records are there. The live
 * tests start the server and add devices before a remote looks for them. The last test needs no
 * server: it feeds bytes straight to ReadDatagram and compares running totals.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Kits/VRPN/TestServer/VRPNTestServer.h"
#include "Kits/VRPN/VRPN.h"
#include "Runtime/Core/Threads/PlatformThread.h"

namespace
{
// Records stay in the order the handlers ran and are not cleared, so tests compare total sizes.
// The handlers hold a plain pointer to this object, so it has to outlive the mainloop calls of the
// remotes registered with it.
struct Seen
{
    std::vector<vrpn_BUTTONCB> buttons;
    std::vector<vrpn_ANALOGCB> analogs;
    std::vector<vrpn_TRACKERCB> trackers;
};

void OnButton(void* user, const vrpn_BUTTONCB info)
{
    static_cast<Seen*>(user)->buttons.push_back(info);
}
void OnAnalog(void* user, const vrpn_ANALOGCB info)
{
    static_cast<Seen*>(user)->analogs.push_back(info);
}
void OnTracker(void* user, const vrpn_TRACKERCB info)
{
    static_cast<Seen*>(user)->trackers.push_back(info);
}

// Runs the remote's mainloop until the condition holds or 2000 passes of
// 2 ms went by; the answer is whether it held.
template<class Condition>
bool Pump(vrpn_BaseRemote& remote, Condition condition)
{
    // mainloop comes before the condition, so even a condition that already holds costs one pass.
    // The sleeps alone add up to about 4 s (2000 x 0.002 s) before failure is returned, and Pump
    // advances only the given remote meanwhile.
    for (int pass = 0; pass < 2000; ++pass)
    {
        remote.mainloop();
        if (condition())
            return true;
        ThreadSleep(0.002);
    }
    return false;
}

std::string Name(const char* device, const VRPNTestServer& server)
{
    return std::string(device) + "@" + server.GetAddress();
}
} // namespace

TEST(VRPNKit, DeviceNamesSplitIntoDeviceHostAndPort)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* device;
        const char* host;
        int port;
    };
    // A missing port falls back to kVRPNDefaultPort, but a colon with nothing after it is refused,
    // as are an empty device or host, a port above 65535 and digits followed by other characters.
    const Case cases[] = {
        {"Pad@127.0.0.1:4000", true, "Pad", "127.0.0.1", 4000},
        {"Pad@localhost", true, "Pad", "localhost", kVRPNDefaultPort},
        {"Pad", false, "", "", 0},
        {"@host", false, "", "", 0},
        {"Pad@", false, "", "", 0},
        {"Pad@host:", false, "", "", 0},
        {"Pad@host:99999", false, "", "", 0},
        {"Pad@host:12x", false, "", "", 0},
    };
    for (const Case& c : cases)
    {
        char device[16], host[64];
        int port = 0;
        const bool ok = ParseVRPNDeviceName(c.text, device, sizeof(device), host, sizeof(host), &port);
        ASSERT_EQ(c.ok, ok) << c.text;
        if (!ok)
            continue;
        EXPECT_STREQ(c.device, device) << c.text;
        EXPECT_STREQ(c.host, host) << c.text;
        EXPECT_EQ(c.port, port) << c.text;
    }
}

TEST(VRPNKit, RemotesReportWhatTheServerSets)
{
    VRPNTestServer server;
    ASSERT_TRUE(server.Start());
    server.AddDevice("Pad", kVRPNButton);
    server.AddDevice("Stick", kVRPNAnalog);
    server.AddDevice("Head", kVRPNTracker);
    Seen seen;

    vrpn_Button_Remote pad(Name("Pad", server).c_str());
    pad.register_change_handler(&seen, &OnButton);
    ASSERT_TRUE(Pump(pad, [&] { return pad.connected() != 0; }));
    server.SetButton("Pad", 2, 7);
    ASSERT_TRUE(Pump(pad, [&] { return seen.buttons.size() == 1; }));
    server.SetButton("Pad", 2, 0);
    ASSERT_TRUE(Pump(pad, [&] { return seen.buttons.size() == 2; }));
    EXPECT_EQ(2, seen.buttons[0].button);
    EXPECT_EQ(7, seen.buttons[0].state);
    EXPECT_EQ(0, seen.buttons[1].state);

    vrpn_Analog_Remote stick(Name("Stick", server).c_str());
    stick.register_change_handler(&seen, &OnAnalog);
    ASSERT_TRUE(Pump(stick, [&] { return stick.connected() != 0; }));
    double values[40];
    for (int i = 0; i < 40; ++i)
        values[i] = i * 0.5;
    // Channel 39 holds 39 * 0.5 = 19.5. Halves are exact in binary floating point, so plain
    // equality works here and for the tracker values below.
    server.SetAnalog("Stick", values, 40);
    ASSERT_TRUE(Pump(stick, [&] { return !seen.analogs.empty(); }));
    ASSERT_EQ(40, seen.analogs[0].num_channel);
    EXPECT_EQ(19.5, seen.analogs[0].channel[39]);

    vrpn_Tracker_Remote head(Name("Head", server).c_str());
    head.register_change_handler(&seen, &OnTracker);
    ASSERT_TRUE(Pump(head, [&] { return head.connected() != 0; }));
    const double position[3] = {1, 2, 3};
    const double rotation[4] = {0, 0.5, 0, 0.5};
    server.SetTracker("Head", 3, position, rotation);
    ASSERT_TRUE(Pump(head, [&] { return !seen.trackers.empty(); }));
    EXPECT_EQ(3, seen.trackers[0].sensor);
    EXPECT_EQ(3.0, seen.trackers[0].pos[2]);
    EXPECT_EQ(0.5, seen.trackers[0].quat[3]);

    // A late subscriber gets the values set before it came.
    Seen late;
    vrpn_Button_Remote second(Name("Pad", server).c_str());
    second.register_change_handler(&late, &OnButton);
    ASSERT_TRUE(Pump(second, [&] { return !late.buttons.empty(); }));
    EXPECT_EQ(0, late.buttons.back().state);
}

TEST(VRPNKit, UnknownDevicesAndAbsentServersStayUnconnectedWithoutBlocking)
{
    VRPNTestServer server;
    ASSERT_TRUE(server.Start());
    server.AddDevice("Pad", kVRPNButton);
    Seen seen;
    vrpn_Button_Remote unknown(Name("Nobody", server).c_str());
    unknown.register_change_handler(&seen, &OnButton);
    // The same name of another kind is not that device either.
    vrpn_Analog_Remote wrongKind(Name("Pad", server).c_str());
    // There is no connection to wait for, so the wait is on hellos the server has received; by
    // then it has had its chance to answer.
    ASSERT_TRUE(Pump(unknown, [&] { return server.GetHelloCount() >= 3; }));
    for (int i = 0; i < 20; ++i)
    {
        wrongKind.mainloop();
        ThreadSleep(0.002);
    }
    // Gives the server a real change to send, so the empty record below means nobody was
    // subscribed, not that nothing happened.
    server.SetButton("Pad", 0, 1);
    unknown.mainloop();
    EXPECT_EQ(0, unknown.connected());
    EXPECT_EQ(0, wrongKind.connected());
    EXPECT_TRUE(seen.buttons.empty());
    EXPECT_EQ(0, server.GetSubscriberCount("Pad"));

    // Nobody listens on this port: every call returns at once, hellos go out.
    const int port = server.GetPort();
    server.Stop();
    vrpn_Tracker_Remote absent(("Head@127.0.0.1:" + std::to_string(port)).c_str());
    // Five passes 0.06 s apart span about 0.3 s, and at least two hellos must go out in that time,
    // so an unanswered remote has to try again.
    for (int i = 0; i < 5; ++i)
    {
        absent.mainloop();
        ThreadSleep(0.06);
    }
    EXPECT_GE(absent.GetHelloCount(), 2u);
    EXPECT_EQ(0, absent.connected());
}

// Datagrams of the wrong length, of another kind, out of order or beyond the
// channel limit reach no handler.
TEST(VRPNKit, TheReaderTakesOnlyWholeInOrderUpdatesOfItsKind)
{
    // Lays out one datagram: a type byte, the sequence as four bytes with the lowest first, each
    // int the same way, then zero-filled 8-byte doubles. For example, update('N', 2, {3}, 3) gives
    // 1 + 4 + 4 + 24 = 33 bytes.
    auto update = [](char type, uint32_t sequence, std::vector<int32_t> ints, int doubles) {
        std::vector<uint8_t> bytes = {uint8_t(type)};
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(sequence >> (8 * i)));
        for (int32_t value : ints)
            for (int i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(uint32_t(value) >> (8 * i)));
        bytes.resize(bytes.size() + size_t(doubles) * 8, 0);
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // Running totals after the datagram, not what it adds: a refused one repeats the previous
        // row's numbers, and the rows depend on their order.
        size_t buttons, analogs, trackers;
    };
    // The repeat of sequence 1 is refused though its state differs. The three malformed analog
    // updates numbered 3 must not use that number up, because the 128-channel update after them
    // carries it too and has to be taken.
    const Case cases[] = {
        {"button", update('B', 1, {1, 1}, 0), 1, 0, 0},
        {"button repeated sequence", update('B', 1, {1, 0}, 0), 1, 0, 0},
        {"button short", update('B', 2, {1}, 0), 1, 0, 0},
        {"button long", update('B', 2, {1, 1, 1}, 0), 1, 0, 0},
        {"analog 3", update('N', 2, {3}, 3), 1, 1, 0},
        {"analog count beyond the data", update('N', 3, {4}, 3), 1, 1, 0},
        {"analog negative count", update('N', 3, {-1}, 0), 1, 1, 0},
        {"analog 129 channels", update('N', 3, {129}, 129), 1, 1, 0},
        {"analog 128 channels", update('N', 3, {128}, 128), 1, 2, 0},
        {"tracker", update('T', 4, {40}, 7), 1, 2, 1},
        {"tracker short", update('T', 5, {1}, 6), 1, 2, 1},
        {"alive", {'A'}, 1, 2, 1},
        {"unknown type", update('Z', 9, {1, 1}, 0), 1, 2, 1},
        {"header only", {'B', 9}, 1, 2, 1},
    };
    Seen seen;
    vrpn_Button_Remote buttons("Pad@127.0.0.1:9");
    vrpn_Analog_Remote analogs("Stick@127.0.0.1:9");
    vrpn_Tracker_Remote trackers("Head@127.0.0.1:9");
    buttons.register_change_handler(&seen, &OnButton);
    analogs.register_change_handler(&seen, &OnAnalog);
    trackers.register_change_handler(&seen, &OnTracker);
    for (const Case& c : cases)
    {
        // Every datagram goes to all three remotes, so a row where one total rises also shows the
        // other two refusing it. The casts give the braced list a single element type, which its
        // deduction needs.
        for (vrpn_BaseRemote* remote : {static_cast<vrpn_BaseRemote*>(&buttons),
                                        static_cast<vrpn_BaseRemote*>(&analogs),
                                        static_cast<vrpn_BaseRemote*>(&trackers)})
            remote->ReadDatagram(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(c.buttons, seen.buttons.size()) << c.what;
        EXPECT_EQ(c.analogs, seen.analogs.size()) << c.what;
        EXPECT_EQ(c.trackers, seen.trackers.size()) << c.what;
    }
    EXPECT_EQ(128, seen.analogs.back().num_channel);
    // The kit hands any sensor number on; what a sensor means is the caller's.
    EXPECT_EQ(40, seen.trackers.back().sensor);
}
