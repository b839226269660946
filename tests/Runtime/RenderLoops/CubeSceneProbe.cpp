/*
 * Builds a one-cube scene from parsed number lists and wraps a caller's body so that it runs in a
 * fixed colour space. RunProbe puts the shared scene values ahead of the caller's own and hands
 * both to RunVulkanProbe, which supplies the values that the body receives. MakeCubeScene reads
 * those values by name and index, so it relies on the counts RunProbe asked for. InstallCubeShader
 * is independent of the values: it joins the built-in vertex module with a given fragment module
 * and describes the single pass around them. Failures come back as null pointers, which the caller
 * has to test.
 */
#include "tests/Runtime/RenderLoops/CubeSceneProbe.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/RenderTexture.h"

namespace cubeprobe
{
namespace
{
// The compiler's module (glslangValidator --vn).
#include "forwardlit.vert.h"

constexpr uint32_t kClearSolidColor = 2;
// Must equal the binding at which the fragment module declares its constant buffer, since
// InstallCubeShader places the vector group here.
constexpr int32_t kFragmentGroupBinding = 1;
constexpr float kCullBack = 2.0f;
constexpr float kZTestLessEqual = 4.0f;

// A function rather than a constant, because RunProbe registers its address as the colour space
// provider.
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
    // Corners are not shared between faces, as each face needs its own flat normal: 6 faces give
    // 24 vertices and 36 indices.
    std::vector<Vector3f> positions, normals;
    std::vector<int32_t> indices;
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int32_t axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f})
        {
            // u x v = n.
            const Vector3f n = axes[axis] * sign;
            // The sign goes on u as well as n, which keeps u x v = n on the negative faces. For
            // axis 0 and sign -1, u is (0,-1,0) and v is (0,0,1), so u x v is (-1,0,0). Without it
            // those faces would wind the other way and back-face culling would drop them.
            const Vector3f u = axes[(axis + 1) % 3] * sign;
            const Vector3f v = axes[(axis + 2) % 3];
            const int32_t first = int32_t(positions.size());
            // The corners go round the face in order, which the index pattern below depends on.
            // The first element names std::pair so that the bare braces after it have a type to
            // convert to.
            for (const auto& [a, b] : {std::pair(-0.5f, -0.5f), {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}})
            {
                // For the +z face, n is (0,0,1), u is (1,0,0) and v is (0,1,0), so the first
                // corner lands at (-0.5,-0.5,0.5).
                positions.push_back(n * 0.5f + u * a + v * b);
                normals.push_back(n);
            }
            // Both triangles share the diagonal from corner 0 to corner 2 and keep the same
            // turning direction. Adding first moves the pattern to this face's four vertices, for
            // example 4 to 7 for the second face.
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

Shader* InstallCubeShader(const char* name, const char* passName, const char* lightMode,
                          const VulkanTestModule& fragment, const char* group,
                          std::initializer_list<const char*> vectors, std::initializer_list<const char*> colors)
{
    // The channel list ties mesh data to shader inputs: positions go to the first input location
    // and normals to the next. The vertex module has to declare them in the same places.
    VulkanTestProgram program = MakeVulkanTestProgram(
        VulkanTestModuleOf(kForwardLitVertexModule), fragment,
        {{kVertexChannelPosition, kVulkanTestInputLocation0}, {kVertexChannelNormal, kVulkanTestInputLocation0 + 1}});
    AddVulkanTestVectorGroup(program, group, vectors, kFragmentGroupBinding, kVulkanTestFragmentStage);
    SerializedShader form;
    form.m_Name = name;
    for (const char* color : colors)
        AddVulkanTestColorProperty(form, color);
    // Held by reference because AddVulkanTestSubPrograms fills in this very pass inside the form,
    // and the form is installed afterwards.
    SerializedPass& pass = AddVulkanTestPass(form, passName, lightMode, kCullBack, kZTestLessEqual, true);
    form.m_SubShaders[0].m_Tags.Set("RenderType", "Opaque");
    AddVulkanTestSubPrograms(pass, program);
    return InstallVulkanTestShader(form, program);
}

Camera* MakeCubeScene(VulkanProbeValues& values, Material& material, int32_t renderingPath)
{
    // The elements below are indexed without a length check; the counts in RunProbe's list (2, 9,
    // 3 and 3) are the precondition.
    const std::vector<float>& size = values["size"];
    const std::vector<float>& cam = values["camera"];
    const std::vector<float>& background = values["background"];

    // The class list ends with a null pointer, which marks its length for CreateGameObject.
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
    const std::vector<float>& cube = values["cube"];
    cubeTransform.SetRotation(VulkanProbeEulerDegrees(cube[0], cube[1], cube[2]));
    // The matrix is read after the rotation is set, so the printed axes are the rotated ones. With
    // no rotation they are the unit x, y and z.
    const Matrix4x4f& cubeMatrix = cubeTransform.GetLocalToWorldMatrix();
    const Vector3f cubeAxes[3] = {cubeMatrix.GetAxisX(), cubeMatrix.GetAxisY(), cubeMatrix.GetAxisZ()};
    for (int32_t axis = 0; axis < 3; ++axis)
        std::printf("cube %c %.6f %.6f %.6f\n", "xyz"[axis], cubeAxes[axis].x, cubeAxes[axis].y, cubeAxes[axis].z);
    VulkanProbeComponentOf<MeshFilter>(*cubeObject)->SetSharedMesh(PPtr<Object>(mesh));
    MeshRenderer& renderer = *VulkanProbeComponentOf<MeshRenderer>(*cubeObject);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, &material);

    // The sizes arrive as floats and are cut to whole pixels. Size and sRGB mode are set before
    // Create, which makes the texture from them.
    target->SetWidth(int32_t(size[0]));
    target->SetHeight(int32_t(size[1]));
    target->SetSRGBReadWrite(false);
    if (!target->Create())
    {
        std::fprintf(stderr, "error: the camera's target could not be made\n");
        return nullptr;
    }
    Camera* camera = SetupVulkanProbeCamera(*cameraObject, cam, renderingPath);
    if (camera == nullptr)
        return nullptr;
    camera->GetSettings().clearFlags = kClearSolidColor;
    camera->GetSettings().backGroundColor = ColorRGBAf(background[0], background[1], background[2], 1.0f);
    camera->SetTargetTexture(target);
    return camera;
}

int RunProbe(int argc, char** argv, const char* name, const VulkanProbeWanted& wanted,
             const std::function<bool(VulkanProbeValues& values, const char* imageFile)>& body)
{
    // Entries are appended without merging, so a name repeated in wanted would stand in the list
    // twice.
    VulkanProbeWanted all = {{"size", 2}, {"camera", 9}, {"background", 3}, {"cube", 3}};
    all.insert(all.end(), wanted.begin(), wanted.end());
    return RunVulkanProbe(argc, argv, name, all,
                          [&body](VulkanProbeValues& values, const char* imageFile)
                          {
                              // Set around the body alone. The result is kept in a local so that
                              // the provider can be cleared before returning, whether the body
                              // succeeded or not.
                              SetActiveColorSpaceProvider(&ActiveColorSpace);
                              const bool done = body(values, imageFile);
                              SetActiveColorSpaceProvider(nullptr);
                              return done;
                          });
}
} // namespace cubeprobe
