// Internal calls of OrvexEngine.Object: names, hide flags, cloning,
// destruction and the searches over all objects.

#include "Runtime/Mono/Bindings/ObjectBindings.h"

#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Mono/Bindings/Internal/BindingSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/ObjectModel/Instantiation.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::NativeObjectOrRaise;
using ObjectBindingSupport::RegisterBindings;

namespace
{
int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject()
{
    return static_cast<int32_t>(Object::GetInstanceIDOffset());
}

// Differs from the IncludingAssets variant only in the second argument, 1 here and 0 there.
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
    if (!IsMainThread())
        Scripting::RaiseOrvexException("EnsureRunningOnMainThread can only be called from the main thread");
}

void Object_Destroy(MonoObject* object, float delay)
{
    // This lookup can give null without raising, as the ToString binding shows, so a missing
    // native object is passed on to the service and not filtered here.
    Scripting::DestroyObjectFromScript(NativeObjectOf<Object>(object), delay);
}

void Object_DestroyImmediate(MonoObject* object, bool allowDestroyingAssets)
{
    Scripting::DestroyObjectImmediateFromScript(NativeObjectOf<Object>(object), allowDestroyingAssets);
}

// "name (OrvexEngine.Class)", a behaviour naming its script class.
CoreString DescribeObject(Object& object)
{
    // The form for native classes: an object called Root with class name Transform becomes Root
    // (OrvexEngine.Transform). A behaviour without a script class keeps this form too.
    CoreString className = CoreString("OrvexEngine.") + object.GetType()->className;
    if (object.IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
    {
        if (MonoClass* scriptClass = static_cast<MonoBehaviour&>(object).GetScriptClass())
        {
            const char* nameSpace = Scripting::GetClassNamespace(scriptClass);
            // A script class replaces the whole prefix, so class Door in namespace Game reads
            // Game.Door. Without a namespace, null or empty, it is just Door, with no leading dot.
            className = nameSpace != nullptr && *nameSpace != '\0'
                            ? CoreString(nameSpace) + "." + Scripting::GetClassName(scriptClass)
                            : CoreString(Scripting::GetClassName(scriptClass));
        }
    }
    return CoreString(object.GetName()) + " (" + className + ")";
}

MonoString* Object_ToString(MonoObject* self)
{
    Object* object = NativeObjectOf<Object>(self);
    // A missing native object yields the text null where the name getter would raise, so scripts
    // can still print a reference whose object is gone.
    const CoreString text = object != nullptr ? DescribeObject(*object) : CoreString("null");
    return Scripting::NewStringWithLength(text.c_str(), static_cast<uint32_t>(text.size()));
}

MonoObject* Object_Internal_CloneSingle(MonoObject* self)
{
    Object* object = NativeObjectOrRaise<Object>(self);
    if (object == nullptr)
        return nullptr;
    Object* clone = InstantiateObject(*object);
    return clone != nullptr ? Scripting::ScriptingWrapperFor(clone) : nullptr;
}

MonoObject* Object_Internal_CloneSingleWithParent(MonoObject* self, MonoObject* parent, bool worldPositionStays)
{
    // The parent is resolved first: when both arguments are bad, the parent is the one reported
    // and the source object is never looked up.
    Transform* parentTransform = NativeObjectOrRaise<Transform>(parent);
    if (parentTransform == nullptr)
        return nullptr;
    Object* object = NativeObjectOrRaise<Object>(self);
    if (object == nullptr)
        return nullptr;
    Object* clone = InstantiateObjectWithParent(*object, *parentTransform, worldPositionStays);
    return clone != nullptr ? Scripting::ScriptingWrapperFor(clone) : nullptr;
}

MonoString* Object_get_name(MonoObject* self)
{
    Object* object = NativeObjectOrRaise<Object>(self);
    return object != nullptr ? Scripting::NewStringUTF8(object->GetName()) : nullptr;
}

void Object_set_name(MonoObject* self, MonoString* name)
{
    // The converted string is a temporary that lives to the end of this statement, so its pointer
    // is good for the SetName call only.
    if (Object* object = NativeObjectOrRaise<Object>(self))
        object->SetName(Scripting::StringToUTF8(name).c_str());
}

int32_t Object_get_hideFlags(MonoObject* self)
{
    Object* object = NativeObjectOrRaise<Object>(self);
    return object != nullptr ? static_cast<int32_t>(object->GetHideFlags()) : 0;
}

void Object_set_hideFlags(MonoObject* self, int32_t flags)
{
    // The cast keeps the bit pattern: -1 from a script arrives as 0xFFFFFFFF, and the getter's
    // cast does the reverse.
    if (Object* object = NativeObjectOrRaise<Object>(self))
        object->SetHideFlags(static_cast<uint32_t>(flags));
}

bool Object_DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    if (instanceID == 0)
        return false;
    // The map is read under the creation lock. Only the yes or no leaves the locked section, since
    // the object pointer could go stale once the lock is released.
    LockObjectCreation();
    const bool loaded = FindObjectInInstanceIDMap(instanceID) != nullptr;
    UnlockObjectCreation();
    // An object that isn't loaded still exists if the persistent store can supply it. The store is
    // asked after the unlock, and only when the map had no entry.
    return loaded || GetPersistentObjectStore().IsObjectAvailable(instanceID);
}
} // namespace

void RegisterObjectBindings()
{
    // Two functions serve two script names each: Object_FindObjectsOfType also answers
    // FindSceneObjectsOfType, and Object_Destroy also answers DestroyObject, so a change to either
    // affects both calls.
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
        {"get_name", BindingFunction(&Object_get_name)},
        {"set_name", BindingFunction(&Object_set_name)},
        {"get_hideFlags", BindingFunction(&Object_get_hideFlags)},
        {"set_hideFlags", BindingFunction(&Object_set_hideFlags)},
        {"DoesObjectWithInstanceIDExist", BindingFunction(&Object_DoesObjectWithInstanceIDExist)},
    };
    RegisterBindings("OrvexEngine.Object", entries);
}
