/*
 * Connects the OpenGL back end to the WGL kit, the shell's window classes and the screen manager.
 * InstallKitGLSystem fills one table of function pointers, mostly with kit functions, and uses the
 * small adapters here where name, error or text types differ. The screen adapters look the manager
 * up on each call, so they can be installed before it exists and answer neutrally until then.
 */
#include "Platform/Windows/GLSystemSetup.h"

#include <string>

#include "Kits/WGL/WGLKit.h"
#include "Kits/Win32/Win32User.h"
#include "Platform/Windows/Displays.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Platform/Windows/SystemInfo.h"
#include "Platform/Windows/WinErrors.h"
#include "Runtime/GfxDevice/opengles/GLContextWGL.h"
#include "Runtime/GfxDevice/opengles/GLSystem.h"

namespace
{
// Window-class names are ASCII.
std::string Narrow(const char16_t* text)
{
    std::string out;
    // Each unit is cut to its low byte, which is exact for ASCII. A null name gives an empty
    // string.
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}

uint16_t RegisterGLWindowClass(const char16_t* name, GLWindowProcedure procedure, uint32_t classStyle)
{
    return RegisterWindowClass(Narrow(name).c_str(), procedure, classStyle);
}

bool UnregisterGLWindowClass(const char16_t* name)
{
    // Narrows the name just as the registration does, so both calls name the same class.
    return UnregisterWindowClass(Narrow(name).c_str());
}

CoreString ErrorText(uint32_t code)
{
    return FormatWindowsError(static_cast<int32_t>(code));
}

void PrintStartupText(const char* text)
{
    // The text goes in as an argument, so a percent sign in it is printed and not read as a
    // format.
    PrintfConsole("%s", text);
}

// The screen manager's side of the OpenGL device: the game's size, the
// downscale flag and the blit into the window's letterbox.
bool ScreenSize(int32_t& width, int32_t& height)
{
    const ScreenManagerWin* screen = GetScreenManager();
    // False tells the caller that no size was written; both outputs are untouched.
    if (screen == nullptr)
        return false;
    width = screen->GetWidth();
    height = screen->GetHeight();
    return true;
}

bool ScreenDownscaleActive()
{
    const ScreenManagerWin* screen = GetScreenManager();
    return screen != nullptr && screen->GetScreenWindow().downscaleActive;
}

void ScreenBlitDownscaled()
{
    const ScreenManagerWin* screen = GetScreenManager();
    if (screen == nullptr)
        return;
    // The array is a temporary that lives until the end of this statement, so the pointer holds
    // during the call and must not be kept after it.
    BlitGLDownscaleTarget(GetGLDownscaleBlitRect(screen->GetScreenWindow()).data());
}
} // namespace

// For a back buffer 1080 high and a letterbox 800 high that starts 100 rows from the top, y is
// 1080 - 100 - 800 = 180.
std::array<int32_t, 4> GetGLDownscaleBlitRect(const ScreenWindow& window)
{
    // The letterbox is kept from the window's top; GL counts rows from the
    // bottom.
    return {window.letterboxX, window.backBufferHeight - window.letterboxY - window.letterboxHeight,
            window.letterboxWidth, window.letterboxHeight};
}

void InstallGLScreenManagerHooks()
{
    GLScreenManagerHooks hooks;
    hooks.getSize = &ScreenSize;
    hooks.isDownscaleActive = &ScreenDownscaleActive;
    hooks.blitDownscaled = &ScreenBlitDownscaled;
    SetGLScreenManagerHooks(&hooks);
}

void InstallKitGLSystem()
{
    GLSystemFunctions system;
    system.wglCreateContext = &wglkit::wglCreateContext;
    system.wglMakeCurrent = &wglkit::wglMakeCurrent;
    system.wglDeleteContext = &wglkit::wglDeleteContext;
    system.wglGetProcAddress = &wglkit::wglGetProcAddress;
    system.wglGetCurrentDC = &wglkit::wglGetCurrentDC;
    system.wglGetCurrentContext = &wglkit::wglGetCurrentContext;
    system.openGL32Export = &wglkit::OpenGL32Export;
    system.choosePixelFormat = &wglkit::ChoosePixelFormat;
    system.setPixelFormat = &wglkit::SetPixelFormat;
    system.swapBuffers = &wglkit::SwapBuffers;
    system.getDC = &wglkit::GetDC;
    system.releaseDC = &wglkit::ReleaseDC;
    system.getLastError = &wglkit::GetLastError;
    system.errorText = &ErrorText;
    // Classes are registered through the shell, while the windows made from them come from the
    // kit's CreateWindowExW below.
    system.registerWindowClass = &RegisterGLWindowClass;
    system.unregisterWindowClass = &UnregisterGLWindowClass;
    system.defWindowProc = &win32::DefWindowProc;
    system.createWindowExW = &wglkit::CreateWindowExW;
    system.destroyWindow = &wglkit::DestroyWindow;
    system.playerInstance = &GetInstanceHandle;
    system.printStartupError = &PrintStartupText;
    system.osVersionText = &GetOSVersionString;
    SetGLSystemFunctions(system);
    // Not part of the function table: the display count has its own setter and is answered from
    // the display table.
    SetGLDisplayCountQuery(&GetDisplayCount);
    InstallGLScreenManagerHooks();
}
