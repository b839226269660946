// Canvas groups: the clamped setters and their messages (none for the stored
// value, none while disabled), the alpha down nested groups, the messages of
// activation, hierarchy changes and load, and the stored form with its clamp.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Support/EngineFixture.h"

namespace
{
// The groups themselves receive "OnCanvasGroupChanged" (they are in the
// hierarchy they notify); the fixture counts what each one received.
std::vector<const Object*> s_Received;

// Appends one entry for each delivery, so the vector keeps both the order of the receivers and any
// repeats. The tests rely on both: some compare the whole sequence, others just the count.
void CountChanged(Object* receiver, int32_t, MessageData&)
{
    s_Received.push_back(receiver);
}

// The receivers live in a file-level vector because the callback is a plain function with no
// fixture to reach. Building nodes and changing parents can also add entries, so a test clears the
// vector right before the step it measures.
class CanvasGroupTest : public EngineFixture
{
protected:
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        // Registered for the CanvasGroup type, so a node made without a group leaves no entry.
        handler.RegisterMessageCallback(CanvasGroup::GetTypeStatic(), kOnCanvasGroupChanged, CountChanged, nullptr);
    }
    void SetUp() override
    {
        EngineFixture::SetUp();
        s_Received.clear();
    }
    void TearDown() override
    {
        // Only parentless nodes are listed here; children go with their root. This runs before the
        // base teardown, while the engine state the objects need still exists.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        EngineFixture::TearDown();
    }

    // A node without a parent is recorded in m_Roots for teardown. A test that later gives such a
    // node a parent must take it out of that list itself.
    GameObject& Node(const char* name, bool withGroup, GameObject* parent = nullptr)
    {
        // Both lists end in nullptr, which marks their end because no count is passed.
        const char* withGroupNames[] = {"Transform", "CanvasGroup", nullptr};
        const char* plainNames[] = {"Transform", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString(name), withGroup ? withGroupNames : plainNames);
        if (parent != nullptr)
            TransformOf(*gameObject).SetParent(&TransformOf(*parent));
        else
            m_Roots.push_back(gameObject);
        return *gameObject;
    }
    static Transform& TransformOf(GameObject& gameObject)
    {
        return *static_cast<Transform*>(gameObject.QueryTransform());
    }
    // Dereferences the query result unchecked, so call it only on a node created with withGroup
    // set to true.
    static CanvasGroup& GroupOf(GameObject& gameObject)
    {
        return *static_cast<CanvasGroup*>(gameObject.QueryComponentByType(CanvasGroup::GetTypeStatic()));
    }
    // Makes a group that belongs to no game object. It is not in m_Roots, so the caller must
    // destroy it.
    static CanvasGroup* MakeFree()
    {
        return static_cast<CanvasGroup*>(
            Object::Produce(&CanvasGroup::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    std::vector<GameObject*> m_Roots;
};
} // namespace

TEST_F(CanvasGroupTest, SettersClampTheAlphaAndNotifyOnlyOnChange)
{
    GameObject& root = Node("Root", true);
    CanvasGroup& group = GroupOf(root);
    GameObject& child = Node("Child", true, &root);
    s_Received.clear();

    // These four values are what a new group already holds, so each setter finds nothing to
    // change.
    group.SetAlpha(1.0f);
    group.SetInteractable(true);
    group.SetBlocksRaycasts(true);
    group.SetIgnoreParentGroups(false);
    EXPECT_TRUE(s_Received.empty());

    struct Case
    {
        float in;
        float stored;
    };
    const Case cases[] = {{1.5f, 1.0f},
                          {-0.2f, 0.0f},
                          {0.25f, 0.25f},
                          {std::numeric_limits<float>::infinity(), 1.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const Case& c : cases)
    {
        // Starting from 0.5, which is no case's stored value, makes every case a real change. From
        // the default 1.0, an input of 1.5 would clamp to 1.0, equal the stored value and send
        // nothing.
        group.SetAlpha(0.5f);
        s_Received.clear();
        group.SetAlpha(c.in);
        EXPECT_EQ(group.GetAlpha(), c.stored) << c.in;
        // The group and its child's group, in hierarchy order.
        EXPECT_EQ(s_Received, (std::vector<const Object*>{&group, &GroupOf(child)})) << c.in;
    }

    s_Received.clear();
    group.SetInteractable(false);
    group.SetBlocksRaycasts(false);
    group.SetIgnoreParentGroups(true);
    // Three changes, each received by the root's group and the child's group: 3 * 2 = 6.
    EXPECT_EQ(s_Received.size(), 6u);
    EXPECT_FALSE(group.GetInteractable());
    EXPECT_FALSE(group.GetBlocksRaycasts());
    EXPECT_TRUE(group.GetIgnoreParentGroups());
}

TEST_F(CanvasGroupTest, ADisabledGroupIsSilentUntilEnabledAndAnInactiveObjectIsSilent)
{
    GameObject& root = Node("Root", true);
    CanvasGroup& group = GroupOf(root);
    group.SetEnabled(false);
    // Disabling sends a message of its own, so the vector is emptied after it.
    s_Received.clear();
    group.SetAlpha(0.3f);
    EXPECT_EQ(group.GetAlpha(), 0.3f);
    EXPECT_TRUE(s_Received.empty());

    // Becoming enabled sends; becoming disabled on an active object sends too.
    group.SetEnabled(true);
    EXPECT_EQ(s_Received.size(), 1u);
    group.SetEnabled(false);
    // The vector is not cleared in between, so this is the running total: one for enabling, one
    // for disabling.
    EXPECT_EQ(s_Received.size(), 2u);

    group.SetEnabled(true);
    root.SetActive(false);
    s_Received.clear();
    group.SetAlpha(0.9f);
    EXPECT_TRUE(s_Received.empty());
}

TEST_F(CanvasGroupTest, ParentAndChildChangesNotifyTheSubtree)
{
    GameObject& root = Node("Root", true);
    GameObject& other = Node("Other", false);
    GameObject& child = Node("Child", false, &root);
    s_Received.clear();
    // Neither the child nor its new parent has a group, so an entry for the root's group can only
    // come from notifying the old parent's side.
    TransformOf(child).SetParent(&TransformOf(other));
    // The root group hears of its lost child.
    EXPECT_NE(std::find(s_Received.begin(), s_Received.end(), &GroupOf(root)), s_Received.end());

    GameObject& moving = Node("Moving", true);
    s_Received.clear();
    TransformOf(moving).SetParent(&TransformOf(other));
    // The node is now a child of the other root and is destroyed with it. Left in the list,
    // teardown would destroy it a second time through a dangling pointer.
    m_Roots.erase(std::find(m_Roots.begin(), m_Roots.end(), &moving));
    EXPECT_NE(std::find(s_Received.begin(), s_Received.end(), &GroupOf(moving)), s_Received.end());
}

TEST_F(CanvasGroupTest, GroupAlphaMultipliesUpToTheStopOrTheFirstGroupIgnoringItsParents)
{
    // renderer -> A -> B -> canvas
    GameObject& canvas = Node("Canvas", true);
    GameObject& b = Node("B", true, &canvas);
    GameObject& a = Node("A", true, &b);
    GameObject& renderer = Node("Renderer", false, &a);
    // The small alpha on the stop makes a wrong walk visible: 0.5 * 0.5 = 0.25 without it, 0.025
    // with it.
    GroupOf(canvas).SetAlpha(0.1f);
    GroupOf(b).SetAlpha(0.5f);
    GroupOf(a).SetAlpha(0.5f);
    const Transform* from = &TransformOf(renderer);
    const Transform* stop = &TransformOf(canvas);

    EXPECT_FLOAT_EQ(CanvasGroup::ComputeGroupAlpha(from, stop, 1.0f), 0.25f);
    // The start value scales a walk that reaches the stop.
    EXPECT_FLOAT_EQ(CanvasGroup::ComputeGroupAlpha(from, stop, 0.5f), 0.125f);
    // A disabled group is passed over as if its alpha were 1, leaving A's 0.5, and the walk goes
    // on above it.
    GroupOf(b).SetEnabled(false);
    EXPECT_FLOAT_EQ(CanvasGroup::ComputeGroupAlpha(from, stop, 1.0f), 0.5f);
    GroupOf(b).SetEnabled(true);
    GroupOf(a).SetIgnoreParentGroups(true);
    // A's own alpha still counts, but the walk ends there, so B's 0.5 is never multiplied in.
    EXPECT_FLOAT_EQ(CanvasGroup::ComputeGroupAlpha(from, stop, 1.0f), 0.5f);
    // Ignoring parents drops the start value too.
    EXPECT_FLOAT_EQ(CanvasGroup::ComputeGroupAlpha(from, stop, 0.2f), 0.5f);
    // Without a stop the walk runs to the root, the canvas's own group included.
    GroupOf(a).SetIgnoreParentGroups(false);
    EXPECT_FLOAT_EQ(CanvasGroup::ComputeGroupAlpha(from, nullptr, 1.0f), 0.025f);
}

TEST_F(CanvasGroupTest, TheStoredFormHoldsTheFourFieldsAndTheConsistencyCheckClampsTheAlpha)
{
    CanvasGroup* group = MakeFree();
    group->SetAlpha(0.75f);
    group->SetBlocksRaycasts(false);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Resulting offsets: reference at 0 to 11, enabled flag at 12, alpha at 16, the three flags at
    // 20 to 22 and one padding byte, 24 in all.
    WriteObjectToMemory(bytes, *group, 0);
    // The game object reference, the enabled byte aligned, the float, three
    // bytes aligned.
    ASSERT_EQ(bytes.size(), 4u + 8u + 4u + 4u + 4u);
    float alpha = 0.0f;
    std::memcpy(&alpha, bytes.data() + 16, 4);
    EXPECT_EQ(alpha, 0.75f);
    // Interactable is the one flag still true, so it is the byte holding 1.
    EXPECT_EQ(bytes[20], 1);
    EXPECT_EQ(bytes[21], 0);
    EXPECT_EQ(bytes[22], 0);

    // A stored alpha of 2.0 is clamped by the check after load.
    const float tooHigh = 2.0f;
    // Patching the bytes gets around SetAlpha, which would have clamped 2.0 before it was stored.
    std::memcpy(bytes.data() + 16, &tooHigh, 4);
    CanvasGroup* copy = MakeFree();
    ReadObjectFromMemory(*copy, bytes, 0);
    // Reading alone keeps the raw value; the clamp happens in CheckConsistency.
    EXPECT_EQ(copy->GetAlpha(), 2.0f);
    copy->CheckConsistency();
    EXPECT_EQ(copy->GetAlpha(), 1.0f);
    EXPECT_FALSE(copy->GetBlocksRaycasts());
    EXPECT_TRUE(copy->GetInteractable());
    DestroyAndFreeObject(group);
    DestroyAndFreeObject(copy);
}

TEST_F(CanvasGroupTest, LoadNotifiesAnActiveHierarchyUnlessTheModeHasBits1And4)
{
    GameObject& root = Node("Root", true);
    CanvasGroup& group = GroupOf(root);
    // The group stays disabled throughout, which shows that the load message does not depend on
    // the enabled flag.
    group.SetEnabled(false);
    for (int32_t mode : {0, 1, 4, 5, 0x15})
    {
        s_Received.clear();
        group.AwakeAfterLoad(mode);
        // Enabled or not.
        EXPECT_EQ(s_Received.size(), (mode & 5) == 5 ? 0u : 1u) << mode;
    }
}
