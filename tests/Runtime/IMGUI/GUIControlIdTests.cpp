/*
 * Checks that controls keep their ids from one GUI pass to the next and that names and Tab focus
 * follow those ids. The tests send hints through a GuiControlIdList, mostly with Pass, then
 * compare the ids of several passes or hand the lists to NextKeyboardControl. A list remembers its
 * entries between passes, so order matters: ids are made by a first pass, the focus is set to one
 * of them, and the pass runs again as a key event. Names travel apart from the lists, pending in
 * the display 0 state until an id is asked for.
 */
#include <gtest/gtest.h>

#include "IMGUITestSupport.h"
#include "Runtime/IMGUI/GUIControlIds.h"

namespace
{
struct ControlIdFixture : IMGUIFixture
{
    ImmediateGuiState& state() { return GetImmediateGuiStateForDisplay(0); }
    // One pass of `hints` over the list, the ids it got.
    std::vector<int32_t> Pass(GuiControlIdList& list, const std::vector<int32_t>& hints, int32_t type = kGuiLayout,
                              int32_t focusType = kGuiFocusKeyboard)
    {
        state().event->type = type;
        state().currentIdList = &list;
        // Rewinds the list but keeps its entries, which is why a second pass over the same hints
        // can return the same ids.
        list.Reset();
        std::vector<int32_t> ids;
        for (int32_t hint : hints)
            ids.push_back(GetControlID(state(), hint, focusType));
        // The list is a local of the calling test, so the state must not keep pointing at it.
        state().currentIdList = nullptr;
        return ids;
    }
};
} // namespace

TEST_F(ControlIdFixture, SameCodeSameIdsAndANewHintInFrontLeavesTheOthers)
{
    GuiControlIdList list;
    const std::vector<int32_t> first = Pass(list, {7, 8, 8});
    EXPECT_EQ(Pass(list, {7, 8, 8}), first);
    // With ids {n, a, b, c} expected here, dropping the first must leave {a, b, c}, and n must be
    // none of them.
    const std::vector<int32_t> withNew = Pass(list, {99, 7, 8, 8});
    EXPECT_EQ(std::vector<int32_t>(withNew.begin() + 1, withNew.end()), first);
    EXPECT_EQ(std::count(first.begin(), first.end(), withNew[0]), 0);
    // Without a list every id is a new permanent one.
    EXPECT_NE(GetControlID(state(), 7, kGuiFocusKeyboard), GetControlID(state(), 7, kGuiFocusKeyboard));
}

TEST_F(ControlIdFixture, UsedEventGivesMinusOneAndStillConsumesThePendingName)
{
    GuiControlIdList list;
    SetNextControlName(state(), "field");
    // A used event records no entry, yet the pending name is still taken and bound to -1, so it
    // cannot stick to a later control.
    EXPECT_EQ(Pass(list, {1}, kGuiUsed), std::vector<int32_t>{-1});
    EXPECT_TRUE(list.entries.empty());
    EXPECT_FALSE(state().pendingControlName);
    ASSERT_TRUE(state().controlNames);
    EXPECT_EQ(state().controlNames->at("field").controlId, -1);
}

TEST_F(ControlIdFixture, TabAndShiftTabMoveAroundTheKeyboardControl)
{
    GuiControlIdList first, second;
    // Three equal hints give three ids, told apart by their order in the pass.
    const std::vector<int32_t> abc = Pass(first, {1, 1, 1});
    const std::vector<int32_t> other = Pass(second, {1});
    GuiControlIdList* lists[] = {&first, &second};
    struct Case
    {
        int32_t focused;
        bool forward;
        int32_t expected;
    };
    const Case cases[] = {
        {abc[1], true, abc[2]},
        {abc[1], false, abc[0]},
        // Past the last of its list: the first of the next.
        {abc[2], true, other[0]},
        // Nothing focused: Shift+Tab takes the last focusable of the last list.
        {0, false, other[0]},
    };
    for (const Case& c : cases)
    {
        state().keyboardControl = c.focused;
        // Both passes run again after the focus changes, so NextKeyboardControl reads lists filled
        // under that focus.
        Pass(first, {1, 1, 1}, kGuiKeyDown);
        Pass(second, {1}, kGuiKeyDown);
        EXPECT_EQ(NextKeyboardControl(lists, 2, c.forward), c.expected) << c.focused << " " << c.forward;
    }
    // One list alone wraps onto itself.
    state().keyboardControl = abc[2];
    Pass(first, {1, 1, 1}, kGuiKeyDown);
    GuiControlIdList* alone[] = {&first};
    EXPECT_EQ(NextKeyboardControl(alone, 1, true), abc[0]);
}

TEST_F(ControlIdFixture, PassiveControlsTakeNoNameAndNoFocus)
{
    GuiControlIdList list;
    SetNextControlName(state(), "passive");
    Pass(list, {1, 1}, kGuiKeyDown, kGuiFocusPassive);
    EXPECT_TRUE(state().pendingControlName);
    // -1 marks a list in which no control can take the keyboard; the search below then answers 0.
    EXPECT_EQ(list.firstFocusable, -1);
    GuiControlIdList* lists[] = {&list};
    EXPECT_EQ(NextKeyboardControl(lists, 1, true), 0);
}

TEST_F(ControlIdFixture, NamesKeepTheLaterBindingAndFocusByName)
{
    GuiControlIdList list;
    state().event->type = kGuiLayout;
    state().currentIdList = &list;
    SetNextControlName(state(), "same");
    const int32_t a = GetControlID(state(), 1, kGuiFocusKeyboard);
    SetNextControlName(state(), "same");
    const int32_t b = GetControlID(state(), 2, kGuiFocusKeyboard);
    // A second name for b replaces its first.
    SetNextControlName(state(), "other");
    // Steps over a's entry, so asking for hint 2 finds b's entry again instead of making a new id.
    state().currentIdList->cursor = 1;
    EXPECT_EQ(GetControlID(state(), 2, kGuiFocusKeyboard), b);
    state().currentIdList = nullptr;
    ASSERT_NE(a, b);
    // "same" moved from a to b, and naming b "other" dropped it, so one name is left.
    EXPECT_EQ(state().controlNames->size(), 1u);
    EXPECT_EQ(state().controlNames->at("other").controlId, b);

    FocusControl(state(), "other");
    EXPECT_EQ(state().keyboardControl, b);
    EXPECT_EQ(GetNameOfFocusedControl(state()), "other");
    FocusControl(state(), "unknown");
    // An unknown name clears the focus rather than leaving it on b.
    EXPECT_EQ(state().keyboardControl, 0);
    EXPECT_EQ(GetNameOfFocusedControl(state()), "");
}
