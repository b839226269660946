#pragma once

// What the OpenGL back end calls of opengl32, gdi32, user32 and the shell, as
// one hook record that the platform's start-up fills (from the WGL kit, the
// Windows kit and the shell). Every member defaults to none: then master
// creation fails and the device selection falls back, as on a machine
// without OpenGL.
//
// Threading: installed on the main thread before the device exists; read by
// whichever thread holds the device's GL context.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/HookMembers.h"
#include "Runtime/GfxDevice/opengles/WGLInterfaces.h"

typedef intptr_t (*GLWindowProcedure)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct GLSystemFunctions
{
    wgl::PFNWGLCREATECONTEXT wglCreateContext = nullptr;
    wgl::PFNWGLMAKECURRENT wglMakeCurrent = nullptr;
    wgl::PFNWGLDELETECONTEXT wglDeleteContext = nullptr;
    wgl::PFNWGLGETPROCADDRESS wglGetProcAddress = nullptr;
    wgl::PFNWGLGETCURRENTDC wglGetCurrentDC = nullptr;
    wgl::PFNWGLGETCURRENTCONTEXT wglGetCurrentContext = nullptr;
    // GetProcAddress on the module handle of the loaded "OpenGL32.dll".
    wgl::PFNOPENGL32EXPORT openGL32Export = nullptr;
    wgl::PFNCHOOSEPIXELFORMAT choosePixelFormat = nullptr;
    wgl::PFNSETPIXELFORMAT setPixelFormat = nullptr;
    wgl::PFNSWAPBUFFERS swapBuffers = nullptr;
    wgl::PFNGETDC getDC = nullptr;
    wgl::PFNRELEASEDC releaseDC = nullptr;
    wgl::PFNGETLASTERROR getLastError = nullptr;
    // The message text of a system error code.
    CoreString (*errorText)(uint32_t code) = nullptr;
    // The shell's window class registration (atom, 0 on failure) and removal.
    uint16_t (*registerWindowClass)(const char16_t* name, GLWindowProcedure procedure, uint32_t classStyle) = nullptr;
    bool (*unregisterWindowClass)(const char16_t* name) = nullptr;
    intptr_t (*defWindowProc)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) = nullptr;
    wgl::HWND (*createWindowExW)(uint32_t exStyle, const char16_t* className, const char16_t* title, uint32_t style,
                                 int32_t x, int32_t y, int32_t width, int32_t height, void* instance) = nullptr;
    int32_t (*destroyWindow)(wgl::HWND window) = nullptr;
    // The player's instance handle for the hidden window.
    void* (*playerInstance)() = nullptr;
    // The formatted console print that keeps the text for the start-up
    // failure report. Null: the console print.
    void (*printStartupError)(const char* text) = nullptr;
    // The operating system's version text (the program binary cache's
    // signature). Null: an empty text.
    CoreString (*osVersionText)() = nullptr;
};
void SetGLSystemFunctions(const GLSystemFunctions& functions);
const GLSystemFunctions& GetGLSystemFunctions();
ORVEX_HOOK_PROVIDERS(GLSystemFunctions, "the platform's start-up (orvex_platform) from the WGL and Windows kits")
ORVEX_HOOK_MEMBERS(GLSystemFunctions, wglCreateContext, wglMakeCurrent, wglDeleteContext, wglGetProcAddress,
                   wglGetCurrentDC, wglGetCurrentContext, openGL32Export, choosePixelFormat, setPixelFormat,
                   swapBuffers, getDC, releaseDC, getLastError, errorText, registerWindowClass, unregisterWindowClass,
                   defWindowProc, createWindowExW, destroyWindow, playerInstance, printStartupError, osVersionText)

// The text of the thread's last system error ("" without the hooks).
CoreString GLLastErrorText();

// The display enumeration's count, which sizes the OpenGL device's display
// list (the player shell installs it with the rest); null: one display.
typedef int32_t (*GLDisplayCountQuery)();
void SetGLDisplayCountQuery(GLDisplayCountQuery query);
