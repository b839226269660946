// The probe of the outside check of particle pixels on the Vulkan device
// (particle_pixel_check.py).
//
//   particle-pixel-probe <image file> <cache folder> <data folder>
//                        <width> <height> <x> <y> <size> <r> <g> <b>
//     starts the engine on the factory's Vulkan device without a window,
//     pointed at Mesa's software device (VulkanPixelProbe.h), and builds two
//     particle systems in world space drawn with the renderers' unlit white
//     material: 4 billboards of two renderers, 2 each (centres (-1.5, 0.5), (0.25, 1.0), (1.25, -0.75),
//     (-0.5, -1.0) at z 0, sizes 0.5, 1.0, 0.75, 0.4, rotations 0) and 2 copies
//     of a triangle mesh ((-0.5, -0.5, 0), (0.5, -0.5, 0), (0, 0.5, 0)) at
//     (2.0, 1.0, 0) size 0.8 turned 1.0 about y and at (-2.25, -0.25, 0) size
//     0.6 unturned. An orthographic camera of half-height <size> at
//     (<x>, <y>, -15) looking along +z, near 0.3 and far 20, clears an 8-bit
//     <width> x <height> render texture (not sRGB) to <r>, <g>, <b> and is
//     rendered once as the render manager renders an off-screen camera (its
//     culling prepares the particle geometry); the target is read back into
//     <image file> (WriteVulkanProbeImage).
//
// Output: "image <width> <height>" when the target was read; "log <type>
// <text>" for every message; "skip <reason>" without the Vulkan loader or
// the software device (exit 77). Exit 0 when the image was read, 1
// otherwise, 2 for a bad command line.

#include <cstdio>
#include <cstdlib>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Rendering/ParticleRenderPreparation.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/RenderTexture.h"
#include "ParticlePixelProbeMain.h"

namespace
{
struct ProbeParticle
{
    float x, y, size, rotation;
};

ParticleSystem* MakeSystem(const char* name, Material& material, const ProbeParticle* particles, uint32_t count)
{
    const char* classes[] = {"Transform", "ParticleSystem", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString(name), classes);
    ParticleSystem* system = gameObject != nullptr ? VulkanProbeComponentOf<ParticleSystem>(*gameObject) : nullptr;
    ParticleSystemRenderer* renderer =
        gameObject != nullptr ? VulkanProbeComponentOf<ParticleSystemRenderer>(*gameObject) : nullptr;
    if (system == nullptr || renderer == nullptr)
        return nullptr;
    system->main.moveWithTransform = kParticleSystemSimulationSpaceWorld;
    ParticleArrays& p = system->GetParticles();
    p.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        p.position.x[i] = particles[i].x;
        p.position.y[i] = particles[i].y;
        p.position.z[i] = 0.0f;
        p.startSize.x[i] = particles[i].size;
        p.rotation.z[i] = particles[i].rotation;
        p.startColor[i] = 0xFFFFFFFFu;
        p.agePercent[i] = 10.0f;
        p.randomSeed[i] = i + 1;
    }
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(0, &material);
    // Culling reads these bounds; every particle lies well inside.
    renderer->SetWorldBounds(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(4.0f, 3.0f, 1.0f)));
    return system;
}

Camera* MakeScene(const ParticleProbeView& view, Shader& shader)
{
    Material* material = MakeParticleProbeMaterial(shader);
    if (material == nullptr)
        return nullptr;

    const ProbeParticle quads[4] = {
        {-1.5f, 0.5f, 0.5f, 0.0f}, {0.25f, 1.0f, 1.0f, 0.0f}, {1.25f, -0.75f, 0.75f, 0.0f}, {-0.5f, -1.0f, 0.4f, 0.0f}};
    const ProbeParticle copies[2] = {{2.0f, 1.0f, 0.8f, 1.0f}, {-2.25f, -0.25f, 0.6f, 0.0f}};
    // Two billboard renderers share one chunk and its quad indices: the
    // second draws from its own first vertex on.
    ParticleSystem* billboards = MakeSystem("Billboards", *material, quads, 2);
    ParticleSystem* more = MakeSystem("More billboards", *material, quads + 2, 2);
    ParticleSystem* meshes = MakeSystem("Meshes", *material, copies, 2);
    Mesh* mesh =
        static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (billboards == nullptr || more == nullptr || meshes == nullptr || mesh == nullptr)
    {
        std::fprintf(stderr, "error: the scene's objects could not be made\n");
        return nullptr;
    }
    const Vector3f triangle[3] = {Vector3f(-0.5f, -0.5f, 0.0f), Vector3f(0.5f, -0.5f, 0.0f),
                                  Vector3f(0.0f, 0.5f, 0.0f)};
    const int32_t indices[3] = {0, 1, 2};
    mesh->SetVertices(triangle, 3);
    mesh->SetIndicesForSubMesh(indices, 3, -1, kPrimitiveTriangles, true);
    ParticleSystemRenderer& meshRenderer = *VulkanProbeComponentOf<ParticleSystemRenderer>(*meshes->GetGameObjectPtr());
    meshRenderer.GetData().m_RenderMode = kParticleRenderModeMesh;
    meshRenderer.SetMeshReference(0, PPtr<Mesh>(mesh));
    meshRenderer.RefreshMeshCache();

    return solidprobe::MakeOrthographicCamera(
        Vector3f(view.x, view.y, -15.0f), view.size, view.width, view.height,
        ColorRGBAf(view.background[0], view.background[1], view.background[2], 1.0f));
}

} // namespace

int main(int argc, char** argv)
{
    return RunParticlePixelProbe(argc, argv, "particle-pixel-probe", &MakeScene);
}
