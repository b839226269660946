/*
 * Resolves objects to their game object or Transform, searches the active game objects by tag or
 * by name path, and holds the script hooks that cloning calls through. The searches walk the
 * circular lists from GetActiveGameObjectLists, so inactive game objects are not found, and
 * without those lists nothing is. A path is split into names once, then compared with each
 * candidate from its own name upwards through the Transform parents.
 */
#include "Runtime/ObjectModel/GameObjectUtility.h"

#include <cstring>

#include "Runtime/Core/Utilities/CoreString.h"

#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
// Borrowed pointer: the table must outlive its registration. Null means no hooks are set.
const ScriptComponentHooks* s_ScriptHooks = nullptr;

GameObject* ParentGameObject(const GameObject& gameObject)
{
    // The cast holds because QueryTransform returns only components in the Transform class range,
    // or null.
    const Transform* transform = static_cast<const Transform*>(gameObject.QueryTransform());
    const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    return parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
}

// Whether the game object and its ancestors carry the path's names, the last
// name being the game object's own; a rooted path ends at a root.
bool MatchesPath(GameObject& gameObject, const dynamic_array<CoreString>& names, bool rooted)
{
    const GameObject* current = &gameObject;
    for (size_t i = names.size(); i-- > 0;)
    {
        if (current == nullptr || std::strcmp(current->GetName(), names[i].c_str()) != 0)
            return false;
        // No step up after the first name, so `current` stays on the topmost matched object for
        // the root test below.
        if (i != 0)
            current = ParentGameObject(*current);
    }
    return !rooted || ParentGameObject(*current) == nullptr;
}

// Tagged objects are visited before untagged ones, so a tagged match wins. `visit` must not unlink
// the node it is given, as its `next` is read afterwards.
template<class Visit>
GameObject* FirstInActiveLists(Visit visit)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    for (GameObjectListNode* head : {&lists->tagged, &lists->untagged})
        for (GameObjectListNode* node = head->next; node != nullptr && node != head; node = node->next)
            if (node->owner != nullptr && visit(*node->owner))
                return node->owner;
    return nullptr;
}
} // namespace

void SetScriptComponentHooks(const ScriptComponentHooks* hooks)
{
    s_ScriptHooks = hooks;
}

const ScriptComponentHooks* GetScriptComponentHooks()
{
    return s_ScriptHooks;
}

void CopyScriptForClone(Object& copy, const Object& source)
{
    // Without a table or this entry the copy is left untouched.
    if (s_ScriptHooks != nullptr && s_ScriptHooks->copyScriptFrom != nullptr)
        s_ScriptHooks->copyScriptFrom(copy, source);
}

GameObject* GetGameObjectFromObject(Object& object)
{
    if (object.IsDerivedFrom(GameObject::GetTypeStatic()))
        return static_cast<GameObject*>(&object);
    if (object.IsDerivedFrom(Component::GetTypeStatic()))
        return static_cast<Component&>(object).GetGameObjectPtr();
    return nullptr;
}

Transform* GetTransformFromObject(Object& object)
{
    GameObject* gameObject = GetGameObjectFromObject(object);
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

void FindGameObjectsWithTag(uint16_t tag, dynamic_array<GameObject*>& out)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return;
    // Tag 0 has its own list; other tags share one, hence the tag comparison on each node.
    GameObjectListNode& head = tag != 0 ? lists->tagged : lists->untagged;
    for (GameObjectListNode* node = head.next; node != nullptr && node != &head; node = node->next)
        if (node->owner != nullptr && node->owner->GetTag() == tag)
            out.push_back(node->owner);
}

GameObject* FindGameObjectWithTag(uint16_t tag)
{
    dynamic_array<GameObject*> found(kMemTempAlloc);
    FindGameObjectsWithTag(tag, found);
    return found.empty() ? nullptr : found[0];
}

// "/A/B" needs a root A with child B, while "A/B" also matches below other parents. Names compare
// exactly, including case.
GameObject* FindGameObjectByPath(const char* path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    const bool rooted = *path == '/';
    if (rooted)
        ++path;
    dynamic_array<CoreString> names(kMemTempAlloc);
    for (const char* start = path;; ++path)
    {
        if (*path != '/' && *path != '\0')
            continue;
        // Empty names are kept: "A/" gives "A" and "", which matches only a nameless child of A.
        names.push_back(CoreString(start, CoreString::size_type(path - start)));
        if (*path == '\0')
            break;
        start = path + 1;
    }
    return FirstInActiveLists([&](GameObject& gameObject) { return MatchesPath(gameObject, names, rooted); });
}
