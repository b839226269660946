// The UI wiring: the player's wiring list makes the render manager and fills
// the canvas slots of orders 26 and 77, the canvas hooks of orders 78 and 93,
// the overlay hook and the camera-render callback, and takes them back; the order-26/77 handler fits root overlay
// canvases (and camera canvases without a camera) to their display once, and leaves nested and world canvases alone;
// the batch hook rebuilds every listed canvas's batches.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/UIRenderManager.h"
#include "Runtime/UI/UIWiring.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/UI/CanvasTestSupport.h"
#include "tests/Runtime/GfxDevice/TestGfxDevice.h"

namespace
{
class UIWiringTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        m_PreviousDevice = GetMainGfxDevice();
        SetMainGfxDevice(&m_Device);
        SetGfxDeviceForCurrentThread(&m_Device);
        EngineFixture::SetUp();
        CreateJobSystem("Canvas Batching", "Worker Thread", 4);
        m_Screen.getScreenSize = [](int32_t& width, int32_t& height)
        {
            width = 400;
            height = 200;
        };
        // Display 1 is 800 x 600; no other display is known.
        m_Screen.getDisplaySize = [](int32_t index, int32_t& width, int32_t& height)
        {
            if (index != 1)
                return false;
            width = 800;
            height = 600;
            return true;
        };
        SetShellScreenHooks(m_Screen);
    }
    void TearDown() override
    {
        m_Objects.Clear();
        UninstallPlayerWiring();
        SetShellScreenHooks(ShellScreenHooks());
        ShutdownJobSystem();
        EngineFixture::TearDown();
        SetGfxDeviceForCurrentThread(m_PreviousDevice);
        SetMainGfxDevice(m_PreviousDevice);
    }
    // A canvas on a RectTransform of a 10 x 10 element at local (1, 2, 3);
    // a root takes the mode, scale factor and display (and is fitted by
    // the setters).
    Canvas& MakeCanvas(int32_t mode, float scaleFactor = 1.0f, int32_t display = 0, Canvas* parent = nullptr)
    {
        GameObject& gameObject =
            m_Objects.Make("Canvas", parent != nullptr ? parent->GetGameObjectPtr() : nullptr, {"Canvas"});
        RectTransform& rect = canvastest::RectOf(gameObject);
        rect.SetSizeDelta(Vector2f(10, 10));
        rect.SetLocalPosition(Vector3f(1, 2, 3));
        Canvas& canvas = canvastest::CanvasOf(gameObject);
        if (parent != nullptr)
            return canvas;
        canvas.SetRenderMode(mode);
        canvas.SetScaleFactor(scaleFactor);
        canvas.SetTargetDisplay(display);
        return canvas;
    }
    static RectTransform& Rect(Canvas& canvas) { return *static_cast<RectTransform*>(canvas.GetTransform()); }

    gfxtest::TestGfxDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    ShellScreenHooks m_Screen;
    canvastest::Objects m_Objects;
};
} // namespace

TEST_F(UIWiringTest, ThePlayerWiringMakesTheManagerAndFillsTheCanvasSlotsAndHooks)
{
    ASSERT_TRUE(InstallPlayerWiringEntry("ui"));
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    EXPECT_NE(GetUIRenderManager(), nullptr);
    EXPECT_EQ(table[PlayerLoopSlot::CanvasUpdateEarly], &UpdateRootCanvasTransforms);
    EXPECT_EQ(table[PlayerLoopSlot::CanvasUpdate], &UpdateRootCanvasTransforms);
    EXPECT_EQ(table.updateCameraCanvasesHook, &UpdateCameraCanvases);
    EXPECT_EQ(table.willRenderCanvasesHook, &WillRenderCanvases);
    EXPECT_EQ(table.prepareOffscreenCamerasHook, &PrepareCanvasesForOffscreenCameras);
    EXPECT_EQ(table.prepareOnscreenCamerasHook, &PrepareCanvasesForOnscreenCameras);
    EXPECT_EQ(table.renderOverlaysHook, &RenderOverlayCanvases);
    const uint32_t cameraCallbacks = GetGlobalCallbacks().cameraPreRender.GetCount();
    EXPECT_GE(cameraCallbacks, 1u);

    UninstallPlayerWiring();
    EXPECT_EQ(GetUIRenderManager(), nullptr);
    EXPECT_EQ(table[PlayerLoopSlot::CanvasUpdateEarly], nullptr);
    EXPECT_EQ(table[PlayerLoopSlot::CanvasUpdate], nullptr);
    EXPECT_EQ(table.updateCameraCanvasesHook, nullptr);
    EXPECT_EQ(table.willRenderCanvasesHook, nullptr);
    EXPECT_EQ(table.prepareOffscreenCamerasHook, nullptr);
    EXPECT_EQ(table.prepareOnscreenCamerasHook, nullptr);
    EXPECT_EQ(table.renderOverlaysHook, nullptr);
    EXPECT_EQ(GetGlobalCallbacks().cameraPreRender.GetCount(), cameraCallbacks - 1);
    // The hooks do nothing without a manager.
    UpdateRootCanvasTransforms();
    UpdateCameraCanvases();
    WillRenderCanvases();
    RenderOverlayCanvases(0);
    OnCameraRender(nullptr);
}

// Each display's overlay pass clears only the stencil, takes the display's
// size for the viewport and the screen parameters, and tests no depth.
TEST_F(UIWiringTest, TheOverlayPassSetsUpTheDisplaysTarget)
{
    ASSERT_TRUE(InstallPlayerWiringEntry("ui"));
    ShadingContext::CreateGlobal(false);
    struct Case
    {
        int32_t display;
        float width, height;
    };
    for (const Case& c : {Case{0, 400, 200}, Case{1, 800, 600}, Case{3, 400, 200}})
    {
        SCOPED_TRACE(c.display);
        m_Device.log.clear();
        GetPlayerLoopHookTable().renderOverlaysHook(c.display);
        ASSERT_GE(m_Device.log.size(), 2u);
        EXPECT_EQ(m_Device.log[0], "Clear(flags=4, r=0, depth=1, stencil=0)");
        char viewport[64];
        std::snprintf(viewport, sizeof(viewport), "SetViewport(0, 0, %g, %g)", c.width, c.height);
        EXPECT_EQ(m_Device.log[1], viewport);
        int32_t index = -1;
        ASSERT_TRUE(FindBuiltinVectorParam("_ScreenParams", index));
        EXPECT_EQ(m_Device.GetBuiltinParamValues().vectors[index],
                  Vector4f(c.width, c.height, 1.0f + 1.0f / c.width, 1.0f + 1.0f / c.height));
        EXPECT_EQ(Shader::GetGlobalFloat(GetPropertyNameId("orvex_GUIZTestMode")), 8.0f);
    }
    ShadingContext::DestroyGlobal();
}

// Order 78 fits a camera canvas to its camera: the camera's pixel rectangle
// over the scale factor, at the plane distance along the view, covering the
// view there.
TEST_F(UIWiringTest, CameraCanvasesFitTheirCameraAtThePlaneDistance)
{
    ASSERT_TRUE(InstallPlayerWiringEntry("ui"));
    GameObject& cameraObject = m_Objects.Make("Camera", nullptr, {"Camera"});
    Camera& camera = *static_cast<Camera*>(cameraObject.QueryComponentByType(Camera::GetTypeStatic()));
    Transform& cameraTransform = *static_cast<Transform*>(cameraObject.QueryTransform());
    cameraTransform.SetPosition(Vector3f(1, 2, 3));
    // A quarter turn about y: the view looks along +x.
    const Quaternionf turn(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    cameraTransform.SetRotation(turn);
    camera.SetPixelRect(Rectf(0, 0, 400, 200));
    camera.SetFov(90.0f);
    Canvas& canvas = MakeCanvas(1, 2.0f);
    canvas.SetPlaneDistance(10.0f);
    canvas.SetCamera(camera.GetInstanceID());
    // Orders 26 and 77 size and scale it, order 78 places it.
    GetPlayerLoopHookTable()[PlayerLoopSlot::CanvasUpdate]();
    GetPlayerLoopHookTable().updateCameraCanvasesHook();

    RectTransform& rect = Rect(canvas);
    const Rectf pixels = camera.GetPixelRect();
    EXPECT_EQ(rect.GetSizeDelta(), Vector2f(pixels.width / 2.0f, pixels.height / 2.0f));
    const Vector3f position = rect.GetPosition();
    EXPECT_NEAR(position.x, 11.0f, 1e-4f);
    EXPECT_NEAR(position.y, 2.0f, 1e-4f);
    EXPECT_NEAR(position.z, 3.0f, 1e-4f);
    // 90 degrees at distance 10: 20 units high over the canvas's height.
    const float scale = 20.0f / (pixels.height / 2.0f);
    EXPECT_NEAR(rect.GetLocalScale().x, scale, 1e-5f);
    EXPECT_NEAR(rect.GetLocalScale().y, scale, 1e-5f);
    const Quaternionf rotation = rect.GetRotation();
    EXPECT_NEAR(std::fabs(rotation.x * turn.x + rotation.y * turn.y + rotation.z * turn.z + rotation.w * turn.w), 1.0f,
                1e-5f);

    // Orthographic: twice the size over the canvas's height.
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(3.0f);
    GetPlayerLoopHookTable()[PlayerLoopSlot::CanvasUpdate]();
    EXPECT_NEAR(rect.GetLocalScale().x, 6.0f / (pixels.height / 2.0f), 1e-5f);
}

TEST_F(UIWiringTest, RootOverlayCanvasesFitTheirDisplayAtTheScaleFactor)
{
    ASSERT_TRUE(InstallPlayerWiringEntry("ui"));
    Canvas& overlay = MakeCanvas(0, 2.0f);
    Canvas& onDisplay1 = MakeCanvas(0, 1.0f, 1);
    Canvas& unknownDisplay = MakeCanvas(0, 1.0f, 5);
    Canvas& cameraless = MakeCanvas(1, 4.0f); // no camera: drawn as an overlay
    Canvas& world = MakeCanvas(2);
    Canvas& nested = MakeCanvas(0, 1.0f, 0, &world);
    Rect(world).SetLocalPosition(Vector3f(1, 2, 3));
    ASSERT_EQ(nested.GetParentCanvas(), &world);
    Rect(overlay).SetLocalRotation(Quaternionf(0, 0, 0.6f, 0.8f));
    Rect(overlay).SetAnchorMax(Vector2f(1, 1));

    GetPlayerLoopHookTable()[PlayerLoopSlot::CanvasUpdateEarly]();

    struct Case
    {
        Canvas* canvas;
        Vector2f size;
        Vector3f position;
        float scale;
    };
    const Case fitted[] = {
        {&overlay, Vector2f(200, 100), Vector3f(200, 100, 0), 2.0f},
        {&onDisplay1, Vector2f(800, 600), Vector3f(400, 300, 0), 1.0f},
        {&unknownDisplay, Vector2f(400, 200), Vector3f(200, 100, 0), 1.0f},
        {&cameraless, Vector2f(100, 50), Vector3f(200, 100, 0), 4.0f},
        {&world, Vector2f(10, 10), Vector3f(1, 2, 3), 1.0f},
        {&nested, Vector2f(10, 10), Vector3f(1, 2, 3), 1.0f},
    };
    for (const Case& c : fitted)
    {
        RectTransform& rect = Rect(*c.canvas);
        SCOPED_TRACE(c.canvas->GetInstanceID());
        EXPECT_EQ(rect.GetSizeDelta(), c.size);
        EXPECT_EQ(rect.GetLocalPosition(), c.position);
        EXPECT_EQ(rect.GetLocalScale(), Vector3f(c.scale, c.scale, c.scale));
        const Rectf area = rect.GetRect();
        EXPECT_FLOAT_EQ(area.width, c.size.x);
        EXPECT_FLOAT_EQ(area.height, c.size.y);
    }
    EXPECT_EQ(Rect(overlay).GetLocalRotation(), Quaternionf::Identity());
    EXPECT_EQ(Rect(overlay).GetAnchorMin(), Vector2f(0, 0));
    EXPECT_EQ(Rect(overlay).GetAnchorMax(), Vector2f(0, 0));

    // A fitted canvas is not written again.
    for (const Case& c : fitted)
        Rect(*c.canvas).SetHasChanged(false);
    GetPlayerLoopHookTable()[PlayerLoopSlot::CanvasUpdate]();
    for (const Case& c : fitted)
        EXPECT_FALSE(Rect(*c.canvas).GetHasChanged()) << c.canvas->GetInstanceID();

    // Without a screen size nothing is fitted.
    SetShellScreenHooks(ShellScreenHooks());
    overlay.SetScaleFactor(1.0f);
    GetPlayerLoopHookTable()[PlayerLoopSlot::CanvasUpdate]();
    EXPECT_EQ(Rect(overlay).GetSizeDelta(), Vector2f(200, 100));
}

TEST_F(UIWiringTest, TheBatchHookRebuildsEveryListedCanvas)
{
    ASSERT_TRUE(InstallPlayerWiringEntry("ui"));
    Canvas& first = MakeCanvas(0);
    Canvas& second = MakeCanvas(2);
    first.rendererList.flags |= kCanvasBatchesDirty;
    second.rendererList.flags |= kCanvasBatchesDirty | kCanvasRebuildRendererList;

    RunCanvasWillRender();

    EXPECT_EQ(first.rendererList.flags & kCanvasBatchesDirty, 0u);
    EXPECT_EQ(second.rendererList.flags & (kCanvasBatchesDirty | kCanvasRebuildRendererList), 0u);
}

namespace
{
int32_t s_FitScreenWidth = 0;
int32_t s_FitScreenHeight = 0;
void FitScreenSize(int32_t& width, int32_t& height)
{
    width = s_FitScreenWidth;
    height = s_FitScreenHeight;
}
} // namespace

// An overlay root covers its display: anchored at the lower left, sized over
// the scale factor, centred and scaled, unrotated; a fitted canvas is not
// written again.
TEST_F(UIWiringTest, AnOverlayRootCoversItsDisplayOnceAndThenWritesNothing)
{
    ASSERT_TRUE(InstallPlayerWiringEntry("ui"));
    s_FitScreenWidth = 1920;
    s_FitScreenHeight = 1080;
    m_Screen.getScreenSize = &FitScreenSize;
    SetShellScreenHooks(m_Screen);
    Canvas& canvas = MakeCanvas(0, 2.0f);
    RectTransform& rect = Rect(canvas);
    rect.SetPivot(Vector2f(0.0f, 1.0f));
    rect.SetLocalRotation(Quaternionf(0, 0, 0.6f, 0.8f));
    rect.SetHasChanged(false);
    canvas.UpdateRootTransform(false);
    EXPECT_EQ(rect.GetSizeDelta(), Vector2f(960, 540));
    EXPECT_EQ(rect.GetAnchoredPosition(), Vector2f(960, 540));
    EXPECT_EQ(rect.GetAnchorMin(), Vector2f(0, 0));
    EXPECT_EQ(rect.GetAnchorMax(), Vector2f(0, 0));
    EXPECT_EQ(rect.GetPivot(), Vector2f(0.5f, 0.5f));
    EXPECT_EQ(rect.GetLossyScale(), Vector3f(2, 2, 2));
    EXPECT_EQ(rect.GetRotation(), Quaternionf::Identity());
    EXPECT_EQ(rect.GetPosition(), Vector3f(960, 540, 0));
    EXPECT_TRUE(rect.GetHasChanged());
    rect.SetHasChanged(false);
    canvas.UpdateRootTransform(false);
    EXPECT_FALSE(rect.GetHasChanged());
}

// A camera-plane root fills its camera's view at the plane distance: its
// scale is the view height there over the pixel height, its place the plane
// distance in front of the camera, turned as the camera.
TEST_F(UIWiringTest, ACameraPlaneRootFillsTheViewAtThePlaneDistance)
{
    ASSERT_TRUE(InstallPlayerWiringEntry("ui"));
    m_Screen.getScreenSize = &FitScreenSize;
    struct Case
    {
        const char* name;
        int32_t screenHeight;
        bool orthographic;
        float size; // field of view or orthographic size
        float planeDistance;
        float scaleFactor;
        bool cameraBelowCanvas;
        float expectedScale;
    };
    const Case cases[] = {
        {"perspective", 1080, false, 60.0f, 100.0f, 1.0f, false, 2.0f * 100.0f * std::tan(float(M_PI) / 6.0f) / 1080.0f},
        {"perspective at scale factor 2", 1080, false, 60.0f, 100.0f, 2.0f, false,
         2.0f * 2.0f * 100.0f * std::tan(float(M_PI) / 6.0f) / 1080.0f},
        {"orthographic", 1000, true, 5.0f, 100.0f, 1.0f, false, 0.01f},
        {"no pixel height: one unit a pixel", 0, false, 60.0f, 100.0f, 1.0f, false, 1.0f},
        {"the camera below the canvas keeps its place", 1080, false, 60.0f, 100.0f, 1.0f, true,
         2.0f * 100.0f * std::tan(float(M_PI) / 6.0f) / 1080.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_FitScreenWidth = 1920;
        s_FitScreenHeight = c.screenHeight;
        SetShellScreenHooks(m_Screen);
        Canvas& canvas = MakeCanvas(1, c.scaleFactor);
        GameObject& cameraObject =
            m_Objects.Make("Camera", c.cameraBelowCanvas ? canvas.GetGameObjectPtr() : nullptr, {"Camera"});
        Camera& camera = *static_cast<Camera*>(cameraObject.QueryComponentByType(Camera::GetTypeStatic()));
        Transform& cameraTransform = *static_cast<Transform*>(cameraObject.QueryTransform());
        const Quaternionf turn(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
        cameraTransform.SetPosition(Vector3f(1, 2, 3));
        cameraTransform.SetRotation(turn);
        camera.SetOrthographic(c.orthographic);
        if (c.orthographic)
            camera.SetOrthographicSize(c.size);
        else
            camera.SetFov(c.size);
        canvas.SetPlaneDistance(c.planeDistance);
        RectTransform& rect = Rect(canvas);
        const Vector3f before = rect.GetPosition();
        canvas.SetCamera(camera.GetInstanceID());

        const float scale = rect.GetLocalScale().x;
        EXPECT_NEAR(scale, c.expectedScale, 1e-6f * std::max(1.0f, c.expectedScale));
        EXPECT_EQ(rect.GetLocalScale(), Vector3f(scale, scale, scale));
        EXPECT_EQ(rect.GetSizeDelta(), Vector2f(1920.0f / c.scaleFactor, float(c.screenHeight) / c.scaleFactor));
        const Vector3f position = rect.GetPosition();
        const Vector3f expected = c.cameraBelowCanvas ? before : Vector3f(1.0f + c.planeDistance, 2.0f, 3.0f);
        EXPECT_NEAR(position.x, expected.x, 1e-3f);
        EXPECT_NEAR(position.y, expected.y, 1e-3f);
        EXPECT_NEAR(position.z, expected.z, 1e-3f);
        if (!c.cameraBelowCanvas)
        {
            EXPECT_EQ(rect.GetRotation(), cameraTransform.GetRotation());
        }
        m_Objects.Clear();
    }
}

// A camera that gives no finite scale (orthographic size 0, a plane distance
// that is not a number) leaves the transform as it was, with one warning a
// canvas.
TEST_F(UIWiringTest, AnUnfittableCameraCanvasKeepsItsTransformAndWarnsOnce)
{
    ASSERT_TRUE(InstallPlayerWiringEntry("ui"));
    GameObject& cameraObject = m_Objects.Make("Camera", nullptr, {"Camera"});
    Camera& camera = *static_cast<Camera*>(cameraObject.QueryComponentByType(Camera::GetTypeStatic()));
    for (const bool orthographic : {true, false})
    {
        SCOPED_TRACE(orthographic);
        camera.SetOrthographic(orthographic);
        camera.SetOrthographicSize(0.0f);
        Canvas& canvas = MakeCanvas(1);
        if (!orthographic)
            canvas.SetPlaneDistance(NAN);
        RectTransform& rect = Rect(canvas);
        const Vector3f scale = rect.GetLocalScale();
        const Vector3f position = rect.GetPosition();
        LogCapture log;
        canvas.SetCamera(camera.GetInstanceID());
        for (int frame = 0; frame < 2; ++frame)
        {
            GetPlayerLoopHookTable()[PlayerLoopSlot::CanvasUpdate]();
            GetPlayerLoopHookTable().updateCameraCanvasesHook();
        }
        EXPECT_EQ(rect.GetLocalScale(), scale);
        // The place in front of the camera needs a finite plane distance.
        if (!orthographic)
        {
            EXPECT_EQ(rect.GetPosition(), position);
        }
        EXPECT_EQ(log.Count("cannot be fitted"), 1);
        m_Objects.Destroy(*canvas.GetGameObjectPtr());
    }
}
