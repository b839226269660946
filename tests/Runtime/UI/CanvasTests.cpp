// The Canvas component: its effective values and the setters' rules (one
// table), where a canvas is listed and who its parent is as the hierarchy
// changes, its stored form, and what registration, the consistency check,
// a device loss and destruction do.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/TagManager.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/UIRenderManager.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tests/Runtime/UI/CanvasTestSupport.h"

namespace
{
// Builds small trees of canvases through the support helpers and checks which canvas a value is
// really read from or stored in. MakeTree gives a root, two canvases nested below it and a
// separate camera; a test changes one canvas and reads others, because many values of a nested
// canvas come from its root or its parent. Listed and Nested tell whether a canvas stands in the
// manager's root list or among its parent's children. The manager and the sorting layers must
// exist before the first canvas and outlive the last one.
class CanvasTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        InitializeUIRenderManager();
        // Installed before any canvas is made, so that layer ids such as 11 and 22 can be resolved
        // to values when a setter stores them.
        canvastest::InstallSortingLayers();
    }
    void TearDown() override
    {
        // Done here and not left to the destructor of m_Objects, which runs after TearDown, when
        // the manager the canvases leave is already gone.
        m_Objects.Clear();
        canvastest::RemoveSortingLayers();
        CleanupUIRenderManager();
        EngineFixture::TearDown();
    }

    // root (a 300 x 50 rectangle) > nested > deeper, and a camera.
    struct Tree
    {
        Canvas* root;
        Canvas* nested;
        Canvas* deeper;
        GameObject* camera;
    };
    Tree MakeTree()
    {
        Tree tree;
        tree.root = &m_Objects.MakeCanvas("Root");
        // The larger side, 300, is what the sorting grid case works with.
        canvastest::RectOf(*tree.root->GetGameObjectPtr()).SetSizeDelta(Vector2f(300.0f, 50.0f));
        tree.nested = &m_Objects.MakeCanvas("Nested", tree.root->GetGameObjectPtr());
        tree.deeper = &m_Objects.MakeCanvas("Deeper", tree.nested->GetGameObjectPtr());
        // The camera is a root of its own, so a test can destroy it without touching the canvases.
        tree.camera = &m_Objects.Make("Camera", nullptr, {"Camera"});
        return tree;
    }
    // Gives the id of the Camera component and not of its game object. The object must have a
    // Camera, since the result of the query is used unchecked.
    static int32_t CameraID(GameObject& gameObject)
    {
        return gameObject.QueryComponentByType(Camera::GetTypeStatic())->GetInstanceID();
    }
    static CanvasGroup& AddGroup(Canvas& canvas, float alpha)
    {
        CanvasGroup& group = *static_cast<CanvasGroup*>(
            AddComponentByClassName(*canvas.GetGameObjectPtr(), "CanvasGroup", nullptr));
        group.SetAlpha(alpha);
        return group;
    }
    // Looks in the manager's list, where both roots and canvases that override sorting stand.
    static bool Listed(const Canvas& canvas)
    {
        const dynamic_array<Canvas*>& list = GetUIRenderManager()->GetRootCanvases();
        return std::find(list.begin(), list.end(), &canvas) != list.end();
    }
    // Looks at direct children only: a canvas two levels down is not found in the root's list.
    static bool Nested(const Canvas& parent, const Canvas& canvas)
    {
        const dynamic_array<Canvas*>& list = parent.GetNestedCanvases();
        return std::find(list.begin(), list.end(), &canvas) != list.end();
    }

public:
    // Public because the table's lambdas reach it through a CanvasTest reference; from the derived
    // test class, a protected member would not be accessible that way.
    canvastest::Objects m_Objects;
};
} // namespace

TEST_F(CanvasTest, EffectiveValuesAndSettersFollowTheirRules)
{
    // One rule per row: `act` changes a fresh tree, `read` returns the values to compare, all as
    // doubles so that one type fits every row. Some rows also change the tree again inside `read`,
    // between two readings.
    struct Case
    {
        const char* name;
        std::function<void(CanvasTest&, Tree&)> act;
        std::function<std::vector<double>(Tree&)> read;
        // Compared exactly, so a float limit is written as double(0.0001f): widening the float
        // does not give the double 0.0001.
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"a nested canvas's scale factor is set and read at the root",
         [](CanvasTest&, Tree& t) { t.nested->SetScaleFactor(3.0f); },
         [](Tree& t) { return std::vector<double>{t.nested->GetScaleFactor(), t.root->GetOwnScaleFactor()}; },
         {3.0, 3.0}},
        {"two deep the root's scale factor whatever the own field holds",
         [](CanvasTest&, Tree& t) { t.root->SetScaleFactor(2.0f); },
         [](Tree& t) { return std::vector<double>{t.deeper->GetScaleFactor(), t.deeper->GetOwnScaleFactor()}; },
         {2.0, 1.0}},
        {"a scale factor below 0.0001 becomes 0.0001", [](CanvasTest&, Tree& t) { t.root->SetScaleFactor(1e-6f); },
         [](Tree& t) { return std::vector<double>{t.root->GetScaleFactor()}; }, {double(0.0001f)}},
        {"a NaN scale factor is ignored",
         [](CanvasTest&, Tree& t)
         {
             // Sets a value other than the default 1 first, so that an ignored NaN can be told
             // from a reset.
             t.root->SetScaleFactor(2.0f);
             t.root->SetScaleFactor(NAN);
         },
         [](Tree& t) { return std::vector<double>{t.root->GetScaleFactor()}; }, {2.0}},
        {"reference pixels per unit: the root's, at least 0.0001",
         [](CanvasTest&, Tree& t) { t.deeper->SetReferencePixelsPerUnit(0.0f); },
         [](Tree& t) { return std::vector<double>{t.root->GetReferencePixelsPerUnit()}; }, {double(0.0001f)}},
        {"a camera plane root with a destroyed camera reads overlay and keeps mode 1",
         [](CanvasTest& test, Tree& t)
         {
             // The camera is set through the nested canvas but lands on the root. It is destroyed
             // last, so the root keeps mode 1 with nothing to render through.
             t.root->SetRenderMode(1);
             t.nested->SetCamera(CameraID(*t.camera));
             test.m_Objects.Destroy(*t.camera);
         },
         [](Tree& t)
         {
             // The effective mode, read two levels down, falls back to 0, while the stored mode
             // stays 1.
             return std::vector<double>{double(t.deeper->GetRenderMode()), double(t.root->GetStoredRenderMode()),
                                        t.root->GetWorldCamera() == nullptr ? 1.0 : 0.0};
         },
         {0.0, 1.0, 1.0}},
        {"the sorting order of a nested canvas without override sorting is ignored",
         [](CanvasTest&, Tree& t)
         {
             // The 5 is not kept for later: the nested canvas's own order still reads 0, and the
             // one below it gets the root's 2.
             t.nested->SetSortingOrder(5);
             t.root->SetSortingOrder(2);
         },
         [](Tree& t) { return std::vector<double>{double(t.nested->GetOwnSortingOrder()), double(t.deeper->GetSortingOrder())}; },
         {0.0, 2.0}},
        {"with override sorting the nested canvas's own order counts",
         [](CanvasTest&, Tree& t)
         {
             // The override has to come first, or the -5 would be ignored as in the case above.
             // The canvas below takes -5 from the nested one, and the root's 2 stops there.
             t.nested->SetOverrideSorting(true);
             t.nested->SetSortingOrder(-5);
             t.root->SetSortingOrder(2);
         },
         [](Tree& t) { return std::vector<double>{double(t.nested->GetSortingOrder()), double(t.deeper->GetSortingOrder())}; },
         {-5.0, -5.0}},
        {"override sorting is ignored on a root", [](CanvasTest&, Tree& t) { t.root->SetOverrideSorting(true); },
         [](Tree& t) { return std::vector<double>{t.root->GetOverrideSorting() ? 1.0 : 0.0}; }, {0.0}},
        {"the sorting layer of a nested canvas without override sorting is ignored",
         [](CanvasTest&, Tree& t) { t.nested->SetSortingLayerID(22); },
         [](Tree& t) { return std::vector<double>{double(t.nested->GetOwnSortingLayerID())}; }, {0.0}},
        {"a valid layer is stored with its value, an invalid one becomes 0",
         [](CanvasTest&, Tree& t) { t.root->SetSortingLayerID(11); },
         [](Tree& t)
         {
             // The layers count from "Default", so id 11, which stands one place before it, has
             // the value -1.
             std::vector<double> values{double(t.deeper->GetSortingLayerID()),
                                        double(t.root->GetCachedSortingLayerValue())};
             // 999 is the id of no layer: both the id and the cached value go back to 0, and the
             // earlier 11 is not kept.
             t.root->SetSortingLayerID(999);
             values.push_back(double(t.root->GetOwnSortingLayerID()));
             values.push_back(double(t.root->GetCachedSortingLayerValue()));
             return values;
         },
         {11.0, -1.0, 0.0, 0.0}},
        {"an overlay canvas takes no sorting layer",
         [](CanvasTest&, Tree& t)
         {
             // The order of the calls is the point: in overlay mode the setter refuses the layer,
             // while in the next case the layer is stored first and survives the switch.
             t.root->SetRenderMode(0);
             t.root->SetSortingLayerID(22);
         },
         [](Tree& t) { return std::vector<double>{double(t.root->GetOwnSortingLayerID())}; }, {0.0}},
        {"switching a root to overlay keeps its stored layer",
         [](CanvasTest&, Tree& t)
         {
             t.root->SetSortingLayerID(22);
             t.root->SetRenderMode(0);
         },
         [](Tree& t) { return std::vector<double>{double(t.root->GetOwnSortingLayerID())}; }, {22.0}},
        {"a nested canvas names its own layer while its id is inherited",
         [](CanvasTest&, Tree& t) { t.root->SetSortingLayerID(22); },
         [](Tree& t)
         {
             // The id comes from the root, 22, but the name is looked up from the nested canvas's
             // own id, 0, so it reads "Default" while the root reads "Front".
             return std::vector<double>{double(t.nested->GetSortingLayerID()),
                                        t.nested->GetSortingLayerName() == CoreString("Default") ? 1.0 : 0.0,
                                        t.root->GetSortingLayerName() == CoreString("Front") ? 1.0 : 0.0};
         },
         {22.0, 1.0, 1.0}},
        {"the target display is stored only for overlay roots",
         [](CanvasTest&, Tree& t)
         {
             t.root->SetTargetDisplay(3);
             t.root->SetRenderMode(0);
             // This call comes after the switch to overlay, so the 1 is stored and is what the
             // deepest canvas reads. The call on the nested canvas leaves its own field at 0.
             t.root->SetTargetDisplay(1);
             t.nested->SetTargetDisplay(4);
         },
         [](Tree& t)
         {
             return std::vector<double>{double(t.deeper->GetTargetDisplay()),
                                        double(t.nested->GetOwnTargetDisplay())};
         },
         {1.0, 0.0}},
        {"the grid size on a nested canvas is ignored, a root stores 1.5 as 1",
         [](CanvasTest&, Tree& t) { t.nested->SetNormalizedSortingGridSize(0.5f); },
         [](Tree& t)
         {
             // The nested canvas still reads the 0.1 of the root, since its own setter did
             // nothing. The root's 1.5 is then cut to 1 and seen two levels down.
             std::vector<double> values{double(t.nested->GetNormalizedSortingGridSize())};
             t.root->SetNormalizedSortingGridSize(1.5f);
             values.push_back(t.deeper->GetNormalizedSortingGridSize());
             return values;
         },
         {double(0.1f), 1.0}},
        {"the sorting grid size: normalized size times the larger side, at least 1",
         [](CanvasTest&, Tree&) {},
         [](Tree& t)
         {
             // The rectangle is 300 x 50 and the default size 0.1, so 0.1 x 300 = 30. With 0.001
             // the product is 0.3, which is raised to 1.
             std::vector<double> values{double(t.root->GetSortingGridSize())};
             t.root->SetNormalizedSortingGridSize(0.001f);
             values.push_back(double(t.root->GetSortingGridSize()));
             return values;
         },
         {30.0, 1.0}},
        {"pixel perfect: a nested canvas reads its parent's unless it overrides",
         [](CanvasTest&, Tree& t) { t.root->SetPixelPerfect(true); },
         [](Tree& t)
         {
             std::vector<double> values{t.deeper->GetPixelPerfect() ? 1.0 : 0.0};
             // The nested canvas now uses its own setting, which is off. The deepest canvas reads
             // through it and turns off too, although the root is still on.
             t.nested->SetOverridePixelPerfect(true);
             values.push_back(t.deeper->GetPixelPerfect() ? 1.0 : 0.0);
             return values;
         },
         {1.0, 0.0}},
        {"the combined alpha multiplies the groups down to the canvas",
         [](CanvasTest&, Tree& t)
         {
             // The nested canvas has no group and reads the root's 0.5; the deepest multiplies its
             // own in, 0.5 x 0.5 = 0.25. Once its group ignores the parents, only its own 0.5 is
             // left.
             AddGroup(*t.root, 0.5f);
             AddGroup(*t.deeper, 0.5f);
         },
         [](Tree& t)
         {
             std::vector<double> values{t.nested->GetCombinedAlpha(), t.deeper->GetCombinedAlpha()};
             static_cast<CanvasGroup*>(t.deeper->GetGameObjectPtr()->QueryComponentByType(
                                           CanvasGroup::GetTypeStatic()))
                 ->SetIgnoreParentGroups(true);
             values.push_back(t.deeper->GetCombinedAlpha());
             return values;
         },
         {0.5, 0.25, 0.5}},
        {"the additional shader channels are stored and mark the canvas",
         [](CanvasTest&, Tree& t)
         {
             // Brings the order up to date and then clears the flags, so the 6 read below comes
             // from the channel setter alone.
             t.nested->UpdateRenderOrder();
             t.nested->rendererList.flags = 0;
             t.nested->SetAdditionalShaderChannels(9);
         },
         [](Tree& t)
         {
             return std::vector<double>{double(t.nested->GetAdditionalShaderChannels()),
                                        double(t.nested->GetDirtyFlags())};
         },
         {9.0, 6.0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row gets its own tree and clears it afterwards, because rows change modes,
        // overrides and groups or destroy the camera.
        Tree tree = MakeTree();
        c.act(*this, tree);
        EXPECT_EQ(c.read(tree), c.expected);
        m_Objects.Clear();
    }
    // A canvas without a RectTransform sorts in cells of 120.
    Canvas* loose =
        static_cast<Canvas*>(Object::Produce(&Canvas::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    EXPECT_EQ(loose->GetSortingGridSize(), 120);
    DestroyAndFreeObject(loose);
}

TEST_F(CanvasTest, AnOverrideSortingCanvasIsListedAndAnUnlistedCanvasOrdersAtTheListsEnd)
{
    Tree tree = MakeTree();
    UIRenderManager& manager = *GetUIRenderManager();
    EXPECT_TRUE(Listed(*tree.root));
    EXPECT_FALSE(Listed(*tree.nested));
    EXPECT_TRUE(Nested(*tree.root, *tree.nested));
    // A nested canvas is not in the root list, so it gets the list's size, one past the last valid
    // index.
    EXPECT_EQ(manager.GetCanvasRenderOrder(tree.nested), int32_t(manager.GetRootCanvases().size()));

    tree.nested->SetOverrideSorting(true);
    EXPECT_TRUE(Listed(*tree.nested));
    EXPECT_FALSE(Nested(*tree.root, *tree.nested));
    // Overriding changes where the canvas is listed, not who its parent is. Sorting stops at the
    // nested canvas, for itself and for the one below it.
    EXPECT_EQ(tree.nested->GetParentCanvas(), tree.root);
    EXPECT_EQ(tree.nested->GetSortingRoot(), tree.nested);
    EXPECT_EQ(tree.deeper->GetSortingRoot(), tree.nested);

    // Turning the override off puts the canvas back among the root's children, so it stands in one
    // of the two lists at a time.
    tree.nested->SetOverrideSorting(false);
    EXPECT_FALSE(Listed(*tree.nested));
    EXPECT_TRUE(Nested(*tree.root, *tree.nested));
}

TEST_F(CanvasTest, TheParentIsTheNearestActiveOrRegisteredCanvasAbove)
{
    Tree tree = MakeTree();
    // A canvas on an inactive game object is no parent: the one below takes
    // the next one up, or becomes a root.
    tree.nested->GetGameObjectPtr()->SetActive(false);
    // The deeper canvas is inactive as well, being below the deactivated object, so the test asks
    // it for its parent directly.
    tree.deeper->UpdateParentCanvas();
    EXPECT_EQ(tree.deeper->GetParentCanvas(), tree.root);
    tree.root->GetGameObjectPtr()->SetActive(false);
    tree.deeper->UpdateParentCanvas();
    EXPECT_EQ(tree.deeper->GetParentCanvas(), nullptr);
    tree.root->GetGameObjectPtr()->SetActive(true);
    tree.nested->GetGameObjectPtr()->SetActive(true);
    // No direct call here: activating the objects again is enough to bring back both parent links.
    EXPECT_EQ(tree.deeper->GetParentCanvas(), tree.nested);
    EXPECT_EQ(tree.nested->GetParentCanvas(), tree.root);

    // A disabled canvas on an active game object still is one.
    tree.nested->SetEnabled(false);
    EXPECT_EQ(tree.deeper->GetParentCanvas(), tree.nested);
    // Disabling takes the canvas itself out of the tree, so it has no parent, although the canvas
    // below still names it as its own.
    EXPECT_EQ(tree.nested->GetParentCanvas(), nullptr);
    tree.nested->SetEnabled(true);

    // A canvas added between two others takes the lower one as its child.
    GameObject& middle = m_Objects.Make("Middle", tree.root->GetGameObjectPtr(), {});
    GameObject& leaf = m_Objects.Make("Leaf", &middle, {"Canvas"});
    Canvas& leafCanvas = canvastest::CanvasOf(leaf);
    ASSERT_EQ(leafCanvas.GetParentCanvas(), tree.root);
    // Adding the component is enough to take the leaf over; the test does not ask for the update.
    Canvas& middleCanvas = *static_cast<Canvas*>(AddComponentByClassName(middle, "Canvas", nullptr));
    EXPECT_EQ(leafCanvas.GetParentCanvas(), &middleCanvas);
    EXPECT_EQ(middleCanvas.GetParentCanvas(), tree.root);
    EXPECT_TRUE(Nested(middleCanvas, leafCanvas));
    EXPECT_FALSE(Nested(*tree.root, leafCanvas));

    // Moving a subtree under another root moves its canvases with it.
    Canvas& other = m_Objects.MakeCanvas("Other");
    // Only the nested object is moved. The deeper canvas keeps its parent, since the link between
    // the two did not change.
    canvastest::RectOf(*tree.nested->GetGameObjectPtr()).SetParent(&canvastest::RectOf(*other.GetGameObjectPtr()));
    EXPECT_EQ(tree.nested->GetParentCanvas(), &other);
    EXPECT_EQ(tree.deeper->GetParentCanvas(), tree.nested);
    EXPECT_TRUE(Nested(other, *tree.nested));
    EXPECT_FALSE(Nested(*tree.root, *tree.nested));
}

// Destroying a canvas component whose game object stays active: the canvases
// below re-parent to the next canvas up and keep no pointer to it.
TEST_F(CanvasTest, DestroyingAParentCanvasComponentReparentsItsChildren)
{
    Tree tree = MakeTree();
    Canvas* nested = tree.nested;
    // Destroys the component and not its game object, so the deeper canvas stays active in the
    // same place in the hierarchy. The pointer to the nested canvas must not be used after this.
    DestroyObjectHighLevel(nested, true);
    EXPECT_EQ(tree.deeper->GetParentCanvas(), tree.root);
    EXPECT_TRUE(Nested(*tree.root, *tree.deeper));
    EXPECT_EQ(tree.root->GetNestedCanvases().size(), 1u);
    // The frame runs over the changed tree.
    GetUIRenderManager()->UpdateCanvasBatches();
    // The scale factor is stored at the root, so reaching it from below shows that the new parent
    // link works.
    tree.deeper->SetScaleFactor(2.0f);
    EXPECT_EQ(tree.root->GetOwnScaleFactor(), 2.0f);
}

TEST_F(CanvasTest, TheStoredFormIsVersionThreeAndOlderDataTakesChannels25)
{
    Tree tree = MakeTree();
    Canvas& stored = *tree.root;
    // Set on the root, because a nested canvas would ignore the layer and the order. The values
    // differ from the defaults, so the read below proves something.
    stored.SetAdditionalShaderChannels(3);
    stored.SetSortingLayerID(22);
    stored.SetSortingOrder(-2);
    stored.SetPlaneDistance(7.0f);
    const std::vector<uint8_t> bytes = fuzzobjects::Write(stored);
    // After the Behaviour part: 4 (mode), 12 (camera), 4, four bools, 4, 4,
    // then 4, 2 and 1.
    ASSERT_GE(bytes.size(), 39u);
    // The tail is the layer id at 0, the order at 4 and the display at 6. The values are copied
    // out with memcpy, since they need not be aligned there.
    const uint8_t* tail = bytes.data() + bytes.size() - 7;
    int32_t layer = 0;
    int16_t order = 0;
    std::memcpy(&layer, tail, 4);
    std::memcpy(&order, tail + 4, 2);
    EXPECT_EQ(layer, 22);
    EXPECT_EQ(order, -2);
    EXPECT_EQ(int8_t(tail[6]), 0);

    // Read into another canvas, its owner kept.
    Canvas& read = *tree.deeper;
    TypeTree typeTree(kMemTypeTree);
    GenerateTypeTreeForObject(stored, typeTree, 0);
    EXPECT_EQ(typeTree.GetNode(0).m_Version, 3);
    // The last three fields are marked for tools only.
    EXPECT_EQ(typeTree.Root().FindByPath("m_TargetDisplay").GetNode().m_MetaFlag & 1, 1);
    EXPECT_EQ(typeTree.Root().FindByPath("m_PlaneDistance").GetNode().m_MetaFlag & 1, 0);
    // The flag leaves out the reference to the game object, which would otherwise be overwritten
    // by that of the root.
    EXPECT_TRUE(fuzzobjects::ReadMatching(read, typeTree, bytes, kTransferSkipOwnerReference));
    EXPECT_EQ(read.GetAdditionalShaderChannels(), 3);
    EXPECT_EQ(read.GetPlaneDistance(), 7.0f);
    // Loading writes the field directly: the setter would have ignored -2 on this nested canvas,
    // which does not override sorting.
    EXPECT_EQ(read.GetOwnSortingOrder(), -2);
    // The same bytes under version 2: they still hold channels 3, but the version alone makes the
    // canvas take 25.
    typeTree.GetNode(0).m_Version = 2;
    EXPECT_TRUE(fuzzobjects::ReadMatching(read, typeTree, bytes, kTransferSkipOwnerReference));
    EXPECT_EQ(read.GetAdditionalShaderChannels(), 25);

    // A mode the canvas does not know loads as world, with one warning.
    std::vector<uint8_t> unknown = bytes;
    // The mode is the first of the 39 bytes, so it is found by counting back from the end,
    // whatever the length of the base part.
    const size_t modeOffset = bytes.size() - 39;
    const int32_t seven = 7;
    std::memcpy(unknown.data() + modeOffset, &seven, 4);
    // Back to the current version, so that the unknown mode is the only thing that differs from
    // the first read.
    typeTree.GetNode(0).m_Version = 3;
    LogCapture log;
    EXPECT_TRUE(fuzzobjects::ReadMatching(read, typeTree, unknown, kTransferSkipOwnerReference));
    EXPECT_EQ(read.GetStoredRenderMode(), 2);
    EXPECT_EQ(log.Count("unknown render mode 7"), 1);
}

TEST_F(CanvasTest, TheConsistencyCheckGivesACanvasARectTransformAndRaisesTheScaleFactor)
{
    // A plain Transform in place of the RectTransform, as damaged data has.
    const char* classes[] = {"Transform", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString("Plain canvas"), classes);
    // Produced and added by hand instead of through the normal component path, so that the object
    // keeps its plain Transform until the check runs.
    Canvas* canvas = static_cast<Canvas*>(
        Object::Produce(&Canvas::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    gameObject->AddComponentInternal(canvas);
    canvas->CheckConsistency();
    EXPECT_TRUE(IsRectTransform(static_cast<Transform*>(gameObject->QueryTransform())));
    // Still two components: the RectTransform took the place of the Transform and was not added
    // beside it.
    EXPECT_EQ(gameObject->GetComponentCount(), 2u);
    DestroyObjectHighLevel(gameObject, true);
}

namespace
{
// Written on a worker thread and read on the test's thread, hence atomic.
std::atomic<bool> s_SlowJobDone{false};
void SlowJob(void*)
{
    // Long enough that the job is normally still running when the canvas is disabled or destroyed;
    // without a wait, the flag would then still be false.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s_SlowJobDone = true;
}
} // namespace

// Unregistering and destruction wait on the batch fence before they touch
// the batch data.
TEST_F(CanvasTest, UnregisteringAndDestructionWaitForTheBatchJobs)
{
    // Gives the jobs worker threads of their own, so the slow job can overlap with the work of the
    // test's thread.
    CreateJobSystem("Canvas", "Worker Thread", 2);
    // Pass 0 takes the unregistering path by disabling the canvas, pass 1 the destruction path.
    // The flag is reset for each.
    for (int pass = 0; pass < 2; ++pass)
    {
        Canvas& canvas = m_Objects.MakeCanvas("Canvas");
        s_SlowJobDone = false;
        // Scheduled on the canvas's own fence, so it stands in for a batch job that is still at
        // work.
        ScheduleJob(canvas.batchData.batchFence, &SlowJob, nullptr);
        if (pass == 0)
            canvas.SetEnabled(false);
        else
            m_Objects.Destroy(*canvas.GetGameObjectPtr());
        EXPECT_TRUE(s_SlowJobDone) << pass;
        m_Objects.Clear();
    }
    ShutdownJobSystem();
}

// A device loss on Direct3D 9 runs the canvases' drop: every canvas rebuilds
// its batches and order.
TEST_F(CanvasTest, TheDeviceLostListDropsEveryCanvasesBatches)
{
    Tree tree = MakeTree();
    for (Canvas* canvas : {tree.root, tree.nested, tree.deeper})
        canvas->rendererList.flags = 0;
    GetDirect3D9BeforeResetCallbacks().Invoke();
    for (Canvas* canvas : {tree.root, tree.nested, tree.deeper})
        EXPECT_EQ(canvas->GetDirtyFlags(), 6u);
}

// A canvas component destroyed while it is not registered (its game object
// inactive) sends no hierarchy message, and has already left its game
// object when it cleans up: the renderers holding it are still let go.
TEST_F(CanvasTest, ACanvasThatGoesLetsGoOfEveryRendererHoldingIt)
{
    Tree tree = MakeTree();
    CanvasRenderer& renderer = m_Objects.MakeElement("Element", tree.nested->GetGameObjectPtr());
    tree.nested->GetGameObjectPtr()->SetActive(false);
    // Asks for the canvas by hand while the nested object is inactive. The renderer still binds to
    // it, which the assertion makes sure of before the canvas goes.
    renderer.UpdateCanvas();
    ASSERT_EQ(renderer.GetCanvas(), tree.nested);
    // Destroys the component only; the renderer and the objects around it live on and must not
    // keep the pointer.
    DestroyObjectHighLevel(tree.nested, true);
    EXPECT_EQ(renderer.GetCanvas(), nullptr);
    tree.deeper->GetGameObjectPtr()->SetActive(true);
    // With no canvas bound, the setter must not go through the old pointer to reach a dirty set.
    renderer.SetColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
}
