#pragma once

// The input side of the window kit: the input message shapes, the virtual
// keys the shell names, the key-state table (GetKeyState, GetAsyncKeyState),
// mouse capture, the cursor position, the extra information of the message
// being retrieved and the client/screen conversions of the kit's windows.
//
// The window-system backend writes the key-state table, the cursor position
// and the extra information as it turns its events into messages; tests
// write them directly. A window's client origin on the screen is its window
// rectangle less the frame of its style (Win32User.h's fixed metrics).
//
// Threading: main thread.

#include <cstdint>

#include "Kits/Win32/Win32User.h"

namespace win32
{
typedef void* Handle;

enum InputMessageId : uint32_t
{
    kWmInput = 0x00FF,
    kWmKeyUp = 0x0101,
    kWmChar = 0x0102,
    kWmSysKeyUp = 0x0105,
    kWmSysChar = 0x0106,
    kWmTouch = 0x0240,
    kWmMouseMove = 0x0200,
    kWmLButtonDown = 0x0201,
    kWmLButtonUp = 0x0202,
    kWmLButtonDblClk = 0x0203,
    kWmRButtonDown = 0x0204,
    kWmRButtonUp = 0x0205,
    kWmRButtonDblClk = 0x0206,
    kWmMButtonDown = 0x0207,
    kWmMButtonUp = 0x0208,
    kWmMButtonDblClk = 0x0209,
    kWmMouseWheel = 0x020A,
    kWmXButtonDown = 0x020B,
    kWmXButtonUp = 0x020C,
    kWmXButtonDblClk = 0x020D,
    kWmMouseHWheel = 0x020E,
    kWmCaptureChanged = 0x0215,
    kWmDeviceChange = 0x0219,
    kWmMouseHover = 0x02A1,
    kWmMouseLeave = 0x02A3,
};

// The button bits of a mouse message's wParam.
enum MouseKeyFlags : uint32_t
{
    kMkLButton = 0x0001,
    kMkRButton = 0x0002,
    kMkShift = 0x0004,
    kMkControl = 0x0008,
    kMkMButton = 0x0010,
    kMkXButton1 = 0x0020,
    kMkXButton2 = 0x0040,
};

enum InputVirtualKey : uint32_t
{
    kVkLButton = 0x01,
    kVkRButton = 0x02,
    kVkMButton = 0x04,
    kVkXButton1 = 0x05,
    kVkXButton2 = 0x06,
    kVkBack = 0x08,
    kVkTab = 0x09,
    kVkShift = 0x10,
    kVkControl = 0x11,
    kVkMenu = 0x12,
    kVkPause = 0x13,
    kVkCapital = 0x14,
    kVkEscape = 0x1B,
    kVkSpace = 0x20,
    kVkPrior = 0x21,
    kVkHelp = 0x2F,
    kVkSnapshot = 0x2C,
    kVkLWin = 0x5B,
    kVkRWin = 0x5C,
    kVkF1 = 0x70,
    kVkLShift = 0xA0,
    kVkRShift = 0xA1,
    kVkLControl = 0xA2,
    kVkRControl = 0xA3,
    kVkLMenu = 0xA4,
    kVkRMenu = 0xA5,
    kVkOem1 = 0xBA,
    kVkOem8 = 0xDF,
};

enum : uint32_t
{
    // GetMessageExtraInfo & 0xFFFFFF00 of mouse messages made from pen or
    // touch input.
    kPenOrTouchSignature = 0xFF515700u,
    kMessageWheelDelta = 120,
};

// High bit (0x8000) down, low bit toggled (each press flips it); 0 for a
// code outside 0..255.
int16_t GetKeyState(int32_t virtualKey);
// The physical state now: 0x8000 when down.
int16_t GetAsyncKeyState(int32_t virtualKey);
// Written by the backend for every key and button event.
void SetKeyStateEntry(int32_t virtualKey, bool down);
void ResetKeyStates();

// The previous capture window. Changing the capture sends WM_CAPTURECHANGED
// to the window that loses it (lParam the new one).
WindowHandle SetCapture(WindowHandle window);
bool ReleaseCapture();
WindowHandle GetCapture();

intptr_t GetMessageExtraInfo();
void SetMessageExtraInfo(intptr_t info);

// False with *error for a window that does not exist.
bool ClientToScreen(WindowHandle window, int32_t& x, int32_t& y, int32_t* error);
bool ScreenToClient(WindowHandle window, int32_t& x, int32_t& y, int32_t* error);

// The touch functions of user32 are bound by name ("RegisterTouchWindow",
// "GetTouchInputInfo", "CloseTouchInputHandle" of "User32.dll"); the module
// is absent unless a touch source provides it.
struct TouchInput
{
    // Hundredths of a screen pixel.
    int32_t x = 0;
    int32_t y = 0;
    Handle source = nullptr;
    uint32_t id = 0;
    uint32_t flags = 0;
    uint32_t mask = 0;
    // Milliseconds.
    uint32_t time = 0;
    uintptr_t extraInfo = 0;
    uint32_t contactWidth = 0;
    uint32_t contactHeight = 0;
};
enum TouchFlags : uint32_t
{
    kTouchEventFMove = 0x1,
    kTouchEventFDown = 0x2,
    kTouchEventFUp = 0x4,
    kTouchEventFPrimary = 0x10,
    kTouchInputMaskFContact = 0x4,
    kMaxTouchPointsPerMessage = 32,
};
typedef int32_t (*RegisterTouchWindowFunction)(WindowHandle window, uint32_t flags);
typedef int32_t (*GetTouchInputInfoFunction)(intptr_t touchInput, uint32_t count, TouchInput* points, int32_t size);
typedef int32_t (*CloseTouchInputHandleFunction)(intptr_t touchInput);

// The input method editor: one context per window, made by
// ImmAssociateContextEx with kIaceDefault (a window has none before). Its
// composition and result strings, open status and conversion mode are the
// IME source's (SetImeComposition, SetImeConversionMode; tests).
enum ImeMessageId : uint32_t
{
    kWmImeStartComposition = 0x010D,
    kWmImeEndComposition = 0x010E,
    kWmImeComposition = 0x010F,
    kWmImeNotify = 0x0282,
    kWmImeRequest = 0x0288,
};
enum ImeValues : uint32_t
{
    kGcsCompStr = 0x0008,
    kGcsResultStr = 0x0800,
    kScsSetStr = 0x0009,
    kIaceDefault = 0x0010,
    kImnChangeCandidate = 3,
    kImnCloseCandidate = 4,
    kImnOpenCandidate = 5,
    kImnSetConversionMode = 6,
    kImeCModeNative = 0x1,
    kImrQueryCharPosition = 6,
};
struct ImeCharPosition
{
    uint32_t size = sizeof(ImeCharPosition);
    uint32_t charPosition = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t lineHeight = 0;
    Rect document;
};
typedef void* ImeContext;
ImeContext ImmGetContext(WindowHandle window);
bool ImmReleaseContext(WindowHandle window, ImeContext context);
bool ImmAssociateContextEx(WindowHandle window, ImeContext context, uint32_t flags);
// Bytes of the string (no terminator); with a null buffer the bytes there
// are; negative for a bad index.
int32_t ImmGetCompositionStringW(ImeContext context, uint32_t index, void* buffer, uint32_t bytes);
bool ImmSetCompositionStringW(ImeContext context, uint32_t index, const void* composition, uint32_t compositionBytes,
                              const void* reading, uint32_t readingBytes);
bool ImmSetOpenStatus(ImeContext context, bool open);
bool ImmGetOpenStatus(ImeContext context);
bool ImmGetConversionStatus(ImeContext context, uint32_t* conversion, uint32_t* sentence);
// The IME source's side; a window without context gets one.
void SetImeComposition(WindowHandle window, const char16_t* composition, const char16_t* result);
void SetImeConversionMode(WindowHandle window, uint32_t conversion);
// Drops every context.
void ResetImeState();

// Signed coordinates of a mouse message's lParam, and the signed high word
// of a wheel message's wParam.
inline int32_t LowWordSigned(intptr_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}
inline int32_t HighWordSigned(intptr_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>((value >> 16) & 0xFFFF));
}
inline intptr_t MakePointParam(int32_t x, int32_t y)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
}
} // namespace win32
