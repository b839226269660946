#pragma once

// A scene entity: an ordered list of components (index 0 is normally the
// Transform), a layer, a tag, a name and its own active flag. The game object
// caches whether it is active, keeps the OR of its components' message
// interest, delivers messages to its components through the message handler's
// bit table and links itself into one of two active-object lists (tagged and
// untagged) while it is active. After loading, CheckConsistency repairs the
// component list.
//
// Threading: main thread only; the loading thread only fills objects that
// are not yet in use.
//
// Queries compare the cached runtime type indices of the ComponentPairs
// against a record's range and never call into components. The cached active
// state is 255 while not computed; a persistent game object is never active.
// IsActive, IsActiveUncached and the activation pass walk with explicit
// stacks, so hierarchies thousands of levels deep are safe; the activation
// pass collects components in an ActivationQueue and awakens them with mode 8
// after the walk.
//
// CheckConsistency removes duplicates, unloadable entries, broken and foreign
// owners and moves the Transform to index 0. The class named "Transform" is
// looked up by the class init callback; a missing Transform is added through
// AddComponentUnchecked while the Transform class is registered (else it is
// only reported). Extra Transforms are reported and stay.

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/SharedConstString.h"
#include "Runtime/ObjectModel/ComponentPair.h"
#include "Runtime/ObjectModel/EditorExtension.h"

class ActivationQueue;
class Component;
class GameObject;
class ScriptMessageId;
struct MessageData;

// A node of an active-object list; the lists are circular with sentinel heads.
struct GameObjectListNode
{
    GameObjectListNode* next = nullptr;
    GameObjectListNode* previous = nullptr;
    GameObject* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink();
    // Links this node right after `head`.
    void InsertAfter(GameObjectListNode& head);
};

struct ActiveGameObjectLists
{
    // Active game objects with a tag other than 0.
    GameObjectListNode tagged;
    // Active game objects with tag 0.
    GameObjectListNode untagged;
};

// Created by the GameObject class init callback and freed by its cleanup
// callback; null outside that span.
ActiveGameObjectLists* GetActiveGameObjectLists();

// Activation states.
enum : uint32_t
{
    kGameObjectIdle = 0,
    kGameObjectActivatingChildren = 1,
    kGameObjectActivatingComponents = 2,
    kGameObjectDeactivatingChildren = 4,
    kGameObjectDeactivatingComponents = 8,
    kGameObjectBeingDestroyed = 16,
};

enum : int32_t
{
    // The awake mode of components that become active.
    kAwakeModeActivate = 8,
    // The awake mode after which the active state is computed anew.
    kAwakeModeRecomputeActive = 3,
    // The awake mode of a component just added to a game object.
    kAwakeModeAddComponent = 4,
};

class GameObject : public EditorExtension
{
    DECLARE_OBJECT_SERIALIZE()

public:
    GameObject(MemoryLabel label, ObjectCreationMode mode);
    ~GameObject() override;

    ORVEX_DECLARE_CLASS(GameObject, EditorExtension)

    // Component list.
    uint32_t GetComponentCount() const { return m_Component.size(); }
    Component* GetComponentPtrAtIndex(uint32_t index) const { return m_Component[index].component; }
    const ComponentPair& GetComponentPairAtIndex(uint32_t index) const { return m_Component[index]; }
    // The first component of the class or a class derived from it.
    Component* QueryComponentByType(const RuntimeTypeRecord& type) const;
    // The first component of exactly the class.
    Component* QueryComponentExactType(const RuntimeTypeRecord& type) const;
    // The first component in the Transform class range; null while the
    // Transform class is not registered.
    Component* QueryTransform() const;
    // Index of the first pair holding the component, or -1.
    int32_t GetComponentIndex(const Component* component) const;
    // Appends, attaches, passes on the hide flags, updates the message
    // interest and awakens the component (mode 8 when this is active, else
    // 0). Sends no message.
    void AddComponentInternal(Component* component);
    // Detaches the component at `index` and sends "OnDidRemoveComponent" to
    // the remaining components.
    void RemoveComponentAtIndex(uint32_t index);
    // RemoveComponentAtIndex of the first pair holding it; false when absent.
    bool RemoveComponent(Component* component);
    // Appends and attaches only.
    void AppendComponentPair(Component* component);
    // Layer, tag, own active flag and name; the active state is recomputed.
    void CopyShellFields(const GameObject& source);

    // Layer and tag.
    uint32_t GetLayer() const { return m_Layer; }
    // Layers past 31 are refused with an error.
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);

    // Activity. A persistent game object is never active.
    bool IsActive() const;
    bool IsSelfActive() const { return m_IsActive != 0; }
    bool IsActiveUncached() const;
    void Activate();
    void Deactivate(int32_t deactivationMode);
    void SetActive(bool active);
    void UpdateActiveList();
    bool IsLinkedInActiveList() const { return m_ActiveListNode.IsLinked(); }
    // Marks the game object as being destroyed and tells the components.
    void BeginDestruction();
    uint32_t GetActivationState() const { return m_ActivationState; }

    // Messages.
    void SendMessageAny(const ScriptMessageId& message, MessageData& data);
    bool WillHandleMessage(const ScriptMessageId& message);
    void UpdateMessageInterest();
    uint32_t GetMessageInterestMask() const { return m_SupportedMessages; }

    // Load-time repair of the component list.
    void CheckConsistency() override;
    // Counts the Transforms and moves the surviving one to index 0; adds a
    // missing one. Extra Transforms are merged into the survivor and
    // destroyed (on a persistent game object only when allowed); the
    // hierarchy's root is deactivated around each merge. False when more than
    // one Transform was found.
    bool CheckComponentsConsistency(bool replaceRectTransform, bool allowOnPersistent);

    void AwakeAfterLoad(int32_t awakeMode) override;
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    // Also on every component.
    void SetHideFlags(uint32_t flags) override;


    // Sets the own flag of every game object below this one and its own;
    // caches and lists are left alone.
    void SetActiveFlagRecursively(bool value);
    // The flags, then one activation pass.
    void SetActiveRecursively(bool value);
    // A new father can change the active state of the hierarchy: one
    // activation pass when the state was known.
    void TransformParentHasChanged();

private:
    // The activation pass over this game object and its children: each
    // whose state changed queues its components (activation) or deactivates
    // them. The caller awakens the queue.
    void ActivateRecursively(int32_t deactivationMode, ActivationQueue& queue);
    void RunActivationPass(int32_t deactivationMode);
    // False (with an error) when a pass already runs on this game object.
    bool BeginActivationPass(bool& changed, bool& now);
    void EndActivationPass(bool changed, bool now, int32_t deactivationMode, ActivationQueue& queue);

    dynamic_array<ComponentPair> m_Component;
    uint32_t m_Layer = 0;
    uint16_t m_Tag = 0;
    uint8_t m_IsActive = 0;
    mutable uint8_t m_IsActiveCached = 255;
    uint32_t m_ActivationState = kGameObjectIdle;
    uint32_t m_SupportedMessages = 0;
    SharedConstString m_Name;
    GameObjectListNode m_ActiveListNode;
};

// Makes a component of the class (label "BaseObject", registered under the
// object-creation lock), resets it, attaches it with AddComponentInternal,
// resets it again with its context reset and awakens it with
// kAwakeModeAddComponent, without the checks of the ordinary add path
// (Runtime/PlayerLoop/ComponentCreation.h). Null for a class that is not a
// component class or cannot be produced.
Component* AddComponentUnchecked(GameObject& gameObject, const RuntimeTypeRecord& type);

// Delivers to one object when its class handles the message.
bool SendMessageToObject(Object& object, const ScriptMessageId& message, MessageData& data);
// Delivers to every active game object, in ascending instance id; a game
// object destroyed by an earlier delivery is skipped.
void SendMessageToAllGameObjects(const ScriptMessageId& message, MessageData& data);

// The game object's messages are kOnLayersChanged, kOnDidAddComponent and
// kOnDidRemoveComponent (BuiltinMessages.h).
