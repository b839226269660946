// The render manager: depth order and re-registration, changes during a
// camera loop queued until its end (removals by id), the current camera when
// it goes, the off-screen and display loops with their stack states, the
// stereo path without VR, the batch-mode release of one-frame renderers and
// the render-object list.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Cameras/CameraLoopFixture.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/Interfaces/ParticleSystemModuleInterface.h"
#include "Runtime/Renderers/IntermediateRenderer.h"

using cameraloop::CameraLoopFixture;
using cameraloop::PreCullProbe;

namespace
{
class RenderManagerTest : public CameraLoopFixture
{
protected:
    // Every culled camera in order, with what the manager pointed at then
    // (the stack state lives only while its stack renders).
    struct Seen
    {
        Camera* camera;
        Camera* current;
        bool hasStack;
        int32_t targetMode;
        Camera* stackCurrent;
        Camera* first;
        Camera* last;
    };
    // Installs a recorder that appends to m_Seen, replacing any callback already set. When no
    // stack is current, the stack fields are filled from a default state, so hasStack must be
    // checked before they are trusted.
    void RecordCulls()
    {
        PreCullProbe::onPreCull = [this](Camera& camera) {
            RenderManager& manager = GetRenderManager();
            const CameraStackState* stack = manager.GetCurrentCameraStack();
            const CameraStackState none;
            const CameraStackState& s = stack != nullptr ? *stack : none;
            m_Seen.push_back({&camera, manager.GetCurrentCamera(), stack != nullptr, s.targetMode, s.currentCamera,
                              s.firstCamera, s.lastCamera});
        };
    }
    std::vector<Camera*> CulledCameras() const
    {
        std::vector<Camera*> cameras;
        for (const Seen& seen : m_Seen)
            cameras.push_back(seen.camera);
        return cameras;
    }
    // The manager's lists hold instance ids in render order, so comparing against this result
    // checks order as well as membership.
    static std::vector<int32_t> Ids(std::initializer_list<const Camera*> cameras)
    {
        std::vector<int32_t> ids;
        for (const Camera* camera : cameras)
            ids.push_back(camera->GetInstanceID());
        return ids;
    }

    // The caller owns the mesh and must free it with DestroyAndFreeObject once no renderer uses
    // it. The vertices are set before the indices that refer to them.
    static Mesh* MakeTriangleMesh()
    {
        Mesh* mesh =
            static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        mesh->Reset();
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 4, 0)};
        mesh->SetVertices(positions, 3);
        const int32_t indices[3] = {0, 1, 2};
        mesh->SetIndicesForSubMesh(indices, 3, 0, kPrimitiveTriangles, true);
        return mesh;
    }

    // Grows across loops; a test that runs a second loop clears it first.
    std::vector<Seen> m_Seen;
};
} // namespace

TEST_F(RenderManagerTest, EqualDepthsKeepRegistrationOrderAndReRegisteringMovesACameraBehind)
{
    RenderManager& manager = GetRenderManager();
    Camera& first = MakeCamera(0.0f);
    Camera& back = MakeCamera(-1.0f);
    Camera& second = MakeCamera(0.0f);
    // Depth decides first, so the camera at -1 leads although it was registered second. The two at
    // 0 follow in the order they were added.
    EXPECT_EQ(manager.GetOnscreenCameras(), Ids({&back, &first, &second}));
    // Adding a listed camera again moves it and does not duplicate it: it goes in after the others
    // of equal depth, which turns back, first, second into back, second, first.
    manager.AddCamera(first);
    EXPECT_EQ(manager.GetOnscreenCameras(), Ids({&back, &second, &first}));
    EXPECT_TRUE(manager.GetOffscreenCameras().empty());
}

TEST_F(RenderManagerTest, ChangesDuringTheLoopApplyAfterItAndTheLoopSkipsWhatWasDisabled)
{
    RenderManager& manager = GetRenderManager();
    Camera& a = MakeCamera(0.0f);
    Camera& b = MakeCamera(1.0f);
    Camera& late = MakeCamera(2.0f);
    late.SetEnabled(false);
    RecordCulls();
    // Keeps a copy of the recorder, because the assignment below replaces the callback and the
    // wrapper still has to record every cull.
    auto reaction = PreCullProbe::onPreCull;
    PreCullProbe::onPreCull = [&](Camera& camera) {
        reaction(camera);
        if (&camera != &a)
            return;
        EXPECT_TRUE(manager.IsInsideCameraLoop());
        // Both changes happen while a is being culled. The list the loop walks stays a, b; b is
        // then passed over because it is disabled, and late joins only when the queue is applied,
        // giving a, late.
        late.SetEnabled(true);
        b.SetEnabled(false);
        EXPECT_EQ(manager.GetOnscreenCameras(), Ids({&a, &b})) << "the walked list does not change";
    };
    manager.RenderCameras(0, nullptr);
    EXPECT_EQ(CulledCameras(), (std::vector<Camera*>{&a})) << "b is skipped once disabled, late waits";
    EXPECT_FALSE(manager.IsInsideCameraLoop());
    EXPECT_EQ(manager.GetOnscreenCameras(), Ids({&a, &late}));

    m_Seen.clear();
    // The installed wrapper refers to this variable by reference. RecordCulls replaces the wrapper
    // before the next loop, so the emptied function is not called.
    reaction = nullptr;
    RecordCulls();
    manager.RenderCameras(0, nullptr);
    EXPECT_EQ(CulledCameras(), (std::vector<Camera*>{&a, &late}));
}

TEST_F(RenderManagerTest, QueuedRemovalsApplyByIdEvenForADestroyedCamera)
{
    RenderManager& manager = GetRenderManager();
    Camera& a = MakeCamera(0.0f);
    Camera& b = MakeCamera(1.0f);
    // Read now because b itself cannot be asked for its id after it has been destroyed.
    const int32_t bId = b.GetInstanceID();
    GameObject* bObject = b.GetGameObjectPtr();
    PreCullProbe::onPreCull = [&](Camera& camera) {
        if (&camera == &a)
            manager.RemoveCamera(b);
    };
    // The queued removal of b outlives b: the loop still walks it (b culls
    // too), and the list forgets its id after the loop.
    int32_t calls = 0;
    // The loop takes a lambda without captures here, so the counter is reached through a static
    // pointer that is set before the loop starts.
    static int32_t* s_Calls = nullptr;
    s_Calls = &calls;
    manager.RenderCameras(0, [] { ++*s_Calls; });
    // Removal alone does not disable b, so the loop still renders it and the callback runs for
    // both cameras. Only afterwards does the list shrink to a.
    EXPECT_EQ(calls, 2) << "the callback follows each rendered camera";
    EXPECT_EQ(manager.GetOnscreenCameras(), Ids({&a}));

    manager.AddCamera(b);
    PreCullProbe::onPreCull = [&](Camera& camera) {
        if (&camera != &a)
            return;
        manager.RemoveCamera(b);
        // The object leaves the fixture's roots before it is destroyed, so the fixture is not left
        // holding a dead pointer. The removal was queued first, and by id, so applying it after
        // the loop does not touch the freed camera.
        m_Roots.erase(std::find(m_Roots.begin(), m_Roots.end(), bObject));
        DestroyObjectHighLevel(bObject, true);
    };
    manager.RenderCameras(0, nullptr);
    EXPECT_EQ(PPtr<Camera>::FromInstanceID(bId).Resolve(), nullptr);
    EXPECT_EQ(manager.GetOnscreenCameras(), Ids({&a}));
}

TEST_F(RenderManagerTest, RemovingTheCurrentCameraWithNoOnScreenCameraLeftClearsIt)
{
    RenderManager& manager = GetRenderManager();
    Camera& camera = MakeCamera();
    manager.SetCurrentCameraOnly(&camera);
    camera.SetEnabled(false);
    EXPECT_EQ(manager.GetCurrentCamera(), nullptr);

    Camera& other = MakeCamera();
    // The camera is listed again behind other, which has the same depth. Disabling it while it is
    // current therefore leaves other as the first on-screen camera.
    camera.SetEnabled(true);
    manager.SetCurrentCameraOnly(&camera);
    camera.SetEnabled(false);
    EXPECT_EQ(manager.GetCurrentCamera(), &other) << "the first on-screen camera takes over";
}

TEST_F(RenderManagerTest, EachStackRendersWithItsStateAndTheCurrentCameraStaysAfterTheLoop)
{
    RenderManager& manager = GetRenderManager();
    RenderTexture& texture = MakeTexture(64, 64);
    Camera& offscreen = MakeCamera(5.0f);
    offscreen.SetTargetTexture(&texture);
    Camera& left = MakeCamera(0.0f);
    left.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    Camera& right = MakeCamera(1.0f);
    right.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    Camera& overlay = MakeCamera(2.0f);
    overlay.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    Camera& otherDisplay = MakeCamera(3.0f);
    otherDisplay.SetTargetDisplay(1);
    RecordCulls();

    manager.RenderOffscreenCameras();
    manager.RenderCameras(0, nullptr);
    // The off-screen camera comes first despite its depth of 5, because its loop is run first. The
    // camera on display 1 is missing, as the second loop draws display 0 only.
    ASSERT_EQ(CulledCameras(), (std::vector<Camera*>{&offscreen, &left, &right, &overlay}));
    for (const Seen& seen : m_Seen)
    {
        EXPECT_EQ(seen.current, seen.camera);
        ASSERT_TRUE(seen.hasStack);
        EXPECT_EQ(seen.stackCurrent, seen.camera);
    }
    EXPECT_EQ(m_Seen[0].targetMode, kStackTargetTexture);
    EXPECT_EQ(m_Seen[1].targetMode, kStackTargetBackBuffer);
    // Left fills the left half alone, so it is the last camera of its own stack. Right and overlay
    // have the same viewport and follow each other in depth, so they form one stack running from
    // right to overlay.
    EXPECT_EQ(m_Seen[1].last, &left);
    EXPECT_EQ(m_Seen[2].first, &right) << "the two right-hand cameras share a stack";
    EXPECT_EQ(m_Seen[3].first, &right);
    EXPECT_EQ(m_Seen[3].last, &overlay);
    // The stack state is withdrawn when its stack ends, unlike the current camera, so code running
    // between loops has to expect a null stack.
    EXPECT_EQ(manager.GetCurrentCameraStack(), nullptr);
    EXPECT_EQ(manager.GetCurrentCamera(), &overlay) << "the last camera rendered stays current";

    m_Seen.clear();
    manager.RenderCameras(1, nullptr);
    EXPECT_EQ(CulledCameras(), (std::vector<Camera*>{&otherDisplay}));
}

TEST_F(RenderManagerTest, AStereoCameraWithoutVRStillReleasesItsOneFrameRenderers)
{
    Camera& camera = MakeCamera();
    // A static switch, so it must be turned off again; the second half of the test also needs an
    // ordinary camera.
    cameraloop::Screen::stereo = true;
    ASSERT_TRUE(camera.GetStereoEnabled());
    RecordCulls();
    Mesh* mesh = MakeTriangleMesh();
    AddMeshIntermediateRenderer(Matrix4x4f(), mesh, nullptr, 0, 1, true, 0, &camera);
    ASSERT_EQ(camera.GetIntermediateRenderers().GetCount(), 1u);
    GetRenderManager().RenderCameras(0, nullptr);
    // No cull was recorded, so the release cannot depend on the camera having been drawn.
    // Otherwise one-frame renderers would pile up every frame.
    EXPECT_TRUE(m_Seen.empty()) << "nothing is drawn without a VR device";
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 0u);

    // Batch mode: nothing renders, the one-frame renderers still go.
    cameraloop::Screen::stereo = false;
    AddMeshIntermediateRenderer(Matrix4x4f(), mesh, nullptr, 0, 1, true, 0, &camera);
    GetRenderManager().ClearCameraIntermediateRenderers();
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 0u);
    DestroyAndFreeObject(mesh);
}

TEST_F(RenderManagerTest, ADirect3D9ResetDropsTheOneFrameRenderersOfTheSceneAndEveryCamera)
{
    // The render manager's start-up registered its release before a reset.
    Camera& offscreen = MakeCamera();
    Camera& onscreen = MakeCamera();
    Mesh* mesh = MakeTriangleMesh();
    // A null camera puts the renderer in the scene's own list, so each of the three lists holds
    // one. The cast gives the braced list a single element type, which a bare nullptr would
    // prevent.
    for (Camera* camera : {&offscreen, &onscreen, static_cast<Camera*>(nullptr)})
        AddMeshIntermediateRenderer(Matrix4x4f(), mesh, nullptr, 0, 1, true, 0, camera);
    ASSERT_EQ(GetRendererScene().GetIntermediateRenderers().GetCount(), 1u);
    // Invoking the callbacks directly runs the release without a real device reset. One call has
    // to empty the scene's list and those of both cameras.
    GetDirect3D9BeforeResetCallbacks().Invoke();
    EXPECT_EQ(GetRendererScene().GetIntermediateRenderers().GetCount(), 0u);
    EXPECT_EQ(offscreen.GetIntermediateRenderers().GetCount(), 0u);
    EXPECT_EQ(onscreen.GetIntermediateRenderers().GetCount(), 0u);
    DestroyAndFreeObject(mesh);
}

TEST_F(RenderManagerTest, MotionVectorChoresFollowTheEnabledCameras)
{
    RenderManager& manager = GetRenderManager();
    Camera& camera = MakeCamera();
    EXPECT_FALSE(manager.AnyCameraNeedsMotionVectors());
    camera.SetDepthTextureMode(kDepthTextureMotionVectors | kDepthTextureDepth);
    EXPECT_TRUE(manager.AnyCameraNeedsMotionVectors());
    Matrix4x4f identity;
    identity.SetIdentity();
    camera.SetWorldToCameraMatrix(identity);
    // Stores the present view-projection as the previous one, ready for the next frame's motion
    // vectors. With an identity view matrix the product is simply the projection, and one element
    // of it is compared.
    manager.UpdateCameraMotionVectorMatrices();
    Matrix4x4f expected;
    MultiplyMatrices4x4(&camera.GetProjectionMatrix(), &camera.GetWorldToCameraMatrix(), &expected);
    EXPECT_FLOAT_EQ(camera.GetMatrixState().previousViewProjection.Get(0, 0), expected.Get(0, 0));
    // The depth texture mode still asks for motion vectors; the camera stops counting only because
    // it is no longer enabled.
    camera.SetEnabled(false);
    EXPECT_FALSE(manager.AnyCameraNeedsMotionVectors());
}

TEST_F(RenderManagerTest, RenderObjectBehavioursLinkAtTheFrontAndUnlinkThemselves)
{
    RenderManager& manager = GetRenderManager();
    EXPECT_FALSE(manager.HasOnRenderObjectBehaviours());
    BehaviourListNode first(nullptr);
    {
        // The inner scope ends the life of the second node while it is linked in front of the
        // first. Its destructor has to unlink it, or the list would keep pointing at dead stack
        // memory; the first node must stay linked throughout.
        BehaviourListNode second(nullptr);
        manager.AddOnRenderObject(first);
        manager.AddOnRenderObject(second);
        EXPECT_TRUE(manager.HasOnRenderObjectBehaviours());
        manager.InvokeOnRenderObject(); // ownerless nodes are passed over
    }
    EXPECT_TRUE(first.IsInList());
    first.RemoveFromList();
    EXPECT_FALSE(manager.HasOnRenderObjectBehaviours());
}

// With a particle module, every preparation of the scene for rendering first
// has it finish its systems' pending updates; without one nothing is asked.
TEST_F(RenderManagerTest, PreparingTheSceneForRenderingSyncsTheParticleModuleFirst)
{
    // A local object whose address is registered with the engine, so it has to be unregistered
    // before the test returns.
    struct Particles : ParticleSystemModuleInterface
    {
        int32_t syncs = 0;
        void SyncAll() override { ++syncs; }
    } particles;
    // Runs before the module is registered: it must work with none present and adds nothing to the
    // count.
    PrepareRendererSceneForRender();
    SetParticleSystemModuleInterface(&particles);
    PrepareRendererSceneForRender();
    Camera& camera = MakeCamera();
    camera.RenderFromScript(kRenderFlagSetRenderTarget, nullptr, "");
    // Unregistered before the check and before particles goes out of scope, so later scene
    // preparation, including any during teardown, cannot call into a dead object.
    SetParticleSystemModuleInterface(nullptr);
    EXPECT_EQ(particles.syncs, 2) << "the direct call and the script render";
}
