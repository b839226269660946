#include "Runtime/ObjectModel/Component.h"

#include "Runtime/ObjectModel/BuiltinMessages.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/ObjectModel/ComponentPair.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{

Object* CreateComponent(MemoryLabel label, ObjectCreationMode mode)
{
    return ORVEX_NEW(Component, label, label, mode);
}

void RegisterComponent(TypeRegistry& registry)
{
    TypeRegistrationInfo info;
    info.typeTemplate.base = &EditorExtension::GetTypeStatic();
    info.typeTemplate.factory = CreateComponent;
    info.typeTemplate.className = "Component";
    info.typeTemplate.classNamespace = "Orvex";
    info.typeTemplate.persistentTypeID = 2;
    info.typeTemplate.size = static_cast<int32_t>(sizeof(Component));
    info.runtimeRecord = &BuiltinMessageClassTypes::Component;
    registry.RegisterType(info);
}

StaticTypeRegistration s_ComponentRegistration(RegisterComponent);
} // namespace

const RuntimeTypeRecord& Component::GetTypeStatic()
{
    return BuiltinMessageClassTypes::Component;
}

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
