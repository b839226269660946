// Internal calls of OrvexEngine.Object: names, hide flags, cloning,
// destruction and the searches over all objects.

#include "Bindings/ObjectBindings.h"

#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/ObjectModel/Instantiation.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::NativeObjectOrRaise;
using ObjectBindingSupport::RegisterBindings;

namespace
{
// The value is asked from the native class at each call, so a change in Object's layout needs no
// edit here.
int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject()
{
    return static_cast<int32_t>(Object::GetInstanceIDOffset());
}

// Runs the same search as Object_FindObjectsOfTypeIncludingAssets, with 1 instead of 0 as the
// second argument. The table also binds this body to FindSceneObjectsOfType, so a change here
// changes both script calls.
MonoArray* Object_FindObjectsOfType(MonoObject* type)
{
    return Scripting::FindAllObjectsOfType(type, 1);
}

MonoArray* Object_FindObjectsOfTypeIncludingAssets(MonoObject* type)
{
    return Scripting::FindAllObjectsOfType(type, 0);
}

void Object_EnsureRunningOnMainThread()
{
    // The exception is left pending and this function returns normally; script code sees it once
    // control is back on the managed side.
    if (!IsMainThread())
        Scripting::RaiseOrvexException("EnsureRunningOnMainThread can only be called from the main thread");
}

// The wrapper is resolved without raising, so a null or already destroyed object reaches
// DestroyObjectFromScript as a null pointer and is dealt with there. DestroyObject is bound to
// this body too.
void Object_Destroy(MonoObject* object, float delay)
{
    Scripting::DestroyObjectFromScript(NativeObjectOf<Object>(object), delay);
}

void Object_DestroyImmediate(MonoObject* object, bool allowDestroyingAssets)
{
    Scripting::DestroyObjectImmediateFromScript(NativeObjectOf<Object>(object), allowDestroyingAssets);
}

// "name (OrvexEngine.Class)", a behaviour naming its script class.
CoreString DescribeObject(Object& object)
{
    // The engine class name is the default answer, for example "OrvexEngine.Transform"; a
    // behaviour with a script class replaces it below.
    CoreString className = CoreString("OrvexEngine.") + object.GetType()->className;
    // The type test has to come before the static_cast, which is valid just for an object that
    // really is a MonoBehaviour.
    if (object.IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
    {
        // A behaviour whose script class is null keeps the engine class name.
        if (MonoClass* scriptClass = static_cast<MonoBehaviour&>(object).GetScriptClass())
        {
            const char* nameSpace = Scripting::GetClassNamespace(scriptClass);
            // A class Door in namespace Game gives "Game.Door"; with a null or empty namespace it
            // gives "Door", without a leading dot. An object named "Gate" is then described as
            // "Gate (Game.Door)".
            className = nameSpace != nullptr && *nameSpace != '\0'
                            ? CoreString(nameSpace) + "." + Scripting::GetClassName(scriptClass)
                            : CoreString(Scripting::GetClassName(scriptClass));
        }
    }
    return CoreString(object.GetName()) + " (" + className + ")";
}

MonoString* Object_ToString(MonoObject* self)
{
    // Resolved without raising, unlike in the name and hide flag calls, so that printing a null or
    // destroyed object yields the text "null" instead of an exception.
    Object* object = NativeObjectOf<Object>(self);
    const CoreString text = object != nullptr ? DescribeObject(*object) : CoreString("null");
    return Scripting::NewStringWithLength(text.c_str(), static_cast<uint32_t>(text.size()));
}

// A copy that came back null becomes a null wrapper, so CopyOf can pass on the result of its
// callable unchecked.
MonoObject* WrapperOfCopy(Object* copy)
{
    return copy != nullptr ? Scripting::ScriptingWrapperFor(copy) : nullptr;
}

// The wrapper of `copy(original)`; a missing original raises.
template<class Copy>
MonoObject* CopyOf(MonoObject* self, Copy copy)
{
    // For a missing original the exception is already pending when null comes back, and the
    // callable is not run.
    Object* object = NativeObjectOrRaise<Object>(self);
    return object != nullptr ? WrapperOfCopy(copy(*object)) : nullptr;
}

// The wrapper of `copy(original, parent)`; a missing parent raises first.
template<class Copy>
MonoObject* CopyUnder(MonoObject* self, MonoObject* parent, Copy copy)
{
    // The parent is resolved before the original, so when both are missing the exception is the
    // parent's and nothing has been copied.
    Transform* parentTransform = NativeObjectOrRaise<Transform>(parent);
    if (parentTransform == nullptr)
        return nullptr;
    // Capturing by reference is sound here because CopyOf runs the lambda before it returns, while
    // parentTransform and copy are still in scope.
    return CopyOf(self, [&](Object& object) { return copy(object, *parentTransform); });
}

MonoObject* Object_Internal_CloneSingle(MonoObject* self)
{
    return CopyOf(self, [](Object& object) { return InstantiateObject(object); });
}

MonoObject* Object_Internal_CloneSingleWithParent(MonoObject* self, MonoObject* parent, bool worldPositionStays)
{
    return CopyUnder(self, parent,
                     [&](Object& object, Transform& parentTransform)
                     { return InstantiateObjectWithParent(object, parentTransform, worldPositionStays); });
}

MonoObject* Object_INTERNAL_CALL_Internal_InstantiateSingle(MonoObject* self, const Vector3f* position,
                                                            const Quaternionf* rotation)
{
    // The pose is read inside the lambda, so position and rotation are not touched when the
    // original is missing.
    return CopyOf(self,
                  [&](Object& object) {
                      return InstantiateObjectAtPoseAndAwake(object, Bindings::ReadStruct(position),
                                                             Bindings::ReadStruct(rotation));
                  });
}

MonoObject* Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent(MonoObject* self, MonoObject* parent,
                                                                      const Vector3f* position,
                                                                      const Quaternionf* rotation)
{
    return CopyUnder(self, parent,
                     [&](Object& object, Transform& parentTransform)
                     {
                         return InstantiateObjectAtPoseWithParent(
                             object, parentTransform, Bindings::ReadStruct(position), Bindings::ReadStruct(rotation));
                     });
}

MonoString* Object_get_name(MonoObject* self)
{
    // Null is returned along with the pending exception when the object is missing.
    Object* object = NativeObjectOrRaise<Object>(self);
    return object != nullptr ? Scripting::NewStringUTF8(object->GetName()) : nullptr;
}

void Object_set_name(MonoObject* self, MonoString* name)
{
    // The converted UTF-8 string is a temporary that lives to the end of the full statement, so
    // the pointer from c_str() is valid during SetName and no longer.
    if (Object* object = NativeObjectOrRaise<Object>(self))
        object->SetName(Scripting::StringToUTF8(name).c_str());
}

int32_t Object_get_hideFlags(MonoObject* self)
{
    // The 0 given for a missing object accompanies a pending exception, so it is not mistaken for
    // an object without flags.
    Object* object = NativeObjectOrRaise<Object>(self);
    return object != nullptr ? static_cast<int32_t>(object->GetHideFlags()) : 0;
}

void Object_set_hideFlags(MonoObject* self, int32_t flags)
{
    // The cast keeps the bit pattern: -1 from a script is handed on as 0xFFFFFFFF, and the
    // getter's opposite cast turns that value back into -1.
    if (Object* object = NativeObjectOrRaise<Object>(self))
        object->SetHideFlags(static_cast<uint32_t>(flags));
}

bool Object_DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    // An ID of 0 is answered at once, without taking the lock or asking the store.
    if (instanceID == 0)
        return false;
    // The lock is held for the map lookup alone. Just the result of the comparison leaves the
    // locked section, not the pointer, because the object could be gone after the unlock.
    LockObjectCreation();
    const bool loaded = FindObjectInInstanceIDMap(instanceID) != nullptr;
    UnlockObjectCreation();
    // The persistent store is asked after the lock is released, and just when the object is not in
    // memory. An object that could still be loaded therefore counts as existing.
    return loaded || GetPersistentObjectStore().IsObjectAvailable(instanceID);
}
} // namespace

// Defined outside the unnamed namespace, unlike the other call bodies here, because the header
// declares it for use by a second table.
void DontDestroyOnLoadBinding(MonoObject* target)
{
    if (Object* object = NativeObjectOf<Object>(target))
        GetSceneManager().DontDestroyOnLoad(*object);
}

void RegisterObjectBindings()
{
    // The rows carry bare method names; the class name is handed over once, with the whole table.
    // Two names may share one body, as Destroy and DestroyObject do. The names have to match the
    // managed declarations letter for letter, since they are plain text that the compiler cannot
    // check.
    const BindingEntry entries[] = {
        {"GetOffsetOfInstanceIDInCPlusPlusObject", BindingFunction(&Object_GetOffsetOfInstanceIDInCPlusPlusObject)},
        {"FindObjectsOfType", BindingFunction(&Object_FindObjectsOfType)},
        {"FindSceneObjectsOfType", BindingFunction(&Object_FindObjectsOfType)},
        {"FindObjectsOfTypeIncludingAssets", BindingFunction(&Object_FindObjectsOfTypeIncludingAssets)},
        {"EnsureRunningOnMainThread", BindingFunction(&Object_EnsureRunningOnMainThread)},
        {"Destroy", BindingFunction(&Object_Destroy)},
        {"DestroyObject", BindingFunction(&Object_Destroy)},
        {"DestroyImmediate", BindingFunction(&Object_DestroyImmediate)},
        {"ToString", BindingFunction(&Object_ToString)},
        {"Internal_CloneSingle", BindingFunction(&Object_Internal_CloneSingle)},
        {"Internal_CloneSingleWithParent", BindingFunction(&Object_Internal_CloneSingleWithParent)},
        {"INTERNAL_CALL_Internal_InstantiateSingle", BindingFunction(&Object_INTERNAL_CALL_Internal_InstantiateSingle)},
        {"INTERNAL_CALL_Internal_InstantiateSingleWithParent",
         BindingFunction(&Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent)},
        {"get_name", BindingFunction(&Object_get_name)},
        {"set_name", BindingFunction(&Object_set_name)},
        {"get_hideFlags", BindingFunction(&Object_get_hideFlags)},
        {"set_hideFlags", BindingFunction(&Object_set_hideFlags)},
        {"DoesObjectWithInstanceIDExist", BindingFunction(&Object_DoesObjectWithInstanceIDExist)},
        {"DontDestroyOnLoad", BindingFunction(&DontDestroyOnLoadBinding)},
    };
    RegisterBindings("OrvexEngine.Object", entries);
}
