// The VR splash screen over the recording runtime: its scene, the image's
// aspect, the runtime's layer, the timed and load-driven endings, the
// capped follow of the gaze, and the device's start-up hand-off. Times come
// from the time manager's clock seam; expected values from the rules.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/VRSplashScreen.h"
#include "tests/Runtime/VR/VRTestSupport.h"

namespace
{
using namespace vrtest;

// A scene load whose state the test moves by hand.
class HeldLoad : public AsyncOperation
{
public:
    // Perform is empty, so the tests move this operation along by calling SetState. The activation
    // flag is a plain public field, so a test can read what the splash last wrote to it.
    HeldLoad() : AsyncOperation(kMemVR) {}
    void Perform() override {}
    bool GetAllowSceneActivation() const override { return allowActivation; }
    void SetAllowSceneActivation(bool allow) override { allowActivation = allow; }
    bool allowActivation = true;
};

// The runtime callbacks and the loader service are plain function pointers and cannot carry a
// test's state, so what they answer and record lives here. SetUp assigns a fresh value before each
// test, which also clears the pointer to the load.
struct SplashWorld
{
    double now = 0.0;
    // The fixture creates this in SetUp and gives up its reference with Release in TearDown;
    // LoadFirstScene hands the same pointer to the splash.
    HeldLoad* load = nullptr;
    std::vector<int> loads; // 1 asynchronous, 0 synchronous
    bool acceptLayer = false;
    std::vector<std::vector<float>> layers; // position then size
    int32_t hides = 0;
};

SplashWorld& World()
{
    static SplashWorld world;
    return world;
}

double Clock()
{
    return World().now;
}

// Stands in for the player's scene loader. The kind of request is recorded before the answer, so a
// test can check both whether and how the scene was asked for. A synchronous request has no
// operation to wait on and gets null.
AsyncOperation* LoadFirstScene(bool async)
{
    World().loads.push_back(async ? 1 : 0);
    return async ? World().load : nullptr;
}

// The offer is recorded before it is answered, so a refused layer still leaves its six numbers in
// the list. The test with both answers relies on this: it expects one entry per splash in either
// case.
bool ShowLayer(void*, const float position[3], const float size[3])
{
    World().layers.push_back({position[0], position[1], position[2], size[0], size[1], size[2]});
    return World().acceptLayer;
}

void HideLayer()
{
    ++World().hides;
}

// Installed as the record filler in SetUp, so it has to be in place before a test calls
// StartRecorder.
void FillLayer(VRDeviceCallbacks* record)
{
    record->showSplashLayer = &ShowLayer;
    record->hideSplashLayer = &HideLayer;
}

class VRSplashTest : public VRFixture
{
protected:
    // The world is reset before the load is allocated, since the assignment sets the load pointer
    // to null. The services are read, changed in one member and written back, which leaves the
    // others as the base fixture set them. The graphics caps are global, so they are copied before
    // being changed.
    void SetUp() override
    {
        VRFixture::SetUp();
        World() = SplashWorld();
        World().load = ORVEX_NEW(HeldLoad, kMemVR);
        SetTimeManagerClock(&Clock);
        VRPlayerServices services = GetVRPlayerServices();
        services.loadFirstScene = &LoadFirstScene;
        SetVRPlayerServices(services);
        Configured().fillRecord = &FillLayer;
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxRenderTextureSize = 4096;
    }
    // Undoes SetUp from the users down to what they use: the splash goes first, then the device
    // and the scene's roots, then the image, and the load is released once the splash that was
    // given it is gone. The clock and the caps are global and would otherwise carry over into the
    // next test.
    void TearDown() override
    {
        delete m_Splash;
        m_Splash = nullptr;
        VRDeviceManager::UnloadDevice();
        DestroyRootGameObjects();
        if (m_Image != nullptr)
            DestroyAndFreeObject(m_Image);
        World().load->Release();
        SetTimeManagerClock(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        VRFixture::TearDown();
    }
    // The player settings' VR splash image: a texture of this size.
    void UseImage(int32_t width, int32_t height)
    {
        // The fixture keeps one image pointer and destroys it in TearDown, so a test calls this
        // once. A second call would overwrite the pointer and leave the first texture undestroyed.
        m_Image = static_cast<RenderTexture*>(
            Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemVR, kObjectCreateRegisterLocked));
        m_Image->Reset();
        m_Image->SetWidth(width);
        m_Image->SetHeight(height);
        m_Image->AwakeAfterLoad(4);
        m_Player->m_SplashScreen.m_VirtualRealitySplashScreen = PPtr<Object>(m_Image);
    }
    // The fixture owns the splash and deletes it in TearDown. The pointer is overwritten here
    // without a delete, so a test that starts a second splash deletes the first one itself.
    VRSplashScreen& Start(bool loadAsync = true, int32_t followHead = 1)
    {
        VRSplashParameters parameters;
        parameters.loadAsync = loadAsync ? 1 : 0;
        parameters.followHead = followHead;
        m_Splash = new VRSplashScreen(parameters);
        return *m_Splash;
    }
    // The cast is unchecked and the result is dereferenced at once, so the object has to exist and
    // carry a transform. Tests assert the pointer first where it may be null, as with the quad.
    static Transform& TransformOf(const GameObject* gameObject)
    {
        return *static_cast<Transform*>(gameObject->QueryTransform());
    }
    static Camera& CameraOf(const GameObject* gameObject)
    {
        return *static_cast<Camera*>(gameObject->QueryComponentByType(Camera::GetTypeStatic()));
    }

    VRSplashScreen* m_Splash = nullptr;
    RenderTexture* m_Image = nullptr;
    GraphicsCaps m_SavedCaps;
};

TEST(VRSplashRules, TheQuadKeepsTheImageAspectWithItsLongerSideOne)
{
    struct Case
    {
        int32_t width, height;
        float widthFactor, heightFactor;
    };
    // The longer side gives 1 and the other its share of it: 200 by 100 gives a height of 100 /
    // 200 = 0.5. A width of 0 has no usable ratio, and both factors fall back to 1.
    const Case cases[] = {{200, 100, 1.0f, 0.5f}, {100, 200, 0.5f, 1.0f}, {64, 64, 1.0f, 1.0f}, {0, 10, 1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        float w = 0.0f, h = 0.0f;
        VRSplashScreen::AspectFactors(c.width, c.height, w, h);
        EXPECT_FLOAT_EQ(c.widthFactor, w) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(c.heightFactor, h) << c.width << "x" << c.height;
    }
}

TEST(VRSplashRules, TheFollowBlendAcceleratesFromSevenAndAHalfDegreesAndStaysWithinItsCap)
{
    // Blend and speed are passed in and out and carry over from call to call, so the blocks below
    // form one continuous run and their order matters.
    float blend = 0.0f, speed = 0.0f;
    // Below the threshold nothing starts: the blend cannot go below 0.
    VRSplashScreen::AdvanceFollowBlend(5.0f, 0.5, blend, speed);
    EXPECT_EQ(0.0f, blend);
    EXPECT_EQ(0.0f, speed);
    // At the threshold it accelerates by 0.05 a second.
    VRSplashScreen::AdvanceFollowBlend(7.5f, 0.5, blend, speed);
    // The speed is advanced first and the blend then moves by the new speed: 0.05 * 0.5 s = 0.025,
    // and 0.025 * 0.5 s = 0.0125. Moving the blend by the old speed would leave it at 0 after this
    // step.
    EXPECT_FLOAT_EQ(0.025f, speed);
    EXPECT_FLOAT_EQ(0.0125f, blend);
    // Long steps: the speed and the blend stop at 0.05.
    for (int i = 0; i < 10; ++i)
    {
        // The first pass already meets both caps: the speed would be 0.025 + 0.1 = 0.125 and is
        // held at 0.05, then the blend would be 0.0125 + 0.1 = 0.1125 and is held at 0.05. The
        // other passes check that they stay there.
        VRSplashScreen::AdvanceFollowBlend(40.0f, 2.0, blend, speed);
        EXPECT_LE(speed, 0.05f);
        EXPECT_LE(blend, 0.05f);
    }
    EXPECT_FLOAT_EQ(0.05f, blend);
    // Looking back slows it down until a step would take it below 0: then
    // both are 0 again.
    for (int i = 0; i < 10; ++i)
    {
        VRSplashScreen::AdvanceFollowBlend(2.0f, 0.5, blend, speed);
        EXPECT_GE(blend, 0.0f);
        EXPECT_GE(speed, -0.05f);
    }
    EXPECT_EQ(0.0f, blend);
    EXPECT_EQ(0.0f, speed);
}

TEST_F(VRSplashTest, TheSplashSceneIsACameraAndARootAtTheCameraClearingToTheBackground)
{
    VRSplashParameters parameters;
    parameters.cameraPosition = Vector3f(1.0f, 2.0f, 3.0f);
    parameters.backgroundColor = ColorRGBAf(0.302f, 0.302f, 0.302f, 1.0f);
    // Built by hand because Start does not set a camera position or a background colour. The scene
    // checks below run before the recorder is started, so the camera and the root come from the
    // constructor and need no device.
    m_Splash = new VRSplashScreen(parameters);
    ASSERT_NE(nullptr, m_Splash->GetCamera());
    ASSERT_NE(nullptr, m_Splash->GetRoot());
    EXPECT_STREQ("camera", m_Splash->GetCamera()->GetName());
    EXPECT_STREQ("SplashRootObject", m_Splash->GetRoot()->GetName());
    const Camera& camera = CameraOf(m_Splash->GetCamera());
    EXPECT_EQ(2u, camera.GetSettings().clearFlags);
    EXPECT_FLOAT_EQ(0.302f, camera.GetSettings().backGroundColor.r);
    EXPECT_FLOAT_EQ(1.0f, camera.GetSettings().backGroundColor.a);
    const Vector3f root = TransformOf(m_Splash->GetRoot()).GetPosition();
    EXPECT_FLOAT_EQ(1.0f, root.x);
    EXPECT_FLOAT_EQ(2.0f, root.y);
    EXPECT_FLOAT_EQ(3.0f, root.z);
    // No image anywhere: the first update builds no quad and shows no layer.
    ASSERT_NE(nullptr, StartRecorder());
    EXPECT_TRUE(m_Splash->Update());
    EXPECT_EQ(nullptr, m_Splash->GetQuad());
    EXPECT_TRUE(World().layers.empty());
}

TEST_F(VRSplashTest, AnImageInTheSettingsClearsToTransparentAndTheRuntimeLayerHalvesTheQuad)
{
    struct Case
    {
        bool accept;
        float quadWidth;
        int32_t targetEye;
    };
    // Both rows use the same image and the same running device; what differs is the runtime's
    // answer to the layer. Refused, the quad keeps its full width; accepted, its width is halved
    // and the camera's target eye changes.
    const Case cases[] = {{false, 1.0f, 3}, {true, 0.5f, 0}};
    UseImage(200, 100);
    ASSERT_NE(nullptr, StartRecorder());
    for (const Case& c : cases)
    {
        World().acceptLayer = c.accept;
        World().layers.clear();
        // Start overwrites the pointer, so the splash of the previous row is deleted first. In the
        // first row the pointer is null and the delete does nothing.
        delete m_Splash;
        VRSplashScreen& splash = Start();
        // Read before the first update: the transparent background is chosen at construction, from
        // the image in the settings.
        EXPECT_EQ(0.0f, CameraOf(splash.GetCamera()).GetSettings().backGroundColor.a);
        EXPECT_TRUE(splash.Update());
        ASSERT_EQ(1u, World().layers.size());
        // The 200 by 100 image gives the size 1 by 0.5. The layer is offered at z = 3, while the
        // quad sits at z = 1 below the root, so the two distances are separate values.
        const std::vector<float> want = {0.0f, 0.0f, 3.0f, 1.0f, 0.5f, 1.0f};
        EXPECT_EQ(want, World().layers[0]);
        ASSERT_NE(nullptr, splash.GetQuad());
        const Transform& quad = TransformOf(splash.GetQuad());
        EXPECT_EQ(&TransformOf(splash.GetRoot()), quad.GetParent());
        EXPECT_FLOAT_EQ(1.0f, quad.GetLocalPosition().z);
        EXPECT_FLOAT_EQ(c.quadWidth, quad.GetLocalScale().x) << c.accept;
        EXPECT_FLOAT_EQ(0.5f, quad.GetLocalScale().y);
        EXPECT_EQ(c.targetEye, CameraOf(splash.GetCamera()).GetSettings().targetEye);
    }
}

TEST_F(VRSplashTest, ASlowAsynchronousLoadKeepsTheSplashUntilStateOneThenWaitsForDone)
{
    ASSERT_NE(nullptr, StartRecorder());
    // Starting the clock at 10 shows that the splash measures its time from its own start and not
    // from zero. At 14.6 it has run 4.6 seconds, longer than the 4.5 that end the synchronous
    // splash, and it stays up because the load has not been performed.
    World().now = 10.0;
    VRSplashScreen& splash = Start(true);
    EXPECT_TRUE(splash.Update());
    ASSERT_EQ(std::vector<int>({1}), World().loads);
    // The load is started by the first update with its activation held back, so the new scene
    // cannot take over while the splash is still showing.
    EXPECT_FALSE(World().load->allowActivation);
    World().now = 14.6;
    EXPECT_TRUE(splash.Update());
    EXPECT_TRUE(splash.IsShowing());
    EXPECT_TRUE(splash.GetRoot()->IsSelfActive());
    // The endings take one update each: this one hides the root, the next allows the activation,
    // and the one that finds the load done destroys the scene, calls the runtime's hide callback
    // and answers false.
    World().load->SetState(kAsyncOperationPerformed);
    EXPECT_TRUE(splash.Update());
    EXPECT_FALSE(splash.IsShowing());
    EXPECT_FALSE(splash.GetRoot()->IsSelfActive());
    // Hidden: the activation is allowed, the splash waits for the load.
    EXPECT_TRUE(splash.Update());
    EXPECT_TRUE(World().load->allowActivation);
    EXPECT_EQ(0, World().hides);
    World().load->SetState(kAsyncOperationDone);
    EXPECT_FALSE(splash.Update());
    EXPECT_EQ(nullptr, splash.GetCamera());
    EXPECT_EQ(1, World().hides);
    // An update after the end keeps answering false, and the list of loads still holds the single
    // request from the first update.
    EXPECT_FALSE(splash.Update());
    EXPECT_EQ(std::vector<int>({1}), World().loads);
}

TEST_F(VRSplashTest, TheSynchronousSplashDestroysTheRootsThenLoadsTheSceneAfterItsTime)
{
    ASSERT_NE(nullptr, StartRecorder());
    const char* hiddenClasses[] = {"Transform", nullptr};
    GameObject* hidden = CreateGameObjectWithFlags(CoreString("Kept"), true, kHideAndDontSave, hiddenClasses);
    ASSERT_NE(nullptr, hidden);
    // Ids are kept instead of pointers because the splash destroys scene objects; looking an id up
    // answers null for a destroyed object, where a kept pointer would dangle.
    const int32_t hiddenId = hidden->GetInstanceID();
    VRSplashScreen& splash = Start(false);
    const int32_t cameraId = splash.GetCamera()->GetInstanceID();
    EXPECT_TRUE(splash.Update());
    EXPECT_TRUE(World().loads.empty());
    World().now = 4.4;
    EXPECT_TRUE(splash.Update());
    EXPECT_TRUE(splash.IsShowing());
    // The limit is inclusive: at 4.4 the splash still shows, at exactly 4.5 it hides. That update
    // still answers true; the roots are destroyed and the scene is loaded in the next one.
    World().now = 4.5;
    EXPECT_TRUE(splash.Update());
    EXPECT_FALSE(splash.IsShowing());
    EXPECT_FALSE(splash.Update());
    EXPECT_EQ(std::vector<int>({0}), World().loads);
    EXPECT_EQ(1, World().hides);
    EXPECT_EQ(nullptr, InstanceIDToObject(cameraId));
    EXPECT_NE(nullptr, InstanceIDToObject(hiddenId));
    // This object outlived the splash's clearing of the scene because of its hide flags, so the
    // test removes it itself.
    DestroyObjectHighLevel(hidden, true);
}

TEST_F(VRSplashTest, TheQuadFollowsTheGazeSlowlyAndNeverRolls)
{
    UseImage(64, 64);
    ASSERT_NE(nullptr, StartRecorder());
    VRSplashScreen& splash = Start(true);
    EXPECT_TRUE(splash.Update());
    Transform& camera = TransformOf(splash.GetCamera());
    Transform& root = TransformOf(splash.GetRoot());
    // The first step snaps to the gaze, without its roll.
    const float degrees = 3.14159265f / 180.0f;
    // The euler angles are in radians, hence the factor. The roll of 30 degrees must not reach the
    // root, or the image would tilt with the head.
    camera.SetRotation(EulerToQuaternion(Vector3f(0.0f, 0.0f, 30.0f * degrees), kOrderZXY));
    World().now = 0.1;
    EXPECT_TRUE(splash.Update());
    Vector3f euler = QuaternionToEuler(root.GetRotation(), kOrderZXY);
    EXPECT_NEAR(0.0f, euler.z, 1e-5f);
    EXPECT_NEAR(1.0f, root.GetPosition().z, 1e-5f);
    // Turning 40 degrees: the quad starts after it but only by the blend.
    camera.SetRotation(EulerToQuaternion(Vector3f(0.0f, 40.0f * degrees, 30.0f * degrees), kOrderZXY));
    // Nineteen steps of 0.1 seconds. The 40 degree turn is well above the 7.5 degrees that start
    // the follow, yet with the blend capped at 0.05 the root is still short of the gaze at the
    // end.
    for (int step = 2; step <= 20; ++step)
    {
        World().now = 0.1 * step;
        EXPECT_TRUE(splash.Update());
        EXPECT_GE(splash.GetBlend(), 0.0f);
        EXPECT_LE(splash.GetBlend(), 0.05f);
    }
    euler = QuaternionToEuler(root.GetRotation(), kOrderZXY);
    EXPECT_NEAR(0.0f, euler.z, 1e-5f);
    EXPECT_GT(euler.y, 0.0f);
    EXPECT_LT(euler.y, 40.0f * degrees);
    // The root stays `distance` in front of the camera along its forward.
    const Vector3f forward = RotateVectorByQuat(root.GetRotation(), Vector3f(0.0f, 0.0f, 1.0f));
    // The camera stands at the origin and the distance is 1, so the root's position equals its own
    // forward vector.
    const Vector3f position = root.GetPosition();
    EXPECT_NEAR(forward.x, position.x, 1e-5f);
    EXPECT_NEAR(forward.z, position.z, 1e-5f);
}

TEST_F(VRSplashTest, TheDeviceWantsItsSplashForTheOptionOrAnImageAndAdvancesItEachFrame)
{
    VRDevice* device = StartRecorder();
    ASSERT_NE(nullptr, device);
    m_Player->m_SplashScreen.m_ShowOrvexSplashScreen = false;
    EXPECT_FALSE(device->IsSplashScreenActive());
    UseImage(8, 8);
    EXPECT_TRUE(device->IsSplashScreenActive());
    // Clears the reference in the settings; the texture itself stays with the fixture, which
    // destroys it in TearDown.
    m_Player->m_SplashScreen.m_VirtualRealitySplashScreen = PPtr<Object>();
    m_Player->m_SplashScreen.m_ShowOrvexSplashScreen = true;
    EXPECT_TRUE(device->IsSplashScreenActive());
    // The default splash: the manager's frame start advances it and deletes
    // it after the update that answers false.
    device->StartSplashScreen();
    ASSERT_NE(nullptr, device->GetSplashScreen());
    const VRSplashScreen* first = device->GetSplashScreen();
    // A second start while a splash is running keeps the running one, so the pointer does not
    // change.
    device->StartSplashScreen();
    EXPECT_EQ(first, device->GetSplashScreen());
    device->DestroyFinishedSplashScreen();
    ASSERT_EQ(std::vector<int>({1}), World().loads);
    World().load->SetState(kAsyncOperationDone);
    // Despite its name the call also advances the splash. The first call started the load, this
    // one finds it done at 4.5 seconds and hides the splash, and the third gets false and deletes
    // it. The device owns this splash, so the fixture's pointer stays null.
    World().now = 4.5;
    device->DestroyFinishedSplashScreen();
    EXPECT_NE(nullptr, device->GetSplashScreen());
    device->DestroyFinishedSplashScreen();
    EXPECT_EQ(nullptr, device->GetSplashScreen());
}
} // namespace
