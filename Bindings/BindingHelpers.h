#pragma once

// The internal calls (orvex_bindings, Bindings/): every internal call lives
// here, with its managed declaration in Managed/; the scripting bridge
// (orvex_mono) holds no bindings of the object classes. The library stands
// above every other, the player shell included, and reads the shell's records
// directly; the executables that run scripts link it and nothing includes it.
// InternalCallConsistency (tests/Bindings) requires every internal-call method
// of OrvexEngine.dll to be registered and every registered name to be an
// extern of it. A module's registration (its ModuleRegistration) lives in the
// module's bindings file here (the remote screen's alone in the shell,
// Platform/Windows/NScreenBridge.cpp).
//
// What every internal call shares (the binding conventions):
// - the object itself: the native object is the wrapper's first field;
//   GetRef answers it, or raises NullReferenceException (no message) for a
//   null wrapper or a cleared pointer and answers null; the binding returns
//   at once then. Script-owned native records use GetOwnedRef, whose
//   exception says "GetRef".
// - value types travel by address: ReadStruct copies the caller's value in,
//   WriteStruct the result out, field by field as the layouts are the same.
// - strings: StringArgument holds a managed string argument as UTF-8 for the
//   call (null reads as empty unless asked); NewString makes a result from
//   an engine string's bytes.
// - arrays: NewValueArray makes a managed array of plain values,
//   NewStringArray one of strings, CopyArrayArgument reads one,
//   ScriptingStringArrayToVector reads a string array,
//   ScriptingObjectArrayFromPPtrs fills an object array from references,
//   CopyValuesToManagedArray fills an existing array of 16-byte elements.
// - operations: NewManagedOperation (Bindings/AsyncOperationBindings.h)
//   wraps a native asynchronous operation into a new managed object of its
//   class without running a constructor.
// - booleans are one byte, enumerations 32-bit, 64-bit integers one
//   argument on this platform.
// - every argument comes from a script and is checked, except by design the
//   raw addresses of the native-container calls: UnsafeUtility.MemCpy's and
//   Free's pointers and a safety handle's version pointer are used as
//   given, and GL.IssuePluginEvent's callback pointer is called as given (a
//   native plug-in's render-event entry).
// - several managed names share one native function only when their
//   arguments travel in the same registers: on x86-64 a float argument comes
//   in a vector register and an integer in a general one, so a float and an
//   int setter of the same four bytes get one function each (a template).
// - every class's ExtractArrayFromList is the one body in
//   ManagedValueLists.h; the camera's mouse-event ray casts reach the
//   physics modules through their slots (PhysicsModuleInterface.h,
//   Physics2DModuleInterface.h; the hit names the collider and its body)
//   and answer null while a slot is empty.
//
// Threading: the managed caller's thread.

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/PPtr.h"

namespace Bindings
{
// The awake mode of engine objects that scripts create.
constexpr int32_t kAwakeFromScript = 4;

// The wrapper's native pointer; null for a null wrapper.
void* GetNativePointer(MonoObject* self);
// Raises NullReferenceException (with `message`, or none) and answers null
// when the wrapper or its native pointer is null.
void* GetNativePointerOrRaise(MonoObject* self, const char* message);

template<class T>
T* GetRef(MonoObject* self)
{
    return static_cast<T*>(GetNativePointerOrRaise(self, nullptr));
}

template<class T>
T* GetOwnedRef(MonoObject* self)
{
    return static_cast<T*>(GetNativePointerOrRaise(self, "GetRef"));
}

template<class T>
T ReadStruct(const T* address)
{
    T value;
    std::memcpy(&value, address, sizeof(T));
    return value;
}

template<class T>
void WriteStruct(const T& value, T* address)
{
    std::memcpy(address, &value, sizeof(T));
}

class StringArgument
{
public:
    explicit StringArgument(MonoString* text) : m_IsNull(text == nullptr), m_Text(Scripting::StringToUTF8(text)) {}
    StringArgument(const StringArgument&) = delete;
    StringArgument& operator=(const StringArgument&) = delete;

    bool IsNull() const { return m_IsNull; }
    const CoreString& Get() const { return m_Text; }
    const char* c_str() const { return m_Text.c_str(); }

private:
    bool m_IsNull;
    CoreString m_Text;
};

// The engine string's bytes (zero bytes included) as a managed string.
MonoString* NewString(const CoreString& text);

template<class T>
MonoArray* NewValueArray(MonoClass* elementClass, const T* values, uintptr_t count)
{
    MonoArray* array = Scripting::NewArray(elementClass, count);
    if (array == nullptr || count == 0)
        return array;
    std::memcpy(Scripting::GetArrayElementPtr(array, 0, int(sizeof(T))), values, size_t(count) * sizeof(T));
    return array;
}

template<class T>
void CopyArrayArgument(MonoArray* array, dynamic_array<T>& out)
{
    const uintptr_t length = Scripting::GetArrayLength(array);
    out.resize_uninitialized(size_t(length));
    if (length != 0)
        std::memcpy(out.data(), Scripting::GetArrayElementPtr(array, 0, int(sizeof(T))), size_t(length) * sizeof(T));
}

// A managed string[] of the texts, in order.
MonoArray* NewStringArray(const dynamic_array<CoreString>& texts);
// A managed string array's elements as UTF-8, in order (a null element reads
// as ""); a null array gives none.
void ScriptingStringArrayToVector(MonoArray* array, dynamic_array<CoreString>& out);
// Element start + k of `array` gets the wrapper of reference k (the live
// object, else the one loaded for it; null for reference 0 or neither);
// other elements stay. Never writes past the array's end; answers the
// reference count.
template<class T>
uint32_t ScriptingObjectArrayFromPPtrs(MonoArray* array, const dynamic_array<PPtr<T>>& references, uintptr_t start)
{
    const uintptr_t length = Scripting::GetArrayLength(array);
    for (uintptr_t k = 0; k < references.size() && start + k < length; ++k)
        Scripting::SetArrayElementObject(array, start + k, Scripting::ScriptingWrapperForPPtr(references[k]));
    return uint32_t(references.size());
}

// Copies each 16-byte native element into the managed element of the same
// index (as many as both hold); answers the native count.
uintptr_t CopyValuesToManagedArray(MonoArray* array, const void* elements, uintptr_t count);

// A managed value type of the engine assembly and the size of its native
// record.
struct ManagedLayout
{
    const char* name;
    int32_t size;
};
// Logs an error for each class of the engine assembly's `nameSpace` whose
// instance size (without the object header) differs from its record's: a
// record copied raw past a drifted layout would be read or written past its
// end. Classes that are not there are skipped.
void CheckManagedLayouts(const char* nameSpace, const ManagedLayout* layouts, size_t count);
} // namespace Bindings
