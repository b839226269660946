// Camera culling: culling again from "OnWillRenderObject" is refused and the
// outer result stays whole, from "OnPreCull" it is allowed; a disabled camera
// culls only when forced; a culling mask of 0 skips the terrain; the shadow
// distance is capped by the far plane; no lights make an empty record and no
// light jobs; shadowed lights get their casters culled; the per-type
// visibility callbacks; the culling parameters.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h"
#include "Support/TerrainModuleStub.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Support/EngineFixture.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Each test builds a small scene of real game objects, culls it through a Camera and reads the
// outcome from CullResults. Make creates the objects and keeps them in m_Roots for TearDown, while
// MakeCamera and MakeRenderer sit on top of it. Messages sent during a cull reach ProbeMessage,
// which runs whichever reaction the test stored in CullProbe's static functions; that is how a
// test gets to run code in the middle of a cull. SetUp installs a null device, a fixed screen size
// and a job system with two workers, and TearDown removes them once the objects are gone.
constexpr const char* kRecursion = "Recursive culling with the same camera is not possible.";

// The record is known by its address: GetType, the class registration and the message registration
// must all use this one object. As a function-local static it exists from the first call on,
// whichever of them comes first.
RuntimeTypeRecord& CullProbeType()
{
    static RuntimeTypeRecord type;
    return type;
}

// Runs the test's reactions to the two culling messages.
class CullProbe : public Component
{
public:
    CullProbe(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const RuntimeTypeRecord* GetType() const override { return &CullProbeType(); }
    // Script-like components announce the visibility message they handle.
    uint32_t GetMessageInterestMask() const override { return 1u << uint32_t(kOnWillRenderObject.GetMessageIndex()); }
    // The factory given to RegisterObjectClass, through which CreateGameObject can make a probe
    // from its class name.
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(CullProbe, label, label, mode);
    }
    // Static, so one reaction serves all probes in the scene, on the camera as well as on
    // renderers. An empty function means the message is ignored.
    static inline std::function<void()> onPreCull;
    static inline std::function<void()> onWillRenderObject;
};

// Any index other than OnPreCull is taken for OnWillRenderObject, which holds only while those two
// are the messages registered for the probe. A further message would need its own case here.
void ProbeMessage(Object*, int32_t index, MessageData&)
{
    const std::function<void()>& reaction =
        index == kOnPreCull.GetMessageIndex() ? CullProbe::onPreCull : CullProbe::onWillRenderObject;
    // Calling an empty std::function throws, and most tests leave at least one of the two
    // reactions unset.
    if (reaction)
        reaction();
}

// The viewport test depends on these numbers: its expected height of 100 is half of the 200 given
// here.
void ScreenSize(int32_t& width, int32_t& height)
{
    width = 400;
    height = 200;
}

// The least that a scene node can point at: no materials, and layer 0.
class StubRenderable : public RenderableBase
{
public:
    StubRenderable() : RenderableBase(kRendererTypeNone) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    PPtr<Object> GetMaterial(int32_t) const override { return PPtr<Object>(); }
};

// Counts the calls to RenderTerrains and offers one node 10 in front of a camera at the origin, so
// a cull that includes the terrain finds exactly one terrain node. The node points at the patch
// member, so this object must outlive the results that hold it.
class FakeTerrain : public TerrainModuleStub
{
public:
    void RenderTerrains(Camera&, const CullingSceneParams&) override { ++preCulls; }
    void CollectTreeRenderNodes(Camera&, const SceneNode*, int32_t, TerrainNodeSink& out) override
    {
        SceneNode node;
        node.renderable = &patch;
        out.Add(node, AABB(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    }
    int preCulls = 0;
    StubRenderable patch;
};

// Static because the callback is registered as a plain function without an object of its own. Only
// the call count is reset by the test that uses it.
struct TypeCallbackRecord
{
    static inline int calls = 0;
    static inline int32_t count = 0;
    static inline void* camera = nullptr;
};

void RecordTypeCallback(void*, int32_t count, void* camera, const void*)
{
    ++TypeCallbackRecord::calls;
    TypeCallbackRecord::count = count;
    TypeCallbackRecord::camera = camera;
}

class CameraCullingJobTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The job system comes up before the engine and goes down after it, so there are workers
        // for as long as engine objects can start jobs.
        CreateJobSystem("Culling Jobs", "Worker Thread", 2);
        EngineFixture::SetUp();
        // Kept so that TearDown can give the thread its former device back.
        m_Previous = GetGfxDevicePointer();
        SetGfxDeviceForCurrentThread(&m_Device);
        m_Screen.getScreenSize = ScreenSize;
        SetShellScreenHooks(m_Screen);
        CullProbe::onPreCull = nullptr;
        CullProbe::onWillRenderObject = nullptr;
    }
    void TearDown() override
    {
        // The reactions capture locals of the test body, which are gone by now, so they are
        // dropped before destroying the objects could send another message.
        CullProbe::onPreCull = nullptr;
        CullProbe::onWillRenderObject = nullptr;
        SetTerrainModuleInterface(nullptr);
        // The objects go while the render manager, the device and the class registry are still
        // there to be unregistered from.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        SetShellScreenHooks(ShellScreenHooks());
        GetRenderManager().Clear();
        SetGfxDeviceForCurrentThread(m_Previous);
        EngineFixture::TearDown();
        ShutdownJobSystem();
    }
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        registry.RegisterObjectClass(&CullProbeType(), &Component::GetTypeStatic(), "CullProbe", 1199,
                                     sizeof(CullProbe), CullProbe::Create);
    }
    // Both messages go to the same function, which tells them apart by index.
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        for (const ScriptMessageId* message : {&kOnPreCull, &kOnWillRenderObject})
            handler.RegisterMessageCallback(CullProbeType(), *message, ProbeMessage, message->GetParameterType());
    }

    // Creates an object with the named components, places it and records it for TearDown, so a
    // test must not destroy it itself.
    GameObject& Make(const char* name, std::initializer_list<const char*> components, const Vector3f& position)
    {
        std::vector<const char*> classes(components);
        // CreateGameObject takes a bare pointer without a count, so the list needs a null at its
        // end, which an initializer list does not bring along.
        classes.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(CoreString(name), classes.data());
        m_Roots.push_back(gameObject);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
        return *gameObject;
    }
    // The camera sits unrotated at the origin and looks along positive z. The probe is needed only
    // by tests that react to OnPreCull.
    Camera& MakeCamera(bool probe = false)
    {
        GameObject& gameObject =
            probe ? Make("Camera", {"Camera", "CullProbe"}, Vector3f(0, 0, 0)) : Make("Camera", {"Camera"}, Vector3f(0, 0, 0));
        return *static_cast<Camera*>(gameObject.QueryComponentByType(Camera::GetTypeStatic()));
    }
    // A mesh renderer 10 in front of the camera, with a probe.
    MeshRenderer& MakeRenderer(const Vector3f& position = Vector3f(0, 0, 10))
    {
        GameObject& gameObject = Make("Renderer", {"MeshRenderer", "CullProbe"}, position);
        MeshRenderer& renderer =
            *static_cast<MeshRenderer*>(gameObject.QueryComponentByType(MeshRenderer::GetTypeStatic()));
        EXPECT_TRUE(renderer.IsInScene());
        // The renderer has no mesh to take bounds from, so they are written straight into the
        // scene: a box reaching 0.5 to each side of the position. That needs a valid scene handle,
        // hence the check before it.
        GetRendererScene().GetBoundingBox(renderer.GetSceneHandle()) = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
        return renderer;
    }

    NullGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    ShellScreenHooks m_Screen;
    std::vector<GameObject*> m_Roots;
};
} // namespace

TEST_F(CameraCullingJobTest, CullingAgainFromOnWillRenderObjectIsRefusedAndTheOuterResultStays)
{
    Camera& camera = MakeCamera();
    MeshRenderer& renderer = MakeRenderer();
    // The flag comes from the probe's interest mask. Without it the renderer would not be
    // notified, and the reaction below would never run.
    ASSERT_NE(GetRendererScene().GetNode(renderer.GetSceneHandle()).flags & SceneNode::kHandlesVisibilityMessages, 0u);
    int heard = 0;
    // Starts as true, so a reaction that never ran cannot pass for a refused cull.
    bool innerCulled = true;
    CullProbe::onWillRenderObject = [&]
    {
        ++heard;
        CullResults inner;
        camera.Cull(inner);
        innerCulled = inner.culled;
    };
    LogCapture log;
    CullResults outer;
    camera.Cull(outer);
    // Hearing the message once shows that the refused inner cull sent none of its own; otherwise
    // the reaction would have nested.
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(innerCulled);
    EXPECT_EQ(log.Count(kRecursion), 1);
    EXPECT_TRUE(outer.culled);
    // The refusal must not leave the camera marked as culling, or its next ordinary cull would be
    // refused too.
    EXPECT_FALSE(camera.IsCulling());
    // These checks would fail if the inner call had reset or overwritten what the outer cull had
    // already gathered.
    ASSERT_EQ(outer.output.visible[kCullingDynamicNodes].count, 1);
    EXPECT_EQ(outer.output.visible[kCullingDynamicNodes].indices[0], renderer.GetSceneHandle());
    ASSERT_EQ(outer.renderersToNotify.size(), 1u);
    EXPECT_EQ(outer.renderersToNotify[0], &renderer);
}

TEST_F(CameraCullingJobTest, CullingFromOnPreCullIsAllowed)
{
    Camera& camera = MakeCamera(true);
    MakeRenderer();
    int depth = 0;
    bool innerCulled = false;
    // A count of -1 means the inner cull never ran, while 0 would mean that it ran and saw
    // nothing.
    int32_t innerVisible = -1;
    CullProbe::onPreCull = [&]
    {
        // The inner cull sends OnPreCull as well. The first call finds depth 0 and culls; the
        // nested one finds 1 and returns, which ends the recursion.
        if (depth++ != 0)
            return;
        CullResults inner;
        camera.Cull(inner);
        innerCulled = inner.culled;
        innerVisible = inner.output.visible[kCullingDynamicNodes].count;
    };
    LogCapture log;
    CullResults outer;
    camera.Cull(outer);
    EXPECT_EQ(log.Count(kRecursion), 0);
    EXPECT_TRUE(innerCulled);
    EXPECT_EQ(innerVisible, 1);
    // The outer cull carries on after the nested one and still fills its own results.
    EXPECT_TRUE(outer.culled);
    EXPECT_EQ(outer.output.visible[kCullingDynamicNodes].count, 1);
}

TEST_F(CameraCullingJobTest, ADisabledOrInvalidCameraCullsOnlyWhenForced)
{
    Camera& camera = MakeCamera(true);
    MakeRenderer();
    int preCulls = 0;
    CullProbe::onPreCull = [&] { ++preCulls; };
    camera.SetEnabled(false);
    {
        CullResults results;
        camera.Cull(results);
        EXPECT_FALSE(results.culled);
        EXPECT_EQ(preCulls, 1) << "the message comes before the test";
    }
    {
        CullResults results;
        // Forcing overrides the disabled state, and the message is sent again, which brings
        // preCulls to 2.
        camera.Cull(results, kCullFlagForceEvenIfCameraIsNotActive);
        EXPECT_TRUE(results.culled);
        EXPECT_EQ(results.output.visible[kCullingDynamicNodes].count, 1);
    }
    camera.SetEnabled(true);
    // On a target 400 wide this is 0.004 of a pixel, which makes the camera invalid. Enabling it
    // first shows that the size alone causes the refusal, and forcing does not help.
    camera.GetSettings().normalizedViewPortRect.width = 0.00001f;
    CullResults results;
    camera.Cull(results, kCullFlagForceEvenIfCameraIsNotActive);
    EXPECT_FALSE(results.culled);
    EXPECT_EQ(preCulls, 2) << "an invalid camera hears nothing";
}

TEST_F(CameraCullingJobTest, ACullingMaskOfZeroSkipsTheTerrainButStillCulls)
{
    FakeTerrain terrain;
    SetTerrainModuleInterface(&terrain);
    Camera& camera = MakeCamera();
    MakeRenderer();
    {
        // The cull with the default mask comes first as a baseline: one terrain node and one
        // renderer are visible, so the zeros below must come from the mask.
        CullResults results;
        camera.Cull(results);
        EXPECT_EQ(terrain.preCulls, 1);
        EXPECT_EQ(results.output.visible[kCullingTerrainNodes].count, 1);
        EXPECT_EQ(results.output.visible[kCullingDynamicNodes].count, 1);
    }
    camera.GetSettings().cullingMask.m_Bits = 0;
    CullResults results;
    camera.Cull(results);
    EXPECT_TRUE(results.culled);
    // Still 1 from the first cull: with an empty mask the terrain module was not called again.
    EXPECT_EQ(terrain.preCulls, 1);
    // The node set holds the candidates and the visible lists hold what passed, so 1 against 0
    // shows that the culling ran and rejected the renderer.
    EXPECT_EQ(results.sceneParams.nodeSets[kCullingDynamicNodes].count, 1) << "the scene is still culled";
    for (const CullingVisibleList& list : results.output.visible)
        EXPECT_EQ(list.count, 0) << "nothing passes the layer test";
}

TEST_F(CameraCullingJobTest, ShadowDistanceIsCappedByTheFarPlaneAndNoLightsRunNoLightJobs)
{
    const QualitySettings* quality = GetQualitySettings();
    // Finds the distance the same way whether or not a quality manager is present: the current
    // level's value if its index is valid, otherwise the default of a fresh setting.
    const float qualityDistance =
        quality != nullptr && quality->m_CurrentQuality >= 0 &&
                uint32_t(quality->m_CurrentQuality) < quality->m_QualitySettings.size()
            ? quality->m_QualitySettings[uint32_t(quality->m_CurrentQuality)].shadowDistance
            : QualitySetting().shadowDistance;
    Camera& camera = MakeCamera();
    // One far plane on each side of the limit. With a quality distance of 40, far planes of 20 and
    // 160 would give shadow distances of 20 and 40.
    for (float farPlane : {qualityDistance * 0.5f, qualityDistance * 4.0f})
    {
        camera.SetFar(farPlane);
        CullResults results;
        camera.Cull(results);
        ASSERT_NE(results.shadowCullingInput, nullptr);
        EXPECT_FLOAT_EQ(results.shadowCullingInput->shadowDistance, std::min(farPlane, qualityDistance));
        EXPECT_TRUE(results.lightFinishFence.IsEmpty()) << "no lights: no light jobs";
        EXPECT_TRUE(results.lightFence.IsEmpty());
        EXPECT_EQ(results.visibleLights.entries.size(), 0u);
        EXPECT_FALSE(results.visibleLights.hasMainLight);
        EXPECT_FALSE(results.visibleLights.anyDirectionalShadows);
    }
    // Without the lighting bit nothing is captured for the shadows.
    CameraCullingParameters parameters;
    parameters.camera = &camera;
    CullResults results;
    camera.CustomCull(parameters, results);
    EXPECT_TRUE(results.culled);
    EXPECT_EQ(results.shadowCullingInput, nullptr);
}

TEST_F(CameraCullingJobTest, ShadowedLightsGetTheirCastersCulled)
{
    QualitySettings* quality = static_cast<QualitySettings*>(
        Object::Produce(&QualitySettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    quality->Reset();
    quality->SetShadows(2);
    // Shadows depend on the quality level, so the test puts its own settings with shadows switched
    // on into the manager slot.
    SetManagerInContext(kQualitySettingsSlot, quality);
    Camera& camera = MakeCamera();
    MeshRenderer& inView = MakeRenderer();
    MakeRenderer(Vector3f(0, -300, 10)); // far below the view
    Light& sun =
        *static_cast<Light*>(Make("Sun", {"Light"}, Vector3f(0, 0, 0)).QueryComponentByType(Light::GetTypeStatic()));
    sun.SetType(kLightDirectional);
    sun.SetShadows(1);
    Light& lamp =
        *static_cast<Light*>(Make("Lamp", {"Light"}, Vector3f(0, 0, 10)).QueryComponentByType(Light::GetTypeStatic()));
    lamp.SetType(kLightPoint);
    lamp.SetRange(5.0f);
    lamp.SetShadows(1);
    {
        CullResults results;
        camera.Cull(results);
        // The lamp's casters are found by jobs, so the shadow lists may be read only after this
        // wait.
        results.SyncJobs();
        ASSERT_EQ(results.shadowedLights.size(), 2u) << "the sun (culled at once) and the lamp (after its search)";
        // Caster indices refer to this candidate set, not to the camera's visible list.
        const CullingNodeSet& set = results.sceneParams.nodeSets[kCullingDynamicNodes];
        for (const ShadowedLight& light : results.shadowedLights)
        {
            const CullingVisibleList& casters = light.casters[kCullingDynamicNodes];
            // Only the renderer in view may cast for either light; the other lies 300 below, far
            // outside the lamp's range of 5.
            ASSERT_EQ(casters.count, 1);
            EXPECT_EQ(set.nodes[casters.indices[0]].renderable, &inView);
            EXPECT_TRUE(light.bounds.IsValid());
        }
    }
    // The slot is emptied before the object is freed, so the manager table never points at dead
    // settings.
    SetManagerInContext(kQualitySettingsSlot, nullptr);
    DestroyAndFreeObject(quality);
}

TEST_F(CameraCullingJobTest, TypeCallbacksGetTheVisibleRenderersOfTheirType)
{
    Camera& camera = MakeCamera();
    MakeRenderer();
    MakeRenderer(Vector3f(0, 0, -10)); // behind the camera
    TypeCallbackRecord::calls = 0;
    // The list is global and belongs to one renderer type, so the callback is taken off again
    // right after the cull.
    CallbackArray<void*, int32_t, void*, const void*>& list =
        GetGlobalCallbacks().rendererTypePrepare[kRendererTypeMesh];
    list.Register(&RecordTypeCallback);
    CullResults results;
    camera.Cull(results);
    list.Unregister(&RecordTypeCallback);
    // One call carries all visible renderers of the type. The count is 1 because the renderer
    // behind the camera is left out.
    EXPECT_EQ(TypeCallbackRecord::calls, 1);
    EXPECT_EQ(TypeCallbackRecord::count, 1);
    EXPECT_EQ(TypeCallbackRecord::camera, &camera);
    EXPECT_EQ(results.visibleByType[kRendererTypeMesh].size(), 1u);
    EXPECT_EQ(results.visibleByType[kRendererTypeSprite].size(), 0u);
}

TEST_F(CameraCullingJobTest, CullingParametersFollowTheCamera)
{
    Camera& camera = MakeCamera();
    static_cast<Transform*>(camera.GetGameObjectPtr()->QueryTransform())->SetPosition(Vector3f(0, 0, 5));
    // The rectangle starts at 0.5 * 200 = 100 and asks for another 200, up to 300. Only 100 to 200
    // lies on the target.
    camera.GetSettings().normalizedViewPortRect = Rectf(0.0f, 0.5f, 1.0f, 1.0f);
    camera.GetRuntimeSettings().layerCullDistances[3] = 40.0f;
    CullingSceneParams params;
    Camera::CalculateCullingParameters(camera, params);
    EXPECT_EQ(params.camera.viewportHeight, 100) << "clipped to the 200-pixel target";
    EXPECT_EQ(params.cullingPlaneCount, 6);
    EXPECT_EQ(params.layerCullMode, kLayerCullPlanar);
    // The far plane faces back along the view: points up to z 1005.
    EXPECT_NEAR(params.cullingPlanes[kPlaneFar].normal.z, -1.0f, 1e-6f);
    EXPECT_NEAR(params.cullingPlanes[kPlaneFar].d, 1005.0f, 1e-3f);
    // This plane faces along the view, so its distance is negative: the camera's z of 5 plus a
    // near distance of 0.3 gives -5.3.
    EXPECT_NEAR(params.cullingPlanes[kPlaneNear].d, -5.3f, 1e-4f);
    // In planar mode a layer distance is stored like the far plane's d, with the camera's position
    // included: 5 + 40 = 45. A layer left at 0 falls back to the far plane's 1005.
    EXPECT_NEAR(params.layerCullDistances[3], 45.0f, 1e-3f) << "40 beyond the camera";
    EXPECT_NEAR(params.layerCullDistances[0], 1005.0f, 1e-3f) << "0: the far plane";
    EXPECT_NEAR(params.camera.cameraPosition.z, 5.0f, 1e-6f);

    camera.GetRuntimeSettings().layerCullSpherical = true;
    Camera::CalculateCullingParameters(camera, params);
    EXPECT_EQ(params.layerCullMode, kLayerCullSpherical);
    // In spherical mode the distances are passed on as set, without the camera's position, and a 0
    // stays 0.
    EXPECT_EQ(params.layerCullDistances[3], 40.0f);
    EXPECT_EQ(params.layerCullDistances[0], 0.0f);

    // Converting a NaN to an integer is undefined in C++, so it has to be caught before the
    // viewport is computed in pixels.
    camera.GetSettings().normalizedViewPortRect.y = std::numeric_limits<float>::quiet_NaN();
    Camera::CalculateCullingParameters(camera, params);
    EXPECT_EQ(params.camera.viewportHeight, 0) << "NaN never reaches the integer conversion";

    Plane planes[6];
    float farTerm = 0.0f;
    // The distance of 20 pushes only the far plane outwards, 1005 + 20 = 1025, while farTerm
    // reports the value before the extension.
    camera.CalculateShadowFrustumPlanes(planes, camera.GetWorldToClipMatrix(), 20.0f, farTerm, false);
    EXPECT_NEAR(farTerm, 1005.0f, 1e-3f);
    EXPECT_NEAR(planes[kPlaneFar].d, 1025.0f, 1e-3f);

    // The view and projection culled with are kept (a stereo render draws
    // its shadow maps with them): explicit ones as given.
    Matrix4x4f view, projection;
    // Recognisable single values: the translation shows up in row 0, column 3, and the projection
    // is marked in its first element.
    view.SetTranslate(Vector3f(7.0f, 0.0f, 0.0f));
    projection.Get(0, 0) = 0.25f;
    camera.SetWorldToCameraMatrix(view);
    camera.SetProjectionMatrix(projection);
    Camera::CalculateCullingParameters(camera, params);
    EXPECT_EQ(params.worldToCameraMatrix.Get(0, 3), 7.0f);
    EXPECT_EQ(params.projectionMatrix.Get(0, 0), 0.25f);
}

TEST_F(CameraCullingJobTest, RenderSceneDataHoldsTheVisibleRenderersNodesAndIsBuiltOnce)
{
    Camera& camera = MakeCamera();
    MeshRenderer& visible = MakeRenderer();
    MakeRenderer(Vector3f(0, 0, -10)); // behind the camera
    // Mesh renderers make nodes only with a mesh.
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // Three vertices are enough here; the mesh only has to exist for the renderer to make a node.
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 3);
    visible.SetMesh(mesh->GetInstanceID());
    GameObject& sunObject = Make("Sun", {"Light"}, Vector3f(0, 0, 0));
    Light& sun = *static_cast<Light*>(sunObject.QueryComponentByType(Light::GetTypeStatic()));
    sun.SetType(kLightDirectional);
    {
        // The scope matters: when results is destroyed, its entry and the copy in the scene data
        // both release the light data, and the count of 3 falls back to 1 for the check after it.
        CullResults results;
        camera.Cull(results);
        RenderSceneData& data = results.PrepareRenderSceneData();
        EXPECT_EQ(&results.PrepareRenderSceneData(), &data) << "asked twice, built once";
        ASSERT_EQ(data.nodeQueue.GetNodeCount(), 1);
        const RenderNode& node = data.nodeQueue.GetNodes()[0];
        EXPECT_EQ(node.renderable, static_cast<RenderableBase*>(&visible));
        EXPECT_EQ(node.rendererInstanceID, visible.GetInstanceID());
        // The visible lights are copied, each entry with a reference of its own.
        ASSERT_EQ(data.visibleLights.entries.size(), 1u);
        // The copied entry points at the light's own data, not at a duplicate of it.
        EXPECT_EQ(data.visibleLights.entries[0].lightData, &sun.GetLightData());
        EXPECT_EQ(sun.GetLightData().m_RefCount.load(), 3) << "the light, the result's entry and the data's";
    }
    EXPECT_EQ(sun.GetLightData().m_RefCount.load(), 1);
    // The renderer's empty material slot made the default material.
    DestroyAndFreeObject(GetDefaultMaterial());
    // The mesh was made with Produce and not through Make, so TearDown does not know about it and
    // the test frees it here.
    DestroyAndFreeObject(mesh);
}
