// MonoBehaviour's calls into its script outside the fixed lifecycle: methods
// called by name with one fitted argument, message arguments, and the
// starting and stopping of coroutines (the records are Coroutine.h).

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/Physics2DModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsQueryModuleInterface.h"
#include "Runtime/ObjectModel/Managers/DelayedCallManager.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ScriptMessageId.h"

namespace
{
// The runtime's type codes of a parameter or a boxed value.
enum ScriptingTypeCode : int32_t
{
    // These values share one numbering with what mono_type_get_type returns, so codes of
    // parameters and of boxed values can be compared directly. CallMethodByName also tests them as
    // a range: everything from kTypeBoolean to kTypeDouble counts as a primitive, including codes
    // not named here.
    kTypeBoolean = 0x02,
    kTypeDouble = 0x0d,
    kTypeInt32 = 0x08,
    kTypeSingle = 0x0c,
    kTypeString = 0x0e,
    kTypeValueType = 0x11,
    kTypeClass = 0x12,
    kTypeObject = 0x1c,
};

int32_t TypeCodeOfClass(MonoClass* klass)
{
    // Goes through the class's own type, so a boxed argument yields the same kind of code as a
    // declared parameter does.
    return g_MonoFunctions.mono_type_get_type(g_MonoFunctions.mono_class_get_type(klass));
}

// The method's first parameter type; null for a method without parameters.
MonoType* FirstParameterType(MonoMethod* method)
{
    MonoMethodSignature* signature = g_MonoFunctions.mono_method_signature(method);
    // A null iterator makes mono_signature_get_params start at the beginning, so a single call
    // gives the first parameter, or null when the signature has none.
    void* iterator = nullptr;
    return signature != nullptr ? g_MonoFunctions.mono_signature_get_params(signature, &iterator) : nullptr;
}

// Gives an empty string when there is no class, because the result goes straight into a %s of the
// log messages.
const char* ScriptClassNameOf(MonoBehaviour& behaviour)
{
    MonoClass* klass = behaviour.GetScriptClass();
    return klass != nullptr ? Scripting::GetClassName(klass) : "";
}

// False as well for a behaviour without a game object, so a ScriptableObject is refused by both
// public ways of starting a coroutine.
bool IsActiveInHierarchy(const MonoBehaviour& behaviour)
{
    const GameObject* gameObject = behaviour.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}
} // namespace

MonoObject* MonoBehaviour::GetInstance()
{
    // The class decides whether a wrapper is asked for at all. The result can still be null with a
    // class set, so callers test the instance and not the class.
    return m_ScriptClass != nullptr ? Scripting::ScriptingWrapperFor(this) : nullptr;
}

// --- calls by name ----------------------------------------------------------

MonoObject* MonoBehaviour::ConvertNumericArgument(MonoObject* value, int32_t wantedTypeCode)
{
    // The value must not be null, since its class is read at once. CallMethodByName guarantees
    // this by refusing a null argument for a method that takes parameters.
    const int32_t code = TypeCodeOfClass(g_MonoFunctions.mono_object_get_class(value));
    if (code == wantedTypeCode)
        return value;
    // This test has to come before the unboxing: mono_object_unbox is valid only for boxed value
    // types, and a string or other reference object can arrive here.
    if (code != kTypeInt32 && code != kTypeSingle && code != kTypeDouble)
        return nullptr;
    const char* data = static_cast<const char*>(g_MonoFunctions.mono_object_unbox(value));
    // A double holds each int32 exactly, so passing through it loses nothing by itself. Precision
    // is lost only in the final cast: Int32 16777217 wanted as Single becomes 16777216.
    double number = 0.0;
    if (code == kTypeInt32)
    {
        int32_t stored;
        std::memcpy(&stored, data, sizeof(stored));
        number = stored;
    }
    else if (code == kTypeSingle)
    {
        float stored;
        std::memcpy(&stored, data, sizeof(stored));
        number = stored;
    }
    else if (code == kTypeDouble)
        std::memcpy(&number, data, sizeof(number));
    else
        return nullptr;

    MonoDomain* domain = g_MonoFunctions.mono_domain_get();
    switch (wantedTypeCode)
    {
    case kTypeInt32:
    {
        // The cast drops the fraction toward zero, so 2.9 becomes 2 and -2.7 becomes -2.
        int32_t converted = static_cast<int32_t>(number);
        return g_MonoFunctions.mono_value_box(domain, g_MonoFunctions.mono_get_int32_class(), &converted);
    }
    case kTypeSingle:
    {
        float converted = static_cast<float>(number);
        return g_MonoFunctions.mono_value_box(domain, g_MonoFunctions.mono_get_single_class(), &converted);
    }
    case kTypeDouble:
        return g_MonoFunctions.mono_value_box(domain, g_MonoFunctions.mono_get_double_class(), &number);
    default:
        // Other primitives are not converted here. An Int32 argument for an Int64 or Boolean
        // parameter ends up null, and CallMethodByName then leaves the conversion to the managed
        // invoker.
        return nullptr;
    }
}

MonoObject* MonoBehaviour::CallMethodByName(const ScriptingMethod& method, MonoObject* argument, MonoObject** exception)
{
    // Cleared before any early return, so a caller that sees null can tell a refused call from one
    // that threw.
    if (exception != nullptr)
        *exception = nullptr;
    MonoObject* instance = GetInstance();
    if (instance == nullptr || !method)
        return nullptr;
    const int32_t parameterCount = Scripting::GetMethodParamCount(method.method);
    const char* methodName = Scripting::GetMethodName(method.method);
    // This comes before the check for too many parameters, so it also covers them: a two-parameter
    // method called with null reports "no parameters" and 2, and with an argument it reports "1
    // parameter" and 2. A null is treated as no argument, even for a single reference parameter.
    if (parameterCount > 0 && argument == nullptr)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Failed to call function %s of class %s\nCalling function %s with no parameters but the "
                     "function requires %d.",
                     methodName, ScriptClassNameOf(*this), methodName, parameterCount);
        return nullptr;
    }
    // Past this point the count is 0 or 1. With 0, a given argument is ignored and the method is
    // called without it.
    if (parameterCount > 1)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Failed to call function %s of class %s\nCalling function %s with 1 parameter but the function "
                     "requires %d.",
                     methodName, ScriptClassNameOf(*this), methodName, parameterCount);
        return nullptr;
    }

    ManagedMethodCall call = ManagedMethodCall::ScriptingInvocationOnClass(instance, method);
    call.SetContext(GetInstanceID());
    // The exception is handed back through the out parameter. CallMethodWithArgument logs it
    // itself, so logging here as well would report it twice.
    call.SetLogException(false);
    if (parameterCount == 1)
    {
        MonoType* parameter = FirstParameterType(method.method);
        const int32_t code = parameter != nullptr ? g_MonoFunctions.mono_type_get_type(parameter) : 0;
        MonoClass* parameterClass =
            parameter != nullptr ? g_MonoFunctions.mono_class_from_mono_type(parameter) : nullptr;
        MonoClass* argumentClass = g_MonoFunctions.mono_object_get_class(argument);
        // Stays false when no direct form fits, including for parameter codes that no branch below
        // names, such as arrays. That sends the call to the managed invoker instead of failing it.
        bool added = false;
        if (code >= kTypeBoolean && code <= kTypeDouble)
        {
            // An Int32 5 for a float parameter is boxed anew as 5.0f. A value that already has the
            // wanted code comes back unchanged, so a bool for a bool parameter passes directly
            // too.
            if (MonoObject* converted = ConvertNumericArgument(argument, code))
                added = call.AddStruct(g_MonoFunctions.mono_object_unbox(converted));
        }
        else if (code == kTypeValueType)
        {
            // Only the identical class will do, because the method receives the address of the raw
            // value and reads it with its own layout. A boxed int for an enum parameter therefore
            // takes the late-bound route.
            if (argumentClass == parameterClass)
                added = call.AddStruct(g_MonoFunctions.mono_object_unbox(argument));
        }
        else if (code == kTypeClass)
        {
            if (Scripting::IsSubclassOf(argumentClass, parameterClass))
                added = call.AddObject(argument);
        }
        else if (code == kTypeString)
        {
            if (argumentClass == g_MonoFunctions.mono_get_string_class())
                added = call.AddObject(argument);
        }
        else if (code == kTypeObject)
            added = call.AddObject(argument);

        if (!added)
        {
            // The managed side makes the late-bound call and its conversions.
            ManagedMethodCall member(Scripting::MakeMethod(GetCoreScriptingClasses().invokeMember));
            // This is a separate call with its own context and logging setting. The one prepared
            // above is abandoned and never invoked, and the exception still reaches the caller
            // through the same pointer.
            member.SetContext(GetInstanceID());
            member.SetLogException(false);
            member.AddObject(instance);
            member.AddString(methodName);
            member.AddObject(argument);
            return member.Invoke(exception);
        }
    }
    return call.Invoke(exception);
}

Coroutine* MonoBehaviour::CallMethodWithArgument(const ScriptingMethod& method, MonoObject* argument)
{
    // The call may destroy this behaviour: its id is taken first.
    const int32_t instanceID = GetInstanceID();
    MonoObject* exception = nullptr;
    MonoObject* result = CallMethodByName(method, argument, &exception);
    if (exception != nullptr)
    {
        // Uses the saved id, since the object may no longer exist to be asked for it.
        Scripting::LogException(exception, instanceID);
        return nullptr;
    }
    // The lookup compares addresses and reads no member of this object. If the method destroyed
    // the behaviour, the map no longer yields it and no coroutine is attached to a dead owner.
    if (result == nullptr || FindObjectInInstanceIDMap(instanceID) != this)
        return nullptr;
    return StartCoroutineIfEnumerator(method, result);
}

ScriptingMethod MonoBehaviour::FindInstanceMethod(const char* name)
{
    if (GetInstance() == nullptr)
        return ScriptingMethod();
    // The parameter count is not looked at here; CallMethodByName checks it when the method is
    // called.
    return Scripting::FindMethodWithFlags(m_ScriptClass, name, Scripting::kMethodInstanceOnly);
}

bool MonoBehaviour::CallMethodByNameNoArgs(const char* name)
{
    MonoObject* instance = GetInstance();
    // The flag restricts the search to a method without parameters, so no argument ever has to be
    // fitted on this path.
    ScriptingMethod method = instance != nullptr
                                 ? Scripting::FindMethodWithFlags(m_ScriptClass, name, Scripting::kMethodNoParameters)
                                 : ScriptingMethod();
    if (!method)
        return false;
    ManagedMethodCall call = ManagedMethodCall::ScriptingInvocationOnClass(instance, method);
    call.SetContext(GetInstanceID());
    call.TrimArguments();
    call.InvokeChecked();
    // True says that a method was found and called, even when it threw. Its return value is
    // dropped, so an IEnumerator method called this way starts no coroutine.
    return true;
}

// --- messages ---------------------------------------------------------------

bool MonoBehaviour::AddMessageArgument(const MessageData& data, ManagedMethodCall& call, const ScriptingMethod& method)
{
    const RuntimeTypeRecord* type = data.type;
    if (type == &MessageParameterTypes::Int)
        return call.AddInt(static_cast<int32_t>(data.data));
    if (type == &MessageParameterTypes::Float)
    {
        float value;
        // The word carries the float's bit pattern, so the bytes are copied and not converted.
        // 1.0f travels as 0x3F800000; a numeric cast would turn that into 1065353216.
        std::memcpy(&value, &data.data, sizeof(value));
        return call.AddFloat(value);
    }
    if (type == &MessageParameterTypes::Bool)
        return call.AddBool(data.data != 0);
    if (type == &MessageParameterTypes::Collision)
    {
        // The 3D physics module makes the managed collision of its report.
        if (PhysicsQueryModuleInterface* physics = GetPhysicsQueryModuleInterface())
            return call.AddObject(static_cast<MonoObject*>(
                physics->ConvertContactReportToCollision(reinterpret_cast<const void*>(data.data))));
    }
    if (type == &MessageParameterTypes::Collision2D)
    {
        // The 2D physics module makes the managed collision of its record, as
        // the receiver sees it; a message it cannot convert is not delivered.
        if (Physics2DModuleInterface* physics2D = GetPhysics2DModuleInterface())
        {
            MonoObject* collision = nullptr;
            // A failed conversion refuses the message silently. Only an absent module is reported,
            // further down.
            if (!physics2D->ConvertCollisionForScripting(reinterpret_cast<const void*>(data.data), &collision))
                return false;
            return call.AddObject(collision);
        }
    }
    if (type == &MessageParameterTypes::Collision || type == &MessageParameterTypes::Collision2D)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "No physics module to pass a collision to %s",
                     Scripting::GetMethodName(method.method));
        return false;
    }
    if (type == &MessageParameterTypes::MonoObject)
    {
        // Managed objects travel in the message's extra field and not in its data word. A null
        // object skips the class check and is passed on as null.
        MonoObject* object = reinterpret_cast<MonoObject*>(data.extra);
        if (object != nullptr)
        {
            MonoType* parameter = FirstParameterType(method.method);
            MonoClass* parameterClass =
                parameter != nullptr ? g_MonoFunctions.mono_class_from_mono_type(parameter) : nullptr;
            MonoClass* objectClass = g_MonoFunctions.mono_object_get_class(object);
            // A mismatch must be caught before the call, because the object is handed over as it
            // is, without conversion. When the method has no parameter there is no class to
            // compare with, and the object is added unchecked.
            if (parameterClass != nullptr && !Scripting::IsSubclassOf(objectClass, parameterClass))
            {
                ORVEX_REPORT(kLogModeError, GetInstanceID(),
                             "%s couldn't be called because the expected parameter %s doesn't match %s.",
                             Scripting::GetMethodName(method.method), Scripting::GetClassName(parameterClass),
                             Scripting::GetClassName(objectClass));
                return false;
            }
        }
        return call.AddObject(object);
    }
    // Every remaining type is taken to carry a native Object pointer in its data word. A new
    // message type with another kind of payload needs its own branch above this line.
    return call.AddObject(Scripting::ScriptingWrapperFor(reinterpret_cast<Object*>(data.data)));
}

void MonoBehaviour::InvokeMessageMethod(const ScriptingMethod& method, const MessageData* data)
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr || !method)
        return;
    // Taken before the call for the liveness check below, as the message method may destroy the
    // behaviour.
    const int32_t instanceID = GetInstanceID();
    ManagedMethodCall call = ManagedMethodCall::ScriptingInvocationOnClass(instance, method);
    call.SetContext(instanceID);
    // Data with a null type means a message without argument, and the method is called with none.
    // When an argument is refused the method is not called at all.
    if (data != nullptr && data->type != nullptr && !AddMessageArgument(*data, call, method))
        return;
    MonoObject* exception = nullptr;
    MonoObject* result = call.Invoke(&exception);
    if (result != nullptr && exception == nullptr && FindObjectInInstanceIDMap(instanceID) == this)
        StartCoroutineIfEnumerator(method, result);
}

namespace
{
// The cache's slot of the message; empty without an instance.
ScriptingMethod MessageMethod(const MonoBehaviour& behaviour, int32_t messageIndex)
{
    // A negative index has to be stopped here: -1 would otherwise select the last fixed slot,
    // which belongs to a lifecycle or hook method and not to a message.
    if (messageIndex < 0 || behaviour.GetManagedHandle().Resolve() == nullptr)
        return ScriptingMethod();
    // Message slots follow the fixed ones in the cache, so with 29 fixed slots message 3 is found
    // in slot 32. An index beyond the table gives an empty method.
    return behaviour.GetMethod(kScriptFixedSlotCount + messageIndex);
}
} // namespace

void MonoBehaviour::HandleMessage(Object* receiver, int32_t messageIndex, MessageData& data)
{
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(receiver);
    const MonoScriptCache* cache = behaviour.GetScriptCache();
    if (cache == nullptr || cache->behaviourFlags[0])
        return;
    ScriptingMethod method = MessageMethod(behaviour, messageIndex);
    // The upper bound is checked before the list is indexed below. The cast to unsigned is
    // harmless for negative indices, since MessageMethod has already returned an empty method for
    // those.
    if (!method || static_cast<uint32_t>(messageIndex) >= GetMessageList().Size())
        return;
    const ScriptMessageId& message = *GetMessageList()[static_cast<uint32_t>(messageIndex)];
    // A disabled behaviour still receives messages that lack this option; being disabled does not
    // silence it in general.
    if (!behaviour.GetEnabled() && (message.GetOptions() & kScriptMessageModuleOption) != 0)
        return;
    behaviour.InvokeMessageMethod(method, &data);
}

bool MonoBehaviour::CanHandleMessage(Object* receiver, int32_t messageIndex, MessageData&)
{
    // Looks only at the instance and the slot. The messages-off flag and the enabled state are
    // tested in HandleMessage, so true does not promise that the method will run.
    return static_cast<bool>(MessageMethod(*static_cast<MonoBehaviour*>(receiver), messageIndex));
}

void MonoBehaviour::RegisterMessageHandler(MessageHandler& handler)
{
    handler.RegisterAllMessagesHandler(MonoBehaviour::GetTypeStatic(), &MonoBehaviour::HandleMessage,
                                       &MonoBehaviour::CanHandleMessage);
}

// --- coroutines -------------------------------------------------------------

bool MonoBehaviour::StartCoroutineManaged(MonoObject* enumerator, const ScriptingMethod& method, Coroutine** started)
{
    *started = nullptr;
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    ScriptingMethod moveNext, current;
    if (enumerator != nullptr && classes.enumeratorMoveNext != nullptr && classes.enumeratorGetCurrent != nullptr)
    {
        // The interface methods are resolved against the concrete enumerator, as each enumerator
        // class has its own MoveNext and Current.
        moveNext = Scripting::GetVirtualMethod(enumerator, classes.enumeratorMoveNext);
        current = Scripting::GetVirtualMethod(enumerator, classes.enumeratorGetCurrent);
    }
    if (!moveNext || !current)
    {
        // The method is empty when the script passed an enumerator directly, so there is no name
        // to print.
        if (method)
            ORVEX_REPORT(kLogModeLog, GetInstanceID(), "Coroutine '%s' couldn't be started!",
                         Scripting::GetMethodName(method.method));
        else
            ORVEX_REPORT(kLogModeLog, GetInstanceID(), "Coroutine couldn't be started!");
        return false;
    }

    Coroutine* coroutine = Coroutine::Create();
    // A strong handle keeps the garbage collector from reclaiming the enumerator while only native
    // code refers to it between steps.
    coroutine->enumerator.AcquireStrong(enumerator);
    coroutine->startMethod = method;
    coroutine->SetMoveNextMethod(moveNext);
    coroutine->SetCurrentMethod(current);
    coroutine->behaviour = this;
    // This one reference belongs to this function and keeps the record usable after Run, until it
    // is given up by one of the CleanupCoroutine calls below.
    coroutine->refCount = 1;
    // Listed before the first step, so script code running in that step can already find and stop
    // the coroutine. Adding at the back keeps the oldest first, which StopCoroutineByName relies
    // on.
    m_Coroutines.PushBack(*coroutine);

    bool exception = false;
    // Gone already when every other holder let go during the step.
    if (!coroutine->Run(&exception))
        return true;
    // A count above 1 means something besides this function still holds the record, so it is
    // pending. For example, with a count of 2 the cleanup gives up this function's hold and the
    // record outlives it, which makes it valid to return.
    if (coroutine->refCount > 1)
    {
        Coroutine::CleanupCoroutine(coroutine);
        *started = coroutine;
        return true;
    }
    // Here this function has the last hold, so the record must not be used afterwards and
    // `started` stays null. The result comes from the local flag: true for a normal finish, false
    // when the step threw.
    Coroutine::CleanupCoroutine(coroutine);
    return !exception;
}

MonoObject* MonoBehaviour::CreateManagedCoroutine(Coroutine* coroutine)
{
    MonoClass* klass = GetCoreScriptingClasses().coroutine;
    // A coroutine that finished in its first step arrives as null and gives a null managed object,
    // without an allocation.
    if (coroutine == nullptr || klass == nullptr)
        return nullptr;
    MonoObject* object = Scripting::NewObject(klass);
    if (object == nullptr)
        return nullptr;
    // Set only once the object exists. Marking the record before a failed allocation would have it
    // wait for a finalizer that never runs.
    coroutine->referencedByManaged = 1;
    // Copies the pointer itself, not the record, into the object's first field. The managed class
    // must therefore keep its native pointer as its first instance field.
    std::memcpy(reinterpret_cast<char*>(object) + kMonoFirstFieldOffset, &coroutine, sizeof(coroutine));
    return object;
}

MonoObject* MonoBehaviour::StartCoroutineChecked(MonoObject* enumerator)
{
    if (!IsActiveInHierarchy(*this))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Coroutine couldn't be started because the the game object '%s' is inactive!", GetName());
        return nullptr;
    }
    Coroutine* coroutine = nullptr;
    // The result is not needed: a coroutine that failed and one that finished at once both leave
    // the pointer null, and the script gets null for either.
    StartCoroutineManaged(enumerator, ScriptingMethod(), &coroutine);
    return CreateManagedCoroutine(coroutine);
}

Coroutine* MonoBehaviour::StartCoroutineIfEnumerator(const ScriptingMethod& method, MonoObject* returned)
{
    MonoClass* enumeratorClass = GetCoreScriptingClasses().enumeratorInterface;
    MonoMethodSignature* signature = g_MonoFunctions.mono_method_signature(method.method);
    MonoType* returnType = signature != nullptr ? g_MonoFunctions.mono_signature_get_return_type(signature) : nullptr;
    // The declared return type must be exactly the enumerator interface. A method declared to
    // return object or a generic enumerator starts nothing, even if the returned object could be
    // enumerated.
    if (enumeratorClass == nullptr || returnType == nullptr ||
        g_MonoFunctions.mono_class_from_mono_type(returnType) != enumeratorClass)
        return nullptr;
    Coroutine* coroutine = nullptr;
    StartCoroutineManaged(returned, method, &coroutine);
    return coroutine;
}

Coroutine* MonoBehaviour::StartCoroutineByName(const char* name, MonoObject* argument)
{
    if (!IsActiveInHierarchy(*this))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name,
                     GetName());
        return nullptr;
    }
    ScriptingMethod method = FindInstanceMethod(name);
    if (!method)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Coroutine '%s' couldn't be started!", name);
        return nullptr;
    }
    // The name may belong to a method that returns no enumerator. It is still called, and the
    // result is then null.
    return CallMethodWithArgument(method, argument);
}

MonoObject* MonoBehaviour::StartCoroutineByNameManaged(const char* name, MonoObject* argument)
{
    return CreateManagedCoroutine(StartCoroutineByName(name, argument));
}

void MonoBehaviour::StopCoroutineByName(const char* name)
{
    // Only the oldest coroutine of that method stops: the continuations
    // cancelled are its own (and its chained child's), not those of every
    // coroutine started from the method.
    for (Coroutine* coroutine = m_Coroutines.First(); coroutine != nullptr; coroutine = m_Coroutines.Next(coroutine))
    {
        if (Coroutine::MatchesMethodName(coroutine, const_cast<char*>(name)))
        {
            // The walk has to end here, since stopping may release the record and its link to the
            // next one could no longer be read.
            StopCoroutineNative(coroutine);
            return;
        }
    }
}

void MonoBehaviour::StopCoroutineByEnumerator(MonoObject* enumerator)
{
    if (enumerator == nullptr)
        return;
    // Queued continuations are cancelled before the record is stopped, so that none is left to
    // resume an enumerator whose coroutine is gone.
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine, &Coroutine::MatchesEnumerator,
                                   enumerator);
    for (Coroutine* coroutine = m_Coroutines.First(); coroutine != nullptr; coroutine = m_Coroutines.Next(coroutine))
    {
        if (coroutine->GetEnumerator() == enumerator)
        {
            Coroutine::Stop(coroutine);
            return;
        }
    }
}

void MonoBehaviour::StopCoroutineNative(Coroutine* target)
{
    if (target == nullptr)
        return;
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine, &Coroutine::MatchesCoroutine,
                                   target);
    // The target is looked up by address and stopped only while it is still listed, so a record
    // that already left the list during the cancelling is not stopped again.
    for (Coroutine* coroutine = m_Coroutines.First(); coroutine != nullptr; coroutine = m_Coroutines.Next(coroutine))
    {
        if (coroutine == target)
        {
            Coroutine::Stop(coroutine);
            return;
        }
    }
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_Coroutines.IsEmpty())
        return;
    // With no matcher the cancelling is not narrowed to one coroutine: it covers this behaviour's
    // continuations as a whole, while other kinds of delayed calls, such as the queued Start, have
    // a different callback and stay.
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine, nullptr, nullptr);
    // Takes the head afresh each time instead of stepping to a next record, which may be gone
    // after the stop. The loop ends because Stop takes the coroutine out of the list.
    while (Coroutine* coroutine = m_Coroutines.First())
        Coroutine::Stop(coroutine);
}

void MonoBehaviour::Deactivate(int32_t deactivationMode)
{
    // Done for each deactivation mode, and before the base class acts, so no continuation is
    // pending while it does.
    StopAllCoroutines();
    Super::Deactivate(deactivationMode);
}
