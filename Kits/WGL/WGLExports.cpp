// The export table of the WGL kit: wglGetProcAddress over the kit's own wgl
// functions and EGL's resolver, opengl32's exports, the extension string and
// the window calls of the hidden window.

#include <EGL/egl.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "Kits/WGL/WGLState.h"
#include "Kits/Win32/Win32User.h"

namespace wglkit
{
namespace
{
struct NamedExport
{
    const char* name;
    wgl::PROC function;
};

template<class F>
wgl::PROC AsProc(F function)
{
    return reinterpret_cast<wgl::PROC>(function);
}

// The functions found by wglGetProcAddress alone; OpenGL32Export does not look here.
const NamedExport kWglExports[] = {
    {"wglGetExtensionsStringEXT", AsProc(&wglGetExtensionsStringEXT)},
    {"wglCreateContextAttribsARB", AsProc(&wglCreateContextAttribsARB)},
    {"wglChoosePixelFormatARB", AsProc(&wglChoosePixelFormatARB)},
    {"wglGetPixelFormatAttribivARB", AsProc(&wglGetPixelFormatAttribivARB)},
    {"wglGetPixelFormatAttribfvARB", AsProc(&wglGetPixelFormatAttribfvARB)},
    {"wglSwapIntervalEXT", AsProc(&wglSwapIntervalEXT)},
};

// Both libraries are opened on the first call, whichever is asked for, and stay open. RTLD_LOCAL
// keeps their symbols out of the global scope, as the two export many of the same names. Null when
// the library could not be loaded.
void* OpenLibrary(bool es)
{
    static void* desktop = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
    static void* embedded = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL);
    return es ? embedded : desktop;
}

// Each UTF-16 unit outside ASCII becomes one '?', so a surrogate pair gives two. Null gives an
// empty string.
std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}
} // namespace

// The name must not be null; both callers check that first. Takes the state lock, so it cannot be
// called with it held.
bool IsNullName(const char* name)
{
    KitState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    for (const std::string& listed : state.profile.nullNames)
    {
        if (listed == name)
            return true;
    }
    return false;
}

wgl::PROC wglGetProcAddress(const char* name)
{
    // The profile's list comes first, so a test profile can hide even the kit's own functions.
    if (name == nullptr || IsNullName(name))
        return nullptr;
    for (const NamedExport& entry : kWglExports)
    {
        if (std::strcmp(entry.name, name) == 0)
            return entry.function;
    }
    // GL names resolve only while a context is current on this thread: "glClear" gives null before
    // wglMakeCurrent.
    if (std::strncmp(name, "gl", 2) != 0 || CurrentKitContext() == nullptr)
        return nullptr;
    return reinterpret_cast<wgl::PROC>(eglGetProcAddress(name));
}

wgl::PROC OpenGL32Export(const char* name)
{
    if (name == nullptr || IsNullName(name))
        return nullptr;
    KitContext* current = CurrentKitContext();
    // With no current context the desktop library is used, so exports can be looked up before any
    // context exists.
    void* library = OpenLibrary(current != nullptr && current->es);
    return library == nullptr ? nullptr : reinterpret_cast<wgl::PROC>(dlsym(library, name));
}

const char* wglGetExtensionsStringEXT()
{
    // Per thread, so the returned pointer stays valid until the same thread calls again.
    static thread_local std::string text;
    // Opens the display so that hasColorspace is settled; it has to run before the lock below,
    // which it takes itself.
    Display();
    KitState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.profile.overrideExtensions)
    {
        text = state.profile.extensions;
        return text.c_str();
    }
    text = "WGL_ARB_create_context WGL_ARB_create_context_profile WGL_EXT_create_context_es_profile "
           "WGL_ARB_pixel_format WGL_ARB_framebuffer_sRGB WGL_EXT_swap_control";
    if (state.hasColorspace)
        text += " WGL_EXT_colorspace";
    return text.c_str();
}

wgl::HWND CreateWindowExW(uint32_t exStyle, const char16_t* className, const char16_t* title, uint32_t style,
                          int32_t x, int32_t y, int32_t width, int32_t height, void* instance)
{
    if (GetProfile().failWindowCreation)
    {
        SetLastError(wgl::ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Kept in a local because desc.className points into it during the call.
    const std::string name = Narrow(className);
    win32::CreateWindowDesc desc;
    desc.exStyle = exStyle;
    desc.className = name.c_str();
    desc.title = title;
    desc.style = style;
    desc.x = x;
    desc.y = y;
    desc.width = width;
    desc.height = height;
    desc.instance = instance;
    int32_t error = 0;
    wgl::HWND window = win32::CreateWindowEx(desc, &error);
    // A failure that reports no code of its own still sets a nonzero last error.
    if (window == nullptr)
        SetLastError(static_cast<uint32_t>(error != 0 ? error : wgl::ERROR_INVALID_PARAMETER));
    return window;
}

int32_t DestroyWindow(wgl::HWND window)
{
    int32_t error = 0;
    if (win32::DestroyWindow(window, &error))
        return 1;
    SetLastError(static_cast<uint32_t>(error));
    return 0;
}
} // namespace wglkit
