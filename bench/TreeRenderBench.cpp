/*
 * Builds one terrain scene on first use and times the tree renderer against it under several
 * camera motions. The benchmarks share that scene and its single camera, so a benchmark that needs
 * a certain position sets it before its loop, and the one that turns the camera puts the rotation
 * back afterwards. Timed renderer work goes through Scene::Frame, while the floor skips the
 * renderer and reads the same tree instances and camera position directly. Scene construction and
 * the warm-up frames run ahead of the timed loops and stay out of the figures.
 */
#include <benchmark/benchmark.h>

// One frame of the terrain tree renderer over 100,000 mesh trees on a
// 2048-unit terrain (billboard distance 50, cross-fade 5, tree distance
// 2000, the null device), beside a plain loop over every tree that computes
// its horizontal distance, classifies it as near, billboarded or skipped and
// sorts the billboards far to near (no partition, no prebuilt leaf meshes).
// Targets: a still camera at most 0.3x the floor (leaf meshes reused, one
// frustum test per far leaf); a camera crossing leaf sectors every frame at
// most 1x. Two more frames measure what the rules cost: a camera turning
// 1 degree every frame (the imposter redrawn each frame), and the still
// camera with billboard distance and cross-fade 0 (no near tree values).

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Renderers/IntermediateRenderer.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"

namespace
{
constexpr int32_t kTrees = 100000;
constexpr float kSize = 2048.0f;
constexpr float kTreeDistance = 2000.0f, kBillboardDistance = 50.0f, kCrossFade = 5.0f;

// Stands in for a window through the screen hook, so the scene gets the same 16:9 size on whatever
// machine runs it.
void ScreenSize(int32_t& width, int32_t& height)
{
    width = 1280;
    height = 720;
}

// The world shared by the benchmarks of this file. The objects behind its pointers are created
// once and stay in use until the process ends.
struct Scene
{
    TerrainData* data = nullptr;
    Camera* camera = nullptr;
    Transform* cameraTransform = nullptr;
    TreeRenderer* renderer = nullptr;
    // Passed to Render as it is: no light is ever added, so the trees are drawn with an empty
    // light list.
    dynamic_array<Light*> lights{kMemTempAlloc};

    // The order matters: core and object model first, then property names and shaders, then the
    // device, and after those the objects that rely on them. The renderer comes last because it is
    // created from the filled tree database.
    Scene()
    {
        InitializeCore();
        InitializeObjectModel();
        // The name map is process-wide, so it is set up here only when nothing has done so before.
        if (!HasShaderPropertyNameMap())
            FastPropertyName::StaticInitialize();
        ShaderModule::StaticInitialize();
        // The null device becomes both the main device and this thread's device before a mesh,
        // material or renderer exists, so code asking for either one finds it.
        NullGfxDevice* device = new NullGfxDevice;
        SetMainGfxDevice(device);
        SetGfxDeviceForCurrentThread(device);
        // Raises the caps by hand so that checks against render texture size or format do not turn
        // a target down on the null device.
        GetGraphicsCaps().maxRenderTextureSize = 4096;
        for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
            supported = true;
        ShadingContext::CreateGlobal(false);
        ShellScreenHooks screen;
        screen.getScreenSize = &ScreenSize;
        SetShellScreenHooks(screen);

        data = static_cast<TerrainData*>(
            Object::Produce(&TerrainData::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(kSize, 10.0f, kSize));

        const char* classes[] = {"Transform", "MeshFilter", "MeshRenderer", nullptr};
        GameObject* prefab = CreateGameObject(CoreString("Tree"), classes);
        Mesh* mesh = CreateMeshObject(0, kMemBaseObject);
        // Three corners are enough to give the prefab an extent of 4 x 8 x 4 units while keeping
        // the mesh itself trivial.
        const Vector3f positions[3] = {{-2, 0, -2}, {2, 8, 2}, {0, 4, 0}};
        mesh->SetVertices(positions, 3);
        const int32_t triangle[3] = {0, 1, 2};
        mesh->SetIndicesForSubMesh(triangle, 3, -1, 0, true);
        static_cast<MeshFilter*>(prefab->QueryComponentByType(MeshFilter::GetTypeStatic()))
            ->SetSharedMesh(PPtr<Object>(mesh));
        auto* meshRenderer = static_cast<MeshRenderer*>(prefab->QueryComponentByType(MeshRenderer::GetTypeStatic()));
        meshRenderer->SetMesh(mesh->GetInstanceID());
        meshRenderer->SetMaterialCount(1);
        meshRenderer->SetMaterial(0, Material::CreateMaterial(nullptr, kHideAndDontSave));

        TreeDatabase& trees = data->GetTreeDatabase();
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(prefab);
        trees.SetTreePrototypes(&prototype, 1);
        // The fixed seed repeats the same forest from run to run, which keeps timings comparable.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int32_t i = 0; i < kTrees; ++i)
        {
            TreeInstance tree;
            // Positions are fractions of the terrain, not world units: x = 0.25 means 512 on the
            // 2048-unit side. Scales run from 0.8 to 1.2, with width and height equal.
            tree.position = Vector3f(unit(random), 0.0f, unit(random));
            tree.widthScale = tree.heightScale = 0.8f + 0.4f * unit(random);
            trees.GetInstances().push_back(tree);
        }

        const char* cameraClasses[] = {"Transform", "Camera", nullptr};
        GameObject* cameraObject = CreateGameObject(CoreString("Camera"), cameraClasses);
        cameraTransform = static_cast<Transform*>(cameraObject->QueryTransform());
        cameraTransform->SetPosition(Vector3f(kSize / 2, 2.0f, kSize / 2));
        camera = static_cast<Camera*>(cameraObject->QueryComponentByType(Camera::GetTypeStatic()));
        camera->SetFar(kTreeDistance);
        renderer = new TreeRenderer;
        renderer->Create(trees, Vector3f(0, 0, 0));
        // Spends the renderer's first-frame work here, during construction, rather than in
        // whichever benchmark happens to run first.
        Frame();
    }
    // Draws one frame and then empties the camera's intermediate renderers from index 0, so that
    // those of one frame do not pile up into the next and make later iterations slower.
    void Frame(float billboardDistance = kBillboardDistance, float crossFade = kCrossFade)
    {
        renderer->Render(*camera, lights, kTreeDistance, billboardDistance, crossFade, 50, 0);
        camera->GetIntermediateRenderers().ClearFrom(0);
    }
};

// The static local is built on the first call and returned unchanged afterwards, so camera changes
// made by one benchmark are still there for the next.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void RenderStillCamera(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.cameraTransform->SetPosition(Vector3f(kSize / 2, 2.0f, kSize / 2));
    // An untimed frame after the move absorbs the work caused by the new position; the loop then
    // sees a camera that has not moved since the previous frame.
    scene.Frame();
    for (auto _ : state)
        scene.Frame();
    state.counters["near"] = double(scene.renderer->GetNearTrees().size());
    state.counters["leaves"] = double(scene.renderer->GetVisibleLeaves().size());
}

// Every frame the camera jumps 300 units across the terrain and back: far
// leaves see it in another sector and re-sort their triangles.
void RenderCrossingSectors(benchmark::State& state)
{
    Scene& scene = TheScene();
    bool side = false;
    for (auto _ : state)
    {
        side = !side;
        // Frames alternate between x = 1174 and x = 874, so no two successive iterations of the
        // loop share a position.
        scene.cameraTransform->SetPosition(Vector3f(kSize / 2 + (side ? 150.0f : -150.0f), 2.0f, kSize / 2));
        scene.Frame();
    }
}

void RenderTurningCamera(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.cameraTransform->SetPosition(Vector3f(kSize / 2, 2.0f, kSize / 2));
    float yaw = 0.0f;
    for (auto _ : state)
    {
        yaw += 0.017453292f;
        // The yaw variable is the phase of a sine, not the angle itself: it grows by pi/180 per
        // frame, so the Y angle swings between -0.2 and 0.2 and repeats after 360 frames. Near the
        // middle of the swing a step is about 0.0035.
        scene.cameraTransform->SetRotation(EulerToQuaternion(Vector3f(0.0f, std::sin(yaw) * 0.2f, 0.0f), kOrderZXY));
        scene.Frame();
    }
    state.counters["redraws"] = double(scene.renderer->GetImposter().GetRedrawCount());
    // Back to the identity rotation, since the benchmarks that follow set a position but no
    // rotation.
    scene.cameraTransform->SetRotation(Quaternionf(0, 0, 0, 1));
}

void RenderStillCameraWithoutNearTrees(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.cameraTransform->SetPosition(Vector3f(kSize / 2, 2.0f, kSize / 2));
    // The warm-up uses the same zero distances as the loop, so the change from the normal
    // distances is not timed.
    scene.Frame(0.0f, 0.0f);
    for (auto _ : state)
        scene.Frame(0.0f, 0.0f);
}

// Classifies by squared distance, which needs no square root, and sorts indices rather than tree
// instances.
void RenderFloorPlainSort(benchmark::State& state)
{
    Scene& scene = TheScene();
    const dynamic_array<TreeInstance>& instances = scene.data->GetTreeDatabase().GetInstances();
    std::vector<float> distances(instances.size());
    std::vector<int32_t> nearTrees, billboards;
    // Near reaches to the end of the cross-fade: (50 + 5) squared is 3025, against 4,000,000 for
    // the tree distance. From the terrain's centre that circle holds about 227 of the 100,000
    // trees on average.
    const float sSquared = (kBillboardDistance + kCrossFade) * (kBillboardDistance + kCrossFade);
    const float dSquared = kTreeDistance * kTreeDistance;
    for (auto _ : state)
    {
        const Vector3f camera = scene.cameraTransform->GetPosition();
        // Clearing keeps the vectors' capacity, so after the first iteration the loop hardly pays
        // for allocation.
        nearTrees.clear();
        billboards.clear();
        for (size_t i = 0; i < instances.size(); ++i)
        {
            const float dx = instances[i].position.x * kSize - camera.x;
            const float dz = instances[i].position.z * kSize - camera.z;
            const float d2 = dx * dx + dz * dz;
            distances[i] = d2;
            // From the centre a corner is about 1448 units away, less than 2000, so no tree is
            // skipped there and nearly all of them reach the sort.
            if (d2 >= dSquared)
                continue;
            (d2 < sSquared ? nearTrees : billboards).push_back(int32_t(i));
        }
        // The comparator looks distances up by tree index, which is why they are stored for all
        // trees in the pass above.
        std::sort(billboards.begin(), billboards.end(),
                  [&](int32_t a, int32_t b) { return distances[size_t(a)] > distances[size_t(b)]; });
        benchmark::DoNotOptimize(billboards.data());
        benchmark::DoNotOptimize(nearTrees.data());
    }
}
} // namespace

BENCHMARK(RenderStillCamera)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderCrossingSectors)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderTurningCamera)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderStillCameraWithoutNearTrees)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderFloorPlainSort)->Unit(benchmark::kMicrosecond);
