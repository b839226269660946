#pragma once

// The component every game object has: its place in the parent-child tree
// (father and ordered children live here) and its local pose. Once awake the
// pose lives in the tree's TransformHierarchy; the serialized fields hold it
// before that and while the Transform is written or read. Pose setters come
// with and without notification; re-parenting, sibling order, lookup by path
// and hierarchy-wide messages keep the links, the storage and the scenes'
// root lists in step.
//
// Threading: main thread, except the getters and the setters without
// notification, which job code may run on disjoint nodes while the main
// thread waits for it.
//
// The class initialisation fills the TransformNodeHooks table, creates the
// change dispatch and installs the game object's missing-Transform hook;
// clean-up undoes all three. RectTransform derives from it.
// SendMessageToHierarchy walks with an explicit stack. The serialized pose
// starts as identity at construction, so a Transform added without Reset
// (repair, unchecked add) never holds garbage. Vector2f, Vector3f and
// Quaternionf serialize through
// Runtime/Serialization/Transfer/MathSerializeTraits.h.

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchy.h"

class Matrix4x4f;
class Scene;
class Transform;

// A Transform's link in its scene's list of root Transforms.
struct TransformRootListNode
{
    TransformRootListNode* next = nullptr;
    TransformRootListNode* previous = nullptr;
    Transform* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
};

enum TransformSetParentOptions
{
    kTransformKeepWorldPose = 1,
    kTransformKeepLocalPose = 2,
    // Children lists and father only: no storage, notifications or messages.
    kTransformLinksOnly = 8,
};

class Transform : public Component
{
    DECLARE_OBJECT_SERIALIZE()

public:
    typedef dynamic_array<Transform*> TransformList;

    Transform(MemoryLabel label, ObjectCreationMode mode);
    ~Transform() override;

    ORVEX_DECLARE_CLASS(Transform, Component)

    void Reset() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;
    void CheckConsistency() override;
    // The link part of the consistency check: a father chain that loops is
    // cut, the Transform is listed by its father, and its children list keeps
    // only Transforms that have it as father, each once. A load runs it for
    // every loaded Transform before any consistency check, since a check may
    // awake a Transform (a component given back to its game object), which
    // builds the storage of its whole tree from these links.
    void RepairLinks();
    uint32_t GetMessageInterestMask() const override;
    void SupportedMessagesChanged(uint32_t mask) override;

    // --- Links ---
    Transform* GetParent() const { return m_Father; }
    uint32_t GetChildrenCount() const { return m_Children.size(); }
    Transform* GetChild(uint32_t index) const { return m_Children[index]; }
    TransformList& GetChildrenInternal() { return m_Children; }
    void SetParentInternal(Transform* father) { m_Father = father; }
    TransformAccess GetTransformAccess() const { return TransformAccess{m_Hierarchy, m_NodeIndex}; }
    void SetTransformAccess(TransformAccess access)
    {
        m_Hierarchy = access.hierarchy;
        m_NodeIndex = access.index;
    }

    // --- Pose getters (the Transform must be awake) ---
    Vector3f GetLocalPosition() const;
    Quaternionf GetLocalRotation() const;
    Vector3f GetLocalScale() const;
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    Vector3f GetLossyScale() const;
    Matrix3x3f GetWorldScale() const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f TransformVector(const Vector3f& vector) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformVector(const Vector3f& vector) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    // The local rotation as Euler angles in degrees; in gimbal lock the
    // first-applied axis keeps the remaining rotation and the last is 0.
    Vector3f GetLocalEulerAngles(int order) const;
    uint32_t GetWorldTransformType() const;
    bool GetHasChanged() const;
    void SetHasChanged(bool changed);
    uint32_t GetHierarchyCapacity() const;
    uint32_t GetHierarchyCount() const;
    void SetHierarchyCapacity(uint32_t capacity);

    // --- Pose setters: store, then on a change send "OnTransformChanged"
    // with their flags and queue the hierarchy ---
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void SetLocalEulerAngles(const Vector3f& degrees, int order);
    void RotateAroundWorldAxis(const Vector3f& axis, float radians);
    void RotateAroundLocalAxis(const Vector3f& axis, float radians);
    // Moves the Transform so that the local point lies at the world point.
    void MoveToAlignLocalPoint(const Vector3f& worldPoint, const Vector3f& localPoint);

    // --- Setters without notification; true when something changed. The
    // local forms mark the node's dirty byte for SendPendingTransformChanged,
    // the world forms leave it to their callers. ---
    bool SetLocalPositionWithoutNotification(const Vector3f& position);
    bool SetLocalRotationWithoutNotification(const Quaternionf& rotation);
    bool SetLocalScaleWithoutNotification(const Vector3f& scale);
    bool SetPositionWithoutNotification(const Vector3f& position);
    bool SetRotationWithoutNotification(const Quaternionf& rotation);
    bool SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
    // The messages of the dirty nodes below and including this one.
    void SendPendingTransformChanged(int flags);
    void QueueChanges();
    // Copies the node's pose into the serialized fields.
    void SyncSerializedFields();

    // The serialized pose (authoritative while there is no hierarchy).
    const Vector3f& GetSerializedLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetSerializedLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetSerializedLocalScale() const { return m_LocalScale; }
    void SetSerializedLocalPose(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);

    // --- Parenting and order ---
    // Options: kTransformKeepWorldPose, kTransformLinksOnly. False when
    // refused (a game object being destroyed, a hierarchy being activated,
    // the new father below this Transform).
    bool SetParent(Transform* father, int options = kTransformKeepWorldPose);
    // Mode 1 (destruction) also frees the subtree's storage and tells the father.
    void RemoveFromParent(int mode);
    void SetSiblingIndex(int index, bool notify);
    int GetSiblingIndex() const;
    Transform& GetRoot();
    // True when this Transform or one of its ancestors is `ancestor`.
    bool IsChildOf(const Transform& ancestor) const;
    int GetDepth() const;
    // A '/'-separated path of child names below this Transform; ".." is the
    // father and a leading '/' searches from the root game objects.
    Transform* Find(const char* path, bool activeOnly);
    // Message to the game objects of the subtree, in pre-order.
    void SendMessageToHierarchy(const ScriptMessageId& message, MessageData& data);
    // "OnTransformChanged" with the flags to the subtree's receivers; with
    // the parent-changed bit also the game object's parent handling and
    // "OnTransformParentChanged"; with the child-order bit the father's
    // "OnTransformChildrenChanged".
    void SendTransformChanged(int flags);

    // --- Scene root list ---
    Scene* GetScene() const { return m_Scene; }
    void SetSceneInternal(Scene* scene) { m_Scene = scene; }
    TransformRootListNode& GetRootListNode() { return m_RootListNode; }

private:
    TransformHierarchy& Hierarchy() const { return *m_Hierarchy; }
    void Notify(int flags);
    bool StoreLocalPosition(const Vector3f& position);
    void JoinSceneIfRoot();
    void RepairChildrenList();
    void CutFatherLoop();

    TransformHierarchy* m_Hierarchy = nullptr;
    int32_t m_NodeIndex = -1;
    // Identity until Reset or a read sets them, so that a Transform added
    // without either still has a sound pose.
    Quaternionf m_LocalRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f m_LocalPosition{0.0f, 0.0f, 0.0f};
    Vector3f m_LocalScale{1.0f, 1.0f, 1.0f};
    TransformList m_Children;
    Transform* m_Father = nullptr;
    TransformRootListNode m_RootListNode;
    Scene* m_Scene = nullptr;
};

// Searches the active root game objects (tagged first, then untagged); a
// leading '/' only accepts game objects without a father.
Transform* FindTransformByPathFromRoots(const char* path);
// The names from below `root` down to the Transform, joined with '/'; ""
// when they are the same.
CoreString CalculateTransformPath(const Transform& transform, const Transform* root);

// Hands `from`'s place in the tree (scene root registration, slot in the
// father's children, its children) to `to`; with copyValues `to` also takes
// `from`'s local pose, without notifications. `from` is left without links
// and without storage. Used when a game object's extra Transforms are merged.
void ReplaceTransformComponent(Transform& from, Transform& to, bool copyValues);
