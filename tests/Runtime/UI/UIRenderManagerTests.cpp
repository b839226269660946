// The UI render manager: where a new canvas goes in the list, the sort's
// order (modes, overlay sorting orders, camera plane distances, instance
// identifiers), a camera canvas whose camera is gone counting as overlay,
// the values nested canvases take from their parents or roots, the rebuild
// request down nested canvases, and the dirty sets.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/UIRenderManager.h"
#include "Support/EngineFixture.h"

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
        m_Canvases.clear();
        CleanupUIRenderManager();
        EngineFixture::TearDown();
    }
    Canvas& Make(int32_t id, int32_t mode = 0, int16_t order = 0)
    {
        m_Canvases.push_back(std::make_unique<Canvas>(nullptr));
        Canvas& canvas = *m_Canvases.back();
        canvas.instanceID = id;
        canvas.renderMode = mode;
        canvas.sortingOrder = order;
        return canvas;
    }
    static UIRenderManager& Manager() { return *GetUIRenderManager(); }
    static std::vector<int32_t> Order()
    {
        std::vector<int32_t> ids;
        for (const Canvas* canvas : Manager().GetRootCanvases())
            ids.push_back(canvas->instanceID);
        return ids;
    }

    std::vector<std::unique_ptr<Canvas>> m_Canvases;
};
} // namespace

TEST_F(UIRenderManagerTest, OverlaysGoInBySortingOrderAndTheSortOrdersModesDistancesAndIds)
{
    const char* names[] = {"Camera", nullptr};
    GameObject* cameraObject = CreateGameObject(CoreString("Camera"), names);
    const int32_t camera = cameraObject->QueryComponentByType(Camera::GetTypeStatic())->GetInstanceID();

    Canvas& world = Make(10, 2);
    Canvas& near = Make(11, 1);
    near.worldCamera = camera;
    near.planeDistance = 10.0f;
    Canvas& far = Make(12, 1);
    far.worldCamera = camera;
    far.planeDistance = 100.0f;
    Canvas& five = Make(13, 0, 5);
    Canvas& one = Make(14, 0, 1);
    Canvas& alsoOne = Make(9, 0, 1);
    for (Canvas* canvas : {&world, &near, &five, &one, &far, &alsoOne})
        Manager().AddRootCanvas(canvas);
    Manager().AddRootCanvas(&five);
    // An overlay goes before the first listed canvas of a greater order
    // (equal orders after those listed; the others count with their own
    // order 0); the others are appended. The sort puts them right.
    EXPECT_EQ(Order(), (std::vector<int32_t>{10, 11, 14, 9, 13, 12}));
    EXPECT_EQ(Manager().GetCanvasRenderOrder(&five), 4);

    Manager().SortRootCanvases();
    // Overlays 1 before 5, the lower id first among equals; camera canvases
    // by the larger plane distance; world last.
    EXPECT_EQ(Order(), (std::vector<int32_t>{9, 14, 13, 12, 11, 10}));

    // A camera canvas whose camera is gone counts as an overlay (order 0).
    DestroyObjectHighLevel(cameraObject, true);
    EXPECT_EQ(GetEffectiveRenderMode(near), 0);
    EXPECT_EQ(GetRootWorldCamera(near), nullptr);
    Manager().SortRootCanvases();
    EXPECT_EQ(Order(), (std::vector<int32_t>{11, 12, 9, 14, 13, 10}));

    Manager().RemoveRootCanvas(&five);
    EXPECT_EQ(Manager().GetCanvasRenderOrder(&five), 5);
    // A canvas that goes leaves the list.
    m_Canvases.erase(m_Canvases.begin());
    EXPECT_EQ(Order(), (std::vector<int32_t>{11, 12, 9, 14}));
}

TEST_F(UIRenderManagerTest, NestedCanvasesTakeTheirRootsModeAndScaleAndTheirParentsOrderUnlessOverriding)
{
    Canvas& root = Make(1, 2, 7);
    root.scaleFactor = 3.0f;
    Canvas& nested = Make(2, 0, 1);
    nested.parentCanvas = &root;
    root.nestedCanvases.push_back(&nested);
    Canvas& deeper = Make(3, 0, 2);
    deeper.parentCanvas = &nested;
    nested.nestedCanvases.push_back(&deeper);

    EXPECT_EQ(GetEffectiveRenderMode(deeper), 2);
    EXPECT_EQ(GetEffectiveScaleFactor(deeper), 3.0f);
    EXPECT_EQ(GetEffectiveSortingOrder(deeper), 7);
    nested.overrideSorting = true;
    EXPECT_EQ(GetEffectiveSortingOrder(deeper), 1);

    Manager().AddRootCanvas(&root);
    Manager().MarkAllCanvasesForRebuild();
    for (const Canvas* canvas : {&root, &nested, &deeper})
        EXPECT_NE(canvas->rendererList.flags & kCanvasRebuildRendererList, 0u) << canvas->instanceID;
}

// Without a graphics device (a batch-mode player) the frame's batch update
// still runs: nothing is built and the request is taken.
TEST_F(UIRenderManagerTest, TheBatchUpdateWithoutADeviceBuildsNothing)
{
    ASSERT_FALSE(IsGfxDevice());
    Canvas& canvas = Make(1);
    canvas.rendererList.flags |= kCanvasBatchesDirty;
    canvas.vertexCount = 4;
    canvas.indexCount = 6;
    Manager().AddRootCanvas(&canvas);
    WillRenderCanvases();
    EXPECT_EQ(canvas.rendererList.flags & kCanvasBatchesDirty, 0u);
    EXPECT_EQ(canvas.batchData.vertexBuffer, nullptr);
    RenderOverlayCanvases(0);
}
