#pragma once

// A behaviour that fades and gates a UI subtree: its alpha multiplies the
// alpha of every canvas renderer below it (groups nest, multiplying up the
// hierarchy until a group that ignores its parent groups), and its
// interactable and blocks-raycasts flags are read by the script-side UI.
// It draws nothing: whenever its effect may have changed it sends
// "OnCanvasGroupChanged" to its game object and every descendant, and the
// canvas renderers recompute their inherited alpha.
//
// Persistent id 225, a Behaviour. Stored form: the Behaviour fields, then
// "m_Alpha" (float), "m_Interactable", "m_BlocksRaycasts" and
// "m_IgnoreParentGroups" (bool), aligned. The alpha is kept in [0, 1]: the
// setter and the consistency check clamp it.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class Transform;

class CanvasGroup : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    CanvasGroup(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    ORVEX_DECLARE_CLASS(CanvasGroup, Behaviour)

    // The "OnTransformParentChanged" and "OnTransformChildrenChanged"
    // handlers join once the messages are numbered.
    static void PostInitializeClass();

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    void RegisterActive() override;
    void UnregisterActive() override;

    float GetAlpha() const { return m_Alpha; }
    bool GetInteractable() const { return m_Interactable; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }

    // Each setter does nothing for the stored value; otherwise it stores the
    // value (the alpha clamped to [0, 1]) and runs NotifyGroupChanged.
    void SetAlpha(float alpha);
    void SetInteractable(bool value) { SetFlag(m_Interactable, value); }
    void SetBlocksRaycasts(bool value) { SetFlag(m_BlocksRaycasts, value); }
    void SetIgnoreParentGroups(bool value) { SetFlag(m_IgnoreParentGroups, value); }

    // "OnCanvasGroupChanged" to the game object's hierarchy when the group is
    // enabled and its game object active.
    void NotifyGroupChanged();

    // The alpha the groups from `from` up to `stop` (exclusive) give: the
    // product of the enabled groups' alphas; a group that ignores its parent
    // groups ends the walk with the product so far (without `start`);
    // reaching `stop` (or the root) gives start x product.
    static float ComputeGroupAlpha(const Transform* from, const Transform* stop, float start);

private:
    void SetFlag(bool& field, bool value);
    // "OnCanvasGroupChanged" to the hierarchy when the game object is active,
    // enabled or not.
    void SendChangedToHierarchy();

    float m_Alpha = 1.0f;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;
};
