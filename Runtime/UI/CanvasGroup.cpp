/*
 * Multiplies group alphas along a transform chain and tells the hierarchy when the result may have
 * changed. The setters and the transform messages go through NotifyGroupChanged, which needs an
 * enabled group, while loading and the active-state hooks call SendChangedToHierarchy directly;
 * both paths end in one kOnCanvasGroupChanged message. No product is cached here: a receiver such
 * as CanvasRenderer marks itself dirty and later calls ComputeGroupAlpha, which walks the parents
 * afresh.
 */
#include "Runtime/UI/CanvasGroup.h"

#include <algorithm>
#include <cmath>

#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
float ClampAlpha(float alpha)
{
    // Not a number is no alpha at all: it keeps nothing visible.
    return std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
}

bool GameObjectActive(const CanvasGroup& group)
{
    const GameObject* gameObject = group.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

void HandleHierarchyChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<CanvasGroup*>(receiver)->NotifyGroupChanged();
}
} // namespace

ORVEX_IMPLEMENT_CLASS(CanvasGroup, 225, .classNamespace = "UI", .postInitCallback = CanvasGroup::PostInitializeClass)
IMPLEMENT_OBJECT_SERIALIZE(CanvasGroup)

void CanvasGroup::PostInitializeClass()
{
    for (const ScriptMessageId* message : {&kOnTransformParentChanged, &kOnTransformChildrenChanged})
        if (message->GetMessageIndex() >= 0)
            GetMessageHandler().RegisterMessageCallback(CanvasGroup::GetTypeStatic(), *message, HandleHierarchyChanged,
                                                        nullptr);
}

template<class TransferFunction>
void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Alpha, "m_Alpha");
    transfer.Transfer(m_Interactable, "m_Interactable");
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
    transfer.Align();
}

void CanvasGroup::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    if ((awakeMode & (0x01 | 0x04)) != (0x01 | 0x04))
        SendChangedToHierarchy();
}

void CanvasGroup::CheckConsistency()
{
    Super::CheckConsistency();
    // Transfer writes m_Alpha without passing through SetAlpha, so a stored 1.5 is brought back to
    // 1 here. ComputeGroupAlpha multiplies the field as it is and relies on this range.
    m_Alpha = ClampAlpha(m_Alpha);
}

void CanvasGroup::RegisterActive()
{
    SendChangedToHierarchy();
}

void CanvasGroup::UnregisterActive()
{
    // Sent directly, because NotifyGroupChanged stays silent once the enabled flag is off, and the
    // renderers below must still hear that this group no longer counts.
    SendChangedToHierarchy();
}

void CanvasGroup::SetAlpha(float alpha)
{
    if (alpha == m_Alpha)
        return;
    m_Alpha = ClampAlpha(alpha);
    NotifyGroupChanged();
}

void CanvasGroup::SetFlag(bool& field, bool value)
{
    if (value == field)
        return;
    field = value;
    NotifyGroupChanged();
}

void CanvasGroup::NotifyGroupChanged()
{
    if (GetEnabled())
        SendChangedToHierarchy();
}

void CanvasGroup::SendChangedToHierarchy()
{
    if (!GameObjectActive(*this))
        return;
    if (Transform* transform = static_cast<Transform*>(GetGameObjectPtr()->QueryTransform()))
    {
        MessageData data;
        transform->SendMessageToHierarchy(kOnCanvasGroupChanged, data);
    }
}

float CanvasGroup::ComputeGroupAlpha(const Transform* from, const Transform* stop, float start)
{
    float product = 1.0f;
    for (const Transform* transform = from; transform != nullptr && transform != stop;
         transform = transform->GetParent())
    {
        const GameObject* gameObject = transform->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        bool ends = false;
        for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            const Component* component = gameObject->GetComponentPtrAtIndex(i);
            if (component == nullptr || !component->IsDerivedFrom(CanvasGroup::GetTypeStatic()))
                continue;
            const CanvasGroup& group = static_cast<const CanvasGroup&>(*component);
            // A disabled group adds neither its alpha nor its m_IgnoreParentGroups, so the walk
            // goes on past it.
            if (!group.GetEnabled())
                continue;
            product *= group.m_Alpha;
            // The flag takes effect only after the component loop, so another enabled group on the
            // same game object still counts, whatever their order.
            ends = ends || group.m_IgnoreParentGroups;
        }
        if (ends)
            return product;
    }
    // Example: start 0.5 with groups of 0.8 and 0.5 gives 0.2. If the 0.8 group is met first and
    // ignores its parents, the return above gives 0.8 instead.
    return start * product;
}
