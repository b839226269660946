// The probe of the outside check of the forward path's pixels on the Vulkan
// device (lit_cube_pixel_check.py): a lit cube under one directional light.
//
//   lit-cube-pixel-probe <image file> <cache folder> <data folder> <name>=<v>[,<v>...]...
//     the engine and the scene of the render loops' cube probes
//     (CubeSceneProbe.h: size, camera, background, cube), on the forward
//     path, with the forward-lit shader of this check (glsl/forwardlit.*: one
//     "ForwardBase" pass, Lambert shading from the main light's
//     "_WorldSpaceLightPos0" and "_LightColor0", the ambient
//     "orvex_AmbientSky" and the material's "_Color"), and from the named
//     values:
//       albedo=<r>,<g>,<b>          the cube material's "_Color";
//       light=<ex>,<ey>,<ez>,<r>,<g>,<b>,<intensity>  a directional light,
//                                   no shadows;
//       ambient=<r>,<g>,<b>         flat ambient, no skybox.
//     The camera is culled and rendered once through Camera::Render as the
//     render manager renders an off-screen camera, then its target is bound
//     and read back through the device into <image file>
//     (WriteVulkanProbeImage).
//
// Output, one a line, besides the cube probes' own:
//   "light <fx> <fy> <fz>" the light's forward axis in the world;
//   "image <width> <height>" when the target was read.
// Exit 0 when the image was read, 1 otherwise, 2 for a bad command line.

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "tests/Runtime/RenderLoops/CubeSceneProbe.h"
#include "tests/Support/VulkanTestShader.h"

namespace
{
// The compiler's modules (glslangValidator --vn).
#include "forwardlit.frag.h"

// "Test/Forward Lambert": the cube's shader with a "ForwardBase" pass.
Shader* InstallForwardLitShader()
{
    return cubeprobe::InstallCubeShader(
        "Test/Forward Lambert", "FORWARD", "ForwardBase", VulkanTestModuleOf(kForwardLitFragmentModule),
        "OrvexForwardLit", {"_WorldSpaceLightPos0", "_LightColor0", "orvex_AmbientSky", "_Color"}, {"_Color"});
}

// The light, the ambient and the cube's material; the camera, or null
// (told on stderr).
Camera* MakeScene(VulkanProbeValues& values, Shader& shader)
{
    const std::vector<float>& albedo = values["albedo"];
    const std::vector<float>& light = values["light"];
    const std::vector<float>& ambient = values["ambient"];

    RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr)
        return nullptr;
    settings->SetSkyboxMaterial(nullptr);
    settings->SetAmbientMode(RenderSettings::kAmbientFlat);
    settings->SetAmbientSkyColor(ColorRGBAf(ambient[0], ambient[1], ambient[2], 1.0f));

    const char* lightClasses[] = {"Transform", "Light", nullptr};
    GameObject* lightObject = CreateGameObject(CoreString("Directional Light"), lightClasses);
    Material* material = Material::CreateMaterial(&shader, 0);
    if (lightObject == nullptr || material == nullptr)
    {
        std::fprintf(stderr, "error: the scene's objects could not be made\n");
        return nullptr;
    }
    Light& sun = *VulkanProbeComponentOf<Light>(*lightObject);
    static_cast<Transform*>(lightObject->QueryTransform())
        ->SetRotation(VulkanProbeEulerDegrees(light[0], light[1], light[2]));
    sun.SetType(kLightDirectional);
    sun.SetColor(ColorRGBAf(light[3], light[4], light[5], 1.0f));
    sun.SetIntensity(light[6]);
    sun.SetShadows(0);
    const Vector3f forward = static_cast<Transform*>(lightObject->QueryTransform())->GetLocalToWorldMatrix().GetAxisZ();
    std::printf("light %.6f %.6f %.6f\n", forward.x, forward.y, forward.z);
    material->SetColor(FastPropertyName("_Color").index, Vector4f(albedo[0], albedo[1], albedo[2], 1.0f));
    return cubeprobe::MakeCubeScene(values, *material, kVulkanProbeCameraForward);
}
} // namespace

int main(int argc, char** argv)
{
    return cubeprobe::RunProbe(argc, argv, "lit-cube-pixel-probe", {{"albedo", 3}, {"light", 7}, {"ambient", 3}},
                               [](VulkanProbeValues& values, const char* imageFile)
                               {
                                   Shader* shader = InstallForwardLitShader();
                                   Camera* camera = shader != nullptr ? MakeScene(values, *shader) : nullptr;
                                   if (camera == nullptr)
                                       return false;
                                   PrepareRendererSceneForRender();
                                   RenderCameraOnce(*camera);
                                   return WriteVulkanProbeImage(*camera->GetTargetTexture(), imageFile);
                               });
}
