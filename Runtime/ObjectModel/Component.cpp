#include "Runtime/ObjectModel/Component.h"

#include "Runtime/ObjectModel/BuiltinMessages.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/ComponentPair.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/PPtr.h"

ORVEX_IMPLEMENT_CLASS(Component, 2, .classNamespace = "Orvex", .runtimeRecord = &BuiltinMessageClassTypes::Component)

void ComponentPair::Set(Component* value)
{
    component = value;
    typeIndex = value != nullptr ? static_cast<int32_t>(value->GetType()->runtimeTypeIndex) : -1;
}

void Component::SetEnabled(bool enabled)
{
    (void)enabled;
    ORVEX_REPORT(kLogModeWarning, GetInstanceID(),
                 "Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.",
                 GetClassName());
}

const char* Component::GetName() const
{
    return m_GameObject != nullptr ? m_GameObject->GetName() : GetClassName();
}

void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

void Component::CheckConsistency()
{
    if (m_GameObject == nullptr || m_GameObject->GetComponentIndex(this) != -1)
        return;
    ORVEX_REPORT(kLogModeError, m_GameObject->GetInstanceID(),
                 "CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassName());
    m_GameObject->AddComponentInternal(this);
}

void Component::SendMessageAny(const ScriptMessageId& message, MessageData& data)
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessageAny(message, data);
}

template<class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A copy between live objects keeps the destination's own owner.
    if (!transfer.HasFlag(kTransferSkipOwnerReference))
        TransferDirectObjectRef(transfer, m_GameObject, "m_GameObject", kMetaStrongHierarchyLink);
}

IMPLEMENT_OBJECT_SERIALIZE(Component)
