/*
 * Drives immediate-mode GUI windows through input events and repaints, then checks their order,
 * focus, modality, dragging, bounds and error logs. A single registered behaviour makes a window
 * call for each rect in a shared map, so a test changes the screen by editing that map and running
 * another pass. Returned rects are kept, and window bodies come from a table keyed by window id.
 * The drag test swaps in its own GUI body, and the bounds test skips events and hands hand-built
 * window lists to the state.
 */
#include <gtest/gtest.h>

#include "IMGUITestSupport.h"
#include "Support/LogCapture.h"

namespace
{
struct WindowFixture : IMGUIFixture
{
    void SetUp() override
    {
        // The base set-up creates the manager that Add registers with, so it has to run first.
        IMGUIFixture::SetUp();
        // The body reads shown, modalId and after at call time, so a test can change them between
        // events without registering again.
        behaviour.onGUI = [this](ImmediateGuiState& state)
        {
            for (const auto& [id, rect] : shown)
                rects[id] = Window(state, id, rect, id == modalId);
            if (after)
                after(state);
        };
        Add(behaviour);
    }
    // The saved window list of display 0 is followed without a check, so a test runs a repaint or
    // an event before asking for it.
    const GuiWindowList& list() { return *GetGuiManager().savedFocus[0].windows; }
    std::vector<int32_t> Order()
    {
        std::vector<int32_t> ids;
        for (const GuiWindow* w : list().windows)
            ids.push_back(w->id);
        return ids;
    }

    std::vector<std::string> calls;
    TestGuiBehaviour behaviour{"b", &calls};
    std::map<int32_t, Rectf> shown;
    std::map<int32_t, Rectf> rects;
    // No test shows a window with this id, so nothing in shown is modal until a test sets it.
    int32_t modalId = -100;
    std::function<void(ImmediateGuiState&)> after;
};
} // namespace

TEST_F(WindowFixture, AWindowNotCalledInAFrameDisappearsAtLayout)
{
    shown = {{1, Rectf(0, 0, 10, 10)}, {2, Rectf(20, 0, 10, 10)}};
    Repaint();
    EXPECT_EQ(list().windows.size(), 2u);
    shown.erase(1);
    Repaint();
    EXPECT_EQ(Order(), (std::vector<int32_t>{2}));
}

TEST_F(WindowFixture, ClickingABackWindowBringsItToTheFrontAndFocusesIt)
{
    shown = {{1, Rectf(0, 0, 50, 50)}, {2, Rectf(100, 0, 50, 50)}, {3, Rectf(200, 0, 50, 50)}};
    Repaint();
    const std::vector<int32_t> before = Order();
    // The starting order is not assumed: whichever window is last in the list counts as the back
    // one.
    const int32_t back = before.back();
    const Rectf r = shown[back];
    Send(MakeEvent(kGuiMouseDown, r.x + 5, r.y + 5));
    EXPECT_EQ(Order().front(), back);
    EXPECT_EQ(list().focusedWindowId, back);
    // Depths are renumbered along with the reorder, so the three windows hold 0, 1 and 2 from
    // front to back.
    for (size_t i = 0; i < list().windows.size(); ++i)
        EXPECT_EQ(list().windows[i]->depth, static_cast<int32_t>(i));
    // A click outside every window leaves none focused.
    Send(MakeEvent(kGuiMouseDown, 1000, 1000));
    EXPECT_EQ(list().focusedWindowId, -1);
}

TEST_F(WindowFixture, UnderAModalWindowTheGuiBelowGetsIgnore)
{
    shown = {{1, Rectf(0, 0, 50, 50)}, {9, Rectf(300, 300, 50, 50)}};
    modalId = 9;
    Repaint();
    int32_t modalCalls = 0;
    TestWindowFunctions()[9] = [&modalCalls](ImmediateGuiState& state) { modalCalls += state.event->type == 0; };
    calls.clear();
    // The click is inside window 1 (0 to 50) and far from the modal window at 300, yet the modal
    // window gets the event.
    Send(MakeEvent(kGuiMouseDown, 10, 10));
    EXPECT_EQ(modalCalls, 1);
    EXPECT_EQ(calls.back(), "b:" + std::to_string(kGuiIgnore));
}

TEST_F(WindowFixture, DraggingUnderAScaledMatrixKeepsTheGrabbedPointUnderTheMouse)
{
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    behaviour.onGUI = [this, scale](ImmediateGuiState& state)
    {
        state.clip.SetMatrix(*state.event, scale);
        // As a script does: the rect returned goes back into the next call.
        rects.emplace(1, Rectf(10, 10, 40, 20));
        // The emplace above does nothing once id 1 exists, so a dragged rect survives into the
        // next call; assigning there would put the window back at (10, 10) on each pass.
        rects[1] = Window(state, 1, rects[1]);
    };
    TestWindowFunctions()[1] = [](ImmediateGuiState& state) { DragWindow(state, Rectf(0, 0, 40, 20)); };
    Repaint();
    // The window covers (20, 20)..(100, 60) on screen; grab it at (30, 30).
    EXPECT_EQ(Send(MakeEvent(kGuiMouseDown, 30, 30)), kGuiUsed);
    GuiEventRecord drag = MakeEvent(kGuiMouseDrag, 130, 70);
    EXPECT_EQ(Send(drag), kGuiUsed);
    Repaint();
    // The grabbed point moved with the mouse by (100, 40) screen = (50, 20) GUI points.
    EXPECT_FLOAT_EQ(rects[1].x, 60.0f);
    EXPECT_FLOAT_EQ(rects[1].y, 30.0f);
    EXPECT_FLOAT_EQ(rects[1].width, 40.0f);
    EXPECT_EQ(Send(MakeEvent(kGuiMouseUp, 130, 70)), kGuiUsed);
    EXPECT_EQ(GetGlobalGuiState().hotControl, 0);
}

TEST_F(WindowFixture, BoundsReachAtLeastToTheOrigin)
{
    ImmediateGuiState& state = GetImmediateGuiStateForDisplay(0);
    EXPECT_EQ(GetWindowsBounds(state).width, 0.0f);
    struct Case
    {
        std::map<int32_t, Rectf> windows;
        Rectf bounds;
    };
    // In the first case x runs from 10 to 230 and y from 10 to 70. In the second the window ends
    // at -30, but the bounds stretch on to 0, giving 50 by 50 instead of 20 by 20.
    const Case cases[] = {
        {{{1, Rectf(10, 10, 100, 50)}, {2, Rectf(200, 40, 30, 30)}}, Rectf(10, 10, 220, 60)},
        {{{1, Rectf(-50, -50, 20, 20)}}, Rectf(-50, -50, 50, 50)},
    };
    for (const Case& c : cases)
    {
        GuiWindowList* windows = new GuiWindowList();
        for (const auto& [id, rect] : c.windows)
        {
            windows->windows.push_back(new GuiWindow());
            windows->windows.back()->id = id;
            windows->windows.back()->rect = rect;
        }
        state.windows = windows;
        const Rectf b = GetWindowsBounds(state);
        EXPECT_FLOAT_EQ(b.x, c.bounds.x);
        EXPECT_FLOAT_EQ(b.y, c.bounds.y);
        EXPECT_FLOAT_EQ(b.width, c.bounds.width);
        EXPECT_FLOAT_EQ(b.height, c.bounds.height);
        DestroyGuiWindowList(windows);
        // The state holds a raw pointer to the destroyed list, so it is detached before the next
        // case or the tear-down can follow it.
        state.windows = nullptr;
    }
}

TEST_F(WindowFixture, MisuseIsLoggedWithTheFallbackRect)
{
    LogCapture logs;
    Rectf inner(1, 1, 1, 1);
    shown = {{1, Rectf(0, 0, 50, 50)}};
    TestWindowFunctions()[1] = [&inner](ImmediateGuiState& state)
    {
        // inner starts with width 1 and the call asks for 3, so a final width of 0 can only come
        // from the rect the refused call returns.
        inner = Window(state, 5, Rectf(3, 3, 3, 3));
        InternalBeginWindows(state);
        InternalEndWindows(state);
    };
    after = [](ImmediateGuiState& state)
    {
        Window(state, 7, Rectf(0, 0, 5, 5), true);
        Window(state, 8, Rectf(0, 0, 5, 5), true);
        DragWindow(state, Rectf(0, 0, 5, 5));
    };
    Send(MakeEvent(kGuiKeyUp));
    EXPECT_EQ(inner.width, 0.0f);
    EXPECT_EQ(logs.Count("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in "
                         "a OnGUI code path."),
              1);
    EXPECT_GE(logs.Count("You cannot show two modal windows at once"), 1);
    EXPECT_GE(logs.Count("Dragwindow can only be called within a window callback"), 1);
    EXPECT_GE(logs.Count("cannot be called from inside a window function"), 2);
    // An existing window asked to be modal while another is.
    after = [](ImmediateGuiState& state)
    {
        // Window 1 is already known from shown, so asking for it as modal while 7 is modal logs a
        // different message from the one two new modal windows gave.
        Window(state, 7, Rectf(0, 0, 5, 5), true);
        Window(state, 1, Rectf(0, 0, 50, 50), true);
    };
    Send(MakeEvent(kGuiKeyUp));
    EXPECT_GE(logs.Count("Attempting to show modal windows at once; the newer windows will not be modal"), 1);
}
