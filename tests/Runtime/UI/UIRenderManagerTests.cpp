// The UI render manager: where a new canvas goes in the list, the sort's
// order (modes, overlay sorting orders, camera plane distances, instance
// identifiers), a camera canvas whose camera is gone counting as overlay,
// the rebuild request down nested canvases, and the batch update without a
// device.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/UIRenderManager.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/UI/CanvasTestSupport.h"

namespace
{
class UIRenderManagerTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        InitializeUIRenderManager();
    }
    void TearDown() override
    {
        m_Objects.Clear();
        CleanupUIRenderManager();
        EngineFixture::TearDown();
    }
    // A root canvas that is not listed (its game object inactive while it is
    // set up), of the mode and sorting order.
    Canvas& Make(const char* name, int32_t mode = 0, int16_t order = 0, int32_t camera = 0)
    {
        GameObject& gameObject = m_Objects.Make(name, nullptr, {"Canvas"});
        gameObject.SetActive(false);
        Canvas& canvas = canvastest::CanvasOf(gameObject);
        canvas.SetRenderMode(mode);
        canvas.SetCamera(camera);
        canvas.SetSortingOrder(order);
        return canvas;
    }
    static UIRenderManager& Manager() { return *GetUIRenderManager(); }
    static std::vector<const Canvas*> Order()
    {
        std::vector<const Canvas*> listed;
        for (const Canvas* canvas : Manager().GetRootCanvases())
            listed.push_back(canvas);
        return listed;
    }

    canvastest::Objects m_Objects;
};
} // namespace

TEST_F(UIRenderManagerTest, OverlaysGoInBySortingOrderAndTheSortOrdersModesDistancesAndIds)
{
    const char* names[] = {"Camera", nullptr};
    GameObject* cameraObject = CreateGameObject(CoreString("Camera"), names);
    const int32_t camera = cameraObject->QueryComponentByType(Camera::GetTypeStatic())->GetInstanceID();

    Canvas& alsoOne = Make("alsoOne", 0, 1);
    Canvas& world = Make("world", 2, -3);
    Canvas& near = Make("near", 1, 0, camera);
    near.SetPlaneDistance(10.0f);
    Canvas& far = Make("far", 1, 0, camera);
    far.SetPlaneDistance(100.0f);
    Canvas& five = Make("five", 0, 5);
    Canvas& one = Make("one", 0, 1);
    // Equal canvases go by instance id: the lower first.
    const auto lower = [](const Canvas* a, const Canvas* b) { return a->GetInstanceID() < b->GetInstanceID() ? a : b; };
    const auto higher = [](const Canvas* a, const Canvas* b) { return a->GetInstanceID() < b->GetInstanceID() ? b : a; };
    for (Canvas* canvas : {&world, &near, &five, &one, &far, &alsoOne})
        Manager().AddRootCanvas(canvas);
    Manager().AddRootCanvas(&five);
    // An overlay goes before the first listed canvas of a greater effective
    // sorting order (equal orders after those listed; the other modes count
    // with their own order, the world canvas's -3 too); the others are
    // appended. The sort puts them right.
    EXPECT_EQ(Order(), (std::vector<const Canvas*>{&world, &near, &one, &alsoOne, &five, &far}));
    EXPECT_EQ(Manager().GetCanvasRenderOrder(&five), 4);

    Manager().SortRootCanvases();
    // Overlays 1 before 5, the lower id first among equals; camera canvases
    // by the larger plane distance; world last.
    EXPECT_EQ(Order(),
              (std::vector<const Canvas*>{lower(&alsoOne, &one), higher(&alsoOne, &one), &five, &far, &near, &world}));

    // A camera canvas whose camera is gone counts as an overlay (order 0).
    DestroyObjectHighLevel(cameraObject, true);
    EXPECT_EQ(near.GetRenderMode(), 0);
    EXPECT_EQ(near.GetStoredRenderMode(), 1);
    EXPECT_EQ(near.GetWorldCamera(), nullptr);
    Manager().SortRootCanvases();
    EXPECT_EQ(Order(), (std::vector<const Canvas*>{lower(&near, &far), higher(&near, &far), lower(&alsoOne, &one),
                                                   higher(&alsoOne, &one), &five, &world}));

    Manager().RemoveRootCanvas(&five);
    EXPECT_EQ(Manager().GetCanvasRenderOrder(&five), 5);
    // A canvas that goes leaves the list.
    m_Objects.Destroy(*world.GetGameObjectPtr());
    EXPECT_EQ(Order(), (std::vector<const Canvas*>{lower(&near, &far), higher(&near, &far), lower(&alsoOne, &one),
                                                   higher(&alsoOne, &one)}));
}

// A plane distance that is not a number sorts as the farthest, so that the
// sort's order stays strict.
TEST_F(UIRenderManagerTest, ANaNPlaneDistanceSortsAsTheFarthest)
{
    const char* names[] = {"Camera", nullptr};
    GameObject* cameraObject = CreateGameObject(CoreString("Camera"), names);
    const int32_t camera = cameraObject->QueryComponentByType(Camera::GetTypeStatic())->GetInstanceID();
    std::vector<Canvas*> canvases;
    const float distances[] = {5.0f, NAN, 50.0f, NAN, 1.0f};
    for (float distance : distances)
    {
        canvases.push_back(&Make("camera", 1, 0, camera));
        canvases.back()->SetPlaneDistance(distance);
        Manager().AddRootCanvas(canvases.back());
    }
    Manager().SortRootCanvases();
    const bool firstLower = canvases[1]->GetInstanceID() < canvases[3]->GetInstanceID();
    EXPECT_EQ(Order(), (std::vector<const Canvas*>{canvases[firstLower ? 1 : 3], canvases[firstLower ? 3 : 1],
                                                   canvases[2], canvases[0], canvases[4]}));
    DestroyObjectHighLevel(cameraObject, true);
}

TEST_F(UIRenderManagerTest, MarkingAllForRebuildReachesTheNestedCanvases)
{
    Canvas& root = m_Objects.MakeCanvas("root");
    Canvas& nested = m_Objects.MakeCanvas("nested", root.GetGameObjectPtr());
    Canvas& deeper = m_Objects.MakeCanvas("deeper", nested.GetGameObjectPtr());
    ASSERT_EQ(deeper.GetParentCanvas(), &nested);
    ASSERT_EQ(nested.GetParentCanvas(), &root);
    for (Canvas* canvas : {&root, &nested, &deeper})
        canvas->UpdateRenderOrder();
    Manager().MarkAllCanvasesForRebuild();
    for (const Canvas* canvas : {&root, &nested, &deeper})
        EXPECT_NE(canvas->rendererList.flags & kCanvasRebuildRendererList, 0u) << canvas->GetGameObjectPtr()->GetName();
}

// Without a graphics device (a batch-mode player) the frame's batch update
// still runs: nothing is built and the request is taken.
TEST_F(UIRenderManagerTest, TheBatchUpdateWithoutADeviceBuildsNothing)
{
    ASSERT_FALSE(IsGfxDevice());
    Canvas& canvas = m_Objects.MakeCanvas("canvas");
    canvas.rendererList.flags |= kCanvasBatchesDirty;
    canvas.vertexCount = 4;
    canvas.indexCount = 6;
    ASSERT_EQ(Manager().GetCanvasRenderOrder(&canvas), 0);
    WillRenderCanvases();
    EXPECT_EQ(canvas.rendererList.flags & kCanvasBatchesDirty, 0u);
    EXPECT_EQ(canvas.batchData.vertexBuffer, nullptr);
    RenderOverlayCanvases(0);
}
