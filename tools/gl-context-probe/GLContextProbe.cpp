// Creates the OpenGL master context through the WGL kit at one GL level,
// sets up the API layer on it and prints what was reached:
//   gl-context-probe <level> [cap-core-33]
// prints "level <reached>", then the caps log of the API layer's set-up,
// then "extension <name>" for every extension the layer reads. With
// cap-core-33 the kit creates no desktop context above core 3.3. Exit 1 when
// no context could be made, 77 without EGL.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Kits/WGL/WGLKit.h"
#include "Platform/Windows/GLSystemSetup.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextWGL.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: gl-context-probe <level> [cap-core-33]\n");
        return 2;
    }
    const int32_t request = std::atoi(argv[1]);
    if (!wglkit::IsAvailable())
    {
        std::fprintf(stderr, "gl-context-probe: no EGL display\n");
        return 77;
    }
    if (argc > 2 && std::strcmp(argv[2], "cap-core-33") == 0)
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
