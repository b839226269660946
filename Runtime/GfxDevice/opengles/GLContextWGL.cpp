/*
 * Creates, switches, presents and destroys the WGL contexts of the OpenGL device, calling Windows
 * through the table from GetGLSystemFunctions. CreateMasterGraphicsContext has to come first: it
 * makes a hidden window, loads the WGL extension functions and settles the level, and window
 * contexts then share the master's objects at that level. Handles point to heap records of window,
 * device context and render context, and s_State notes which one is the master and which is
 * current. Leaving a window goes back to the master before the window's context is destroyed.
 */
#include "Runtime/GfxDevice/opengles/GLContextWGL.h"

#include <cstring>
#include <set>
#include <string>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/GfxDevice/BackEndScreenEntries.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLSystem.h"

namespace
{
constexpr uint32_t kWmEraseBackground = 0x0014;
constexpr uint32_t kClassStyle = 0x0001 | 0x0002 | 0x0020; // CS_VREDRAW | CS_HREDRAW | CS_OWNDC
// The visible flag is not among these, so the master's window stays hidden.
constexpr uint32_t kWindowStyle = 0x04000000 | 0x02000000 | 0x00CF0000; // clip siblings, clip children, overlapped

// Kept in one struct so that ResetGLContextState can restore the defaults with a single
// assignment.
struct ContextState
{
    // Freed by DestroyMasterGraphicsContext; DestroyGraphicsContext refuses it.
    GraphicsContextHandle master = nullptr;
    // The context last recorded as current. MakeCurrentGraphicsContext does not update it, so code
    // that switches contexts has to record the change itself.
    GraphicsContextHandle current = nullptr;
    // The level the master reached; window contexts are requested at this level.
    int32_t masterLevel = 0;
    // Used to register the window class and again to unregister it, so it must not change while
    // the master exists.
    std::u16string className;
    // LoadWGLExtensions fills these pointers. A function the driver lacks stays null, so test a
    // pointer before calling it.
    wgl::PFNWGLGETEXTENSIONSSTRINGEXT getExtensionsString = nullptr;
    wgl::PFNWGLCREATECONTEXTATTRIBSARB createContextAttribs = nullptr;
    wgl::PFNWGLGETPIXELFORMATATTRIBFVARB getPixelFormatAttribfv = nullptr;
    wgl::PFNWGLGETPIXELFORMATATTRIBIVARB getPixelFormatAttribiv = nullptr;
    wgl::PFNWGLCHOOSEPIXELFORMATARB choosePixelFormat = nullptr;
    wgl::PFNWGLSWAPINTERVALEXT swapInterval = nullptr;
    // WGL_ARB_framebuffer_sRGB, WGL_EXT_framebuffer_sRGB,
    // WGL_ARB_create_context_profile, WGL_ARB_create_context_robustness,
    // WGL_ARB_robustness_application_isolation, WGL_ARB_context_flush_control,
    // WGL_EXT_create_context_es_profile, WGL_EXT_swap_control_tear,
    // WGL_NV_delay_before_swap, WGL_EXT_colorspace.
    bool extensions[10] = {};
    // Set together with desktopProfile by the first GetContextVersionForLevel call, so later
    // contexts keep the same profile.
    bool profileFixed = false;
    // The WGL profile mask for desktop levels: 1 is core, 2 is compatibility.
    int32_t desktopProfile = 1;
    // SetGLSwapInterval only stores this; CreateGLContextForLevel passes it to the driver, so a
    // change takes effect with the next context created.
    int32_t swapIntervalValue = 0;
    // Windows whose pixel format has been set. The system allows that only once per window, so
    // SetupPixelFormat skips the members.
    std::set<wgl::HWND>* pixelFormatWindows = nullptr;
    GLActiveContextHandler activeContextHandler = nullptr;
    GLStereoDisplayQuery stereoQuery = nullptr;
};
ContextState s_State;
GLScreenManagerHooks s_ScreenHooks;

// Matches ContextState::extensions index for index, and the enum below holds positions in this
// list, so a new order has to be carried through to all of them.
const char* const kWGLExtensionNames[10] = {
    "WGL_ARB_framebuffer_sRGB",        "WGL_EXT_framebuffer_sRGB",
    "WGL_ARB_create_context_profile",  "WGL_ARB_create_context_robustness",
    "WGL_ARB_robustness_application_isolation", "WGL_ARB_context_flush_control",
    "WGL_EXT_create_context_es_profile", "WGL_EXT_swap_control_tear",
    "WGL_NV_delay_before_swap",        "WGL_EXT_colorspace"};
enum
{
    kExtCreateContextProfile = 2,
    kExtESProfile = 6,
    kExtColorspace = 9,
};

// Major, minor and profile mask by level. Levels 1 to 4 carry the ES profile bit 4, and a mask of
// 0 is replaced by desktopProfile. Row 0 is not used, since GetContextVersionForLevel sends level
// 0 to row 12.
const GLContextVersion kContextVersions[13] = {
    {0, 0, 0}, {2, 0, 4}, {3, 0, 4}, {3, 1, 4}, {3, 1, 4}, {3, 2, 0}, {3, 3, 0},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {4, 5, 0}};

const GLSystemFunctions& System()
{
    return GetGLSystemFunctions();
}

// The formatted print that keeps the text for the start-up failure report.
void PrintStartup(const CoreString& text)
{
    if (System().printStartupError != nullptr)
        System().printStartupError(text.c_str());
    else
        ConsolePrintf("%s", text.c_str());
}

// Lower-case digits without a prefix; null prints as 0.
CoreString Hex(const void* handle)
{
    return FormatString("%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
}

// Does nothing when the set exists, because it is called from the start-up table and from
// PixelFormatWindows.
void CreatePixelFormatWindowSet(void*)
{
    if (s_State.pixelFormatWindows == nullptr)
        s_State.pixelFormatWindows = new std::set<wgl::HWND>;
}

// With the pointer back at null, a later PixelFormatWindows call makes a new set instead of using
// the deleted one.
void DestroyPixelFormatWindowSet(void*)
{
    delete s_State.pixelFormatWindows;
    s_State.pixelFormatWindows = nullptr;
}

StaticRegistration s_PixelFormatWindowSet("PixelFormatWindowSet", &CreatePixelFormatWindowSet,
                                          &DestroyPixelFormatWindowSet);

std::set<wgl::HWND>& PixelFormatWindows()
{
    // Suites run without the start-up table: the set comes up on first use.
    CreatePixelFormatWindowSet(nullptr);
    return *s_State.pixelFormatWindows;
}

intptr_t MasterWindowProcedure(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // A non-zero answer tells Windows that the background has been dealt with, so it is not
    // erased.
    if (message == kWmEraseBackground)
        return 1;
    return System().defWindowProc != nullptr ? System().defWindowProc(window, message, wParam, lParam) : 0;
}

bool IsOpenGLDevice(GfxDevice& device)
{
    const int32_t renderer = device.GetRenderer();
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

// Takes the device's thread ownership for the scope when the caller is not
// the real device's thread.
class ThreadOwnership
{
public:
    // The decision is kept in m_Taken, so the destructor releases exactly when the constructor
    // acquired, even if the answers to these questions change in between. Without a device nothing
    // is taken.
    ThreadOwnership() : m_Taken(IsGfxDevice() && !IsRealGfxDeviceThreadOrNotThreaded())
    {
        if (m_Taken)
            GetGfxDevice().AcquireThreadOwnership();
    }
    ~ThreadOwnership()
    {
        if (m_Taken)
            GetGfxDevice().ReleaseThreadOwnership();
    }

private:
    bool m_Taken;
};

// Accepts a null DC, so failure paths can call it without checking how far they got.
void ReleaseDC(wgl::HWND window, wgl::HDC dc)
{
    if (System().releaseDC != nullptr && dc != nullptr)
        System().releaseDC(window, dc);
}
} // namespace

void SetMasterContextClassName(const char16_t* name)
{
    s_State.className = name != nullptr ? name : u"";
}

GraphicsContextHandle GetMasterGraphicsContext()
{
    return s_State.master;
}

// Only replaces the pointer; a record held before is not freed.
void SetMasterGraphicsContext(GraphicsContextHandle handle)
{
    s_State.master = handle;
}

GraphicsContextHandle GetCurrentGraphicsContext()
{
    return s_State.current;
}

void SetCurrentGraphicsContext(GraphicsContextHandle handle)
{
    s_State.current = handle;
}

int32_t GetMasterContextLevel()
{
    return s_State.masterLevel;
}

void SetMasterContextLevel(int32_t level)
{
    s_State.masterLevel = level;
}

bool IsMasterGraphicsContextValid()
{
    return s_State.master != nullptr;
}

// False until LoadWGLExtensions has found the extension in the driver's list.
bool HasWGLColorspace()
{
    return s_State.extensions[kExtColorspace];
}

bool IsPixelFormatWindowSet(wgl::HWND window)
{
    return PixelFormatWindows().count(window) != 0;
}

void SetGLActiveContextHandler(GLActiveContextHandler handler)
{
    s_State.activeContextHandler = handler;
}

void SetGLStereoDisplayQuery(GLStereoDisplayQuery query)
{
    s_State.stereoQuery = query;
}

void SetGLSwapInterval(int32_t interval)
{
    s_State.swapIntervalValue = interval;
}

// On Windows wglGetProcAddress answers only while a context is current, so CreateGLContextForLevel
// calls this after its legacy context has become current. That happens for the master; window
// contexts reuse the pointers and flags.
void LoadWGLExtensions()
{
    const GLSystemFunctions& system = System();
    if (system.wglGetProcAddress == nullptr)
        return;
    s_State.getExtensionsString =
        reinterpret_cast<wgl::PFNWGLGETEXTENSIONSSTRINGEXT>(system.wglGetProcAddress("wglGetExtensionsStringEXT"));
    s_State.createContextAttribs =
        reinterpret_cast<wgl::PFNWGLCREATECONTEXTATTRIBSARB>(system.wglGetProcAddress("wglCreateContextAttribsARB"));
    s_State.getPixelFormatAttribfv = reinterpret_cast<wgl::PFNWGLGETPIXELFORMATATTRIBFVARB>(
        system.wglGetProcAddress("wglGetPixelFormatAttribfvARB"));
    s_State.getPixelFormatAttribiv = reinterpret_cast<wgl::PFNWGLGETPIXELFORMATATTRIBIVARB>(
        system.wglGetProcAddress("wglGetPixelFormatAttribivARB"));
    s_State.choosePixelFormat =
        reinterpret_cast<wgl::PFNWGLCHOOSEPIXELFORMATARB>(system.wglGetProcAddress("wglChoosePixelFormatARB"));
    s_State.swapInterval = reinterpret_cast<wgl::PFNWGLSWAPINTERVALEXT>(system.wglGetProcAddress("wglSwapIntervalEXT"));
    const char* extensions = s_State.getExtensionsString != nullptr ? s_State.getExtensionsString() : nullptr;
    // Without an extension string all ten flags become false.
    for (int i = 0; i < 10; ++i)
        s_State.extensions[i] = extensions != nullptr && std::strstr(extensions, kWGLExtensionNames[i]) != nullptr;
}

// Maps a level to the version and profile to ask for. Level 8 gives 4.1 with desktopProfile, and
// level 3 gives 3.1 with the ES bit. Levels outside 1 to 12 use row 12, and so does each level
// under force-desktop-glcontext, where even level 3 asks for 4.5.
GLContextVersion GetContextVersionForLevel(int32_t level)
{
    const bool forceDesktop = HasCommandLineArgument("force-desktop-glcontext");
    if (!s_State.profileFixed)
    {
        s_State.profileFixed = true;
        s_State.desktopProfile = forceDesktop ? 2 : 1;
    }
    const int32_t row = forceDesktop ? 12 : (level >= 1 && level <= 12 ? level : 12);
    GLContextVersion version = kContextVersions[row];
    if (version.profileMask == 0)
        version.profileMask = s_State.desktopProfile;
    return version;
}

// Makes a context for dc and leaves it current. A legacy context comes first, because the function
// that creates contexts by attributes can only be looked up while some context is current. Levels
// are then tried downwards until the driver accepts one, and outLevel reports it. A null share
// marks the creation of the master. Null is returned on failure, after the contexts made here have
// been deleted.
wgl::HGLRC CreateGLContextForLevel(wgl::HDC dc, wgl::HGLRC share, int32_t level, int32_t& outLevel)
{
    const GLSystemFunctions& system = System();
    if (system.wglCreateContext == nullptr || system.wglMakeCurrent == nullptr)
        return nullptr;
    wgl::HGLRC legacy = system.wglCreateContext(dc);
    if (legacy == nullptr)
        return nullptr;
    if (!system.wglMakeCurrent(dc, legacy))
    {
        if (system.wglDeleteContext != nullptr)
            system.wglDeleteContext(legacy);
        return nullptr;
    }
    if (share == nullptr)
        LoadWGLExtensions();
    // An ES version cannot be requested without the ES profile extension, so the request becomes
    // the highest desktop level.
    if (level >= 1 && level <= 4 && !s_State.extensions[kExtESProfile])
        level = 12;
    // The attribute list below needs profile support, so without it the call fails: null with
    // outLevel 0.
    if (!s_State.extensions[kExtCreateContextProfile] || s_State.createContextAttribs == nullptr)
    {
        outLevel = 0;
        system.wglMakeCurrent(nullptr, nullptr);
        if (system.wglDeleteContext != nullptr)
            system.wglDeleteContext(legacy);
        return nullptr;
    }
    outLevel = level;
    // The search stays within ES or within desktop: level 8 can go through 4.1, 4.0, 3.3 and 3.2,
    // while level 4 can go down to ES 2.0 at level 1.
    const int32_t lowest = level <= 4 ? 1 : 5;
    // If the driver refuses each attempt, the legacy context is still current and is what the
    // caller gets, with outLevel at the level asked for.
    wgl::HGLRC result = legacy;
    for (int32_t attempt = level; attempt >= lowest; --attempt)
    {
        const GLContextVersion version = GetContextVersionForLevel(attempt);
        // Name and value pairs, ended by 0. The forward-compatible flag goes only with the core
        // profile, mask 1.
        const int32_t attributes[] = {wgl::WGL_CONTEXT_MAJOR_VERSION_ARB,
                                      version.major,
                                      wgl::WGL_CONTEXT_MINOR_VERSION_ARB,
                                      version.minor,
                                      wgl::WGL_CONTEXT_FLAGS_ARB,
                                      version.profileMask == 1 ? wgl::WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB : 0,
                                      wgl::WGL_CONTEXT_PROFILE_MASK_ARB,
                                      version.profileMask,
                                      0};
        wgl::HGLRC context = s_State.createContextAttribs(dc, share, attributes);
        if (context == nullptr)
            continue;
        outLevel = attempt;
        // The legacy context has done its work once a real one exists, so it is unbound and
        // deleted before the new one becomes current.
        system.wglMakeCurrent(nullptr, nullptr);
        if (system.wglDeleteContext != nullptr)
            system.wglDeleteContext(legacy);
        // If the new context cannot be made current it is deleted as well, and no context is
        // current on return.
        if (!system.wglMakeCurrent(dc, context))
        {
            outLevel = 0;
            if (system.wglDeleteContext != nullptr)
                system.wglDeleteContext(context);
            return nullptr;
        }
        result = context;
        break;
    }
    // The interval acts on what is current, so it is set after the new context has been bound.
    if (s_State.swapInterval != nullptr)
        s_State.swapInterval(s_State.swapIntervalValue);
    return result;
}

// Chooses and sets a pixel format, once per window. For a window already in the set it returns
// true at once and leaves stereo as the caller passed it. Otherwise the ARB choice is tried first,
// unless descriptorOnly is set, and then the plain descriptor. The stereo result is cleared when
// the ARB choice finds no stereo format.
bool SetupPixelFormat(wgl::HWND window, wgl::HDC dc, bool doubleBuffer, bool descriptorOnly, bool& stereo)
{
    if (IsPixelFormatWindowSet(window))
        return true;
    // A yes from the query is enough; otherwise the command line decides.
    stereo = s_State.stereoQuery != nullptr && s_State.stereoQuery() ? true
                                                                       : HasCommandLineArgument("enable-stereoscopic3d");
    wgl::PIXELFORMATDESCRIPTOR descriptor;
    std::memset(&descriptor, 0, sizeof(descriptor));
    descriptor.nSize = sizeof(descriptor);
    descriptor.nVersion = 1;
    descriptor.dwFlags = wgl::PFD_DRAW_TO_WINDOW | wgl::PFD_SUPPORT_OPENGL | (stereo ? wgl::PFD_STEREO : 0) |
                         (doubleBuffer ? wgl::PFD_DOUBLEBUFFER : 0);
    descriptor.iPixelType = wgl::PFD_TYPE_RGBA;
    descriptor.cColorBits = 32;
    descriptor.cDepthBits = 24;
    descriptor.cStencilBits = 8;
    const GLSystemFunctions& system = System();
    int32_t format = 0;
    if (!descriptorOnly && s_State.choosePixelFormat != nullptr)
    {
        // Name and value pairs, ended by 0. Without WGL_EXT_colorspace the last name is itself 0,
        // which ends the list before the colour space value.
        int32_t attributes[] = {wgl::WGL_STEREO_ARB,
                                stereo ? 1 : 0,
                                wgl::WGL_DRAW_TO_WINDOW_ARB,
                                1,
                                wgl::WGL_ACCELERATION_ARB,
                                wgl::WGL_FULL_ACCELERATION_ARB,
                                wgl::WGL_DOUBLE_BUFFER_ARB,
                                doubleBuffer ? 1 : 0,
                                wgl::WGL_RED_BITS_ARB,
                                8,
                                wgl::WGL_GREEN_BITS_ARB,
                                8,
                                wgl::WGL_BLUE_BITS_ARB,
                                8,
                                wgl::WGL_ALPHA_BITS_ARB,
                                8,
                                wgl::WGL_DEPTH_BITS_ARB,
                                24,
                                wgl::WGL_STENCIL_BITS_ARB,
                                8,
                                wgl::WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB,
                                1,
                                wgl::WGL_SAMPLE_BUFFERS_ARB,
                                0,
                                wgl::WGL_SAMPLES_ARB,
                                0,
                                HasWGLColorspace() ? wgl::WGL_COLORSPACE_EXT : 0,
                                wgl::WGL_COLORSPACE_SRGB_EXT,
                                0};
        uint32_t count = 0;
        int32_t found = 0;
        // If stereo was wanted and no format came back, the same list is tried once more without
        // it. A request without stereo is not repeated and goes on to the descriptor.
        if ((!s_State.choosePixelFormat(dc, attributes, nullptr, 1, &found, &count) || count != 1 || found == 0) &&
            stereo)
        {
            // Element 1 is the value that belongs to WGL_STEREO_ARB.
            attributes[1] = 0;
            stereo = false;
            count = 0;
            found = 0;
            if (!s_State.choosePixelFormat(dc, attributes, nullptr, 1, &found, &count) || count != 1)
                found = 0;
        }
        if (count == 1)
            format = found;
    }
    // Still 0 when the ARB function is null, was skipped or found nothing.
    if (format == 0)
    {
        format = system.choosePixelFormat != nullptr ? system.choosePixelFormat(dc, &descriptor) : 0;
        if (format == 0)
        {
            PrintStartup(FormatString("OPENGL ERROR: failed to choose pixel format for dc %s", Hex(dc).c_str()));
            return false;
        }
    }
    if (system.setPixelFormat == nullptr || !system.setPixelFormat(dc, format, &descriptor))
    {
        PrintStartup(FormatString("OPENGL ERROR: failed to set pixel format %i for dc %s", format, Hex(dc).c_str()));
        return false;
    }
    // Recorded only after the format has really been set, so a window that failed can be tried
    // again.
    PixelFormatWindows().insert(window);
    return true;
}

// Builds the context that window contexts share with and returns the level reached, or 0 on
// failure. Window class, window, DC, pixel format and context follow in that order, as each needs
// the one before. The master, current and masterLevel fields change only at the end, so a failure
// leaves them as they were.
int32_t CreateMasterGraphicsContext(int32_t level)
{
    const GLSystemFunctions& system = System();
    if (system.wglMakeCurrent != nullptr)
        system.wglMakeCurrent(nullptr, nullptr);
    if (system.registerWindowClass == nullptr ||
        system.registerWindowClass(s_State.className.c_str(), &MasterWindowProcedure, kClassStyle) == 0)
    {
        PrintStartup(FormatString("GLContext: failed to register master context class: %s", GLLastErrorText().c_str()));
        return 0;
    }
    GraphicsContextHandle record = new GraphicsContextRecord;
    void* instance = system.playerInstance != nullptr ? system.playerInstance() : nullptr;
    record->window = system.createWindowExW != nullptr
                         ? system.createWindowExW(0, s_State.className.c_str(), u"OrvexHiddenWindow", kWindowStyle, 0, 0,
                                                  32, 32, instance)
                         : nullptr;
    // A failed window or pixel format is only reported here; the outcome of the context step
    // decides whether the call fails and cleans up.
    if (record->window == nullptr)
        PrintStartup(FormatString("GLContext: failed to create offscreen window: %s", GLLastErrorText().c_str()));
    record->dc = record->window != nullptr && system.getDC != nullptr ? system.getDC(record->window) : nullptr;
    bool stereo = false;
    // Descriptor only, because the ARB function is loaded later, together with the first context.
    if (!SetupPixelFormat(record->window, record->dc, false, true, stereo))
        PrintStartup(FormatString("GLContext warn: failed to setup offscreen pixel format: %s",
                                  GLLastErrorText().c_str()));
    int32_t reached = level;
    record->rc = CreateGLContextForLevel(record->dc, nullptr, level, reached);
    if (record->rc == nullptr || reached == 0)
    {
        PrintStartup(FormatString("GLContext: failed to create context: %s", GLLastErrorText().c_str()));
        // Goes back through the steps: the class comes last, since Windows does not unregister a
        // class that still has a window. The window also leaves the set, because the system may
        // hand out the same handle value again.
        ReleaseDC(record->window, record->dc);
        if (record->window != nullptr && system.destroyWindow != nullptr)
            system.destroyWindow(record->window);
        if (record->window != nullptr)
            PixelFormatWindows().erase(record->window);
        if (system.unregisterWindowClass != nullptr)
            system.unregisterWindowClass(s_State.className.c_str());
        delete record;
        return 0;
    }
    s_State.master = record;
    s_State.current = record;
    s_State.masterLevel = reached;
    return reached;
}

// Makes a context for a window at the master's level, sharing the master's objects; without a
// master it fails. On success the new context is current on the calling thread, but
// s_State.current is not changed. The caller gets the record and ends it with
// DestroyGraphicsContext.
GraphicsContextHandle CreateGraphicsContext(wgl::HWND window, bool& stereo)
{
    ThreadOwnership ownership;
    const GLSystemFunctions& system = System();
    wgl::HDC dc = system.getDC != nullptr ? system.getDC(window) : nullptr;
    if (dc == nullptr)
    {
        PrintStartup(FormatString("GLContext: failed to get DC for %s: %s", Hex(window).c_str(),
                                  GLLastErrorText().c_str()));
        return nullptr;
    }
    if (!SetupPixelFormat(window, dc, true, false, stereo))
    {
        PrintStartup(FormatString("GLContext: failed to setup pixel format for window %s: %s", Hex(window).c_str(),
                                  GLLastErrorText().c_str()));
        ReleaseDC(window, dc);
        return nullptr;
    }
    int32_t reached = s_State.masterLevel;
    wgl::HGLRC share = s_State.master != nullptr ? s_State.master->rc : nullptr;
    // A null share must not reach CreateGLContextForLevel from here, as it would take this for the
    // master and load the extensions again.
    wgl::HGLRC rc = share != nullptr ? CreateGLContextForLevel(dc, share, s_State.masterLevel, reached) : nullptr;
    if (rc == nullptr || reached == 0)
    {
        PrintStartup(FormatString("GLContext: failed to create context for %s: %s", Hex(window).c_str(),
                                  GLLastErrorText().c_str()));
        ReleaseDC(window, dc);
        return nullptr;
    }
    GraphicsContextHandle record = new GraphicsContextRecord;
    // The new context is current at this point, so these queries return its own DC and context.
    // The local values serve when an entry point is null.
    record->dc = system.wglGetCurrentDC != nullptr ? system.wglGetCurrentDC() : dc;
    record->rc = system.wglGetCurrentContext != nullptr ? system.wglGetCurrentContext() : rc;
    record->window = window;
    return record;
}

// Creates the context, activates it with a notification and records it as current. The ownership
// scope opens only after creation, because CreateGraphicsContext takes and releases its own.
GraphicsContextHandle CreateAndActivateGraphicsContext(wgl::HWND window, bool& stereo)
{
    GraphicsContextHandle handle = CreateGraphicsContext(window, stereo);
    if (handle == nullptr)
        return nullptr;
    ThreadOwnership ownership;
    ActivateGraphicsContext(handle, false);
    SetCurrentGraphicsContext(handle);
    return handle;
}

// Binds the context to the calling thread and nothing more: no record in s_State.current, no
// notification. A null handle is logged and gives false.
bool MakeCurrentGraphicsContext(GraphicsContextHandle handle)
{
    const GLSystemFunctions& system = System();
    if (handle != nullptr && system.wglMakeCurrent != nullptr && system.wglMakeCurrent(handle->dc, handle->rc))
        return true;
    ConsolePrintf("GLContext: failed to activate %s: %s\n", Hex(handle != nullptr ? handle->rc : nullptr).c_str(),
                  GLLastErrorText().c_str());
    return false;
}

// Switches the context, then tells the active-context handler unless skipNotification is set. On
// the main thread the switch itself is enclosed in device ownership, which is given back before
// the handler runs.
bool ActivateGraphicsContext(GraphicsContextHandle handle, bool skipNotification)
{
    const bool bracket = IsMainThread() && IsGfxDevice();
    if (bracket)
        GetGfxDevice().AcquireThreadOwnership();
    const bool made = MakeCurrentGraphicsContext(handle);
    if (bracket)
        GetGfxDevice().ReleaseThreadOwnership();
    if (!skipNotification && IsGfxDevice())
    {
        // The main thread asks the device from GetGfxDevice, other threads the real one. The
        // handler is called only for an OpenGL renderer.
        GfxDevice& device = IsMainThread() ? GetGfxDevice() : GetRealGfxDevice();
        if (IsOpenGLDevice(device) && s_State.activeContextHandler != nullptr)
            s_State.activeContextHandler(handle);
    }
    return made;
}

bool ActivateMasterGraphicsContext()
{
    if (s_State.master == nullptr)
    {
        LogMessage("!ctx.IsValid()", 0, __FILE__, __LINE__, kLogModeError, 0, 0);
        return false;
    }
    return ActivateGraphicsContext(s_State.master, false);
}

// Does nothing when the master is already the recorded context. Otherwise the master is activated
// before the old context is destroyed, so that a context is not deleted while in use.
void ReleaseWindowGraphicsContext()
{
    ThreadOwnership ownership;
    if (s_State.current == s_State.master)
        return;
    GraphicsContextHandle old = s_State.current;
    // Submit comes before the switch, while the window's context is still the recorded one.
    if (old != nullptr && gGL != nullptr && IsGfxDevice() && IsOpenGLDevice(GetRealGfxDevice()))
        gGL->Submit(1);
    ActivateMasterGraphicsContext();
    DestroyGraphicsContext(old);
    s_State.current = s_State.master;
}

// Deletes the render context, releases the DC, frees the record and sets the caller's handle to
// null; other copies of that handle must not be used afterwards. A null handle is ignored, and the
// master is refused with an error. The window itself is not destroyed.
void DestroyGraphicsContext(GraphicsContextHandle& handle)
{
    if (handle != nullptr && handle == s_State.master)
    {
        LogMessage("GetMasterGraphicsContext () == contextHandle", 0, __FILE__, __LINE__, kLogModeError, 0, 0);
        return;
    }
    if (handle == nullptr)
        return;
    ThreadOwnership ownership;
    // Keeps s_State.current from pointing at the record freed below.
    if (handle == s_State.current)
        s_State.current = s_State.master;
    const GLSystemFunctions& system = System();
    if (system.wglDeleteContext != nullptr)
        system.wglDeleteContext(handle->rc);
    ReleaseDC(handle->window, handle->dc);
    delete handle;
    handle = nullptr;
}

// Unbinds the master before deleting it, then removes DC, window and class in that order, as the
// class cannot go while its window exists. A second call finds no master and returns.
void DestroyMasterGraphicsContext()
{
    if (s_State.master == nullptr)
        return;
    ThreadOwnership ownership;
    const GLSystemFunctions& system = System();
    GraphicsContextHandle master = s_State.master;
    if (system.wglMakeCurrent != nullptr)
        system.wglMakeCurrent(nullptr, nullptr);
    if (system.wglDeleteContext != nullptr)
        system.wglDeleteContext(master->rc);
    ReleaseDC(master->window, master->dc);
    if (master->window != nullptr && system.destroyWindow != nullptr)
        system.destroyWindow(master->window);
    PixelFormatWindows().erase(master->window);
    if (system.unregisterWindowClass != nullptr)
        system.unregisterWindowClass(s_State.className.c_str());
    // Only a pointer to the record about to be freed is cleared; a window context recorded as
    // current stays.
    if (s_State.current == master)
        s_State.current = nullptr;
    delete master;
    s_State.master = nullptr;
}

// Binds the recorded context to the calling thread. In threading mode 0 it reports success without
// touching the binding. A context can be current on only one thread at a time, so the thread that
// holds it has to call ReleaseGraphicsContextForThread first.
bool AcquireGraphicsContextForThread()
{
    if (GetGfxThreadingMode() == 0)
        return true;
    GraphicsContextHandle handle = s_State.current;
    const GLSystemFunctions& system = System();
    if (handle != nullptr && system.wglMakeCurrent != nullptr && system.wglMakeCurrent(handle->dc, handle->rc))
        return true;
    ConsolePrintf("GLContext: failed to activate %s: %s\n", Hex(handle != nullptr ? handle->rc : nullptr).c_str(),
                  GLLastErrorText().c_str());
    return false;
}

void ReleaseGraphicsContextForThread()
{
    if (GetGfxThreadingMode() != 0 && System().wglMakeCurrent != nullptr)
        System().wglMakeCurrent(nullptr, nullptr);
}

// The downscale hook runs before the swap, so its result belongs to the frame being shown, and the
// buffer manager moves to the next frame only after the swap. A null handle presents nothing and
// does not advance the frame.
void PresentGraphicsContext(GraphicsContextHandle handle)
{
    ThreadOwnership ownership;
    if (handle == nullptr)
        return;
    if (s_ScreenHooks.blitDownscaled != nullptr && s_ScreenHooks.isDownscaleActive != nullptr &&
        s_ScreenHooks.isDownscaleActive())
        s_ScreenHooks.blitDownscaled();
    if (System().swapBuffers != nullptr)
        System().swapBuffers(handle->dc);
    if (BufferManagerGLES::Exists() && gGL != nullptr)
        BufferManagerGLES::Get().AdvanceFrame();
}

void PresentCurrentGraphicsContext()
{
    PresentGraphicsContext(s_State.current);
}

void SetGLScreenManagerHooks(const GLScreenManagerHooks* hooks)
{
    // The hooks are copied, so the caller's struct need not live on; null restores empty hooks.
    s_ScreenHooks = hooks != nullptr ? *hooks : GLScreenManagerHooks();
}

const GLScreenManagerHooks& GetGLScreenManagerHooks()
{
    return s_ScreenHooks;
}

// True only while downscaling is active and both sides are positive, so a size of 1280 x 0 gives
// false. With a hook missing or downscaling inactive, both outputs are 0.
bool GetGLDownscaleSize(int32_t& width, int32_t& height)
{
    width = height = 0;
    if (s_ScreenHooks.isDownscaleActive == nullptr || s_ScreenHooks.getSize == nullptr ||
        !s_ScreenHooks.isDownscaleActive() || !s_ScreenHooks.getSize(width, height))
        return false;
    return width > 0 && height > 0;
}

// Without a current context the result is 0xDEADDEAD rather than 0, so callers have to compare
// with that value.
uintptr_t GetCurrentWGLRenderContext()
{
    wgl::HGLRC current = System().wglGetCurrentContext != nullptr ? System().wglGetCurrentContext() : nullptr;
    return current != nullptr ? reinterpret_cast<uintptr_t>(current) : 0xDEADDEAD;
}

// Restores the defaults without destroying anything, so contexts should be destroyed before, while
// their records can still be reached. The installed handler and queries are dropped as well, but
// the screen hooks stay.
void ResetGLContextState()
{
    std::set<wgl::HWND>* windows = s_State.pixelFormatWindows;
    s_State = ContextState();
    if (windows != nullptr)
        windows->clear();
    // The emptied set is kept, because this pointer is how DestroyPixelFormatWindowSet finds it to
    // delete it.
    s_State.pixelFormatWindows = windows;
}

namespace
{
void LeaveWindowContextEntry()
{
    ReleaseWindowGraphicsContext();
}

void MakeMasterCurrentEntry()
{
    ActivateMasterGraphicsContext();
}

// The record travels as an untyped pointer; null means that creation failed.
void* CreateWindowContextEntry(void* window, bool& stereo)
{
    return CreateAndActivateGraphicsContext(window, stereo);
}

// A static object, so the pointer given out by InstallGLScreenEntry stays valid.
const GLScreenEntry kGLScreenEntry = {&LeaveWindowContextEntry, &MakeMasterCurrentEntry, &CreateWindowContextEntry};
} // namespace

void InstallGLScreenEntry(bool install)
{
    SetGLScreenEntry(install ? &kGLScreenEntry : nullptr);
}
