// The GUI module as the scripting runtime reaches it: the display mask of a
// script class read through the engine assembly's GUITargetAttribute, with
// display 0 in place of every failure, the GUIStyle class and the console
// stubs, and the slot emptied at the module's end
// (tests/Bindings/IMGUIBindingsFixture.cs).
#include <gtest/gtest.h>

#include "Runtime/IMGUI/GUIScripting.h"
#include "Runtime/ObjectModel/Interfaces/IMGUIModuleInterface.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

namespace
{
MonoImage* IMGUIImage()
{
    static MonoImage* image =
        MonoTestSupport::EngineImage() != nullptr ? MonoTestSupport::OpenImage(ORVEX_IMGUI_FIXTURE_ASSEMBLY) : nullptr;
    return image;
}

MonoClass* FixtureClass(const char* name)
{
    return g_MonoFunctions.mono_class_from_name(IMGUIImage(), "OrvexIMGUIFixture", name);
}

class IMGUIModuleTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(IMGUIImage(), nullptr);
        InitializeIMGUIScripting();
    }
    void TearDown() override
    {
        ShutdownIMGUIScripting();
        ScriptBehaviourTest::TearDown();
    }
};
} // namespace

TEST_F(IMGUIModuleTest, DisplayMasksComeFromGUITargetAndFallBackToTheFirstDisplay)
{
    IMGUIModuleInterface* gui = GetIMGUIModuleInterface();
    ASSERT_NE(gui, nullptr);
    struct Case
    {
        const char* className;
        uint32_t mask;
    };
    // Every display's attribute and no attribute read -1, the failure value;
    // an ambiguous OnGUI makes the lookup throw.
    const Case cases[] = {{"TargetsDisplayOne", 2u},
                          {"TargetsTwoDisplays", 6u},
                          {"TargetsEveryDisplay", 1u},
                          {"NoTarget", 1u},
                          {"Ambiguous", 1u}};
    LogCapture log;
    for (const Case& c : cases)
    {
        MonoClass* klass = FixtureClass(c.className);
        ASSERT_NE(klass, nullptr) << c.className;
        EXPECT_EQ(gui->GetGuiTargetDisplayMask(klass), c.mask) << c.className;
    }
    EXPECT_EQ(gui->GetGuiTargetDisplayMask(nullptr), 1u);
    EXPECT_TRUE(ScriptBehaviourSupport::Logged(log, "AmbiguousMatchException")) << "the throwing lookup";
}

TEST_F(IMGUIModuleTest, TheModuleAnswersTheStyleClassAndKeepsItsConsoleStubs)
{
    IMGUIModuleInterface* gui = GetIMGUIModuleInterface();
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(gui->GetGUIStyleScriptingClass(),
              g_MonoFunctions.mono_class_from_name(MonoTestSupport::EngineImage(), "OrvexEngine", "GUIStyle"));
    gui->SetDeveloperConsoleVisible(true);
    gui->ClearDeveloperConsole();
    EXPECT_FALSE(gui->GetDeveloperConsoleVisible());
    ShutdownIMGUIScripting();
    EXPECT_EQ(GetIMGUIModuleInterface(), nullptr);
    InitializeIMGUIScripting();
}
