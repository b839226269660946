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
    out->width = info->renderingWidth;
    out->height = info->renderingHeight;
    out->left = info->renderingLeft;
    out->top = info->renderingTop;
    out->refreshRate = info->refreshRate;
    out->attached = info->monitorFound != 0;
    out->active = IsDisplayActive(index);
    out->reserved = info->main != 0;
    return true;
}

void* CreateDisplayWindow(const D3DWindowRequest& request)
{
    char16_t title[256];
    if (request.title == nullptr || UTF8ToWide(request.title, title, sizeof(title) / sizeof(title[0])) == 0)
        title[0] = 0;
    win32::CreateWindowDesc desc;
    desc.exStyle = request.exStyle;
    desc.className = request.className;
    desc.title = title;
    desc.style = request.style;
    desc.x = request.x;
    desc.y = request.y;
    desc.width = request.width;
    desc.height = request.height;
    desc.instance = GetInstanceHandle();
    int32_t error = 0;
    return win32::CreateWindowEx(desc, &error);
}

void SetDisplayWindow(int32_t index, void* window)
{
    if (DisplayInfo* info = GetDisplayInfo(index))
        info->window = static_cast<win32::WindowHandle>(window);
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
}
} // namespace

void FillDisplayWindowModules(D3DSystemModules& modules)
{
    modules.getDisplay = &GetDisplay;
    modules.createWindow = &CreateDisplayWindow;
    modules.setDisplayWindow = &SetDisplayWindow;
    modules.showWindow = &ShowDisplayWindow;
    modules.destroyWindow = &DestroyDisplayWindow;
}
