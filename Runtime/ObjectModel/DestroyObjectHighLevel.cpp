#include "Runtime/ObjectModel/DestroyObjectHighLevel.h"

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
void DestroyGameObjectAndComponents(GameObject& gameObject)
{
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

// The game object goes with every game object below it. The hierarchy is
// marked first, then its root leaves its father (which frees its storage and
// tells the father), then the game objects go deepest first, so that no
// Transform outlives its father or the block it lives in.
void DestroyGameObject(GameObject& gameObject)
{
    Transform* root = static_cast<Transform*>(gameObject.QueryTransform());
    if (root == nullptr)
    {
        gameObject.BeginDestruction();
        DestroyGameObjectAndComponents(gameObject);
        return;
    }
    dynamic_array<GameObject*> preOrder(kMemTempAlloc);
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (GameObject* owner = transform->GetGameObjectPtr())
            preOrder.push_back(owner);
        for (uint32_t i = transform->GetChildrenCount(); i-- > 0;)
            if (Transform* child = transform->GetChild(i))
                pending.push_back(child);
    }
    for (GameObject* member : preOrder)
        member->BeginDestruction();
    root->RemoveFromParent(1);
    for (uint32_t i = preOrder.size(); i-- > 0;)
        DestroyGameObjectAndComponents(*preOrder[i]);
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
    ORVEX_REPORT_RETURN_VOID(!(immediate && IsDestroyImmediateForbidden()), kLogModeError, object->GetInstanceID(),
                             "Destroying object immediately is not permitted here. Use a delayed destroy instead.");
    if (object->IsDerivedFrom(GameObject::GetTypeStatic()))
        DestroyGameObject(*static_cast<GameObject*>(object));
    else if (object->IsDerivedFrom(Component::GetTypeStatic()))
        DestroyComponent(*static_cast<Component*>(object));
    else
        DestroyAndFreeObject(object);
}
