// Creates the OpenGL master context through the WGL kit at one GL level,
// sets up the API layer on it and prints what was reached:
//   gl-context-probe <level> [cap-core-33] [x11]
// prints "level <reached>", then the caps log of the API layer's set-up,
// then "extension <name>" for every extension the layer reads. With
// cap-core-33 the kit creates no desktop context above core 3.3; with x11
// the Windows kit's X window system runs first (on $DISPLAY), so the kit's
// display is EGL's X11 platform. Exit 1 when no context could be made, 77
// without EGL.
//   gl-context-probe window
// runs the Windows kit's X window system (on $DISPLAY), makes the master
// context at level 12 and a window context sharing with it in a visible
// window titled "GLContextProbe", clears the window to (0.25, 0.5, 0.75)
// and presents it, prints "presented <r> <g> <b>" once a frame went into the
// exposed window, keeps clearing and presenting until SIGTERM, and prints "contexts destroyed" on its way out.

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Kits/WGL/WGLKit.h"
#include "Kits/Win32/Win32User.h"
#include "Kits/Win32/Win32WindowClasses.h"
#include "Kits/Win32/Win32WindowSystem.h"
#include "Platform/Windows/GLSystemSetup.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextWGL.h"

namespace
{
volatile std::sig_atomic_t g_Stop = 0;
// Set by the first WM_PAINT: the X server has exposed the window.
bool g_Exposed = false;

intptr_t ProbeWindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == win32::kWmPaint)
        g_Exposed = true;
    return win32::DefWindowProc(window, message, wParam, lParam);
}

void OnTerminate(int)
{
    g_Stop = 1;
}

void PumpMessages()
{
    win32::Message message;
    while (win32::PeekMessage(message, 1))
    {
        win32::TranslateMessage(message);
        win32::DispatchMessage(message);
    }
}

void ClearAndPresent(ApiGLES& api, GraphicsContextHandle context)
{
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    api.Clear(gles::GL_COLOR_BUFFER_BIT, color, false, 1.0f, 0);
    PresentGraphicsContext(context);
}

int RunWindow()
{
    std::signal(SIGTERM, &OnTerminate);
    if (!win32::StartXWindowSystem())
    {
        std::fprintf(stderr, "gl-context-probe: no X display\n");
        return 1;
    }
    if (!wglkit::IsAvailable())
    {
        std::fprintf(stderr, "gl-context-probe: no EGL display on X\n");
        return 77;
    }
    InstallKitGLSystem();
    SetMasterContextClassName(u"OrvexGLProbeClass");
    int32_t level = CreateMasterGraphicsContext(12);
    if (level == 0)
        return 1;
    ApiGLES api;
    api.Init(ContextStateGLES(), level);
    win32::WindowClassDesc windowClass;
    windowClass.name = "GLContextProbeWindow";
    windowClass.procedure = &ProbeWindowProc;
    int32_t error = 0;
    if (win32::RegisterClass(windowClass, &error) == 0)
        return 1;
    win32::CreateWindowDesc desc;
    desc.className = windowClass.name;
    desc.title = u"GLContextProbe";
    desc.style = win32::kWsOverlappedWindow | win32::kWsVisible;
    desc.x = 0;
    desc.y = 0;
    desc.width = 240;
    desc.height = 180;
    win32::WindowHandle window = win32::CreateWindowEx(desc, &error);
    if (window == nullptr)
        return 1;
    PumpMessages();
    bool stereo = false;
    GraphicsContextHandle context = CreateAndActivateGraphicsContext(window, stereo);
    if (context == nullptr)
    {
        std::fprintf(stderr, "gl-context-probe: no window context\n");
        return 1;
    }
    api.ResetState(ContextStateGLES());
    bool announced = false;
    while (g_Stop == 0)
    {
        PumpMessages();
        ClearAndPresent(api, context);
        // Announced after a frame presented into the exposed window.
        if (g_Exposed && !announced)
        {
            std::printf("presented 0.25 0.5 0.75\n");
            std::fflush(stdout);
            announced = true;
        }
        usleep(20000);
    }
    ActivateMasterGraphicsContext();
    DestroyGraphicsContext(context);
    DestroyMasterGraphicsContext();
    win32::DestroyWindow(window, &error);
    std::printf("contexts destroyed\n");
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: gl-context-probe <level> [cap-core-33] [x11] | window\n");
        return 2;
    }
    if (std::strcmp(argv[1], "window") == 0)
        return RunWindow();
    const int32_t request = std::atoi(argv[1]);
    bool capped = false;
    for (int i = 2; i < argc; ++i)
    {
        capped |= std::strcmp(argv[i], "cap-core-33") == 0;
        if (std::strcmp(argv[i], "x11") == 0 && !win32::StartXWindowSystem())
        {
            std::fprintf(stderr, "gl-context-probe: no X display\n");
            return 1;
        }
    }
    if (!wglkit::IsAvailable())
    {
        std::fprintf(stderr, "gl-context-probe: no EGL display\n");
        return 77;
    }
    if (capped)
    {
        wglkit::Profile profile;
        profile.maxDesktopVersion = 33;
        wglkit::SetProfile(profile);
    }
    InstallKitGLSystem();
    SetMasterContextClassName(u"OrvexGLProbeClass");
    const int32_t created = CreateMasterGraphicsContext(request);
    if (created == 0)
    {
        std::printf("level 0\n");
        return 1;
    }
    int32_t level = created;
    ApiGLES api;
    api.Init(ContextStateGLES(), level);
    std::fflush(stdout);
    std::printf("level %d\n", level);
    const CoreString extensions = api.GetExtensionsString();
    const char* p = extensions.c_str();
    while (*p != 0)
    {
        while (*p == ' ')
            ++p;
        const char* end = p;
        while (*end != 0 && *end != ' ')
            ++end;
        if (end > p)
            std::printf("extension %.*s\n", static_cast<int>(end - p), p);
        p = end;
    }
    DestroyMasterGraphicsContext();
    return 0;
}
