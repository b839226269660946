#pragma once

// GLSystemFunctions over the WGL kit and the Windows kit directly, without
// the player shell (whose start-up fills them for the player,
// Platform/Windows/GLSystemSetup.h): for the back end's suites and its
// benchmark. System error texts are "system error <code>".

#include <string>

#include "Kits/WGL/WGLKit.h"
#include "Kits/Win32/Win32User.h"
#include "Kits/Win32/Win32WindowClasses.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLContextWGL.h"
#include "Runtime/GfxDevice/opengles/GLSystem.h"

inline std::string NarrowGLKitName(const char16_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}

inline void InstallGLKitSystem(void (*printStartupError)(const char* text))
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
    system.errorText = [](uint32_t code) { return FormatString("system error %u", code); };
    system.registerWindowClass = [](const char16_t* name, GLWindowProcedure procedure, uint32_t style)
    {
        const std::string narrow = NarrowGLKitName(name);
        win32::WindowClassDesc desc;
        desc.name = narrow.c_str();
        desc.procedure = procedure;
        desc.style = style;
        int32_t error = 0;
        return win32::RegisterClass(desc, &error);
    };
    system.unregisterWindowClass = [](const char16_t* name)
    {
        int32_t error = 0;
        return win32::UnregisterClass(NarrowGLKitName(name).c_str(), nullptr, &error);
    };
    system.defWindowProc = &win32::DefWindowProc;
    system.createWindowExW = &wglkit::CreateWindowExW;
    system.destroyWindow = &wglkit::DestroyWindow;
    system.printStartupError = printStartupError;
    SetGLSystemFunctions(system);
}

// The frame of the suites that create OpenGL devices on llvmpipe: false (the
// suite skips) when the machine has no EGL display with it.
inline bool BeginGLDeviceTest()
{
    if (!wglkit::IsAvailable())
        return false;
    InstallGLKitSystem([](const char*) {});
    GetGraphicsCaps().Reset();
    ResetGfxDeviceArgs();
    return true;
}

// After the suite's device is deleted.
inline void EndGLDeviceTest()
{
    ResetGLContextState();
    wglkit::ResetKit();
    SetGLSystemFunctions(GLSystemFunctions());
    GetGraphicsCaps().Reset();
    ResetGfxDeviceArgs();
}
