#include "Runtime/PlayerLoop/InputManager.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Utilities/StringFormatting.h"

namespace
{
struct NamedKey
{
    int32_t code;
    const char* name;
};

const NamedKey kNamedKeys[] = {
    {8, "backspace"},      {9, "tab"},           {12, "clear"},        {13, "return"},      {19, "pause"},
    {27, "escape"},        {32, "space"},        {127, "delete"},      {266, "[.]"},        {267, "[/]"},
    {268, "[*]"},          {269, "[-]"},         {270, "[+]"},         {271, "enter"},      {272, "equals"},
    {273, "up"},           {274, "down"},        {275, "right"},       {276, "left"},       {277, "insert"},
    {278, "home"},         {279, "end"},         {280, "page up"},     {281, "page down"},  {300, "numlock"},
    {301, "caps lock"},    {302, "scroll lock"}, {303, "right shift"}, {304, "left shift"}, {305, "right ctrl"},
    {306, "left ctrl"},    {307, "right alt"},   {308, "left alt"},    {309, "right cmd"},  {310, "left cmd"},
    {311, "left super"},   {312, "right super"}, {313, "alt gr"},      {314, "compose"},    {315, "help"},
    {316, "print screen"}, {317, "sys req"},     {318, "break"},       {319, "menu"},       {320, "power"},
    {321, "euro"},         {322, "undo"},
};

bool IsSingleCharacterKey(int32_t code)
{
    return (code >= 33 && code <= 36) || (code >= 38 && code <= 64) || (code >= 91 && code <= 122);
}

// Room for the longest name the formats below produce for a key code
// ("joystick %d button %d"), so no name is ever cut.
constexpr size_t kKeyNameCapacity = 32;

// The 570 names, built on first use.
struct KeyNameTable
{
    char names[kKeyCodeCount][kKeyNameCapacity] = {};

    KeyNameTable()
    {
        for (int32_t code = 0; code < kKeyCodeCount; ++code)
            Fill(code, names[code]);
    }

    static void Fill(int32_t code, char (&out)[kKeyNameCapacity])
    {
        if (IsSingleCharacterKey(code))
            std::snprintf(out, sizeof(out), "%c", static_cast<char>(code));
        else if (code >= 160 && code <= 255)
            std::snprintf(out, sizeof(out), "world %d", static_cast<int>(code - 160));
        else if (code >= 256 && code <= 265)
            std::snprintf(out, sizeof(out), "[%d]", static_cast<int>(code - 256));
        else if (code >= 282 && code <= 296)
            std::snprintf(out, sizeof(out), "f%d", static_cast<int>(code - 281));
        else if (code >= 323 && code <= 329)
            std::snprintf(out, sizeof(out), "mouse %d", static_cast<int>(code - 323));
        else if (code >= 330 && code <= 349)
            std::snprintf(out, sizeof(out), "joystick button %d", static_cast<int>(code - 330));
        else if (code >= 350)
            std::snprintf(out, sizeof(out), "joystick %d button %d", static_cast<int>((code - 350) / 20 + 1),
                          static_cast<int>((code - 350) % 20));
        else
        {
            for (const NamedKey& key : kNamedKeys)
                if (key.code == code)
                    std::snprintf(out, sizeof(out), "%s", key.name);
        }
    }
};

const KeyNameTable& KeyNames()
{
    static const KeyNameTable s_Table;
    return s_Table;
}

uint32_t NameHash(const CoreString& text)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < text.size(); ++i)
    {
        hash ^= static_cast<uint8_t>(text[i]);
        hash *= 16777619u;
    }
    return hash;
}

struct DefaultAxis
{
    const char* name;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
    int32_t type;
    int32_t axis;
};

const DefaultAxis kDefaultAxes[] = {
    {"Horizontal", "right", "left", "d", "a", 3.0f, 0.001f, 3.0f, true, false, 0, 0},
    {"Vertical", "up", "down", "w", "s", 3.0f, 0.001f, 3.0f, true, false, 0, 0},
    {"Fire1", "left ctrl", "", "mouse 0", "", 1000.0f, 0.001f, 1000.0f, false, false, 0, 0},
    {"Fire2", "left alt", "", "mouse 1", "", 1000.0f, 0.001f, 1000.0f, false, false, 0, 0},
    {"Fire3", "left shift", "", "mouse 2", "", 1000.0f, 0.001f, 1000.0f, false, false, 0, 0},
    {"Jump", "space", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0, 0},
    {"Mouse X", "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 1, 0},
    {"Mouse Y", "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 1, 1},
    {"Mouse ScrollWheel", "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 1, 2},
    {"Horizontal", "", "", "", "", 0.0f, 0.19f, 1.0f, false, false, 2, 0},
    {"Vertical", "", "", "", "", 0.0f, 0.19f, 1.0f, false, true, 2, 1},
    {"Fire1", "joystick button 0", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0, 0},
    {"Fire2", "joystick button 1", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0, 0},
    {"Fire3", "joystick button 2", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0, 0},
    {"Jump", "joystick button 3", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0, 0},
};

const DefaultAxis kInterfaceAxes[] = {
    {"Submit", "return", "", "joystick button 0", "", 1000.0f, 0.001f, 1000.0f, false, false, 0, 0},
    {"Submit", "enter", "", "space", "", 1000.0f, 0.001f, 1000.0f, false, false, 0, 0},
    {"Cancel", "escape", "", "joystick button 1", "", 1000.0f, 0.001f, 1000.0f, false, false, 0, 0},
};

InputAxis MakeAxis(const DefaultAxis& row)
{
    InputAxis axis(row.name);
    axis.positiveButton = KeyNameToKeyCode(row.positive);
    axis.negativeButton = KeyNameToKeyCode(row.negative);
    axis.altPositiveButton = KeyNameToKeyCode(row.altPositive);
    axis.altNegativeButton = KeyNameToKeyCode(row.altNegative);
    axis.gravity = row.gravity;
    axis.dead = row.dead;
    axis.sensitivity = row.sensitivity;
    axis.snap = row.snap;
    axis.invert = row.invert;
    axis.type = row.type;
    axis.axis = row.axis;
    return axis;
}
} // namespace

CoreString KeyCodeToName(int32_t code)
{
    if (code < 0 || code >= kKeyCodeCount)
        return CoreString();
    return CoreString(KeyNames().names[code]);
}

int32_t KeyNameToKeyCode(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    const KeyNameTable& table = KeyNames();
    for (int32_t code = kKeyCodeCount - 1; code > 0; --code)
        if (std::strcmp(table.names[code], name) == 0)
            return code;
    return 0;
}

CoreString JoystickButtonName(int32_t joystick, int32_t button)
{
    return joystick != 0 ? FormatString("joystick %d button %d", joystick, button)
                         : FormatString("joystick button %d", button);
}

int32_t JoystickButtonToKeyCode(int32_t joystick, int32_t button)
{
    return KeyNameToKeyCode(JoystickButtonName(joystick, button).c_str());
}

InputAxis::InputAxis(const char* axisName)
{
    SetName(axisName);
}

void InputAxis::SetName(const CoreString& axisName)
{
    name = axisName;
    nameHash = NameHash(name);
}

InputManager::InputManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode), m_Axes(label)
{
    MakeDefaultAxes();
}

ORVEX_IMPLEMENT_CLASS(InputManager, 13)
IMPLEMENT_OBJECT_SERIALIZE(InputManager)

void InputManager::Reset()
{
    Super::Reset();
    m_Axes.clear();
    MakeDefaultAxes();
}

void InputManager::MakeDefaultAxes()
{
    for (const DefaultAxis& row : kDefaultAxes)
        m_Axes.push_back(MakeAxis(row));
    AddInterfaceAxes();
}

void InputManager::AddInterfaceAxes()
{
    for (const DefaultAxis& row : kInterfaceAxes)
        m_Axes.push_back(MakeAxis(row));
}

InputManager* GetInputManager()
{
    return GetManagerOfClass<InputManager>(kInputManagerSlot);
}
