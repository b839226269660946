#pragma once

// WGL, the GDI pixel-format calls and opengl32's exports over EGL on Mesa.
//
// One EGL display per process, chosen at its first use: on the X11 platform
// over the Windows kit's X display when its X window system runs, else on the
// surfaceless platform. A window's device context carries a window surface
// when the window system shows an X window for it (a visible window), else a
// pbuffer of its client size, re-made when the size changes or the window is
// shown.
// Contexts are made without a config (EGL_KHR_no_config_context) and made
// current on their device context's surface, or surfaceless when it has none.
//
// - wglCreateContext: a desktop context with no version (Mesa answers its
//   highest compatibility context).
// - wglCreateContextAttribsARB: WGL_CONTEXT_MAJOR/MINOR_VERSION_ARB, the
//   forward-compatible flag and profile 1 (core) or 2 (compatibility) become
//   EGL's context attributes; profile 4 (ES) binds EGL_OPENGL_ES_API. The share
//   context is used when its API matches. A version above the profile's cap
//   fails (ERROR_INVALID_VERSION_ARB).
// - wglMakeCurrent(NULL, NULL) releases the calling thread's context; a
//   context current on another thread fails with ERROR_BUSY. The current
//   device context and context are per thread.
// - wglGetProcAddress answers the kit's own wgl functions by name and EGL's
//   resolver for "gl" names; the "OpenGL32.dll" export is dlsym in
//   libOpenGL.so.0 (desktop) or libGLESv2.so.2 (ES), by the current context.
// - Pixel formats: 1 single-buffered, 2 double-buffered, both RGBA8 with
//   D24S8 and sRGB-capable; no stereo, no multisampling. SetPixelFormat once
//   per window. SwapBuffers is eglSwapBuffers, wglSwapIntervalEXT
//   eglSwapInterval.
// - Errors: the thread's last error (GetLastError), Windows codes.
//
// Threading: any thread; the kit's tables are under one lock, the current
// context is per thread.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/WGLInterfaces.h"

namespace wglkit
{
// Test controls. Zero caps mean none.
struct Profile
{
    // Replaces the extension string when set.
    bool overrideExtensions = false;
    std::string extensions;
    // The highest creatable version (10 x major + minor) per API.
    int32_t maxDesktopVersion = 0;
    int32_t maxESVersion = 0;
    bool failWindowCreation = false;
    bool failSurfaceCreation = false;
    // Names the resolvers answer null for.
    std::vector<std::string> nullNames;
};
void SetProfile(const Profile& profile);
const Profile& GetProfile();

// opengl32.
wgl::HGLRC wglCreateContext(wgl::HDC dc);
int32_t wglMakeCurrent(wgl::HDC dc, wgl::HGLRC context);
int32_t wglDeleteContext(wgl::HGLRC context);
wgl::PROC wglGetProcAddress(const char* name);
wgl::HDC wglGetCurrentDC();
wgl::HGLRC wglGetCurrentContext();
wgl::PROC OpenGL32Export(const char* name);
// The extension functions (also through wglGetProcAddress).
const char* wglGetExtensionsStringEXT();
wgl::HGLRC wglCreateContextAttribsARB(wgl::HDC dc, wgl::HGLRC share, const int32_t* attributes);
int32_t wglChoosePixelFormatARB(wgl::HDC dc, const int32_t* attributes, const float* floatAttributes,
                                uint32_t maxFormats, int32_t* formats, uint32_t* count);
int32_t wglGetPixelFormatAttribivARB(wgl::HDC dc, int32_t format, int32_t layer, uint32_t count,
                                     const int32_t* attributes, int32_t* values);
int32_t wglGetPixelFormatAttribfvARB(wgl::HDC dc, int32_t format, int32_t layer, uint32_t count,
                                     const int32_t* attributes, float* values);
int32_t wglSwapIntervalEXT(int32_t interval);
// gdi32.
int32_t ChoosePixelFormat(wgl::HDC dc, const wgl::PIXELFORMATDESCRIPTOR* descriptor);
int32_t SetPixelFormat(wgl::HDC dc, int32_t format, const wgl::PIXELFORMATDESCRIPTOR* descriptor);
int32_t SwapBuffers(wgl::HDC dc);
// user32 (over Kits/Win32).
wgl::HDC GetDC(wgl::HWND window);
int32_t ReleaseDC(wgl::HWND window, wgl::HDC dc);
// The window calls of the hidden window, over Kits/Win32 (the failing
// window creation of the profile applies); null or false on failure.
wgl::HWND CreateWindowExW(uint32_t exStyle, const char16_t* className, const char16_t* title, uint32_t style,
                          int32_t x, int32_t y, int32_t width, int32_t height, void* instance);
int32_t DestroyWindow(wgl::HWND window);
// kernel32.
uint32_t GetLastError();
void SetLastError(uint32_t code);

// Whether the display came up (EGL and Mesa present).
bool IsAvailable();
// The pixel format set on a window's device context, 0 when none.
int32_t GetPixelFormat(wgl::HDC dc);
// Counts of pixel-format calls (ChoosePixelFormat, wglChoosePixelFormatARB,
// SetPixelFormat) since the last reset, for tests.
int32_t PixelFormatCallCount();
// Releases the calling thread's context, destroys every context and surface
// and restores the default profile (tests).
void ResetKit();
} // namespace wglkit
