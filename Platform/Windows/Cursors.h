#pragma once

// The system clipboard as text (the immediate-mode GUI's copy buffer) and the
// player window's mouse cursor: the default cursor of the player settings,
// cursors that scripts set from a texture and a hot spot, system cursors made
// from texture pixels (at most 500 cached, keyed by the texture's instance id)
// and software cursors that the engine draws itself.
//
// Callers hand a `CursorTexture`, the texture's instance id, size and (when
// readable) its first image; MakeCursorTexture makes it from a Texture2D. The
// manager keeps only the instance id, so a record never owns a texture. The
// player settings' "defaultCursor" and "cursorHotspot" are applied when the
// player settings wake (InstallCursorHooks fills the player loop's hook).
//
// One manager per process, made on first use and destroyed by CleanupCursors
// at shutdown. System cursors live in the cache or as the default until they
// are replaced, evicted or cleaned up; the active record owns nothing.
// Threading: main thread only.

#include <cstdint>

#include "Kits/Win32/Win32Cursors.h"
#include "Runtime/Core/Utilities/CoreString.h"

class Image;
class Object;

// Cursor modes: a system cursor made from the texture, or the engine draws it.
enum CursorMode : int32_t
{
    kCursorModeAuto = 0,
    kCursorModeForceSoftware = 1,
};

struct CursorTexture
{
    int32_t instanceID = 0;
    int32_t width = 0;
    int32_t height = 0;
    // Null for a texture without readable, uncompressed pixels.
    const Image* image = nullptr;
};

struct CursorRecord
{
    win32::CursorHandle cursor = 0; // null for a software cursor
    int32_t textureID = 0;          // 0 for a system cursor
    float hotSpotX = 0.0f;
    float hotSpotY = 0.0f;
};

// Replaces the clipboard's content by the UTF-8 text as Unicode text; a
// clipboard that cannot be opened is left alone.
void SetClipboardText(const CoreString& text);
// The clipboard's Unicode text as UTF-8, or "".
CoreString GetClipboardText();

// RGBA pixels, top row first, to a system cursor with the hot spot truncated.
win32::CursorHandle CreateCursorFromPixels(const uint32_t* pixelsRgba, int32_t width, int32_t height, float hotSpotX,
                                           float hotSpotY);
CursorRecord CreateCursorRecord(const CursorTexture* texture, float hotSpotX, float hotSpotY, CursorMode mode);

// Null texture: the system arrow.
void SetDefaultCursor(const CursorTexture* texture, float hotSpotX, float hotSpotY);
// The view of a Texture2D: its id and size, and with readable pixels their
// first image copied into `storage` as RGBA32. False (the view empty) for
// anything that is not a Texture2D.
bool MakeCursorTexture(const Object* texture, Image& storage, CursorTexture& out);
// The default cursor from a texture (null: the arrow).
void SetDefaultCursorFromTexture(const Object* texture, float hotSpotX, float hotSpotY);
// Fills the player loop's default-cursor hook.
void InstallCursorHooks();
// Null texture: the default cursor. Applies the result.
void SetCursor(const CursorTexture* texture, float hotSpotX, float hotSpotY, CursorMode mode);
// Shows the active cursor when the screen manager has the mouse inside the window.
void ApplyCursor();
// WM_SETCURSOR and WM_MOUSEMOVE apply the cursor; true only for WM_SETCURSOR
// with the mouse inside the window.
bool HandleCursorMessage(uint32_t message);

// The active software cursor's texture (0 for a system cursor) and hot spot.
int32_t GetActiveCursorTextureID();
void GetActiveCursorHotSpot(float& x, float& y);
// The cache's entry count (tests) and whether an instance id is cached.
int32_t GetCachedCursorCount();
bool GetCachedCursor(int32_t instanceID, CursorRecord& out);

// Destroys every system cursor the manager made, and the manager.
void CleanupCursors();

// The text caret's flashes per second, from the system's blink period: 1000
// divided by it, 0 for a period of 0 or a caret that does not blink.
float GetCaretFlashesPerSecond();
