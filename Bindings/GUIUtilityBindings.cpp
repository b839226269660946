// The internal calls of OrvexEngine.GUIUtility that the GUI's control code
// needs (control ids, per pass and permanent; the hot and keyboard controls;
// the changed flag; the nesting level; the mouse-used and text-field flags;
// the container id lists; the pass's pixel scale; the built-in skin; the
// system clipboard
// through the shell's cursors and clipboard), and those of
// OrvexEngine.GUIClip over the current state's clip stack (the operations
// that take an event get the state's current event). Each acts on the
// current GUI state (the display on top of the display stack; display 0
// outside an OnGUI pass) and validates nothing.
//
// Threading: main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/IMGUIBindings.h"
#include "Platform/Windows/Cursors.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/IMGUI/GUIControlIds.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/PlayerLoop/InputManager.h"

namespace
{
// Looked up afresh on each call and not cached, because the current state changes with the display
// that is being processed.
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
    // Takes the ID from the current state, so the result depends on that state as well as on the
    // hint and focus type.
    return GetControlID(State(), hint, focusType);
}

int32_t ControlIDWithRect(int32_t hint, int32_t focusType, const Rectf* rect)
{
    // Dereferences the rectangle without a test, so its address must be valid.
    return GetControlIDWithRect(State(), hint, focusType, *rect);
}

int32_t PermanentControlID()
{
    // Passes no state, unlike the two calls above: the ID does not come from the current display's
    // state.
    return GetPermanentControlID();
}

int32_t GetHotControl()
{
    // The hot control lives in the global state, so all displays share one value, whereas the
    // keyboard control below is kept in each GUI state.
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
    // Assigns instead of merging: passing false clears a change that an earlier control has
    // recorded.
    State().changed = changed;
}

int32_t GetKeyboardControl()
{
    // Reads the current state's own field, so a different display may report a different control.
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

// Stands in for two managed names, Internal_ExitGUI and UpdateUndoName, which thus resolve and
// return without effect. Anything the managed side passes is ignored.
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
    // Without an input manager the answer is false; the setter likewise drops the value.
    return input != nullptr && input->GetTextFieldInput();
}

void SetTextFieldInput(bool on)
{
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(on);
}

MonoString* GetSystemCopyBuffer()
{
    return Bindings::NewString(GetClipboardText());
}

void SetSystemCopyBuffer(MonoString* text)
{
    // The local keeps the converted text alive until the clipboard call has returned.
    const Bindings::StringArgument utf8(text);
    SetClipboardText(utf8.Get());
}

// The skin's managed object (its script instance); null without one.
MonoObject* GetDefaultSkin(int32_t)
{
    // The integer argument is accepted to fit the managed signature but has no influence;
    // GetBuiltinSkin is the one that selects by index.
    return Scripting::ScriptingWrapperFor(GetDefaultGUISkin());
}

MonoObject* GetBuiltinSkin(int32_t index)
{
    return Scripting::ScriptingWrapperFor(GetBuiltinGUISkin(index));
}

void BeginContainer(int32_t key)
{
    // Each begin needs its EndContainer while the same state is current, since both look the state
    // up for themselves.
    BeginGuiContainer(State(), key);
}

void EndContainer()
{
    EndGuiContainer(State());
}

// --- GUIClip ---------------------------------------------------------------

GuiClipStack& Clip()
{
    // Returns a reference into the current state, so pushes and pops act on the live stack and not
    // on a copy.
    return State().clip;
}

// Dereferences the state's event pointer, so an event must be set. Push, pop, reapply and the two
// transform setters depend on this; the plain queries do not.
GuiEventRecord& CurrentEvent()
{
    return *State().event;
}

void ClipPush(const Rectf* screenRect, const Vector2f* scrollOffset, const Vector2f* renderOffset, bool resetOffset)
{
    // The rectangle and both offsets are dereferenced directly and must be valid addresses. Every
    // push has to be matched by a ClipPop on the same state.
    Clip().Push(CurrentEvent(), *screenRect, *scrollOffset, *renderOffset, resetOffset);
}

void ClipPop()
{
    Clip().Pop(CurrentEvent());
}

void ClipGetTopRect(Rectf* out)
{
    Bindings::WriteStruct(Clip().GetTopRect(), out);
}

bool ClipGetEnabled()
{
    // Despite its managed name this is no stored switch: it answers whether the mouse is inside,
    // as the clip stack sees it.
    return Clip().IsMouseInside();
}

// The argument is both input and output. The right-hand side is worked out in full before the
// result replaces the original point; the three conversions below use the same pattern.
void ClipUnclipPoint(Vector2f* point)
{
    *point = Clip().UnclipPoint(*point);
}

void ClipUnclipRect(Rectf* rect)
{
    *rect = Clip().UnclipRect(*rect);
}

// The opposite direction to ClipUnclipPoint, again in place.
void ClipClipPoint(Vector2f* point)
{
    *point = Clip().ClipPoint(*point);
}

void ClipClipRect(Rectf* rect)
{
    *rect = Clip().ClipRect(*rect);
}

// A different query from ClipGetTopRect in spite of the similar name; the table must keep the two
// apart.
void ClipGetTopmostRect(Rectf* out)
{
    Bindings::WriteStruct(Clip().GetTopmostRect(), out);
}

void ClipReapply()
{
    Clip().Reapply(CurrentEvent());
}

void ClipGetMatrix(Matrix4x4f* out)
{
    Bindings::WriteStruct(Clip().GetMatrix(), out);
}

void ClipSetMatrix(const Matrix4x4f* matrix)
{
    // Changing the matrix goes through the stack together with the current event, so it cannot be
    // used while no event is set.
    Clip().SetMatrix(CurrentEvent(), Bindings::ReadStruct(matrix));
}

// Sets both transforms and the clip rectangle in a single stack operation. The matrices are read
// through ReadStruct, the rectangle straight from its address.
void ClipSetTransform(const Matrix4x4f* objectTransform, const Matrix4x4f* clipTransform, const Rectf* clipRect)
{
    Clip().SetTransform(CurrentEvent(), Bindings::ReadStruct(objectTransform), Bindings::ReadStruct(clipTransform),
                        *clipRect);
}

void ClipGetVisibleRect(Rectf* out)
{
    Bindings::WriteStruct(Clip().GetVisibleRect(), out);
}

void ClipGetAbsoluteMousePosition(Vector2f* out)
{
    Bindings::WriteStruct(Clip().GetAbsoluteMousePosition(), out);
}

#define ORVEX_UTILITY_CALL(name) "OrvexEngine.GUIUtility::" name
// Matched by index with kUtilityFunctions: entries 11 and 12, for example, both meet Nothing
// there. Keep additions at equal positions and ahead of the null.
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
    ORVEX_UTILITY_CALL("Internal_GetDefaultSkin"),
    ORVEX_UTILITY_CALL("Internal_GetBuiltinSkin"),
    ORVEX_UTILITY_CALL("get_systemCopyBuffer"),
    ORVEX_UTILITY_CALL("set_systemCopyBuffer"),
    ORVEX_UTILITY_CALL("Internal_BeginContainer"),
    ORVEX_UTILITY_CALL("Internal_EndContainer"),
    "OrvexEngine.GUIClip::INTERNAL_CALL_Internal_Push",
    "OrvexEngine.GUIClip::Internal_Pop",
    "OrvexEngine.GUIClip::INTERNAL_CALL_GetTopRect",
    "OrvexEngine.GUIClip::get_enabled",
    "OrvexEngine.GUIClip::INTERNAL_CALL_Unclip_Vector2",
    "OrvexEngine.GUIClip::INTERNAL_CALL_Unclip_Rect",
    "OrvexEngine.GUIClip::INTERNAL_CALL_Clip_Vector2",
    "OrvexEngine.GUIClip::INTERNAL_CALL_Internal_Clip_Rect",
    "OrvexEngine.GUIClip::INTERNAL_get_topmostRect",
    "OrvexEngine.GUIClip::Reapply",
    "OrvexEngine.GUIClip::INTERNAL_CALL_GetMatrix",
    "OrvexEngine.GUIClip::INTERNAL_CALL_SetMatrix",
    "OrvexEngine.GUIClip::INTERNAL_CALL_SetTransform",
    "OrvexEngine.GUIClip::INTERNAL_get_visibleRect",
    "OrvexEngine.GUIClip::Internal_GetAbsoluteMousePosition",
    nullptr,
};
#undef ORVEX_UTILITY_CALL

// Only the address survives the cast, so parameter and return types must be kept equal to the
// managed declarations by hand.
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
    ORVEX_FUNCTION(&GetDefaultSkin),
    ORVEX_FUNCTION(&GetBuiltinSkin),
    ORVEX_FUNCTION(&GetSystemCopyBuffer),
    ORVEX_FUNCTION(&SetSystemCopyBuffer),
    ORVEX_FUNCTION(&BeginContainer),
    ORVEX_FUNCTION(&EndContainer),
    ORVEX_FUNCTION(&ClipPush),
    ORVEX_FUNCTION(&ClipPop),
    ORVEX_FUNCTION(&ClipGetTopRect),
    ORVEX_FUNCTION(&ClipGetEnabled),
    ORVEX_FUNCTION(&ClipUnclipPoint),
    ORVEX_FUNCTION(&ClipUnclipRect),
    ORVEX_FUNCTION(&ClipClipPoint),
    ORVEX_FUNCTION(&ClipClipRect),
    ORVEX_FUNCTION(&ClipGetTopmostRect),
    ORVEX_FUNCTION(&ClipReapply),
    ORVEX_FUNCTION(&ClipGetMatrix),
    ORVEX_FUNCTION(&ClipSetMatrix),
    ORVEX_FUNCTION(&ClipSetTransform),
    ORVEX_FUNCTION(&ClipGetVisibleRect),
    ORVEX_FUNCTION(&ClipGetAbsoluteMousePosition),
    nullptr,
};
#undef ORVEX_FUNCTION
// Compares sizes only; the order of the entries still has to be checked by eye.
static_assert(sizeof(kUtilityNames) == sizeof(kUtilityFunctions), "one function per name");
} // namespace

void RegisterGUIUtilityBindings()
{
    // Registers the GUIUtility and GUIClip calls together, as one table.
    RegisterInternalCallTable(InternalCallTable{kUtilityNames, kUtilityFunctions});
}
