// The probe of the outside geometry check (particle_geometry_check.py): one
// camera's preparation of a 4-particle billboard system and a 2-particle
// mesh system on the recording device, written to
// <test temp>/particle-geometry.txt: the scene's inputs (camera, emitter
// and particle values, the mesh's vertices and triangles), each renderer's
// offsets and counts, and the vertex and index words the jobs wrote.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Particles/Rendering/ParticleRenderPreparation.h"
#include "Support/Scratch.h"
#include "tests/Runtime/Particles/Rendering/ParticleRendererTestSupport.h"

namespace
{
using particletest::ParticleRendererFixture;

// Prepares one billboard and one mesh particle system for a turned camera and prints both the
// scene and the resulting geometry as named lines of text. The test builds the camera first, fills
// the two systems, prepares both renderers in one call and waits for the geometry jobs before
// reading the device's buffer. The inputs are printed from the same local arrays that filled the
// scene, so they match what the jobs saw. Vertices are written as raw words, which keeps their
// bits exact.
class ParticleGeometryProbe : public ParticleRendererFixture
{
};

void PrintFloats(FILE* out, const char* name, const float* values, size_t count)
{
    std::fprintf(out, "%s", name);
    // A blank goes before each number, so a reader can split the line on blanks and take the first
    // piece as the name. Nine digits keep a float exact.
    for (size_t i = 0; i < count; ++i)
        std::fprintf(out, " %.9g", double(values[i]));
    std::fprintf(out, "\n");
}

TEST_F(ParticleGeometryProbe, WritesTheProbeFile)
{
    const char* names[] = {"Camera", nullptr};
    GameObject* cameraObject = CreateGameObject(CoreString("Camera"), names);
    m_GameObjects.push_back(cameraObject);
    Camera& camera = *static_cast<Camera*>(cameraObject->QueryComponentByType(Camera::GetTypeStatic()));
    const Vector3f cameraPosition(1.0f, 2.0f, -10.0f);
    const Quaternionf cameraRotation = EulerToQuaternion(Vector3f(0.15f, 0.35f, 0.05f));
    // The camera is placed before its world-to-camera matrix is read for the preparation; moving
    // it later would leave the printed placement and the geometry at odds.
    static_cast<Transform*>(cameraObject->QueryTransform())->SetPositionAndRotation(cameraPosition, cameraRotation);

    // Billboards in local space under an emitter moved to (0, 1, 0).
    ParticleSystem& billboards = MakeSystem("Billboards");
    Matrix4x4f emitter;
    emitter.SetTranslate(Vector3f(0.0f, 1.0f, 0.0f));
    billboards.ApplyTransformInfo(emitter);
    ParticleArrays& quads = billboards.GetParticles();
    // The count and the default particle values come from this call, so the test's own positions
    // and sizes have to be written after it.
    SetParticles(quads, 4);
    const float quadPositions[4][3] = {
        {0.0f, 0.0f, 0.0f}, {1.5f, -0.5f, 2.0f}, {-2.0f, 1.0f, -1.0f}, {0.5f, 2.0f, 4.0f}};
    const float quadSizes[4] = {1.0f, 0.5f, 0.75f, 0.25f};
    for (uint32_t i = 0; i < 4; ++i)
    {
        quads.position.x[i] = quadPositions[i][0];
        quads.position.y[i] = quadPositions[i][1];
        quads.position.z[i] = quadPositions[i][2];
        quads.startSize.x[i] = quadSizes[i];
    }

    // Mesh copies in world space of a quad with normals and one UV set.
    ParticleSystem& meshes = MakeSystem("Meshes");
    // In world space the particle positions are taken as they stand, unlike the billboards above,
    // which the emitter shifts by 1 in y.
    meshes.main.moveWithTransform = kParticleSystemSimulationSpaceWorld;
    const Vector3f meshPositions[4] = {Vector3f(-0.5f, -0.5f, 0.0f), Vector3f(0.5f, -0.5f, 0.0f),
                                       Vector3f(0.5f, 0.5f, 0.25f), Vector3f(-0.5f, 0.5f, 0.0f)};
    // The normals have unit length, for example 0.6 x 0.6 + 0.8 x 0.8 = 1, and differ between
    // vertices so that a mixed-up order shows in the output.
    const Vector3f meshNormals[4] = {Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.6f, -0.8f),
                                     Vector3f(0.8f, 0.0f, -0.6f), Vector3f(0.0f, 0.0f, -1.0f)};
    const float meshUVs[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    Mesh* mesh = MakeMesh("ProbeQuad");
    ASSERT_TRUE(mesh->SetVertices(meshPositions, 4));
    ASSERT_TRUE(mesh->SetNormals(meshNormals, 4));
    ASSERT_TRUE(mesh->SetUV(0, meshUVs, 2, 4));
    // Two triangles that share the diagonal from vertex 0 to vertex 2. The same six numbers are
    // spelled out again in the mesh_triangles line below and must be kept equal.
    const int32_t triangles[6] = {0, 2, 1, 0, 3, 2};
    ASSERT_TRUE(mesh->SetIndicesForSubMesh(triangles, 6, -1, kPrimitiveTriangles, true));
    ParticleSystemRenderer& meshRenderer = RendererOf(meshes);
    meshRenderer.GetData().m_RenderMode = kParticleRenderModeMesh;
    meshRenderer.SetMeshReference(0, PPtr<Mesh>(mesh));
    // Refreshed after the mesh is filled and assigned, so that the preparation finds its data.
    meshRenderer.RefreshMeshCache();
    ParticleArrays& copies = meshes.GetParticles();
    SetParticles(copies, 2);
    const float copyPositions[2][3] = {{3.0f, 0.0f, 1.0f}, {-1.0f, -1.0f, 2.0f}};
    const float copySizes[2] = {1.5f, 0.75f};
    const float copyRotations[2] = {0.5f, 1.2f};
    // The first colour has four different bytes, which makes a swapped channel visible.
    const uint32_t copyColors[2] = {0xFF2040C0u, 0x80FFFFFFu};
    for (uint32_t i = 0; i < 2; ++i)
    {
        copies.position.x[i] = copyPositions[i][0];
        copies.position.y[i] = copyPositions[i][1];
        copies.position.z[i] = copyPositions[i][2];
        copies.startSize.x[i] = copySizes[i];
        copies.rotation.z[i] = copyRotations[i];
        copies.startColor[i] = copyColors[i];
    }

    // Billboards come first and mesh copies second; the renderer lines in the file follow this
    // order.
    ParticleSystemRenderer* renderers[2] = {&RendererOf(billboards), &meshRenderer};
    PrepareParticleRenderersFor(renderers, 2, &camera, camera.GetWorldToCameraMatrix());
    // The vertices and indices are written by jobs, so reading the buffer before this call could
    // catch them half done.
    device.FinishDynamicGeometryJobs();

    const std::string path = testsupport::TestTempFolder() + "/particle-geometry.txt";
    FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    PrintFloats(out, "camera_position", &cameraPosition.x, 3);
    PrintFloats(out, "camera_rotation", &cameraRotation.x, 4);
    // Elements 12 to 14 of the matrix hold its translation, here (0, 1, 0).
    PrintFloats(out, "emitter_translation", &emitter.m_Data[12], 3);
    PrintFloats(out, "quad_positions", &quadPositions[0][0], 12);
    PrintFloats(out, "quad_sizes", quadSizes, 4);
    PrintFloats(out, "mesh_positions", &meshPositions[0].x, 12);
    PrintFloats(out, "mesh_normals", &meshNormals[0].x, 12);
    PrintFloats(out, "mesh_uvs", meshUVs, 8);
    std::fprintf(out, "mesh_triangles 0 2 1 0 3 2\n");
    PrintFloats(out, "copy_positions", &copyPositions[0][0], 6);
    PrintFloats(out, "copy_sizes", copySizes, 2);
    PrintFloats(out, "copy_rotations", copyRotations, 2);
    std::fprintf(out, "copy_colors %u %u\n", copyColors[0], copyColors[1]);
    for (ParticleSystemRenderer* renderer : renderers)
    {
        const ParticleRenderData& data = renderer->GetRenderData();
        // The two byte offsets tell a reader where a renderer's part begins within the vertex and
        // index lists printed further down.
        std::fprintf(out, "renderer %d %d %d %u\n", data.vertexByteOffset, data.indexByteOffset, data.particleCount,
                     data.vertexStride);
    }
    const gfxtest::TestDynamicGeometryBuffer& buffer = device.Geometry();
    // Vertex count times stride gives bytes, and four bytes make a word.
    const uint32_t words = buffer.GetReleasedVertexCount() * buffer.GetStride() / 4;
    std::fprintf(out, "vertex_words");
    for (uint32_t i = 0; i < words; ++i)
    {
        uint32_t word;
        // Copying the bytes reads a word without assuming that the buffer is aligned for it.
        std::memcpy(&word, buffer.GetVertexBytes() + 4 * i, 4);
        std::fprintf(out, " %u", word);
    }
    std::fprintf(out, "\nindices");
    for (uint32_t i = 0; i < buffer.GetReleasedIndexCount(); ++i)
        std::fprintf(out, " %u", unsigned(buffer.GetIndices()[i]));
    std::fprintf(out, "\n");
    std::fclose(out);
    // The two mesh copies take 2 x 6 = 12 indices and the four quads 4 x 6 = 24.
    EXPECT_EQ(buffer.GetReleasedIndexCount(), 12u + 24u);
}
} // namespace
