#pragma once

// The player's window input: the one input backend, fed every message of
// the main window, turning key, character and mouse messages into the input
// manager's state (Runtime/PlayerLoop/InputManager.h), releasing all input
// when the window loses focus, and handing over once per frame what was
// gathered since the last one.
//
// Key messages are queued and applied at the frame's hand-over in arrival
// order (dropped whole while a text field has keyboard focus and the
// eat-key-press flag is set); raw mouse motion accumulates into four floats.
// Codes reach the input manager only from the 256-entry virtual-key table or
// the fixed codes below, all within 1..569.
//
// The screen manager's window, size, letterbox and scale come through
// SetInputScreenGeometrySource; until it installs one, the main window's
// client size with no letterbox and scale 1 serve.
//
// The developer option "input-probe" prints, each frame, the typed text and
// whether "a" is held, and every focus change ("<I> probe: ...").
//
// Threading: main thread.

#include <cstdint>
#include <map>
#include <string>

#include "Kits/Win32/Win32Input.h"
#include "Kits/Win32/Win32User.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/PlayerLoop/TouchTracker.h"

struct InputScreenGeometry
{
    win32::WindowHandle window = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    float letterboxX = 0.0f;
    float letterboxY = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // The screen density the touch tracker measures taps in.
    float dotsPerInch = 96.0f;
};
typedef bool (*InputScreenGeometrySource)(InputScreenGeometry& out);
// Null restores the default.
void SetInputScreenGeometrySource(InputScreenGeometrySource source);
bool GetInputScreenGeometry(InputScreenGeometry& out);

// Client pixels to game pixels (origin bottom-left): letterbox removed,
// scaled, rounded to nearest, y flipped; clamping limits x to [0, width] and
// y to [0, height].
Vector2f ClientToGamePoint(int32_t clientX, int32_t clientY, bool clamp, const InputScreenGeometry& geometry);
// False for an invisible window and a failed conversion ("Mouse" or "Touch"
// error logged).
bool ScreenToGamePoint(win32::WindowHandle window, int32_t screenX, int32_t screenY, bool clamp,
                       const InputScreenGeometry& geometry, Vector2f& out);

// The engine key code of a virtual key; 0 for none.
int32_t VirtualKeyToKeyCode(uint32_t virtualKey);

// Mouse capture shared by every button: one SetCapture for the first press,
// one ReleaseCapture for the last release.
void AcquireMouseCapture(win32::WindowHandle window);
void ReleaseMouseCapture();
void ResetCaptureTracking();
int32_t GetMouseCaptureCount();

class HidJoystick;
class JoystickState;

class WindowsInputBackend
{
public:
    virtual ~WindowsInputBackend() {}
    virtual bool Init(win32::WindowHandle window) = 0;
    virtual void Shutdown() = 0;
    // The window gained or lost the focus.
    virtual bool SetActive(bool active) = 0;
    virtual bool Retarget(bool fullscreen, win32::WindowHandle window) = 0;
    virtual int32_t ProcessMessage(win32::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                   bool& handled) = 0;
};

class RawInputBackend : public WindowsInputBackend
{
public:
    struct KeyEvent
    {
        int32_t keyCode;
        bool pressed;
    };

    explicit RawInputBackend(float dotsPerInch);

    bool Init(win32::WindowHandle window) override;
    void Shutdown() override;
    bool SetActive(bool active) override;
    bool Retarget(bool fullscreen, win32::WindowHandle window) override;
    int32_t ProcessMessage(win32::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                           bool& handled) override;

    ~RawInputBackend() override;

    // Sized to the largest joystick number + 1, every entry empty but the
    // product names of open devices at their numbers.
    bool GetJoystickNames(dynamic_array<CoreString>& names);
    // The frame's hand-over; paused keeps the cursor and gathered state out.
    bool Update(bool paused);
    int32_t ProcessKeyMessage(win32::WindowHandle window, uint32_t message, uint32_t virtualKey, intptr_t lParam);
    // WM_INPUT: relative mouse motion and wheel steps (one per packet).
    int32_t ProcessRawInput(win32::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t rawInput);
    // A HID interface arrived (AddJoystick, announced) or was removed (the
    // device of that path closed, "Joystick disconnected" logged once); 1.
    int32_t OnDeviceChange(const char16_t* devicePath, bool arrived);
    // WM_TOUCH: the points into the touch tracker.
    int32_t ProcessTouchMessage(win32::WindowHandle window, uint32_t message, uintptr_t count, intptr_t touchInput);
    // The frame's touch processing, then every joystick's reports.
    bool PollDevices();
    // Adds a joystick under the next number, or reopens the closed one of
    // this path under its number.
    bool AddJoystick(const char16_t* devicePath, bool announce);

    const dynamic_array<HidJoystick*>& GetJoysticks() const { return m_Joysticks; }
    // Null when no joystick had this number.
    JoystickState* GetJoystickState(int32_t number) const;
    int32_t GetNextJoystickNumber() const { return m_NextJoystickNumber; }
    bool UpdateCursorPosition();
    // Raw mouse motion and wheels, accumulated until the next Update.
    void AddRawMouseDelta(float x, float y, float horizontalWheel, float verticalWheel);

    bool IsActive() const { return m_Active; }
    const dynamic_array<KeyEvent>& GetQueuedKeys() const { return m_KeyEvents; }
    TouchTracker& GetTouchTracker() { return m_Touches; }

private:
    void ReleaseAllInput(bool active);
    void QueueKey(int32_t keyCode, bool pressed);
    bool EnumerateDevices();
    void ReleaseJoysticks();
    void AddTouchPoint(win32::WindowHandle window, const win32::TouchInput& point);

    float m_RawDelta[4] = {};
    std::map<int32_t, JoystickState*> m_JoystickStates;
    // The key codes of "joystick button %d".
    int32_t m_AnyJoystickButtonKeys[20];
    dynamic_array<HidJoystick*> m_Joysticks;
    int32_t m_NextJoystickNumber = 0;
    dynamic_array<KeyEvent> m_KeyEvents;
    win32::WindowHandle m_Window = nullptr;
    TouchTracker m_Touches;
    bool m_Active = false;
};

// Once per process: the key table, the backend and its Init, then the
// device notifications; "<RI> Input initialization failed." leaves the
// player without input.
void InitializeInput(void* window);
bool IsInputInitialized();
RawInputBackend* GetRawInputBackend();
void RetargetInput(void* window);
void UpdateInputWindow(void* window, bool fullscreen);
void ActivateInput();
void DeactivateInput();
// The backend's answer; 0 without one.
int32_t ProcessInputMessage(win32::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                            bool& handled);
void UpdateInputFrame();
// Every input released and the axes zeroed.
void ResetInputState();
void GetJoystickNames(dynamic_array<CoreString>& names);
// Translates and dispatches, except mouse messages made from pen or touch
// input that address the main window inside its client area or a main
// window without a caption: those are dropped (false).
bool DispatchPlayerMessage(const win32::Message& message);
void ShutdownInput();
// Device-interface notifications of every class for the window (an earlier
// registration is dropped).
void RegisterHidDeviceNotification(win32::WindowHandle window);

// Touch queries of the window input's tracker; 0 or false without the
// backend.
int32_t GetTouchCount();
bool GetTouch(int32_t index, Touch& out);
bool IsMultiTouchEnabled();
void SetMultiTouchEnabled(bool enabled);
int32_t GetActiveTouchCount();

// The IME's composition kept in the input manager, composed text committed
// into the typed text and the GUI events (on a click too), the caret
// position answered 30 pixels below the composition cursor, the candidate
// windows hidden in fullscreen. True when handled (*result set).
bool ProcessImeMessage(win32::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                       intptr_t* result);

// Points the window procedure's input members (message, frame, activation,
// focus, IME), the player loop's input reset and joystick names and the
// single scene load's input reset (LoadingHooks) at this layer.
void InstallInputServices();
