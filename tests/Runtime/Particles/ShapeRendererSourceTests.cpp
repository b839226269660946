// The shape module's renderer sources: the mesh a MeshRenderer draws with the
// colours of its materials, and the mesh of a SkinnedMeshRenderer deformed by
// its bones for the update.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "tests/Runtime/Particles/DetachedParticleSystem.h"
#include "tests/Runtime/Renderers/SkinnedMeshRendererFixture.h"

namespace
{
class ShapeRendererSource : public skinnedtest::SkinnedMeshRendererTest
{
protected:
    // n white particles at the origin moving along +z, placed by the shape
    // for one update.
    void Emit(ShapeModule& shape, uint32_t n)
    {
        particles->SetCount(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            particles->position.x[i] = particles->position.y[i] = particles->position.z[i] = 0.0f;
            particles->velocity.x[i] = particles->velocity.y[i] = 0.0f;
            particles->velocity.z[i] = 1.0f;
            particles->startColor[i] = 0xFFFFFFFFu;
        }
        shape.AcquireMeshData(system, "Sys");
        shape.Emit(ParticleSystemState(), *particles, EmissionState(), Matrix4x4f(), 0, false, n);
        shape.ReleaseMeshData();
    }
    // The fixture's strip on its two-bone skeleton, two influences a
    // vertex.
    SkinnedMeshRenderer& SkinnedStrip()
    {
        SkinnedMeshRenderer& renderer = NewRenderer();
        renderer.SetSharedMesh(Strip());
        renderer.SetQuality(2);
        Skeleton(renderer);
        return renderer;
    }
    static void FromSkinnedVertices(ShapeModule& shape, const SkinnedMeshRenderer& renderer)
    {
        shape.type = kShapeSkinnedMeshSource;
        shape.m_SkinnedMeshRenderer = renderer.GetInstanceID();
        shape.placementMode = kPlaceVertex;
    }
    Material* NewMaterial(const char* property, const Vector4f& colour)
    {
        Material* material = Material::CreateMaterial(nullptr, 0);
        if (property != nullptr)
            material->SetColor(FastPropertyName(property).index, colour);
        m_Extra.push_back(material);
        return material;
    }
    // The property names are interned (the module's colour names with them).
    void SetUp() override
    {
        SkinnedMeshRendererTest::SetUp();
        m_OwnsNames = !HasShaderPropertyNameMap();
        if (m_OwnsNames)
            FastPropertyName::StaticInitialize();
    }
    void TearDown() override
    {
        if (m_OwnsNames)
            FastPropertyName::StaticDestroy();
        particles->Release();
        SkinnedMeshRendererTest::TearDown();
    }

    bool m_OwnsNames = false;
    DetachedParticleSystem system;
    ParticleArrays* particles = ParticleArrays::Create();
};
} // namespace

TEST_F(ShapeRendererSource, AMeshRendererSourceTintsEachSubmeshByItsMaterialAndLosesItsSourceWithTheRenderer)
{
    // One triangle of area 3 per submesh; no vertex colours.
    Mesh* mesh = MakeMesh("Rock");
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 2, 0)};
    mesh->SetVertices(positions, 3);
    mesh->SetSubMeshCount(3, false);
    const int32_t indices[3] = {0, 1, 2};
    for (int32_t s = 0; s < 3; ++s)
        ASSERT_TRUE(mesh->SetIndicesForSubMesh(indices, 3, s, kPrimitiveTriangles, true));
    GameObject& gameObject = NewGameObject("Rock", {"MeshFilter", "MeshRenderer"});
    static_cast<MeshFilter*>(gameObject.QueryComponentByType(MeshFilter::GetTypeStatic()))->SetMesh(mesh);
    MeshRenderer& renderer =
        *static_cast<MeshRenderer*>(gameObject.QueryComponentByType(MeshRenderer::GetTypeStatic()));
    ASSERT_EQ(renderer.GetCachedMesh(), mesh);
    // A "_TintColor"-only material, one with neither colour; the third
    // submesh has no material.
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(0, NewMaterial("_TintColor", Vector4f(1.0f, 0.5f, 0.0f, 1.0f)));
    renderer.SetMaterial(1, NewMaterial(nullptr, Vector4f()));

    ShapeModule& shape = system.GetModules().shape;
    shape.type = kShapeMeshRendererSource;
    shape.m_MeshRenderer = renderer.GetInstanceID();
    shape.placementMode = kPlaceTriangle;
    const uint32_t n = 3000;
    Emit(shape, n);
    ASSERT_EQ(shape.meshSource.cachedMesh, mesh);
    // Bytes as x * 255 + 0.5: (255, 128, 0, 255).
    const uint32_t tint = 0xFF0080FFu;
    EXPECT_EQ(shape.submeshColors.size(), 3u);
    EXPECT_EQ(shape.submeshColors[0], tint);
    EXPECT_EQ(shape.submeshColors[1], 0xFFFFFFFFu);
    EXPECT_EQ(shape.submeshColors[2], 0xFFFFFFFFu);
    uint32_t tinted = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t c = particles->startColor[i];
        ASSERT_TRUE(c == tint || c == 0xFFFFFFFFu) << std::hex << c;
        tinted += c == tint;
        ASSERT_NEAR(particles->position.x[i] / 3.0f + particles->position.y[i] / 2.0f, 0.5f, 0.5f + 1e-5f);
    }
    // Three triangles of equal area: a third each.
    EXPECT_NEAR(double(tinted) / n, 1.0 / 3.0, 5.0 * std::sqrt((1.0 / 3.0) * (2.0 / 3.0) / n));

    // The renderer gone: no source, the particles keep the emitter's place.
    DestroyObjectHighLevel(&renderer, true);
    Emit(shape, 4);
    EXPECT_EQ(shape.meshSource.cachedMesh, nullptr);
    EXPECT_EQ(particles->position.x[0], 0.0f);
    EXPECT_EQ(particles->velocity.z[0], 1.0f);
}

TEST_F(ShapeRendererSource, ASkinnedSourcePlacesParticlesOnTheVerticesItsBonesDeform)
{
    SkinnedMeshRenderer& renderer = SkinnedStrip();
    Mesh* mesh = renderer.GetMesh();

    ShapeModule& shape = system.GetModules().shape;
    FromSkinnedVertices(shape, renderer);
    const uint32_t n = 400;
    Emit(shape, n);
    ASSERT_EQ(shape.meshSource.cachedMesh, mesh);
    EXPECT_EQ(shape.meshSource.skinData, nullptr) << "released with the update";

    // The strip's vertex v lies at (v / 2, +-0.5, 0) with weight x / 3 on
    // bone 1, whose skin matrix turns a quarter about z around (1.5, 0, 0);
    // bone 0's is the identity.
    std::vector<Vector3f> expected;
    for (int v = 0; v < 8; ++v)
    {
        const float x = float(v / 2), y = (v % 2) != 0 ? 0.5f : -0.5f;
        const float w1 = x / 3.0f;
        const Vector3f turned(1.5f - y, x - 1.5f, 0.0f);
        expected.push_back(Vector3f(x, y, 0.0f) * (1.0f - w1) + turned * w1);
    }
    std::set<int> hit;
    for (uint32_t i = 0; i < n; ++i)
    {
        int found = -1;
        for (int v = 0; v < 8; ++v)
            if (std::fabs(particles->position.x[i] - expected[v].x) < 1e-4f &&
                std::fabs(particles->position.y[i] - expected[v].y) < 1e-4f &&
                std::fabs(particles->position.z[i]) < 1e-4f)
                found = v;
        ASSERT_GE(found, 0) << particles->position.x[i] << ", " << particles->position.y[i];
        hit.insert(found);
        // The normals stay +z under a turn about z.
        ASSERT_NEAR(particles->velocity.z[i], 1.0f, 1e-4f);
    }
    // The fully turned end: (3, -0.5) goes to (2, 1.5).
    EXPECT_EQ(hit.size(), 8u);
    EXPECT_NEAR(expected[6].x, 2.0f, 1e-6f);
    EXPECT_NEAR(expected[6].y, 1.5f, 1e-6f);
}

TEST_F(ShapeRendererSource, ASkinnedSourceBearsParticlesOnTheSkinnedMeshInTheWorldInEverySimulationSpace)
{
    // The renderer, the emitter and a custom space each stand away from the
    // origin and turned, so a vertex moved twice, or not at all, lands
    // elsewhere.
    SkinnedMeshRenderer& renderer = SkinnedStrip();
    Mesh* mesh = renderer.GetMesh();
    Transform& root = *GetTransformFromObject(renderer);
    root.SetPosition(Vector3f(-2.0f, 1.0f, 0.5f));
    root.SetRotation(EulerToQuaternion(Vector3f(0.3f, -0.7f, 0.2f)));

    // World positions from the bone formula: the sum over a vertex's
    // influences of weight x bone's local-to-world x bind pose x position.
    const SharedMeshData& shared = mesh->GetSharedMeshData();
    const Transform* bones[2] = {root.GetChild(0), root.GetChild(0)->GetChild(0)};
    std::vector<Vector3f> expected;
    for (int v = 0; v < 8; ++v)
    {
        const Vector3f rest(float(v / 2), (v % 2) != 0 ? 0.5f : -0.5f, 0.0f);
        Vector3f sum(0.0f, 0.0f, 0.0f);
        for (int k = 0; k < 2; ++k)
        {
            const int32_t bone = shared.m_Skin[v].boneIndex[k];
            Matrix4x4f skin;
            const Matrix4x4f boneToWorld = bones[bone]->GetLocalToWorldMatrix();
            MultiplyMatrices4x4(&boneToWorld, &shared.m_BindPose[bone], &skin);
            sum += skin.MultiplyPoint3(rest) * shared.m_Skin[v].weight[k];
        }
        expected.push_back(sum);
    }

    Matrix4x4f emitterToWorld;
    emitterToWorld.SetTRS(Vector3f(4.0f, -3.0f, 2.0f), EulerToQuaternion(Vector3f(0.5f, 1.1f, -0.4f)),
                          Vector3f(1.0f, 1.0f, 1.0f));
    Matrix4x4f customToWorld;
    customToWorld.SetTRS(Vector3f(-1.0f, 5.0f, -6.0f), EulerToQuaternion(Vector3f(-0.9f, 0.2f, 0.6f)),
                         Vector3f(1.0f, 1.0f, 1.0f));
    Matrix4x4f worldToCustom, emitterToCustom;
    InvertMatrix3x4(customToWorld, worldToCustom);
    MultiplyMatrices4x4(&worldToCustom, &emitterToWorld, &emitterToCustom);
    struct Case
    {
        const char* name;
        int32_t space;
        Matrix4x4f simulationToWorld, emitterToSimulation;
    };
    for (const Case& c : {Case{"world", kParticleSystemSimulationSpaceWorld, emitterToWorld, emitterToWorld},
                          Case{"local", kParticleSystemSimulationSpaceLocal, emitterToWorld, emitterToWorld},
                          Case{"custom", kParticleSystemSimulationSpaceCustom, customToWorld, emitterToCustom}})
    {
        DetachedParticleSystem emitter;
        emitter.main.moveWithTransform = c.space;
        emitter.ApplyTransformInfo(c.simulationToWorld, c.emitterToSimulation);
        emitter.GetModules().initial.startSpeed.SetScalar(0.0f);
        emitter.GetModules().emission.rateOverTime.SetScalar(400.0f);
        FromSkinnedVertices(emitter.GetModules().shape, renderer);
        emitter.StartPlaying();
        emitter.Update(0.5f);

        const ParticleArrays& born = emitter.GetParticles();
        ASSERT_GT(born.GetCount(), 100u) << c.name;
        std::set<int> hit;
        for (uint32_t i = 0; i < born.GetCount(); ++i)
        {
            Vector3f p(born.position.x[i], born.position.y[i], born.position.z[i]);
            if (c.space != kParticleSystemSimulationSpaceWorld)
                p = c.simulationToWorld.MultiplyPoint3(p);
            int found = -1;
            for (int v = 0; v < 8; ++v)
                if (SqrMagnitude(p - expected[v]) < 1e-8f)
                    found = v;
            ASSERT_GE(found, 0) << c.name << ": " << p.x << ", " << p.y << ", " << p.z;
            hit.insert(found);
        }
        EXPECT_EQ(hit.size(), 8u) << c.name;
    }
}
