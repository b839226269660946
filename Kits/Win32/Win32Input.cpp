#include "Kits/Win32/Win32Input.h"

namespace win32
{
namespace
{
struct InputState
{
    uint8_t keys[256] = {};
    WindowHandle capture = nullptr;
    intptr_t extraInfo = 0;
};

InputState& Input()
{
    static InputState state;
    return state;
}

constexpr uint8_t kDownBit = 0x80;
constexpr uint8_t kToggledBit = 0x01;

// The screen position of the client origin.
bool ClientOrigin(WindowHandle window, int32_t& x, int32_t& y, int32_t* error)
{
    Rect frame;
    if (!GetWindowRect(window, frame))
    {
        if (error != nullptr)
            *error = kErrorInvalidWindowHandle;
        return false;
    }
    int32_t styleError = 0;
    uint32_t style = static_cast<uint32_t>(GetWindowLongPtr(window, kGwlStyle, &styleError));
    Rect border;
    AdjustWindowRectEx(border, style, false, 0);
    x = frame.left - border.left;
    y = frame.top - border.top;
    if (error != nullptr)
        *error = kErrorNone;
    return true;
}
} // namespace

int16_t GetKeyState(int32_t virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    uint8_t entry = Input().keys[virtualKey];
    return static_cast<int16_t>(((entry & kDownBit) ? 0x8000 : 0) | (entry & kToggledBit));
}

int16_t GetAsyncKeyState(int32_t virtualKey)
{
    return static_cast<int16_t>(GetKeyState(virtualKey) & 0x8000);
}

void SetKeyStateEntry(int32_t virtualKey, bool down)
{
    if (virtualKey < 0 || virtualKey > 255)
        return;
    uint8_t& entry = Input().keys[virtualKey];
    if (down && !(entry & kDownBit))
        entry ^= kToggledBit;
    entry = static_cast<uint8_t>(down ? (entry | kDownBit) : (entry & ~kDownBit));
}

void ResetKeyStates()
{
    for (uint8_t& entry : Input().keys)
        entry = 0;
}

WindowHandle SetCapture(WindowHandle window)
{
    WindowHandle previous = Input().capture;
    Input().capture = window;
    if (previous != nullptr && previous != window && IsWindow(previous))
        SendMessage(previous, kWmCaptureChanged, 0, reinterpret_cast<intptr_t>(window));
    return previous;
}

bool ReleaseCapture()
{
    WindowHandle previous = Input().capture;
    Input().capture = nullptr;
    if (previous != nullptr && IsWindow(previous))
        SendMessage(previous, kWmCaptureChanged, 0, 0);
    return true;
}

WindowHandle GetCapture()
{
    return Input().capture;
}

intptr_t GetMessageExtraInfo()
{
    return Input().extraInfo;
}

void SetMessageExtraInfo(intptr_t info)
{
    Input().extraInfo = info;
}

bool ClientToScreen(WindowHandle window, int32_t& x, int32_t& y, int32_t* error)
{
    int32_t originX = 0;
    int32_t originY = 0;
    if (!ClientOrigin(window, originX, originY, error))
        return false;
    x += originX;
    y += originY;
    return true;
}

bool ScreenToClient(WindowHandle window, int32_t& x, int32_t& y, int32_t* error)
{
    int32_t originX = 0;
    int32_t originY = 0;
    if (!ClientOrigin(window, originX, originY, error))
        return false;
    x -= originX;
    y -= originY;
    return true;
}
} // namespace win32
