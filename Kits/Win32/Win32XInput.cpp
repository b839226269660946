/*
 * Turns key, button and motion events into window messages, using one static US key table for both
 * translation and the keyboard-layout queries. A key event is looked up by key code, recorded in
 * the key-state table, appended to the batch as a key message and then followed by its typed
 * characters, which copy that message's lParam. Button and motion events set the cursor before
 * their message is added. The key-state table is shared state: modifier flags, the choice of
 * system messages and the repeat bit are read back from it, so the order of reads and updates
 * matters. The translator itself remembers just the last button press, for double clicks.
 */
#include "Kits/Win32/Win32XInput.h"

#include <cstring>

#include "Kits/Win32/Win32Input.h"
#include "Runtime/Core/Utilities/Utf8.h"

namespace win32
{
namespace
{
// Window-system key codes are evdev codes + 8.
constexpr uint32_t kKeyCodeOffset = 8;
constexpr uint32_t kEvdevSysRq = 99;
// Bounds the lookup array, not the key list. The highest code listed is 185; an entry of 192 or
// more would be written past the array, as the constructor does not check.
constexpr size_t kEvdevCount = 192;

struct EvdevKey
{
    uint8_t evdev;
    UsKey key;
};

// Scan codes repeat here: the extended flag tells Up (0x48, extended) from Num 8 (0x48). Shift,
// control and alt are listed by their left or right virtual keys, which AddKey and
// MapVirtualKeyExA reduce to the common ones. Virtual key 0x0D and 0xDC-style punctuation are
// looked up by first match, so the main key should stay ahead of a keypad twin.
const EvdevKey kUsKeys[] = {
    {1, {0x1B, 0x01, false, "Esc"}},
    {2, {'1', 0x02, false, "1"}},
    {3, {'2', 0x03, false, "2"}},
    {4, {'3', 0x04, false, "3"}},
    {5, {'4', 0x05, false, "4"}},
    {6, {'5', 0x06, false, "5"}},
    {7, {'6', 0x07, false, "6"}},
    {8, {'7', 0x08, false, "7"}},
    {9, {'8', 0x09, false, "8"}},
    {10, {'9', 0x0A, false, "9"}},
    {11, {'0', 0x0B, false, "0"}},
    {12, {0xBD, 0x0C, false, "-"}},
    {13, {0xBB, 0x0D, false, "="}},
    {14, {0x08, 0x0E, false, "Backspace"}},
    {15, {0x09, 0x0F, false, "Tab"}},
    {16, {'Q', 0x10, false, "Q"}},
    {17, {'W', 0x11, false, "W"}},
    {18, {'E', 0x12, false, "E"}},
    {19, {'R', 0x13, false, "R"}},
    {20, {'T', 0x14, false, "T"}},
    {21, {'Y', 0x15, false, "Y"}},
    {22, {'U', 0x16, false, "U"}},
    {23, {'I', 0x17, false, "I"}},
    {24, {'O', 0x18, false, "O"}},
    {25, {'P', 0x19, false, "P"}},
    {26, {0xDB, 0x1A, false, "["}},
    {27, {0xDD, 0x1B, false, "]"}},
    {28, {0x0D, 0x1C, false, "Enter"}},
    {29, {0xA2, 0x1D, false, "Ctrl"}},
    {30, {'A', 0x1E, false, "A"}},
    {31, {'S', 0x1F, false, "S"}},
    {32, {'D', 0x20, false, "D"}},
    {33, {'F', 0x21, false, "F"}},
    {34, {'G', 0x22, false, "G"}},
    {35, {'H', 0x23, false, "H"}},
    {36, {'J', 0x24, false, "J"}},
    {37, {'K', 0x25, false, "K"}},
    {38, {'L', 0x26, false, "L"}},
    {39, {0xBA, 0x27, false, ";"}},
    {40, {0xDE, 0x28, false, "'"}},
    {41, {0xC0, 0x29, false, "`"}},
    {42, {0xA0, 0x2A, false, "Shift"}},
    {43, {0xDC, 0x2B, false, "\\"}},
    {44, {'Z', 0x2C, false, "Z"}},
    {45, {'X', 0x2D, false, "X"}},
    {46, {'C', 0x2E, false, "C"}},
    {47, {'V', 0x2F, false, "V"}},
    {48, {'B', 0x30, false, "B"}},
    {49, {'N', 0x31, false, "N"}},
    {50, {'M', 0x32, false, "M"}},
    {51, {0xBC, 0x33, false, ","}},
    {52, {0xBE, 0x34, false, "."}},
    {53, {0xBF, 0x35, false, "/"}},
    {54, {0xA1, 0x36, false, "Right Shift"}},
    {55, {0x6A, 0x37, false, "Num *"}},
    {56, {0xA4, 0x38, false, "Alt"}},
    {57, {0x20, 0x39, false, "Space"}},
    {58, {0x14, 0x3A, false, "Caps Lock"}},
    {59, {0x70, 0x3B, false, "F1"}},
    {60, {0x71, 0x3C, false, "F2"}},
    {61, {0x72, 0x3D, false, "F3"}},
    {62, {0x73, 0x3E, false, "F4"}},
    {63, {0x74, 0x3F, false, "F5"}},
    {64, {0x75, 0x40, false, "F6"}},
    {65, {0x76, 0x41, false, "F7"}},
    {66, {0x77, 0x42, false, "F8"}},
    {67, {0x78, 0x43, false, "F9"}},
    {68, {0x79, 0x44, false, "F10"}},
    {69, {0x90, 0x45, true, "Num Lock"}},
    {70, {0x91, 0x46, false, "Scroll Lock"}},
    {71, {0x67, 0x47, false, "Num 7"}},
    {72, {0x68, 0x48, false, "Num 8"}},
    {73, {0x69, 0x49, false, "Num 9"}},
    {74, {0x6D, 0x4A, false, "Num -"}},
    {75, {0x64, 0x4B, false, "Num 4"}},
    {76, {0x65, 0x4C, false, "Num 5"}},
    {77, {0x66, 0x4D, false, "Num 6"}},
    {78, {0x6B, 0x4E, false, "Num +"}},
    {79, {0x61, 0x4F, false, "Num 1"}},
    {80, {0x62, 0x50, false, "Num 2"}},
    {81, {0x63, 0x51, false, "Num 3"}},
    {82, {0x60, 0x52, false, "Num 0"}},
    {83, {0x6E, 0x53, false, "Num Del"}},
    {86, {0xE2, 0x56, false, "\\"}},
    {87, {0x7A, 0x57, false, "F11"}},
    {88, {0x7B, 0x58, false, "F12"}},
    {96, {0x0D, 0x1C, true, "Num Enter"}},
    {97, {0xA3, 0x1D, true, "Right Ctrl"}},
    {98, {0x6F, 0x35, true, "Num /"}},
    {99, {0x2C, 0x37, true, "Prnt Scrn"}},
    {100, {0xA5, 0x38, true, "Right Alt"}},
    {102, {0x24, 0x47, true, "Home"}},
    {103, {0x26, 0x48, true, "Up"}},
    {104, {0x21, 0x49, true, "Page Up"}},
    {105, {0x25, 0x4B, true, "Left"}},
    {106, {0x27, 0x4D, true, "Right"}},
    {107, {0x23, 0x4F, true, "End"}},
    {108, {0x28, 0x50, true, "Down"}},
    {109, {0x22, 0x51, true, "Page Down"}},
    {110, {0x2D, 0x52, true, "Insert"}},
    {111, {0x2E, 0x53, true, "Delete"}},
    {119, {0x13, 0x45, false, "Pause"}},
    {125, {0x5B, 0x5B, true, "Left Windows"}},
    {126, {0x5C, 0x5C, true, "Right Windows"}},
    {127, {0x5D, 0x5D, true, "Application"}},
    {183, {0x7C, 0x64, false, "F13"}},
    {184, {0x7D, 0x65, false, "F14"}},
    {185, {0x7E, 0x66, false, "F15"}},
};

// Direct index from evdev code to key, so that a key event needs no search. Codes without an entry
// stay null, and the pointers refer into kUsKeys, which lives as long as the process.
struct UsKeyTable
{
    const UsKey* byEvdev[kEvdevCount] = {};
    UsKeyTable()
    {
        for (const EvdevKey& entry : kUsKeys)
            byEvdev[entry.evdev] = &entry.key;
    }
};

const UsKeyTable& UsKeys()
{
    static const UsKeyTable s_Table;
    return s_Table;
}

// Only the high bit of the state means "held"; the other bits are masked off.
bool IsDown(uint32_t virtualKey)
{
    return (GetKeyState(static_cast<int32_t>(virtualKey)) & 0x8000) != 0;
}

// The side-neutral key Windows names in the message, kept in the key-state
// table as "either side down".
uint32_t NeutralKey(uint32_t virtualKey)
{
    switch (virtualKey)
    {
    case kVkLShift:
    case kVkRShift:
        return kVkShift;
    case kVkLControl:
    case kVkRControl:
        return kVkControl;
    case kVkLMenu:
    case kVkRMenu:
        return kVkMenu;
    default:
        return virtualKey;
    }
}

// Stores the key and, for a sided modifier, recomputes its common key from both sides. Releasing
// left shift while right shift is held therefore leaves shift down.
void SetKeyDown(uint32_t virtualKey, bool down)
{
    SetKeyStateEntry(static_cast<int32_t>(virtualKey), down);
    uint32_t neutral = NeutralKey(virtualKey);
    if (neutral == virtualKey)
        return;
    // The sided keys lie in pairs in the order shift, control, alt. For control (0x11) this gives
    // 0xA0 + 2 * 1 = 0xA2, the left key, and left + 1 = 0xA3, the right one. The sided entry must
    // already be stored, because both are read back here.
    uint32_t left = kVkLShift + 2 * (neutral - kVkShift);
    SetKeyStateEntry(static_cast<int32_t>(neutral), IsDown(left) || IsDown(left + 1));
}

// Builds the button and modifier flags of a mouse message. X numbers the middle button 2 and the
// right one 3, hence the crossed names.
uint32_t ButtonFlagsOf(uint32_t state)
{
    uint32_t flags = 0;
    if (state & kXButton1Mask)
        flags |= kMkLButton;
    if (state & kXButton2Mask)
        flags |= kMkMButton;
    if (state & kXButton3Mask)
        flags |= kMkRButton;
    if (state & kXShiftMask)
        flags |= kMkShift;
    if (state & kXControlMask)
        flags |= kMkControl;
    // The event state has no bits for buttons 8 and 9, so their flags come from the key-state
    // table that TranslateButton maintains.
    if (IsDown(kVkXButton1))
        flags |= kMkXButton1;
    if (IsDown(kVkXButton2))
        flags |= kMkXButton2;
    return flags;
}

// What one button needs to form its messages. The release message is downMessage + 1 and the
// double click downMessage + 2; xButton goes into the high word of wParam and is 0 for the three
// main buttons.
struct ButtonShape
{
    uint32_t downMessage;
    uint32_t virtualKey;
    uint32_t flag;
    uint32_t xButton;
};

// False leaves out untouched. Buttons 4 to 7 are wheel steps and are handled before this is
// called.
bool ButtonShapeOf(uint32_t button, ButtonShape& out)
{
    switch (button)
    {
    case 1:
        out = {kWmLButtonDown, kVkLButton, kMkLButton, 0};
        return true;
    case 2:
        out = {kWmMButtonDown, kVkMButton, kMkMButton, 0};
        return true;
    case 3:
        out = {kWmRButtonDown, kVkRButton, kMkRButton, 0};
        return true;
    case 8:
        out = {kWmXButtonDown, kVkXButton1, kMkXButton1, 1};
        return true;
    case 9:
        out = {kWmXButtonDown, kVkXButton2, kMkXButton2, 2};
        return true;
    default:
        return false;
    }
}

int32_t Distance(int32_t a, int32_t b)
{
    return a > b ? a - b : b - a;
}
} // namespace

const UsKey* FindUsKey(uint32_t keyCode)
{
    // The lower bound is tested first, since the subtraction is unsigned and would wrap. Key code
    // 9 becomes evdev 1, Esc; codes 8 to 199 are in range, though some have no entry.
    if (keyCode < kKeyCodeOffset || keyCode - kKeyCodeOffset >= kEvdevCount)
        return nullptr;
    return UsKeys().byEvdev[keyCode - kKeyCodeOffset];
}

void* LoadKeyboardLayoutA(const char* layoutId, uint32_t)
{
    // Only the address is used, as a handle that is not null and stays the same for each call.
    static int s_UsLayout = 0;
    return layoutId != nullptr && std::strcmp(layoutId, "00000409") == 0 ? &s_UsLayout : nullptr;
}

// Searches the whole list without stopping at the first match; a map type other than the two
// handled yields 0.
uint32_t MapVirtualKeyExA(uint32_t code, uint32_t mapType, void*)
{
    const UsKey* match = nullptr;
    for (const EvdevKey& entry : kUsKeys)
    {
        const UsKey& key = entry.key;
        // A plain key replaces an extended one found earlier. Scan code 0x45 first meets Num Lock
        // (extended) and then Pause (plain), so the result is 0x13; scan code 0x5B has only an
        // extended entry and keeps it.
        if (mapType == kMapvkVscToVk && key.scanCode == code && (match == nullptr || !key.extended))
            match = &key;
        if (mapType == kMapvkVkToVsc && key.virtualKey == code && match == nullptr)
            match = &key;
    }
    if (match == nullptr)
        return 0;
    if (mapType == kMapvkVkToVsc)
        return match->scanCode;
    // The table holds sided modifiers, but the caller gets the common key: scan code 0x36 finds
    // 0xA1 and returns 0x10.
    switch (match->virtualKey)
    {
    case 0xA0:
    case 0xA1:
        return 0x10;
    case 0xA2:
    case 0xA3:
        return 0x11;
    case 0xA4:
    case 0xA5:
        return 0x12;
    default:
        return match->virtualKey;
    }
}

// Bits 16 to 23 and bit 24 must both match: 0x01480000 gives "Up", 0x00480000 gives "Num 8". When
// nothing matches, or the buffer is null or size is not positive, the result is 0 and nothing is
// written.
int32_t GetKeyNameTextW(int32_t lParam, char16_t* buffer, int32_t size)
{
    uint32_t scanCode = (static_cast<uint32_t>(lParam) >> 16) & 0xFF;
    bool extended = (lParam & (1 << 24)) != 0;
    for (const EvdevKey& entry : kUsKeys)
    {
        if (entry.key.scanCode != scanCode || entry.key.extended != extended || buffer == nullptr || size <= 0)
            continue;
        int32_t count = 0;
        // One unit is kept for the terminator, so a long name is cut to size - 1 units. The names
        // are plain ASCII, so widening each char yields valid UTF-16.
        for (const char* c = entry.key.name; *c != 0 && count < size - 1; ++c)
            buffer[count++] = static_cast<char16_t>(*c);
        buffer[count] = 0;
        return count;
    }
    return 0;
}

const char* GetUsKeyName(uint32_t keyCode)
{
    const UsKey* key = FindUsKey(keyCode);
    return key != nullptr ? key->name : "";
}

// Updates the key state and adds one key message, which names the common modifier while the sided
// key is what gets stored.
void XInputTranslator::AddKey(WindowHandle window, uint32_t virtualKey, uint32_t scanCode, bool extended, bool pressed,
                              bool altContext, uint32_t time, MessageBatch& out)
{
    // Read before the update below; afterwards the previous state, needed for bit 30, would be
    // lost.
    bool wasDown = IsDown(virtualKey);
    SetKeyDown(virtualKey, pressed);
    // Keys while alt stays down (alt's own press included) are system keys,
    // unless control is down too or the alt context is given (AltGr); F10
    // always is. Alt's own release is a plain key-up.
    bool altDown = IsDown(kVkMenu);
    uint32_t neutral = NeutralKey(virtualKey);
    bool system = !altContext && ((altDown && !IsDown(kVkControl)) || neutral == 0x79);

    // The repeat count is always 1. A first press of Up gives 0x01480001 and its release
    // 0xC1480001.
    uint32_t lParam = 1 | ((scanCode & 0xFF) << 16);
    if (extended)
        lParam |= 1u << 24;
    if (altContext || altDown)
        lParam |= 1u << 29;
    // Bit 30 says the key was down before: set for each release, and for a press that repeats
    // while the key is held.
    if (!pressed || wasDown)
        lParam |= 1u << 30;
    if (!pressed)
        lParam |= 1u << 31;
    uint32_t message =
        pressed ? uint32_t(system ? kWmSysKeyDown : kWmKeyDown) : uint32_t(system ? kWmSysKeyUp : kWmKeyUp);
    out.Add(Message{window, message, neutral, static_cast<intptr_t>(lParam), time});
}

void XInputTranslator::TranslateKey(WindowHandle window, const XKeyEvent& event, MessageBatch& out)
{
    const UsKey* key = FindUsKey(event.keyCode);
    UsKey fallback{0, 0, false, ""};
    if (key == nullptr)
    {
        // Fallback for keys outside the table: letters and digits have virtual keys equal to their
        // uppercase ASCII codes, so 'a' becomes 0x41. The scan code stays 0. With other symbols
        // there is no key message, but typed text below is still sent.
        uint32_t symbol = event.keySym;
        if (symbol >= 'a' && symbol <= 'z')
            fallback.virtualKey = static_cast<uint8_t>(symbol - 'a' + 'A');
        else if ((symbol >= 'A' && symbol <= 'Z') || (symbol >= '0' && symbol <= '9'))
            fallback.virtualKey = static_cast<uint8_t>(symbol);
        if (fallback.virtualKey != 0)
            key = &fallback;
    }
    if (key != nullptr)
    {
        // Tested by symbol, not by key code, because the same physical key is a plain right alt on
        // layouts without AltGr.
        if (event.keySym == kXKeysymIsoLevel3Shift)
        {
            // AltGr: a left control in the alt context, then the right alt.
            AddKey(window, kVkLControl, 0x1D, false, event.pressed, true, event.time, out);
            AddKey(window, kVkRMenu, 0x38, true, event.pressed, true, event.time, out);
        }
        else if (event.keyCode - kKeyCodeOffset == kEvdevSysRq)
        {
            // Print screen reports only its release.
            if (!event.pressed)
                AddKey(window, key->virtualKey, key->scanCode, key->extended, false, false, event.time, out);
            else
                SetKeyDown(key->virtualKey, true);
        }
        else
            AddKey(window, key->virtualKey, key->scanCode, key->extended, event.pressed, false, event.time, out);
    }
    // Releases type nothing, so characters follow presses only.
    if (!event.pressed || event.text == nullptr || event.text[0] == '\0')
        return;
    UTF16 units[MessageBatch::kCapacity];
    uint32_t count = 0;
    size_t length = 0;
    while (event.text[length] != '\0' && length < 32)
        ++length;
    if (!UTF8ToUTF16Buffer(event.text, static_cast<uint32_t>(length), units, count))
        return;
    // Characters carry the lParam of the last message in the batch, normally their own key-down; 1
    // stands in when the batch is empty. The same message decides between WM_SYSCHAR and WM_CHAR.
    intptr_t lParam = out.count > 0 ? out.messages[out.count - 1].lParam : 1;
    bool system = out.count > 0 && out.messages[out.count - 1].message == kWmSysKeyDown;
    // One message per UTF-16 unit, so a character above U+FFFF arrives as two, its surrogate pair.
    for (uint32_t i = 0; i < count; ++i)
        out.Add(Message{window, system ? kWmSysChar : kWmChar, units[i], lParam, event.time});
}

void XInputTranslator::TranslateButton(WindowHandle window, const XButtonEvent& event, MessageBatch& out)
{
    uint32_t flags = ButtonFlagsOf(event.state);
    if (event.button >= 4 && event.button <= 7)
    {
        // X reports each wheel step as a press and a release; counting both would double the
        // scrolling.
        if (!event.pressed)
            return;
        bool horizontal = event.button >= 6;
        // Buttons 4 (up) and 7 (right) are positive, 5 and 6 negative. The step sits in the high
        // word as 16 bits: -120 becomes 0xFF88, so wParam is 0xFF880000 plus the flags.
        int32_t notch = (event.button == 4 || event.button == 7) ? kMessageWheelDelta : -kMessageWheelDelta;
        uintptr_t wParam = (static_cast<uintptr_t>(static_cast<uint16_t>(notch)) << 16) | flags;
        // Wheel messages carry screen coordinates, unlike the other mouse messages here, which
        // carry client ones.
        out.Add(Message{window, horizontal ? kWmMouseHWheel : kWmMouseWheel, wParam,
                        MakePointParam(event.rootX, event.rootY), event.time});
        return;
    }
    ButtonShape shape;
    if (!ButtonShapeOf(event.button, shape))
        return;
    SetKeyStateEntry(static_cast<int32_t>(shape.virtualKey), event.pressed);
    SetCursorPos(event.rootX, event.rootY);
    // The event's state describes the moment before the event, so the button's own flag is added
    // on a press and removed on a release.
    flags = event.pressed ? (flags | shape.flag) : (flags & ~shape.flag);
    uintptr_t wParam = (static_cast<uintptr_t>(shape.xButton) << 16) | flags;
    uint32_t message = shape.downMessage + 1;
    if (event.pressed)
    {
        // A double click needs the same button within 500 ms and at most 2 pixels away on each
        // axis. The unsigned time difference stays right when the server's 32-bit clock wraps.
        bool doubleClick = m_LastButton == event.button && event.time - m_LastTime <= kDoubleClickMilliseconds &&
                           Distance(event.x, m_LastX) <= kDoubleClickPixels / 2 &&
                           Distance(event.y, m_LastY) <= kDoubleClickPixels / 2;
        message = doubleClick ? shape.downMessage + 2 : shape.downMessage;
        // After a double click the candidate is cleared; 0 matches no button that gets this far.
        // Quick presses at 1000, 1400 and 1700 ms thus give down, double click, down. Releases
        // leave the candidate alone.
        m_LastButton = doubleClick ? 0 : event.button;
        m_LastTime = event.time;
        m_LastX = event.x;
        m_LastY = event.y;
    }
    out.Add(Message{window, message, wParam, MakePointParam(event.x, event.y), event.time});
}

// Motion does not touch the double-click candidate; the distance test at the next press decides
// whether the pointer strayed too far.
void XInputTranslator::TranslateMotion(WindowHandle window, const XButtonEvent& event, MessageBatch& out)
{
    SetCursorPos(event.rootX, event.rootY);
    out.Add(Message{window, kWmMouseMove, ButtonFlagsOf(event.state), MakePointParam(event.x, event.y), event.time});
}
} // namespace win32
