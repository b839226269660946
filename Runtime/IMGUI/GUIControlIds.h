#pragma once

// Control ids of the immediate-mode GUI: controls have no objects, so a
// control is known from one event to the next by the id its code asks for,
// which comes out the same each time the same code runs. A list (one per
// behaviour, window or container) hands ids out in call order, matched by
// hint; a pass that asks for fewer leaves the later entries for the next.
// The list also notes the focusable controls around the keyboard control of
// a KeyDown pass, for Tab and Shift+Tab. Names bind to ids per display
// (GUI.SetNextControlName, GUI.FocusControl).
//
// Threading: main thread. A list belongs to its owner; the name map to its
// display's state or saved focus.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Rect.h"

struct ImmediateGuiState;

enum GuiFocusType : int32_t
{
    kGuiFocusNative = 0,
    kGuiFocusKeyboard = 1,
    kGuiFocusPassive = 2,
};

struct GuiControlIdEntry
{
    int32_t hint;
    int32_t id;
    int32_t focusable;
    Rectf rect;
};

struct GuiControlIdList
{
    int32_t tabState = 1;
    int32_t firstFocusable = -1;
    int32_t lastFocusable = -1;
    int32_t previousFocusable = -1;
    int32_t nextFocusable = -1;
    bool hasKeyboardControlInList = false;
    std::vector<GuiControlIdEntry> entries;
    uint32_t cursor = 0;

    // The start of every GUI call of the owner; the entries stay.
    void Reset();
    int32_t GetId(ImmediateGuiState& state, int32_t hint, bool focusable);
    // -1 for a Used event, the list untouched.
    int32_t GetIdWithFocus(ImmediateGuiState& state, int32_t hint, int32_t focusType);
    int32_t GetIdWithRect(ImmediateGuiState& state, int32_t hint, int32_t focusType, const Rectf& rect);
};

struct GuiControlName
{
    int32_t controlId;
    int32_t windowId;
};
// Ordered by byte comparison.
using GuiControlNameMap = std::map<std::string, GuiControlName>;

// On the given state (a binding passes GetImmediateGuiState()).
int32_t GetControlID(ImmediateGuiState& state, int32_t hint, int32_t focusType);
int32_t GetControlIDWithRect(ImmediateGuiState& state, int32_t hint, int32_t focusType, const Rectf& rect);
int32_t GetPermanentControlID();
// The next (forward) or previous keyboard-focusable control over the lists,
// 0 when none.
int32_t NextKeyboardControl(GuiControlIdList* const* lists, int32_t count, bool forward);
void SetNextControlName(ImmediateGuiState& state, const char* name);
void FocusControl(ImmediateGuiState& state, const char* name);
std::string GetNameOfFocusedControl(const ImmediateGuiState& state);
