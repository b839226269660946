// The probe of the outside check of deferred shading's G-buffer on the
// Vulkan device (gbuffer_pixel_check.py).
//
//   gbuffer-pixel-probe <image file> <cache folder> <data folder> <name>=<v>[,<v>...]...
//     the engine and the scene of the render loops' cube probes
//     (CubeSceneProbe.h: size, camera, background, cube) on the deferred
//     shading path, without lights, reflections or skybox. The cube's
//     material is this check's G-buffer shader (glsl/forwardlit.vert and
//     glsl/gbuffer.frag: one "Deferred" pass writing the material's "_Color"
//     with occlusion 1 into target 0, "_SpecColor" (smoothness in alpha) into
//     target 1, the world normal as n x 0.5 + 0.5 into target 2 and
//     "_EmissionColor" into target 3), from the named values:
//       albedo=<r>,<g>,<b>
//       specular=<r>,<g>,<b>,<smoothness>
//       emission=<r>,<g>,<b>
//     The graphics settings' deferred shading shader is this check's own
//     two passes drawing a quad (glsl/screenquad.*). The camera renders once
//     through Camera::Render inside a one-camera stack, as the render manager
//     renders a camera; before the stack hands its temporaries back, each
//     G-buffer target is bound and read back through the device into
//     <image file>.<i>.
//
// Output, one a line, besides the cube probes' own:
//   "path <rendering path>" the camera's effective path (3 when deferred);
//   "target <i> <name> <format> <width> <height>" each G-buffer target read.
// Exit 0 when every target was read, 1 otherwise, 2 for a bad command line.

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraStack.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/RenderTexture.h"
#include "tests/Runtime/RenderLoops/CubeSceneProbe.h"
#include "tests/Support/VulkanTestShader.h"

namespace
{
// The compiler's modules (glslangValidator --vn).
#include "gbuffer.frag.h"
#include "screenquad.frag.h"
#include "screenquad.vert.h"

// The G-buffer's built-in temporary types, targets 0..3.
constexpr int32_t kGBufferFirstType = 10;
constexpr int32_t kGBufferTargetCount = 4;

VulkanTestProgram MakeScreenQuadProgram()
{
    VulkanTestProgram program = MakeVulkanTestProgram(VulkanTestModuleOf(kScreenQuadVertexModule),
                                                      VulkanTestModuleOf(kScreenQuadFragmentModule),
                                                      {{kVertexChannelPosition, kVulkanTestInputLocation0}});
    return program;
}

// "Test/GBuffer": the cube's shader with a "Deferred" pass.
Shader* InstallGBufferShader()
{
    return cubeprobe::InstallCubeShader(
        "Test/GBuffer", "DEFERRED", "Deferred", VulkanTestModuleOf(kGBufferFragmentModule), "OrvexGBuffer",
        {"_Color", "_SpecColor", "_EmissionColor"}, {"_Color", "_SpecColor", "_EmissionColor"});
}

// "Test/Deferred Shading": the two passes deferred shading needs (one
// light, the low-dynamic-range resolve), both the quad program.
Shader* InstallDeferredShadingShader()
{
    const VulkanTestProgram program = MakeScreenQuadProgram();
    SerializedShader form;
    form.m_Name = "Test/Deferred Shading";
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    for (const char* name : {"LIGHT", "RESOLVE"})
    {
        SerializedPass& pass = subShader.m_Passes.emplace_back();
        pass.m_Type = kPassTypeNormal;
        pass.m_State.m_Name = name;
        AddVulkanTestSubPrograms(pass, program);
    }
    return InstallVulkanTestShader(form, program);
}

// The camera, or null (told on stderr).
Camera* MakeScene(VulkanProbeValues& values)
{
    Shader* gbuffer = InstallGBufferShader();
    Shader* shading = InstallDeferredShadingShader();
    GraphicsSettings* graphics = GetGraphicsSettings();
    RenderSettings* settings = GetRenderSettings();
    if (gbuffer == nullptr || shading == nullptr || graphics == nullptr || settings == nullptr)
    {
        std::fprintf(stderr, "error: the shaders or settings could not be made\n");
        return nullptr;
    }
    graphics->m_Deferred.m_Mode = 1;
    graphics->m_Deferred.m_Shader = PPtr<Shader>::FromInstanceID(shading->GetInstanceID());
    graphics->m_DeferredReflections.m_Mode = 0;
    settings->SetSkyboxMaterial(nullptr);

    Material* material = Material::CreateMaterial(gbuffer, 0);
    if (material == nullptr)
    {
        std::fprintf(stderr, "error: the G-buffer material could not be made\n");
        return nullptr;
    }
    const std::vector<float>& albedo = values["albedo"];
    const std::vector<float>& specular = values["specular"];
    const std::vector<float>& emission = values["emission"];
    material->SetColor(FastPropertyName("_Color").index, Vector4f(albedo[0], albedo[1], albedo[2], 1.0f));
    material->SetColor(FastPropertyName("_SpecColor").index,
                       Vector4f(specular[0], specular[1], specular[2], specular[3]));
    material->SetColor(FastPropertyName("_EmissionColor").index, Vector4f(emission[0], emission[1], emission[2], 1.0f));
    return cubeprobe::MakeCubeScene(values, *material, kVulkanProbeCameraDeferredShading);
}

// Renders the camera in a stack of its own and reads the G-buffer targets
// before the stack's temporaries go back to the pool.
bool RenderAndReadGBuffer(Camera& camera, const char* imageFile)
{
    std::printf("path %d\n", camera.CalculateRenderingPath());
    RenderManager& manager = GetRenderManager();
    CameraStackState stack;
    stack.Init();
    stack.SetupForSingleCamera(camera);
    manager.SetCurrentCamera(&camera, &stack);
    PrepareRendererSceneForRender();
    {
        CullResults results;
        camera.Cull(results);
        camera.UpdateVelocity();
        camera.Render(results, kRenderFlagSetRenderTarget);
        camera.ClearIntermediateRenderers(0);
    }
    bool read = true;
    for (int32_t i = 0; i < kGBufferTargetCount; ++i)
    {
        RenderTexture* target = stack.builtinTemporaries.entries[kGBufferFirstType + i];
        if (target == nullptr)
        {
            std::printf("error: no G-buffer target %d\n", i);
            read = false;
            continue;
        }
        const std::string path = std::string(imageFile) + "." + std::to_string(i);
        if (!ReadVulkanProbeTarget(*target, path.c_str()))
        {
            read = false;
            continue;
        }
        std::printf("target %d %s %d %d %d\n", i, target->GetName(), target->GetColorFormat(), target->GetWidth(),
                    target->GetHeight());
    }
    stack.ReleaseTemporaries();
    manager.SetCurrentCamera(nullptr, nullptr);
    return read;
}
} // namespace

int main(int argc, char** argv)
{
    return cubeprobe::RunProbe(argc, argv, "gbuffer-pixel-probe", {{"albedo", 3}, {"specular", 4}, {"emission", 3}},
                               [](VulkanProbeValues& values, const char* imageFile)
                               {
                                   Camera* camera = MakeScene(values);
                                   return camera != nullptr && RenderAndReadGBuffer(*camera, imageFile);
                               });
}
