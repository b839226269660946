#include "Runtime/Animation/AnimationEventDelivery.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/LazyScriptMethodCache.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/GameObject.h"

namespace
{
// The argument the method's single parameter asks for; false when it takes
// more than one or one of another kind.
bool PushAnimationEventArgument(ManagedMethodCall& call, const ScriptingMethod& method)
{
    MonoMethodSignature* signature = g_MonoFunctions.mono_method_signature(method.method);
    if (signature == nullptr)
        return false;
    const uint32_t count = g_MonoFunctions.mono_signature_get_param_count(signature);
    if (count == 0)
        return true;
    if (count > 1)
        return false;
    void* iterator = nullptr;
    MonoType* type = g_MonoFunctions.mono_signature_get_params(signature, &iterator);
    MonoClass* klass = type != nullptr ? g_MonoFunctions.mono_class_from_mono_type(type) : nullptr;
    if (klass == nullptr)
        return false;
    if (klass == g_MonoFunctions.mono_get_single_class())
        return call.AddFloat(0.0f);
    if (klass == g_MonoFunctions.mono_get_int32_class())
        return call.AddInt(0);
    if (klass == g_MonoFunctions.mono_get_string_class())
        return call.AddString("");
    // The object argument is null, which fits every object parameter.
    MonoClass* objectClass = GetCoreScriptingClasses().object;
    if (objectClass != nullptr && Scripting::IsSubclassOf(klass, objectClass))
        return call.AddObject(nullptr);
    if (g_MonoFunctions.mono_class_is_enum(klass))
        return call.AddEnum(0);
    return false;
}
} // namespace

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
    if (!PushAnimationEventArgument(call, method))
    {
        ORVEX_REPORT(kLogModeError, behaviour.GetInstanceID(),
                     "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters "
                     "and the parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                     event.functionName.c_str(), behaviour.GetScriptClassName().c_str());
        return true;
    }
    const bool wasForbidden = SetDestroyImmediateForbidden(true);
    MonoObject* exception = nullptr;
    MonoObject* returned = call.Invoke(&exception);
    SetDestroyImmediateForbidden(wasForbidden);
    if (exception == nullptr && returned != nullptr)
        behaviour.StartCoroutineIfEnumerator(method, returned);
    return true;
}

bool FireAnimationEvent(const AnimationEvent& event, Animation& sender, AnimationState&)
{
    GameObject* gameObject = sender.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    const RuntimeTypeRecord& behaviourType = MonoBehaviour::GetTypeStatic();
    for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component != nullptr && component->GetType() == &behaviourType)
            InvokeAnimationEvent(event, *static_cast<MonoBehaviour*>(component));
    }
    return true;
}
