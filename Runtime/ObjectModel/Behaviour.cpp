#include "Runtime/ObjectModel/Behaviour.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/BehaviourListManager.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"

ORVEX_IMPLEMENT_CLASS(Behaviour, 8, .classNamespace = "Orvex", .isAbstract = true,
                      .initCallback = Behaviour::InitializeClass, .cleanupCallback = Behaviour::CleanupClass)

void Behaviour::UpdateRegistration()
{
    GameObject* gameObject = GetGameObjectPtr();
    bool wanted = gameObject != nullptr && gameObject->IsActive() && m_Enabled != 0;
    if (wanted == (m_IsAddedToManager != 0))
        return;
    // The flag is written first, so an enable or disable from inside the
    // virtual call sees the new state.
    m_IsAddedToManager = wanted ? 1 : 0;
    if (wanted)
        RegisterActive();
    else
        UnregisterActive();
}

void Behaviour::SetEnabled(bool enabled)
{
    if ((m_Enabled != 0) == enabled)
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateRegistration();
}

void Behaviour::AwakeAfterLoad(int32_t awakeMode)
{
    Component::AwakeAfterLoad(awakeMode);
    UpdateRegistration();
}

void Behaviour::Deactivate(int32_t deactivationMode)
{
    (void)deactivationMode;
    if (m_IsAddedToManager == 0)
        return;
    m_IsAddedToManager = 0;
    UnregisterActive();
}

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kMetaHideInEditor | kMetaTreatIntegerAsBoolean);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Behaviour)
