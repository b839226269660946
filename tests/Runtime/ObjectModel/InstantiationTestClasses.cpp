#include "InstantiationTestClasses.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
RuntimeTypeRecord s_LinkComponentType;

Object* CreateLinkComponent(MemoryLabel label, ObjectCreationMode mode)
{
    return ORVEX_NEW(LinkComponent, label, label, mode);
}
} // namespace

std::vector<std::string>* LinkComponent::s_AwakeLog = nullptr;

const RuntimeTypeRecord& LinkComponent::GetTypeStatic()
{
    return s_LinkComponentType;
}

void LinkComponent::Register(TypeRegistry& registry)
{
    registry.RegisterObjectClass(&s_LinkComponentType, &Component::GetTypeStatic(), "LinkComponent", 5101,
                                 sizeof(LinkComponent), CreateLinkComponent);
}

void LinkComponent::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    if (s_AwakeLog != nullptr)
        s_AwakeLog->push_back(std::string(GetName()) + ":awake" + std::to_string(awakeMode));
}

template<class TransferFunction>
void LinkComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(target, "m_Target");
    transfer.Transfer(value, "m_Value");
}

IMPLEMENT_OBJECT_SERIALIZE(LinkComponent)
