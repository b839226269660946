// Developer tool: builds a three-level hierarchy whose components refer to
// objects inside and outside it, instantiates its root under another parent
// and prints both hierarchies, one game object a line:
//   "<set> go=<id> name=<name> parent=<father's game object id or 0>
//    link=<its LinkComponent's id> ref=<id the link refers to>"
// with set "source" or "clone", then "parent=<id>" naming the new parent.
// instantiation_probe_check.py checks the remapping from this listing alone.

#include <cstdio>
#include <vector>

#include "InstantiationTestClasses.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Instantiation.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
std::vector<Object*> s_Made;

template<class T>
T* Make(const RuntimeTypeRecord& type)
{
    T* object = static_cast<T*>(Object::Produce(&type, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    s_Made.push_back(object);
    return object;
}

Transform* Node(const char* name, Transform* father)
{
    GameObject* gameObject = Make<GameObject>(GameObject::GetTypeStatic());
    gameObject->SetName(name);
    Transform* transform = Make<Transform>(Transform::GetTypeStatic());
    transform->Reset();
    gameObject->AddComponentInternal(transform);
    gameObject->AddComponentInternal(Make<LinkComponent>(LinkComponent::GetTypeStatic()));
    if (father != nullptr)
        transform->SetParent(father, 0);
    gameObject->Activate();
    return transform;
}

LinkComponent& LinkOf(Transform* transform)
{
    GameObject& owner = *transform->GetGameObjectPtr();
    return *static_cast<LinkComponent*>(owner.QueryComponentByType(LinkComponent::GetTypeStatic()));
}

void Print(const char* set, Transform* root)
{
    std::vector<Transform*> pending{root};
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        GameObject& owner = *transform->GetGameObjectPtr();
        Transform* father = transform->GetParent();
        const LinkComponent& link = LinkOf(transform);
        std::printf("%s go=%d name=%s parent=%d link=%d ref=%d\n", set, owner.GetInstanceID(), owner.GetName(),
                    father != nullptr ? father->GetGameObjectPtr()->GetInstanceID() : 0, link.GetInstanceID(),
                    link.target.GetInstanceID());
        for (uint32_t i = transform->GetChildrenCount(); i-- > 0;)
            pending.push_back(transform->GetChild(i));
    }
}
} // namespace

int main()
{
    InitializeCore();
    ObjectModelStartupOptions startup;
    startup.registerClasses = [](TypeRegistry& registry, void*) { LinkComponent::RegisterClass(registry); };
    if (!InitializeObjectModel(startup))
        return 1;

    // Holder > Root > (Arm > Hand, Leg); Parent and an asset-like detached
    // link stand outside.
    Transform* holder = Node("Holder", nullptr);
    Transform* root = Node("Root", holder);
    Transform* arm = Node("Arm", root);
    Transform* hand = Node("Hand", arm);
    Transform* leg = Node("Leg", root);
    Transform* parent = Node("Parent", nullptr);
    LinkComponent* asset = Make<LinkComponent>(LinkComponent::GetTypeStatic());

    LinkOf(holder).target = PPtr<Object>(root->GetGameObjectPtr());
    LinkOf(root).target = PPtr<Object>(hand->GetGameObjectPtr());
    LinkOf(arm).target = PPtr<Object>(holder->GetGameObjectPtr());
    LinkOf(hand).target = PPtr<Object>(&LinkOf(root));
    LinkOf(leg).target = PPtr<Object>(asset);

    Object* clone = InstantiateObjectWithParent(*root->GetGameObjectPtr(), *parent, false);
    Transform* cloneRoot = clone != nullptr ? GetTransformFromObject(*clone) : nullptr;
    if (cloneRoot == nullptr)
        return 1;

    Print("source", holder);
    std::printf("parent=%d\n", parent->GetGameObjectPtr()->GetInstanceID());
    Print("clone", cloneRoot);
    return 0;
}
