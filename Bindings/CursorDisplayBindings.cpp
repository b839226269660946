// The internal calls of OrvexEngine.Cursor and OrvexEngine.Display (two core
// groups). The cursor state is the screen manager's (Platform/Windows/
// ScreenManagerWin.h); displays are numbered from 0 and their list and
// window placement are Platform/Windows/Displays.h's, where an index beyond
// the list leaves the caller's values as they were. Cursor.SetCursor hands
// a Texture2D's view (Platform/Windows/Cursors.h) to the window's cursor;
// no texture, or an object that is not a Texture2D, restores the default.
//
// Threading: main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Platform/Windows/Cursors.h"
#include "Platform/Windows/Displays.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Textures/Image.h"

namespace
{
// Without a screen manager (a program with no window system) the cursor is
// visible and unlocked, and setting it does nothing.
bool GetCursorVisible()
{
    const ScreenManagerWin* screen = GetScreenManager();
    return screen == nullptr || screen->GetCursorVisible();
}

void SetCursorVisible(bool visible)
{
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->SetCursorVisible(visible);
}

int32_t GetCursorLockState()
{
    const ScreenManagerWin* screen = GetScreenManager();
    return screen != nullptr ? screen->GetCursorLockMode() : 0;
}

void SetCursorLockState(int32_t mode)
{
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->SetCursorLockMode(mode);
}

void SetCursorCall(MonoObject* texture, const Vector2f* hotspot, int32_t mode)
{
    const Vector2f spot = Bindings::ReadStruct(hotspot);
    Image storage;
    CursorTexture view;
    const Object* native = static_cast<const Object*>(Bindings::GetNativePointer(texture));
    const bool isTexture = MakeCursorTexture(native, storage, view);
    SetCursor(isTexture ? &view : nullptr, spot.x, spot.y,
              mode == kCursorModeForceSoftware ? kCursorModeForceSoftware : kCursorModeAuto);
}

const char* const kCursorNames[] = {
    "OrvexEngine.Cursor::get_visible",
    "OrvexEngine.Cursor::set_visible",
    "OrvexEngine.Cursor::get_lockState",
    "OrvexEngine.Cursor::set_lockState",
    "OrvexEngine.Cursor::INTERNAL_CALL_SetCursor",
    nullptr,
};
const void* const kCursorFunctions[] = {
    reinterpret_cast<const void*>(&GetCursorVisible),
    reinterpret_cast<const void*>(&SetCursorVisible),
    reinterpret_cast<const void*>(&GetCursorLockState),
    reinterpret_cast<const void*>(&SetCursorLockState),
    reinterpret_cast<const void*>(&SetCursorCall),
    nullptr,
};
static_assert(sizeof(kCursorNames) == sizeof(kCursorFunctions), "one function per name");

void GetSystemExt(int32_t display, int32_t* width, int32_t* height)
{
    GetDisplaySystemExtent(display, *width, *height);
}

void GetRenderingExt(int32_t display, int32_t* width, int32_t* height)
{
    GetDisplayRenderingExtent(display, *width, *height);
}

// Display buffers and a rendering resolution of their own are not kept.
void GetRenderingBuffers(int32_t, void**, void**)
{
}

void SetRenderingResolution(int32_t, int32_t, int32_t)
{
}

void Activate(int32_t display, int32_t width, int32_t height, int32_t refreshRate)
{
    ActivateDisplay(display, width, height, refreshRate);
}

void SetParams(int32_t display, int32_t width, int32_t height, int32_t x, int32_t y)
{
    SetDisplayParams(display, width, height, x, y);
}

int32_t RelativeMouseAt(int32_t x, int32_t y, int32_t* relativeX, int32_t* relativeY)
{
    return GetDisplayAtPoint(x, y, *relativeX, *relativeY);
}

bool GetActive(int32_t display)
{
    return IsDisplayActive(display);
}

const char* const kDisplayNames[] = {
    "OrvexEngine.Display::GetSystemExtImpl",
    "OrvexEngine.Display::GetRenderingExtImpl",
    "OrvexEngine.Display::GetRenderingBuffersImpl",
    "OrvexEngine.Display::SetRenderingResolutionImpl",
    "OrvexEngine.Display::ActivateDisplayImpl",
    "OrvexEngine.Display::SetParamsImpl",
    "OrvexEngine.Display::RelativeMouseAtImpl",
    "OrvexEngine.Display::GetActiveImp",
    nullptr,
};
const void* const kDisplayFunctions[] = {
    reinterpret_cast<const void*>(&GetSystemExt),
    reinterpret_cast<const void*>(&GetRenderingExt),
    reinterpret_cast<const void*>(&GetRenderingBuffers),
    reinterpret_cast<const void*>(&SetRenderingResolution),
    reinterpret_cast<const void*>(&Activate),
    reinterpret_cast<const void*>(&SetParams),
    reinterpret_cast<const void*>(&RelativeMouseAt),
    reinterpret_cast<const void*>(&GetActive),
    nullptr,
};
static_assert(sizeof(kDisplayNames) == sizeof(kDisplayFunctions), "one function per name");

void RegisterCursorBindings()
{
    RegisterInternalCallTable(InternalCallTable{kCursorNames, kCursorFunctions});
}

void RegisterDisplayBindings()
{
    RegisterInternalCallTable(InternalCallTable{kDisplayNames, kDisplayFunctions});
}

const CoreInternalCallRegistration s_Cursor(kCallsCursor, RegisterCursorBindings);
const CoreInternalCallRegistration s_Display(kCallsDisplay, RegisterDisplayBindings);
} // namespace
