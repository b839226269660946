// The scripted input system's backend: key, mouse and touch messages as
// queued records, and the "HIDInput" reader thread over the kit's fake
// devices with an injected clock: discovery with a JSON description, value
// changes, unplug and replug under one identifier, and no reads while
// inactive.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Kits/Win32/Win32Hid.h"
#include "Kits/Win32/Win32Input.h"
#include "Kits/Win32/Win32User.h"
#include "Platform/Windows/NativeInputBackend.h"
#include "Runtime/PlayerLoop/NativeInputSystem.h"
#include "Support/EngineFixture.h"

namespace
{
using namespace win32;

std::vector<std::vector<uint8_t>> g_Records;
std::vector<std::string> g_Devices;

void KeepEvents(int32_t count, const void* events)
{
    const uint8_t* at = static_cast<const uint8_t*>(events);
    for (int32_t i = 0; i < count; ++i)
    {
        NativeInputEventHeader header;
        std::memcpy(&header, at, sizeof(header));
        g_Records.emplace_back(at, at + header.size);
        at += header.size;
    }
}
void KeepDevice(int32_t id, const CoreString& name, const CoreString& descriptor)
{
    g_Devices.push_back(std::to_string(id) + "|" + name.c_str() + "|" + descriptor.c_str());
}

std::atomic<double> g_Now{0.0};
double FakeClock()
{
    return g_Now.load();
}

template<typename Record>
Record As(const std::vector<uint8_t>& bytes)
{
    Record record;
    std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof(record)));
    return record;
}

const std::u16string kPadPath = u"\\\\?\\HID#VID_0F0D&PID_0092#1&2&0#{4d1e55b2-f16f-11cf-88cb-001111000030}";

HidDeviceDesc Pad()
{
    HidDeviceDesc desc;
    desc.path = kPadPath;
    desc.vendorId = 0x0F0D;
    desc.productId = 0x92;
    desc.product = u"Pad \"Pro\"";
    desc.manufacturer = u"Maker";
    desc.caps.usagePage = 1;
    desc.caps.usage = 5;
    HidButtonCaps buttons;
    buttons.isRange = true;
    buttons.usageMin = 1;
    buttons.usageMax = 4;
    desc.buttonCaps.push_back(buttons);
    HidValueCaps x;
    x.usageMin = 0x30;
    x.logicalMin = 0;
    x.logicalMax = 200;
    desc.valueCaps.push_back(x);
    FinalizeHidDevice(desc);
    return desc;
}

class NativeInputBackendThreadTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ResetUserState();
        ResetDeviceState();
        ResetNativeInputSystem();
        g_Records.clear();
        g_Devices.clear();
        g_Now = 0.0;
        SetHidReaderClock(&FakeClock);
        SetHidPollingFrequency(1000.0f);
        NativeInputCallbacks callbacks;
        callbacks.notifyEvents = &KeepEvents;
        callbacks.notifyDeviceDiscovered = &KeepDevice;
        SetNativeInputCallbacks(callbacks);
        SetHidDeviceProvider(&m_Devices);
        m_Backend.Init(nullptr);
        FlushNativeInput();
        g_Devices.clear();
    }
    void TearDown() override
    {
        m_Backend.Shutdown();
        SetHidDeviceProvider(nullptr);
        SetHidReaderClock(nullptr);
        ResetNativeInputSystem();
        ResetDeviceState();
        ResetUserState();
        EngineFixture::TearDown();
    }
    // Lets the reader finish two more passes (one may be under way).
    void Passes(int count = 2)
    {
        uint64_t target = GetHidReaderPassCount() + static_cast<uint64_t>(count);
        for (int i = 0; i < 4000 && GetHidReaderPassCount() < target; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GE(GetHidReaderPassCount(), target) << "the reader stopped";
    }
    // Moves the clock past the next scan and lets it run.
    void Scan()
    {
        g_Now = g_Now.load() + 1.5;
        Passes();
        FlushNativeInput();
    }
    void Send(uint32_t message, intptr_t lParam)
    {
        bool handled = false;
        m_Backend.ProcessMessage(nullptr, message, 0, lParam, handled);
    }

    FakeHidProvider m_Devices;
    NativeInputBackend m_Backend;
};

intptr_t KeyParam(uint32_t scanCode, uint32_t repeat, bool extended, bool released)
{
    return static_cast<intptr_t>(repeat | (scanCode << 16) | (extended ? 1u << 24 : 0u) | (released ? 1u << 31 : 0u));
}

TEST_F(NativeInputBackendThreadTest, KeyMessagesQueueUsLayoutCodesPerRepeat)
{
    const struct
    {
        const char* what;
        uint32_t message;
        intptr_t lParam;
        std::vector<std::pair<int32_t, int32_t>> events; // type, key code
    } cases[] = {
        {"a press", kWmKeyDown, KeyParam(0x1E, 1, false, false), {{3, 97}}},
        {"auto-repeat: one repeat record per count",
         kWmKeyDown,
         KeyParam(0x1E, 3, false, false),
         {{5, 97}, {5, 97}, {5, 97}}},
        {"a release", kWmKeyUp, KeyParam(0x1E, 1, false, true), {{4, 97}}},
        {"left control", kWmKeyDown, KeyParam(0x1D, 1, false, false), {{3, 306}}},
        {"right control shares its code", kWmKeyDown, KeyParam(0x1D, 1, true, false), {{3, 306}}},
        {"shift has no code", kWmKeyDown, KeyParam(0x2A, 1, false, false), {{3, 0}}},
        {"alt has no code", kWmSysKeyDown, KeyParam(0x38, 1, false, false), {{3, 0}}},
        {"an unknown scan code queues nothing", kWmKeyDown, KeyParam(0x7F, 1, false, false), {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_Records.clear();
        Send(c.message, c.lParam);
        FlushNativeInputEvents();
        std::vector<std::pair<int32_t, int32_t>> seen;
        for (const auto& bytes : g_Records)
        {
            NativeInputKeyEvent key = As<NativeInputKeyEvent>(bytes);
            EXPECT_EQ(key.header.size, 32);
            EXPECT_EQ(key.header.deviceId, m_Backend.GetKeyboardId());
            seen.emplace_back(key.header.type, key.keyCode);
        }
        EXPECT_EQ(seen, c.events);
    }
    // The keyboard describes its keys.
    CoreString text;
    ASSERT_TRUE(GetDeviceControlConfiguration(m_Backend.GetKeyboardId(), 'A', text));
    EXPECT_EQ(std::string(text.c_str()), "{ \"keyCode\" : \"65\", \"scanCode\" : \"30\", \"symbol\" : \"A\" }");
}

TEST_F(NativeInputBackendThreadTest, MousePacketsQueueMotionButtonsAndTheWheel)
{
    RawInput packet;
    packet.header.type = kRimTypeMouse;
    packet.mouse.lastX = 4;
    packet.mouse.lastY = -2;
    packet.mouse.buttonFlags = kRiMouseLeftButtonDown | kRiMouseWheel;
    packet.mouse.buttonData = -120;
    // The window is gone by the time the packet is read: still read.
    ASSERT_TRUE(PostRawInput(nullptr, packet, nullptr));
    Message message;
    ASSERT_TRUE(PeekMessage(message, kPmRemove));
    Send(kWmInput, message.lParam);
    FlushNativeInputEvents();
    ASSERT_EQ(g_Records.size(), 3u);
    NativeInputPointerEvent moved = As<NativeInputPointerEvent>(g_Records[0]);
    EXPECT_EQ(moved.header.type, kNativeInputPointerMoved);
    EXPECT_EQ(moved.deltaX, 4.0f);
    EXPECT_EQ(moved.deltaY, -2.0f);
    NativeInputControlEvent left = As<NativeInputControlEvent>(g_Records[1]);
    EXPECT_EQ(left.control, 11);
    EXPECT_EQ(left.value, 1.0);
    NativeInputControlEvent wheel = As<NativeInputControlEvent>(g_Records[2]);
    EXPECT_EQ(wheel.control, 15);
    EXPECT_EQ(wheel.integerValue, -120);
    EXPECT_EQ(wheel.value, -120.0);
}

TEST_F(NativeInputBackendThreadTest, TheReaderDescribesReadsAndReconnectsAPad)
{
    // The reader thread is named for the system's thread list.
    bool named = false;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        named = named || name == "HIDInput";
    }
    EXPECT_TRUE(named);

    HidDeviceDesc pad = Pad();
    m_Devices.Plug(pad);
    Scan();
    ASSERT_EQ(g_Devices.size(), 1u);
    const std::string& device = g_Devices[0];
    int32_t id = std::stoi(device.substr(0, device.find('|')));
    EXPECT_NE(device.find("|Windows GenericDesktop Gamepad Pad \"Pro\" Maker  (HID)|"), std::string::npos);
    EXPECT_NE(device.find("{\"vendorID\":3853,\"productID\":146,\"versionNumber\":0,\"manufacturer\":\"Maker\","
                          "\"product\":\"Pad \\\"Pro\\\"\",\"serialNumber\":\"\",\"usage\":\"Gamepad\","
                          "\"usagePage\":\"GenericDesktop\",\"elements\":[{\"index\":0,"),
              std::string::npos)
        << device;
    EXPECT_NE(device.find("\"usage\":\"X\",\"usagePage\":\"GenericDesktop\""), std::string::npos);

    // A changed value: raw and normalised; a released button reads 0 again.
    m_Devices.SendItems(kPadPath, {HidData{4, 0, 150}, HidData{1, 0, 1}});
    Passes();
    m_Devices.SendItems(kPadPath, {HidData{4, 0, 150}});
    Passes();
    FlushNativeInputEvents();
    ASSERT_EQ(g_Records.size(), 3u);
    NativeInputControlEvent x = As<NativeInputControlEvent>(g_Records[1]);
    EXPECT_EQ(x.header.deviceId, id);
    EXPECT_EQ(x.control, 4);
    EXPECT_EQ(x.integerValue, 150);
    EXPECT_DOUBLE_EQ(x.value, 0.5);
    NativeInputControlEvent released = As<NativeInputControlEvent>(g_Records[2]);
    EXPECT_EQ(released.control, 1);
    EXPECT_EQ(released.integerValue, 0);
    EXPECT_EQ(released.value, -1.0);

    g_Records.clear();
    m_Devices.Unplug(kPadPath);
    Scan();
    Scan();
    ASSERT_EQ(g_Records.size(), 1u);
    EXPECT_EQ(As<NativeInputEventHeader>(g_Records[0]).type, kNativeInputDeviceDisconnected);
    EXPECT_EQ(As<NativeInputEventHeader>(g_Records[0]).deviceId, id);
    EXPECT_EQ(As<NativeInputEventHeader>(g_Records[0]).time, -1.0);

    g_Records.clear();
    m_Devices.Plug(pad);
    Scan();
    ASSERT_EQ(g_Records.size(), 1u);
    EXPECT_EQ(As<NativeInputEventHeader>(g_Records[0]).type, kNativeInputDeviceConnected);
    EXPECT_EQ(As<NativeInputEventHeader>(g_Records[0]).deviceId, id);
    EXPECT_EQ(g_Devices.size(), 1u) << "no second description";
}

TEST_F(NativeInputBackendThreadTest, NoDeviceIsReadWhileInactive)
{
    m_Devices.Plug(Pad());
    Scan();
    g_Records.clear();
    m_Backend.SetActive(false);
    // At most the pass under way may still finish.
    uint64_t before = GetHidReaderPassCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m_Devices.SendItems(kPadPath, {HidData{4, 0, 100}});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(GetHidReaderPassCount(), before + 1);
    FlushNativeInputEvents();
    EXPECT_TRUE(g_Records.empty());
    // Keyboard messages still queue.
    Send(kWmKeyDown, KeyParam(0x1E, 1, false, false));
    m_Backend.SetActive(true);
    Passes();
    FlushNativeInputEvents();
    ASSERT_EQ(g_Records.size(), 2u);
    EXPECT_EQ(As<NativeInputEventHeader>(g_Records[0]).type, kNativeInputKeyDown);
    EXPECT_EQ(As<NativeInputControlEvent>(g_Records[1]).integerValue, 100);
}
} // namespace
