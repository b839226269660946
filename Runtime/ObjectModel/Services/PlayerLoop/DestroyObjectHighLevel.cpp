#include "Runtime/ObjectModel/Services/PlayerLoop/DestroyObjectHighLevel.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"

namespace
{
void DestroyGameObject(GameObject& gameObject)
{
    gameObject.BeginDestruction();
    bool active = gameObject.IsActive();
    // Components are destroyed last first; the game object's list is not
    // touched, since the game object goes right after them.
    for (uint32_t i = gameObject.GetComponentCount(); i-- > 0;)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        if (active)
            component->Deactivate(kDeactivateForDestruction);
        component->SetGameObjectInternal(nullptr);
        DestroyAndFreeObject(component);
    }
    DestroyAndFreeObject(&gameObject);
}

void DestroyComponent(Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject != nullptr)
    {
        if (gameObject->IsActive())
            component.Deactivate(kDeactivateForDestruction);
        gameObject->RemoveComponent(&component);
    }
    DestroyAndFreeObject(&component);
}
} // namespace

void DestroyObjectHighLevel(Object* object, bool immediate)
{
    if (object == nullptr)
        return;
    if (immediate && IsDestroyImmediateForbidden())
    {
        LogMessageFormat(__FILE__, __LINE__, kLogModeError, object->GetInstanceID(),
                         "Destroying object immediately is not permitted here. Use a delayed destroy instead.");
        return;
    }
    if (object->IsDerivedFrom(GameObject::GetTypeStatic()))
        DestroyGameObject(*static_cast<GameObject*>(object));
    else if (object->IsDerivedFrom(Component::GetTypeStatic()))
        DestroyComponent(*static_cast<Component*>(object));
    else
        DestroyAndFreeObject(object);
}
