// HID joysticks and raw input over the kit's fake device provider: the
// devices offered at start, capability mapping, report parsing, hats,
// normalisation, XInput triggers, numbering and reconnection, mouse packets,
// device notifications, touch and the IME.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kits/Win32/Win32Hid.h"
#include "Kits/Win32/Win32Input.h"
#include "Kits/Win32/Win32System.h"
#include "Kits/Win32/Win32User.h"
#include "Platform/Windows/HidJoystick.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/ShellStartupSteps.h"
#include "Platform/Windows/WinInput.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/GUIEventManager.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
using namespace win32;

// These numbers come from the HID usage tables for the generic desktop page and must not be
// renumbered.
enum Usage : uint16_t
{
    kX = 0x30,
    kY = 0x31,
    kZ = 0x32,
    kRx = 0x33,
    kRy = 0x34,
    kRz = 0x35,
    kSlider = 0x36,
    kHat = 0x39,
};

// Describes one value control without a null state. The bit size has to be large enough for the
// raw values a test sends: 8 bits reach 255, and the row with 65535 needs 16.
HidValueCaps Value(uint16_t usage, int32_t logicalMin = 0, int32_t logicalMax = 255, uint16_t bits = 8)
{
    HidValueCaps cap;
    cap.usageMin = usage;
    cap.logicalMin = logicalMin;
    cap.logicalMax = logicalMax;
    cap.bitSize = bits;
    return cap;
}

// The default hat has the eight directions 0 to 7 in four bits. The null state makes a raw value
// outside that range, such as 8, mean centred.
HidValueCaps Hat(int32_t logicalMax = 7)
{
    HidValueCaps cap = Value(kHat, 0, logicalMax, 4);
    cap.hasNull = true;
    return cap;
}

HidDeviceDesc Pad(const std::u16string& path, const std::u16string& product, std::vector<HidValueCaps> values,
                  uint16_t buttons = 12, uint16_t usagePage = 1, uint16_t usage = 5)
{
    HidDeviceDesc desc;
    desc.path = path;
    desc.product = product;
    desc.caps.usagePage = usagePage;
    desc.caps.usage = usage;
    // With no buttons the range would run from 1 to 0, so the entry is left out.
    if (buttons > 0)
    {
        HidButtonCaps range;
        range.isRange = true;
        range.usageMin = 1;
        range.usageMax = buttons;
        desc.buttonCaps.push_back(range);
    }
    desc.valueCaps = std::move(values);
    // Has to come after all caps are in place: it gives the controls their data indices, and
    // ValueIndex() reads them from the finished description.
    FinalizeHidDevice(desc);
    return desc;
}

// The data index of the n-th value of a finalized device.
uint16_t ValueIndex(const HidDeviceDesc& desc, size_t n)
{
    return desc.valueCaps[n].dataIndexMin;
}

// The path identifies a device: reports, unplugging and reconnecting all go by it. Neither of
// these two contains "IG_", so their pads are treated as plain HID devices without XInput
// triggers.
const std::u16string kPadPath = u"\\\\?\\HID#VID_1234&PID_0001#7&1&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const std::u16string kOtherPath = u"\\\\?\\HID#VID_1234&PID_0002#7&2&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// Raw trigger positions from 0 to 255 that the fake reports for slot 0. A test sets them before it
// polls.
uint32_t g_LeftTrigger = 0;
uint32_t g_RightTrigger = 0;
uint32_t FakeXInputGetState(uint32_t slot, XInputState* state)
{
    // Only the first slot has a controller; the others answer as empty ones.
    if (slot != 0)
        return kErrorDeviceNotConnected;
    *state = XInputState();
    state->gamepad.leftTrigger = static_cast<uint8_t>(g_LeftTrigger);
    state->gamepad.rightTrigger = static_cast<uint8_t>(g_RightTrigger);
    return 0;
}

// The window hands its messages to the input, as the main window does.
intptr_t InputProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    bool handled = false;
    intptr_t result = ProcessInputMessage(window, message, wParam, lParam, handled);
    // Device changes are answered with the input's own result. Other messages go on to the default
    // handling even after the input has seen them.
    return message == kWmDeviceChange ? result : DefWindowProc(window, message, wParam, lParam);
}

// Runs the real input code over a fake HID provider and a real window of the kit. Tests plug
// devices into m_Devices, call Start(), send reports and poll, then read the joystick state or,
// after Update(), the InputManager. The backend lives from Start() to ShutdownInput(), so
// references into it must not be used beyond that.
class RawInputDeviceTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The window, device and IME state is process-wide, so it is cleared before the class is
        // registered and the window made.
        ResetUserState();
        ResetDeviceState();
        ResetImeState();
        ASSERT_NE(RegisterWindowClass("RawInputTestClass", &InputProc, 0), 0);
        CreateWindowDesc desc;
        desc.className = "RawInputTestClass";
        // A popup without a border has no frame, so the corner of the window is also the corner of
        // the game area. The touch and IME tests count on that when they compute positions from
        // GetWindowRect.
        desc.style = kWsPopup | kWsVisible;
        desc.x = 100;
        desc.y = 50;
        desc.width = 640;
        desc.height = 480;
        m_Window = CreateWindowEx(desc, nullptr);
        GetPlayerShellState().mainWindow = m_Window;
        m_Input = static_cast<InputManager*>(
            Object::Produce(&InputManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kInputManagerSlot, m_Input);
        // Has to be in place before Start(), which looks for the devices already plugged in.
        SetHidDeviceProvider(&m_Devices);
        GetInputEventQueue().Clear();
    }
    void TearDown() override
    {
        // Input is stopped first, while its provider, window and manager still exist. Several
        // tests have already shut it down or never started it, so this call must cope with nothing
        // running.
        ShutdownInput();
        SetHidDeviceProvider(nullptr);
        RemoveBuiltinModule("xinput1_3.dll");
        RemoveBuiltinModule("User32.dll");
        SetManagerInContext(kInputManagerSlot, nullptr);
        DestroyAndFreeObject(m_Input);
        GetInputEventQueue().Clear();
        GetPlayerShellState().mainWindow = nullptr;
        ResetImeState();
        ResetDeviceState();
        ResetUserState();
        UnregisterWindowClass("RawInputTestClass");
        EngineFixture::TearDown();
    }
    RawInputBackend& Start()
    {
        InitializeInput(m_Window);
        EXPECT_TRUE(IsInputInitialized());
        ActivateInput();
        // Dereferences the backend, so this helper is only for tests whose start succeeds; the
        // failing start calls InitializeInput itself.
        return *GetRawInputBackend();
    }
    // Delivers every posted message of the window to the input backend.
    void Pump()
    {
        Message message;
        // Bounded: a visible window keeps a paint message pending.
        for (int i = 0; i < 64 && PeekMessage(message, kPmRemove); ++i)
        {
            // Other messages are taken off the queue and dropped here; only raw input goes on.
            if (message.message != kWmInput)
                continue;
            bool handled = false;
            ProcessInputMessage(message.window, message.message, message.wParam, message.lParam, handled);
        }
    }
    // Plugs, reports and reads one frame of a joystick: its state's axes.
    JoystickState& Report(const HidDeviceDesc& desc, const std::vector<HidData>& items)
    {
        // The device must be plugged in already; this only sends it one report.
        m_Devices.SendItems(desc.path, items);
        // True means that no read failed in this poll. A device found to be gone makes it false.
        EXPECT_TRUE(GetRawInputBackend()->PollDevices());
        // Reads joystick 0 whatever device was passed in, so the device under test has to be the
        // first one plugged.
        JoystickState* state = GetRawInputBackend()->GetJoystickState(0);
        EXPECT_NE(state, nullptr);
        return *state;
    }

    // Handed to the kit by address, so TearDown takes it out again before the fixture is
    // destroyed.
    FakeHidProvider m_Devices;
    WindowHandle m_Window = nullptr;
    InputManager* m_Input = nullptr;
};

TEST_F(RawInputDeviceTest, OnlyJoysticksGamepadsAndSimulationControlsAreAddedAtStartQuietly)
{
    // The last two arguments are usage page and usage. On page 1 the stick (4) and the pad (5) are
    // taken, and the keyboard (6) and the power control (0x80) are not. The wheel comes in through
    // page 2, and page 12 is left out.
    m_Devices.Plug(Pad(u"\\\\?\\HID#keyboard", u"Keyboard", {}, 0, 1, 6));
    m_Devices.Plug(Pad(u"\\\\?\\HID#consumer", u"Media keys", {}, 0, 12, 1));
    m_Devices.Plug(Pad(u"\\\\?\\HID#system", u"Power", {}, 0, 1, 0x80));
    m_Devices.Plug(Pad(u"\\\\?\\HID#stick", u"Stick", {Value(kX)}, 4, 1, 4));
    m_Devices.Plug(Pad(u"\\\\?\\HID#pad", u"Pad", {Value(kX)}, 4, 1, 5));
    m_Devices.Plug(Pad(u"\\\\?\\HID#wheel", u"Wheel", {Value(0xBA)}, 4, 2, 0xC5));
    LogCapture logs;
    RawInputBackend& backend = Start();
    ASSERT_EQ(backend.GetJoysticks().size(), 3u);
    // Numbers 0 to 2 went to the three accepted devices; the refused ones used none up.
    EXPECT_EQ(backend.GetNextJoystickNumber(), 3);
    dynamic_array<CoreString> names;
    backend.GetJoystickNames(names);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(std::string(names[0].c_str()), "Stick");
    EXPECT_EQ(std::string(names[2].c_str()), "Wheel");
    // Devices found at the start are added without a message; one plugged in later is announced.
    EXPECT_EQ(logs.Count("Joystick connected"), 0);
    // The mouse is registered for raw input, delivered in the background too.
    std::vector<RawInputDevice> registered = GetRegisteredRawInputDevices();
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].usagePage, 1);
    EXPECT_EQ(registered[0].usage, 2);
    // Windows accepts the input sink flag only together with a target window, so the two belong
    // together.
    EXPECT_EQ(registered[0].flags, uint32_t(kRideviceInputSink));
    EXPECT_EQ(registered[0].target, m_Window);
}

TEST_F(RawInputDeviceTest, AFailedMouseRegistrationFailsTheStart)
{
    // Arms a single failure, so it has to come right before the start that registers the mouse.
    FailNextRawInputRegistration(kErrorAccessDenied);
    LogCapture logs;
    testing::internal::CaptureStdout();
    InitializeInput(m_Window);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(IsInputInitialized());
    EXPECT_EQ(logs.Count("<RI> Failed to register devices:\r\nAccess is denied."), 1);
    EXPECT_NE(printed.find("<RI> Input initialization failed."), std::string::npos);
}

TEST_F(RawInputDeviceTest, MousePacketsAddRelativeMotionAndOneWheelStepEach)
{
    RawInputBackend& backend = Start();
    // Motion is halved and y is turned to point up, so (6, -4) becomes (3, 2). The wheel keeps
    // only its direction: 240 and 360 both count as one step. Absolute positions and packets of
    // another type add nothing, although their coordinates are filled in.
    const struct
    {
        const char* what;
        uint32_t type;
        uint16_t flags;
        uint16_t buttonFlags;
        int16_t buttonData;
        int32_t x, y;
        float dx, dy, wheelX, wheelY;
    } cases[] = {
        {"relative motion", kRimTypeMouse, kMouseMoveRelative, 0, 0, 6, -4, 3.0f, 2.0f, 0, 0},
        {"two notches count as one step", kRimTypeMouse, kMouseMoveRelative, kRiMouseWheel, 240, 0, 0, 0, 0, 0, 1},
        {"down the wheel", kRimTypeMouse, kMouseMoveRelative, kRiMouseWheel, -120, 0, 0, 0, 0, 0, -1},
        {"horizontal wheel", kRimTypeMouse, kMouseMoveRelative, kRiMouseHWheel, 360, 0, 0, 0, 0, 1, 0},
        {"a pen tablet's absolute position", kRimTypeMouse, kMouseMoveAbsolute, 0, 0, 30000, 20000, 0, 0, 0, 0},
        {"keyboard packets", kRimTypeKeyboard, 0, 0, 0, 5, 5, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RawInput packet;
        packet.header.type = c.type;
        packet.mouse.flags = c.flags;
        packet.mouse.buttonFlags = c.buttonFlags;
        packet.mouse.buttonData = c.buttonData;
        packet.mouse.lastX = c.x;
        packet.mouse.lastY = c.y;
        ASSERT_TRUE(PostRawInput(m_Window, packet, nullptr));
        Pump();
        // Packets only collect in the backend; Update passes the sum to the manager.
        backend.Update(false);
        EXPECT_EQ(m_Input->GetMouseDelta(0), c.dx);
        EXPECT_EQ(m_Input->GetMouseDelta(1), c.dy);
        EXPECT_EQ(m_Input->GetMouseDelta(2), c.wheelX);
        EXPECT_EQ(m_Input->GetMouseDelta(3), c.wheelY);
        // Clears the deltas, so the next row starts from zero.
        m_Input->InputEndFrame();
    }
    // Pointer motion arrives as packets at the registered window.
    DeliverRawMouseMotion(10, 10);
    Pump();
    backend.Update(false);
    EXPECT_EQ(m_Input->GetMouseDelta(0), 5.0f);
    // A packet that is gone is dropped with a message.
    LogCapture logs;
    bool handled = false;
    // No packet stands behind this handle, so fetching its data fails.
    ProcessInputMessage(m_Window, kWmInput, 0, 999999, handled);
    EXPECT_EQ(logs.Count("<RI> Failed to get input data:"), 1);
}

TEST_F(RawInputDeviceTest, ValuesMapToCompactAxesSlidersAndHats)
{
    // Axes are handed out without gaps: Rx and Ry take 2 and 3 when Z and Rz are missing. Sliders
    // follow the axes and hats come last with two axes each, x first. An expected -1 marks an
    // ignored value, which also takes no number: after the refused hat, Y still gets axis 1.
    const struct
    {
        const char* what;
        std::vector<HidValueCaps> values;
        // Per value: the axis its maximum drives to +1 (hats: right, the x axis).
        std::vector<int32_t> axes;
    } cases[] = {
        {"X, Y, Z, Rz, one slider and one hat",
         {Value(kX), Value(kY), Value(kZ), Value(kRz), Value(kSlider), Hat()},
         {0, 1, 2, 3, 4, 5}},
        {"X, Y, Rx, Ry and a hat", {Value(kX), Value(kY), Value(kRx), Value(kRy), Hat()}, {0, 1, 2, 3, 4}},
        {"a slider before X still sorts after the axes", {Value(kSlider), Value(kX)}, {1, 0}},
        {"a third slider is ignored", {Value(kSlider), Value(kSlider), Value(kSlider), Value(kX)}, {1, 2, -1, 0}},
        {"a hat of 9 logical values is ignored", {Value(kX), Hat(8), Value(kY)}, {0, -1, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        HidDeviceDesc desc = Pad(kPadPath, u"Pad", c.values);
        m_Devices.Plug(desc);
        Start();
        // Each pass drives one value to its end and keeps the others at rest. Resting axes report
        // 0, which reads as -1, and resting hats report 8, which reads as 0, so +1 can come only
        // from the value under test.
        for (size_t n = 0; n < c.values.size(); ++n)
        {
            SCOPED_TRACE(n);
            std::vector<HidData> items;
            for (size_t k = 0; k < c.values.size(); ++k)
            {
                bool hat = c.values[k].usageMin == kHat;
                // The hat's "right" is 2; others rest at their null value.
                uint32_t raw = hat ? (k == n ? 2u : 8u) : (k == n ? 255u : 0u);
                items.push_back(HidData{ValueIndex(desc, k), 0, raw});
            }
            JoystickState& state = Report(desc, items);
            // For an ignored value the expected axis is -1, which matches no index, so none of the
            // eight may read +1.
            for (int32_t axis = 0; axis < 8; ++axis)
                EXPECT_EQ(state.axes[axis] == 1.0f, axis == c.axes[n]) << "axis " << axis;
        }
        // Input stops before the device goes, so the running backend sees no removal, and the next
        // row can use the same path afresh.
        ShutdownInput();
        m_Devices.Unplug(kPadPath);
    }
}

TEST_F(RawInputDeviceTest, AxesNormaliseContinuouslyOverTheirRange)
{
    // The result is twice the raw value over the maximum, less one, held at +1: 125 of 200 gives
    // 1.25 - 1 = 0.25, and 250 of 200 would give 1.5. A maximum of -1 in 16 bits is read as 65535,
    // so raw 0 lands on -1 there. With a minimum of 100, raw 100 of 200 still gives 0, since only
    // the maximum counts. A maximum of 0 must not lead to a division.
    const struct
    {
        const char* what;
        int32_t logicalMin, logicalMax;
        uint16_t bits;
        uint32_t raw;
        float expected;
    } cases[] = {
        {"the maximum", 0, 255, 8, 255, 1.0f},
        {"the minimum", 0, 255, 8, 0, -1.0f},
        {"a quarter stays a quarter", 0, 200, 8, 125, 0.25f},
        {"a maximum reported as -1 spans 0..65535", 0, -1, 16, 65535, 1.0f},
        {"its middle", 0, -1, 16, 0, -1.0f},
        {"the logical minimum is not used", 100, 200, 8, 100, 0.0f},
        {"an empty range gives 0", 0, 0, 8, 0, 0.0f},
        {"past the maximum holds at +1", 0, 200, 8, 250, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        HidDeviceDesc desc = Pad(kPadPath, u"Pad", {Value(kX, c.logicalMin, c.logicalMax, c.bits)});
        m_Devices.Plug(desc);
        Start();
        EXPECT_FLOAT_EQ(Report(desc, {HidData{ValueIndex(desc, 0), 0, c.raw}}).axes[0], c.expected);
        ShutdownInput();
        m_Devices.Unplug(kPadPath);
    }
    // The same formula called directly: 2 * 3 / 4 - 1 = 0.5, and 2 * 1 / 4 - 1 = -0.5.
    EXPECT_FLOAT_EQ(NormaliseHidAxis(3, 0, 4), 0.5f);
    EXPECT_FLOAT_EQ(NormaliseHidAxis(1, 0, 4), -0.5f);
}

TEST_F(RawInputDeviceTest, ButtonsAndHatsBecomeKeysAndDirections)
{
    HidDeviceDesc desc = Pad(kPadPath, u"Pad", {Value(kX), Value(kY), Hat()}, 12);
    m_Devices.Plug(desc);
    RawInputBackend& backend = Start();
    HidJoystick& joystick = *backend.GetJoysticks()[0];
    EXPECT_EQ(joystick.GetButtonBitCount(), 20u);
    uint16_t hat = ValueIndex(desc, 2);
    // Buttons 0 and 11 pressed, the hat down-left.
    JoystickState& state = Report(desc, {HidData{0, 0, 1}, HidData{11, 0, 1}, HidData{hat, 0, 5}});
    ASSERT_EQ(state.buttonEvents.size(), 2u);
    EXPECT_EQ(state.buttonEvents[1].button, 11);
    // X and Y take axes 0 and 1, so the hat gets 2 and 3. A diagonal has length one, so each part
    // is the square root of one half; down is negative.
    EXPECT_FLOAT_EQ(state.axes[2], -0.70710677f);
    EXPECT_FLOAT_EQ(state.axes[3], -0.70710677f);
    backend.Update(false);
    EXPECT_TRUE(m_Input->GetKey(KeyNameToKeyCode("joystick button 0")));
    // Key names and GetJoystickAxis count joysticks from 1, while the backend counts from 0; the
    // name without a number also reacts to this pad.
    EXPECT_TRUE(m_Input->GetKey(KeyNameToKeyCode("joystick 1 button 11")));
    EXPECT_FLOAT_EQ(m_Input->GetJoystickAxis(1, 2), -0.70710677f);
    // Update consumes the button events, so they have to be checked before it runs.
    EXPECT_TRUE(state.buttonEvents.empty());
    m_Input->InputEndFrame();

    // Button 0 released; the hat's null value centres both its axes.
    Report(desc, {HidData{11, 0, 1}, HidData{hat, 0, 8}});
    // A button that is missing from a report counts as released. Only changes make events: button
    // 11 is still held and adds none.
    ASSERT_EQ(state.buttonEvents.size(), 1u);
    EXPECT_EQ(state.buttonEvents[0].button, 0);
    EXPECT_FALSE(state.buttonEvents[0].pressed);
    EXPECT_EQ(state.axes[2], 0.0f);
    EXPECT_EQ(state.axes[3], 0.0f);
    backend.Update(false);
    EXPECT_FALSE(m_Input->GetKey(KeyNameToKeyCode("joystick 1 button 0")));

    // Losing the focus releases what is held; the next report presses again.
    DeactivateInput();
    ActivateInput();
    Report(desc, {HidData{11, 0, 1}});
    // Without the release at the loss of focus, button 11 would count as still held and this
    // report would bring no event.
    ASSERT_EQ(state.buttonEvents.size(), 1u);
    EXPECT_TRUE(state.buttonEvents[0].pressed);
}

TEST_F(RawInputDeviceTest, ReportsThatDoNotParseKeepThePreviousValues)
{
    HidDeviceDesc desc = Pad(kPadPath, u"Pad", {Value(kX)});
    m_Devices.Plug(desc);
    Start();
    Report(desc, {HidData{ValueIndex(desc, 0), 0, 255}});
    LogCapture logs;
    std::vector<uint8_t> wrongId = BuildHidReport(desc, {HidData{ValueIndex(desc, 0), 0, 0}});
    // The first byte is the report id, and this device has no report 7, so parsing fails.
    wrongId[0] = 7;
    m_Devices.SendReport(kPadPath, wrongId);
    // A short report is skipped without parsing.
    m_Devices.SendReport(kPadPath, {0});
    // Bad reports do not count as read failures, so the poll succeeds and the pad stays connected.
    EXPECT_TRUE(GetRawInputBackend()->PollDevices());
    // Had the refused report been used, its raw 0 would have moved the axis to -1.
    EXPECT_EQ(GetRawInputBackend()->GetJoystickState(0)->axes[0], 1.0f);
    EXPECT_EQ(logs.Count("<RI.Hid> Failed to get report data (0xc011000a)."), 1);
}

TEST_F(RawInputDeviceTest, XInputTriggersReplaceAxesEightAndNine)
{
    {
        testing::internal::CaptureStdout();
        // Neither library is registered yet, so both names are tried in turn and the load fails.
        EXPECT_FALSE(LoadXInput());
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("XInput1_3.dll not found. Trying XInput9_1_0.dll instead...\n"), std::string::npos);
        EXPECT_NE(printed.find("XInput9_1_0.dll not found either. XInput-based controllers will not have full "
                               "functionality.\n"),
                  std::string::npos);
    }
    ModuleExport exports[] = {{"XInputGetState", reinterpret_cast<void*>(&FakeXInputGetState)}};
    AddBuiltinModule("xinput1_3.dll", exports, 1, false);
    g_LeftTrigger = 255;
    g_RightTrigger = 51;
    const std::u16string path = u"\\\\?\\HID#VID_045E&PID_028E&IG_00#8&1&00#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    HidDeviceDesc desc = Pad(path, u"Controller", {Value(kX), Value(kY)});
    // Plugged in first so that it becomes joystick 0, the one Report() reads.
    m_Devices.Plug(desc);
    // A device without "IG_" in its path gets no triggers.
    HidDeviceDesc plain = Pad(kOtherPath, u"Plain", {Value(kX)});
    m_Devices.Plug(plain);
    RawInputBackend& backend = Start();
    JoystickState& state = Report(desc, {HidData{ValueIndex(desc, 0), 0, 255}});
    EXPECT_TRUE(state.usesXInput);
    EXPECT_EQ(state.xinputSlot, 0);
    EXPECT_EQ(state.axes[8], 1.0f);
    // Triggers are scaled by 255, so 51 gives 0.2, and they run from 0 to 1 rather than from -1.
    EXPECT_FLOAT_EQ(state.axes[9], 0.2f);
    m_Devices.SendItems(kOtherPath, {HidData{ValueIndex(plain, 0), 0, 255}});
    backend.PollDevices();
    EXPECT_FALSE(backend.GetJoystickState(1)->usesXInput);
    // The triggers are still pulled in the fake, so a 0 here shows that the plain pad does not
    // pick them up.
    EXPECT_EQ(backend.GetJoystickState(1)->axes[8], 0.0f);
    // The library goes with the backend.
    ShutdownInput();
    EXPECT_FALSE(IsXInputLoaded());
}

TEST_F(RawInputDeviceTest, UnpluggedPadsReconnectUnderTheirNumber)
{
    HidDeviceDesc pad = Pad(kPadPath, u"Pad One", {Value(kX)});
    RawInputBackend& backend = Start();
    LogCapture logs;
    m_Devices.Plug(pad);
    // The message is there without any pumping, because plugging a device in notifies the running
    // backend at once.
    EXPECT_EQ(logs.Count("Joystick connected (\"Pad One\")."), 1);
    m_Devices.Plug(Pad(kOtherPath, u"Pad Two", {Value(kX)}));
    ASSERT_EQ(backend.GetJoysticks().size(), 2u);

    // The notification closes it; the next frame's read finds nothing more.
    m_Devices.Unplug(kPadPath);
    EXPECT_TRUE(backend.PollDevices());
    EXPECT_EQ(logs.Count("Joystick disconnected (\"Pad One\")."), 1);
    dynamic_array<CoreString> names;
    backend.GetJoystickNames(names);
    ASSERT_EQ(names.size(), 2u);
    // A disconnected pad keeps its place with an empty name, so the numbers of the pads after it
    // do not shift.
    EXPECT_TRUE(names[0].empty());
    EXPECT_EQ(std::string(names[1].c_str()), "Pad Two");
    // A removal of the kernel form of the path (and in other case) again
    // finds the closed device: no second message.
    backend.OnDeviceChange(u"\\??\\hid#vid_1234&pid_0001#7&1&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", false);
    EXPECT_EQ(logs.Count("Joystick disconnected"), 1);

    m_Devices.Plug(pad);
    EXPECT_EQ(logs.Count("Joystick reconnected (\"Pad One\")."), 1);
    // The pad is recognised by its path and takes its old entry and number 0 again, rather than
    // being added as a third.
    EXPECT_EQ(backend.GetJoysticks().size(), 2u);
    EXPECT_EQ(backend.GetJoysticks()[0]->GetNumber(), 0);
    // Fetched only after the reconnect, since that replaces the state of the joystick.
    JoystickState& state = Report(pad, {HidData{ValueIndex(pad, 0), 0, 255}});
    EXPECT_EQ(state.axes[0], 1.0f);
    m_Devices.Plug(Pad(u"\\\\?\\HID#another", u"Pad Three", {Value(kX)}));
    // Numbering goes on from the highest one given out, as both earlier pads keep theirs.
    EXPECT_EQ(backend.GetJoysticks().back()->GetNumber(), 2);
}

TEST_F(RawInputDeviceTest, AReadFailureDisconnectsOnceWithoutANotification)
{
    HidDeviceDesc pad = Pad(kPadPath, u"Pad One", {Value(kX)});
    m_Devices.Plug(pad);
    RawInputBackend& backend = Start();
    JoystickState* state = backend.GetJoystickState(0);
    Report(pad, {HidData{ValueIndex(pad, 0), 0, 255}});
    // Nobody listens for notifications now.
    RegisterHidDeviceNotification(nullptr);
    LogCapture logs;
    m_Devices.Unplug(kPadPath);
    // With no notification the first failed read is what reveals the loss, and it makes the poll
    // false once. The pad is then closed and no longer read, so the next poll succeeds and adds no
    // second message.
    EXPECT_FALSE(backend.PollDevices());
    EXPECT_TRUE(backend.PollDevices());
    EXPECT_EQ(logs.Count("Joystick disconnected (\"Pad One\")."), 1);
    // The old state keeps its last values until a reconnect replaces it.
    EXPECT_EQ(backend.GetJoystickState(0), state);
    EXPECT_EQ(state->axes[0], 1.0f);
}

// The touch points of the last WM_TOUCH, read by the fake user32.
std::vector<TouchInput> g_TouchPoints;
// Counts the handles given back. Each WM_TOUCH brings a handle that the receiver has to close,
// even when it uses just one of the points.
int32_t g_ClosedTouchHandles = 0;
int32_t FakeRegisterTouchWindow(WindowHandle, uint32_t)
{
    return 1;
}
int32_t FakeGetTouchInputInfo(intptr_t, uint32_t count, TouchInput* points, int32_t size)
{
    // Refuses a wrong structure size, as the system does, and a count above the points at hand,
    // which would read past the vector.
    if (size != static_cast<int32_t>(sizeof(TouchInput)) || count > g_TouchPoints.size())
        return 0;
    std::copy(g_TouchPoints.begin(), g_TouchPoints.begin() + count, points);
    return 1;
}
int32_t FakeCloseTouchInputHandle(intptr_t)
{
    ++g_ClosedTouchHandles;
    return 1;
}

TEST_F(RawInputDeviceTest, TouchPointsReachTheTrackerInGamePixels)
{
    // Without the touch functions nothing is registered or read.
    testing::internal::CaptureStdout();
    // The touch functions are looked up by name at run time, so on a system without them this has
    // to do nothing and stay silent.
    InitializeTouchInput(m_Window);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ModuleExport exports[] = {{"RegisterTouchWindow", reinterpret_cast<void*>(&FakeRegisterTouchWindow)},
                              {"GetTouchInputInfo", reinterpret_cast<void*>(&FakeGetTouchInputInfo)},
                              {"CloseTouchInputHandle", reinterpret_cast<void*>(&FakeCloseTouchInputHandle)}};
    AddBuiltinModule("User32.dll", exports, 3, true);
    testing::internal::CaptureStdout();
    InitializeTouchInput(m_Window);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<RI> Initialized touch support.\r\n");

    RawInputBackend& backend = Start();
    Rect frame;
    GetWindowRect(m_Window, frame);
    auto point = [&](uint32_t id, int32_t x, int32_t y, uint32_t flags)
    {
        TouchInput touch;
        touch.id = id;
        // Touch positions are in hundredths of a screen pixel. The added 45 and 89 are fractions
        // that must be cut off: rounding would move y on by one pixel.
        touch.x = (frame.left + x) * 100 + 45;
        touch.y = (frame.top + y) * 100 + 89;
        touch.flags = flags;
        touch.time = 1000;
        return touch;
    };
    g_ClosedTouchHandles = 0;
    // Multi-touch off: only the primary point of three.
    SetMultiTouchEnabled(false);
    // The primary point is second in the list, so the test shows that the flag selects it and not
    // its position.
    g_TouchPoints = {point(1, 10, 10, kTouchEventFDown), point(2, 123, 67, kTouchEventFDown | kTouchEventFPrimary),
                     point(3, 30, 30, kTouchEventFDown)};
    bool handled = false;
    // The first number is the count of points, the second the touch handle.
    ProcessInputMessage(m_Window, kWmTouch, 3, 77, handled);
    EXPECT_EQ(g_ClosedTouchHandles, 1);
    ASSERT_EQ(GetTouchCount(), 1);
    Touch touch;
    ASSERT_TRUE(GetTouch(0, touch));
    EXPECT_EQ(touch.position.x, 123.0f);
    // Game pixels count from the bottom row, and the window is 480 high: row 67 from the top
    // becomes 480 - 67 - 1 = 412.
    EXPECT_EQ(touch.position.y, 480.0f - 67.0f - 1.0f);
    // A point without down, move or up is dropped.
    SetMultiTouchEnabled(true);
    EXPECT_EQ(GetActiveTouchCount(), 1);
    g_TouchPoints = {point(5, 40, 40, 0)};
    ProcessInputMessage(m_Window, kWmTouch, 1, 78, handled);
    EXPECT_EQ(GetActiveTouchCount(), 1);
    (void)backend;
}

TEST_F(RawInputDeviceTest, TheImeCommitsOnAClickAndPlacesItsCaretBelowTheCursor)
{
    // Starts at -1 so that the 0 below proves the handler wrote it.
    intptr_t result = -1;
    EXPECT_TRUE(ProcessImeMessage(m_Window, kWmImeStartComposition, 0, 0, &result));
    EXPECT_EQ(result, 0);
    SetImeComposition(m_Window, u"\u304b", nullptr);
    EXPECT_TRUE(ProcessImeMessage(m_Window, kWmImeComposition, 0, kGcsCompStr, &result));
    EXPECT_EQ(std::string(m_Input->GetCompositionString().c_str()), "\xE3\x81\x8B");
    EXPECT_EQ(GetInputEventQueue().GetCount(), 1);
    // Emptied so that the count after the click covers only what the click adds.
    GetInputEventQueue().Clear();

    // A click into the game commits the composed text and closes the IME;
    // the button itself still reaches the window.
    EXPECT_FALSE(ProcessImeMessage(m_Window, kWmLButtonDown, 0, 0, &result));
    EXPECT_EQ(std::string(m_Input->GetInputString().c_str()), "\xE3\x81\x8B");
    EXPECT_FALSE(ImmGetOpenStatus(ImmGetContext(m_Window)));
    EXPECT_EQ(ImmGetCompositionStringW(ImmGetContext(m_Window), kGcsCompStr, nullptr, 0), 0);
    EXPECT_EQ(GetInputEventQueue().GetCount(), 1);

    // A result string is committed as it arrives.
    SetImeComposition(m_Window, u"", u"ab");
    ProcessImeMessage(m_Window, kWmImeComposition, 0, kGcsResultStr, &result);
    // The string is written in two parts because a hex escape takes in all hex digits that follow:
    // in one piece, "a" and "b" would become part of the last byte. The result text is appended to
    // the earlier commit, as no frame has ended in between.
    EXPECT_EQ(std::string(m_Input->GetInputString().c_str()), "\xE3\x81\x8B"
                                                              "ab");

    m_Input->SetCompositionCursorPos(12.7f, 20.2f);
    ImeCharPosition position;
    EXPECT_TRUE(ProcessImeMessage(m_Window, kWmImeRequest, kImrQueryCharPosition, reinterpret_cast<intptr_t>(&position),
                                  &result));
    EXPECT_EQ(result, 1);
    Rect frame;
    GetWindowRect(m_Window, frame);
    // The answer is in screen coordinates with the fractions cut off: 12.7 becomes 12 and 20.2
    // becomes 20. The extra 30 pixels put the caret below the cursor.
    EXPECT_EQ(position.x, frame.left + 12);
    EXPECT_EQ(position.y, frame.top + 20 + 30);

    SetImeConversionMode(m_Window, kImeCModeNative);
    // Windowed: the candidate window is the system's.
    EXPECT_FALSE(ProcessImeMessage(m_Window, kWmImeNotify, kImnSetConversionMode, 0, &result));
    EXPECT_TRUE(m_Input->GetIMESelected());
    EXPECT_FALSE(ProcessImeMessage(m_Window, kWmImeNotify, kImnOpenCandidate, 0, &result));
}
} // namespace
