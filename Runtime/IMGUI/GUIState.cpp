/*
 * Holds the per-display states, their one shared state and the stack of displays being processed.
 * The getters dereference without a test, so `CreateImmediateGuiStates` has to run before them.
 * Each accepted `PushGuiDisplay` needs one `PopGuiDisplay`, or later GUI calls work on the wrong
 * display.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/IMGUI/GUIWindows.h"

namespace
{
ImmediateGuiState* sStates[kGuiDisplayCount];
GlobalGuiState* sGlobal;

struct DisplayStack
{
    int32_t entries[kGuiDisplayStackSize];
    int32_t top = -1;
};
DisplayStack sDisplays;
} // namespace

ImmediateGuiState::ImmediateGuiState(int32_t display) : displayIndex(display)
{
    // The first state made creates the shared one and the rest point at it, so a hot control on
    // one display is seen by all.
    if (!sGlobal)
        sGlobal = new GlobalGuiState();
    shared = sGlobal;
    event = new GuiEventRecord();
    event->displayIndex = display;
}

ImmediateGuiState::~ImmediateGuiState()
{
    if (ownsEvent)
        delete event;
    delete controlNames;
    DestroyGuiWindowList(windows);
}

void ImmediateGuiState::SetEvent(GuiEventRecord* newEvent)
{
    // Without this test, setting the state's own event again would delete it and keep the dangling
    // pointer.
    if (newEvent == event)
        return;
    if (ownsEvent)
        delete event;
    event = newEvent;
    ownsEvent = false;
}

void ImmediateGuiState::ResetCallState()
{
    color = backgroundColor = contentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    enabled = true;
    changed = false;
    depth = 1;
}

void ImmediateGuiState::ClearCallNames()
{
    pendingControlName.reset();
    mouseTooltip.reset();
    keyboardTooltip.reset();
}

void CreateImmediateGuiStates()
{
    for (int32_t d = 0; d < kGuiDisplayCount; ++d)
        if (!sStates[d])
            sStates[d] = new ImmediateGuiState(d);
}

void DestroyImmediateGuiStates()
{
    for (ImmediateGuiState*& state : sStates)
    {
        delete state;
        state = nullptr;
    }
    delete sGlobal;
    sGlobal = nullptr;
    sDisplays.top = -1;
}

bool HaveImmediateGuiStates()
{
    return sStates[0] != nullptr;
}

ImmediateGuiState& GetImmediateGuiStateForDisplay(int32_t display)
{
    return *sStates[IsValidGuiDisplay(display) ? display : 0];
}

ImmediateGuiState& GetImmediateGuiState()
{
    return GetImmediateGuiStateForDisplay(GetCurrentGuiDisplay());
}

GlobalGuiState& GetGlobalGuiState()
{
    return *sGlobal;
}

int32_t GetCurrentGuiDisplay()
{
    return sDisplays.top < 0 ? 0 : sDisplays.entries[sDisplays.top];
}

bool PushGuiDisplay(int32_t display)
{
    // `top` is -1 when empty, so the 128th push lands at index 127 and the next is refused. A
    // refused push adds nothing and must not be popped.
    if (sDisplays.top + 1 >= kGuiDisplayStackSize)
    {
        LogMessage("GUI display stack overflow: too many nested GUI events", 0, "Runtime/IMGUI/GUIState", 0,
                   kLogModeError, 0, 0);
        return false;
    }
    sDisplays.entries[++sDisplays.top] = display;
    return true;
}

void PopGuiDisplay()
{
    if (sDisplays.top >= 0)
        --sDisplays.top;
}

int32_t GetGuiDisplayStackDepth()
{
    return sDisplays.top + 1;
}
