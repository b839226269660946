#include "Runtime/Mono/MonoScript.h"

#include <mono/metadata/class.h>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
RuntimeTypeRecord s_MonoScriptType;

Object* CreateMonoScript(MemoryLabel label, ObjectCreationMode mode)
{
    return NewWithLabel<MonoScript>(label, 16, __FILE__, __LINE__, label, mode);
}

void RegisterMonoScript(TypeRegistry& registry)
{
    registry.RegisterObjectClass(&s_MonoScriptType, &NamedObject::GetTypeStatic(), "MonoScript", 115,
                                 static_cast<int32_t>(sizeof(MonoScript)), CreateMonoScript);
}

StaticTypeRegistration s_MonoScriptRegistration(RegisterMonoScript);
} // namespace

const RuntimeTypeRecord& MonoScript::GetTypeStatic()
{
    return s_MonoScriptType;
}

void MonoScript::Init(MonoClass* klass)
{
    m_Class = klass;
    SetName(klass != nullptr ? mono_class_get_name(klass) : "");
}
