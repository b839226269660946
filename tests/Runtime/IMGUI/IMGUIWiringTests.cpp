/*
 * Checks that installing the player wiring fills the player loop's GUI event slot and display
 * hook, that calling the hook repaints a behaviour and ends text-field input, and that
 * uninstalling empties both again.
 */
#include <gtest/gtest.h>

#include "IMGUITestSupport.h"
#include "Runtime/IMGUI/IMGUIWiring.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Support/EngineFixture.h"

namespace
{
class IMGUIWiringTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // The context slot is emptied before the input managers are destroyed, so it does not
        // point at a dead one. The wiring is uninstalled here as well because a failed ASSERT
        // leaves the test before its own call.
        SetManagerInContext(kInputManagerSlot, nullptr);
        m_Inputs.DestroyAll();
        UninstallPlayerWiring();
        ShutdownIMGUIModule();
        EngineFixture::TearDown();
    }
    settingstest::ProducedObjects<InputManager> m_Inputs;
};
} // namespace

TEST_F(IMGUIWiringTest, ThePlayerWiringSetsTheFrameSlotAndTheDisplayHook)
{
    InitializeIMGUIModule();
    InstallPlayerWiring();
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    EXPECT_EQ(table[PlayerLoopSlot::IMGUIProcessEvents], &ProcessGuiInputEvents);
    EXPECT_EQ(table.displayGUIHook, &RepaintGuiForDisplay);

    // The display hook repaints the display's behaviours and lets go of
    // text-field input.
    std::vector<std::string> calls;
    TestGuiBehaviour behaviour("b", &calls);
    // The mask has one bit per display: 4 is 1 << 2, which matches the display index 2 passed to
    // the hook below.
    behaviour.node.displayMask = 4;
    GetGuiManager().AddGuiBehaviour(behaviour.node);
    InputManager* input = m_Inputs.Make();
    SetManagerInContext(kInputManagerSlot, input);
    ASSERT_EQ(GetInputManager(), input);
    // Switched on first, so the false checked below has to come from the hook.
    input->SetTextFieldInput(true);
    table.displayGUIHook(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"b:" + std::to_string(kGuiLayout), "b:" + std::to_string(kGuiRepaint)}));
    EXPECT_FALSE(input->GetTextFieldInput());

    UninstallPlayerWiring();
    EXPECT_EQ(table[PlayerLoopSlot::IMGUIProcessEvents], nullptr);
    EXPECT_EQ(table.displayGUIHook, nullptr);
}
