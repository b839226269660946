#include <benchmark/benchmark.h>

// The "split" stereo display on Mesa's software Vulkan device without a
// window (the engine started as the pixel probes start it,
// tests/Support/VulkanPixelProbe.*), over the cube scene the VR split check
// builds (tests/scenes/vr/split.json: a camera 5 units back at a field of
// view of 60 clearing to a solid colour, a unit cube 0.6 to its right drawn
// in plain red), the "window" 1280 x 720, so each eye is 640 x 720:
// - StereoFrame_Split: the camera rendered stereo, both eyes into the
//   device's per-eye textures and the device view (each eye fitted into its
//   half) drawn into the back buffer, waited for on the device, ms a frame;
// - StereoFrame_Floor: the same camera rendered mono twice, into two render
//   textures of the eye's size, and one blit of each into its half of the
//   back buffer. Target: the split frame within 1.15x of this floor;
// - MonoFullFrame_Reference: one mono render of the full 1280 x 720;
// - the shares the display adds by its own rules: the device view's fitted
//   quads alone (StereoDeviceView_Quads, beside the floor's two plain blits,
//   StereoDeviceView_Plain), and the eye textures' creation with their clear
//   (StereoEyeTextures_Created, the device's own re-creation after a render
//   invalidation) beside two render textures of the same size made and
//   destroyed without one (StereoEyeTextures_Plain), and the clear of both
//   alone (StereoEyeTextures_Clear).
//
// Without a window the device's back buffer has no swap-chain image and no
// render pass: the quads drawn into it (the device view's and the floor's
// blits alike) are set up and recorded but not rasterised, so the blits'
// pixel cost is in neither side of the frames.
// The cube's program (the cube probes' vertex stage, VRStereo/unlit.frag)
// and the copy shader of the blits are the probes' hand-made ones: the
// engine runs without the built-in resource files.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/VR/VRDefinitionRegistry.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRDeviceManager.h"
#include "Runtime/VR/VREyeTextures.h"
#include "Runtime/VR/VRServices.h"
#include "bench/ConsoleToStderr.h"
#include "tests/Runtime/Lighting/ReflectionProbeEngine.h"
#include "tests/Runtime/Lighting/VulkanBlitCopyShader.h"
#include "tests/Runtime/RenderLoops/CubeSceneProbe.h"
#include "tests/Support/VulkanPixelProbe.h"
#include "tests/Support/VulkanTestShader.h"

namespace
{
// The compiler's module (glslangValidator --vn).
#include "unlit.frag.h"

constexpr int32_t kWindowWidth = 1280;
constexpr int32_t kWindowHeight = 720;
constexpr int32_t kEyeWidth = kWindowWidth / 2;


bool g_Started = false;
bool g_Failed = false;
std::string g_Program = "bench_vr_stereo";

int GammaColorSpace()
{
    return kGammaColorSpace;
}

void WindowSize(int32_t& width, int32_t& height)
{
    width = kWindowWidth;
    height = kWindowHeight;
}

template<class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

RenderTexture* MakeTarget(int32_t width, int32_t height)
{
    RenderTexture* target = Produce<RenderTexture>();
    if (target == nullptr)
        return nullptr;
    target->SetWidth(width);
    target->SetHeight(height);
    target->SetSRGBReadWrite(false);
    if (!target->Create())
    {
        DestroyAndFreeObject(target);
        return nullptr;
    }
    return target;
}

// The red pixels of `texture` (the cube, drawn unlit).
double RedPixels(RenderTexture& texture)
{
    const int32_t width = texture.GetWidth(), height = texture.GetHeight();
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
    RenderTexture* previous = GetActiveRenderTexture();
    RenderTexture::SetActive(&texture);
    const bool read =
        GetGfxDevice().ReadbackImage(0, 0, width, height, pixels.data(), width * 4, kTexFormatRGBA32);
    RenderTexture::SetActive(previous);
    size_t red = 0;
    for (size_t i = 0; read && i < pixels.size(); i += 4)
        red += pixels[i] > 200 && pixels[i + 1] < 40 && pixels[i + 2] < 40 ? 1 : 0;
    return double(red);
}

struct Scene
{
    VRDevice* device = nullptr;
    Camera* camera = nullptr;
    Material* blit = nullptr;
    RenderTexture* eyes[2] = {};
    RenderTexture* full = nullptr;

    bool MakeDevice()
    {
        VRPlayerServices services = GetVRPlayerServices();
        services.getScreenSize = &WindowSize;
        SetVRPlayerServices(services);
        // The engine starts without a data folder: the build settings that
        // list the device are made here, at a fresh one's defaults.
        BuildSettings* build = GetBuildSettings();
        if (build == nullptr)
        {
            build = Produce<BuildSettings>();
            build->Reset();
            SetManagerInContext(kBuildSettingsSlot, build);
        }
        dynamic_array<CoreString> names(kMemVR);
        names.push_back(CoreString("split"));
        build->SetEnabledVRDevices(names);
        if (VRDeviceManager::Get() == nullptr)
            VRDeviceManager::Create();
        RegisterSplitVRDeviceDefinition();
        CreateVRDevice(names, true);
        device = GetVRDevice();
        if (device == nullptr)
        {
            std::fprintf(stderr, "error: the split device was not created\n");
            return false;
        }
        device->Activate();
        device->LateUpdate();
        const VREyeTextureSet* set = device->GetEyeTextureManager() != nullptr ? device->GetEyeTextureManager()->GetRenderSet()
                                                                           : nullptr;
        if (!device->IsActive() || set == nullptr || set->textures[0] == nullptr || set->textures[1] == nullptr)
        {
            std::fprintf(stderr, "error: the split device has no eye textures\n");
            return false;
        }
        return true;
    }

    bool Make()
    {
        if (RenderSettings* settings = GetRenderSettings())
            settings->SetSkyboxMaterial(nullptr);
        SetActiveColorSpaceProvider(&GammaColorSpace);
        Shader* unlit = cubeprobe::InstallCubeShader("Bench/Unlit Colour", "FORWARD", "ForwardBase",
                                                     VulkanTestModuleOf(kUnlitFragmentModule), "OrvexUnlit",
                                                     {"_Color"}, {"_Color"});
        if (unlit == nullptr || InstallVulkanBlitCopyShader() == nullptr)
            return false;
        blit = GetBlitCopyMaterial(false);
        if (blit == nullptr)
        {
            std::fprintf(stderr, "error: no blit material\n");
            return false;
        }
        Material* red = Material::CreateMaterial(unlit, 0);
        red->SetColor(FastPropertyName("_Color").index, Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
        // The split check's scene seen from its camera: the cube 0.6 to the
        // camera's right (here the cube at the origin, the camera 0.6 left).
        VulkanProbeValues values = {{"size", {float(kEyeWidth), float(kWindowHeight)}},
                                    {"camera", {-0.6f, 0.0f, -5.0f, 0.0f, 0.0f, 0.0f, 60.0f, 0.3f, 1000.0f}},
                                    {"background", {0.1f, 0.2f, 0.3f}},
                                    {"cube", {0.0f, 0.0f, 0.0f}}};
        camera = cubeprobe::MakeCubeScene(values, *red, kVulkanProbeCameraForward);
        if (camera == nullptr)
            return false;
        camera->SetTargetTexture(nullptr);

        eyes[0] = MakeTarget(kEyeWidth, kWindowHeight);
        eyes[1] = MakeTarget(kEyeWidth, kWindowHeight);
        full = MakeTarget(kWindowWidth, kWindowHeight);
        if (eyes[0] == nullptr || eyes[1] == nullptr || full == nullptr)
        {
            std::fprintf(stderr, "error: the floor's targets could not be made\n");
            return false;
        }
        if (!MakeDevice())
            return false;
        GetRenderManager().ApplyPendingCameraChanges();
        return true;
    }

    void RenderInto(RenderTexture* target)
    {
        camera->SetTargetTexture(target);
        GetRenderManager().SetCurrentCameraOnly(camera);
        RenderCameraOnce(*camera);
        GetRenderManager().SetCurrentCameraOnly(nullptr);
    }

    // The device's frame: its late update (the frame's eye textures), the
    // camera rendered stereo (both eyes, then the device view), the end of
    // the frame.
    void StereoFrame()
    {
        PrepareRendererSceneForRender();
        device->LateUpdate();
        RenderInto(nullptr);
        device->EndOfFrame();
        GetGfxDevice().FinishRendering();
    }

    // Each texture into its half of the back buffer, unfitted.
    void PlainHalves(RenderTexture* left, RenderTexture* right)
    {
        ShadingContext* context = ShadingContext::GetGlobal();
        RenderTexture::SetActive(nullptr);
        RenderTexture* halves[2] = {left, right};
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            GetGfxDevice().SetViewport(Rectf(float(eye * kEyeWidth), 0.0f, float(kEyeWidth), float(kWindowHeight)));
            BlitWithMaterial(*context, halves[eye], nullptr, *blit, -1, kBlitBindMainTex, -1, Vector2f(1.0f, 1.0f),
                             Vector2f(0.0f, 0.0f));
        }
    }

    void FloorFrame()
    {
        PrepareRendererSceneForRender();
        RenderInto(eyes[0]);
        RenderInto(eyes[1]);
        PlainHalves(eyes[0], eyes[1]);
        GetGfxDevice().FinishRendering();
    }

    void ReferenceFrame()
    {
        PrepareRendererSceneForRender();
        RenderInto(full);
        GetGfxDevice().FinishRendering();
    }

    void Release()
    {
        if (camera != nullptr)
            camera->SetTargetTexture(nullptr);
        for (RenderTexture** slot : {&eyes[0], &eyes[1], &full})
        {
            if (*slot != nullptr)
                DestroyAndFreeObject(*slot);
            *slot = nullptr;
        }
        GetGfxDevice().FinishRendering();
    }

    RenderTexture* EyeTexture(int32_t eye) const
    {
        const VREyeTextureSet* set = device->GetEyeTextureManager()->GetRenderSet();
        return set != nullptr ? set->textures[eye] : nullptr;
    }
};

Scene g_Scene;

std::string CacheFolder()
{
    char cwd[PATH_MAX] = {};
    const std::string base = getcwd(cwd, sizeof(cwd)) != nullptr ? cwd : "/tmp";
    return base + "/vr-stereo-bench-cache";
}

bool Ready(benchmark::State& state)
{
    if (!g_Started && !g_Failed)
    {
        const ConsoleToStderr console;
        const std::string cache = CacheFolder();
        g_Started = StartVulkanProbeEngine(g_Program.c_str(), cache.c_str(), nullptr) == 0;
        g_Failed = !g_Started || !g_Scene.Make();
    }
    if (g_Failed)
        state.SkipWithError("the engine, the split device or the scene did not start (see stderr)");
    return !g_Failed;
}

template<class Frame>
void TimeFrames(benchmark::State& state, Frame frame)
{
    if (!Ready(state))
        return;
    // The first frames build the pipelines.
    for (int i = 0; i < 3; ++i)
        frame();
    for (auto _ : state)
        frame();
}

void BM_StereoFrame_Split(benchmark::State& state)
{
    TimeFrames(state, [] { g_Scene.StereoFrame(); });
    if (!g_Failed)
    {
        state.counters["left red"] = RedPixels(*g_Scene.EyeTexture(0));
        state.counters["right red"] = RedPixels(*g_Scene.EyeTexture(1));
    }
}
BENCHMARK(BM_StereoFrame_Split)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StereoFrame_Floor(benchmark::State& state)
{
    TimeFrames(state, [] { g_Scene.FloorFrame(); });
    if (!g_Failed)
    {
        state.counters["left red"] = RedPixels(*g_Scene.eyes[0]);
        state.counters["right red"] = RedPixels(*g_Scene.eyes[1]);
    }
}
BENCHMARK(BM_StereoFrame_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MonoFullFrame_Reference(benchmark::State& state)
{
    TimeFrames(state, [] { g_Scene.ReferenceFrame(); });
    if (!g_Failed)
        state.counters["red"] = RedPixels(*g_Scene.full);
}
BENCHMARK(BM_MonoFullFrame_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

// The device view alone: the end of a stereo camera's render, each eye
// fitted into its half of the back buffer.
void BM_StereoDeviceView_Quads(benchmark::State& state)
{
    TimeFrames(state, [] {
        g_Scene.device->EndCameraRender(*g_Scene.camera);
        GetGfxDevice().FinishRendering();
    });
}
BENCHMARK(BM_StereoDeviceView_Quads)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StereoDeviceView_Plain(benchmark::State& state)
{
    TimeFrames(state, [] {
        g_Scene.PlainHalves(g_Scene.EyeTexture(0), g_Scene.EyeTexture(1));
        GetGfxDevice().FinishRendering();
    });
}
BENCHMARK(BM_StereoDeviceView_Plain)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The eye textures made again, as after a change of render scale: the old
// ones released, two new ones of the eye's size made and cleared.
void BM_StereoEyeTextures_Created(benchmark::State& state)
{
    TimeFrames(state, [] {
        g_Scene.device->InvalidateEyeTextures();
        g_Scene.device->LateUpdate();
        GetGfxDevice().FinishRendering();
    });
}
BENCHMARK(BM_StereoEyeTextures_Created)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The clear alone: both eye textures bound and cleared (colour, depth and
// stencil to black), as their creation does.
void BM_StereoEyeTextures_Clear(benchmark::State& state)
{
    TimeFrames(state, [] {
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            RenderTexture::SetActive(g_Scene.EyeTexture(eye));
            GetGfxDevice().Clear(1 | 2 | 4, black, 1.0f, 0);
        }
        RenderTexture::SetActive(nullptr);
        GetGfxDevice().FinishRendering();
    });
}
BENCHMARK(BM_StereoEyeTextures_Clear)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StereoEyeTextures_Plain(benchmark::State& state)
{
    TimeFrames(state, [] {
        RenderTexture* made[2] = {MakeTarget(kEyeWidth, kWindowHeight), MakeTarget(kEyeWidth, kWindowHeight)};
        for (RenderTexture* texture : made)
            if (texture != nullptr)
                DestroyAndFreeObject(texture);
        GetGfxDevice().FinishRendering();
    });
}
BENCHMARK(BM_StereoEyeTextures_Plain)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    g_Program = argv[0];
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_Started)
    {
        // The device's eye textures and the floor's targets go before the
        // graphics device does.
        VRDeviceManager::UnloadDevice();
        g_Scene.Release();
        StopVulkanProbeEngine();
    }
    return 0;
}
