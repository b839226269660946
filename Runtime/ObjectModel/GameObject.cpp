#include "Runtime/ObjectModel/GameObject.h"

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/ActivationQueue.h"
#include "Runtime/ObjectModel/BatchDelete.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/ScriptMessageId.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

namespace
{
ActiveGameObjectLists* s_ActiveLists = nullptr;
// The Transform class record, taken by the class init callback once the
// classes are numbered; null while that class is not registered.
const RuntimeTypeRecord* s_TransformType = nullptr;

void InitializeGameObjectClass()
{
    s_ActiveLists = ORVEX_NEW(ActiveGameObjectLists, kMemBaseObject);
    for (GameObjectListNode* head : {&s_ActiveLists->tagged, &s_ActiveLists->untagged})
        head->next = head->previous = head;
    s_TransformType = IsRegisteredType(Transform::GetTypeStatic()) ? &Transform::GetTypeStatic() : nullptr;
}

void CleanupGameObjectClass()
{
    // Game objects still linked keep pointing at the heads: detach them.
    for (GameObjectListNode* head : {&s_ActiveLists->tagged, &s_ActiveLists->untagged})
    {
        while (head->next != head)
            head->next->Unlink();
    }
    ORVEX_DELETE(s_ActiveLists, kMemBaseObject);
    s_ActiveLists = nullptr;
    s_TransformType = nullptr;
}

bool InTypeRange(int32_t typeIndex, const RuntimeTypeRecord& type)
{
    return type.ContainsRuntimeTypeIndex(static_cast<uint32_t>(typeIndex));
}

int32_t TypeIndexOf(const Component* component)
{
    return component != nullptr ? static_cast<int32_t>(component->GetType()->runtimeTypeIndex) : -1;
}

int32_t InstanceIDOf(const Component* component)
{
    return component != nullptr ? component->GetInstanceID() : 0;
}

// Live in the id map (or produced for it and not yet integrated) or
// available from the persistent object store.
bool IsLoadable(const Component* component)
{
    int32_t id = InstanceIDOf(component);
    if (id == 0)
        return false;
    return InstanceIDToObjectThreadSafe(id, true) != nullptr || GetPersistentObjectStore().IsObjectAvailable(id);
}
} // namespace

ORVEX_IMPLEMENT_CLASS(GameObject, 1, .initCallback = InitializeGameObjectClass,
                      .cleanupCallback = CleanupGameObjectClass, .runtimeRecord = &BuiltinMessageClassTypes::GameObject)

ActiveGameObjectLists* GetActiveGameObjectLists()
{
    return s_ActiveLists;
}

void GameObjectListNode::Unlink()
{
    if (next == nullptr)
        return;
    next->previous = previous;
    previous->next = next;
    next = previous = nullptr;
}

void GameObjectListNode::InsertAfter(GameObjectListNode& head)
{
    next = head.next;
    previous = &head;
    head.next->previous = this;
    head.next = this;
}

GameObject::GameObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode), m_Component(label)
{
    m_ActiveListNode.owner = this;
}

GameObject::~GameObject()
{
    // The active lists are main-thread state: a game object deleted on the
    // batch-deletion thread has left them when it was deactivated.
    ORVEX_ASSERT(!IsBatchDeleteThread() || !m_ActiveListNode.IsLinked());
    m_ActiveListNode.Unlink();
}

// Component list

Component* GameObject::QueryComponentByType(const RuntimeTypeRecord& type) const
{
    for (const ComponentPair& pair : m_Component)
    {
        if (InTypeRange(pair.typeIndex, type))
            return pair.component;
    }
    return nullptr;
}

Component* GameObject::QueryComponentExactType(const RuntimeTypeRecord& type) const
{
    for (const ComponentPair& pair : m_Component)
    {
        if (static_cast<uint32_t>(pair.typeIndex) == type.runtimeTypeIndex)
            return pair.component;
    }
    return nullptr;
}

Component* GameObject::QueryTransform() const
{
    return s_TransformType != nullptr ? QueryComponentByType(*s_TransformType) : nullptr;
}

int32_t GameObject::GetComponentIndex(const Component* component) const
{
    for (uint32_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component == component)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void GameObject::AppendComponentPair(Component* component)
{
    ComponentPair pair;
    pair.Set(component);
    m_Component.push_back(pair);
    component->SetGameObjectInternal(this);
}

void GameObject::AddComponentInternal(Component* component)
{
    AppendComponentPair(component);
    component->Object::SetHideFlags(GetHideFlags());
    UpdateMessageInterest();
    component->AwakeAfterLoad(IsActive() ? kAwakeModeActivate : 0);
}

void GameObject::RemoveComponentAtIndex(uint32_t index)
{
    Component* component = m_Component[index].component;
    m_Component.erase(m_Component.begin() + index);
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);
    MessageData data;
    data.type = &Component::GetTypeStatic();
    data.data = reinterpret_cast<intptr_t>(component);
    SendMessageAny(kOnDidRemoveComponent, data);
    UpdateMessageInterest();
}

bool GameObject::RemoveComponent(Component* component)
{
    int32_t index = GetComponentIndex(component);
    if (index < 0)
        return false;
    RemoveComponentAtIndex(static_cast<uint32_t>(index));
    return true;
}

void GameObject::CopyShellFields(const GameObject& source)
{
    m_Layer = source.m_Layer;
    m_Tag = source.m_Tag;
    m_IsActive = source.m_IsActive;
    m_Name.AssignText(source.m_Name.c_str(), GetMemoryLabel());
    m_IsActiveCached = 255;
}

// Layer and tag

void GameObject::SetLayer(uint32_t layer)
{
    ORVEX_REPORT_RETURN_VOID(layer < 32, kLogModeError, GetInstanceID(),
                             "A game object can only be in one layer. The layer needs to be in the range [0...31]");
    m_Layer = layer;
    MessageData data;
    SendMessageAny(kOnLayersChanged, data);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    UpdateActiveList();
    MessageData data;
    SendMessageAny(kOnLayersChanged, data);
}

// Activity

namespace
{
// The game object of the Transform's father, or null.
GameObject* ParentGameObject(const GameObject& gameObject)
{
    Transform* transform = static_cast<Transform*>(gameObject.QueryTransform());
    Transform* father = transform != nullptr ? transform->GetParent() : nullptr;
    return father != nullptr ? father->GetGameObjectPtr() : nullptr;
}

// Runs the queued awakes of an activation pass and frees the queue.
void AwakeActivated(ActivationQueue& queue)
{
    queue.AwakeAllForActivation(kAwakeModeActivate, false);
    queue.Clear();
}
} // namespace

bool GameObject::IsActive() const
{
    if (m_IsActiveCached != 255)
        return m_IsActiveCached != 0;
    // Own flag and the fathers' states, walked upwards without recursion:
    // the chain ends at a game object whose state is known, at one whose own
    // flag is off (cached as inactive), or at the root. A second walk gives
    // the result to every game object of the chain below that end.
    bool active = true;
    const GameObject* end = nullptr;
    for (const GameObject* g = this; g != nullptr; g = ParentGameObject(*g))
    {
        if (g->m_IsActiveCached != 255)
        {
            active = g->m_IsActiveCached != 0;
            end = g;
            break;
        }
        if (g->m_IsActive == 0 || g->IsPersistent())
        {
            g->m_IsActiveCached = 0;
            active = false;
            end = g;
            break;
        }
    }
    for (const GameObject* g = this; g != end; g = ParentGameObject(*g))
        g->m_IsActiveCached = active ? 1 : 0;
    return m_IsActiveCached != 0;
}

bool GameObject::IsActiveUncached() const
{
    for (const GameObject* g = this; g != nullptr; g = ParentGameObject(*g))
    {
        if (g->m_IsActive == 0)
            return false;
    }
    return true;
}

void GameObject::UpdateActiveList()
{
    m_ActiveListNode.Unlink();
    if (s_ActiveLists == nullptr || !IsActive())
        return;
    m_ActiveListNode.InsertAfter(m_Tag != 0 ? s_ActiveLists->tagged : s_ActiveLists->untagged);
}

bool GameObject::BeginActivationPass(bool& changed, bool& now)
{
    ORVEX_REPORT_RETURN(!(m_ActivationState & (kGameObjectActivatingChildren | kGameObjectActivatingComponents |
                                               kGameObjectDeactivatingChildren | kGameObjectDeactivatingComponents)),
                        kLogModeError, GetInstanceID(), false, "GameObject is already being activated or deactivated.");
    const uint8_t was = m_IsActiveCached;
    m_IsActiveCached = 255;
    now = IsActive();
    m_ActivationState = now ? kGameObjectActivatingChildren : kGameObjectDeactivatingChildren;
    changed = was == 255 || (was != 0) != now;
    return true;
}

void GameObject::EndActivationPass(bool changed, bool now, int32_t deactivationMode, ActivationQueue& queue)
{
    if (changed)
    {
        m_ActivationState = now ? kGameObjectActivatingComponents : kGameObjectDeactivatingComponents;
        for (uint32_t i = 0; i < m_Component.size(); ++i)
        {
            Component* component = m_Component[i].component;
            if (component == nullptr)
                continue;
            if (now)
            {
                component->SetGameObjectInternal(this);
                queue.Add(component);
            }
            else
                component->Deactivate(deactivationMode);
        }
        if (now)
            UpdateActiveList();
        else
            m_ActiveListNode.Unlink();
    }
    m_ActivationState = kGameObjectIdle;
}

void GameObject::ActivateRecursively(int32_t deactivationMode, ActivationQueue& queue)
{
    // Children before their own components, kept on an explicit stack so
    // that hierarchies thousands of levels deep do not exhaust the stack.
    struct Frame
    {
        GameObject* gameObject;
        uint32_t nextChild;
        bool changed;
        bool now;
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    Frame first{this, 0, false, false};
    if (!BeginActivationPass(first.changed, first.now))
        return;
    stack.push_back(first);
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        Transform* transform = static_cast<Transform*>(frame.gameObject->QueryTransform());
        if (transform != nullptr && frame.nextChild < transform->GetChildrenCount())
        {
            GameObject* child = transform->GetChild(frame.nextChild++)->GetGameObjectPtr();
            if (child == nullptr)
                continue;
            Frame next{child, 0, false, false};
            if (child->BeginActivationPass(next.changed, next.now))
                stack.push_back(next);
            continue;
        }
        const Frame done = frame;
        stack.pop_back();
        done.gameObject->EndActivationPass(done.changed, done.now, deactivationMode, queue);
    }
}

void GameObject::RunActivationPass(int32_t deactivationMode)
{
    ActivationQueue queue(kMemTempAlloc);
    ActivateRecursively(deactivationMode, queue);
    AwakeActivated(queue);
}

void GameObject::Activate()
{
    if (IsActive())
        return;
    ORVEX_REPORT_RETURN_VOID(!(m_ActivationState & kGameObjectBeingDestroyed), kLogModeError, GetInstanceID(),
                             "GameObjects can not be made active when they are being destroyed.");
    m_IsActive = 1;
    RunActivationPass(0);
}

void GameObject::Deactivate(int32_t deactivationMode)
{
    if (!IsActive())
    {
        m_IsActive = 0;
        return;
    }
    m_IsActive = 0;
    RunActivationPass(deactivationMode);
}

void GameObject::TransformParentHasChanged()
{
    if (m_IsActiveCached == 255)
        return;
    RunActivationPass(0);
}

void GameObject::SetActiveFlagRecursively(bool value)
{
    dynamic_array<GameObject*> pending(kMemTempAlloc);
    pending.push_back(this);
    while (!pending.empty())
    {
        GameObject* g = pending.back();
        pending.pop_back();
        g->m_IsActive = value ? 1 : 0;
        if (Transform* transform = static_cast<Transform*>(g->QueryTransform()))
        {
            for (uint32_t i = 0; i < transform->GetChildrenCount(); ++i)
            {
                if (GameObject* child = transform->GetChild(i)->GetGameObjectPtr())
                    pending.push_back(child);
            }
        }
    }
}

void GameObject::SetActiveRecursively(bool value)
{
    SetActiveFlagRecursively(value);
    RunActivationPass(0);
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(0);
}

void GameObject::BeginDestruction()
{
    m_ActivationState = kGameObjectBeingDestroyed;
    for (uint32_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component != nullptr)
            m_Component[i].component->PrepareForGameObjectDestruction();
    }
}

// Messages

void GameObject::SendMessageAny(const ScriptMessageId& message, MessageData& data)
{
    const MessageHandler& handler = GetMessageHandler();
    for (uint32_t i = 0; i < m_Component.size(); ++i)
    {
        const ComponentPair& pair = m_Component[i];
        if (pair.component == nullptr || pair.typeIndex < 0)
            continue;
        handler.HandleMessage(pair.component, static_cast<uint32_t>(pair.typeIndex), message, data);
    }
}

bool GameObject::WillHandleMessage(const ScriptMessageId& message)
{
    const MessageHandler& handler = GetMessageHandler();
    for (const ComponentPair& pair : m_Component)
    {
        if (pair.component == nullptr || pair.typeIndex < 0)
            continue;
        uint32_t typeIndex = static_cast<uint32_t>(pair.typeIndex);
        if (!handler.HasMessageCallback(typeIndex, message))
            continue;
        const MessageHandlerEntry* entry = handler.GetEntry(typeIndex);
        if (entry != nullptr && entry->WillHandle(pair.component, message))
            return true;
    }
    return false;
}

Component* AddComponentUnchecked(GameObject& gameObject, const RuntimeTypeRecord& type)
{
    if (!type.IsDerivedFrom(Component::GetTypeStatic()))
        return nullptr;
    Component* component =
        static_cast<Component*>(Object::Produce(&type, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (component == nullptr)
        return nullptr;
    component->Reset();
    gameObject.AddComponentInternal(component);
    component->Reset();
    component->ResetFromContext();
    component->AwakeAfterLoad(kAwakeModeAddComponent);
    return component;
}

void SendMessageToAllGameObjects(const ScriptMessageId& message, MessageData& data)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindAllObjectsWithInstanceIDs(GameObject::GetTypeStatic(), ids, true);
    for (int32_t id : ids)
    {
        GameObject* gameObject = static_cast<GameObject*>(FindObjectInInstanceIDMap(id));
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->SendMessageAny(message, data);
    }
}

bool SendMessageToObject(Object& object, const ScriptMessageId& message, MessageData& data)
{
    return GetMessageHandler().HandleMessage(&object, object.GetType()->runtimeTypeIndex, message, data);
}

void GameObject::UpdateMessageInterest()
{
    uint32_t old = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (m_ActivationState & kGameObjectBeingDestroyed)
        return;
    uint32_t mask = 0;
    for (const ComponentPair& pair : m_Component)
    {
        if (pair.component != nullptr)
            mask |= pair.component->GetMessageInterestMask();
    }
    m_SupportedMessages = mask;
    if (mask == old)
        return;
    for (uint32_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component != nullptr)
            m_Component[i].component->SupportedMessagesChanged(mask);
    }
}

// Load-time repair

void GameObject::CheckConsistency()
{
    // Duplicates: the first entry stays.
    for (uint32_t i = 0; i < m_Component.size(); ++i)
    {
        for (uint32_t j = i + 1; j < m_Component.size();)
        {
            if (InstanceIDOf(m_Component[i].component) != InstanceIDOf(m_Component[j].component))
            {
                ++j;
                continue;
            }
            const RuntimeTypeRecord* stored =
                HasTypeRegistry()
                    ? GetTypeRegistry().GetTypeByRuntimeTypeIndex(static_cast<uint32_t>(m_Component[i].typeIndex))
                    : nullptr;
            if (stored == nullptr && m_Component[i].component != nullptr)
                stored = m_Component[i].component->GetType();
            ORVEX_REPORT(kLogModeError, GetInstanceID(),
                         "Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                         GetClassName(), GetName(), stored != nullptr ? stored->className : "");
            m_Component.erase(m_Component.begin() + j);
        }
    }

    for (uint32_t i = 0; i < m_Component.size();)
    {
        if (IsLoadable(m_Component[i].component))
        {
            ++i;
            continue;
        }
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Component could not be loaded when loading game object. Cleaning up!");
        m_Component.erase(m_Component.begin() + i);
    }

    for (ComponentPair& pair : m_Component)
        pair.typeIndex = TypeIndexOf(pair.component);

    for (uint32_t i = 0; i < m_Component.size();)
    {
        Component* component = m_Component[i].component;
        GameObject* owner = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        if (component != nullptr && owner == this)
        {
            ++i;
            continue;
        }
        if (component != nullptr && owner == nullptr)
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(), "Component (%s) has a broken GameObject reference. Fixing!",
                         component->GetClassName());
            component->SetGameObjectInternal(this);
            ++i;
            continue;
        }
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Failed to load component (%s)! Removing it!",
                     component != nullptr ? component->GetClassName() : "");
        if (component != nullptr)
            component->Object::SetHideFlags(kHideAndDontSave);
        m_Component.erase(m_Component.begin() + i);
    }

    if (!CheckComponentsConsistency(false, false))
    {
        if (IsPersistent())
            ORVEX_REPORT(kLogModeError, GetInstanceID(),
                         "Prefab has multiple Transform components! Removing them automatically would not be "
                         "safe.");
        else
            ORVEX_REPORT(kLogModeError, GetInstanceID(),
                         "GameObject has multiple Transform components! Merged into single one.");
    }
}

namespace
{
// The root game object of the Transform's tree when it is active: it is
// deactivated while Transforms are swapped and activated again afterwards.
GameObject* DeactivateHierarchyRootForSwap(Transform& transform)
{
    GameObject* root = transform.GetRoot().GetGameObjectPtr();
    if (root == nullptr || !root->IsActive())
        return nullptr;
    root->Deactivate(0);
    return root;
}

void ReactivateHierarchyRootAfterSwap(GameObject* root)
{
    if (root != nullptr)
        root->Activate();
}
} // namespace

bool GameObject::CheckComponentsConsistency(bool replaceRectTransform, bool allowOnPersistent)
{
    int32_t survivor = -1;
    uint32_t transformCount = 0;
    bool replaced = false;
    if (s_TransformType != nullptr)
    {
        for (uint32_t i = 0; i < m_Component.size();)
        {
            if (!InTypeRange(m_Component[i].typeIndex, *s_TransformType) || m_Component[i].component == nullptr)
            {
                ++i;
                continue;
            }
            ++transformCount;
            if (survivor < 0)
            {
                survivor = static_cast<int32_t>(i++);
                continue;
            }
            if (!allowOnPersistent && IsPersistent())
                return false;
            Transform* kept = static_cast<Transform*>(m_Component[static_cast<uint32_t>(survivor)].component);
            Transform* extra = static_cast<Transform*>(m_Component[i].component);
            GameObject* root = DeactivateHierarchyRootForSwap(*kept);
            Transform* dropped = extra;
            uint32_t droppedIndex = i;
            if (kept->GetType() != extra->GetType() && !replaced && !replaceRectTransform && IsRectTransform(kept))
            {
                // The surviving RectTransform takes the plain one's place and values.
                ReplaceTransformComponent(*extra, *kept, true);
                replaced = true;
            }
            else if (kept->GetType() != extra->GetType() && !replaced)
            {
                // A Transform of another class takes the survivor's place with its values.
                ReplaceTransformComponent(*kept, *extra, true);
                dropped = kept;
                droppedIndex = static_cast<uint32_t>(survivor);
                replaced = true;
            }
            else
                ReplaceTransformComponent(*extra, *kept, false);
            m_Component.erase(m_Component.begin() + droppedIndex);
            dropped->SetGameObjectInternal(nullptr);
            DestroyAndFreeObject(dropped);
            if (droppedIndex == static_cast<uint32_t>(survivor))
                survivor = static_cast<int32_t>(i - 1);
            else
                i = droppedIndex;
            ReactivateHierarchyRootAfterSwap(root);
        }
    }

    if (survivor < 0)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Transform component could not be found on game object. Adding one!");
        const RuntimeTypeRecord& transform = Transform::GetTypeStatic();
        Component* added = IsRegisteredType(transform) ? AddComponentUnchecked(*this, transform) : nullptr;
        survivor = added != nullptr ? GetComponentIndex(added) : -1;
    }

    if (survivor > 0)
    {
        ComponentPair pair = m_Component[static_cast<uint32_t>(survivor)];
        m_Component.erase(m_Component.begin() + survivor);
        m_Component.insert(m_Component.begin(), pair);
    }
    return transformCount <= 1;
}

// Object overrides

void GameObject::AwakeAfterLoad(int32_t awakeMode)
{
    if (awakeMode == kAwakeModeRecomputeActive)
        m_IsActiveCached = 255;
    UpdateMessageInterest();
    UpdateActiveList();
}

void GameObject::Reset()
{
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    m_Name.AssignText(name != nullptr ? name : "", GetMemoryLabel());
}

void GameObject::SetHideFlags(uint32_t flags)
{
    Object::SetHideFlags(flags);
    for (const ComponentPair& pair : m_Component)
    {
        if (pair.component != nullptr)
            pair.component->Object::SetHideFlags(flags);
    }
}

template<class TransferFunction>
void ComponentPair::Transfer(TransferFunction& transfer)
{
    TransferDirectObjectRef(transfer, component, "component", kNoTransferFlags);
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapping())
        Set(component);
}

namespace
{
// The component list as versions 4 and older stored it: (class id, reference)
// pairs; the class id is ignored and null components are dropped.
typedef std::pair<int32_t, PPtr<Component>> OldComponentPair;

void ConvertOldComponentList(const dynamic_array<OldComponentPair>& old, dynamic_array<ComponentPair>& out,
                             TransferFlags flags)
{
    out.clear();
    for (const OldComponentPair& entry : old)
    {
        Object* component =
            ResolveTransferredReference(entry.second.GetInstanceID(), Component::GetTypeStatic(), flags);
        if (component == nullptr)
            continue;
        ComponentPair pair;
        pair.Set(static_cast<Component*>(component));
        out.push_back(pair);
    }
}
} // namespace

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    // A copy between live objects keeps the destination's own components.
    if (!transfer.HasFlag(kTransferSkipOwnerReference))
    {
        bool oldList = false;
        if constexpr (TransferFunction::IsMatchingReader())
            oldList = transfer.IsOldVersion(4);
        if (oldList)
        {
            dynamic_array<OldComponentPair> old(kMemTempAlloc);
            transfer.Transfer(old, "m_Component", kMetaStrongHierarchyLink);
            if (transfer.DidReadLastField())
                ConvertOldComponentList(old, m_Component, transfer.GetFlags());
        }
        else
        {
            transfer.Transfer(m_Component, "m_Component", kMetaStrongHierarchyLink);
        }
    }
    transfer.Transfer(m_Layer, "m_Layer");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.TransferWithTypeString(m_IsActive, "m_IsActive", "bool", kNoTransferFlags);
    transfer.Align();
    if constexpr (TransferFunction::IsMatchingReader())
    {
        // Before version 4 the flag was not stored for persistent objects.
        if (transfer.IsOldVersion(3) && IsPersistent())
            m_IsActive = 1;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(GameObject)
