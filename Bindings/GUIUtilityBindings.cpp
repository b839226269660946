// The internal calls of OrvexEngine.GUIUtility that the GUI's control code
// needs: control ids (per pass, permanent), the hot and keyboard controls,
// the changed flag, the nesting level, the mouse-used and text-field flags,
// the container id lists and the pass's pixel scale. Each acts on the
// current GUI state (the display on top of the display stack; display 0
// outside an OnGUI pass) and validates nothing.
//
// Threading: main thread.

#include <cstdint>

#include "Bindings/IMGUIBindings.h"
#include "Runtime/IMGUI/GUIControlIds.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/PlayerLoop/InputManager.h"

namespace
{
ImmediateGuiState& State()
{
    return GetImmediateGuiState();
}

float GetPixelsPerPoint()
{
    return State().pixelsPerPoint;
}

int32_t ControlID(int32_t hint, int32_t focusType)
{
    return GetControlID(State(), hint, focusType);
}

int32_t ControlIDWithRect(int32_t hint, int32_t focusType, const Rectf* rect)
{
    return GetControlIDWithRect(State(), hint, focusType, *rect);
}

int32_t PermanentControlID()
{
    return GetPermanentControlID();
}

int32_t GetHotControl()
{
    return GetGlobalGuiState().hotControl;
}

void SetHotControl(int32_t id)
{
    GetGlobalGuiState().hotControl = id;
}

bool GetChanged()
{
    return State().changed;
}

void SetChanged(bool changed)
{
    State().changed = changed;
}

int32_t GetKeyboardControl()
{
    return State().keyboardControl;
}

void SetKeyboardControl(int32_t id)
{
    State().keyboardControl = id;
}

void SetWindowsAteLastEvent(bool ate)
{
    SetDidGUIWindowsEatLastEvent(ate);
}

void Nothing() {}

int32_t GetGUIDepth()
{
    return State().guiDepth;
}

bool GetMouseUsed()
{
    return State().mouseUsed;
}

void SetMouseUsed(bool used)
{
    State().mouseUsed = used;
}

bool GetHasModalWindow()
{
    return HasModalWindow(State());
}

bool GetTextFieldInput()
{
    InputManager* input = GetInputManager();
    return input != nullptr && input->GetTextFieldInput();
}

void SetTextFieldInput(bool on)
{
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(on);
}

void BeginContainer(int32_t key)
{
    BeginGuiContainer(State(), key);
}

void EndContainer()
{
    EndGuiContainer(State());
}

#define ORVEX_UTILITY_CALL(name) "OrvexEngine.GUIUtility::" name
const char* const kUtilityNames[] = {
    ORVEX_UTILITY_CALL("Internal_GetPixelsPerPoint"),
    ORVEX_UTILITY_CALL("GetControlID"),
    ORVEX_UTILITY_CALL("INTERNAL_CALL_Internal_GetNextControlID2"),
    ORVEX_UTILITY_CALL("GetPermanentControlID"),
    ORVEX_UTILITY_CALL("Internal_GetHotControl"),
    ORVEX_UTILITY_CALL("Internal_SetHotControl"),
    ORVEX_UTILITY_CALL("GetChanged"),
    ORVEX_UTILITY_CALL("SetChanged"),
    ORVEX_UTILITY_CALL("Internal_GetKeyboardControl"),
    ORVEX_UTILITY_CALL("Internal_SetKeyboardControl"),
    ORVEX_UTILITY_CALL("SetDidGUIWindowsEatLastEvent"),
    ORVEX_UTILITY_CALL("Internal_ExitGUI"),
    ORVEX_UTILITY_CALL("UpdateUndoName"),
    ORVEX_UTILITY_CALL("Internal_GetGUIDepth"),
    ORVEX_UTILITY_CALL("get_mouseUsed"),
    ORVEX_UTILITY_CALL("set_mouseUsed"),
    ORVEX_UTILITY_CALL("get_hasModalWindow"),
    ORVEX_UTILITY_CALL("get_textFieldInput"),
    ORVEX_UTILITY_CALL("set_textFieldInput"),
    ORVEX_UTILITY_CALL("Internal_BeginContainer"),
    ORVEX_UTILITY_CALL("Internal_EndContainer"),
    nullptr,
};
#undef ORVEX_UTILITY_CALL

#define ORVEX_FUNCTION(f) reinterpret_cast<const void*>(f)
const void* const kUtilityFunctions[] = {
    ORVEX_FUNCTION(&GetPixelsPerPoint),
    ORVEX_FUNCTION(&ControlID),
    ORVEX_FUNCTION(&ControlIDWithRect),
    ORVEX_FUNCTION(&PermanentControlID),
    ORVEX_FUNCTION(&GetHotControl),
    ORVEX_FUNCTION(&SetHotControl),
    ORVEX_FUNCTION(&GetChanged),
    ORVEX_FUNCTION(&SetChanged),
    ORVEX_FUNCTION(&GetKeyboardControl),
    ORVEX_FUNCTION(&SetKeyboardControl),
    ORVEX_FUNCTION(&SetWindowsAteLastEvent),
    ORVEX_FUNCTION(&Nothing),
    ORVEX_FUNCTION(&Nothing),
    ORVEX_FUNCTION(&GetGUIDepth),
    ORVEX_FUNCTION(&GetMouseUsed),
    ORVEX_FUNCTION(&SetMouseUsed),
    ORVEX_FUNCTION(&GetHasModalWindow),
    ORVEX_FUNCTION(&GetTextFieldInput),
    ORVEX_FUNCTION(&SetTextFieldInput),
    ORVEX_FUNCTION(&BeginContainer),
    ORVEX_FUNCTION(&EndContainer),
    nullptr,
};
#undef ORVEX_FUNCTION
static_assert(sizeof(kUtilityNames) == sizeof(kUtilityFunctions), "one function per name");
} // namespace

void RegisterGUIUtilityBindings()
{
    RegisterInternalCallTable(InternalCallTable{kUtilityNames, kUtilityFunctions});
}
