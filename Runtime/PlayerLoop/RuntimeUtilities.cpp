/*
 * Offers lookups over game objects and their components, a counted registry of objects to keep,
 * and a one-time debugger prompt. The registry is a sorted array created by the first
 * AddObjectReference, which also registers MarkReferencedObjects; from then on, unused-asset root
 * marking reports each registered object as reachable. The registry and the prompt keep their
 * state in unguarded file-level variables, so calls must not overlap across threads.
 */
#include "Runtime/PlayerLoop/RuntimeUtilities.h"

#include <algorithm>
#include <cstdlib>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/ComponentRequirements.h"

namespace
{
// Gives null without a type registry, for an unknown name and for a type that is known but not
// registered, so callers need only one test.
const RuntimeTypeRecord* RegisteredClass(const char* name)
{
    if (!HasTypeRegistry())
        return nullptr;
    const RuntimeTypeRecord* type = FindTypeByName(name);
    return type != nullptr && IsRegisteredType(*type) ? type : nullptr;
}

Transform* TransformOf(GameObject& gameObject)
{
    return static_cast<Transform*>(gameObject.QueryTransform());
}

// Object -> reference count, sorted by object; under label AssetReference.
struct ObjectReference
{
    Object* object;
    uint32_t count;
};
typedef dynamic_array<ObjectReference> ObjectReferenceMap;
ObjectReferenceMap* s_References = nullptr;

// Needs s_References to exist. The result points into the array and is invalid after the next
// insert or erase.
ObjectReference* FindReference(Object* object)
{
    auto it = std::lower_bound(s_References->begin(), s_References->end(), object,
                               [](const ObjectReference& entry, Object* key) { return entry.object < key; });
    return it != s_References->end() && it->object == object ? it : nullptr;
}

void MarkReferencedObjects(const UnusedAssetRootMarker* marker)
{
    if (s_References == nullptr || marker == nullptr)
        return;
    // Marks an object once, whatever its count. The object pointer is dereferenced here, so an
    // object has to outlive its references in the registry.
    for (const ObjectReference& entry : *s_References)
        marker->MarkReachable(entry.object->GetInstanceID());
}

bool s_DebuggerPromptShown = false;
DebuggerAttachPrompt s_DebuggerPrompt = nullptr;
} // namespace

Component* FindMainCamera()
{
    const RuntimeTypeRecord* camera = RegisteredClass("Camera");
    if (camera == nullptr)
        return nullptr;
    dynamic_array<GameObject*> tagged(kMemTempAlloc);
    FindGameObjectsWithTag(kMainCameraTag, tagged);
    // A tagged object with no camera, or with a disabled one, does not end the search; the next
    // tagged object is tried.
    for (GameObject* gameObject : tagged)
    {
        Component* component = gameObject->QueryComponentByType(*camera);
        if (component != nullptr && component->GetEnabled())
            return component;
    }
    return nullptr;
}

Component* GetComponentOfTypeOrScript(GameObject& gameObject, const RuntimeTypeRecord& type,
                                      ScriptingClassPtr scriptClass)
{
    // Types are compared by address. For other classes, and when MonoBehaviour is not registered,
    // scriptClass plays no part.
    if (RegisteredClass("MonoBehaviour") != &type)
        return gameObject.QueryComponentByType(type);
    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    // For MonoBehaviour a null script class finds nothing; it does not mean any script.
    if (scriptClass == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(type))
            continue;
        ScriptingClassPtr own = GetComponentScriptClass(*component);
        // An exact match needs no hooks. Derived script classes match only when isSubclassOf is
        // installed, and a behaviour without a script class cannot match.
        if (own == scriptClass || (own != nullptr && hooks != nullptr && hooks->isSubclassOf != nullptr &&
                                   hooks->isSubclassOf(own, scriptClass)))
            return component;
    }
    return nullptr;
}

// Adds to out without clearing it, so results of several calls can be gathered in one array.
void CollectComponentsOfClass(GameObject& gameObject, const RuntimeTypeRecord& type, dynamic_array<Component*>& out)
{
    for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component != nullptr && component->IsDerivedFrom(type))
            out.push_back(component);
    }
}

void CollectComponentsOfClassRecursive(GameObject& gameObject, const RuntimeTypeRecord& type,
                                       dynamic_array<Component*>& out)
{
    CollectComponentsInChildren(gameObject, true, type, out);
}

// Climbs from the object to the root and puts each name in front: Wheel, then Car/Wheel, then
// World/Car/Wheel. A component stands for its game object.
CoreString GetHierarchyPath(Object* object)
{
    CoreString path;
    if (object == nullptr)
        return path;
    GameObject* gameObject = nullptr;
    if (object->IsDerivedFrom(GameObject::GetTypeStatic()))
        gameObject = static_cast<GameObject*>(object);
    else if (object->IsDerivedFrom(Component::GetTypeStatic()))
        gameObject = static_cast<Component*>(object)->GetGameObjectPtr();
    if (gameObject == nullptr)
        return path;
    Transform* transform = TransformOf(*gameObject);
    // Without a Transform there are no parents to follow, so the object's own name is the whole
    // path.
    if (transform == nullptr)
        return CoreString(gameObject->GetName());
    for (; transform != nullptr; transform = transform->GetParent())
    {
        GameObject* owner = transform->GetGameObjectPtr();
        CoreString name(owner != nullptr ? owner->GetName() : "");
        // No separator is added while the path is empty, so a single name carries no slash.
        path = path.empty() ? name : name + "/" + path;
    }
    return path;
}

CoreString GetSceneHierarchyPathText(Object* object)
{
    CoreString path = GetHierarchyPath(object);
    if (path.empty())
        return path;
    return CoreString("Scene hierarchy path \"") + path + "\"";
}

// Two adds give a count of 2, so two releases are needed before the entry goes and the object is
// no longer marked.
void AddObjectReference(Object* object)
{
    if (object == nullptr)
        return;
    if (s_References == nullptr)
    {
        s_References = ORVEX_NEW(ObjectReferenceMap, kMemAssetReference, kMemAssetReference);
        GetGlobalCallbacks().unusedAssetRootMarking.Register(&MarkReferencedObjects);
    }
    if (ObjectReference* entry = FindReference(object))
    {
        ++entry->count;
        return;
    }
    // FindReference reports a missing object as null, not as a position, so the insertion point is
    // searched for here; inserting elsewhere would break the order that the binary searches need.
    auto at = std::lower_bound(s_References->begin(), s_References->end(), object,
                               [](const ObjectReference& entry, Object* key) { return entry.object < key; });
    s_References->insert(at, ObjectReference{object, 1});
}

void ReleaseObjectReference(Object* object)
{
    if (object == nullptr || s_References == nullptr)
        return;
    ObjectReference* entry = FindReference(object);
    // The null test comes first, so releasing an object that holds no reference changes nothing.
    if (entry != nullptr && --entry->count == 0)
        s_References->erase(entry);
}

uint32_t GetObjectReferenceCount(Object* object)
{
    if (s_References == nullptr)
        return 0;
    const ObjectReference* entry = FindReference(object);
    return entry != nullptr ? entry->count : 0;
}

// Takes effect only if set before the message is shown; null sends the text to the log.
void SetDebuggerAttachPrompt(DebuggerAttachPrompt prompt)
{
    s_DebuggerPrompt = prompt;
}

void ShowDebuggerAttachMessage()
{
    // Only the variable's presence counts, so a value of "0" shows the prompt too. While it is
    // unset the flag stays false, and a later call tests again.
    if (s_DebuggerPromptShown || std::getenv("ORVEX_GIVE_CHANCE_TO_ATTACH_DEBUGGER") == nullptr)
        return;
    // Set before the prompt opens, so a call made while it is open returns at once.
    s_DebuggerPromptShown = true;
    const char kText[] = "You can attach a debugger now if you want";
    if (s_DebuggerPrompt != nullptr)
        s_DebuggerPrompt(kText, "Debug");
    else
        ORVEX_LOG("%s", kText);
}
