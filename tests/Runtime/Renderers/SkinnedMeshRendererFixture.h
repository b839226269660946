#pragma once

// The skinned renderer tests' fixture: the mesh fixture with the renderer
// hooks, game objects destroyed at the end (roots only), a strip mesh of 8
// vertices with two bind poses and two-bone weights, and a two-bone skeleton
// under the renderer; a camera's culling of the scene, the skinned
// positions of the CPU path and the strip's far vertices skinned by a turned
// bone 1; the job variant runs two workers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Renderers/RenderingWiring.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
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
        DestroyGameObjects();
        for (Object* object : m_Extra)
            DestroyAndFreeObject(object);
        m_Extra.clear();
        if (m_CameraCulled)
        {
            GetRenderManager().Clear();
            SetShellScreenHooks(ShellScreenHooks());
            m_CameraCulled = false;
        }
        UninstallRenderingWiring();
        MeshFixture::TearDown();
    }
    void DestroyGameObjects()
    {
        // A game object destroyed with its parent is gone by its turn: go by
        // instance id and destroy only what is still alive.
        std::vector<int32_t> ids;
        for (GameObject* gameObject : m_GameObjects)
            ids.push_back(gameObject->GetInstanceID());
        m_GameObjects.clear();
        for (int32_t id : ids)
            if (Object* alive = InstanceIDToObject(id))
                DestroyObjectHighLevel(alive, true);
    }
    // A camera at the origin looking along +z (a 64 x 64 screen) culls the
    // scene once, its renderers' boxes refreshed first: the renderers it
    // sees hear that they became visible, as in a frame of the player.
    void CullWithACamera()
    {
        static const auto screen = [](int32_t& width, int32_t& height) { width = height = 64; };
        ShellScreenHooks hooks;
        hooks.getScreenSize = screen;
        SetShellScreenHooks(hooks);
        m_CameraCulled = true;
        GameObject& gameObject = NewGameObject("Camera", {"Camera"});
        Camera& camera = *static_cast<Camera*>(gameObject.QueryComponentByType(Camera::GetTypeStatic()));
        GetRendererUpdateManager().UpdateAll(GetRendererScene().GetNodes());
        CullResults results;
        camera.Cull(results);
    }
    // Positions of the renderer's current skinned buffer once its pending
    // write is done (the CPU path).
    std::vector<Vector3f> SkinnedPositions(SkinnedMeshRenderer& renderer)
    {
        if (renderer.GetPendingSkinWrite() != 0)
            device.WaitOnBufferWriteJobs(renderer.GetPendingSkinWrite());
        const auto& bytes = static_cast<gfxtest::TestGfxBuffer*>(renderer.GetCurrentSkinnedVertices()->buffer)->bytes;
        const size_t count = renderer.GetMesh()->GetVertexCount();
        const size_t stride = bytes.size() / count;
        std::vector<Vector3f> out(count);
        for (size_t i = 0; i < count; ++i)
            std::memcpy(&out[i], bytes.data() + i * stride, sizeof(Vector3f));
        return out;
    }
    // Vertex 6 + k of the strip (x = 3, y = -0.5 or 0.5: weighted to bone 1
    // alone) skinned, in the space of bone 0, with bone 1 at x = 1.5 below
    // bone 0 turned `degrees` about z.
    static Vector3f FarVertex(int k, float degrees)
    {
        const float y = k == 0 ? -0.5f : 0.5f;
        const float c = std::cos(degrees * float(M_PI) / 180.0f), s = std::sin(degrees * float(M_PI) / 180.0f);
        return Vector3f(1.5f + 1.5f * c - y * s, 1.5f * s + y * c, 0.0f);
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
    // With `uvInStreamZero` a UV set joins the vertex stream before the
    // bone weights make the mesh skinned (so it stays in stream 0).
    Mesh* Strip(uint32_t blendShapes = 0, bool uvInStreamZero = false)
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
        if (uvInStreamZero)
        {
            const float uv[16] = {};
            EXPECT_TRUE(mesh->SetUV(0, uv, 2, 8));
        }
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
    bool m_CameraCulled = false;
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
