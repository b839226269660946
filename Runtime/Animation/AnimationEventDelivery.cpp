/*
 * Sends one clip event to the scripts of a game object by looking methods up by name, and copies
 * events between the native record and the managed object. The two Fire functions add the sender's
 * data to a copy of the event and pass it to a shared loop, which calls InvokeAnimationEvent for
 * each script behaviour. That call finds the method, picks the argument from the parameter's class
 * and runs the method. Both conversions use one cached table of field offsets, a function static
 * without a lock, so the calls must stay on one thread.
 */
#include "Runtime/Animation/AnimationEventDelivery.h"

#include <cstring>

#include "Runtime/Animation/Core/AnimationScriptingClasses.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/LazyScriptMethodCache.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/GameObject.h"

namespace
{
// Where the managed AnimationEvent keeps each member, by field name.
struct ScriptEventLayout
{
    // The class the offsets were read from, and the key of the cache; null until the first lookup.
    MonoClass* klass = nullptr;
    // Byte offsets counted from the start of the managed object, as FieldAt adds them to its
    // address.
    uint32_t time = 0, functionName = 0, stringParameter = 0, objectReferenceParameter = 0, floatParameter = 0,
             intParameter = 0, messageOptions = 0, source = 0, stateSender = 0, stateInfo = 0, clipInfo = 0;
    // A field that was not found leaves its offset at 0, which is the start of the object itself,
    // so the table may be used only when this is true.
    bool complete = false;
};

// Keeps a single table, for the class asked for last; another class rebuilds it in place. A
// returned pointer therefore describes its class only until the next call with a different one.
const ScriptEventLayout* ScriptEventLayoutOf(MonoClass* klass)
{
    static ScriptEventLayout s_Layout;
    if (klass == nullptr)
        return nullptr;
    // A class that lacks a field is remembered too: it gives null again without a second search.
    if (s_Layout.klass == klass)
        return s_Layout.complete ? &s_Layout : nullptr;
    // Clears the offsets and the complete flag of the former class before the new ones are
    // written.
    s_Layout = ScriptEventLayout();
    s_Layout.klass = klass;
    struct Slot
    {
        const char* name;
        uint32_t ScriptEventLayout::*offset;
    };
    // A new offset member needs its row here as well, because completeness is measured against the
    // size of this table.
    static const Slot kSlots[] = {
        {"m_Time", &ScriptEventLayout::time},
        {"m_FunctionName", &ScriptEventLayout::functionName},
        {"m_StringParameter", &ScriptEventLayout::stringParameter},
        {"m_ObjectReferenceParameter", &ScriptEventLayout::objectReferenceParameter},
        {"m_FloatParameter", &ScriptEventLayout::floatParameter},
        {"m_IntParameter", &ScriptEventLayout::intParameter},
        {"m_MessageOptions", &ScriptEventLayout::messageOptions},
        {"m_Source", &ScriptEventLayout::source},
        {"m_StateSender", &ScriptEventLayout::stateSender},
        {"m_AnimatorStateInfo", &ScriptEventLayout::stateInfo},
        {"m_AnimatorClipInfo", &ScriptEventLayout::clipInfo},
    };
    dynamic_array<MonoClassField*> fields(kMemTempAlloc);
    Scripting::CollectFields(klass, fields);
    size_t found = 0;
    for (const Slot& slot : kSlots)
        for (MonoClassField* field : fields)
            if (std::strcmp(Scripting::GetFieldName(field), slot.name) == 0)
            {
                s_Layout.*slot.offset = Scripting::GetFieldOffset(field);
                // Counts slots, not fields: the break after the first match keeps a name that
                // occurs twice from raising the count, so 11 found means that all 11 offsets are
                // set.
                ++found;
                break;
            }
    s_Layout.complete = found == sizeof(kSlots) / sizeof(kSlots[0]);
    return s_Layout.complete ? &s_Layout : nullptr;
}

// Checks neither type nor bounds: the object must not be null, the offset must come from a
// complete table and T must match the field's type.
template<class T>
T& FieldAt(MonoObject* object, uint32_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(object) + offset);
}

// Numbers are written straight through FieldAt, references only through this helper, so that the
// scripting layer handles each store of a managed pointer.
void StoreReference(MonoObject* object, uint32_t offset, MonoObject* value)
{
    Scripting::StoreManagedReference(&FieldAt<MonoObject*>(object, offset), value);
}

// The argument the method's single parameter asks for; false when it takes
// more than one or one of another kind.
bool PushAnimationEventArgument(ManagedMethodCall& call, const ScriptingMethod& method, const AnimationEvent& event)
{
    MonoMethodSignature* signature = g_MonoFunctions.mono_method_signature(method.method);
    if (signature == nullptr)
        return false;
    const uint32_t count = g_MonoFunctions.mono_signature_get_param_count(signature);
    // A method without parameters is valid: nothing is added and the call goes ahead.
    if (count == 0)
        return true;
    if (count > 1)
        return false;
    // Mono starts the parameter walk at a null iterator; one step is enough, since the count is
    // exactly 1 here.
    void* iterator = nullptr;
    MonoType* type = g_MonoFunctions.mono_signature_get_params(signature, &iterator);
    MonoClass* klass = type != nullptr ? g_MonoFunctions.mono_class_from_mono_type(type) : nullptr;
    if (klass == nullptr)
        return false;
    // The simple kinds are compared by class identity, with no conversion: a double or a long
    // parameter matches none of the branches and is refused at the end.
    if (klass == g_MonoFunctions.mono_get_single_class())
        return call.AddFloat(event.floatParameter);
    if (klass == g_MonoFunctions.mono_get_int32_class())
        return call.AddInt(event.intParameter);
    if (klass == g_MonoFunctions.mono_get_string_class())
        return call.AddString(event.data.c_str());
    MonoClass* eventClass = GetAnimationScriptingClasses().animationEvent;
    if (eventClass != nullptr && klass == eventClass)
    {
        // A failed conversion counts as a refused argument, so the method is never called with a
        // null event.
        MonoObject* managed = AnimationEventToScript(event);
        return managed != nullptr && call.AddObject(managed);
    }
    MonoClass* objectClass = GetCoreScriptingClasses().object;
    if (objectClass != nullptr && Scripting::IsSubclassOf(klass, objectClass))
    {
        // A reference that resolves to nothing is passed as null and the method still runs,
        // whatever object class it asks for.
        Object* target = event.objectReferenceParameter;
        if (target == nullptr)
            return call.AddObject(nullptr);
        // A script behaviour is its script instance; other objects their
        // wrapper, of their engine class's managed class.
        MonoObject* argument = nullptr;
        if (target->GetType()->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
            argument = static_cast<MonoBehaviour*>(target)->GetInstance();
        else
            argument = Scripting::ScriptingWrapperFor(target);
        MonoClass* argumentClass = argument != nullptr ? Scripting::GetObjectClass(argument) : nullptr;
        // The parameter may want a narrower class than the object has, such as a Transform while
        // the event holds a material. The argument is then not added and the code falls through to
        // the refusal at the end.
        if (argumentClass != nullptr && Scripting::IsSubclassOf(argumentClass, klass))
            return call.AddObject(argument);
    }
    // An enumeration takes the event's integer: intParameter 2 arrives as the enumeration value 2.
    if (g_MonoFunctions.mono_class_is_enum(klass))
        return call.AddEnum(event.intParameter);
    return false;
}
} // namespace

// Each call makes a new managed object, so two behaviours that both take the event get separate
// ones and changes made by the first handler do not reach the second.
MonoObject* AnimationEventToScript(const AnimationEvent& event)
{
    MonoClass* klass = GetAnimationScriptingClasses().animationEvent;
    const ScriptEventLayout* layout = ScriptEventLayoutOf(klass);
    if (layout == nullptr)
        return nullptr;
    MonoObject* managed = Scripting::NewObject(klass);
    if (managed == nullptr)
        return nullptr;
    FieldAt<float>(managed, layout->time) = event.time;
    StoreReference(managed, layout->functionName,
                   reinterpret_cast<MonoObject*>(Scripting::NewStringUTF8(event.functionName.c_str())));
    StoreReference(managed, layout->stringParameter,
                   reinterpret_cast<MonoObject*>(Scripting::NewStringUTF8(event.data.c_str())));
    Object* target = event.objectReferenceParameter;
    StoreReference(managed, layout->objectReferenceParameter,
                   target != nullptr ? Scripting::ScriptingWrapperFor(target) : nullptr);
    FieldAt<float>(managed, layout->floatParameter) = event.floatParameter;
    FieldAt<int32_t>(managed, layout->intParameter) = event.intParameter;
    FieldAt<int32_t>(managed, layout->messageOptions) = event.messageOptions;
    // The state is tested first, so it decides the source when both pointers are set; an event
    // converted outside a dispatch, with neither, gets 0.
    FieldAt<int32_t>(managed, layout->source) =
        event.stateSender != nullptr ? 1 : (event.animatorClipInfo != nullptr ? 2 : 0);
    // The sending state's one script object.
    if (AnimationState* state = static_cast<AnimationState*>(event.stateSender))
        StoreReference(managed, layout->stateSender,
                       Scripting::GetOrCreateWrapperForHandle(state->scriptObject, state,
                                                              GetAnimationScriptingClasses().animationState));
    return managed;
}

bool AnimationEventFromScript(MonoObject* managed, AnimationEvent& event)
{
    // The layout comes from the object's own class, so an object without the expected fields is
    // refused before a field is read.
    const ScriptEventLayout* layout =
        managed != nullptr ? ScriptEventLayoutOf(Scripting::GetObjectClass(managed)) : nullptr;
    // Nothing has been written to the event yet, so a failed conversion leaves it as it was.
    if (layout == nullptr)
        return false;
    event.time = FieldAt<float>(managed, layout->time);
    event.functionName = Scripting::StringToUTF8(FieldAt<MonoString*>(managed, layout->functionName));
    event.data = Scripting::StringToUTF8(FieldAt<MonoString*>(managed, layout->stringParameter));
    event.objectReferenceParameter = PPtr<Object>::FromInstanceID(
        Scripting::GetInstanceIDFromWrapper(FieldAt<MonoObject*>(managed, layout->objectReferenceParameter)));
    event.floatParameter = FieldAt<float>(managed, layout->floatParameter);
    event.intParameter = FieldAt<int32_t>(managed, layout->intParameter);
    event.messageOptions = FieldAt<int32_t>(managed, layout->messageOptions);
    return true;
}

// The result tells whether a method was found, not whether it succeeded: it is also true after a
// refused argument and after an exception.
bool InvokeAnimationEvent(const AnimationEvent& event, MonoBehaviour& behaviour)
{
    MonoClass* klass = behaviour.GetScriptClass();
    MonoObject* instance = behaviour.GetInstance();
    if (klass == nullptr || instance == nullptr)
        return false;
    const ScriptingMethod method = FindMethodCached(klass, event.functionName.c_str());
    if (!method)
        return false;
    ManagedMethodCall call(method);
    call.SetTarget(instance);
    call.SetContext(behaviour.GetInstanceID());
    if (!PushAnimationEventArgument(call, method, event))
    {
        ORVEX_REPORT(kLogModeError, behaviour.GetInstanceID(),
                     "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters "
                     "and the parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                     event.functionName.c_str(), behaviour.GetScriptClassName().c_str());
        return true;
    }
    // The former setting is saved and put back, not just cleared. When a handler causes another
    // event call, the inner call restores true and the outer handler stays covered.
    const bool wasForbidden = SetDestroyImmediateForbidden(true);
    MonoObject* exception = nullptr;
    MonoObject* returned = call.Invoke(&exception);
    // Restored before a coroutine is started, so the ban covers the handler call alone.
    SetDestroyImmediateForbidden(wasForbidden);
    // The returned object is looked at only when the call ended without an exception.
    if (exception == nullptr && returned != nullptr)
        behaviour.StartCoroutineIfEnumerator(method, returned);
    return true;
}

namespace
{
// Every script behaviour of the game object, in component order, hears the
// event; false when the game object is missing or inactive.
bool DeliverToBehaviours(const AnimationEvent& sending, GameObject* gameObject)
{
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    const RuntimeTypeRecord& behaviourType = MonoBehaviour::GetTypeStatic();
    // Handlers may add or remove components, so the count and the pointer are read again on each
    // turn and not kept from before the loop.
    for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component != nullptr && component->GetType() == &behaviourType)
            InvokeAnimationEvent(sending, *static_cast<MonoBehaviour*>(component));
    }
    // True means the event was offered to the components, even when none of them had a method for
    // it.
    return true;
}
} // namespace

bool FireAnimationEvent(const AnimationEvent& event, Animation& sender, AnimationState& state)
{
    // The sender is known to the handlers only while they run: the clip's
    // own record stays without it.
    AnimationEvent sending = event;
    // Only the address is stored, so the state must outlive the calls below.
    // AnimationEventToScript reads it back as an AnimationState and reports source 1.
    sending.stateSender = &state;
    return DeliverToBehaviours(sending, sender.GetGameObjectPtr());
}

bool FireAnimatorClipEvent(const AnimationEvent& event, Animator& sender, const AnimatorClipEvent& record)
{
    // The state sender is not set on this path, so an event without one is converted with source 2
    // as long as the record's clip information is not null.
    AnimationEvent sending = event;
    sending.animatorStateInfo = record.stateInfo;
    sending.animatorClipInfo = record.clipInfo;
    return DeliverToBehaviours(sending, sender.GetGameObjectPtr());
}
