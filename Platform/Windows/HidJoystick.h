#pragma once

// Game controllers of the window input read as HID devices: one HidJoystick
// per device path, opened with the HID parsing functions of the kit
// (Kits/Win32/Win32Hid.h), read with overlapped reads once per frame, each
// report turned into 28 axis values and button press and release events of
// its JoystickState. Controllers seen through XInput are read the same way;
// XInput only gives their two triggers (axes 8 and 9).
//
// Axes are normalised in floating point: -1 at the minimum, +1 at the
// maximum, continuous between, values past the range held there; an empty
// range (maximum = minimum) gives 0.
// A closed device keeps its path and joystick number so that the same path
// reconnects it under its number.
//
// Threading: main thread.

#include <cstdint>
#include <map>
#include <string>

#include "Kits/Win32/Win32Hid.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

enum : int32_t
{
    kJoystickButtonKeyCount = 20,
    kJoystickStateAxisCount = 28,
    kXInputSlotCount = 4,
    // At most this many reports per device and frame.
    kMaxReportsPerRead = 1000,
};

// Shared between a device and the window input's joystick-state map.
class JoystickState
{
public:
    struct ButtonEvent
    {
        int32_t button;
        bool pressed;
    };

    explicit JoystickState(int32_t number);
    virtual ~JoystickState() {}
    virtual void AddRef() { ++m_RefCount; }
    // Deletes the state at 0.
    virtual void Release();

    int32_t number;
    bool usesXInput = false;
    int32_t xinputSlot = 0;
    // The key code of "joystick N button B" (N = number + 1); 0 for joysticks
    // past those the key table names, -1 when the name cannot be made.
    int32_t buttonKeys[kJoystickButtonKeyCount];
    dynamic_array<ButtonEvent> buttonEvents;
    float axes[kJoystickStateAxisCount] = {};

private:
    int32_t m_RefCount = 1;
};

class HidJoystick
{
public:
    enum HandlerKind : uint8_t
    {
        kHandlerButton,
        kHandlerAxis,
        kHandlerHat,
    };

    explicit HidJoystick(int32_t number);
    virtual ~HidJoystick();
    virtual void AddRef() { ++m_RefCount; }
    virtual void Release();

    // Opens the device of this path; every failure closes it again (false).
    // xinputSlotsInUse: bit s for every XInput slot another joystick holds.
    bool Open(const std::u16string& path, uint32_t xinputSlotsInUse);
    void Close();
    // Every report arrived since the last call; false when the device went
    // away (it is closed, "Joystick disconnected" logged) or a read could
    // not start.
    bool ReadReports();
    bool ParseReport(const uint8_t* report, uint32_t length);
    // Unless activating an open device: buttons and hats released.
    bool ResetButtons(bool activating);

    bool IsOpen() const { return m_Device != win32::InvalidHandleValue(); }
    int32_t GetNumber() const { return m_Number; }
    const std::u16string& GetPath() const { return m_Path; }
    const CoreString& GetProductName() const { return m_ProductName; }
    // Null while closed.
    JoystickState* GetState() const { return m_State; }
    size_t GetButtonBitCount() const { return m_Buttons.size(); }

private:
    struct Handler
    {
        HandlerKind kind;
        int32_t parameter;
        int32_t minimum;
        int32_t maximum;
    };

    bool MapCapabilities(const win32::HidCaps& caps);
    bool StartRead(int32_t& error);

    int32_t m_RefCount = 1;
    int32_t m_Number;
    win32::Handle m_Device;
    win32::PreparsedData m_Preparsed = nullptr;
    std::u16string m_Path;
    CoreString m_ProductName;
    dynamic_array<uint8_t> m_ReportBuffer;
    win32::Handle m_ReadEvent = nullptr;
    win32::Overlapped m_Overlapped;
    std::map<uint16_t, Handler> m_Handlers;
    dynamic_array<win32::HidData> m_DataList;
    dynamic_array<uint8_t> m_Buttons;
    dynamic_array<uint8_t> m_PreviousButtons;
    // Keyed by the hat's first axis; -1 for none.
    std::map<uint16_t, int32_t> m_Hats;
    std::map<uint16_t, int32_t> m_PreviousHats;
    JoystickState* m_State = nullptr;
    bool m_ReadPending = false;
};

// Normalised axis value: (2 (raw - minimum) - (maximum - minimum)) /
// (maximum - minimum) in floating point, held to -1..+1; 0 for an empty
// range.
float NormaliseHidAxis(int64_t raw, int64_t minimum, int64_t maximum);
// The (x, y) of a hat value less its logical minimum; (0, 0) outside 0..7.
void HatDirection(int32_t value, float& x, float& y);

// XInput, loaded by name ("xinput1_3.dll", then "xinput9_1_0.dll").
bool LoadXInput();
void UnloadXInput();
bool IsXInputLoaded();
// kErrorDeviceNotConnected while XInput is not loaded.
uint32_t XInputGetStateSafe(uint32_t slot, win32::XInputState& state);
// True for paths holding "IG_" or "ig_".
bool IsXInputDevicePath(const std::u16string& path);
// The first slot 0..3 outside the mask with a controller; -1 for none.
int32_t FindFreeXInputSlot(uint32_t slotsInUse);

// Copies into 1024 units and turns the kernel form "\??\" into the user
// form "\\?\".
std::u16string NormaliseDevicePath(const char16_t* path);
// ASCII case ignored.
bool DevicePathsEqual(const std::u16string& a, const std::u16string& b);
