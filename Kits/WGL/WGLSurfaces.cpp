// Device contexts, their surfaces and the pixel formats of the WGL kit.

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <map>

#include "Kits/WGL/WGLState.h"
#include "Kits/Win32/Win32User.h"
#include "Kits/Win32/Win32WindowSystem.h"

namespace wglkit
{
namespace
{
// A window with no format reads as 0 from GetPixelFormat, so valid formats start at 1.
constexpr int32_t kSingleBuffered = 1;
constexpr int32_t kDoubleBuffered = 2;

// What a window got from SetPixelFormat. An entry's existence means the format is set; its surface
// can still be missing, and the context then runs surfaceless.
struct DCSurface
{
    int32_t format = 0;
    EGLSurface surface = EGL_NO_SURFACE;
    // The client size the surface was made at, which SurfaceForDC compares with the window's
    // present size to spot a resize.
    int32_t width = 0;
    int32_t height = 0;
    // An X window's surface follows its window's size by itself.
    bool window = false;
};

// By window: a window's pixel format is set once for its lifetime.
std::map<wgl::HWND, DCSurface>& Surfaces()
{
    static std::map<wgl::HWND, DCSurface> surfaces;
    return surfaces;
}

wgl::HWND WindowOf(wgl::HDC dc)
{
    return win32::WindowFromDC(dc);
}

// Clamps each side to at least 1 and answers 1 x 1 when the query fails, so a pbuffer is never
// asked for with an empty size: left 10 and right 10 give width 1, left 10 and right 650 give 640.
void ClientSize(wgl::HWND window, int32_t& width, int32_t& height)
{
    win32::Rect rect;
    width = height = 1;
    if (win32::GetClientRect(window, rect))
    {
        width = rect.right - rect.left > 0 ? rect.right - rect.left : 1;
        height = rect.bottom - rect.top > 0 ? rect.bottom - rect.top : 1;
    }
}

// Whether the window system shows an X window for the window: a visible
// window of the X window system (a hidden one, as the master context's,
// keeps a pbuffer).
bool ShownOnX(const KitState& state, wgl::HWND window, uint64_t& xWindow)
{
    void* xDisplay = nullptr;
    xWindow = 0;
    return state.onX11 && win32::IsWindowVisible(window) && win32::GetNativeXWindow(window, &xDisplay, &xWindow);
}

// Makes the new surface before giving up the old one, so a failure leaves the record as it was,
// with its former surface still in place.
bool MakeSurface(KitState& state, wgl::HWND window, DCSurface& record)
{
    if (state.profile.failSurfaceCreation || state.pbufferConfig == nullptr)
        return false;
    int32_t width = 0, height = 0;
    ClientSize(window, width, height);
    uint64_t xWindow = 0;
    EGLSurface surface = EGL_NO_SURFACE;
    const bool shown = ShownOnX(state, window, xWindow);
    if (shown)
    {
        // EGL's X11 platform takes a pointer to the window id.
        unsigned long native = static_cast<unsigned long>(xWindow);
        surface = eglCreatePlatformWindowSurface(state.display, state.pbufferConfig, &native, nullptr);
    }
    else
    {
        const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        surface = eglCreatePbufferSurface(state.display, state.pbufferConfig, attributes);
    }
    if (surface == EGL_NO_SURFACE)
        return false;
    // Once this is true for an X window's surface, SurfaceForDC stops re-making the surface for
    // this window.
    record.window = shown;
    if (record.surface != EGL_NO_SURFACE)
        eglDestroySurface(state.display, record.surface);
    record.surface = surface;
    record.width = width;
    record.height = height;
    return true;
}

bool ValidFormat(int32_t format)
{
    return format == kSingleBuffered || format == kDoubleBuffered;
}
} // namespace

// Takes no lock itself: its caller must hold State().lock, which is not recursive. The window is
// looked up without inserting, so asking for a surface never counts as setting a format.
void* SurfaceForDC(wgl::HDC dc)
{
    KitState& state = State();
    wgl::HWND window = WindowOf(dc);
    auto found = Surfaces().find(window);
    if (window == nullptr || found == Surfaces().end() || found->second.surface == EGL_NO_SURFACE)
        return nullptr;
    DCSurface& record = found->second;
    int32_t width = 0, height = 0;
    ClientSize(window, width, height);
    // A surface that is current elsewhere keeps its size until it is free.
    // A pbuffer follows its window's size, and gives way to the X window's
    // surface once the window is shown.
    uint64_t xWindow = 0;
    // ShownOnX comes last in the size test, so it is asked only for a pbuffer whose size still
    // fits. With a 640 x 480 record, a client area of 800 x 480 is enough to re-make it. If
    // MakeSurface fails, the former surface is returned below.
    if (!record.window && (width != record.width || height != record.height || ShownOnX(state, window, xWindow)) &&
        eglGetCurrentSurface(EGL_DRAW) != record.surface)
        MakeSurface(state, window, record);
    return record.surface;
}

// Takes no lock either, so the caller has to keep other threads out. Clearing the table drops the
// formats along with the surfaces, and SetPixelFormat can then be called again for each window.
void DestroySurfaces()
{
    KitState& state = State();
    for (auto& entry : Surfaces())
    {
        if (entry.second.surface != EGL_NO_SURFACE && state.display != nullptr)
            eglDestroySurface(state.display, entry.second.surface);
    }
    Surfaces().clear();
}

// Uses find rather than indexing, because an inserted empty entry would make a later
// SetPixelFormat on the window fail.
int32_t GetPixelFormat(wgl::HDC dc)
{
    KitState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    auto found = Surfaces().find(WindowOf(dc));
    return found == Surfaces().end() ? 0 : found->second.format;
}

int32_t PixelFormatCallCount()
{
    KitState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.pixelFormatCalls;
}

int32_t ChoosePixelFormat(wgl::HDC dc, const wgl::PIXELFORMATDESCRIPTOR* descriptor)
{
    KitState& state = State();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        ++state.pixelFormatCalls;
    }
    if (WindowOf(dc) == nullptr || descriptor == nullptr || descriptor->nSize != sizeof(wgl::PIXELFORMATDESCRIPTOR))
    {
        SetLastError(wgl::ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The closest match: stereo is never offered, so it is dropped.
    return (descriptor->dwFlags & wgl::PFD_DOUBLEBUFFER) != 0 ? kDoubleBuffered : kSingleBuffered;
}

// Answers 1 even when nothing matches, so a caller must read the count. Asking for depth 32
// succeeds with count 0, while depth 24 with double buffering on gives count 1 and format 2.
int32_t wglChoosePixelFormatARB(wgl::HDC dc, const int32_t* attributes, const float*, uint32_t maxFormats,
                                int32_t* formats, uint32_t* count)
{
    KitState& state = State();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        ++state.pixelFormatCalls;
    }
    if (WindowOf(dc) == nullptr || formats == nullptr || count == nullptr)
    {
        SetLastError(wgl::ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool possible = true;
    bool doubleBuffered = false;
    // Attributes are name and value pairs ended by a zero name; a null list asks for nothing and
    // matches the single-buffered format. A name the switch doesn't list is ignored rather than
    // refused.
    for (const int32_t* a = attributes; a != nullptr && a[0] != 0; a += 2)
    {
        const int32_t value = a[1];
        switch (a[0])
        {
            case wgl::WGL_STEREO_ARB: possible &= value == 0; break;
            case wgl::WGL_SAMPLE_BUFFERS_ARB:
            case wgl::WGL_SAMPLES_ARB: possible &= value == 0; break;
            case wgl::WGL_DOUBLE_BUFFER_ARB: doubleBuffered = value != 0; break;
            case wgl::WGL_RED_BITS_ARB:
            case wgl::WGL_GREEN_BITS_ARB:
            case wgl::WGL_BLUE_BITS_ARB:
            case wgl::WGL_ALPHA_BITS_ARB:
            case wgl::WGL_STENCIL_BITS_ARB: possible &= value <= 8; break;
            case wgl::WGL_DEPTH_BITS_ARB: possible &= value <= 24; break;
            case wgl::WGL_COLORSPACE_EXT: possible &= state.hasColorspace; break;
            default: break;
        }
    }
    *count = 0;
    if (possible && maxFormats > 0)
    {
        formats[0] = doubleBuffered ? kDoubleBuffered : kSingleBuffered;
        *count = 1;
    }
    return 1;
}

int32_t wglGetPixelFormatAttribivARB(wgl::HDC, int32_t, int32_t, uint32_t, const int32_t*, int32_t*)
{
    SetLastError(wgl::ERROR_INVALID_PARAMETER);
    return 0;
}

int32_t wglGetPixelFormatAttribfvARB(wgl::HDC, int32_t, int32_t, uint32_t, const int32_t*, float*)
{
    SetLastError(wgl::ERROR_INVALID_PARAMETER);
    return 0;
}

int32_t SetPixelFormat(wgl::HDC dc, int32_t format, const wgl::PIXELFORMATDESCRIPTOR*)
{
    if (Display() == nullptr)
    {
        SetLastError(wgl::ERROR_INVALID_HANDLE);
        return 0;
    }
    KitState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    ++state.pixelFormatCalls;
    wgl::HWND window = WindowOf(dc);
    // An entry in the table means the format was set before, so a second call fails even with the
    // same format.
    if (window == nullptr || !ValidFormat(format) || Surfaces().count(window) != 0)
    {
        SetLastError(wgl::ERROR_INVALID_PIXEL_FORMAT);
        return 0;
    }
    // Built locally and stored only at the end, so a refused call leaves the window free for
    // another try.
    DCSurface record;
    record.format = format;
    if (state.profile.failSurfaceCreation)
    {
        SetLastError(wgl::ERROR_INVALID_PIXEL_FORMAT);
        return 0;
    }
    // Without a fitting config the context is made current surfaceless.
    MakeSurface(state, window, record);
    Surfaces()[window] = record;
    return 1;
}

int32_t SwapBuffers(wgl::HDC dc)
{
    EGLDisplay display = Display();
    KitState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    auto found = Surfaces().find(WindowOf(dc));
    if (display == nullptr || found == Surfaces().end())
    {
        SetLastError(wgl::ERROR_INVALID_HANDLE);
        return 0;
    }
    // A window without a surface has nothing to present, which counts as success.
    if (found->second.surface == EGL_NO_SURFACE)
        return 1;
    return eglSwapBuffers(display, found->second.surface) ? 1 : 0;
}

int32_t wglSwapIntervalEXT(int32_t interval)
{
    EGLDisplay display = Display();
    if (display == nullptr || CurrentKitContext() == nullptr)
    {
        SetLastError(wgl::ERROR_INVALID_HANDLE);
        return 0;
    }
    // A pbuffer has no swap interval: EGL's refusal is no failure here.
    eglSwapInterval(display, interval);
    return 1;
}

wgl::HDC GetDC(wgl::HWND window)
{
    wgl::HDC dc = reinterpret_cast<wgl::HDC>(win32::GetDC(window));
    if (dc == nullptr)
        SetLastError(wgl::ERROR_INVALID_HANDLE);
    return dc;
}

// The surface stays: it belongs to the window's entry, not to the device context being released.
int32_t ReleaseDC(wgl::HWND window, wgl::HDC dc)
{
    return win32::ReleaseDC(window, dc) ? 1 : 0;
}
} // namespace wglkit
