#include "Runtime/Animation/Playables/AnimatorBehaviourScripting.h"

#include "Runtime/Animation/Core/AnimationScriptingClasses.h"
#include "Runtime/Animation/Playables/AnimatorBehaviours.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"

namespace
{
const char* const kMessageNames[7] = {"OnStateEnter", "OnStateExit",         "OnStateUpdate",     "OnStateMove",
                                      "OnStateIK",    "OnStateMachineEnter", "OnStateMachineExit"};

int32_t ParameterCount(const ScriptingMethod& method)
{
    MonoMethodSignature* signature =
        method.method != nullptr ? g_MonoFunctions.mono_method_signature(method.method) : nullptr;
    return signature != nullptr ? int32_t(g_MonoFunctions.mono_signature_get_param_count(signature)) : 0;
}

// The behaviour base's own no-op messages count as none: the lookup stops
// at it.
bool DeclaredByBehaviourBase(const ScriptingMethod& method)
{
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    return classes.stateMachineBehaviour != nullptr &&
           g_MonoFunctions.mono_method_get_class(method.method) == classes.stateMachineBehaviour;
}

// (Animator, AnimatorStateInfo, int) or that and the controller playable;
// other parameter counts are kept unchecked (their call is validated when
// it is made).
ScriptingMethod CheckStateMessage(ScriptingMethod method, MonoClass* klass, Object* context)
{
    if (DeclaredByBehaviourBase(method))
        return ScriptingMethod();
    const int32_t count = ParameterCount(method);
    if (count != 3 && count != 4)
        return method;
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    MonoClass* layer = g_MonoFunctions.mono_get_int32_class();
    const bool accepted =
        count == 4
            ? MonoScriptCache::CheckMethodParameters4(method, klass, classes.animator, classes.animatorStateInfo, layer,
                                                      classes.animatorControllerPlayable, context, GetMonoManagerPtr())
            : MonoScriptCache::CheckMethodParameters3(method, klass, classes.animator, classes.animatorStateInfo, layer,
                                                      context, GetMonoManagerPtr());
    return accepted ? method : ScriptingMethod();
}

// (Animator, int) or that and the controller playable; other counts as
// above.
ScriptingMethod CheckStateMachineMessage(ScriptingMethod method, MonoClass* klass, Object* context)
{
    if (DeclaredByBehaviourBase(method))
        return ScriptingMethod();
    const int32_t count = ParameterCount(method);
    if (count != 2 && count != 3)
        return method;
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    MonoClass* hash = g_MonoFunctions.mono_get_int32_class();
    const bool accepted = count == 3 ? MonoScriptCache::CheckMethodParameters3(method, klass, classes.animator, hash,
                                                                               classes.animatorControllerPlayable,
                                                                               context, GetMonoManagerPtr())
                                     : MonoScriptCache::CheckMethodParameters2(method, klass, classes.animator, hash,
                                                                               context, GetMonoManagerPtr());
    return accepted ? method : ScriptingMethod();
}

MonoBehaviour* AsScriptBehaviour(Object& object)
{
    return object.IsDerivedFrom(MonoBehaviour::GetTypeStatic()) ? static_cast<MonoBehaviour*>(&object) : nullptr;
}

bool IsEnabled(Object& behaviour)
{
    MonoBehaviour* script = AsScriptBehaviour(behaviour);
    return script != nullptr && script->GetEnabled();
}

bool IsShared(Object& behaviour)
{
    MonoBehaviour* script = AsScriptBehaviour(behaviour);
    const AnimationScriptingClasses* classes = FindAnimationScriptingClasses();
    return script != nullptr && classes != nullptr && classes->sharedBetweenAnimatorsAttribute != nullptr &&
           script->GetScriptClass() != nullptr &&
           Scripting::ClassHasAttribute(script->GetScriptClass(), classes->sharedBetweenAnimatorsAttribute);
}

bool Invoke(Object& behaviour, int32_t slot, const BehaviourMessageArguments& arguments)
{
    MonoBehaviour* script = AsScriptBehaviour(behaviour);
    if (script == nullptr)
        return false;
    const ScriptingMethod method = script->GetMethod(slot);
    MonoObject* instance = method ? script->GetInstance() : nullptr;
    if (instance == nullptr)
        return false;
    ManagedMethodCall call(method);
    call.SetTarget(instance);
    call.SetContext(behaviour.GetInstanceID());
    call.AddObject(arguments.m_Animator != nullptr ? Scripting::ScriptingWrapperFor(arguments.m_Animator) : nullptr);
    AnimatorStateInfo info = arguments.m_StateInfo != nullptr ? *arguments.m_StateInfo : AnimatorStateInfo();
    PlayableHandle controller = arguments.m_Controller;
    if (arguments.m_StateMessage)
    {
        call.AddStruct(&info);
        call.AddInt(arguments.m_LayerIndex);
    }
    else
    {
        call.AddInt(int32_t(arguments.m_StateMachineID));
    }
    if (ParameterCount(method) == (arguments.m_StateMessage ? 4 : 3))
        call.AddStruct(&controller);
    // A method of another shape is refused by the call's own check.
    if (!call.Validate())
        return false;
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
    return exception == nullptr;
}
} // namespace

void InstallAnimatorBehaviourScripting()
{
    for (int32_t bit = 0; bit < 7; ++bit)
        MonoScriptCache::RegisterMessageSlot(kScriptSlotFirstAnimation + bit,
                                             bit < 5 ? CheckStateMessage : CheckStateMachineMessage,
                                             kMessageNames[bit]);
    SetBehaviourMessageHooks(BehaviourMessageHooks{IsEnabled, IsShared, Invoke});
}

void UninstallAnimatorBehaviourScripting()
{
    for (int32_t bit = 0; bit < 7; ++bit)
        MonoScriptCache::RegisterMessageSlot(kScriptSlotFirstAnimation + bit, nullptr, nullptr);
    SetBehaviourMessageHooks(BehaviourMessageHooks());
}

namespace
{
template<class Visit>
void ForBehavioursOfClass(const AnimatorControllerPlayable& playable, MonoClass* klass, Visit visit)
{
    if (klass == nullptr)
        return;
    for (const PPtr<Object>& entry : playable.GetBehaviours())
    {
        Object* behaviour = entry.Resolve();
        MonoBehaviour* script = behaviour != nullptr ? AsScriptBehaviour(*behaviour) : nullptr;
        MonoClass* own = script != nullptr ? script->GetScriptClass() : nullptr;
        if (own != nullptr && (own == klass || Scripting::IsSubclassOf(own, klass)) && !visit(behaviour))
            return;
    }
}
} // namespace

Object* GetStateMachineBehaviour(const AnimatorControllerPlayable& playable, MonoClass* klass)
{
    Object* found = nullptr;
    ForBehavioursOfClass(playable, klass,
                         [&](Object* behaviour)
                         {
                             found = behaviour;
                             return false;
                         });
    return found;
}

void GetStateMachineBehaviours(const AnimatorControllerPlayable& playable, MonoClass* klass,
                               dynamic_array<Object*>& behaviours)
{
    behaviours.clear();
    ForBehavioursOfClass(playable, klass,
                         [&](Object* behaviour)
                         {
                             behaviours.push_back(behaviour);
                             return true;
                         });
}
