// The display and the contexts of the WGL kit.

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <pthread.h>

#include <cstring>
#include <set>

#include "Kits/WGL/WGLState.h"
#include "Kits/Win32/Win32WindowSystem.h"

namespace wglkit
{
namespace
{
thread_local uint32_t t_LastError = 0;
// Pairs with KitContext::owner: the context a thread has here carries that thread's id as owner.
// The two must change together, under the state lock.
thread_local KitContext* t_Current = nullptr;
thread_local wgl::HDC t_CurrentDC = nullptr;

// The live contexts. A handle is a plain KitContext pointer, so it is looked up here before it is
// dereferenced; a stale or foreign handle then fails instead of reading freed memory. Callers hold
// the state lock.
std::set<KitContext*>& Contexts()
{
    static std::set<KitContext*> contexts;
    return contexts;
}

// Matches whole space-separated words: a plain strstr would find "EGL_KHR_gl_colorspace" inside a
// longer name such as "EGL_KHR_gl_colorspace_scrgb". A null list, as a failed eglQueryString
// gives, has no words.
bool HasWord(const char* list, const char* word)
{
    if (list == nullptr)
        return false;
    const size_t length = std::strlen(word);
    for (const char* p = std::strstr(list, word); p != nullptr; p = std::strstr(p + 1, word))
    {
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[length] == '\0' || p[length] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

// Called by Display with the state lock held. The flag is set first, so a failed attempt is not
// repeated; state.display is assigned only at the end, once everything required is there.
void InitialiseDisplay(KitState& state)
{
    state.initialised = true;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return;
    // On the window system's X display when it runs (window surfaces for the
    // windows it shows), else surfaceless.
    void* xDisplay = win32::GetXDisplay();
    EGLDisplay display = xDisplay != nullptr ? getPlatformDisplay(EGL_PLATFORM_X11_KHR, xDisplay, nullptr)
                                             : getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        return;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // Both are required: Create makes contexts without a config, and wglMakeCurrent may bind one
    // without a surface.
    if (!HasWord(extensions, "EGL_KHR_no_config_context") || !HasWord(extensions, "EGL_KHR_surfaceless_context"))
        return;
    state.hasColorspace = HasWord(extensions, "EGL_KHR_gl_colorspace");
    state.onX11 = xDisplay != nullptr;
    const EGLint surfaceTypes = state.onX11 ? EGL_PBUFFER_BIT | EGL_WINDOW_BIT : EGL_PBUFFER_BIT;
    const EGLint attributes[] = {EGL_SURFACE_TYPE, surfaceTypes, EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT | EGL_OPENGL_ES2_BIT | EGL_OPENGL_ES3_BIT,
                                 EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                 EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // No matching config is not a failure, since contexts are made without one; pbufferConfig is
    // then left as it was.
    if (eglChooseConfig(display, attributes, &config, 1, &count) && count == 1)
        state.pbufferConfig = config;
    state.display = display;
    state.available = true;
}

// The EGL attribute list of a WGL one; false when it names what the kit
// cannot make.
bool TranslateAttributes(const int32_t* attributes, const Profile& profile, bool& es, EGLint* out)
{
    // What a list without these names asks for: a core profile context, version 1.0, no flags.
    int32_t major = 1, minor = 0, flags = 0, mask = wgl::WGL_CONTEXT_CORE_PROFILE_BIT_ARB;
    // Name and value pairs, ended by a zero name. A null list counts as empty.
    for (const int32_t* a = attributes; a != nullptr && a[0] != 0; a += 2)
    {
        switch (a[0])
        {
            case wgl::WGL_CONTEXT_MAJOR_VERSION_ARB: major = a[1]; break;
            case wgl::WGL_CONTEXT_MINOR_VERSION_ARB: minor = a[1]; break;
            case wgl::WGL_CONTEXT_FLAGS_ARB: flags = a[1]; break;
            case wgl::WGL_CONTEXT_PROFILE_MASK_ARB: mask = a[1]; break;
            default: SetLastError(wgl::ERROR_INVALID_PARAMETER); return false;
        }
    }
    // The mask is compared as a whole, so exactly one profile must be named; a combination of bits
    // or zero is refused.
    if (mask != wgl::WGL_CONTEXT_CORE_PROFILE_BIT_ARB && mask != wgl::WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB &&
        mask != wgl::WGL_CONTEXT_ES2_PROFILE_BIT_EXT)
    {
        SetLastError(wgl::ERROR_INVALID_PROFILE_ARB);
        return false;
    }
    es = mask == wgl::WGL_CONTEXT_ES2_PROFILE_BIT_EXT;
    const int32_t cap = es ? profile.maxESVersion : profile.maxDesktopVersion;
    // Versions compare as major * 10 + minor: with a cap of 33, a request for 4.1 gives 41 and is
    // refused, 3.3 passes. A cap of 0 means no limit.
    if (cap != 0 && major * 10 + minor > cap)
    {
        SetLastError(wgl::ERROR_INVALID_VERSION_ARB);
        return false;
    }
    int n = 0;
    out[n++] = EGL_CONTEXT_MAJOR_VERSION;
    out[n++] = major;
    out[n++] = EGL_CONTEXT_MINOR_VERSION;
    out[n++] = minor;
    // The profile mask and the forward-compatible attribute are written for desktop contexts only;
    // an ES request carries just its version.
    if (!es)
    {
        out[n++] = EGL_CONTEXT_OPENGL_PROFILE_MASK;
        out[n++] = mask == wgl::WGL_CONTEXT_CORE_PROFILE_BIT_ARB ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT
                                                                 : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT;
        if ((flags & wgl::WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB) != 0)
        {
            out[n++] = EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE;
            out[n++] = EGL_TRUE;
        }
    }
    out[n] = EGL_NONE;
    return true;
}

// Makes the EGL context and the record that stands for it as a handle. Contexts() owns the record
// until wglDeleteContext or ResetKit deletes it. On failure the result is null and the thread's
// last error is set.
wgl::HGLRC Create(const EGLint* attributes, bool es, KitContext* share)
{
    // Fetched before the lock is taken: Display locks the same non-recursive mutex, so calling it
    // further down would deadlock. The other functions here keep this order too.
    EGLDisplay display = Display();
    if (display == nullptr)
    {
        SetLastError(wgl::ERROR_INVALID_HANDLE);
        return nullptr;
    }
    KitState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (share != nullptr && Contexts().count(share) == 0)
    {
        SetLastError(wgl::ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // eglCreateContext makes a context for the API bound to the calling thread, so this has to
    // come first.
    eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API);
    // Sharing is passed on only between contexts of the same API. A desktop context asked to share
    // with an ES one is still created, but without sharing.
    EGLContext shared = share != nullptr && share->es == es ? share->egl : EGL_NO_CONTEXT;
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, shared, attributes);
    if (context == EGL_NO_CONTEXT)
    {
        SetLastError(wgl::ERROR_INVALID_VERSION_ARB);
        return nullptr;
    }
    KitContext* record = new KitContext;
    record->egl = context;
    record->es = es;
    Contexts().insert(record);
    return reinterpret_cast<wgl::HGLRC>(record);
}
} // namespace

KitState& State()
{
    static KitState state;
    return state;
}

// The first call opens the display; later ones return the stored result, null after a failed
// attempt. Must not be called with the state lock held.
void* Display()
{
    KitState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (!state.initialised)
        InitialiseDisplay(state);
    return state.display;
}

bool IsAvailable()
{
    return Display() != nullptr;
}

// Compared with KitContext::owner, where 0 stands for a context that is current on no thread.
uint64_t ThisThread()
{
    return static_cast<uint64_t>(pthread_self());
}

KitContext* CurrentKitContext()
{
    return t_Current;
}

void SetProfile(const Profile& profile)
{
    KitState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.profile = profile;
}

const Profile& GetProfile()
{
    return State().profile;
}

// Reading does not clear the code, and successful calls leave it as it is, so it means something
// only right after a failure.
uint32_t GetLastError()
{
    return t_LastError;
}

void SetLastError(uint32_t code)
{
    t_LastError = code;
}

// The empty list leaves the version and profile to EGL's defaults, and the profile's version caps
// are not applied on this path.
wgl::HGLRC wglCreateContext(wgl::HDC dc)
{
    if (dc == nullptr)
    {
        SetLastError(wgl::ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const EGLint attributes[] = {EGL_NONE};
    return Create(attributes, false, nullptr);
}

wgl::HGLRC wglCreateContextAttribsARB(wgl::HDC dc, wgl::HGLRC share, const int32_t* attributes)
{
    if (dc == nullptr)
    {
        SetLastError(wgl::ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // TranslateAttributes writes at most four pairs and the terminator, 9 entries.
    EGLint translated[16];
    bool es = false;
    Profile profile = GetProfile();
    if (!TranslateAttributes(attributes, profile, es, translated))
        return nullptr;
    return Create(translated, es, reinterpret_cast<KitContext*>(share));
}

// Returns 1 on success, 0 with the last error set on failure. A null handle releases the thread's
// current context, whatever dc is, and succeeds even when there was none.
int32_t wglMakeCurrent(wgl::HDC dc, wgl::HGLRC handle)
{
    EGLDisplay display = Display();
    if (display == nullptr)
    {
        SetLastError(wgl::ERROR_INVALID_HANDLE);
        return 0;
    }
    KitState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    KitContext* context = reinterpret_cast<KitContext*>(handle);
    if (context == nullptr)
    {
        if (t_Current != nullptr)
        {
            // The release acts on the API bound to the thread, so the one of the outgoing context
            // is chosen first.
            eglBindAPI(t_Current->es ? EGL_OPENGL_ES_API : EGL_OPENGL_API);
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            t_Current->owner = 0;
        }
        t_Current = nullptr;
        t_CurrentDC = nullptr;
        return 1;
    }
    if (Contexts().count(context) == 0 || dc == nullptr)
    {
        SetLastError(wgl::ERROR_INVALID_HANDLE);
        return 0;
    }
    // A context can be current on one thread at a time. Binding it again on its own thread is
    // allowed, for instance to move it to another dc.
    if (context->owner != 0 && context->owner != ThisThread())
    {
        SetLastError(wgl::ERROR_BUSY);
        return 0;
    }
    // A dc without a surface still works: the context is then bound surfaceless.
    EGLSurface surface = SurfaceForDC(dc);
    if (surface == nullptr)
        surface = EGL_NO_SURFACE;
    eglBindAPI(context->es ? EGL_OPENGL_ES_API : EGL_OPENGL_API);
    if (!eglMakeCurrent(display, surface, surface, context->egl))
    {
        SetLastError(eglGetError() == EGL_BAD_ACCESS ? wgl::ERROR_BUSY : wgl::ERROR_INVALID_HANDLE);
        return 0;
    }
    // Done only after EGL accepted the switch, so a failed call leaves the records of the previous
    // context alone. The old context is now free for other threads.
    if (t_Current != nullptr && t_Current != context)
        t_Current->owner = 0;
    context->owner = ThisThread();
    t_Current = context;
    t_CurrentDC = dc;
    return 1;
}

int32_t wglDeleteContext(wgl::HGLRC handle)
{
    EGLDisplay display = Display();
    KitState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    KitContext* context = reinterpret_cast<KitContext*>(handle);
    if (display == nullptr || context == nullptr || Contexts().count(context) == 0)
    {
        SetLastError(wgl::ERROR_INVALID_HANDLE);
        return 0;
    }
    // Refused while another thread has it current: that thread's t_Current would be left pointing
    // at a deleted record.
    if (context->owner != 0 && context->owner != ThisThread())
    {
        SetLastError(wgl::ERROR_BUSY);
        return 0;
    }
    // Unbound first, because EGL puts off destroying a context for as long as it is current, and
    // t_Current must not outlive the record.
    if (t_Current == context)
    {
        eglBindAPI(context->es ? EGL_OPENGL_ES_API : EGL_OPENGL_API);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        t_Current = nullptr;
        t_CurrentDC = nullptr;
    }
    eglDestroyContext(display, context->egl);
    Contexts().erase(context);
    delete context;
    return 1;
}

wgl::HDC wglGetCurrentDC()
{
    return t_CurrentDC;
}

wgl::HGLRC wglGetCurrentContext()
{
    return reinterpret_cast<wgl::HGLRC>(t_Current);
}

// Deletes every context and surface and restores the default profile. The EGL display stays open
// and is used again.
void ResetKit()
{
    // Clears this thread's t_Current before its record is deleted below. It comes before the lock
    // because wglMakeCurrent takes it.
    wglMakeCurrent(nullptr, nullptr);
    EGLDisplay display = Display();
    KitState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    for (KitContext* context : Contexts())
    {
        if (display != nullptr)
            eglDestroyContext(display, context->egl);
        delete context;
    }
    Contexts().clear();
    DestroySurfaces();
    state.profile = Profile();
    state.pixelFormatCalls = 0;
}
} // namespace wglkit
