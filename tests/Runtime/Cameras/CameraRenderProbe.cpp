// Two frames of the render manager over a scene it writes itself ("level0"):
// an off-screen camera rendering into a render texture, and two screen
// cameras that share one viewport (so one stack), the nearer one clearing
// colour and depth, the farther one depth only. The cameras are written out
// of depth order. The colour space is linear and the screen 800 x 600.
//
// The trace (one line each, in order): "frame <n>", "camera <name>" when a
// camera starts rendering, "target <w>x<h> back|texture" when render targets
// are bound, "viewport <x> <y> <w> <h>" and "clear <flags> <r> <g> <b> <a>
// <depth> <stencil>" (colours with 9 significant digits).
// camera_render_check.py reads the camera settings from the written file and
// computes what the trace must hold.
//
// Usage: camera-render-probe <data folder to create> <trace out>

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Renderers/RenderingWiring.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "tests/Runtime/Cameras/CameraRenderScene.h"
#include "tests/Runtime/GfxDevice/TestGfxDevice.h"
#include "tests/Support/SerializedFileProbe.h"
#include "tools/scene-harness/SceneHarnessSupport.h"

namespace
{
constexpr int32_t kScreenWidth = 800, kScreenHeight = 600;

FILE* s_Trace = nullptr;

// The recording device with the three calls the check reads traced exactly.
class TraceDevice final : public gfxtest::TestGfxDevice
{
public:
    using gfxtest::TestGfxDevice::TestGfxDevice;
    void SetRenderTargets(int32_t count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int32_t mip,
                          int32_t face, uint32_t flags) override
    {
        const RenderSurfaceBase* color = count > 0 ? colors[0] : nullptr;
        if (color != nullptr)
            std::fprintf(s_Trace, "target %dx%d %s\n", color->width, color->height,
                         color->backBuffer ? "back" : "texture");
        gfxtest::TestGfxDevice::SetRenderTargets(count, colors, depth, mip, face, flags);
    }
    void SetViewport(const Rectf& r) override
    {
        std::fprintf(s_Trace, "viewport %.9g %.9g %.9g %.9g\n", r.x, r.y, r.width, r.height);
        gfxtest::TestGfxDevice::SetViewport(r);
    }
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override
    {
        std::fprintf(s_Trace, "clear %u %.9g %.9g %.9g %.9g %.9g %u\n", flags, color[0], color[1], color[2], color[3],
                     depth, stencil);
        gfxtest::TestGfxDevice::Clear(flags, color, depth, stencil);
    }
};

void TraceCamera(void* camera)
{
    const GameObject* gameObject = static_cast<Camera*>(camera)->GetGameObjectPtr();
    std::fprintf(s_Trace, "camera %s\n", gameObject != nullptr ? gameObject->GetName() : "");
}

void ScreenSize(int32_t& width, int32_t& height)
{
    width = kScreenWidth;
    height = kScreenHeight;
}

int32_t LinearColorSpace()
{
    return 1;
}

int Run(const std::string& folder, const std::string& tracePath)
{
    FillManagerTableTypes();
    CreateJobSystem("Culling Jobs", "Worker Thread", 2);
    TraceDevice device(kGfxRendererOpenGLCore);
    gfxtest::AllowRenderTextures(GetGraphicsCaps());
    GetGraphicsCaps().hasDepthRenderTexture = true;
    // The back buffer at the screen's size.
    RenderSurfaceBase backColor = *device.GetBackBufferColorSurface();
    RenderSurfaceBase backDepth = *device.GetBackBufferDepthSurface();
    backColor.width = backDepth.width = kScreenWidth;
    backColor.height = backDepth.height = kScreenHeight;
    device.SetBackBufferColorDepthSurface(&backColor, &backDepth);
    SetMainGfxDevice(&device);
    SetGfxDeviceForCurrentThread(&device);
    FastPropertyName::StaticInitialize();
    ShaderModule::StaticInitialize();
    ShadingContext::CreateGlobal(false);
    if (!WriteCameraRenderScene(folder + "/level0"))
    {
        std::fprintf(stderr, "camera-render-probe: cannot write the data folder %s\n", folder.c_str());
        return 1;
    }
    s_Trace = std::fopen(tracePath.c_str(), "w");
    if (s_Trace == nullptr)
    {
        std::fprintf(stderr, "camera-render-probe: cannot write %s\n", tracePath.c_str());
        return 1;
    }
    StartSceneHarness(folder.c_str());
    InstallRenderingWiring();
    // The screen's size for the cameras.
    ShellScreenHooks screen;
    screen.getScreenSize = ScreenSize;
    SetShellScreenHooks(screen);
    SetActiveColorSpaceProvider(&LinearColorSpace);
    GetGlobalCallbacks().cameraPreRender.Register(&TraceCamera);

    int result = 0;
    Scene* level = GetSceneManager().LoadFirstScene(false);
    if (level == nullptr || level->GetLoadState() != kSceneLoaded || AllCameraObjects().size() != 3)
    {
        std::fprintf(stderr, "camera-render-probe: the scene did not load with its three cameras\n");
        result = 1;
    }
    else
    {
        for (int32_t frame = 0; frame < 2; ++frame)
        {
            std::fprintf(s_Trace, "frame %d\n", frame);
            device.BeginFrame();
            GetRenderManager().RenderOffscreenCameras();
            GetRenderManager().RenderCameras(0, nullptr);
            device.EndFrame();
        }
    }

    GetGlobalCallbacks().cameraPreRender.Unregister(&TraceCamera);
    GetRenderBufferManager().Cleanup();
    SetActiveColorSpaceProvider(nullptr);
    SetShellScreenHooks(ShellScreenHooks());
    UninstallRenderingWiring();
    UninstallPlayerWiringEntry("playerloop");
    EndSceneHarness();
    ShadingContext::DestroyGlobal();
    ShaderModule::StaticDestroy();
    FastPropertyName::StaticDestroy();
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
    ShutdownJobSystem();
    std::fclose(s_Trace);
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: camera-render-probe <folder> <trace>\n");
        return 2;
    }
    if (!StartFileProbe())
        return 1;
    mkdir(argv[1], 0755);
    const int result = Run(argv[1], argv[2]);
    if (CleanupObjectModel() != 0)
        return 1;
    return result;
}
