#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"

#include <sparsehash/dense_hash_set>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/BatchDelete.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/ObjectModel/SparseHashSupport.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchy.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/ComponentRequirements.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

namespace
{
const char kDestroyedTwice[] =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kGameObjectBusy[] = "Cannot destroy GameObject while it is being activated or deactivated.";

// The game objects a walk over a hierarchy has met: an open-addressed table
// (no allocation per entry), cleared between the walks of one destruction.
class MetGameObjects
{
public:
    MetGameObjects() { m_Set.set_empty_key(nullptr); }
    // Sizes the table for `count` game objects at once, instead of doubling
    // its way there during the walk.
    void Expect(uint32_t count) { m_Set.resize(count); }
    // True the first time `gameObject` is met.
    bool Meet(const GameObject* gameObject) { return m_Set.insert(gameObject).second; }
    void Clear() { m_Set.clear_no_resize(); }

private:
    google::dense_hash_set<const GameObject*, PointerMixHash, std::equal_to<const GameObject*>,
                           LabelledAllocator<const GameObject*, kMemTempAlloc>>
        m_Set;
};

constexpr uint32_t kActivationPhases = kGameObjectActivatingChildren | kGameObjectActivatingComponents |
                                       kGameObjectDeactivatingChildren | kGameObjectDeactivatingComponents;

bool IsBeingActivatedOrDeactivated(const GameObject& gameObject)
{
    return (gameObject.GetActivationState() & kActivationPhases) != 0;
}

bool IsBeingDestroyed(const GameObject& gameObject)
{
    return gameObject.GetActivationState() == kGameObjectBeingDestroyed;
}

Transform* TransformOf(GameObject& gameObject)
{
    return static_cast<Transform*>(gameObject.QueryTransform());
}

GameObject* ChildGameObject(Transform& transform, uint32_t index)
{
    Transform* child = transform.GetChild(index);
    return child != nullptr ? child->GetGameObjectPtr() : nullptr;
}

// True when `instanceID` still names `object` (a callback may have destroyed
// it).
bool StillAlive(int32_t instanceID, const Object* object)
{
    return FindObjectInInstanceIDMap(instanceID) == object;
}

void ForgetIfPersistent(Object& object)
{
    if (object.IsPersistent())
        GetPersistentObjectStore().ForgetObject(object.GetInstanceID(), 1);
}

// Marks the hierarchy as being destroyed (children in child order) and counts
// its objects; a game object in an activation pass keeps its subtree as it
// is. Damaged data can list a Transform under a descendant of its own game
// object's Transform (the game object then meets itself on the way down): a
// game object already met is not entered again, here nor when the hierarchy
// is queued. It can also list a Transform whose own father is another, active,
// game object's: the root's deactivation leaves that child active, so it is
// deactivated here (its components and the active lists are main-thread
// state the deletion thread must not touch).
uint32_t PrepareHierarchyForDestroy(GameObject& root, MetGameObjects& met)
{
    uint32_t counter = 0;
    dynamic_array<GameObject*> pending(kMemTempAlloc);
    pending.push_back(&root);
    while (!pending.empty())
    {
        GameObject* gameObject = pending.back();
        pending.pop_back();
        if (!met.Meet(gameObject))
            continue;
        if (IsBeingActivatedOrDeactivated(*gameObject))
        {
            ORVEX_REPORT(kLogModeError, gameObject->GetInstanceID(), "%s", kGameObjectBusy);
            continue;
        }
        if (gameObject->IsActive())
            gameObject->Deactivate(kDeactivateHierarchyForDestruction);
        gameObject->BeginDestruction();
        counter += gameObject->GetComponentCount() + 1;
        Transform* transform = TransformOf(*gameObject);
        if (transform == nullptr)
            continue;
        for (uint32_t i = transform->GetChildrenCount(); i-- > 0;)
            if (GameObject* child = ChildGameObject(*transform, i))
                pending.push_back(child);
    }
    return counter;
}

void QueueObject(BatchDelete& batch, Object* object)
{
    if (batch.count == batch.capacity)
    {
        CommitBatchDelete(batch);
        CreateBatchDelete(batch, kMaxBatchDeleteCapacity);
    }
    batch.slots[batch.count++] = object;
}

void QueueGameObjectAndComponents(BatchDelete& batch, GameObject& gameObject)
{
    if (IsBeingActivatedOrDeactivated(gameObject))
    {
        ORVEX_REPORT(kLogModeError, gameObject.GetInstanceID(), "%s", kGameObjectBusy);
        return;
    }
    // An object that may not be destroyed now is reported and still queued:
    // its game object is already marked and detached.
    CheckDestroyAllowed(&gameObject);
    for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        CheckDestroyAllowed(component);
        ForgetIfPersistent(*component);
        QueueObject(batch, component);
    }
    ForgetIfPersistent(gameObject);
    QueueObject(batch, &gameObject);
}

// Post-order: each child's subtree in child order, then the game object.
void QueueHierarchyForDeletion(BatchDelete& batch, GameObject& root, MetGameObjects& met)
{
    struct Frame
    {
        GameObject* gameObject;
        uint32_t nextChild;
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    met.Meet(&root);
    stack.push_back(Frame{&root, 0});
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        Transform* transform = TransformOf(*frame.gameObject);
        if (transform != nullptr && frame.nextChild < transform->GetChildrenCount())
        {
            GameObject* child = ChildGameObject(*transform, frame.nextChild++);
            if (child != nullptr && met.Meet(child))
                stack.push_back(Frame{child, 0});
            continue;
        }
        GameObject* done = frame.gameObject;
        stack.pop_back();
        QueueGameObjectAndComponents(batch, *done);
    }
}

void DestroyComponent(Component& component, bool skipDependencyCheck)
{
    const ScriptComponentHooks* scriptHooks = GetScriptComponentHooks();
    if (scriptHooks != nullptr && scriptHooks->isDestroyUnderWay != nullptr &&
        scriptHooks->isDestroyUnderWay(component))
    {
        ORVEX_REPORT(kLogModeError, 0, "%s", kDestroyedTwice);
        return;
    }
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        component.PrepareForGameObjectDestruction();
        DestroyAndFreeObject(&component);
        return;
    }
    const int32_t instanceID = component.GetInstanceID();
    ORVEX_REPORT_RETURN_VOID(!IsDestroyImmediateForbidden(), kLogModeError, instanceID,
                             "Destroying components immediately is not permitted during physics trigger/contact, "
                             "animation event callbacks or OnValidate. You must use Destroy instead.");
    if (IsBeingDestroyed(*gameObject))
    {
        ORVEX_REPORT(kLogModeError, 0, "%s", kDestroyedTwice);
        return;
    }
    ORVEX_REPORT_RETURN_VOID(!IsBeingActivatedOrDeactivated(*gameObject), kLogModeError, gameObject->GetInstanceID(),
                             "Cannot destroy Component while GameObject is being activated or deactivated.");
    if (!skipDependencyCheck)
    {
        CoreString error(kMemTempAlloc);
        if (!CanRemoveComponent(component, &error))
        {
            if (!error.empty())
                ORVEX_REPORT_TEXT(kLogModeError, instanceID, error.c_str());
            return;
        }
    }
    const RuntimeTypeRecord* transform = FindTypeByName("Transform");
    if (transform != nullptr && component.IsDerivedFrom(*transform))
    {
        const char* className = component.GetType()->className;
        ORVEX_REPORT(kLogModeError, instanceID,
                     "Can't destroy %s component of '%s'. If you want to destroy the game object, please call "
                     "'Destroy' on the game object instead. Destroying the %s component is not allowed.",
                     className, gameObject->GetName(), className);
        return;
    }

    if (gameObject->IsActive())
    {
        component.Deactivate(kDeactivateForDestruction);
        if (!StillAlive(instanceID, &component))
            return;
    }
    component.PrepareForGameObjectDestruction();
    if (!StillAlive(instanceID, &component))
        return;
    // The callbacks may have moved the component to another game object.
    GameObject* owner = component.GetGameObjectPtr();
    if (owner == nullptr || !owner->RemoveComponent(&component))
        ORVEX_ERROR("Component Removing internal failure");
    DestroyAndFreeObject(&component);
}

void DestroyGameObject(GameObject& gameObject)
{
    const int32_t instanceID = gameObject.GetInstanceID();
    ORVEX_REPORT_RETURN_VOID(!IsDestroyImmediateForbidden(), kLogModeError, instanceID,
                             "Destroying GameObjects immediately is not permitted during physics trigger/contact, "
                             "animation event callbacks or OnValidate. You must use Destroy instead.");
    if (IsBeingDestroyed(gameObject))
    {
        ORVEX_REPORT(kLogModeError, 0, "%s", kDestroyedTwice);
        return;
    }
    ORVEX_REPORT_RETURN_VOID(!IsBeingActivatedOrDeactivated(gameObject), kLogModeError, instanceID, "%s",
                             kGameObjectBusy);
    Transform* transform = TransformOf(gameObject);
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    GameObject* parentObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    if (parentObject != nullptr)
    {
        const uint32_t state = parentObject->GetActivationState();
        ORVEX_REPORT_RETURN_VOID(state != kGameObjectActivatingChildren && state != kGameObjectDeactivatingChildren,
                                 kLogModeError, instanceID,
                                 "Cannot destroy GameObject while it's parent is being activated or deactivated.");
    }
    DestroyGameObjectHierarchy(gameObject);
}
} // namespace

void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    gameObject.Deactivate(kDeactivateHierarchyForDestruction);
    MetGameObjects met;
    // The hierarchy storage counts the root's subtree: one game object a node
    // where the data is sound (damaged data only makes the guess wrong).
    Transform* root = TransformOf(gameObject);
    const TransformAccess access = root != nullptr ? root->GetTransformAccess() : TransformAccess{nullptr, -1};
    if (access.hierarchy != nullptr && access.index >= 0 && uint32_t(access.index) < access.hierarchy->capacity)
        met.Expect(access.hierarchy->deepChildCount[access.index]);
    const uint32_t counter = PrepareHierarchyForDestroy(gameObject, met);
    if (Transform* transform = TransformOf(gameObject))
        transform->RemoveFromParent(1);
    if (counter == 0)
        return;
    BatchDelete batch;
    CreateBatchDelete(batch, counter);
    met.Clear();
    QueueHierarchyForDeletion(batch, gameObject, met);
    CommitBatchDelete(batch);
}

void DestroyObjectHighLevel(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr)
        return;
    if (object->IsDerivedFrom(Component::GetTypeStatic()))
        DestroyComponent(*static_cast<Component*>(object), skipDependencyCheck);
    else if (object->IsDerivedFrom(GameObject::GetTypeStatic()))
        DestroyGameObject(*static_cast<GameObject*>(object));
    else
    {
        const RuntimeTypeRecord* assetBundle = FindTypeByName("AssetBundle");
        ORVEX_REPORT_RETURN_VOID(assetBundle == nullptr || !IsRegisteredType(*assetBundle) ||
                                     !object->IsDerivedFrom(*assetBundle),
                                 kLogModeError, object->GetInstanceID(),
                                 "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to "
                                 "destroy an AssetBundle.");
        DestroyAndFreeObject(object);
    }
}

int32_t DestroyRootGameObjects()
{
    // The roots first, then the destroys: a destroy changes the object map
    // the walk reads.
    dynamic_array<Object*> transforms(kMemTempAlloc);
    Object::FindObjectsOfType(Transform::GetTypeStatic(), transforms);
    dynamic_array<int32_t> roots(kMemTempAlloc);
    for (Object* object : transforms)
    {
        const Transform& transform = static_cast<const Transform&>(*object);
        GameObject* gameObject = transform.GetGameObjectPtr();
        if (transform.GetParent() != nullptr || gameObject == nullptr || gameObject->IsPersistent() ||
            gameObject->GetHideFlags() != 0 || transform.IsPersistent())
            continue;
        roots.push_back(gameObject->GetInstanceID());
    }
    int32_t destroyed = 0;
    for (int32_t id : roots)
    {
        Object* gameObject = InstanceIDToObject(id);
        if (gameObject == nullptr)
            continue;
        DestroyObjectHighLevel(gameObject, false);
        ++destroyed;
    }
    return destroyed;
}
