// One-frame renderers: the clamped layer and submesh, their render nodes
// (and none once the mesh is gone), the camera and scene-wide lists and when
// they are released, and the private property block.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Renderers/IntermediateRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
class IntermediateRendererTest : public meshtest::MeshFixture
{
protected:
    void TearDown() override
    {
        GetRendererScene().ClearIntermediateRenderers();
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
        GetRenderManager().Clear();
        // The default material filled empty slots.
        m_Materials.push_back(GetDefaultMaterial());
        for (Object* material : m_Materials)
            DestroyAndFreeObject(material);
        m_Materials.clear();
        meshtest::MeshFixture::TearDown();
    }
    // Two submeshes of one triangle each.
    Mesh* TwoTriangles()
    {
        Mesh* mesh = MakeMesh("Pair");
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 4, 0)};
        mesh->SetVertices(positions, 3);
        const int32_t indices[3] = {0, 1, 2};
        mesh->SetSubMeshCount(2, false);
        mesh->SetIndicesForSubMesh(indices, 3, 0, kPrimitiveTriangles, true);
        mesh->SetIndicesForSubMesh(indices, 3, 1, kPrimitiveTriangles, true);
        return mesh;
    }
    Camera& NewCamera()
    {
        const char* classes[] = {"Camera", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Camera"), classes);
        m_GameObjects.push_back(gameObject);
        return *static_cast<Camera*>(gameObject->QueryComponentByType(Camera::GetTypeStatic()));
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Materials;
};

TEST_F(IntermediateRendererTest, LayersOutsideTheRangeAndSubmeshesBeyondTheMeshBecomeZero)
{
    Mesh* mesh = TwoTriangles();
    ASSERT_EQ(mesh->GetSubMeshCount(), 2u);
    const struct
    {
        bool withMesh;
        int32_t layer, subMesh;
        int32_t expectedLayer, expectedSubMesh;
    } cases[] = {
        {true, 40, 7, 0, 0}, {true, 5, 1, 5, 1}, {true, -1, -1, 0, 0}, {true, 31, 2, 31, 0}, {false, 3, 7, 3, 7},
    };
    for (const auto& c : cases)
    {
        MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(
            Matrix4x4f(), c.withMesh ? mesh : nullptr, nullptr, c.layer, 1, true, c.subMesh, nullptr);
        EXPECT_EQ(renderer->GetLayer(), c.expectedLayer) << c.layer;
        EXPECT_EQ(renderer->GetSubsetIndex(0), c.expectedSubMesh) << c.subMesh;
        EXPECT_TRUE(renderer->GetRecord().IsVisible()) << "visible from its creation";
    }
}

TEST_F(IntermediateRendererTest, AMeshNodeDrawsTheSubmeshAndAGoneMeshDrawsNothing)
{
    Mesh* mesh = TwoTriangles();
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(matrix, mesh, nullptr, 4, 2, false, 1, nullptr);
    EXPECT_NEAR(renderer->GetRecord().worldBounds.m_Center.x, 11.0f, 1e-5f) << "the mesh's box, moved";

    const IntermediateRenderers& scene = GetRendererScene().GetIntermediateRenderers();
    ASSERT_EQ(scene.GetCount(), 1u);
    EXPECT_EQ(scene.GetNodes()[0].flags >> 30, 2u) << "shadow casting mode in the top bits";
    EXPECT_EQ(scene.GetNodes()[0].staticIndex, -1);

    {
        RenderNodeQueue queue;
        const int32_t index = renderer->AddAsRenderNode(queue, RenderNodeAddRequest());
        ASSERT_EQ(index, 0);
        const RenderNode& node = queue.GetNodes()[0];
        EXPECT_EQ(node.drawKind, kRenderNodeKindOneFrameMesh);
        EXPECT_EQ(node.GetRendererKind(), kRendererTypeIntermediate);
        EXPECT_EQ(node.subMeshIndex, 1);
        EXPECT_EQ(node.layer, 4);
        EXPECT_EQ(node.lightmapWord, mesh->GetInstanceID());
        EXPECT_EQ(node.rendererInstanceID, 0);
        ASSERT_NE(node.mesh, nullptr);
        EXPECT_EQ(node.mesh->subMeshes.size(), 2u) << "a snapshot of the mesh";
    }

    // The material as stored, its queue word kept.
    Material* material = static_cast<Material*>(
        Object::Produce(&Material::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Materials.push_back(material);
    material->SetRenderQueue(2450);
    MeshIntermediateRenderer* drawn = AddMeshIntermediateRenderer(Matrix4x4f(), mesh, material, 0, 1, true, 0, nullptr);
    {
        RenderNodeQueue queue;
        const int32_t index = drawn->AddAsRenderNode(queue, RenderNodeAddRequest());
        const RenderNode& node = queue.GetNodes()[index];
        ASSERT_NE(node.materials, nullptr);
        EXPECT_EQ(node.materialCount, 1);
        EXPECT_EQ(node.materials[0].customRenderQueue, 2450);
        EXPECT_NE(node.materials[0].shared, nullptr);
    }
    {
        RenderNodeQueue queue;
        const int32_t index = renderer->AddAsRenderNode(queue, RenderNodeAddRequest());
        const RenderNode& node = queue.GetNodes()[index];
        ASSERT_NE(node.materials, nullptr);
        EXPECT_EQ(node.materials[0].customRenderQueue, -1) << "no material: the default one, queue -1";
    }

    LogCapture log;
    Destroy(mesh);
    EXPECT_EQ(renderer->GetMesh(), nullptr);
    RenderNodeQueue queue;
    EXPECT_EQ(renderer->AddAsRenderNode(queue, RenderNodeAddRequest()), -1);
    EXPECT_EQ(queue.GetNodeCount(), 0);
    EXPECT_TRUE(log.Get().empty()) << "no error";
}

TEST_F(IntermediateRendererTest, ACameraListLastsUntilItsRenderAndTheSceneListUntilTheFrameEnds)
{
    Mesh* mesh = TwoTriangles();
    Camera& camera = NewCamera();
    AddMeshIntermediateRenderer(Matrix4x4f(), mesh, nullptr, 0, 1, true, 0, &camera);
    AddMeshIntermediateRenderer(Matrix4x4f(), mesh, nullptr, 0, 1, true, 0, &camera);
    AddMeshIntermediateRenderer(Matrix4x4f(), mesh, nullptr, 0, 1, true, 0, nullptr);
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 2u);
    EXPECT_EQ(GetRendererScene().GetIntermediateRendererCount(), 1);

    camera.ClearIntermediateRenderers(1);
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 1u) << "kept before the start";
    camera.SetEnabled(false);
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 0u) << "released on leaving the render manager";
    EXPECT_EQ(GetRendererScene().GetIntermediateRendererCount(), 1);
    GetRendererScene().ClearIntermediateRenderers();
    EXPECT_EQ(GetRendererScene().GetIntermediateRendererCount(), 0);
}

TEST_F(IntermediateRendererTest, APropertyBlockIsAPrivateCopyReplacedOnlyWhenItsContentChanges)
{
    Mesh* mesh = TwoTriangles();
    MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(Matrix4x4f(), mesh, nullptr, 0, 1, true, 0, nullptr);
    ShaderPropertySheet sheet;
    sheet.SetFloat(101, 2.0f);
    sheet.ComputeHash();
    renderer->SetPropertyBlock(sheet);
    ShaderPropertySheet* own = renderer->GetOwnPropertyBlock();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, &sheet);
    EXPECT_EQ(renderer->GetRecord().propertyBlock, own);
    EXPECT_EQ(own->GetRefCount(), 2) << "the renderer and its record";

    // Writing to a block the record shares makes a copy; a change behind the
    // hash's back then shows whether the next set copies.
    renderer->GetPropertyBlockForWrite().SetFloat(102, 3.0f);
    EXPECT_NE(renderer->GetOwnPropertyBlock(), own);
    EXPECT_EQ(renderer->GetRecord().propertyBlock, own);
    renderer->SetPropertyBlock(sheet);
    EXPECT_EQ(renderer->GetRecord().propertyBlock, renderer->GetOwnPropertyBlock());
    EXPECT_GE(renderer->GetOwnPropertyBlock()->FindIndex(102, kShaderPropertyFloat), 0) << "same hash: nothing copied";

    sheet.SetFloat(101, 5.0f);
    sheet.ComputeHash();
    renderer->SetPropertyBlock(sheet);
    EXPECT_LT(renderer->GetOwnPropertyBlock()->FindIndex(102, kShaderPropertyFloat), 0) << "new content: copied";
}
} // namespace
