#pragma once

// What the renderers' Vulkan pixel probes (the skinned strip, the hanging
// cloth) share: the unlit material's shader "Test/Unlit Solid" (the built-in
// shaders' vertex stage, an opaque white fragment stage, no culling, depth
// tested and written) and the orthographic camera clearing an 8-bit render
// texture (not sRGB) to a solid colour on the forward path.
//
// Threading: main thread, between StartVulkanProbeEngine and
// StopVulkanProbeEngine. Ownership: the engine's object store keeps what is
// made here.

#include <cstdio>
#include <cstdlib>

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
} // namespace solidprobe
