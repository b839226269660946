/*
 * Registers LinkComponent, streams its reference and value after the base's own fields, and logs
 * awakes under the component's name.
 */
#include "InstantiationTestClasses.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

ORVEX_IMPLEMENT_UNLISTED_CLASS(LinkComponent, 5101)

std::vector<std::string>* LinkComponent::s_AwakeLog = nullptr;

void LinkComponent::AwakeAfterLoad(int32_t awakeMode)
{
    // The base goes first, so an entry appears only after its awake is done.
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
