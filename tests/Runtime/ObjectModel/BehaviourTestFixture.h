#pragma once

// The object world (Support/EngineFixture.h) with ListBehaviour (a Behaviour
// that joins the update, fixed-step and late lists under its key and records
// every hook), the instance-id map and the message handler. Objects made
// through the fixture are destroyed by TearDown when still alive.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/BehaviourListManager.h"
#include "Support/EngineFixture.h"

class GameObject;

// What the hooks saw, as "name:hook" texts in order.
std::vector<std::string>& BehaviourCalls();

class ListBehaviour : public Behaviour
{
public:
    ListBehaviour(MemoryLabel label, ObjectCreationMode mode);
    ORVEX_DECLARE_CLASS(ListBehaviour, Behaviour)

    void RegisterActive() override;
    void UnregisterActive() override;
    void UpdateHook() override;
    void FixedUpdateHook() override;
    void LateUpdateHook() override;

    bool IsInAnyList() const { return updateNode.IsInList() || fixedNode.IsInList() || lateNode.IsInList(); }

    std::string tag;
    int32_t key = 0;
    int registerCount = 0;
    int unregisterCount = 0;
    // Run after the behaviour joined (or left) its lists, and by the hooks.
    std::function<void(ListBehaviour&)> onRegistrationChange;
    std::function<void(ListBehaviour&)> onUpdate;
    BehaviourListNode updateNode;
    BehaviourListNode fixedNode;
    BehaviourListNode lateNode;
};

class BehaviourTest : public EngineFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    void RegisterTestClasses(TypeRegistry& registry) override;

    // A named game object, activated when `active`.
    GameObject* NewGameObject(bool active, const char* name = "Holder");
    // A behaviour attached to the game object (which awakens it), or detached
    // when null.
    ListBehaviour* NewBehaviour(GameObject* gameObject, const char* tag, int32_t key = 0);

    // Ids of everything made here; TearDown destroys those still alive.
    std::vector<int32_t> m_Made;
};
