#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
RuntimeTypeRecord s_MonoBehaviourType;

Object* CreateMonoBehaviour(MemoryLabel label, ObjectCreationMode mode)
{
    return NewWithLabel<MonoBehaviour>(label, 16, __FILE__, __LINE__, label, mode);
}

void RegisterMonoBehaviour(TypeRegistry& registry)
{
    registry.RegisterObjectClass(&s_MonoBehaviourType, &Behaviour::GetTypeStatic(), "MonoBehaviour", 114,
                                 static_cast<int32_t>(sizeof(MonoBehaviour)), CreateMonoBehaviour);
}

StaticTypeRegistration s_MonoBehaviourRegistration(RegisterMonoBehaviour);
} // namespace

const RuntimeTypeRecord& MonoBehaviour::GetTypeStatic()
{
    return s_MonoBehaviourType;
}

void MonoBehaviour::SetScript(MonoScript* script)
{
    m_Script = PPtr<MonoScript>(script);
    m_ScriptClass = script != nullptr ? script->GetClass() : nullptr;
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
        m_ScriptClass = source.m_ScriptClass;
    }
}
