#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Serialization/ScriptFieldTransfer.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/ScriptingTypeOrderTable.h"

namespace
{
const char* const kHookMethodNames[] = {"Update", "FixedUpdate", "LateUpdate"};
} // namespace

MonoBehaviour::MonoBehaviour(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this)
{
}

ORVEX_IMPLEMENT_CLASS(MonoBehaviour, 114)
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
    // The script's own fields follow, on its managed instance (made for the
    // script's class when it has none yet).
    if (m_ScriptClass == nullptr)
        return;
    MonoObject* instance = Scripting::ScriptingWrapperFor(this);
    if (instance == nullptr)
        return;
    TransferScriptFieldsOfKind(transfer, instance, m_ScriptClass, nullptr);
}

void MonoBehaviour::SetScript(MonoScript* script)
{
    m_Script = PPtr<MonoScript>(script);
    SetScriptClass(script != nullptr ? script->GetClass() : nullptr);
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
    const int32_t order = GetScriptingTypeOrderTable().GetExecutionOrder(GetInstanceID(), *GetType());
    if (m_HookMethods[kUpdateHook] != nullptr)
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (m_HookMethods[kFixedUpdateHook] != nullptr)
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (m_HookMethods[kLateUpdateHook] != nullptr)
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
}

void MonoBehaviour::UnregisterActive()
{
    BehaviourListManager::RemoveBehaviour(m_UpdateNode);
    BehaviourListManager::RemoveBehaviour(m_FixedUpdateNode);
    BehaviourListManager::RemoveBehaviour(m_LateUpdateNode);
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
        m_Script = PPtr<MonoScript>();
        SetScriptClass(source.m_ScriptClass);
    }
}
