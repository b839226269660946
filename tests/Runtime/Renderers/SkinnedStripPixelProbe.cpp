// The probe of the outside check of the skinned strip's pixels on the Vulkan
// device (skinned_strip_pixel_check.py).
//
//   skinned-strip-pixel-probe <image file> <cache folder> <data folder> <fixture file>
//                             <width> <height> <x> <y> <size> <r> <g> <b>
//     starts the engine on the factory's Vulkan device without a window,
//     pointed at Mesa's software device (VulkanPixelProbe.h), builds the
//     strip of <fixture file> (SkinnedStripFixture.h: its SkinnedMeshRenderer
//     at the origin, unturned, the bones under it) drawn with this check's
//     unlit material (the built-in shaders' vertex stage, an opaque white
//     fragment stage, no culling, the renderer's local bounds around the
//     skinned strip), and an orthographic camera of half-height <size> at
//     (<x>, <y>, -15) looking along +z, near 0.3 and far 20, clearing to the
//     solid colour <r>, <g>, <b> an 8-bit <width> x <height> render texture
//     (not sRGB). The camera is rendered once through Camera::Render as the
//     render manager renders an off-screen camera (the renderer skinned on
//     the CPU when its node is added), then its target is read back into
//     <image file> (WriteVulkanProbeImage).
//
// Output: "image <width> <height>" when the target was read; "log <type>
// <text>" for every message; "skip <reason>" without the Vulkan loader or
// the software device (exit 77). Exit 0 when the image was read, 1
// otherwise, 2 for a bad command line.

#include <cstdio>
#include <cstdlib>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/RenderTexture.h"
#include "SkinnedStripFixture.h"
#include "SolidProbeScene.h"
#include "tests/Support/VulkanPixelProbe.h"
#include "tests/Support/VulkanTestShader.h"

namespace
{
// The strip and the camera; the camera, or null (told on stderr).
Camera* MakeScene(const char* fixturePath, const solidprobe::View& view, Shader& shader)
{
    skinnedstrip::Fixture fixture;
    if (!skinnedstrip::ReadFixture(fixturePath, fixture))
    {
        std::fprintf(stderr, "error: cannot read the fixture '%s'\n", fixturePath);
        return nullptr;
    }
    RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr)
        return nullptr;
    settings->SetSkyboxMaterial(nullptr);

    Mesh* mesh = skinnedstrip::MakeMesh(fixture);
    const char* rendererClasses[] = {"Transform", "SkinnedMeshRenderer", nullptr};
    GameObject* strip = nullptr;
    SkinnedMeshRenderer* renderer =
        mesh != nullptr ? skinnedstrip::MakeRenderer(fixture, mesh, rendererClasses, strip) : nullptr;
    Material* material = Material::CreateMaterial(&shader, 0);
    if (renderer == nullptr || material == nullptr)
    {
        std::fprintf(stderr, "error: the scene's objects could not be made\n");
        return nullptr;
    }
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, material);
    // Culling reads these bounds; the skinned strip lies well inside.
    renderer->SetLocalBounds(AABB(Vector3f(0.75f, 0.5f, 0.0f), Vector3f(2.0f, 2.0f, 0.5f)));

    return solidprobe::MakeViewCamera(view);
}
} // namespace

int main(int argc, char** argv)
{
    return solidprobe::RunSolidProbe(argc, argv, 1,
                                     "usage: skinned-strip-pixel-probe <image file> <cache folder> <data folder> "
                                     "<fixture file> <width> <height> <x> <y> <size> <r> <g> <b>",
                                     [&](const solidprobe::View& view, Shader& shader)
                                     { return MakeScene(argv[4], view, shader); });
}
