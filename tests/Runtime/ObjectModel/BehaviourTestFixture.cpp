#include "BehaviourTestFixture.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/PlayerLoop/TimeManager.h"

std::vector<std::string>& BehaviourCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

ListBehaviour::ListBehaviour(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), updateNode(this), fixedNode(this), lateNode(this)
{
}

ORVEX_IMPLEMENT_UNLISTED_CLASS(ListBehaviour, 90001)

void ListBehaviour::RegisterActive()
{
    ++registerCount;
    GetBehaviourManager().AddBehaviour(updateNode, key);
    GetFixedBehaviourManager().AddBehaviour(fixedNode, key);
    GetLateBehaviourManager().AddBehaviour(lateNode, key);
    if (onRegistrationChange)
        onRegistrationChange(*this);
}

void ListBehaviour::UnregisterActive()
{
    ++unregisterCount;
    BehaviourListManager::RemoveBehaviour(updateNode);
    BehaviourListManager::RemoveBehaviour(fixedNode);
    BehaviourListManager::RemoveBehaviour(lateNode);
    if (onRegistrationChange)
        onRegistrationChange(*this);
}

void ListBehaviour::UpdateHook()
{
    BehaviourCalls().push_back(tag + ":update");
    if (onUpdate)
        onUpdate(*this);
}

void ListBehaviour::FixedUpdateHook()
{
    BehaviourCalls().push_back(tag + ":fixed");
}

void ListBehaviour::LateUpdateHook()
{
    BehaviourCalls().push_back(tag + ":late");
}

void BehaviourTest::SetUp()
{
    BehaviourCalls().clear();
    // The delayed calls read the player loop's time values.
    InstallPlayerWiringEntry("playerloop");
    StartObjectModel();
    if (HasFatalFailure())
        return;
    SetManagerInContext(kTimeManagerSlot, Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject,
                                                          kObjectCreateRegisterLocked));
}

void BehaviourTest::RegisterTestClasses(TypeRegistry& registry)
{
    ListBehaviour::RegisterClass(registry);
}

void BehaviourTest::TearDown()
{
    // Components first, so a game object never frees under a live component.
    for (bool components : {true, false})
    {
        for (int32_t id : m_Made)
        {
            Object* object = FindObjectInInstanceIDMap(id);
            if (object != nullptr && object->IsDerivedFrom(Component::GetTypeStatic()) == components)
                DestroyObjectHighLevel(object, true);
        }
    }
    if (TimeManager* time = GetTimeManagerPtr())
        DestroyAndFreeObject(time);
    StopObjectModel();
    UninstallPlayerWiringEntry("playerloop");
}

GameObject* BehaviourTest::NewGameObject(bool active, const char* name)
{
    GameObject* gameObject = static_cast<GameObject*>(
        Object::Produce(&GameObject::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    gameObject->SetName(name);
    m_Made.push_back(gameObject->GetInstanceID());
    if (active)
        gameObject->Activate();
    return gameObject;
}

ListBehaviour* BehaviourTest::NewBehaviour(GameObject* gameObject, const char* tag, int32_t key)
{
    ListBehaviour* behaviour = static_cast<ListBehaviour*>(
        Object::Produce(&ListBehaviour::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    behaviour->tag = tag;
    behaviour->key = key;
    m_Made.push_back(behaviour->GetInstanceID());
    if (gameObject != nullptr)
        gameObject->AddComponentInternal(behaviour);
    return behaviour;
}
