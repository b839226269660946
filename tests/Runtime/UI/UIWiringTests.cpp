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
