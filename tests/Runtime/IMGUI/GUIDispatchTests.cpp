/*
 * Checks how events travel from the queue, or straight from Send, to the registered behaviours,
 * and what the dispatch leaves behind in the manager. Behaviours log their calls as name and event
 * type into a Calls list, so a test can compare both who was called and in what order. A behaviour
 * with GUI layout gets a layout call before the event itself, so it logs two entries per event.
 * Focus, the last event and the used flag live in the manager and carry over from one Send to the
 * next.
 */
#include <gtest/gtest.h>

#include "IMGUITestSupport.h"
#include "Support/LogCapture.h"

namespace
{
using Calls = std::vector<std::string>;

// Builds the logged form of a call, name then type, so type 8 sent to "b" reads "b:8". The depth
// test splits entries at that colon.
std::string Entry(const char* name, int32_t type)
{
    return std::string(name) + ":" + std::to_string(type);
}
} // namespace

using GUIDispatch = IMGUIFixture;

TEST_F(GUIDispatch, WithoutBehavioursTheEventReturnsAtOnce)
{
    // Starts out true so that the false below proves the flag is cleared even when no behaviour
    // runs.
    GetGuiManager().guiUsedLastEvent = true;
    EXPECT_EQ(Send(MakeEvent(kGuiMouseDown)), kGuiMouseDown);
    EXPECT_FALSE(GetGuiManager().guiUsedLastEvent);
    EXPECT_EQ(GetGuiDisplayStackDepth(), 0);
}

TEST_F(GUIDispatch, QueueSkipsMovesRemovesUsedEventsAndStampsInput)
{
    Calls calls;
    TestGuiBehaviour behaviour("b", &calls);
    // Uses the events whose x is 3 or 7.
    behaviour.onGUI = [](ImmediateGuiState& state)
    {
        // The layout call that precedes an event is let through, so that the event itself is what
        // gets used.
        if (state.event->type != kGuiLayout &&
            (state.event->mousePosition.x == 3.0f || state.event->mousePosition.x == 7.0f))
            state.event->type = kGuiUsed;
    };
    Add(behaviour);
    SetGuiClock([] { return 42.0f; });
    GUIEventManager& queue = GetInputEventQueue();
    const int32_t types[10] = {kGuiMouseDrag, kGuiMouseMove, kGuiKeyUp,     kGuiMouseDrag, kGuiKeyUp,
                               kGuiKeyUp,     kGuiKeyUp,     kGuiMouseDrag, kGuiKeyUp,     kGuiKeyDown};
    // Event i carries i as its x, which lets the checks below tell the events apart. The last one
    // goes to display 1, the other nine to display 0.
    for (int32_t i = 0; i < 10; ++i)
        queue.Push(MakeEvent(types[i], static_cast<float>(i), 0.0f, i == 9 ? 1 : 0));
    ProcessGuiInputEvents();

    // Ten were pushed and those at 3 and 7 were used. The mouse move at 1 is still counted: it is
    // not sent to behaviours, but it stays in the queue.
    ASSERT_EQ(queue.GetCount(), 8);
    for (int32_t i = 0; i < queue.GetCount(); ++i)
        EXPECT_TRUE(queue.GetAt(i).mousePosition.x != 3.0f && queue.GetAt(i).mousePosition.x != 7.0f);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), Entry("b", kGuiMouseMove)), 0);
    // The drags at 0, 3 and 7; an event that ends up used has still been delivered once.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), Entry("b", kGuiMouseDrag)), 3);
    // The newest event of each display is its repaint template.
    EXPECT_FLOAT_EQ(GetGuiManager().lastEvent[0].mousePosition.x, 8.0f);
    EXPECT_FLOAT_EQ(GetGuiManager().lastEvent[1].mousePosition.x, 9.0f);
    EXPECT_FLOAT_EQ(GetLastInputEventTime(1), 42.0f);
    EXPECT_FLOAT_EQ(GetLastInputEventTime(0), 0.0f);
}

TEST_F(GUIDispatch, PlainBehavioursComeFirstAndGetNoLayout)
{
    Calls calls;
    TestGuiBehaviour layout("layout", &calls);
    TestGuiBehaviour plain("plain", &calls);
    plain.node.useGUILayout = false;
    Add(layout);
    Add(plain);
    Send(MakeEvent(kGuiKeyUp));
    // "plain" was added last but is called first, and it sees the key event without a layout call
    // before it.
    EXPECT_EQ(calls, (Calls{Entry("plain", kGuiKeyUp), Entry("layout", kGuiLayout), Entry("layout", kGuiKeyUp)}));
}

TEST_F(GUIDispatch, DepthsOrderRepaintAndInputWithTheWindowsBetweenOneAndZero)
{
    Calls calls;
    TestGuiBehaviour b5("5", &calls, 5), b1("1", &calls, 1), b0("0", &calls, 0), bm3("-3", &calls, -3);
    for (TestGuiBehaviour* b : {&b1, &b5, &bm3, &b0})
        Add(*b);
    // The window is opened by the behaviour of depth 5, yet it must take its turn between depths 1
    // and 0, not next to its owner.
    b5.onGUI = [](ImmediateGuiState& state) { Window(state, 1, Rectf(500, 500, 10, 10)); };
    TestWindowFunctions()[1] = [&calls](ImmediateGuiState& state)
    { calls.push_back(Entry("window", state.event->type)); };
    // Returns the names called with one event type, in order, which leaves out the layout calls.
    // It also empties the log, so the next check starts afresh.
    auto filtered = [&calls](int32_t type)
    {
        Calls out;
        for (const std::string& c : calls)
            if (c.substr(c.find(':') + 1) == std::to_string(type))
                out.push_back(c.substr(0, c.find(':')));
        calls.clear();
        return out;
    };
    Repaint();
    EXPECT_EQ(filtered(kGuiRepaint), (Calls{"5", "1", "window", "0", "-3"}));
    // The point lies inside the 10 by 10 window at 500, 500, so the window takes part in the
    // press. Input runs from the lowest depth to the highest, the reverse of repaint.
    Send(MakeEvent(kGuiMouseDown, 505, 505));
    EXPECT_EQ(filtered(kGuiMouseDown), (Calls{"-3", "0", "window", "1", "5"}));
}

TEST_F(GUIDispatch, LockedCursorAndDisplayMasks)
{
    Calls calls;
    TestGuiBehaviour second("second", &calls);
    // The mask has one bit per display: 2 is bit 1, so the event for display 0 reaches nobody.
    second.node.displayMask = 2;
    Vector2f seen(1, 1);
    second.onGUI = [&seen](ImmediateGuiState& state) { seen = state.clip.GetAbsoluteMousePosition(); };
    Add(second);
    Send(MakeEvent(kGuiKeyUp, 5, 5, 0));
    EXPECT_TRUE(calls.empty());
    GetGuiScriptEntryPoints().isCursorLocked = [] { return true; };
    Send(MakeEvent(kGuiKeyUp, 5, 5, 1));
    // One layout call and one key call.
    EXPECT_EQ(calls.size(), 2u);
    // The event was sent at 5, 5, but with the cursor locked the behaviour sees a position far off
    // the screen, where it can hover over nothing.
    EXPECT_FLOAT_EQ(seen.x, -10000.0f);
    EXPECT_FLOAT_EQ(seen.y, -10000.0f);
}

TEST_F(GUIDispatch, ExceptionGoesToTheManagedHandlerAndIsLoggedOnlyWhenUnhandled)
{
    TestGuiBehaviour thrower("t", nullptr);
    thrower.throws = true;
    // Pushes a clip and never pops it, so the empty clip stack checked at the end shows that the
    // dispatch cleans up after an exception.
    thrower.onGUI = [](ImmediateGuiState& state)
    { state.clip.Push(*state.event, Rectf(0, 0, 5, 5), Vector2f(), Vector2f(), false); };
    Add(thrower);
    // The entry point lambdas capture nothing, so what they touch has to be static. Statics
    // outlive the test body, hence the reset on the next line.
    static int handled, logged;
    handled = logged = 0;
    static bool handles;
    // The comma counts the call first and then returns the answer chosen for this round.
    GetGuiScriptEntryPoints().endGUIFromException = [](void*) { return ++handled, handles; };
    GetGuiScriptEntryPoints().logException = [](void*, int32_t) { ++logged; };
    for (bool h : {true, false})
    {
        handles = h;
        Send(MakeEvent(kGuiKeyUp));
    }
    // Two sends, each with a layout and a key call that throw, make four. Just the two of the
    // second send, where the handler answers false, are logged.
    EXPECT_EQ(handled, 4);
    EXPECT_EQ(logged, 2);
    const ImmediateGuiState& state = GetImmediateGuiStateForDisplay(0);
    EXPECT_EQ(state.clip.GetCount(), 0u);
    EXPECT_EQ(state.guiDepth, 0);
    EXPECT_EQ(state.currentIdList, nullptr);
}

TEST_F(GUIDispatch, OutOfRangeDisplaysAreSkippedAndTheDisplayStackRefusesOverflow)
{
    Calls calls;
    TestGuiBehaviour behaviour("b", &calls);
    // All mask bits are set, so the mask cannot be what keeps the behaviour from being called.
    behaviour.node.displayMask = ~0u;
    Add(behaviour);
    for (int32_t display : {-1, 8, 1 << 30})
        GetInputEventQueue().Push(MakeEvent(kGuiKeyUp, 0, 0, display));
    ProcessGuiInputEvents();
    RepaintGuiForDisplay(9);
    EXPECT_TRUE(calls.empty());

    LogCapture logs;
    int32_t pushed = 0;
    // The limit of 1000 ends the loop should a push never be refused. The refused push is not
    // counted but logs the one message expected below.
    while (PushGuiDisplay(1) && pushed < 1000)
        ++pushed;
    EXPECT_EQ(pushed, kGuiDisplayStackSize);
    EXPECT_EQ(logs.Logs().size(), 1u);
    // Pops exactly what was pushed, so the shared display stack is level for the next test.
    for (int32_t i = 0; i < pushed; ++i)
        PopGuiDisplay();
}

TEST_F(GUIDispatch, TabMovesTheKeyboardControlAcrossBehaviours)
{
    TestGuiBehaviour a("a", nullptr), b("b", nullptr);
    std::vector<int32_t> idsA, idsB;
    a.onGUI = [&idsA](ImmediateGuiState& state) {
        idsA = {GetControlID(state, 1, kGuiFocusKeyboard), GetControlID(state, 1, kGuiFocusKeyboard)};
    };
    b.onGUI = [&idsB](ImmediateGuiState& state) { idsB = {GetControlID(state, 1, kGuiFocusKeyboard)}; };
    Add(a);
    Add(b);
    // Gives the controls their ids before the first Tab.
    Repaint();
    GuiEventRecord tab = MakeEvent(kGuiKeyDown);
    tab.character = 9;
    Send(tab);
    // Nothing was focused, so Tab takes the first control of the first behaviour. Further presses
    // go to its second control, then on to b; Shift+Tab steps back from b to the last control of
    // a.
    EXPECT_EQ(GetGuiManager().savedFocus[0].keyboardControl, idsA[0]);
    Send(tab);
    EXPECT_EQ(GetGuiManager().savedFocus[0].keyboardControl, idsA[1]);
    Send(tab);
    EXPECT_EQ(GetGuiManager().savedFocus[0].keyboardControl, idsB[0]);
    tab.modifiers = GuiEventRecord::kShift;
    Send(tab);
    EXPECT_EQ(GetGuiManager().savedFocus[0].keyboardControl, idsA[1]);
    // A press that nothing uses lets go of the keyboard control.
    Send(MakeEvent(kGuiMouseDown));
    EXPECT_EQ(GetGuiManager().savedFocus[0].keyboardControl, 0);
}

TEST_F(GUIDispatch, BehavioursWhoseObjectIsGoneAreSkippedInEveryPass)
{
    Calls calls;
    TestGuiBehaviour live("live", &calls), gone("gone", &calls), plainGone("plain", &calls);
    // No object lives under these ids; 0 is a behaviour without an object.
    gone.node.instanceId = 0x7ffff00;
    plainGone.node.instanceId = 0x7ffff02;
    // One of the two gone behaviours skips layout, so the pass for behaviours without layout is
    // covered as well.
    plainGone.node.useGUILayout = false;
    for (TestGuiBehaviour* b : {&live, &gone, &plainGone})
        Add(*b);
    Repaint();
    GuiEventRecord tab = MakeEvent(kGuiKeyDown);
    tab.character = 9;
    Send(tab);
    Send(MakeEvent(kGuiMouseDown));
    for (const std::string& call : calls)
        EXPECT_EQ(call.substr(0, 4), "live") << call;
    // Three rounds (repaint, Tab, press) with a layout call and an event call each, all of them
    // from "live".
    EXPECT_EQ(calls.size(), 6u);
}
