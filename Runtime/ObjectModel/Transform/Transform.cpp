/*
 * Implements the Transform component: its place in the parent and child tree, its pose, and
 * lookups by path. The live pose sits in a TransformHierarchy entry found through m_Hierarchy and
 * m_NodeIndex, while m_LocalPosition, m_LocalRotation and m_LocalScale hold the serialized copy;
 * AwakeAfterLoad carries the copy into the entry and SyncSerializedFields carries it back before
 * writing. Setters change the entry first and queue a notification when it reports a change.
 * Parenting code must keep four things in step: m_Father, the parent's m_Children, the storage,
 * and the scene's root list.
 */
#include "Runtime/ObjectModel/Transform/Transform.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/Transform/Internal/TransformNodeHooks.h"
#include "Runtime/ObjectModel/Transform/Internal/TransformWorldPose.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchyTree.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

namespace
{
// Path lookups nest one call per path component; deeper paths are refused.
constexpr int kMaxFindDepth = 2000;
// Counts the Find calls now on the stack, for all Transforms together. FindDepthScope raises and
// lowers it, so it is back at its earlier value once a lookup returns.
int s_FindDepth = 0;

// The parent-changed part of the messages SetParent sends.
constexpr int kParentChangedFlags =
    kTransformChangedPosition | kTransformChangedRotation | kTransformChangedScale | kTransformChangedParent;

// The serialized local values as a hierarchy entry, pads zeroed.
void ReadSerializedPose(const Transform& transform, TransformTRS& pose)
{
    pose.position = transform.GetSerializedLocalPosition();
    pose.positionPad = 0.0f;
    pose.rotation = transform.GetSerializedLocalRotation();
    pose.scale = transform.GetSerializedLocalScale();
    pose.scalePad = 0.0f;
}

// The pose hooks read and write the serialized fields, not the hierarchy entries, so they give
// usable values for a Transform that has no storage.
TransformNodeHooks MakeHooks()
{
    TransformNodeHooks hooks;
    hooks.getFather = [](Transform* t) { return t->GetParent(); };
    hooks.getChildCount = [](Transform* t) { return int(t->GetChildrenCount()); };
    hooks.getChild = [](Transform* t, int i) { return t->GetChild(uint32_t(i)); };
    hooks.getAccess = [](Transform* t) { return t->GetTransformAccess(); };
    hooks.setAccess = [](Transform* t, TransformAccess access) { t->SetTransformAccess(access); };
    hooks.readLocalPose = [](Transform* t, TransformTRS& pose) { ReadSerializedPose(*t, pose); };
    hooks.writeLocalPose = [](Transform* t, const TransformTRS& pose)
    { t->SetSerializedLocalPose(pose.position, pose.rotation, pose.scale); };
    hooks.handlesTransformChanged = [](Transform* t)
    {
        GameObject* gameObject = t->GetGameObjectPtr();
        return gameObject != nullptr && gameObject->WillHandleMessage(kOnTransformChanged);
    };
    hooks.sendTransformChanged = [](Transform* t, int flags)
    {
        MessageData data;
        data.type = kOnTransformChanged.GetParameterType();
        data.data = flags;
        t->SendMessageAny(kOnTransformChanged, data);
    };
    hooks.setFather = [](Transform* t, Transform* father) { t->SetParentInternal(father); };
    // New slots start as null and are filled one by one through setChild, which indexes the list
    // directly. The count therefore has to be set before the first child.
    hooks.setChildCount = [](Transform* t, int count)
    { t->GetChildrenInternal().resize_with_value(uint32_t(count), nullptr); };
    hooks.setChild = [](Transform* t, int i, Transform* child) { t->GetChildrenInternal()[uint32_t(i)] = child; };
    return hooks;
}

void InitializeTransformClass()
{
    CreateTransformChangeDispatch();
    const TransformNodeHooks hooks = MakeHooks();
    SetTransformNodeHooks(&hooks);
}

// Undoes InitializeTransformClass in reverse order: the hooks go first, then the change dispatch.
void CleanupTransformClass()
{
    SetTransformNodeHooks(nullptr);
    DestroyTransformChangeDispatch();
}

// A null Transform and one without a game object both count as not being destroyed, so SetParent
// can pass a null father without a check of its own.
bool IsBeingDestroyed(const Transform* t)
{
    const GameObject* gameObject = t != nullptr ? t->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && (gameObject->GetActivationState() & kGameObjectBeingDestroyed) != 0;
}

// True when one or more of the low four bits of the activation state are set. Null is accepted and
// gives false, as in IsBeingDestroyed.
bool IsActivating(const Transform* t)
{
    const GameObject* gameObject = t != nullptr ? t->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && (gameObject->GetActivationState() & 0xF) != 0;
}

void SendComponentMessage(Transform* t, const ScriptMessageId& message)
{
    MessageData data;
    t->SendMessageAny(message, data);
}

// Removes one entry and keeps the order of the others. The last entry is tried first because
// popping it needs neither a search nor a shift; otherwise the first match from the front goes. A
// child that is not listed leaves the list unchanged. No message is sent and the child's own
// m_Father is not touched.
void RemoveFromChildren(Transform::TransformList& children, const Transform* child)
{
    if (!children.empty() && children.back() == child)
    {
        children.pop_back();
        return;
    }
    for (uint32_t i = 0; i < children.size(); ++i)
    {
        if (children[i] == child)
        {
            children.erase(children.begin() + i);
            return;
        }
    }
}

// A float whose exponent bits are all ones is an infinity or a NaN. For example 1.0f has the bits
// 0x3F800000, which the mask leaves different from 0x7F800000, while infinity is exactly
// 0x7F800000. Copying the bits with memcpy avoids reading a float through an integer pointer.
bool HasInvalidExponent(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) == 0x7F800000u;
}

void ZeroIfInvalid(float& value)
{
    if (HasInvalidExponent(value))
        value = 0.0f;
}

// The scene that a new root Transform joins at its awake: the one being
// integrated, else the active one.
Scene* SceneForNewRoot()
{
    RuntimeSceneManager& manager = GetSceneManager();
    if (Scene* integrating = manager.GetIntegratingScene())
        return integrating;
    return manager.GetActiveScene();
}
} // namespace

ORVEX_IMPLEMENT_CLASS(Transform, 4, .initCallback = InitializeTransformClass, .cleanupCallback = CleanupTransformClass)

Transform::Transform(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode), m_Children(label)
{
    // The list node is a member of the Transform, so the owner pointer is what leads from a node
    // back to its Transform.
    m_RootListNode.owner = this;
}

Transform::~Transform() = default;

// Lifecycle

void Transform::Reset()
{
    // Only the serialized fields get their defaults here. The hierarchy entry keeps its pose until
    // AwakeAfterLoad runs with mode 0 and copies the fields over.
    Super::Reset();
    m_LocalRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
}

// Storage is ensured first because the steps after it index it with m_NodeIndex. In mode 0 the
// serialized fields win over whatever the entry holds; in other modes the entry is left as
// EnsureTransformHierarchy leaves it.
void Transform::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    EnsureTransformHierarchy(this);
    if (awakeMode == 0)
    {
        TransformHierarchy& h = Hierarchy();
        ReadSerializedPose(*this, h.localTransforms[m_NodeIndex]);
        // The entry was written directly, past the hierarchy's setters, so its transform type, the
        // changed marks and the queued notification all have to be brought up to date by hand.
        UpdateLocalTransformType(h, m_NodeIndex);
        h.MarkAllChanged(m_NodeIndex);
        QueueTransformChanges(h, m_NodeIndex,
                              kTransformChangedPosition | kTransformChangedRotation | kTransformChangedScale |
                                  kTransformChangedByLayout);
    }
    // A Transform can awake more than once. The check keeps one that is already in a root list
    // from being added a second time.
    if (!m_RootListNode.IsLinked())
        JoinSceneIfRoot();
}

void Transform::JoinSceneIfRoot()
{
    // Children belong to a scene through their root, so only a Transform without a father is
    // listed. Persistent objects stay out of the scene lists.
    if (m_Father != nullptr || IsPersistent())
        return;
    if (Scene* scene = SceneForNewRoot())
        scene->AddRootTransform(*this);
}

void Transform::CleanupBeforeDestroy()
{
    Super::CleanupBeforeDestroy();
    // Only a root stands in the scene's list, so a Transform with a father has nothing to remove
    // here.
    if (m_Father == nullptr && m_Scene != nullptr)
        m_Scene->RemoveRootTransform(*this);
    // Node 0 is the root of the storage, and its Transform destroys the whole of it. Another node
    // only drops its pointer, because the storage is shared with the rest of the tree.
    if (m_NodeIndex == 0 && m_Hierarchy != nullptr)
        DestroyTransformHierarchy(m_Hierarchy);
    m_Hierarchy = nullptr;
}

// Repairs the serialized values and the links, not the hierarchy entry. Infinite and NaN
// components become 0 first, so that the rotation's length below is computed from finite numbers.
void Transform::CheckConsistency()
{
    Super::CheckConsistency();
    float* values[] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                       &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x,
                       &m_LocalScale.y,    &m_LocalScale.z};
    for (float* value : values)
        ZeroIfInvalid(*value);

    const Quaternionf& q = m_LocalRotation;
    // The squares are summed in double because they can exceed the float range: a component of
    // 1e30 squares to 1e60, while float ends near 3.4e38.
    const double squared = double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w;
    const float length = float(std::sqrt(squared));
    // A rotation of almost no length has no direction to keep and becomes the identity; dividing
    // by that length would give huge or invalid values. Otherwise it is scaled to unit length, so
    // (0, 0, 0, 2) has length 2 and becomes (0, 0, 0, 1). The reference q names the field itself,
    // which is fine because the new quaternion is complete before it is assigned.
    if (length < 0.00001f)
        m_LocalRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    else
        m_LocalRotation = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);

    RepairLinks();
}

void Transform::RepairLinks()
{
    // The loop is cut first because the cut may clear m_Father, and the step after it would
    // otherwise list this Transform under a father it no longer has. After that the father's list
    // is made to contain this Transform, and its own list is reduced to children that name it as
    // father.
    CutFatherLoop();
    if (m_Father != nullptr)
    {
        TransformList& siblings = m_Father->m_Children;
        bool listed = false;
        for (Transform* sibling : siblings)
            listed = listed || sibling == this;
        if (!listed)
            siblings.push_back(this);
    }
    RepairChildrenList();
}

// Damaged data can make a father chain come round again (a Transform its own
// ancestor): walking it up would never end. The chain is followed with one
// step and two steps at a time, which meet only inside such a loop; the loop
// is then cut at this Transform when it is on it, else where the walks met.
// With every loop cut, the children lists that agree with the fathers
// (RepairChildrenList) form trees.
void Transform::CutFatherLoop()
{
    Transform* slow = this;
    Transform* fast = this;
    bool loops = false;
    // Both links ahead of the fast walk are tested before it moves, so a chain that ends stops the
    // search without reading through null. The slow walk stays on links the fast one has already
    // passed. With A and B as each other's father and the walk begun at A, the first step gives
    // slow B and fast A, the second gives A for both, and a loop is found.
    while (!loops && fast->m_Father != nullptr && fast->m_Father->m_Father != nullptr)
    {
        slow = slow->m_Father;
        fast = fast->m_Father->m_Father;
        loops = slow == fast;
    }
    if (!loops)
        return;
    Transform* cut = slow;
    Transform* onLoop = slow;
    // Goes once round the loop to see whether this Transform lies on it. The test is at the end
    // because the walk starts at the node where it also has to stop.
    do
    {
        if (onLoop == this)
            cut = this;
        onLoop = onLoop->m_Father;
    } while (onLoop != slow);

    // Damaged data may list the Transform more than once, so every matching entry is removed here,
    // where RemoveFromChildren would stop after the first.
    TransformList& siblings = cut->m_Father->m_Children;
    for (uint32_t i = 0; i < siblings.size();)
    {
        if (siblings[i] == cut)
            siblings.erase(siblings.begin() + i);
        else
            ++i;
    }
    cut->m_Father = nullptr;
    ORVEX_REPORT(kLogModeError, cut->GetInstanceID(),
                 "CheckConsistency: Transform parent chain loops back to itself; detached from its parent");
}

// Keeps the order of the children and the first entry of each. For example the list A, null, B, A
// becomes A, B: the later A goes while the first one is handled, then the null is erased. The
// index stays put after an erase, since the next entry has moved into that slot.
void Transform::RepairChildrenList()
{
    for (uint32_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            m_Children.erase(m_Children.begin() + i);
            ORVEX_REPORT(kLogModeError, GetInstanceID(), "CheckConsistency: Transform child can't be loaded");
            continue;
        }
        if (child->m_Father != this)
        {
            m_Children.erase(m_Children.begin() + i);
            ORVEX_REPORT(kLogModeError, child->GetInstanceID(), "CheckConsistency: Transform child has another parent");
            continue;
        }
        bool removed = false;
        for (uint32_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removed = true;
            }
            else
                ++j;
        }
        // Reported once per child, however many extra entries it had.
        if (removed)
            ORVEX_REPORT(kLogModeError, child->GetInstanceID(),
                         "CheckConsistency: Transform child is linked multiple times to parent; removed "
                         "extraneous links from parent");
        ++i;
    }
}

// Gives the single bit that stands for the transform-changed message, or 0 when the game object
// does not handle it. With message index 5 the mask is 32. A negative index is turned away first
// because shifting by it is undefined.
uint32_t Transform::GetMessageInterestMask() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const int32_t index = kOnTransformChanged.GetMessageIndex();
    if (gameObject == nullptr || index < 0 || !kOnTransformChanged.IsInterestMaskMessage())
        return 0;
    if (!const_cast<GameObject*>(gameObject)->WillHandleMessage(kOnTransformChanged))
        return 0;
    return 1u << index;
}

// Copies the answer for the transform-changed message into the node's receiver bit. Without
// storage there is no node to mark, and the call does nothing.
void Transform::SupportedMessagesChanged(uint32_t mask)
{
    const int32_t index = kOnTransformChanged.GetMessageIndex();
    if (m_Hierarchy == nullptr || index < 0)
        return;
    Hierarchy().SetReceiverBit(m_NodeIndex, (mask & (1u << index)) != 0);
}

// Pose getters

Vector3f Transform::GetLocalPosition() const
{
    // This is the live value. The serialized m_LocalPosition can lag behind it until
    // SyncSerializedFields runs; the same holds for rotation and scale.
    return Hierarchy().localTransforms[m_NodeIndex].position;
}

Quaternionf Transform::GetLocalRotation() const
{
    return Hierarchy().localTransforms[m_NodeIndex].rotation;
}

Vector3f Transform::GetLocalScale() const
{
    return Hierarchy().localTransforms[m_NodeIndex].scale;
}

Vector3f Transform::GetPosition() const
{
    return Hierarchy().CalculateGlobalPosition(m_NodeIndex);
}

Quaternionf Transform::GetRotation() const
{
    return Hierarchy().CalculateGlobalRotation(m_NodeIndex);
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    Hierarchy().CalculateGlobalPositionAndRotation(m_NodeIndex, position, rotation);
}

// Keeps only the diagonal of the world scale matrix. When rotated parents with uneven scale
// produce skew, the off-diagonal terms are lost, so the result is then an approximation;
// GetWorldScale returns the full matrix.
Vector3f Transform::GetLossyScale() const
{
    const Matrix3x3f scale = GetWorldScale();
    return Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2));
}

Matrix3x3f Transform::GetWorldScale() const
{
    Matrix3x3f scale;
    Hierarchy().CalculateGlobalScaleMatrix(m_NodeIndex, scale);
    return scale;
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f m;
    Hierarchy().CalculateLocalToWorldMatrix(m_NodeIndex, m);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f m;
    Hierarchy().CalculateWorldToLocalMatrix(m_NodeIndex, m);
    return m;
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Matrix4x4f m;
    Hierarchy().CalculateLocalToWorldMatrixNoScale(m_NodeIndex, m);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Matrix4x4f m;
    Hierarchy().CalculateWorldToLocalMatrixNoScale(m_NodeIndex, m);
    return m;
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    return Hierarchy().TransformPoint(m_NodeIndex, point);
}

Vector3f Transform::TransformVector(const Vector3f& vector) const
{
    return Hierarchy().TransformVector(m_NodeIndex, vector);
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return Hierarchy().TransformDirection(m_NodeIndex, direction);
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    return Hierarchy().InverseTransformPoint(m_NodeIndex, point);
}

Vector3f Transform::InverseTransformVector(const Vector3f& vector) const
{
    return Hierarchy().InverseTransformVector(m_NodeIndex, vector);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return Hierarchy().InverseTransformDirection(m_NodeIndex, direction);
}

Vector3f Transform::GetLocalEulerAngles(int order) const
{
    const Quaternionf q = GetLocalRotation();
    const Vector3f r = QuaternionToEuler(q, order);
    // The tables below have six entries. An order outside 0 to 5 returns the plain conversion, in
    // degrees, without the correction near the pole.
    if (order < 0 || order > 5)
        return r * 57.29578f;
    // Per order: the middle term and the first- and last-applied axes.
    const float middle[6] = {q.x * q.z - q.w * q.y, q.w * q.z + q.x * q.y, q.x * q.y - q.w * q.z,
                             q.y * q.z + q.w * q.x, q.y * q.z - q.w * q.x, q.w * q.y + q.x * q.z};
    const int firstAxis[6] = {0, 0, 1, 1, 2, 2};
    const int lastAxis[6] = {2, 1, 0, 2, 1, 0};
    float angles[3] = {r.x, r.y, r.z};
    const float twice = 2.0f * middle[order];
    // Twice the middle term is the sine of the middle angle, up to sign. A square of 0.999996 or
    // more means that angle is within about 0.11 degrees of plus or minus 90. There the first and
    // last axes turn about the same line, so only their combined angle is defined.
    if (twice * twice >= 0.999996f)
    {
        const float components[3] = {q.x, q.y, q.z};
        const int first = firstAxis[order];
        const float c = components[first];
        float k = 0.0f;
        for (int axis = 0; axis < 3; ++axis)
        {
            if (axis != first)
                k += components[axis] * components[axis];
        }
        // The last angle is set to 0 and the first takes the whole combined turn; the middle one
        // stays as converted. The factor k is in both atan2 arguments and, being positive, does
        // not alter the angle. For order 0 with 30 degrees about x and then 90 about y, w is
        // 0.683, x is 0.183 and k is 0.5, so atan2(0.125, 0.2165) gives back 30 degrees.
        angles[lastAxis[order]] = 0.0f;
        angles[first] = std::atan2(2.0f * q.w * c * k, (q.w * q.w - c * c) * k);
    }
    return Vector3f(angles[0] * 57.29578f, angles[1] * 57.29578f, angles[2] * 57.29578f);
}

uint32_t Transform::GetWorldTransformType() const
{
    return Hierarchy().ComputeWorldTransformType(m_NodeIndex);
}

bool Transform::GetHasChanged() const
{
    return GetTransformHasChanged(Hierarchy(), m_NodeIndex);
}

void Transform::SetHasChanged(bool changed)
{
    SetTransformHasChanged(Hierarchy(), m_NodeIndex, changed);
}

uint32_t Transform::GetHierarchyCapacity() const
{
    // The leading colons select the free function, which the member of the same name would
    // otherwise hide. The cast is there because that function takes a non-const Transform.
    return ::GetHierarchyCapacity(const_cast<Transform*>(this));
}

uint32_t Transform::GetHierarchyCount() const
{
    return ::GetHierarchyCount(const_cast<Transform*>(this));
}

void Transform::SetHierarchyCapacity(uint32_t capacity)
{
    ::SetHierarchyCapacity(this, capacity);
}

// Pose setters

void Transform::Notify(int flags)
{
    // Queues the change for the dispatch instead of sending it at once; SendTransformChanged is
    // the immediate way. The setters below call this only when the hierarchy reports a change.
    QueueTransformChanges(Hierarchy(), m_NodeIndex, flags);
}

bool Transform::StoreLocalPosition(const Vector3f& position)
{
    return Hierarchy().SetLocalPosition(m_NodeIndex, position);
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    if (StoreLocalPosition(position))
        Notify(kTransformChangedPosition);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    if (Hierarchy().SetLocalRotation(m_NodeIndex, rotation))
        Notify(kTransformChangedRotation);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    // Scale raises the position and rotation flags too, because it affects where the descendants
    // end up in the world. SetLocalTRS uses the same three flags.
    if (Hierarchy().SetLocalScale(m_NodeIndex, scale))
        Notify(kTransformChangedPosition | kTransformChangedRotation | kTransformChangedScale);
}

void Transform::SetPosition(const Vector3f& position)
{
    if (Hierarchy().SetGlobalPosition(m_NodeIndex, position))
        Notify(kTransformChangedPosition);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    if (Hierarchy().SetGlobalRotation(m_NodeIndex, rotation))
        Notify(kTransformChangedRotation);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    if (Hierarchy().SetGlobalPositionAndRotation(m_NodeIndex, position, rotation))
        Notify(kTransformChangedPosition | kTransformChangedRotation);
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    TransformHierarchy& h = Hierarchy();
    // Both stores run before either result is tested, so a changed pose cannot cause the scale to
    // be skipped. At most one notification follows, and the scale flags already include those of
    // the pose.
    const bool poseChanged = h.SetLocalPositionAndRotation(m_NodeIndex, position, rotation);
    const bool scaleChanged = h.SetLocalScale(m_NodeIndex, scale);
    if (scaleChanged)
        Notify(kTransformChangedPosition | kTransformChangedRotation | kTransformChangedScale);
    else if (poseChanged)
        Notify(kTransformChangedPosition | kTransformChangedRotation);
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees, int order)
{
    if (Hierarchy().SetLocalEulerAngles(m_NodeIndex, degrees, order))
        Notify(kTransformChangedRotation);
}

void Transform::RotateAroundWorldAxis(const Vector3f& axis, float radians)
{
    if (Hierarchy().RotateAroundWorldAxis(m_NodeIndex, axis, radians))
        Notify(kTransformChangedRotation);
}

// The axis need not have unit length. For the axis (0, 2, 0) and a quarter turn, the squared
// length is 4, the inverse 0.5 and s 0.7071, which makes d (0, 0.7071, 0, 0.7071).
void Transform::RotateAroundLocalAxis(const Vector3f& axis, float radians)
{
    const float squared = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
    // Written as a negated comparison so that a NaN axis is refused as well as one that is too
    // short to normalize.
    if (!(squared > 0.00001f))
        return;
    const float inverse = 1.0f / std::sqrt(squared);
    const float s = std::sin(radians * 0.5f);
    const Quaternionf d(axis.x * inverse * s, axis.y * inverse * s, axis.z * inverse * s, std::cos(radians * 0.5f));
    const Quaternionf q = GetLocalRotation();
    // The turn d is multiplied on the left of the current local rotation, so it applies after it,
    // and the axis is read in the space in which the local rotation is expressed.
    const Quaternionf product(
        d.w * q.x + d.x * q.w + d.y * q.z - d.z * q.y, d.w * q.y + d.y * q.w + d.z * q.x - d.x * q.z,
        d.w * q.z + d.z * q.w + d.x * q.y - d.y * q.x, d.w * q.w - d.x * q.x - d.y * q.y - d.z * q.z);
    SetLocalRotation(product);
}

void Transform::MoveToAlignLocalPoint(const Vector3f& worldPoint, const Vector3f& localPoint)
{
    TransformHierarchy& h = Hierarchy();
    // Moving a Transform shifts all its points by the same amount, so the gap between the wanted
    // and the current place of the point is added to the position. With the position at x 1, the
    // point at x 3 and the goal at x 10, the new position is 10 - 3 + 1 = 8. Rotation and scale
    // stay as they are.
    const Vector3f target = worldPoint - h.TransformPoint(m_NodeIndex, localPoint) + GetPosition();
    if (h.SetGlobalPosition(m_NodeIndex, target))
        Notify(kTransformChangedPosition);
}

// Records the change in the node's dirty flags but queues nothing. A caller that uses the local
// variants can call QueueChanges once after a batch of them.
bool Transform::SetLocalPositionWithoutNotification(const Vector3f& position)
{
    const bool changed = StoreLocalPosition(position);
    if (changed)
        Hierarchy().dirtyFlags[m_NodeIndex] |= kTransformChangedPosition;
    return changed;
}

bool Transform::SetLocalRotationWithoutNotification(const Quaternionf& rotation)
{
    const bool changed = Hierarchy().SetLocalRotation(m_NodeIndex, rotation);
    if (changed)
        Hierarchy().dirtyFlags[m_NodeIndex] |= kTransformChangedRotation;
    return changed;
}

bool Transform::SetLocalScaleWithoutNotification(const Vector3f& scale)
{
    const bool changed = Hierarchy().SetLocalScale(m_NodeIndex, scale);
    if (changed)
        Hierarchy().dirtyFlags[m_NodeIndex] |= kTransformChangedScale;
    return changed;
}

bool Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    return Hierarchy().SetGlobalPosition(m_NodeIndex, position);
}

bool Transform::SetRotationWithoutNotification(const Quaternionf& rotation)
{
    return Hierarchy().SetGlobalRotation(m_NodeIndex, rotation);
}

bool Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation)
{
    return Hierarchy().SetGlobalPositionAndRotation(m_NodeIndex, position, rotation);
}

void Transform::SendPendingTransformChanged(int flags)
{
    ::SendPendingTransformChanged(Hierarchy(), m_NodeIndex, flags);
}

// Queues the whole hierarchy, not just this node. The dispatch exists only between class
// initialization and cleanup, and without it the call does nothing.
void Transform::QueueChanges()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->QueueHierarchy(Hierarchy());
}

void Transform::SyncSerializedFields()
{
    // Without storage the serialized fields are the only copy of the pose, so there is nothing to
    // bring over.
    if (m_Hierarchy == nullptr)
        return;
    const TransformTRS& pose = Hierarchy().localTransforms[m_NodeIndex];
    SetSerializedLocalPose(pose.position, pose.rotation, pose.scale);
}

// Writes the serialized fields alone: the hierarchy entry does not change and no notification
// follows.
void Transform::SetSerializedLocalPose(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    m_LocalPosition = position;
    m_LocalRotation = rotation;
    m_LocalScale = scale;
}

// Parenting

bool Transform::SetParent(Transform* father, int options)
{
    // The order matters: refusals come first, then whatever must be read in the old tree, then the
    // links, the storage, the pose and the messages, and last the scene's root list. The old
    // father is kept because m_Father is overwritten midway. Asking for the present father
    // succeeds without a message.
    Transform* const old = m_Father;
    if (father == old)
        return true;
    if (IsBeingDestroyed(this) || IsBeingDestroyed(father))
        return false;
    ORVEX_REPORT_RETURN(!IsActivating(old) && !IsActivating(father), kLogModeError, GetInstanceID(), false,
                        "Cannot change GameObject hierarchy while activating or deactivating the parent.");
    // Prevents a loop in the father chain. IsChildOf counts a Transform as its own child, so this
    // also refuses to make it its own father.
    if (father != nullptr && father->IsChildOf(*this))
        return false;

    // With links only, the storage, the kept world pose and the messages are all skipped. The
    // father, the children lists and the scene's root list are still updated.
    const bool linksOnly = (options & kTransformLinksOnly) != 0;
    int insertAfter = -1;
    TransformWorldPose worldPose;
    Vector3f rectWorldPosition(0.0f, 0.0f, 0.0f);
    Vector2f rectSize;
    if (!linksOnly)
    {
        TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
        ORVEX_REPORT_RETURN(dispatch == nullptr || !dispatch->IsDispatching(), kLogModeError, GetInstanceID(), false,
                            "Cannot change the Transform hierarchy while transform changes are being dispatched.");
        MessageData data;
        // Sent while the old links still stand, so receivers see the tree as it was before the
        // move.
        SendMessageToHierarchy(kOnBeforeTransformParentChanged, data);
        // Runs before the links change and yields the insertion place that MoveTransformSubtree
        // needs later. On failure the links are still untouched.
        if (!PrepareTransformReparent(this, father, insertAfter))
            return false;
        if (options & kTransformKeepWorldPose)
        {
            // The world pose depends on the old ancestors, so it has to be taken before the node
            // leaves them.
            CaptureTransformWorldPose(Hierarchy(), m_NodeIndex, worldPose);
            if (IsRectTransform(this))
                static_cast<RectTransform*>(this)->RememberWorldRect(rectWorldPosition, rectSize);
        }
    }

    if (old != nullptr)
        RemoveFromChildren(old->m_Children, this);
    if (father != nullptr)
        father->m_Children.push_back(this);
    m_Father = father;

    if (!linksOnly)
    {
        MoveTransformSubtree(this, old, father, insertAfter);
        // The hierarchy is fetched only after the move, because the subtree may now live in the
        // storage of another tree under another index.
        TransformHierarchy& h = Hierarchy();
        h.MarkAllChanged(m_NodeIndex);
        if (options & kTransformKeepWorldPose)
        {
            // The local values are worked out anew against the new ancestors, which requires the
            // links and the storage to be in their final state. The queueing and the messages come
            // after it, so that receivers find the restored pose.
            RestoreTransformWorldPose(h, m_NodeIndex, worldPose);
            if (IsRectTransform(this))
                static_cast<RectTransform*>(this)->RestoreWorldRect(rectWorldPosition, rectSize, true);
        }
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
            dispatch->QueueHierarchy(h);
        SendTransformChanged(kParentChangedFlags);
        if (old != nullptr)
            SendComponentMessage(old, kOnTransformChildrenChanged);
        if (father != nullptr)
            SendComponentMessage(father, kOnTransformChildrenChanged);
    }

    // The fathers differ at this point, so a missing old father means there is a new one: the
    // Transform stops being a root and leaves its scene's list.
    if (old == nullptr)
    {
        if (m_Scene != nullptr)
            m_Scene->RemoveRootTransform(*this);
    }
    else if (father == nullptr)
    {
        // The new root stays in the scene of the tree it came out of, which is known through that
        // tree's root. If that root has no scene, the active one is used.
        Scene* scene = old->GetRoot().m_Scene;
        if (scene == nullptr)
            scene = GetSceneManager().GetActiveScene();
        if (scene != nullptr && !IsPersistent())
            scene->AddRootTransform(*this);
    }
    return true;
}

// Sends at once, without the queue. Missing storage skips only the pose messages; the parent and
// child order parts are still handled.
void Transform::SendTransformChanged(int flags)
{
    if (m_Hierarchy != nullptr)
        SendTransformChangedMessages(Hierarchy(), m_NodeIndex, flags);
    if (flags & kTransformChangedParent)
    {
        // The game object is told before the message goes to the subtree, so receivers run after
        // it has reacted to the new parent.
        if (GameObject* gameObject = GetGameObjectPtr())
            gameObject->TransformParentHasChanged();
        MessageData data;
        SendMessageToHierarchy(kOnTransformParentChanged, data);
    }
    if ((flags & kTransformChangedChildOrder) && m_Father != nullptr)
        SendComponentMessage(m_Father, kOnTransformChildrenChanged);
}

// In mode 1 the subtree's storage is taken out first, while the links are still whole, and the
// father is told at the end. Other modes only edit the father's list. m_Father itself keeps its
// value here.
void Transform::RemoveFromParent(int mode)
{
    if (mode == 1 && m_Hierarchy != nullptr)
        RemoveTransformSubtreeStorage(this);
    if (m_Father == nullptr)
        return;
    RemoveFromChildren(m_Father->m_Children, this);
    if (mode == 1)
        SendComponentMessage(m_Father, kOnTransformChildrenChanged);
}

void Transform::SetSiblingIndex(int index, bool notify)
{
    if (m_Father == nullptr)
        return;
    TransformList& siblings = m_Father->m_Children;
    const int count = int(siblings.size());
    if (index > count - 1)
        index = count - 1;
    if (index < 0)
        index = 0;
    // Already there (after clamping, so the last place asked as "past the
    // end" counts too): no move and no message.
    if (siblings[uint32_t(index)] == this)
        return;
    // After the removal the index counts among the remaining siblings, which makes it the final
    // place. Moving A to 2 in A, B, C, D leaves B, C, D and then gives B, C, A, D. The clamp to
    // count - 1 keeps the insertion within the shortened list.
    RemoveFromChildren(siblings, this);
    siblings.insert(siblings.begin() + index, this);
    // The storage order follows the children list, so it is updated after the list has its new
    // order.
    if (m_Hierarchy != nullptr)
        ReorderTransformSiblingStorage(this);
    if (notify)
        SendTransformChanged(kTransformChangedChildOrder);
}

// A root gives 0, and so does a Transform missing from its father's list; 0 alone does not prove
// that it is the first child.
int Transform::GetSiblingIndex() const
{
    if (m_Father == nullptr)
        return 0;
    const TransformList& siblings = m_Father->m_Children;
    for (uint32_t i = 0; i < siblings.size(); ++i)
    {
        if (siblings[i] == this)
            return int(i);
    }
    return 0;
}

// Ends only because father chains have no loops, a rule kept by SetParent and CutFatherLoop.
// IsChildOf and GetDepth rely on it too.
Transform& Transform::GetRoot()
{
    Transform* t = this;
    while (t->m_Father != nullptr)
        t = t->m_Father;
    return *t;
}

// The walk starts at this Transform itself, so it counts as a child of itself.
bool Transform::IsChildOf(const Transform& ancestor) const
{
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
    {
        if (t == &ancestor)
            return true;
    }
    return false;
}

int Transform::GetDepth() const
{
    int depth = 0;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
        ++depth;
    return depth;
}

void Transform::SendMessageToHierarchy(const ScriptMessageId& message, MessageData& data)
{
    // Pre-order without recursion: deep trees must not exhaust the stack.
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(this);
    while (!pending.empty())
    {
        Transform* t = pending.back();
        pending.pop_back();
        if (GameObject* gameObject = t->GetGameObjectPtr())
            gameObject->SendMessageAny(message, data);
        // Pushed from last to first so that the first child is popped next: for children A and B,
        // B goes in before A, and A's whole subtree is visited before B. The list is read after
        // the Transform's own message, so changes its receivers make to it are seen.
        for (uint32_t i = t->m_Children.size(); i != 0; --i)
            pending.push_back(t->m_Children[i - 1]);
    }
}

// Lookup

namespace
{
// Lowers the counter in its destructor, so each return path of Find, including the refusal for
// depth, restores it.
struct FindDepthScope
{
    FindDepthScope() { ++s_FindDepth; }
    ~FindDepthScope() { --s_FindDepth; }
};

bool IsGameObjectActive(const Transform* t)
{
    const GameObject* gameObject = t->GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

// The component is a slice of a longer path and does not end in a null character, so its length is
// passed along. In the path "Arm/Hand" the length is 3. Comparing lengths first keeps "Arm" from
// matching "Armor". The game object's name is used when there is one, else the Transform's own.
bool NameMatches(const Transform* t, const char* component, size_t length)
{
    const GameObject* gameObject = t->GetGameObjectPtr();
    const char* name = gameObject != nullptr ? gameObject->GetName() : t->GetName();
    return std::strlen(name) == length && std::memcmp(name, component, length) == 0;
}
} // namespace

// Handles one component and leaves the rest to a nested call on the match. An empty path gives
// this Transform, so "Arm/" finds the same child as "Arm". The activeOnly test covers only the
// component handled here, since nested calls pass false.
Transform* Transform::Find(const char* path, bool activeOnly)
{
    FindDepthScope scope;
    if (s_FindDepth > kMaxFindDepth)
        return nullptr;
    if (path[0] == '\0')
        return this;
    if (path[0] == '/')
        return FindTransformByPathFromRoots(path);

    const char* slash = std::strchr(path, '/');
    const size_t length = slash != nullptr ? size_t(slash - path) : std::strlen(path);
    if (length == 2 && path[0] == '.' && path[1] == '.')
    {
        if (slash == nullptr)
            return m_Father;
        // Going up from a root gives null instead of staying at the root.
        return m_Father != nullptr ? m_Father->Find(slash + 1, false) : nullptr;
    }
    for (uint32_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i];
        if (activeOnly && !IsGameObjectActive(child))
            continue;
        if (!NameMatches(child, path, length))
            continue;
        if (slash == nullptr)
            return child;
        // Siblings may share a name. When the rest of the path fails under one match, the search
        // goes on with the next: with two children called "Arm", "Arm/Hand" is found even if only
        // the second has a "Hand".
        if (Transform* found = child->Find(slash + 1, false))
            return found;
    }
    return nullptr;
}

namespace
{
Transform* MatchRootAndFindDescendant(const char* path, GameObject& gameObject, bool rootsOnly)
{
    const char* name = gameObject.GetName();
    const size_t length = std::strlen(name);
    // The name must cover a whole component: for the name "Arm", the path "Arm/Hand" has a slash
    // at position 3 and passes, while "Armor" has an "o" there and fails. Reading path[length] is
    // within the string because the first length characters were just matched.
    if (std::strncmp(path, name, length) != 0 || (path[length] != '/' && path[length] != '\0'))
        return nullptr;
    Transform* transform = static_cast<Transform*>(gameObject.QueryTransform());
    if (transform == nullptr || (rootsOnly && transform->GetParent() != nullptr))
        return nullptr;
    const char* rest = path + length;
    if (*rest == '/')
        ++rest;
    if (*rest == '\0')
        return transform;
    // The first component below the start must be active, while deeper ones may be inactive, since
    // Find passes the restriction no further.
    return transform->Find(rest, true);
}

void AppendTransformPathComponent(CoreString& path, const char* name)
{
    if (!path.empty())
        path.Append("/");
    path.Append(name);
}
} // namespace

// A leading slash limits the start to Transforms without a father; without it, an object at
// whatever depth in the active lists may match the first component. Tagged objects are tried
// before untagged ones. An empty path gives null here, unlike in Find.
Transform* FindTransformByPathFromRoots(const char* path)
{
    bool rootsOnly = false;
    if (path[0] == '/')
    {
        ++path;
        rootsOnly = true;
    }
    if (path[0] == '\0')
        return nullptr;
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    for (GameObjectListNode* head : {&lists->tagged, &lists->untagged})
    {
        // The list is a ring whose head carries no object, so the walk ends when it is back at the
        // head.
        for (GameObjectListNode* node = head->next; node != head;)
        {
            GameObjectListNode* next = node->next;
            if (Transform* found = MatchRootAndFindDescendant(path, *node->owner, rootsOnly))
                return found;
            node = next;
        }
    }
    return nullptr;
}

// Collects the chain upward and joins it from the top down, leaving out root itself. For "Hand"
// under "Arm" under "Body", the root "Body" gives "Arm/Hand" and a null root gives
// "Body/Arm/Hand". If both arguments are the same Transform the path is empty; if root is not an
// ancestor, the path runs from the top of the tree.
CoreString CalculateTransformPath(const Transform& transform, const Transform* root)
{
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    for (const Transform* t = &transform; t != nullptr && t != root; t = t->GetParent())
        chain.push_back(t);
    CoreString path;
    for (uint32_t i = chain.size(); i != 0; --i)
        AppendTransformPathComponent(path, chain[i - 1]->GetName());
    return path;
}

// Serialization

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The setters change only the hierarchy entry, so the fields are refreshed from it before they
    // are written out.
    if constexpr (TransferFunction::IsWriting())
        SyncSerializedFields();
    transfer.Transfer(m_LocalRotation, "m_LocalRotation");
    transfer.Transfer(m_LocalPosition, "m_LocalPosition");
    transfer.Transfer(m_LocalScale, "m_LocalScale");
    // With this flag only the pose takes part, and neither the children nor the father are
    // transferred.
    if (transfer.HasFlag(kTransferSkipOwnerReference))
        return;

    // The children travel as references: built from the pointers, resolved back.
    dynamic_array<PPtr<Transform>> children(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
    {
        children.reserve(m_Children.size());
        for (Transform* child : m_Children)
            children.push_back(PPtr<Transform>(child));
    }
    transfer.Transfer(children, "m_Children", kMetaStrongHierarchyLink);
    // Remapping both builds the list and resolves it back, because the transfer may have replaced
    // the references in between. Children that resolve to null stay in the list until
    // RepairChildrenList drops them.
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapping())
    {
        m_Children.clear();
        for (const PPtr<Transform>& child : children)
            m_Children.push_back(static_cast<Transform*>(
                ResolveTransferredReference(child.GetInstanceID(), Transform::GetTypeStatic(), transfer.GetFlags())));
    }
    TransferDirectObjectRef(transfer, m_Father, "m_Father", kMetaHideInEditor);
}

IMPLEMENT_OBJECT_SERIALIZE(Transform)

// Merging Transforms on one game object

namespace
{
// The other systems' structure interest in the nodes of one tree, kept
// across the release and rebuild of its storage.
struct KeptHierarchyInterest
{
    // Kept by Transform and not by node index, since indices need not survive the rebuild of the
    // storage.
    Transform* transform;
    uint32_t bits;
};
void KeepHierarchyInterest(Transform& root, dynamic_array<KeptHierarchyInterest>& kept)
{
    const TransformHierarchy* h = root.GetTransformAccess().hierarchy;
    if (h == nullptr)
        return;
    // Follows the node links from the root at 0 until -1, and keeps only nodes with one or more
    // bits set.
    for (int node = 0; node != -1; node = h->nextIndices[node])
    {
        if (h->hierarchyInterestBits[node] != 0)
            kept.push_back(KeptHierarchyInterest{h->transforms[node], h->hierarchyInterestBits[node]});
    }
}

// Hands the place among the scene's roots from one Transform to the other. Nothing happens when
// from is in no scene or both are already in the same one.
void MakeRootOfItsScene(Transform& to, Transform& from)
{
    Scene* scene = from.GetScene();
    if (scene == nullptr || to.GetScene() == scene)
        return;
    scene->RemoveRootTransform(from);
    if (Scene* previous = to.GetScene())
        previous->RemoveRootTransform(to);
    scene->AddRootTransform(to);
}
} // namespace

// Lets to take over from's father, sibling place, scene and children. Storage is ensured first
// because the getters read the live entries, and the pose is read before the release below.
void ReplaceTransformComponent(Transform& from, Transform& to, bool copyValues)
{
    EnsureTransformHierarchy(&from);
    EnsureTransformHierarchy(&to);
    const Vector3f position = from.GetLocalPosition();
    const Quaternionf rotation = from.GetLocalRotation();
    const Vector3f scale = from.GetLocalScale();
    // The links change below: both trees go back to their serialized fields
    // and the surviving tree is stored anew afterwards. Systems that follow
    // the structure of nodes (skin plans, sorting groups) keep their
    // interest and hear that the storage was replaced.
    dynamic_array<KeptHierarchyInterest> kept(kMemTempAlloc);
    KeepHierarchyInterest(from.GetRoot(), kept);
    // When both are in the same tree, a second pass would only record the same nodes again.
    if (&to.GetRoot() != &from.GetRoot())
        KeepHierarchyInterest(to.GetRoot(), kept);
    ReleaseTransformHierarchy(&from.GetRoot());
    // Releasing from's tree has already released to's as well if they shared one, hence the check.
    if (to.GetTransformAccess().hierarchy != nullptr)
        ReleaseTransformHierarchy(&to.GetRoot());

    MakeRootOfItsScene(to, from);
    if (Transform* father = from.GetParent())
    {
        // With a father, to is not a root, so it leaves the root list that the step above may just
        // have put it in.
        if (Scene* scene = to.GetScene())
            scene->RemoveRootTransform(to);
        if (Transform* previous = to.GetParent())
            RemoveFromChildren(previous->GetChildrenInternal(), &to);
        Transform::TransformList& siblings = father->GetChildrenInternal();
        // Replaced in place so that the sibling order holds: A, from, B becomes A, to, B.
        for (Transform*& sibling : siblings)
        {
            if (sibling == &from)
                sibling = &to;
        }
        to.SetParentInternal(father);
        from.SetParentInternal(nullptr);
    }
    Transform::TransformList& children = from.GetChildrenInternal();
    for (Transform* child : children)
    {
        // Null entries and children already under to are passed over. The others are appended
        // after the children to already has.
        if (child == nullptr || child->GetParent() == &to)
            continue;
        to.GetChildrenInternal().push_back(child);
        child->SetParentInternal(&to);
    }
    children.clear_dealloc();
    // Done once all links are final, because the new storage is laid out from them.
    RebuildTransformHierarchy(&to);
    TransformHierarchy* rebuilt = to.GetTransformAccess().hierarchy;
    bool interested = false;
    for (const KeptHierarchyInterest& entry : kept)
    {
        const TransformAccess access = entry.transform->GetTransformAccess();
        // Transforms that did not end up in the rebuilt tree lose their kept interest; for the
        // others the bits are added to those already set.
        if (access.hierarchy != rebuilt)
            continue;
        rebuilt->hierarchyInterestBits[access.index] |= entry.bits;
        interested = true;
    }
    // One notice from node 0 covers the whole tree, and it is sent only if a kept interest was
    // restored.
    if (interested)
        DispatchTransformSubtreeChange(*rebuilt, 0, TransformHierarchyChangeDispatch::kStorageReplaced);
    // Written after the rebuild because these setters need the new storage. They queue nothing and
    // only leave dirty flags. Without copyValues, to keeps its own pose.
    if (copyValues)
    {
        to.SetLocalPositionWithoutNotification(position);
        to.SetLocalRotationWithoutNotification(rotation);
        to.SetLocalScaleWithoutNotification(scale);
        if (IsRectTransform(&to))
            static_cast<RectTransform&>(to).SetAnchoredPositionWithoutUpdate(Vector2f(position.x, position.y));
    }
}
