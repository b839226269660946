/*
 * Turns raw key, mouse and joystick state into the values of named axes and answers queries about
 * both. Producers store raw state through SetKeyState, SetJoystickAxis and the mouse setters;
 * ProcessInput then rebuilds joystick row 0 and runs InputAxis::Update on each axis. Queries by
 * axis name scan the same axis list, while queries by key code read the bit arrays directly. Key
 * codes and names are converted through one shared table, which the default axes also use to
 * resolve their keys. InputEndFrame must follow the frame's queries, because it wipes the pressed
 * and released bits.
 */
#include "Runtime/PlayerLoop/InputManager.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
struct NamedKey
{
    int32_t code;
    const char* name;
};

// Names that follow no numeric pattern. Fill looks here only after its ranges, so an entry with a
// code inside one of those ranges would have no effect.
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

// These codes equal the character they name, so 97 is "a". Codes 65 to 90 are not included, and a
// look-up of "A" therefore finds nothing.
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
    // The codes ordered by name, a name's highest code first: a look-up by
    // name is a binary search (stored axes name up to four keys each).
    int16_t byName[kKeyCodeCount] = {};

    KeyNameTable()
    {
        for (int32_t code = 0; code < kKeyCodeCount; ++code)
        {
            Fill(code, names[code]);
            byName[code] = static_cast<int16_t>(code);
        }
        // Breaking ties by the higher code makes the order total and puts the highest code of a
        // name where the lower bound lands. Unnamed codes have empty names and sort to the front.
        std::sort(std::begin(byName), std::end(byName), [this](int16_t a, int16_t b) {
            const int order = std::strcmp(names[a], names[b]);
            return order != 0 ? order < 0 : a > b;
        });
    }

    // The highest code named so, or 0.
    int32_t Find(const char* name) const
    {
        const int16_t* first = std::lower_bound(std::begin(byName), std::end(byName), name,
                                                [this](int16_t code, const char* key) {
                                                    return std::strcmp(names[code], key) < 0;
                                                });
        // The lower bound may be the end or merely the next greater name, so the name is compared
        // once more before its code is accepted.
        return first != std::end(byName) && std::strcmp(names[*first], name) == 0 ? *first : 0;
    }

    static void Fill(int32_t code, char (&out)[kKeyNameCapacity])
    {
        // The ranges do not overlap. The last one splits a code into joystick and button: 371
        // gives 21 / 20 + 1 = 2 and 21 % 20 = 1, hence "joystick 2 button 1".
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
            // A code without an entry, such as 0, writes nothing and keeps the empty name the
            // array was initialised with.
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

// 32-bit FNV-1a. The start value must match the initial nameHash of InputAxis, so that a
// default-constructed axis with an empty name already has the right hash.
uint32_t NameHash(const CoreString& text)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // The cast keeps bytes above 127 from being sign-extended into the upper bits of the hash.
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

// A name may appear twice, once for keys and once for a joystick; the name queries combine such
// rows. Sensitivity 1000 makes a button axis practically instant: at a delta time of 0.016 the
// step is 16, which Update limits to 1.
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

// Two "Submit" rows are needed because one axis has room for only two positive keys, and this
// action takes four.
const DefaultAxis kInterfaceAxes[] = {
    {"Submit", "return", "", "joystick button 0", "", 1000.0f, 0.001f, 1000.0f, false, false, 0, 0},
    {"Submit", "enter", "", "space", "", 1000.0f, 0.001f, 1000.0f, false, false, 0, 0},
    {"Cancel", "escape", "", "joystick button 1", "", 1000.0f, 0.001f, 1000.0f, false, false, 0, 0},
};

// joyNum keeps its default of 0, so the joystick rows of the tables read the strongest deflection
// of any joystick.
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
    // The empty name must be caught here: unnamed codes have empty names too, and Find would
    // return the highest of them, 299, instead of 0.
    if (name == nullptr || name[0] == '\0')
        return 0;
    return KeyNames().Find(name);
}

CoreString JoystickButtonName(int32_t joystick, int32_t button)
{
    return joystick != 0 ? FormatString("joystick %d button %d", joystick, button)
                         : FormatString("joystick button %d", button);
}

// Going through the name gives range checking for free: joystick 2, button 1 yields 371, whereas
// button 20 has no name in the table and yields 0.
int32_t JoystickButtonToKeyCode(int32_t joystick, int32_t button)
{
    return KeyNameToKeyCode(JoystickButtonName(joystick, button).c_str());
}

InputAxis::InputAxis(const char* axisName)
{
    SetName(axisName);
}

// Name and hash must change together, since axis look-up compares the hash first. Transfer calls
// this with the axis's own name, so the argument may be the member itself.
void InputAxis::SetName(const CoreString& axisName)
{
    name = axisName;
    nameHash = NameHash(name);
}

void InputAxis::Update(const InputManager& input, double dt)
{
    double v = value;
    // The stored value already has the inversion applied. It is undone here and applied again at
    // the end, so smoothing continues on the unflipped value; otherwise an inverted key axis would
    // change sign on each frame.
    if (invert)
        v = -v;
    switch (type)
    {
    case 0:
    {
        // With both directions held none of the branches below applies: the smoothed value stays
        // where it is and the raw value is 0.
        bool positive = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
        bool negative = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
        rawValue = 0.0f;
        if (positive && !negative)
        {
            // Snap spends this frame on the jump to 0; movement in the new direction starts with
            // the next update.
            if (snap && v < 0.0)
                v = 0.0;
            else
                v += sensitivity * dt;
            // While the value is still on the opposite side, gravity helps sensitivity. From -0.5
            // with both at 3 and a delta time of 0.05, the value goes to -0.35 and then to -0.2.
            if (v < 0.0)
                v += gravity * dt;
            rawValue = 1.0f;
            v = std::min(v, 1.0);
        }
        else if (negative && !positive)
        {
            if (snap && v > 0.0)
                v = 0.0;
            else
                v -= sensitivity * dt;
            if (v > 0.0)
                v -= gravity * dt;
            rawValue = -1.0f;
            v = std::max(v, -1.0);
        }
        else if (!positive && !negative && gravity != 0.0f)
        {
            // With no key held the value falls towards 0 by gravity per second, and the limit at 0
            // stops it from crossing over. A gravity of 0 skips this and keeps the last value.
            if (v > 0.0)
                v = std::max(v - gravity * dt, 0.0);
            else if (v < 0.0)
                v = std::min(v + gravity * dt, 0.0);
        }
        break;
    }
    case 1:
    {
        // Axis 2, used by "Mouse ScrollWheel", reads slot 3, which is the scrollY argument of
        // SetMouseDelta; axis 3 reads scrollX.
        int32_t index = axis == 0 ? 0 : axis == 1 ? 1 : axis == 3 ? 2 : 3;
        double d = input.GetMouseDelta(index);
        rawValue = static_cast<float>(d);
        // The delta is already the movement of one frame, so it is neither multiplied by dt nor
        // limited to -1..1.
        v = sensitivity * d;
        break;
    }
    case 2:
    {
        double d = input.GetJoystickAxis(joyNum, axis);
        rawValue = static_cast<float>(d);
        // Sensitivity is applied before the dead zone. What lies beyond the dead zone is stretched
        // so that the value starts from 0 at its edge and still reaches 1: with dead 0.19, a
        // scaled 0.595 gives 0.405 / 0.81 = 0.5.
        double scaled = sensitivity * d;
        if (scaled > 1.0)
            v = 1.0;
        else if (scaled < -1.0)
            v = -1.0;
        else if (std::fabs(scaled) < dead)
            v = 0.0;
        else if (scaled > 0.0)
            v = (scaled - dead) / (1.0 - dead);
        else
            v = -((-scaled - dead) / (1.0 - dead));
        break;
    }
    default:
        break;
    }
    if (invert)
    {
        v = -v;
        rawValue = -rawValue;
    }
    value = static_cast<float>(v);
}

CoreString InputAxis::GetDescriptiveName(bool negative) const
{
    const char* plusMark = " (+)";
    if (negative)
    {
        if (!descriptiveNegativeName.empty())
            return descriptiveNegativeName;
        CoreString label = descriptiveName.empty() ? name : descriptiveName;
        label += " (-)";
        return label;
    }
    // Only the main negative key decides about the mark. "Horizontal" is shown as "Horizontal (+)"
    // and "Horizontal (-)", while "Jump" stays plain for its positive side.
    bool hasNegativeKey = negativeButton != 0;
    if (!descriptiveName.empty())
    {
        CoreString label = descriptiveName;
        // A separate text for the negative side already tells the two directions apart, so the
        // mark is dropped.
        if (hasNegativeKey && descriptiveNegativeName.empty())
            label += plusMark;
        return label;
    }
    CoreString label = name;
    if (hasNegativeKey)
        label += plusMark;
    return label;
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
    // MakeDefaultAxes only appends, so without this the list would grow by eighteen axes at each
    // reset.
    m_Axes.clear();
    m_CompositionString.clear();
    MakeDefaultAxes();
}

// The hash rejects most axes cheaply and the name comparison settles collisions. The walk does not
// stop at a match, because several axes may share a name.
template<class Visit>
void InputManager::ForEachAxisNamed(const CoreString& name, Visit&& visit) const
{
    uint32_t hash = NameHash(name);
    for (const InputAxis& axis : m_Axes)
        if (axis.GetNameHash() == hash && axis.GetName() == name)
            visit(axis);
}

float InputManager::LargestAxisValue(const CoreString& name, bool raw) const
{
    float result = 0.0f;
    ForEachAxisNamed(name,
                     [&](const InputAxis& axis)
                     {
                         // Mouse and joystick axes give their processed value even for a raw
                         // query, so sensitivity and dead zone still apply to them.
                         float v = raw && axis.type == 0 ? axis.rawValue : axis.value;
                         // Magnitudes are compared but the signed value is kept: of 0.5 and -0.8
                         // the result is -0.8. The strict comparison leaves the earlier axis in
                         // place on a tie.
                         if (std::fabs(v) > std::fabs(result))
                             result = v;
                     });
    return result;
}

float InputManager::GetAxis(const CoreString& name) const
{
    return LargestAxisValue(name, false);
}

float InputManager::GetAxisRaw(const CoreString& name) const
{
    return LargestAxisValue(name, true);
}

bool InputManager::GetButton(const CoreString& name) const
{
    bool any = false;
    ForEachAxisNamed(name,
                     [&](const InputAxis& axis)
                     {
                         any = any || GetKey(axis.positiveButton) || GetKey(axis.negativeButton) ||
                               GetKey(axis.altPositiveButton) || GetKey(axis.altNegativeButton);
                     });
    return any;
}

bool InputManager::GetButtonDown(const CoreString& name) const
{
    bool any = false;
    ForEachAxisNamed(name,
                     [&](const InputAxis& axis)
                     {
                         // Unlike GetButton, this skips mouse and joystick axes even when they
                         // have keys assigned.
                         any = any || (axis.type == 0 &&
                                       (GetKeyDown(axis.positiveButton) || GetKeyDown(axis.negativeButton) ||
                                        GetKeyDown(axis.altPositiveButton) || GetKeyDown(axis.altNegativeButton)));
                     });
    return any;
}

bool InputManager::GetButtonUp(const CoreString& name) const
{
    bool any = false;
    ForEachAxisNamed(name,
                     [&](const InputAxis& axis)
                     {
                         any = any || (axis.type == 0 &&
                                       (GetKeyUp(axis.positiveButton) || GetKeyUp(axis.negativeButton) ||
                                        GetKeyUp(axis.altPositiveButton) || GetKeyUp(axis.altNegativeButton)));
                     });
    return any;
}

namespace
{
bool InKeyRange(int32_t code)
{
    return code >= 0 && code < kKeyCodeCount;
}

// Whole words are tested, so the bits above key 569 must stay clear. SetKeyState refuses such
// codes and KeyBits::To clears them after a cluster read.
bool AnyBit(const uint32_t* words, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (words[i] != 0)
            return true;
    return false;
}
} // namespace

// The pressed bit is included so that a key pushed and let go between two frames, whose held bit
// is clear again, still counts as down for one frame.
bool InputManager::GetKey(int32_t code) const
{
    return InKeyRange(code) && (TestBit(m_HeldKeys, code) || TestBit(m_PressedKeys, code));
}

bool InputManager::GetKeyDown(int32_t code) const
{
    return InKeyRange(code) && TestBit(m_PressedKeys, code);
}

bool InputManager::GetKeyUp(int32_t code) const
{
    return InKeyRange(code) && TestBit(m_ReleasedKeys, code);
}

bool InputManager::AnyKey() const
{
    return AnyBit(m_HeldKeys, kKeyWords) || AnyBit(m_PressedKeys, kKeyWords);
}

bool InputManager::AnyKeyDown() const
{
    return AnyBit(m_PressedKeys, kKeyWords);
}

bool InputManager::GetFirstKeyDown(int32_t& code) const
{
    for (int32_t c = 0; c < kKeyCodeCount; ++c)
    {
        // Jumping from 330 to 350 passes over the codes shared by all joysticks, which would
        // otherwise be found before the specific joystick's button.
        if (c == kAnyJoystickButtonKeyCode)
            c = kFirstJoystickButtonKeyCode;
        if (TestBit(m_PressedKeys, c))
        {
            code = c;
            return true;
        }
    }
    return false;
}

// Changes are measured against the held bit, so a repeated down report does not count as a new
// press. A press and release within one frame leaves both change bits set and the held bit clear.
// Code 0 is accepted, yet unset axis keys also read bit 0, so producers must not report it.
void InputManager::SetKeyState(int32_t code, bool down)
{
    if (!InKeyRange(code))
        return;
    bool held = TestBit(m_HeldKeys, code);
    if (down && !held)
        SetBit(m_PressedKeys, code);
    if (!down && held)
        SetBit(m_ReleasedKeys, code);
    if (down)
        SetBit(m_HeldKeys, code);
    else
        ClearBit(m_HeldKeys, code);
}

// Row 0 can be written, but the next ProcessInput replaces it with the strongest values of the
// other rows.
void InputManager::SetJoystickAxis(int32_t row, int32_t axis, float value)
{
    if (row >= 0 && row < kJoystickRowCount && axis >= 0 && axis < kJoystickAxisCount)
        m_Joysticks[row][axis] = value;
}

float InputManager::GetJoystickAxis(int32_t row, int32_t axis) const
{
    // The indices come straight from an axis's stored joyNum and axis fields, so out-of-range
    // settings have to read as a centred stick.
    if (row >= 0 && row < kJoystickRowCount && axis >= 0 && axis < kJoystickAxisCount)
        return m_Joysticks[row][axis];
    return 0.0f;
}

void InputManager::SetMouseDelta(float x, float y, float scrollX, float scrollY)
{
    m_MouseDelta[0] = x;
    m_MouseDelta[1] = y;
    m_MouseDelta[2] = scrollX;
    m_MouseDelta[3] = scrollY;
}

// Adds up several movements within one frame, where SetMouseDelta would keep only the last.
void InputManager::AddMouseDelta(float x, float y, float scrollX, float scrollY)
{
    SetMouseDelta(m_MouseDelta[0] + x, m_MouseDelta[1] + y, m_MouseDelta[2] + scrollX, m_MouseDelta[3] + scrollY);
}

void InputManager::SetMousePosition(float x, float y)
{
    m_MousePosition[0] = x;
    m_MousePosition[1] = y;
}

void InputManager::SetCompositionCursorPos(float x, float y)
{
    m_CompositionCursorPos[0] = x;
    m_CompositionCursorPos[1] = y;
}

void InputManager::ProcessInput()
{
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the step is 0: key axes do not ramp, though snap can still drop them
    // to 0, while mouse and joystick axes update as usual.
    ProcessInput(time != nullptr ? time->GetDeltaTime() : 0.0);
}

void InputManager::ProcessInput(double dt)
{
    // The strongest deflection of any joystick per axis; the first wins ties.
    float* any = m_Joysticks[0];
    // Row 0 still holds the previous result. Without clearing it, a released stick would keep its
    // old maximum. Deflections of 0.3 and -0.7 give -0.7.
    for (int32_t axis = 0; axis < kJoystickAxisCount; ++axis)
        any[axis] = 0.0f;
    for (int32_t row = 1; row < kJoystickRowCount; ++row)
        for (int32_t axis = 0; axis < kJoystickAxisCount; ++axis)
            if (std::fabs(m_Joysticks[row][axis]) > std::fabs(any[axis]))
                any[axis] = m_Joysticks[row][axis];
    // This must come after row 0 is filled, since axes with joyNum 0 read it.
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, dt);
}

// Held bits, joystick values and the mouse position survive, so a key kept down still answers
// GetKey in the next frame but no longer GetKeyDown.
void InputManager::InputEndFrame()
{
    ClearBitArray(m_PressedKeys, kKeyCodeCount);
    ClearBitArray(m_ReleasedKeys, kKeyCodeCount);
    SetMouseDelta(0.0f, 0.0f, 0.0f, 0.0f);
    m_InputString.clear();
}

void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
    {
        axis.value = 0.0f;
        axis.rawValue = 0.0f;
    }
    // Held bits are dropped without setting released bits, so no GetKeyUp follows. A key that is
    // physically still down reads as up until its next down report, which then counts as a fresh
    // press.
    ClearBitArray(m_HeldKeys, kKeyCodeCount);
    ClearBitArray(m_PressedKeys, kKeyCodeCount);
    ClearBitArray(m_ReleasedKeys, kKeyCodeCount);
    for (auto& row : m_Joysticks)
        for (float& v : row)
            v = 0.0f;
    SetMouseDelta(0.0f, 0.0f, 0.0f, 0.0f);
}

void InputManager::MakeDefaultAxes()
{
    for (const DefaultAxis& row : kDefaultAxes)
        m_Axes.push_back(MakeAxis(row));
    AddInterfaceAxes();
}

// Appends without looking for axes of the same names, so each call adds three more.
void InputManager::AddInterfaceAxes()
{
    for (const DefaultAxis& row : kInterfaceAxes)
        m_Axes.push_back(MakeAxis(row));
}

InputManager* GetInputManager()
{
    return GetManagerOfClass<InputManager>(kInputManagerSlot);
}
