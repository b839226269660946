// The probe of the outside check of the forward path's pixels on the Vulkan
// device (lit_cube_pixel_check.py): a lit cube under one directional light.
//
//   lit-cube-pixel-probe <image file> <cache folder> <data folder> <name>=<v>[,<v>...]...
//     starts the engine as the player does (ReflectionProbeEngine.h) on the
//     factory's Vulkan device without a window, pointed at Mesa's software
//     device, with the built-in resources of <data folder> (a game's data
//     folder), in the gamma colour space, with the forward-lit shader of this
//     check (glsl/forwardlit.*: one "ForwardBase" pass, Lambert shading from
//     the main light's "_WorldSpaceLightPos0" and "_LightColor0", the ambient
//     "orvex_AmbientSky" and the material's "_Color") and the pipeline cache
//     in <cache folder>. The scene, from the named values:
//       size=<w>,<h>                the camera's target (ARGB32, not sRGB);
//       camera=<x>,<y>,<z>,<ex>,<ey>,<ez>,<fov>,<near>,<far>  at Euler
//                                   degrees, clearing to
//       background=<r>,<g>,<b>      (solid colour), on the forward path;
//       cube=<ex>,<ey>,<ez>         a unit cube at the origin, Euler degrees;
//       albedo=<r>,<g>,<b>          the cube material's "_Color";
//       light=<ex>,<ey>,<ez>,<r>,<g>,<b>,<intensity>  a directional light,
//                                   no shadows;
//       ambient=<r>,<g>,<b>         flat ambient, no skybox.
//     The camera is culled and rendered once through Camera::Render as the
//     render manager renders an off-screen camera, then its target is bound
//     and read back through the device, the rows as the device reads them,
//     4 bytes (r, g, b, a) a pixel, into <image file>.
//
// Output, one a line:
//   "light <fx> <fy> <fz>" the light's forward axis in the world;
//   "cube <axis> <x> <y> <z>" each of the cube's local axes in the world;
//   "image <width> <height>" when the target was read;
//   "log <type> <text>" for every message the engine logs;
//   "skip <reason>" when the machine has no Vulkan loader or software
//     device (exit 77).
// Exit 0 when the image was read, 1 otherwise, 2 for a bad command line.

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Support/VulkanPixelProbe.h"
#include "tests/Support/VulkanTestShader.h"

namespace
{
// The compiler's modules (glslangValidator --vn).
#include "forwardlit.frag.h"
#include "forwardlit.vert.h"

constexpr uint32_t kClearSolidColor = 2;
constexpr int32_t kLightingBinding = 1;
constexpr float kCullBack = 2.0f;
constexpr float kZTestLessEqual = 4.0f;

int ActiveColorSpace()
{
    return kGammaColorSpace;
}

Quaternionf EulerDegrees(const std::vector<float>& v)
{
    return VulkanProbeEulerDegrees(v[0], v[1], v[2]);
}

VulkanTestProgram MakeForwardLitProgram()
{
    VulkanTestProgram program;
    program.vertex = VulkanTestModuleOf(kForwardLitVertexModule);
    program.fragment = VulkanTestModuleOf(kForwardLitFragmentModule);
    program.channels = {{kVertexChannelPosition, kVulkanTestInputLocation0},
                        {kVertexChannelNormal, kVulkanTestInputLocation0 + 1}};
    AddVulkanTestPerDrawGroup(program);
    BakedEntryGroup lighting;
    lighting.name = "OrvexForwardLit";
    lighting.size = 64;
    int32_t offset = 0;
    for (const char* name : {"_WorldSpaceLightPos0", "_LightColor0", "orvex_AmbientSky", "_Color"})
    {
        lighting.parameters.push_back({name, 0, 1, 4, 0, 0, offset});
        offset += 16;
    }
    program.groups.push_back(lighting);
    program.bindings.push_back(
        {"OrvexForwardLit", kVulkanTestBindingConstantBuffer, int32_t(kLightingBinding | kVulkanTestFragmentStage), 0});
    return program;
}

// "Test/Forward Lambert": one opaque sub-shader with a "ForwardBase" pass,
// back faces culled, depth tested and written.
Shader* InstallForwardLitShader()
{
    const VulkanTestProgram program = MakeForwardLitProgram();
    SerializedShader form;
    form.m_Name = "Test/Forward Lambert";
    SerializedProperty& color = form.m_PropInfo.m_Props.emplace_back();
    color.m_Name = "_Color";
    color.m_Description = "Color";
    color.m_Type = kSerializedPropertyColor;
    for (float& channel : color.m_DefValue)
        channel = 1.0f;
    SerializedPass& pass = AddVulkanTestPass(form, "FORWARD", "ForwardBase", kCullBack, kZTestLessEqual, true);
    form.m_SubShaders[0].m_Tags.Set("RenderType", "Opaque");
    AddVulkanTestSubPrograms(pass, program);
    return InstallVulkanTestShader(form, program);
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

template<class T>
T* ComponentOf(GameObject& gameObject)
{
    return static_cast<T*>(gameObject.QueryComponentByType(T::GetTypeStatic()));
}

// The scene; the camera, or null (told on stderr).
Camera* MakeScene(VulkanProbeValues& values, Shader& shader)
{
    const std::vector<float>& size = values["size"];
    const std::vector<float>& cam = values["camera"];
    const std::vector<float>& background = values["background"];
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
    const char* cubeClasses[] = {"Transform", "MeshFilter", "MeshRenderer", nullptr};
    GameObject* cubeObject = CreateGameObject(CoreString("Cube"), cubeClasses);
    const char* cameraClasses[] = {"Transform", "Camera", nullptr};
    GameObject* cameraObject = CreateGameObject(CoreString("Camera"), cameraClasses);
    Mesh* mesh = MakeCubeMesh();
    Material* material = Material::CreateMaterial(&shader, 0);
    RenderTexture* target = static_cast<RenderTexture*>(
        Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (lightObject == nullptr || cubeObject == nullptr || cameraObject == nullptr || mesh == nullptr ||
        material == nullptr || target == nullptr)
    {
        std::fprintf(stderr, "error: the scene's objects could not be made\n");
        return nullptr;
    }

    Light& sun = *ComponentOf<Light>(*lightObject);
    static_cast<Transform*>(lightObject->QueryTransform())->SetRotation(EulerDegrees(light));
    sun.SetType(kLightDirectional);
    sun.SetColor(ColorRGBAf(light[3], light[4], light[5], 1.0f));
    sun.SetIntensity(light[6]);
    sun.SetShadows(0);
    const Vector3f forward = static_cast<Transform*>(lightObject->QueryTransform())->GetLocalToWorldMatrix().GetAxisZ();
    std::printf("light %.6f %.6f %.6f\n", forward.x, forward.y, forward.z);

    Transform& cubeTransform = *static_cast<Transform*>(cubeObject->QueryTransform());
    cubeTransform.SetRotation(EulerDegrees(values["cube"]));
    const Matrix4x4f& cubeMatrix = cubeTransform.GetLocalToWorldMatrix();
    const Vector3f cubeAxes[3] = {cubeMatrix.GetAxisX(), cubeMatrix.GetAxisY(), cubeMatrix.GetAxisZ()};
    for (int32_t axis = 0; axis < 3; ++axis)
        std::printf("cube %c %.6f %.6f %.6f\n", "xyz"[axis], cubeAxes[axis].x, cubeAxes[axis].y, cubeAxes[axis].z);
    ComponentOf<MeshFilter>(*cubeObject)->SetSharedMesh(PPtr<Object>(mesh));
    material->SetColor(FastPropertyName("_Color").index, Vector4f(albedo[0], albedo[1], albedo[2], 1.0f));
    MeshRenderer& renderer = *ComponentOf<MeshRenderer>(*cubeObject);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, material);

    target->SetWidth(int32_t(size[0]));
    target->SetHeight(int32_t(size[1]));
    target->SetSRGBReadWrite(false);
    if (!target->Create())
    {
        std::fprintf(stderr, "error: the camera's target could not be made\n");
        return nullptr;
    }
    Camera* camera = SetupVulkanProbeCamera(*cameraObject, cam);
    if (camera == nullptr)
        return nullptr;
    camera->GetSettings().clearFlags = kClearSolidColor;
    camera->GetSettings().backGroundColor = ColorRGBAf(background[0], background[1], background[2], 1.0f);
    camera->SetTargetTexture(target);
    return camera;
}

} // namespace

int main(int argc, char** argv)
{
    VulkanProbeValues values;
    if (argc < 4 ||
        !ParseVulkanProbeValues(
            argc - 4, argv + 4,
            {{"size", 2}, {"camera", 9}, {"background", 3}, {"cube", 3}, {"albedo", 3}, {"light", 7}, {"ambient", 3}},
            values))
    {
        std::fprintf(stderr, "usage: lit-cube-pixel-probe <image file> <cache folder> <data folder> "
                             "<name>=<v>[,<v>...]...\n");
        return 2;
    }
    if (const int started = StartVulkanProbeEngine(argv[0], argv[2], argv[3]); started != 0)
        return started;
    SetActiveColorSpaceProvider(&ActiveColorSpace);
    Shader* shader = InstallForwardLitShader();
    Camera* camera = shader != nullptr ? MakeScene(values, *shader) : nullptr;
    bool read = false;
    if (camera != nullptr)
    {
        PrepareRendererSceneForRender();
        RenderCameraOnce(*camera);
        read = WriteVulkanProbeImage(*camera->GetTargetTexture(), argv[1]);
    }
    SetActiveColorSpaceProvider(nullptr);
    StopVulkanProbeEngine();
    return read ? 0 : 1;
}
