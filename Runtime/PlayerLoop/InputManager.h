#pragma once

// The named virtual axes and buttons of the game's scripts (manager table
// slot 1, "InputManager", persistent type id 13, class version 2): the
// key-code space with its names, the axis record with its stored form, the
// eighteen default axes that a new manager holds, and the raw per-frame state
// the input producers write (key bits, mouse motion and position, the
// joystick table, typed text, IME fields) with the axis evaluation and the
// queries over it.
//
// Frame order: producers write during message processing; ProcessInput
// (player-loop order 27, play mode) fills the any-joystick row and updates
// every axis; InputEndFrame (103) clears the pressed and released bits, the
// mouse delta and the typed text; ResetInputAxes (106, when a text field took
// focus during the frame) zeroes every value.
//
// Key codes are 0..569 (0 none): keyboard 1..322, mouse buttons 323..329,
// any joystick's buttons 330..349, joystick J (1..11) button B at
// 350 + 20 (J - 1) + B. Axes store their keys by name ("positiveButton" ...),
// so an unknown or empty name reads as 0. A converting read of data of
// version 1 or older appends the three interface axes to the stored ones.
//
// Threading: main thread.
//
// Where input lives: this state with GUIEventManager (mouse-event synthesis),
// JoystickNames.h and TouchTracker in Runtime/PlayerLoop; the GUI event
// record's least form GuiEventRecord (Runtime/ObjectModel/Interfaces/
// GuiEventRecord.h). The player's handlers of orders 27, 52, 103, 104 and
// 106 call the manager of slot 1 and the GUI event queue directly. Pause,
// focus and run-in-background are Runtime/PlayerLoop/Player/PlayerPause.h,
// reaching the window input's reset and joystick names through
// PlayerLoopEnvironmentHooks (resetInputState, getJoystickNames,
// setAllowCursorLock). The window input is Platform/Windows/WinInput.h and
// WinInputEvents.h, installed into PlayerWindowServices by
// InstallPlayerStartupSteps with InstallInputServices; the kit's side is
// Kits/Win32/Win32Input.h, Win32XInput.h (window-system values as messages,
// over a static US key table) and Win32Hid.h; raw-input joysticks are
// Platform/Windows/HidJoystick.h and RawInputDevices.cpp, touch and IME
// WinTouchIme.cpp. Every producer keeps key codes within 1..569; SetKeyState
// ignores codes outside 0..569. The scripted input system's managed binding is
// Bindings/NativeInputBindings.h; NativeInputBackend (Platform/Windows/
// NativeInputBackend.h) with the "HIDInput" reader is chosen by
// "enableNewInputSystem".
//
// Where the pieces live (input): Runtime/PlayerLoop/InputManager.h,
// NativeInputSystem.h; Platform/Windows/WinInput.h; Kits/Win32/Win32Input.h,
// Win32Hid.h; Bindings/NativeInputBindings.h.

#include <cstdint>

#include "Runtime/Core/Utilities/BitArray.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"

enum
{
    kKeyCodeCount = 570,
    kMouseButtonKeyCode = 323,
    kAnyJoystickButtonKeyCode = 330,
    kFirstJoystickButtonKeyCode = 350,
    // Row 0 is the strongest deflection of any joystick, rows 1..11 the
    // joysticks themselves.
    kJoystickRowCount = 12,
    kJoystickAxisCount = 28,
};

class InputManager;

// The name of a key code; empty for an unnamed code and one above 569.
CoreString KeyCodeToName(int32_t code);
// 0 for an empty or unknown name (exact, case-sensitive match).
int32_t KeyNameToKeyCode(const char* name);
// "joystick %d button %d", or "joystick button %d" for joystick 0 (any).
CoreString JoystickButtonName(int32_t joystick, int32_t button);
int32_t JoystickButtonToKeyCode(int32_t joystick, int32_t button);

// One virtual axis ("InputAxis", version 3). Type 0 keys or mouse buttons,
// 1 mouse movement, 2 joystick axis.
struct InputAxis
{
    InputAxis() = default;
    explicit InputAxis(const char* axisName);

    void SetName(const CoreString& axisName);
    const CoreString& GetName() const { return name; }
    uint32_t GetNameHash() const { return nameHash; }

    CoreString descriptiveName;
    CoreString descriptiveNegativeName;
    int32_t positiveButton = 0;
    int32_t negativeButton = 0;
    int32_t altPositiveButton = 0;
    int32_t altNegativeButton = 0;
    int32_t joyNum = 0;
    int32_t type = 0;
    int32_t axis = 0;
    float gravity = 0.0f;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;

    // The evaluated value and the unsmoothed one (-1, 0 or 1 for keys).
    float value = 0.0f;
    float rawValue = 0.0f;

    // One frame of evaluation over the manager's raw state; dt in seconds.
    void Update(const InputManager& input, double dt);
    // The label the screen selector shows for one direction.
    CoreString GetDescriptiveName(bool negative) const;

    static const char* GetTypeString() { return "InputAxis"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    CoreString name;
    // FNV-1a of the name, kept with it.
    uint32_t nameHash = 2166136261u;
};

class InputManager : public GlobalGameManager
{
    DECLARE_OBJECT_SERIALIZE()

public:
    InputManager(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(InputManager, GlobalGameManager)

    // Every axis removed, then the defaults.
    void Reset() override;
    // Appends the eighteen default axes (the last three are the interface
    // axes "Submit", "Submit", "Cancel").
    void MakeDefaultAxes();
    void AddInterfaceAxes();

    const dynamic_array<InputAxis>& GetAxes() const { return m_Axes; }
    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }

    // Queries by axis name: exact and case-sensitive; an unknown name reads 0
    // or false. Among several axes of one name the value of largest
    // magnitude wins, the earlier one on a tie.
    float GetAxis(const CoreString& name) const;
    // As GetAxis, key axes giving their raw -1, 0 or 1.
    float GetAxisRaw(const CoreString& name) const;
    // Any of the four keys held or pressed this frame, whatever the type.
    bool GetButton(const CoreString& name) const;
    // Any key of a key axis (type 0) pressed, or released, this frame.
    bool GetButtonDown(const CoreString& name) const;
    bool GetButtonUp(const CoreString& name) const;

    // Queries by key code (0..569); a code outside reads false.
    bool GetKey(int32_t code) const;
    bool GetKeyDown(int32_t code) const;
    bool GetKeyUp(int32_t code) const;
    bool AnyKey() const;
    bool AnyKeyDown() const;
    // The lowest code pressed this frame over 0..329 and 350..569 (a joystick
    // button reports its joystick's own code); false when none.
    bool GetFirstKeyDown(int32_t& code) const;

    // Held bit with the pressed or released bit of a change. The code must
    // be below 570: producers clamp or drop the codes they cannot name.
    void SetKeyState(int32_t code, bool down);
    // Ignored outside 12 rows and 28 axes.
    void SetJoystickAxis(int32_t row, int32_t axis, float value);
    // 0 outside the table.
    float GetJoystickAxis(int32_t row, int32_t axis) const;

    // Order 27: the any-joystick row, then every axis with the time
    // manager's active delta time (or the given one).
    void ProcessInput();
    void ProcessInput(double dt);
    // Order 103 (and when the window input retargets its window).
    void InputEndFrame();
    // Every axis value, key bit, joystick value and the mouse delta to 0.
    void ResetInputAxes();
    void CheckConsistency() override { ResetInputAxes(); }

    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool on) { m_TextFieldInput = on; }
    bool GetEatKeyPressOnTextFieldFocus() const { return m_EatKeyPressOnTextFieldFocus; }
    void SetEatKeyPressOnTextFieldFocus(bool on) { m_EatKeyPressOnTextFieldFocus = on; }
    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool on) { m_SimulateMouseWithTouches = on; }

    // Horizontal and vertical movement, horizontal and vertical scroll;
    // cleared every frame. Axis index 0, 1, 3 read the first, second and
    // third; 2 and any other index the fourth.
    float GetMouseDelta(int32_t index) const { return m_MouseDelta[index]; }
    void SetMouseDelta(float x, float y, float scrollX, float scrollY);
    void AddMouseDelta(float x, float y, float scrollX, float scrollY);
    // Game-view pixels, origin bottom-left.
    float GetMouseX() const { return m_MousePosition[0]; }
    float GetMouseY() const { return m_MousePosition[1]; }
    void SetMousePosition(float x, float y);

    // Characters typed during this frame.
    const CoreString& GetInputString() const { return m_InputString; }
    void AppendInputString(const CoreString& text) { m_InputString += text; }
    const CoreString& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionString(const CoreString& text) { m_CompositionString = text; }
    void SetCompositionCursorPos(float x, float y);
    float GetCompositionCursorX() const { return m_CompositionCursorPos[0]; }
    float GetCompositionCursorY() const { return m_CompositionCursorPos[1]; }
    // The state that travels to the other nodes of cluster rendering: the
    // axes (keys by name), the joystick rows, the three key bit arrays, the
    // mouse delta and position and the two reserved words, in the binary
    // stream form. A record that does not read whole changes nothing.
    void WriteClusterState(dynamic_array<uint8_t>& out) const;
    bool ReadClusterState(const dynamic_array<uint8_t>& bytes);

    int32_t GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int32_t mode) { m_IMECompositionMode = mode; }
    bool GetIMESelected() const { return m_IMESelected; }
    void SetIMESelected(bool on) { m_IMESelected = on; }

private:
    static constexpr size_t kKeyWords = (kKeyCodeCount + 31) / 32;

    bool IsDownOrPressed(int32_t code) const;
    template<class Visit>
    void ForEachAxisNamed(const CoreString& name, Visit&& visit) const;
    float LargestAxisValue(const CoreString& name, bool raw) const;

    dynamic_array<InputAxis> m_Axes;
    uint32_t m_HeldKeys[kKeyWords] = {};
    uint32_t m_PressedKeys[kKeyWords] = {};
    uint32_t m_ReleasedKeys[kKeyWords] = {};
    float m_MouseDelta[4] = {};
    float m_MousePosition[2] = {};
    float m_Joysticks[kJoystickRowCount][kJoystickAxisCount] = {};
    CoreString m_InputString;
    CoreString m_CompositionString;
    float m_CompositionCursorPos[2] = {};
    bool m_TextFieldInput = false;
    bool m_EatKeyPressOnTextFieldFocus = true;
    int32_t m_IMECompositionMode = 0;
    bool m_IMESelected = false;
    bool m_SimulateMouseWithTouches = true;
    // Carried only by the cluster state record.
    int32_t m_ClusterReserved[2] = {};
};

// The manager of slot 1, or null.
InputManager* GetInputManager();

// Transfers a key code as its name.
template<class TransferFunction>
void TransferKeyName(TransferFunction& transfer, int32_t& code, const char* fieldName)
{
    // A pure reader only overwrites the name: it needs no name of the old code.
    CoreString keyName;
    if constexpr (!TransferFunction::IsReading() || TransferFunction::IsWriting())
        keyName = KeyCodeToName(code);
    transfer.Transfer(keyName, fieldName);
    if constexpr (TransferFunction::IsReading())
        code = KeyNameToKeyCode(keyName.c_str());
}

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(name, "m_Name");
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    TransferKeyName(transfer, negativeButton, "negativeButton");
    TransferKeyName(transfer, positiveButton, "positiveButton");
    TransferKeyName(transfer, altNegativeButton, "altNegativeButton");
    TransferKeyName(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity");
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapping())
        SetName(name);
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes");
    // Data of version 1 and older predates the interface axes.
    if constexpr (TransferFunction::IsMatchingReader())
    {
        if (transfer.IsOldVersion(1))
            AddInterfaceAxes();
    }
}
