#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviourEnabledBinding.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptableObjectCreation.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingUtilities.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/ClassOrderTable.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/DelayedCallManager.h"
#include "Runtime/Mono/Serialization/ScriptFieldTransfer.h"
#include "Runtime/Mono/Serialization/ScriptSerializationInfo.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"

namespace
{
const char* const kHookMethodNames[] = {"Update", "FixedUpdate", "LateUpdate", "Start"};

// Start's delayed call: already due, in the fixed-step, frame and
// before-fixed-step passes.
constexpr float kStartDelay = -10.0f;
constexpr uint32_t kStartMode = DelayedCallFixedStep | DelayedCallFrame | DelayedCallBeforeFixedStep;

// "Space.Name", or the name alone without namespace.
CoreString FullClassName(MonoClass* klass)
{
    CoreString name(Scripting::GetClassNamespace(klass));
    if (!name.empty())
        name += ".";
    name += Scripting::GetClassName(klass);
    return name;
}
} // namespace

MonoBehaviour::MonoBehaviour(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this)
{
}

ORVEX_IMPLEMENT_CLASS(MonoBehaviour, 114, .initCallback = RegisterMonoBehaviourEnabledBinding,
                      .cleanupCallback = UnregisterMonoBehaviourEnabledBinding)
IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script");
    if constexpr (TransferFunction::IsReading())
    {
        Object* script =
            ResolveTransferredReference(m_Script.GetInstanceID(), MonoScript::GetTypeStatic(), transfer.GetFlags());
        SetScriptClass(script != nullptr ? static_cast<MonoScript*>(script)->GetClass() : nullptr);
    }
    transfer.Transfer(m_Name, "m_Name", kMetaHideInEditor);
    TransferScriptFields(transfer);
}

template<class TransferFunction>
void MonoBehaviour::TransferScriptFields(TransferFunction& transfer)
{
    // The script's own fields follow, on its managed instance, through the
    // commands cached on the class's script cache. A behaviour read from
    // data gets its instance here, before its fields are read (on the
    // loading thread too, which is attached to the runtime); an unusable
    // class is left to the awake, which reports it.
    if (m_ScriptClass == nullptr)
        return;
    MonoObject* instance = Scripting::ScriptingWrapperFor(this);
    if constexpr (TransferFunction::IsReading())
    {
        if (instance == nullptr && IsValidScriptType(Scripting::GetScriptTypeOfClass(m_ScriptClass)))
        {
            CreateScriptInstance(nullptr);
            instance = Scripting::ScriptingWrapperFor(this);
        }
    }
    if (instance == nullptr)
        return;
    TransferScriptFieldsOfKind(transfer, instance, m_ScriptClass, FindScriptSerializationInfo(m_ScriptClass));
}

void MonoBehaviour::SetScript(MonoScript* script)
{
    m_Script = PPtr<MonoScript>(script);
    SetScriptClass(script != nullptr ? script->GetClass() : nullptr);
    CreateScriptInstance(nullptr);
}

void MonoBehaviour::SetScriptByClass(MonoClass* klass, MonoObject* instance)
{
    if (klass == nullptr)
    {
        GameObject* gameObject = GetGameObjectPtr();
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(),
                     "The referenced script on this Behaviour (Game Object '%s') is missing!",
                     gameObject != nullptr ? gameObject->GetName() : "<null>");
        return;
    }
    if (MonoScript* script = Scripting::FindScriptForClass(klass))
    {
        m_Script = PPtr<MonoScript>(script);
        SetScriptClass(script->GetClass());
    }
    else
        SetScriptClass(klass);
    CreateScriptInstance(instance);
}

void MonoBehaviour::CreateScriptInstance(MonoObject* instance)
{
    // A registered behaviour leaves its lists while its class's hooks change.
    const bool registered = IsAddedToManager();
    if (registered)
        UnregisterActive();
    MakeScriptInstance(instance);
    if (registered)
        RegisterActive();
}

void MonoBehaviour::MakeScriptInstance(MonoObject* instance)
{
    SetCachedScriptingObject(nullptr);
    if (m_ScriptClass == nullptr)
        return;
    const int32_t scriptType = Scripting::GetScriptTypeOfClass(m_ScriptClass);
    if (!IsValidScriptType(scriptType))
    {
        const CoreString text = GetScriptErrorMessage(scriptType, FullClassName(m_ScriptClass).c_str());
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "%s", text.c_str());
        return;
    }
    // A ScriptableObject script runs only without a game object.
    if (scriptType != kScriptTypeBehaviour && GetGameObjectPtr() != nullptr)
        return;
    if (instance != nullptr)
    {
        Scripting::ConnectScriptingWrapperToObject(instance, this);
        return;
    }
    MonoObject* exception = nullptr;
    if (Scripting::NewObjectForNativeAndConstruct(m_ScriptClass, this, &exception) == nullptr)
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "The script behaviour '%s' could not be instantiated!",
                     FullClassName(m_ScriptClass).c_str());
        return;
    }
    if (exception != nullptr)
        Scripting::LogException(exception, GetInstanceID());
}

void MonoBehaviour::AwakeAfterLoad(int32_t awakeMode)
{
    if (m_ScriptClass != nullptr && GetManagedHandle().Resolve() == nullptr)
        CreateScriptInstance(nullptr);
    Super::AwakeAfterLoad(awakeMode);
}

void MonoBehaviour::SetScriptClass(MonoClass* klass)
{
    m_ScriptClass = klass;
    FindHookMethods();
}

void MonoBehaviour::FindHookMethods()
{
    MonoClass* engineBase = GetCoreScriptingClasses().monoBehaviour;
    for (int hook = 0; hook < kScriptHookCount; ++hook)
    {
        m_HookMethods[hook] = nullptr;
        for (MonoClass* klass = m_ScriptClass; klass != nullptr && klass != engineBase;
             klass = g_MonoFunctions.mono_class_get_parent(klass))
        {
            if (MonoMethod* method = g_MonoFunctions.mono_class_get_method_from_name(klass, kHookMethodNames[hook], 0))
            {
                m_HookMethods[hook] = method;
                break;
            }
        }
    }
}

void MonoBehaviour::RegisterActive()
{
    const int32_t order = GetClassOrderTable().GetOrderOfTyped(GetInstanceID(), *GetType());
    if (m_HookMethods[kUpdateHook] != nullptr)
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (m_HookMethods[kFixedUpdateHook] != nullptr)
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (m_HookMethods[kLateUpdateHook] != nullptr)
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    DelayedCallManager* delayedCalls = GetDelayedCallManager();
    if (m_HookMethods[kStartHook] != nullptr && !m_DidStart && delayedCalls != nullptr)
        delayedCalls->CallDelayed(&MonoBehaviour::CallStartDelayed, GetInstanceID(), kStartDelay, nullptr, 0.0f,
                                  nullptr, kStartMode);
}

void MonoBehaviour::UnregisterActive()
{
    BehaviourListManager::RemoveBehaviour(m_UpdateNode);
    BehaviourListManager::RemoveBehaviour(m_FixedUpdateNode);
    BehaviourListManager::RemoveBehaviour(m_LateUpdateNode);
    if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
        delayedCalls->CancelCallDelayed(GetInstanceID(), &MonoBehaviour::CallStartDelayed, nullptr, nullptr);
}

void MonoBehaviour::CallStartIfNeeded()
{
    if (m_DidStart)
        return;
    m_DidStart = true;
    if (m_HookMethods[kStartHook] != nullptr && GetInstance() != nullptr)
        CallMethodWithArgument(Scripting::MakeMethod(m_HookMethods[kStartHook]), nullptr);
}

int32_t MonoBehaviour::CallStartDelayed(Object* behaviour, void*)
{
    static_cast<MonoBehaviour*>(behaviour)->CallStartIfNeeded();
    return 1;
}

void MonoBehaviour::UpdateHook()
{
    CallHook(kUpdateHook);
}

void MonoBehaviour::FixedUpdateHook()
{
    CallHook(kFixedUpdateHook);
}

void MonoBehaviour::LateUpdateHook()
{
    CallHook(kLateUpdateHook);
}

void MonoBehaviour::CallHook(ScriptHook hook)
{
    if (!m_DidStart)
    {
        // Start may destroy this behaviour.
        const int32_t startingID = GetInstanceID();
        CallStartIfNeeded();
        if (FindObjectInInstanceIDMap(startingID) != this)
            return;
    }
    MonoMethod* method = m_HookMethods[hook];
    MonoObject* wrapper = method != nullptr ? Scripting::ScriptingWrapperFor(this) : nullptr;
    if (wrapper == nullptr)
        return;
    // The method may destroy this behaviour: nothing of it is read afterwards.
    const int32_t instanceID = GetInstanceID();
    ManagedMethodCall call = ManagedMethodCall::ScriptingInvocationOnClass(wrapper, Scripting::MakeMethod(method));
    call.SetContext(instanceID);
    call.Invoke(nullptr);
}

MonoScript* MonoBehaviour::GetScript() const
{
    return m_Script.Resolve();
}

void MonoBehaviour::CopyScriptFrom(const MonoBehaviour& source)
{
    if (MonoScript* script = source.GetScript())
        SetScript(script);
    else
    {
        // The class alone, as the source has it.
        m_Script = PPtr<MonoScript>();
        SetScriptClass(source.m_ScriptClass);
        CreateScriptInstance(nullptr);
    }
}
