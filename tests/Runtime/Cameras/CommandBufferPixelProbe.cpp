// The probe of the outside check of a command buffer's pixels on the Vulkan
// device (command_buffer_pixel_check.py).
//
//   command-buffer-pixel-probe <temporary file> <target file> <cache folder> <data folder> <width> <height>
//                              <r> <g> <b>
//     starts the engine as the player does (VulkanPixelProbe.h) on the
//     factory's Vulkan device without a window, pointed at Mesa's software
//     device, with the built-in resources of <data folder> (a game's data
//     folder), the copy shader of VulkanBlitCopyShader.h, in the gamma colour
//     space, and the pipeline cache in <cache folder>. A camera renders into
//     a <width> x <height> render texture (ARGB32, not sRGB), clearing it to
//     the solid colour (r, g, b), with one command buffer at its event after
//     everything (20): the target script of CommandBufferProbeScript.h
//     (GetTemporaryRT, SetRenderTarget to it, ClearRenderTarget, Blit the
//     temporary to the camera target). The camera is culled and rendered once
//     as the render manager renders an off-screen camera; the temporary (back
//     in the pool once the camera finished) and the camera's target are then
//     bound and read back through the device, the rows as the device reads
//     them, 4 bytes (r, g, b, a) a texel, into the two files.
//
// Output, one a line:
//   "temporary <width> <height> <colour format> <sRGB 0/1>" when the
//     temporary was read; "target <width> <height>" when the target was;
//   "log <type> <text>" for every message the engine logs;
//   "skip <reason>" when the machine has no Vulkan loader or software
//     device (exit 77).
// Exit 0 when both were read, 1 otherwise, 2 for a bad command line.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraEvents.h"
#include "Runtime/Cameras/CommandBuffer.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/Cameras/CommandBufferProbeScript.h"
#include "tests/Runtime/Lighting/ReflectionProbeEngine.h"
#include "tests/Runtime/Lighting/VulkanBlitCopyShader.h"
#include "tests/Support/VulkanPixelProbe.h"

namespace
{
constexpr uint32_t kClearSolidColor = 2;
// A camera's own rendering path numbers (not the shader tags' ones).
constexpr int32_t kCameraPathForward = 1;

int ActiveColorSpace()
{
    return kGammaColorSpace;
}

// The camera rendering into a `width` x `height` target cleared to
// `background`, or null (told on stderr).
Camera* MakeCamera(int32_t width, int32_t height, const ColorRGBAf& background)
{
    const char* cameraClasses[] = {"Transform", "Camera", nullptr};
    GameObject* cameraObject = CreateGameObject(CoreString("Camera"), cameraClasses);
    RenderTexture* target = static_cast<RenderTexture*>(
        Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (cameraObject == nullptr || target == nullptr)
    {
        std::fprintf(stderr, "error: the camera or its target could not be made\n");
        return nullptr;
    }
    target->SetWidth(width);
    target->SetHeight(height);
    target->SetSRGBReadWrite(false);
    if (!target->Create())
    {
        std::fprintf(stderr, "error: the camera's target could not be made\n");
        return nullptr;
    }
    Camera& camera = *static_cast<Camera*>(cameraObject->QueryComponentByType(Camera::GetTypeStatic()));
    CameraSettings& settings = camera.GetSettings();
    settings.clearFlags = kClearSolidColor;
    settings.backGroundColor = background;
    settings.renderingPath = kCameraPathForward;
    settings.hdr = false;
    settings.allowMSAA = false;
    settings.occlusionCulling = false;
    camera.SetTargetTexture(target);
    return &camera;
}

// The script's temporary: the one colour render texture besides the camera's
// target (the camera's depth texture aside), or null.
RenderTexture* FindTemporary(const RenderTexture& target)
{
    std::vector<Object*> textures;
    Object::FindObjectsOfType(RenderTexture::GetTypeStatic(), textures);
    RenderTexture* found = nullptr;
    for (Object* object : textures)
    {
        if (object == &target || static_cast<RenderTexture*>(object)->IsDepthTexture())
            continue;
        if (found != nullptr)
        {
            std::printf("error: more than one render texture besides the target\n");
            return nullptr;
        }
        found = static_cast<RenderTexture*>(object);
    }
    if (found == nullptr)
        std::printf("error: no temporary render texture after the render\n");
    return found;
}

bool ReadBoth(Camera& camera, const char* temporaryPath, const char* targetPath)
{
    RenderTexture* target = camera.GetTargetTexture();
    RenderTexture* temporary = target != nullptr ? FindTemporary(*target) : nullptr;
    if (temporary == nullptr)
        return false;
    bool read = WriteVulkanProbeImage(*temporary, temporaryPath);
    if (read)
        std::printf("temporary %d %d %d %d\n", temporary->GetWidth(), temporary->GetHeight(),
                    temporary->GetColorFormat(), temporary->GetSRGBReadWrite() ? 1 : 0);
    if (WriteVulkanProbeImage(*target, targetPath))
        std::printf("target %d %d\n", target->GetWidth(), target->GetHeight());
    else
        read = false;
    return read;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 10)
    {
        std::fprintf(stderr, "usage: command-buffer-pixel-probe <temporary file> <target file> <cache folder> "
                             "<data folder> <width> <height> <r> <g> <b>\n");
        return 2;
    }
    const int32_t width = std::atoi(argv[5]);
    const int32_t height = std::atoi(argv[6]);
    const ColorRGBAf background(float(std::atof(argv[7])), float(std::atof(argv[8])), float(std::atof(argv[9])), 1.0f);
    const int started = StartVulkanProbeEngine(argv[0], argv[3], argv[4]);
    if (started != 0)
        return started;
    SetActiveColorSpaceProvider(&ActiveColorSpace);
    Camera* camera = InstallVulkanBlitCopyShader() != nullptr ? MakeCamera(width, height, background) : nullptr;
    bool read = false;
    if (camera != nullptr)
    {
        CommandBuffer* buffer = ORVEX_NEW(CommandBuffer, kMemRenderer);
        RecordProbeTargetScript(*buffer, FastPropertyName("_ProbeTemp").index);
        camera->GetCommandBuffers().Add(kCameraEventAfterEverything, buffer, kShadowPassMaskAll);
        buffer->Release();
        GetRenderManager().RenderOffscreenCameras();
        read = ReadBoth(*camera, argv[1], argv[2]);
    }
    SetActiveColorSpaceProvider(nullptr);
    StopVulkanProbeEngine();
    return read ? 0 : 1;
}
