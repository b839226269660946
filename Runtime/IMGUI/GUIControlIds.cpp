/*
 * Hands out control ids by replaying a pass's calls against the entries left by earlier passes.
 * Reset rewinds the cursor; each request then searches forward from it for its hint and moves past
 * the match, or inserts a new entry. KeyDown passes also record the focusable neighbours of the
 * keyboard control, which NextKeyboardControl reads across several lists. A name set beforehand
 * waits in the state until a non-passive request served by a list binds it to an id, where
 * FocusControl can find it.
 */
#include "Runtime/IMGUI/GUIControlIds.h"

#include <algorithm>

#include "Runtime/IMGUI/GUIEventTypes.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"

void GuiControlIdList::Reset()
{
    cursor = 0;
    firstFocusable = lastFocusable = previousFocusable = nextFocusable = -1;
    hasKeyboardControlInList = false;
    // 1: the keyboard control has not been met in this pass; 2: it was the last focusable control
    // met; 3: its successor is recorded.
    tabState = 1;
}

int32_t GuiControlIdList::GetId(ImmediateGuiState& state, int32_t hint, bool focusable)
{
    // Entries behind the cursor are not searched, so equal hints get different ids: with hints 5,
    // 7, 5, the first request for 5 takes entry 0, the second entry 2, passing over 7.
    for (uint32_t i = cursor; i < entries.size(); ++i)
    {
        if (entries[i].hint != hint)
            continue;
        cursor = i + 1;
        // An entry with id 0 is not handed out; the cursor already stands past it, so the new
        // entry goes in right behind.
        if (entries[i].id != 0)
            return entries[i].id;
        break;
    }
    // A new control goes in at the cursor, not at the end, so the controls
    // after it keep their entries (and ids) in this pass and the next.
    const int32_t id = state.shared->nextPermanentId++;
    const uint32_t at = std::min<uint32_t>(cursor, static_cast<uint32_t>(entries.size()));
    entries.insert(entries.begin() + at, {hint, id, focusable ? 1 : 0, Rectf(-1.0f, -1.0f, -1.0f, -1.0f)});
    cursor = at + 1;
    return id;
}

int32_t GuiControlIdList::GetIdWithFocus(ImmediateGuiState& state, int32_t hint, int32_t focusType)
{
    const bool focusable = focusType != kGuiFocusNative && focusType != kGuiFocusPassive;
    if (state.event->type == kGuiUsed)
        return -1;
    const int32_t id = GetId(state, hint, focusable);
    if (state.event->type != kGuiKeyDown || !state.enabled || !focusable)
        return id;
    // With ids 11, 12, 13 and keyboard control 12, this leaves first 11, previous 11, next 13,
    // last 13. Without the keyboard control here, previousFocusable ends on the last id, but the
    // unset flag keeps NextKeyboardControl from using it.
    if (tabState == 1)
    {
        if (firstFocusable == -1)
            firstFocusable = id;
        if (id != state.keyboardControl)
            previousFocusable = id;
        else
        {
            tabState = 2;
            hasKeyboardControlInList = true;
        }
    }
    else if (tabState == 2)
    {
        nextFocusable = id;
        tabState = 3;
    }
    lastFocusable = id;
    return id;
}

int32_t GuiControlIdList::GetIdWithRect(ImmediateGuiState& state, int32_t hint, int32_t focusType, const Rectf& rect)
{
    const uint32_t before = cursor;
    const int32_t id = GetIdWithFocus(state, hint, focusType);
    const int32_t type = state.event->type;
    const bool focusable = focusType != kGuiFocusNative && focusType != kGuiFocusPassive;
    // An advanced cursor shows that an entry was served, and cursor - 1 is that entry.
    if (type != kGuiLayout && type != kGuiUsed && focusable && cursor > before && cursor <= entries.size())
        entries[cursor - 1].rect = rect;
    return id;
}

namespace
{
int32_t BindPendingName(ImmediateGuiState& state, int32_t id)
{
    if (!state.pendingControlName)
        return id;
    if (!state.controlNames)
        state.controlNames = new GuiControlNameMap();
    // An id keeps at most one name, so its older one goes first. The loop must stop there, as the
    // erase invalidates the iterator.
    for (auto it = state.controlNames->begin(); it != state.controlNames->end(); ++it)
    {
        if (it->second.controlId == id)
        {
            state.controlNames->erase(it);
            break;
        }
    }
    const int32_t windowId = state.windows && state.windows->currentWindow ? state.windows->currentWindow->id : -1;
    (*state.controlNames)[*state.pendingControlName] = {id, windowId};
    state.pendingControlName.reset();
    return id;
}
} // namespace

int32_t GetControlID(ImmediateGuiState& state, int32_t hint, int32_t focusType)
{
    // Without a list nothing is remembered: each call gets a fresh id, and a pending name keeps
    // waiting.
    if (!state.currentIdList)
        return state.shared->nextPermanentId++;
    const int32_t id = state.currentIdList->GetIdWithFocus(state, hint, focusType);
    return focusType == kGuiFocusPassive ? id : BindPendingName(state, id);
}

int32_t GetControlIDWithRect(ImmediateGuiState& state, int32_t hint, int32_t focusType, const Rectf& rect)
{
    if (!state.currentIdList)
        return state.shared->nextPermanentId++;
    const int32_t id = state.currentIdList->GetIdWithRect(state, hint, focusType, rect);
    return focusType == kGuiFocusPassive ? id : BindPendingName(state, id);
}

int32_t GetPermanentControlID()
{
    return GetImmediateGuiStateForDisplay(0).shared->nextPermanentId++;
}

int32_t NextKeyboardControl(GuiControlIdList* const* lists, int32_t count, bool forward)
{
    if (count <= 0)
        return 0;
    int32_t current = -1;
    for (int32_t i = 0; i < count; ++i)
    {
        if (lists[i]->hasKeyboardControlInList)
        {
            current = i;
            break;
        }
    }
    if (forward)
    {
        if (current >= 0 && lists[current]->nextFocusable != -1)
            return lists[current]->nextFocusable;
        // The walk ends on the current list itself, so a single list wraps from its last control
        // to its first.
        const int32_t start = current >= 0 ? (current + 1) % count : 0;
        for (int32_t n = 0; n < count; ++n)
        {
            const GuiControlIdList* list = lists[(start + n) % count];
            if (list->firstFocusable != -1)
                return list->firstFocusable;
        }
        return 0;
    }
    if (current >= 0 && lists[current]->previousFocusable != -1)
        return lists[current]->previousFocusable;
    // Adding count keeps the remainder from going negative: from list 0 of 3 the start is 2, and
    // the walk goes 2, 1, 0.
    const int32_t start = current >= 0 ? (current - 1 + count) % count : count - 1;
    for (int32_t n = 0; n < count; ++n)
    {
        const GuiControlIdList* list = lists[(start - n + count) % count];
        if (list->lastFocusable != -1)
            return list->lastFocusable;
    }
    return 0;
}

void SetNextControlName(ImmediateGuiState& state, const char* name)
{
    state.pendingControlName = std::make_unique<std::string>(name ? name : "");
}

void FocusControl(ImmediateGuiState& state, const char* name)
{
    GuiWindowList* windows = state.windows;
    const GuiControlNameMap::const_iterator found =
        state.controlNames ? state.controlNames->find(name ? name : "") : GuiControlNameMap::const_iterator();
    if (state.controlNames && found != state.controlNames->end())
    {
        state.keyboardControl = found->second.controlId;
        // While a modal window is open, window focus moves only to a control inside it; the
        // keyboard control has moved regardless.
        if (windows && (!windows->modalWindow || found->second.windowId == windows->modalWindow->id))
            windows->focusedWindowId = found->second.windowId;
        return;
    }
    // An unknown name takes the keyboard focus away.
    state.keyboardControl = 0;
    if (windows && (!windows->modalWindow || windows->modalWindow->id == -1))
        windows->focusedWindowId = -1;
}

std::string GetNameOfFocusedControl(const ImmediateGuiState& state)
{
    if (state.controlNames)
        for (const auto& [name, binding] : *state.controlNames)
            if (binding.controlId == state.keyboardControl)
                return name;
    return std::string();
}
