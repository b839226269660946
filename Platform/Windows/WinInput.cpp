/*
 * Turns window messages, raw device data and cursor queries into the state that the InputManager
 * holds for the game. One backend is active at a time and receives the messages through
 * ProcessInputMessage; the raw-input one collects keys, mouse motion and joystick events until
 * UpdateInputFrame delivers them. Mouse buttons, typed characters and mouse-move positions skip
 * that queue and take effect at once. InitializeInput must succeed before messages or focus
 * changes reach a backend, and InstallInputServices hooks the entry points into the window and the
 * player loop. They share the single g_Input, which is used without a lock.
 */
#include "Platform/Windows/WinInput.h"

#include <algorithm>

#include "Kits/Win32/Win32Hid.h"
#include "Kits/Win32/Win32Input.h"
#include "Platform/Windows/HidJoystick.h"
#include "Platform/Windows/MainWindow.h"
#include "Platform/Windows/NativeInputBackend.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/WinErrors.h"
#include "Platform/Windows/WinInputEvents.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/Utf8.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/Player/PlayerPause.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"

namespace
{
enum : int32_t
{
    kKeyBackspace = 8,
    kKeyReturn = 13,
    kKeyEnter = 271,
    kKeyRightShift = 303,
    kKeyLeftShift = 304,
    kKeyRightCtrl = 305,
    kKeyLeftCtrl = 306,
    kKeyRightAlt = 307,
    kKeyLeftAlt = 308,
    kKeyAltGr = 313,
    kKeySysReq = 317,
    kLastKeyboardKey = 322,
    kLastMouseKey = 329,
};

// Both ends are included, and codes count up from the first: {0x41, 0x5A, 97} maps 0x43 to 97 + 2
// = 99.
struct KeyRange
{
    uint32_t firstVirtualKey;
    uint32_t lastVirtualKey;
    int32_t firstKeyCode;
};

// Runs of virtual keys that map onto consecutive engine codes.
const KeyRange kKeyRanges[] = {
    {0x08, 0x09, 8},   {0x0D, 0x0D, 13},  {0x11, 0x11, 306}, {0x13, 0x13, 19},  {0x14, 0x14, 301}, {0x1B, 0x1B, 27},
    {0x20, 0x20, 32},  {0x21, 0x22, 280}, {0x23, 0x23, 279}, {0x24, 0x24, 278}, {0x25, 0x25, 276}, {0x26, 0x26, 273},
    {0x27, 0x27, 275}, {0x28, 0x28, 274}, {0x2C, 0x2C, 317}, {0x2D, 0x2D, 277}, {0x2E, 0x2E, 127}, {0x30, 0x39, 48},
    {0x41, 0x5A, 97},  {0x5B, 0x5B, 310}, {0x5C, 0x5C, 309}, {0x5D, 0x5D, 319}, {0x60, 0x69, 256}, {0x6A, 0x6A, 268},
    {0x6B, 0x6B, 270}, {0x6D, 0x6D, 269}, {0x6E, 0x6E, 266}, {0x6F, 0x6F, 267}, {0x70, 0x7E, 282}, {0x90, 0x90, 300},
    {0x91, 0x91, 302}, {0xA0, 0xA0, 304}, {0xA1, 0xA1, 303}, {0xA2, 0xA2, 306}, {0xA3, 0xA3, 305}, {0xA4, 0xA4, 308},
    {0xA5, 0xA5, 307}, {0xBA, 0xBA, 59},  {0xBB, 0xBB, 61},  {0xBC, 0xBC, 44},  {0xBD, 0xBD, 45},  {0xBE, 0xBE, 46},
    {0xBF, 0xBF, 47},  {0xC0, 0xC0, 96},  {0xDF, 0xDF, 96},  {0xDB, 0xDB, 91},  {0xDC, 0xDC, 92},  {0xDD, 0xDD, 93},
    {0xDE, 0xDE, 39},  {0xE2, 0xE2, 92},
};

// Flattens the ranges into one slot per virtual key, so a lookup is a single index. A slot that no
// range covers stays 0, which callers read as "no key". The side-neutral Shift (0x10) and Alt
// (0x12) have no slot; ProcessKeyMessage resolves them itself.
struct KeyCodeTable
{
    int32_t codes[256] = {};
    KeyCodeTable()
    {
        for (const KeyRange& range : kKeyRanges)
            for (uint32_t vk = range.firstVirtualKey; vk <= range.lastVirtualKey; ++vk)
                codes[vk] = range.firstKeyCode + static_cast<int32_t>(vk - range.firstVirtualKey);
    }
};

const KeyCodeTable& KeyCodes()
{
    static const KeyCodeTable s_Table;
    return s_Table;
}

struct FrontEnd
{
    // The active backend; raw is set when it is the raw-input one.
    WindowsInputBackend* active = nullptr;
    // Points to the same object as active, or is null for the other backend. It owns nothing: the
    // object is deleted through active, and both pointers must be cleared together.
    RawInputBackend* raw = nullptr;
    // The developer option "input-probe": each frame's typed text and the
    // "a" key, and focus changes, on the console.
    bool probe = false;
    bool probedKeyA = false;
    win32::WindowHandle captureWindow = nullptr;
    // Counts the button presses that hold the capture of captureWindow; zero goes with a null
    // window.
    int32_t captureCount = 0;
    InputScreenGeometrySource geometry = nullptr;
};

FrontEnd g_Input;

bool DefaultGeometry(InputScreenGeometry& out)
{
    // Reset first, so that a caller which ignores a failure, as InitializeInput does, still reads
    // the struct's defaults.
    out = InputScreenGeometry();
    out.window = GetPlayerShellState().mainWindow;
    win32::Rect client;
    if (out.window == nullptr || !win32::GetClientRect(out.window, client))
        return false;
    out.width = client.right - client.left;
    out.height = client.bottom - client.top;
    return true;
}

int32_t Nearest(float value)
{
    float shifted = value + 0.5f;
    // The cast cuts toward zero, so negative values are first pushed down by almost one: 2.5
    // becomes 3.0 and gives 3, -0.7 becomes -0.2, then about -1.2, and gives -1.
    return shifted >= 0.0f ? static_cast<int32_t>(shifted) : static_cast<int32_t>(shifted - 0.99999994f);
}

void ReleaseKey(InputManager& input, int32_t code)
{
    input.SetKeyState(code, false);
}
} // namespace

void SetInputScreenGeometrySource(InputScreenGeometrySource source)
{
    g_Input.geometry = source;
}

bool GetInputScreenGeometry(InputScreenGeometry& out)
{
    return g_Input.geometry != nullptr ? g_Input.geometry(out) : DefaultGeometry(out);
}

Vector2f ClientToGamePoint(int32_t clientX, int32_t clientY, bool clamp, const InputScreenGeometry& geometry)
{
    int32_t x = Nearest((static_cast<float>(clientX) - geometry.letterboxX) * geometry.scaleX);
    int32_t y = Nearest((static_cast<float>(clientY) - geometry.letterboxY) * geometry.scaleY);
    // Window rows count down from the top, game rows up from the bottom: with a height of 600, row
    // 0 becomes 599 and row 599 becomes 0.
    y = geometry.height - y - 1;
    if (clamp)
    {
        // The limits include width and height themselves.
        x = std::min(std::max(x, 0), geometry.width);
        y = std::min(std::max(y, 0), geometry.height);
    }
    return Vector2f(static_cast<float>(x), static_cast<float>(y));
}

bool ScreenToGamePoint(win32::WindowHandle window, int32_t screenX, int32_t screenY, bool clamp,
                       const InputScreenGeometry& geometry, Vector2f& out)
{
    if (!win32::IsWindowVisible(window))
        return false;
    int32_t error = 0;
    // ScreenToClient rewrites the by-value copies in place, so from here on screenX and screenY
    // hold client coordinates. On failure out stays as the caller left it.
    if (!win32::ScreenToClient(window, screenX, screenY, &error))
    {
        ORVEX_ERROR("<I.%s> Failed to convert screen coordinates to client:\r\n%s", clamp ? "Touch" : "Mouse",
                    WinErrorToString(error).c_str());
        return false;
    }
    out = ClientToGamePoint(screenX, screenY, clamp, geometry);
    return true;
}

int32_t VirtualKeyToKeyCode(uint32_t virtualKey)
{
    return virtualKey < 256 ? KeyCodes().codes[virtualKey] : 0;
}

void AcquireMouseCapture(win32::WindowHandle window)
{
    // Each further button pressed in the same window only raises the count. Left down, right down,
    // left up, right up runs 1, 2, 1, 0, so a drag keeps the capture until the last button is up.
    if (window == g_Input.captureWindow && g_Input.captureCount > 0)
    {
        ++g_Input.captureCount;
        return;
    }
    // The old capture goes before the new values are stored; a capture-changed message caused by
    // the release would otherwise reset the fresh count through ResetCaptureTracking.
    if (window != g_Input.captureWindow)
        win32::ReleaseCapture();
    g_Input.captureWindow = window;
    g_Input.captureCount = 1;
    win32::SetCapture(window);
}

void ReleaseMouseCapture()
{
    // A button can come up without a counted press, for instance after the capture was lost in
    // between; the count must not fall below zero.
    if (g_Input.captureCount <= 0)
        return;
    if (--g_Input.captureCount == 0)
    {
        g_Input.captureWindow = nullptr;
        win32::ReleaseCapture();
    }
}

// Forgets the capture without calling ReleaseCapture, for when the system has already taken it
// away. Later button-up messages then find a count of zero and release nothing.
void ResetCaptureTracking()
{
    g_Input.captureWindow = nullptr;
    g_Input.captureCount = 0;
}

int32_t GetMouseCaptureCount()
{
    return g_Input.captureCount;
}

RawInputBackend::RawInputBackend(float dotsPerInch) : m_KeyEvents(kMemInput), m_Touches(dotsPerInch, false)
{
    m_KeyEvents.reserve(256);
    m_Touches.Reset();
    // Joystick number 0 yields the keys shared by all joysticks, looked up once here. Update
    // treats -1 as "no key for this button".
    for (int32_t b = 0; b < kJoystickButtonKeyCount; ++b)
        m_AnyJoystickButtonKeys[b] = JoystickButtonToKeyCode(0, b);
}

RawInputBackend::~RawInputBackend()
{
    ReleaseJoysticks();
}

bool RawInputBackend::Init(win32::WindowHandle window)
{
    if (m_Window != nullptr)
        Shutdown();
    m_Window = window;
    SetInputTouchTracker(&m_Touches);
    // The checks run left to right, so devices are enumerated only for a real window and
    // retargeted only after that. A failure at any step goes through Shutdown, which also
    // withdraws the touch tracker registered above.
    if (window == nullptr || !win32::IsWindow(window) || !EnumerateDevices() || !Retarget(false, window))
    {
        Shutdown();
        return false;
    }
    ConsolePrintf("<RI> Input initialized.\r\n");
    return true;
}

void RawInputBackend::Shutdown()
{
    UnloadXInput();
    ReleaseJoysticks();
    // Withdraws only its own tracker, so one registered by somebody else since then survives.
    // Shutdown can run twice, as it does when Init fails inside InitializeInput.
    if (GetInputTouchTracker() == &m_Touches)
        SetInputTouchTracker(nullptr);
    m_Window = nullptr;
}

// Sums motion between frames, since several reports can arrive before the next Update, which
// scales the totals and zeroes them.
void RawInputBackend::AddRawMouseDelta(float x, float y, float horizontalWheel, float verticalWheel)
{
    m_RawDelta[0] += x;
    m_RawDelta[1] += y;
    m_RawDelta[2] += horizontalWheel;
    m_RawDelta[3] += verticalWheel;
}

void RawInputBackend::QueueKey(int32_t keyCode, bool pressed)
{
    // The order of arrival is kept, so a press and release within one frame are both replayed,
    // press first.
    m_KeyEvents.push_back(KeyEvent{keyCode, pressed});
}

int32_t RawInputBackend::ProcessMessage(win32::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                        bool& handled)
{
    InputManager* input = GetInputManager();
    switch (message)
    {
    case win32::kWmInput:
        handled = false;
        return ProcessRawInput(window, message, wParam, lParam);
    case win32::kWmDeviceChange:
    {
        const auto* broadcast = reinterpret_cast<const win32::DeviceBroadcastInterface*>(lParam);
        // The device type has to be checked before classGuid and name are read, because other
        // broadcast types share only the header of this structure.
        if ((wParam != win32::kDbtDeviceArrival && wParam != win32::kDbtDeviceRemoveComplete) || broadcast == nullptr ||
            broadcast->deviceType != win32::kDbtDevtypDeviceInterface)
            return 0;
        win32::Guid hidClass;
        win32::HidD_GetHidGuid(&hidClass);
        if (!(broadcast->classGuid == hidClass))
            return 0;
        return OnDeviceChange(broadcast->name, wParam == win32::kDbtDeviceArrival);
    }
    case win32::kWmTouch:
        return ProcessTouchMessage(window, message, wParam, lParam);
    case win32::kWmKeyDown:
    case win32::kWmKeyUp:
    case win32::kWmSysKeyDown:
    case win32::kWmSysKeyUp:
        return ProcessKeyMessage(window, message, static_cast<uint32_t>(wParam), lParam);
    case win32::kWmChar:
    {
        UTF16 unit = static_cast<UTF16>(wParam & 0xFFFF);
        // Control characters are dropped, except backspace, line feed and carriage return, which
        // remain part of the typed text.
        if (unit < 32 && unit != 8 && unit != 10 && unit != 13)
            return 0;
        char bytes[8];
        uint32_t count = 0;
        if (input != nullptr && UTF16ToUTF8Buffer(&unit, 1, bytes, count) && count > 0 && count <= 5)
        {
            bytes[count] = '\0';
            input->AppendInputString(bytes);
        }
        return 0;
    }
    case win32::kWmMouseMove:
    {
        // The words are signed because a captured mouse can leave the window: a position left of
        // or above the client area is negative.
        int32_t x = win32::LowWordSigned(lParam);
        int32_t y = win32::HighWordSigned(lParam);
        InputScreenGeometry geometry;
        Vector2f point;
        // The point goes to screen coordinates and back, since ScreenToGamePoint expects screen
        // input. It is not clamped, so positions outside the window are passed on.
        if (input != nullptr && win32::ClientToScreen(window, x, y, nullptr) && GetInputScreenGeometry(geometry) &&
            ScreenToGamePoint(window, x, y, false, geometry, point))
            input->SetMousePosition(point.x, point.y);
        return 0;
    }
    case win32::kWmLButtonDown:
    case win32::kWmLButtonDblClk:
    case win32::kWmRButtonDown:
    case win32::kWmRButtonDblClk:
    case win32::kWmMButtonDown:
    case win32::kWmMButtonDblClk:
    case win32::kWmXButtonDown:
    case win32::kWmXButtonDblClk:
    case win32::kWmLButtonUp:
    case win32::kWmRButtonUp:
    case win32::kWmMButtonUp:
    case win32::kWmXButtonUp:
    {
        bool up = message == win32::kWmLButtonUp || message == win32::kWmRButtonUp || message == win32::kWmMButtonUp ||
                  message == win32::kWmXButtonUp;
        int32_t code = 0;
        // Relies on the numeric order of the Win32 messages: down, up and double-click of the left
        // button, then the right, the middle and the X buttons, so one upper bound per button is
        // enough.
        if (message <= win32::kWmLButtonDblClk)
            code = kMouseButtonKeyCode;
        else if (message <= win32::kWmRButtonDblClk)
            code = kMouseButtonKeyCode + 1;
        else if (message <= win32::kWmMButtonDblClk)
            code = kMouseButtonKeyCode + 2;
        else
        {
            // The high word of wParam names the X button: 1 gives kMouseButtonKeyCode + 3 and 2
            // gives + 4. Other values are ignored before the capture count is touched.
            int32_t xButton = static_cast<int32_t>((wParam >> 16) & 0xFFFF);
            if (xButton != 1 && xButton != 2)
                return 0;
            code = kMouseButtonKeyCode + 2 + xButton;
        }
        if (up)
        {
            if (input != nullptr)
                input->SetKeyState(code, false);
            ReleaseMouseCapture();
        }
        else
        {
            // A double-click message stands in for the second press and must be counted like one,
            // or the release that follows would have no matching capture.
            AcquireMouseCapture(window);
            if (input != nullptr)
                input->SetKeyState(code, true);
        }
        return 0;
    }
    case win32::kWmMouseWheel:
        // Claimed without reading the amount; wheel motion reaches the InputManager through the
        // totals in m_RawDelta.
        handled = true;
        return 0;
    case win32::kWmCaptureChanged:
        ResetCaptureTracking();
        return 0;
    default:
        return 0;
    }
}

int32_t RawInputBackend::ProcessKeyMessage(win32::WindowHandle, uint32_t, uint32_t virtualKey, intptr_t lParam)
{
    // Bit 31 of lParam is set on a release and bit 24 marks an extended key, which tells the right
    // Ctrl and Alt and the keypad Enter from their twins. Auto-repeat is not filtered, so a held
    // key queues repeated presses.
    bool pressed = (lParam & (intptr_t(1) << 31)) == 0;
    bool extended = (lParam & (intptr_t(1) << 24)) != 0;
    switch (virtualKey)
    {
    case win32::kVkReturn:
        QueueKey(extended ? kKeyEnter : kKeyReturn, pressed);
        break;
    case win32::kVkShift:
        // The message doesn't say which Shift changed and the extended bit doesn't help, so the
        // current state of both sides is asked for and queued each time.
        QueueKey(kKeyLeftShift, (win32::GetAsyncKeyState(win32::kVkLShift) & 0x8000) != 0);
        QueueKey(kKeyRightShift, (win32::GetAsyncKeyState(win32::kVkRShift) & 0x8000) != 0);
        break;
    case win32::kVkControl:
        if (extended)
            QueueKey(kKeyRightCtrl, pressed);
        else
        {
            // Bit 29 says that Alt is held. A left Ctrl arriving with it also moves the AltGr key,
            // in addition to its own.
            if (lParam & (intptr_t(1) << 29))
                QueueKey(kKeyAltGr, pressed);
            QueueKey(kKeyLeftCtrl, pressed);
        }
        break;
    case win32::kVkMenu:
        if (extended)
        {
            QueueKey(kKeyAltGr, pressed);
            QueueKey(kKeyRightAlt, pressed);
        }
        else
            QueueKey(kKeyLeftAlt, pressed);
        break;
    case win32::kVkSnapshot:
        // Windows reports Print Screen to a window only as a release, so a full press and release
        // is queued whichever message arrives.
        QueueKey(kKeySysReq, true);
        QueueKey(kKeySysReq, false);
        break;
    default:
        // Code 0 means unmapped and is dropped here, so it never enters the queue.
        if (int32_t code = VirtualKeyToKeyCode(virtualKey))
            QueueKey(code, pressed);
        break;
    }
    return 0;
}

bool RawInputBackend::UpdateCursorPosition()
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return true;
    int32_t x = 0;
    int32_t y = 0;
    if (!win32::GetCursorPos(x, y))
        return false;
    InputScreenGeometry geometry;
    Vector2f point;
    if (!GetInputScreenGeometry(geometry) || !ScreenToGamePoint(geometry.window, x, y, false, geometry, point))
        return false;
    input->SetMousePosition(point.x, point.y);
    return true;
}

bool RawInputBackend::Update(bool paused)
{
    if (!paused)
        UpdateCursorPosition();
    // While inactive the queues are left alone: nothing is delivered and nothing is cleared. A
    // failed poll below likewise keeps them for the next call.
    if (!m_Active)
        return true;
    if (!PollDevices())
        return false;
    InputManager* input = GetInputManager();
    if (!paused && input != nullptr)
    {
        // Raw counts are halved and y is flipped to point up, as in ClientToGamePoint: totals of
        // 10 and 4 are sent as 5 and -2. Wheel totals pass unchanged.
        input->SetMouseDelta(m_RawDelta[0] * 0.5f, m_RawDelta[1] * -0.5f, m_RawDelta[2], m_RawDelta[3]);
        // While a text field takes the keyboard and eats key presses, queued keys are withheld.
        // They are still cleared below, so they don't show up once the field loses focus.
        if (!(input->GetTextFieldInput() && input->GetEatKeyPressOnTextFieldFocus()))
            for (const KeyEvent& key : m_KeyEvents)
                input->SetKeyState(key.keyCode, key.pressed);
        for (const auto& entry : m_JoystickStates)
        {
            const JoystickState& state = *entry.second;
            // Rows are shifted by one: the state stored under 0 fills row 1. Row 0 is not written
            // here.
            for (int32_t axis = 0; axis < kJoystickStateAxisCount; ++axis)
                input->SetJoystickAxis(entry.first + 1, axis, state.axes[axis]);
            for (const JoystickState::ButtonEvent& event : state.buttonEvents)
            {
                if (event.button < 0 || event.button >= kJoystickButtonKeyCount)
                    continue;
                // One button event can move two keys, the one shared by all joysticks and the
                // joystick's own.
                if (m_AnyJoystickButtonKeys[event.button] != -1)
                    input->SetKeyState(m_AnyJoystickButtonKeys[event.button], event.pressed);
                if (state.buttonKeys[event.button] != -1)
                    input->SetKeyState(state.buttonKeys[event.button], event.pressed);
            }
        }
    }
    // Runs when paused too, so input gathered during a pause is dropped rather than replayed on
    // resume. Axis values stay, being current positions and not events.
    for (float& value : m_RawDelta)
        value = 0.0f;
    m_KeyEvents.clear();
    for (auto& entry : m_JoystickStates)
        entry.second->buttonEvents.clear();
    return true;
}

void RawInputBackend::ReleaseAllInput(bool active)
{
    m_Active = active;
    for (float& value : m_RawDelta)
        value = 0.0f;
    // Gaining focus only zeroes the motion totals. Losing it needs the full release below, because
    // key-up messages then go to another window and held keys would stay down.
    if (active)
        return;
    m_KeyEvents.clear();
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    input->SetMouseDelta(0.0f, 0.0f, 0.0f, 0.0f);
    for (int32_t code = kMouseButtonKeyCode; code <= kLastMouseKey; ++code)
        ReleaseKey(*input, code);
    for (int32_t code = 0; code <= kLastKeyboardKey; ++code)
        ReleaseKey(*input, code);
    for (int32_t row = 1; row < kJoystickRowCount; ++row)
        for (int32_t axis = 0; axis < kJoystickAxisCount; ++axis)
            input->SetJoystickAxis(row, axis, 0.0f);
    for (int32_t code = kAnyJoystickButtonKeyCode; code < kKeyCodeCount; ++code)
        ReleaseKey(*input, code);
    // The stored axes must be zeroed as well, or the first Update after reactivation would send
    // the old stick positions again.
    for (auto& entry : m_JoystickStates)
    {
        JoystickState& state = *entry.second;
        std::fill(std::begin(state.axes), std::end(state.axes), 0.0f);
        state.buttonEvents.clear();
    }
}

bool RawInputBackend::SetActive(bool active)
{
    // The order differs by direction: m_Active is set before the joysticks are reset on
    // activation, but cleared after it on deactivation, so that button events left by the reset
    // are discarded too.
    if (active)
        ReleaseAllInput(true);
    bool result = true;
    for (HidJoystick* joystick : m_Joysticks)
        result = joystick->ResetButtons(active) && result;
    if (!active)
        ReleaseAllInput(false);
    return result;
}

void InitializeInput(void* window)
{
    if (g_Input.active != nullptr)
        return;
    // Builds the key table now, ahead of the first key message.
    KeyCodes();
    g_Input.probe = HasCommandLineArgument("input-probe");
    ConsolePrintf("<RI> Initializing input.\r\n");
    PlayerSettings* settings = GetPlayerSettings();
    WindowsInputBackend* backend = nullptr;
    RawInputBackend* raw = nullptr;
    if (settings != nullptr && settings->enableNewInputSystem)
        backend = ORVEX_NEW(NativeInputBackend, kMemInput);
    else
    {
        InputScreenGeometry geometry;
        GetInputScreenGeometry(geometry);
        // Only this branch sets raw. With the other backend it stays null, and the raw-only
        // functions below, such as UpdateInputFrame, do nothing.
        backend = raw = ORVEX_NEW(RawInputBackend, kMemInput, geometry.dotsPerInch);
    }
    // g_Input is filled only after a success. A failed backend is deleted while active is still
    // null, so a later call can try again.
    if (!backend->Init(static_cast<win32::WindowHandle>(window)))
    {
        backend->Shutdown();
        ORVEX_DELETE(backend, kMemInput);
        ConsolePrintf("<RI> Input initialization failed.\r\n");
        return;
    }
    g_Input.active = backend;
    g_Input.raw = raw;
    RegisterHidDeviceNotification(static_cast<win32::WindowHandle>(window));
}

bool IsInputInitialized()
{
    return g_Input.active != nullptr;
}

RawInputBackend* GetRawInputBackend()
{
    return g_Input.raw;
}

void RetargetInput(void* window)
{
    if (g_Input.active == nullptr)
        return;
    g_Input.active->Retarget(false, static_cast<win32::WindowHandle>(window));
    // Passing true as paused makes an active backend drop what it has queued for the old window
    // instead of delivering it.
    if (g_Input.raw != nullptr)
        g_Input.raw->Update(true);
    if (InputManager* input = GetInputManager())
        input->InputEndFrame();
}

void UpdateInputWindow(void* window, bool fullscreen)
{
    if (g_Input.active == nullptr)
        return;
    g_Input.active->Retarget(fullscreen, static_cast<win32::WindowHandle>(window));
    // Device arrival and removal messages go to a particular window, so the registration has to
    // follow the new one.
    RegisterHidDeviceNotification(static_cast<win32::WindowHandle>(window));
}

void ActivateInput()
{
    if (g_Input.active == nullptr)
        return;
    g_Input.active->SetActive(true);
    if (g_Input.probe)
        ConsolePrintf("<I> probe: focus gained\n");
}

void DeactivateInput()
{
    if (g_Input.active == nullptr)
        return;
    g_Input.active->SetActive(false);
    if (g_Input.probe)
        ConsolePrintf("<I> probe: focus lost\n");
}

int32_t ProcessInputMessage(win32::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                            bool& handled)
{
    // Without a backend the message counts as result 0, and handled keeps the caller's value.
    return g_Input.active != nullptr ? g_Input.active->ProcessMessage(window, message, wParam, lParam, handled) : 0;
}

void UpdateInputFrame()
{
    if (g_Input.raw == nullptr)
        return;
    g_Input.raw->Update(GetPlayerPause() == kPlayerPaused);
    InputManager* input = GetInputManager();
    if (!g_Input.probe || input == nullptr)
        return;
    bool keyA = input->GetKey('a');
    // Prints while the key is held and once more on release: held for two frames, it gives 1, 1, 0
    // and then silence, unless text is typed.
    if (!input->GetInputString().empty() || keyA || keyA != g_Input.probedKeyA)
        ConsolePrintf("<I> probe: inputString \"%s\" GetKey(a) %d\n", input->GetInputString().c_str(), keyA ? 1 : 0);
    g_Input.probedKeyA = keyA;
}

void ResetInputState()
{
    // Uses the focus-gained path: motion totals are zeroed and joystick buttons reset, while
    // queued keys stay.
    if (g_Input.raw != nullptr)
        g_Input.raw->SetActive(true);
    if (InputManager* input = GetInputManager())
        input->ResetInputAxes();
}

void GetJoystickNames(dynamic_array<CoreString>& names)
{
    if (g_Input.raw != nullptr)
        g_Input.raw->GetJoystickNames(names);
}

// Returns false for a message it swallows. Mouse messages that Windows makes out of pen or touch
// input would otherwise reach the backend as real mouse buttons, next to the touch messages
// themselves.
bool DispatchPlayerMessage(const win32::Message& message)
{
    // The low byte varies from message to message and is masked off; the upper three bytes carry
    // the signature.
    uint32_t signature = static_cast<uint32_t>(win32::GetMessageExtraInfo()) & 0xFFFFFF00u;
    if (signature == win32::kPenOrTouchSignature && message.window != nullptr &&
        message.window == GetPlayerShellState().mainWindow)
    {
        uint32_t style = static_cast<uint32_t>(win32::GetWindowLongPtr(message.window, win32::kGwlStyle, nullptr));
        // A window without a caption swallows all such messages. With a caption, only points
        // inside the client area are swallowed, and the rest go on to the window.
        if ((style & win32::kWsCaption) == 0)
            return false;
        // The words are read unsigned, so a coordinate of -5 becomes 65531 and falls outside the
        // client area as well.
        int32_t x = static_cast<int32_t>(message.lParam & 0xFFFF);
        int32_t y = static_cast<int32_t>((message.lParam >> 16) & 0xFFFF);
        win32::Rect client;
        if (win32::GetClientRect(message.window, client) && x >= client.left && x < client.right && y >= client.top &&
            y < client.bottom)
            return false;
    }
    win32::TranslateMessage(message);
    win32::DispatchMessage(message);
    return true;
}

void ShutdownInput()
{
    if (g_Input.active == nullptr)
        return;
    g_Input.active->Shutdown();
    // Has to come after Shutdown and before the pointers are cleared. The geometry source and the
    // probe option outlive this call.
    ORVEX_DELETE(g_Input.active, kMemInput);
    g_Input.active = nullptr;
    g_Input.raw = nullptr;
    ResetCaptureTracking();
}

namespace
{
void DispatchForWindow(const win32::Message& message)
{
    DispatchPlayerMessage(message);
}

bool InputMessageForWindow(win32::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                           intptr_t* result)
{
    bool handled = false;
    *result = ProcessInputMessage(window, message, wParam, lParam, handled);
    // The event queue sees each message after the backend, whether or not the backend handled it.
    QueueInputEventFromMessage(window, message, wParam, lParam);
    return handled;
}

void ActivateForWindow(bool active)
{
    if (active)
        ActivateInput();
    else
        DeactivateInput();
}
} // namespace

void InstallInputServices()
{
    // Each table is read, changed in a few members and written back, so that services installed by
    // others stay in place. Starting from an empty table would erase them.
    PlayerWindowServices services = GetPlayerWindowServices();
    services.dispatchPlayerMessage = &DispatchForWindow;
    services.updateInputFrame = &UpdateInputFrame;
    services.processInputMessage = &InputMessageForWindow;
    services.activateInput = &ActivateForWindow;
    services.sendApplicationFocus = &SendApplicationFocus;
    services.processImeMessage = &ProcessImeMessage;
    SetPlayerWindowServices(services);
    PlayerLoopEnvironmentHooks hooks = GetPlayerLoopEnvironmentHooks();
    hooks.resetInputState = &ResetInputState;
    hooks.getJoystickNames = &GetJoystickNames;
    SetPlayerLoopEnvironmentHooks(hooks);
    // A single scene load resets the input the same way.
    LoadingHooks loading = GetLoadingHooks();
    loading.resetInputState = &ResetInputState;
    SetLoadingHooks(loading);
}
