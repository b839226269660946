#pragma once

// The binding of engine objects and their managed wrappers.
//
// An engine object scripts can see has at most one wrapper: an object of the
// engine assembly's class named after the object's class (or the nearest
// base below the root Object that has one). Wrappers are made on demand
// (Scripting::ScriptingWrapperFor, ScriptingClasses.h) and connected under
// the object-creation lock: the native pointer goes into the wrapper's first
// field and the object takes a strong GC handle on the wrapper. When two
// threads connect wrappers to one object, the first wins and every caller
// gets it; the loser is left to the collector. A destroyed object releases
// its handle and clears the wrapper's native pointer, so the wrapper stays
// valid for the collector while bindings on it raise NullReferenceException.
//
// Script behaviours are the exception: their managed object is the script
// instance the behaviour makes (MonoBehaviour.h), never a generic wrapper.
//
// The native pointer sits right after the runtime's object header; the
// scripting start-up checks the engine assembly's field offset against it,
// and GetCachedNativePointer / SetCachedNativePointer are its one reader and
// writer.
//
// Threading: on a thread attached to the scripting domain; connecting may run
// on any such thread, the rest runs on the main thread.
//
// The offset is kMonoFirstFieldOffset. ScriptingWrapperFor never makes a
// wrapper for a script behaviour. ScriptableObjects are MonoBehaviours without
// game object (ScriptableObjectCreation.h).

#include <cstdint>

#include "Runtime/ObjectModel/PPtr.h"

typedef struct _MonoClass MonoClass;
typedef struct _MonoObject MonoObject;
typedef struct _MonoString MonoString;

class Object;
struct ManagedObjectHandle;
struct RuntimeTypeRecord;

namespace Scripting
{
// The wrapper's native pointer; null for a null wrapper.
void* GetCachedNativePointer(MonoObject* wrapper);
// Nothing for a null wrapper.
void SetCachedNativePointer(MonoObject* wrapper, void* nativeObject);
// The instance id of the engine object the wrapper points at; 0 when the
// wrapper or its pointer is null.
int32_t GetInstanceIDFromWrapper(MonoObject* wrapper);

// The managed class of an engine class: the engine assembly's class of its
// name (in the engine's namespaces, the root one first), else of its nearest
// base; null once the next base would be the root
// Object. The exact form does not walk.
MonoClass* ClassForNativeType(const RuntimeTypeRecord* type);
MonoClass* ClassForNativeTypeExact(const RuntimeTypeRecord* type);
// The engine class a managed class stands for: its own name (the engine's
// ScriptableObject reads as MonoBehaviour) when the registry has that class
// and both agree on being a behaviour, else the same for its managed base;
// null for a class outside the engine's Object tree.
const RuntimeTypeRecord* NativeTypeForManagedClass(MonoClass* klass);

// A new object of the class connected to `object`; the wrapper that won
// (possibly another thread's), or null when nothing could be made.
MonoObject* NewObjectForNative(MonoClass* klass, Object* object);
// NewObjectForNative, then the class's parameterless constructor on the
// wrapper; an escaping exception is stored in `exception`.
MonoObject* NewObjectForNativeAndConstruct(MonoClass* klass, Object* object, MonoObject** exception);
// Under the object-creation lock: the object's live wrapper when it has one,
// else `wrapper`, now pointing at the object and held by its strong handle.
MonoObject* ConnectScriptingWrapperToObject(MonoObject* wrapper, Object* object);
// The wrapper of the object with the id (loaded when needed); null for 0.
MonoObject* ScriptingWrapperForInstanceID(int32_t instanceID);
// The same for a persistent reference.
template<class T>
MonoObject* ScriptingWrapperForPPtr(const PPtr<T>& reference)
{
    return ScriptingWrapperForInstanceID(reference.GetInstanceID());
}
// Bit 23 of a call's mode word: the call comes while the loading thread
// deserializes, so nothing may start a load.
constexpr uint32_t kModeWhileLoading = 1u << 23;
// Without that bit as ScriptingWrapperForInstanceID; with it, the wrapper of
// the live object of the id or of one the store has read but not integrated
// yet, else null; never loads.
MonoObject* ScriptingWrapperWhileLoading(int32_t instanceID, uint32_t modeWord);

// The wrapper of a native record that embeds its own handle: the handle's
// live target, else (a collected target released first) a new object of the
// class held strongly, pointing at the record.
MonoObject* GetOrCreateWrapperForHandle(ManagedObjectHandle& handle, void* record, MonoClass* klass);

// The address of a managed string's UTF-16 characters; null for null.
const uint16_t* GetStringChars(MonoString* text);
} // namespace Scripting

// The bindings' one-word holder of a managed reference (an argument or a
// result): the reference, the native pointer of a held wrapper and the
// characters of a held string.
struct ScriptingObjectHolder
{
    MonoObject* object = nullptr;

    MonoObject* Get() const { return object; }
    void* GetNativePointer() const { return Scripting::GetCachedNativePointer(object); }
    const uint16_t* GetChars() const { return Scripting::GetStringChars(reinterpret_cast<MonoString*>(object)); }
};

// Reset, ResetFromContext, then (with `awake`) AwakeAfterLoad with the
// add-component mode (4): what an object made by a script goes through.
void ResetAndAwakeFromScript(Object& object, bool awake);
