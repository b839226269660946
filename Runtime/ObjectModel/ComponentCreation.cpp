#include "Runtime/ObjectModel/ComponentCreation.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
const ScriptComponentHooks* s_ScriptHooks = nullptr;

constexpr const char kEngineNamespacePrefix[] = "OrvexEngine.";

void SetError(CoreString* error, const char* format, const char* first, const char* second = "")
{
    if (error == nullptr)
        return;
    char text[512];
    std::snprintf(text, sizeof(text), format, first, second);
    *error = text;
}

bool IsTransformClass(const RuntimeTypeRecord& type)
{
    const RuntimeTypeRecord& transform = Transform::GetTypeStatic();
    return IsRegisteredType(transform) && type.IsDerivedFrom(transform);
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

Component* AddComponentByClassName(GameObject& gameObject, const char* className, CoreString* error)
{
    if (className == nullptr)
        className = "";
    const size_t prefixLength = sizeof(kEngineNamespacePrefix) - 1;
    if (std::strncmp(className, kEngineNamespacePrefix, prefixLength) == 0)
        className += prefixLength;

    const RuntimeTypeRecord* type = HasTypeRegistry() ? FindTypeByName(className) : nullptr;
    ScriptingClassPtr scriptClass = nullptr;
    if (type == nullptr && s_ScriptHooks != nullptr && s_ScriptHooks->findScriptClass != nullptr)
    {
        if (!s_ScriptHooks->findScriptClass(className, &scriptClass, &type))
            type = nullptr;
    }
    if (type == nullptr)
    {
        SetError(error, "Can't add component because class '%s' doesn't exist!", className);
        return nullptr;
    }
    return AddComponentByType(gameObject, *type, scriptClass, error);
}

Component* AddComponentByType(GameObject& gameObject, const RuntimeTypeRecord& type, ScriptingClassPtr scriptClass,
                              CoreString* error)
{
    if (!type.IsDerivedFrom(Component::GetTypeStatic()))
    {
        SetError(error, "Can't add component '%s' to %s because it is not a component class.", type.className,
                 gameObject.GetName());
        return nullptr;
    }
    if (type.isAbstract)
    {
        SetError(error, "Can't add component '%s' to %s because the class is abstract.", type.className,
                 gameObject.GetName());
        return nullptr;
    }
    if (scriptClass != nullptr && (s_ScriptHooks == nullptr || s_ScriptHooks->bindScriptClass == nullptr))
    {
        SetError(error, "Can't add script component '%s' to %s because no scripting runtime is running.",
                 type.className, gameObject.GetName());
        return nullptr;
    }
    if (IsTransformClass(type) && gameObject.QueryTransform() != nullptr)
    {
        SetError(error, "Can't add component '%s' to %s because such a component is already added to the game object!",
                 type.className, gameObject.GetName());
        return nullptr;
    }

    Component* component =
        static_cast<Component*>(Object::Produce(&type, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (component == nullptr)
    {
        SetError(error, "Can't add component '%s' to %s because it could not be created.", type.className,
                 gameObject.GetName());
        return nullptr;
    }
    component->Reset();
    // The script class must be in place before the component awakens.
    if (scriptClass != nullptr)
        s_ScriptHooks->bindScriptClass(*component, scriptClass);
    gameObject.AddComponentInternal(component);
    return component;
}

GameObject* CreateGameObject(const CoreString& name, const char* const* componentClassNames)
{
    GameObject* gameObject = static_cast<GameObject*>(
        Object::Produce(&GameObject::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (gameObject == nullptr)
        return nullptr;
    gameObject->Reset();
    gameObject->SetName(name.c_str());
    gameObject->AwakeAfterLoad(0);
    for (const char* const* className = componentClassNames; className != nullptr && *className != nullptr; ++className)
    {
        CoreString error;
        if (AddComponentByClassName(*gameObject, *className, &error) == nullptr)
            LogStringMessage(error, 0, __FILE__, __LINE__, kLogModeError, gameObject->GetInstanceID(), 0);
    }
    return gameObject;
}
