// The probe of the outside check of a hanging cloth's pixels on the Vulkan
// device (cloth_pixel_check.py).
//
//   cloth-pixel-probe <image file> <cache folder> <data folder>
//                     <n> <spacing> <frames> <width> <height> <size>
//     starts the engine on the factory's Vulkan device without a window,
//     pointed at Mesa's software device (VulkanPixelProbe.h), builds an
//     <n> x <n> grid of <spacing> in the xz plane (row 0 along x at z = 0,
//     rows towards +z) on a game object at (-(n - 1) × spacing / 2, 1, 0)
//     with a SkinnedMeshRenderer and a Cloth pinned along row 0
//     (maxDistance 0) with damping 0.05, and runs <frames> cloth frames of
//     1/60 s through the cloth module (the job: skinned input, one step,
//     write-back; then the renderer's finish: the simulated vertices
//     uploaded, the cloth's box as the renderer's bounds). It draws the renderer with this check's unlit
//     material (the built-in shaders' vertex stage, an opaque white fragment
//     stage, no culling) through an orthographic camera of half-height
//     <size> at (0, 0, -15) looking along +z, clearing to black an 8-bit
//     <width> x <height> render texture (not sRGB), rendered once through
//     Camera::Render, and reads the target back into <image file>.
//
// Output: "image <width> <height>" when the target was read; "bottom <y>"
// the lowest particle's world height (information only); "log <type>
// <text>" for every message; "skip <reason>" without the Vulkan loader or
// the software device (exit 77). Exit 0 when the image was read, 1
// otherwise, 2 for a bad command line.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/Cloth/ClothModule.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRendererManager.h"
#include "Runtime/Shaders/Material.h"
#include "SolidProbeScene.h"
#include "tests/Support/VulkanPixelProbe.h"

namespace
{
constexpr float kCameraDistance = 15.0f;

struct View
{
    int32_t n, frames, width, height;
    float spacing, size;
};

Mesh* MakeGrid(int n, float s)
{
    Mesh* mesh =
        static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    std::vector<Vector3f> vertices;
    std::vector<int32_t> indices;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            vertices.push_back(Vector3f(c * s, 0.0f, r * s));
    for (int r = 0; r + 1 < n; ++r)
        for (int c = 0; c + 1 < n; ++c)
        {
            const int32_t a = r * n + c, b = a + 1, d = a + n, e = d + 1;
            indices.insert(indices.end(), {a, e, b, a, d, e});
        }
    mesh->SetVertices(vertices.data(), uint32_t(vertices.size()));
    mesh->SetIndicesForSubMesh(indices.data(), uint32_t(indices.size()), -1, kPrimitiveTriangles, true);
    return mesh;
}

// The hanging cloth; its renderer, or null (told on stderr).
SkinnedMeshRenderer* MakeCloth(const View& view, Material& material)
{
    const char* classes[] = {"Transform", "SkinnedMeshRenderer", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString("Cloth"), classes);
    SkinnedMeshRenderer* renderer =
        gameObject != nullptr ? VulkanProbeComponentOf<SkinnedMeshRenderer>(*gameObject) : nullptr;
    if (renderer == nullptr)
        return nullptr;
    GetTransformFromObject(*gameObject)->SetPosition(Vector3f(-(view.n - 1) * view.spacing * 0.5f, 1.0f, 0.0f));
    renderer->SetSharedMesh(MakeGrid(view.n, view.spacing));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, &material);
    Cloth* cloth = static_cast<Cloth*>(AddComponentByType(*gameObject, Cloth::GetTypeStatic(), nullptr, nullptr));
    if (cloth == nullptr || cloth->GetKitCloth() == nullptr)
    {
        std::fprintf(stderr, "error: the cloth was not built\n");
        return nullptr;
    }
    std::vector<ClothConstrainCoefficients> c(cloth->GetCoefficients().begin(), cloth->GetCoefficients().end());
    for (int i = 0; i < view.n; ++i)
        c[size_t(i)].maxDistance = 0.0f;
    cloth->SetCoefficients(c.data(), c.size());
    cloth->SetDamping(0.05f);
    cloth->Cleanup();
    cloth->Create();
    cloth->SetEnabledFading(true, 0.0f);
    cloth->AdvanceFade(0.0f);
    if (GetClothScenePtr() == nullptr || GetSkinnedMeshRendererManager() == nullptr)
    {
        std::fprintf(stderr, "error: no cloth scene or skinned renderer manager\n");
        return nullptr;
    }
    // The module's two hooks without their frame checks: the cloth job on
    // the job system, then the renderers' finish.
    for (int frame = 0; frame < view.frames; ++frame)
    {
        StartClothFrame(1.0f / 60.0f);
        FinishClothFrame();
    }
    float bottom = 1e30f;
    const Vector3f origin = GetTransformFromObject(*gameObject)->GetPosition();
    for (const Vector3f& p : cloth->GetParticlePositions())
        bottom = std::min(bottom, origin.y + p.y);
    std::printf("bottom %.6f\n", bottom);
    return renderer;
}

bool ParseView(char** args, View& view)
{
    float values[6];
    if (!solidprobe::ParseNumbers(args, 6, values))
        return false;
    view = {int32_t(values[0]), int32_t(values[2]), int32_t(values[3]), int32_t(values[4]), values[1], values[5]};
    return view.n >= 2 && view.n <= 64 && view.spacing > 0.0f && view.frames >= 0 && view.frames <= 10000 &&
           view.width > 0 && view.height > 0 && view.width <= 4096 && view.height <= 4096 && view.size > 0.0f;
}
} // namespace

int main(int argc, char** argv)
{
    View view;
    if (argc != 10 || !ParseView(argv + 4, view))
    {
        std::fprintf(stderr, "usage: cloth-pixel-probe <image file> <cache folder> <data folder> "
                             "<n> <spacing> <frames> <width> <height> <size>\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int started = StartVulkanProbeEngine(argv[0], argv[2], argv[3]);
    if (started != 0)
        return started;
    RenderSettings* settings = GetRenderSettings();
    if (settings != nullptr)
        settings->SetSkyboxMaterial(nullptr);
    Shader* shader = solidprobe::InstallSolidShader();
    Material* material = shader != nullptr ? Material::CreateMaterial(shader, 0) : nullptr;
    SkinnedMeshRenderer* renderer = material != nullptr ? MakeCloth(view, *material) : nullptr;
    Camera* camera = renderer != nullptr ? solidprobe::MakeOrthographicCamera(Vector3f(0.0f, 0.0f, -kCameraDistance),
                                                                              view.size, view.width, view.height,
                                                                              ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f))
                                         : nullptr;
    const bool read = solidprobe::RenderAndReadBack(camera, argv[1]);
    StopVulkanProbeEngine();
    return read ? 0 : 1;
}
