// The canvas UI module's internal calls as scripts reach them: the four
// tables in order with their counts, the null-object rule of every instance
// call, the grid-size and nested-canvas values scripts see, and the vertex
// stream helpers (UIBindingsFixture.cs).

#include <gtest/gtest.h>

#include <string>

#include "Bindings/UIBindings.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/ObjectModel/TagManager.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/UIRenderManager.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"
#include "tests/Runtime/UI/CanvasTestSupport.h"

namespace
{
MonoImage* ProbeImage()
{
    static MonoImage* image =
        MonoTestSupport::EngineImage() != nullptr ? MonoTestSupport::OpenImage(ORVEX_UI_FIXTURE_ASSEMBLY) : nullptr;
    return image;
}

class UIBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(ProbeImage(), nullptr);
        RegisterUIInternalCalls();
        InitializeUIRenderManager();
        canvastest::ReadSortingLayers(*GetTagManager());
    }
    void TearDown() override
    {
        m_Objects.Clear();
        CleanupUIRenderManager();
        ScriptBehaviourTest::TearDown();
    }
    static std::string Probe(const char* method, std::vector<void*> arguments)
    {
        return MonoTestSupport::ProbeText(ProbeImage(), "OrvexUIFixture", "UIProbe", method, arguments);
    }

    canvastest::Objects m_Objects;
};
} // namespace

TEST_F(UIBindingsTest, TheModuleRegistersFourTablesInOrderWithTheirCounts)
{
    InternalCallTable tables[kUIBindingTableCount];
    GetUIBindingTables(tables);
    struct Expected
    {
        size_t count;
        const char* first;
        const char* last;
    };
    const Expected expected[kUIBindingTableCount] = {
        {38, "OrvexEngine.Canvas::get_renderMode", "OrvexEngine.Canvas::GetDefaultCanvasTextMaterial"},
        {31, "OrvexEngine.CanvasRenderer::INTERNAL_CALL_SetColor", "OrvexEngine.CanvasRenderer::get_hasMoved"},
        {8, "OrvexEngine.CanvasGroup::get_alpha", "OrvexEngine.CanvasGroup::set_ignoreParentGroups"},
        {3, "OrvexEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint",
         "OrvexEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustRect"},
    };
    for (size_t t = 0; t < kUIBindingTableCount; ++t)
    {
        size_t count = 0;
        for (; tables[t].names[count] != nullptr; ++count)
        {
            EXPECT_NE(tables[t].functions[count], nullptr) << tables[t].names[count];
            EXPECT_TRUE(Scripting::IsInternalCallRegistered(tables[t].names[count])) << tables[t].names[count];
        }
        EXPECT_EQ(tables[t].functions[count], nullptr);
        EXPECT_EQ(count, expected[t].count) << expected[t].first;
        EXPECT_STREQ(tables[t].names[0], expected[t].first);
        EXPECT_STREQ(tables[t].names[count - 1], expected[t].last);
    }
}

// Every instance call of a destroyed object raises NullReferenceException
// without a message, except the renderer's mask pair, which looks at
// nothing.
TEST_F(UIBindingsTest, DestroyedObjectsRaiseTheNullErrorExceptTheMaskPair)
{
    Canvas& canvas = m_Objects.MakeCanvas("Canvas");
    CanvasRenderer& renderer = m_Objects.MakeElement("Element", canvas.GetGameObjectPtr());
    CanvasGroup& group = *static_cast<CanvasGroup*>(
        AddComponentByClassName(*renderer.GetGameObjectPtr(), "CanvasGroup", nullptr));
    MonoObject* wrappers[] = {Scripting::ScriptingWrapperFor(&canvas), Scripting::ScriptingWrapperFor(&renderer),
                              Scripting::ScriptingWrapperFor(&group)};
    m_Objects.Clear();
    EXPECT_EQ(Probe("DestroyedCalls", {wrappers[0], wrappers[1], wrappers[2]}), "69  no mask");
}

TEST_F(UIBindingsTest, ScriptsSeeTheGridSizeAsAnIntegerAndTheNestedCanvasesOwnValues)
{
    Canvas& root = m_Objects.MakeCanvas("Root");
    Canvas& nested = m_Objects.MakeCanvas("Nested", root.GetGameObjectPtr());
    // Below 1 every stored size reads 0 (the default reads 0.1); 5 is
    // stored as 1.
    EXPECT_EQ(Probe("GridSizes", {Scripting::ScriptingWrapperFor(&root)}), "0 0.1 0 1 1");
    // The nested canvas names its own layer but reads the inherited id, and
    // keeps a plane distance of its own; the scale factor it sets is the
    // root's; an unlisted canvas orders at the list's end.
    EXPECT_EQ(Probe("NestedValues", {Scripting::ScriptingWrapperFor(&root), Scripting::ScriptingWrapperFor(&nested)}),
              "Default 22 22 7 50 3 False True 1 0");
}

TEST_F(UIBindingsTest, TheStreamHelpersSplitAndBuildUIVertices)
{
    EXPECT_EQ(Probe("Streams", {}), "0,0,0,0,0,0,0 | versions up | 2,2,2,2,2,2,2 | 20/25/23/26/29/37/1 | "
                                    "3 22/23/23/27/28/0/0/37 True 2/3/3/7/8/0/0/17 | "
                                    "IndexOutOfRangeException 3 2/3/3/7/8/0/0/17");
}
