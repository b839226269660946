/*
 * Adapts the display table and the Windows kit's window calls to the function pointers in
 * D3DSystemModules. FillDisplayWindowModules stores the adapters; through them a back end reads a
 * display's record, asks for a pop-up window and hands its handle back to the table. The window
 * handle in DisplayInfo is the shared state: SetDisplayWindow stores it and DestroyDisplayWindow
 * clears it again.
 */
#include "Platform/Windows/DisplayWindows.h"

#include "Kits/Win32/Win32User.h"
#include "Platform/Windows/Displays.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/WinErrors.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"

namespace
{
// The table keeps no output number of its own: a display's place in the
// table stands for its monitor's output.
bool GetDisplay(int32_t index, D3DDisplayRecord* out)
{
    const DisplayInfo* info = GetDisplayInfo(index);
    if (info == nullptr || out == nullptr)
        return false;
    out->monitor = index;
    // These are the record's own sizes. For display 0 they can differ from
    // GetDisplayRenderingExtent, which prefers the screen manager's current size.
    out->width = info->renderingWidth;
    out->height = info->renderingHeight;
    out->left = info->renderingLeft;
    out->top = info->renderingTop;
    out->refreshRate = info->refreshRate;
    out->attached = info->monitorFound != 0;
    out->active = IsDisplayActive(index);
    // The main-display flag travels in `reserved`.
    out->reserved = info->main != 0;
    return true;
}

void* CreateDisplayWindow(const D3DWindowRequest& request)
{
    return CreateDisplayPopupWindow(request.className, request.title, request.style, request.exStyle, request.x,
                                    request.y, request.width, request.height);
}

void SetDisplayWindow(int32_t index, void* window)
{
    // An index outside the table is ignored, so the handle is then stored nowhere.
    if (DisplayInfo* info = GetDisplayInfo(index))
        info->window = static_cast<win32::WindowHandle>(window);
}
} // namespace

void* CreateDisplayPopupWindow(const char* className, const char* title, uint32_t style, uint32_t exStyle,
                               int32_t x, int32_t y, int32_t width, int32_t height)
{
    char16_t wideTitle[256];
    // A null title, or one whose conversion gives 0, becomes an empty title instead of failing the
    // window.
    if (title == nullptr || UTF8ToWide(title, wideTitle, sizeof(wideTitle) / sizeof(wideTitle[0])) == 0)
        wideTitle[0] = 0;
    win32::CreateWindowDesc desc;
    desc.exStyle = exStyle;
    desc.className = className;
    desc.title = wideTitle;
    desc.style = style;
    desc.x = x;
    desc.y = y;
    desc.width = width;
    desc.height = height;
    desc.instance = GetInstanceHandle();
    int32_t error = 0;
    // The error code is dropped here; the caller has only the returned handle to go by.
    return win32::CreateWindowEx(desc, &error);
}

void ShowDisplayWindow(void* window)
{
    win32::ShowWindow(window, win32::kSwShow);
    win32::UpdateWindow(window);
}

void DestroyDisplayWindow(void* window)
{
    int32_t error = 0;
    win32::DestroyWindow(window, &error);
    // The caller gives a handle and no index, so the whole table is searched for entries that hold
    // it.
    for (int32_t i = 0; i < GetDisplayCount(); ++i)
    {
        DisplayInfo* info = GetDisplayInfo(i);
        if (info != nullptr && info->window == window)
            info->window = nullptr;
    }
}

void FillDisplayWindowModules(D3DSystemModules& modules)
{
    modules.getDisplay = &GetDisplay;
    modules.createWindow = &CreateDisplayWindow;
    modules.setDisplayWindow = &SetDisplayWindow;
    modules.showWindow = &ShowDisplayWindow;
    modules.destroyWindow = &DestroyDisplayWindow;
}
