/*
 * Keeps an in-process clipboard and a table of cursor records, with no window system behind
 * either. All state sits in one table, read and written under its lock, and results are handed out
 * as copies. Clipboard writes and text reads work only between OpenClipboard and CloseClipboard.
 * Cursor handles are made by CreateArgbCursor, made current by SetCursor and dropped by
 * DestroyCursor; the arrow is a fixed handle with no record.
 */
#include "Kits/Win32/Win32Cursors.h"

#include <map>
#include <mutex>

namespace win32
{
namespace
{
constexpr CursorHandle kArrowHandle = 1;

struct CursorTable
{
    std::mutex lock;
    bool clipboardOpen = false;
    std::map<uint32_t, std::u16string> clipboard;
    std::map<CursorHandle, CursorInfo> cursors;
    // Starts above the arrow's handle, so the first created cursor is 2 and zero stays free to
    // mean none.
    CursorHandle next = kArrowHandle + 1;
    CursorHandle current = kArrowHandle;
    int32_t setCount = 0;
    int32_t cursorWidth = 32;
    int32_t cursorHeight = 32;
};

// Never destroyed: static destructors run after the global allocator is gone.
CursorTable& Table()
{
    static CursorTable* s_Table = new CursorTable();
    return *s_Table;
}
} // namespace

// The owner is ignored: there is one open flag for the process, so a second open fails until
// CloseClipboard, even from the same window.
bool OpenClipboard(WindowHandle)
{
    CursorTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    if (t.clipboardOpen)
        return false;
    t.clipboardOpen = true;
    return true;
}

bool CloseClipboard()
{
    CursorTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    const bool wasOpen = t.clipboardOpen;
    t.clipboardOpen = false;
    return wasOpen;
}

bool EmptyClipboard()
{
    CursorTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    if (!t.clipboardOpen)
        return false;
    t.clipboard.clear();
    return true;
}

bool IsClipboardFormatAvailable(uint32_t format)
{
    CursorTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.clipboard.count(format) != 0;
}

bool SetClipboardData(uint32_t format, const char16_t* text)
{
    CursorTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    if (!t.clipboardOpen)
        return false;
    // Null text is kept as an empty string, so the format still reads as available; other formats
    // keep only their key.
    t.clipboard[format] = format == kClipboardUnicodeText && text != nullptr ? std::u16string(text) : u"";
    return true;
}

bool GetClipboardUnicodeText(std::u16string& out)
{
    CursorTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.clipboard.find(kClipboardUnicodeText);
    if (!t.clipboardOpen || it == t.clipboard.end())
        return false;
    out = it->second;
    return true;
}

CursorHandle LoadCursor(uintptr_t id)
{
    return id == kIdcArrow ? kArrowHandle : 0;
}

CursorHandle CreateArgbCursor(const uint32_t* pixelsBgra, int32_t width, int32_t height, int32_t hotX, int32_t hotY)
{
    if (pixelsBgra == nullptr || width <= 0 || height <= 0)
        return 0;
    CursorInfo info;
    info.width = width;
    info.height = height;
    info.hotX = hotX;
    info.hotY = hotY;
    // Copied before the lock is taken; the caller's array can go once this returns.
    info.pixels.assign(pixelsBgra, pixelsBgra + static_cast<size_t>(width) * static_cast<size_t>(height));
    CursorTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    const CursorHandle handle = t.next++;
    t.cursors.emplace(handle, std::move(info));
    return handle;
}

bool DestroyCursor(CursorHandle cursor)
{
    CursorTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.cursors.erase(cursor) != 0;
}

// Stores the handle without looking it up, and counts each call, even one that sets the same
// cursor again.
CursorHandle SetCursor(CursorHandle cursor)
{
    CursorTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    const CursorHandle previous = t.current;
    t.current = cursor;
    ++t.setCount;
    return previous;
}

CursorHandle GetCursor()
{
    CursorTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.current;
}

int32_t GetSystemCursorSize(bool width)
{
    CursorTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    return width ? t.cursorWidth : t.cursorHeight;
}

void SetSystemCursorSizeForTests(int32_t width, int32_t height)
{
    CursorTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    t.cursorWidth = width;
    t.cursorHeight = height;
}

bool GetCursorInfo(CursorHandle cursor, CursorInfo& out)
{
    CursorTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.cursors.find(cursor);
    if (it == t.cursors.end())
        return false;
    out = it->second;
    return true;
}

int32_t GetLiveCursorCount()
{
    CursorTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    return static_cast<int32_t>(t.cursors.size());
}

int32_t GetSetCursorCount()
{
    CursorTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.setCount;
}

// Leaves the next handle number alone, so a handle kept from before the reset can't name a cursor
// made after it.
void ResetCursorsAndClipboard()
{
    CursorTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    t.clipboardOpen = false;
    t.clipboard.clear();
    t.cursors.clear();
    t.current = kArrowHandle;
    t.setCount = 0;
    t.cursorWidth = 32;
    t.cursorHeight = 32;
}
} // namespace win32
