#pragma once

// A camera's sky: the Skybox component that lets one camera override the
// scene's skybox material, and RenderSkyboxMaterial, which draws a skybox
// material around a camera at the far end of the depth range.
//
// Material choice (Camera::GetSkyboxMaterial): the camera game object's
// Skybox when it is enabled and has a material, else the render settings'.
//
// Drawing: the mono path scales the mesh to ten times the far plane and
// keeps depth below the far plane through the projection (near plane at a
// hundredth of the camera's, the three depth entries rewritten); a stereo
// camera drawn by a VR device whose state allows it keeps the camera's
// matrices and scales the mesh to just inside the far plane. The sun's
// colour and direction, zero vertex lights and a zero ambient probe are the
// lighting values. A material of exactly six passes whose shader has no lit
// pass draws the six cube faces, face i with pass i (+Z, -Z, +X, -X, +Y,
// -Y); any other material draws the sphere once per pass of the active
// sub-shader whose light mode is Always, Vertex or ForwardBase. Passes
// marked unsupported or whose set-up fails are skipped. The device's
// world, view and projection (and, in single-pass stereo, its stereo
// constants) come back afterwards.
//
// Meshes: the cube (36 vertices of 24 bytes: position, colour, UV) and the
// sphere (an octahedron split three times into 512 triangles, then refined
// near the horizon, 28 bytes a vertex: position, colour, 3D UV equal to the
// position) are static vertex buffers made on first use and made again when
// the device reports their content lost; ReleaseSkyboxMeshes frees them
// before the device goes.
//
// Skybox: persistent id 45, serialized after the Behaviour fields as
// "m_CustomSkybox" (PPtr<Material>); no manager, found through its game
// object at render time.
//
// Threading: main thread (the thread that owns the device); the mesh caches
// are not locked.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/PPtr.h"

class Camera;
class Material;

class Skybox : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Skybox(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    ORVEX_DECLARE_CLASS(Skybox, Behaviour)

    void RegisterActive() override {}
    void UnregisterActive() override {}
    void Reset() override;

    // The custom material, or null.
    Material* GetMaterial() const { return m_CustomSkybox.Resolve(); }
    void SetMaterial(Material* material) { m_CustomSkybox = material; }

private:
    PPtr<Material> m_CustomSkybox;
};

// Draws `material` as the camera's sky into the current target; a null
// material draws nothing.
void RenderSkyboxMaterial(Material* material, Camera& camera);

// The sky drawn for the device's current view and projection, without a
// camera: the meshes where the device's world matrix puts them, lit by what
// the caller set. DrawSkyboxFacePass draws pass `pass` of a six-sided
// skybox over the cube mesh's face of that index; DrawSkyboxMaterial draws
// the whole material as RenderSkyboxMaterial does (the six faces, or every
// sphere pass over the sphere mesh). A pass that is unsupported or fails to
// set up draws nothing.
void DrawSkyboxFacePass(Material& material, int32_t pass);
void DrawSkyboxMaterial(Material& material);
// The sun's direction the sky is lit from: its transform's -Z axis, or
// (0, 0, -1) without a sun.
Vector3f GetSkyboxSunDirection();

// The steps of the draw. Mono: the sky's world matrix at ten times the far
// plane and the projection (identity when orthographic) with its near plane
// at a hundredth of the camera's and depth kept below the far plane; in
// single-pass stereo each eye's projection and view instead. Stereo: only
// the world matrix, scaled to just inside the far plane. Lighting: the
// sun's "_LightColor0" (zero without a sun or while a cube probe renders)
// and "_WorldSpaceLightPos0" (its transform's -Z axis, else
// (0, 0, -1, 0)), no vertex lights, a zero ambient probe.
void SetupSkyboxMatrices(const Camera& camera);
void SetupSkyboxMatricesStereo(const Camera& camera);
void SetupSkyboxLighting();

// The built-in meshes' vertices (also what the buffers hold).
struct SkyboxCubeVertex
{
    Vector3f position;
    uint32_t color;
    float uv[2];
};
static_assert(sizeof(SkyboxCubeVertex) == 24, "skybox cube vertices are 24 bytes");
struct SkyboxSphereVertex
{
    Vector3f position;
    uint32_t color;
    Vector3f uv;
};
static_assert(sizeof(SkyboxSphereVertex) == 28, "skybox sphere vertices are 28 bytes");

constexpr int32_t kSkyboxCubeVertexCount = 36;
void BuildSkyboxCubeVertices(SkyboxCubeVertex out[kSkyboxCubeVertexCount]);
// The sphere as a triangle list; `refinementPasses` (0 to 2) of the horizon
// refinement are applied after the three uniform subdivisions.
void BuildSkyboxSphereVertices(std::vector<SkyboxSphereVertex>& out, int32_t refinementPasses = 2);

// Frees both meshes' buffers on the current device (before it goes).
void ReleaseSkyboxMeshes();
