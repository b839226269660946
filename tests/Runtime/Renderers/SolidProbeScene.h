#pragma once

// What the renderers' Vulkan pixel probes (the skinned strip, the hanging
// cloth) share: the unlit material's shader "Test/Unlit Solid" (the built-in
// shaders' vertex stage, an opaque white fragment stage, no culling, depth
// tested and written) and the orthographic camera clearing an 8-bit render
// texture (not sRGB) to a solid colour on the forward path, and the main of
// a probe that renders one such view of its scene.
//
// Threading: main thread, between StartVulkanProbeEngine and
// StopVulkanProbeEngine. Ownership: the engine's object store keeps what is
// made here.

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/RenderTexture.h"
#include "tests/Support/VulkanPixelProbe.h"
#include "tests/Support/VulkanTestShader.h"

namespace solidprobe
{
// The compiler's modules (glslangValidator --vn) of
// tools/sample/vulkan/builtin.vert and vulkan/solid.frag.
#include "builtin.vert.h"
#include "solid.frag.h"

constexpr uint32_t kClearSolidColor = 2;
constexpr float kCullOff = 0.0f;
constexpr float kZTestLessEqual = 4.0f;

// "Test/Unlit Solid": one opaque sub-shader with one pass.
inline Shader* InstallSolidShader()
{
    VulkanTestProgram program =
        MakeVulkanTestProgram(VulkanTestModuleOf(kBuiltinVertexModule), VulkanTestModuleOf(kSolidFragmentModule),
                              {{kVertexChannelPosition, kVulkanTestInputLocation0}});
    SerializedShader form;
    form.m_Name = "Test/Unlit Solid";
    SerializedPass& pass = AddVulkanTestPass(form, "UNLIT", nullptr, kCullOff, kZTestLessEqual, true);
    form.m_SubShaders[0].m_Tags.Set("RenderType", "Opaque");
    AddVulkanTestSubPrograms(pass, program);
    return InstallVulkanTestShader(form, program);
}

// A game object "Camera" at `position` looking along +z, orthographic of
// half-height `size`, near 0.3 and far 20, into a new `width` x `height`
// target cleared to `background`; null (told on stderr) when something
// could not be made.
inline Camera* MakeOrthographicCamera(const Vector3f& position, float size, int32_t width, int32_t height,
                                      const ColorRGBAf& background)
{
    const char* cameraClasses[] = {"Transform", "Camera", nullptr};
    GameObject* cameraObject = CreateGameObject(CoreString("Camera"), cameraClasses);
    RenderTexture* target = static_cast<RenderTexture*>(
        Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (cameraObject == nullptr || target == nullptr)
    {
        std::fprintf(stderr, "error: the camera's objects could not be made\n");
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
    GetTransformFromObject(*cameraObject)->SetPosition(position);
    Camera& camera = *static_cast<Camera*>(cameraObject->QueryComponentByType(Camera::GetTypeStatic()));
    CameraSettings& settings = camera.GetSettings();
    settings.clearFlags = kClearSolidColor;
    settings.backGroundColor = background;
    settings.renderingPath = kRenderPathForward;
    settings.hdr = false;
    settings.allowMSAA = false;
    settings.occlusionCulling = false;
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(size);
    // The device takes the projection's -1..1 depth as it is and the
    // built-in vertex stage passes it on, so only 0..1 is kept: a scene 15
    // away between 0.3 and 20 lies at about 0.49.
    camera.SetNear(0.3f);
    camera.SetFar(20.0f);
    camera.SetTargetTexture(target);
    return &camera;
}
// The `count` numbers of `args` into `out`; false when one is not a number.
inline bool ParseNumbers(char** args, int count, float* out)
{
    for (int i = 0; i < count; ++i)
    {
        char* end = nullptr;
        out[i] = std::strtof(args[i], &end);
        if (end == args[i] || *end != '\0')
            return false;
    }
    return true;
}

// The camera (or null: false) rendered once as the render manager renders
// an off-screen camera, its target read back into the file at `path`.
inline bool RenderAndReadBack(Camera* camera, const char* path)
{
    if (camera == nullptr)
        return false;
    PrepareRendererSceneForRender();
    RenderCameraOnce(*camera);
    return WriteVulkanProbeImage(*camera->GetTargetTexture(), path);
}

// One view: the target's size, the camera's x and y (at z = -15) and
// half-height, the clear colour.
struct View
{
    int32_t width, height;
    float x, y, size;
    float background[3];
};

inline bool ParseView(char** args, View& view)
{
    float values[8];
    if (!ParseNumbers(args, 8, values))
        return false;
    view = {int32_t(values[0]), int32_t(values[1]), values[2], values[3], values[4], {values[5], values[6], values[7]}};
    return view.width > 0 && view.height > 0 && view.width <= 4096 && view.height <= 4096 && view.size > 0.0f;
}

// The view's orthographic camera at (x, y, -15) looking along +z.
inline Camera* MakeViewCamera(const View& view)
{
    return MakeOrthographicCamera(Vector3f(view.x, view.y, -15.0f), view.size, view.width, view.height,
                                  ColorRGBAf(view.background[0], view.background[1], view.background[2], 1.0f));
}

// The main of a probe whose command line is <image file> <cache folder>
// <data folder>, `extra` arguments of its own, then the view's eight
// numbers: the engine started, `makeScene` (the view's camera, or null)
// with the solid shader, the camera rendered and read back into the image
// file, the engine stopped. Exit 0 when the image was read, 1 otherwise, 2
// (`usage` on stderr) for a bad command line; the engine's exit when it did
// not start.
inline int RunSolidProbe(int argc, char** argv, int extra, const char* usage,
                         const std::function<Camera*(const View&, Shader&)>& makeScene)
{
    View view;
    if (argc != 4 + extra + 8 || !ParseView(argv + 4 + extra, view))
    {
        std::fprintf(stderr, "%s\n", usage);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int started = StartVulkanProbeEngine(argv[0], argv[2], argv[3]);
    if (started != 0)
        return started;
    Shader* shader = InstallSolidShader();
    Camera* camera = shader != nullptr ? makeScene(view, *shader) : nullptr;
    const bool read = RenderAndReadBack(camera, argv[1]);
    StopVulkanProbeEngine();
    return read ? 0 : 1;
}
} // namespace solidprobe
