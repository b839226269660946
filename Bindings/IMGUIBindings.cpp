// The immediate-mode GUI module's registration (kModuleIMGUI): its internal
// calls (RegisterIMGUIInternalCalls: Event, GUI, GUILayoutUtility,
// GUISettings, GUIStyleState and GUIStyle, then GUIUtility and GUIClip) with the GUI
// table's calls over the current GUI state (colours, flags, depth, tooltips,
// the label, button and toggle, named controls, windows with their order and
// focus,
// the GUI materials and clip texture) and GUILayoutUtility's window
// rectangles, GUISettings' caret flash speed (the shell's blink period); its
// initialise
// installs the module interface and the managed entry points, makes the GUI
// manager and the display states and lets the GUI read the screen's cursor
// lock; its clean-up undoes these.

#include <memory>
#include <string>

#include "Bindings/BindingHelpers.h"
#include "Bindings/IMGUIBindings.h"
#include "Platform/Windows/Cursors.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/Utf8.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIControlIds.h"
#include "Runtime/IMGUI/GUIScriptEntryPoints.h"
#include "Runtime/IMGUI/GUIScripting.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIWiring.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// The GUI reaches this through the pointer set in InitializeModule. Without a screen manager the
// cursor counts as free, and a lock mode other than 1 also gives false.
bool IsCursorLocked()
{
    const ScreenManagerWin* screen = GetScreenManager();
    return screen != nullptr && screen->GetCursorLockMode() == 1;
}

// Fetches the state anew for each call, so no wrapper here keeps a reference from one internal
// call to the next.
ImmediateGuiState& State()
{
    return GetImmediateGuiState();
}

// The field is a template argument, not a parameter, because a table entry holds only a function
// address. Each colour so gets a function of its own: GetColor<&ImmediateGuiState::color> and
// GetColor<&ImmediateGuiState::contentColor> are two addresses with the same signature.
template<ColorRGBAf ImmediateGuiState::*Field>
void GetColor(ColorRGBAf* out)
{
    Bindings::WriteStruct(State().*Field, out);
}

template<ColorRGBAf ImmediateGuiState::*Field>
void SetColor(const ColorRGBAf* value)
{
    // The colour is stored as given, with no clamping of its channels here.
    State().*Field = Bindings::ReadStruct(value);
}

// The same scheme as the colours, used for the changed and enabled flags. A new bool in the state
// needs only two table entries, not a new function.
template<bool ImmediateGuiState::*Field>
bool GetFlag()
{
    return State().*Field;
}

template<bool ImmediateGuiState::*Field>
void SetFlag(bool value)
{
    State().*Field = value;
}

int32_t GetDepth()
{
    return State().depth;
}

void SetDepth(int32_t depth)
{
    State().depth = depth;
}

// Keeps "no tooltip" apart from "empty tooltip": a null pointer returns a null managed string,
// while an empty string goes on through the conversion with length 0.
MonoString* TooltipString(const std::unique_ptr<std::u16string>& tooltip)
{
    if (!tooltip)
        return nullptr;
    CoreString text;
    // The length is counted in UTF-16 units, not in bytes. The cast only changes the name of the
    // 16-bit unit type.
    UTF16ToCoreString(reinterpret_cast<const UTF16*>(tooltip->data()), uint32_t(tooltip->size()), text);
    return Bindings::NewString(text);
}

MonoString* GetTooltip()
{
    const ImmediateGuiState& state = State();
    // The mouse tooltip wins whenever its pointer is set, even if its text is empty, and the
    // keyboard one is read only when the mouse one is null. Both operands are lvalues, so the
    // choice yields a reference and no unique_ptr is copied.
    return TooltipString(state.mouseTooltip ? state.mouseTooltip : state.keyboardTooltip);
}

// Reads the mouse slot alone, with no fall back to the keyboard tooltip.
MonoString* GetMouseTooltip()
{
    return TooltipString(State().mouseTooltip);
}

void SetTooltip(MonoString* text)
{
    const Bindings::StringArgument utf8(text);
    dynamic_array<UTF16> units;
    // The input size is in bytes and the output size in units: "é" goes in as 2 UTF-8 bytes and
    // comes out as 1 unit, so value must take its length from units.
    UTF8ToUTF16String(utf8.c_str(), uint32_t(utf8.Get().size()), units);
    const std::u16string value(reinterpret_cast<const char16_t*>(units.data()), units.size());
    ImmediateGuiState& state = State();
    // Each slot owns its own copy, since a unique_ptr cannot be shared. Afterwards both getters
    // give the same text. Setting an empty text leaves two empty strings, not null pointers.
    state.mouseTooltip = std::make_unique<std::u16string>(value);
    state.keyboardTooltip = std::make_unique<std::u16string>(value);
}

void InitializeClipTexture()
{
    InitializeGUIClipTexture();
}

MonoObject* GetBlendMaterial()
{
    return Scripting::ScriptingWrapperFor(GetGUIClipMaterial());
}

MonoObject* GetBlitMaterial()
{
    return Scripting::ScriptingWrapperFor(GetGUIBlitMaterial());
}

void SetNextName(MonoString* name)
{
    // The named local keeps the UTF-8 buffer alive until the call returns; c_str() on a temporary
    // in a statement of its own would leave a dangling pointer.
    const Bindings::StringArgument utf8(name);
    SetNextControlName(State(), utf8.c_str());
}

MonoString* GetFocusedName()
{
    return Scripting::NewStringUTF8(GetNameOfFocusedControl(State()).c_str());
}

void FocusNamedControl(MonoString* name)
{
    const Bindings::StringArgument utf8(name);
    FocusControl(State(), utf8.c_str());
}

// A constant answer that does not consult the GUI state.
bool UsePageScrollbars()
{
    return true;
}

// Bound to InternalRepaintEditorWindow in the GUI table, so that the managed call finds a function
// and has no effect.
void Nothing() {}

void WindowToFront(int32_t id)
{
    BringWindowToFront(State(), id);
}

void WindowToBack(int32_t id)
{
    BringWindowToBack(State(), id);
}

void FocusWindowById(int32_t id)
{
    FocusWindow(State(), id);
}

void UnfocusWindow()
{
    // Takes the same path as focusing a window, with -1 in place of a window id.
    FocusWindow(State(), -1);
}

void BeginScriptWindows()
{
    InternalBeginWindows(State());
}

void EndScriptWindows()
{
    InternalEndWindows(State());
}

// Rectangles arrive by address and are dereferenced at once, here and in the control calls below,
// so the pointer must be valid.
void DragWindowCall(const Rectf* rect)
{
    DragWindow(State(), *rect);
}

// The style comes as a native GUIStyle pointer and is dereferenced, whereas the window calls take
// theirs as a managed object. The content is managed and is converted for this one call.
void DoLabelCall(const Rectf* rect, MonoObject* content, const GUIStyle* style)
{
    DoLabel(*rect, MonoGUIContentToTempNative(content), *style);
}

bool DoButtonCall(const Rectf* rect, MonoObject* content, const GUIStyle* style)
{
    return DoButton(*rect, MonoGUIContentToTempNative(content), *style);
}

// Unlike the label and the button, the toggle takes its control id from the caller. The current
// value comes by value too, so a change can reach the caller only through the result.
bool DoToggleCall(const Rectf* rect, int32_t id, bool value, MonoObject* content, const GUIStyle* style)
{
    return DoToggle(*rect, id, value, MonoGUIContentToTempNative(content), *style);
}

// A window: the title converted like every content, the managed function,
// style and skin kept by the window runtime.
void DoWindowCommon(int32_t id, int32_t callerId, const Rectf* rect, MonoObject* function, MonoObject* title,
                    MonoObject* style, MonoObject* skin, bool forceRect, bool isModal, Rectf* out)
{
    // The converted content is needed only until its text, tooltip and image are in call.title;
    // DoWindow then sees nothing but call.
    const GuiContent& content = MonoGUIContentToTempNative(title);
    GuiWindowCall call;
    call.callerId = callerId;
    // The function, style and skin stay managed object pointers in this local struct; only the
    // title is converted here.
    call.windowFunction = function;
    call.title.text = content.text;
    call.title.tooltip = content.tooltip;
    call.title.image = content.image;
    call.style = style;
    call.skin = skin;
    call.forceRect = forceRect;
    call.isModal = isModal;
    // DoWindow has read *rect and returned before WriteStruct fills out, so the caller may pass
    // the same address for both.
    Bindings::WriteStruct(DoWindow(State(), id, *rect, call), out);
}

void DoWindowCall(int32_t id, int32_t callerId, const Rectf* rect, MonoObject* function, MonoObject* title,
                  MonoObject* style, MonoObject* skin, bool forceRect, Rectf* out)
{
    // The false is isModal; forceRect is left to the caller.
    DoWindowCommon(id, callerId, rect, function, title, style, skin, forceRect, false, out);
}

void DoModalWindowCall(int32_t id, int32_t callerId, const Rectf* rect, MonoObject* function, MonoObject* title,
                       MonoObject* style, MonoObject* skin, Rectf* out)
{
    // A modal window offers no forceRect parameter. The two trues are forceRect and then isModal,
    // both bool, so the compiler would not notice them swapped with other flags.
    DoWindowCommon(id, callerId, rect, function, title, style, skin, true, true, out);
}

// GUILayoutUtility: the window runtime's rectangles.
void GetWindowRectCall(int32_t id, Rectf* out)
{
    Bindings::WriteStruct(GetWindowRect(State(), id), out);
}

void MoveWindowCall(int32_t id, const Rectf* rect)
{
    MoveWindow(State(), id, *rect);
}

void GetWindowsBoundsCall(Rectf* out)
{
    Bindings::WriteStruct(GetWindowsBounds(State()), out);
}

// GUISettings: the caret's flashes per second from the system blink period.
float GetCursorFlashSpeed()
{
    return GetCaretFlashesPerSecond();
}

// Names and functions are parallel arrays matched by position, each closed by a null entry. No
// count is passed when they are registered, so both terminators must stay.
const char* const kSettingsNames[] = {
    "OrvexEngine.GUISettings::Internal_GetCursorFlashSpeed",
    nullptr,
};
// The casts drop the signatures, so return type and parameters must be kept in step with the
// managed declaration by hand.
const void* const kSettingsFunctions[] = {
    reinterpret_cast<const void*>(&GetCursorFlashSpeed),
    nullptr,
};

// The INTERNAL_CALL_ names go with functions that take and return their rectangles by pointer, as
// in GetWindowRectCall.
const char* const kLayoutNames[] = {
    "OrvexEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect",
    "OrvexEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow",
    "OrvexEngine.GUILayoutUtility::INTERNAL_CALL_GetWindowsBounds",
    nullptr,
};
const void* const kLayoutFunctions[] = {
    reinterpret_cast<const void*>(&GetWindowRectCall),
    reinterpret_cast<const void*>(&MoveWindowCall),
    reinterpret_cast<const void*>(&GetWindowsBoundsCall),
    nullptr,
};

// Joins adjacent string literals, so the argument must itself be a literal:
// ORVEX_GUI_CALL("get_depth") becomes "OrvexEngine.GUI::get_depth".
#define ORVEX_GUI_CALL(name) "OrvexEngine.GUI::" name
// Order matters: "get_depth" at index 13 is served by &GetDepth at index 13 of kGUIFunctions.
// Insert or remove an entry at the same place in both arrays, or the later names bind to the wrong
// functions.
const char* const kGUINames[] = {
    ORVEX_GUI_CALL("INTERNAL_get_color"),
    ORVEX_GUI_CALL("INTERNAL_set_color"),
    ORVEX_GUI_CALL("INTERNAL_get_backgroundColor"),
    ORVEX_GUI_CALL("INTERNAL_set_backgroundColor"),
    ORVEX_GUI_CALL("INTERNAL_get_contentColor"),
    ORVEX_GUI_CALL("INTERNAL_set_contentColor"),
    ORVEX_GUI_CALL("get_changed"),
    ORVEX_GUI_CALL("set_changed"),
    ORVEX_GUI_CALL("get_enabled"),
    ORVEX_GUI_CALL("set_enabled"),
    ORVEX_GUI_CALL("Internal_GetTooltip"),
    ORVEX_GUI_CALL("Internal_SetTooltip"),
    ORVEX_GUI_CALL("Internal_GetMouseTooltip"),
    ORVEX_GUI_CALL("get_depth"),
    ORVEX_GUI_CALL("set_depth"),
    ORVEX_GUI_CALL("INTERNAL_CALL_DoLabel"),
    ORVEX_GUI_CALL("INTERNAL_CALL_DoButton"),
    ORVEX_GUI_CALL("INTERNAL_CALL_DoToggle"),
    ORVEX_GUI_CALL("InitializeGUIClipTexture"),
    ORVEX_GUI_CALL("get_blendMaterial"),
    ORVEX_GUI_CALL("get_blitMaterial"),
    ORVEX_GUI_CALL("SetNextControlName"),
    ORVEX_GUI_CALL("GetNameOfFocusedControl"),
    ORVEX_GUI_CALL("FocusControl"),
    ORVEX_GUI_CALL("get_usePageScrollbars"),
    ORVEX_GUI_CALL("InternalRepaintEditorWindow"),
    ORVEX_GUI_CALL("INTERNAL_CALL_Internal_DoWindow"),
    ORVEX_GUI_CALL("INTERNAL_CALL_Internal_DoModalWindow"),
    ORVEX_GUI_CALL("INTERNAL_CALL_DragWindow"),
    ORVEX_GUI_CALL("BringWindowToFront"),
    ORVEX_GUI_CALL("BringWindowToBack"),
    ORVEX_GUI_CALL("FocusWindow"),
    ORVEX_GUI_CALL("UnfocusWindow"),
    ORVEX_GUI_CALL("Internal_BeginWindows"),
    ORVEX_GUI_CALL("Internal_EndWindows"),
    nullptr,
};
#undef ORVEX_GUI_CALL

#define ORVEX_FUNCTION(f) reinterpret_cast<const void*>(f)
// Naming a template with its field here, as in SetFlag<&ImmediateGuiState::enabled>, is what
// creates that version of the function.
const void* const kGUIFunctions[] = {
    ORVEX_FUNCTION(&GetColor<&ImmediateGuiState::color>),
    ORVEX_FUNCTION(&SetColor<&ImmediateGuiState::color>),
    ORVEX_FUNCTION(&GetColor<&ImmediateGuiState::backgroundColor>),
    ORVEX_FUNCTION(&SetColor<&ImmediateGuiState::backgroundColor>),
    ORVEX_FUNCTION(&GetColor<&ImmediateGuiState::contentColor>),
    ORVEX_FUNCTION(&SetColor<&ImmediateGuiState::contentColor>),
    ORVEX_FUNCTION(&GetFlag<&ImmediateGuiState::changed>),
    ORVEX_FUNCTION(&SetFlag<&ImmediateGuiState::changed>),
    ORVEX_FUNCTION(&GetFlag<&ImmediateGuiState::enabled>),
    ORVEX_FUNCTION(&SetFlag<&ImmediateGuiState::enabled>),
    ORVEX_FUNCTION(&GetTooltip),
    ORVEX_FUNCTION(&SetTooltip),
    ORVEX_FUNCTION(&GetMouseTooltip),
    ORVEX_FUNCTION(&GetDepth),
    ORVEX_FUNCTION(&SetDepth),
    ORVEX_FUNCTION(&DoLabelCall),
    ORVEX_FUNCTION(&DoButtonCall),
    ORVEX_FUNCTION(&DoToggleCall),
    ORVEX_FUNCTION(&InitializeClipTexture),
    ORVEX_FUNCTION(&GetBlendMaterial),
    ORVEX_FUNCTION(&GetBlitMaterial),
    ORVEX_FUNCTION(&SetNextName),
    ORVEX_FUNCTION(&GetFocusedName),
    ORVEX_FUNCTION(&FocusNamedControl),
    ORVEX_FUNCTION(&UsePageScrollbars),
    ORVEX_FUNCTION(&Nothing),
    ORVEX_FUNCTION(&DoWindowCall),
    ORVEX_FUNCTION(&DoModalWindowCall),
    ORVEX_FUNCTION(&DragWindowCall),
    ORVEX_FUNCTION(&WindowToFront),
    ORVEX_FUNCTION(&WindowToBack),
    ORVEX_FUNCTION(&FocusWindowById),
    ORVEX_FUNCTION(&UnfocusWindow),
    ORVEX_FUNCTION(&BeginScriptWindows),
    ORVEX_FUNCTION(&EndScriptWindows),
    nullptr,
};
#undef ORVEX_FUNCTION
// Both arrays hold pointers, so equal byte sizes mean equal entry counts: 36 each with the
// terminator, or 288 bytes with 8-byte pointers. This catches a missing entry but not two entries
// in the wrong order.
static_assert(sizeof(kGUINames) == sizeof(kGUIFunctions), "one function per name");

void RegisterIMGUIInternalCalls()
{
    RegisterIMGUIEventBindings();
    // The GUI, layout and settings tables belong to this file; the event, style and utility calls
    // are registered by functions of their own.
    RegisterInternalCallTable(InternalCallTable{kGUINames, kGUIFunctions});
    RegisterInternalCallTable(InternalCallTable{kLayoutNames, kLayoutFunctions});
    RegisterInternalCallTable(InternalCallTable{kSettingsNames, kSettingsFunctions});
    RegisterGUIStyleBindings();
    RegisterGUIUtilityBindings();
}

void InitializeModule()
{
    InitializeIMGUIScripting();
    // Set before InitializeIMGUIModule, so the cursor query is already in place when that step
    // runs.
    GetGuiScriptEntryPoints().isCursorLocked = &IsCursorLocked;
    InitializeIMGUIModule();
}

// Undoes InitializeModule in reverse order: the module goes first, while the scripting side it was
// started on is still there.
void ShutdownModule()
{
    ShutdownIMGUIModule();
    ShutdownIMGUIScripting();
}

// Only collects three function addresses, which makes it fit to run during static initialisation,
// where s_IMGUIModule calls it.
ModuleEntryPoints IMGUIEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterIMGUIInternalCalls;
    entries.initialize = &InitializeModule;
    entries.cleanup = &ShutdownModule;
    return entries;
}

// The entry points are handed over here as pointers; none of the three is called in this
// statement.
const ModuleRegistration s_IMGUIModule(kModuleIMGUI, IMGUIEntryPoints());
} // namespace
