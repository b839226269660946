// Touch and IME of the window input: WM_TOUCH points into the backend's
// touch tracker in game coordinates, with the user32 touch functions bound
// by name (absent where the system has none), and the IME composition.

#include <algorithm>

#include "Kits/Win32/Win32Input.h"
#include "Kits/Win32/Win32System.h"
#include "Platform/Windows/ShellStartupSteps.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Platform/Windows/WinErrors.h"
#include "Platform/Windows/WinInput.h"
#include "Platform/Windows/WinInputEvents.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/PlayerLoop/GUIEventManager.h"
#include "Runtime/PlayerLoop/InputManager.h"

namespace
{
using namespace win32;

constexpr int32_t kImeCaretOffsetY = 30;

// Looked up on first use; a function found stays bound for the process.
template<typename Function>
Function BindTouchFunction(Function& cache, const char* name)
{
    if (cache == nullptr)
    {
        if (void* user32 = GetModuleHandleA("User32.dll"))
            cache = reinterpret_cast<Function>(GetProcAddress(user32, name, nullptr));
    }
    return cache;
}

RegisterTouchWindowFunction g_RegisterTouchWindow = nullptr;
GetTouchInputInfoFunction g_GetTouchInputInfo = nullptr;
CloseTouchInputHandleFunction g_CloseTouchInputHandle = nullptr;

bool RegisterTouchWindowSafe(WindowHandle window, int32_t& error)
{
    RegisterTouchWindowFunction function = BindTouchFunction(g_RegisterTouchWindow, "RegisterTouchWindow");
    if (function == nullptr)
        return false;
    if (function(window, 0) != 0)
        return true;
    error = kErrorInvalidWindowHandle;
    return false;
}

int32_t GetTouchInputInfoSafe(intptr_t handle, uint32_t count, TouchInput* points)
{
    GetTouchInputInfoFunction function = BindTouchFunction(g_GetTouchInputInfo, "GetTouchInputInfo");
    return function != nullptr ? function(handle, count, points, static_cast<int32_t>(sizeof(TouchInput))) : 0;
}

int32_t CloseTouchInputHandleSafe(intptr_t handle)
{
    CloseTouchInputHandleFunction function = BindTouchFunction(g_CloseTouchInputHandle, "CloseTouchInputHandle");
    return function != nullptr ? function(handle) : 0;
}

TouchTracker* Tracker()
{
    RawInputBackend* backend = GetRawInputBackend();
    return backend != nullptr ? &backend->GetTouchTracker() : nullptr;
}

// Every unit as a WM_CHAR GUI event and, in UTF-8, into the typed text.
void CommitText(WindowHandle window, InputManager& input, const std::u16string& text)
{
    for (char16_t unit : text)
        QueueInputEventFromMessage(window, kWmChar, unit, 0);
    if (!text.empty())
        input.AppendInputString(WideToUTF8(text.c_str(), text.size()).c_str());
}

std::u16string ReadComposition(ImeContext context, uint32_t index)
{
    int32_t bytes = ImmGetCompositionStringW(context, index, nullptr, 0);
    if (bytes <= 0)
        return std::u16string();
    std::u16string text(static_cast<size_t>(bytes) / sizeof(char16_t), u'\0');
    bytes = ImmGetCompositionStringW(context, index, text.data(), static_cast<uint32_t>(bytes));
    text.resize(bytes > 0 ? static_cast<size_t>(bytes) / sizeof(char16_t) : 0);
    return text;
}

bool IsFullscreenNow()
{
    ScreenManagerWin* screen = GetScreenManager();
    return screen != nullptr && screen->IsFullscreen();
}
} // namespace

void InitializeTouchInput(void* window)
{
    if (BindTouchFunction(g_RegisterTouchWindow, "RegisterTouchWindow") == nullptr)
        return;
    int32_t error = 0;
    if (RegisterTouchWindowSafe(static_cast<WindowHandle>(window), error))
        ConsolePrintf("<RI> Initialized touch support.\r\n");
    else
        ConsolePrintf("<RI> Touch support initialization failed: %s.\r\n", WinErrorToString(error).c_str());
}

int32_t RawInputBackend::ProcessTouchMessage(WindowHandle window, uint32_t, uintptr_t count, intptr_t touchInput)
{
    uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(count & 0xFFFF), kMaxTouchPointsPerMessage);
    TouchInput points[kMaxTouchPointsPerMessage];
    if (n == 0 || GetTouchInputInfoSafe(touchInput, n, points) == 0)
        return 0;
    bool multiTouch = m_Touches.IsMultiTouchEnabled();
    for (uint32_t i = 0; i < n; ++i)
    {
        if (multiTouch)
            AddTouchPoint(window, points[i]);
        else if (points[i].flags & kTouchEventFPrimary)
        {
            AddTouchPoint(window, points[i]);
            break;
        }
    }
    CloseTouchInputHandleSafe(touchInput);
    return 0;
}

void RawInputBackend::AddTouchPoint(WindowHandle window, const TouchInput& point)
{
    InputScreenGeometry geometry;
    Vector2f game;
    if (!GetInputScreenGeometry(geometry) ||
        !ScreenToGamePoint(window, point.x / 100, point.y / 100, true, geometry, game))
        return;
    int32_t phase = 0;
    if (point.flags & kTouchEventFDown)
        phase = kTouchBegan;
    else if (point.flags & kTouchEventFUp)
        phase = kTouchEnded;
    else if (point.flags & kTouchEventFMove)
        phase = kTouchMoved;
    else
        return;
    m_Touches.AddTouchEvent(static_cast<int32_t>(point.id), game.x, game.y, phase, point.time, 1000);
}

int32_t GetTouchCount()
{
    TouchTracker* tracker = Tracker();
    return tracker != nullptr ? tracker->GetTouchCount() : 0;
}

bool GetTouch(int32_t index, Touch& out)
{
    TouchTracker* tracker = Tracker();
    return tracker != nullptr && tracker->GetTouch(index, out);
}

bool IsMultiTouchEnabled()
{
    TouchTracker* tracker = Tracker();
    return tracker != nullptr && tracker->IsMultiTouchEnabled();
}

void SetMultiTouchEnabled(bool enabled)
{
    if (TouchTracker* tracker = Tracker())
        tracker->SetMultiTouchEnabled(enabled);
}

int32_t GetActiveTouchCount()
{
    TouchTracker* tracker = Tracker();
    return tracker != nullptr ? tracker->GetActiveTouchCount() : 0;
}

bool ProcessImeMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result)
{
    ImeContext context = ImmGetContext(window);
    InputManager* input = GetInputManager();
    if (input == nullptr)
    {
        ImmReleaseContext(window, context);
        return false;
    }
    if (context == nullptr)
    {
        ImmAssociateContextEx(window, nullptr, kIaceDefault);
        context = ImmGetContext(window);
    }
    bool handled = false;
    intptr_t answer = 0;
    switch (message)
    {
    case kWmLButtonDown:
    case kWmRButtonDown:
    case kWmMButtonDown:
    {
        // A click commits what is being composed and closes the IME.
        std::u16string composition = ReadComposition(context, kGcsCompStr);
        if (!composition.empty())
        {
            CommitText(window, *input, composition);
            ImmSetOpenStatus(context, false);
            ImmSetCompositionStringW(context, kScsSetStr, u"", 0, u"", 0);
            input->SetCompositionString(CoreString());
        }
        break;
    }
    case kWmImeStartComposition:
        handled = true;
        break;
    case kWmImeEndComposition:
        input->SetCompositionString(CoreString());
        break;
    case kWmImeComposition:
    {
        std::u16string composition = ReadComposition(context, kGcsCompStr);
        if (!composition.empty())
        {
            input->SetCompositionString(WideToUTF8(composition.c_str(), composition.size()));
            GuiEventRecord redraw;
            redraw.type = GuiEventRecord::kKeyDown;
            GetInputEventQueue().Push(redraw);
        }
        if (static_cast<uint32_t>(lParam) & kGcsResultStr)
            CommitText(window, *input, ReadComposition(context, kGcsResultStr));
        handled = true;
        break;
    }
    case kWmImeNotify:
        if (wParam == kImnSetConversionMode)
        {
            uint32_t conversion = 0;
            if (ImmGetConversionStatus(context, &conversion, nullptr))
                input->SetIMESelected((conversion & kImeCModeNative) != 0);
        }
        handled = IsFullscreenNow() &&
                  (wParam == kImnChangeCandidate || wParam == kImnCloseCandidate || wParam == kImnOpenCandidate);
        break;
    case kWmImeRequest:
        if (wParam == kImrQueryCharPosition && lParam != 0)
        {
            auto* position = reinterpret_cast<ImeCharPosition*>(lParam);
            Rect frame;
            GetWindowRect(window, frame);
            position->x = static_cast<int32_t>(input->GetCompositionCursorX()) + frame.left;
            position->y = static_cast<int32_t>(input->GetCompositionCursorY()) + frame.top + kImeCaretOffsetY;
            handled = true;
            answer = 1;
        }
        break;
    default:
        break;
    }
    ImmReleaseContext(window, context);
    if (handled && result != nullptr)
        *result = answer;
    return handled;
}
