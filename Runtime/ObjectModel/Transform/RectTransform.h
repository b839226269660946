#pragma once

// The Transform of user-interface objects: a rectangle laid out inside the
// father's rectangle by two anchors (fractions of the father's rectangle), an
// anchored position, a size delta and a pivot. It derives its rectangle and
// the x and y of its local position from them, keeps them current when the
// layout, the father's rectangle or its own position changes, and updates its
// RectTransform children in the same pass. A father that is a plain Transform
// counts as an empty rectangle at the origin. Main thread only.
//
// The class post-init callback registers the "OnTransformChanged" handler,
// after the messages are numbered. InitializeClass registers a
// RectTransformAnimationBinding (kind 28, label Animation) only when an
// animation module fills its slot
// (Runtime/ObjectModel/Interfaces/ModuleSlots.h); CleanupClass frees it.
//
// SendReapplyDrivenProperties goes through RectTransformScriptHooks
// (ObjectModelHooks.h), which InstallScriptingRuntimeHooks installs, and only
// while the script manager exists (slot 5 of the manager table is filled)
// and the engine assembly has the managed RectTransform class with a static
// "SendReapplyDrivenProperties" of one argument; calls go through ManagedMethodCall (Runtime/Mono), which logs
// escaping exceptions. The add path (AddComponentUnchecked, the player loop's
// AddComponentByType) calls ResetFromContext after the component is attached.

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

class RectTransform : public Transform
{
    DECLARE_OBJECT_SERIALIZE()

public:
    RectTransform(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(RectTransform, Transform)

    void Reset() override;
    // Fits the size delta (and the pivot) to the sprite of a SpriteRenderer
    // on the same game object; (1, 1) when that renderer has no sprite.
    void ResetFromContext() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void Deactivate(int32_t deactivationMode) override;

    // Brought up to date first (without messages) when needed.
    const Rectf& GetRect();
    // The rectangle in the father's space from the anchors and the layout.
    Rectf GetRectInParentSpace();
    // Recomputes the local x, y (bit 1 when it changed) and the rectangle
    // (bit 2 when it changed).
    int UpdateRectTransform();
    // With an explicit rectangle only that is stored; otherwise recomputes.
    // A moved position is announced (with send), a changed rectangle updates
    // the RectTransform children and then sends
    // "OnRectTransformDimensionsChange" (with send).
    void UpdateIfTargetChanged(bool send, const Rectf* rect);

    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    // Each ignores a value within 10 ULPs of the current one, otherwise
    // stores it and updates with messages.
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);
    void SetAnchoredPositionWithoutUpdate(const Vector2f& value) { m_AnchoredPosition = value; }

    // Re-parenting that keeps the world pose keeps the world rectangle too.
    void RememberWorldRect(Vector3f& worldPosition, Vector2f& size);
    void RestoreWorldRect(const Vector3f& worldPosition, const Vector2f& size, bool send);

    // The handler of "OnTransformChanged": a move through the Transform
    // moves the anchored position; a new father updates the layout.
    void OnTransformChanged(int flags);
    // Asks the scripting layer to apply driven properties again; nothing
    // while no scripting runtime installed its hooks.
    void SendReapplyDrivenProperties();

    // The class's start-up and shut-down work: the former field name of the
    // anchored position, and the animation binding when an animation module
    // is installed (freed again by CleanupClass).
    static void InitializeClass();
    static void CleanupClass();

private:
    bool StoreIfApart(Vector2f& field, const Vector2f& value);

    Rectf m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    bool m_NeedsUpdate = true;
};

// What the scripting runtime does for RectTransform. The runtime installs the
// table; without it (or with a null entry) nothing is called.
// Both components within n units in the last place (+0 and -0 are equal;
// NaN never is across signs).
bool EqualWithinULPs(const Vector2f& a, const Vector2f& b, uint32_t n);

inline bool IsRectTransform(const Transform* transform)
{
    return transform != nullptr && transform->GetType()->IsDerivedFrom(RectTransform::GetTypeStatic());
}
