/*
 * Turns a layout description into a rectangle and a local x and y, and turns outside moves back
 * into layout values. A setter stores its value only when it differs enough, then one update pass
 * recomputes this node, descends into its RectTransform children and sends messages. Moves made by
 * the pass carry a layout flag, so the handler for transform changes ignores them and the two
 * directions do not feed each other. The cached rectangle may be stale after a load or reset, and
 * reading it through the getter refreshes it first.
 */
#include "Runtime/ObjectModel/Transform/RectTransform.h"

#include "Runtime/ObjectModel/Managers/ManagerTable.h"

#include <cstring>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/RectTransformAnimationBinding.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"

namespace
{
// Made by the class initialisation when an animation module is installed.
RectTransformAnimationBinding* s_AnimationBinding = nullptr;
const RectTransformScriptHooks* s_ScriptHooks = nullptr;

// The tolerance is relative, not a fixed length: near 100 one step of a float is about 0.0000076,
// so values up to about 0.00008 apart count as equal.
constexpr uint32_t kLayoutULPs = 10;

// The two bits are independent. A node that only moved raises the first one, and its children are
// then left alone because their layout depends on the rectangle alone.
enum
{
    kRectPositionChanged = 1,
    kRectSizeChanged = 2,
};

// The cast has no type check of its own; it relies on the callback being registered for the
// RectTransform type. The flags travel in the integer payload of the message.
void HandleTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    static_cast<RectTransform*>(receiver)->OnTransformChanged(int(data.data));
}

// The handler joins once the messages are numbered (after the class
// initialisation of the start-up sequence).
void PostInitializeRectTransformClass()
{
    // A negative index means the message has no number yet, and the registration is then skipped.
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(RectTransform::GetTypeStatic(), kOnTransformChanged,
                                                    HandleTransformChanged, &MessageParameterTypes::Int);
}

// Floats of one sign are ordered like their bit patterns, so the integer distance counts the
// representable values between them: 1.0 is 0x3F800000 and the next float 0x3F800001, a distance
// of 1. Across signs that order breaks, so only +0 and -0 match there.
bool FloatsWithinULPs(float a, float b, uint32_t n)
{
    uint32_t ia, ib;
    std::memcpy(&ia, &a, sizeof(ia));
    std::memcpy(&ib, &b, sizeof(ib));
    if ((ia ^ ib) & 0x80000000u)
        return a == b;
    const uint32_t ma = ia & 0x7FFFFFFFu;
    const uint32_t mb = ib & 0x7FFFFFFFu;
    // The smaller value is subtracted from the larger because an unsigned difference would wrap.
    return (ma > mb ? ma - mb : mb - ma) <= n;
}

// Exact, without the tolerance of the setters: a rectangle that differs by one step still reaches
// the children.
bool RectsDiffer(const Rectf& a, const Rectf& b)
{
    // Written as negated equality so that NaN always counts as a change.
    return !(a.x == b.x) || !(a.y == b.y) || !(a.width == b.width) || !(a.height == b.height);
}
} // namespace

bool EqualWithinULPs(const Vector2f& a, const Vector2f& b, uint32_t n)
{
    return FloatsWithinULPs(a.x, b.x, n) && FloatsWithinULPs(a.y, b.y, n);
}

ORVEX_IMPLEMENT_CLASS(RectTransform, 224, .classNamespace = "UI", .initCallback = RectTransform::InitializeClass,
                      .postInitCallback = PostInitializeRectTransformClass,
                      .cleanupCallback = RectTransform::CleanupClass)

void SetRectTransformScriptHooks(const RectTransformScriptHooks* hooks)
{
    // Only the pointer is kept, so the table must outlive its use here. Null switches the script
    // calls off.
    s_ScriptHooks = hooks;
}

const RectTransformScriptHooks* GetRectTransformScriptHooks()
{
    return s_ScriptHooks;
}

void RectTransform::InitializeClass()
{
    RegisterSerializedFieldRename("RectTransform", "m_Position", "m_AnchoredPosition");
    RegisterClassAnimationBinding(s_AnimationBinding, RectTransform::GetTypeStatic(), kRectTransformBindingKind);
}

void RectTransform::CleanupClass()
{
    ReleaseClassAnimationBinding(s_AnimationBinding);
}

RectTransform::RectTransform(MemoryLabel label, ObjectCreationMode mode)
    : Transform(label, mode), m_AnchorMin(0.5f, 0.5f), m_AnchorMax(0.5f, 0.5f), m_SizeDelta(100.0f, 100.0f),
      m_Pivot(0.5f, 0.5f)
{
}

void RectTransform::Reset()
{
    Super::Reset();
    m_Rect = Rectf();
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
    // The rectangle was emptied above; the flag makes the next read derive it again. No message is
    // sent from here.
    m_NeedsUpdate = true;
}

void RectTransform::ResetFromContext()
{
    GameObject* owner = GetGameObjectPtr();
    GameObjectSpriteInfo sprite;
    if (owner == nullptr || !GetSpriteRendererHooks().querySprite(*owner, sprite))
        return;
    Vector2f size(1.0f, 1.0f);
    if (sprite.hasSprite)
    {
        const Rectf& pixels = sprite.rect;
        // A sprite of 200 by 100 pixels at 100 pixels per unit gives a size of 2 by 1.
        size = Vector2f(pixels.width / sprite.pixelsToUnits, pixels.height / sprite.pixelsToUnits);
    }
    if (!EqualWithinULPs(size, m_SizeDelta, kLayoutULPs))
    {
        m_SizeDelta = size;
        UpdateIfTargetChanged(true, nullptr);
    }
    // A zero width or height would be a divisor below, so the pivot is then left as it was.
    if (sprite.hasSprite && size.x != 0.0f && size.y != 0.0f)
    {
        // The pivot is where the sprite's local origin sits in its bounds.
        const Vector3f min = sprite.bounds.GetMin();
        // With a size of 2 by 1 and bounds starting at (-0.5, -0.25), the pivot becomes (0.25,
        // 0.25).
        SetPivot(Vector2f(-min.x / size.x, -min.y / size.y));
    }
}

void RectTransform::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // The layout is recomputed in every mode, but bits 1, 4 and 8 keep it silent. Mode 16, used by
    // the animation binding, has none of them and so sends messages.
    UpdateIfTargetChanged((awakeMode & (1 | 4 | 8)) == 0, nullptr);
    SendReapplyDrivenProperties();
}

void RectTransform::Deactivate(int32_t deactivationMode)
{
    // Other modes skip the removal message and only ask for the driven properties again.
    if (deactivationMode == 1)
    {
        MessageData data;
        SendMessageAny(kOnRectTransformRemoved, data);
        for (uint32_t i = 0; i < GetChildrenCount(); ++i)
            GetChild(i)->SendMessageToHierarchy(kOnRectTransformRemoved, data);
    }
    SendReapplyDrivenProperties();
}

// The reference is to the live member, which the next update overwrites; copy it to compare old
// and new.
const Rectf& RectTransform::GetRect()
{
    if (m_NeedsUpdate)
        UpdateIfTargetChanged(false, nullptr);
    return m_Rect;
}

// For a father's rectangle (-100, -50, 200, 100), anchors (0, 0) and (1, 1), size delta (-20,
// -10), a centred pivot and no offset, the result is (-90, -45, 180, 90). With equal anchors the
// span is zero and the size delta is the whole size. Asking the father for its rectangle may first
// refresh stale ancestors.
Rectf RectTransform::GetRectInParentSpace()
{
    Rectf parent;
    if (IsRectTransform(GetParent()))
        parent = static_cast<RectTransform*>(GetParent())->GetRect();
    const float a0 = parent.x + parent.width * m_AnchorMin.x;
    const float a1 = parent.y + parent.height * m_AnchorMin.y;
    const float a2 = parent.x + parent.width * m_AnchorMax.x;
    const float a3 = parent.y + parent.height * m_AnchorMax.y;
    return Rectf(a0 + m_AnchoredPosition.x - m_Pivot.x * m_SizeDelta.x,
                 a1 + m_AnchoredPosition.y - m_Pivot.y * m_SizeDelta.y, (a2 - a0) + m_SizeDelta.x,
                 (a3 - a1) + m_SizeDelta.y);
}

int RectTransform::UpdateRectTransform()
{
    const Rectf r = GetRectInParentSpace();
    int bits = 0;
    const TransformAccess access = GetTransformAccess();
    if (access.hierarchy != nullptr)
    {
        TransformHierarchy& h = *access.hierarchy;
        const Vector3f current = h.localTransforms[access.index].position;
        // Layout decides x and y only, so the current z is carried over.
        const Vector3f position(r.x + m_Pivot.x * r.width, r.y + m_Pivot.y * r.height, current.z);
        if (h.SetLocalPosition(access.index, position))
        {
            // The change is only marked here; announcing it is left to the caller, which knows
            // whether messages are wanted.
            h.dirtyFlags[access.index] |= kTransformChangedPosition;
            bits |= kRectPositionChanged;
        }
    }
    // The rectangle is kept in the node's own space with the pivot at the origin: 180 by 90 with a
    // centred pivot starts at (-90, -45).
    const Rectf rect(-r.width * m_Pivot.x, -r.height * m_Pivot.y, r.width, r.height);
    if (RectsDiffer(rect, m_Rect))
    {
        m_Rect = rect;
        bits |= kRectSizeChanged;
    }
    m_NeedsUpdate = false;
    return bits;
}

void RectTransform::UpdateIfTargetChanged(bool send, const Rectf* rect)
{
    int bits = 0;
    if (rect != nullptr)
    {
        if (RectsDiffer(*rect, m_Rect))
        {
            m_Rect = *rect;
            bits = kRectSizeChanged;
        }
    }
    else
        bits = UpdateRectTransform();

    const TransformAccess access = GetTransformAccess();
    if ((bits & kRectPositionChanged) && send && access.hierarchy != nullptr)
    {
        // The layout flag makes OnTransformChanged skip this move; without it the move would be
        // converted into an anchored position again.
        QueueTransformChanges(*access.hierarchy, access.index, kTransformChangedPosition | kTransformChangedByLayout);
    }
    // This bit also covers a shifted origin, which matters to children because their anchors are
    // measured from it.
    if (bits & kRectSizeChanged)
    {
        for (uint32_t i = 0; i < GetChildrenCount(); ++i)
        {
            // A plain Transform child ends the descent: RectTransforms below it see an empty
            // father rectangle whatever happens here.
            if (IsRectTransform(GetChild(i)))
                static_cast<RectTransform*>(GetChild(i))->UpdateIfTargetChanged(send, nullptr);
        }
        if (send)
        {
            // Sent after the children are updated, so a handler finds their layout current and
            // messages from deeper nodes come first.
            MessageData data;
            SendMessageAny(kOnRectTransformDimensionsChange, data);
        }
    }
}

void RectTransform::SendReapplyDrivenProperties()
{
    // Only once the script manager exists (its slot is filled).
    if (s_ScriptHooks != nullptr && s_ScriptHooks->sendReapplyDrivenProperties != nullptr &&
        GetManagerFromTable(kMonoManagerSlot) != nullptr)
        s_ScriptHooks->sendReapplyDrivenProperties(*this);
}

bool RectTransform::StoreIfApart(Vector2f& field, const Vector2f& value)
{
    // A dropped value leaves the field untouched, so later values are still compared with the last
    // one stored.
    if (EqualWithinULPs(field, value, kLayoutULPs))
        return false;
    field = value;
    UpdateIfTargetChanged(true, nullptr);
    return true;
}

void RectTransform::SetAnchorMin(const Vector2f& value)
{
    StoreIfApart(m_AnchorMin, value);
}

void RectTransform::SetAnchorMax(const Vector2f& value)
{
    StoreIfApart(m_AnchorMax, value);
}

void RectTransform::SetAnchoredPosition(const Vector2f& value)
{
    StoreIfApart(m_AnchoredPosition, value);
}

void RectTransform::SetSizeDelta(const Vector2f& value)
{
    StoreIfApart(m_SizeDelta, value);
}

// With equal anchors the local position stays and the rectangle slides around it: at width 100, a
// pivot x going from 0.5 to 0 moves the left edge from -50 to 0.
void RectTransform::SetPivot(const Vector2f& value)
{
    StoreIfApart(m_Pivot, value);
}

void RectTransform::OnTransformChanged(int flags)
{
    // The layout values are kept and the position is derived again from the new father's
    // rectangle.
    if (flags & kTransformChangedParent)
    {
        UpdateIfTargetChanged(true, nullptr);
        return;
    }
    if (!(flags & kTransformChangedPosition) || (flags & (kTransformChangedByLayout | kTransformChangedChildOrder)))
        return;
    const Rectf r = GetRectInParentSpace();
    const Vector3f p = GetLocalPosition();
    // The distance between the actual and the laid-out position is added to the offset. With an
    // anchor point at 100 and an offset of 10 the layout gives 110; a move to 125 makes the offset
    // 25, which lays out at 125 again.
    const Vector2f anchored(m_AnchoredPosition.x + p.x - (r.x + m_Pivot.x * r.width),
                            m_AnchoredPosition.y + p.y - (r.y + m_Pivot.y * r.height));
    StoreIfApart(m_AnchoredPosition, anchored);
}

void RectTransform::RememberWorldRect(Vector3f& worldPosition, Vector2f& size)
{
    // Refreshing the rectangle comes first because it can move the node, and the world position
    // below must match it.
    const Rectf& rect = GetRect();
    size = Vector2f(rect.width, rect.height);
    worldPosition = GetPosition();
}

void RectTransform::RestoreWorldRect(const Vector3f& worldPosition, const Vector2f& size, bool send)
{
    const Rectf r = GetRectInParentSpace();
    // The size delta absorbs the difference: if the new father stretches the node to 240 and 180
    // was remembered, a delta of -20 becomes -80.
    m_SizeDelta = Vector2f(m_SizeDelta.x + (size.x - r.width), m_SizeDelta.y + (size.y - r.height));
    // Applies the new size before the position is measured, since resizing between spread anchors
    // can move the pivot.
    UpdateRectTransform();
    const Vector3f d = worldPosition - GetPosition();
    const Matrix4x4f m = GetParent() != nullptr ? GetParent()->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
    const Vector3f local = m.MultiplyVector3(d);
    m_AnchoredPosition.x += local.x;
    m_AnchoredPosition.y += local.y;
    UpdateIfTargetChanged(send, nullptr);
}

template<class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin");
    transfer.Transfer(m_AnchorMax, "m_AnchorMax");
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition");
    transfer.Transfer(m_SizeDelta, "m_SizeDelta");
    transfer.Transfer(m_Pivot, "m_Pivot");
    // The rectangle is not stored in the stream because it follows from the fields above, so after
    // a read the cached one is stale.
    if constexpr (TransferFunction::IsReading())
        m_NeedsUpdate = true;
}

IMPLEMENT_OBJECT_SERIALIZE(RectTransform)
