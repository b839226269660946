#pragma once

// A window system that shows the kit's top-level windows (Win32User.h).
//
// Without one (the default, and always in tests and batch mode) windows are
// records only. With one installed, the kit tells it after every change of a
// top-level window (creation, destruction, showing, moving or sizing, title,
// style, z order, cursor display), outside the kit's lock, and lets it turn
// its pending events into the kit's messages before each retrieval;
// GetMessage also wakes when the system's descriptor is readable.
//
// StartXWindowSystem installs the X11 form: one X window per top-level
// window, placed at the window's client rectangle, its title, decorations
// from the caption style, _NET_WM_STATE fullscreen for a captionless popup
// and above for a topmost window; Expose becomes WM_PAINT, ConfigureNotify
// a new client size with WM_SIZE, FocusIn/FocusOut WM_ACTIVATE (1/0) and the
// window manager's WM_DELETE_WINDOW WM_CLOSE. Without a window manager (no
// owner of the screen's WM_S selection) a window takes the input focus once
// it is mapped, unless another of the kit's windows has it. The cursor is hidden over the windows while its display
// counter is negative.
//
// Threading: main thread.

#include <cstdint>

#include "Kits/Win32/Win32User.h"

namespace win32
{
class WindowSystem
{
public:
    virtual ~WindowSystem() {}
    virtual void WindowCreated(WindowHandle window) = 0;
    virtual void WindowDestroyed(WindowHandle window) = 0;
    // Read the window's state back through the kit's queries.
    virtual void WindowChanged(WindowHandle window) = 0;
    virtual void CursorShown(bool shown) = 0;
    // -1 when there is nothing to wait for.
    virtual int EventDescriptor() = 0;
    virtual void DispatchPendingEvents() = 0;
    // The system's own display connection and window behind a top-level
    // window (X11: the Display* and the X window id); false when the system
    // shows no such window.
    virtual bool NativeWindow(WindowHandle, void** display, uint64_t* window)
    {
        *display = nullptr;
        *window = 0;
        return false;
    }
};

// Null goes back to record-only windows; the kit does not own the system.
void SetWindowSystem(WindowSystem* system);
WindowSystem* GetWindowSystem();
// False when no X display opens (nothing installed).
bool StartXWindowSystem();
void StopXWindowSystem();

// The window system's own size change: the client area becomes width x
// height (the frame grows around it), WM_SIZE is sent, nothing is echoed
// back to the system.
// The installed system's native display and window of a top-level window
// (false, both zeroed, without a system or for a window it does not show).
bool GetNativeXWindow(WindowHandle window, void** display, uint64_t* xWindow);
// The X window system's display connection (the Display*), null when it is
// not running.
void* GetXDisplay();

bool SetClientSizeFromSystem(WindowHandle window, int32_t width, int32_t height);
} // namespace win32
