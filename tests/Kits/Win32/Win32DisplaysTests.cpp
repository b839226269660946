/*
 * Checks a fake set of monitors through the display device and settings calls, the system metrics
 * and the DXGI factory's outputs. The fixture installs the monitors before each of its tests and
 * empties the list afterwards. A separate test puts a recording window system under the window
 * calls and checks both directions: top-level changes are reported to it, and a client size set
 * from its side reaches the window as a size message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kits/DXGI/DxgiFactory.h"
#include "Kits/Win32/Win32Displays.h"
#include "Kits/Win32/Win32WindowSystem.h"

using namespace win32;

namespace
{
// The last mode in the list becomes the current one, so modes must not be empty. DISPLAY2 below
// therefore runs at 1280x1024 with 16 bits, not in its 75 Hz mode.
SourceMonitor Monitor(const char* name, Rect rect, std::vector<SourceMode> modes)
{
    SourceMonitor monitor;
    monitor.deviceName = name;
    monitor.rect = rect;
    monitor.current = modes.back();
    monitor.modes = modes;
    return monitor;
}

SourceMode Mode(int32_t w, int32_t h, uint32_t hz = 60, int32_t bits = 32)
{
    SourceMode mode;
    mode.width = w;
    mode.height = h;
    mode.refreshNumerator = hz;
    mode.bitsPerPixel = bits;
    return mode;
}

class DisplaySourceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SourceMonitor detached = Monitor("\\\\.\\DISPLAY3", Rect{5000, 0, 5800, 600}, {Mode(800, 600)});
        detached.attached = false;
        // DISPLAY2 lies left of the primary and starts 200 above it, which gives negative
        // coordinates. The detached monitor sits far to the right, so counting it would widen the
        // virtual screen.
        SetFakeDisplays(
            {Monitor("\\\\.\\DISPLAY1", Rect{0, 0, 1920, 1080}, {Mode(1280, 720), Mode(1920, 1080)}),
             Monitor("\\\\.\\DISPLAY2", Rect{-1280, -200, 0, 824}, {Mode(1280, 1024, 75), Mode(1280, 1024, 60, 16)}),
             detached});
    }
    void TearDown() override { SetFakeDisplays({}); }
};

TEST_F(DisplaySourceTest, DevicesSettingsMetricsAndTestSwitches)
{
    DisplayDevice device;
    ASSERT_TRUE(EnumDisplayDevicesA(nullptr, 0, device, 0));
    EXPECT_STREQ("\\\\.\\DISPLAY1", device.deviceName);
    EXPECT_EQ(kDisplayDeviceAttachedToDesktop | kDisplayDevicePrimary, device.stateFlags);
    // Enumeration by index includes the detached monitor, with no flags set; index 3 is the first
    // past the end.
    ASSERT_TRUE(EnumDisplayDevicesA(nullptr, 2, device, 0));
    EXPECT_EQ(0u, device.stateFlags);
    EXPECT_FALSE(EnumDisplayDevicesA(nullptr, 3, device, 0));

    DevMode mode;
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, kEnumCurrentSettings, mode));
    EXPECT_EQ(1920u, mode.pelsWidth);
    ASSERT_TRUE(EnumDisplaySettingsA("\\\\.\\DISPLAY2", 1, mode));
    EXPECT_EQ(16u, mode.bitsPerPel);
    EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\DISPLAY2", 2, mode));
    EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\NOPE", kEnumCurrentSettings, mode));

    // The detached monitor is outside the virtual screen.
    EXPECT_EQ(-1280, GetSystemMetrics(kSmXVirtualScreen));
    EXPECT_EQ(-200, GetSystemMetrics(kSmYVirtualScreen));
    // The two attached rects together run from -1280 to 1920 and from -200 to 1080, hence 3200 by
    // 1280.
    EXPECT_EQ(3200, GetSystemMetrics(kSmCxVirtualScreen));
    EXPECT_EQ(1280, GetSystemMetrics(kSmCyVirtualScreen));
    EXPECT_EQ(1920, GetSystemMetrics(kSmCxScreen));

    DevMode listed;
    listed.fields = kDmPelsWidth | kDmPelsHeight | kDmDisplayFrequency;
    listed.pelsWidth = 1280;
    listed.pelsHeight = 1024;
    listed.displayFrequency = 75;
    EXPECT_EQ(kDispChangeSuccessful, ChangeDisplaySettingsExA("\\\\.\\DISPLAY2", &listed, kCdsTest));
    // Without a device name the call asks the primary, which has no 1280x1024 mode.
    EXPECT_EQ(kDispChangeBadMode, ChangeDisplaySettingsA(&listed, kCdsTest));
    listed.displayFrequency = 50;
    EXPECT_EQ(kDispChangeBadMode, ChangeDisplaySettingsExA("\\\\.\\DISPLAY2", &listed, kCdsTest));
}

TEST_F(DisplaySourceTest, TheFactoryListsAttachedOutputsWithTheirModes)
{
    dxgi::Factory* factory = nullptr;
    ASSERT_EQ(dxgi::kOk, dxgi::CreateDXGIFactory(&factory));
    dxgi::Adapter* adapter = nullptr;
    ASSERT_EQ(dxgi::kOk, factory->EnumAdapters(0, &adapter));
    dxgi::Adapter* none = nullptr;
    EXPECT_EQ(dxgi::kNotFound, factory->EnumAdapters(1, &none));
    std::vector<std::string> names;
    dxgi::Output* output = nullptr;
    for (uint32_t i = 0; adapter->EnumOutputs(i, &output) == dxgi::kOk; ++i)
    {
        dxgi::OutputDesc desc;
        ASSERT_EQ(dxgi::kOk, output->GetDesc(desc));
        // Narrows each char16_t by itself, which is enough for these ASCII names.
        names.push_back(
            std::string(desc.deviceName, desc.deviceName + std::char_traits<char16_t>::length(desc.deviceName)));
        if (i == 1)
        {
            EXPECT_EQ(-1280, desc.desktopCoordinates.left);
            uint32_t count = 0;
            // The first call passes no array and gets the count; the second fills the array, with
            // count going in as 1 to match its size. The 16-bit mode is not listed for this 32-bit
            // format, so one of the two modes remains.
            ASSERT_EQ(dxgi::kOk, output->GetDisplayModeList(dxgi::kFormatR8G8B8A8Unorm, 0, &count, nullptr));
            EXPECT_EQ(1u, count);
            dxgi::ModeDesc modes[1];
            ASSERT_EQ(dxgi::kOk, output->GetDisplayModeList(dxgi::kFormatR8G8B8A8Unorm, 0, &count, modes));
            EXPECT_EQ(75u, modes[0].refreshRate.numerator);
            EXPECT_EQ(1u, modes[0].refreshRate.denominator);
            // A format with no modes is a success with a count of 0, not an error.
            EXPECT_EQ(dxgi::kOk, output->GetDisplayModeList(99, 0, &count, nullptr));
            EXPECT_EQ(0u, count);
        }
        output->Release();
    }
    EXPECT_EQ((std::vector<std::string>{"\\\\.\\DISPLAY1", "\\\\.\\DISPLAY2"}), names);
    adapter->Release();
    factory->Release();
}

// Notifications share one list so that their order can be compared. Pumps are counted apart, since
// the test asks only for at least one.
class RecordingSystem : public WindowSystem
{
public:
    void WindowCreated(WindowHandle) override { events.push_back("created"); }
    void WindowDestroyed(WindowHandle) override { events.push_back("destroyed"); }
    void WindowChanged(WindowHandle) override { events.push_back("changed"); }
    void CursorShown(bool shown) override { events.push_back(shown ? "cursor shown" : "cursor hidden"); }
    int EventDescriptor() override { return -1; }
    void DispatchPendingEvents() override { ++pumps; }
    std::vector<std::string> events;
    int pumps = 0;
};

int g_Sizes = 0;
intptr_t CountSizes(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == kWmSize)
        ++g_Sizes;
    return DefWindowProc(window, message, wParam, lParam);
}

TEST(Win32WindowSystem, TopLevelChangesReachTheSystemAndItsSizesComeBackAsWmSize)
{
    ResetUserState();
    if (FindClass("WindowSystemTest", nullptr, nullptr) == 0)
    {
        WindowClassDesc desc;
        desc.name = "WindowSystemTest";
        desc.procedure = &CountSizes;
        RegisterClass(desc, nullptr);
    }
    RecordingSystem system;
    SetWindowSystem(&system);
    CreateWindowDesc desc;
    desc.className = "WindowSystemTest";
    desc.style = kWsOverlappedWindow;
    WindowHandle top = CreateWindowEx(desc, nullptr);
    // Reusing desc with a parent makes the second window a child. Its creation, text, move and
    // destruction are not among the expected events.
    desc.parent = top;
    WindowHandle child = CreateWindowEx(desc, nullptr);
    SetWindowText(top, u"title");
    SetWindowText(child, u"child");
    ShowWindow(top, kSwShow);
    SetWindowPos(child, nullptr, 1, 1, 10, 10, 0);
    // Hiding takes a counter of 0 to -1 and showing takes it back to 0, so when -1 is returned
    // here both cursor events are expected.
    const int32_t counter = ShowCursor(false);
    ShowCursor(true);
    Message message;
    PeekMessage(message, kPmNoRemove);
    EXPECT_GE(system.pumps, 1);
    // Drops the sizes counted during the steps above, as both windows share this procedure.
    g_Sizes = 0;
    ASSERT_TRUE(SetClientSizeFromSystem(top, 300, 200));
    Rect client;
    GetClientRect(top, client);
    EXPECT_EQ(300, client.right);
    EXPECT_EQ(200, client.bottom);
    EXPECT_EQ(1, g_Sizes);
    // Asking for the size already in place succeeds but sends no second size message.
    EXPECT_TRUE(SetClientSizeFromSystem(top, 300, 200));
    EXPECT_EQ(1, g_Sizes);
    DestroyWindow(child, nullptr);
    DestroyWindow(top, nullptr);
    // Has to come before system goes out of scope, as the registered pointer refers to this local.
    SetWindowSystem(nullptr);
    std::vector<std::string> expected = {"created", "changed", "changed"};
    expected.push_back(counter == -1 ? "cursor hidden" : "changed");
    if (counter == -1)
        expected.push_back("cursor shown");
    expected.push_back("destroyed");
    EXPECT_EQ(expected, system.events);
    ResetUserState();
}
} // namespace
