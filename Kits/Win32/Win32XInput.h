#pragma once

// The window-system backend's events as window messages: key presses and
// releases become WM_(SYS)KEYDOWN/UP with repeat count, scan code, extended
// bit and bits 29-31, followed by WM_(SYS)CHAR for the typed text; buttons
// 1-3, 8 and 9 become the left, middle, right and X button messages with
// double clicks made here; buttons 4-7 become WM_MOUSEWHEEL and
// WM_MOUSEHWHEEL of one notch (120); motion becomes WM_MOUSEMOVE. Every
// event also updates the key-state table and the cursor (Win32Input.h).
//
// The input is plain values of the window system's events (key code, key
// symbol, modifier state, server time in milliseconds, text), so the
// translation runs and is tested without a display. Keys are named by the
// key code's position on a US keyboard (the static table below); a key code
// without an entry falls back to its key symbol for letters and digits.
//
// Threading: main thread.

#include <cstddef>
#include <cstdint>

#include "Kits/Win32/Win32User.h"

namespace win32
{
// The modifier and button bits of the window system's event state.
enum XEventState : uint32_t
{
    kXShiftMask = 0x0001,
    kXLockMask = 0x0002,
    kXControlMask = 0x0004,
    kXMod1Mask = 0x0008,
    kXButton1Mask = 0x0100,
    kXButton2Mask = 0x0200,
    kXButton3Mask = 0x0400,
};

// The key symbol of the AltGr key on layouts that have one.
constexpr uint32_t kXKeysymIsoLevel3Shift = 0xFE03;

// One key of the US keyboard: its virtual key, its set-1 scan code, whether
// the scan code carries the E0 prefix, and its name.
struct UsKey
{
    uint8_t virtualKey;
    uint8_t scanCode;
    bool extended;
    const char* name;
};

// The entry of a window-system key code (evdev code + 8), or null.
const UsKey* FindUsKey(uint32_t keyCode);
// The key's name ("" for none), as the key-name text of a scan code gives it.
const char* GetUsKeyName(uint32_t keyCode);

struct XKeyEvent
{
    uint32_t keyCode = 0;
    uint32_t keySym = 0;
    uint32_t state = 0;
    uint32_t time = 0;
    bool pressed = false;
    // UTF-8 text the key typed (presses only); may be null.
    const char* text = nullptr;
};

struct XButtonEvent
{
    uint32_t button = 0;
    uint32_t state = 0;
    uint32_t time = 0;
    bool pressed = false;
    // Client and screen coordinates.
    int32_t x = 0;
    int32_t y = 0;
    int32_t rootX = 0;
    int32_t rootY = 0;
};

// The messages of one event.
struct MessageBatch
{
    enum
    {
        kCapacity = 16
    };
    Message messages[kCapacity];
    size_t count = 0;
    void Add(const Message& message)
    {
        if (count < kCapacity)
            messages[count++] = message;
    }
};

// The keyboard layouts: only the US layout ("00000409") loads; its key
// table is the one above.
enum KeyboardLayoutValues : uint32_t
{
    kKlfNoTellShell = 0x80,
    kMapvkVkToVsc = 0,
    kMapvkVscToVk = 1,
};
void* LoadKeyboardLayoutA(const char* layoutId, uint32_t flags);
// VSC_TO_VK: the virtual key of a scan code (without its extended bit), with
// the left and right shift, control and alt keys as their common key (0x10,
// 0x11, 0x12); VK_TO_VSC: the scan code of a virtual key. 0 for none.
uint32_t MapVirtualKeyExA(uint32_t code, uint32_t mapType, void* layout);
// The key name of the scan code in bits 16..23 (bit 24: extended) of
// lParam; the units written, 0 for none.
int32_t GetKeyNameTextW(int32_t lParam, char16_t* buffer, int32_t size);

class XInputTranslator
{
public:
    enum
    {
        // Double-click time and distance (GetDoubleClickTime, SM_CXDOUBLECLK).
        kDoubleClickMilliseconds = 500,
        kDoubleClickPixels = 4,
    };

    void TranslateKey(WindowHandle window, const XKeyEvent& event, MessageBatch& out);
    void TranslateButton(WindowHandle window, const XButtonEvent& event, MessageBatch& out);
    void TranslateMotion(WindowHandle window, const XButtonEvent& event, MessageBatch& out);
    // Forgets the double-click candidate (focus changes).
    void ResetClicks() { m_LastButton = 0; }

private:
    void AddKey(WindowHandle window, uint32_t virtualKey, uint32_t scanCode, bool extended, bool pressed,
                bool altContext, uint32_t time, MessageBatch& out);

    uint32_t m_LastButton = 0;
    uint32_t m_LastTime = 0;
    int32_t m_LastX = 0;
    int32_t m_LastY = 0;
};
} // namespace win32
