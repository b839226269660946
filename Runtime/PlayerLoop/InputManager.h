#pragma once

// The named virtual axes and buttons of the game's scripts (manager table
// slot 1, "InputManager", persistent type id 13, class version 2). So far the
// key-code space with its names, the axis record with its stored form and
// the eighteen default axes that a new manager holds; the per-frame state,
// the axis evaluation and the queries come with the input layer.
//
// Key codes are 0..569 (0 none): keyboard 1..322, mouse buttons 323..329,
// any joystick's buttons 330..349, joystick J (1..11) button B at
// 350 + 20 (J - 1) + B. Axes store their keys by name ("positiveButton" ...),
// so an unknown or empty name reads as 0. A converting read of data of
// version 1 or older appends the three interface axes to the stored ones.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"

enum
{
    kKeyCodeCount = 570
};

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

private:
    dynamic_array<InputAxis> m_Axes;
};

// The manager of slot 1, or null.
InputManager* GetInputManager();

// Transfers a key code as its name.
template<class TransferFunction>
void TransferKeyName(TransferFunction& transfer, int32_t& code, const char* fieldName)
{
    CoreString keyName = KeyCodeToName(code);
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
