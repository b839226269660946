#pragma once

// What every stream kind's converters share: the engine assembly's and
// corlib's classes the field walk and the tables need, the address of a
// field inside a target, arrays and generic lists behind a field, nested
// targets, and the engine objects behind managed wrappers. The JSON kinds
// use the same helpers.
//
// Threading: the class record is filled on the main thread while scripts
// load (RegisterAllScriptFieldConverterTables) and only read otherwise; the
// helpers run on any thread attached to the scripting runtime.

#include <cstdint>

#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/Serialization/ScriptFieldTransfer.h"

class Object;

// The runtime's type codes the field walk tests.
enum ScriptTypeKind : int32_t
{
    kScriptTypeI8 = 0x0a,
    kScriptTypeU8 = 0x0b,
    kScriptTypeValueType = 0x11,
    kScriptTypeClass = 0x12,
    kScriptTypeGenericInstance = 0x15,
    kScriptTypeSzArray = 0x1d,
};

struct ScriptSerializationClasses
{
    MonoImage* engineImage = nullptr;
    MonoImage* corlibImage = nullptr;
    MonoClass* engineObject = nullptr;
    MonoClass* monoBehaviour = nullptr;
    // Null when the engine assembly has none.
    MonoClass* scriptableObject = nullptr;
    MonoClass* serializeField = nullptr;
    MonoClass* serializePrivateVariables = nullptr;
    MonoClass* callbackReceiver = nullptr;
    MonoMethod* onBeforeSerialize = nullptr;
    MonoMethod* onAfterDeserialize = nullptr;
    MonoClass* multicastDelegate = nullptr;
    // The managed GUIStyle class; null without the immediate-mode GUI.
    MonoClass* guiStyle = nullptr;
};

const ScriptSerializationClasses& GetScriptSerializationClasses();
// Fills the record from the engine image of GetCoreScriptingClasses; false
// (record cleared) without an engine image or its Object class.
bool InitializeScriptSerializationClasses();
void ClearScriptSerializationClasses();

// The address of a field of runtime offset `offset` inside `target`.
inline char* ScriptFieldAddress(const ScriptTransferTarget& target, int32_t offset)
{
    if (target.isObject)
        return target.pointer + offset;
    return target.pointer + target.baseOffset + offset - static_cast<int32_t>(kMonoObjectHeaderSize);
}

inline MonoObject** ScriptFieldObjectSlot(const ScriptTransferTarget& target, int32_t offset)
{
    return reinterpret_cast<MonoObject**>(ScriptFieldAddress(target, offset));
}

// The native engine object behind a wrapper (null for null or a wrapper whose
// object is gone), its instance id (0 for those), and the wrapper of the
// object an id names after a transfer with `flags` (null for 0 or a missing
// object); no class check.
Object* GetWrapperNativeObject(MonoObject* wrapper);
int32_t GetWrapperInstanceID(MonoObject* wrapper);
MonoObject* WrapperForTransferredInstanceID(int32_t instanceID, TransferFlags flags);

// The array behind an array or list field: {array, length}; {null, -1} for a
// null field or a null container. For a list, length is its count.
ScriptArrayAccess ReadScriptArrayField(const ScriptTransferCommandData& data, const ScriptTransferTarget& target);
// Stores the array back: an array field takes it; a list field takes it as
// its backing array with its count set to `access.length` (a null list field
// gets a new list first).
void WriteScriptArrayField(const ScriptTransferCommandData& data, const ScriptTransferTarget& target,
                           const ScriptArrayAccess& access);
// A new array of `count` elements of `elementClass` in place of `access`'s
// when its length differs (a null array always gets one).
void ResizeScriptArray(ScriptArrayAccess& access, MonoClass* elementClass, int32_t count);
// The address of element `index` of an array of `elementSize`-byte elements.
char* ScriptArrayElement(MonoArray* array, int32_t index, int32_t elementSize);

// The target of a nested object field inside `container`: a value type
// inline; a reference type's object, made (constructor run) and stored when
// the field is null. With a null container pointer a value type gets a
// scratch box and a reference type a null pointer.
ScriptTransferTarget NestedScriptTarget(const ScriptTransferCommandData& data, const ScriptTransferTarget& container);
// The target of element `index` of an array of nested objects; a null
// element of a reference type is made (constructor run) and stored first.
ScriptTransferTarget NestedScriptElementTarget(const ScriptTransferCommandData& data, MonoArray* array, int32_t index);
// A new object of `klass` with its parameterless constructor run (an
// escaping exception is logged); null when it cannot be allocated.
MonoObject* NewScriptObjectWithConstructor(MonoClass* klass);

// The native record behind a structure wrapper (AnimationCurve, Gradient,
// RectOffset, GUIStyle: the first field, made by the wrapper's constructor);
// null for a null wrapper.
template<class T>
T* ScriptWrapperNative(MonoObject* wrapper)
{
    return wrapper != nullptr ? *reinterpret_cast<T**>(reinterpret_cast<char*>(wrapper) + kMonoFirstFieldOffset)
                              : nullptr;
}
// The wrapper in `slot`, made (constructor run) and stored when null.
MonoObject* EnsureScriptWrapper(MonoObject** slot, MonoClass* klass);
// Tells a GUI style wrapper that it holds a freshly read value (its
// "InternalOnAfterDeserialize"); nothing for null.
void InvokeStyleAfterDeserialize(MonoObject* style);

// Runs the commands that follow the current one and belong to it (its
// nested command count) against `target`, and moves the context past them;
// run again for every element of an array, then skipped once.
void RunNestedScriptCommands(const ScriptTransferCommandData& data, ScriptTransferContext& context,
                             const ScriptTransferTarget& target);
// Runs the nested commands against `target` without moving the context.
void RunNestedScriptCommandsInPlace(const ScriptTransferCommandData& data, const ScriptTransferContext& context,
                                    const ScriptTransferTarget& target);
// Moves the context past the current command's nested commands unrun.
void SkipNestedScriptCommands(const ScriptTransferCommandData& data, ScriptTransferContext& context);

// Calls the callback of a callback command on the context's target.
void InvokeScriptSerializationCallbackOn(const ScriptTransferCommandData& data, const ScriptTransferTarget& target);
