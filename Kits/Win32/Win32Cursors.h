#pragma once

// The clipboard's Unicode text and cursor objects of the Windows shapes the
// shell uses. The clipboard is held in the process (the X11 CLIPBOARD
// selection is not served yet). Cursors are records: a handle is a number
// into a table, never reused; 32-bit ARGB pixels are kept with the hot spot.
// SetCursor and the counters let tests see what the window would show.
// Threading: main thread; one lock guards the tables all the same.

#include <cstdint>
#include <string>
#include <vector>

#include "Kits/Win32/Win32User.h"

namespace win32
{
constexpr uint32_t kClipboardUnicodeText = 13; // CF_UNICODETEXT
constexpr uint32_t kClipboardBitmap = 2;       // CF_BITMAP

bool OpenClipboard(WindowHandle owner);
bool CloseClipboard();
// Needs the clipboard open; drops every format.
bool EmptyClipboard();
bool IsClipboardFormatAvailable(uint32_t format);
// Needs the clipboard open. Unicode text is taken up to its first zero unit;
// a bitmap is kept as a format without data.
bool SetClipboardData(uint32_t format, const char16_t* text);
// Needs the clipboard open; false when the format is absent.
bool GetClipboardUnicodeText(std::u16string& out);

typedef uintptr_t CursorHandle;
constexpr uintptr_t kIdcArrow = 0x7F00;

// The system arrow (the only shared cursor): the same handle every time.
CursorHandle LoadCursor(uintptr_t id);
// A cursor of width x height BGRA pixels (bottom row first) with the hot spot
// in whole pixels; null for an empty size or pixel count mismatch.
CursorHandle CreateArgbCursor(const uint32_t* pixelsBgra, int32_t width, int32_t height, int32_t hotX, int32_t hotY);
// False for the arrow, null or an unknown handle.
bool DestroyCursor(CursorHandle cursor);
// Shows the cursor over the windows; null hides it. Returns the previous one.
CursorHandle SetCursor(CursorHandle cursor);
CursorHandle GetCursor();

// The system cursor's width or height (32 unless set for tests); what
// GetSystemMetrics (Win32Displays.h) answers for SM_CXCURSOR and SM_CYCURSOR.
int32_t GetSystemCursorSize(bool width);
void SetSystemCursorSizeForTests(int32_t width, int32_t height);

struct CursorInfo
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t hotX = 0;
    int32_t hotY = 0;
    std::vector<uint32_t> pixels;
};
// False for an unknown or destroyed handle (and the arrow).
bool GetCursorInfo(CursorHandle cursor, CursorInfo& out);
// Cursors created and not yet destroyed; the number of SetCursor calls.
int32_t GetLiveCursorCount();
int32_t GetSetCursorCount();

// Forgets the clipboard, every cursor and the counters (tests).
void ResetCursorsAndClipboard();
} // namespace win32
