#include "Runtime/ObjectModel/NamedObject.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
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

NamedObject::~NamedObject()
{
    if (m_Name != nullptr)
        ORVEX_FREE(GetMemoryLabel(), m_Name);
}

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (std::strcmp(name, GetName()) == 0)
        return;
    char* copy = nullptr;
    if (name[0] != '\0')
    {
        size_t length = std::strlen(name);
        copy = static_cast<char*>(ORVEX_MALLOC(GetMemoryLabel(), length + 1));
        std::memcpy(copy, name, length + 1);
    }
    if (m_Name != nullptr)
        ORVEX_FREE(GetMemoryLabel(), m_Name);
    m_Name = copy;
}
