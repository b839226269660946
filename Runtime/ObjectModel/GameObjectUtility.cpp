#include "Runtime/ObjectModel/GameObjectUtility.h"

#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
const ScriptComponentHooks* s_ScriptHooks = nullptr;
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
