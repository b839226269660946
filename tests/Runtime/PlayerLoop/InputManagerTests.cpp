/*
 * Checks the InputManager from raw key, mouse and joystick state up to named axes, and the code
 * around it: the player loop slots, the cluster record, joystick names and key names. Setters
 * store raw state, ProcessInput turns it into axis values, queries read them, and InputEndFrame
 * drops what belongs to one frame. Key and button queries work from the raw state without
 * ProcessInput. The order matters: values are read after the evaluation and before the frame's
 * end. Tests of the hooks and clock replace global state and put it back themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/GUIEventManager.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/JoystickNames.h"
#include "Runtime/PlayerLoop/Player/PlayerFrameHandlers.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Support/EngineFixture.h"

namespace
{
// Frame length in seconds. The key axis below moves 0.06 per frame, which is 3 units per second
// times 0.02.
constexpr double kDt = 0.02;
constexpr int32_t kRight = 275;
constexpr int32_t kLeft = 276;
constexpr int32_t kLeftCtrl = 306;

class InputManagerTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Input = m_Inputs.Make();
    }
    void TearDown() override
    {
        // The slot may still point at this test's manager, so it is emptied before DestroyAll
        // frees it.
        SetManagerInContext(kInputManagerSlot, nullptr);
        m_Inputs.DestroyAll();
        EngineFixture::TearDown();
    }
    // One frame: the keys held during it, the evaluation, the frame's end.
    void Frame(const std::vector<int32_t>& held)
    {
        // Sets the three codes both ways, so a key missing from the list is released and not left
        // as the previous step had it.
        for (int32_t code : {kRight, kLeft, kLeftCtrl})
            m_Input->SetKeyState(code, std::find(held.begin(), held.end(), code) != held.end());
        // The frame is not closed here: the caller reads the axis first and then calls
        // InputEndFrame.
        m_Input->ProcessInput(kDt);
    }
    settingstest::ProducedObjects<InputManager> m_Inputs;
    InputManager* m_Input = nullptr;
};

TEST_F(InputManagerTest, KeyAxesRiseFallSnapAndFreezeByTheirRule)
{
    struct Step
    {
        std::vector<int32_t> held;
        float value;
        float raw;
    };
    // Rising and falling both go by 0.06 a frame: five frames reach 0.30 and five more return to
    // 0, where the value stays. When the opposite key snaps a positive value, that frame yields 0
    // and movement begins on the next. Raw follows the keys at once and skips the smoothing.
    const struct
    {
        const char* what;
        size_t axis;
        float start;
        std::vector<Step> steps;
    } cases[] = {
        {"right held 0.1 s, then released: gravity stops at 0",
         0,
         0.0f,
         {{{kRight}, 0.06f, 1},
          {{kRight}, 0.12f, 1},
          {{kRight}, 0.18f, 1},
          {{kRight}, 0.24f, 1},
          {{kRight}, 0.30f, 1},
          {{}, 0.24f, 0},
          {{}, 0.18f, 0},
          {{}, 0.12f, 0},
          {{}, 0.06f, 0},
          {{}, 0.0f, 0},
          {{}, 0.0f, 0}}},
        {"left while positive snaps to 0 first", 0, 0.3f, {{{kLeft}, 0.0f, -1}, {{kLeft}, -0.06f, -1}}},
        {"both keys freeze the value with raw 0", 0, 0.3f, {{{kRight, kLeft}, 0.3f, 0}, {{kRight, kLeft}, 0.3f, 0}}},
        {"Fire1 reaches 1 and 0 in one frame each", 2, 0.0f, {{{kLeftCtrl}, 1.0f, 1}, {{}, 0.0f, 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Drops the keys and values of the previous case. The start value is written afterwards,
        // because the reset would wipe it.
        m_Input->ResetInputAxes();
        InputAxis& axis = m_Input->GetAxes()[c.axis];
        axis.value = c.start;
        for (const Step& step : c.steps)
        {
            Frame(step.held);
            EXPECT_NEAR(axis.value, step.value, 1e-5);
            EXPECT_EQ(axis.rawValue, step.raw);
            m_Input->InputEndFrame();
        }
    }
}

TEST_F(InputManagerTest, JoystickAxesApplyDeadZoneClampAndInversion)
{
    // The expected values fit a dead zone of 0.19 with the rest stretched to the full range:
    // (0.595 - 0.19) / (1 - 0.19) = 0.5. So 0.1 gives 0, and 1.2 is clamped to 1. Vertical has its
    // sign turned as well.
    const struct
    {
        const char* name;
        float reading;
        float value;
    } cases[] = {
        {"Horizontal", 0.1f, 0.0f},     {"Horizontal", 0.595f, 0.5f}, {"Horizontal", 1.2f, 1.0f},
        {"Horizontal", -0.595f, -0.5f}, {"Vertical", 0.595f, -0.5f},  {"Vertical", -1.2f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.reading);
        m_Input->ResetInputAxes();
        int32_t axisIndex = std::strcmp(c.name, "Vertical") == 0 ? 1 : 0;
        // The reading comes from joystick 3, yet the default axes see it, since they listen to
        // whichever joystick moves.
        m_Input->SetJoystickAxis(3, axisIndex, c.reading);
        m_Input->ProcessInput(kDt);
        EXPECT_NEAR(m_Input->GetAxis(c.name), c.value, 1e-5);
        EXPECT_NEAR(m_Input->GetAxisRaw(c.name), c.value, 1e-5) << "joystick axes are not smoothed";
    }
}

TEST_F(InputManagerTest, QueriesByNamePickTheLargestMagnitudeAndTheEarlierOnATie)
{
    m_Input->SetKeyState(kRight, true);
    m_Input->SetJoystickAxis(1, 0, -0.595f);
    m_Input->ProcessInput(kDt);
    // Horizontal names both a key axis and a joystick axis. After one frame the smoothed key value
    // is 0.06, so the joystick's -0.5 is larger in magnitude and wins; the raw values turn the
    // result round.
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), -0.5f, 1e-5);
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 1.0f) << "the key axis's raw 1 beats the joystick's -0.5";

    // Equal magnitudes with opposite signs: the entry added first decides. ProcessInput is not run
    // before the queries, so the values written here stand.
    InputAxis first("Tie");
    first.value = 0.5f;
    InputAxis second("Tie");
    second.value = -0.5f;
    m_Input->GetAxes().push_back(first);
    m_Input->GetAxes().push_back(second);
    EXPECT_EQ(m_Input->GetAxis("Tie"), 0.5f);
    EXPECT_EQ(m_Input->GetAxis("tie"), 0.0f) << "names are case-sensitive";
    EXPECT_EQ(m_Input->GetAxis("Nothing"), 0.0f);

    m_Input->ResetInputAxes();
    m_Input->SetMouseDelta(7.0f, -3.0f, 0.0f, 2.0f);
    m_Input->ProcessInput(kDt);
    // Mouse axes scale the delta by 0.1 and do not multiply by the frame time: 7 becomes 0.7 and
    // the scroll of 2 becomes 0.2.
    EXPECT_NEAR(m_Input->GetAxis("Mouse X"), 0.7f, 1e-6);
    EXPECT_EQ(m_Input->GetAxisRaw("Mouse X"), m_Input->GetAxis("Mouse X"));
    EXPECT_NEAR(m_Input->GetAxis("Mouse Y"), -0.3f, 1e-6);
    EXPECT_NEAR(m_Input->GetAxis("Mouse ScrollWheel"), 0.2f, 1e-6) << "axis 2 reads the vertical scroll";
}

TEST_F(InputManagerTest, KeyBitsTellHeldPressedAndReleasedPerFrame)
{
    // Held, pressed and released are separate bits. A release keeps the held bit until
    // InputEndFrame, so a tap shorter than a frame is not lost to code that polls GetKey.
    m_Input->SetKeyState(kLeftCtrl, true);
    m_Input->SetKeyState(kLeftCtrl, false);
    EXPECT_TRUE(m_Input->GetKey(kLeftCtrl)) << "pressed and released in one frame still reads held";
    EXPECT_TRUE(m_Input->GetKeyDown(kLeftCtrl));
    EXPECT_TRUE(m_Input->GetKeyUp(kLeftCtrl));
    EXPECT_TRUE(m_Input->GetButtonDown("Fire1"));
    EXPECT_TRUE(m_Input->GetButtonUp("Fire1"));
    m_Input->InputEndFrame();
    EXPECT_FALSE(m_Input->AnyKey());

    m_Input->SetKeyState(kMouseButtonKeyCode, true);
    // The frame's end clears the pressed bit but leaves a key that is still down held.
    m_Input->InputEndFrame();
    EXPECT_TRUE(m_Input->GetButton("Fire1")) << "mouse 0 is Fire1's alternative key";
    EXPECT_FALSE(m_Input->GetKeyDown(kMouseButtonKeyCode));
    EXPECT_TRUE(m_Input->AnyKey());
    EXPECT_FALSE(m_Input->AnyKeyDown());
    m_Input->SetKeyState(kMouseButtonKeyCode, true);
    EXPECT_FALSE(m_Input->GetKeyDown(kMouseButtonKeyCode)) << "a held key is not pressed again";

    // Type-1 axes are not buttons for the down and up queries.
    m_Input->GetAxes()[6].positiveButton = 'x';
    m_Input->SetKeyState('x', true);
    EXPECT_TRUE(m_Input->GetButton("Mouse X"));
    EXPECT_FALSE(m_Input->GetButtonDown("Mouse X"));

    int32_t first = 0;
    // Ends the frame in which x was pressed; otherwise x, with its lower code, would be the first
    // key found.
    m_Input->InputEndFrame();
    EXPECT_FALSE(m_Input->GetFirstKeyDown(first));
    // Both codes are pressed, and the any-joystick one is lower. A joystick's buttons take 20
    // codes, so button 2 of joystick 2 is 330 + 2 * 20 + 2 = 372.
    m_Input->SetKeyState(kAnyJoystickButtonKeyCode + 2, true);
    m_Input->SetKeyState(JoystickButtonToKeyCode(2, 2), true);
    ASSERT_TRUE(m_Input->GetFirstKeyDown(first));
    EXPECT_EQ(first, 372) << "the any-joystick codes are skipped";

    // One code below the range, the first one past it and one far beyond: setting them is ignored
    // and reading them gives false, so no caller has to check the range first.
    for (int32_t outside : {-1, static_cast<int32_t>(kKeyCodeCount), 100000})
    {
        m_Input->SetKeyState(outside, true);
        EXPECT_FALSE(m_Input->GetKey(outside));
    }
}

TEST_F(InputManagerTest, FrameStateClearsAtTheFrameEndAndResetsWhole)
{
    // Row 0 stands for whichever joystick moves. ProcessInput fills it with the reading of largest
    // magnitude, so -0.8 beats 0.5 and keeps its sign.
    m_Input->SetJoystickAxis(2, 0, -0.8f);
    m_Input->SetJoystickAxis(5, 0, 0.5f);
    m_Input->SetJoystickAxis(2, 1, -0.5f);
    m_Input->SetJoystickAxis(5, 1, 0.5f);
    // Joystick 12 and axis 28 are one past the last valid indices, 11 and 27. Both writes are
    // dropped.
    m_Input->SetJoystickAxis(12, 0, 1.0f);
    m_Input->SetJoystickAxis(0, 28, 1.0f);
    m_Input->ProcessInput(kDt);
    EXPECT_EQ(m_Input->GetJoystickAxis(0, 0), -0.8f);
    EXPECT_EQ(m_Input->GetJoystickAxis(0, 1), -0.5f) << "the first joystick wins a tie";
    EXPECT_EQ(m_Input->GetJoystickAxis(12, 0), 0.0f);

    m_Input->AppendInputString("ab");
    m_Input->SetMouseDelta(1, 2, 3, 4);
    m_Input->SetKeyState('a', true);
    // Typed text and mouse deltas belong to one frame and go; a held key belongs to the player's
    // hand and stays. ResetInputAxes below clears the keys and joystick readings too.
    m_Input->InputEndFrame();
    EXPECT_EQ(m_Input->GetInputString(), CoreString());
    EXPECT_EQ(m_Input->GetMouseDelta(3), 0.0f);
    EXPECT_TRUE(m_Input->GetKey('a'));

    m_Input->ResetInputAxes();
    EXPECT_FALSE(m_Input->AnyKey());
    EXPECT_EQ(m_Input->GetJoystickAxis(2, 0), 0.0f);
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 0.0f);
}

// The player's input slots (orders 27, 52, 103, 104, 106) call the manager
// of slot 1 and the GUI event queue.
TEST_F(InputManagerTest, ThePlayerLoopsInputSlotsReachTheManagerOfSlotOne)
{
    // The table is global and reached by reference, so a full copy is kept and written back at the
    // end of the test.
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    const PlayerLoopHookTable saved = table;
    RegisterCorePlayerLoopHooks();
    SetPlayModeActiveThisFrame(true);
    const auto run = [&table](PlayerLoopSlot slot) { table[slot](); };
    // This first round runs before the test puts its manager into the slot; the hooks have to cope
    // with that.
    run(PlayerLoopSlot::InputProcess);
    run(PlayerLoopSlot::InputSaveState);
    run(PlayerLoopSlot::InputResetIfChanged);
    run(PlayerLoopSlot::InputEndFrame);

    SetManagerInContext(kInputManagerSlot, m_Input);
    // Order 27 processes only in play mode: the any-joystick row is filled
    // from joystick 2's axis then.
    m_Input->SetJoystickAxis(2, 0, -0.8f);
    SetPlayModeActiveThisFrame(false);
    run(PlayerLoopSlot::InputProcess);
    EXPECT_EQ(m_Input->GetJoystickAxis(0, 0), 0.0f) << "not processed outside play mode";
    SetPlayModeActiveThisFrame(true);
    run(PlayerLoopSlot::InputProcess);
    EXPECT_EQ(m_Input->GetJoystickAxis(0, 0), -0.8f);

    m_Input->SetKeyState(kRight, true);
    m_Input->AppendInputString("x");
    run(PlayerLoopSlot::InputProcess);
    // Remembers the text field state of this moment. The reset slot compares against it later: the
    // same state keeps the keys, and a field that took focus in between clears them.
    run(PlayerLoopSlot::InputSaveState);
    run(PlayerLoopSlot::InputEndFrame);
    EXPECT_EQ(m_Input->GetInputString(), CoreString());
    EXPECT_TRUE(m_Input->GetKey(kRight));
    run(PlayerLoopSlot::InputResetIfChanged);
    EXPECT_TRUE(m_Input->GetKey(kRight)) << "no text field took focus";
    m_Input->SetTextFieldInput(true);
    run(PlayerLoopSlot::InputResetIfChanged);
    EXPECT_FALSE(m_Input->GetKey(kRight)) << "a text field took focus during the frame";

    GetInputEventQueue().Push(GuiEventRecord());
    // The GUI queue has its own slot for the frame's end, separate from the manager's.
    run(PlayerLoopSlot::InputEventQueueEndFrame);
    EXPECT_EQ(GetInputEventQueue().GetCount(), 0);
    SetPlayModeActiveThisFrame(false);
    table = saved;
}

TEST_F(InputManagerTest, TheClusterRecordCarriesTheFrameStateWhole)
{
    m_Input->GetAxes()[0].positiveButton = JoystickButtonToKeyCode(3, 7);
    // Cut from 18 axes to 4, so the reading manager has to shrink its own default list to match.
    m_Input->GetAxes().resize_initialized(4);
    // The last joystick and its last axis, and below it key code 569, test the far ends of the
    // recorded tables.
    m_Input->SetJoystickAxis(11, 27, -0.25f);
    m_Input->SetKeyState(569, true);
    // Pressed and released in one frame, so the pressed and released bits have to travel as well
    // as the held one.
    m_Input->SetKeyState('a', true);
    m_Input->SetKeyState('a', false);
    m_Input->SetMouseDelta(1, 2, 3, 4);
    m_Input->SetMousePosition(5, 6);
    dynamic_array<uint8_t> record(kMemTempAlloc);
    m_Input->WriteClusterState(record);

    InputManager* node = m_Inputs.Make();
    ASSERT_TRUE(node->ReadClusterState(record));
    ASSERT_EQ(node->GetAxes().size(), 4u);
    // Button 7 of joystick 3 is 330 + 3 * 20 + 7 = 397; the code must survive the trip through its
    // name.
    EXPECT_EQ(node->GetAxes()[0].positiveButton, 397) << "keys travel by name";
    EXPECT_EQ(node->GetAxes()[0].GetNameHash(), InputAxis("Horizontal").GetNameHash());
    EXPECT_EQ(node->GetJoystickAxis(11, 27), -0.25f);
    EXPECT_TRUE(node->GetKey(569));
    EXPECT_TRUE(node->GetKeyDown('a'));
    EXPECT_TRUE(node->GetKeyUp('a'));
    EXPECT_EQ(node->GetMouseDelta(3), 4.0f);
    EXPECT_EQ(node->GetMouseY(), 6.0f);
    dynamic_array<uint8_t> again(kMemTempAlloc);
    node->WriteClusterState(again);
    // Writing the received state again must give the same bytes, which covers recorded fields that
    // have no check of their own above.
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(record.begin(), record.end()));

    InputManager* cut = m_Inputs.Make();
    // Cuts the record to nothing, inside its start, halfway and one byte short. The same manager
    // is used throughout, so anything applied by a failed read would show: the record holds 4 axes
    // and keys, the manager 18 axes and no key.
    for (size_t keep : {size_t(0), size_t(3), size_t(record.size() / 2), size_t(record.size() - 1)})
    {
        dynamic_array<uint8_t> truncated(kMemTempAlloc);
        for (size_t i = 0; i < keep; ++i)
            truncated.push_back(record[i]);
        EXPECT_FALSE(cut->ReadClusterState(truncated)) << keep;
        EXPECT_EQ(cut->GetAxes().size(), 18u) << "a failed read changes nothing";
        EXPECT_FALSE(cut->AnyKey());
    }
}

// The sign is added only where the text alone cannot tell the directions apart. With a negative
// button and no separate negative name, both directions share one text and get (+) or (-). A
// negative name of its own makes the signs unnecessary, and so does having no negative button. An
// empty descriptive name falls back to the axis name.
TEST_F(InputManagerTest, DescriptiveNamesMarkTheDirections)
{
    InputAxis axis("Steer");
    axis.negativeButton = kLeft;
    EXPECT_EQ(axis.GetDescriptiveName(false), CoreString("Steer (+)"));
    EXPECT_EQ(axis.GetDescriptiveName(true), CoreString("Steer (-)"));
    axis.descriptiveName = "Right";
    EXPECT_EQ(axis.GetDescriptiveName(false), CoreString("Right (+)"));
    EXPECT_EQ(axis.GetDescriptiveName(true), CoreString("Right (-)"));
    axis.descriptiveNegativeName = "Left";
    EXPECT_EQ(axis.GetDescriptiveName(false), CoreString("Right"));
    EXPECT_EQ(axis.GetDescriptiveName(true), CoreString("Left"));
    axis.negativeButton = 0;
    axis.descriptiveName = "";
    EXPECT_EQ(axis.GetDescriptiveName(false), CoreString("Steer"));
}

// At namespace scope because the lambdas that use them capture nothing.
double s_Clock = 0.0;
int s_NameListings = 0;

TEST(JoystickNameRegistry, NamedJoysticksCountAfterTheWindowJoysticks)
{
    PlayerLoopEnvironmentHooks saved = GetPlayerLoopEnvironmentHooks();
    PlayerLoopEnvironmentHooks hooks = saved;
    hooks.getJoystickNames = [](dynamic_array<CoreString>& names)
    {
        ++s_NameListings;
        names.push_back("Pad A");
        names.push_back("Pad B");
    };
    SetPlayerLoopEnvironmentHooks(hooks);
    SetTimeManagerClock([] { return s_Clock; });

    // Without the add flag an unknown name is only looked up, which gives -1 and registers
    // nothing.
    EXPECT_EQ(FindOrAddJoystickName("Wheel", false), -1);
    // The window lists two pads at 0 and 1, so the first added name gets index 2. Asking again
    // returns the same index.
    EXPECT_EQ(FindOrAddJoystickName("VR Controller", true), 2);
    EXPECT_EQ(FindOrAddJoystickName("VR Controller", true), 2);
    EXPECT_EQ(FindOrAddJoystickName("VR Tracker", true), 3);
    EXPECT_EQ(s_NameListings, 1) << "the window list is read at most once a second";
    // More than a second after the first listing, so the next lookup reads the window's list
    // again.
    s_Clock = 1.5;
    FindOrAddJoystickName("VR Tracker", false);
    EXPECT_EQ(s_NameListings, 2);

    // A disconnected joystick keeps its place with an empty name, so the index handed out for VR
    // Tracker does not shift. The window's own pads are not part of this list.
    SetJoystickConnected("VR Controller", false);
    dynamic_array<CoreString> names(kMemTempAlloc);
    GetRegisteredJoystickNames(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], CoreString());
    EXPECT_EQ(names[1], CoreString("VR Tracker"));

    // Both replacements are global and would otherwise reach into later tests.
    SetTimeManagerClock(nullptr);
    SetPlayerLoopEnvironmentHooks(saved);
}
} // namespace

// Stored axes name their keys; every named code must come back from its name,
// and names that no code has give 0.
TEST(InputKeyNames, EveryNamedCodeComesBackFromItsNameAndUnknownNamesGiveZero)
{
    int named = 0;
    for (int32_t code = 1; code < kKeyCodeCount; ++code)
    {
        const CoreString name = KeyCodeToName(code);
        if (name.empty())
            continue;
        ++named;
        // Comparing with the code also catches two codes that share a name, since one of them
        // would come back as the other.
        EXPECT_EQ(KeyNameToKeyCode(name.c_str()), code) << name.c_str();
    }
    // Without this count the loop would pass even if KeyCodeToName gave an empty name for each
    // code.
    EXPECT_GT(named, 300);
    struct Case
    {
        const char* name;
        int32_t code;
    };
    // Names must match whole: one letter short or a trailing space gives 0. Joystick 11 is the
    // last with codes of its own, so joystick 12 gives 0 too.
    const Case cases[] = {{"left shift", 304},      {"joystick 1 button 11", 361}, {"mouse 0", 323}, {"a", 'a'},
                          {"", 0},                  {"no such key", 0},            {"joystick 12 button 0", 0},
                          {"left shif", 0},         {"left shift ", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KeyNameToKeyCode(c.name), c.code) << c.name;
}
