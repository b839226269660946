#pragma once

// The immediate-mode GUI's per-display state: eight states (one per display)
// that every GUI call reads and writes, the state they share (permanent ids,
// the hot control, hover), and the display stack that says whose event is
// being processed, so a GUI call always works on that display's state.
// Between events a display's keyboard control, window list and control names
// live in its saved focus (GUIManager.h), not here.
//
// Threading: main thread (the player loop, display rendering and the window
// paint handler); the display stack is a plain global.
//
// Ownership: CreateImmediateGuiStates makes the eight states and the shared
// state; DestroyImmediateGuiStates frees them with what they own (an owned
// event, tooltips, the pending name, the name map, the window list and the
// container lists).

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIControlIds.h"
#include "Runtime/ObjectModel/Interfaces/GuiEventRecord.h"

struct GuiWindowList;

constexpr int32_t kGuiDisplayCount = 8;
constexpr int32_t kGuiDisplayStackSize = 128;

struct GlobalGuiState
{
    int32_t nextPermanentId = 1;
    int32_t hotControl = 0;
    bool hoverAllowed = true;
};

struct ImmediateGuiState
{
    explicit ImmediateGuiState(int32_t display);
    ~ImmediateGuiState();
    ImmediateGuiState(const ImmediateGuiState&) = delete;
    ImmediateGuiState& operator=(const ImmediateGuiState&) = delete;

    // Points at the caller's record (the state's own is freed) when it is
    // another one.
    void SetEvent(GuiEventRecord* event);
    // Colours white, enabled, unchanged, depth 1: the start of every GUI call.
    void ResetCallState();
    // The pending name and both tooltips gone: the end of every GUI call.
    void ClearCallNames();

    int32_t keyboardControl = 0;
    GuiControlNameMap* controlNames = nullptr;
    GuiWindowList* windows = nullptr;
    std::map<int32_t, std::unique_ptr<GuiControlIdList>> containerIdLists;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool enabled = true;
    bool changed = false;
    int32_t depth = 0;
    bool hasKeyboardFocus = true;
    std::unique_ptr<std::string> pendingControlName;
    std::unique_ptr<std::u16string> mouseTooltip;
    std::unique_ptr<std::u16string> keyboardTooltip;
    GuiControlIdList* currentIdList = nullptr;
    GuiClipStack clip;
    bool mouseUsed = false;
    GlobalGuiState* shared = nullptr;
    GuiEventRecord* event = nullptr;
    bool ownsEvent = true;
    int32_t guiDepth = 0;
    float pixelsPerPoint = 1.0f;
    int32_t displayIndex = 0;
};

// Displays 0..7 in order; the shared state the first time.
void CreateImmediateGuiStates();
void DestroyImmediateGuiStates();
bool HaveImmediateGuiStates();

// The state of the display on top of the display stack, display 0's when it
// is empty.
ImmediateGuiState& GetImmediateGuiState();
// Display 0's state for a display outside 0..7.
ImmediateGuiState& GetImmediateGuiStateForDisplay(int32_t display);
GlobalGuiState& GetGlobalGuiState();
int32_t GetCurrentGuiDisplay();
// False (logged) when the stack is full.
bool PushGuiDisplay(int32_t display);
void PopGuiDisplay();
int32_t GetGuiDisplayStackDepth();

// Whether the display index names one of the eight states.
inline bool IsValidGuiDisplay(int32_t display)
{
    return display >= 0 && display < kGuiDisplayCount;
}
