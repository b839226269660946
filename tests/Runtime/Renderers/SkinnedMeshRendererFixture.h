#pragma once

// The skinned renderer tests' fixture: the mesh fixture with the renderer
// hooks, game objects destroyed at the end (roots only), a strip mesh of 8
// vertices with two bind poses and two-bone weights, and a two-bone skeleton
// under the renderer; the job variant runs two workers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/RenderingWiring.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"

namespace skinnedtest
{
class SkinnedMeshRendererTest : public meshtest::MeshFixture
{
protected:
    void SetUp() override
    {
        MeshFixture::SetUp();
        InstallRenderingWiring();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
        for (Object* object : m_Extra)
            DestroyAndFreeObject(object);
        m_Extra.clear();
        UninstallRenderingWiring();
        MeshFixture::TearDown();
    }
    GameObject& NewGameObject(const char* name, std::initializer_list<const char*> classes)
    {
        std::vector<const char*> names(classes);
        names.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(CoreString(name), names.data());
        m_GameObjects.push_back(gameObject);
        return *gameObject;
    }
    SkinnedMeshRenderer& NewRenderer(const char* name = "Skin")
    {
        GameObject& gameObject = NewGameObject(name, {"SkinnedMeshRenderer"});
        return *static_cast<SkinnedMeshRenderer*>(
            gameObject.QueryComponentByType(SkinnedMeshRenderer::GetTypeStatic()));
    }
    Transform& NewBone(const char* name, Transform* parent, const Vector3f& position, float zDegrees)
    {
        const char* names[] = {"Transform", nullptr};
        GameObject& gameObject = *CreateGameObject(CoreString(name), names);
        // Children go with their root.
        if (parent == nullptr)
            m_GameObjects.push_back(&gameObject);
        Transform& transform = *GetTransformFromObject(gameObject);
        if (parent != nullptr)
            transform.SetParent(parent, 0);
        transform.SetLocalPosition(position);
        transform.SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 0.0f, zDegrees * float(M_PI) / 180.0f)));
        return transform;
    }
    // The strip of 8 vertices along x (pairs at x = 0, 1, 2, 3, y = -0.5 and
    // 0.5), normals +z, tangents +x with alternating handedness, two bind
    // poses (bone 1 at x = 1.5), two-bone weights.
    Mesh* Strip(uint32_t blendShapes = 0)
    {
        Mesh* mesh = MakeMesh("Strip");
        Vector3f positions[8];
        Vector3f normals[8];
        Vector4f tangents[8];
        BoneWeights4 weights[8];
        for (int i = 0; i < 8; ++i)
        {
            const float x = float(i / 2);
            positions[i] = Vector3f(x, (i % 2) != 0 ? 0.5f : -0.5f, 0.0f);
            normals[i] = Vector3f(0.0f, 0.0f, 1.0f);
            tangents[i] = Vector4f(1.0f, 0.0f, 0.0f, (i % 2) != 0 ? -1.0f : 1.0f);
            const float w1 = x / 3.0f;
            weights[i].weight[0] = 1.0f - w1 >= w1 ? 1.0f - w1 : w1;
            weights[i].weight[1] = 1.0f - w1 >= w1 ? w1 : 1.0f - w1;
            weights[i].boneIndex[0] = 1.0f - w1 >= w1 ? 0 : 1;
            weights[i].boneIndex[1] = 1.0f - w1 >= w1 ? 1 : 0;
        }
        mesh->SetVertices(positions, 8);
        mesh->SetNormals(normals, 8);
        mesh->SetTangents(tangents, 8);
        const int32_t indices[18] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 4, 5, 6, 6, 5, 7};
        mesh->SetIndicesForSubMesh(indices, 18, -1, kPrimitiveTriangles, true);
        EXPECT_TRUE(mesh->SetBoneWeights(weights, 8));
        Matrix4x4f poses[2];
        poses[1].SetTranslate(Vector3f(-1.5f, 0.0f, 0.0f));
        mesh->SetBindposes(poses, 2);
        for (uint32_t s = 0; s < blendShapes; ++s)
        {
            Vector3f deltas[8];
            for (Vector3f& d : deltas)
                d = Vector3f(0.0f, 0.0f, 1.0f + float(s));
            char name[16];
            std::snprintf(name, sizeof(name), "shape%u", s);
            EXPECT_EQ(mesh->GetWriteBlendShapeData().AddFrame(name, 100.0f, deltas, nullptr, nullptr, 8), nullptr);
        }
        return mesh;
    }
    // Bone 0 at the origin (or where asked), bone 1 below it at x = 1.5
    // turned 90 degrees about z; bone 0 is returned.
    Transform& Skeleton(SkinnedMeshRenderer& renderer, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f),
                        float zDegrees = 0.0f)
    {
        Transform& root = *GetTransformFromObject(renderer);
        Transform& bone0 = NewBone("Bone0", &root, position, zDegrees);
        Transform& bone1 = NewBone("Bone1", &bone0, Vector3f(1.5f, 0.0f, 0.0f), 90.0f);
        dynamic_array<PPtr<Transform>> bones;
        bones.push_back(PPtr<Transform>(&bone0));
        bones.push_back(PPtr<Transform>(&bone1));
        renderer.SetBones(bones);
        return bone0;
    }
    static std::vector<float> Floats(const uint8_t* bytes, size_t count)
    {
        std::vector<float> out(count);
        std::memcpy(out.data(), bytes, count * 4);
        return out;
    }

    // Under `parent` (null: a root again); the fixture destroys roots only.
    void Reparent(Transform& transform, Transform* parent)
    {
        GameObject* gameObject = transform.GetGameObjectPtr();
        std::erase(m_GameObjects, gameObject);
        transform.SetParent(parent, 0);
        if (parent == nullptr)
            m_GameObjects.push_back(gameObject);
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Extra;
};

class SkinnedMeshRendererJobTest : public SkinnedMeshRendererTest
{
protected:
    void SetUp() override
    {
        SkinnedMeshRendererTest::SetUp();
        CreateJobSystem("Skinning Jobs", "Worker Thread", 2);
    }
    void TearDown() override
    {
        device.EndAllBufferWriteJobs();
        ShutdownJobSystem();
        SkinnedMeshRendererTest::TearDown();
    }
};
} // namespace skinnedtest
