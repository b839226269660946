// Level-of-detail groups through a camera's culling: the global manager's
// selection keeps the renderers of the selected levels, the render nodes get
// the cross-fade weights, a disabled group draws every level, and the
// camera's cached selection goes with the camera.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Support/EngineFixture.h"

namespace
{
double s_Now = 100.0;
double TestClock()
{
    return s_Now;
}

void ScreenSize(int32_t& width, int32_t& height)
{
    width = 400;
    height = 400;
}

// The view height at distance one of the default 60 degree camera.
const float kView60 = 1.1547005f;

class LODGroupCullingJobTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        CreateJobSystem("LOD Culling Jobs", "Worker Thread", 2);
        EngineFixture::SetUp();
        m_Previous = GetGfxDevicePointer();
        SetGfxDeviceForCurrentThread(&m_Device);
        m_Screen.getScreenSize = ScreenSize;
        SetShellScreenHooks(m_Screen);
        SetLODGroupManagerClock(&TestClock);
        m_OwnManager = GetLODGroupManager() == nullptr;
        if (m_OwnManager)
            CreateGlobalLODGroupManager();
        // A manager left by an earlier test keeps the bias and the maximum
        // level the quality settings last gave it; these cases read the
        // selection at the defaults.
        GetLODGroupManager()->SetLODBias(1.0f);
        GetLODGroupManager()->SetMaximumLODLevel(0);
        // Mesh renderers make render nodes only with a mesh.
        m_Mesh = static_cast<Mesh*>(
            Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        const Vector3f positions[3] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0, 0.5f, 0)};
        m_Mesh->SetVertices(positions, 3);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        DestroyAndFreeObject(m_Mesh);
        if (m_OwnManager)
            DestroyGlobalLODGroupManager();
        SetLODGroupManagerClock(nullptr);
        SetShellScreenHooks(ShellScreenHooks());
        GetRenderManager().Clear();
        SetGfxDeviceForCurrentThread(m_Previous);
        if (Material* material = GetDefaultMaterial())
            DestroyAndFreeObject(material);
        EngineFixture::TearDown();
        ShutdownJobSystem();
    }

    GameObject& Make(const char* name, std::initializer_list<const char*> components, const Vector3f& position)
    {
        std::vector<const char*> classes(components);
        classes.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(CoreString(name), classes.data());
        m_Roots.push_back(gameObject);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
        return *gameObject;
    }
    MeshRenderer& MakeRenderer(const char* name, const Vector3f& position)
    {
        GameObject& gameObject = Make(name, {"MeshRenderer"}, position);
        MeshRenderer& renderer =
            *static_cast<MeshRenderer*>(gameObject.QueryComponentByType(MeshRenderer::GetTypeStatic()));
        renderer.SetMesh(m_Mesh->GetInstanceID());
        GetRendererScene().GetBoundingBox(renderer.GetSceneHandle()) = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
        return renderer;
    }
    // The visible renderers' node fades by instance id.
    std::map<int32_t, float> Draw(Camera& camera)
    {
        s_Now += 0.01;
        CullResults results;
        camera.Cull(results);
        RenderSceneData& data = results.PrepareRenderSceneData();
        std::map<int32_t, float> drawn;
        for (int32_t i = 0; i < data.nodeQueue.GetNodeCount(); ++i)
            drawn[data.nodeQueue.GetNodes()[i].rendererInstanceID] = data.nodeQueue.GetNodes()[i].userWord;
        return drawn;
    }

    NullGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    ShellScreenHooks m_Screen;
    Mesh* m_Mesh = nullptr;
    bool m_OwnManager = false;
    std::vector<GameObject*> m_Roots;
};
} // namespace

TEST_F(LODGroupCullingJobTest, CullingKeepsTheSelectedLevelsAndTheNodesCarryTheCrossFade)
{
    GameObject& cameraObject = Make("Camera", {"Camera"}, Vector3f(0, 0, 0));
    Camera& camera = *static_cast<Camera*>(cameraObject.QueryComponentByType(Camera::GetTypeStatic()));
    // Relative distance 3 for the group at its reference point.
    const float distance = 3.0f / kView60;
    MeshRenderer& detailed = MakeRenderer("Detailed", Vector3f(0, 0, distance));
    MeshRenderer& coarse = MakeRenderer("Coarse", Vector3f(0, 0, distance));
    MeshRenderer& outside = MakeRenderer("Outside", Vector3f(0.5f, 0, distance));
    GameObject& groupObject = Make("Group", {"Transform", "LODGroup"}, Vector3f(0, 0, distance));
    LODGroup& group = *static_cast<LODGroup*>(groupObject.QueryComponentByType(LODGroup::GetTypeStatic()));
    dynamic_array<LOD> lods(kMemTempAlloc);
    lods.push_back(LOD(0.6f, 0.5f));
    lods.push_back(LOD(0.3f, 0.0f));
    lods.push_back(LOD(0.1f, 0.0f));
    LODRenderer entry;
    entry.renderer = PPtr<Renderer>(&detailed);
    lods[0].renderers.push_back(entry);
    entry.renderer = PPtr<Renderer>(&coarse);
    lods[1].renderers.push_back(entry);
    lods[2].renderers.push_back(entry);
    group.SetLODsNative(lods);
    group.SetSize(2.0f);
    group.SetFadeMode(kLODFadeModeCrossFade);

    // In level 0's fade band: both levels drawn with their weights.
    const int32_t d = detailed.GetInstanceID();
    const int32_t c = coarse.GetInstanceID();
    const int32_t o = outside.GetInstanceID();
    std::map<int32_t, float> drawn = Draw(camera);
    ASSERT_EQ(drawn.size(), 3u);
    ASSERT_EQ(drawn.count(d), 1u);
    ASSERT_EQ(drawn.count(c), 1u);
    EXPECT_NEAR(drawn[d], 0.4f, 1e-3f);
    EXPECT_NEAR(drawn[c], 0.6f, 1e-3f);
    EXPECT_EQ(drawn[o], 0.0f) << "outside any group: no fade";

    // Closer: level 0 alone; further: the coarse renderer of levels 1 and 2.
    Transform& cameraTransform = *static_cast<Transform*>(cameraObject.QueryTransform());
    cameraTransform.SetPosition(Vector3f(0, 0, distance - 1.5f));
    drawn = Draw(camera);
    EXPECT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn.count(d), 1u);
    EXPECT_EQ(drawn[d], 0.0f);
    cameraTransform.SetPosition(Vector3f(0, 0, distance - 12.0f));
    drawn = Draw(camera);
    EXPECT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn.count(c), 1u);
    cameraTransform.SetPosition(Vector3f(0, 0, distance - 30.0f));
    drawn = Draw(camera);
    EXPECT_EQ(drawn.size(), 1u) << "the group is culled";
    // Forced to level 0 wherever the camera is.
    group.ForceLOD(0);
    drawn = Draw(camera);
    EXPECT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn.count(d), 1u);
    group.ForceLOD(-1);

    // A disabled group draws every level, without fades.
    group.SetEnabled(false);
    drawn = Draw(camera);
    EXPECT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[d], 0.0f);
    EXPECT_EQ(drawn[c], 0.0f);

    // The camera's cache goes with the camera.
    EXPECT_EQ(GetLODGroupManager()->GetCameraDataCount(), 1u);
    m_Roots.erase(std::find(m_Roots.begin(), m_Roots.end(), &cameraObject));
    DestroyObjectHighLevel(&cameraObject, true);
    EXPECT_EQ(GetLODGroupManager()->GetCameraDataCount(), 0u);
}
