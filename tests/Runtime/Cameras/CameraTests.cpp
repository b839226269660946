// The camera component: validity and load-time repair, the rendering path,
// lazy matrices, rectangles and conversions, the VR field of view, target
// buffers and the render-texture release hooks, the render manager's lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Support/EngineFixture.h"
#include "Support/TestManager.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Holds what the hooks below answer. It is static because the hooks are plain functions, and SetUp
// resets the size and the VR switch for each test.
struct FakeScreen
{
    static inline int32_t width = 400;
    static inline int32_t height = 200;
    static inline bool vrActive = false;
    static inline float vrFov = 90.0f;
};

void ScreenSize(int32_t& width, int32_t& height)
{
    width = FakeScreen::width;
    height = FakeScreen::height;
}

bool VRActive()
{
    return FakeScreen::vrActive;
}

float VRFov()
{
    return FakeScreen::vrFov;
}

// The logged texts without their line ends.
std::vector<std::string> Logged(const LogCapture& log)
{
    // For "ab" and a line end the last other character is at index 1, so erasing starts at 2. A
    // text with nothing but line ends gives npos, which wraps to 0 when 1 is added, and the whole
    // text goes.
    std::vector<std::string> texts = log.Get();
    for (std::string& text : texts)
        text.erase(text.find_last_not_of('\n') + 1);
    return texts;
}

// Active and enabled share one function, so a single flag in FakeScreen switches both. Entries not
// named here keep their defaults.
const VRDeviceQueries kVR = {.isActive = VRActive, .isEnabled = VRActive, .getFieldOfView = VRFov};

// Sets up a 400x200 screen without a real window or graphics device, and keeps track of the
// objects and textures the tests make.
class CameraTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Previous = GetGfxDevicePointer();
        SetGfxDeviceForCurrentThread(&m_Device);
        gfxtest::AllowRenderTextures(GetGraphicsCaps());
        FakeScreen::width = 400;
        FakeScreen::height = 200;
        // The VR tests depend on play mode, because the device takes over the field of view only
        // then.
        SetPlayModeActiveThisFrame(true);
        FakeScreen::vrActive = false;
        ShellScreenHooks screen;
        screen.getScreenSize = ScreenSize;
        SetShellScreenHooks(screen);
        // Hands over the address of a member, so a test can fill in m_Services.vr later and the
        // cameras see it.
        SetCameraServices(&m_Services);
    }
    void TearDown() override
    {
        // The cameras go before the textures. The other way round, a camera still using a texture
        // would log a warning and change its target during the clean-up.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        for (RenderTexture* texture : m_Textures)
        {
            texture->Release();
            DestroyAndFreeObject(texture);
        }
        m_Textures.clear();
        // The services point into this fixture object, so the pointer has to be withdrawn before
        // the object is gone.
        SetCameraServices(nullptr);
        SetShellScreenHooks(ShellScreenHooks());
        SetPlayModeActiveThisFrame(false);
        GetRenderManager().Clear();
        SetGfxDeviceForCurrentThread(m_Previous);
        EngineFixture::TearDown();
    }

    // An active game object with a camera, placed at `position`.
    Camera& MakeCamera(const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        // The class list ends with a null pointer, which is how CreateGameObject finds its end.
        const char* classes[] = {"Camera", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Camera"), classes);
        m_Roots.push_back(gameObject);
        // The position is set after the camera already exists, so the camera gets a
        // transform-changed message and its first stored position may be another one.
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
        return *static_cast<Camera*>(gameObject->QueryComponentByType(Camera::GetTypeStatic()));
    }
    // A registered render texture (cameras hold their target by instance id).
    RenderTexture& MakeTexture(int32_t width, int32_t height, int32_t depthFormat)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        texture->Reset();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDepthFormat(depthFormat);
        // The surfaces that the target buffer test reads come into being here, so size and depth
        // format have to be set before.
        EXPECT_TRUE(texture->Create());
        m_Textures.push_back(texture);
        return *texture;
    }
    // Takes the texture off the list first, or TearDown would destroy it a second time. It must
    // have come from MakeTexture: erasing an entry that was not found is undefined. The caller's
    // reference dangles afterwards.
    void DestroyTexture(RenderTexture& texture)
    {
        m_Textures.erase(std::find(m_Textures.begin(), m_Textures.end(), &texture));
        DestroyAndFreeObject(&texture);
    }
    static Transform& TransformOf(Camera& camera)
    {
        return *static_cast<Transform*>(camera.GetGameObjectPtr()->QueryTransform());
    }

    NullGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    CameraServices m_Services;
    std::vector<GameObject*> m_Roots;
    std::vector<RenderTexture*> m_Textures;
};

// The rejected cases are a viewport too narrow, one starting at the right edge, one ending at the
// left edge, near equal to far, a perspective near plane of 0, an orthographic size of 0, a field
// of view of 0 and a NaN position. Near 0 is accepted for an orthographic camera.
TEST_F(CameraTest, ViewportsNearFarAndSizesDecideWhetherTheCameraCanRender)
{
    struct Case
    {
        Rectf viewport;
        float nearPlane, farPlane;
        bool orthographic;
        float size, fov;
        bool valid;
    } cases[] = {
        {{0.0f, 0.0f, 1.0f, 1.0f}, 0.3f, 1000.0f, false, 5.0f, 60.0f, true},
        {{0.0f, 0.0f, 0.00001f, 1.0f}, 0.3f, 1000.0f, false, 5.0f, 60.0f, false},
        {{1.0f, 0.0f, 1.0f, 1.0f}, 0.3f, 1000.0f, false, 5.0f, 60.0f, false},
        {{-1.0f, 0.0f, 1.0f, 1.0f}, 0.3f, 1000.0f, false, 5.0f, 60.0f, false},
        {{0.0f, 0.0f, 1.0f, 1.0f}, 5.0f, 5.0f, false, 5.0f, 60.0f, false},
        {{0.0f, 0.0f, 1.0f, 1.0f}, 0.0f, 10.0f, false, 5.0f, 60.0f, false},
        {{0.0f, 0.0f, 1.0f, 1.0f}, 0.0f, 10.0f, true, 5.0f, 60.0f, true},
        {{0.0f, 0.0f, 1.0f, 1.0f}, 0.3f, 10.0f, true, 0.0f, 60.0f, false},
        {{0.0f, 0.0f, 1.0f, 1.0f}, 0.3f, 10.0f, false, 5.0f, 0.0f, false},
        {{std::nanf(""), 0.0f, 1.0f, 1.0f}, 0.3f, 10.0f, false, 5.0f, 60.0f, false},
    };
    Camera& camera = MakeCamera();
    for (const Case& c : cases)
    {
        // Writes the fields directly, since the setters could adjust the values before the check
        // sees them.
        CameraSettings& s = camera.GetSettings();
        s.normalizedViewPortRect = c.viewport;
        s.nearClip = c.nearPlane;
        s.farClip = c.farPlane;
        s.orthographic = c.orthographic;
        s.orthographicSize = c.size;
        s.fieldOfView = c.fov;
        EXPECT_EQ(camera.IsValidToRender(), c.valid)
            << c.viewport.x << "," << c.viewport.width << " near " << c.nearPlane << " far " << c.farPlane;
    }
}

// A perspective near plane is raised to at least 0.01, while an orthographic one may be 0 or
// negative. Far is then kept at least 0.01 beyond near, so 5 and 5 become 5 and 5.01, and -2 and
// -3 become -2 and -1.99. The path is clamped to -1 through 3, so 7 becomes 3 and -5 becomes -1.
TEST_F(CameraTest, LoadingRepairsNearFarAndTheRenderingPath)
{
    struct Case
    {
        bool orthographic;
        float nearPlane, farPlane;
        int32_t path;
        float expectedNear, expectedFar;
        int32_t expectedPath;
    } cases[] = {
        {false, 0.0f, 1000.0f, 1, 0.01f, 1000.0f, 1},
        {false, 5.0f, 5.0f, 7, 5.0f, 5.01f, 3},
        {false, 0.3f, 1000.0f, -5, 0.3f, 1000.0f, -1},
        {true, 0.0f, 1000.0f, 2, 0.0f, 1000.0f, 2},
        {true, -2.0f, -3.0f, 0, -2.0f, -1.99f, 0},
    };
    Camera& camera = MakeCamera();
    for (const Case& c : cases)
    {
        // A reference to the camera's own settings, so the repaired values can be read through it
        // after the call.
        CameraSettings& s = camera.GetSettings();
        s.orthographic = c.orthographic;
        s.nearClip = c.nearPlane;
        s.farClip = c.farPlane;
        s.renderingPath = c.path;
        camera.CheckConsistency();
        EXPECT_FLOAT_EQ(s.nearClip, c.expectedNear);
        EXPECT_FLOAT_EQ(s.farClip, c.expectedFar);
        EXPECT_EQ(s.renderingPath, c.expectedPath);
    }
}

// The stored path stays 3 through the first three conditions. Only the calculated one changes, and
// it returns to 3 when the condition goes away.
TEST_F(CameraTest, DeferredShadingFallsBackToForwardWhenOrthographicOffCentreOrUnsupported)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are one global object, so the whole of it is saved and written back at the
    // end.
    const GraphicsCaps saved = caps;
    caps.supportsDeferredShading = true;
    Camera& camera = MakeCamera();
    camera.GetSettings().renderingPath = 3;
    EXPECT_EQ(camera.CalculateRenderingPath(), 3);

    camera.SetOrthographic(true);
    EXPECT_EQ(camera.CalculateRenderingPath(), 1);
    camera.SetOrthographic(false);

    Matrix4x4f offCentre;
    // Left -1 and right 2 put the middle of the frustum at 0.5, which makes it off-centre
    // horizontally while it stays centred vertically.
    offCentre.SetFrustum(-1.0f, 2.0f, 1.0f, -1.0f, 0.3f, 100.0f);
    camera.SetProjectionMatrix(offCentre);
    EXPECT_EQ(camera.CalculateRenderingPath(), 1);
    camera.ResetProjectionMatrix();
    EXPECT_EQ(camera.CalculateRenderingPath(), 3);

    caps.supportsDeferredShading = false;
    EXPECT_EQ(camera.CalculateRenderingPath(), 1);
    // Deferred shading is still unsupported here, so this shows that the fallback touches path 3
    // and leaves path 0 alone.
    camera.GetSettings().renderingPath = 0;
    EXPECT_EQ(camera.CalculateRenderingPath(), 0) << "other paths pass as they are";
    caps = saved;
}

// Motion vectors are bit 4 and depth is bit 1, so asking for 4 stores 5.
TEST_F(CameraTest, MotionVectorsWithoutDepthAddDepthAndWarnOnEveryCall)
{
    Camera& camera = MakeCamera();
    LogCapture log;
    camera.SetDepthTextureMode(4);
    EXPECT_EQ(camera.GetRuntimeSettings().depthTextureMode, 5u);
    // Warns again although the stored mode is already 5, because the request itself lacks the
    // depth bit. The call with 5 has the bit and stays quiet, which makes two messages for three
    // calls.
    camera.SetDepthTextureMode(4);
    camera.SetDepthTextureMode(5);
    EXPECT_EQ(camera.GetRuntimeSettings().depthTextureMode, 5u);
    const std::vector<std::string> expected(2, "Motion vectors require depth texture. Adding this flag to depthTexureMode");
    EXPECT_EQ(Logged(log), expected);
}

TEST_F(CameraTest, ThePixelRectangleIsTheViewportOverTheTargetClippedAndRoundedSafely)
{
    Camera& camera = MakeCamera();
    // On 400x200 this covers x 100 to 500 and y -100 to 100. Clipping to the screen leaves x 100
    // to 400 and y 0 to 100, hence 300x100 and an aspect of 3.
    camera.SetNormalizedViewportRect(Rectf(0.25f, -0.5f, 1.0f, 1.0f));
    const Rectf pixels = camera.GetPixelRect();
    EXPECT_FLOAT_EQ(pixels.x, 100.0f);
    EXPECT_FLOAT_EQ(pixels.y, 0.0f);
    EXPECT_FLOAT_EQ(pixels.width, 300.0f);
    EXPECT_FLOAT_EQ(pixels.height, 100.0f);
    EXPECT_FLOAT_EQ(camera.GetAspect(), 3.0f) << "an implicit aspect follows the viewport";

    // With no height there is nothing to divide by, so the aspect falls back to 1 and does not
    // become infinite.
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.0f) << "pixel height 0";

    // The half-width viewport below is 200x200 and would give an aspect of 1, so the 2.5 can only
    // be the value set here.
    camera.SetAspect(2.5f);
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.5f) << "an explicit aspect stays";

    // Script rectangles reach the whole-pixel conversion unchecked.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Converting NaN to an integer is undefined in C++, so it has to be dealt with before the
    // conversion; the result is an empty rectangle at 0.
    camera.SetNormalizedViewportRect(Rectf(nan, nan, 1.0f, 1.0f));
    const RectInt fromNaN = camera.GetRenderRectangle();
    EXPECT_EQ(fromNaN.x, 0);
    EXPECT_EQ(fromNaN.width, 0);
    // In pixels this runs from about -4e32 to 4e32, far outside the range of an int32_t. Clipping
    // before the conversion reduces it to the screen's 0 to 400.
    camera.SetNormalizedViewportRect(Rectf(-1e30f, 0.0f, 2e30f, 1.0f));
    const RectInt huge = camera.GetRenderRectangle();
    EXPECT_EQ(huge.x, 0);
    EXPECT_EQ(huge.width, 400);

    // The way back divides by the target size: 40 / 400 is 0.1 and 100 / 200 is 0.5.
    camera.SetPixelRect(Rectf(40.0f, 20.0f, 200.0f, 100.0f));
    const Rectf& viewport = camera.GetSettings().normalizedViewPortRect;
    EXPECT_FLOAT_EQ(viewport.x, 0.1f);
    EXPECT_FLOAT_EQ(viewport.height, 0.5f);
    // A width of 0 cannot be divided by, so the whole viewport becomes zero although the height is
    // still 200.
    FakeScreen::width = 0;
    camera.SetPixelRect(Rectf(40.0f, 20.0f, 200.0f, 100.0f));
    EXPECT_FLOAT_EQ(camera.GetSettings().normalizedViewPortRect.width, 0.0f) << "no target: all zero";
}

// All numbers rest on the 400x200 screen: its centre is pixel (200, 100) and its aspect is 2. The
// camera keeps its default rotation and looks along positive z.
TEST_F(CameraTest, ScreenAndWorldPointsConvertBothWaysAndFailToZero)
{
    Camera& camera = MakeCamera(Vector3f(1.0f, 2.0f, 3.0f));
    const Vector3f position(1.0f, 2.0f, 3.0f);
    camera.ResetAspect();

    const Vector3f world(2.0f, 1.5f, 13.0f);
    // The success flag is an optional output: some calls below leave it out and then cannot tell a
    // failure from a true zero.
    bool ok = false;
    const Vector3f screen = camera.WorldToScreenPoint(world, &ok);
    ASSERT_TRUE(ok);
    // The point's z is 13 and the camera's is 3. The depth is kept in world units, which is what
    // allows ScreenToWorldPoint to find the same point again.
    EXPECT_NEAR(screen.z, 10.0f, 1e-4f) << "z is the distance along the forward axis";
    const Vector3f back = camera.ScreenToWorldPoint(screen, &ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(back.x, world.x, 1e-3f);
    EXPECT_NEAR(back.y, world.y, 1e-3f);
    EXPECT_NEAR(back.z, world.z, 1e-3f);

    const Vector3f atCamera = camera.ScreenToWorldPoint(Vector3f(200.0f, 100.0f, 0.0f));
    EXPECT_NEAR(Magnitude(atCamera - position), 0.0f, 1e-5f) << "z 0 is the camera position";

    // The point is beside the camera at the same z, so its distance along the view is 0 and the
    // perspective division has no result. The answer is a zero vector with the flag cleared.
    const Vector3f inPlane = camera.WorldToScreenPoint(position + Vector3f(5.0f, 0.0f, 0.0f), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Magnitude(inPlane), 0.0f);

    const Ray ray = camera.ScreenPointToRay(Vector2f(200.0f, 100.0f));
    EXPECT_NEAR(ray.m_Direction.z, 1.0f, 1e-4f);
    // The camera is at z 3 and its near plane is 0.3 in front of it.
    EXPECT_NEAR(ray.m_Origin.z, 3.3f, 1e-3f) << "starts on the near plane";

    // Goes by way of the viewport and must arrive at the same pixel as the direct conversion.
    const Vector3f viewport = camera.WorldToViewportPoint(world);
    const Vector3f screenAgain = camera.ViewportToScreenPoint(viewport);
    EXPECT_NEAR(screenAgain.x, screen.x, 1e-3f);

    camera.SetOrthographic(true);
    // The top right pixel shows the full extent: half height 5 above the camera and 5 times 2 to
    // its right. In an orthographic view z just adds to the camera's position.
    const Vector3f ortho = camera.ScreenToWorldPoint(Vector3f(400.0f, 200.0f, 7.0f));
    EXPECT_NEAR(ortho.x, 1.0f + 10.0f, 1e-3f) << "half height 5 times aspect 2";
    EXPECT_NEAR(ortho.y, 2.0f + 5.0f, 1e-3f);
    EXPECT_NEAR(ortho.z, 3.0f + 7.0f, 1e-3f);
}

TEST_F(CameraTest, MatricesAreRecomputedOnlyWhenMarkedDirty)
{
    Camera& camera = MakeCamera();
    // Reading the combined matrix also brings the view up to date, so both flags are clear
    // afterwards and the next change can be seen to set them.
    const Matrix4x4f first = camera.GetWorldToClipMatrix();
    EXPECT_FALSE(camera.GetMatrixState().dirtyView);
    EXPECT_FALSE(camera.GetMatrixState().dirtyWorldToClip);

    TransformOf(camera).SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
    EXPECT_TRUE(camera.GetMatrixState().dirtyView) << "the transform-changed message";
    // Moving the camera says nothing about its lens, so the projection is not marked.
    EXPECT_FALSE(camera.GetMatrixState().dirtyProjection);
    // View space looks along negative z. The world origin lies 5 units behind a camera at z 5,
    // which gives +5.
    EXPECT_NEAR(camera.GetWorldToCameraMatrix().Get(2, 3), 5.0f, 1e-5f);

    camera.SetFov(30.0f);
    EXPECT_TRUE(camera.GetMatrixState().dirtyProjection);
    EXPECT_FALSE(MatricesApproximatelyEqual(camera.GetWorldToClipMatrix(), first));

    Matrix4x4f explicitView;
    explicitView.SetTranslate(Vector3f(9.0f, 0.0f, 0.0f));
    camera.SetWorldToCameraMatrix(explicitView);
    // The move must have no effect while an explicit view is set, but it has to count after the
    // reset: the camera at x 1 then sees the origin at x -1.
    TransformOf(camera).SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(MatricesApproximatelyEqual(camera.GetWorldToCameraMatrix(), explicitView)) << "explicit until reset";
    camera.ResetWorldToCameraMatrix();
    EXPECT_NEAR(camera.GetWorldToCameraMatrix().Get(0, 3), -1.0f, 1e-5f);

    // A culling matrix of its own replaces the world-to-clip matrix for culling only. After the
    // reset both are the same again.
    Matrix4x4f culling;
    culling.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    camera.SetCullingMatrix(culling);
    EXPECT_TRUE(MatricesApproximatelyEqual(camera.GetCullingMatrix(), culling));
    camera.ResetCullingMatrix();
    EXPECT_TRUE(MatricesApproximatelyEqual(camera.GetCullingMatrix(), camera.GetWorldToClipMatrix()));

    // An explicit projection reads its planes back from the matrix.
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 2.0f, 0.5f, 50.0f);
    camera.SetProjectionMatrix(projection);
    EXPECT_NEAR(camera.GetProjectionNear(), 0.5f, 1e-4f);
    EXPECT_NEAR(camera.GetProjectionFar(), 50.0f, 1e-2f);
}

// The explicit matrix serves a single frame. UpdatePreviousViewProjection drops it, and the
// ordinary projection answers from then on.
TEST_F(CameraTest, AnExplicitNonJitteredProjectionLastsUntilTheNextFrameStart)
{
    Camera& camera = MakeCamera();
    Matrix4x4f jitter;
    jitter.SetTranslate(Vector3f(0.01f, 0.0f, 0.0f));
    camera.SetNonJitteredProjectionMatrix(jitter);
    EXPECT_TRUE(MatricesApproximatelyEqual(camera.GetNonJitteredProjectionMatrix(), jitter));
    camera.UpdatePreviousViewProjection();
    EXPECT_TRUE(MatricesApproximatelyEqual(camera.GetNonJitteredProjectionMatrix(), camera.GetProjectionMatrix()));
}

// The field of view moves between three places: the device's 90, the camera's setting, and the
// saved 60 that waits for the device to go away.
TEST_F(CameraTest, UnderAnEnabledVRDeviceTheFieldOfViewBelongsToTheDeviceInPlayMode)
{
    // kVR is a namespace-level constant and so outlives the test. The pointer needs no clearing
    // here, as TearDown withdraws the whole service table.
    m_Services.vr = &kVR;
    FakeScreen::vrActive = true;
    Camera& camera = MakeCamera();
    ASSERT_TRUE(camera.GetStereoEnabled());

    EXPECT_FLOAT_EQ(camera.GetFov(), 90.0f);
    EXPECT_FLOAT_EQ(camera.GetRuntimeSettings().savedFieldOfView, 60.0f) << "the replaced value is kept";
    {
        LogCapture log;
        // In play mode the call is refused with a message and the device's 90 stays in the
        // settings.
        camera.SetFov(45.0f);
        EXPECT_EQ(Logged(log), std::vector<std::string>{"Cannot set field of view on this camera while VR is enabled."});
    }
    EXPECT_FLOAT_EQ(camera.GetSettings().fieldOfView, 90.0f);

    SetPlayModeActiveThisFrame(false);
    camera.SetFov(45.0f);
    EXPECT_FLOAT_EQ(camera.GetSettings().fieldOfView, 45.0f) << "outside play mode the value is taken";

    // The device is switched off first. The restore then brings back the saved 60, not the 45 set
    // in between, and clears the saved value to 0 to mark that nothing is waiting.
    FakeScreen::vrActive = false;
    camera.RestoreFieldOfView();
    EXPECT_FLOAT_EQ(camera.GetSettings().fieldOfView, 60.0f);
    EXPECT_FLOAT_EQ(camera.GetRuntimeSettings().savedFieldOfView, 0.0f);

    // Writes the id straight into the settings and not through SetTargetTexture, so the render
    // manager's lists stay as they are and just the stereo answer changes.
    camera.GetSettings().targetTexture = PPtr<RenderTexture>::FromInstanceID(77);
    FakeScreen::vrActive = true;
    EXPECT_FALSE(camera.GetStereoEnabled()) << "a camera with a target texture";
    // For this camera type a target texture does not rule out stereo, so the answer changes
    // although the id is still set.
    camera.GetRuntimeSettings().cameraType = 8;
    EXPECT_TRUE(camera.GetStereoEnabled());
}

TEST_F(CameraTest, TheRenderManagerListsActiveEnabledCamerasByDepth)
{
    RenderManager& manager = GetRenderManager();
    Camera& a = MakeCamera();
    Camera& b = MakeCamera();
    Camera& c = MakeCamera();
    // The depth of b is now below the others' 0, so it moves to the front although it was made
    // second.
    b.SetDepth(-1.0f);
    const std::vector<int32_t> byDepth = {b.GetInstanceID(), a.GetInstanceID(), c.GetInstanceID()};
    EXPECT_EQ(manager.GetOnscreenCameras(), byDepth);

    // Disabling removes the camera from the list and enabling adds it anew, so a now comes after
    // c, which has the same depth.
    a.SetEnabled(false);
    EXPECT_FALSE(manager.IsRegistered(a));
    a.SetEnabled(true);
    const std::vector<int32_t> equalDepthLast = {b.GetInstanceID(), c.GetInstanceID(), a.GetInstanceID()};
    EXPECT_EQ(manager.GetOnscreenCameras(), equalDepthLast) << "equal depths keep their registration order";

    RenderTexture& texture = MakeTexture(64, 32, 0);
    SetCurrentCamera(&c);
    // A target texture moves the camera from the on-screen to the off-screen list. The current
    // camera then falls to the first on-screen one, which is b with depth -1.
    c.SetTargetTexture(&texture);
    EXPECT_EQ(manager.GetOffscreenCameras(), std::vector<int32_t>{c.GetInstanceID()});
    EXPECT_EQ(GetCurrentCamera(), &b) << "an on-screen camera moving off-screen stops being current";
    // Made current once more, so the deactivation below has a current camera to replace.
    SetCurrentCamera(&c);
    // The rectangle is now measured against the 64x32 texture and no longer against the 400 pixel
    // wide screen.
    EXPECT_FLOAT_EQ(c.GetPixelRect().width, 64.0f) << "the target texture is the target";

    c.GetGameObjectPtr()->Deactivate(0);
    EXPECT_FALSE(manager.IsRegistered(c));
    EXPECT_EQ(GetCurrentCamera(), &b) << "the first on-screen camera becomes current";
    c.SetTargetTexture(nullptr);
}

TEST_F(CameraTest, TargetBuffersMustNotMixScreenAndTexturesNorSizes)
{
    Camera& camera = MakeCamera();
    RenderTexture& big = MakeTexture(64, 64, 24);
    RenderTexture& small = MakeTexture(32, 32, 24);
    // A buffer names its texture by instance id and carries the surface beside it. This lets the
    // camera recognise the texture when it is released.
    const CameraRenderBuffer bigColor{big.GetInstanceID(), big.GetColorSurface()};
    const CameraRenderBuffer bigDepth{big.GetInstanceID(), big.GetDepthSurface()};
    const CameraRenderBuffer smallColor{small.GetInstanceID(), small.GetColorSurface()};
    // A default buffer, with no texture and no surface, stands for the screen.
    const CameraRenderBuffer screen{};
    // Each case breaks one rule: a screen depth with texture colour, a screen colour beside a
    // texture colour, and colours of 64 and 32 pixels.
    struct Case
    {
        std::vector<CameraRenderBuffer> colors;
        CameraRenderBuffer depth;
        const char* error;
    } cases[] = {
        {{bigColor}, screen, "You're trying to mix color and depth buffers from RenderTexture and from screen."},
        {{bigColor, screen}, bigDepth, "You're trying to mix color buffers from RenderTexture and from screen."},
        {{bigColor, smallColor}, bigDepth, "Camera.SetTargetBuffers can only accept RenderBuffers with same size."},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        camera.SetTargetBuffers(int32_t(c.colors.size()), c.colors.data(), c.depth);
        EXPECT_EQ(Logged(log), std::vector<std::string>{c.error});
        // The check covers all buffers before the first one is stored, so a refused call leaves no
        // half-changed set.
        EXPECT_EQ(camera.GetRuntimeSettings().targetColorSurfaces[0], nullptr) << "nothing changes";
    }
    // The same texture may fill two slots; what matters is where the buffers live and that their
    // sizes agree.
    const CameraRenderBuffer both[] = {bigColor, bigColor};
    camera.SetTargetBuffers(2, both, bigDepth);
    EXPECT_EQ(camera.GetRuntimeSettings().targetColorCount, 2);
    EXPECT_EQ(camera.GetRuntimeSettings().targetColorTextures[1], &big);
    EXPECT_FLOAT_EQ(camera.GetTargetSize().width, 64.0f) << "the buffers' size";

    // Releasing the texture's buffers sends the camera back to the screen, and
    // so does destroying its target texture.
    {
        LogCapture log;
        // The object stays alive and on the fixture's list, so TearDown releases it a second time.
        big.Release();
        EXPECT_EQ(Logged(log), std::vector<std::string>{"Releasing render texture whose render buffer is set as "
                                                      "Camera's target buffer with Camera.SetTargetBuffers!"});
    }
    EXPECT_EQ(camera.GetRuntimeSettings().targetColorSurfaces[0], nullptr);
    // Back on the screen the count is 1 and not 0, because the screen counts as one colour target.
    EXPECT_EQ(camera.GetRuntimeSettings().targetColorCount, 1);

    camera.SetTargetTexture(&small);
    {
        LogCapture log;
        // From here on the name small must not be used, because the texture behind it is gone. The
        // camera has dropped it too and reports no target.
        DestroyTexture(small);
        EXPECT_EQ(Logged(log), std::vector<std::string>{"Releasing render texture that is set as Camera.targetTexture!"});
    }
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
}

// If the second assignment registered the camera again, it would move behind the other one of
// equal depth, so an unchanged order shows that nothing happened.
TEST_F(CameraTest, AssigningTheCurrentTargetTextureAgainDoesNothing)
{
    RenderManager& manager = GetRenderManager();
    Camera& first = MakeCamera();
    Camera& second = MakeCamera();
    RenderTexture& texture = MakeTexture(16, 16, 0);
    first.SetTargetTexture(&texture);
    second.SetTargetTexture(&texture);
    const std::vector<int32_t> order = {first.GetInstanceID(), second.GetInstanceID()};
    ASSERT_EQ(manager.GetOffscreenCameras(), order);
    first.SetTargetTexture(&texture);
    EXPECT_EQ(manager.GetOffscreenCameras(), order) << "no re-registration";
    // Both cameras let go of the texture themselves, so its later release finds no user.
    first.SetTargetTexture(nullptr);
    second.SetTargetTexture(nullptr);
}

// The set-up provokes all three warnings at once: deferred shading with MSAA requested gives the
// first two, and a default HDR format marked unsupported gives the third.
TEST_F(CameraTest, CameraBufferWarningsComeInOrder)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    caps.supportsDeferredShading = true;
    caps.defaultHDRRenderTextureFormat = 2;
    caps.supportsRenderTextureFormat[2] = false;
    Camera& camera = MakeCamera();
    camera.GetSettings().renderingPath = 3;
    const std::vector<CoreString> warnings = camera.GetCameraBufferWarnings();
    ASSERT_EQ(warnings.size(), 3u);
    // Compares just the beginning of each text. With a start position of 0, rfind can match at the
    // front only, so 0 means that the text starts with these words.
    EXPECT_EQ(std::string(warnings[0].c_str()).rfind("MSAA is requested by the camera", 0), 0u);
    EXPECT_EQ(std::string(warnings[1].c_str()).rfind("Deferred and MultisampleAntiAliasing", 0), 0u);
    EXPECT_EQ(std::string(warnings[2].c_str()).rfind("HDR RenderTexture format", 0), 0u);
    // Turning MSAA off removes two warnings and supporting the format removes the third, although
    // the path is still deferred.
    camera.GetSettings().allowMSAA = false;
    caps.supportsRenderTextureFormat[2] = true;
    EXPECT_TRUE(camera.GetCameraBufferWarnings().empty());
    caps = saved;
}

TEST_F(CameraTest, AllCameraObjectsListsEveryCameraUntilItsCleanup)
{
    // Counts relative to what already exists, so cameras from elsewhere in the process do not
    // matter.
    const size_t before = AllCameraObjects().size();
    Camera& a = MakeCamera();
    Camera& b = MakeCamera();
    ASSERT_EQ(AllCameraObjects().size(), before + 2);
    DestroyObjectHighLevel(a.GetGameObjectPtr(), true);
    // The first camera's game object is the first entry of the list. It has just been destroyed,
    // so the entry must go before TearDown walks the list.
    m_Roots.erase(m_Roots.begin());
    EXPECT_EQ(AllCameraObjects().size(), before + 1);
    EXPECT_EQ(AllCameraObjects().back(), &b);
}

// The source gets a value of each kind: a setting, a runtime setting, a layer, a position and an
// explicit jitter matrix. All but the last must arrive in the copy.
TEST_F(CameraTest, CopyFromTakesSettingsPoseAndLayerButNotPerCameraState)
{
    Camera& source = MakeCamera(Vector3f(4.0f, 5.0f, 6.0f));
    source.GetGameObjectPtr()->SetLayer(9);
    source.SetFov(33.0f);
    source.GetRuntimeSettings().layerCullDistances[3] = 12.0f;
    Matrix4x4f jitter;
    jitter.SetTranslate(Vector3f(1.0f, 0.0f, 0.0f));
    // Belongs to the frame the source is rendering, so the copy must not inherit it.
    source.SetNonJitteredProjectionMatrix(jitter);

    Camera& copy = MakeCamera();
    copy.CopyFrom(source);
    EXPECT_FLOAT_EQ(copy.GetSettings().fieldOfView, 33.0f);
    EXPECT_FLOAT_EQ(copy.GetRuntimeSettings().layerCullDistances[3], 12.0f);
    EXPECT_EQ(copy.GetGameObjectPtr()->GetLayer(), 9u);
    EXPECT_NEAR(TransformOf(copy).GetPosition().y, 5.0f, 1e-5f);
    EXPECT_FALSE(copy.GetMatrixState().explicitNonJittered);
}

TEST_F(CameraTest, VelocityIsTheMoveSinceTheLastRenderOverTheFrameTime)
{
    TestManager<TimeManager> time(kTimeManagerSlot);
    // A frame time of 0.1 turns the move of 0.5 below into a velocity of 5.
    time->SetDeltaTime(0.1f, 0.1f);
    Camera& camera = MakeCamera(Vector3f(1.0f, 0.0f, 0.0f));
    // Leaving and joining again makes the present position, x 1, the starting point. MakeCamera
    // places the camera after creating it, so the move from the origin could otherwise be counted.
    camera.SetEnabled(false);
    camera.SetEnabled(true);
    EXPECT_EQ(Magnitude(camera.GetRuntimeSettings().velocity), 0.0f) << "joining the manager resets it";
    TransformOf(camera).SetPosition(Vector3f(1.5f, 0.0f, 0.0f));
    camera.UpdateVelocity();
    EXPECT_FLOAT_EQ(camera.GetRuntimeSettings().velocity.x, 5.0f);
    // The update before stored the new position, so without another move the velocity falls to 0
    // and does not keep its last value.
    camera.UpdateVelocity();
    EXPECT_FLOAT_EQ(camera.GetRuntimeSettings().velocity.x, 0.0f);
}

TEST_F(CameraTest, AwakingAfterALoadReSortsARegisteredCamera)
{
    Camera& first = MakeCamera();
    Camera& second = MakeCamera();
    // Written directly, as loading does, so the list is still in its old order until
    // AwakeAfterLoad sorts it. SetDepth would have moved the camera at once.
    second.GetSettings().depth = -5.0f;
    second.AwakeAfterLoad(0);
    const std::vector<int32_t> sorted = {second.GetInstanceID(), first.GetInstanceID()};
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras(), sorted);
    EXPECT_TRUE(second.GetMatrixState().dirtyView);
}

// The user pointer must be the address of an int that lives as long as the callback is registered.
void CountCall(Camera&, void* user)
{
    ++*static_cast<int*>(user);
}

// A callback is identified by its function, user pointer and number together.
TEST_F(CameraTest, RenderCallbacksAreKeyedAndNotDuplicated)
{
    Camera& camera = MakeCamera();
    int calls = 0;
    camera.AddRenderCallback(CountCall, &calls, 1);
    // Repeats the previous registration exactly and is ignored, which is why the first invocation
    // counts 1 and not 2. The next one differs in its number and is kept.
    camera.AddRenderCallback(CountCall, &calls, 1);
    camera.AddRenderCallback(CountCall, &calls, 2);
    camera.InvokeRenderCallbacks(1);
    EXPECT_EQ(calls, 1);
    // Removes the entry with number 1 and leaves the one with number 2. Invoking both then adds a
    // single call, which brings the total to 2.
    camera.RemoveRenderCallback(CountCall, &calls, 1);
    camera.InvokeRenderCallbacks(1);
    camera.InvokeRenderCallbacks(2);
    EXPECT_EQ(calls, 2);
}
} // namespace
