/*
 * Drives the clip stack through whole GUI passes and checks what each push, pop and matrix change
 * does to the clipped rectangles and to the event's mouse position and delta. A pass opens with
 * BeginOnGUI, which sets up the root level, and closes with EndOnGUI; the event is handed to every
 * step because the stack rewrites its coordinates into the space of the current top level. Misuse
 * of that order is checked through the captured log. The texture matrix is tested apart, as it
 * needs no stack.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIEventTypes.h"
#include "Runtime/ObjectModel/Interfaces/GuiEventRecord.h"
#include "Support/LogCapture.h"

namespace
{
void ExpectRect(const Rectf& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

// Each test gets its own event and stack. The event is a mouse press, a type for which EndOnGUI
// does report unbalanced clips.
struct ClipFixture : ::testing::Test
{
    GuiEventRecord event;
    GuiClipStack clip;
    void SetUp() override { event.type = kGuiMouseDown; }
};
} // namespace

TEST_F(ClipFixture, PushClipsAgainstTheParentAndFoldsTheCutIntoTheScroll)
{
    struct Case
    {
        Rectf parent;
        Rectf child;
        Rectf clipped;
        Vector2f scroll;
        Rectf visible;
    };
    // Second row traced: the parent starts at x 100, so a child at -5 with width 20 spans 95 to
    // 115. Cutting at 100 leaves a width of 15, and the 5 lost on the left become scroll -5 and a
    // visible x of 5. In the last row only the width drops to 0; the height of 30 lies within the
    // parent and stays.
    const Case cases[] = {
        // Under the root: the child is where it says, unscrolled.
        {Rectf(), Rectf(10, 10, 50, 50), Rectf(10, 10, 50, 50), Vector2f(0, 0), Rectf(0, 0, 50, 50)},
        // Its left edge cut away by the parent: the cut becomes scroll.
        {Rectf(100, 100, 40, 40), Rectf(-5, 0, 20, 20), Rectf(100, 100, 15, 20), Vector2f(-5, 0), Rectf(5, 0, 15, 20)},
        // Past the parent's right edge: cut to the edge.
        {Rectf(0, 0, 100, 100), Rectf(90, 90, 30, 30), Rectf(90, 90, 10, 10), Vector2f(0, 0), Rectf(0, 0, 10, 10)},
        // Wholly outside: no size.
        {Rectf(0, 0, 100, 100), Rectf(200, 50, 30, 30), Rectf(200, 50, 0, 30), Vector2f(0, 0), Rectf(0, 0, 0, 30)},
    };
    for (const Case& c : cases)
    {
        // No case calls EndOnGUI, so each relies on this call to start again from the root,
        // whatever levels the previous case left.
        clip.BeginOnGUI(event, 1.0f);
        // The first row's empty parent stands for no parent at all: the child goes straight onto
        // the root.
        if (c.parent.width > 0)
            clip.Push(event, c.parent, Vector2f(), Vector2f(), false);
        clip.Push(event, c.child, Vector2f(), Vector2f(), false);
        SCOPED_TRACE(c.child.x);
        ExpectRect(clip.GetTopmostRect(), c.clipped.x, c.clipped.y, c.clipped.width, c.clipped.height);
        EXPECT_FLOAT_EQ(clip.GetTop().scrollOffset.x, c.scroll.x);
        EXPECT_FLOAT_EQ(clip.GetTop().scrollOffset.y, c.scroll.y);
        ExpectRect(clip.GetVisibleRect(), c.visible.x, c.visible.y, c.visible.width, c.visible.height);
    }
}

TEST_F(ClipFixture, MouseIsLocalToTheTopLevelAndInsideOnlyWithinIt)
{
    event.mousePosition = Vector2f(30, 40);
    clip.BeginOnGUI(event, 1.0f);
    EXPECT_FLOAT_EQ(event.mousePosition.x, 30.0f);
    // The level starts at (10, 10), so the mouse at (30, 40) becomes (20, 30), which lies within
    // its 50 by 50.
    clip.Push(event, Rectf(10, 10, 50, 50), Vector2f(), Vector2f(), false);
    EXPECT_FLOAT_EQ(event.mousePosition.x, 20.0f);
    EXPECT_FLOAT_EQ(event.mousePosition.y, 30.0f);
    EXPECT_TRUE(clip.IsMouseInside());
    // Starts at x 200 inside a parent only 50 wide, so nothing of it is left to contain the mouse.
    clip.Push(event, Rectf(200, 0, 10, 10), Vector2f(), Vector2f(), false);
    EXPECT_FALSE(clip.IsMouseInside());
    // Two pops undo the two pushes; the event has its original position back even before the pass
    // ends.
    clip.Pop(event);
    clip.Pop(event);
    EXPECT_FLOAT_EQ(event.mousePosition.x, 30.0f);
    clip.EndOnGUI(event);
    EXPECT_FLOAT_EQ(event.mousePosition.y, 40.0f);
}

TEST_F(ClipFixture, ScrollWheelKeepsItsDeltaWhileADragGetsItInLocalSpace)
{
    // The same steps for both types, so the type alone accounts for the different deltas.
    for (int32_t type : {kGuiScrollWheel, kGuiMouseDrag})
    {
        event.type = type;
        event.mousePosition = Vector2f(50, 50);
        event.delta = Vector2f(0, -3);
        clip.BeginOnGUI(event, 1.0f);
        Matrix4x4f scale;
        // Z keeps scale 1: a zero there would make the matrix impossible to invert, and SetMatrix
        // would refuse it.
        scale.SetScale(Vector3f(2, 2, 1));
        clip.SetMatrix(event, scale);
        clip.Push(event, Rectf(0, 0, 100, 100), Vector2f(), Vector2f(), false);
        // A drag delta is a distance on screen and is divided by the scale, -3 / 2 = -1.5. A wheel
        // delta is an amount of scrolling and must not change with the GUI matrix.
        if (type == kGuiScrollWheel)
            EXPECT_FLOAT_EQ(event.delta.y, -3.0f);
        else
            EXPECT_FLOAT_EQ(event.delta.y, -1.5f);
        clip.Pop(event);
        clip.EndOnGUI(event);
        // After the pass both types have the delta they came with, so the next pass does not start
        // from a scaled one.
        EXPECT_FLOAT_EQ(event.delta.y, -3.0f);
    }
}

TEST_F(ClipFixture, MisuseIsLoggedAndSkipped)
{
    // Made before the first misuse, so that its message is captured as well.
    LogCapture logs;
    // No pass has begun, so there is no root to push onto; the call logs and leaves the stack
    // empty.
    clip.Push(event, Rectf(0, 0, 1, 1), Vector2f(), Vector2f(), false);
    EXPECT_EQ(clip.GetCount(), 0u);
    clip.BeginOnGUI(event, 1.0f);
    // Only the root is left, and Pop refuses to remove it: the count stays 1.
    clip.Pop(event);
    EXPECT_EQ(clip.GetCount(), 1u);

    Matrix4x4f before;
    before.SetScale(Vector3f(2, 2, 1));
    ASSERT_TRUE(clip.SetMatrix(event, before));
    Matrix4x4f flat;
    // Scaling Z by 0 leaves no inverse, which the mouse conversion needs. The call returns false
    // and the matrix set before stays in force.
    flat.SetScale(Vector3f(1, 1, 0));
    EXPECT_FALSE(clip.SetMatrix(event, flat));
    EXPECT_TRUE(MatricesApproximatelyEqual(clip.GetMatrix(), before));

    // Left without its pop on purpose, so that the first EndOnGUI finds one level too many. The
    // three calls together log one message of each kind, pushing first and popping second.
    clip.Push(event, Rectf(0, 0, 1, 1), Vector2f(), Vector2f(), false);
    clip.EndOnGUI(event);
    clip.EndOnGUI(event);
    clip.EndOnGUI(event);
    std::vector<std::string> texts;
    // Only the first line of each entry is compared; whatever follows it in the log is dropped.
    for (std::string text : logs.Get())
        texts.push_back(text.substr(0, text.find('\n')));
    // Comparing whole vectors checks the order too, and that nothing else was logged.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "GUIClip pushing empty stack not allowed.",
                         "Invalid GUIClip stack popping",
                         "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. "
                         "Did you scale by 0 on Z-axis?",
                         "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are "
                         "balanced)",
                         "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are "
                         "balanced)",
                     }));
}

TEST_F(ClipFixture, UnbalancedClipsOfUsedOrIgnoredEventsAreNotReported)
{
    LogCapture logs;
    for (int32_t type : {kGuiUsed, kGuiIgnore})
    {
        event.type = kGuiMouseDown;
        clip.BeginOnGUI(event, 1.0f);
        clip.Push(event, Rectf(0, 0, 1, 1), Vector2f(), Vector2f(), false);
        // Changed after the push, so the pass begins as an ordinary press and is used or ignored
        // by its end. The type at EndOnGUI is what silences the report.
        event.type = type;
        clip.EndOnGUI(event);
    }
    EXPECT_TRUE(logs.Get().empty());
}

TEST(GUIClipTextureMatrix, MapsTheRectangleOntoTheTextureInterior)
{
    const Rectf rect(20, 30, 200, 100);
    const Matrix4x4f m = MakeGUIClipTextureMatrix(rect, Matrix4x4f());
    const Vector3f low = m.MultiplyPoint3(Vector3f(rect.x, rect.y, 0));
    const Vector3f high = m.MultiplyPoint3(Vector3f(rect.GetXMax(), rect.GetYMax(), 0));
    // The corners land one sixteenth inside the texture on each side, at 1/16 and 15/16, rather
    // than on its edges at 0 and 1.
    EXPECT_FLOAT_EQ(low.x, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(low.y, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(high.x, 15.0f / 16.0f);
    EXPECT_FLOAT_EQ(high.y, 15.0f / 16.0f);
    // The horizontal scale: the 14/16 = 0.875 between the two borders spread over a width of 200,
    // or 0.004375 per unit. The division by the width is why an empty rectangle has no finite
    // matrix.
    EXPECT_FLOAT_EQ(m[0], 0.875f / 200.0f);
    // An empty rectangle leaves no point on the texture's interior.
    EXPECT_FALSE(std::isfinite(MakeGUIClipTextureMatrix(Rectf(0, 0, 0, 5), Matrix4x4f())[0]));
}

TEST_F(ClipFixture, ALevelTransformScalesTheMouseAndTheTextUntilTheLevelIsPopped)
{
    event.mousePosition = Vector2f(40, 60);
    clip.BeginOnGUI(event, 1.0f);
    clip.Push(event, Rectf(0, 0, 100, 100), Vector2f(), Vector2f(), false);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    // Belongs to the top level only, unlike SetMatrix. The mouse goes through the inverse, (40,
    // 60) to (20, 30), text grows by the factor 2, and the rectangle passed in becomes the visible
    // one.
    clip.SetTransform(event, Matrix4x4f(), scale, Rectf(0, 0, 50, 50));
    EXPECT_FLOAT_EQ(event.mousePosition.x, 20.0f);
    EXPECT_FLOAT_EQ(event.mousePosition.y, 30.0f);
    EXPECT_FLOAT_EQ(clip.GetTextScale(), 2.0f);
    ExpectRect(clip.GetVisibleRect(), 0, 0, 50, 50);
    // Takes the transform away with its level, so both mouse and text scale return to their values
    // at the root.
    clip.Pop(event);
    EXPECT_FLOAT_EQ(event.mousePosition.x, 40.0f);
    EXPECT_FLOAT_EQ(clip.GetTextScale(), 1.0f);
}

// The mouse of each level after a walk over levels with and without their
// own transform and a change of the GUI matrix, one step at a time.
TEST_F(ClipFixture, EveryLevelTakesTheMouseThroughItsOwnTransformAndTheCurrentMatrix)
{
    event.mousePosition = Vector2f(40, 60);
    clip.BeginOnGUI(event, 1.0f);
    Matrix4x4f twice, fourTimes;
    twice.SetScale(Vector3f(2, 2, 1));
    fourTimes.SetScale(Vector3f(4, 4, 1));
    enum Step { kPush, kPop, kTransformTwice, kMatrixFourTimes };
    // Rows build on one another: each gives the mouse expected after its step, with all earlier
    // steps still in effect. Where both scales apply the divisors multiply, 40 / (4 * 2) = 5 and
    // 60 / 8 = 7.5. After the last pop the GUI matrix still holds, hence (10, 15) at the root. A
    // row inserted in the middle changes what the later ones start from.
    const struct
    {
        Step step;
        float x, y;
    } steps[] = {
        {kPush, 40, 60},            // a plain level over the root
        {kTransformTwice, 20, 30},  // that level scaled
        {kPush, 40, 60},            // a plain child: the GUI matrix alone
        {kPop, 20, 30},             // back to the scaled level
        {kPop, 40, 60},             // the root
        {kPush, 40, 60},            // a new level where the scaled one was
        {kMatrixFourTimes, 10, 15}, // the GUI matrix applies to it
        {kPush, 10, 15},
        {kPop, 10, 15},
        {kTransformTwice, 5, 7.5f}, // both at once
        {kPop, 10, 15},
    };
    for (const auto& s : steps)
    {
        if (s.step == kPush)
            clip.Push(event, Rectf(0, 0, 100, 100), Vector2f(), Vector2f(), false);
        else if (s.step == kPop)
            clip.Pop(event);
        else if (s.step == kTransformTwice)
            clip.SetTransform(event, Matrix4x4f(), twice, Rectf(0, 0, 50, 50));
        else
            ASSERT_TRUE(clip.SetMatrix(event, fourTimes));
        // `s` refers into the array, so the pointer difference is the row's index and names the
        // failing step.
        EXPECT_FLOAT_EQ(event.mousePosition.x, s.x) << &s - steps;
        EXPECT_FLOAT_EQ(event.mousePosition.y, s.y) << &s - steps;
    }
}
