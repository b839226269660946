// Internal calls of OrvexEngine.Behaviour (the enabled flag, through the
// same pair of calls that every behaviour class shares, and whether it is
// active and enabled), OrvexEngine.MonoBehaviour (delayed invokes and
// coroutines) and OrvexEngine.Coroutine.

#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ObjectBindings.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOrRaise;
using ObjectBindingSupport::NativePointerOf;
using ObjectBindingSupport::RegisterBindings;

namespace
{
// --- Behaviour -------------------------------------------------------------------

bool Behaviour_get_isActiveAndEnabled(MonoObject* self)
{
    // Answers from whether the behaviour is added to its manager, not from the enabled flag. An
    // enabled behaviour on an inactive game object can therefore read true from get_enabled and
    // false here.
    Behaviour* behaviour = NativeObjectOrRaise<Behaviour>(self);
    return behaviour != nullptr && behaviour->IsAddedToManager();
}

// Reads the flag alone, whatever the state of the game object. An instance without a native
// behaviour gives false.
bool Behaviour_get_enabled(MonoObject* self)
{
    Behaviour* behaviour = NativeObjectOrRaise<Behaviour>(self);
    return behaviour != nullptr && behaviour->GetEnabled();
}

// Enabling or disabling registers the behaviour with its managers (or
// removes it) when its game object is active.
void Behaviour_set_enabled(MonoObject* self, bool enabled)
{
    // The flag goes through SetEnabled, because a direct write would leave the manager
    // registration that get_isActiveAndEnabled reads out of step.
    if (Behaviour* behaviour = NativeObjectOrRaise<Behaviour>(self))
        behaviour->SetEnabled(enabled);
}

// --- MonoBehaviour: delayed invokes -----------------------------------------------

// The method name as UTF-8 text; empty for null.
CoreString NameOf(MonoString* name)
{
    // The text is returned by value. Callers pass NameOf(...).c_str() straight into a call, and
    // that pointer is valid only until the call's full expression ends, so it must not be kept in
    // a local variable.
    return Scripting::StringToUTF8(name);
}

// A single delayed call is the repeating one with a repeat rate of 0. Invoke("Fire", 2) arrives as
// time 2, rate 0.
void MonoBehaviour_Invoke(MonoObject* self, MonoString* method, float time)
{
    if (MonoBehaviour* behaviour = NativeObjectOrRaise<MonoBehaviour>(self))
        Scripting::InvokeDelayed(*behaviour, NameOf(method).c_str(), time, 0.0f);
}

// Shares InvokeDelayed with Invoke and differs only in the rate. A script that passes a rate of 0
// makes exactly the call that Invoke makes.
void MonoBehaviour_InvokeRepeating(MonoObject* self, MonoString* method, float time, float repeatRate)
{
    if (MonoBehaviour* behaviour = NativeObjectOrRaise<MonoBehaviour>(self))
        Scripting::InvokeDelayed(*behaviour, NameOf(method).c_str(), time, repeatRate);
}

// Matches by method name, so it needs the same UTF-8 conversion as the calls that scheduled the
// invoke.
void MonoBehaviour_CancelInvoke(MonoObject* self, MonoString* method)
{
    if (MonoBehaviour* behaviour = NativeObjectOrRaise<MonoBehaviour>(self))
        Scripting::CancelInvokeByName(*behaviour, NameOf(method).c_str());
}

// The null test comes first, so an unresolved instance answers false without converting the name.
bool MonoBehaviour_IsInvoking(MonoObject* self, MonoString* method)
{
    MonoBehaviour* behaviour = NativeObjectOrRaise<MonoBehaviour>(self);
    return behaviour != nullptr && Scripting::IsInvokingByName(*behaviour, NameOf(method).c_str());
}

// Takes no name and acts on the whole behaviour, where CancelInvoke is limited to one method name.
void MonoBehaviour_Internal_CancelInvokeAll(MonoObject* self)
{
    if (MonoBehaviour* behaviour = NativeObjectOrRaise<MonoBehaviour>(self))
        Scripting::CancelInvokeAll(*behaviour);
}

bool MonoBehaviour_Internal_IsInvokingAll(MonoObject* self)
{
    MonoBehaviour* behaviour = NativeObjectOrRaise<MonoBehaviour>(self);
    return behaviour != nullptr && Scripting::IsInvokingAny(*behaviour);
}

// --- MonoBehaviour: coroutines --------------------------------------------------

// The behaviour a coroutine call may act on; raises (and answers null) for a
// null argument or wrapper, or a behaviour made with `new`.
MonoBehaviour* CoroutineOwner(MonoObject* self, const void* argument, const char* refusal)
{
    // The argument is tested before the instance, so when both are null the exception is about the
    // argument. Raising returns control to this code, which is why each refusal is followed by a
    // null return that callers must test.
    if (Scripting::RaiseIfNull(argument))
        return nullptr;
    // A null instance gets the null exception. The refusal text is kept for an instance that
    // exists but is not a usable MonoBehaviour.
    if (self == nullptr)
    {
        Scripting::RaiseNullException();
        return nullptr;
    }
    // A behaviour made with `new` has no native object and no instance id.
    Object* object = static_cast<Object*>(NativePointerOf(self));
    // The order matters: the pointer must be known non-null before the id and the type are read
    // through it. An id of 0 is refused even when a native object exists.
    if (object == nullptr || object->GetInstanceID() == 0 || !object->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
    {
        // The text is passed as an argument of "%s", so a percent sign in it would not be read as
        // a format.
        Scripting::RaiseArgumentException("%s", refusal);
        return nullptr;
    }
    // The cast is unchecked and relies on the IsDerivedFrom test above.
    return static_cast<MonoBehaviour*>(object);
}

// Texts for the two kinds of CoroutineOwner refusal. The start calls pass the first, and the stop
// calls that go through CoroutineOwner pass the second.
const char kStartRefusal[] = "Coroutines can only be started from a MonoBehaviour";
const char kStopRefusal[] = "Coroutines can only be stopped on a MonoBehaviour";

// The enumerator is the checked argument, so a null one raises before any coroutine is made, and
// the script receives null.
MonoObject* MonoBehaviour_StartCoroutine_Auto_Internal(MonoObject* self, MonoObject* enumerator)
{
    MonoBehaviour* behaviour = CoroutineOwner(self, enumerator, kStartRefusal);
    return behaviour != nullptr ? behaviour->StartCoroutineChecked(enumerator) : nullptr;
}

// Only the method name is checked for null. The value is optional and is passed on as it is, null
// included.
MonoObject* MonoBehaviour_StartCoroutine(MonoObject* self, MonoString* method, MonoObject* value)
{
    MonoBehaviour* behaviour = CoroutineOwner(self, method, kStartRefusal);
    return behaviour != nullptr ? behaviour->StartCoroutineByNameManaged(NameOf(method).c_str(), value) : nullptr;
}

// Resolves the instance with NativeObjectOrRaise and not CoroutineOwner, so a null name is not
// refused here: it arrives as empty text.
void MonoBehaviour_StopCoroutine(MonoObject* self, MonoString* method)
{
    if (MonoBehaviour* behaviour = NativeObjectOrRaise<MonoBehaviour>(self))
        behaviour->StopCoroutineByName(NameOf(method).c_str());
}

// The enumerator object itself identifies the coroutine, so the script must pass the same one it
// started.
void MonoBehaviour_StopCoroutineViaEnumerator_Auto(MonoObject* self, MonoObject* enumerator)
{
    if (MonoBehaviour* behaviour = CoroutineOwner(self, enumerator, kStopRefusal))
        behaviour->StopCoroutineByEnumerator(enumerator);
}

// The native record is taken out of the managed coroutine first and is itself the checked
// argument. A coroutine object that holds no native record is thus refused like a null one.
void MonoBehaviour_StopCoroutine_Auto(MonoObject* self, MonoObject* coroutine)
{
    void* record = NativePointerOf(coroutine);
    if (MonoBehaviour* behaviour = CoroutineOwner(self, record, kStopRefusal))
        behaviour->StopCoroutineNative(static_cast<Coroutine*>(record));
}

void MonoBehaviour_StopAllCoroutines(MonoObject* self)
{
    if (MonoBehaviour* behaviour = NativeObjectOrRaise<MonoBehaviour>(self))
        behaviour->StopAllCoroutines();
}

// False also stands for an instance without a native behaviour.
bool MonoBehaviour_get_useGUILayout(MonoObject* self)
{
    MonoBehaviour* behaviour = NativeObjectOrRaise<MonoBehaviour>(self);
    return behaviour != nullptr && behaviour->GetUseGUILayout();
}

void MonoBehaviour_set_useGUILayout(MonoObject* self, bool use)
{
    if (MonoBehaviour* behaviour = NativeObjectOrRaise<MonoBehaviour>(self))
        behaviour->SetUseGUILayout(use);
}

// --- Coroutine -------------------------------------------------------------------

void Coroutine_ReleaseCoroutine(MonoObject* self)
{
    // The managed object hands its native record to a static function, so a null record is not
    // dereferenced by the call itself.
    Coroutine::ReleaseFromFinalizer(static_cast<Coroutine*>(NativePointerOf(self)));
}
} // namespace

// These names are written in full as "Class::method", while the MonoBehaviour table gives the
// class once and lists bare method names.
void RegisterBehaviourBindings()
{
    Scripting::RegisterInternalCall("OrvexEngine.Behaviour::get_isActiveAndEnabled",
                                    BindingFunction(&Behaviour_get_isActiveAndEnabled));
    Scripting::RegisterInternalCall("OrvexEngine.Behaviour::get_enabled", BindingFunction(&Behaviour_get_enabled));
    Scripting::RegisterInternalCall("OrvexEngine.Behaviour::set_enabled", BindingFunction(&Behaviour_set_enabled));
}

void RegisterMonoBehaviourBindings()
{
    // BindingFunction reduces each function to one common pointer type, so the compiler cannot
    // compare parameter lists with the managed declarations. A changed signature here needs the
    // same change on the managed side.
    const BindingEntry entries[] = {
        {"Invoke", BindingFunction(&MonoBehaviour_Invoke)},
        {"InvokeRepeating", BindingFunction(&MonoBehaviour_InvokeRepeating)},
        {"CancelInvoke", BindingFunction(&MonoBehaviour_CancelInvoke)},
        {"IsInvoking", BindingFunction(&MonoBehaviour_IsInvoking)},
        {"Internal_CancelInvokeAll", BindingFunction(&MonoBehaviour_Internal_CancelInvokeAll)},
        {"Internal_IsInvokingAll", BindingFunction(&MonoBehaviour_Internal_IsInvokingAll)},
        {"StartCoroutine_Auto_Internal", BindingFunction(&MonoBehaviour_StartCoroutine_Auto_Internal)},
        {"StartCoroutine", BindingFunction(&MonoBehaviour_StartCoroutine)},
        {"StopCoroutine", BindingFunction(&MonoBehaviour_StopCoroutine)},
        {"StopCoroutineViaEnumerator_Auto", BindingFunction(&MonoBehaviour_StopCoroutineViaEnumerator_Auto)},
        {"StopCoroutine_Auto", BindingFunction(&MonoBehaviour_StopCoroutine_Auto)},
        {"StopAllCoroutines", BindingFunction(&MonoBehaviour_StopAllCoroutines)},
        {"get_useGUILayout", BindingFunction(&MonoBehaviour_get_useGUILayout)},
        {"set_useGUILayout", BindingFunction(&MonoBehaviour_set_useGUILayout)},
    };
    RegisterBindings("OrvexEngine.MonoBehaviour", entries);
}

void RegisterCoroutineBindings()
{
    Scripting::RegisterInternalCall("OrvexEngine.Coroutine::ReleaseCoroutine",
                                    BindingFunction(&Coroutine_ReleaseCoroutine));
}
