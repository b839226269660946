#include "Platform/Windows/WinInputEvents.h"

#include "Kits/Win32/Win32Input.h"
#include "Platform/Windows/WinInput.h"
#include "Runtime/PlayerLoop/GUIEventManager.h"
#include "Runtime/PlayerLoop/InputManager.h"

namespace
{
Vector2f g_LastMousePosition;

bool KeyDown(int32_t virtualKey)
{
    return (win32::GetKeyState(virtualKey) & 0x8000) != 0;
}

int32_t CurrentModifiers()
{
    int32_t modifiers = 0;
    if (KeyDown(win32::kVkShift))
        modifiers |= GuiEventRecord::kShift;
    if (KeyDown(win32::kVkControl))
        modifiers |= GuiEventRecord::kControl;
    if (KeyDown(win32::kVkMenu))
        modifiers |= GuiEventRecord::kAlt;
    if (KeyDown(win32::kVkLWin) || KeyDown(win32::kVkRWin))
        modifiers |= GuiEventRecord::kCommand;
    if (KeyDown(win32::kVkCapital))
        modifiers |= GuiEventRecord::kCapsLock;
    return modifiers;
}

float WheelSteps(uintptr_t wParam)
{
    return static_cast<float>(win32::HighWordSigned(static_cast<intptr_t>(wParam))) / 120.0f * 3.0f;
}
} // namespace

GuiEventRecord ConvertMessageToInputEvent(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    GuiEventRecord event;
    event.type = GuiEventRecord::kIgnore;
    bool keyEvent = false;
    bool mouseEvent = true;
    bool wheel = false;
    switch (message)
    {
    case win32::kWmKeyDown:
    case win32::kWmSysKeyDown:
        event.type = GuiEventRecord::kKeyDown;
        keyEvent = true;
        break;
    case win32::kWmKeyUp:
    case win32::kWmSysKeyUp:
        event.type = GuiEventRecord::kKeyUp;
        keyEvent = true;
        break;
    case win32::kWmChar:
        event.type = (lParam & (intptr_t(1) << 31)) ? GuiEventRecord::kIgnore : GuiEventRecord::kKeyDown;
        keyEvent = true;
        break;
    case win32::kWmMouseMove:
        event.type = GuiEventRecord::kMouseMove;
        event.button = 0;
        if (wParam & win32::kMkLButton)
            event.type = GuiEventRecord::kMouseDrag;
        if (wParam & win32::kMkRButton)
        {
            event.type = GuiEventRecord::kMouseDrag;
            event.button = 1;
        }
        if (wParam & win32::kMkMButton)
        {
            event.type = GuiEventRecord::kMouseDrag;
            event.button |= 2;
        }
        break;
    case win32::kWmLButtonDown:
    case win32::kWmRButtonDown:
    case win32::kWmMButtonDown:
    case win32::kWmLButtonDblClk:
    case win32::kWmRButtonDblClk:
    case win32::kWmMButtonDblClk:
    {
        bool doubleClick = message == win32::kWmLButtonDblClk || message == win32::kWmRButtonDblClk ||
                           message == win32::kWmMButtonDblClk;
        event.type = GuiEventRecord::kMouseDown;
        event.button = (message - win32::kWmLButtonDown) / 3;
        event.clickCount = doubleClick ? 2 : 1;
        break;
    }
    case win32::kWmLButtonUp:
    case win32::kWmRButtonUp:
    case win32::kWmMButtonUp:
        event.type = GuiEventRecord::kMouseUp;
        event.button = (message - win32::kWmLButtonUp) / 3;
        event.clickCount = 1;
        break;
    case win32::kWmMouseWheel:
        event.type = GuiEventRecord::kScrollWheel;
        event.delta.y = -WheelSteps(wParam);
        wheel = true;
        break;
    case win32::kWmMouseHWheel:
        event.type = GuiEventRecord::kScrollWheel;
        event.delta.x = WheelSteps(wParam);
        wheel = true;
        break;
    case win32::kWmMouseHover:
        event.type = GuiEventRecord::kMouseEnterWindow;
        break;
    case win32::kWmMouseLeave:
        event.type = GuiEventRecord::kMouseLeaveWindow;
        break;
    default:
        mouseEvent = false;
        break;
    }
    if (keyEvent)
        mouseEvent = false;
    if (event.type == GuiEventRecord::kIgnore)
        return event;
    event.modifiers = CurrentModifiers();

    InputManager* input = GetInputManager();
    InputScreenGeometry geometry;
    GetInputScreenGeometry(geometry);
    Vector2f position(input != nullptr ? input->GetMouseX() : 0.0f,
                      static_cast<float>(geometry.height) - (input != nullptr ? input->GetMouseY() : 0.0f));
    event.mousePosition = position;
    if (mouseEvent)
    {
        event.pressure = 1.0f;
        if (!wheel)
        {
            event.delta = position - g_LastMousePosition;
            g_LastMousePosition = position;
            if ((event.type == GuiEventRecord::kMouseMove || event.type == GuiEventRecord::kMouseDrag) &&
                event.delta.x == 0.0f && event.delta.y == 0.0f)
                event.type = GuiEventRecord::kIgnore;
        }
    }
    else
    {
        event.button = 0;
        event.pressure = 0.0f;
        event.delta = Vector2f();
        event.clickCount = 0;
    }

    if (keyEvent)
    {
        if (message == win32::kWmChar)
        {
            event.character = static_cast<uint16_t>(wParam);
            if (event.character == 127 ||
                (event.character < 32 && event.character != 9 && event.character != 10 && event.character != 13))
                event.type = GuiEventRecord::kIgnore;
        }
        else
        {
            uint32_t virtualKey = static_cast<uint32_t>(wParam);
            bool extended = (lParam & (intptr_t(1) << 24)) != 0;
            if (virtualKey == win32::kVkControl)
                virtualKey = extended ? win32::kVkRControl : win32::kVkLControl;
            else if (virtualKey == win32::kVkMenu)
                virtualKey = extended ? win32::kVkRMenu : win32::kVkLMenu;
            event.keyCode = static_cast<uint16_t>(VirtualKeyToKeyCode(virtualKey));
            if (event.keyCode == 0)
                event.type = GuiEventRecord::kIgnore;
            bool functionKey = virtualKey >= win32::kVkF1 || (virtualKey >= win32::kVkPrior && virtualKey <= 0x2F);
            if (functionKey && !(virtualKey >= win32::kVkOem1 && virtualKey <= win32::kVkOem8))
                event.modifiers |= GuiEventRecord::kFunctionKey;
        }
        if (event.keyCode == 8)
            event.modifiers |= GuiEventRecord::kFunctionKey;
        if (event.character == 13)
            event.character = 10;
        event.isRepeat = (lParam & (intptr_t(1) << 30)) != 0;
    }
    return event;
}

void QueueInputEventFromMessage(win32::WindowHandle, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    GetInputEventQueue().Push(ConvertMessageToInputEvent(message, wParam, lParam));
}
