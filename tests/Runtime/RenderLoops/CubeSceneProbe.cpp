#include "tests/Runtime/RenderLoops/CubeSceneProbe.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/GfxDevice/vulkan/VulkanSoftwareDevice.h"
#include "tests/Runtime/Lighting/ReflectionProbeEngine.h"

namespace cubeprobe
{
namespace
{
constexpr uint32_t kClearSolidColor = 2;

int ActiveColorSpace()
{
    return kGammaColorSpace;
}

// A unit cube at the origin: four vertices and two triangles a face, each
// face wound clockwise as seen from outside.
Mesh* MakeCubeMesh()
{
    Mesh* mesh =
        static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (mesh == nullptr)
        return nullptr;
    std::vector<Vector3f> positions, normals;
    std::vector<int32_t> indices;
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int32_t axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f})
        {
            // u x v = n.
            const Vector3f n = axes[axis] * sign;
            const Vector3f u = axes[(axis + 1) % 3] * sign;
            const Vector3f v = axes[(axis + 2) % 3];
            const int32_t first = int32_t(positions.size());
            for (const auto& [a, b] : {std::pair(-0.5f, -0.5f), {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}})
            {
                positions.push_back(n * 0.5f + u * a + v * b);
                normals.push_back(n);
            }
            for (int32_t corner : {0, 1, 2, 0, 2, 3})
                indices.push_back(first + corner);
        }
    if (!mesh->SetVertices(positions.data(), uint32_t(positions.size())) ||
        !mesh->SetNormals(normals.data(), uint32_t(normals.size())) ||
        !mesh->SetIndicesForSubMesh(indices.data(), uint32_t(indices.size()), -1, kPrimitiveTriangles, true))
        return nullptr;
    mesh->UploadMeshData();
    return mesh;
}
} // namespace

bool ParseValues(int argc, char** argv, const Wanted& wanted, Values& values)
{
    for (int i = 0; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const size_t equals = arg.find('=');
        if (equals == std::string::npos)
            return false;
        std::vector<float>& list = values[arg.substr(0, equals)];
        const char* p = arg.c_str() + equals + 1;
        while (*p != '\0')
        {
            char* end = nullptr;
            list.push_back(std::strtof(p, &end));
            if (end == p)
                return false;
            p = *end == ',' ? end + 1 : end;
        }
    }
    for (const auto& [name, count] : wanted)
        if (values[name].size() != count)
        {
            std::fprintf(stderr, "error: '%s' needs %zu values\n", name, count);
            return false;
        }
    return true;
}

Quaternionf EulerDegrees(const std::vector<float>& v)
{
    const float toRadians = 3.14159265358979f / 180.0f;
    return EulerToQuaternion(Vector3f(v[0] * toRadians, v[1] * toRadians, v[2] * toRadians));
}

Camera* MakeCubeScene(Values& values, Material& material, int32_t renderingPath)
{
    const std::vector<float>& size = values["size"];
    const std::vector<float>& cam = values["camera"];
    const std::vector<float>& background = values["background"];

    const char* cubeClasses[] = {"Transform", "MeshFilter", "MeshRenderer", nullptr};
    GameObject* cubeObject = CreateGameObject(CoreString("Cube"), cubeClasses);
    const char* cameraClasses[] = {"Transform", "Camera", nullptr};
    GameObject* cameraObject = CreateGameObject(CoreString("Camera"), cameraClasses);
    Mesh* mesh = MakeCubeMesh();
    RenderTexture* target = static_cast<RenderTexture*>(
        Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (cubeObject == nullptr || cameraObject == nullptr || mesh == nullptr || target == nullptr)
    {
        std::fprintf(stderr, "error: the scene's objects could not be made\n");
        return nullptr;
    }

    Transform& cubeTransform = *static_cast<Transform*>(cubeObject->QueryTransform());
    cubeTransform.SetRotation(EulerDegrees(values["cube"]));
    const Matrix4x4f& cubeMatrix = cubeTransform.GetLocalToWorldMatrix();
    const Vector3f cubeAxes[3] = {cubeMatrix.GetAxisX(), cubeMatrix.GetAxisY(), cubeMatrix.GetAxisZ()};
    for (int32_t axis = 0; axis < 3; ++axis)
        std::printf("cube %c %.6f %.6f %.6f\n", "xyz"[axis], cubeAxes[axis].x, cubeAxes[axis].y, cubeAxes[axis].z);
    ComponentOf<MeshFilter>(*cubeObject)->SetSharedMesh(PPtr<Object>(mesh));
    MeshRenderer& renderer = *ComponentOf<MeshRenderer>(*cubeObject);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, &material);

    target->SetWidth(int32_t(size[0]));
    target->SetHeight(int32_t(size[1]));
    target->SetSRGBReadWrite(false);
    if (!target->Create())
    {
        std::fprintf(stderr, "error: the camera's target could not be made\n");
        return nullptr;
    }
    static_cast<Transform*>(cameraObject->QueryTransform())
        ->SetPositionAndRotation(Vector3f(cam[0], cam[1], cam[2]), EulerDegrees({cam[3], cam[4], cam[5]}));
    Camera& camera = *ComponentOf<Camera>(*cameraObject);
    CameraSettings& cameraSettings = camera.GetSettings();
    cameraSettings.clearFlags = kClearSolidColor;
    cameraSettings.backGroundColor = ColorRGBAf(background[0], background[1], background[2], 1.0f);
    cameraSettings.renderingPath = renderingPath;
    cameraSettings.hdr = false;
    cameraSettings.allowMSAA = false;
    cameraSettings.occlusionCulling = false;
    camera.SetFov(cam[6]);
    camera.SetNear(cam[7]);
    camera.SetFar(cam[8]);
    camera.SetTargetTexture(target);
    return &camera;
}

bool ReadTarget(RenderTexture& target, const char* path)
{
    const int32_t width = target.GetWidth();
    const int32_t height = target.GetHeight();
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
    RenderTexture::SetActive(&target);
    const bool read = GetGfxDevice().ReadbackImage(0, 0, width, height, pixels.data(), width * 4, kTexFormatRGBA32);
    RenderTexture::SetActive(nullptr);
    if (!read)
    {
        std::printf("error: the target could not be read\n");
        return false;
    }
    FILE* file = std::fopen(path, "wb");
    const bool written = file != nullptr && std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
    if (file != nullptr)
        std::fclose(file);
    if (!written)
    {
        std::printf("error: cannot write %s\n", path);
        return false;
    }
    return true;
}

int RunProbe(int argc, char** argv, const char* name, const Wanted& wanted,
             const std::function<bool(Values& values, const char* imageFile)>& body)
{
    Values values;
    if (argc < 4 || !ParseValues(argc - 4, argv + 4, wanted, values))
    {
        std::fprintf(stderr, "usage: %s <image file> <cache folder> <data folder> <name>=<v>[,<v>...]...\n", name);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string reason = VulkanDeviceUnavailableReason();
    if (!reason.empty())
    {
        std::printf("skip %s\n", reason.c_str());
        return kSkipped;
    }
    // The device keeps its pipeline cache in the temporary folder: the
    // check's own, never the user's.
    mkdir(argv[2], 0700);
    SetSystemTempFolder(CoreString(argv[2]));
    InstallVulkanGfxDeviceFactory();
    const char* const engineArgs[] = {argv[0], "-force-vulkan", "-force-gfx-direct", "-force-gfx-without-build"};
    AddLogListener(&PrintProbeCheckLog);
    if (!StartProbeCheckEngine(4, engineArgs, argv[3]))
    {
        std::fprintf(stderr, "error: the engine did not start\n");
        return 1;
    }
    if (GetGfxDevice().GetRenderer() != kGfxRendererVulkan)
    {
        std::fprintf(stderr, "error: the engine runs renderer %d, not Vulkan\n", GetGfxDevice().GetRenderer());
        StopProbeCheckEngine(false);
        return 1;
    }
    SetActiveColorSpaceProvider(&ActiveColorSpace);
    const bool done = body(values, argv[1]);
    CleanupLogListeners();
    SetActiveColorSpaceProvider(nullptr);
    StopProbeCheckEngine(false);
    return done ? 0 : 1;
}
} // namespace cubeprobe
