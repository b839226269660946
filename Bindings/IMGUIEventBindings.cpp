// The internal calls of OrvexEngine.Event: the managed event wraps one
// GuiEventRecord (its address in the wrapper's native pointer). "Init" and
// "InitCopy" make a record the event owns ("Cleanup" frees it), "InitPtr"
// binds one it does not; "Internal_SetNativeEvent" makes a record the current
// event of its display's GUI state. Accessors on a null event or address
// raise NullReferenceException "GetRef". A record whose display lies outside
// 0..7 is read and made current against display 0's state.
//
// Threading: main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/IMGUIBindings.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/IMGUI/GUIEventTypes.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Interfaces/GuiEventRecord.h"
#include "Runtime/PlayerLoop/GUIEventManager.h"

namespace
{
using Bindings::GetOwnedRef;

GuiEventRecord* NewRecord()
{
    return ORVEX_NEW_ALIGNED(GuiEventRecord, kMemEditorGui, 16);
}

void Init(MonoObject* self, int32_t display)
{
    GuiEventRecord* record = NewRecord();
    record->displayIndex = display;
    Scripting::SetCachedNativePointer(self, record);
}

void Cleanup(MonoObject* self)
{
    if (GuiEventRecord* record = static_cast<GuiEventRecord*>(Bindings::GetNativePointer(self)))
        ORVEX_DELETE(record, kMemEditorGui);
}

void InitCopy(MonoObject* self, MonoObject* other)
{
    const GuiEventRecord* source = GetOwnedRef<GuiEventRecord>(other);
    if (source == nullptr)
        return;
    GuiEventRecord* record = NewRecord();
    *record = *source;
    Scripting::SetCachedNativePointer(self, record);
}

void InitPtr(MonoObject* self, void* address)
{
    Scripting::SetCachedNativePointer(self, address);
}

void CopyFromPtr(MonoObject* self, const GuiEventRecord* address)
{
    if (GuiEventRecord* record = GetOwnedRef<GuiEventRecord>(self))
        *record = *address;
}

void SetNativeEvent(GuiEventRecord* address)
{
    if (address != nullptr && HaveImmediateGuiStates())
        GetImmediateGuiStateForDisplay(address->displayIndex).SetEvent(address);
}

int32_t GetFilteredType(MonoObject* self)
{
    const GuiEventRecord* record = GetOwnedRef<GuiEventRecord>(self);
    if (record == nullptr)
        return 0;
    if (!HaveImmediateGuiStates())
        return record->type;
    return GetFilteredEventType(GetImmediateGuiStateForDisplay(record->displayIndex), *record);
}

int32_t TypeForControl(MonoObject* self, int32_t controlId)
{
    const GuiEventRecord* record = GetOwnedRef<GuiEventRecord>(self);
    if (record == nullptr)
        return 0;
    if (!HaveImmediateGuiStates())
        return record->type;
    return GetTypeForControl(GetImmediateGuiStateForDisplay(record->displayIndex), *record, controlId);
}

template<class T, T GuiEventRecord::*Field>
T GetField(MonoObject* self)
{
    const GuiEventRecord* record = GetOwnedRef<GuiEventRecord>(self);
    return record != nullptr ? record->*Field : T();
}

template<class T, T GuiEventRecord::*Field>
void SetField(MonoObject* self, T value)
{
    if (GuiEventRecord* record = GetOwnedRef<GuiEventRecord>(self))
        record->*Field = value;
}

template<Vector2f GuiEventRecord::*Field>
void GetVector(MonoObject* self, Vector2f* out)
{
    if (const GuiEventRecord* record = GetOwnedRef<GuiEventRecord>(self))
        Bindings::WriteStruct(record->*Field, out);
}

template<Vector2f GuiEventRecord::*Field>
void SetVector(MonoObject* self, const Vector2f* value)
{
    if (GuiEventRecord* record = GetOwnedRef<GuiEventRecord>(self))
        record->*Field = Bindings::ReadStruct(value);
}

// The key code travels as the managed KeyCode (32 bits) and is kept in 16.
int32_t GetKeyCode(MonoObject* self)
{
    const GuiEventRecord* record = GetOwnedRef<GuiEventRecord>(self);
    return record != nullptr ? record->keyCode : 0;
}

void SetKeyCode(MonoObject* self, int32_t keyCode)
{
    if (GuiEventRecord* record = GetOwnedRef<GuiEventRecord>(self))
        record->keyCode = static_cast<uint16_t>(keyCode);
}

MonoString* GetCommandName(MonoObject* self)
{
    const GuiEventRecord* record = GetOwnedRef<GuiEventRecord>(self);
    return record != nullptr ? Bindings::NewString(record->commandName) : nullptr;
}

// A null text clears the name.
void SetCommandName(MonoObject* self, MonoString* text)
{
    if (GuiEventRecord* record = GetOwnedRef<GuiEventRecord>(self))
        record->commandName = Scripting::StringToUTF8(text);
}

void Use(MonoObject* self)
{
    if (GuiEventRecord* record = GetOwnedRef<GuiEventRecord>(self))
        record->type = kGuiUsed;
}

bool PopEvent(MonoObject* self)
{
    GuiEventRecord* record = GetOwnedRef<GuiEventRecord>(self);
    return record != nullptr && GetInputEventQueue().Pop(*record);
}

int32_t GetEventCount()
{
    return GetInputEventQueue().GetCount();
}

#define ORVEX_EVENT_CALL(name) "OrvexEngine.Event::" name
const char* const kEventNames[] = {
    ORVEX_EVENT_CALL("Init"),
    ORVEX_EVENT_CALL("Cleanup"),
    ORVEX_EVENT_CALL("InitCopy"),
    ORVEX_EVENT_CALL("InitPtr"),
    ORVEX_EVENT_CALL("CopyFromPtr"),
    ORVEX_EVENT_CALL("get_rawType"),
    ORVEX_EVENT_CALL("get_type"),
    ORVEX_EVENT_CALL("set_type"),
    ORVEX_EVENT_CALL("GetTypeForControl"),
    ORVEX_EVENT_CALL("INTERNAL_CALL_Internal_SetMousePosition"),
    ORVEX_EVENT_CALL("Internal_GetMousePosition"),
    ORVEX_EVENT_CALL("INTERNAL_CALL_Internal_SetMouseDelta"),
    ORVEX_EVENT_CALL("Internal_GetMouseDelta"),
    ORVEX_EVENT_CALL("get_button"),
    ORVEX_EVENT_CALL("set_button"),
    ORVEX_EVENT_CALL("get_modifiers"),
    ORVEX_EVENT_CALL("set_modifiers"),
    ORVEX_EVENT_CALL("get_pressure"),
    ORVEX_EVENT_CALL("set_pressure"),
    ORVEX_EVENT_CALL("get_clickCount"),
    ORVEX_EVENT_CALL("set_clickCount"),
    ORVEX_EVENT_CALL("get_character"),
    ORVEX_EVENT_CALL("set_character"),
    ORVEX_EVENT_CALL("get_commandName"),
    ORVEX_EVENT_CALL("set_commandName"),
    ORVEX_EVENT_CALL("get_keyCode"),
    ORVEX_EVENT_CALL("set_keyCode"),
    ORVEX_EVENT_CALL("Internal_SetNativeEvent"),
    ORVEX_EVENT_CALL("get_displayIndex"),
    ORVEX_EVENT_CALL("set_displayIndex"),
    ORVEX_EVENT_CALL("Internal_Use"),
    ORVEX_EVENT_CALL("PopEvent"),
    ORVEX_EVENT_CALL("GetEventCount"),
    nullptr,
};
#undef ORVEX_EVENT_CALL

#define ORVEX_FUNCTION(f) reinterpret_cast<const void*>(f)
const void* const kEventFunctions[] = {
    ORVEX_FUNCTION(&Init),
    ORVEX_FUNCTION(&Cleanup),
    ORVEX_FUNCTION(&InitCopy),
    ORVEX_FUNCTION(&InitPtr),
    ORVEX_FUNCTION(&CopyFromPtr),
    ORVEX_FUNCTION((&GetField<int32_t, &GuiEventRecord::type>)),
    ORVEX_FUNCTION(&GetFilteredType),
    ORVEX_FUNCTION((&SetField<int32_t, &GuiEventRecord::type>)),
    ORVEX_FUNCTION(&TypeForControl),
    ORVEX_FUNCTION(&SetVector<&GuiEventRecord::mousePosition>),
    ORVEX_FUNCTION(&GetVector<&GuiEventRecord::mousePosition>),
    ORVEX_FUNCTION(&SetVector<&GuiEventRecord::delta>),
    ORVEX_FUNCTION(&GetVector<&GuiEventRecord::delta>),
    ORVEX_FUNCTION((&GetField<int32_t, &GuiEventRecord::button>)),
    ORVEX_FUNCTION((&SetField<int32_t, &GuiEventRecord::button>)),
    ORVEX_FUNCTION((&GetField<int32_t, &GuiEventRecord::modifiers>)),
    ORVEX_FUNCTION((&SetField<int32_t, &GuiEventRecord::modifiers>)),
    ORVEX_FUNCTION((&GetField<float, &GuiEventRecord::pressure>)),
    ORVEX_FUNCTION((&SetField<float, &GuiEventRecord::pressure>)),
    ORVEX_FUNCTION((&GetField<int32_t, &GuiEventRecord::clickCount>)),
    ORVEX_FUNCTION((&SetField<int32_t, &GuiEventRecord::clickCount>)),
    ORVEX_FUNCTION((&GetField<uint16_t, &GuiEventRecord::character>)),
    ORVEX_FUNCTION((&SetField<uint16_t, &GuiEventRecord::character>)),
    ORVEX_FUNCTION(&GetCommandName),
    ORVEX_FUNCTION(&SetCommandName),
    ORVEX_FUNCTION(&GetKeyCode),
    ORVEX_FUNCTION(&SetKeyCode),
    ORVEX_FUNCTION(&SetNativeEvent),
    ORVEX_FUNCTION((&GetField<int32_t, &GuiEventRecord::displayIndex>)),
    ORVEX_FUNCTION((&SetField<int32_t, &GuiEventRecord::displayIndex>)),
    ORVEX_FUNCTION(&Use),
    ORVEX_FUNCTION(&PopEvent),
    ORVEX_FUNCTION(&GetEventCount),
    nullptr,
};
#undef ORVEX_FUNCTION
static_assert(sizeof(kEventNames) == sizeof(kEventFunctions), "one function per name");
} // namespace

void RegisterIMGUIEventBindings()
{
    RegisterInternalCallTable(InternalCallTable{kEventNames, kEventFunctions});
}
