#include "Platform/Windows/GLSystemSetup.h"

#include <string>

#include "Kits/WGL/WGLKit.h"
#include "Kits/Win32/Win32User.h"
#include "Platform/Windows/Displays.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/SystemInfo.h"
#include "Platform/Windows/WinErrors.h"
#include "Runtime/GfxDevice/opengles/GLSystem.h"

namespace
{
// Window-class names are ASCII.
std::string Narrow(const char16_t* text)
{
    std::string out;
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
    return UnregisterWindowClass(Narrow(name).c_str());
}

CoreString ErrorText(uint32_t code)
{
    return FormatWindowsError(static_cast<int32_t>(code));
}

void PrintStartupText(const char* text)
{
    PrintfConsole("%s", text);
}
} // namespace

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
    system.registerWindowClass = &RegisterGLWindowClass;
    system.unregisterWindowClass = &UnregisterGLWindowClass;
    system.defWindowProc = &win32::DefWindowProc;
    system.createWindowExW = &wglkit::CreateWindowExW;
    system.destroyWindow = &wglkit::DestroyWindow;
    system.playerInstance = &GetInstanceHandle;
    system.printStartupError = &PrintStartupText;
    system.osVersionText = &GetOSVersionString;
    SetGLSystemFunctions(system);
    SetGLDisplayCountQuery(&GetDisplayCount);
}
