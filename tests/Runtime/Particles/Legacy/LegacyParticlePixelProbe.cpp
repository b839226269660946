// The probe of the outside check of the legacy particle renderer's pixels
// on the Vulkan device (legacy_particle_pixel_check.py).
//
//   legacy-particle-pixel-probe <image file> <cache folder> <data folder> size=<w>,<h>
//                               camera=<x>,<y>,<z>,<ex>,<ey>,<ez>,<fov>,<near>,<far> mode=<m>
//                               particle=<x>,<y>,<z>,<size>,<degrees>,<vx>,<vy>,<vz>,<r>,<g>,<b> [particle=...]...
//     starts the engine on the factory's Vulkan device without a window,
//     pointed at Mesa's software device (VulkanPixelProbe.h). A game object
//     at the origin carries an ellipsoid emitter that does not emit and a
//     particle renderer of render mode <m> drawn with one vertex-colour
//     material (no culling, depth not tested); each particle=... is one
//     particle (world space, its rotation in degrees, its velocity, its
//     colour in bytes) in that order. A forward camera clearing to black
//     renders once into an 8-bit <w> x <h> render texture (not sRGB), which
//     is read back into <image file> (WriteVulkanProbeImage: rows from the
//     bottom).
//
// Output: "quad <r> <g> <b> <x0> <y0> <z0> ... <x3> <y3> <z3>" for every
// particle's quad as the renderer's node writes it for the camera, in draw
// order; "image <width> <height>" when the target was read; "log <type>
// <text>" for every message; "skip <reason>" without the Vulkan loader or
// the software device (exit 77). Exit 0 when the image was read, 1
// otherwise, 2 for a bad command line.

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/LegacyParticleGeometry.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "tests/Support/VulkanPixelProbe.h"
#include "tests/Support/VulkanTestShader.h"

namespace
{
// The compiler's modules (glslangValidator --vn) of the vertex-colour
// program the overlay canvas probe uses too.
#include "overlay.frag.h"
#include "overlay.vert.h"

constexpr float kCullOff = 0.0f;
constexpr float kZTestAlways = 8.0f;
constexpr uint32_t kCameraClearSolidColor = 2;

int ActiveColorSpace()
{
    return kGammaColorSpace;
}

Shader* InstallParticleShader()
{
    VulkanTestProgram program = MakeVulkanTestProgram(
        VulkanTestModuleOf(kOverlayVertexModule), VulkanTestModuleOf(kOverlayFragmentModule),
        {{kVertexChannelPosition, kVulkanTestInputLocation0}, {kVertexChannelColor, kVulkanTestInputLocation0 + 1}});
    SerializedShader form;
    form.m_Name = "Test/Legacy Particle Vertex Colour";
    SerializedPass& pass = AddVulkanTestPass(form, "PARTICLES", nullptr, kCullOff, kZTestAlways, false);
    AddVulkanTestSubPrograms(pass, program);
    return InstallVulkanTestShader(form, program);
}

RenderTexture* MakeTarget(int32_t width, int32_t height)
{
    RenderTexture* target = static_cast<RenderTexture*>(
        Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    target->SetWidth(width);
    target->SetHeight(height);
    target->SetSRGBReadWrite(false);
    if (target->Create())
        return target;
    std::fprintf(stderr, "error: the target could not be made\n");
    DestroyAndFreeObject(target);
    return nullptr;
}

// The quads the renderer's node writes for the camera, printed.
void PrintQuads(ParticleRenderer& renderer, Camera& camera)
{
    GetRenderManager().SetCurrentCameraOnly(&camera);
    RenderNodeQueue queue;
    RenderNodeAddRequest request;
    request.renderable = &renderer;
    request.nodeIndex = -1;
    const int32_t index = renderer.AddAsRenderNode(queue, request);
    if (index >= 0)
    {
        const auto& data = *static_cast<const LegacyParticleRenderNodeData*>(queue.GetNodes()[index].nodeData);
        std::vector<LegacyParticleVertex> quads(size_t(4 * data.particleCount));
        WriteLegacyParticleQuads(data, quads.data(), false);
        for (size_t q = 0; q < quads.size(); q += 4)
        {
            const ColorRGBA32 color = *reinterpret_cast<const ColorRGBA32*>(&quads[q].color);
            std::printf("quad %d %d %d", color.r, color.g, color.b);
            for (size_t k = 0; k < 4; ++k)
                std::printf(" %.6f %.6f %.6f", quads[q + k].position.x, quads[q + k].position.y,
                            quads[q + k].position.z);
            std::printf("\n");
        }
    }
    queue.Clear();
    GetRenderManager().SetCurrentCameraOnly(nullptr);
}

bool DrawParticles(VulkanProbeValues& values, const std::vector<std::vector<float>>& particles, const char* imageFile)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetSkyboxMaterial(nullptr);
    Shader* shader = InstallParticleShader();
    if (shader == nullptr)
        return false;
    Material* material = Material::CreateMaterial(shader, 0);

    const char* groupClasses[] = {"Transform", "EllipsoidParticleEmitter", "ParticleRenderer", nullptr};
    GameObject* group = CreateGameObject(CoreString("Sparks"), groupClasses);
    EllipsoidParticleEmitter& emitter = *VulkanProbeComponentOf<EllipsoidParticleEmitter>(*group);
    ParticleRenderer& renderer = *VulkanProbeComponentOf<ParticleRenderer>(*group);
    emitter.SetEmit(false);
    float largest = 0.0f;
    for (const std::vector<float>& p : particles)
    {
        const ColorRGBA32 color{uint8_t(p[8]), uint8_t(p[9]), uint8_t(p[10]), 255};
        emitter.EmitOne(Vector3f(p[0], p[1], p[2]), Vector3f(p[5], p[6], p[7]), p[3], 1.0f, color, p[4], 0.0f);
        largest = std::max(largest, p[3]);
    }
    // The emitter's frame sets what the bounds read (no emission, no animator).
    emitter.maxSize = largest;
    emitter.UpdateParticleSystem(0.0f);
    renderer.m_StretchParticles = int32_t(values["mode"][0]);
    renderer.m_MaxParticleSize = 100.0f;
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, material);
    renderer.UpdateTransformInfoNow();

    const char* cameraClasses[] = {"Transform", "Camera", nullptr};
    GameObject* cameraObject = CreateGameObject(CoreString("Camera"), cameraClasses);
    Camera* camera = SetupVulkanProbeCamera(*cameraObject, values["camera"], kVulkanProbeCameraForward);
    RenderTexture* target = MakeTarget(int32_t(values["size"][0]), int32_t(values["size"][1]));
    bool read = false;
    if (camera != nullptr && target != nullptr)
    {
        camera->GetSettings().clearFlags = kCameraClearSolidColor;
        camera->GetSettings().backGroundColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        camera->SetTargetTexture(target);
        GetRenderManager().ApplyPendingCameraChanges();
        PrintQuads(renderer, *camera);
        PrepareRendererSceneForRender();
        // As the render manager's pass over its cameras does: the node
        // preparation reads the current camera.
        GetRenderManager().SetCurrentCameraOnly(camera);
        RenderCameraOnce(*camera);
        GetRenderManager().SetCurrentCameraOnly(nullptr);
        read = WriteVulkanProbeImage(*target, imageFile);
    }
    DestroyObjectHighLevel(cameraObject, true);
    if (target != nullptr)
        DestroyAndFreeObject(target);
    DestroyObjectHighLevel(group, true);
    DestroyAndFreeObject(material);
    return read;
}
} // namespace

int main(int argc, char** argv)
{
    // Each particle=... argument is one particle; the rest are named values.
    std::vector<std::vector<float>> particles;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
    {
        if (i < 4 || std::string(argv[i]).rfind("particle=", 0) != 0)
        {
            rest.push_back(argv[i]);
            continue;
        }
        char* arguments[] = {argv[i]};
        VulkanProbeValues particle;
        if (!ParseVulkanProbeValues(1, arguments, {{"particle", 11}}, particle))
            return 2;
        particles.push_back(particle["particle"]);
    }
    SetActiveColorSpaceProvider(&ActiveColorSpace);
    const int result = RunVulkanProbe(
        int(rest.size()), rest.data(), "legacy-particle-pixel-probe", {{"size", 2}, {"camera", 9}, {"mode", 1}},
        [&](VulkanProbeValues& values, const char* imageFile) { return DrawParticles(values, particles, imageFile); });
    SetActiveColorSpaceProvider(nullptr);
    return result;
}
