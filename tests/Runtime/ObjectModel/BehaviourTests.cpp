#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "BehaviourTestFixture.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/PlayerLoopScriptHooks.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"

namespace
{
typedef std::vector<std::string> Calls;

// One update-list walk; returns what it called.
Calls RunUpdate()
{
    BehaviourCalls().clear();
    GetBehaviourManager().Update();
    return BehaviourCalls();
}
} // namespace

// Behaviour

TEST_F(BehaviourTest, ClassRegistersAbstractUnderComponentWithItsLists)
{
    const RuntimeTypeRecord& type = Behaviour::GetTypeStatic();
    EXPECT_EQ(FindTypeByPersistentTypeID(8), &type);
    EXPECT_STREQ(type.className, "Behaviour");
    EXPECT_TRUE(type.isAbstract);
    EXPECT_EQ(type.base, &Component::GetTypeStatic());
    EXPECT_EQ(Object::Produce(&type, 0, kMemBaseObject, kObjectCreateRegisterLocked), nullptr);
    EXPECT_NE(GetBehaviourManagerPtr(), nullptr);
    EXPECT_NE(GetFixedBehaviourManagerPtr(), nullptr);
    EXPECT_NE(GetLateBehaviourManagerPtr(), nullptr);

    ListBehaviour* behaviour = NewBehaviour(nullptr, "b");
    EXPECT_TRUE(behaviour->HasEnabledFlag());
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_FALSE(behaviour->IsAddedToManager());
}

struct RegistrationCase
{
    const char* description;
    bool hasGameObject;
    bool active;
    bool enabled;
    bool registered;
};

class BehaviourRegistrationTest : public BehaviourTest, public testing::WithParamInterface<RegistrationCase>
{
};

TEST_P(BehaviourRegistrationTest, AwakeRegistersOnlyWhenEnabledOnAnActiveGameObject)
{
    const RegistrationCase& c = GetParam();
    ListBehaviour* behaviour = NewBehaviour(nullptr, "b");
    behaviour->SetEnabled(c.enabled);
    if (c.hasGameObject)
        NewGameObject(c.active)->AddComponentInternal(behaviour);
    // Whatever the awake mode, only the three inputs count.
    for (int32_t mode : {0, 4, 8})
        behaviour->AwakeAfterLoad(mode);
    EXPECT_EQ(behaviour->IsAddedToManager(), c.registered);
    EXPECT_EQ(behaviour->IsInAnyList(), c.registered);
    EXPECT_EQ(behaviour->registerCount, c.registered ? 1 : 0);
    EXPECT_EQ(behaviour->unregisterCount, 0);
}

INSTANTIATE_TEST_SUITE_P(States, BehaviourRegistrationTest,
                         testing::Values(RegistrationCase{"Detached", false, false, true, false},
                                         RegistrationCase{"InactiveGameObject", true, false, true, false},
                                         RegistrationCase{"Disabled", true, true, false, false},
                                         RegistrationCase{"EnabledAndActive", true, true, true, true}),
                         [](const testing::TestParamInfo<RegistrationCase>& info) { return info.param.description; });

TEST_F(BehaviourTest, SettingTheCurrentValueCallsNeitherRegisterNorUnregister)
{
    ListBehaviour* behaviour = NewBehaviour(NewGameObject(true), "b");
    ASSERT_EQ(behaviour->registerCount, 1);
    behaviour->SetEnabled(true);
    EXPECT_EQ(behaviour->registerCount, 1);
    EXPECT_EQ(behaviour->unregisterCount, 0);

    behaviour->SetEnabled(false);
    behaviour->SetEnabled(false);
    EXPECT_EQ(behaviour->unregisterCount, 1);
    EXPECT_FALSE(behaviour->IsInAnyList());
    behaviour->SetEnabled(true);
    EXPECT_EQ(behaviour->registerCount, 2);
    EXPECT_TRUE(behaviour->IsAddedToManager());
}

TEST_F(BehaviourTest, EnablingOnAnInactiveGameObjectRegistersAtActivation)
{
    GameObject* gameObject = NewGameObject(false);
    ListBehaviour* behaviour = NewBehaviour(gameObject, "b");
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_EQ(behaviour->registerCount, 0);

    gameObject->Activate();
    EXPECT_EQ(behaviour->registerCount, 1);
    EXPECT_TRUE(behaviour->IsInAnyList());

    // Deactivation unregisters and leaves m_Enabled alone.
    gameObject->Deactivate(0);
    EXPECT_EQ(behaviour->unregisterCount, 1);
    EXPECT_FALSE(behaviour->IsInAnyList());
    EXPECT_TRUE(behaviour->GetEnabled());
    gameObject->Activate();
    EXPECT_EQ(behaviour->registerCount, 2);
}

TEST_F(BehaviourTest, WithoutAGameObjectItNeverRegistersAndDeactivateDoesNothing)
{
    ListBehaviour* behaviour = NewBehaviour(nullptr, "b");
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    behaviour->AwakeAfterLoad(8);
    behaviour->Deactivate(0);
    behaviour->Deactivate(1);
    EXPECT_EQ(behaviour->registerCount, 0);
    EXPECT_EQ(behaviour->unregisterCount, 0);
    EXPECT_TRUE(behaviour->GetEnabled());
}

TEST_F(BehaviourTest, TheAddedFlagChangesBeforeTheVirtualCallSoReentrantDisablesHold)
{
    GameObject* gameObject = NewGameObject(false);
    ListBehaviour* behaviour = NewBehaviour(gameObject, "b");
    std::vector<bool> seen;
    behaviour->onRegistrationChange = [&seen](ListBehaviour& self)
    {
        seen.push_back(self.IsAddedToManager());
        // A disable from inside the registration must take effect.
        if (self.IsAddedToManager())
            self.SetEnabled(false);
    };
    gameObject->Activate();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_FALSE(behaviour->IsInAnyList());
    EXPECT_EQ(behaviour->registerCount, 1);
    EXPECT_EQ(behaviour->unregisterCount, 1);
}

// Lists

struct KeyOrderCase
{
    const char* description;
    std::vector<int32_t> keys;
    // Indices into `keys`, in the order the walk must call them.
    std::vector<int> order;
};

class BehaviourKeyOrderTest : public BehaviourTest, public testing::WithParamInterface<KeyOrderCase>
{
};

TEST_P(BehaviourKeyOrderTest, WalksBySignedKeyThenInsertionOrderEveryFrame)
{
    const KeyOrderCase& c = GetParam();
    GameObject* gameObject = NewGameObject(true);
    for (size_t i = 0; i < c.keys.size(); ++i)
        NewBehaviour(gameObject, std::to_string(i).c_str(), c.keys[i]);
    Calls expected;
    for (int index : c.order)
        expected.push_back(std::to_string(index) + ":update");
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(RunUpdate(), expected) << "frame " << frame;
}

INSTANTIATE_TEST_SUITE_P(Keys, BehaviourKeyOrderTest,
                         testing::Values(KeyOrderCase{"OneKeyKeepsInsertionOrder", {0, 0, 0, 0}, {0, 1, 2, 3}},
                                         KeyOrderCase{"MinusOneBeforeZero", {0, -1, 0, -1}, {1, 3, 0, 2}},
                                         KeyOrderCase{"SignedExtremes", {INT_MAX, 0, INT_MIN, -1, 5}, {2, 3, 1, 4, 0}}),
                         [](const testing::TestParamInfo<KeyOrderCase>& info) { return info.param.description; });

TEST_F(BehaviourTest, AHookThatDestroysTheNextBehaviourSkipsIt)
{
    GameObject* gameObject = NewGameObject(true);
    ListBehaviour* a = NewBehaviour(gameObject, "a");
    ListBehaviour* b = NewBehaviour(gameObject, "b");
    NewBehaviour(gameObject, "c");
    int32_t bID = b->GetInstanceID();
    a->onUpdate = [bID](ListBehaviour&) { DestroyObjectHighLevel(FindObjectInInstanceIDMap(bID), true); };
    EXPECT_EQ(RunUpdate(), (Calls{"a:update", "c:update"}));
    EXPECT_EQ(FindObjectInInstanceIDMap(bID), nullptr);
    a->onUpdate = nullptr;
    EXPECT_EQ(RunUpdate(), (Calls{"a:update", "c:update"}));
}

TEST_F(BehaviourTest, AHookMayDestroyItsOwnBehaviour)
{
    GameObject* gameObject = NewGameObject(true);
    ListBehaviour* a = NewBehaviour(gameObject, "a");
    NewBehaviour(gameObject, "b");
    a->onUpdate = [](ListBehaviour& self) { DestroyObjectHighLevel(&self, true); };
    EXPECT_EQ(RunUpdate(), (Calls{"a:update", "b:update"}));
    EXPECT_EQ(RunUpdate(), (Calls{"b:update"}));
}

TEST_F(BehaviourTest, BehavioursAddedOrReaddedDuringTheWalkRunFirstInTheNextWalk)
{
    GameObject* gameObject = NewGameObject(true);
    ListBehaviour* a = NewBehaviour(gameObject, "a");
    ListBehaviour* b = NewBehaviour(gameObject, "b");
    a->onUpdate = [this, gameObject, b](ListBehaviour& self)
    {
        // A key visited later in this walk, created now.
        NewBehaviour(gameObject, "late", 7);
        // Disabled and re-enabled before its turn.
        b->SetEnabled(false);
        b->SetEnabled(true);
        self.onUpdate = nullptr;
    };
    EXPECT_EQ(RunUpdate(), (Calls{"a:update"}));
    EXPECT_EQ(RunUpdate(), (Calls{"a:update", "b:update", "late:update"}));
}

TEST_F(BehaviourTest, EachListCallsItsOwnHookFromItsPlayerLoopPhase)
{
    NewBehaviour(NewGameObject(true), "b");
    SetPlayModeActiveThisFrame(false);
    BehaviourCalls().clear();
    ScriptUpdateHook();
    ScriptFixedUpdateHook();
    ScriptLateUpdateHook();
    EXPECT_EQ(BehaviourCalls(), (Calls{"b:update", "b:late"}));

    SetPlayModeActiveThisFrame(true);
    BehaviourCalls().clear();
    ScriptFixedUpdateHook();
    SetPlayModeActiveThisFrame(false);
    EXPECT_EQ(BehaviourCalls(), (Calls{"b:fixed"}));
}

TEST_F(BehaviourTest, AddingMovesANodeOutOfAnyListAndRemovingNeedsNoListState)
{
    ListBehaviour* behaviour = NewBehaviour(NewGameObject(true), "b", 3);
    // Entering the same node under another key (or another list) moves it.
    GetBehaviourManager().AddBehaviour(behaviour->updateNode, -4);
    GetLateBehaviourManager().AddBehaviour(behaviour->updateNode, 0);
    BehaviourCalls().clear();
    GetBehaviourManager().Update();
    GetLateBehaviourManager().Update();
    EXPECT_EQ(BehaviourCalls(), (Calls{"b:late", "b:late"}));

    BehaviourListManager::RemoveBehaviour(behaviour->updateNode);
    BehaviourListManager::RemoveBehaviour(behaviour->updateNode);
    EXPECT_FALSE(behaviour->updateNode.IsInList());
}

TEST_F(BehaviourTest, CleanupClassUnlinksEveryNodeSoLaterRemovalsStaySafe)
{
    GameObject* gameObject = NewGameObject(true);
    ListBehaviour* active = NewBehaviour(gameObject, "active", 2);
    RunUpdate();
    ListBehaviour* pending = NewBehaviour(gameObject, "pending", -9);
    ASSERT_TRUE(active->IsInAnyList());
    ASSERT_TRUE(pending->IsInAnyList());

    Behaviour::CleanupClass();
    EXPECT_EQ(GetBehaviourManagerPtr(), nullptr);
    EXPECT_FALSE(active->IsInAnyList());
    EXPECT_FALSE(pending->IsInAnyList());
    // Unregistering now touches no freed head (the address sanitizer checks).
    active->SetEnabled(false);
    gameObject->Deactivate(0);
    EXPECT_FALSE(pending->IsAddedToManager());
    Behaviour::InitializeClass();
}

TEST_F(BehaviourTest, TheTypeTreeHoldsTheComponentFieldsThenAnAlignedEnabledByte)
{
    ListBehaviour* behaviour = NewBehaviour(NewGameObject(true), "b");
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0, behaviour, sizeof(*behaviour));
    behaviour->TransferTypeTree(builder);

    TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.GetFieldName(), "Base");
    EXPECT_STREQ(root.GetTypeName(), "ListBehaviour");
    std::vector<std::string> fields;
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
        fields.push_back(child.GetFieldName());
    EXPECT_EQ(fields, (std::vector<std::string>{"m_GameObject", "m_Enabled"}));

    TypeTreeIterator enabled = root.FindByPath("m_Enabled");
    ASSERT_FALSE(enabled.IsNull());
    EXPECT_STREQ(enabled.GetTypeName(), "UInt8");
    EXPECT_EQ(enabled.GetNode().m_ByteSize, 1);
    EXPECT_EQ(enabled.GetNode().m_MetaFlag, 0x101u | kMetaAlignAfter);
}
