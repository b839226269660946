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
constexpr float kCameraDistance = 15.0f;

struct View
{
    int32_t width, height;
    float x, y, size;
    float background[3];
};

// The strip and the camera; the camera, or null (told on stderr).
Camera* MakeScene(const char* fixturePath, const View& view, Shader& shader)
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

    return solidprobe::MakeOrthographicCamera(
        Vector3f(view.x, view.y, -kCameraDistance), view.size, view.width, view.height,
        ColorRGBAf(view.background[0], view.background[1], view.background[2], 1.0f));
}

bool ParseView(char** args, View& view)
{
    float values[8];
    if (!solidprobe::ParseNumbers(args, 8, values))
        return false;
    view = {int32_t(values[0]), int32_t(values[1]), values[2], values[3], values[4], {values[5], values[6], values[7]}};
    return view.width > 0 && view.height > 0 && view.width <= 4096 && view.height <= 4096 && view.size > 0.0f;
}
} // namespace

int main(int argc, char** argv)
{
    View view;
    if (argc != 13 || !ParseView(argv + 5, view))
    {
        std::fprintf(stderr, "usage: skinned-strip-pixel-probe <image file> <cache folder> <data folder> "
                             "<fixture file> <width> <height> <x> <y> <size> <r> <g> <b>\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int started = StartVulkanProbeEngine(argv[0], argv[2], argv[3]);
    if (started != 0)
        return started;
    Shader* shader = solidprobe::InstallSolidShader();
    Camera* camera = shader != nullptr ? MakeScene(argv[4], view, *shader) : nullptr;
    const bool read = solidprobe::RenderAndReadBack(camera, argv[1]);
    StopVulkanProbeEngine();
    return read ? 0 : 1;
}
