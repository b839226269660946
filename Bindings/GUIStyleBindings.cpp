// The internal calls of OrvexEngine.GUIStyleState and OrvexEngine.GUIStyle
// (one registrar, the states' table first): the managed wrappers keep their
// native record's address (Runtime/IMGUI/Records/GUIStyle.h); a state or
// offset reached through a style lies inside the style's record and belongs
// to it. The record-management and accessor calls raise
// NullReferenceException "GetRef" for a wrapper without record; state
// indices outside 0..7 and offset indices outside 0..3 raise
// IndexOutOfRangeException. The drawing and measuring calls take the
// style's address itself and act on the current GUI state
// (Runtime/IMGUI/GUIStyleDraw.h); their content is converted into one shared
// record (a second one for the prefix label).
//
// Threading: main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/IMGUIBindings.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/Utf8.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/IMGUI/Records/GUIStyle.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Textures/Texture.h"

namespace
{
using Bindings::GetOwnedRef;

// Resolves a style wrapper to its record for the calls that receive the wrapper itself. A null
// result means the exception has already been raised, so callers only have to stop and return a
// neutral value; they must not raise a second one.
GUIStyle* Style(MonoObject* self)
{
    return GetOwnedRef<GUIStyle>(self);
}

// Raising does not end the native function: control comes back here and false is returned, so a
// caller must not touch the array after a false result. Callers test the style before calling
// this, which means that a wrapper without record raises only the reference exception, whatever
// the index.
bool InRange(int32_t index, int32_t count)
{
    // With a count of 8, index 7 passes while 8 and -1 both fail; the signed type is what lets a
    // negative index be caught here.
    if (index >= 0 && index < count)
        return true;
    Scripting::RaiseManagedException("System", "IndexOutOfRangeException",
                                     "Index was outside the bounds of the array.");
    return false;
}

// A null wrapper is a valid way to say "no object" and gives null without an exception. Textures,
// images and fonts all come through here and are handled as plain Object from then on.
Object* NativeObject(MonoObject* wrapper)
{
    return wrapper != nullptr ? static_cast<Object*>(Scripting::GetCachedNativePointer(wrapper)) : nullptr;
}

// Goes from the managed string through UTF-8 to UTF-16 code units and copies them into a string
// that owns its memory, so the result stays usable after the managed string is gone.
std::u16string ToUTF16(MonoString* text)
{
    // This named local keeps the UTF-8 text alive while the conversion below reads from it.
    const Bindings::StringArgument utf8(text);
    dynamic_array<UTF16> units;
    UTF8ToUTF16String(utf8.c_str(), uint32_t(utf8.Get().size()), units);
    // The length is taken from the converted units, not from the UTF-8 byte count: an e with an
    // acute accent is two bytes but one unit, and a character above U+FFFF is four bytes but two
    // units.
    return std::u16string(reinterpret_cast<const char16_t*>(units.data()), units.size());
}

// --- GUIContent ------------------------------------------------------------

// The managed GUIContent's fields, in order after the object header.
struct ManagedGUIContent
{
    // The fields are read by position, so their order and pointer size must match the managed
    // class. With 8-byte pointers the text lies at 0, the image at 8 and the tooltip at 16 bytes
    // past the object header.
    MonoString* text;
    MonoObject* image;
    MonoString* tooltip;
};

// Holds the content of the call in progress. Each conversion overwrites it, so a reference to it
// must be used up before the next content is converted, and must not be stored.
GuiContent s_TempContent;
// Kept apart so that converting a prefix label leaves the content in s_TempContent as it was.
GuiContent s_PrefixContent;

// Fills the given record and returns that same record, which lets callers convert inside the
// argument list of a drawing call. Both paths set the record anew, so text, tooltip or image of an
// earlier control cannot show up in a later one.
const GuiContent& ContentToNative(MonoObject* managed, GuiContent& out)
{
    // Null content is reported as a warning, not as an exception, and the caller goes on to draw
    // or measure with a default record.
    if (managed == nullptr)
    {
        ORVEX_WARNING("GUIContent is null. Use GUIContent.none.");
        // The record is shared, so without this reset the previous control's content would be used
        // in place of the null one.
        out = GuiContent();
        return out;
    }
    // Looks straight into the managed object's memory, just past its header. The reference is used
    // only within this call and no managed pointer is kept in the native record.
    const ManagedGUIContent& fields =
        *reinterpret_cast<const ManagedGUIContent*>(reinterpret_cast<const char*>(managed) + kMonoObjectHeaderSize);
    out.text = ToUTF16(fields.text);
    out.tooltip = ToUTF16(fields.tooltip);
    const Object* image = NativeObject(fields.image);
    // The image is kept as an instance ID, with 0 standing for no image, so the shared record
    // holds no pointer to an object that may be destroyed later.
    out.image = image != nullptr ? image->GetInstanceID() : 0;
    return out;
}

// --- GUIStyleState ---------------------------------------------------------

void StateInit(MonoObject* self)
{
    // The wrapper becomes the owner of this record. The memory label has to be the one that
    // Cleanup frees with.
    Scripting::SetCachedNativePointer(self, ORVEX_NEW(GUIStyleState, kMemMono));
}

// Also RectOffset's: a wrapper that owns its record frees it.
template<class T>
void Cleanup(MonoObject* self)
{
    // A wrapper with a null address is skipped without an exception, unlike in the accessors. The
    // type chosen in the function table must be the type that was allocated. An address from
    // GetStyleStatePtr or GetRectOffsetPtr points into the middle of a style's allocation and must
    // not be freed through here.
    if (T* record = static_cast<T*>(Bindings::GetNativePointer(self)))
        ORVEX_DELETE(record, kMemMono);
}

// Stores a reference to the texture object, not its managed wrapper. A null texture is accepted
// and leaves the state with a reference to no object.
void SetBackground(MonoObject* self, MonoObject* texture)
{
    if (GUIStyleState* state = GetOwnedRef<GUIStyleState>(self))
    {
        const Object* native = NativeObject(texture);
        state->background = PPtr<Object>(native);
    }
}

// Serves two managed names, the normal getter and the one for deserialization, so a change here
// affects both. Null is returned both for a missing background and after the exception for a
// missing record.
MonoObject* GetBackground(MonoObject* self)
{
    const GUIStyleState* state = GetOwnedRef<GUIStyleState>(self);
    return state != nullptr ? Scripting::ScriptingWrapperForPPtr(PPtr<Object>(state->background)) : nullptr;
}

// The colour comes back through the out address. If the wrapper has no record, nothing is written
// there and the caller's value stays unchanged.
void GetTextColor(MonoObject* self, ColorRGBAf* out)
{
    if (const GUIStyleState* state = GetOwnedRef<GUIStyleState>(self))
        Bindings::WriteStruct(state->textColor, out);
}

void SetTextColor(MonoObject* self, const ColorRGBAf* value)
{
    // The managed value is read only after the record has been found, so a failed lookup changes
    // nothing.
    if (GUIStyleState* state = GetOwnedRef<GUIStyleState>(self))
        state->textColor = Bindings::ReadStruct(value);
}

// --- GUIStyle records ------------------------------------------------------

void StyleInit(MonoObject* self)
{
    Scripting::SetCachedNativePointer(self, ORVEX_NEW(GUIStyle, kMemMono));
}

// Gives self a record of its own, copy-constructed from the other style's and freed separately by
// self's Cleanup.
void StyleInitCopy(MonoObject* self, MonoObject* other)
{
    const GUIStyle* source = Style(other);
    // The source is checked before anything is allocated, so a failed copy leaves self's stored
    // address untouched and no record behind.
    if (source == nullptr)
        return;
    Scripting::SetCachedNativePointer(self, ORVEX_NEW(GUIStyle, kMemMono, *source));
}

// The name is held as UTF-8 in the record; SetName converts on the way in, and each call here
// makes a new managed string.
MonoString* GetName(MonoObject* self)
{
    const GUIStyle* style = Style(self);
    return style != nullptr ? Bindings::NewString(style->name) : nullptr;
}

void SetName(MonoObject* self, MonoString* name)
{
    if (GUIStyle* style = Style(self))
        style->name = Scripting::StringToUTF8(name);
}

// Returns an address inside the style's own states array, for example that of states[3] for index
// 3. Writes through it change the style directly, and it is valid only as long as the style's
// record exists.
void* GetStyleStatePtr(MonoObject* self, int32_t index)
{
    GUIStyle* style = Style(self);
    return style != nullptr && InRange(index, GUIStyle::kStateCount) ? &style->states[index] : nullptr;
}

// Copies the state's value into the style's slot, so the slot keeps its own address and pointers
// handed out by GetStyleStatePtr see the new value.
void AssignStyleState(MonoObject* self, int32_t index, const GUIStyleState* state)
{
    GUIStyle* style = Style(self);
    // The index is tested before the source pointer: a bad index raises even when the state is
    // null, whereas a null state with a good index is ignored silently.
    if (style != nullptr && InRange(index, GUIStyle::kStateCount) && state != nullptr)
        style->states[index] = *state;
}

// Maps the managed side's index to a member. It checks no range itself, so both callers must pass
// the index through InRange first.
RectOffset* Offset(GUIStyle& style, int32_t index)
{
    // The order is part of the contract with the managed code: 0 is border, 1 margin, 2 padding
    // and 3 overflow. Reordering the entries would silently redirect the managed properties.
    RectOffset* offsets[] = {&style.border, &style.margin, &style.padding, &style.overflow};
    return offsets[index];
}

void* GetRectOffsetPtr(MonoObject* self, int32_t index)
{
    GUIStyle* style = Style(self);
    // The 4 has to equal the number of entries in Offset's array; a larger limit would let an
    // index run past its end.
    return style != nullptr && InRange(index, 4) ? Offset(*style, index) : nullptr;
}

// Follows AssignStyleState: the value is copied into the style's member, and a null source is
// ignored once the index has been accepted.
void AssignRectOffset(MonoObject* self, int32_t index, const RectOffset* offset)
{
    GUIStyle* style = Style(self);
    if (style != nullptr && InRange(index, 4) && offset != nullptr)
        *Offset(*style, index) = *offset;
}

// The member is a template argument, so each property gets a plain function of its own whose
// address can stand in the table. After a failed lookup the result is T(), which is 0 for numbers
// and false for booleans.
template<class T, T GUIStyle::*Field>
T GetField(MonoObject* self)
{
    const GUIStyle* style = Style(self);
    return style != nullptr ? style->*Field : T();
}

// Stores the value as it comes. Alignment, clipping and similar settings arrive as plain integers
// and are not checked against a range here.
template<class T, T GUIStyle::*Field>
void SetField(MonoObject* self, T value)
{
    if (GUIStyle* style = Style(self))
        style->*Field = value;
}

// Booleans travel as one byte; any non-zero value is stored as true.
template<bool GUIStyle::*Field>
void SetFlag(MonoObject* self, uint8_t value)
{
    // A byte of 2 is stored as true, so the matching GetField<bool> reads back a proper boolean
    // and not the raw byte.
    if (GUIStyle* style = Style(self))
        style->*Field = value != 0;
}

// Vectors travel by address instead of by value; after a failed lookup the out value is not
// written.
template<Vector2f GUIStyle::*Field>
void GetVector(MonoObject* self, Vector2f* out)
{
    if (const GUIStyle* style = Style(self))
        Bindings::WriteStruct(style->*Field, out);
}

template<Vector2f GUIStyle::*Field>
void SetVector(MonoObject* self, const Vector2f* value)
{
    if (GUIStyle* style = Style(self))
        style->*Field = Bindings::ReadStruct(value);
}

void SetFont(MonoObject* self, MonoObject* font)
{
    // A null font is allowed and stores a reference to no object. The style is looked up first, so
    // the font is not examined when self has no record.
    if (GUIStyle* style = Style(self))
        style->font = PPtr<Object>(NativeObject(font));
}

// Stands behind both font getters in the table, including the one meant for the loading thread.
MonoObject* GetFont(MonoObject* self)
{
    const GUIStyle* style = Style(self);
    return style != nullptr ? Scripting::ScriptingWrapperForPPtr(PPtr<Object>(style->font)) : nullptr;
}

void SetDefaultFontCall(MonoObject* font)
{
    // Needs no style: it hands the font object, or null for a null wrapper, to the drawing code as
    // the default.
    SetDefaultFont(NativeObject(font));
}

// --- Drawing and measuring -------------------------------------------------

float GetLineHeight(const GUIStyle* style)
{
    // From here on most calls receive the record's address instead of the wrapper and dereference
    // it at once, so the managed side must pass a live, non-null style.
    return GetStyleLineHeight(*style);
}

// "Internal_Draw"'s argument record: the style's address, then the
// rectangle and the four flags.
struct DrawArguments
{
    // The managed caller fills this record field by field, so order and sizes must stay in step
    // with it. The flags take four bytes each here, unlike the one-byte bool that Draw2 takes.
    const GUIStyle* style;
    Rectf position;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
};

void Draw(MonoObject* content, const DrawArguments* arguments)
{
    // Takes a local copy of the whole record first, so nothing below depends on the caller's
    // memory any more.
    const DrawArguments a = Bindings::ReadStruct(arguments);
    DrawStyle(*a.style, a.position, ContentToNative(content, s_TempContent), a.isHover != 0, a.isActive != 0, a.on != 0,
              a.hasKeyboardFocus != 0);
}

// Takes a control ID in place of the separate hover, active and focus flags of Draw.
void Draw2(const GUIStyle* style, const Rectf* position, MonoObject* content, int32_t controlId, bool on)
{
    DrawStyleWithControlId(*style, *position, ContentToNative(content, s_TempContent), controlId, on);
}

// Same path as Draw2 except for the record that receives the content.
void DrawPrefixLabel(const GUIStyle* style, const Rectf* position, MonoObject* content, int32_t controlId, bool on)
{
    DrawStyleWithControlId(*style, *position, ContentToNative(content, s_PrefixContent), controlId, on);
}

// The rectangle is unnamed and unused, but it must stay in the parameter list because the managed
// call passes it. The style only has to exist; nothing is read from it.
void SetMouseTooltip(MonoObject* self, MonoString* text, const Rectf*)
{
    // Assigning the new pointer frees the previous tooltip text. An empty text still leaves a
    // non-null pointer, to an empty string.
    if (Style(self) != nullptr)
        GetImmediateGuiState().mouseTooltip = std::make_unique<std::u16string>(ToUTF16(text));
}

float GetCursorFlashOffset()
{
    // The value is the time of the last input event on the current display, so it moves with the
    // user's input.
    return GetLastInputEventTime(GetCurrentGuiDisplay());
}

void DrawCursor(const GUIStyle* style, const Rectf* position, MonoObject* content, int32_t index,
                const ColorRGBAf* cursorColor)
{
    DrawStyleCursor(*style, *position, ContentToNative(content, s_TempContent), index, *cursorColor);
}

// "Internal_DrawWithTextSelection"'s argument record: the style's address,
// the rectangle, the two indices, the two colours and the five flags.
struct SelectionArguments
{
    // Another layout shared with the managed caller: a field added, moved or resized on one side
    // alone would shift all that follow it.
    const GUIStyle* style;
    Rectf position;
    int32_t firstIndex;
    int32_t lastIndex;
    ColorRGBAf cursorColor;
    ColorRGBAf selectionColor;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
    int32_t drawSelectionAsComposition;
};

void DrawWithTextSelection(MonoObject* content, const SelectionArguments* arguments)
{
    const SelectionArguments a = Bindings::ReadStruct(arguments);
    GuiTextSelection selection;
    // The two indices are passed on as given, neither sorted nor clamped here.
    selection.firstIndex = a.firstIndex;
    selection.lastIndex = a.lastIndex;
    selection.cursorColor = a.cursorColor;
    selection.selectionColor = a.selectionColor;
    selection.asComposition = a.drawSelectionAsComposition != 0;
    DrawStyleWithTextSelection(*a.style, a.position, ContentToNative(content, s_TempContent), a.isHover != 0,
                               a.isActive != 0, a.on != 0, a.hasKeyboardFocus != 0, selection);
}

// Turns a character index into a position; GetCursorStringIndex goes the other way, from a point
// to an index. Both need the same style, rectangle and content for their answers to agree.
void GetCursorPixelPosition(const GUIStyle* style, const Rectf* position, MonoObject* content, int32_t index,
                            Vector2f* out)
{
    Bindings::WriteStruct(
        GetStyleCursorPixelPosition(*style, *position, ContentToNative(content, s_TempContent), index), out);
}

int32_t GetCursorStringIndex(const GUIStyle* style, const Rectf* position, MonoObject* content, const Vector2f* point)
{
    return GetStyleCursorStringIndex(*style, *position, ContentToNative(content, s_TempContent),
                                     Bindings::ReadStruct(point));
}

int32_t CharactersFittingWidth(const GUIStyle* style, MonoString* text, float width)
{
    // Works on bare text, so it leaves the shared content record alone; the converted string is a
    // temporary that lives until the call returns.
    return GetStyleCharactersFittingWidth(*style, ToUTF16(text), width);
}

void CalcSize(const GUIStyle* style, MonoObject* content, Vector2f* out)
{
    Bindings::WriteStruct(CalcStyleSize(*style, ContentToNative(content, s_TempContent)), out);
}

void CalcSizeWithConstraints(const GUIStyle* style, MonoObject* content, const Vector2f* constraints, Vector2f* out)
{
    // The limits are read into a local before the result is written, so the result cannot disturb
    // them.
    const Vector2f c = Bindings::ReadStruct(constraints);
    Bindings::WriteStruct(CalcStyleSize(*style, ContentToNative(content, s_TempContent), c.x, c.y), out);
}

float CalcHeight(const GUIStyle* style, MonoObject* content, float width)
{
    return CalcStyleHeight(*style, ContentToNative(content, s_TempContent), width);
}

void CalcMinMaxWidth(const GUIStyle* style, MonoObject* content, float* minWidth, float* maxWidth)
{
    // The results are written through references to the caller's two floats, so both addresses
    // must be non-null.
    CalcStyleMinMaxWidth(*style, ContentToNative(content, s_TempContent), *minWidth, *maxWidth);
}

// Adjacent string literals are joined, so ORVEX_STYLE_CALL("Init") becomes
// "OrvexEngine.GUIStyle::Init".
#define ORVEX_STATE_CALL(name) "OrvexEngine.GUIStyleState::" name
#define ORVEX_STYLE_CALL(name) "OrvexEngine.GUIStyle::" name
// Paired with kStyleFunctions purely by position: entry 0 here goes with entry 0 there. A new call
// must be inserted at the same place in both tables, before the closing null.
const char* const kStyleNames[] = {
    ORVEX_STATE_CALL("Init"),
    ORVEX_STATE_CALL("Cleanup"),
    "OrvexEngine.RectOffset::Cleanup",
    ORVEX_STATE_CALL("SetBackgroundInternal"),
    ORVEX_STATE_CALL("GetBackgroundInternal"),
    ORVEX_STATE_CALL("GetBackgroundInternalFromDeserialization"),
    ORVEX_STATE_CALL("INTERNAL_get_textColor"),
    ORVEX_STATE_CALL("INTERNAL_set_textColor"),
    ORVEX_STYLE_CALL("Init"),
    ORVEX_STYLE_CALL("InitCopy"),
    ORVEX_STYLE_CALL("Cleanup"),
    ORVEX_STYLE_CALL("get_name"),
    ORVEX_STYLE_CALL("set_name"),
    ORVEX_STYLE_CALL("INTERNAL_CALL_GetStyleStatePtr"),
    ORVEX_STYLE_CALL("AssignStyleState"),
    ORVEX_STYLE_CALL("INTERNAL_CALL_GetRectOffsetPtr"),
    ORVEX_STYLE_CALL("AssignRectOffset"),
    ORVEX_STYLE_CALL("get_imagePosition"),
    ORVEX_STYLE_CALL("set_imagePosition"),
    ORVEX_STYLE_CALL("get_alignment"),
    ORVEX_STYLE_CALL("set_alignment"),
    ORVEX_STYLE_CALL("get_wordWrap"),
    ORVEX_STYLE_CALL("set_wordWrap"),
    ORVEX_STYLE_CALL("get_clipping"),
    ORVEX_STYLE_CALL("set_clipping"),
    ORVEX_STYLE_CALL("INTERNAL_get_contentOffset"),
    ORVEX_STYLE_CALL("INTERNAL_set_contentOffset"),
    ORVEX_STYLE_CALL("INTERNAL_get_Internal_clipOffset"),
    ORVEX_STYLE_CALL("INTERNAL_set_Internal_clipOffset"),
    ORVEX_STYLE_CALL("get_fixedWidth"),
    ORVEX_STYLE_CALL("set_fixedWidth"),
    ORVEX_STYLE_CALL("get_fixedHeight"),
    ORVEX_STYLE_CALL("set_fixedHeight"),
    ORVEX_STYLE_CALL("get_stretchWidth"),
    ORVEX_STYLE_CALL("set_stretchWidth"),
    ORVEX_STYLE_CALL("get_stretchHeight"),
    ORVEX_STYLE_CALL("set_stretchHeight"),
    ORVEX_STYLE_CALL("Internal_GetLineHeight"),
    ORVEX_STYLE_CALL("SetFontInternal"),
    ORVEX_STYLE_CALL("GetFontInternalDuringLoadingThread"),
    ORVEX_STYLE_CALL("GetFontInternal"),
    ORVEX_STYLE_CALL("get_fontSize"),
    ORVEX_STYLE_CALL("set_fontSize"),
    ORVEX_STYLE_CALL("get_fontStyle"),
    ORVEX_STYLE_CALL("set_fontStyle"),
    ORVEX_STYLE_CALL("get_richText"),
    ORVEX_STYLE_CALL("set_richText"),
    ORVEX_STYLE_CALL("Internal_Draw"),
    ORVEX_STYLE_CALL("INTERNAL_CALL_Internal_Draw2"),
    ORVEX_STYLE_CALL("INTERNAL_CALL_SetMouseTooltip"),
    ORVEX_STYLE_CALL("INTERNAL_CALL_Internal_DrawPrefixLabel"),
    ORVEX_STYLE_CALL("Internal_GetCursorFlashOffset"),
    ORVEX_STYLE_CALL("INTERNAL_CALL_Internal_DrawCursor"),
    ORVEX_STYLE_CALL("Internal_DrawWithTextSelection"),
    ORVEX_STYLE_CALL("SetDefaultFont"),
    ORVEX_STYLE_CALL("INTERNAL_CALL_Internal_GetCursorPixelPosition"),
    ORVEX_STYLE_CALL("INTERNAL_CALL_Internal_GetCursorStringIndex"),
    ORVEX_STYLE_CALL("Internal_GetNumCharactersThatFitWithinWidth"),
    ORVEX_STYLE_CALL("Internal_CalcSize"),
    ORVEX_STYLE_CALL("INTERNAL_CALL_Internal_CalcSizeWithConstraints"),
    ORVEX_STYLE_CALL("Internal_CalcHeight"),
    ORVEX_STYLE_CALL("Internal_CalcMinMaxWidth"),
    nullptr,
};
#undef ORVEX_STATE_CALL
#undef ORVEX_STYLE_CALL

// The cast drops the function's type, so the compiler cannot compare a signature with its managed
// declaration. Entries with a comma between template arguments need an extra pair of parentheses,
// or the preprocessor would see two macro arguments.
#define ORVEX_FUNCTION(f) reinterpret_cast<const void*>(f)
// Functions may appear more than once: entries 4 and 5 are both GetBackground, matching its two
// names.
const void* const kStyleFunctions[] = {
    ORVEX_FUNCTION(&StateInit),
    ORVEX_FUNCTION(&Cleanup<GUIStyleState>),
    ORVEX_FUNCTION(&Cleanup<RectOffset>),
    ORVEX_FUNCTION(&SetBackground),
    ORVEX_FUNCTION(&GetBackground),
    ORVEX_FUNCTION(&GetBackground),
    ORVEX_FUNCTION(&GetTextColor),
    ORVEX_FUNCTION(&SetTextColor),
    ORVEX_FUNCTION(&StyleInit),
    ORVEX_FUNCTION(&StyleInitCopy),
    ORVEX_FUNCTION(&Cleanup<GUIStyle>),
    ORVEX_FUNCTION(&GetName),
    ORVEX_FUNCTION(&SetName),
    ORVEX_FUNCTION(&GetStyleStatePtr),
    ORVEX_FUNCTION(&AssignStyleState),
    ORVEX_FUNCTION(&GetRectOffsetPtr),
    ORVEX_FUNCTION(&AssignRectOffset),
    ORVEX_FUNCTION((&GetField<int32_t, &GUIStyle::imagePosition>)),
    ORVEX_FUNCTION((&SetField<int32_t, &GUIStyle::imagePosition>)),
    ORVEX_FUNCTION((&GetField<int32_t, &GUIStyle::alignment>)),
    ORVEX_FUNCTION((&SetField<int32_t, &GUIStyle::alignment>)),
    ORVEX_FUNCTION((&GetField<bool, &GUIStyle::wordWrap>)),
    ORVEX_FUNCTION(&SetFlag<&GUIStyle::wordWrap>),
    ORVEX_FUNCTION((&GetField<int32_t, &GUIStyle::textClipping>)),
    ORVEX_FUNCTION((&SetField<int32_t, &GUIStyle::textClipping>)),
    ORVEX_FUNCTION(&GetVector<&GUIStyle::contentOffset>),
    ORVEX_FUNCTION(&SetVector<&GUIStyle::contentOffset>),
    ORVEX_FUNCTION(&GetVector<&GUIStyle::clipOffset>),
    ORVEX_FUNCTION(&SetVector<&GUIStyle::clipOffset>),
    ORVEX_FUNCTION((&GetField<float, &GUIStyle::fixedWidth>)),
    ORVEX_FUNCTION((&SetField<float, &GUIStyle::fixedWidth>)),
    ORVEX_FUNCTION((&GetField<float, &GUIStyle::fixedHeight>)),
    ORVEX_FUNCTION((&SetField<float, &GUIStyle::fixedHeight>)),
    ORVEX_FUNCTION((&GetField<bool, &GUIStyle::stretchWidth>)),
    ORVEX_FUNCTION(&SetFlag<&GUIStyle::stretchWidth>),
    ORVEX_FUNCTION((&GetField<bool, &GUIStyle::stretchHeight>)),
    ORVEX_FUNCTION(&SetFlag<&GUIStyle::stretchHeight>),
    ORVEX_FUNCTION(&GetLineHeight),
    ORVEX_FUNCTION(&SetFont),
    ORVEX_FUNCTION(&GetFont),
    ORVEX_FUNCTION(&GetFont),
    ORVEX_FUNCTION((&GetField<int32_t, &GUIStyle::fontSize>)),
    ORVEX_FUNCTION((&SetField<int32_t, &GUIStyle::fontSize>)),
    ORVEX_FUNCTION((&GetField<int32_t, &GUIStyle::fontStyle>)),
    ORVEX_FUNCTION((&SetField<int32_t, &GUIStyle::fontStyle>)),
    ORVEX_FUNCTION((&GetField<bool, &GUIStyle::richText>)),
    ORVEX_FUNCTION(&SetFlag<&GUIStyle::richText>),
    ORVEX_FUNCTION(&Draw),
    ORVEX_FUNCTION(&Draw2),
    ORVEX_FUNCTION(&SetMouseTooltip),
    ORVEX_FUNCTION(&DrawPrefixLabel),
    ORVEX_FUNCTION(&GetCursorFlashOffset),
    ORVEX_FUNCTION(&DrawCursor),
    ORVEX_FUNCTION(&DrawWithTextSelection),
    ORVEX_FUNCTION(&SetDefaultFontCall),
    ORVEX_FUNCTION(&GetCursorPixelPosition),
    ORVEX_FUNCTION(&GetCursorStringIndex),
    ORVEX_FUNCTION(&CharactersFittingWidth),
    ORVEX_FUNCTION(&CalcSize),
    ORVEX_FUNCTION(&CalcSizeWithConstraints),
    ORVEX_FUNCTION(&CalcHeight),
    ORVEX_FUNCTION(&CalcMinMaxWidth),
    nullptr,
};
#undef ORVEX_FUNCTION
// Catches an entry missing from one table, but not two entries in the wrong order.
static_assert(sizeof(kStyleNames) == sizeof(kStyleFunctions), "one function per name");
} // namespace

// Gives other bindings the same conversion. The returned reference is to the shared record, so any
// later call that converts into s_TempContent replaces what it shows.
const GuiContent& MonoGUIContentToTempNative(MonoObject* content)
{
    return ContentToNative(content, s_TempContent);
}

void RegisterGUIStyleBindings()
{
    // Hands over the addresses of tables with static lifetime. This has to run before managed code
    // first uses one of these calls.
    RegisterInternalCallTable(InternalCallTable{kStyleNames, kStyleFunctions});
}
