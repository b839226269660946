#include "Runtime/ObjectModel/NamedObject.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/PPtr.h"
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

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Name, "m_Name", kMetaHideInEditor);
}

IMPLEMENT_OBJECT_SERIALIZE(NamedObject)
