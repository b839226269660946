#include "Runtime/ObjectModel/NamedObject.h"

#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
RuntimeTypeRecord s_NamedObjectType;

void RegisterNamedObject(TypeRegistry& registry)
{
    registry.RegisterObjectClass(&s_NamedObjectType, &EditorExtension::GetTypeStatic(), "NamedObject", 130,
                                 static_cast<int32_t>(sizeof(NamedObject)), nullptr);
}

StaticTypeRegistration s_NamedObjectRegistration(RegisterNamedObject);
} // namespace

const RuntimeTypeRecord& NamedObject::GetTypeStatic()
{
    return s_NamedObjectType;
}

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (m_Name == name)
        return;
    m_Name.AssignText(name, GetMemoryLabel());
}
