// The probe of the outside check of a particle trail on the Vulkan device
// (particle_trail_pixel_check.py).
//
//   particle-trail-pixel-probe <image file> <cache folder> <data folder>
//                              <width> <height> <x> <y> <size> <r> <g> <b>
//     starts the engine on the factory's Vulkan device without a window,
//     pointed at Mesa's software device (VulkanPixelProbe.h), and plays the
//     trail scene: one world-space particle (size 1, white, a start lifetime
//     of 100 s, at rest) with a trail (ratio 1, minimum vertex distance 0,
//     point lifetime 10, width over the trail 0.5, texture mode 0), drawn as
//     trails only with the renderers' unlit white material; ten frames of
//     1/60 s, after each of which the particle moves 0.1 along +x, as the
//     scene's script moves it. An orthographic camera of half-height <size>
//     at (<x>, <y>, 15) turned half a turn about y (looking down -z), near
//     0.3 and far 20, clears an 8-bit <width> x <height> render texture to
//     <r>, <g>, <b> and is rendered once as the render manager renders an
//     off-screen camera: its culling prepares the trail, the trail job
//     writes the ribbon, the trail draw draws it. The ribbon's vertices are
//     traced as the job writes them; the target is read back into <image
//     file> (WriteVulkanProbeImage).
//
// Output: "point <x y z>" for the trail's stored points, oldest first, and
// "head <x y z>"; "vertex <x y z> <u v>" per ribbon vertex the job wrote;
// "image <width> <height>" when the target was read; "log <type> <text>" for
// every message; "skip <reason>" without the Vulkan loader or the software
// device (exit 77). Exit 0 when the image was read, 1 otherwise, 2 for a bad
// command line.

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Rendering/ParticleRenderPreparation.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Particles/Rendering/ParticleTrailJob.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Renderers/LineGeometry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/RenderTexture.h"
#include "ParticlePixelProbeMain.h"

namespace
{
constexpr int kFrames = 10;
constexpr float kStepX = 0.1f;

// The trail job's writes, traced.
std::mutex s_TraceLock;
std::vector<LineVertex> s_Traced;
void (*s_Write)(void*, uint8_t*, uint32_t) = nullptr;

void TracedWrite(void* record, uint8_t* vertices, uint32_t vertexCount)
{
    s_Write(record, vertices, vertexCount);
    if (vertices == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_TraceLock);
    const LineVertex* written = reinterpret_cast<const LineVertex*>(vertices);
    s_Traced.assign(written, written + vertexCount);
}

ParticleSystem* MakeTrail(Material& material)
{
    const char* classes[] = {"Transform", "ParticleSystem", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString("Trail"), classes);
    ParticleSystem* system = gameObject != nullptr ? VulkanProbeComponentOf<ParticleSystem>(*gameObject) : nullptr;
    ParticleSystemRenderer* renderer =
        gameObject != nullptr ? VulkanProbeComponentOf<ParticleSystemRenderer>(*gameObject) : nullptr;
    if (system == nullptr || renderer == nullptr)
        return nullptr;
    system->main.moveWithTransform = kParticleSystemSimulationSpaceWorld;
    ParticleSystemModules& modules = system->GetModules();
    modules.shape.enabled = false;
    modules.emission.rateOverTime.SetScalar(0.0f);
    TrailModule& trail = modules.trail;
    trail.enabled = true;
    trail.ratio = 1.0f;
    trail.minVertexDistance = 0.0f;
    trail.lifetime.SetScalar(10.0f);
    trail.widthOverTrail.SetScalar(0.5f);
    trail.textureMode = 0;
    system->state.playState = kParticleSystemPlaying;
    ParticleArrays& p = system->GetParticles();
    p.SetCount(1);
    p.position.x[0] = p.position.y[0] = p.position.z[0] = 0.0f;
    p.velocity.x[0] = p.velocity.y[0] = p.velocity.z[0] = 0.0f;
    p.startSize.x[0] = 1.0f;
    p.startColor[0] = 0xFFFFFFFFu;
    p.agePercent[0] = 0.0f;
    p.invStartLifetime[0] = 0.01f;
    p.randomSeed[0] = 1;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        system->Update(1.0f / 60.0f);
        p.position.x[0] += kStepX;
    }
    const ParticleTrails& trails = p.trailData;
    for (int32_t i = 0; i < trails.count[0]; ++i)
    {
        const ParticleTrailPoint& point = trails.Point(0, uint32_t(i));
        std::printf("point %.9g %.9g %.9g\n", point.x, point.y, point.z);
    }
    std::printf("head %.9g %.9g %.9g\n", p.position.x[0], p.position.y[0], p.position.z[0]);

    renderer->GetData().m_RenderMode = kParticleRenderModeNone;
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(0, &material);
    renderer->SetMaterial(1, &material);
    // Culling reads these bounds; the ribbon lies well inside.
    renderer->SetWorldBounds(AABB(Vector3f(0.5f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 1.0f)));
    return system;
}

Camera* MakeScene(const ParticleProbeView& view, Shader& shader)
{
    Material* material = MakeParticleProbeMaterial(shader);
    if (material == nullptr)
        return nullptr;
    RegisterParticleTrailJob();
    ParticleTrailJobSlots& slots = GetParticleTrailJobSlots();
    s_Write = slots.write;
    slots.write = &TracedWrite;
    if (MakeTrail(*material) == nullptr)
    {
        std::fprintf(stderr, "error: the trail's objects could not be made\n");
        return nullptr;
    }
    Camera* camera = solidprobe::MakeOrthographicCamera(
        Vector3f(view.x, view.y, 15.0f), view.size, view.width, view.height,
        ColorRGBAf(view.background[0], view.background[1], view.background[2], 1.0f));
    if (camera != nullptr)
        GetTransformFromObject(*camera->GetGameObjectPtr())
            ->SetRotation(EulerToQuaternion(Vector3f(0.0f, 3.14159265358979f, 0.0f)));
    return camera;
}

// The ribbon's vertices as the trail job wrote them.
void ReportTrace()
{
    std::lock_guard<std::mutex> lock(s_TraceLock);
    for (const LineVertex& v : s_Traced)
        std::printf("vertex %.9g %.9g %.9g %.9g %.9g\n", v.position.x, v.position.y, v.position.z, v.u, v.v);
}
} // namespace

int main(int argc, char** argv)
{
    return RunParticlePixelProbe(argc, argv, "particle-trail-pixel-probe", &MakeScene, &ReportTrace);
}
