// The probe of the outside check of a spot light's shadow map drawn on the
// Vulkan device (shadow_map_depth_check.py).
//
//   shadow-map-depth-probe <image file> <cache folder> <data folder> <name>=<v>[,<v>...]...
//     starts the engine as the player does (ReflectionProbeEngine.h) on the
//     factory's Vulkan device without a window, pointed at Mesa's software
//     device, with the built-in resources of <data folder> (a game's data
//     folder), hard shadows on in the quality level, the check's caster
//     shader (glsl/shadowcaster.*: one "ShadowCaster" pass, no culling,
//     depth only, the clip depth moved by "orvex_LightShadowBias".x in window
//     depth) and the pipeline cache in <cache folder>. The scene, from the
//     named values:
//       camera=<x>,<y>,<z>,<ex>,<ey>,<ez>,<fov>,<near>,<far>  at Euler
//                                   degrees, 320 x 240 pixels;
//       spot=<x>,<y>,<z>,<yaw>,<pitch>,<range>,<angle>,<nearPlane>,<bias>,<resolution>
//                                   a spot light turned by yaw about y after
//                                   pitch about x (degrees), hard shadows of
//                                   that shadow near plane, bias and custom
//                                   resolution;
//       plane=<x>,<y>,<z>,<ex>,<ey>,<ez>,<width>,<depth>  a caster quad in
//                                   its local x-z plane, at Euler degrees.
//     The camera is culled, the light's shadow map set up from the culling
//     (SetupShadowMapJob) and drawn (RenderShadowMaps); then the map is
//     read out through the check's own blit (glsl/depthencode.frag: each
//     texel's stored depth as a 16-bit step, high byte in red, low in green)
//     into an 8-bit target of the map's size, read back through the device,
//     the rows as the device reads them, 4 bytes a texel, into <image file>.
//
// Output, one a line:
//   "map <width> <height> <format> <reversed>" the map set up;
//   "image <width> <height>" when the map was read;
//   "log <type> <text>" for every message the engine logs;
//   "skip <reason>" when the machine has no Vulkan loader or software
//     device (exit 77).
// Exit 0 when the map was read, 1 otherwise, 2 for a bad command line.

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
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
#include "Runtime/RenderLoops/ShadowMapDrawing.h"
#include "Runtime/RenderLoops/ShadowMapSetup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "tests/Support/VulkanPixelProbe.h"
#include "tests/Support/VulkanTestShader.h"

namespace
{
// The compiler's modules (glslangValidator --vn).
#include "blitcopy.vert.h"
#include "depthencode.frag.h"
#include "shadowcaster.frag.h"
#include "shadowcaster.vert.h"

constexpr int32_t kSecondBinding = 1;
constexpr int32_t kTexDim2D = 2;
constexpr float kCullOff = 0.0f;
constexpr float kZTestLessEqual = 4.0f;
constexpr float kZTestAlways = 8.0f;
constexpr int32_t kCameraWidth = 320;
constexpr int32_t kCameraHeight = 240;

Quaternionf EulerDegrees(float x, float y, float z)
{
    return VulkanProbeEulerDegrees(x, y, z);
}

// "Test/Shadow Caster": one opaque sub-shader whose only pass is its
// "ShadowCaster" pass.
Shader* InstallCasterShader()
{
    VulkanTestProgram program = MakeVulkanTestProgram(VulkanTestModuleOf(kShadowCasterVertexModule),
                                                      VulkanTestModuleOf(kShadowCasterFragmentModule),
                                                      {{kVertexChannelPosition, kVulkanTestInputLocation0}});
    AddVulkanTestVectorGroup(program, "OrvexShadowCaster", {"orvex_LightShadowBias"}, kSecondBinding,
                             kVulkanTestVertexStage);
    SerializedShader form;
    form.m_Name = "Test/Shadow Caster";
    SerializedPass& pass = AddVulkanTestPass(form, "SHADOWCASTER", "ShadowCaster", kCullOff, kZTestLessEqual, true);
    form.m_SubShaders[0].m_Tags.Set("RenderType", "Opaque");
    AddVulkanTestSubPrograms(pass, program);
    return InstallVulkanTestShader(form, program);
}

// "Hidden/Test/Shadow Depth Encode": the blit of the map's depth into an
// 8-bit colour target.
Shader* InstallEncodeShader()
{
    VulkanTestProgram program =
        MakeVulkanTestProgram(VulkanTestModuleOf(kBlitCopyVertexModule), VulkanTestModuleOf(kDepthEncodeFragmentModule),
                              {{kVertexChannelPosition, kVulkanTestInputLocation0},
                               {kVertexChannelTexCoord0, kVulkanTestInputLocation0 + 1}});
    program.bindings.push_back(
        {"_MainTex", kVulkanTestBindingTexture, int32_t(kSecondBinding | kVulkanTestFragmentStage), kTexDim2D});
    SerializedShader form;
    form.m_Name = "Hidden/Test/Shadow Depth Encode";
    AddVulkanTestTextureProperty(form, "_MainTex");
    SerializedPass& pass = AddVulkanTestPass(form, "encode", nullptr, kCullOff, kZTestAlways, false);
    AddVulkanTestSubPrograms(pass, program);
    return InstallVulkanTestShader(form, program);
}

// A quad in its local x-z plane, centred on the origin.
Mesh* MakeQuadMesh(float width, float depth)
{
    Mesh* mesh =
        static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (mesh == nullptr)
        return nullptr;
    const float x = width * 0.5f;
    const float z = depth * 0.5f;
    const Vector3f positions[4] = {Vector3f(-x, 0, -z), Vector3f(-x, 0, z), Vector3f(x, 0, z), Vector3f(x, 0, -z)};
    const Vector3f normals[4] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
    const int32_t indices[6] = {0, 1, 2, 0, 2, 3};
    if (!mesh->SetVertices(positions, 4) || !mesh->SetNormals(normals, 4) ||
        !mesh->SetIndicesForSubMesh(indices, 6, -1, kPrimitiveTriangles, true))
        return nullptr;
    mesh->UploadMeshData();
    return mesh;
}

// The scene; the camera, or null (told on stderr).
Camera* MakeScene(VulkanProbeValues& values, Shader& casterShader, MinMaxAABB& casterBounds)
{
    const std::vector<float>& cam = values["camera"];
    const std::vector<float>& spot = values["spot"];
    const std::vector<float>& plane = values["plane"];

    if (RenderSettings* settings = GetRenderSettings())
        settings->SetSkyboxMaterial(nullptr);
    QualitySettings* quality = GetQualitySettings();
    if (quality == nullptr)
    {
        std::fprintf(stderr, "error: no quality settings\n");
        return nullptr;
    }
    quality->SetShadows(1);
    quality->SetShadowDistance(cam[8]);

    const char* lightClasses[] = {"Transform", "Light", nullptr};
    GameObject* lightObject = CreateGameObject(CoreString("Spot Light"), lightClasses);
    const char* planeClasses[] = {"Transform", "MeshFilter", "MeshRenderer", nullptr};
    GameObject* planeObject = CreateGameObject(CoreString("Plane"), planeClasses);
    const char* cameraClasses[] = {"Transform", "Camera", nullptr};
    GameObject* cameraObject = CreateGameObject(CoreString("Camera"), cameraClasses);
    Mesh* mesh = MakeQuadMesh(plane[6], plane[7]);
    Material* material = Material::CreateMaterial(&casterShader, 0);
    if (lightObject == nullptr || planeObject == nullptr || cameraObject == nullptr || mesh == nullptr ||
        material == nullptr)
    {
        std::fprintf(stderr, "error: the scene's objects could not be made\n");
        return nullptr;
    }

    static_cast<Transform*>(lightObject->QueryTransform())
        ->SetPositionAndRotation(Vector3f(spot[0], spot[1], spot[2]), EulerDegrees(spot[4], spot[3], 0.0f));
    Light& light = *VulkanProbeComponentOf<Light>(*lightObject);
    light.SetType(kLightSpot);
    light.SetRange(spot[5]);
    light.SetSpotAngle(spot[6]);
    light.SetShadows(1);
    LightShadowSettings& shadows = light.GetWritableLightData().m_Shadows;
    shadows.nearPlane = spot[7];
    shadows.bias = spot[8];
    shadows.customResolution = int32_t(spot[9]);

    Transform& planeTransform = *static_cast<Transform*>(planeObject->QueryTransform());
    planeTransform.SetPositionAndRotation(Vector3f(plane[0], plane[1], plane[2]),
                                          EulerDegrees(plane[3], plane[4], plane[5]));
    VulkanProbeComponentOf<MeshFilter>(*planeObject)->SetSharedMesh(PPtr<Object>(mesh));
    MeshRenderer& renderer = *VulkanProbeComponentOf<MeshRenderer>(*planeObject);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, material);
    const Matrix4x4f& planeMatrix = planeTransform.GetLocalToWorldMatrix();
    for (float sx : {-0.5f, 0.5f})
        for (float sz : {-0.5f, 0.5f})
            casterBounds.Encapsulate(planeMatrix.MultiplyPoint3(Vector3f(sx * plane[6], 0.0f, sz * plane[7])));

    Camera* camera = SetupVulkanProbeCamera(*cameraObject, cam, kVulkanProbeCameraForward);
    if (camera == nullptr)
        return nullptr;
    // A target of its own gives the camera its pixel size; nothing draws
    // into it.
    RenderTexture* target = static_cast<RenderTexture*>(
        Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (target == nullptr)
        return nullptr;
    target->SetWidth(kCameraWidth);
    target->SetHeight(kCameraHeight);
    camera->SetTargetTexture(target);
    return camera;
}

// Culls the camera, sets up and draws the spot light's map and reads it out.
bool DrawAndReadMap(Camera& camera, const MinMaxAABB& receiverBounds, Shader& encodeShader, const char* path)
{
    CullResults results;
    camera.Cull(results);
    results.SyncJobs();
    const VisibleLightEntry* spot = nullptr;
    for (const VisibleLightEntry& entry : results.visibleLights.entries)
        if (entry.lightData != nullptr && entry.lightData->m_Type == kLightSpot && entry.shadowedLightIndex >= 0)
            spot = &entry;
    if (spot == nullptr)
    {
        std::printf("error: the culling found no shadowed spot light\n");
        return false;
    }
    ShadowJobData* job = SetupShadowMapJob(results, *spot, receiverBounds);
    if (job == nullptr)
    {
        std::printf("error: the light's shadow map was not set up\n");
        return false;
    }
    ShadingContext shading;
    RenderTexture* map = RenderShadowMaps(*job, shading, 0);
    std::printf("map %d %d %d %d\n", job->width, job->height, job->renderTextureFormat, job->reversedZ ? 1 : 0);
    job->Release();
    if (map == nullptr)
    {
        std::printf("error: the shadow map was not drawn\n");
        return false;
    }
    RenderTexture* target = static_cast<RenderTexture*>(
        Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    Material* encode = Material::CreateMaterial(&encodeShader, 0);
    bool read = false;
    if (target != nullptr && encode != nullptr)
    {
        target->SetWidth(map->GetWidth());
        target->SetHeight(map->GetHeight());
        target->SetSRGBReadWrite(false);
        if (target->Create() && BlitWithMaterial(shading, map, target, *encode, 0, kBlitBindTarget, -1,
                                                 Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f)))
            read = WriteVulkanProbeImage(*target, path);
        else
            std::printf("error: the map could not be read out\n");
    }
    GetRenderBufferManager().ReleaseTempBuffer(map);
    return read;
}
} // namespace

int main(int argc, char** argv)
{
    return RunVulkanProbe(argc, argv, "shadow-map-depth-probe", {{"camera", 9}, {"spot", 10}, {"plane", 8}},
                          [](VulkanProbeValues& values, const char* imageFile)
                          {
                              Shader* caster = InstallCasterShader();
                              Shader* encode = InstallEncodeShader();
                              MinMaxAABB casterBounds;
                              Camera* camera = caster != nullptr && encode != nullptr
                                                   ? MakeScene(values, *caster, casterBounds)
                                                   : nullptr;
                              if (camera == nullptr)
                                  return false;
                              PrepareRendererSceneForRender();
                              return DrawAndReadMap(*camera, casterBounds, *encode, imageFile);
                          });
}
