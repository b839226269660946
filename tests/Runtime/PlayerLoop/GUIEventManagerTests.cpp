/*
 * Checks how mouse and touch state become events in the GUI event queue. The queue and its mouse
 * memory are global, so the fixture resets both and replaces the screen size hook before a test.
 * QueueMouseEvents compares the buttons it is given with the remembered ones, while
 * SimulateMouseFromTouches first turns touches into buttons and a position on the InputManager and
 * queues events as well. Tests clear the queue between frames so that the type list shows one
 * frame at a time.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/PlayerLoop/GUIEventManager.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/PlayerLoop/TouchTracker.h"
#include "Support/EngineFixture.h"

namespace
{
class GUIEventManagerTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Input = m_Inputs.Make();
        m_Saved = GetShellScreenHooks();
        // Starts from a copy of the saved hooks, so only the size changes. The fixed height of 600
        // is what the expected y values are computed from.
        ShellScreenHooks screen = m_Saved;
        screen.getScreenSize = [](int32_t& width, int32_t& height)
        {
            width = 800;
            height = 600;
        };
        SetShellScreenHooks(screen);
        Queue().Clear();
        // The memory holds the last buttons and position; left over from another test, it would
        // turn a first press into a drag or shift a delta.
        Queue().GetMouseMemory() = GUIEventManager::MouseMemory();
    }
    void TearDown() override
    {
        // The tracker is a local of the test body and already gone by now, so the global pointer
        // to it is dropped first.
        SetInputTouchTracker(nullptr);
        Queue().Clear();
        SetShellScreenHooks(m_Saved);
        m_Inputs.DestroyAll();
        EngineFixture::TearDown();
    }
    static GUIEventManager& Queue() { return GetInputEventQueue(); }
    std::vector<int32_t> Types()
    {
        std::vector<int32_t> types;
        for (int32_t i = 0; i < Queue().GetCount(); ++i)
            types.push_back(Queue().GetAt(i).type);
        return types;
    }
    settingstest::ProducedObjects<InputManager> m_Inputs;
    InputManager* m_Input = nullptr;
    ShellScreenHooks m_Saved;
};

TEST_F(GUIEventManagerTest, TheQueueKeepsOrderAndRefusesIgnoredEvents)
{
    GuiEventRecord event;
    // Types 11 and 16 are refused by Push, which leaves 0, 4 and 1 in that order. Type 4 alone
    // goes to display 2.
    for (int32_t type : {0, 11, 16, 4, 1})
    {
        event.type = type;
        event.displayIndex = type == 4 ? 2 : 0;
        event.commandName = "Copy";
        Queue().Push(event);
    }
    EXPECT_EQ(Types(), (std::vector<int32_t>{0, 4, 1}));
    ASSERT_NE(Queue().FindLastForDisplay(0), nullptr);
    EXPECT_EQ(Queue().FindLastForDisplay(0)->type, 1);
    EXPECT_EQ(Queue().FindLastForDisplay(2)->type, 4);
    EXPECT_EQ(Queue().FindLastForDisplay(5), nullptr);
    // Index 1 is the type 4 event. Index 9 lies past the end and erases nothing, so 0 and then 1
    // can still be popped.
    Queue().EraseAt(1);
    Queue().EraseAt(9);
    GuiEventRecord out;
    ASSERT_TRUE(Queue().Pop(out));
    EXPECT_EQ(out.type, 0);
    EXPECT_EQ(out.commandName, CoreString("Copy"));
    ASSERT_TRUE(Queue().Pop(out));
    EXPECT_EQ(out.type, 1);
    EXPECT_FALSE(Queue().Pop(out));
}

TEST_F(GUIEventManagerTest, MouseEventsMoveDragAndRelease)
{
    QueueMouseEvents(*m_Input, 0, false, false);
    EXPECT_TRUE(Types().empty()) << "no motion, no change: nothing";

    m_Input->SetMousePosition(10, 100);
    m_Input->SetMouseDelta(4, 0, 0, 0);
    QueueMouseEvents(*m_Input, 0, true, false);
    // Motion is queued ahead of the press, so the press arrives at a position already announced.
    EXPECT_EQ(Types(), (std::vector<int32_t>{GuiEventRecord::kMouseMove, GuiEventRecord::kMouseDown}));
    const GuiEventRecord& move = Queue().GetAt(0);
    // Mouse positions count from the bottom and events from the top: 600 - 100 = 500.
    EXPECT_EQ(move.mousePosition.y, 500.0f) << "y from the top of the screen";
    EXPECT_EQ(move.delta.x, 4.0f);
    EXPECT_EQ(move.pressure, 1.0f);
    EXPECT_EQ(move.clickCount, 1);
    Queue().Clear();

    QueueMouseEvents(*m_Input, 0, true, false);
    EXPECT_EQ(Types(), (std::vector<int32_t>{GuiEventRecord::kMouseDrag})) << "a drag from the second frame";
    Queue().Clear();

    m_Input->SetMouseDelta(0, 0, 0, 0);
    QueueMouseEvents(*m_Input, 0, false, true);
    // Left goes up and right goes down in one frame. The release gives two events of type 1, the
    // first at the pointer and the second at the largest float on both axes, and the press of
    // button 1 comes last.
    ASSERT_EQ(Types(), (std::vector<int32_t>{1, 1, 0}));
    float far = std::numeric_limits<float>::max();
    EXPECT_EQ(Queue().GetAt(0).mousePosition.x, 10.0f);
    EXPECT_EQ(Queue().GetAt(1).mousePosition.x, far);
    EXPECT_EQ(Queue().GetAt(1).mousePosition.y, far);
    EXPECT_EQ(Queue().GetAt(2).button, 1);
    Queue().Clear();

    m_Input->SetMouseDelta(0, 0, 0, 1);
    QueueMouseEvents(*m_Input, 0, false, true);
    ASSERT_EQ(Types(), (std::vector<int32_t>{GuiEventRecord::kMouseDrag}));
    EXPECT_EQ(Queue().GetAt(0).button, 1) << "a scroll counts as motion; the right button drags";
}

TEST_F(GUIEventManagerTest, TouchesSimulateTheMouse)
{
    TouchTracker touches(96.0f, false);
    SetInputTouchTracker(&touches);
    touches.AddTouchEvent(1, 100, 200, kTouchBegan, 1000, 1000000);
    touches.AddTouchEvent(2, 300, 400, kTouchBegan, 1000, 1000000);
    SimulateMouseFromTouches(*m_Input, touches, 0);
    EXPECT_TRUE(m_Input->GetKeyDown(kMouseButtonKeyCode));
    EXPECT_TRUE(m_Input->GetKeyDown(kMouseButtonKeyCode + 1));
    EXPECT_FALSE(m_Input->GetKey(kMouseButtonKeyCode + 2));
    // The pointer sits midway between the two fingers: (100 + 300) / 2 = 200 and (200 + 400) / 2 =
    // 300. Two fingers press the first two buttons and leave the third alone.
    EXPECT_EQ(m_Input->GetMouseX(), 200.0f);
    EXPECT_EQ(m_Input->GetMouseY(), 300.0f);
    EXPECT_EQ(m_Input->GetMouseDelta(0), 200.0f) << "from the previous position (0, 0)";
    EXPECT_EQ(Types(), (std::vector<int32_t>{2, 0, 0}));
    Queue().Clear();
    // Ends the frame so that the down bits of this one do not mix with the release checked next.
    m_Input->InputEndFrame();

    touches.NextFrame();
    // One finger remains, so button 0 stays held while button 1, which needed the second finger,
    // is released.
    touches.AddTouchEvent(2, 300, 400, kTouchEnded, 2000, 1000000);
    SimulateMouseFromTouches(*m_Input, touches, 0);
    EXPECT_TRUE(m_Input->GetKey(kMouseButtonKeyCode));
    EXPECT_TRUE(m_Input->GetKeyUp(kMouseButtonKeyCode + 1));
    EXPECT_EQ(Types(), (std::vector<int32_t>{1, 1})) << "the right button's up and the release far away";
    Queue().Clear();
    m_Input->InputEndFrame();

    // A second tap of the first finger: its click count reaches the events.
    touches.NextFrame();
    touches.AddTouchEvent(1, 100, 200, kTouchEnded, 3000, 1000000);
    touches.NextFrame();
    touches.AddTouchEvent(1, 101, 200, kTouchBegan, 100000, 1000000);
    EXPECT_EQ(MakeEventFromMouse(*m_Input, 0).clickCount, 2);

    m_Input->SetSimulateMouseWithTouches(false);
    // Clears the button bits left from the earlier frames; otherwise AnyKey could be true without
    // the simulation having set anything.
    m_Input->ResetInputAxes();
    SimulateMouseFromTouches(*m_Input, touches, 0);
    EXPECT_FALSE(m_Input->AnyKey()) << "without the flag no button bits";
    EXPECT_EQ(m_Input->GetMouseX(), 101.0f) << "but the position follows";
}
} // namespace
