// A headless run of camera culling over a scene it writes itself ("level0"):
// a 20 × 20 grid of unit cubes (game objects "cube <n>", n = row * 20 +
// column, each with a mesh filter on the file's cube mesh and a mesh
// renderer) on layers n mod 4, and a camera. After the scene loads, the
// camera is turned through 8 headings and culled twice per heading, with
// planar and with spherical layer cull distances; each culling prints
// "heading <k> <mode>: <visible cube numbers ascending>". The first line,
// "camera ...", gives what camera_culling_check.py needs to compute the same
// sets itself.
//
// Usage: camera-culling-probe <data folder to create>.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RenderingWiring.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "tests/Support/SerializedFileProbe.h"
#include "tools/scene-harness/SceneHarnessSupport.h"

namespace
{
constexpr int32_t kGrid = 20;
constexpr float kSpacing = 4.0f;
// Off the grid lines and off any symmetry of the headings.
constexpr float kOffsetX = 0.43f, kOffsetZ = 0.83f;
constexpr float kCameraX = -0.6f, kCameraY = 1.7f, kCameraZ = -0.4f;
constexpr float kFov = 60.0f, kAspect = 1.6f, kNear = 0.3f, kFar = 38.0f;
constexpr float kPitch = 5.0f;
// Per layer; 0 is the far plane (planar) or no limit (spherical).
constexpr float kLayerDistances[4] = {0.0f, 17.0f, 29.0f, 11.0f};

Quaternionf HeadingRotation(float yawDegrees, float pitchDegrees)
{
    const float yaw = yawDegrees * 3.14159265358979f / 360.0f;
    const float pitch = pitchDegrees * 3.14159265358979f / 360.0f;
    const Quaternionf aroundY(0.0f, std::sin(yaw), 0.0f, std::cos(yaw));
    const Quaternionf aroundX(std::sin(pitch), 0.0f, 0.0f, std::cos(pitch));
    return aroundY * aroundX;
}

bool WriteScene(const std::string& path)
{
    ProbeSceneWriter scene;
    auto place = [&](Object* object) { scene.Place(object); };

    Mesh* cube = ProduceProbeObject<Mesh>();
    cube->SetName("cube");
    const Vector3f corners[8] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                                 {-0.5f, 0.5f, -0.5f},  {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                                 {0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, 0.5f}};
    const uint16_t faces[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    cube->SetVertices(corners, 8);
    cube->SetIndicesForSubMesh16(faces, 36, -1, 0, true);
    cube->RecalculateBounds();
    place(cube);

    auto makeGameObject = [&](const char* name, int32_t layer, std::initializer_list<Component*> components)
    {
        GameObject* gameObject = ProduceProbeObject<GameObject>();
        gameObject->SetName(name);
        gameObject->SetLayer(uint32_t(layer));
        gameObject->SetActiveFlagRecursively(true);
        place(gameObject);
        for (Component* component : components)
        {
            gameObject->AddComponentInternal(component);
            place(component);
        }
        return gameObject;
    };

    for (int32_t n = 0; n < kGrid * kGrid; ++n)
    {
        Transform* transform = ProduceProbeObject<Transform>();
        MeshFilter* filter = ProduceProbeObject<MeshFilter>();
        MeshRenderer* renderer = ProduceProbeObject<MeshRenderer>();
        const std::string name = "cube " + std::to_string(n);
        // Placed once it has its game object (and so a hierarchy).
        makeGameObject(name.c_str(), n % 4, {transform, filter, renderer});
        transform->SetLocalPosition(Vector3f((float(n % kGrid) - 9.5f) * kSpacing + kOffsetX, 0.0f,
                                             (float(n / kGrid) - 9.5f) * kSpacing + kOffsetZ));
        filter->SetSharedMesh(PPtr<Object>::FromInstanceID(cube->GetInstanceID()));
    }
    Transform* cameraTransform = ProduceProbeObject<Transform>();
    Camera* camera = ProduceProbeObject<Camera>();
    CameraSettings& settings = camera->GetSettings();
    settings.fieldOfView = kFov;
    settings.nearClip = kNear;
    settings.farClip = kFar;
    settings.occlusionCulling = false;
    makeGameObject("Main Camera", 0, {cameraTransform, camera});
    cameraTransform->SetLocalPosition(Vector3f(kCameraX, kCameraY, kCameraZ));

    return scene.Write(path);
}

void ScreenSize(int32_t& width, int32_t& height)
{
    width = 1600;
    height = 1000;
}

void PrintVisible(const CullResults& results, int32_t heading, const char* mode)
{
    std::vector<int32_t> cubes;
    const CullingSceneParams& params = results.sceneParams;
    for (int32_t set = kCullingStaticNodes; set <= kCullingDynamicNodes; ++set)
    {
        const CullingVisibleList& list = results.output.visible[set];
        for (int32_t i = 0; i < list.count; ++i)
        {
            const auto* renderer =
                static_cast<const MeshRenderer*>(params.nodeSets[set].nodes[list.indices[i]].renderable);
            const GameObject* gameObject = renderer->GetGameObjectPtr();
            const char* name = gameObject != nullptr ? gameObject->GetName() : "";
            if (std::strncmp(name, "cube ", 5) == 0)
                cubes.push_back(std::atoi(name + 5));
        }
    }
    std::sort(cubes.begin(), cubes.end());
    std::string line;
    for (int32_t cube : cubes)
        line += " " + std::to_string(cube);
    ConsolePrintf("heading %d %s:%s\n", heading, mode, line.c_str());
}

int Run(const std::string& folder)
{
    if (!WriteScene(folder + "/level0") || !WriteScene(folder + "/level1"))
    {
        std::fprintf(stderr, "camera-culling-probe: cannot write the data folder %s\n", folder.c_str());
        return 1;
    }
    FillManagerTableTypes();
    StartSceneHarness(folder.c_str());
    // As the player's wiring: mesh filters hand their meshes to the renderers.
    InstallRenderingWiring();
    ShellScreenHooks screen;
    screen.getScreenSize = ScreenSize;
    SetShellScreenHooks(screen);
    CreateJobSystem("Culling Jobs", "Worker Thread", 3);

    int result = 0;
    Scene* level = GetSceneManager().LoadFirstScene(false);
    if (level == nullptr || level->GetLoadState() != kSceneLoaded)
        result = 1;
    Camera* camera = nullptr;
    for (Camera* candidate : AllCameraObjects())
        camera = candidate;
    if (camera == nullptr || GetRendererScene().GetNodeCount() != kGrid * kGrid)
    {
        std::fprintf(stderr, "camera-culling-probe: the scene has %s and %d renderers\n",
                     camera != nullptr ? "a camera" : "no camera", GetRendererScene().GetNodeCount());
        result = 1;
    }
    else
    {
        camera->SetAspect(kAspect);
        // No renderer type has joined the renderer update manager yet, so
        // the mesh renderers' world boxes are brought up to date here.
        dynamic_array<Object*> renderers(kMemTempAlloc);
        Object::FindObjectsOfType(MeshRenderer::GetTypeStatic(), renderers, true);
        for (Object* renderer : renderers)
            static_cast<MeshRenderer*>(renderer)->UpdateTransformInfo(1);
        for (int32_t layer = 0; layer < 4; ++layer)
            camera->GetRuntimeSettings().layerCullDistances[layer] = kLayerDistances[layer];
        ConsolePrintf("camera fov %g aspect %g near %g far %g position %g %g %g pitch %g grid %d spacing %g offset %g "
                      "%g distances %g %g %g %g\n",
                      kFov, kAspect, kNear, kFar, kCameraX, kCameraY, kCameraZ, kPitch, kGrid, kSpacing, kOffsetX,
                      kOffsetZ, kLayerDistances[0], kLayerDistances[1], kLayerDistances[2], kLayerDistances[3]);
        Transform* transform = static_cast<Transform*>(camera->GetGameObjectPtr()->QueryTransform());
        for (int32_t heading = 0; heading < 8; ++heading)
        {
            const float yaw = 22.5f + 45.0f * float(heading);
            transform->SetRotation(HeadingRotation(yaw, kPitch));
            ConsolePrintf("heading %d yaw %g\n", heading, yaw);
            for (bool spherical : {false, true})
            {
                camera->GetRuntimeSettings().layerCullSpherical = spherical;
                CullResults results;
                camera->Cull(results);
                results.SyncJobs();
                if (!results.culled)
                    result = 1;
                PrintVisible(results, heading, spherical ? "spherical" : "planar");
            }
        }
    }

    ShutdownJobSystem();
    SetShellScreenHooks(ShellScreenHooks());
    UninstallRenderingWiring();
    UninstallPlayerWiringEntry("playerloop");
    EndSceneHarness();
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: camera-culling-probe <folder>\n");
        return 2;
    }
    if (!StartFileProbe())
        return 1;
    mkdir(argv[1], 0755);
    const int result = Run(argv[1]);
    if (CleanupObjectModel() != 0)
        return 1;
    return result;
}
