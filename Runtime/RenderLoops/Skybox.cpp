/*
 * Draws a material as the sky behind a camera and keeps the two static meshes it is drawn with.
 * RenderSkyboxMaterial saves the device's matrices, sets the sky's own matrices and lighting
 * values, hands over to DrawSkyboxMaterial and puts the matrices back. That draw looks up the
 * material's active sub-shader and takes either the cube path or the sphere path, setting up each
 * pass before issuing its draw. Both paths fetch their mesh through EnsureMesh, so the buffers in
 * s_Cube and s_Sphere are built on demand and rebuilt after a device change. Those two caches are
 * the state the draws share.
 */
#include "Runtime/RenderLoops/Skybox.h"

#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraServices.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightShaderValues.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"

namespace
{
constexpr int32_t kVertexBufferTarget = 1;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int32_t kTopologyTriangles = 0;

// One built-in mesh: its buffer on the device that made it (known by the
// device's serial, so a device made at a destroyed one's address is told
// apart) and its count.
struct SkyboxMesh
{
    GfxBuffer* buffer = nullptr;
    GfxDevice* device = nullptr;
    uint32_t deviceSerial = 0;
    // Stays 0 when the buffer could not be created, which makes DrawRange refuse the mesh.
    uint32_t vertexCount = 0;
    // Obtained from the device along with the buffer; ReleaseMesh drops the pointer without
    // deleting it.
    VertexDeclaration* declaration = nullptr;
};
SkyboxMesh s_Cube;
SkyboxMesh s_Sphere;

// Must match the vertex structs byte for byte: position takes bytes 0 to 11, the packed colour 12
// to 15, and the UV starts at 16. Two UV floats end the vertex at 24 (cube), three at 28 (sphere).
VertexChannelsInfo SkyboxLayout(uint8_t uvDimension)
{
    VertexChannelsInfo layout;
    layout.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kVertexChannelColor] = {0, 12, kVertexFormatColor, 4};
    layout.channels[kVertexChannelTexCoord0] = {0, 16, kVertexFormatFloat, uvDimension};
    return layout;
}

// Deletes the buffer when the current device made it.
void ReleaseMesh(SkyboxMesh& mesh)
{
    GfxDevice& device = GetGfxDevice();
    if (mesh.buffer != nullptr && mesh.device == &device && mesh.deviceSerial == device.GetSerial())
        device.DeleteBuffer(mesh.buffer);
    // Cleared even when nothing was deleted, so a second release does nothing and the next
    // EnsureMesh starts from an empty record.
    mesh = SkyboxMesh();
}

// The mesh's buffer on the current device, made (again) when missing, made
// by another device or lost.
template<class Vertex>
SkyboxMesh& EnsureMesh(SkyboxMesh& mesh, uint8_t uvDimension, void (*build)(std::vector<Vertex>&))
{
    GfxDevice& device = GetGfxDevice();
    // False for a fresh record too, whose device is null; it then takes the plain reset below.
    const bool ownDevice = mesh.device == &device && mesh.deviceSerial == device.GetSerial();
    // A buffer that failed to be created is null here, so creation is tried again at the next
    // call.
    if (mesh.buffer != nullptr && ownDevice && !mesh.buffer->IsContentLost())
        return mesh;
    // Another device's buffer is not this device's to delete.
    if (ownDevice)
        ReleaseMesh(mesh);
    else
        mesh = SkyboxMesh();
    std::vector<Vertex> vertices;
    build(vertices);
    GfxBufferDesc desc;
    // In bytes: the cube's 36 vertices of 24 bytes make 864.
    desc.size = int32_t(vertices.size() * sizeof(Vertex));
    desc.target = kVertexBufferTarget;
    desc.usage = 0;
    desc.stride = int32_t(sizeof(Vertex));
    mesh.buffer = device.CreateBuffer(desc, vertices.data(), 0);
    mesh.device = &device;
    mesh.deviceSerial = device.GetSerial();
    mesh.vertexCount = mesh.buffer != nullptr ? uint32_t(vertices.size()) : 0u;
    mesh.declaration = device.GetVertexDeclaration(SkyboxLayout(uvDimension));
    return mesh;
}

void BuildCube(std::vector<SkyboxCubeVertex>& out)
{
    // The builder writes through a raw pointer, so all 36 elements must exist before the call.
    out.resize(kSkyboxCubeVertexCount);
    BuildSkyboxCubeVertices(out.data());
}

// Wraps the builder to give it the signature EnsureMesh expects; a function pointer cannot carry
// the default of two refinement passes.
void BuildSphere(std::vector<SkyboxSphereVertex>& out)
{
    BuildSkyboxSphereVertices(out);
}

const SkyboxMesh& GetSkyboxCubeMesh()
{
    // The UV dimension has to agree with the vertex type's uv member: 2 floats here, 3 for the
    // sphere.
    return EnsureMesh<SkyboxCubeVertex>(s_Cube, 2, &BuildCube);
}

const SkyboxMesh& GetSkyboxSphereMesh()
{
    return EnsureMesh<SkyboxSphereVertex>(s_Sphere, 3, &BuildSphere);
}

// --- Sphere geometry --------------------------------------------------------------

struct Triangle
{
    Vector3f v[3];
};

// Pushes the middle of a chord back out to the unit sphere: (1, 0, 0) and (0, 1, 0) average to
// (0.5, 0.5, 0), which becomes about (0.707, 0.707, 0). Opposite points would average to zero, but
// no edge of the starting octahedron joins such a pair.
Vector3f Midpoint(const Vector3f& a, const Vector3f& b)
{
    return Normalize((a + b) * 0.5f);
}

// Replaces each triangle with three corner triangles and a central one, all in the parent's
// winding. `in` and `out` must be different vectors, because `out` is cleared before `in` is read.
void Subdivide(const std::vector<Triangle>& in, std::vector<Triangle>& out)
{
    out.clear();
    for (const Triangle& t : in)
    {
        const Vector3f ab = Midpoint(t.v[0], t.v[1]), bc = Midpoint(t.v[1], t.v[2]), ca = Midpoint(t.v[2], t.v[0]);
        out.push_back({{t.v[0], ab, ca}});
        out.push_back({{ab, t.v[1], bc}});
        out.push_back({{ca, bc, t.v[2]}});
        out.push_back({{ab, bc, ca}});
    }
}

// Splits the triangles near the horizon into three along the two edges with
// the larger height differences.
void Refine(const std::vector<Triangle>& in, float threshold, std::vector<Triangle>& out)
{
    out.clear();
    for (const Triangle& t : in)
    {
        // One vertex outside the band is enough to keep a triangle as it is: with a threshold of
        // 0.5, heights 0.4, 0.5 and 0.6 are copied unchanged.
        if (std::fabs(t.v[0].y) > threshold || std::fabs(t.v[1].y) > threshold || std::fabs(t.v[2].y) > threshold)
        {
            out.push_back(t);
            continue;
        }
        // Edge e runs from vertex e to vertex e + 1; the whole one is
        // opposite the apex.
        int32_t whole = 0;
        float smallest = std::fabs(t.v[0].y - t.v[1].y);
        for (int32_t e = 1; e < 3; ++e)
        {
            const float difference = std::fabs(t.v[e].y - t.v[(e + 1) % 3].y);
            // The strict comparison keeps the lowest-numbered edge on a tie.
            if (difference < smallest)
            {
                smallest = difference;
                whole = e;
            }
        }
        // Edge e uses vertices e and e + 1, so the remaining vertex is e + 2, modulo 3. With whole
        // = 1 the apex is vertex 0, and b and c are vertices 1 and 2; going round in this order
        // keeps the winding.
        const int32_t apex = (whole + 2) % 3;
        const Vector3f a = t.v[apex], b = t.v[(apex + 1) % 3], c = t.v[(apex + 2) % 3];
        const Vector3f ab = Midpoint(a, b), ca = Midpoint(c, a);
        out.push_back({{a, ab, ca}});
        // The quadrilateral ab, b, c, ca along its shorter diagonal.
        if (SqrMagnitude(c - ab) <= SqrMagnitude(ca - b))
        {
            // Cut from ab to c; both halves follow the order ab, b, c, ca and so keep the winding.
            out.push_back({{ab, b, c}});
            out.push_back({{ab, c, ca}});
        }
        else
        {
            // Cut from b to ca, in the same winding.
            out.push_back({{ab, b, ca}});
            out.push_back({{b, c, ca}});
        }
    }
}

// --- Matrices and lighting --------------------------------------------------------

Matrix4x4f SkyWorldMatrix(float scale, const Vector3f& position)
{
    // Scale and translation without rotation, so the sky stays aligned with the world axes however
    // the camera turns. The position is written straight into the last column and is therefore not
    // scaled.
    Matrix4x4f world;
    world.SetScale(Vector3f(scale, scale, scale));
    world.Get(0, 3) = position.x;
    world.Get(1, 3) = position.y;
    world.Get(2, 3) = position.z;
    return world;
}

// Depth stays below the far plane however far the sky is.
void KeepDepthBelowFar(Matrix4x4f& projection, float nearPlane)
{
    // The capability value counts millionths: 1 gives e = 0.000001.
    const float e = GetGraphicsCaps().farPlaneEpsilon * 0.000001f;
    // With a perspective projection, a point at distance d gets clip w = d and depth (1 - e) - (2
    // - e) * near / d. That is -1 at d = near and rises towards 1 - e as d grows, so it never
    // reaches 1. `nearPlane` must be the value the projection was built with, or the two would
    // disagree about where depth starts.
    projection.Get(2, 2) = e - 1.0f;
    projection.Get(2, 3) = (e - 2.0f) * nearPlane;
    projection.Get(3, 2) = -1.0f;
}

// A stereo camera keeps its own matrices when a VR device draws it and its
// state allows.
bool UsesStereoMatrices(const Camera& camera)
{
    if (!camera.GetStereoEnabled())
        return false;
    // Both callbacks are optional, with opposite defaults: without isActive the device counts as
    // inactive, while without deviceStateQuery the state counts as allowing. A query that returns
    // true rules the stereo matrices out.
    const VRDeviceQueries* vr = GetCameraServices().vr;
    if (vr == nullptr || vr->isActive == nullptr || !vr->isActive())
        return false;
    return vr->deviceStateQuery == nullptr || !vr->deviceStateQuery();
}

bool IsSphereLightMode(int32_t mode)
{
    return mode == kLightModeAlways || mode == kLightModeVertex || mode == kLightModeForwardBase;
}

void DrawRange(GfxDevice& device, const SkyboxMesh& mesh, uint32_t stride, uint32_t first, uint32_t count,
               int32_t channels)
{
    // Also covers a mesh whose creation failed. For the cube's last face, 30 + 6 = 36 just fits
    // the 36 vertices.
    if (mesh.buffer == nullptr || first + count > mesh.vertexCount)
        return;
    const VertexStreamSource stream{mesh.buffer, stride};
    DrawBufferRange range;
    range.topology = kTopologyTriangles;
    range.firstVertex = first;
    range.vertexCount = count;
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, mesh.declaration, ChannelAssigns(channels));
}
} // namespace

// --- Skybox component -----------------------------------------------------------------

ORVEX_IMPLEMENT_CLASS(Skybox, 45)
IMPLEMENT_OBJECT_SERIALIZE(Skybox)

template<class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox");
}

void Skybox::Reset()
{
    Super::Reset();
    // With no custom material the camera falls back to the one in the render settings.
    m_CustomSkybox = PPtr<Material>();
}

// --- Meshes -----------------------------------------------------------------------------

void BuildSkyboxCubeVertices(SkyboxCubeVertex out[kSkyboxCubeVertexCount])
{
    // Corners A, B, C, D of each face, drawn as (A, B, C) and (A, C, D).
    static const float kFaces[6][4][3] = {
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},     // +Z
        {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}, // -Z
        {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},     // +X
        {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}}, // -X
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},     // +Y
        {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}, // -Y
    };
    // UVs for corners A to D, the same on each face: A is the top left with V = 1, C the bottom
    // right with V = 0.
    static const float kUV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    static const int32_t kCorners[6] = {0, 1, 2, 0, 2, 3};
    // The face order is a contract with DrawFace, which finds face i at vertex i * 6 and draws it
    // with pass i.
    for (int32_t face = 0; face < 6; ++face)
        for (int32_t i = 0; i < 6; ++i)
        {
            const int32_t corner = kCorners[i];
            const float* p = kFaces[face][corner];
            // For face 2 (+X) and i = 4, the corner is 2 (C), so out[16] gets position (1, -1, -1)
            // and UV (1, 0).
            out[face * 6 + i] = {Vector3f(p[0], p[1], p[2]), kWhite, {kUV[corner][0], kUV[corner][1]}};
        }
}

void BuildSkyboxSphereVertices(std::vector<SkyboxSphereVertex>& out, int32_t refinementPasses)
{
    const Vector3f up(0, 1, 0), down(0, -1, 0), px(1, 0, 0), nx(-1, 0, 0), pz(0, 0, 1), nz(0, 0, -1);
    // An octahedron: four triangles around the top vertex and four around the bottom one.
    std::vector<Triangle> triangles = {
        {{up, nz, px}},   {{up, px, pz}},   {{up, pz, nx}},   {{up, nx, nz}},
        {{down, px, nz}}, {{down, pz, px}}, {{down, nx, pz}}, {{down, nz, nx}},
    };
    std::vector<Triangle> next;
    // Each round multiplies the count by four: 8, 32, 128, 512.
    for (int32_t i = 0; i < 3; ++i)
    {
        Subdivide(triangles, next);
        triangles.swap(next);
    }
    // The second pass works on the first one's output, so triangles lying wholly within 0.25 of
    // the horizon are split again, giving the finest detail there.
    const float thresholds[2] = {0.5f, 0.25f};
    // Zero or a negative count skips refinement, and anything above 2 is held to the two
    // thresholds there are.
    for (int32_t i = 0; i < refinementPasses && i < 2; ++i)
    {
        Refine(triangles, thresholds[i], next);
        triangles.swap(next);
    }
    out.clear();
    // Three vertices per triangle with none shared, since the mesh is drawn without indices.
    out.reserve(triangles.size() * 3);
    for (const Triangle& t : triangles)
        for (const Vector3f& v : t.v)
            out.push_back({v, kWhite, v});
}

void ReleaseSkyboxMeshes()
{
    // Emptied records are not final: a later draw builds its mesh again.
    ReleaseMesh(s_Cube);
    ReleaseMesh(s_Sphere);
}

// --- Drawing ----------------------------------------------------------------------------

void SetupSkyboxMatrices(const Camera& camera)
{
    GfxDevice& device = GetGfxDevice();
    const CameraSettings& settings = camera.GetSettings();
    // A far clip of 1000 gives a scale of 10000. Geometry that distant is not cut off because the
    // projection set below has no far limit.
    const Matrix4x4f world = SkyWorldMatrix(settings.farClip * 10.0f, camera.GetPosition());
    // A near clip of 0.3 becomes 0.003.
    const float nearPlane = settings.nearClip * 0.01f;
    if (device.GetSinglePassStereo() != 0)
    {
        // The eyes differ in both projection and view, so each gets its own pair; the depth
        // rewrite is applied to each projection alike.
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            Matrix4x4f projection;
            camera.GetStereoProjectionForNear(eye, nearPlane, projection);
            KeepDepthBelowFar(projection, nearPlane);
            device.SetStereoMatrix(eye, kStereoMatrixProjection, projection);
            device.SetStereoMatrix(eye, kStereoMatrixView, camera.GetStereoViewMatrix(eye));
        }
    }
    else
    {
        // The view is not set on this path: the sky is drawn with whichever view the device
        // already holds.
        Matrix4x4f projection;
        if (!settings.orthographic)
            projection = camera.GetPlainProjectionMatrix(nearPlane);
        KeepDepthBelowFar(projection, nearPlane);
        device.SetProjectionMatrix(projection);
    }
    // One world matrix serves both eyes, centred on the camera's position and not on either eye's.
    device.SetWorldMatrix(world);
}

// The projection is left alone here, so the camera's far plane still clips and the mesh has to fit
// inside it. With a far clip of 1000 the scale is about 571.6, which puts the cube's corners 990
// away and the sphere's surface 571.6 away.
void SetupSkyboxMatricesStereo(const Camera& camera)
{
    // The unit cube's corners then lie at 0.99 of the far plane.
    const float scale = camera.GetSettings().farClip * 0.99f / std::sqrt(3.0f);
    GetGfxDevice().SetWorldMatrix(SkyWorldMatrix(scale, camera.GetPosition()));
}

void SetupSkyboxLighting()
{
    // Looked up once, at the first call, and kept. A name that is not found stays -1, which `set`
    // ignores.
    static const int32_t lightColor = []
    {
        int32_t index = -1;
        return FindBuiltinVectorParam("_LightColor0", index) ? index : -1;
    }();
    static const int32_t lightPosition = []
    {
        int32_t index = -1;
        return FindBuiltinVectorParam("_WorldSpaceLightPos0", index) ? index : -1;
    }();
    static const char* const kSHNames[7] = {"orvex_SHAr", "orvex_SHAg", "orvex_SHAb", "orvex_SHBr",
                                            "orvex_SHBg", "orvex_SHBb", "orvex_SHC"};
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    const auto set = [&values](int32_t index, const Vector4f& value)
    {
        // Guards the fixed-size array against unknown names and out-of-range indices.
        if (index >= 0 && index < kBuiltinVectorCount)
            values.vectors[index] = value;
    };

    Vector4f color(0.0f, 0.0f, 0.0f, 0.0f);
    const RenderSettings* settings = GetRenderSettings();
    if (const Light* sun = settings != nullptr ? settings->GetSun() : nullptr)
        if (GetCubeProbeRenderCount() == 0)
            color = sun->GetLightData().m_GpuLight.color;
    // Set even when the colour stays zero, so a shader can still read a sun direction while a cube
    // probe renders. The w of 0 marks a direction, not a position.
    const Vector3f d = GetSkyboxSunDirection();
    const Vector4f direction(d.x, d.y, d.z, 0.0f);
    set(lightColor, color);
    set(lightPosition, direction);

    // The vertex light set-up takes a keyword set in any case; without a global context it gets
    // this throwaway one.
    ShaderKeywordBits scratch;
    ShadingContext* context = ShadingContext::GetGlobal();
    SetupLegacyVertexLights(0, nullptr, context != nullptr ? context->keywords : scratch);

    Vector4f sh[7];
    // A default-constructed probe is converted and not written as literal zeros. Entry i goes to
    // name i, so kSHNames must keep the order in which the seven constants are produced.
    SphericalHarmonicsL2().GetShaderConstants(sh);
    for (int32_t i = 0; i < 7; ++i)
    {
        int32_t index = -1;
        if (FindBuiltinVectorParam(kSHNames[i], index))
            set(index, sh[i]);
    }
}

namespace
{
// The material's active sub-shader and its index, or null.
const SubShader* ActiveSkySubShader(Material& material, const RuntimeShader** runtimeOut, int32_t& index)
{
    Shader* shader = material.GetShader();
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // A non-null result also promises that the global shading context exists; DrawFace and
    // DrawSkyboxMaterial dereference it without another test.
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0 || ShadingContext::GetGlobal() == nullptr)
        return nullptr;
    // `index` may be written even when null is returned, whereas `runtimeOut` is set on success
    // alone. Callers must test the result before using either.
    index = runtime->activeSubShader;
    if (index < 0 || index >= runtime->GetSubShaderCount())
        return nullptr;
    *runtimeOut = runtime;
    return runtime->GetSubShader(index);
}

void DrawFace(Material& material, const SubShader& subShader, int32_t subShaderIndex, int32_t face)
{
    // The range tests come first because GetPass is reached only with a valid index. `face` is
    // both pass number and cube face, hence the separate limit of 6.
    if (face < 0 || face >= subShader.GetPassCount() || face >= 6 || subShader.GetPass(face)->unsupported)
        return;
    // Must precede the draw: it binds the pass and returns the vertex channels the draw needs, or
    // -1 on failure.
    const int32_t channels = material.SetPass(face, *ShadingContext::GetGlobal(), subShaderIndex, 0);
    if (channels != -1)
        DrawRange(GetGfxDevice(), GetSkyboxCubeMesh(), sizeof(SkyboxCubeVertex), uint32_t(face) * 6u, 6u, channels);
}
} // namespace

// Does not ask for a six-pass material: any pass number below both the pass count and 6 is drawn
// over its face.
void DrawSkyboxFacePass(Material& material, int32_t pass)
{
    const RuntimeShader* runtime = nullptr;
    int32_t subShaderIndex = 0;
    if (const SubShader* subShader = ActiveSkySubShader(material, &runtime, subShaderIndex))
        DrawFace(material, *subShader, subShaderIndex, pass);
}

void DrawSkyboxMaterial(Material& material)
{
    const RuntimeShader* runtime = nullptr;
    int32_t subShaderIndex = 0;
    const SubShader* subShader = ActiveSkySubShader(material, &runtime, subShaderIndex);
    if (subShader == nullptr)
        return;
    const int32_t passCount = subShader->GetPassCount();
    // A lit shader with exactly six passes goes to the sphere loop, so the pass count alone does
    // not decide.
    if (passCount == 6 && !runtime->usesLighting)
    {
        for (int32_t face = 0; face < 6; ++face)
            DrawFace(material, *subShader, subShaderIndex, face);
        return;
    }
    for (int32_t pass = 0; pass < passCount; ++pass)
    {
        const ShaderPass* shaderPass = subShader->GetPass(pass);
        if (shaderPass->unsupported || !IsSphereLightMode(shaderPass->lightMode))
            continue;
        const int32_t channels = material.SetPass(pass, *ShadingContext::GetGlobal(), subShaderIndex, 0);
        if (channels == -1)
            continue;
        // Fetched after the pass is set up, so the sphere is not built for a material with no
        // drawable sphere pass.
        const SkyboxMesh& sphere = GetSkyboxSphereMesh();
        DrawRange(GetGfxDevice(), sphere, sizeof(SkyboxSphereVertex), 0u, sphere.vertexCount, channels);
    }
}

Vector3f GetSkyboxSunDirection()
{
    const RenderSettings* settings = GetRenderSettings();
    const Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    if (sun == nullptr)
        return Vector3f(0.0f, 0.0f, -1.0f);
    // The transform is preferred; the matrix kept in the light's data is the fallback when there
    // is no game object or transform. An unrotated sun gives (0, 0, -1), the same as having no
    // sun.
    const GameObject* gameObject = sun->GetGameObjectPtr();
    const Transform* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
    return transform != nullptr ? transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f))
                                : sun->GetLightData().m_LocalToWorld.MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f));
}

void RenderSkyboxMaterial(Material* material, Camera& camera)
{
    const RuntimeShader* runtime = nullptr;
    int32_t subShaderIndex = 0;
    // Tested before any device state is touched, so a material that cannot be drawn costs no save
    // and restore. The sub-shader found here is discarded; DrawSkyboxMaterial looks it up again.
    if (material == nullptr || ActiveSkySubShader(*material, &runtime, subShaderIndex) == nullptr)
        return;

    GfxDevice& device = GetGfxDevice();
    // Copies, not references: the set-up below overwrites the device's matrices.
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    // Read once so that saving and restoring the stereo constants stay paired.
    const bool singlePassStereo = device.GetSinglePassStereo() != 0;
    if (singlePassStereo)
        device.SaveStereoConstants(nullptr);

    if (UsesStereoMatrices(camera))
        SetupSkyboxMatricesStereo(camera);
    else
        SetupSkyboxMatrices(camera);
    // These values stay on the device after the draw; the restore below covers matrices and stereo
    // constants alone.
    SetupSkyboxLighting();

    DrawSkyboxMaterial(*material);

    if (singlePassStereo)
        device.RestoreStereoConstants(nullptr);
    // Setting the view resets the world matrix: the world goes last.
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
    device.SetWorldMatrix(savedWorld);
}
